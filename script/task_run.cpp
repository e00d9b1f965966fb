// Script execution front end and the "task_run" wrapper. See task_run.h for threads and locks.
#include "script/task_run.h"

#include <atomic>
#include <mutex>

#include "config/command_whitelist.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "core/wsarr.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "script/command_queue.h"
#include "script/jobs.h"
#include "script/validator.h"
#include "server/lifecycle.h"
#include "server/listener.h"
#include "core/log.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_args.h"

namespace {

constexpr DWORD kSyncPollMs = 50;
const char kGuiCommands[] = "PAU.MBX.GUT.WFV.WFF.EXB.STW.SCW.MDC.SKP.EXE.";
const char kExampleBlock[] = "\r\n\r\nCorrect ZOL Example:\r\nCAL.$$RES=My Answer\r\nMCP.ReturnResult|$$RES";
const char kQuickGuidance[] =
    "This script appears to be a quick, non-blocking task. For faster results, you can call this tool again with the "
    "'wait_for_result' parameter set to true. For now, use 'task_check_result' with this job_id to get the result.";
const char kQuickGuidanceTaskRun[] =
    "This script appears to be a quick, non-blocking task. For faster results, you can call 'task_run' again with "
    "the 'wait_for_result' parameter set to true. For now, use 'task_check_result' with this job_id to get the "
    "result.";
const char kAsyncGuidance[] =
    "The script has been started asynchronously. To get the result, you MUST make a new call to the "
    "'task_check_result' tool and provide this 'job_id'.";

std::string INT_Num(int64_t value) {
    return (value >= 0 ? " " : "") + std::to_string(value);
}

bool INT_EndsWith(const std::string& text, const char* suffix) {
    const std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// First blank-separated word of a trimmed line.
std::string INT_FirstWord(const std::string& trimmed) {
    return trimmed.substr(0, trimmed.find(' '));
}

bool INT_IsSkippedCommandLine(const std::string& trimmed) {
    if (trimmed.empty()) {
        return true;
    }
    const char c = trimmed[0];
    return c == '\'' || c == '#' || c == ':' || c == '%';
}

// Lines for the command-list checks: split at CR LF, and also at a CR or LF on its own, so that no line break the
// robot might honour can hide a command from the lists.
std::vector<std::string> INT_SplitAllLineBreaks(const std::string& script) {
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < script.size() && script[i + 1] == '\n') {
                ++i;
            }
        } else {
            current += c;
        }
    }
    if (!script.empty()) {
        lines.push_back(current);
    }
    return lines;
}

int32_t INT_Failed(const std::string& text) {
    return UTL_BuildClientResponseUtf8("FAILED", text);
}

int32_t INT_BuildPendingReply(int32_t jobId, const char* guidance) {
    const int32_t doc = W_JSON_ParseString(L"{}");
    if (doc == 0) {
        return 0;
    }
    W_JSON_SetStringByPath(doc, L"status", L"PENDING");
    W_JSON_ObjectSetNumberByPath(doc, L"job_id", static_cast<double>(jobId));
    W_JSON_SetStringByPath(doc, L"guidance", HTP_Utf8ToWide(guidance));
    return doc;
}

bool INT_HasCrOrLf(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

std::atomic<ScriptValidatorFn> g_ScriptValidator{&INT_ValidateZolScript};

// What the validator's result lets happen.
enum class ValidatorVerdict { kRuns, kHasErrors, kNotValidated };

// Only a clean answer lets a script run: a report without errors (VALID, WARNINGS) or the "' NoSyntax Check"
// pragma (SKIPPED). The validator's own failure, or a result that is no tool result at all, is no report, and a
// script nobody checked must not run. `reason` gets the text of such a result ("" when it has none).
ValidatorVerdict INT_JudgeValidatorResult(const std::string& result, std::string& reason) {
    reason.clear();
    const JsonDoc doc(result.empty() ? 0 : W_JSON_ParseString(HTP_Utf8ToWide(result)));
    const std::wstring status = doc ? W_JSON_GetStringByPath(doc.get(), L"status") : std::wstring();
    if (doc) {
        reason = HTP_WideToUtf8(W_JSON_GetStringByPath(doc.get(), L"content[0].text"));
    }
    if (status == L"VALID" || status == L"WARNINGS" || status == L"SKIPPED") {
        return ValidatorVerdict::kRuns;
    }
    return status == L"ERRORS" ? ValidatorVerdict::kHasErrors : ValidatorVerdict::kNotValidated;
}

std::string INT_NotValidatedText(const std::string& reason) {
    return "Error: The script could not be validated. " +
           (reason.empty() ? std::string("The validator gave no readable report.") : reason);
}

}  // namespace

ScriptValidatorFn MCP_SetScriptValidator(ScriptValidatorFn fn) {
    return g_ScriptValidator.exchange(fn ? fn : &INT_ValidateZolScript);
}

std::vector<std::string> INT_SplitScriptLines(const std::string& script) {
    std::vector<std::string> lines;
    W_JSON_SplitString(script, "\r\n", lines);
    return lines;
}

std::string INT_DetectForeignLanguage(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const std::string t = plain::Trim(line);
        if (t.empty()) {
            continue;
        }
        const std::string w = plain::Lower(INT_FirstWord(t));
        const char after = t.size() > w.size() ? t[w.size()] : '\0';
        if (w == "def" || w == "import" || w.rfind("print(", 0) == 0 || INT_EndsWith(t, ":")) {
            return std::string(
                       "The provided code appears to be Python, not an ZOL script. ZOL uses a command-based "
                       "syntax.") +
                   kExampleBlock;
        }
        if (w == "public" || w == "class" || w == "static" || w == "void" || w == "system.out.println(" ||
            INT_EndsWith(t, ";")) {
            return std::string(
                       "The provided code appears to be Java, not an ZOL script. ZOL uses a command-based "
                       "syntax.") +
                   kExampleBlock;
        }
        if ((w == "var" || w == "let" || w == "const" || w == "function" || w == "for") && after != '.') {
            return "The provided code appears to be JavaScript, not an ZOL script. ZOL uses commands like 'VAR.' for "
                   "variables and 'FOR.' for loops.";
        }
        if ((w == "echo" || w == "dir" || w == "set") && after != '.') {
            return "The provided code appears to be a Batch script, not an ZOL script. Please provide valid ZOL "
                   "commands.";
        }
        if (line.find("==") != std::string::npos || line.find("++") != std::string::npos ||
            line.find("+=") != std::string::npos) {
            return "The provided code contains operators like '==' or '++', which are not valid in ZOL script. "
                   "Please use ZOL commands like 'IVV.' for comparison and 'VIC.' for incrementing.";
        }
    }
    return "";
}

std::string INT_CheckCommandBlacklist(const std::string& script, std::string& command) {
    command.clear();
    const std::string list = MCP_GetScriptBlacklistStored();
    if (list.size() <= 2) {
        return "";
    }
    for (const std::string& line : INT_SplitAllLineBreaks(script)) {
        const std::string t = plain::Trim(line);
        const size_t dot = t.find('.');
        if (INT_IsSkippedCommandLine(t) || dot == std::string::npos) {
            continue;
        }
        const std::string cmd = plain::Upper(t.substr(0, dot)) + ".";
        if (list.find("*" + cmd + "*") != std::string::npos) {
            command = cmd;
            return HTP_WideToUtf8(
                UTL_FormatToolError("task_execute", "SECURITY_BLACKLIST",
                                    "Execution blocked: Forbidden command '" + cmd + "' found in script."));
        }
    }
    return "";
}

std::string INT_CheckCommandWhitelist(const std::string& script, std::string& command) {
    command.clear();
    std::string list;
    int32_t enabled = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(MCP_CommandWhitelistLock());
        enabled = MCP_CommandWhitelistEnabled;
        list = MCP_CommandWhitelist;
    }
    if (enabled == 0) {
        return "";
    }
    for (const std::string& line : INT_SplitAllLineBreaks(script)) {
        const std::string t = plain::Trim(line);
        if (INT_IsSkippedCommandLine(t) || t.size() < 4 || t[3] != '.') {
            continue;
        }
        const std::string cmd = plain::Upper(t.substr(0, 4));
        if (list.find("*" + cmd + "*") == std::string::npos) {
            command = cmd;
            return HTP_WideToUtf8(UTL_FormatToolError(
                "task_execute", "SECURITY_WHITELIST",
                "Execution blocked: Command '" + cmd + "' is not on the approved list (whitelist)."));
        }
    }
    return "";
}

bool INT_IsHeadlessScript(const std::vector<std::string>& lines) {
    const std::string gui(kGuiCommands);
    for (const std::string& line : lines) {
        const std::string head = plain::Upper(plain::Trim(line)).substr(0, 4);
        if (head.size() == 4 && head[3] == '.') {
            for (size_t i = 0; i + 4 <= gui.size(); i += 4) {
                if (gui.compare(i, 4, head) == 0) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool INT_DetectToolNameInScript(const std::string& script, std::string& toolName) {
    toolName.clear();
    const std::string first = plain::Upper(plain::Trim(script.substr(0, script.find("\r\n"))));
    const int32_t count = MCP_ToolCount();
    if (first.empty() || count < 1) {
        return false;
    }
    for (int32_t i = 1; i <= count; ++i) {
        const std::string name = MCP_ToolNameUpper(i);
        if (!name.empty() && first.find(name) != std::string::npos) {
            toolName = plain::Lower(name);
            return true;
        }
    }
    return false;
}

int32_t INT_JsonArrayToLines(int32_t doc, const std::wstring& path) {
    if (doc == 0 || path.empty()) {
        return 0;
    }
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    if (node <= 0 || W_JSON_Node_GetType(node) != kJsonTypeArray || W_JSON_Node_GetChildCount(node) == 0) {
        return 0;
    }
    std::vector<int32_t> ids;
    if (W_JSON_Node_GetChildIDs(node, ids) <= 0) {
        return 0;
    }
    const int32_t arr = WsArrNew();
    if (arr == 0) {
        return 0;
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        const int32_t type = W_JSON_Node_GetType(ids[i]);
        // Objects and arrays as their JSON text; strings as their value, numbers and booleans as written.
        WsArrAdd(arr, type == kJsonTypeObject || type == kJsonTypeArray
                          ? W_JSON_Node_ToString(ids[i], 0, 0)
                          : W_JSON_GetValueAsString(doc, path + L"[" + std::to_wstring(i) + L"]"));
    }
    return arr;
}

std::string INT_BuildTaskRunScript(int32_t requestDoc, const std::string& scriptPath) {
    std::string script;
    const std::wstring paramsPath = ToolArgs::WidePath("parameters");
    const int32_t params = W_JSON_FindNodeByPath(requestDoc, paramsPath);
    if (params > 0 && W_JSON_Node_GetType(params) == kJsonTypeObject) {
        std::vector<std::string> keys;
        W_JSON_SplitString(HTP_WideToUtf8(W_JSON_ObjectGetKeys(requestDoc, paramsPath)), ",", keys);
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::string key = plain::Trim(keys[i]);
            if (key.empty()) {
                continue;  // skipped, but its number is used up
            }
            const std::string value =
                HTP_WideToUtf8(W_JSON_GetValueAsString(requestDoc, paramsPath + L"." + HTP_Utf8ToWide(key)));
            const std::string number = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
            script += "VAR.$$P" + number + "=" + value + "\r\n";
        }
    }
    script += "VAR.$$FIL=" + scriptPath + "\r\nIEF.$$FIL\r\n  JNF.$$FIL\r\n";
    script += std::string("  HTP.MCP_ReturnResult|") + kTaskEndMarker + "#LPI#\r\n";
    script += "ELS.\r\n  VAR.$$ERR=File not found: " + scriptPath + "\r\n  HTP.MCP_ReturnResult|$$ERR\r\nEIF.\r\n";
    return script;
}

int32_t ValidateAndSecureScript(const std::string& script) {
    if (script.size() > kMaxScriptBytes) {
        return INT_Failed("Error: The script exceeds the maximum size of " + std::to_string(kMaxScriptBytes) +
                          " bytes.");
    }
    const std::vector<std::string> lines = INT_SplitScriptLines(script);
    const std::string foreign = INT_DetectForeignLanguage(lines);
    if (!foreign.empty()) {
        return INT_Failed(foreign);
    }
    const std::string report = g_ScriptValidator.load()(lines);
    std::string reason;
    const ValidatorVerdict verdict = INT_JudgeValidatorResult(report, reason);
    if (verdict == ValidatorVerdict::kHasErrors) {
        MCP_Log(kLogWarn, "ValidateAndSecureScript: Script failed full validation.");
        const int32_t doc = W_JSON_ParseString(HTP_Utf8ToWide(report));
        return doc != 0 ? doc : INT_Failed("Script failed validation, and the report could not be parsed.");
    }
    if (verdict == ValidatorVerdict::kNotValidated) {
        MCP_Log(kLogWarn, "ValidateAndSecureScript: The validator gave no report; the script is refused.");
        return INT_Failed(INT_NotValidatedText(reason));
    }
    std::string command;
    std::string refusal = INT_CheckCommandBlacklist(script, command);
    if (refusal.empty()) {
        refusal = INT_CheckCommandWhitelist(script, command);
    }
    return refusal.empty() ? 0 : INT_Failed(refusal);
}

int32_t QueueAndMonitorJob(const std::string& script, int32_t timeLimitMs, int32_t& refusalDoc, HANDLE& watchdog) {
    refusalDoc = 0;
    watchdog = nullptr;
    const int32_t jobId = MCP_RegisterJob(timeLimitMs);
    if (jobId == 0) {
        refusalDoc = INT_Failed("Error: Failed to register new job internally.");
        return 0;
    }
    MCP_Log(kLogDebug, "QueueAndMonitorJob: Registered new job with JobID=" + INT_Num(jobId));
    if (MCP_EnqueueJobCommand(kCmdTypeRunScript, jobId, script, timeLimitMs) == 0) {
        const std::string text = "Error: Command queue is full or failed.";
        INT_SetJobStatusAndResult(jobId, kJobStateFailed, text);
        refusalDoc = INT_Failed(text);
        return 0;
    }
    watchdog = MCP_StartWatchdogThread(jobId);
    if (watchdog == nullptr) {
        const std::string text = "Error: Failed to create monitoring thread.";
        INT_SetJobStatusAndResult(jobId, kJobStateFailed, text);
        refusalDoc = INT_Failed(text);
        return 0;
    }
    MCP_Log(kLogDebug, "QueueAndMonitorJob: Watchdog thread created (Handle=" +
                           INT_Num(static_cast<int64_t>(reinterpret_cast<intptr_t>(watchdog))) +
                           ") for JobID=" + INT_Num(jobId));
    return jobId;
}

int32_t WaitForSynchronousJob(int32_t jobId, int32_t waitMs) {
    MCP_Log(kLogDebug, "WaitForSynchronousJob: Entering polling wait for JobID=" + INT_Num(jobId));
    const uint32_t start = static_cast<uint32_t>(GetTickCount());
    const uint32_t wait = waitMs > 0 ? static_cast<uint32_t>(waitMs) : 0;
    for (int32_t iteration = 1;; ++iteration) {
        int32_t state = kJobStatePending;
        int32_t position = 0;
        {
            std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
            position = INT_JobTable_FindByJobId(jobId);
            ScriptJob job;
            if (INT_JobTable_Get(position, job)) {
                state = job.state;
            }
        }
        const uint32_t elapsed = INT_ElapsedMs(start);
        const int64_t left = static_cast<int64_t>(wait) - static_cast<int64_t>(elapsed);
        MCP_Log(kLogDebug, "SyncWait Loop (Iter: " + INT_Num(iteration) + "): JobID=" + INT_Num(jobId) +
                               ", Index=" + INT_Num(position) + ", Status=" + INT_Num(state) +
                               ", TimeLeft=" + std::to_string(left) + "ms");
        if (state != kJobStatePending && state != kJobStateRunning) {
            break;
        }
        if (elapsed >= wait) {
            MCP_Log(kLogWarn, "SyncWait Loop: Timed out for JobID=" + INT_Num(jobId) + ". Forcing TIMED_OUT status.");
            MCP_FinalizeJob(jobId, kJobStateTimedOut, "Synchronous wait timed out in parent.");
            break;
        }
        Sleep(kSyncPollMs);
    }
    MCP_Log(kLogDebug, "WaitForSynchronousJob: WAKEUP. Retrieving final result for JobID=" + INT_Num(jobId));
    std::string stateText = "NOT_FOUND";
    std::string resultText = "Error: Job result disappeared after wait.";
    {
        std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
        const int32_t position = INT_JobTable_FindByJobId(jobId);
        if (position > 0) {
            INT_TakeJobFinalState(position, stateText, resultText);
        }
    }
    return DEBUG_UTL_BuildClientResponse(stateText, HTP_Utf8ToWide(resultText));
}

int32_t ExecuteAndManageScript(const std::string& script, int32_t isSync, int32_t timeLimitMs, int32_t syncWaitMs) {
    MCP_Log(kLogDebug,
            "ExecuteAndManageScript: ENTER. isSync=" + INT_Num(isSync) + ", timeoutMS=" + INT_Num(timeLimitMs));
    const int32_t refusal = ValidateAndSecureScript(script);
    if (refusal != 0) {
        return refusal;
    }
    int32_t queueRefusal = 0;
    HANDLE watchdog = nullptr;
    const int32_t jobId = QueueAndMonitorJob(script, timeLimitMs, queueRefusal, watchdog);
    if (jobId == 0) {
        return queueRefusal;
    }
    // The watchdog runs on by itself; nothing waits for it.
    CloseHandle(watchdog);
    int32_t result = 0;
    if (isSync != 0) {
        result = WaitForSynchronousJob(jobId, syncWaitMs);
    } else {
        const bool quick = INT_IsHeadlessScript(INT_SplitScriptLines(script));
        result = INT_BuildPendingReply(jobId, quick ? kQuickGuidance : kAsyncGuidance);
        if (result == 0) {
            result = INT_Failed("Internal error creating async response.");
        }
    }
    MCP_Log(kLogDebug, "ExecuteAndManageScript: EXIT. Returning handle: " + INT_Num(result));
    return result;
}

int32_t HandleTaskRun(int32_t requestDoc) {
    const std::string name =
        plain::Trim(HTP_WideToUtf8(W_JSON_GetValueAsString(requestDoc, ToolArgs::WidePath("task_name"))));
    if (name.empty()) {
        return INT_Failed("Error: Missing required argument 'task_name'.");
    }
    MCP_Log(kLogDebug, "HandleTaskRun: Processing as a file path: '" + name + "'.");
    // The path and the parameter values become parts of single script lines; a line break inside one would add
    // script lines of the caller's choosing.
    if (INT_HasCrOrLf(name)) {
        return INT_Failed("Error: The argument 'task_name' must not contain line breaks.");
    }
    const ToolArgs args(requestDoc);
    if (args.Type("parameters") == kJsonTypeObject) {
        std::vector<std::string> keys;
        W_JSON_SplitString(HTP_WideToUtf8(W_JSON_ObjectGetKeys(requestDoc, ToolArgs::WidePath("parameters"))), ",",
                           keys);
        for (const std::string& key : keys) {
            const std::wstring path = ToolArgs::WidePath("parameters." + plain::Trim(key));
            if (!plain::Trim(key).empty() && INT_HasCrOrLf(HTP_WideToUtf8(W_JSON_GetValueAsString(requestDoc, path)))) {
                return INT_Failed("Error: The value of parameter '" + plain::Trim(key) +
                                  "' must not contain line breaks.");
            }
        }
    }
    const std::string wrapper = INT_BuildTaskRunScript(requestDoc, name);
    // Texts other than true/1/yes/on read as false; a time reads the leading number of a text ("500 ms" is 500);
    // null keeps the default in both.
    const int32_t wait = UTL_JsonGetBoolByPath(requestDoc, ToolArgs::WidePath("wait_for_result"), 0);
    const int32_t timeLimit =
        UTL_JsonGetLongByPath(requestDoc, ToolArgs::WidePath("timeout_ms"), MCP_GetScriptExecTimeout());
    const int32_t syncWait =
        UTL_JsonGetLongByPath(requestDoc, ToolArgs::WidePath("sync_fallback_ms"), MCP_GetSyncWaitTimeout());
    JsonDoc reply(ExecuteAndManageScript(wrapper, wait, timeLimit, syncWait));
    if (wait != 0 || !reply || W_JSON_GetStringByPath(reply.get(), L"status") != L"PENDING") {
        return reply.release();
    }
    const int32_t jobId = UTL_JsonGetLongByPath(reply.get(), L"job_id", 0);
    const bool quick = INT_IsHeadlessScript(INT_SplitScriptLines(wrapper));
    const int32_t rebuilt = INT_BuildPendingReply(jobId, quick ? kQuickGuidanceTaskRun : kAsyncGuidance);
    return rebuilt == 0 ? reply.release() : rebuilt;
}

bool INT_CheckScriptPlausible(const std::string& script, std::string& message) {
    message.clear();
    const std::vector<std::string> lines = INT_SplitScriptLines(script);
    if (lines.empty()) {
        message = "The 'script_code' parameter cannot be empty.";
        return false;
    }
    bool recognised = false;
    for (const std::string& line : lines) {
        const std::string t = plain::Trim(line);
        const std::string w = plain::Lower(INT_FirstWord(t));
        const char* language = nullptr;
        if (w == "print" || w == "import" || w == "def") {
            language = "Python";
        } else if (w == "echo" || w == "dir") {
            language = "Batch";
        }
        if (language != nullptr) {
            message = std::string("The provided code appears to be a ") + language +
                      " script, not an ZOL script. Please provide valid ZOL commands.";
            return false;
        }
        if (!recognised) {
            recognised = t.empty() || t[0] == '\'' || t[0] == '#' || t[0] == ':' || t[0] == '%' ||
                         (t.size() >= 4 && t[3] == '.');
        }
    }
    if (!recognised) {
        message =
            "The provided code does not contain any recognizable ZOL commands. All commands must be in the format "
            "'CMD.'. Please refer to the documentation by calling the assistant with the action 'get_golden_rules'.";
    }
    return recognised;
}

std::string INT_QuickCheckScript(const std::string& script) {
    std::string command;
    std::string reason = INT_CheckCommandBlacklist(script, command);
    if (reason.empty()) {
        reason = INT_CheckCommandWhitelist(script, command);
    }
    if (reason.empty() && !INT_CheckScriptPlausible(script, reason)) {
        return reason;
    }
    if (!reason.empty()) {
        return reason;
    }
    const std::string result = g_ScriptValidator.load()(INT_SplitScriptLines(script));
    std::string notValidated;
    const ValidatorVerdict verdict = INT_JudgeValidatorResult(result, notValidated);
    if (verdict == ValidatorVerdict::kRuns) {
        return "";
    }
    if (verdict == ValidatorVerdict::kNotValidated) {
        return INT_NotValidatedText(notValidated);
    }
    const JsonDoc doc(W_JSON_ParseString(HTP_Utf8ToWide(result)));
    const JsonDoc report(doc ? W_JSON_ParseString(W_JSON_GetStringByPath(doc.get(), L"content[0].text")) : 0);
    if (!report) {
        return "Script failed validation, and the report could not be parsed.";
    }
    return "Script failed validation. " + HTP_WideToUtf8(W_JSON_GetStringByPath(report.get(), L"messages[0].message"));
}

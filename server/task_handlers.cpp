// Script task handlers. See task_handlers.h for threads and locks.
//
// A script that arrives in a request is outside input that drives the robot on the user's desktop: it runs only
// after the script checks passed and the user allowed it in the confirmation box.
#include "server/task_handlers.h"

#include <algorithm>
#include <mutex>

#include "config/text_utils.h"
#include "config/tool_result.h"
#include "core/base_files.h"
#include "core/plain_text.h"
#include "core/wsarr.h"
#include "script/jobs.h"
#include "script/task_run.h"
#include "server/lifecycle.h"
#include "server/listener.h"
#include "core/log.h"

using plain::NumB;

namespace {

constexpr int32_t kMinScriptTimeoutMs = 100;
constexpr int32_t kMaxScriptTimeoutMs = 600000;

const char kMissingScriptText[] =
    "ERROR: Missing or invalid 'script_code' argument.\r\n"
    "\r\n"
    "The 'script_code' parameter is required and MUST be an array of strings, where each string is one line of the "
    "script.\r\n"
    "\r\n"
    "SOLUTION: Please provide the 'script_code' argument. Here is a valid SYNCHRONOUS example:\r\n"
    "\r\n"
    "```json\r\n"
    "{\r\n"
    "  \"tool_name\": \"task_execute\",\r\n"
    "  \"arguments\": {\r\n"
    "    \"wait_for_result\": true,\r\n"
    "    \"script_code\": [\r\n"
    "      \"VAR.$$MSG=Success!\",\r\n"
    "      \"MCP.ReturnResult|$$MSG\"\r\n"
    "    ]\r\n"
    "  }\r\n"
    "}\r\n"
    "```";
const char kNotAllowedText[] =
    "Error: The user did not allow this script to run (declined, or gave no answer within 5 minutes). No job was "
    "started.";
const char kInvalidIndexText[] = "Invalid job index provided to state handler.";

std::wstring INT_ArgPath(const char* name) {
    return L"params.arguments." + plain::Wide(name);
}

// Every line break (CR LF, a lone CR, a lone LF) as CR LF.
std::string INT_CrLfLineBreaks(const std::string& text) {
    const std::string lf = plain::ReplaceAll(plain::ReplaceAll(text, "\r\n", "\n"), "\r", "\n");
    return plain::ReplaceAll(lf, "\n", "\r\n");
}

// The elements of the "script_code" array as lines ending CR LF; "" when it is no array with elements.
std::string INT_ScriptFromArray(int32_t requestDoc) {
    const int32_t lines = INT_JsonArrayToLines(requestDoc, INT_ArgPath("script_code"));
    if (lines == 0)
        return "";
    std::string script;
    const int32_t count = WsArrCount(lines);
    for (int32_t i = 0; i < count; ++i) {
        std::string line = plain::Utf8Replacing(WsArrGet(lines, i));
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        script += INT_CrLfLineBreaks(line) + "\r\n";
    }
    WsArrFree(lines);
    return script;
}

// The first non-empty text of "script_code", "script" and "Run", its line breaks as CR LF.
std::string INT_ScriptFromText(int32_t requestDoc) {
    for (const char* name : {"script_code", "script", "Run"}) {
        const std::wstring text = UTL_JsonGetStringOrDefault(requestDoc, INT_ArgPath(name), L"");
        if (!text.empty())
            return INT_CrLfLineBreaks(plain::Utf8Replacing(text));
    }
    return "";
}

// The box shows the script itself (cut after kConfirmScriptChars characters): the user allows what will run.
std::string INT_ScriptQuestion(const std::string& script) {
    std::wstring shown = plain::WideReplacing(plain::TrimWhite(script));
    if (shown.size() > kConfirmScriptChars) {
        size_t cut = kConfirmScriptChars;
        if (IS_HIGH_SURROGATE(shown[cut - 1]))
            --cut;  // never half a character
        shown = shown.substr(0, cut) + L"\r\n...";
    }
    return "An AI client asks the robot to run this script:\r\n\r\n" + plain::Utf8Replacing(shown) +
           "\r\n\r\nAllow this script to run?";
}

bool INT_UserAllowsScript(const std::string& script) {
    MCP_Log(kLogInfo, "INT_HandleTaskExecute: Asking the user to allow a script of" + NumB(script.size()) + " bytes.");
    const int32_t answer = INT_RequestUserConfirmation(INT_ScriptQuestion(script), 0);
    if (answer == kUserConfirmedYes)
        return true;
    MCP_Log(kLogWarn, "INT_HandleTaskExecute: The user did not allow the script (answer" + NumB(answer) + ").");
    return false;
}

double INT_JobAgeMs(const ScriptJob& job) {
    return (INT_JobClockNow() - job.creationTime) * 1000.0;
}

// Caller holds the job lock. Position of the job a check is about, or 0 with the refusal set.
int32_t INT_FindJobToCheck(int32_t jobId, std::string& status, std::string& message) {
    if (jobId <= 0) {
        const int32_t count = INT_JobTable_Count();
        if (count == 1)
            return 1;
        status = count == 0 ? "NOT_FOUND" : "AMBIGUOUS_REQUEST";
        message = count == 0 ? "Error: There are no active jobs to check."
                             : "Error: Multiple jobs are active. Please specify the 'job_id' you want to check.";
        return 0;
    }
    const int32_t position = INT_JobTable_FindByJobId(jobId);
    if (position == 0) {
        status = "NOT_FOUND";
        message = "Error: Job with ID " + NumB(jobId) +
                  " was not found. It may have already been completed and cleaned up, or the ID is invalid.";
    }
    return position;
}

// Caller holds the job lock.
void INT_ReportJobState(int32_t position, std::string& status, std::string& message) {
    ScriptJob job;
    INT_JobTable_Get(position, job);
    switch (job.state) {
        case kJobStatePending:
            INT_HandleJobPendingState(position, status, message);
            return;
        case kJobStateRunning:
            INT_HandleRunningJobState(position, status, message);
            return;
        case kJobStateCompleted:
        case kJobStateFailed:
        case kJobStateTimedOut:
            INT_TakeJobFinalState(position, status, message);  // the job leaves the table
            return;
        default:
            status = "ERROR";
            message = "Error: Job with ID " + NumB(job.jobId) + " has the unknown status " + NumB(job.state) + ".";
    }
}

// A running job whose time limit has passed: its process is ended. Result the new job state.
int32_t INT_EndTimedOutJob(const ScriptJob& job, std::string& status, std::string& message) {
    MCP_Log(kLogWarn, " -> TIMEOUT DETECTED for PID " + NumB(job.pid) + ". Terminating process.");
    BAS_CloseProcess(static_cast<uint32_t>(job.pid), 0);
    status = "TIMED_OUT";
    message =
        "Error: The script was terminated because it exceeded the " + NumB(job.timeLimitMs) + " ms execution timeout.";
    MCP_Log(kLogDebug, " -> Setting new status to TIMED_OUT and updating content.");
    return kJobStateTimedOut;
}

}  // namespace

int32_t INT_ReadScriptCode(int32_t requestDoc, std::string& script) {
    script = INT_ScriptFromArray(requestDoc);
    if (script.empty())
        script = INT_ScriptFromText(requestDoc);
    return plain::TrimWhite(script).empty() ? 0 : 1;
}

// Answers FAILED without a script, for a script that names a tool, for a script the checks refuse and for one the
// user does not allow; otherwise the answer of the script run (ExecuteAndManageScript).
int32_t INT_HandleTaskExecute(int32_t requestDoc, int32_t wait) {
    std::string script;
    if (INT_ReadScriptCode(requestDoc, script) == 0)
        return UTL_BuildClientResponseUtf8("FAILED", kMissingScriptText);
    std::string toolName;
    if (INT_DetectToolNameInScript(script, toolName))
        return INT_ArchitecturalMismatchReply(toolName);
    const int32_t timeLimitMs =
        std::clamp(UTL_JsonGetLongByPath(requestDoc, INT_ArgPath("timeout_ms"), MCP_GetScriptExecTimeout()),
                   kMinScriptTimeoutMs, kMaxScriptTimeoutMs);
    const int32_t syncWaitMs =
        UTL_JsonGetLongByPath(requestDoc, INT_ArgPath("sync_fallback_ms"), MCP_GetSyncWaitTimeout());
    // Checked before the user is asked, so that nobody is asked about a script that would be refused anyway.
    const int32_t refusal = ValidateAndSecureScript(script);
    if (refusal != 0)
        return refusal;
    if (!INT_UserAllowsScript(script))
        return UTL_BuildClientResponseUtf8("FAILED", kNotAllowedText);
    return ExecuteAndManageScript(script, wait, timeLimitMs, syncWaitMs);
}

// Takes the job lock for the whole check, so that neither the job's watchdog nor the clean-up changes the job
// between the lookup and its update.
int32_t INT_HandleTaskCheckResult(int32_t requestDoc) {
    const int32_t jobId = UTL_JsonGetLongByPath(requestDoc, INT_ArgPath("job_id"), 0);
    std::string status;
    std::string message;
    {
        std::lock_guard<std::recursive_mutex> hold(MCP_SharedLock());
        const int32_t position = INT_FindJobToCheck(jobId, status, message);
        if (position > 0)
            INT_ReportJobState(position, status, message);
    }
    return UTL_BuildClientResponseUtf8(status, message);
}

// A job the robot has not started within the start-up time-out is failed, and the text kept as its result.
void INT_HandleJobPendingState(int32_t jobIndex, std::string& status, std::string& message) {
    ScriptJob job;
    if (!INT_JobTable_Get(jobIndex, job)) {
        status = "ERROR";
        message = kInvalidIndexText;
        return;
    }
    if (INT_JobAgeMs(job) < static_cast<double>(MCP_GetStartupTimeout())) {
        status = "PENDING";
        message = "The script is pending execution by the robot. Please check again in 5 seconds.";
        return;
    }
    status = "FAILED";
    message = "Error: Robot failed to start the script process within the time limit.";
    INT_JobTable_SetStateAndResult(jobIndex, kJobStateFailed, message);
}

// A job whose process is gone is failed, one past its time limit is ended and timed out; each keeps the answer as
// its result. While the job's watchdog watches, it holds the process open, so the PID cannot name another process.
void INT_HandleRunningJobState(int32_t jobIndex, std::string& status, std::string& message) {
    MCP_Log(kLogDebug, "INT_HandleRunningJobState: Entered for jobIndex=" + NumB(jobIndex));
    ScriptJob job;
    if (!INT_JobTable_Get(jobIndex, job)) {
        MCP_Log(kLogError, " -> Invalid jobIndex received. Aborting check.");
        status = "ERROR";
        message = kInvalidIndexText;
        return;
    }
    MCP_Log(kLogDebug, " -> Checking JobID=" + NumB(job.jobId) + ", PID=" + NumB(job.pid) +
                           ". Status BEFORE check: " + NumB(job.state));
    int32_t newState = kJobStateFailed;
    if (BAS_ProcessExists(static_cast<uint32_t>(job.pid)) == 0) {
        MCP_Log(kLogWarn, " -> CRASH DETECTED for PID " + NumB(job.pid));
        status = "FAILED";
        message = "Error: The script terminated unexpectedly without returning a result.";
        MCP_Log(kLogDebug, " -> Setting new status to FAILED and updating content.");
    } else if (job.timeLimitMs <= 0 || INT_JobAgeMs(job) < static_cast<double>(job.timeLimitMs)) {
        MCP_Log(kLogDebug, " -> Job is still running normally.");
        status = "RUNNING";
        message = "The script is still running. Please check again for the result in 2 seconds.";
        return;
    } else {
        newState = INT_EndTimedOutJob(job, status, message);
    }
    INT_JobTable_SetStateAndResult(jobIndex, newState, message);
    MCP_Log(kLogDebug, " -> Update applied.");
}

int32_t INT_ArchitecturalMismatchReply(const std::string& toolName) {
    const std::string text = "ERROR: Architectural Mismatch. The command '" + toolName +
                             "' is a high-level 'Tool' and cannot be run inside a script with 'Run.CodeSync'.\r\n"
                             "\r\n"
                             "SOLUTION: To execute this function, you must call it directly as a tool.\r\n"
                             "\r\n"
                             "Correct Example:\r\n"
                             "```json\r\n"
                             "{\r\n"
                             "  \"method\": \"tools/call\",\r\n"
                             "  \"params\": {\r\n"
                             "    \"name\": " +
                             UTL_JsonQuote(toolName) +
                             ",\r\n"
                             "    \"arguments\": {\r\n"
                             "      ...\r\n"
                             "    }\r\n"
                             "  }\r\n"
                             "}\r\n"
                             "```";
    return UTL_BuildClientResponseUtf8("FAILED", text);
}

// Blocks the calling thread until the listener thread has shown the box and the user answered, or the time-out.
int32_t INT_RequestUserConfirmation(const std::string& question, int32_t mode) {
    std::string answer;
    if (MCP_PostSignalAndWait("STATUS", std::to_string(mode) + "|" + question, answer, kUserConfirmationTimeoutMs) !=
        0) {
        MCP_Log(kLogWarn, "INT_RequestUserConfirmation: " + answer);
        return 0;
    }
    return static_cast<int32_t>(plain::LeadingInt(answer));
}

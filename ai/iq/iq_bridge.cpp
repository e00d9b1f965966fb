// The IQ bridge. No state besides the links below (set once at start-up or by tests): every call builds its own
// request documents and runs on the caller's thread without the server's request lock; the task table and the
// memory store serialise what callers share. Every call goes through the tool-call checks of DispatchToolsCall,
// so the bridge reaches no tool that an MCP client could not call. While waiting, the caller's thread dispatches
// its window messages.
#include "ai/iq/iq_bridge.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_result_text.h"
#include "ai/iq/iq_task_life.h"
#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/tool_io_args.h"

namespace {

constexpr int32_t kDefaultWaitSec = 60;
constexpr int32_t kPollPauseMs = 2000;
constexpr int32_t kPumpSliceMs = 25;
constexpr size_t kMessageBytes = 240;

std::atomic<IQExecFacadeFn> g_execFacade{nullptr};
std::atomic<IQTimerPauseFn> g_timerPause{nullptr};
std::atomic<IQPumpFn> g_waitPump{nullptr};

std::string Failed(const std::string& error) {
    return "{\"status\":\"FAILED\",\"error\":\"" + error + "\"}";
}

// A JSON number, or a string holding one, rounded; 0 when neither.
int32_t NumberAt(int32_t doc, const std::string& path) {
    const int32_t type = W_JSON_GetTypeByPathUtf8(doc, path);
    if (type != 3 && type != 4) {
        return 0;
    }
    const std::string text =
        plain::Trim(type == 4 ? W_JSON_GetNumberByPathUtf8(doc, path) : W_JSON_GetStringByPathUtf8(doc, path));
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str()) {
        return 0;
    }
    return static_cast<int32_t>(std::llround(value));
}

// Runs one tools/call of {"params":{"name": name, "arguments": args}} through DispatchToolsCall, which checks
// the tool as it checks an MCP client's call: the name must resolve to a registered tool, the tool must be enabled
// and eligible, and a tool that needs confirmation runs only after the user agreed. The reply text, or "" when no
// document was made (created false) or the call gave nothing.
std::string DispatchOnce(const std::string& name, const std::string& args, bool& created) {
    created = false;
    const JsonDoc request(W_JSON_ParseStringUtf8("{}"));
    if (!request) {
        return std::string();
    }
    created = true;
    W_JSON_SetStringByPathUtf8(request.get(), "params.name", name);
    if (W_JSON_SetRawJsonByPath(request.get(), L"params.arguments", HTP_Utf8ToWide(args)) != 0) {
        W_JSON_SetRawJsonByPath(request.get(), L"params.arguments", L"{}");
    }
    const JsonDoc result(DispatchToolsCall(request.get()));
    return IQ_JsonDocText(result.get());
}

bool IsBusy(const std::string& status) {
    return status == "processing" || status == "pending" || status == "running";
}

}  // namespace

IQExecFacadeFn MCP_IQ_SetExecFacade(IQExecFacadeFn fn) {
    return g_execFacade.exchange(fn);
}

IQTimerPauseFn MCP_IQ_SetTimerPause(IQTimerPauseFn fn) {
    return g_timerPause.exchange(fn);
}

void MCP_IQ_SetWaitPump(IQPumpFn fn) {
    g_waitPump.store(fn);
}

std::string MCP_IQ_InvokeToolJson(const std::string& tool, const std::string& argumentsJson) {
    const std::string name = plain::Trim(tool);
    if (name.empty()) {
        return Failed("Missing tool name");
    }
    std::string args = plain::Trim(argumentsJson);
    if (args.empty()) {
        args = "{}";
    }
    int32_t wait = 0;
    int32_t limit = 0;
    const JsonDoc argsDoc(W_JSON_ParseStringUtf8(args));
    if (argsDoc) {
        wait = INT_IO_ReadJsonBoolByPath(argsDoc.get(), "wait_sync", 0);
        limit = NumberAt(argsDoc.get(), "wait_timeout_seconds");
        if (limit == 0) {
            limit = NumberAt(argsDoc.get(), "soft_timeout_seconds");
        }
    }
    if (limit <= 0) {
        limit = kDefaultWaitSec;
    }
    const std::string upper = plain::Upper(name);
    if (upper == "EXECUTE" || upper == "RUNCONFIG" || upper == "RUNPROMPT") {
        return MCP_IQ_RunExecRequest(args);
    }
    const bool qualified = name.find("::") != std::string::npos || name.find('.') != std::string::npos;
    bool created = false;
    std::string reply = DispatchOnce(qualified ? name : "IQTools::" + name, args, created);
    if (!created) {
        return Failed("Failed to create request document");
    }
    if (reply.empty()) {
        reply = Failed("IQ dispatcher returned empty payload");
    }
    if (wait == 0 || upper == "GETRESULT") {
        return reply;
    }
    if (upper == "BETTERPROMPT") {
        MCP_Log(kLogInfo,
                "MCP_IQ_InvokeToolJson: BetterPrompt preserves immediate async return; wrapper wait_sync "
                "poll skipped.");
        return reply;
    }
    std::string taskId;
    std::string status;
    if (MCP_IQ_ParseTaskReply(reply, taskId, status) != 0 && IsBusy(status)) {
        reply = MCP_IQ_WaitForTaskResult(taskId, limit);
    }
    return reply;
}

std::string MCP_IQ_WaitForTaskResult(const std::string& taskId, int32_t maxWaitSec) {
    const std::string id = plain::Trim(taskId);
    if (id.empty()) {
        return std::string();
    }
    const int32_t pollLimit = maxWaitSec <= 0 ? 0 : (maxWaitSec / 2 < 1 ? 1 : maxWaitSec / 2);
    const std::string args = "{\"task_id\":" + IQ_JsonQuote(id) + "}";
    std::string last;
    for (int32_t polls = 0;;) {
        bool created = false;
        const std::string reply = DispatchOnce("IQTools::GetResult", args, created);
        if (!created) {
            break;
        }
        if (!reply.empty()) {
            last = reply;
        }
        std::string foundId;
        std::string status;
        if (MCP_IQ_ParseTaskReply(last, foundId, status) != 0) {
            if (status == "completed") {
                const std::string inner =
                    plain::Lower(plain::Trim(IQResult_NormalizeStatus(IQResult_ExtractText(last))));
                if (!IsBusy(inner)) {
                    break;
                }
            } else if (status == "failed" || status == "cancelled" || status == "not_found") {
                break;  // final: the task never changes again
            }
        } else {
            const std::string lower = plain::Lower(last);
            if (lower.find("\"status\":\"completed\"") != std::string::npos ||
                lower.find("\"status\":\"failed\"") != std::string::npos ||
                lower.find("\"status\":\"cancelled\"") != std::string::npos ||
                lower.find("\"status\":\"not_found\"") != std::string::npos) {
                break;
            }
        }
        ++polls;
        if (pollLimit > 0 && polls >= pollLimit) {
            break;
        }
        const IQPumpFn pump = g_waitPump.load();
        (pump != nullptr ? pump : &MCP_PumpMessagesFor)(kPollPauseMs);
    }
    return last;
}

int32_t MCP_IQ_ParseTaskReply(const std::string& reply, std::string& taskId, std::string& status) {
    taskId.clear();
    status.clear();
    const std::string text = plain::Trim(reply);
    if (text.empty()) {
        return 0;
    }
    const JsonDoc doc(W_JSON_ParseStringUtf8(text));
    if (!doc) {
        return 0;
    }
    const auto read = [](int32_t d, const char* path) {
        return W_JSON_GetTypeByPathUtf8(d, path) == 3 ? plain::Trim(W_JSON_GetStringByPathUtf8(d, path))
                                                      : std::string();
    };
    taskId = read(doc.get(), "task_id");
    status = plain::Lower(read(doc.get(), "status"));
    if (taskId.empty()) {
        taskId = read(doc.get(), "result.task_id");
    }
    if (status.empty()) {
        status = plain::Lower(read(doc.get(), "result.status"));
    }
    const std::string innerText = read(doc.get(), "content[0].text");
    if ((taskId.empty() || status.empty()) && !innerText.empty()) {
        const JsonDoc inner(W_JSON_ParseStringUtf8(innerText));
        if (inner) {
            const std::string innerId = read(inner.get(), "task_id");
            const std::string innerStatus = plain::Lower(read(inner.get(), "status"));
            if (!innerId.empty()) {
                taskId = innerId;
            }
            if (!innerStatus.empty()) {
                status = innerStatus;
            }
        }
    }
    return taskId.empty() ? 0 : 1;
}

std::string MCP_IQ_ResultStatus(const std::string& reply) {
    const std::string text = plain::Trim(reply);
    return text.empty() ? std::string() : IQResult_NormalizeStatus(text);
}

std::string MCP_IQ_ResultMessage(const std::string& reply) {
    const std::string text = plain::Trim(reply);
    if (text.empty()) {
        return std::string();
    }
    const JsonDoc doc(W_JSON_ParseStringUtf8(text));
    if (doc) {
        std::string found;
        for (const char* path : {"message", "error", "result.message", "result.error"}) {
            if (W_JSON_GetTypeByPathUtf8(doc.get(), path) == 3) {
                found = plain::Trim(W_JSON_GetStringByPathUtf8(doc.get(), path));
                if (!found.empty()) {
                    break;
                }
            }
        }
        if (!found.empty()) {
            return found;
        }
    }
    return IQ_Utf8Prefix(text, kMessageBytes);
}

std::string MCP_IQ_StopAllOperations(int32_t pauseAiTimers) {
    int32_t generation = 0;
    const int32_t cancelled = IQAsync_StopAll("Cancelled by user via STOP IQTools.", 0, generation);
    int32_t paused = 0;
    if (pauseAiTimers != 0) {
        const IQTimerPauseFn pause = g_timerPause.load();
        if (pause != nullptr) {
            paused = pause();
        } else {
            MCP_Log(kLogWarn, "MCP_IQ_StopAllOperations: no timer store is linked; no timer was paused.");
        }
    }
    const std::string c = std::to_string(cancelled);
    const std::string q = std::to_string(paused);
    return "{\"status\":\"ok\",\"message\":\"IQ stop requested. Cancelled tasks=" + c + ", paused AI timers=" + q +
           ".\",\"cancel_generation\":" + std::to_string(generation) + ",\"active_task_count\":" + c +
           ",\"paused_timer_count\":" + q + "}";
}

void MCP_PumpPendingMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The caller's own loop must still see the quit request.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void MCP_PumpMessagesFor(int32_t ms) {
    if (ms <= 0) {
        return;
    }
    const DWORD start = GetTickCount();
    for (;;) {
        MCP_PumpPendingMessages();
        const int64_t remaining = static_cast<int64_t>(ms) - static_cast<int64_t>(GetTickCount() - start);
        if (remaining <= 0) {
            return;
        }
        Sleep(static_cast<DWORD>(remaining < kPumpSliceMs ? remaining : kPumpSliceMs));
    }
}

std::string INT_EscapeControlChars(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                out += "\\r\\n";
                ++i;
            } else {
                out += "\\r";
            }
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string MCP_IQ_RunExecRequest(const std::string& argumentsJson) {
    int32_t code = 0;
    std::string result;
    std::string second;
    std::string error;
    const IQExecFacadeFn facade = g_execFacade.load();
    if (facade != nullptr) {
        code = facade("sll", argumentsJson, "", 1, 0, 1, result, second, error);
    } else {
        MCP_Log(kLogWarn, "MCP_IQ_RunExecRequest: no IQ execution facade is linked.");
    }
    if (!plain::Trim(result).empty()) {
        return result;
    }
    std::string message = plain::Trim(error);
    if (message.empty()) {
        message = code != 0 ? "Execution returned empty result." : "Execution failed.";
    }
    return "{\"status\":\"FAILED\",\"error\":\"" + INT_EscapeControlChars(message) + "\"}";
}

#define IQ_BRIDGE_WRAPPER(fn, word)               \
    std::string fn(const std::string& args) {     \
        return MCP_IQ_InvokeToolJson(word, args); \
    }
IQ_BRIDGE_WRAPPER(MCP_IQ_ChainOfThought, "ChainOfThought")
IQ_BRIDGE_WRAPPER(MCP_IQ_SelfCritique, "SelfCritique")
IQ_BRIDGE_WRAPPER(MCP_IQ_MultiVote, "MultiVote")
IQ_BRIDGE_WRAPPER(MCP_IQ_Validate, "Validate")
IQ_BRIDGE_WRAPPER(MCP_IQ_CrossResolve, "CrossResolve")
IQ_BRIDGE_WRAPPER(MCP_IQ_BetterPrompt, "BetterPrompt")
IQ_BRIDGE_WRAPPER(MCP_IQ_Ensemble, "Ensemble")
IQ_BRIDGE_WRAPPER(MCP_IQ_Debate, "Debate")
IQ_BRIDGE_WRAPPER(MCP_IQ_Iterate, "Iterate")
IQ_BRIDGE_WRAPPER(MCP_IQ_TreeOfThought, "TreeOfThought")
IQ_BRIDGE_WRAPPER(MCP_IQ_ExpertPanel, "ExpertPanel")
IQ_BRIDGE_WRAPPER(MCP_IQ_RedTeam, "RedTeam")
IQ_BRIDGE_WRAPPER(MCP_IQ_MetaReason, "MetaReason")
IQ_BRIDGE_WRAPPER(MCP_IQ_Socratic, "Socratic")
IQ_BRIDGE_WRAPPER(MCP_IQ_Hybrid, "Hybrid")
IQ_BRIDGE_WRAPPER(MCP_IQ_GetResult, "GetResult")
IQ_BRIDGE_WRAPPER(MCP_IQ_CancelTask, "CancelTask")
IQ_BRIDGE_WRAPPER(MCP_IQ_GetModel, "GetModel")
IQ_BRIDGE_WRAPPER(MCP_IQ_SelectModel, "SelectModel")
#undef IQ_BRIDGE_WRAPPER

// The IQ self-tests (see iq_diag.h).
//
// Both run on the main thread and pump its messages while they wait. A threaded case hands its request to a worker
// thread through an IqDiagShared record that the case creates and that the worker co-owns: a worker that outlives
// its join deadline writes into its own case's record, never into the next case's. The record's reply is guarded
// by its lock; the worker writes the reply before it clears the running flag, and the main thread reads the reply
// after it has seen the flag cleared or the deadline passed. The current record is replaced on the main thread only.
#include "shell/iq_diag.h"

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai/iq/iq_bridge.h"
#include "ai/iq/iq_result_text.h"
#include "ai/iq/iq_tasks.h"
#include "config/config_loader.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/log.h"
#include "shell/console_toolcall.h"
#include "timers/timer_tools.h"

namespace {

using plain::Lower;
using plain::Trim;

constexpr size_t kRawLogBytes = 240;      // reply quoted by IQAsyncDiag
constexpr size_t kModelLogBytes = 220;    // model status quoted at the start of IQFullDiag
constexpr size_t kCaseRawLogBytes = 320;  // reply quoted when a case fails
constexpr int32_t kCaseTextChars = 220;   // answer text logged per case
constexpr int32_t kJoinPumpMs = 100;
constexpr int32_t kWatchPumpMs = 75;

struct IqDiagShared {
    std::string request;  // written before the worker starts, then only read
    std::mutex lock;      // guards reply
    std::string reply;
    std::atomic<int32_t> workerRunning{0};
};

// The record of the threaded case under way; main thread only.
std::shared_ptr<IqDiagShared> g_shared;

// Written before a self-test runs (tests), read by it.
IqDiagCalls g_calls;

std::string CallBetterPrompt(const std::string& args) {
    return g_calls.betterPrompt != nullptr ? g_calls.betterPrompt(args) : MCP_IQ_BetterPrompt(args);
}
std::string CallGetResult(const std::string& args) {
    return g_calls.getResult != nullptr ? g_calls.getResult(args) : MCP_IQ_GetResult(args);
}
std::string CallTestPrompt(const std::string& args) {
    return g_calls.testPrompt != nullptr ? g_calls.testPrompt(args) : MCP_Timer_TestPrompt(args);
}

void Log(int32_t level, const std::string& utf8) {
    MCP_Log(level, plain::Wide(utf8));
}

bool IsBusy(const std::string& status) {
    return status == "processing" || status == "pending" || status == "running";
}

// The status word of a reply. A case passes only on a status that says how the run went: a tool error payload,
// which names none, counts as "failed", and a reply without a known status word as the empty status.
std::string StatusOf(const std::string& reply) {
    const std::string status = MCP_IQ_ResultStatus(reply);
    const std::string word = Lower(Trim(status));
    if (word.empty() || word == "unknown") {
        return INT_ConsoleIsErrorPayload(reply) ? "failed" : std::string();
    }
    return status;
}

// Waits for the task a reply started, when it still runs; `reply` becomes the final reply. 1 when the final
// status is no failure word.
int32_t INT_IqDiag_AwaitFinal(std::string& reply, int32_t waitSeconds, std::string& taskId, std::string& status) {
    taskId.clear();
    status = StatusOf(reply);
    std::string id;
    std::string word;
    if (MCP_IQ_ParseTaskReply(reply, id, word) != 0) {
        taskId = id;
        status = Lower(Trim(word));
        if (IsBusy(status)) {
            const std::string final = MCP_IQ_WaitForTaskResult(taskId, waitSeconds);
            if (!Trim(final).empty()) {
                reply = final;
            }
            status = StatusOf(reply);
            if (MCP_IQ_ParseTaskReply(reply, id, word) != 0) {
                taskId = id;
                status = word;
            }
        }
    }
    return INT_IqDiag_IsFailedStatus(status) == 0 ? 1 : 0;
}

// A status that is given and says the task failed.
bool IsFailureWord(const std::string& status) {
    return !Trim(status).empty() && INT_IqDiag_IsFailedStatus(status) != 0;
}

// One direct call of the IQ tool and one poll of the task it started. 1 when both answered in time and neither
// reported the task failed.
int32_t RunAsyncCase(const std::string& label, const std::string& request) {
    int32_t pass = 1;
    const int32_t start = IQ_MsOfDayNow();
    const std::string reply = CallBetterPrompt(request);
    const int32_t elapsed = IQ_MsOfDayElapsed(start);
    std::string taskId;
    std::string status;
    // A task that has already failed is no working asynchronous start, whatever its id.
    if (MCP_IQ_ParseTaskReply(reply, taskId, status) == 0 || IsFailureWord(status)) {
        pass = 0;
    }
    Log(kLogInfo, "IQAsyncDiag[" + label + "]: elapsed_ms=" + std::to_string(elapsed) + ", task_id=" + taskId +
                      ", status=" + status + ", raw=" + IQ_Utf8Prefix(reply, kRawLogBytes));
    if (elapsed > kIqDiagMaxFirstCallMs) {
        pass = 0;
    }
    if (!Trim(taskId).empty()) {
        MCP_PumpMessagesFor(kIqDiagPollDelayMs);
        const std::string poll = CallGetResult("{\"task_id\":\"" + INT_EscapeControlChars(taskId) + "\"}");
        std::string pollId;
        std::string pollStatus;
        MCP_IQ_ParseTaskReply(poll, pollId, pollStatus);
        Log(kLogInfo, "IQAsyncDiag[poll_" + label + "]: task_id=" + pollId + ", status=" + pollStatus +
                          ", raw=" + IQ_Utf8Prefix(poll, kRawLogBytes));
        if (Trim(poll).empty() || IsFailureWord(pollStatus)) {
            pass = 0;
        }
    }
    return pass;
}

// One strategy run as a timer test prompt. 1 when its final status is no failure.
int32_t INT_IqDiag_RunCase(const std::string& label,
                           const std::string& tools,
                           const std::string& prompt,
                           int32_t waitSeconds) {
    std::string reply = CallTestPrompt(INT_IqDiag_BuildRequest(prompt, tools, "pipeline", waitSeconds));
    std::string taskId;
    std::string status;
    const int32_t ok = INT_IqDiag_AwaitFinal(reply, waitSeconds, taskId, status);
    const std::string text = IQResult_ExtractText(reply);
    Log(kLogInfo, "IQFullDiag[" + label + "]: status=" + status + ", task_id=" + taskId +
                      ", text=" + IQResult_TruncateForTransport(text, kCaseTextChars));
    if (ok == 0) {
        Log(kLogWarn, "IQFullDiag[" + label + "]: raw=" + IQ_Utf8Prefix(reply, kCaseRawLogBytes));
    }
    return ok;
}

// The worker of a threaded case; `param` is a heap copy of the case's record pointer, freed here.
DWORD WINAPI INT_IqDiag_Worker(LPVOID param) {
    const std::unique_ptr<std::shared_ptr<IqDiagShared>> owned(static_cast<std::shared_ptr<IqDiagShared>*>(param));
    IqDiagShared& shared = **owned;
    // The strategies may create COM objects on the thread that runs them.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string reply = CallTestPrompt(shared.request);
    {
        const std::lock_guard<std::mutex> hold(shared.lock);
        shared.reply = std::move(reply);
    }
    shared.workerRunning.store(0);
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return 0;
}

// Waits for the worker, pumping the main thread's messages, until it ends or the deadline passes. 1 when it ended.
int32_t JoinWorker(const IqDiagShared& shared, int32_t waitSeconds) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(waitSeconds + kIqDiagJoinMarginSec) * 1000;
    while (shared.workerRunning.load() == 1) {
        MCP_PumpMessagesFor(kJoinPumpMs);
        if (GetTickCount64() >= deadline) {
            break;
        }
    }
    return shared.workerRunning.load() == 1 ? 0 : 1;
}

// A strategy combination run on a worker thread while the main thread watches the task table for `expectedPeak`
// tasks at once. 1 when the run passed and the peak was reached.
int32_t INT_IqDiag_RunThreadedCase(const std::string& label,
                                   const std::string& tools,
                                   const std::string& prompt,
                                   const std::string& execMode,
                                   int32_t waitSeconds,
                                   int32_t expectedPeak) {
    g_shared = std::make_shared<IqDiagShared>();
    g_shared->request = INT_IqDiag_BuildRequest(prompt, tools, execMode, waitSeconds);
    g_shared->workerRunning.store(1);
    IQAsync_ReleaseAll();  // the table then holds only this case's tasks

    auto* param = new std::shared_ptr<IqDiagShared>(g_shared);
    HANDLE thread = CreateThread(nullptr, kIqDiagWorkerStack, &INT_IqDiag_Worker, param,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        delete param;
        g_shared->workerRunning.store(0);
        Log(kLogWarn, "IQFullDiag[" + label + "]: could not start worker thread.");
        return 0;
    }
    std::string seenTools;
    int32_t peak = 0;
    const int32_t progress = IQFullDiagProgress(expectedPeak, kIqDiagPeakLimitMs, seenTools, peak);
    if (JoinWorker(*g_shared, waitSeconds) == 0) {
        Log(kLogWarn, "IQFullDiag[" + label + "]: worker did not finish before join timeout.");
    }
    CloseHandle(thread);  // a late worker keeps running and ends on its own

    std::string reply;
    {
        const std::lock_guard<std::mutex> hold(g_shared->lock);
        reply = g_shared->reply;
    }
    std::string taskId;
    std::string status;
    int32_t ok = INT_IqDiag_AwaitFinal(reply, waitSeconds, taskId, status);
    const std::string text = IQResult_ExtractText(reply);
    Log(kLogInfo, "IQFullDiag[" + label + "]: status=" + status + ", peak_running=" + std::to_string(peak) +
                      ", tools=" + seenTools + ", task_id=" + taskId +
                      ", text=" + IQResult_TruncateForTransport(text, kCaseTextChars));
    if (progress == 0) {
        ok = 0;
    }
    if (ok == 0) {
        Log(kLogWarn, "IQFullDiag[" + label + "]: raw=" + IQ_Utf8Prefix(reply, kCaseRawLogBytes));
    }
    return ok;
}

// Adds the tool's name to the comma-separated list unless it is there already.
void AddTool(std::string& list, const std::string& tool) {
    const std::string name = Lower(Trim(tool));
    if (name.empty() || ("," + list + ",").find("," + name + ",") != std::string::npos) {
        return;
    }
    list += list.empty() ? name : "," + name;
}

struct SingleCase {
    const char* tools;  // also the case's label
    const char* prompt;
    int32_t waitSeconds;
};

const SingleCase kSingleCases[] = {
    {"betterprompt", "Rewrite this into a precise engineering task with constraints and success criteria.", 180},
    {"chainofthought", "List three structured steps for migrating a REST service safely.", 180},
    {"selfcritique", "Review this advice and improve it: Always cache everything.", 180},
    {"multivote", "Name two practical benefits of unit tests for backend code.", 180},
    {"validate", "Explain how to validate JSON input safely in a web service.", 180},
    {"crossresolve", "Compare local and cloud LLM setups for coding work and resolve the tradeoffs.", 240},
    {"ensemble", "Summarize the pros and cons of using message queues in a small service.", 180},
    {"debate", "Should CI block merges on lint failures for every branch? Give a balanced answer.", 180},
    {"scanner", "Scan the market and return the strongest current crypto opportunities.", 300},
    {"tradingmultivote", "Assess BTC/USD for a short-term paper trade and synthesize the expert view.", 300},
    {"decisionmenu", "Open the trading decision menu for BTC/USD and suggest the next action.", 180},
};

constexpr const char* kComboTools = "betterprompt,multivote,validate";
constexpr const char* kComboPrompt = "Prepare a concise release note and verify it for clarity and consistency.";
constexpr int32_t kComboWaitSeconds = 240;

}  // namespace

void INT_IqDiag_SetCalls(const IqDiagCalls& calls) {
    g_calls = calls;
}

int32_t INT_IqDiag_IsFailedStatus(const std::string& status) {
    const std::string s = Lower(Trim(status));
    if (s.empty() || IQResult_IsFailureStatus(s)) {
        return 1;
    }
    for (const char* word :
         {"failed", "error", "timeout", "not_found", "invalid_param", "missing_param", "async_error", "thread_error"}) {
        if (s == word) {
            return 1;
        }
    }
    return 0;
}

std::string INT_IqDiag_BuildRequest(const std::string& prompt,
                                    const std::string& iqTools,
                                    const std::string& execMode,
                                    int32_t waitSeconds) {
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        return "{}";
    }
    const int32_t d = doc.get();
    const std::string tools = Lower(Trim(iqTools));
    const std::string mode = Lower(Trim(execMode));
    W_JSON_SetStringByPath(d, L"prompt", plain::Wide(prompt));
    W_JSON_ObjectSetNumberByPath(d, L"use_direct_lm", 0);
    W_JSON_ObjectSetNumberByPath(d, L"use_tools", tools.empty() ? 0 : 1);
    W_JSON_SetStringByPath(d, L"iq_tools", plain::Wide(tools));
    if (!mode.empty()) {
        W_JSON_SetStringByPath(d, L"iq_exec_mode", plain::Wide(mode));
    }
    W_JSON_ObjectSetNumberByPath(d, L"wait_sync", 1);
    W_JSON_ObjectSetNumberByPath(d, L"wait_timeout_seconds", waitSeconds);
    W_JSON_ObjectSetNumberByPath(d, L"soft_timeout_seconds", waitSeconds);
    // Small settings keep every strategy's run short while still taking each of its steps.
    W_JSON_ObjectSetNumberByPath(d, L"cot_max_steps", 3);
    W_JSON_ObjectSetNumberByPath(d, L"self_iterations", 1);
    W_JSON_ObjectSetNumberByPath(d, L"self_quality_threshold", 7);
    W_JSON_ObjectSetNumberByPath(d, L"mv_vote_count", 3);
    W_JSON_SetStringByPath(d, L"mv_mode", L"vote");
    W_JSON_ObjectSetNumberByPath(d, L"val_max_attempts", 2);
    W_JSON_SetStringByPath(d, L"val_validation_type", L"logic");
    W_JSON_ObjectSetNumberByPath(d, L"cross_max_rounds", 1);
    W_JSON_ObjectSetNumberByPath(d, L"ens_aspect_count", 2);
    W_JSON_SetStringByPath(d, L"ens_merge_strategy", L"parallel");
    W_JSON_ObjectSetNumberByPath(d, L"deb_rounds", 1);
    W_JSON_SetStringByPath(d, L"deb_conclusion_type", L"both");
    return plain::Utf8(W_JSON_ToString(d, 0, 0));
}

int32_t IQFullDiagProgress(int32_t expectedPeak, int32_t limitMs, std::string& tools, int32_t& peak) {
    tools.clear();
    peak = 0;
    const ULONGLONG start = GetTickCount64();
    ULONGLONG graceDeadline = 0;
    int32_t lastCount = -1;
    int32_t lastRunning = -1;
    std::vector<std::string> ids, names, progress, previews;
    std::vector<int32_t> statuses, elapsed;
    for (;;) {
        int32_t count = 0;
        IQAsync_Snapshot(ids, names, statuses, elapsed, progress, previews, count);
        int32_t running = 0;
        for (int32_t i = 1; i <= count; ++i) {
            running += statuses[i] == kIQQueued || statuses[i] == kIQRunning ? 1 : 0;
            AddTool(tools, names[i]);
        }
        peak = running > peak ? running : peak;
        if (count != lastCount || running != lastRunning) {
            MCP_Log(kLogInfo, "IQFullDiagProgress: snapshot_count=" + std::to_string(count) +
                                  ", running_now=" + std::to_string(running) +
                                  ", peak_running=" + std::to_string(peak) + ", tools=" + tools);
            lastCount = count;
        }
        if (peak >= expectedPeak) {
            return 1;
        }
        const ULONGLONG now = GetTickCount64();
        const bool workerDone = g_shared == nullptr || g_shared->workerRunning.load() == 0;
        if (workerDone && graceDeadline == 0) {
            graceDeadline = now + kIqDiagGraceMs;
        }
        if ((graceDeadline != 0 && now >= graceDeadline) || now >= start + static_cast<ULONGLONG>(limitMs)) {
            break;
        }
        MCP_PumpMessagesFor(kWatchPumpMs);
        lastRunning = running;
    }
    MCP_Log(kLogWarn, "IQFullDiagProgress: peak_running=" + std::to_string(peak) +
                          ", expected>=" + std::to_string(expectedPeak) + ", tools=" + tools);
    return 0;
}

int32_t IQAsyncDiag() {
    MCP_Log(kLogInfo, "IQAsyncDiag: START");
    int32_t pass = RunAsyncCase("default",
                                "{\"query\":\"Explain in one short paragraph why parallel tool execution improves "
                                "throughput for independent tasks.\",\"preset\":\"STANDARD\"}");
    pass &= RunAsyncCase("wait_sync_1",
                         "{\"query\":\"List two practical benefits of threaded background execution for tool "
                         "pipelines.\",\"preset\":\"STANDARD\",\"wait_sync\":1}");
    MCP_Log(kLogInfo, std::string("IQAsyncDiag: END result=") + (pass != 0 ? "PASS" : "FAIL"));
    return pass;
}

int32_t IQFullDiag() {
    MCP_Log(kLogInfo, "IQFullDiag: START");
    MCP_Log(kLogInfo, "IQFullDiag: MaxRuntime=" + std::to_string(MCP_Config_GetIQAsyncMaxRuntimeSec()) +
                          " sec, IQTimeout=" + std::to_string(MCP_Config_GetIQTimeout()) + " sec");
    Log(kLogInfo, "IQFullDiag: ModelStatusRaw=" + IQ_Utf8Prefix(MCP_IQ_GetModel("{}"), kModelLogBytes));
    int32_t pass = 1;
    for (const SingleCase& c : kSingleCases) {
        pass &= INT_IqDiag_RunCase(c.tools, c.tools, c.prompt, c.waitSeconds);
    }
    pass &= INT_IqDiag_RunThreadedCase("pipeline_combo", kComboTools, kComboPrompt, "pipeline", kComboWaitSeconds, 1);
    pass &= INT_IqDiag_RunThreadedCase("fanout_combo", kComboTools, kComboPrompt, "fanout", kComboWaitSeconds, 2);
    IQAsync_ReleaseAll();
    MCP_Log(kLogInfo, std::string("IQFullDiag: END result=") + (pass != 0 ? "PASS" : "FAIL"));
    return pass;
}

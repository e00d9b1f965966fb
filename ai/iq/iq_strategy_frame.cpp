// The strategy tool frame. Handlers run on the connection thread of a "tools/call" and return before their task
// thread does anything of substance; each task thread is detached, owns only its locals and initialises COM for
// itself. The frame keeps no state of its own apart from the thread-starter seam: the task table, the status cells
// and the memory store guard themselves.
#include "ai/iq/iq_strategy_frame.h"

#include <windows.h>

#include <objbase.h>

#include <atomic>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_strategy_routing.h"
#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_task_life.h"
#include "ai/iq/iq_tasks.h"
#include "ai/local/lms_chat.h"
#include "ai/local/lms_state.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"

namespace {

// Carries a strategy tool from request to finished task. The launch builds a JSON payload,
// registers the task, stores its fallback fields, and only then starts a thread that is handed the
// slot token. For strategies that work on a request document, the thread body here attaches to
// that slot, rebuilds the document from payload or fields, runs the strategy and turns its
// response into a finished or failed task. The remaining functions are small services for the
// strategies: model chat, stop checks, joined prompt lines and helper threads.
constexpr SIZE_T kThreadStackBytes = 1048576;

// Null selects the real thread start. It is atomic because handlers on different threads may load
// it while a test stores another value.
std::atomic<IQThreadStarter> g_starter{nullptr};

// Heap-allocated by the starting thread. Ownership passes to the new thread once CreateThread
// succeeds; on failure the starter deletes it.
struct ThreadStart {
    IQTaskThreadFn thread;
    int32_t token;
    bool com;
    IQRunSettings run;  // the starter's run: a task's helper threads keep its model
};

DWORD WINAPI DetachedThreadMain(LPVOID param) {
    // Copied to the stack and freed first, so nothing is left to release however long the task
    // runs.
    const ThreadStart start = *static_cast<ThreadStart*>(param);
    delete static_cast<ThreadStart*>(param);
    // E_NOTIMPL serves as a failed result when COM was not asked for, so the SUCCEEDED test below
    // skips CoUninitialize. S_FALSE counts as success and needs the balancing call too.
    const HRESULT com = start.com ? CoInitialize(nullptr) : E_NOTIMPL;
    {
        // The inner block ends the run scope before COM is shut down for the thread.
        const IQRunScope run(start.run);
        start.thread(start.token);
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return 0;
}

bool StartTaskThread(IQTaskThreadFn thread, int32_t token) {
    if (IQ_StartDetachedThread(thread, token, true)) {
        return true;
    }
    MCP_Log(kLogError, "IQ_StrategyLaunch: CreateThread failed, code " + std::to_string(GetLastError()));
    return false;
}

// Builds the payload as plain text without a JSON document, for example
// {"query":"q","panel_format":"debate"}. Every value becomes a string, and the model arguments of
// the request are not included.
std::string ComposePayload(const std::string& query, const IQTextPairs& args) {
    std::string out = "{" + IQ_JsonQuote("query") + ":" + IQ_JsonQuote(query);
    for (const auto& [name, value] : args) {
        out += "," + IQ_JsonQuote(name) + ":" + IQ_JsonQuote(value);
    }
    return out + "}";
}

// Payload text, or false when the strategy answers PARAM_ERROR.
bool BuildPayload(int32_t requestDoc,
                  const std::string& query,
                  const IQTextPairs& args,
                  IQPayloadFallback fallback,
                  std::string& payload) {
    payload.clear();
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    // Only kParamError turns a missing document into a failure. The other fallbacks continue with
    // an empty payload, which is composed as text below or, for kNone, left empty so that the
    // thread reads the task fields.
    if (doc.get() <= 0 && fallback == IQPayloadFallback::kParamError) {
        return false;
    }
    if (doc) {
        W_JSON_SetStringByPathUtf8(doc.get(), "query", query);
        for (const auto& [name, value] : args) {
            W_JSON_SetStringByPathUtf8(doc.get(), name, value);
        }
        // The task thread is not given the request document, so the model arguments have to travel
        // inside the payload.
        IQ_CopyModelArgsToPayload(requestDoc, doc.get());
        payload = IQ_JsonDocText(doc.get());
    }
    if (payload.empty() && fallback != IQPayloadFallback::kNone) {
        payload = ComposePayload(query, args);
    }
    return true;
}

void CopyArg(int32_t doc, const std::string& name, const std::string& value) {
    W_JSON_SetStringByPathUtf8(doc, ToolArgs::Path(name), value);
}

// Values of the task: the payload's top-level strings, else the task fields. False when neither is there.
void ReadTaskValues(int32_t slot,
                    const std::string& taskId,
                    const std::string& toolWord,
                    const std::vector<std::string>& names,
                    std::vector<std::string>& values) {
    const std::string payload = IQAsync_GetPayload(slot);
    const bool empty = plain::Trim(payload).empty();
    const JsonDoc doc(empty ? 0 : W_JSON_ParseStringUtf8(payload));
    if (empty) {
        MCP_Log(kLogWarn, "IQ_Thread_" + toolWord + "[" + taskId + "]: empty payload, rebuilding from task values");
    }
    values.clear();
    for (const std::string& name : names) {
        // The source is chosen for the document as a whole, not per name: once the payload has
        // parsed, a name missing from it is not looked up in the task fields.
        values.push_back(doc.get() > 0 ? W_JSON_GetStringByPathUtf8(doc.get(), name)
                                       : IQAsync_GetTaskField(taskId, name));
    }
}

}  // namespace

// A flag marks the first line instead of testing for empty output, so a leading empty string still
// yields its line break. {"a", "", "b"} gives a blank line between a and b.
std::string IQ_JoinCrLf(std::initializer_list<std::string> lines) {
    std::string out;
    bool first = true;
    for (const std::string& line : lines) {
        if (!first) {
            out += "\r\n";
        }
        out += line;
        first = false;
    }
    return out;
}

void INT_IQ_SetThreadStarterForTests(IQThreadStarter starter) {
    g_starter.store(starter);
}

std::string IQ_StrategyArg(int32_t requestDoc, const std::string& name) {
    return plain::Trim(ToolArgs(requestDoc).ValueText(name));
}

int32_t IQ_StrategyMissingQuery(const IQStrategyFrame& frame) {
    return MCP_IO_FailedResponse(frame.fullName, "MISSING_PARAM", "Required parameter 'query' is missing or empty.");
}

int32_t IQ_StrategyLaunch(const IQStrategyFrame& frame,
                          int32_t requestDoc,
                          const std::string& query,
                          const IQTextPairs& payloadArgs,
                          const IQTextPairs& fields,
                          IQPayloadFallback fallback,
                          IQTaskThreadFn thread) {
    std::string payload;
    if (!BuildPayload(requestDoc, query, payloadArgs, fallback, payload)) {
        return MCP_IO_FailedResponse(frame.fullName, "PARAM_ERROR", "Failed to create parameter payload.");
    }
    std::string taskId;
    int32_t slot = 0;
    if (IQAsync_BeginTask(frame.toolWord, payload, taskId, slot, 0) == 0) {
        return MCP_IO_FailedResponse(frame.fullName, "ASYNC_ERROR", "Failed to create async task.");
    }
    // The fields are stored before the thread starts, because the worker may read them as soon as
    // it runs.
    IQAsync_SetTaskField(taskId, "query", query);
    for (const auto& [name, value] : fields) {
        IQAsync_SetTaskField(taskId, name, value);
    }
    // Set before the start as well; afterwards it could overwrite the "running" status written by
    // the worker.
    IQAsync_UpdateStatus(frame.toolWord, taskId, "processing", frame.startText, 0);
    // Loaded once, so the null test and the call see the same pointer even if the seam changes in
    // between.
    const IQThreadStarter starter = g_starter.load();
    const int32_t token = IQAsync_GetSlotToken(slot);
    if (!(starter != nullptr ? starter(thread, token) : StartTaskThread(thread, token))) {
        // The task is already registered at this point, so it has to be failed in addition to the
        // error reply, or it would stay in "processing".
        IQAsync_FailTask(slot, frame.toolWord, taskId, "Failed to start background thread.", 0);
        return MCP_IO_FailedResponse(frame.fullName, "THREAD_ERROR", "Failed to start background thread.");
    }
    const std::string reply = IQAsync_BuildProcessingReply(taskId, frame.message, frame.estimatedTime, "");
    return MCP_IO_CompletedResponseW(HTP_Utf8ToWide(reply));
}

int32_t IQ_RunRequestDocThread(int32_t slotToken,
                               const IQStrategyFrame& frame,
                               const std::vector<std::string>& fields,
                               IQStrategyBodyFn body) {
    int32_t slot = 0;
    std::string taskId;
    // Without a slot to attach to there is no task to report on, so the thread just ends. Past
    // this point each return is preceded by a fail or finish call.
    if (IQAsync_AttachWorker(slotToken, slot, taskId) == 0) {
        return 0;
    }
    const std::string tool = frame.toolWord;
    IQAsync_UpdateStatus(tool, taskId, "running", "Running " + tool + "...", 0);
    const JsonDoc request(W_JSON_ParseStringUtf8("{}"));
    if (!request) {
        IQAsync_FailTask(slot, tool, taskId, "Failed to create request document.", 0);
        return 0;
    }
    // The query is always name 0, so values[0] exists even when `fields` is empty and the loop
    // below can start at 1.
    std::vector<std::string> names = {"query"};
    names.insert(names.end(), fields.begin(), fields.end());
    std::vector<std::string> values;
    ReadTaskValues(slot, taskId, tool, names, values);
    CopyArg(request.get(), "query", values[0]);
    for (size_t i = 1; i < names.size(); ++i) {
        // Blank values are left out, so the strategy body sees an absent argument instead of an
        // empty one.
        if (plain::Trim(values[i]).empty()) {
            continue;
        }
        CopyArg(request.get(), names[i], values[i]);
        // The same text is stored under both names, so a body reading either one finds it.
        if (names[i] == "existing_answer") {
            CopyArg(request.get(), "candidate_answer", values[i]);
        }
    }
    if (plain::Trim(ToolArgs(request.get()).String("query")).empty()) {
        IQAsync_FailTask(slot, tool, taskId, "Missing task parameters.", 0);
        return 0;
    }
    // The JsonDoc takes over the response handle returned by the body and releases it on every
    // path out.
    const JsonDoc response(body(request.get()));
    if (!response) {
        IQAsync_FailTask(slot, tool, taskId, tool + " returned no response.", 0);
        return 0;
    }
    // Trimming and uppercasing make " completed " count as COMPLETED. Any other status fails the
    // task with that word in the message, and a blank one is reported as UNKNOWN.
    const std::string status = plain::Upper(plain::Trim(W_JSON_GetStringByPathUtf8(response.get(), "status")));
    const std::string text = IQ_JsonDocText(response.get());
    if (status != "COMPLETED") {
        IQAsync_FailTask(slot, tool, taskId, tool + " failed with status: " + (status.empty() ? "UNKNOWN" : status), 0);
        return 0;
    }
    // The finish text is the whole response document as JSON, not just its answer.
    IQAsync_FinishTask(slot, tool, taskId, text, 0);
    return 1;
}

bool IQ_StrategyMustStop(int32_t slot, const std::string& toolWord, const std::string& taskId, const std::string& why) {
    return IQAsync_CheckStopOrTimeout(slot, toolWord, taskId, 0, why) != 0;
}

std::string IQ_StrategyChat(const std::string& systemText,
                            const std::string& prompt,
                            float temperature,
                            int32_t maxTokens,
                            std::string& error) {
    const std::string reply =
        LMS_SimpleChat(IQAPI_GetModel(), systemText, prompt, temperature, IQAPI_EffectiveMaxTokens(maxTokens));
    // The last error is read only for a blank reply and right after the call, before another chat
    // could replace it. A usable reply clears `error`, and the reply itself is returned untrimmed.
    error = plain::Trim(reply).empty() ? LMS_GetLastError() : std::string();
    return reply;
}

void IQ_MemoryStoreText(const std::string& key, const std::string& value, int32_t persistent) {
    IQ_StoreMemoryUtf8(key, value, persistent);
}

bool IQ_StartDetachedThread(IQTaskThreadFn thread, int32_t token, bool withCom) {
    // The run settings are captured here, on the calling thread, since the new thread could not
    // look up its starter's run by itself.
    ThreadStart* start = new ThreadStart{thread, token, withCom, IQAPI_CurrentRun()};
    const HANDLE handle = CreateThread(nullptr, kThreadStackBytes, &DetachedThreadMain, start,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == nullptr) {
        // The code is saved across the delete, which may change the thread's last error;
        // StartTaskThread logs it through GetLastError.
        const DWORD err = GetLastError();
        delete start;
        SetLastError(err);
        return false;
    }
    // Closing the handle doesn't stop the thread. It only means that nobody can wait for it, so
    // results must come back through shared state such as the task table.
    CloseHandle(handle);
    return true;
}

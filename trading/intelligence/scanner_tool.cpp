// "TradingIQ::Scanner". The handler runs on the connection thread of its tool call, under the server's request
// lock; a synchronous scan runs right there, a background scan on a detached job thread of its own that reports
// through the IQ task runtime. No state of this file's own apart from the thread-start seam.
#include "trading/intelligence/scanner_tool.h"

#include <objbase.h>

#include <atomic>
#include <vector>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_delimiters.h"
#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_task_life.h"
#include "ai/iq/iq_tasks.h"
#include "ai/providers/ai_frame.h"
#include "core/plain_text.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "trading/intelligence/scanner_run.h"
#include "trading/intelligence/scanner_runtime.h"
#include "trading/intelligence/ti_text.h"

namespace {

// Turns a scanner tool call into a market scan that either finishes inside the call or goes on in
// a thread of its own. FM_TradingIQ_Scanner gathers the arguments and picks the path.
// INT_DEVU_RunSync returns the scan's text at once, while INT_DEVU_StartAsync stores a payload in
// a new task and passes the thread a slot token. DEVU_ScanJobThread turns the token into slot and
// task id, and INT_DEVU_RunJob reads the payload, scans and ends the task. The payload must
// therefore carry everything the worker needs, because the request itself is not passed on.
std::atomic<DEVU_ThreadStartFn> g_ThreadStarter{nullptr};

HANDLE INT_DEVU_CreateThread(LPTHREAD_START_ROUTINE proc, LPVOID arg) {
    // The flag makes the size a limit on reserved address space; without it that much memory would
    // be committed at once.
    return CreateThread(nullptr, kScannerThreadStack, proc, arg, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
}

int32_t INT_DEVU_Failed(const std::string& text) {
    return DEBUG_UTL_BuildClientResponse("FAILED", HTP_Utf8ToWide(text));
}

int32_t INT_DEVU_RoundedNumber(const std::string& text) {
    // A text such as " 12.6 " gives 13, and one that does not start with a number gives 0, which
    // INT_DEVU_RequestId treats as no id.
    return INT_TI_RoundToInt(INT_TI_LeadingNumber(plain::Trim(text)));
}

// The JSON-RPC id when it is a non-zero number, else the "request_id" argument.
int32_t INT_DEVU_RequestId(int32_t request) {
    const int32_t id = INT_DEVU_RoundedNumber(HTP_WideToUtf8(W_JSON_GetValueAsString(request, L"id")));
    return id != 0 ? id : INT_DEVU_RoundedNumber(DEVU_ArgText(request, "request_id"));
}

// The call's arguments as both run paths take them. The whitelist is a comma-separated list in
// which empty means no pairs were named, mode is one of the three words of DEVU_NormalizeExecMode,
// and paramsJson is a JSON object kept as text.
struct ScannerArgs {
    std::string whitelist;
    std::string mode;
    std::string paramsJson;
};

// String members for the non-empty arguments, and always the execution mode.
std::string INT_DEVU_ParamsJson(int32_t request, const std::string& mode) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        return "{}";
    }
    for (const char* name : {"min_volume_24h", "max_spread_pct", "top_n", "rsi_filter", "timeframe", "use_cache"}) {
        const std::string value = DEVU_ArgText(request, name);
        if (!value.empty()) {
            W_JSON_SetStringByPath(doc.get(), plain::Wide(name), HTP_Utf8ToWide(value));
        }
    }
    // Records the requested mode, so "auto" stays "auto" whichever path is then chosen.
    W_JSON_SetStringByPath(doc.get(), L"execution_mode", HTP_Utf8ToWide(mode));
    const std::string text = HTP_WideToUtf8(W_JSON_ToString(doc.get(), 0, 0));
    return text;
}

int32_t INT_DEVU_RunSync(const ScannerArgs& args, int32_t requestId) {
    std::string text;
    // Slot 0 and an empty task id tell the scan that no background task stands behind it.
    DEVU_RunScan(args.whitelist, args.paramsJson, text, requestId, 0, "");
    DEVU_ClearRequestTracking(requestId);
    // Replaces a blank result, so that the client still receives a document naming the failure.
    if (plain::Trim(text).empty()) {
        text = DEVU_BuildStageJson("failed", "Scanner produced an empty response.", "sync_complete", -1, -1);
    }
    return MCP_IO_CompletedResponse(text);
}

int32_t INT_DEVU_StartAsync(const ScannerArgs& args, int32_t requestId, int32_t pairs) {
    const std::string payload = DEVU_BuildTaskPayload(args.whitelist, args.paramsJson, requestId, args.mode);
    std::string taskId;
    int32_t slot = 0;
    // Nothing is tracked yet at this point, so a failure here has nothing to undo.
    if (IQAsync_BeginTask(kScannerToolName, payload, taskId, slot, 0) == 0) {
        return INT_DEVU_Failed("Failed to create scanner async task.");
    }
    // Tracking must be in place before the thread starts, because the worker clears it at its end
    // and could otherwise do so before it was set.
    DEVU_TrackRequest(requestId, taskId);
    IQAsync_SetTaskField(taskId, "request_id", std::to_string(requestId));
    IQAsync_SetTaskField(taskId, "scanner_whitelist", args.whitelist);
    // Also has to precede the thread start; written later, "queued" could overwrite the worker's
    // "running" status.
    IQAsync_UpdateStatus(kScannerToolName, taskId, "processing", "Scanner task queued.", 0);
    const DEVU_ThreadStartFn start = g_ThreadStarter.load();
    // The token number travels inside the pointer argument itself, so no memory is shared that
    // either thread would have to free. DEVU_ScanJobThread applies the reverse casts.
    const LPVOID token = reinterpret_cast<LPVOID>(static_cast<INT_PTR>(IQAsync_GetSlotToken(slot)));
    const HANDLE thread = (start != nullptr ? start : &INT_DEVU_CreateThread)(&DEVU_ScanJobThread, token);
    if (thread != nullptr) {
        // Closing the handle only gives up this reference to the thread, which keeps running.
        CloseHandle(thread);
        return MCP_IO_CompletedResponse(IQAsync_BuildProcessingReply(
            taskId, "TradingIQ::Scanner is running in the background. Poll IQTools::GetResult with task_id.",
            pairs == 0 ? "20-120 seconds" : "10-60 seconds", "Poll every 5-10 seconds"));
    }
    const std::string text =
        DEVU_BuildStageJson("failed", "Failed to start scanner background thread.", "start_async_thread", -1, -1);
    // No worker exists to finish the task on this path, so the caller clears the tracking and ends
    // the task itself. Otherwise a poller would go on seeing it as processing.
    DEVU_ClearRequestTracking(requestId);
    IQAsync_FinishFromReply(slot, kScannerToolName, taskId, text, "Failed to start scanner background thread.", 0);
    return MCP_IO_CompletedResponse(text);
}

// The IQ runtime completes a task only when its "final_answer" stands between the answer delimiters, and would
// otherwise ask a model to reformat it (failing the task when none answers). A scan's document is data, not a
// model's answer: it gets the text menu (or the no-results message) as its delimited final answer, so that the
// scan completes as it is and a poller asking for the answer alone reads the menu.
std::string INT_DEVU_WithFinalAnswer(const std::string& text) {
    const JsonDoc doc(W_JSON_ParseString(HTP_Utf8ToWide(text)));
    if (!doc) {
        return text;
    }
    std::string answer = HTP_WideToUtf8(W_JSON_GetStringByPath(doc.get(), L"text_menu"));
    if (plain::Trim(answer).empty()) {
        answer = HTP_WideToUtf8(W_JSON_GetStringByPath(doc.get(), L"message"));
    }
    // A final answer already in the document is kept, and with neither menu nor message none is
    // added.
    if (W_JSON_FindNodeByPath(doc.get(), L"final_answer") == 0 && !plain::Trim(answer).empty()) {
        W_JSON_SetStringByPath(doc.get(), L"final_answer", HTP_Utf8ToWide(IQ_WrapFinalAnswer("", answer)));
    }
    const std::string out = HTP_WideToUtf8(W_JSON_ToString(doc.get(), 0, 0));
    return out.empty() ? text : out;
}

// The job's finalize-begin markers and log line for an outcome.
void INT_DEVU_BeginFinalize(const std::string& taskId, int32_t requestId, const std::string& outcome) {
    DEVU_Heartbeat(taskId, requestId, "task_finalize_begin");
    // The flag 1 set here is put back to 0 by DEVU_ScanJobThread once the job has returned an
    // outcome.
    DEVU_MarkFinalize(taskId, 1, "task_finalize_begin");
    DEVU_Log(2, "task_finalize_begin task_id=" + taskId + ", outcome=" + outcome);
}

// Steps 4 to 9 of a background scan: the payload, the scan and the task's ending. The outcome word it recorded,
// or "" when it recorded none.
std::string INT_DEVU_RunJob(int32_t slot, const std::string& taskId, int32_t& requestId) {
    const std::string payload = plain::Trim(IQAsync_GetPayload(slot));
    // An empty payload is given the null handle without parsing, so both bad cases enter the
    // branch below and only the message tells them apart.
    JsonDoc doc(payload.empty() ? 0 : W_JSON_ParseString(HTP_Utf8ToWide(payload)));
    if (!doc) {
        const std::string message =
            payload.empty() ? "Scanner task payload is empty." : "Scanner task payload is not valid JSON.";
        const std::string text = DEVU_BuildStageJson("failed", message, "parse_task_payload", -1, -1);
        // The request id is still unread here, hence the 0.
        DEVU_Heartbeat(taskId, 0, "task_finalize_begin");
        DEVU_MarkFinalize(taskId, 1, "task_finalize_begin");
        IQAsync_FinishFromReply(slot, kScannerToolName, taskId, text, message, 0);
        return "failed";
    }
    const std::string whitelist = HTP_WideToUtf8(W_JSON_GetStringByPath(doc.get(), L"whitelist"));
    const std::string params = HTP_WideToUtf8(W_JSON_GetStringByPath(doc.get(), L"params_json"));
    const std::string mode = HTP_WideToUtf8(W_JSON_GetStringByPath(doc.get(), L"execution_mode"));
    // Written through the reference before the scan begins, so the thread procedure still knows
    // the id if the scan throws.
    requestId = INT_DEVU_RoundedNumber(HTP_WideToUtf8(W_JSON_GetValueAsString(doc.get(), L"request_id")));
    doc.reset();  // the scan below can run for minutes
    DEVU_Log(2, "Async worker started task_id=" + taskId + ", requestId=" + std::to_string(requestId) +
                    ", execution_mode=" + mode);
    DEVU_Heartbeat(taskId, requestId, "task_start");
    std::string reason;
    // Catches a cancellation that arrived between queuing and this point, before any scan work is
    // spent.
    if (DEVU_CheckCancel(requestId, slot, taskId, "async_worker_start", reason) != 0) {
        // The checkpoint has already ended the task as cancelled (or timed out); only the markers follow.
        INT_DEVU_BeginFinalize(taskId, requestId, "cancelled");
        return "cancelled";
    }
    std::string text;
    // Result 0 means completed and 1 cancelled; any other value is handled as a failure.
    const int32_t rc = DEVU_RunScan(whitelist, params, text, requestId, slot, taskId);
    if (rc == 0) {
        INT_DEVU_BeginFinalize(taskId, requestId, "completed");
        IQAsync_FinishTask(slot, kScannerToolName, taskId, INT_DEVU_WithFinalAnswer(text), 0);
        return "completed";
    }
    if (rc == 1) {
        INT_DEVU_BeginFinalize(taskId, requestId, "cancelled");
        // The scan may have stopped at a checkpoint that already recorded the cancellation, so the
        // task is cancelled here only when it is not yet marked so.
        if (IQAsync_IsCancelled(taskId) == 0) {
            IQAsync_CancelTask(slot, kScannerToolName, taskId, DEVU_RequestCancelValue(requestId), 0);
        }
        return "cancelled";
    }
    if (plain::Trim(text).empty()) {
        text = DEVU_BuildStageJson("failed", "Scanner execution failed.", "async_worker_failed", -1, -1);
    }
    INT_DEVU_BeginFinalize(taskId, requestId, "failed");
    IQAsync_FinishFromReply(slot, kScannerToolName, taskId, text, "Scanner execution failed.", 0);
    return "failed";
}

}  // namespace

// Looks under the path that ToolArgs builds for the name and, when that is blank, under the bare
// name at the top of the request. Only the first value is trimmed; the fallback comes back as it
// stands.
std::string DEVU_ArgText(int32_t request, const std::string& name) {
    const std::string value = plain::Trim(HTP_WideToUtf8(W_JSON_GetValueAsString(request, ToolArgs::WidePath(name))));
    return !value.empty() ? value : HTP_WideToUtf8(W_JSON_GetValueAsString(request, plain::Wide(name)));
}

// Brings a pair list into one form: " BTC, eth ,,SOL" becomes "btc,eth,sol". Empty pieces are
// dropped, while order and duplicates are kept.
std::string DEVU_NormalizePairList(const std::string& text) {
    std::string out;
    for (const std::string& piece : aitext::Split(text, ',')) {
        const std::string item = plain::Lower(plain::Trim(piece));
        if (!item.empty()) {
            out += (out.empty() ? "" : ",") + item;
        }
    }
    return out;
}

// Counts commas plus one, which holds because the normalized list has no empty pieces:
// "btc,eth,sol" has two commas and gives 3. A name listed twice counts twice.
int32_t DEVU_CountPairs(const std::string& text) {
    const std::string list = DEVU_NormalizePairList(text);
    int32_t n = list.empty() ? 0 : 1;
    for (const char c : list) {
        n += c == ',' ? 1 : 0;
    }
    return n;
}

std::string DEVU_NormalizeExecMode(const std::string& text) {
    const std::string mode = plain::Lower(plain::Trim(text));
    // Any other word, the empty text included, falls back to "auto" and raises no error.
    return mode == "sync" || mode == "async" ? mode : "auto";
}

int32_t DEVU_ShouldRunAsync(const std::string& whitelist, const std::string& mode, int32_t& pairs) {
    // Set before the mode is looked at, since the caller needs the count for its log line and time
    // estimate even when the mode is forced.
    pairs = DEVU_CountPairs(whitelist);
    if (mode == "sync") {
        return 0;
    }
    if (mode == "async") {
        return 1;
    }
    // In "auto" mode one to five pairs run inside the call; six or more, or no named pairs, go to
    // the background.
    return pairs == 0 || pairs > 5 ? 1 : 0;
}

std::string DEVU_BuildTaskPayload(const std::string& whitelist,
                                  const std::string& paramsJson,
                                  int32_t requestId,
                                  const std::string& mode) {
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        return "{}";
    }
    W_JSON_SetStringByPath(doc.get(), L"whitelist", HTP_Utf8ToWide(whitelist));
    // The parameters are stored as a string and not as a nested object, because INT_DEVU_RunJob
    // reads them back as text and hands that text to the scan.
    W_JSON_SetStringByPath(doc.get(), L"params_json", HTP_Utf8ToWide(paramsJson));
    W_JSON_SetStringByPath(doc.get(), L"execution_mode", HTP_Utf8ToWide(mode));
    // Only a positive id is written; zero and negative ids leave the member out.
    if (requestId > 0) {
        W_JSON_ObjectSetNumberByPath(doc.get(), L"request_id", requestId);
    }
    const std::string text = HTP_WideToUtf8(W_JSON_ToString(doc.get(), 0, 0));
    return text;
}

int32_t FM_TradingIQ_Scanner(int32_t request) {
    DEVU_Log(2, "Scanner tool invoked");
    if (request <= 0) {
        return INT_DEVU_Failed("Error: Invalid request handle");
    }
    ScannerArgs args;
    args.whitelist = DEVU_ArgText(request, "whitelist");
    args.mode = DEVU_NormalizeExecMode(DEVU_ArgText(request, "execution_mode"));
    const int32_t requestId = INT_DEVU_RequestId(request);
    args.paramsJson = INT_DEVU_ParamsJson(request, args.mode);
    DEVU_Log(2, "whitelist='" + args.whitelist + "', params=" + args.paramsJson +
                    ", requestId=" + std::to_string(requestId));
    // Both run paths get the normalized list, while the log line above shows the whitelist before
    // that step.
    if (!plain::Trim(args.whitelist).empty()) {
        args.whitelist = DEVU_NormalizePairList(args.whitelist);
    }
    int32_t pairs = 0;
    const int32_t runAsync = DEVU_ShouldRunAsync(args.whitelist, args.mode, pairs);
    DEVU_Log(2, "execution_mode=" + args.mode + ", whitelist_pairs=" + std::to_string(pairs) +
                    ", run_async=" + std::to_string(runAsync));
    return runAsync != 0 ? INT_DEVU_StartAsync(args, requestId, pairs) : INT_DEVU_RunSync(args, requestId);
}

DWORD WINAPI DEVU_ScanJobThread(LPVOID token) {
    // COM is set up per thread, so the job needs its own initialization, whatever the calling
    // thread has done.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    DEVU_RuntimeStartup();
    int32_t slot = 0;
    std::string taskId;
    IQAsync_AttachWorker(static_cast<int32_t>(reinterpret_cast<INT_PTR>(token)), slot, taskId);
    int32_t requestId = 0;
    // Slot 0 means that no task was attached to this thread, so there is nothing to run or to
    // finish.
    if (slot != 0) {
        IQAsync_UpdateStatus(kScannerToolName, taskId, "running", "Preparing scanner job...", 0);
        DEVU_MarkFinalize(taskId, 0, "task_start");
        std::string outcome;
        // An exception leaving a thread procedure would end the whole process. Catching it here
        // also lets the task be closed as failed, where it would otherwise stay open.
        try {
            outcome = INT_DEVU_RunJob(slot, taskId, requestId);
        } catch (...) {
            // Read first, because the calls below may change the thread's last error.
            const DWORD err = GetLastError();
            const std::string text = DEVU_BuildStageJson("failed", "Scanner worker error: " + std::to_string(err),
                                                         "async_worker_exception", -1, -1);
            if (!taskId.empty()) {
                INT_DEVU_BeginFinalize(taskId, requestId, "failed");
                IQAsync_FinishFromReply(slot, kScannerToolName, taskId, text, "Scanner worker exception.", 0);
                outcome = "failed";
            }
        }
        // Runs after normal and exceptional endings alike, with the id that INT_DEVU_RunJob stored
        // in requestId.
        DEVU_ClearRequestTracking(requestId);
        // The closing markers come after the task's ending was recorded, and are left out when
        // there is no outcome to report.
        if (!taskId.empty() && !outcome.empty()) {
            DEVU_Log(2, "task_finalize_done task_id=" + taskId + ", outcome=" + outcome);
            DEVU_MarkFinalize(taskId, 0, "task_finalize_done");
            DEVU_RuntimeMark(1, taskId, requestId, "task_finalize_done");
        }
    }
    // Balances the initialization only when it succeeded; an unmatched CoUninitialize would upset
    // the thread's COM count.
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return 0;
}

void DEVU_SetJobThreadStarter(DEVU_ThreadStartFn fn) {
    // The pointer is atomic because handlers load it on their own threads; a change affects only
    // jobs started afterwards.
    g_ThreadStarter = fn;
}

// Starting and stopping automated trading. A start is prepared on the window thread from the effective form state,
// handed to a worker thread through a temporary memory record, and completed on the window thread when the worker
// posts 0x80F1. Stop auto during a pending start only raises the cancel flag; the worker checks it before removing
// older timers, before creating the timer and after creating it (then it removes the new timer again).
//
// Live is never switched on here on anyone's behalf: the effective form state alone says whether a start is live,
// a live start needs the user's own arming of this process for the form's venue, and a quick start of live trading
// (the console's button or message 0x80F0 with wParam 3) is refused outright without that arming.
//
// A new timer is accepted only when the stored timer, read back from the timer store, agrees with the form state
// its request was built from (g_armedForm, window thread).
//
// State: KT_StartAutoPending and KT_AutoRunState (kt_run_once.h). The window thread owns them; the worker reads the
// cancel flag, and ends its own start (the atomic request id and busy flag) only when its window has gone.
#include "trading/console/kt_auto.h"

#include <objbase.h>

#include <cstdio>

#include "core/log.h"
#include "core/plain_text.h"
#include "json/conveniences.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "json/text.h"
#include "timers/timer_tools.h"
#include "tools/system/memory_store.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_contract.h"
#include "trading/console/kt_guard.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_paper_view.h"
#include "trading/console/kt_preflight.h"
#include "trading/console/kt_prompt.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_run_once.h"
#include "trading/console/kt_timer_request.h"
#include "trading/console/kt_timer_results.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/live_order_gate.h"
#include "trading/hub/controls/tw_controls.h"

namespace {

constexpr int32_t kRecordSeconds = 300;
// LaunchWorker passes STACK_SIZE_PARAM_IS_A_RESERVATION, so this is the address space reserved for
// the worker's stack, not memory committed up front.
constexpr SIZE_T kWorkerStack = 1024 * 1024;
// The suffixes of one start's memory record. INT_KT_StartAutoDrop walks this list, so a field that
// is put under a new suffix must be added here too, or dropping the record leaves it behind.
constexpr const char* kFields[] = {"_Args", "_TimerName", "_Hwnd", "_Live", "_Result", "_Cleared"};

// It outlives the preparing call on purpose: INT_KT_StartAuto fills it, the worker runs, and only
// then does StoredTimerMatches compare it with the stored timer. KT_StartAuto refuses a second
// start while the first is busy, so the form is not replaced between the two.
KT_FormState g_armedForm;  // the form state of the pending start's request; window thread

std::string Mode(int32_t live) {
    return live != 0 ? "live" : "paper";
}

// The message is pasted into the JSON without escaping, so callers pass plain words with no quotes
// or backslashes.
std::string Cancelled(const char* message) {
    return std::string(R"({"status":"cancelled","message":")") + message + "\"}";
}

bool CancelRequested() {
    return KT_StartAutoPending().cancel_requested.load() != 0;
}

// Shows the first refusal of a start and logs it; false when a start may begin.
bool Refused(HWND window) {
    // The checks run in order and the first hit decides the one message shown; a null text
    // afterwards means that none of the three kinds of work is in the way.
    const char* text = nullptr;
    const char* log = nullptr;
    if (KT_StartAutoPending().busy != 0) {
        text = "[Start auto] A timer setup is already running in the background.";
        log = "[KT_StartAuto] request ignored because worker is already busy";
    } else if (KT_AutoRunState().run_once_busy != 0) {
        text = "[Start auto] Run once is currently executing. Please wait for it to finish.";
        log = "[KT_StartAuto] request ignored because run once is busy";
    } else if (INT_KT_BackgroundJobBusy()) {
        text = "[Start auto] Wait for the current background refresh to finish.";
        log = "[KT_StartAuto] request ignored because async refresh is busy";
    }
    if (text == nullptr) {
        return false;
    }
    INT_KT_AppendResult(window, text);
    MCP_Log(kLogWarn, log);
    return true;
}

// The console's timer ids and what was applied from it are forgotten.
void ForgetTimer() {
    KT_Settings().current_timer_id.clear();
    KT_Settings().active_timer_id.clear();
    KT_AutoRunStateRec& state = KT_AutoRunState();
    state.last_applied_result_key.clear();
    state.cached_timer_detail.clear();
}

// A blocking text ends the start and its warnings are then not shown; warnings alone are shown and
// the start goes on.
bool GuardAllows(HWND window) {
    std::string blocking, warnings;
    INT_KT_GuardCheck(window, blocking, warnings);
    if (!blocking.empty()) {
        MCP_Log(kLogWarn, "[KT_StartAuto] prepare guard blocked: " + blocking);
        INT_KT_AppendResult(window, "[Guardrails] Start auto blocked.");
        INT_KT_AppendResult(window, "  " + blocking);
        return false;
    }
    if (!warnings.empty()) {
        MCP_Log(kLogInfo, "[KT_StartAuto] prepare guard warning: " + warnings);
        INT_KT_AppendResult(window, "[Guardrails] " + warnings);
    }
    MCP_Log(kLogDebug, "[KT_StartAuto] prepare: guardrails passed");
    return true;
}

// A live start stands on the user's arming of this process for the run's venue.
bool LiveArmed(HWND window, int32_t live, const std::string& venue, const std::string& consoleTag) {
    if (live == 0 || KT_LiveGateArmedFor(venue)) {
        return true;
    }
    MCP_Log(kLogWarn, "[KT_StartAuto] live start refused (" + consoleTag + "): live trading is not armed for '" +
                          venue + "' in this process");
    INT_KT_AppendResult(window, "[" + consoleTag +
                                    "] Live trading is not armed for this venue in this session; confirm the live "
                                    "warning first. Nothing started.");
    return false;
}

// Writes the same arming words to KT_Settings and to the form, so that the two agree before the
// form is committed. The execution mode goes from form.live to a word, through the normaliser, and
// back to form.live, which keeps number and word in step. An existing session id is reused, and
// INT_KT_StopAuto looks for timers by that id first; the request id is new for each start.
void PrepareStartForm(KT_FormState& form) {
    KT_ConsoleSettings& s = KT_Settings();
    s.decision_mode = "auto";
    s.execution_mode = Mode(form.live);
    s.startup_mode = "arm_auto";
    if (plain::Trim(s.session_id).empty()) {
        s.session_id = INT_KT_MakeSessionId(form.venue_key);
    }
    s.trade_state = "arming";
    // The name must not stay blank here: it is what the worker uses to remove older timers before
    // it creates the new one.
    if (plain::Trim(form.timer_name).empty()) {
        form.timer_name = INT_KT_VenueToolPrefix();
    }
    form.timer_name = plain::Trim(form.timer_name);
    form.decision_mode = "auto";
    form.execution_mode = INT_KT_NormalizeExecutionMode(s.execution_mode);
    form.startup_mode = "arm_auto";
    form.session_id = plain::Trim(s.session_id);
    form.trade_state = "arming";
    form.live = form.execution_mode.str() == "live" ? 1 : 0;
    form.request_id = INT_KT_NewRunRequestId();  // the decisions of this timer carry it back
    form.task_id = "";
}

void ShowIntervalAndPersonas(HWND window, const KT_FormState& form) {
    KT_ConsoleSettings& s = KT_Settings();
    // An interval below 1 is shown as 15, so 0 gives "15" and 30 gives "30". Only the settings
    // text gets this default; the form keeps its number.
    s.interval_text = form.interval_minutes < 1 ? std::string("15") : std::to_string(form.interval_minutes);
    s.allow_model_reschedule = form.allow_model_reschedule;
    if (s.mp_enabled != 0) {
        KT_SetCtlText(window, kKtMultiPersonaLabelId,
                      std::string("IQ-MP timer mode: ") + (s.mp_mode == 1 ? "Judge" : "Democracy"));
    }
}

int32_t LeadingNumber(const std::string& text) {
    return static_cast<int32_t>(plain::LeadingInt(plain::Trim(text)));
}

// The request id travels inside the pointer argument itself, so there is no block of memory for
// either thread to free.
DWORD WINAPI WorkerThread(void* param) {
    return static_cast<DWORD>(INT_KT_StartAutoWorker(static_cast<int32_t>(reinterpret_cast<INT_PTR>(param))));
}

// The worker's answer: the created timer, or the reason it was not created.
std::string CreateTimer(int32_t id, const std::string& request, const std::string& name) {
    if (CancelRequested()) {
        return Cancelled("Start auto canceled before timer setup.");
    }
    // Older timers go before the new one is created; the other way round, clearing by name could
    // take the new timer as well. The count is stored for the completion, which reports it to the
    // user.
    if (!name.empty()) {
        INT_KT_StartAutoPut(id, "_Cleared", std::to_string(INT_KT_ClearTimersByName(name)));
    }
    // A cancel seen here leaves the older timers removed and creates nothing in their place.
    if (CancelRequested()) {
        return Cancelled("Start auto canceled before timer creation.");
    }
    std::string answer = MCP_Timer_SetTimer(request);
    // The answer must never be empty: INT_KT_ReleaseOrphanedStart takes a filled "_Result" as the
    // sign that the worker has finished.
    if (plain::TrimWhite(answer).empty()) {
        answer = R"({"status":"FAILED","error":"Start auto worker returned an empty timer response."})";
    }
    // The flag may have been raised while the timer was being created. The timer then exists
    // already, so its id is taken from the answer and the timer is cleared, and the answer itself
    // is replaced by the cancelled one.
    if (CancelRequested()) {
        const std::string created = INT_KT_ExtractTimerId(answer);
        if (!created.empty()) {
            INT_KT_ClearTimerById(created);
        }
        return Cancelled("Start auto canceled during timer setup.");
    }
    return answer;
}

// The stored timer, read back from the timer store, agrees with the form its request was built from.
bool StoredTimerMatches(const std::string& timerId) {
    const std::string detail =
        INT_KT_UnwrapTimerAnswer(MCP_Timer_GetTimer("{\"timer_id\":\"" + W_JSON_EscapeStringUtf8(timerId) + "\"}"));
    const JsonDoc doc(W_JSON_ParseStringUtf8(detail));
    if (!doc || W_JSON_GetTypeByPathUtf8(doc.get(), "timer") != kJsonTypeObject) {
        return false;
    }
    // The reader also fills a form, which is not needed here and goes into a scratch copy; only
    // the parsed answer is compared with g_armedForm, and only a result of exactly 1 counts as a
    // match.
    KT_TimerAnswer stored;
    KT_FormState scratch;
    return INT_KT_ReadTimerAnswer(plain::Utf8(W_JSON_GetObjectAsString(doc.get(), L"timer")), stored, scratch) &&
           INT_KT_TimerDocMatchesForm(stored, g_armedForm) == 1;
}

// Messages of a completed, not cancelled start; the state word it ends in.
std::string CompleteStart(HWND window, std::string result, int32_t live) {
    if (plain::TrimWhite(result).empty()) {
        result = R"({"status":"FAILED","error":"StartAuto worker finished without a timer response."})";
    }
    KT_ConsoleSettings& s = KT_Settings();
    KT_TimerAnswer answer;
    // A copy, so that reading the answer cannot change g_armedForm before StoredTimerMatches
    // compares against it.
    KT_FormState scratch = g_armedForm;
    // The structured reading comes first; when it fails, the id is searched for in the raw answer.
    // An id that is still empty skips the comparison below and ends the start as "failed".
    s.current_timer_id =
        INT_KT_ReadTimerAnswer(result, answer, scratch) ? plain::Trim(answer.timer_id) : INT_KT_ExtractTimerId(result);
    if (!s.current_timer_id.empty() && !StoredTimerMatches(s.current_timer_id)) {
        MCP_Log(kLogError, "INT_KT_HandleStartAutoDone: timer doc snapshot mismatch");
        INT_KT_AppendResult(window, "[Start auto] Error: timer doc and UI snapshot do not match. Execution blocked.");
        ForgetTimer();
        return "failed";
    }
    // Reached only after the stored timer has matched or when there is no id, so a mismatched
    // timer never becomes the active one.
    s.active_timer_id = s.current_timer_id;
    if (!s.current_timer_id.empty()) {
        INT_KT_CacheTimerDetail(result);
    }
    const std::string error = INT_KT_ExtractImmediateError(result);
    const std::string upper = plain::Upper(result);
    if (!s.current_timer_id.empty()) {
        INT_KT_AppendResult(window, "Timer created: " + s.current_timer_id);
    } else if (!error.empty()) {
        INT_KT_AppendResult(window, "[Start auto] Timer creation failed: " + error);
    } else if (upper.find("\"STATUS\":\"FAILED\"") != std::string::npos ||
               upper.find("\"STATUS\":\"ERROR\"") != std::string::npos) {
        INT_KT_AppendResult(window, "[Start auto] Timer response missing timer_id.");
    }
    const std::string summary = INT_KT_TimerStatusSummary(result);
    INT_KT_AppendResult(window, summary.empty() ? result : summary);
    const std::string immediate = INT_KT_ExtractImmediateResultText(result);
    if (!immediate.empty()) {
        INT_KT_AppendResult(window, "[Immediate run]");
        INT_KT_AppendResult(window, immediate);
        // The trade is looked for in the immediate run's own text first and in the whole answer
        // second.
        std::string trade = INT_KT_ExtractTradeResult(immediate);
        if (trade.empty()) {
            trade = INT_KT_ExtractTradeResult(result);
        }
        KT_FormState now;
        // The mode is read again because the user may have changed it while the worker ran. A
        // start made with live 1 whose live box has since been unticked gives now.live 0, so the
        // result is shown but not applied. The effective state is built only when there is a trade
        // to apply.
        if (!trade.empty() && INT_KT_BuildEffectiveFormState(window, now) && now.live != live) {
            INT_KT_AppendResult(window,
                                "[Start auto] Execution mode changed during timer setup; immediate result "
                                "not applied.");
        } else if (!trade.empty()) {
            INT_KT_ApplyPairSelection(window, result, immediate);
            INT_KT_ApplyScheduledDecision(window, result, immediate);
            INT_KT_LearningStartAuto(window);
            KT_AutoRunState().last_applied_result_key = INT_KT_ExtractLastResultKey(result);
        }
    }
    // The final word depends on the timer id alone: a created timer is "scheduled" even when the
    // immediate run's result was not applied.
    return plain::Trim(s.current_timer_id).empty() ? "failed" : "scheduled";
}

// Must be the last step of a start, because the worker reads the memory record as soon as it runs.
// If the thread cannot be created, no completion will ever arrive, so this undoes the start on the
// spot: controls unlocked, pending state and record cleared, session marked failed.
void LaunchWorker(HWND window, int32_t id, int32_t live, const std::string& name) {
    const HANDLE thread = CreateThread(nullptr, kWorkerStack, &WorkerThread, reinterpret_cast<void*>(INT_PTR{id}),
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread != nullptr) {
        CloseHandle(thread);  // nobody waits for it
        MCP_Log(kLogInfo, "[KT_StartAuto] background worker launched for timer='" + name + "'");
        return;
    }
    MCP_Log(kLogError, "[KT_StartAuto] Could not create background worker thread");
    INT_KT_LockControls(window, 0);
    INT_KT_ResetStartAutoPending();
    INT_KT_SetSessionState(window, "failed", Mode(live));
    INT_KT_AppendResult(window, "[Start auto] Could not start background timer worker.");
    INT_KT_UpdateReadiness(window);
}

}  // namespace

// Window-thread entry of a start: release, refuse, prepare, fill the pending state and the record,
// then launch. It returns while the worker is still running; INT_KT_HandleStartAutoDone finishes
// the job. Nothing is marked busy until the preparation has succeeded, so a failed one has no
// pending state to undo.
void KT_StartAuto(HWND window, int32_t unused, int32_t skipImmediateRun) {
    if (window == nullptr) {
        return;
    }
    MCP_Log(kLogInfo, "[KT_StartAuto] request received");
    // Comes before the refusal check, since an abandoned start still has its busy flag set and
    // would be reported as running.
    INT_KT_ReleaseOrphanedStart();
    if (Refused(window)) {
        return;
    }
    std::string request, name;
    int32_t live = 0;
    if (!INT_KT_StartAuto(window, unused, skipImmediateRun, request, name, live)) {
        MCP_Log(kLogWarn, "[KT_StartAuto] request preparation failed");
        return;
    }
    KT_StartAutoPendingRec& pending = KT_StartAutoPending();
    pending.busy = 1;
    pending.cancel_requested.store(0);
    pending.live = live;
    pending.removed = 0;
    pending.window = window;
    pending.request = request;
    pending.result.clear();
    pending.timer_name = name;
    // The old ids are dropped now because the worker is about to clear earlier timers with this
    // name; the completion sets the new ones.
    ForgetTimer();
    KT_AutoRunState().detail_fetch_busy = 0;
    // The id ties the pending state, the record's keys and the posted message together, which is
    // how a late completion of another start is recognised.
    const int32_t id = INT_KT_NextStartAutoId();
    pending.request_id = id;
    INT_KT_StartAutoPut(id, "_Args", request);
    INT_KT_StartAutoPut(id, "_TimerName", name);
    INT_KT_StartAutoPut(id, "_Hwnd", std::to_string(reinterpret_cast<UINT_PTR>(window)));
    INT_KT_StartAutoPut(id, "_Live", live != 0 ? "1" : "0");
    // Empty means that the worker has not finished yet.
    INT_KT_StartAutoPut(id, "_Result", "");
    INT_KT_StartAutoPut(id, "_Cleared", "0");
    INT_KT_SetSessionState(window, "arming", Mode(live));
    INT_KT_LockControls(window, 1);
    INT_KT_AppendResult(window, "[Start auto] Timer setup queued in background.");
    INT_KT_UpdateReadiness(window);
    LaunchWorker(window, id, live, name);
}

// Turns the effective form state into a timer request. The outputs are cleared first, so a false
// return before the commit leaves them empty. The guard and the arming check come before the
// commit, so a refused start does not replace the committed record.
bool INT_KT_StartAuto(HWND window,
                      int32_t /*unused*/,
                      int32_t skipImmediateRun,
                      std::string& request,
                      std::string& timerName,
                      int32_t& live) {
    request.clear();
    timerName.clear();
    live = 0;
    MCP_Log(kLogDebug, "[KT_StartAuto] prepare: building effective state");
    KT_FormState form;
    if (!INT_KT_BuildEffectiveFormState(window, form)) {
        MCP_Log(kLogWarn, "[KT_StartAuto] prepare: could not build effective form state");
        return false;
    }
    MCP_Log(kLogDebug, "[KT_StartAuto] prepare: effective state built");
    PrepareStartForm(form);
    if (!GuardAllows(window) || !LiveArmed(window, form.live, form.venue_key, "Start auto")) {
        return false;
    }
    INT_KT_CommitFormState(form, "ui:startauto");
    timerName = form.timer_name;
    live = form.live;
    KT_SetCtlText(window, kKtTimerNameBoxId, timerName);
    INT_KT_ApplyFormStateToSettings(form);
    ShowIntervalAndPersonas(window, form);
    const std::string prompt = INT_KT_BuildDecisionPrompt(form);
    MCP_Log(kLogDebug, "[KT_StartAuto] prepare: prompt built");
    INT_KT_AppendResult(window, "[Start auto] " + INT_KT_NowText() + " | Winner=" + form.winner_profile_name.str());
    MCP_Log(kLogDebug, "INT_KT_StartAuto: state=" + INT_KT_BuildTradeContractJson(form));
    const bool built =
        INT_KT_BuildTimerRequestJson(form, prompt, KT_Settings().run_now_after_save, skipImmediateRun != 0, request);
    MCP_Log(built ? kLogDebug : kLogWarn, built ? "[KT_StartAuto] prepare: timer request built"
                                                : "[KT_StartAuto] prepare: timer request build failed");
    // Keeps the very form that the request was built from. The completion compares the stored
    // timer with this one, not with whatever the window shows by then.
    g_armedForm = form;
    return built;
}

// Worker thread body. It takes its input from the memory record rather than from the window
// thread's strings, and hands its answer back the same way.
int32_t INT_KT_StartAutoWorker(int32_t requestId) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // An id below 1 stands for the start that is pending now.
    const int32_t id = requestId < 1 ? KT_StartAutoPending().request_id.load() : requestId;
    const std::string request = INT_KT_StartAutoGet(id, "_Args");
    const std::string name = plain::Trim(INT_KT_StartAutoGet(id, "_TimerName"));
    const HWND window =
        reinterpret_cast<HWND>(static_cast<UINT_PTR>(plain::LeadingInt(INT_KT_StartAutoGet(id, "_Hwnd"))));
    INT_KT_StartAutoPut(id, "_Result", "");
    INT_KT_StartAutoPut(id, "_Cleared", "0");
    MCP_Log(kLogInfo, "[KT_StartAuto] worker begin timer='" + name + "', request_id=" + std::to_string(id));
    // Stored before the message is posted, because the window thread may handle the completion at
    // once and reads the answer from the record.
    INT_KT_StartAutoPut(id, "_Result", CreateTimer(id, request, name));
    const bool posted = window != nullptr && IsWindow(window) &&
                        PostMessageW(window, kKtStartAutoDoneMessage, static_cast<WPARAM>(id), 0) != 0;
    if (!posted) {
        // The window has gone and nobody will complete this start: it ends here. Only the two atomic words of the
        // pending state are touched; the window thread clears the rest when it starts again.
        INT_KT_StartAutoDrop(id);
        KT_StartAutoPendingRec& pending = KT_StartAutoPending();
        // The pending state is ended only if it still belongs to this worker. With id 7 here and 8
        // pending, the exchange fails and the newer start keeps both its id and its busy flag;
        // with 7 pending, the id becomes 0 and busy is cleared after it.
        int32_t expected = id;
        if (pending.request_id.compare_exchange_strong(expected, 0)) {
            pending.busy.store(0);
        }
    }
    // Each successful CoInitializeEx needs its own CoUninitialize, S_FALSE included; a failed one
    // must not be balanced.
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return 1;
}

void INT_KT_HandleStartAutoDone(HWND window, int32_t requestId) {
    KT_StartAutoPendingRec& pending = KT_StartAutoPending();
    // An id below 1 is taken as the pending start. Any other id must match it; otherwise only that
    // id's record is dropped and the pending start is left alone.
    if (requestId >= 1 && requestId != pending.request_id) {
        INT_KT_StartAutoDrop(requestId);  // a stale completion
        return;
    }
    const int32_t id = pending.request_id;
    // The answers are copied out of the record first, since the reset at the end deletes it.
    pending.result = INT_KT_StartAutoGet(id, "_Result");
    pending.removed = LeadingNumber(INT_KT_StartAutoGet(id, "_Cleared"));
    pending.live = LeadingNumber(INT_KT_StartAutoGet(id, "_Live")) != 0 ? 1 : 0;
    // The flag decides, not the wording of the worker's answer, so a cancel raised after the
    // worker's last check still ends the session as "stopped".
    const bool cancelled = CancelRequested();
    INT_KT_LockControls(window, 0);
    if (pending.removed > 0) {
        INT_KT_AppendResult(
            window, "[Start auto] Removed " + std::to_string(pending.removed) + " older timer(s) with same name.");
    }
    std::string word;
    if (cancelled) {
        const std::string result =
            plain::TrimWhite(pending.result).empty() ? Cancelled("Start auto canceled.") : pending.result;
        INT_KT_AppendResult(window, "[Start auto] Startup canceled.");
        const std::string summary = INT_KT_TimerStatusSummary(result);
        if (!summary.empty()) {
            INT_KT_AppendResult(window, summary);
        }
        ForgetTimer();
        word = "stopped";
    } else {
        word = CompleteStart(window, pending.result, pending.live);
    }
    INT_KT_SetSessionState(window, word, Mode(pending.live));
    INT_KT_UpdateReadiness(window);
    INT_KT_ShowNextRunStatus(window);
    // Last, because it clears the cancel flag and the live word that the steps above rely on, and
    // it lets the next start in.
    INT_KT_ResetStartAutoPending();
}

// Cancels a start in progress and clears existing timers in the same call. The ids and the name
// are read at the top because ForgetTimer empties the timer ids before the end.
void INT_KT_StopAuto(HWND window) {
    if (window == nullptr) {
        return;
    }
    KT_ConsoleSettings& s = KT_Settings();
    const std::string id = plain::Trim(s.current_timer_id);
    const std::string session = plain::Trim(s.session_id);
    const std::string name = INT_KT_TimerNameOrDefault(window);
    MCP_Log(kLogDebug, "INT_KT_StopAuto: enter timer_id='" + id + "' timer_name='" + name + "'");
    const bool pending = KT_StartAutoPending().busy != 0;
    if (pending) {
        KT_StartAutoPending().cancel_requested.store(1);
        INT_KT_AppendResult(window, "[Stop auto] Canceling pending background start...");
        MCP_Log(kLogInfo, "[KT_StartAuto] cancel requested while start worker is busy");
    }
    // Session, name and id are tried in that order, each only when the one before removed nothing.
    // If the session clears 2 timers, the other two are skipped and 2 is reported.
    int32_t removed = session.empty() ? 0 : INT_KT_ClearTimersBySession(session);
    if (removed <= 0) {
        removed = INT_KT_ClearTimersByName(name);
    }
    if (removed <= 0 && !id.empty() && INT_KT_ClearTimerById(id)) {
        removed = 1;
    }
    if (removed > 0) {
        INT_KT_AppendResult(window, "[Stop auto] Cleared " + std::to_string(removed) + " timer(s).");
    } else if (pending) {
        INT_KT_AppendResult(window, "[Stop auto] No active timer found yet; pending start will be canceled.");
    } else {
        MCP_Log(kLogDebug, "INT_KT_StopAuto: no timer id found");
        INT_KT_AppendResult(window, "[Stop auto] No timer found.");
    }
    ForgetTimer();
    // With a start pending the word is only "stopping"; the worker's completion later sets
    // "stopped".
    INT_KT_SetSessionState(window, pending ? "stopping" : "stopped",
                           KT_GetCheck(window, kKtLiveBoxId) ? "live" : "paper");
    MCP_Log(kLogDebug, "INT_KT_StopAuto: exit quick_state='stopped'");
}

void INT_KT_QuickStart(HWND window, int32_t live) {
    if (window == nullptr) {
        return;
    }
    // Checked before any setting or the live box changes, so a refusal leaves the console as it
    // was. INT_KT_StartAuto checks again with the venue of the form it builds.
    if (!LiveArmed(window, live, INT_KT_CurrentVenue(), "Quick")) {
        return;  // nothing armed, nothing switched
    }
    KT_ConsoleSettings& s = KT_Settings();
    s.decision_mode = "auto";
    s.execution_mode = Mode(live);
    s.startup_mode = "arm_auto";
    if (plain::Trim(s.session_id).empty()) {
        s.session_id = INT_KT_MakeSessionId(INT_KT_CurrentVenue());
    }
    s.trade_state = "arming";
    // The box must be set before an effective state is built: an unticked box turns the run into
    // paper, so a live start with the box still clear would lose its mode when KT_StartAuto builds
    // the state again.
    CheckDlgButton(window, kKtLiveBoxId, live != 0 ? BST_CHECKED : BST_UNCHECKED);
    INT_KT_ShowExecutionBalance(window);
    KT_FormState form;
    if (INT_KT_BuildEffectiveFormState(window, form)) {
        form.live = live != 0 ? 1 : 0;
        form.execution_mode = Mode(live);
        form.startup_mode = "arm_auto";
        form.decision_mode = "auto";
        form.session_id = s.session_id;
        form.trade_state = "arming";
        // The commit is what carries the chosen mode into KT_StartAuto, which takes no form but
        // builds its own from the committed record.
        INT_KT_CommitFormState(form, "quickstart");
    }
    INT_KT_AppendResult(window, live != 0 ? "[Quick] Start REAL trading." : "[Quick] Start PAPER trading.");
    INT_KT_AppendResult(window,
                        "[Quick] Non-blocking start: timer armed; immediate run skipped (use Run once for "
                        "immediate execution).");
    KT_StartAuto(window, 0, 1);
}

void INT_KT_QuickStop(HWND window, int32_t live) {
    if (window == nullptr) {
        return;
    }
    // The box is set first because INT_KT_StopAuto reads it for the mode it shows. The live
    // argument does not choose which timers are cleared; those are found by session, name or id.
    CheckDlgButton(window, kKtLiveBoxId, live != 0 ? BST_CHECKED : BST_UNCHECKED);
    INT_KT_ShowExecutionBalance(window);
    INT_KT_AppendResult(window, live != 0 ? "[Quick] Stop REAL trading." : "[Quick] Stop PAPER trading.");
    INT_KT_StopAuto(window);
    INT_KT_RefreshPositions(window);
}

void INT_KT_RefreshTimerList(HWND window) {
    if (window == nullptr) {
        return;
    }
    const std::string detail = INT_KT_FetchTimerDetail(window);
    INT_KT_AppendResult(window, "[Refresh] " + INT_KT_NowText());
    const std::string summary = plain::TrimWhite(detail).empty() ? std::string() : INT_KT_TimerStatusSummary(detail);
    // When no summary can be made, the raw detail is shown instead.
    INT_KT_AppendResult(window, summary.empty() ? detail : summary);
}

// A start whose console window closed after its worker had posted the completion is never completed by anyone; it
// is released once its worker has finished, so that it does not refuse every later start, run and balance request.
void INT_KT_ReleaseOrphanedStart() {
    KT_StartAutoPendingRec& pending = KT_StartAutoPending();
    // A null window is the mark left by INT_KT_StartAutoWindowClosing, and a filled "_Result"
    // shows that the worker is past creating its timer. While the result is still empty the start
    // is left alone.
    if (pending.busy != 0 && pending.window == nullptr && !INT_KT_StartAutoGet(pending.request_id, "_Result").empty()) {
        MCP_Log(kLogInfo, "[KT_StartAuto] released the start of a closed console window");
        INT_KT_ResetStartAutoPending();
    }
}

// Acts only for the window that owns the pending start. It does not wait for the worker: the
// raised flag makes the worker stop at its next check or remove a timer it has just created.
void INT_KT_StartAutoWindowClosing(HWND window) {
    KT_StartAutoPendingRec& pending = KT_StartAutoPending();
    if (pending.busy == 0 || pending.window != window) {
        return;
    }
    pending.cancel_requested.store(1);
    pending.window = nullptr;
    INT_KT_StartAutoPut(pending.request_id, "_Hwnd", "0");  // the worker then completes the start itself
}

int32_t INT_KT_NextStartAutoId() {
    int32_t& counter = KT_AutoRunState().start_auto_counter;
    // Ids run from 1 upwards because 0 means that there is no start. After 7 comes 8; after
    // INT32_MAX the count begins again at 1, which also avoids a signed overflow.
    counter = counter >= INT32_MAX || counter < 0 ? 1 : counter + 1;
    return counter;
}

std::string INT_KT_StartAutoKey(int32_t id) {
    char key[48];
    // Id 42 gives "KT_STARTAUTO_0000000042", and a field suffix follows it. Ten digits hold the
    // largest int32_t, so the keys of valid ids have equal length and none is the beginning of
    // another.
    snprintf(key, sizeof key, "KT_STARTAUTO_%010d", id);
    return key;
}

void INT_KT_StartAutoPut(int32_t id, const std::string& field, const std::string& value) {
    if (id >= 1) {
        MCP_MemoryStore(INT_KT_StartAutoKey(id) + field, plain::Wide(value), 0, kRecordSeconds, 0);
    }
}

std::string INT_KT_StartAutoGet(int32_t id, const std::string& field) {
    // The value comes back trimmed, so a "_Result" of blanks alone reads as empty.
    return id < 1 ? std::string() : plain::Trim(plain::Utf8(MCP_MemoryRecall(INT_KT_StartAutoKey(id) + field)));
}

void INT_KT_StartAutoDrop(int32_t id) {
    if (id < 1) {
        return;
    }
    for (const char* field : kFields) {
        MCP_MemoryDeletePattern(INT_KT_StartAutoKey(id) + field);
    }
}

void INT_KT_ResetStartAutoPending() {
    KT_StartAutoPendingRec& pending = KT_StartAutoPending();
    // The record is dropped while its id is still known. A worker that ended its own start has
    // already set the id to 0 and dropped the record itself.
    if (pending.request_id > 0) {
        INT_KT_StartAutoDrop(pending.request_id);
    }
    pending.busy = 0;
    pending.cancel_requested.store(0);
    pending.live = 0;
    pending.removed = 0;
    pending.window = nullptr;
    pending.request.clear();
    pending.result.clear();
    pending.timer_name.clear();
    // With the id at 0, a completion that arrives late with its own id no longer matches and is
    // discarded.
    pending.request_id = 0;
    KT_AutoRunState().detail_fetch_busy = 0;
}

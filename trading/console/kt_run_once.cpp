// Run once: one trading decision now, asked of the timer tools' TestPrompt on a worker task slot while the console
// window keeps dispatching its messages, then shown and applied.
//
// The run works from one form state, built and committed before the wait: its venue, its "live" and a request id
// of its own are what the decision is applied with. Other handlers of the console run inside the wait; when one of
// them committed another venue, mode or session meanwhile, the decision is shown but not applied, so a venue chosen
// during the wait never inherits the run's checks.
//
// State: KT_AutoRunState and KT_StartAutoPending below (window thread, except the pending start's cancel flag,
// which the start-auto worker reads); the hooks are set at start-up before any window exists.
#include "trading/console/kt_run_once.h"

#include <cstdio>

#include "core/log.h"
#include "core/plain_text.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "json/serializer.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_auto.h"
#include "trading/console/kt_contract.h"
#include "trading/console/kt_invoke.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_live_apply.h"
#include "trading/console/kt_paper_apply.h"
#include "trading/console/kt_preflight.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/console/kt_prompt.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_timer_request.h"
#include "trading/console/kt_timer_results.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/tw_controls.h"

namespace {

constexpr char kTag[] = "INT_KT_RunOnce: ";
constexpr int32_t kDecisionLimitMs = 900000;
constexpr int32_t kPreCheckLimitSeconds = 90;
constexpr size_t kConsensusDecisionChars = 8;
constexpr size_t kConsensusReasonChars = 240;
constexpr char kNoAnswer[] = R"({"status":"FAILED","error":"RunOnce timeout or worker failed"})";
constexpr char kCrLf[] = "\r\n";

KT_RunHooks g_hooks;  // set at start-up

// The controls that the busy lock disables: 5201-5219, 5226-5233, 5239-5241, 5247-5251, 5253, 5260-5262.
constexpr int32_t kLockedRanges[][2] = {{5201, 5219}, {5226, 5233}, {5239, 5241},
                                        {5247, 5251}, {5253, 5253}, {5260, 5262}};

bool Exists(HWND window) {
    return window != nullptr && KT_IsLiveWindow(window);
}

void Say(HWND window, const std::string& text) {
    if (Exists(window)) {
        INT_KT_AppendResult(window, text);
    }
}

// The refusal text of a run that cannot start now, "" when it can.
std::string Refusal() {
    if (KT_AutoRunState().run_once_busy != 0) {
        return "[Run once] A decision cycle is already running.";
    }
    if (KT_StartAutoPending().busy != 0) {
        return "[Run once] Background timer setup is already running.";
    }
    if (INT_KT_BackgroundJobBusy()) {
        return "[Run once] Wait for the current background refresh to finish.";
    }
    return std::string();
}

// Settings and form state of a run once: its words, its session, its own request id and the one "live" flag.
void PrepareRunForm(KT_FormState& form) {
    KT_ConsoleSettings& s = KT_Settings();
    s.startup_mode = "run_once";
    if (plain::Trim(s.session_id).empty()) {
        s.session_id = INT_KT_MakeSessionId(form.venue_key);
    }
    if (plain::Trim(s.decision_mode).empty()) {
        s.decision_mode = "auto";
    }
    if (plain::Trim(s.execution_mode).empty()) {
        s.execution_mode = plain::Trim(form.execution_mode);
    }
    form.startup_mode = INT_KT_NormalizeStartupMode(s.startup_mode);
    form.decision_mode = INT_KT_NormalizeDecisionMode(s.decision_mode);
    form.execution_mode = INT_KT_NormalizeExecutionMode(s.execution_mode);
    form.session_id = plain::Trim(s.session_id);
    form.live = form.execution_mode.str() == "live" ? 1 : 0;
    form.trade_state = "running_decision";
    form.request_id = INT_KT_NewRunRequestId();
    form.task_id = "";
}

// The chain without its multivote steps, which the pre-check took the place of.
std::string ChainWithoutMultivote(const std::string& chain) {
    std::string c = "," + INT_KT_NormalizeCsvList(chain) + ",";
    c = plain::ReplaceAll(c, ",tradingmultivote,", ",");
    c = plain::ReplaceAll(c, ",tradingiq::multivote,", ",");
    while (c.find(",,") != std::string::npos) {
        c = plain::ReplaceAll(c, ",,", ",");
    }
    if (!c.empty() && c.front() == ',') {
        c.erase(0, 1);
    }
    if (!c.empty() && c.back() == ',') {
        c.pop_back();
    }
    return c;
}

std::string ConsensusSummary(const IQ_MP_Result& result) {
    if (g_hooks.multiPersonaSummary != nullptr) {
        return g_hooks.multiPersonaSummary();
    }
    return "IQ-MP consensus " + plain::Trim(result.decision) + " @ " + std::to_string(result.confidence) + "%";
}

// The multi-persona pre-check; false when the window went away while it ran.
bool RunPreCheck(HWND window, KT_FormState& form, std::string& prompt) {
    std::string pair = plain::Trim(form.pair);
    if (pair.empty()) {
        pair = INT_KT_CurrentPair();
    }
    const std::string timeframe = plain::Trim(form.timeframe).empty() ? std::string("15m") : form.timeframe.str();
    IQ_MP_Result result;
    const int32_t ok = INT_KT_RunMultiPersonaCheck(window, pair, timeframe, prompt, result, kPreCheckLimitSeconds);
    if (ok == 0 && Exists(window)) {
        INT_KT_AppendResult(window, "[IQ-MP] analysis unavailable; continuing with default IQ chain.");
        KT_SetCtlText(window, kKtMultiPersonaLabelId, "IQ-MP unavailable");
    }
    if (ok == 1) {
        char confidence[16];
        snprintf(confidence, sizeof confidence, " %d", result.confidence);
        prompt += std::string(kCrLf) + kCrLf + "[MULTI-PERSONA PRE-CHECK]" + kCrLf +
                  "Consensus: " + plain::Trim(result.decision).substr(0, kConsensusDecisionChars) + " @" + confidence +
                  "%" + kCrLf + "Reasoning: " + plain::Trim(result.reason).substr(0, kConsensusReasonChars);
        const std::string summary = ConsensusSummary(result);
        Say(window, "[IQ-MP] " + summary);
        if (Exists(window)) {
            KT_SetCtlText(window, kKtMultiPersonaLabelId, summary);
        }
        form.iq_chain = ChainWithoutMultivote(form.iq_chain);
    }
    return Exists(window);
}

// The request text, or "" when no request document could be made.
std::string BuildRequest(HWND window, const KT_FormState& form, const std::string& prompt) {
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    if (!doc) {
        Say(window, "[Run once] Could not allocate JSON request document.");
        return std::string();
    }
    INT_KT_AddTradingRequestFields(doc.get(), form, prompt);
    Say(window, "[Run once] " + INT_KT_NowText() + " | Winner=" + form.winner_profile_name.str());
    MCP_Log(kLogDebug, std::string(kTag) + "state=" + INT_KT_BuildTradeContractJson(form));
    return plain::Utf8(W_JSON_ToString(doc.get(), 0, 0));
}

// The text shown for an answer: the response, unless it is only the structured carrier of a trade result.
std::string ShownText(const std::string& answer, const std::string& response) {
    std::string text = response;
    const bool hasTrade = !INT_KT_ExtractTradeResult(text).empty() || !INT_KT_ExtractTradeResult(answer).empty() ||
                          plain::Upper(answer).find("TRADE_RESULT") != std::string::npos;
    if (hasTrade && INT_KT_IsStructuredText(text)) {
        text.clear();
    }
    if (text.empty() && !hasTrade) {
        text = answer;
    }
    return text;
}

// The form state the decision is applied with is still the run's: same venue, mode, session and request.
bool StillTheRunsForm(HWND window, const KT_FormState& run) {
    KT_FormState now;
    if (!INT_KT_BuildEffectiveFormState(window, now)) {
        return false;
    }
    return INT_KT_NormalizeVenue(now.venue_key) == INT_KT_NormalizeVenue(run.venue_key) && now.live == run.live &&
           plain::Trim(now.session_id) == plain::Trim(run.session_id) &&
           plain::Trim(now.request_id) == plain::Trim(run.request_id);
}

void Execute(HWND window, const KT_FormState& form, const std::string& answer, const std::string& text) {
    if (!INT_KT_IsAutoDecision(form)) {
        Say(window, "[Advisor] Execution skipped. Decision only.");
        return;
    }
    if (!StillTheRunsForm(window, form)) {
        MCP_Log(kLogWarn, std::string(kTag) + "venue, mode, session or request changed during the run; not applied");
        Say(window,
            "[Run once] The console's venue, mode or session changed while the decision was made. "
            "Nothing applied.");
        return;
    }
    if (form.live != 0) {
        INT_KT_LiveApplyTradeFromResult(window, answer, text);
        return;
    }
    KT_RunIds run;
    run.session_id = plain::Trim(form.session_id);
    run.request_id = plain::Trim(form.request_id);
    INT_KT_PaperApplyTradeFromResult(window, answer, text, run);
}

// Steps 3 to 22 of a run; every return leads to the end of the run in INT_KT_RunOnce.
void RunDecisionCycle(HWND window) {
    if (KT_Preflight(window, "Run once") == 0) {
        return;
    }
    KT_FormState form;
    if (!INT_KT_BuildEffectiveFormState(window, form)) {
        return;
    }
    PrepareRunForm(form);
    INT_KT_CommitFormState(form, "ui:runonce");
    KT_Settings().allow_model_reschedule = form.allow_model_reschedule;
    std::string prompt = INT_KT_BuildDecisionPrompt(form);
    if (Exists(window)) {
        INT_KT_SetSessionState(window, "running_decision", form.execution_mode);
    }
    if (KT_Settings().mp_enabled != 0 && !RunPreCheck(window, form, prompt)) {
        return;
    }
    const std::string request = BuildRequest(window, form, prompt);
    if (request.empty()) {
        return;
    }
    std::string answer;
    if (KT_Invoke("testprompt", request, answer, kDecisionLimitMs) == 0 && plain::TrimWhite(answer).empty()) {
        answer = kNoAnswer;
    }
    if (!Exists(window)) {
        return;
    }
    const std::string response = INT_KT_ExtractResponseText(answer);
    MCP_Log(kLogDebug, std::string(kTag) + "result_len=" + std::to_string(answer.size()) +
                           ", text_len=" + std::to_string(response.size()) + ", live=" + std::to_string(form.live));
    const std::string text = ShownText(answer, response);
    if (!plain::TrimWhite(text).empty()) {
        INT_KT_AppendResult(window, text);
    }
    INT_KT_ApplyPairSelection(window, answer, text);
    Execute(window, form, answer, text);
    INT_KT_LearningStartAuto(window);
}

}  // namespace

KT_AutoRunStateRec& KT_AutoRunState() {
    static KT_AutoRunStateRec state;
    return state;
}

KT_StartAutoPendingRec& KT_StartAutoPending() {
    static KT_StartAutoPendingRec pending;
    return pending;
}

void INT_KT_SetRunHooks(const KT_RunHooks& hooks) {
    g_hooks = hooks;
}

bool INT_KT_BackgroundJobBusy() {
    return INT_KT_ModelsBusy(kKtModelsTargetConsole) || INT_KT_BalanceBusy() || INT_KT_LivePosBusy();
}

bool INT_KT_RunOnceBusy() {
    return KT_AutoRunState().run_once_busy != 0;
}

bool INT_KT_StartAutoIsPending() {
    return KT_StartAutoPending().busy != 0;
}

void INT_KT_LearningStartAuto(HWND window) {
    if (g_hooks.learningStartAuto == nullptr) {
        MCP_Log(kLogDebug, "INT_KT_LearningStartAuto: no learning cycle linked; skipped");
        return;
    }
    g_hooks.learningStartAuto(window);
}

void INT_KT_RunOnce(HWND window) {
    if (window == nullptr) {
        return;
    }
    INT_KT_ReleaseOrphanedStart();
    const std::string refusal = Refusal();
    if (!refusal.empty()) {
        Say(window, refusal);
        return;
    }
    KT_AutoRunState().run_once_busy = 1;
    if (Exists(window)) {
        INT_KT_LockControls(window, 1);
        INT_KT_UpdateReadiness(window);
    }
    RunDecisionCycle(window);
    KT_AutoRunState().run_once_busy = 0;
    if (Exists(window)) {
        INT_KT_LockControls(window, 0);
        INT_KT_UpdateReadiness(window);
    }
}

void INT_KT_SetSessionState(HWND window, const std::string& state, const std::string& mode) {
    KT_ConsoleSettings& s = KT_Settings();
    s.trade_state = INT_KT_NormalizeSessionState(state);
    if (s.has_committed != 0) {
        s.committed.trade_state = s.trade_state;  // else the next effective form state would restore the old word
    }
    s.execution_mode = INT_KT_NormalizeExecutionMode(mode);
    const std::string word = plain::Lower(plain::Trim(state));
    if (word == "arming") {
        s.auto_status = "arming-" + s.execution_mode;
    } else if (word == "failed") {
        s.auto_status = "start failed";
    } else {
        s.auto_status = state;
    }
    if (window != nullptr && GetDlgItem(window, kKtAutoStatusLabelId) != nullptr) {
        KT_SetCtlText(window, kKtAutoStatusLabelId, "Quick: " + s.auto_status);
    }
}

void INT_KT_LockControls(HWND window, int32_t busy) {
    if (window == nullptr) {
        return;
    }
    for (const auto& range : kLockedRanges) {
        for (int32_t id = range[0]; id <= range[1]; ++id) {
            const HWND control = GetDlgItem(window, id);
            if (control != nullptr) {
                EnableWindow(control, busy != 0 ? FALSE : TRUE);
            }
        }
    }
}

bool INT_KT_IsAutoDecision(const KT_FormState& form) {
    return INT_KT_NormalizeDecisionMode(form.decision_mode) == "auto";
}

std::string INT_KT_NewRunRequestId() {
    static uint32_t sequence = 0;
    char id[48];
    snprintf(id, sizeof id, "KTR_%lu_%u", static_cast<unsigned long>(GetTickCount()), ++sequence);
    return id;
}

// Timer request, timer answer and the timer document check (see kt_timer_request.h).
//
// State: the hooks only, written once by start-up (or a test) on the window thread and read there.
#include "trading/console/kt_timer_request.h"

#include <cstdint>
#include <string>

#include "core/log.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_contract.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_preflight.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/strategy/swing_identity.h"

namespace {

constexpr int32_t kRequestWaitSeconds = 900;
constexpr int32_t kDefaultIntervalMinutes = 15;
constexpr int32_t kMaxAnswerNesting = 8;  // tool results wrapped in tool results, as deep as we follow them

int32_t Flag(int32_t value) {
    return value != 0 ? 1 : 0;
}

void SetText(int32_t doc, const wchar_t* name, const std::string& utf8) {
    W_JSON_SetStringByPath(doc, name, plain::WideReplacing(plain::Trim(utf8)));
}

void SetNumber(int32_t doc, const wchar_t* name, double value) {
    W_JSON_ObjectSetNumberByPath(doc, name, value);
}

// Identity, models and the run's modes and ids.
void AddIdentityFields(int32_t doc, const KT_FormState& f) {
    SetNumber(doc, L"contract_version", KT_MicroContractVersion());
    SetText(doc, L"profile_version", f.profile_version);
    SetText(doc, L"strategy_key", f.strategy_key);
    SetText(doc, L"promotion_state", f.promotion_state);
    SetText(doc, L"promotion_readiness", f.promotion_readiness);
    SetText(doc, L"winner_profile", f.winner_profile_key);
    SetText(doc, L"winner_profile_name", f.winner_profile_name);
    SetText(doc, L"model", f.model_primary);
    SetText(doc, L"model_secondary", f.model_secondary);
    SetNumber(doc, L"execution_live", Flag(f.live));
    SetText(doc, L"decision_mode", f.decision_mode);
    SetText(doc, L"execution_mode", f.execution_mode);
    SetText(doc, L"startup_mode", f.startup_mode);
    SetText(doc, L"session_id", f.session_id);
    SetText(doc, L"trade_state", f.trade_state);
    SetText(doc, L"active_timer_id", f.active_timer_id);
    SetText(doc, L"request_id", f.request_id);
    SetText(doc, L"task_id", f.task_id);
}

// The trading job: venue, market, pair selection and risk.
void AddMarketFields(int32_t doc, const KT_FormState& f) {
    SetText(doc, L"job_type", "frontdoor_cycle");
    SetText(doc, L"frontdoor_ingress", "structured");
    SetText(doc, L"mode", f.execution_mode);
    SetText(doc, L"exchange", f.venue_display);
    // The console applies its own runs' decisions (paper wallet, or live through the gate with its caps and
    // guardrails); a timer or test prompt that executed them as well would trade each decision twice.
    SetNumber(doc, L"execute", 0);
    SetText(doc, L"venue_key", f.venue_key);
    SetText(doc, L"pair", f.pair);
    SetText(doc, L"timeframe", f.timeframe);
    SetText(doc, L"pair_mode", f.pair_mode);
    SetText(doc, L"pair_override", f.pair_override);
    SetText(doc, L"pair_whitelist", f.pair_whitelist);
    SetNumber(doc, L"risk_pct", f.risk_pct);
    SetNumber(doc, L"max_drawdown_pct", f.max_drawdown_pct);
    SetNumber(doc, L"leverage", f.leverage);
}

void AddQualityThreshold(int32_t doc) {
    SetNumber(doc, L"self_quality_threshold", INT_KT_QualityThreshold10());
}

// How the decision is reached: executors, waits and the shared IQ options of the settings.
void AddExecutionFields(int32_t doc, const KT_FormState& f) {
    const KT_ConsoleSettings& s = KT_Settings();
    SetNumber(doc, L"use_direct_lm", Flag(f.use_direct));
    SetNumber(doc, L"use_tools", Flag(f.use_iqtools));
    SetText(doc, L"iq_tools", f.iq_chain);
    SetText(doc, L"iq_exec_mode", f.iq_exec_mode);
    SetText(doc, L"iq_guard_profile", f.iq_guard_profile);
    SetNumber(doc, L"wait_sync", 0);
    SetNumber(doc, L"wait_timeout_seconds", kRequestWaitSeconds);
    SetNumber(doc, L"soft_timeout_seconds", s.soft_timeout_seconds);
    SetNumber(doc, L"delay_until_free", Flag(s.delay_until_free));
    SetNumber(doc, L"allow_model_reschedule", Flag(f.allow_model_reschedule));
    SetNumber(doc, L"cot_max_steps", s.cot_max_steps);
    SetNumber(doc, L"self_iterations", s.self_iterations);
    AddQualityThreshold(doc);
    SetNumber(doc, L"mv_vote_count", s.mv_vote_count);
    SetText(doc, L"mv_mode", s.mv_mode);
    SetNumber(doc, L"val_max_attempts", s.val_max_attempts);
    SetText(doc, L"val_validation_type", s.val_validation_type);
    SetNumber(doc, L"cross_max_rounds", s.cross_max_rounds);
    SetNumber(doc, L"ens_aspect_count", s.ens_aspect_count);
    SetText(doc, L"ens_merge_strategy", s.ens_merge_strategy);
    SetNumber(doc, L"deb_rounds", s.deb_rounds);
    SetText(doc, L"deb_conclusion_type", s.deb_conclusion_type);
    SetText(doc, L"betterprompt_preset_key", f.betterprompt_preset_key);
    SetText(doc, L"betterprompt_manual_template", f.betterprompt_manual_template);
}

int32_t WholeNumberAt(int32_t doc, const std::string& path) {
    return INT_KT_RoundToInt(INT_KT_JsonNumberAt(doc, path, 0));
}

std::string FirstTimerId(int32_t doc) {
    for (const char* path : {"timer_id", "result.timer_id", "result.timer.id"}) {
        const std::string id = INT_KT_JsonTextAt(doc, path);
        if (!id.empty()) {
            return id;
        }
    }
    return std::string();
}

void ReadAnswerFields(int32_t doc, KT_TimerAnswer& a) {
    a.timer_id = FirstTimerId(doc);
    a.timer_name = INT_KT_JsonTextAt(doc, "timer_name");
    a.profile_version = INT_KT_JsonTextAt(doc, "profile_version");
    a.strategy_key = INT_KT_JsonTextAt(doc, "strategy_key");
    a.promotion_state = INT_KT_JsonTextAt(doc, "promotion_state");
    a.schedule_type = INT_KT_JsonTextAt(doc, "schedule_type");
    a.run_at = INT_KT_JsonTextAt(doc, "run_at");
    a.daily_time = INT_KT_JsonTextAt(doc, "daily_time");
    a.weekdays = INT_KT_JsonTextAt(doc, "weekdays");
    a.hour_start = INT_KT_JsonTextAt(doc, "hour_start");
    a.hour_end = INT_KT_JsonTextAt(doc, "hour_end");
    a.pair = INT_KT_JsonTextAt(doc, "pair");
    a.timeframe = INT_KT_JsonTextAt(doc, "timeframe");
    a.pair_mode = INT_KT_JsonTextAt(doc, "pair_mode");
    a.pair_override = INT_KT_JsonTextAt(doc, "pair_override");
    a.pair_whitelist = INT_KT_JsonTextAt(doc, "pair_whitelist");
    a.decision_mode = INT_KT_JsonTextAt(doc, "decision_mode");
    a.execution_mode = INT_KT_JsonTextAt(doc, "execution_mode");
    a.startup_mode = INT_KT_JsonTextAt(doc, "startup_mode");
    a.session_id = INT_KT_JsonTextAt(doc, "session_id");
    a.trade_state = INT_KT_JsonTextAt(doc, "trade_state");
    a.request_id = INT_KT_JsonTextAt(doc, "request_id");
    a.task_id = INT_KT_JsonTextAt(doc, "task_id");
    a.status = INT_KT_JsonTextAt(doc, "status");
    a.next_run = INT_KT_JsonTextAt(doc, "next_run");
    a.persistence = INT_KT_JsonTextAt(doc, "persistence");
    a.execute_now_status = INT_KT_JsonTextAt(doc, "execute_now_status");
    a.ui_state_snapshot = INT_KT_JsonTextAt(doc, "ui_state_snapshot");
    a.every_minutes = WholeNumberAt(doc, "every_minutes");
    a.contract_version = WholeNumberAt(doc, "contract_version");
    a.enabled = WholeNumberAt(doc, "enabled");
}

// The timer's JSON inside a tool result that wraps it ("content[0].text", else "message"); "" when there is none.
std::string WrappedTimerJson(int32_t doc) {
    std::string inner = INT_KT_JsonTextAt(doc, "content[0].text");
    if (inner.empty()) {
        inner = INT_KT_JsonTextAt(doc, "message");
    }
    return plain::StartsWith(inner, "{") ? inner : std::string();
}

bool RaisesFlag(int32_t before, int32_t after) {
    return before == 0 && after != 0;
}

bool Acknowledged(const std::string& word) {
    return plain::Lower(plain::Trim(word)) == "acknowledged";
}

// Live trading is armed by the user in this process only. A contract that came back inside an answer may lower the
// form's live fields, never raise them: a raised field keeps the value it had before the read.
void KeepLiveFieldsDown(const KT_FormState& before, KT_FormState& form) {
    bool refused = false;
    auto keep = [&refused](bool raised, auto& field, const auto& old) {
        if (raised) {
            field = old;
            refused = true;
        }
    };
    keep(RaisesFlag(before.live, form.live), form.live, before.live);
    keep(RaisesFlag(before.live_orders, form.live_orders), form.live_orders, before.live_orders);
    keep(RaisesFlag(before.live_balance, form.live_balance), form.live_balance, before.live_balance);
    keep(INT_KT_NormalizeExecutionMode(form.execution_mode) == "live" &&
             INT_KT_NormalizeExecutionMode(before.execution_mode) != "live",
         form.execution_mode, before.execution_mode);
    keep(Acknowledged(form.live_warning_state) && !Acknowledged(before.live_warning_state), form.live_warning_state,
         before.live_warning_state);
    keep(KT_MicroIsLiveEnabled(form.promotion_state) != 0 && KT_MicroIsLiveEnabled(before.promotion_state) == 0,
         form.promotion_state, before.promotion_state);
    if (refused) {
        MCP_Log(kLogWarn, "INT_KT_ReadTimerAnswer: the answer's snapshot claims live trading; live fields kept");
    }
}

void ReadSnapshot(const std::string& snapshot, KT_FormState& form) {
    const KT_FormState before = form;
    if (INT_KT_ReadTradeContract(snapshot, form)) {
        KeepLiveFieldsDown(before, form);
    }
}

bool ReadTimerAnswerAt(const std::string& answer, KT_TimerAnswer& out, KT_FormState& form, int32_t depth) {
    if (plain::Trim(answer).empty()) {
        return false;
    }
    std::string inner;
    {
        const JsonDoc doc(W_JSON_ParseString(HTP_Utf8ToWide(answer)));
        if (!doc) {
            return false;
        }
        ReadAnswerFields(doc.get(), out);
        const bool incomplete = out.timer_id.str().empty() || out.schedule_type.str().empty() || out.pair.str().empty();
        if (incomplete && depth < kMaxAnswerNesting) {
            inner = WrappedTimerJson(doc.get());
        }
    }
    if (!inner.empty()) {
        return ReadTimerAnswerAt(inner, out, form, depth + 1);
    }
    const std::string snapshot = plain::Trim(out.ui_state_snapshot);
    if (!snapshot.empty()) {
        ReadSnapshot(snapshot, form);
    }
    return true;
}

bool SameText(const std::string& a, const std::string& b) {
    return plain::Trim(a) == plain::Trim(b);
}

bool SameWord(const std::string& a, const std::string& b) {
    return plain::Lower(plain::Trim(a)) == plain::Lower(plain::Trim(b));
}

// An id that the answer carries must be the form's: an answer naming another request or session is another run's.
bool SameIdWhenGiven(const std::string& answerId, const std::string& formId) {
    return plain::Trim(answerId).empty() || SameText(answerId, formId);
}

}  // namespace

// The interval as decimal digits: 15 for an interval schedule without one, 0 for a negative value.
std::string INT_KT_IntervalMinutesText(const KT_FormState& form) {
    int32_t minutes = form.interval_minutes;
    if (minutes <= 0 && plain::Lower(plain::Trim(form.schedule_mode)) == "interval") {
        minutes = kDefaultIntervalMinutes;
    }
    return std::to_string(minutes < 0 ? 0 : minutes);
}

// Adds the structured trading fields, the prompt (UTF-8) and the form's trade contract among them. Nothing for a
// handle of 0 or less. Fills the settings' defaults first, as the shared IQ options must be usable.
void INT_KT_AddTradingRequestFields(int32_t doc, const KT_FormState& form, const std::string& prompt) {
    if (doc <= 0) {
        return;
    }
    INT_KT_EnsureStateDefaults();
    W_JSON_SetStringByPath(doc, L"prompt", HTP_Utf8ToWide(prompt));
    AddIdentityFields(doc, form);
    AddMarketFields(doc, form);
    AddExecutionFields(doc, form);
    SetText(doc, L"system_prompt", INT_KT_VenueSystemPrompt());
    SetText(doc, L"ui_state_snapshot", INT_KT_BuildTradeContractJson(form));
}

void INT_KT_AddScheduleFields(int32_t doc, const KT_FormState& form) {
    if (doc <= 0) {
        return;
    }
    const std::string schedule = plain::Lower(plain::Trim(form.schedule_mode));
    SetText(doc, L"schedule_type", schedule.empty() ? "interval" : schedule);
    SetText(doc, L"run_at", form.run_at);
    SetText(doc, L"every_minutes", INT_KT_IntervalMinutesText(form));
    SetText(doc, L"daily_time", form.daily_time);
    SetText(doc, L"weekdays", form.weekdays);
    SetText(doc, L"hour_start", form.hour_start);
    SetText(doc, L"hour_end", form.hour_end);
}

// The SetTimer arguments of a permanent, enabled timer as compact UTF-8 JSON. False, with an empty request, for a
// form state that does not validate or when no document can be made. With `suppressRunNow` the timer does not run
// at once whatever `runNow` says.
bool INT_KT_BuildTimerRequestJson(const KT_FormState& form,
                                  const std::string& prompt,
                                  int32_t runNow,
                                  bool suppressRunNow,
                                  std::string& request) {
    request.clear();
    std::string message;
    if (!INT_KT_ValidateFormState(form, message)) {
        MCP_Log(kLogError, "INT_KT_BuildTimerRequestJson: invalid state (" + message + ")");
        return false;
    }
    MCP_Log(kLogDebug, "INT_KT_BuildTimerRequestJson: timer='" + plain::Trim(form.timer_name) +
                           "', sched=" + plain::Lower(plain::Trim(form.schedule_mode)) +
                           ", every=" + std::to_string(form.interval_minutes) + ", pair=" + plain::Trim(form.pair) +
                           ", timeframe=" + plain::Trim(form.timeframe) + ", pair_mode=" + plain::Trim(form.pair_mode) +
                           ", execution=" + plain::Trim(form.execution_mode));
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        return false;
    }
    SetText(doc.get(), L"timer_name", form.timer_name);
    INT_KT_AddTradingRequestFields(doc.get(), form, prompt);
    INT_KT_AddScheduleFields(doc.get(), form);
    SetNumber(doc.get(), L"enabled", 1);
    SetText(doc.get(), L"persistence", "permanent");
    SetNumber(doc.get(), L"run_now", suppressRunNow ? 0 : runNow);
    SetNumber(doc.get(), L"execute_now", 0);
    request = HTP_WideToUtf8(W_JSON_ToString(doc.get(), 0, 0));
    return !plain::Trim(request).empty();
}

// Reads the answer at hand (UTF-8) into `out`, following a tool result that wraps the timer's JSON, and its contract
// snapshot into `form` (which keeps its values when the snapshot does not parse, and never gains live fields).
// False when the answer is blank or not JSON. Only this text is read: no stored result stands in for it.
bool INT_KT_ReadTimerAnswer(const std::string& answer, KT_TimerAnswer& out, KT_FormState& form) {
    return ReadTimerAnswerAt(answer, out, form, 0);
}

// 1 when the timer document agrees with the form: pair and timeframe given on both sides and equal exactly; the
// schedule, pair mode, whitelist and execution mode equal without regard to case; the interval equal; and the
// request and session ids that the document carries equal to the form's.
int32_t INT_KT_TimerDocMatchesForm(const KT_TimerAnswer& answer, const KT_FormState& form) {
    for (const std::string* text :
         {&answer.pair.str(), &answer.timeframe.str(), &form.pair.str(), &form.timeframe.str()}) {
        if (plain::Trim(*text).empty()) {
            return 0;
        }
    }
    const bool same =
        SameText(answer.pair, form.pair) && SameText(answer.timeframe, form.timeframe) &&
        SameWord(answer.schedule_type, form.schedule_mode) && SameWord(answer.pair_mode, form.pair_mode) &&
        SameWord(answer.pair_whitelist, form.pair_whitelist) && SameWord(answer.execution_mode, form.execution_mode) &&
        answer.every_minutes == form.interval_minutes && SameIdWhenGiven(answer.request_id, form.request_id) &&
        SameIdWhenGiven(answer.session_id, form.session_id);
    return same ? 1 : 0;
}

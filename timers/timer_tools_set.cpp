// TimerTools::SetTimer: validates the arguments, builds a full timer record, computes its first run, saves it and
// answers with the new id; with execute_now it then tests the prompt once through TestPrompt.
#include "timers/timer_tools.h"

#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/iq/iq_exec_guard.h"
#include "ai/iq/iq_result_text.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "timers/timer_internal.h"
#include "timers/timer_ops.h"
#include "timers/timer_record.h"
#include "timers/timer_schedule.h"
#include "timers/timer_store.h"
#include "timers/timer_tools_internal.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_io_args.h"

using plain::Lower;
using plain::Trim;

namespace {

// Turns one request into a stored timer by filling a single SetArgs that the helpers refine in
// place, then copying it into a record. Arguments are read first, a window snapshot may override
// them, and defaults and range corrections then work on the merged values, with the schedule check
// last. That order matters because later stages rely on fields settled by earlier ones. Nothing is
// saved until the checks have passed and a next run is known. An immediate run comes after the
// save, outside the store lock, and affects only the answer.
const char kTool[] = "TimerTools::SetTimer";
// A longer manual template is cut to this length rather than refused.
constexpr size_t kMaxTemplateChars = 4096;

// Looks only in the one place ToolArgs::Path gives and returns the text untrimmed, so callers must
// trim before testing for blank. INT_Timer_ArgText is the reader that tries the other places.
std::string At(int32_t doc, const char* name) {
    return INT_Timer_ReadTextAt(doc, ToolArgs::Path(name), "");
}

// The argument's value, or the argument under any other spelling of its place when that is blank.
std::string AtOrAny(int32_t doc, const char* name) {
    const std::string v = At(doc, name);
    return Trim(v).empty() ? INT_Timer_ArgText(doc, name, "") : v;
}

// Gives 0 or 1 as an integer because the record stores its flags as numbers.
int32_t BoolAt(int32_t doc, const char* name, int32_t defaultValue) {
    return ToolArgs(doc).Flag(name, defaultValue != 0) ? 1 : 0;
}

// Everything SetTimer reads before it builds the record.
struct SetArgs {
    // The prompt is filled by FM_Timer_SetTimer itself; ReadAndCheck and its helpers settle the
    // rest.
    std::string prompt, timerName, scheduleType, runAt, dailyTime, weekdays, model, modelSecondary, iqTools;
    std::string iqExecMode, guardProfile, presetKey, manualTemplate, venueKey, pair, timeframe, pairMode;
    std::string pairOverride, pairWhitelist, snapshot, decisionMode, executionMode, startupMode, sessionId;
    std::string tradeState, activeTimerId, requestId, taskId, jobType, frontdoorIngress, mode, exchange;
    // Paired with the persistent flag below: this text goes into the record, the flag goes to
    // TT_SaveTimer. Change both together, or the record would contradict how it was stored.
    std::string persistence = "permanent";
    int32_t everyMinutes = 0, hourStart = 0, hourEnd = 0;
    int32_t enabled = 1, useDirect = 1, useTools = 1, waitSync = 1, delayUntilFree = 0, allowReschedule = 0;
    int32_t executeNow = 0, executionLive = 0, execute = 0, persistent = 1;
    int32_t waitTimeout = 0, softTimeout = 0;
    double minConfidence = 0, riskPct = 0, maxDrawdownPct = 0, leverage = 0;
    // Filled and written by index, so positions must follow kTimerIntOptions here and
    // kTimerWordOptions for the words.
    int32_t intOptions[8] = {};
    std::string words[4];
};

// Only collects and normalises; nothing is refused here. Words that later code compares are
// lower-cased now, because those comparisons are exact.
void ReadTexts(int32_t doc, SetArgs& a) {
    a.timerName = INT_Timer_ArgText(doc, "timer_name", "");
    if (Trim(a.timerName).empty())
        a.timerName = "Timer " + TT_NowStamp();
    a.scheduleType = Lower(Trim(INT_Timer_ArgText(doc, "schedule_type", "")));
    if (a.scheduleType.empty())
        a.scheduleType = "once";
    // A date that normalises to an empty text is not reported here; CheckSchedule refuses it
    // later, and only for a "once" timer.
    a.runAt = TT_NormalizeDateTime(INT_Timer_ArgText(doc, "run_at", ""));
    a.dailyTime = INT_Timer_ArgText(doc, "daily_time", "");
    a.weekdays = Lower(Trim(INT_Timer_ArgText(doc, "weekdays", "")));
    a.model = At(doc, "model");
    a.modelSecondary = At(doc, "model_secondary");
    if (Trim(a.modelSecondary).empty())
        a.modelSecondary = At(doc, "model2");
    a.iqTools = INT_Timer_NoSpaces(Lower(Trim(At(doc, "iq_tools"))));
    a.iqExecMode = Lower(Trim(INT_Timer_ReadTextAt(doc, ToolArgs::Path("iq_exec_mode"), "auto")));
    // The first non-blank of two argument names is used, then "legacy_inproc"; whichever wins
    // still goes through the profile normaliser.
    std::string guard = At(doc, "iq_guard_profile");
    if (Trim(guard).empty())
        guard = At(doc, "scheduler_guard_profile");
    a.guardProfile = IQGuard_NormalizeProfile(Trim(guard).empty() ? "legacy_inproc" : guard);
    a.presetKey = IQBP_NormalizeKey(INT_Timer_ArgText(doc, "betterprompt_preset_key", ""));
    a.manualTemplate =
        INT_Timer_CutChars(INT_Timer_ArgText(doc, "betterprompt_manual_template", ""), kMaxTemplateChars);
    a.venueKey = INT_Timer_ArgText(doc, "venue_key", "");
    a.pair = INT_Timer_ArgText(doc, "pair", "");
    a.timeframe = INT_Timer_ArgText(doc, "timeframe", "");
    a.pairMode = INT_Timer_ArgText(doc, "pair_mode", "");
    a.pairOverride = INT_Timer_ArgText(doc, "pair_override", "");
    a.pairWhitelist = INT_Timer_ArgText(doc, "pair_whitelist", "");
    a.snapshot = INT_Timer_ArgText(doc, "ui_state_snapshot", "");
    a.decisionMode = Lower(Trim(INT_Timer_ArgText(doc, "decision_mode", "")));
    a.executionMode = Lower(Trim(INT_Timer_ArgText(doc, "execution_mode", "")));
    a.startupMode = Lower(Trim(INT_Timer_ArgText(doc, "startup_mode", "")));
    a.sessionId = Trim(INT_Timer_ArgText(doc, "session_id", ""));
    a.tradeState = Lower(Trim(INT_Timer_ArgText(doc, "trade_state", "")));
    a.activeTimerId = Trim(INT_Timer_ArgText(doc, "active_timer_id", ""));
    a.requestId = Trim(INT_Timer_ArgText(doc, "request_id", ""));
    a.taskId = Trim(INT_Timer_ArgText(doc, "task_id", ""));
    a.jobType = AtOrAny(doc, "job_type");
    a.frontdoorIngress = AtOrAny(doc, "frontdoor_ingress");
    a.mode = AtOrAny(doc, "mode");
    a.exchange = AtOrAny(doc, "exchange");
}

// Values of the trading window's snapshot replace the arguments when they are not blank; "pair_override" is always
// replaced, so an override cleared in the window clears the argument. A snapshot that is not JSON changes nothing.
void ReconcileSnapshot(SetArgs& a) {
    const std::string& s = a.snapshot;
    // This parse is only a validity test and its document is freed at once; the readers below work
    // from the text itself.
    if (!JsonDoc(W_JSON_ParseString(HTP_Utf8ToWide(s))))
        return;
    // The three helpers differ in what they keep: take preserves case and spacing, takeLower suits
    // words that are compared later, and takeTrim keeps the case of identifiers.
    auto take = [&s](const char* path, std::string& field) {
        const std::string v = INT_Timer_JsonTextValue(s, path);
        if (!Trim(v).empty())
            field = v;
    };
    auto takeLower = [&s](const char* path, std::string& field) {
        const std::string v = Lower(Trim(INT_Timer_JsonTextValue(s, path)));
        if (!v.empty())
            field = v;
    };
    auto takeTrim = [&s](const char* path, std::string& field) {
        const std::string v = Trim(INT_Timer_JsonTextValue(s, path));
        if (!v.empty())
            field = v;
    };
    take("pair", a.pair);
    take("timeframe", a.timeframe);
    take("pair_mode", a.pairMode);
    a.pairOverride = INT_Timer_JsonTextValue(s, "pair_override");
    take("pair_whitelist", a.pairWhitelist);
    takeLower("execution.decision_mode", a.decisionMode);
    takeLower("execution.execution_mode", a.executionMode);
    takeLower("execution.startup_mode", a.startupMode);
    takeTrim("execution.session_id", a.sessionId);
    takeLower("execution.trade_state", a.tradeState);
    takeTrim("execution.active_timer_id", a.activeTimerId);
    takeTrim("execution.request_id", a.requestId);
    takeTrim("execution.task_id", a.taskId);
    // The schedule kind and its details are overridden separately. With the argument "once" and a
    // snapshot of mode "interval" and interval_minutes 15, the timer becomes an interval timer
    // with everyMinutes 15 and passes CheckSchedule.
    takeLower("schedule.mode", a.scheduleType);
    // The current value is passed as the default, so a snapshot without the member keeps the
    // argument. This is why the cadence arguments must be read before the snapshot is applied.
    a.everyMinutes = INT_Timer_JsonTextInt(s, "schedule.interval_minutes", a.everyMinutes);
    // Normalised before the test, so a snapshot date that yields nothing leaves the argument's
    // run_at in place.
    const std::string runAt = TT_NormalizeDateTime(INT_Timer_JsonTextValue(s, "schedule.run_at"));
    if (!runAt.empty())
        a.runAt = runAt;
    take("schedule.daily_time", a.dailyTime);
    takeLower("schedule.weekdays", a.weekdays);
    a.hourStart = INT_Timer_JsonTextInt(s, "schedule.hour_start", a.hourStart);
    a.hourEnd = INT_Timer_JsonTextInt(s, "schedule.hour_end", a.hourEnd);
}

// Reduces the trading words to their known values instead of refusing unknown ones. It reads
// enabled and executionLive, so both must be set before the call.
void NormaliseTrading(int32_t doc, SetArgs& a) {
    // execution_live only fills a blank mode: with execution_mode "paper" and execution_live=1 the
    // mode stays "paper". Any word other than "live" also ends as "paper".
    if (a.executionMode.empty())
        a.executionMode = a.executionLive != 0 ? "live" : "paper";
    if (a.executionMode != "live")
        a.executionMode = "paper";
    if (a.decisionMode != "advisor")
        a.decisionMode = "auto";
    // A blank startup mode and an unknown one end differently: blank gives "open_only" unless the
    // job type is "frontdoor_cycle", whereas an unrecognised word gives "arm_auto".
    if (a.startupMode.empty())
        a.startupMode =
            Lower(Trim(INT_Timer_ArgText(doc, "job_type", ""))) == "frontdoor_cycle" ? "arm_auto" : "open_only";
    if (a.startupMode != "open_only" && a.startupMode != "run_once")
        a.startupMode = "arm_auto";
    // Derived last because it depends on the settled startup mode. An enabled "frontdoor_cycle"
    // job with no startup mode gets "arm_auto" and so "scheduled"; the same job disabled gets
    // "stopped".
    if (a.tradeState.empty())
        a.tradeState = a.enabled == 0 ? "stopped" : (a.startupMode == "arm_auto" ? "scheduled" : "idle");
}

// "" when the timeout is blank or a plain whole number (its value in `out`), else the failure message.
std::string ReadTimeout(int32_t doc, const char* name, int32_t& out) {
    // The digits test comes before the conversion because the leading-number reader alone could
    // accept text with a tail. "90" gives 90, while "-5" and "1.5" are refused and leave 0.
    const std::string text = Trim(At(doc, name));
    out = 0;
    if (text.empty())
        return std::string();
    if (TT_IsDigits(text) == 0)
        return std::string(name) + " must be integer >= 0.";
    out = INT_Timer_LeadingInt(text);
    return std::string();
}

// Returns an empty text when the schedule is usable. The parsed hour and minute are discarded,
// since only the verdict matters here, and details that belong to other schedule kinds are not
// checked.
std::string CheckSchedule(SetArgs& a) {
    int32_t h = 0, m = 0;
    if (a.scheduleType == "once")
        return a.runAt.empty() ? "schedule_type=once requires valid run_at." : "";
    if (a.scheduleType == "interval")
        return a.everyMinutes < 1 ? "schedule_type=interval requires every_minutes >= 1." : "";
    if (a.scheduleType == "daily")
        return TT_ParseTimeOfDay(a.dailyTime, h, m) == 0 ? "schedule_type=daily requires daily_time HH:MM." : "";
    if (a.scheduleType == "weekly")
        return (TT_ParseTimeOfDay(a.dailyTime, h, m) == 0 || a.weekdays.empty())
                   ? "schedule_type=weekly requires daily_time and weekdays."
                   : "";
    if (a.scheduleType == "hourly_window") {
        // A missing or non-positive cadence becomes hourly here, whereas an interval timer is
        // refused for it. This write is why the arguments are taken by non-const reference.
        if (a.everyMinutes < 1)
            a.everyMinutes = 60;
        // Equal hours are accepted, so 9 to 9 passes. A window across midnight, such as 22 to 6,
        // is refused.
        return a.hourEnd < a.hourStart ? "hour_end must be >= hour_start." : "";
    }
    return "Unknown schedule_type.";
}

// The caller owns the returned document; 0 means none could be created. Blank values are written
// too, so the members do not depend on which arguments were given.
int32_t BuildRecord(const SetArgs& a, const std::string& id, const std::string& nextRun, const std::string& now) {
    const int32_t r = W_JSON_ParseString(L"{}");
    if (r <= 0)
        return 0;
    auto text = [r](const char* k, const std::string& v) { INT_Timer_SetText(r, k, v); };
    auto num = [r](const char* k, double v) { INT_Timer_SetNumber(r, k, v); };
    text("id", id);
    text("timer_name", a.timerName);
    text("prompt", a.prompt);
    text("schedule_type", a.scheduleType);
    text("run_at", a.runAt);
    num("every_minutes", a.everyMinutes);
    text("daily_time", a.dailyTime);
    text("weekdays", a.weekdays);
    num("hour_start", a.hourStart);
    num("hour_end", a.hourEnd);
    text("model", a.model);
    text("model_secondary", a.modelSecondary);
    text("job_type", a.jobType);
    text("frontdoor_ingress", a.frontdoorIngress);
    text("mode", a.mode);
    text("exchange", a.exchange);
    num("execute", a.execute);
    num("min_confidence", a.minConfidence);
    num("execution_live", a.executionLive);
    text("decision_mode", a.decisionMode);
    text("execution_mode", a.executionMode);
    text("startup_mode", a.startupMode);
    text("session_id", a.sessionId);
    text("trade_state", a.tradeState);
    text("active_timer_id", a.activeTimerId);
    text("request_id", a.requestId);
    text("task_id", a.taskId);
    text("venue_key", a.venueKey);
    text("pair", a.pair);
    text("timeframe", a.timeframe);
    text("pair_mode", a.pairMode);
    text("pair_override", a.pairOverride);
    text("pair_whitelist", a.pairWhitelist);
    num("risk_pct", a.riskPct);
    num("max_drawdown_pct", a.maxDrawdownPct);
    num("leverage", a.leverage);
    text("ui_state_snapshot", a.snapshot);
    text("iq_tools", a.iqTools);
    text("iq_exec_mode", a.iqExecMode);
    text("iq_guard_profile", a.guardProfile);
    text("betterprompt_preset_key", a.presetKey);
    text("betterprompt_manual_template", a.manualTemplate);
    num("use_direct_lm", a.useDirect);
    num("use_tools", a.useTools);
    num("wait_sync", a.waitSync);
    num("wait_timeout_seconds", a.waitTimeout);
    num("soft_timeout_seconds", a.softTimeout);
    num("delay_until_free", a.delayUntilFree);
    num("allow_model_reschedule", a.allowReschedule);
    // Member names come from the option tables, so an option renamed there also changes its name
    // in stored records.
    for (int32_t i = 0; i < 8; ++i)
        num(kTimerIntOptions[i].name, a.intOptions[i]);
    for (int32_t i = 0; i < 4; ++i)
        text(kTimerWordOptions[i].name, a.words[i]);
    num("enabled", a.enabled);
    text("persistence", a.persistence);
    text("next_run", nextRun);
    // Run history starts blank and the counter at zero; the creation and update stamps share one
    // time, the same one the first run was computed from.
    text("last_run", "");
    text("last_result_key", "");
    text("last_error", "");
    text("status", "scheduled");
    text("created_at", now);
    text("updated_at", now);
    num("run_count", 0);
    text("due_bucket", "");
    return r;
}

// Steps 3 to 20: every check that can refuse the call; "" with the code when all passed.
std::string ReadAndCheck(int32_t doc, SetArgs& a, std::string& code) {
    // Set before any check, so a filled code does not signal failure; the caller must test the
    // returned message.
    code = "INVALID_PARAM";
    ReadTexts(doc, a);
    INT_Timer_ReadCadenceArgs(doc, a.everyMinutes, a.hourStart, a.hourEnd);
    if (!Trim(a.snapshot).empty())
        ReconcileSnapshot(a);
    // Out-of-range hours are replaced, not refused, and this happens after the snapshot so its
    // hours are covered too. With hour_start 18 and hour_end 24 the end becomes 16, and an
    // hourly_window timer then fails because 16 is below 18.
    if (a.hourStart < 0 || a.hourStart > 23)
        a.hourStart = 8;
    if (a.hourEnd < 0 || a.hourEnd > 23)
        a.hourEnd = 16;
    // These flags come from the arguments alone; ReconcileSnapshot does not touch them.
    a.enabled = BoolAt(doc, "enabled", 1);
    a.useDirect = BoolAt(doc, "use_direct_lm", 1);
    a.useTools = BoolAt(doc, "use_tools", 1);
    a.waitSync = BoolAt(doc, "wait_sync", 1);
    a.delayUntilFree = BoolAt(doc, "delay_until_free", 0);
    a.allowReschedule = BoolAt(doc, "allow_model_reschedule", 0);
    a.executeNow = BoolAt(doc, "execute_now", 0);
    MCP_Log(kLogInfo, "[FM_SetTimer] T_ExecuteNow=" + std::to_string(a.executeNow));
    a.executionLive = INT_Timer_ArgBool(doc, "execution_live", 0);
    NormaliseTrading(doc, a);
    // The inner read supplies the default, so a value found in another accepted place counts when
    // the direct one is absent.
    a.execute = BoolAt(doc, "execute", INT_Timer_ArgBool(doc, "execute", 0));
    std::string conf = At(doc, "min_confidence");
    if (Trim(conf).empty())
        conf = INT_Timer_ArgText(doc, "min_confidence", "0");
    a.minConfidence = INT_Timer_LeadingNumber(conf);
    a.riskPct = INT_Timer_LeadingNumber(INT_Timer_ArgText(doc, "risk_pct", "0"));
    a.maxDrawdownPct = INT_Timer_LeadingNumber(INT_Timer_ArgText(doc, "max_drawdown_pct", "0"));
    a.leverage = INT_Timer_LeadingNumber(INT_Timer_ArgText(doc, "leverage", "0"));
    // Only a blank ingress is filled, and only for this job type; a value the caller gave is kept
    // as written.
    if (Lower(Trim(a.frontdoorIngress)).empty() && Lower(Trim(a.jobType)) == "frontdoor_cycle")
        a.frontdoorIngress = "structured";
    // Must follow NormaliseTrading, so that a blank mode receives the final "live" or "paper"
    // rather than the raw argument.
    if (Trim(a.mode).empty())
        a.mode = a.executionMode;
    // The second timeout is read only if the first passed, so the message names the first one that
    // failed.
    std::string message = ReadTimeout(doc, "wait_timeout_seconds", a.waitTimeout);
    if (message.empty())
        message = ReadTimeout(doc, "soft_timeout_seconds", a.softTimeout);
    if (!message.empty())
        return message;
    if (INT_Timer_ReadIntOptions(doc, a.intOptions, message) == 0)
        return message;
    for (int32_t i = 0; i < 4; ++i) {
        if (INT_Timer_ReadWordOption(doc, kTimerWordOptions[i], a.words[i], message) == 0)
            return message;
    }
    // The empty word is tested on its own, so its refusal does not depend on how the list search
    // treats an empty text.
    if (TT_ListContains(a.iqExecMode, kTimerExecModeOption.list) == 0 || a.iqExecMode.empty())
        return kTimerExecModeOption.message;
    // Any other word, including a misspelt one, leaves the timer permanent.
    if (Lower(Trim(At(doc, "persistence"))) == "temp") {
        a.persistence = "temp";
        a.persistent = 0;
    }
    // Runs last because the snapshot and the hour corrections can both change the fields it
    // judges.
    message = CheckSchedule(a);
    return message;
}

// Runs TestPrompt on the same request and adds its outcome; a failing test never fails SetTimer.
void ExecuteNow(int32_t doc, int32_t answer) {
    // Passes on the caller's request, not the SetArgs, so snapshot overrides and defaults settled
    // for the record are not handed to this run.
    MCP_Log(kLogInfo, "[FM_SetTimer] T_ExecuteNow=1, about to call FM_Timer_TestPrompt - THIS MAY BLOCK!");
    // Owns the result until the function returns; the plain handle taken from it is only borrowed.
    const JsonDoc run(FM_Timer_TestPrompt(doc));
    const int32_t result = run.get();
    if (!run) {
        INT_Timer_SetText(answer, "execute_now_status", "failed");
        INT_Timer_SetText(answer, "immediate_error", "Immediate execution returned no payload.");
        return;
    }
    const std::wstring resultText = W_JSON_ToString(result, 0, 0);
    W_JSON_SetRawJsonByPath(answer, L"immediate_result", resultText);
    // The plain text is added beside the full result only when it is not blank, so readers must
    // allow for its absence.
    const std::wstring text = W_JSON_GetStringByPath(result, L"content[0].text");
    if (!Trim(HTP_WideToUtf8(text)).empty())
        W_JSON_SetStringByPath(answer, L"immediate_result_text", text);
    // An outcome the normaliser cannot classify is reported as "completed"; any other status
    // passes through unchanged.
    const std::string status = IQResult_NormalizeStatus(HTP_WideToUtf8(resultText));
    INT_Timer_SetText(answer, "execute_now_status", status == "unknown" ? "completed" : status);
}

}  // namespace

int32_t FM_Timer_SetTimer(int32_t doc) {
    MCP_Log(kLogInfo, "[FM_SetTimer] === ENTRY ===");
    SetArgs a;
    // "query" is consulted only when "prompt" is blank, so a request carrying both uses the
    // prompt.
    a.prompt = At(doc, "prompt");
    if (Trim(a.prompt).empty())
        a.prompt = At(doc, "query");
    if (Trim(a.prompt).empty()) {
        MCP_Log(kLogError, "[FM_SetTimer] Missing prompt parameter");
        return INT_Timer_Fail(kTool, "MISSING_PARAM", "Required parameter 'prompt' (or 'query') is missing.");
    }
    MCP_Log(kLogInfo, "[FM_SetTimer] Prompt ok, len=" + std::to_string(a.prompt.size()));
    std::string code;
    const std::string message = ReadAndCheck(doc, a, code);
    if (!message.empty())
        return INT_Timer_Fail(kTool, code, message);
    // Read once and reused for the next run and the record's stamps, so they agree with each
    // other.
    const std::string now = TT_NowText();
    const std::string nextRun = TT_ComputeNextRun(a.scheduleType, a.runAt, a.everyMinutes, a.dailyTime, a.weekdays,
                                                  a.hourStart, a.hourEnd, now, "");
    if (Trim(nextRun).empty())
        return INT_Timer_Fail(kTool, "SCHEDULE_ERROR", "Could not compute next_run.");
    // Must precede the executor check. With use_tools off, leftover tool names are dropped and
    // cannot count as an executor; with use_direct_lm off and use_tools on, an empty iq_tools list
    // is refused as well.
    if (a.useTools == 0)
        a.iqTools.clear();
    if (a.useDirect == 0 && !(a.useTools != 0 && !a.iqTools.empty()))
        return INT_Timer_Fail(kTool, "INVALID_PARAM",
                              "Select at least one executor: use_direct_lm=true and/or use_tools=true with iq_tools.");
    std::string id;
    std::string saveError;
    int32_t saved = 0;
    {
        TimerStoreLockScope lock;  // the new id stays free until this timer holds it
        id = TT_NewFreeTimerId();
        // Built inside the lock because the record carries the id just chosen. It is freed at the
        // end of the block, after the save.
        const JsonDoc record(BuildRecord(a, id, nextRun, now));
        saved = TT_SaveTimer(id, record.get(), a.persistent, saveError);
    }
    if (saved == 0)
        return INT_Timer_Fail(kTool, "STORE_FAILED", saveError.empty() ? "Timer persistence failed." : saveError);
    const int32_t answer = W_JSON_ParseString(L"{}");
    INT_Timer_SetText(answer, "status", "scheduled");
    INT_Timer_SetText(answer, "timer_id", id);
    INT_Timer_SetText(answer, "next_run", nextRun);
    INT_Timer_SetText(answer, "schedule_type", a.scheduleType);
    INT_Timer_SetText(answer, "persistence", a.persistence);
    INT_Timer_SetText(answer, "iq_guard_profile", a.guardProfile);
    INT_Timer_SetNumber(answer, "execute_now", a.executeNow);
    INT_Timer_SetNumber(answer, "soft_timeout_seconds", a.softTimeout);
    INT_Timer_SetNumber(answer, "delay_until_free", a.delayUntilFree);
    // A preset that ExecuteNow overwrites, so the member is present whether or not an immediate
    // run was asked for.
    INT_Timer_SetText(answer, "execute_now_status", "skipped");
    MCP_Log(kLogInfo, "[FM_SetTimer] execute_now_status=skipped, T_ExecuteNow=" + std::to_string(a.executeNow));
    // The timer is already stored and the lock released, so a slow run does not hold up other
    // users of the store.
    if (a.executeNow != 0)
        ExecuteNow(doc, answer);
    MCP_Log(kLogInfo, "[FM_SetTimer] About to return response");
    // This call frees the answer, so anything to be added must be set before it.
    const int32_t response = INT_Timer_CompleteWithDoc(answer);
    MCP_Log(kLogInfo, "[FM_SetTimer] === EXIT ===");
    return response;
}

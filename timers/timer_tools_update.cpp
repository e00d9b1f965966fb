// TimerTools::UpdateTimer: loads a stored timer, changes only the fields the request names, recomputes next_run and
// saves it. The load and the save run under one hold of the store lock, so a concurrent update or runner cannot
// slip a change in between and have it overwritten.
#include "timers/timer_tools.h"

#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/iq/iq_exec_guard.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "timers/timer_internal.h"
#include "timers/timer_ops.h"
#include "timers/timer_recovery.h"
#include "timers/timer_schedule.h"
#include "timers/timer_store.h"
#include "timers/timer_tools_internal.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tools_list.h"

using plain::Lower;
using plain::Trim;

namespace {

const char kTool[] = "TimerTools::UpdateTimer";
constexpr size_t kMaxTemplateChars = 4096;

// Gives "" for a missing member as well as an empty one. Where that difference matters, Present
// has to be asked first.
std::string At(int32_t doc, const std::string& name) {
    return INT_Timer_ReadTextAt(doc, ToolArgs::Path(name), "");
}

bool Present(int32_t doc, const std::string& name) {
    return ToolArgs(doc).Has(name);
}

// Falls back to the wider lookup of INT_Timer_ArgText when the direct member is blank.
std::string AtOrAny(int32_t doc, const std::string& name) {
    const std::string v = At(doc, name);
    return Trim(v).empty() ? INT_Timer_ArgText(doc, name, "") : v;
}

// Texts written only when the request gives a non-empty value.
void ApplyTexts(int32_t doc, int32_t r) {
    // An empty value means "leave the stored field alone", so no field written through put can be
    // emptied this way.
    auto put = [r](const char* k, const std::string& v) {
        if (!v.empty())
            INT_Timer_SetText(r, k, v);
    };
    std::string prompt = At(doc, "prompt");
    if (Trim(prompt).empty())
        prompt = At(doc, "query");
    put("prompt", Trim(prompt).empty() ? "" : prompt);
    put("timer_name", At(doc, "timer_name"));
    put("schedule_type", Lower(Trim(At(doc, "schedule_type"))));
    put("run_at", TT_NormalizeDateTime(At(doc, "run_at")));  // an invalid date-time leaves run_at unchanged
    // Only daily_time and weekdays are stored as text; the other three are stored as numbers, so
    // "15" for every_minutes is written as 15. A blank value keeps the stored one.
    for (const char* name : {"every_minutes", "daily_time", "weekdays", "hour_start", "hour_end"}) {
        const std::string v = At(doc, name);
        if (Trim(v).empty())
            continue;
        if (std::string(name) == "daily_time")
            INT_Timer_SetText(r, name, v);
        else if (std::string(name) == "weekdays")
            INT_Timer_SetText(r, name, Lower(Trim(v)));
        else
            INT_Timer_SetNumber(r, name, INT_Timer_LeadingNumber(v));
    }
    put("model", At(doc, "model"));
    std::string secondary = At(doc, "model_secondary");
    if (Trim(secondary).empty())
        secondary = At(doc, "model2");
    put("model_secondary", secondary);
    for (const char* name : {"job_type", "frontdoor_ingress", "mode", "exchange"})
        put(name, AtOrAny(doc, name));
}

// Trading texts, written trimmed (and the four words lower-cased) without SetTimer's normalisations.
void ApplyTradingTexts(int32_t doc, int32_t r) {
    for (const char* name : {"decision_mode", "execution_mode", "startup_mode", "session_id", "trade_state",
                             "active_timer_id", "request_id", "task_id"}) {
        // The blank test comes after trimming, so a value of spaces leaves the stored field
        // unchanged.
        std::string v = Trim(AtOrAny(doc, name));
        const std::string n = name;
        if (n == "decision_mode" || n == "execution_mode" || n == "startup_mode" || n == "trade_state")
            v = Lower(v);
        if (!v.empty())
            INT_Timer_SetText(r, name, v);
    }
}

// Members applied only when present among the arguments; "" when all pass, else the failure message.
std::string ApplyPresent(int32_t doc, int32_t r) {
    // The value from INT_Timer_ArgBool serves as the default for the Flag reader, so the two ways
    // of reading the argument back each other up.
    if (Present(doc, "execute"))
        INT_Timer_SetNumber(r, "execute", ToolArgs(doc).Flag("execute", INT_Timer_ArgBool(doc, "execute", 0) != 0));
    if (Present(doc, "min_confidence")) {
        std::string v = At(doc, "min_confidence");
        if (Trim(v).empty())
            v = INT_Timer_ArgText(doc, "min_confidence", "0");
        INT_Timer_SetNumber(r, "min_confidence", INT_Timer_LeadingNumber(v));
    }
    ApplyTradingTexts(doc, r);
    struct Flag {
        const char* name;
        int32_t def;
    };
    // The defaults here serve only as the reader's fallback for a flag that is present. A flag the
    // request does not name keeps its stored value.
    for (const Flag& f : {Flag{"use_direct_lm", 1}, Flag{"use_tools", 1}, Flag{"wait_sync", 1}}) {
        if (Present(doc, f.name))
            INT_Timer_SetNumber(r, f.name, ToolArgs(doc).Flag(f.name, f.def != 0));
    }
    for (const char* name : {"wait_timeout_seconds", "soft_timeout_seconds"}) {
        if (!Present(doc, name))
            continue;
        // TestPrompt accepts a blank limit as 0, but here the text goes to the digit test without
        // that exception.
        const std::string v = Trim(At(doc, name));
        if (TT_IsDigits(v) == 0)
            return std::string(name) + " must be integer >= 0.";
        INT_Timer_SetNumber(r, name, INT_Timer_LeadingInt(v));
    }
    for (const Flag& f : {Flag{"delay_until_free", 0}, Flag{"allow_model_reschedule", 0}}) {
        if (Present(doc, f.name))
            INT_Timer_SetNumber(r, f.name, ToolArgs(doc).Flag(f.name, f.def != 0));
    }
    // A present but blank value does empty the stored list, unlike the texts above. Update then
    // refuses the change if the direct model is switched off as well.
    if (Present(doc, "iq_tools"))
        INT_Timer_SetText(r, "iq_tools", INT_Timer_NoSpaces(Lower(Trim(At(doc, "iq_tools")))));
    if (Present(doc, "iq_exec_mode")) {
        const std::string mode = Lower(Trim(At(doc, "iq_exec_mode")));
        if (mode.empty() || TT_ListContains(mode, kTimerExecModeOption.list) == 0)
            return kTimerExecModeOption.message;
        INT_Timer_SetText(r, "iq_exec_mode", mode);
    }
    // Either name triggers the change, and iq_guard_profile wins when both carry text.
    if (Present(doc, "iq_guard_profile") || Present(doc, "scheduler_guard_profile")) {
        std::string guard = At(doc, "iq_guard_profile");
        if (Trim(guard).empty())
            guard = At(doc, "scheduler_guard_profile");
        INT_Timer_SetText(r, "iq_guard_profile", IQGuard_NormalizeProfile(guard));
    }
    if (Present(doc, "betterprompt_preset_key"))
        INT_Timer_SetText(r, "betterprompt_preset_key",
                          IQBP_NormalizeKey(INT_Timer_ArgText(doc, "betterprompt_preset_key", "")));
    if (Present(doc, "betterprompt_manual_template"))
        INT_Timer_SetText(
            r, "betterprompt_manual_template",
            INT_Timer_CutChars(INT_Timer_ArgText(doc, "betterprompt_manual_template", ""), kMaxTemplateChars));
    std::string message;
    // A value outside the range is refused with a message, not replaced by the default as
    // NormaliseForRun does in TestPrompt. The first bad option ends the whole update.
    for (const TimerIntOption& o : kTimerIntOptions) {
        if (!Present(doc, o.name))
            continue;
        int32_t value = 0;
        if (TT_ReadBoundedInt(doc, ToolArgs::Path(o.name), o.defaultValue, o.minimum, o.maximum, value, message,
                              o.name) == 0)
            return message;
        INT_Timer_SetNumber(r, o.name, value);
    }
    for (const TimerWordOption& o : kTimerWordOptions) {
        if (!Present(doc, o.name))
            continue;
        std::string word;
        if (INT_Timer_ReadWordOption(doc, o, word, message) == 0)
            return message;
        INT_Timer_SetText(r, o.name, word);
    }
    if (Present(doc, "enabled"))
        INT_Timer_SetNumber(r, "enabled", ToolArgs(doc).Flag("enabled", true));
    return std::string();
}

// Applies the request to the loaded record, then checks the outcome as a whole, and saves last.
// Each refusal returns before TT_SaveTimer, so a half-applied record is dropped and the stored
// timer stays as it was.
int32_t Update(int32_t doc, const std::string& id, int32_t record, int32_t persistent) {
    ApplyTexts(doc, record);
    const std::string message = ApplyPresent(doc, record);
    if (!message.empty())
        return INT_Timer_Fail(kTool, "INVALID_PARAM", message);
    const std::string persistence = Lower(Trim(At(doc, "persistence")));
    if (!persistence.empty()) {
        // Only "temp" makes the timer temporary; other non-blank text, even a misspelt word, makes
        // it permanent. Without the argument, the persistence found at load is kept.
        persistent = persistence == "temp" ? 0 : 1;
        INT_Timer_SetText(record, "persistence", persistent == 0 ? "temp" : "permanent");
    }
    // Read from the merged record, not from the request, because a change can clash with a stored
    // field. If the timer already has use_direct_lm 0, a request that only empties iq_tools is
    // refused.
    const bool useDirect = INT_IO_ReadJsonBoolByPath(record, "use_direct_lm", 1) != 0;
    const bool useTools = INT_IO_ReadJsonBoolByPath(record, "use_tools", 1) != 0;
    if (!useDirect && !(useTools && !Trim(INT_Timer_TextAt(record, "iq_tools")).empty()))
        return INT_Timer_Fail(kTool, "INVALID_PARAM",
                              "use_direct_lm=0 requires use_tools=1 with a non-empty iq_tools list.");
    const std::string now = TT_NowText();
    // Computed on every update, even one that touches no schedule field, and only after the new
    // schedule fields are in the record. A blank result means no next run could be found, and the
    // update is refused.
    const std::string next = TT_ComputeRecordNextRun(record, now, INT_Timer_TextAt(record, "last_run"));
    if (Trim(next).empty())
        return INT_Timer_Fail(kTool, "SCHEDULE_ERROR", "Updated schedule invalid.");
    INT_Timer_SetText(record, "next_run", next);
    // The same moment is used for updated_at and for computing next_run, so the two cannot
    // disagree.
    INT_Timer_SetText(record, "updated_at", now);
    std::string saveError;
    if (TT_SaveTimer(id, record, persistent, saveError) == 0)
        return INT_Timer_Fail(kTool, "STORE_FAILED", saveError);
    // No JsonDoc holds this handle; it is passed on to INT_Timer_CompleteWithDoc below.
    const int32_t answer = W_JSON_ParseString(L"{}");
    INT_Timer_SetText(answer, "status", "updated");
    INT_Timer_SetText(answer, "timer_id", id);
    INT_Timer_SetText(answer, "next_run", next);
    return INT_Timer_CompleteWithDoc(answer);
}

}  // namespace

int32_t FM_Timer_UpdateTimer(int32_t doc) {
    // Checked before the lock is taken, so a request without an id never holds up other users of
    // the store.
    const std::string id = INT_Timer_ArgTimerId(doc);
    if (id.empty())
        return INT_Timer_Fail(kTool, "MISSING_PARAM", "timer_id is required.");
    // Held until the function returns, which covers the load, the whole of Update and the save. It
    // is declared before record, so the document is let go first and the lock last.
    TimerStoreLockScope lock;
    int32_t loaded = 0;
    // TT_LoadTimer reports here how the timer is stored. Update passes it back on saving, so an
    // update that does not mention persistence does not change it.
    int32_t persistent = 1;
    std::string text;
    if (TT_LoadTimer(id, loaded, persistent, text) == 0)
        return INT_Timer_Fail(kTool, "NOT_FOUND", "Timer not found: " + id);
    // Takes charge of the loaded document, so it is let go on every return path. Update only
    // borrows the handle and must not keep or free it.
    const JsonDoc record(loaded);
    return Update(doc, id, record.get(), persistent);
}

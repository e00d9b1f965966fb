// The timer record's member tables, its normalisation, the store keys and the identifiers of the timer store.
#include "timers/timer_record.h"

#include <windows.h>

#include <cstdio>

#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "timers/timer_internal.h"
#include "timers/timer_schedule.h"
#include "timers/timer_store.h"
#include "tools/registry/tool_io_args.h"
#include "tools/system/memory_internal.h"
#include "tools/system/memory_store.h"

using plain::Trim;

namespace {

// Text members in stored order.
const char* const kTextMembers[] = {
    "id",
    "timer_name",
    "prompt",
    "query",
    "tool",
    "schedule_type",
    "run_at",
    "daily_time",
    "weekdays",
    "model",
    "model_secondary",
    "job_type",
    "frontdoor_ingress",
    "decision_mode",
    "execution_mode",
    "startup_mode",
    "session_id",
    "trade_state",
    "active_timer_id",
    "request_id",
    "task_id",
    "mode",
    "exchange",
    "venue_key",
    "pair",
    "timeframe",
    "pair_mode",
    "pair_override",
    "pair_whitelist",
    "ui_state_snapshot",
    "system_prompt",
    "iq_tools",
    "iq_exec_mode",
    "iq_guard_profile",
    "scheduler_guard_profile",
    "betterprompt_preset_key",
    "betterprompt_manual_template",
    "mv_mode",
    "val_validation_type",
    "ens_merge_strategy",
    "deb_conclusion_type",
    "persistence",
    "status",
    "created_at",
    "updated_at",
    "next_run",
    "due_bucket",
    "last_run",
    "last_started",
    "last_result_key",
    "last_error",
    "pause_reason",
    "adaptive_schedule_source",
    "recovery_action",
};

struct Member {
    const char* name;
    int32_t defaultValue;
    bool isFlag;
};

// Number and flag members after the texts, in stored order.
const Member kOtherMembers[] = {
    {"every_minutes", 0, false},
    {"hour_start", 0, false},
    {"hour_end", 0, false},
    {"cot_max_steps", 8, false},
    {"self_iterations", 2, false},
    {"self_quality_threshold", 8, false},
    {"mv_vote_count", 5, false},
    {"val_max_attempts", 3, false},
    {"cross_max_rounds", 1, false},
    {"ens_aspect_count", 3, false},
    {"deb_rounds", 3, false},
    {"min_confidence", 0, false},
    {"enabled", 1, true},
    {"execute", 0, true},
    {"execution_live", 0, true},
    {"use_direct_lm", 1, true},
    {"use_tools", 1, true},
    {"wait_sync", 1, true},
    {"wait_timeout_seconds", 0, false},
    {"soft_timeout_seconds", 0, false},
    {"delay_until_free", 0, false},
    {"allow_model_reschedule", 0, true},
    {"run_count", 0, false},
};

std::string Pad(int64_t value, int width) {
    char buf[24];
    std::snprintf(buf, sizeof(buf), "%0*lld", width, static_cast<long long>(value));
    return buf;
}

// The id of the moment `now` with its millisecond count raised by `later`.
std::string IdAt(const char* prefix, const TimerLocalTime& now, int64_t later) {
    const int64_t msOfDay =
        static_cast<int64_t>(now.hour) * 3600000 + now.minute * 60000LL + now.second * 1000LL + now.millisecond;
    return std::string(prefix) + Pad(now.year, 4) + Pad(now.month, 2) + Pad(now.day, 2) + Pad(now.hour, 2) +
           Pad(now.minute, 2) + "_" + Pad(msOfDay + later, 8);
}

std::string NewId(const char* prefix) {
    TimerLocalTime now;
    TT_LocalNow(now);
    return IdAt(prefix, now, 0);
}

}  // namespace

// Members of the source outside the tables are dropped; a number given as text is read as its leading number and
// rounded (halves to even); a flag takes its default for any value the tolerant boolean reader does not know.
int32_t TT_NormalizeTimerRecord(int32_t source) {
    const int32_t doc = W_JSON_ParseString(L"{}");
    if (doc <= 0)
        return 0;
    for (const char* name : kTextMembers)
        INT_Timer_SetText(doc, name, INT_Timer_TextAt(source, name));
    for (const Member& m : kOtherMembers) {
        if (m.isFlag) {
            INT_Timer_SetNumber(doc, m.name, INT_IO_ReadJsonBoolByPath(source, m.name, m.defaultValue) != 0 ? 1 : 0);
            continue;
        }
        // A missing or blank member takes its default (the number getter would report a missing path as "0").
        std::string text;
        INT_IO_ReadJsonAsText(source, m.name, text, 1);
        const int32_t value = Trim(text).empty() ? m.defaultValue : INT_Timer_LeadingInt(text);
        INT_Timer_SetNumber(doc, m.name, value);
    }
    return doc;
}

std::string TT_JobKey(const std::string& timerId) {
    return "Timer::Job::" + Trim(timerId);
}

std::string TT_ResumeKey(const std::string& token) {
    return "Timer::Resume::" + Trim(token);
}

std::string TT_NewTimerId() {
    return NewId("TMR_");
}

// Ids are the creation millisecond, so two timers set within one millisecond would share one: the count is
// carried on past every id a stored timer already holds. Only unique while the caller keeps the store lock until
// the new timer is saved.
std::string TT_NewFreeTimerId() {
    TimerLocalTime now;
    TT_LocalNow(now);
    for (int64_t later = 0;; ++later) {
        std::string id = IdAt("TMR_", now, later);
        if (TT_TimerExists(id) == 0)
            return id;
    }
}

std::string TT_NewResumeToken() {
    return NewId("RSM_");
}

std::string TT_JobFilePath(const std::string& timerId) {
    return HTP_WideToUtf8(MCP_MemoryGetFolder() + INT_Memory_FileNameOfKey(TT_JobKey(timerId)));
}

// Never fails: a recall that finds nothing falls back to testing for the permanent file.
int32_t TT_TimerExists(const std::string& timerId) {
    const std::string id = Trim(timerId);
    if (id.empty())
        return 0;
    int32_t found = 0;
    int32_t isTemp = 0;
    std::string kind;
    const std::string value = MCP_MemoryRecallEx(TT_JobKey(id), found, isTemp, kind);
    if (found != 0 && !Trim(value).empty())
        return 1;
    if (MCP_MemoryGetFolder().empty())
        return 0;
    const DWORD attributes = GetFileAttributesW(HTP_Utf8ToWide(TT_JobFilePath(id)).c_str());
    return (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ? 1 : 0;
}

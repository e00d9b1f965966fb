// IQ timer jobs. The handler runs on the connection thread of its "tools/call" and keeps no state between calls
// apart from the last id it handed out (guarded by g_idLock); the memory store guards itself.
//
// An id is made of the tick count and the time of day, so two jobs made within one clock tick would get the same
// id and the second would silently replace the first. The id's tick part is therefore moved on until the id is
// neither the one handed out last nor the key of a stored job.
#include "ai/iq/iq_set_timer.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_strategy_frame.h"
#include "ai/iq/iq_strategy_routing.h"
#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_tasks.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "tools/registry/outcome.h"
#include "tools/system/memory_store.h"

namespace {

constexpr char kToolName[] = "IQTools::SetTimer";
constexpr char kKeyPrefix[] = "Alert::Job::";
constexpr int32_t kDefaultHourStart = 8;
constexpr int32_t kDefaultHourEnd = 16;
constexpr int32_t kWindowDefaultMinutes = 60;
constexpr int32_t kMaxIdTries = 1000;  // distinct ids tried before a clash is accepted

std::atomic<IQTimerTickFn> g_tick{nullptr};
std::mutex g_idLock;  // guards g_lastId
std::string g_lastId;

struct TimerArgs {
    std::string query;
    std::string scheduleType;
    std::string runAt;
    std::string dailyTime;
    std::string weekdays;
    std::string timerName;
    std::string model;
    int32_t everyMinutes = 0;
    int32_t hourStart = kDefaultHourStart;
    int32_t hourEnd = kDefaultHourEnd;
    bool enabled = true;
    bool permanent = true;
};

uint32_t Tick() {
    const IQTimerTickFn fn = g_tick.load();
    return fn != nullptr ? fn() : GetTickCount();
}

std::string FormatId(uint32_t tick, int32_t msOfDay) {
    char text[48];
    std::snprintf(text, sizeof(text), "IQT_%X_%06d", static_cast<unsigned>(tick), static_cast<int>(msOfDay));
    return text;
}

// A new id whose job key holds nothing yet.
std::string NewUniqueId() {
    std::lock_guard<std::mutex> lock(g_idLock);
    uint32_t tick = Tick();
    const int32_t ms = IQ_MsOfDayNow();
    std::string id = FormatId(tick, ms);
    for (int32_t i = 0; i < kMaxIdTries && (id == g_lastId || MCP_MemoryKeyExists(kKeyPrefix + id) != 0); ++i) {
        id = FormatId(++tick, ms);
    }
    g_lastId = id;
    return id;
}

int32_t HourOr(int32_t hour, int32_t fallback) {
    return hour < 0 || hour > 23 ? fallback : hour;
}

TimerArgs ReadArgs(int32_t doc) {
    TimerArgs a;
    a.query = plain::Trim(IQ_GetQueryArg(doc));
    a.scheduleType = plain::Lower(IQ_StrategyArg(doc, "schedule_type"));
    if (a.scheduleType.empty()) {
        a.scheduleType = "once";
    }
    a.runAt = IQ_StrategyArg(doc, "run_at");
    a.dailyTime = IQ_StrategyArg(doc, "daily_time");
    a.weekdays = IQ_StrategyArg(doc, "weekdays");
    a.timerName = IQ_StrategyArg(doc, "timer_name");
    if (a.timerName.empty()) {
        a.timerName = "IQ Timer";
    }
    a.model = IQ_StrategyArg(doc, "model");
    a.everyMinutes = IQ_NumericArg(IQ_StrategyArg(doc, "every_minutes"));
    a.hourStart = HourOr(IQ_NumericArg(IQ_StrategyArg(doc, "hour_start")), kDefaultHourStart);
    a.hourEnd = HourOr(IQ_NumericArg(IQ_StrategyArg(doc, "hour_end")), kDefaultHourEnd);
    a.enabled = IQ_BoolWord(IQ_StrategyArg(doc, "enabled"), true);
    a.permanent = plain::Lower(IQ_StrategyArg(doc, "persistence")) != "temp";
    return a;
}

// The refusal message of an invalid schedule, "" when it is valid; sets the final every_minutes.
std::string Validate(TimerArgs& a) {
    const std::string& type = a.scheduleType;
    if (type == "once") {
        return a.runAt.empty() ? "schedule_type=once requires 'run_at' (e.g. 2026-02-09 14:30)." : "";
    }
    if (type == "interval") {
        return a.everyMinutes < 1 ? "schedule_type=interval requires every_minutes >= 1." : "";
    }
    if (type == "daily") {
        return a.dailyTime.empty() ? "schedule_type=daily requires 'daily_time' (HH:MM)." : "";
    }
    if (type == "weekly") {
        return a.dailyTime.empty() || a.weekdays.empty() ? "schedule_type=weekly requires 'daily_time' and 'weekdays'."
                                                         : "";
    }
    if (type == "hourly_window") {
        if (a.hourEnd < a.hourStart) {
            return "hour_end must be >= hour_start for hourly_window.";
        }
        if (a.everyMinutes <= 0) {
            a.everyMinutes = kWindowDefaultMinutes;
        }
        return "";
    }
    return "Unknown schedule_type. Use once|interval|daily|weekly|hourly_window.";
}

void SetNumber(int32_t doc, const std::string& key, int32_t value) {
    W_JSON_SetNumberByPathUtf8(doc, key, std::to_string(value));
}

// The compact job record; "" when no document could be made.
std::string JobText(const TimerArgs& a, const std::string& id, const std::string& description) {
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    if (!doc) {
        return std::string();
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "id", id);
    W_JSON_SetStringByPathUtf8(doc.get(), "timer_name", a.timerName);
    W_JSON_SetStringByPathUtf8(doc.get(), "tool", kToolName);
    W_JSON_SetStringByPathUtf8(doc.get(), "query", a.query);
    W_JSON_SetStringByPathUtf8(doc.get(), "model", a.model);
    W_JSON_SetStringByPathUtf8(doc.get(), "schedule_type", a.scheduleType);
    W_JSON_SetStringByPathUtf8(doc.get(), "run_at", a.runAt);
    SetNumber(doc.get(), "every_minutes", a.everyMinutes);
    W_JSON_SetStringByPathUtf8(doc.get(), "daily_time", a.dailyTime);
    W_JSON_SetStringByPathUtf8(doc.get(), "weekdays", a.weekdays);
    SetNumber(doc.get(), "hour_start", a.hourStart);
    SetNumber(doc.get(), "hour_end", a.hourEnd);
    SetNumber(doc.get(), "enabled", a.enabled ? 1 : 0);
    SetNumber(doc.get(), "persistence", a.permanent ? 1 : 0);
    W_JSON_SetStringByPathUtf8(doc.get(), "status", "scheduled");
    W_JSON_SetStringByPathUtf8(doc.get(), "next_run_preview", description);
    W_JSON_SetStringByPathUtf8(doc.get(), "created_at", IQ_TimestampNow());
    W_JSON_SetStringByPathUtf8(doc.get(), "last_run", "");
    W_JSON_SetStringByPathUtf8(doc.get(), "last_result_key", "");
    const std::string text = IQ_JsonDocText(doc.get());
    return text;
}

std::string ReplyText(const TimerArgs& a, const std::string& id, const std::string& description) {
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    if (!doc) {
        return std::string();
    }
    W_JSON_SetStringByPathUtf8(doc.get(), "status", "scheduled");
    W_JSON_SetStringByPathUtf8(doc.get(), "timer_id", id);
    W_JSON_SetStringByPathUtf8(doc.get(), "memory_key", kKeyPrefix + id);
    W_JSON_SetStringByPathUtf8(doc.get(), "schedule_type", a.scheduleType);
    W_JSON_SetStringByPathUtf8(doc.get(), "next_run_preview", description);
    SetNumber(doc.get(), "enabled", a.enabled ? 1 : 0);
    SetNumber(doc.get(), "persistence", a.permanent ? 1 : 0);
    W_JSON_SetStringByPathUtf8(doc.get(), "note",
                               "Stored successfully. Scheduler runtime execution layer can consume Alert::Job::* "
                               "entries.");
    const std::string text = IQ_JsonDocText(doc.get());
    return text;
}

std::string TwoDigits(int32_t n) {
    return (n >= 0 && n < 10 ? "0" : "") + std::to_string(n);
}

std::string OrText(const std::string& text, const char* fallback) {
    return plain::Trim(text).empty() ? std::string(fallback) : text;
}

}  // namespace

void INT_IQ_SetTimerTickForTests(IQTimerTickFn fn) {
    g_tick.store(fn);
}

bool IQ_BoolWord(const std::string& text, bool defaultValue) {
    const std::string t = plain::Lower(plain::Trim(text));
    for (const char* yes : {"1", "true", "yes", "on", "enabled"}) {
        if (t == yes) {
            return true;
        }
    }
    for (const char* no : {"0", "false", "no", "off", "disabled"}) {
        if (t == no) {
            return false;
        }
    }
    return defaultValue;
}

std::string IQ_NewIQTimerId() {
    return FormatId(Tick(), IQ_MsOfDayNow());
}

std::string IQ_DescribeIQSchedule(const std::string& scheduleType,
                                  const std::string& runAt,
                                  int32_t everyMinutes,
                                  const std::string& dailyTime,
                                  const std::string& weekdays,
                                  int32_t hourStart,
                                  int32_t hourEnd) {
    const std::string type = plain::Lower(plain::Trim(scheduleType));
    if (type == "once") {
        return plain::Trim(runAt).empty() ? "once (run_at missing)" : "once at " + runAt;
    }
    if (type == "interval") {
        return "every " + std::to_string(everyMinutes <= 0 ? 1 : everyMinutes) + " minute(s)";
    }
    if (type == "daily") {
        return "daily at " + OrText(dailyTime, "HH:MM");
    }
    if (type == "weekly") {
        return "weekly [" + OrText(weekdays, "mon..sun") + "] at " + OrText(dailyTime, "HH:MM");
    }
    if (type == "hourly_window") {
        return "hourly every " + std::to_string(everyMinutes <= 0 ? kWindowDefaultMinutes : everyMinutes) +
               " minute(s) between " + TwoDigits(hourStart) + ":00 and " + TwoDigits(hourEnd) + ":00";
    }
    return "unknown schedule";
}

int32_t FM_IQ_SetTimer(int32_t requestDoc) {
    TimerArgs a = ReadArgs(requestDoc);
    if (a.query.empty()) {
        return MCP_IO_FailedResponse(kToolName, "MISSING_PARAM",
                                     "Required prompt text is missing. Use query/prompt/text/message/input.");
    }
    const std::string refusal = Validate(a);
    if (!refusal.empty()) {
        return MCP_IO_FailedResponse(kToolName, "INVALID_PARAM", refusal);
    }
    const std::string id = NewUniqueId();
    const std::string key = kKeyPrefix + id;
    const std::string description =
        IQ_DescribeIQSchedule(a.scheduleType, a.runAt, a.everyMinutes, a.dailyTime, a.weekdays, a.hourStart, a.hourEnd);
    const std::string job = JobText(a, id, description);
    if (job.empty()) {
        return MCP_IO_FailedResponse(kToolName, "JSON_ERROR", "Failed to create timer JSON object.");
    }
    if (MCP_MemoryStore(key, HTP_Utf8ToWide(job), a.permanent ? 1 : 0, 0, -1) == 0) {
        return MCP_IO_FailedResponse(kToolName, "STORE_FAILED", "Failed to persist timer job in memory.");
    }
    const std::string reply = ReplyText(a, id, description);
    if (reply.empty()) {
        return MCP_IO_FailedResponse(kToolName, "JSON_ERROR", "Failed to create response JSON.");
    }
    return MCP_IO_CompletedResponseW(HTP_Utf8ToWide(reply));
}

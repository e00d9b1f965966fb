// The console's timer as the timer tools report it. The tools answer with JSON, often wrapped as text in
// "content[0].text"; the readers take a value from the first of their paths that holds a non-blank string.
//
// A timer result reaches the wallet or the venue at most once: only the newest result of the console's own timer is
// applied, its key is remembered, and a key that names another timer or is not newer than the one applied last is
// passed over. Which way it is applied (advisor, paper or live) is decided by the effective form state alone; the
// poll never raises live.
//
// State: the run state and the settings of the console (kt_run_once.h, kt_settings.h), window thread only. The
// local-time seam is set by tests before any call.
#include "trading/console/kt_timer_results.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "core/log.h"
#include "core/plain_text.h"
#include "json/getters.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "json/store.h"
#include "json/text.h"
#include "timers/timer_schedule.h"
#include "timers/timer_tools.h"
#include "tools/system/memory_store.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_live_apply.h"
#include "trading/console/kt_paper_apply.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_run_once.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/tw_controls.h"

namespace {

constexpr char kResultKeyPrefix[] = "Timer::Result::";
void (*g_localTime)(SYSTEMTIME&) = nullptr;  // set by tests before use

void RealLocalTime(SYSTEMTIME& now) {
    GetLocalTime(&now);
}

void LocalNow(SYSTEMTIME& now) {
    now = SYSTEMTIME{};
    (g_localTime != nullptr ? g_localTime : &RealLocalTime)(now);
}

JsonDoc Parse(const std::string& text) {
    const std::string t = plain::TrimWhite(text);
    return JsonDoc(t.empty() ? 0 : W_JSON_ParseStringUtf8(t));
}

// The string at the path as stored; "" for a node of another type or none.
std::string StringAt(const JsonDoc& doc, const std::string& path) {
    if (!doc || W_JSON_GetTypeByPathUtf8(doc.get(), path) != kJsonTypeString) {
        return std::string();
    }
    return W_JSON_GetStringByPathUtf8(doc.get(), path);
}

// The first value along the paths that is non-blank, as stored.
std::string FirstOf(const JsonDoc& doc, std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
        std::string value = StringAt(doc, path);
        if (!plain::TrimWhite(value).empty()) {
            return value;
        }
    }
    return std::string();
}

// The JSON object that a tool carried as text in "content[0].text".
JsonDoc InnerDoc(const JsonDoc& outer) {
    const std::string text = plain::TrimWhite(StringAt(outer, "content[0].text"));
    if (text.empty() || text[0] != '{') {
        return JsonDoc();
    }
    return Parse(text);
}

// The answer's value, else the value of the JSON it carries in its content text.
std::string OuterThenInner(const std::string& answer,
                           std::initializer_list<const char*> outerPaths,
                           std::initializer_list<const char*> innerPaths) {
    const JsonDoc doc = Parse(answer);
    std::string value = FirstOf(doc, outerPaths);
    if (value.empty()) {
        value = FirstOf(InnerDoc(doc), innerPaths);
    }
    return plain::TrimWhite(value);
}

// The text after "TIMER:" up to a bar, then the text after "timer_id":" up to the next quote.
std::string FinishTimerId(std::string candidate) {
    size_t at = plain::Upper(candidate).find("TIMER:");
    if (at != std::string::npos) {
        candidate = plain::TrimWhite(candidate.substr(at + 6));
        candidate = candidate.substr(0, candidate.find('|'));
    }
    const std::string marker = "\"TIMER_ID\":\"";
    at = plain::Upper(candidate).find(marker);
    if (at != std::string::npos) {
        candidate = candidate.substr(at + marker.size());
        candidate = candidate.substr(0, candidate.find('"'));
    }
    return plain::TrimWhite(candidate);
}

void AddPart(std::string& line, const char* label, const std::string& value) {
    if (value.empty()) {
        return;
    }
    std::string name = label;
    if (line.empty()) {
        name[0] = static_cast<char>(toupper(static_cast<unsigned char>(name[0])));
    } else {
        line += " | ";
    }
    line += name + "=" + value;
}

struct TimerItem {
    std::string id, name, session;
    double enabled = 0;
};

// The items of the tools' timer list, disabled ones included; an item without id is left out.
std::vector<TimerItem> ListTimers() {
    std::vector<TimerItem> items;
    const JsonDoc doc = Parse(INT_KT_UnwrapTimerAnswer(MCP_Timer_ListTimers("{\"include_disabled\":1}")));
    if (!doc || W_JSON_GetTypeByPathUtf8(doc.get(), "timers") != kJsonTypeArray) {
        return items;
    }
    const int32_t n = W_JSON_ArrayGetLength(doc.get(), L"timers");
    for (int32_t i = 0; i < n; ++i) {
        const std::string at = "timers[" + std::to_string(i) + "].";
        TimerItem item;
        item.id = plain::TrimWhite(StringAt(doc, at + "id"));
        item.name = plain::TrimWhite(StringAt(doc, at + "timer_name"));
        item.session = plain::TrimWhite(StringAt(doc, at + "session_id"));
        item.enabled = INT_KT_JsonNumberAt(doc.get(), at + "enabled", 0);
        if (!item.id.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

bool SameSession(const TimerItem& item, const std::string& session) {
    return !session.empty() && plain::Lower(item.session) == plain::Lower(session);
}

// An enabled timer over a disabled one; among equals the greatest id.
template <class Match>
std::string ChooseTimer(const std::vector<TimerItem>& items, Match matches) {
    const TimerItem* taken = nullptr;
    for (const TimerItem& item : items) {
        if (!matches(item)) {
            continue;
        }
        if (taken == nullptr || item.enabled > taken->enabled ||
            (item.enabled == taken->enabled && plain::Upper(item.id) > plain::Upper(taken->id))) {
            taken = &item;
        }
    }
    return taken != nullptr ? taken->id : std::string();
}

template <class Match>
int32_t ClearMatching(Match matches) {
    int32_t count = 0;
    for (const TimerItem& item : ListTimers()) {
        if (matches(item) && INT_KT_ClearTimerById(item.id)) {
            ++count;
        }
    }
    return count;
}

auto ByName(const std::string& key) {
    return [key](const TimerItem& item) { return INT_KT_TimerNameKey(item.name) == key; };
}

// The session's timers; with a name key, only those of that name.
auto BySession(const std::string& session, const std::string& nameKey) {
    return [session, nameKey](const TimerItem& item) {
        return SameSession(item, session) && (nameKey.empty() || INT_KT_TimerNameKey(item.name) == nameKey);
    };
}

// A detail is the tools' record of a timer; a refusal (an unknown id) is none.
std::string GetTimerDetail(const std::string& id) {
    if (id.empty()) {
        return std::string();
    }
    const std::string answer = MCP_Timer_GetTimer("{\"timer_id\":\"" + W_JSON_EscapeStringUtf8(id) + "\"}");
    const std::string status = plain::Upper(plain::Trim(StringAt(Parse(answer), "status")));
    return status == "FAILED" || status == "ERROR" ? std::string() : plain::TrimWhite(answer);
}

// The timer id and the stamp of a result key "Timer::Result::<id>::<stamp>"; both "" for another key.
void SplitResultKey(const std::string& key, std::string& timerId, std::string& stamp) {
    timerId.clear();
    stamp.clear();
    const size_t last = key.rfind("::");
    if (!plain::StartsWith(key, kResultKeyPrefix) || last == std::string::npos || last < sizeof kResultKeyPrefix - 1) {
        return;
    }
    timerId = key.substr(sizeof kResultKeyPrefix - 1, last - (sizeof kResultKeyPrefix - 1));
    stamp = key.substr(last + 2);
}

// A key of the console's timer that is newer than the one applied last.
bool IsNewResultOfOurTimer(const std::string& key) {
    const KT_AutoRunStateRec& state = KT_AutoRunState();
    if (key == state.last_applied_result_key) {
        return false;
    }
    std::string timerId, stamp, lastTimerId, lastStamp;
    SplitResultKey(key, timerId, stamp);
    const std::string current = plain::Trim(KT_Settings().current_timer_id);
    if (!timerId.empty() && !current.empty() && timerId != current) {
        plain::Log(kLogWarn, "INT_KT_ApplyTimerResult: result " + key + " is not of the console's timer " + current);
        return false;
    }
    SplitResultKey(state.last_applied_result_key, lastTimerId, lastStamp);
    if (!timerId.empty() && timerId == lastTimerId && stamp <= lastStamp) {
        plain::Log(kLogDebug, "INT_KT_ApplyTimerResult: result " + key + " is older than the one applied");
        return false;
    }
    return true;
}

// The response text, emptied when it is only the structured carrier of a trade result.
std::string ShownResponse(const std::string& value) {
    std::string response = INT_KT_ExtractResponseText(value);
    std::string trade = INT_KT_ExtractTradeResult(response);
    if (trade.empty()) {
        trade = INT_KT_ExtractTradeResult(value);
    }
    const bool hasTrade = !trade.empty() || plain::Upper(value).find("TRADE_RESULT") != std::string::npos;
    return hasTrade && INT_KT_IsStructuredText(response) ? std::string() : response;
}

}  // namespace

// The effective form state decides advisor, paper or live; the timer's answer is never asked.
void INT_KT_ApplyScheduledDecision(HWND window, const std::string& value, const std::string& response) {
    KT_FormState form;
    if (!INT_KT_BuildEffectiveFormState(window, form) || !INT_KT_IsAutoDecision(form)) {
        INT_KT_AppendResult(window, "[Advisor] Scheduled decision received; execution skipped.");
        return;
    }
    if (form.live != 0) {
        INT_KT_LiveApplyTradeFromResult(window, value, response);
        return;
    }
    KT_RunIds run;
    run.session_id = plain::Trim(form.session_id);
    run.active_timer_id = plain::Trim(KT_Settings().current_timer_id);
    run.request_id = plain::Trim(form.request_id);
    INT_KT_PaperApplyTradeFromResult(window, value, response, run);
}

bool INT_KT_IsStructuredText(const std::string& text) {
    const std::string trimmed = plain::TrimWhite(text);
    const std::string upper = plain::Upper(text);
    return !trimmed.empty() &&
           (upper.find("RESPONSE_RAW") != std::string::npos || upper.find("FLOW_MODE") != std::string::npos ||
            text.find("\\\"") != std::string::npos || trimmed[0] == '{');
}

std::string INT_KT_UnwrapTimerAnswer(const std::string& answer) {
    const JsonDoc doc = Parse(answer);
    const std::string inner = plain::TrimWhite(StringAt(doc, "content[0].text"));
    return !inner.empty() && inner[0] == '{' && Parse(inner) ? inner : answer;
}

std::string INT_KT_ExtractResponseText(const std::string& answer) {
    return FirstOf(Parse(answer),
                   {"result.final_text", "result.pipeline_final_text", "response_text", "result.response_text",
                    "response", "result.response", "result.executions[0].response", "result.executions[0].response_raw",
                    "content[0].text", "result", "message"});
}

std::string INT_KT_ExtractImmediateResultText(const std::string& answer) {
    std::string carrier = StringAt(Parse(answer), "content[0].text");
    if (plain::TrimWhite(carrier).empty()) {
        carrier = answer;
    }
    return plain::TrimWhite(
        FirstOf(Parse(carrier), {"immediate_result_text", "immediate_result.result_text",
                                 "immediate_result.result.final_text", "immediate_result.result.pipeline_final_text",
                                 "immediate_result.result", "immediate_result.content[0].text"}));
}

std::string INT_KT_ExtractImmediateError(const std::string& answer) {
    if (plain::TrimWhite(answer).empty()) {
        return std::string();
    }
    if (!Parse(answer)) {
        return plain::TrimWhite(answer);
    }
    return OuterThenInner(answer, {"error", "immediate_error"}, {"error", "immediate_error"});
}

std::string INT_KT_ExtractTimerId(const std::string& answer) {
    const JsonDoc doc = Parse(answer);
    std::string candidate = FirstOf(doc, {"result.timer_id", "timer_id", "result.timer.id", "content[0].text"});
    const std::string trimmed = plain::TrimWhite(candidate);
    if (!trimmed.empty() && trimmed[0] == '{') {
        const std::string inner = FirstOf(Parse(trimmed), {"timer_id", "result.timer_id"});
        if (!inner.empty()) {
            candidate = inner;
        }
    }
    return FinishTimerId(candidate);
}

std::string INT_KT_ExtractNextRun(const std::string& answer) {
    return OuterThenInner(
        answer, {"timer.next_run", "result.timer.next_run", "result.next_run", "next_run", "timers[0].next_run"},
        {"timer.next_run", "result.timer.next_run", "next_run", "timers[0].next_run"});
}

std::string INT_KT_ExtractLastResultKey(const std::string& answer) {
    return OuterThenInner(
        answer,
        {"timer.last_result_key", "result.timer.last_result_key", "result.last_result_key", "last_result_key",
         "timers[0].last_result_key"},
        {"timer.last_result_key", "result.timer.last_result_key", "last_result_key", "timers[0].last_result_key"});
}

std::string INT_KT_TimerStatusSummary(const std::string& answer) {
    const JsonDoc doc = Parse(answer);
    auto read = [](const JsonDoc& d, std::initializer_list<const char*> paths) {
        return plain::TrimWhite(FirstOf(d, paths));
    };
    std::string status = read(doc, {"status"});
    std::string content = read(doc, {"content[0].text", "message"});
    std::string error = read(doc, {"error", "immediate_error"});
    std::string id = read(doc, {"result.timer_id", "timer_id"});
    std::string next, schedule, persist, execute;
    const JsonDoc inner = content.find('{') != std::string::npos ? Parse(content) : JsonDoc();
    if (inner) {
        if (id.empty()) {
            id = read(inner, {"timer_id"});
        }
        next = read(inner, {"next_run"});
        if (status.empty()) {
            status = read(inner, {"status"});
        }
        schedule = read(inner, {"schedule_type"});
        persist = read(inner, {"persistence"});
        execute = read(inner, {"execute_now_status", "execute_now"});
        if (error.empty()) {
            error = read(inner, {"error", "immediate_error"});
        }
    }
    std::string line = id.empty() ? std::string() : "Timer: " + id;
    AddPart(line, "status", status);
    AddPart(line, "next", next);
    AddPart(line, "schedule", schedule);
    AddPart(line, "persist", persist);
    AddPart(line, "error", error);
    AddPart(line, "execute_now", execute);
    return line.empty() ? content : line;
}

std::string INT_KT_TimerNameKey(const std::string& name) {
    std::string key;
    for (char c : plain::Upper(plain::TrimWhite(name))) {
        if (c != ' ' && c != '\t') {
            key.push_back(c);
        }
    }
    return key;
}

std::string INT_KT_FindTimerByName(const std::string& name) {
    const std::string key = INT_KT_TimerNameKey(name);
    return key.empty() ? std::string() : ChooseTimer(ListTimers(), ByName(key));
}

std::string INT_KT_FindTimerBySession(const std::string& sessionId, const std::string& name) {
    const std::string session = plain::TrimWhite(sessionId);
    return session.empty() ? std::string() : ChooseTimer(ListTimers(), BySession(session, INT_KT_TimerNameKey(name)));
}

int32_t INT_KT_ClearTimersByName(const std::string& name) {
    const std::string key = INT_KT_TimerNameKey(name);
    return key.empty() ? 0 : ClearMatching(ByName(key));
}

int32_t INT_KT_ClearTimersBySession(const std::string& sessionId) {
    const std::string session = plain::TrimWhite(sessionId);
    return session.empty() ? 0 : ClearMatching(BySession(session, std::string()));
}

bool INT_KT_ClearTimerById(const std::string& timerId) {
    const std::string answer =
        MCP_Timer_ClearTimer("{\"timer_id\":\"" + W_JSON_EscapeStringUtf8(plain::Trim(timerId)) + "\"}");
    return plain::Upper(plain::Trim(StringAt(Parse(INT_KT_UnwrapTimerAnswer(answer)), "status"))) == "CLEARED";
}

std::string INT_KT_TimerNameOrDefault(HWND window) {
    const std::string name = plain::Trim(KT_GetCtlText(window, kKtTimerNameBoxId));
    return name.empty() ? INT_KT_VenueToolPrefix() : name;
}

// The console's timer in order of preference: the active id, the current id, a search by session, then by name. A
// search result is remembered in both ids so that later polls ask for it directly.
std::string INT_KT_FetchTimerDetail(HWND window) {
    KT_AutoRunStateRec& state = KT_AutoRunState();
    if (KT_StartAutoPending().busy != 0 || state.detail_fetch_busy != 0) {
        return plain::TrimWhite(state.cached_timer_detail);
    }
    state.detail_fetch_busy = 1;
    KT_ConsoleSettings& s = KT_Settings();
    std::string detail = GetTimerDetail(plain::Trim(s.active_timer_id));
    if (detail.empty()) {
        detail = GetTimerDetail(plain::Trim(s.current_timer_id));
    }
    const std::string name = INT_KT_TimerNameOrDefault(window);
    auto found = [&s](const std::string& id) {
        if (!id.empty()) {
            s.active_timer_id = id;
            s.current_timer_id = id;
        }
        return GetTimerDetail(id);
    };
    if (detail.empty() && !plain::Trim(s.session_id).empty()) {
        detail = found(INT_KT_FindTimerBySession(s.session_id, name));
    }
    if (detail.empty()) {
        detail = found(INT_KT_FindTimerByName(name));
    }
    INT_KT_CacheTimerDetail(detail);
    state.detail_fetch_busy = 0;
    return detail;
}

void INT_KT_CacheTimerDetail(const std::string& text) {
    const std::string t = plain::TrimWhite(text);
    if (!t.empty()) {
        KT_AutoRunState().cached_timer_detail = t;
    }
}

// A key whose memory entry is missing or empty is not marked as applied, so the next poll tries it again.
void INT_KT_ApplyTimerResult(HWND window, const std::string& detail) {
    if (window == nullptr || plain::TrimWhite(detail).empty()) {
        return;
    }
    const std::string key = INT_KT_ExtractLastResultKey(detail);
    if (key.empty() || !IsNewResultOfOurTimer(key)) {
        return;
    }
    int32_t found = 0, isTemp = 0;
    std::string type;
    const std::string value = MCP_MemoryRecallEx(key, found, isTemp, type);
    if (found == 0 || plain::TrimWhite(value).empty()) {
        return;
    }
    const std::string response = ShownResponse(value);
    if (!plain::TrimWhite(response).empty()) {
        INT_KT_AppendResult(window, "[Auto run] " + INT_KT_NowText() + " " + response);
    }
    INT_KT_ApplyPairSelection(window, value, response);
    KT_AutoRunState().last_applied_result_key = key;  // before applying: a nested poll must not apply it again
    INT_KT_ApplyScheduledDecision(window, value, response);
    INT_KT_LearningStartAuto(window);
}

void INT_KT_PollActiveTimer(HWND window) {
    if (window == nullptr) {
        return;
    }
    const std::string detail = INT_KT_FetchTimerDetail(window);
    if (!plain::TrimWhite(detail).empty()) {
        KT_ConsoleSettings& s = KT_Settings();
        if (plain::Trim(s.current_timer_id).empty()) {
            s.current_timer_id = INT_KT_ExtractTimerId(detail);
        }
        INT_KT_ApplyTimerResult(window, detail);
    }
    INT_KT_ShowNextRunStatus(window);
}

void INT_KT_ShowNextRunStatus(HWND window) {
    if (window == nullptr || GetDlgItem(window, kKtNextRunLabelId) == nullptr) {
        return;
    }
    const bool pending = KT_StartAutoPending().busy != 0;
    std::string detail;
    if (pending) {
        detail = plain::TrimWhite(KT_AutoRunState().cached_timer_detail);
        if (detail.empty()) {
            KT_SetCtlText(window, kKtNextRunLabelId, "Next KI: arming...");
            return;
        }
    } else {
        detail = INT_KT_FetchTimerDetail(window);
    }
    const std::string next = INT_KT_ExtractNextRun(detail);
    std::string label;
    if (!next.empty()) {
        label = INT_KT_NextRunLabel(INT_KT_SecondsUntil(next));
    } else if (pending) {
        label = "Next KI: arming...";
    } else if (plain::Lower(KT_Settings().auto_status).find("running") != std::string::npos) {
        label = "Next KI: lookup...";
    } else {
        label = "Next KI: idle";
    }
    KT_SetCtlText(window, kKtNextRunLabelId, label);
}

std::string INT_KT_NextRunLabel(int32_t seconds) {
    if (seconds < 0) {
        return "Next KI: due now";
    }
    char text[48];
    snprintf(text, sizeof text, "Next KI in %d:%02d", seconds / 60, seconds % 60);
    return text;
}

int32_t INT_KT_SecondsUntil(const std::string& dateTime) {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (TT_ParseDateTime(dateTime, year, month, day, hour, minute) == 0) {
        return -1;
    }
    SYSTEMTIME now;
    LocalNow(now);
    const int64_t target =
        (static_cast<int64_t>(INT_KT_DayNumber(year, month, day)) - INT_KT_DayNumber(now.wYear, now.wMonth, now.wDay)) *
            86400 +
        hour * 3600 + minute * 60;
    const int64_t seconds = target - (now.wHour * 3600 + now.wMinute * 60 + now.wSecond);
    return static_cast<int32_t>(std::clamp<int64_t>(seconds, -INT_MAX, INT_MAX));
}

int32_t INT_KT_DayNumber(int32_t year, int32_t month, int32_t day) {
    const int32_t a = (14 - month) / 12;
    const int32_t y = year + 4800 - a;
    const int32_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

void INT_KT_SetLocalTimeSource(void (*source)(SYSTEMTIME& now)) {
    g_localTime = source;
}

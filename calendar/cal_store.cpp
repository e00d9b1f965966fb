// Store file and preview JSON of the calendar planner (see cal_store.h). The planner writes and reads its own
// one-line JSON rather than going through the JSON library: the file holds the model's bytes unchanged (no
// character-set conversion, no "\u" escapes), and the reader finds members by their quoted names.
#include "calendar/cal_store.h"

#include "calendar/cal_dates.h"
#include "calendar/cal_schedule.h"
#include "calendar/cal_texts.h"
#include "config/atomic_file.h"
#include "json/text.h"

namespace {

// Replaces CR LF, then lone CR, then lone LF with the two characters "\n".
std::string INT_EscapeLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string INT_Quoted(const std::string& text) {
    return "\"" + CAL_JsonEscape(text) + "\"";
}

std::string INT_Member(const std::string& name, const std::string& rawValue) {
    return "\"" + name + "\":" + rawValue;
}

// Finds `"key":` and skips spaces and tabs after it; npos when the key is absent.
size_t INT_ValueStart(const std::string& json, const std::string& key) {
    const std::string needle = "\"" + key + "\":";
    size_t at = json.find(needle);
    if (at == std::string::npos) {
        return at;
    }
    at += needle.size();
    while (at < json.size() && (json[at] == ' ' || json[at] == '\t')) {
        ++at;
    }
    return at;
}

std::string* INT_TextField(CalendarEvent& e, int32_t k, size_t& width) {
    struct Field {
        std::string CalendarEvent::*member;
        size_t width;
    };
    static const Field kFields[19] = {
        {&CalendarEvent::id, kCalIdWidth},
        {&CalendarEvent::title, kCalTitleWidth},
        {&CalendarEvent::level_hint, kCalShortWidth},
        {&CalendarEvent::rule_kind, kCalShortWidth},
        {&CalendarEvent::anchor_date, kCalShortWidth},
        {&CalendarEvent::start_time, kCalShortWidth},
        {&CalendarEvent::end_time, kCalShortWidth},
        {&CalendarEvent::run_at, kCalRunAtWidth},
        {&CalendarEvent::daily_time, kCalShortWidth},
        {&CalendarEvent::hour_start, kCalShortWidth},
        {&CalendarEvent::hour_end, kCalShortWidth},
        {&CalendarEvent::months, kCalListWidth},
        {&CalendarEvent::month_days, kCalListWidth},
        {&CalendarEvent::weekdays, kCalListWidth},
        {&CalendarEvent::exceptions, kCalRuleTextWidth},
        {&CalendarEvent::blackouts, kCalRuleTextWidth},
        {&CalendarEvent::dependency, kCalListWidth},
        {&CalendarEvent::tags, kCalTagsWidth},
        {&CalendarEvent::notes, kCalNotesWidth},
    };
    width = kFields[k - 1].width;
    return &(e.*kFields[k - 1].member);
}

const char* const kEventJsonNames[19] = {"id",         "title",      "level_hint", "rule_kind",  "anchor_date",
                                         "start_time", "end_time",   "run_at",     "daily_time", "hour_start",
                                         "hour_end",   "months",     "month_days", "weekdays",   "exceptions",
                                         "blackouts",  "dependency", "tags",       "notes"};

}  // namespace

std::string CAL_JsonEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else {
            out += c;
        }
    }
    return INT_EscapeLineBreaks(out);
}

std::string CAL_BoolText(int32_t value) {
    return value != 0 ? "true" : "false";
}

std::string CAL_RecordEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '|') {
            out += "\\p";
        } else {
            out += c;
        }
    }
    return INT_EscapeLineBreaks(out);
}

std::string CAL_RecordUnescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'p') {
            out += '|';
        } else if (next == 'n') {
            out += "\r\n";
        } else {
            out += next;  // covers "\\" and any other escaped character
        }
    }
    return out;
}

std::string CAL_RecordField(const std::string& line, int32_t k) {
    if (k < 1) {
        return std::string();
    }
    size_t start = 0;
    for (int32_t i = 1; i < k; ++i) {
        const size_t bar = line.find('|', start);
        if (bar == std::string::npos) {
            return std::string();
        }
        start = bar + 1;
    }
    const size_t end = line.find('|', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string CAL_EventRecordLine(int32_t n) {
    if (n < 1 || n > CAL_EventCount()) {
        return std::string();
    }
    CalendarEvent& e = *CAL_EventAt(n);
    std::string line;
    for (int32_t k = 1; k <= 19; ++k) {
        size_t width = 0;
        line += CAL_RecordEscape(CAL_Trim(*INT_TextField(e, k, width))) + "|";
    }
    return line + std::to_string(e.enabled) + "|" + std::to_string(e.interval) + "|" + std::to_string(e.count_limit) +
           "|" + std::to_string(e.priority);
}

void CAL_ParseEventRecordLine(const std::string& line, CalendarEvent& event) {
    CAL_ResetEvent(event);
    for (int32_t k = 1; k <= 19; ++k) {
        std::string value = CAL_RecordUnescape(CAL_RecordField(line, k));
        if (k == 3) {
            value = CAL_NormalizeLevel(value);
        } else if (k == 4) {
            value = CAL_NormalizeRuleKind(value);
        }
        size_t width = 0;
        std::string* field = INT_TextField(event, k, width);
        CAL_SetField(*field, value, width);
    }
    event.enabled = CAL_TextInt(CAL_RecordField(line, 20));
    event.interval = CAL_TextInt(CAL_RecordField(line, 21));
    event.count_limit = CAL_TextInt(CAL_RecordField(line, 22));
    event.priority = CAL_TextInt(CAL_RecordField(line, 23));
    if (CAL_Trim(event.id).empty()) {
        CAL_SetField(event.id, CAL_NewEventId(), kCalIdWidth);
    }
    if (CAL_Trim(event.title).empty()) {
        event.title = "Untitled Event";
    }
    if (CAL_Trim(event.anchor_date).empty()) {
        event.anchor_date = CAL_TodayText();
    }
    if (CAL_Trim(event.run_at).empty()) {
        CAL_SetField(event.run_at, CAL_Trim(event.anchor_date) + " " + CAL_Trim(event.start_time), kCalRunAtWidth);
    }
    if (event.interval <= 0) {
        event.interval = 1;
    }
}

std::string CAL_JsonDecodeString(const std::string& text, size_t& position) {
    if (position >= text.size() || text[position] != '"') {
        return std::string();
    }
    std::string out;
    size_t i = position + 1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            position = i + 1;
            return out;
        }
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const char next = text[++i];
        switch (next) {
            case 'n':
                out += "\r\n";
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            default:
                out += next;  // quote, backslash, slash, and the letter of any escape we do not know
                break;
        }
    }
    position = text.size() + 1;
    return out;
}

std::string CAL_JsonGetString(const std::string& json, const std::string& key) {
    size_t at = INT_ValueStart(json, key);
    if (at == std::string::npos || at >= json.size() || json[at] != '"') {
        return std::string();
    }
    return CAL_JsonDecodeString(json, at);
}

int32_t CAL_JsonGetInt(const std::string& json, const std::string& key) {
    const size_t at = INT_ValueStart(json, key);
    if (at == std::string::npos) {
        return 0;
    }
    size_t end = at;
    while (end < json.size() && ((json[end] >= '0' && json[end] <= '9') || json[end] == '-' || json[end] == '+')) {
        ++end;
    }
    return CAL_TextInt(json.substr(at, end - at));
}

std::string CAL_EventJson(int32_t n) {
    if (n < 1 || n > CAL_EventCount()) {
        return "{}";
    }
    CalendarEvent& e = *CAL_EventAt(n);
    std::string json = "{";
    for (int32_t k = 1; k <= 19; ++k) {
        size_t width = 0;
        json += INT_Member(kEventJsonNames[k - 1], INT_Quoted(CAL_Trim(*INT_TextField(e, k, width)))) + ",";
    }
    json += INT_Member("enabled", CAL_BoolText(e.enabled)) + "," + INT_Member("interval", std::to_string(e.interval)) +
            "," + INT_Member("count_limit", std::to_string(e.count_limit)) + "," +
            INT_Member("priority", std::to_string(e.priority));
    return json + "}";
}

std::string CAL_PreviewJson(int32_t n) {
    if (n < 1 || n > CAL_EventCount()) {
        return "{\"schema\":\"CalendarToolsPreviewV1\",\"status\":\"idle\",\"message\":\"No event selected\","
               "\"panel_dock\":\"bottom\",\"panel_sticky\":true}";
    }
    const CalendarViewState& view = CAL_View();
    const std::string level = CAL_NormalizeLevel(view.current_level);
    std::string json = "{";
    json += INT_Member("schema", INT_Quoted("CalendarToolsPreviewV1")) + ",";
    json += INT_Member("status", INT_Quoted("ready")) + ",";
    json += INT_Member("title", INT_Quoted(CAL_DisplayTitle(n))) + ",";
    json += INT_Member("view", INT_Quoted(level)) + ",";
    json += INT_Member("selected_date", INT_Quoted(CAL_Trim(view.selected_date))) + ",";
    json += INT_Member("schedule_text", INT_Quoted(CAL_ScheduleText(n))) + ",";
    json += INT_Member("state_text", INT_Quoted(CAL_StatusText(n))) + ",";
    json += INT_Member("summary_text", INT_Quoted(CAL_EventSummary(n))) + ",";
    json += INT_Member("inspector_text", INT_Quoted(CAL_InspectorText(n))) + ",";
    json += INT_Member("preview_text", INT_Quoted(CAL_PreviewLine(n))) + ",";
    json += INT_Member("panel_title", INT_Quoted("Preview / next run")) + ",";
    json += INT_Member("panel_dock", INT_Quoted("bottom")) + ",";
    json += INT_Member("panel_sticky", "true") + ",";
    json += INT_Member("panel_height_rows", "8") + ",";
    json += INT_Member("time_slot_step_minutes", std::to_string(CAL_SlotStepMinutes(level))) + ",";
    json += INT_Member("time_slot_text", INT_Quoted(CAL_SlotGuideText(level))) + ",";
    json += INT_Member("preview_panel_text", INT_Quoted(CAL_PreviewPanelText(n))) + ",";
    json += INT_Member("event", CAL_EventJson(n));
    return json + "}";
}

std::string CAL_ReadTextFile(const std::string& path) {
    const std::wstring wide = W_JSON_AcpToWString(path);
    std::string bytes;
    if (wide.empty() || UTL_FileExistsW(wide) != 1 || UTL_ReadFileBytesW(wide, bytes) != 1) {
        return std::string();
    }
    return bytes;
}

// The content goes to a temporary file that then takes the store's place, so a failed write never leaves a
// half-written store behind; the file ends where the text ends.
int32_t CAL_WriteTextFile(const std::string& path, const std::string& text) {
    return !path.empty() && UTL_AtomicWriteFile(path, text) == 1 ? 1 : 0;
}

int32_t CAL_SaveStore(const std::string& path) {
    std::string target = CAL_Trim(path);
    if (target.empty()) {
        target = CAL_DefaultStorePath();
    }
    const CalendarViewState& view = CAL_View();
    std::string doc = "{";
    doc += INT_Member("schema", INT_Quoted("CalendarToolsStoreV1")) + ",";
    doc += INT_Member("schema_version", std::to_string(CAL_SchemaVersion())) + ",";
    doc += INT_Member("view_current_level", INT_Quoted(CAL_NormalizeLevel(view.current_level))) + ",";
    doc += INT_Member("view_selected_event_id", INT_Quoted(CAL_Trim(view.selected_event_id))) + ",";
    doc += INT_Member("view_selected_date", INT_Quoted(CAL_Trim(view.selected_date))) + ",";
    doc += INT_Member("store_path", INT_Quoted(target)) + ",";
    doc += INT_Member("event_count", std::to_string(CAL_EventCount())) + ",";
    doc += "\"records\":[";
    for (int32_t n = 1; n <= CAL_EventCount(); ++n) {
        doc += (n > 1 ? "," : "") + INT_Quoted(CAL_EventRecordLine(n));
    }
    doc += "]}";
    if (CAL_WriteTextFile(target, doc) != 1) {
        return 0;
    }
    CalendarViewState& state = CAL_View();
    CAL_SetField(state.store_path, target, kCalStorePathWidth);
    state.dirty = 0;
    CAL_SyncViewState();
    return 1;
}

int32_t CAL_LoadStore(const std::string& path) {
    std::string source = CAL_Trim(path);
    if (source.empty()) {
        source = CAL_DefaultStorePath();
    }
    const std::string json = CAL_ReadTextFile(source);
    if (CAL_Trim(json).empty()) {
        return 0;
    }
    CAL_InitStore();
    CAL_SetSchemaVersion(CAL_JsonGetInt(json, "schema_version"));
    CalendarViewState& view = CAL_View();
    view.current_level = CAL_NormalizeLevel(CAL_JsonGetString(json, "view_current_level"));
    CAL_SetField(view.selected_event_id, CAL_JsonGetString(json, "view_selected_event_id"), kCalIdWidth);
    CAL_SetField(view.selected_date, CAL_JsonGetString(json, "view_selected_date"), kCalShortWidth);
    CAL_SetField(view.store_path, source, kCalStorePathWidth);
    if (CAL_Trim(view.selected_date).empty()) {
        view.selected_date = CAL_TodayText();
    }
    int32_t declared = CAL_JsonGetInt(json, "event_count");
    declared = declared < 0 ? 0 : (declared > CAL_MaxEvents ? CAL_MaxEvents : declared);

    int32_t read = 0;
    const std::string marker = "\"records\":[";
    size_t at = json.find(marker);
    if (at != std::string::npos) {
        at += marker.size();
        while (at < json.size() && json[at] != ']' && read < CAL_MaxEvents) {
            if (json[at] != '"') {
                ++at;
                continue;
            }
            const std::string line = CAL_JsonDecodeString(json, at);
            CAL_ParseEventRecordLine(line, *CAL_EventAt(read + 1));
            CAL_SetEventCount(++read);  // so an id drawn to repair a later record avoids the ones read so far
        }
    }
    CAL_SetEventCount(declared > 0 && declared < read ? declared : read);
    // Slots past the count may hold records read beyond "event_count"; they must read as cleared.
    for (int32_t n = CAL_EventCount() + 1; n <= read; ++n) {
        CAL_ClearSlot(n);
    }
    if (!CAL_Trim(view.selected_event_id).empty()) {
        const int32_t found = CAL_FindEventById(view.selected_event_id);
        if (found != 0) {
            view.selected_index = found;
        }
    }
    if (CAL_FindEventById(view.selected_event_id) == 0 && CAL_EventCount() > 0) {
        CAL_SelectEvent(1);
    }
    view.dirty = 0;
    CAL_SyncViewState();
    return 1;
}

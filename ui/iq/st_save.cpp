// The timer save request. Members keep the order of the TimerTools arguments; the schedule values are sent as the
// texts of their fields, and only the current type's values are filled.
#include "ui/iq/st_save.h"

#include "core/log.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "timers/timer_tools.h"
#include "ui/iq/st_iq_options.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_result.h"
#include "ui/iq/st_run.h"
#include "ui/iq/st_schedule.h"
#include "ui/iq/st_timer_list.h"

namespace {

constexpr const char* kTitle = "IQTools";

std::string INT_Field(HWND page, int32_t id) {
    return plain::Trim(INT_ST_GetCtlText(page, id));
}

std::string INT_OrDefault(HWND page, int32_t id, const char* fallback) {
    const std::string text = INT_ST_GetCtlText(page, id);
    return plain::Trim(text).empty() ? std::string(fallback) : text;
}

void INT_SetScheduleMembers(HWND page, int32_t doc) {
    const std::string type = INT_ST_GetScheduleType(page);
    std::string runAt, every, daily, weekdays, start, end;
    if (type == "once") {
        runAt = INT_ST_NormalizeDateTime(INT_ST_GetCtlText(page, IDC_ST_RUN_AT));
    } else if (type == "interval") {
        every = INT_Field(page, IDC_ST_EVERY_MINUTES);
    } else if (type == "daily") {
        daily = INT_Field(page, IDC_ST_DAILY_TIME);
    } else if (type == "weekly") {
        daily = INT_Field(page, IDC_ST_DAILY_TIME);
        weekdays = INT_ST_GetWeekdays(page);
    } else {
        every = INT_Field(page, IDC_ST_EVERY_MINUTES);
        start = INT_Field(page, IDC_ST_HOUR_START);
        end = INT_Field(page, IDC_ST_HOUR_END);
    }
    W_JSON_SetStringByPathUtf8(doc, "run_at", runAt);
    W_JSON_SetStringByPathUtf8(doc, "every_minutes", every);
    W_JSON_SetStringByPathUtf8(doc, "daily_time", daily);
    W_JSON_SetStringByPathUtf8(doc, "weekdays", weekdays);
    W_JSON_SetStringByPathUtf8(doc, "hour_start", start);
    W_JSON_SetStringByPathUtf8(doc, "hour_end", end);
    W_JSON_SetStringByPathUtf8(doc, "schedule_type", type);
}

}  // namespace

std::string INT_ST_BuildTimerSaveRequest(HWND page, const std::string& timerId) {
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    if (doc.get() <= 0) {
        MCP_Log(1, "INT_ST_BuildTimerSaveRequest: the request document could not be created.");
        return "";
    }
    const std::string prompt = INT_ST_GetCtlText(page, IDC_ST_PROMPT);
    W_JSON_SetStringByPathUtf8(doc.get(), "prompt", prompt);
    W_JSON_SetStringByPathUtf8(doc.get(), "query", prompt);
    W_JSON_SetStringByPathUtf8(doc.get(), "timer_name", INT_ST_GetCtlText(page, IDC_ST_TIMER_NAME));
    INT_ST_SetModelOptionMembers(page, doc.get());
    W_JSON_SetStringByPathUtf8(doc.get(), "enabled", INT_OrDefault(page, IDC_ST_ENABLED, "true"));
    W_JSON_SetStringByPathUtf8(doc.get(), "persistence", INT_OrDefault(page, IDC_ST_PERSIST, "permanent"));
    INT_ST_SetExecOptionMembers(page, doc.get());
    INT_ST_SetIQOptionMembers(page, doc.get(), false);
    INT_ST_StoreVisionKeys(page);
    INT_SetScheduleMembers(page, doc.get());
    const std::string id = plain::Trim(timerId);
    if (!id.empty()) {
        W_JSON_SetStringByPathUtf8(doc.get(), "timer_id", id);
    }
    return HTP_WideToUtf8(W_JSON_ToString(doc.get(), 0, 0));
}

int32_t INT_ST_SaveDialog(HWND page) {
    std::string message;
    if (!INT_ST_ValidateSchedule(page, message)) {
        INT_ST_MessageBox(nullptr, message, "IQTools - Validation", MB_OK | MB_ICONWARNING);
        return 0;
    }
    const std::string timerId = plain::Trim(INT_ST_GetSelectedTimerId(page));
    const bool update = !timerId.empty();
    const std::string request = INT_ST_BuildTimerSaveRequest(page, timerId);
    if (request.empty()) {
        INT_ST_MessageBox(nullptr, "Failed to create request JSON.", kTitle, MB_OK | MB_ICONERROR);
        return 0;
    }
    const std::string reply = update ? MCP_Timer_UpdateTimer(request) : MCP_Timer_SetTimer(request);
    if (INT_ST_ResultIsFailure(update ? "timer_update" : "timer_create", reply)) {
        MCP_Log(1, std::string("[SetTimer GUI] ") + (update ? "TimerTools::UpdateTimer" : "TimerTools::SetTimer") +
                       " failed.");
        INT_ST_MessageBox(nullptr, "Save failed. Check log for details.", kTitle, MB_OK | MB_ICONERROR);
        return 0;
    }
    TimerListRefresh(page);
    INT_ST_MessageBox(nullptr, update ? "IQ task updated successfully." : "IQ task saved successfully.", kTitle,
                      MB_OK | MB_ICONINFORMATION);
    return 1;
}

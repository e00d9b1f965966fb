// The IQTools page's status refresh: the compact layout (schedule and model fields hidden behind their summary
// lines), which IQ controls are usable, the status line, and the enabled states of the page's buttons.
#include <string>

#include "core/plain_text.h"
#include "ui/iq/st_combos.h"
#include "ui/iq/st_history.h"
#include "ui/iq/st_iq_options.h"
#include "ui/iq/st_layout.h"
#include "ui/iq/st_models.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_schedule.h"
#include "ui/iq/st_timer_list.h"

namespace {

constexpr int32_t kDelayUntilFree = 2199;
constexpr int32_t kSoftTimeoutSpin = 2319;

// Hidden in the compact layout; their values stay and are read by every form operation.
const int32_t kCompactHidden[] = {2214,
                                  IDC_ST_SCHEDULE,
                                  2189,
                                  IDC_ST_PROVIDER,
                                  2186,
                                  IDC_ST_MODEL,
                                  2187,
                                  IDC_ST_MODEL2,
                                  2197,
                                  IDC_ST_STT_MODEL,
                                  IDC_ST_VISION_OPENAI,
                                  2207,
                                  IDC_ST_VISION_PROVIDER,
                                  2195,
                                  IDC_ST_VISION_MODEL,
                                  2140,
                                  IDC_ST_RUN_AT,
                                  2141,
                                  IDC_ST_EVERY_MINUTES,
                                  2316,
                                  2142,
                                  IDC_ST_DAILY_TIME,
                                  2143,
                                  2120,
                                  2121,
                                  2122,
                                  2123,
                                  2124,
                                  2125,
                                  2126,
                                  2144,
                                  IDC_ST_HOUR_START,
                                  2317,
                                  2145,
                                  IDC_ST_HOUR_END,
                                  2318};
const int32_t kCompactShown[] = {IDC_ST_REFRESH_MODELS, IDC_ST_SHARED_SCHEDIQ, IDC_ST_SUMMARY_SCHEDULE,
                                 IDC_ST_SUMMARY_MODELS, IDC_ST_SUMMARY_IQ};
// Usable exactly while the IQ tools are active.
const int32_t kToolControls[] = {2131,
                                 2132,
                                 2133,
                                 2134,
                                 2135,
                                 2136,
                                 2137,
                                 2206,
                                 IDC_ST_IQFLOW,
                                 IDC_ST_IQGUARD,
                                 IDC_ST_SOFT_TIMEOUT,
                                 kSoftTimeoutSpin};

struct ToolParams {
    int32_t box;
    int32_t ids[4];
};
const ToolParams kToolParams[] = {{2131, {2160, 2320, 0, 0}},    {2132, {2161, 2321, 2168, 2322}},
                                  {2133, {2162, 2323, 2163, 0}}, {2134, {2164, 2324, 2169, 0}},
                                  {2135, {2165, 2325, 0, 0}},    {2136, {2166, 2326, 2170, 0}},
                                  {2137, {2167, 2327, 2171, 0}}};

int32_t INT_Flag(bool on) {
    return on ? 1 : 0;
}

void INT_ApplyToolStates(HWND window, bool allowed) {
    INT_ST_ShowCtl(window, IDC_ST_USE_TOOLS, INT_Flag(allowed));
    if (!allowed) {
        INT_ST_SetCheck(window, IDC_ST_USE_TOOLS, 0);
    }
    INT_ST_EnableCtl(window, IDC_ST_USE_TOOLS, INT_Flag(allowed));
    const int32_t vision = INT_ST_GetCheck(window, IDC_ST_VISION_OPENAI);
    INT_ST_EnableCtl(window, IDC_ST_VISION_PROVIDER, vision);
    INT_ST_EnableCtl(window, IDC_ST_VISION_MODEL, vision);
}

void INT_ApplyCompactLayout(HWND window) {
    for (int32_t id : kCompactHidden) {
        INT_ST_ShowCtl(window, id, 0);
    }
    for (int32_t id : kCompactShown) {
        INT_ST_ShowCtl(window, id, 1);
    }
    INT_ST_SetCtlText(window, IDC_ST_SUMMARY_SCHEDULE, INT_ST_ScheduleLine(window));
    INT_ST_SetCtlText(window, IDC_ST_SUMMARY_MODELS, INT_ST_ModelsSummary(window));
    INT_ST_SetCtlText(window, IDC_ST_SUMMARY_IQ, INT_ST_IQSummary(window));
}

void INT_ApplyIqControls(HWND window, bool allowed) {
    const bool active = INT_ST_ToolsActive(window) != 0;
    for (int32_t id : kToolControls) {
        INT_ST_EnableCtl(window, id, INT_Flag(active));
    }
    INT_ST_ShowCtl(window, kDelayUntilFree, INT_Flag(allowed));
    if (!allowed) {
        INT_ST_SetCheck(window, kDelayUntilFree, 0);
    }
    INT_ST_EnableCtl(window, kDelayUntilFree,
                     INT_Flag(allowed && (INT_ST_GetCheck(window, IDC_ST_DIRECT_LM) != 0 || active)));
    for (const ToolParams& tool : kToolParams) {
        const int32_t on = INT_Flag(active && INT_ST_GetCheck(window, tool.box) != 0);
        for (int32_t id : tool.ids) {
            if (id != 0) {
                INT_ST_EnableCtl(window, id, on);
            }
        }
    }
}

// The busy texts replace the validation text, the later ones the earlier.
std::string INT_StatusText(HWND window, bool scheduleOk, const std::string& scheduleMessage) {
    std::string iqMessage;
    const bool iqOk = INT_ST_ValidatePromptAndIQ(window, iqMessage);
    std::string text;
    if (scheduleOk) {
        text = "Ready. " + INT_ST_ScheduleSummary(window);
    } else if (iqOk) {
        text = "Immediate test ready. Save blocked: " + scheduleMessage;
    } else {
        text = "Please fix: " + (plain::Trim(iqMessage).empty() ? scheduleMessage : iqMessage);
    }
    if (INT_ST_ModelLoading != 0) {
        const std::string reason = plain::Trim(INT_ST_ModelLoadReason);
        text = "Loading models..." + (reason.empty() ? "" : " (" + reason + ")");
    }
    if (INT_ST_BusyTranscribe != 0) {
        text = "Transcribing audio in background...";
    }
    if (INT_ST_BusyModelRun != 0) {
        text = "Running model in background...";
    }
    if (INT_ST_BusyTimerDelete != 0) {
        text = "Deleting timer in background...";
    }
    return text;
}

void INT_ApplyButtons(HWND window, bool scheduleOk) {
    const bool busy = INT_ST_BusyTranscribe != 0 || INT_ST_BusyModelRun != 0;
    INT_ST_EnableCtl(window, IDC_ST_SAVE, INT_Flag(scheduleOk && !busy));
    const bool deleting = INT_ST_BusyTimerDelete != 0;
    INT_ST_EnableCtl(window, IDC_ST_TIMER_REFRESH, INT_Flag(!deleting));
    INT_ST_EnableCtl(window, IDC_ST_TIMER_DELETE_ALL, INT_Flag(!deleting));
    const bool selected = !deleting && !INT_ST_GetSelectedTimerId(window).empty();
    for (int32_t id : {IDC_ST_TIMER_LOAD, IDC_ST_TIMER_TOGGLE, IDC_ST_TIMER_DELETE}) {
        INT_ST_EnableCtl(window, id, INT_Flag(selected));
    }
    INT_ST_UpdateRunButtons(window);
    const bool key = INT_ST_HasOpenAIKey();
    INT_ST_ShowCtl(window, IDC_ST_TRANSCRIBE, INT_Flag(key));
    INT_ST_EnableCtl(window, IDC_ST_TRANSCRIBE, INT_Flag(key && !busy));
}

}  // namespace

void INT_ST_UpdateStatus(HWND window) {
    const std::string provider = INT_ST_GetProvider(window);
    const bool allowed = provider == "local" || provider == "coingecko";
    INT_ApplyToolStates(window, allowed);
    INT_ApplyCompactLayout(window);
    INT_ApplyIqControls(window, allowed);
    std::string scheduleMessage;
    const bool scheduleOk = INT_ST_ValidateSchedule(window, scheduleMessage);
    INT_ST_SetCtlText(window, IDC_ST_STATUS, INT_StatusText(window, scheduleOk, scheduleMessage));
    INT_ApplyButtons(window, scheduleOk);
    INT_ST_LayoutPage(window);
    INT_ST_ApplyModelLoadState(window);
}

void INT_ST_UpdateRunButtons(HWND window) {
    if (window == nullptr || !IsWindow(window)) {
        return;
    }
    const bool busy = INT_ST_BusyTranscribe != 0 || INT_ST_BusyModelRun != 0;
    std::string message;
    const bool canTest = !plain::Trim(INT_ST_GetCtlText(window, IDC_ST_PROMPT)).empty() &&
                         INT_ST_ValidatePromptAndIQ(window, message) && !busy;
    INT_ST_EnableCtl(window, IDC_ST_TESTNOW, INT_Flag(canTest));
    const bool context = !INT_ST_FollowAnswer().empty() || !INT_ST_FollowResumeToken().empty();
    const bool canFollow = !busy && context && !plain::Trim(INT_ST_GetCtlText(window, IDC_ST_FOLLOWEDIT)).empty();
    INT_ST_EnableCtl(window, IDC_ST_SENDFOLLOW, INT_Flag(canFollow));
}

// The status labels, the running-operations panel and the clock line of the main window. Each refresh writes its
// control only when the text changed. Main window's thread only, except INT_RequestRunningPanelRefresh.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ai/local/provider_names.h"
#include "config/config_loader.h"
#include "core/plain_text.h"
#include "shell/clock.h"
#include "shell/main_window.h"
#include "shell/main_window_internal.h"
#include "shell/reg_filters.h"

namespace {

// Writes `text` to control `id` of the main window when it differs from `cache`.
void INT_SetLabelIfChanged(int32_t id, const std::wstring& text, std::wstring& cache) {
    HWND label = GetDlgItem(INT_MainWindowState().hwnd, id);
    // A missing control leaves the cache untouched, so the same text is still written once the
    // control exists.
    if (label == nullptr || text == cache) {
        return;
    }
    cache = text;
    SendMessageW(label, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// A duration as the panel shows it: "999ms", "1.5s", "1.5m".
std::string INT_DurationText(int32_t ms) {
    // The unit is chosen from the unrounded value, so 59999 ms reads "60.0s" and only 60000 ms
    // turns into "1.0m".
    if (ms < 1000) {
        return std::to_string(ms) + "ms";
    }
    const bool minutes = ms >= 60000;
    // The division yields tenths of the unit, which are rounded and then scaled back: 1549 ms
    // gives 15.49, then 15, then "1.5s"; 90000 ms gives 15, then "1.5m".
    const double value = std::round(ms / (minutes ? 6000.0 : 100.0)) / 10.0;
    char text[32] = {};
    std::snprintf(text, sizeof(text), "%.1f%s", value, minutes ? "m" : "s");
    return text;
}

// Slots of the wanted states, highest request id first, at most `limit` of them.
std::vector<const Halvermoor_OperationSlot*> INT_Newest(const std::vector<Halvermoor_OperationSlot>& slots,
                                                        bool running,
                                                        size_t limit) {
    constexpr int32_t kIdLimit = 999999;
    std::vector<const Halvermoor_OperationSlot*> picked;
    for (const Halvermoor_OperationSlot& slot : slots) {
        // Slots in a state other than running, completed or failed appear in neither list.
        const bool wanted = running ? slot.state == kActivityRunning
                                    : (slot.state == kActivityCompleted || slot.state == kActivityFailed);
        // Ids from 1 to 999998 pass; zero, negative ids and anything from kIdLimit up are left
        // out.
        if (wanted && slot.requestId > 0 && slot.requestId < kIdLimit) {
            // The result points into `slots`, so the caller must keep that vector alive and
            // unchanged while it uses the pointers.
            picked.push_back(&slot);
        }
    }
    // Sorting comes before the cut below; the other way round, the newest requests could be the
    // ones dropped.
    std::sort(picked.begin(), picked.end(), [](const Halvermoor_OperationSlot* a, const Halvermoor_OperationSlot* b) {
        return a->requestId > b->requestId;
    });
    if (picked.size() > limit) {
        picked.resize(limit);
    }
    return picked;
}

// The first `count` characters of a UTF-8 text; a character is never cut in two.
std::string INT_FirstChars(const std::string& utf8, size_t count) {
    // The count is taken on the wide text, not on the UTF-8 bytes. A text that fits comes back
    // with its original bytes; only a longer one is converted back.
    const std::wstring wide = plain::WideReplacing(utf8);
    return wide.size() <= count ? utf8 : plain::Utf8Replacing(wide.substr(0, count));
}

ClockTime INT_FromSystemTime(const SYSTEMTIME& st) {
    return ClockTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

}  // namespace

void INT_UpdateRegPayloadLabel() {
    MainWindowState& st = INT_MainWindowState();
    std::wstring text = INT_RegPayloadStatsText();
    if (text.empty()) {
        text = L"Reg payload: -";
    }
    if (GetDlgItem(st.hwnd, kIdPayloadLabel) != nullptr) {
        INT_SetLabelIfChanged(kIdPayloadLabel, text, st.cachedPayload);
        // The request flag is cleared whether or not the label exists, so a missing control does
        // not leave the request pending.
        st.refresh[1] = 0;
        // The filter button is brought up to date here even when the payload text itself did not
        // change.
        INT_UpdateRegFiltersButton(st.hwnd);
        return;
    }
    st.refresh[1] = 0;
}

// This build has no source of alerts, so the label always reads the same.
void INT_UpdateNextAlertLabel() {
    MainWindowState& st = INT_MainWindowState();
    INT_SetLabelIfChanged(kIdNextAlert, L"Next alert: -", st.cachedNextAlert);
    st.refresh[2] = 0;
}

void INT_UpdateClockLabel() {
    MainWindowState& st = INT_MainWindowState();
    HWND clock = GetDlgItem(st.hwnd, kIdClockLine);
    if (clock == nullptr || st.clockEnabled == 0) {
        return;
    }
    SYSTEMTIME local{};
    SYSTEMTIME utc{};
    GetLocalTime(&local);
    GetSystemTime(&utc);
    ClockSettings settings;
    // The three settings are read again on every call, so a changed option shows at the next clock
    // update. Any nonzero value counts as 1.
    settings.clock24 = MCP_GuiClock24h.load() != 0 ? 1 : 0;
    settings.withSeconds = MCP_GuiClockShowSeconds.load() != 0 ? 1 : 0;
    settings.showUtc = MCP_GuiShowUtc.load() != 0 ? 1 : 0;
    std::string timeText;
    const std::wstring line =
        plain::WidenBytes(INT_BuildClockLine(INT_FromSystemTime(local), INT_FromSystemTime(utc), settings, timeText));
    // An unchanged line ends the update for both labels, so the time label is written only
    // together with a new clock line.
    if (line == st.cachedClock) {
        return;
    }
    INT_SetLabelIfChanged(kIdClockLine, line, st.cachedClock);
    HWND time = GetDlgItem(st.hwnd, kIdTimeLabel);
    if (time != nullptr) {
        const std::wstring wideTime = plain::WidenBytes(timeText);
        SendMessageW(time, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wideTime.c_str()));
    }
}

// Running operations come first, then finished ones, each under its own heading. A running bulk
// operation gives, for example, "  [#12] [kind] tool - 40%", with its detail on an indented line
// below.
std::string INT_BuildRunningPanelText(const std::vector<Halvermoor_OperationSlot>& slots) {
    constexpr size_t kRunningShown = 3;
    constexpr size_t kFinishedShown = 5;
    const auto running = INT_Newest(slots, true, kRunningShown);
    const auto finished = INT_Newest(slots, false, kFinishedShown);
    std::string text;
    if (!running.empty()) {
        text += ">> RUNNING:\r\n";
        for (const Halvermoor_OperationSlot* op : running) {
            text += "  [#" + std::to_string(op->requestId) + "] [" + Halvermoor_OperationKindName(op->kind) + "] " +
                    op->toolName;
            // A bulk operation that still stands at 0 shows no percentage.
            if (op->bulk != 0 && op->progress > 0) {
                text += " - " + std::to_string(op->progress) + "%";
            }
            // A detail of blanks alone gets no line; otherwise its first 50 characters are shown
            // as they are, not trimmed.
            if (!plain::Trim(op->detail).empty()) {
                text += "\r\n    > " + INT_FirstChars(op->detail, 50);
            }
            text += "\r\n";
        }
        text += "\r\n";
    }
    if (!finished.empty()) {
        text += "OK COMPLETED:\r\n";
        for (const Halvermoor_OperationSlot* op : finished) {
            // INT_Newest lets only completed and failed slots into this list, so whatever is not
            // completed here has failed.
            text += "  [#" + std::to_string(op->requestId) + "] [" + Halvermoor_OperationKindName(op->kind) + "] " +
                    op->toolName + (op->state == kActivityCompleted ? " - OK" : " - FAIL");
            if (op->durationMs > 0) {
                text += " (" + INT_DurationText(op->durationMs) + ")";
            }
            if (!op->detail.empty()) {
                text += "\r\n    > " + INT_FirstChars(op->detail, 40);
            }
            text += "\r\n";
        }
    }
    if (running.empty() && finished.empty()) {
        text = "No tool running\r\n\r\nWaiting for requests...";
    }
    return text;
}

HWND INT_GetRunningPanel() {
    MainWindowState& st = INT_MainWindowState();
    // The handle is kept between calls but checked each time, so a destroyed panel is looked up
    // again in the current main window instead of being used after its end.
    if (st.runningPanel == nullptr || !IsWindow(st.runningPanel)) {
        st.runningPanel = st.hwnd != nullptr ? GetDlgItem(st.hwnd, kIdRunningPanel) : nullptr;
    }
    return st.runningPanel;
}

void INT_RefreshRunningPanel() {
    MainWindowState& st = INT_MainWindowState();
    HWND panel = INT_GetRunningPanel();
    if (st.closing != 0 || panel == nullptr) {
        return;
    }
    std::vector<Halvermoor_OperationSlot> slots;
    int32_t activeChat = 0;
    if (Halvermoor_Snapshot(slots, activeChat, 0) == 0) {
        // On this path the panel keeps its old text and `activeChat` its old count.
        st.refresh[0] = 1;  // the tracker is busy on a connection thread: the next tick tries again
        return;
    }
    // INT_LogWindowControlColors reads this count to choose the panel's text colour, so it is
    // stored before the panel is invalidated below.
    st.activeChat = activeChat;
    const std::string text = INT_BuildRunningPanelText(slots);
    if (text != st.cachedPanel) {
        st.cachedPanel = text;
        SetWindowTextW(panel, plain::WideReplacing(text).c_str());
        InvalidateRect(panel, nullptr, TRUE);
    }
    st.refresh[0] = 0;
}

void INT_RequestRunningPanelRefresh() {
    MainWindowState& st = INT_MainWindowState();
    // This may run on a connection thread, so it reads the atomic copy of the handle and not
    // `hwnd`.
    HWND window = st.published.load();
    if (st.closing != 0 || window == nullptr || !IsWindow(window)) {
        return;
    }
    int32_t expected = 0;
    // Only the caller that turns the flag from 0 to 1 posts the message. Later callers find 1 and
    // leave it at that, until INT_RefreshRunningPanel sets the flag back to 0; a burst of requests
    // thus does not flood the message queue.
    if (st.refresh[0].compare_exchange_strong(expected, 1)) {
        PostMessageW(window, kMsgRefreshRunningPanel, 0, 0);
    }
}

AiRouteRecord& INT_AiRouteRecord() {
    return INT_MainWindowState().aiRoute;
}

// A known provider is shown by its display name, any other by its own text.
std::wstring INT_BuildAiRouteText() {
    const AiRouteRecord& route = INT_MainWindowState().aiRoute;
    // Trimming first makes a provider or model of blanks alone count as not chosen.
    const std::string provider = plain::Trim(route.provider);
    const std::string modelA = plain::Trim(route.modelA);
    const std::string modelB = plain::Trim(route.modelB);
    if (provider.empty()) {
        return L"AI route: choose provider + model";
    }
    const std::string name = LMChat_ProviderDisplayName(provider);
    std::string text;
    // Both models are shown only when dual mode is on and both names are filled. With modelA "x"
    // and an empty modelB the label falls back to "| x"; with an empty modelA it says "<no model>"
    // even if modelB is set.
    if (route.dualModel != 0 && !modelA.empty() && !modelB.empty()) {
        text = "AI route: " + name + " | " + modelA + " + " + modelB;
    } else if (modelA.empty()) {
        text = "AI route: " + name + " | <no model>";
    } else {
        text = "AI route: " + name + " | " + modelA;
    }
    return plain::WideReplacing(text);
}

void INT_UpdateAiRouteLabel() {
    INT_SetLabelIfChanged(kIdAiRoute, INT_BuildAiRouteText(), INT_MainWindowState().cachedAiRoute);
}

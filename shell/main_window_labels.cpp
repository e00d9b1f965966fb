// The status labels and the clock line of the main window. Each refresh writes its control only when the text
// changed. Main window's thread only.
#include <windows.h>

#include <string>

#include "config/config_loader.h"
#include "shell/clock.h"
#include "shell/main_window.h"
#include "shell/main_window_internal.h"

namespace {

// Writes `text` to control `id` of the main window when it differs from `cache`.
void INT_SetLabelIfChanged(int32_t id, const std::wstring& text, std::wstring& cache) {
    HWND label = GetDlgItem(INT_MainWindowState().hwnd, id);
    if (label == nullptr || text == cache) {
        return;
    }
    cache = text;
    SendMessageW(label, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::wstring INT_AsciiToWide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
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
    INT_SetLabelIfChanged(kIdPayloadLabel, text, st.cachedPayload);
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
    settings.clock24 = MCP_GuiClock24h.load() != 0 ? 1 : 0;
    settings.withSeconds = MCP_GuiClockShowSeconds.load() != 0 ? 1 : 0;
    settings.showUtc = MCP_GuiShowUtc.load() != 0 ? 1 : 0;
    std::string timeText;
    const std::wstring line =
        INT_AsciiToWide(INT_BuildClockLine(INT_FromSystemTime(local), INT_FromSystemTime(utc), settings, timeText));
    if (line == st.cachedClock) {
        return;
    }
    INT_SetLabelIfChanged(kIdClockLine, line, st.cachedClock);
    HWND time = GetDlgItem(st.hwnd, kIdTimeLabel);
    if (time != nullptr) {
        const std::wstring wideTime = INT_AsciiToWide(timeText);
        SendMessageW(time, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wideTime.c_str()));
    }
}

// State of the main window shared by its files (creation and procedure, painting and layout, labels).
// Everything here is read and written on the main window's thread (the listener thread) only.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "shell/main_window.h"

struct LayoutBand {
    int32_t top = 0;
    int32_t height = 0;
};

struct MainWindowState {
    HWND hwnd = nullptr;
    // The window handle and the closing flag as other threads read them (INT_RequestRunningPanelRefresh).
    std::atomic<HWND> published{nullptr};
    std::atomic<int32_t> closing{0};
    int32_t tick = 0;
    // Refresh requests 101..104: running panel, payload label, next-alert label, repaint. Atomic because the
    // running-panel request is checked and set by connection threads before they post.
    std::array<std::atomic<int32_t>, 4> refresh{};
    HFONT normalFont = nullptr;
    HFONT boldFont = nullptr;
    HFONT panelFont = nullptr;
    HFONT clockFont = nullptr;
    HBITMAP mascot = nullptr;
    int32_t clockEnabled = 0;  // fixed at creation
    std::array<LayoutBand, 4> bands{};
    RECT accent{};
    HWND logPane = nullptr;
    std::wstring lastKey;    // text after the first "]" of the last appended text
    int32_t lastLength = 0;  // length of the last appended text with its CR LF
    std::wstring cachedPayload;
    std::wstring cachedNextAlert;
    std::wstring cachedClock;
    std::wstring cachedAiRoute;
    std::string cachedPanel;
    HWND runningPanel = nullptr;
    int32_t activeChat = 0;  // chat-API operations running at the last panel refresh
    AiRouteRecord aiRoute;
};

MainWindowState& INT_MainWindowState();

// --- painting and layout (main_window_paint.cpp)
int32_t INT_LogWindowLayout(HWND hwnd, LPARAM lParam);
int32_t INT_LogWindowEraseBackground(HWND hwnd, HDC hdc);
LRESULT INT_LogWindowControlColors(HWND hwnd, HDC hdc, HWND control);
LRESULT INT_LogWindowButtonColors(HWND hwnd, HDC hdc, HWND control);
int32_t INT_LogWindowDrawItem(const DRAWITEMSTRUCT* item);
void INT_LoadMascotBitmap(HWND hwnd, HWND button);
void INT_RequestMascotRepaint(HWND hwnd);
void INT_InvalidateLogWindow(HWND hwnd);

// --- labels (main_window_labels.cpp)
void INT_UpdateRegPayloadLabel();
void INT_UpdateNextAlertLabel();
void INT_UpdateClockLabel();

// --- registration mode, kept apart from the server's headers (registry views)
// "Short (categories)" in SHORT mode, else "Normal (all tools)".
std::wstring INT_RegistrationModeText();
// The registry's payload statistics text for the payload label (empty when none).
std::wstring INT_RegPayloadStatsText();

// The server's main window: log pane, status labels, the button column and the shutdown command.
//
// The listener thread creates it (INT_CreateWindow) and runs the message loop that feeds it, so its procedure runs
// on the listener thread: it accepts connections (WM_USER + 100 / + 102 and on every tick), runs the 250 ms
// maintenance tick and answers the shutdown path (WM_CLOSE -> "FORCE_END" signal -> WM_USER + 101 -> AppCleanup ->
// WM_DESTROY -> PostQuitMessage). Other threads reach it only by posting messages.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "server/activity.h"

constexpr const char* kMainWindowTitle = "Kestrane MCP Server v9.1.53";
constexpr UINT kMainTickTimerId = 1;
constexpr UINT kMainTickMs = 250;
constexpr UINT kClockTimerId = 2;
constexpr UINT kClockTickMs = 1000;

// Refresh requests other windows post to the main window.
constexpr UINT kMsgRefreshRunningPanel = WM_APP + 101;
constexpr UINT kMsgRefreshPayloadLabel = WM_APP + 102;
constexpr UINT kMsgRefreshNextAlert = WM_APP + 103;
constexpr UINT kMsgRepaintHeader = WM_APP + 104;
constexpr UINT kMsgLearningDone = WM_APP + 182;

// Control ids of the main window.
enum MainWindowControl : int32_t {
    kIdMinimize = 1001,
    kIdShutdown = 1006,
    kIdInstallLmStudio = 1007,
    kIdLogLevel = 1008,
    kIdDialogArena = 1009,
    kIdStatusBar = 1010,
    kIdClockLine = 1011,
    kIdScheduler = 1012,
    kIdNextAlert = 1013,
    kIdToolAccess = 1015,
    kIdPayloadLabel = 1016,
    kIdTimeLabel = 1017,
    kIdMascot = 1018,
    kIdSettings = 1019,
    kIdTaskMonitor = 1020,
    kIdTradingHub = 1021,
    kIdChat = 1022,
    kIdAiRoute = 1024,
    kIdRunningPanel = 1025,
    kIdCalendar = 1026,
    kIdProviderModel = 1027,
    kIdThemeToggle = 1028,
};

// The log pane keeps at most this many characters before an append cuts kLogPaneCutChars from its start.
constexpr int32_t kLogPaneMaxChars = 20000;
constexpr int32_t kLogPaneCutChars = 5000;
constexpr int32_t kLogPaneTextLimit = 1048576;
constexpr int32_t kRunningPanelTextLimit = 262144;

// --- creation (listener thread)
// The main window, or nullptr when the class, the window or a required control could not be created (logged).
HWND INT_CreateWindow();
// Wine starts its desktop process for the first window (or single-threaded COM apartment) of a program, and every
// window waits for it. INT_StartDesktopEarly starts it on a thread of its own, so that it comes up while the
// program loads its configuration and opens its port; INT_AwaitDesktop waits until it is up (at once when it was
// not started early). A thread that makes windows or enters an apartment awaits it first: two threads that both
// found no desktop would each start one. INT_AwaitDesktopServing waits the same way and meanwhile takes the
// connections that reach the open listeners (listener thread, before the accept notifications go to its window).
// INT_EndDesktopStart waits and releases the starting thread at the end of the run. Main thread starts and ends;
// any thread awaits.
void INT_StartDesktopEarly();
// What the desktop thread runs (GetDesktopWindow); nullptr restores it. Set before INT_StartDesktopEarly.
using DesktopStartFn = void (*)();
void INT_SetDesktopStartFn(DesktopStartFn fn);
void INT_AwaitDesktop();
void INT_AwaitDesktopServing();
void INT_EndDesktopStart();
// Takes the connections waiting on the open listeners (the accept notifications registered before); the window's
// maintenance tick calls it too. Listener thread.
void INT_AcceptMissedConnections();
LRESULT CALLBACK INT_LogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Closes both listeners and destroys the window; posts WM_CLOSE to the owner window after a forced end. Result 1.
int32_t AppCleanup(HWND hwnd);
// The main window created by this process, nullptr when none exists.
HWND INT_GetMainWindow();
// The program's GUI font ("Segoe UI", height 14) that the main window makes; nullptr before its creation and after
// its destruction. Other windows of this thread give it to their controls.
HFONT INT_GetGuiFont();

// --- log pane (main window's thread)
// Appends `text` (one or more lines without the final CR LF); a text that repeats the previous one apart from its
// leading bracketed time stamp replaces it.
void INT_LogWindowAppend(const std::wstring& text);

// --- running-operations panel
// Rebuilds the panel from the activity tracker (main window's thread); a busy tracker leaves it for the next tick.
void INT_RefreshRunningPanel();
// Asks for a panel refresh from any thread; at most one request is outstanding.
void INT_RequestRunningPanelRefresh();
// Control 1025 of the main window, nullptr when there is none.
HWND INT_GetRunningPanel();
// The panel's text (UTF-8) for the tracker's slots: up to 3 running and 5 finished operations, newest request first.
std::string INT_BuildRunningPanelText(const std::vector<Halvermoor_OperationSlot>& slots);

// --- AI route label: the provider and model dialog fills the record, then calls INT_UpdateAiRouteLabel.
struct AiRouteRecord {
    std::string provider;
    std::string modelA;
    std::string modelB;
    int32_t dualModel = 0;
};
AiRouteRecord& INT_AiRouteRecord();
std::wstring INT_BuildAiRouteText();
void INT_UpdateAiRouteLabel();

// --- log-level selector
void INT_FillLogLevelCombo(HWND hwnd);
int32_t INT_LogLevelFromCombo(HWND hwnd);

// --- about box
std::wstring INT_BuildAboutText(const std::wstring& modeText);

// --- seam for the modal boxes of the main window and the program main (shutdown question, about box)
// Same contract as MessageBoxW. nullptr restores MessageBoxW.
using ShellMessageBoxFn = int (*)(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style);
void INT_SetShellMessageBox(ShellMessageBoxFn fn);
int INT_ShellMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style);

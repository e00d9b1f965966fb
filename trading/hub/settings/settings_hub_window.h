// The Settings Hub window "MCP Server Settings": one top-level window that edits the settings of one target window
// (or of the program) on four pages, keeping every edit staged until Apply or OK commits the active page. At most
// one hub exists; it and all of its state belong to the thread that opened it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr UINT_PTR kSettingsHubTimerId = 1;
constexpr UINT kSettingsHubTimerMs = 1500;
// Completions posted by the timer dialog code's workers (transcription, run, timer deletion).
constexpr UINT WM_ST_TRANSCRIBE_DONE = 32919;
constexpr UINT WM_ST_RUN_DONE = 32920;
constexpr UINT WM_ST_DELETE_DONE = 32921;

// What each page supplies. A null routine is a step skipped (and logged); a page without a commit routine cannot
// be applied.
struct SettingsHub_PageRoutines {
    void (*load)(HWND target) = nullptr;  // the page's staged values from the target (null: main application)
    void (*stage)(HWND hub) = nullptr;    // the page's controls into its staged values
    void (*fill)(HWND hub) = nullptr;     // the staged values into the page's controls (every refresh, every page)
    void (*showActive)(HWND hub, int32_t subPage) = nullptr;  // lines and controls that follow the staged values
    bool (*commit)(HWND hub) = nullptr;  // validates and commits; on failure the hub message says why
    // A command or notification of a control; true when the page took it entirely (the hub then does nothing
    // more), false to let the hub update the modified mark as for any other control.
    bool (*command)(HWND hub, int32_t id, int32_t code) = nullptr;
    void (*asyncDone)(HWND hub, int32_t jobId) = nullptr;  // a background job of the page finished
};
void SettingsHub_SetPageRoutines(int32_t page, const SettingsHub_PageRoutines& routines);

// What the hub uses of the IQ and timer dialog code. Null entries: the step is skipped (closing is then allowed).
struct SettingsHub_TimerDialogHooks {
    LRESULT (*wndProc)(HWND hub, UINT message, WPARAM wParam, LPARAM lParam) = nullptr;  // timer and completions
    bool (*canClose)(HWND hub) = nullptr;              // false while a background operation runs (it says so)
    HWND (*fallbackWindow)() = nullptr;                // where orphaned worker completions go
    void (*setFallbackWindow)(HWND window) = nullptr;  // null clears it
    void (*initTimerListView)(HWND hub) = nullptr;     // the stored-timer list's columns
};
void SettingsHub_SetTimerDialogHooks(const SettingsHub_TimerDialogHooks& hooks);
const SettingsHub_TimerDialogHooks& SettingsHub_TimerDialog();

// The hub's questions (Yes/No); the default is MessageBoxW. Returns the button pressed (IDYES, IDNO, ...).
using SettingsHub_AskFn = int (*)(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);
void SettingsHub_SetAskHook(SettingsHub_AskFn ask);  // null restores MessageBoxW
int SettingsHub_Ask(HWND owner, const std::string& text, const std::string& caption);

// Opens the hub, or brings it forward, on a page and sub-page for a target (null: found from the owner).
void SettingsHub_Open(HWND owner, int32_t page, int32_t subPage, HWND target);
HWND SettingsHub_Window();  // the open hub, null when closed
LRESULT CALLBACK SettingsHub_WndProc(HWND hub, UINT message, WPARAM wParam, LPARAM lParam);

// Size and place of a new hub in a work area (left, top, width W, height H).
struct SettingsHub_Geometry {
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};
SettingsHub_Geometry SettingsHub_ComputeGeometry(const RECT& workArea);

// --- operations the pages use
int32_t SettingsHub_ActivePage();
int32_t SettingsHub_ActiveSubPage();
bool SettingsHub_Refreshing();
bool SettingsHub_PageModified(int32_t page);
bool SettingsHub_AnyModified();
int32_t SettingsHub_ScrollOffset();
int32_t SettingsHub_MaxScroll();
void SettingsHub_LoadTarget(HWND target);
void SettingsHub_SwitchPage(int32_t page, int32_t subPage);
void SettingsHub_StagePage();
void SettingsHub_UpdateModified();
void SettingsHub_ShowPage();
// The hub message (a command's outcome) shown in the status line now; refreshes keep it until the next page switch
// or Apply.
void SettingsHub_ShowMessage(const std::string& text);
bool SettingsHub_ConfirmClose(bool askToDiscard);
bool SettingsHub_ApplyActivePage();
// Retakes a page's baseline from its staged values and clears its modified mark.
void SettingsHub_MarkPageCommitted(int32_t page);
void SettingsHub_ScrollTo(int32_t offset);
void SettingsHub_EnsureVisible(int32_t controlId);

// Small services every part of the dialog arena uses on the arena window's controls: texts (UTF-8 here, UTF-16 in
// the controls), checks, enabling and showing, combo items, DPI scaling, the GUI and button fonts, tooltips,
// owner-drawn buttons, the three Talk indicators and their blinking, keyboard focus per tab, and the captions of two
// mode buttons. A missing window or control makes a service do nothing (getters give an empty text, 0 or false).
// Window thread only, except DialogForm_SetTalkState, which the speech worker also calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// --- the arena window (set by its creation, cleared by its destruction)
void DialogForm_AttachWindow(HWND arena);  // stores the window and its DPI
void DialogForm_DetachWindow(HWND arena);  // forgets both; releases the button font and the tooltip window
HWND DialogForm_ArenaWindow();
void DialogForm_OnDpiChanged(HWND arena, WPARAM wParam);  // new DPI, button font and tooltip width
void DialogForm_SetCurrentTab(int32_t tab);               // 0 Setup, 1 Debate, 2 Logs, 3 Thinking
int32_t DialogForm_CurrentTab();
void DialogForm_SetViewMode(bool extended);  // the arena view of the Debate tab
bool DialogForm_ViewMode();
void DialogForm_SetDebateView(int32_t view);  // 0 transcript, 1 participants
int32_t DialogForm_DebateView();
void DialogForm_SetAdvancedRows(int32_t mask);  // bit 1 slot A, bit 2 slot B, bit 4 slot C
void DialogForm_SetRunning(bool running);
bool DialogForm_IsRunning();

// --- text, check and state of controls
std::string DialogForm_GetCtlText(HWND window, int32_t id);
void DialogForm_SetCtlText(HWND window, int32_t id, const std::string& text);  // repainted before it returns
bool DialogForm_GetCheck(HWND window, int32_t id);
void DialogForm_SetCheck(HWND window, int32_t id, int32_t on);
void DialogForm_EnableCtl(HWND window, int32_t id, int32_t on);
void DialogForm_ShowCtl(HWND window, int32_t id, int32_t on);  // a hidden control moves to (-32000, -32000)
bool DialogForm_IsCtlUsable(HWND window, int32_t id);          // exists, visible and enabled
void DialogForm_AddComboItem(HWND window, int32_t id, const std::string& text);
void DialogForm_SelectComboText(HWND window, int32_t id, const std::string& text);

// --- DPI and fonts
int32_t DialogForm_GetDpi(HWND window);
int32_t DialogForm_ScaleDpi(HWND window, int32_t value);
HFONT CreateUIFontPt(HWND window, int32_t points, int32_t bold);  // null on failure; the caller deletes it
HFONT DialogForm_EnsureGuiFont(HWND window);  // the program's GUI font, else the arena's own (kept for the run)
// Where the program's GUI font comes from (the main window's, installed at start-up); null: the arena's own.
using DialogForm_GuiFontFn = HFONT (*)();
void DialogForm_SetGuiFontSource(DialogForm_GuiFontFn source);
void DialogForm_ApplyGuiFont(HWND control);
void DialogForm_SetCtlFont(HWND window, int32_t id, HFONT font);
void DialogForm_ApplyButtonFont(HWND window);
void DialogForm_RecreateButtonFont(HWND window);
HFONT DialogForm_ButtonFont();

// --- tooltips
void DialogForm_CreateTooltips(HWND window);
void DialogForm_AddTooltip(HWND window, int32_t id, const std::wstring& text);
HWND DialogForm_TooltipWindow();

// --- owner-drawn buttons and Talk indicators
void DialogForm_MakeOwnerDraw(HWND window, int32_t id);
void DialogForm_MakeButtonsOwnerDraw(HWND window);  // the arena's push buttons and tab buttons
void DialogForm_DrawButton(const DRAWITEMSTRUCT* item, COLORREF fill, COLORREF text);
int32_t DialogForm_TalkButtonId(int32_t slot);  // 0 for a slot other than 1..3
void DialogForm_SetTalkState(HWND window, int32_t slot, int32_t state);
int32_t DialogForm_TalkState(int32_t slot);  // 0 idle, 1 waiting, 2 speaking
void DialogForm_ResetTalkStates(HWND window);
int32_t DialogForm_BlinkTick(HWND window);  // always 1
int32_t DialogForm_BlinkPhase();

// --- small helpers
// False when a WM_QUIT came: it is posted again for the program's own loop and the pumping stops.
bool DialogForm_PumpMessages();
void DialogForm_JoinLine(std::string& text, const std::string& line);

// --- focus and captions
HWND DialogForm_NextTabStop(HWND window);
void DialogForm_EnsureFocus(HWND window);
void DialogForm_UpdateModeButton(HWND window);
void DialogForm_UpdateAdvButtons(HWND window);

// Every WM_COMMAND of the Dialog Arena window: the close and tab buttons, the setup controls (slots, rules,
// templates, token limits, voices) and the actions (start, stop, reset, find, export, transcribe, the Actions
// menu). Each of the three handlers answers 1 for the ids it knows, whatever the notification code did, and 0 for
// the others; DialogForm_OnCommand gives the first non-zero answer, and 0 sends the message to DefWindowProc.
// Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kDialogSchedIQCommand = 2212;  // "Schedule + IQ..." of the Actions menu

int32_t DialogForm_OnCommand(HWND window, int32_t id, int32_t code);
int32_t DialogForm_HandleTabCommand(HWND window, int32_t id, int32_t code);
int32_t DialogForm_HandleSetupCommand(HWND window, int32_t id, int32_t code);
int32_t DialogForm_HandleActionCommand(HWND window, int32_t id, int32_t code);

// Set while the arena itself fills the rules edit, so that its change keeps the template selection.
void DialogForm_SetTemplateLoad(bool on);
// The voice box and list of slots A and B are usable exactly while the slot is in use.
void DialogForm_EnableVoiceRows(HWND window);
void DialogForm_RefreshAfterProviderChange(HWND window, int32_t clickedUseBox);
// The other pane choice when the two thinking panes would show the same slot (indices 0..2).
int32_t DialogForm_OtherPane(int32_t changed);
// Appends one export block (a line of 64 hyphens, the local time line and the transcript) to the file.
bool DialogForm_ExportDiscussion(const std::string& path, const std::string& transcript, const SYSTEMTIME& now);

// Seam for the Actions popup menu: the chosen command id, 0 when none. Null restores TrackPopupMenu.
using DialogForm_MenuFn = int32_t (*)(HWND window, HMENU menu, POINT at);
void DialogForm_SetMenuTracker(DialogForm_MenuFn fn);

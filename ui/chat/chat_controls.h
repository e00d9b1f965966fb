// Reading and writing the chat window's child controls. Texts cross the control boundary here: the controls are
// Unicode and every text on this side is UTF-8. A missing window or control makes a writer do nothing and a reader
// return its empty result. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kLMChatInputBoxId = 7042;

std::string LMChat_GetCtlText(HWND window, int32_t id);  // the whole text, untrimmed
void LMChat_SetCtlText(HWND window, int32_t id, const std::string& text);
int32_t LMChat_GetCheck(HWND window, int32_t id);  // -1 when checked, else 0
void LMChat_SetCheck(HWND window, int32_t id, int32_t flag);
void LMChat_ComboSetSel(HWND window, int32_t id, int32_t index);
std::string LMChat_ComboGetText(HWND window, int32_t id);  // empty when nothing is selected
void LMChat_ComboAddString(HWND window, int32_t id, const std::string& text);
void LMChat_InsertAtCaret(HWND window, const std::string& text);
void LMChat_FocusInput(HWND window);  // the keyboard focus to the input box
// A UTF-8 text for a multi-line edit control, whose lines break only at CR LF: every bare LF becomes CR LF.
std::wstring LMChat_EditBoxText(const std::string& utf8);
// The text of a window itself (not a child), as UTF-8.
std::string LMChat_WindowText(HWND control);

// The editor's small modal boxes: message boxes, the text input box and the pattern box. They go through one
// seam so that tests answer them without a window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct EditorPrompts {
    // MessageBoxW's contract: the button pressed (IDYES, IDOK ...).
    int32_t (*message)(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) = nullptr;
    // The edited text on OK, the empty text on Cancel or the close box.
    std::wstring (*input)(HWND owner,
                          const std::wstring& title,
                          const std::wstring& prompt,
                          const std::wstring& defaultAnswer) = nullptr;
    // Runs the "Select by Pattern" box with the pattern shown in it; answers 0 none, 1 select, 2 deselect and
    // the pattern typed.
    int32_t (*pattern)(HWND owner, std::wstring& pattern) = nullptr;
    // The standard file boxes for JSON files: the chosen path, or the empty text when cancelled.
    std::wstring (*openJson)(HWND owner) = nullptr;
    std::wstring (*saveJson)(HWND owner, const std::wstring& suggestedName) = nullptr;
};
// A null member uses the real box; UI_SetPrompts({}) restores them all.
void UI_SetPrompts(const EditorPrompts& prompts);

int32_t UI_MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);
std::wstring UI_InputBox(HWND owner,
                         const std::wstring& title,
                         const std::wstring& prompt,
                         const std::wstring& defaultAnswer);
int32_t UI_PatternBox(HWND owner, std::wstring& pattern);
std::wstring UI_AskOpenJsonFile(HWND owner);
std::wstring UI_AskSaveJsonFile(HWND owner, const std::wstring& suggestedName);

// The pattern box's procedure (returns 0 for every message); public so that it can be driven directly.
INT_PTR CALLBACK UI_PatternDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

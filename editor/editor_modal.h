// The modal windows of the editor's credential and profile dialogs: one window class run by DefDlgProcW with the
// caller's dialog procedure, controls created from a list in their tab order, the owner disabled while the
// dialog runs and a private message loop until the dialog is ended. The close box ends a dialog with 0 unless its
// procedure handles WM_CLOSE (returns TRUE). Colours follow the program's theme. Main thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct EdControl {
    int32_t id;  // 0 for a label without an identifier
    const wchar_t* cls;
    std::wstring text;
    int x, y, w, h;
    DWORD style;  // besides WS_CHILD | WS_VISIBLE
    DWORD exStyle;
};

struct EdDialogLayout {
    std::wstring caption;
    int x, y;  // offset of the window's corner from the owner's client origin (screen when there is no owner)
    int clientWidth, clientHeight;
};

// Control kinds shared by the dialogs.
constexpr DWORD kEdValueFieldStyle = WS_TABSTOP | ES_AUTOHSCROLL;  // with WS_EX_CLIENTEDGE
constexpr DWORD kEdSecretFieldStyle = kEdValueFieldStyle | ES_PASSWORD;
constexpr DWORD kEdButtonStyle = WS_TABSTOP | BS_PUSHBUTTON;
EdControl Ed_Label(const std::wstring& text, int x, int y, int w, int h, int32_t id = 0);
EdControl Ed_Field(int32_t id, int x, int y, int w, int h, bool secret);
EdControl Ed_Button(int32_t id, const std::wstring& text, int x, int y, int w, int h);

// Runs the dialog and returns the result it was ended with (0 for the close box); -1 when it cannot be created.
int32_t Editor_RunDialog(HWND owner,
                         const EdDialogLayout& layout,
                         const std::vector<EdControl>& controls,
                         DLGPROC proc,
                         LPARAM param);
void Editor_EndDialog(HWND dialog, int32_t result);

// Called with each dialog once it is shown and before its loop runs (tests drive the dialogs from here); returns
// the previous hook.
using EditorModalHook = void (*)(HWND dialog);
EditorModalHook Editor_SetModalHook(EditorModalHook hook);

// Theme colours of the dialogs' labels and edits: the brush to return from WM_CTLCOLOR*, 0 in the standard theme.
INT_PTR Editor_ThemeColour(UINT message, HDC dc);
// Paints the dialog's background in the dark theme; false (default painting) in the standard theme.
bool Editor_ThemeErase(HWND dialog, HDC dc);

// Modal boxes of the editor. The input and pattern boxes are windows of one small dialog class run by
// DefDlgProcW, with their own modal loop that disables the owner while they are open (main thread only).
#include "editor/editor_prompts.h"

#include <commdlg.h>

#include <vector>

#include "config/config_file.h"

namespace {

constexpr wchar_t kBoxClass[] = L"CindrelPromptBox";
constexpr int32_t kInputMaxChars = 255;  // the longest answer of the input box
constexpr int32_t kPatternMaxChars = 1024;
constexpr int32_t kEdit = 6001;
constexpr int32_t kSelect = 6002;
constexpr int32_t kDeselect = 6003;
constexpr int32_t kCancel = 6004;
constexpr int32_t kInputOk = 6005;
constexpr int32_t kInputPrompt = 6006;
constexpr DWORD kBoxStyle = 0x00C80000;  // a caption with a system menu
constexpr DWORD kFileBoxChars = 1024;
constexpr wchar_t kJsonFilter[] = L"JSON Files (*.json)\0*.json\0All Files (*.*)\0*.*\0";

EditorPrompts g_prompts;

// What the box that is open now answers (one box at a time).
struct BoxState {
    bool done = false;
    int32_t action = 0;
    std::wstring text;
    std::wstring initial;
    int32_t maxChars = kPatternMaxChars;
};
BoxState g_box;

struct BoxControl {
    int32_t id;
    const wchar_t* cls;
    const wchar_t* text;
    int x, y, w, h;
    DWORD style;
};

bool INT_RegisterBoxClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (GetClassInfoExW(GetModuleHandleW(nullptr), kBoxClass, &wc)) {
        return true;
    }
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefDlgProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kBoxClass;
    return RegisterClassExW(&wc) != 0;
}

std::wstring INT_EditText(HWND hDlg) {
    std::vector<wchar_t> buffer(static_cast<size_t>(g_box.maxChars) + 1, L'\0');
    GetDlgItemTextW(hDlg, kEdit, buffer.data(), g_box.maxChars + 1);
    return buffer.data();
}

void INT_EndBox(HWND hDlg, int32_t action, bool takeText) {
    g_box.action = action;
    if (takeText) {
        g_box.text = INT_EditText(hDlg);
    }
    g_box.done = true;
    DestroyWindow(hDlg);
}

INT_PTR CALLBACK INT_InputDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextW(hDlg, kEdit, g_box.initial.c_str());
        SendDlgItemMessageW(hDlg, kEdit, EM_LIMITTEXT, kInputMaxChars, 0);
    } else if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == kInputOk) {
            INT_EndBox(hDlg, 1, true);
        } else if (LOWORD(wParam) == kCancel) {
            INT_EndBox(hDlg, 0, false);
        }
    } else if (message == WM_CLOSE) {
        INT_EndBox(hDlg, 0, false);
    }
    return 0;
}

// Creates the box centred on (or placed below) its owner, runs it until it ends and answers its action.
int32_t INT_RunBox(HWND owner,
                   const std::wstring& title,
                   const std::vector<BoxControl>& controls,
                   int cw,
                   int ch,
                   POINT origin,
                   DLGPROC proc) {
    if (!INT_RegisterBoxClass()) {
        return 0;
    }
    RECT frame{0, 0, cw, ch};
    AdjustWindowRectEx(&frame, kBoxStyle, FALSE, 0);
    HWND box = CreateWindowExW(0, kBoxClass, title.c_str(), kBoxStyle, origin.x, origin.y, frame.right - frame.left,
                               frame.bottom - frame.top, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (box == nullptr) {
        return 0;
    }
    SetWindowLongPtrW(box, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (const BoxControl& c : controls) {
        HWND control =
            CreateWindowExW(0, c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.w, c.h, box,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), GetModuleHandleW(nullptr), nullptr);
        if (control != nullptr) {
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
    }
    g_box.done = false;
    g_box.action = 0;
    SendMessageW(box, WM_INITDIALOG, 0, 0);
    const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerWasEnabled) {
        EnableWindow(owner, FALSE);
    }
    ShowWindow(box, SW_SHOW);
    SetFocus(GetDlgItem(box, kEdit));
    while (!g_box.done && IsWindow(box)) {
        MSG msg{};
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (!IsDialogMessageW(box, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (IsWindow(box)) {
        DestroyWindow(box);
    }
    if (ownerWasEnabled) {
        EnableWindow(owner, TRUE);
        SetActiveWindow(owner);
    }
    return g_box.action;
}

int32_t INT_RealMessage(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
    return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

std::wstring INT_RealInput(HWND owner,
                           const std::wstring& title,
                           const std::wstring& prompt,
                           const std::wstring& defaultAnswer) {
    g_box = BoxState{};
    g_box.initial = defaultAnswer;
    g_box.maxChars = kInputMaxChars;
    const std::vector<BoxControl> controls = {
        {kInputPrompt, L"STATIC", prompt.c_str(), 10, 10, 340, 40, 0},
        {kEdit, L"EDIT", L"", 10, 56, 340, 22, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
        {kInputOk, L"BUTTON", L"OK", 170, 90, 85, 24, WS_TABSTOP | BS_DEFPUSHBUTTON},
        {kCancel, L"BUTTON", L"Cancel", 265, 90, 85, 24, WS_TABSTOP},
    };
    POINT origin{(GetSystemMetrics(SM_CXSCREEN) - 360) / 2, (GetSystemMetrics(SM_CYSCREEN) - 124) / 2};
    const int32_t action = INT_RunBox(owner, title, controls, 360, 124, origin, &INT_InputDialogProc);
    return action == 1 ? g_box.text : std::wstring();
}

int32_t INT_RealPattern(HWND owner, std::wstring& pattern) {
    g_box = BoxState{};
    g_box.initial = pattern;
    const std::vector<BoxControl> controls = {
        {0, L"STATIC", L"Wildcard pattern (ISLIKE):", 10, 10, 200, 12, 0},
        {kEdit, L"EDIT", L"", 10, 26, 330, 20, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
        {kSelect, L"BUTTON", L"SELECT", 10, 60, 100, 24, WS_TABSTOP},
        {kDeselect, L"BUTTON", L"DESELECT", 120, 60, 100, 24, WS_TABSTOP},
        {kCancel, L"BUTTON", L"Cancel", 240, 60, 100, 24, WS_TABSTOP},
    };
    POINT origin{200, 200};
    if (owner != nullptr) {
        ClientToScreen(owner, &origin);
    }
    const int32_t action = INT_RunBox(owner, L"Select by Pattern", controls, 360, 140, origin, &UI_PatternDialogProc);
    if (action != 0) {
        pattern = g_box.text;
    }
    return action;
}

std::wstring INT_RealFileBox(HWND owner, const std::wstring& suggestedName, bool save) {
    std::vector<wchar_t> file(kFileBoxChars, L'\0');
    suggestedName.copy(file.data(), kFileBoxChars - 1);
    const std::wstring folder = UTL_GetProgramFolder();
    OPENFILENAMEW box{};
    box.lStructSize = sizeof(box);
    box.hwndOwner = owner;
    box.lpstrFilter = kJsonFilter;
    box.lpstrFile = file.data();
    box.nMaxFile = kFileBoxChars;
    box.lpstrInitialDir = folder.c_str();
    box.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (save) {
        box.lpstrDefExt = L"json";
        box.Flags |= OFN_OVERWRITEPROMPT;
    } else {
        box.Flags |= OFN_FILEMUSTEXIST;
    }
    const BOOL chosen = save ? GetSaveFileNameW(&box) : GetOpenFileNameW(&box);
    return chosen ? std::wstring(file.data()) : std::wstring();
}

std::wstring INT_RealOpenJson(HWND owner) {
    return INT_RealFileBox(owner, L"", false);
}

std::wstring INT_RealSaveJson(HWND owner, const std::wstring& suggestedName) {
    return INT_RealFileBox(owner, suggestedName, true);
}

}  // namespace

INT_PTR CALLBACK UI_PatternDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextW(hDlg, kEdit, g_box.initial.c_str());
    } else if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
            case kSelect:
                INT_EndBox(hDlg, 1, true);
                break;
            case kDeselect:
                INT_EndBox(hDlg, 2, true);
                break;
            case kCancel:
                INT_EndBox(hDlg, 0, false);
                break;
        }
    } else if (message == WM_CLOSE) {
        INT_EndBox(hDlg, 0, false);
    }
    return 0;
}

void UI_SetPrompts(const EditorPrompts& prompts) {
    g_prompts = prompts;
}

int32_t UI_MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
    return (g_prompts.message != nullptr ? g_prompts.message : &INT_RealMessage)(owner, text, caption, type);
}

std::wstring UI_InputBox(HWND owner,
                         const std::wstring& title,
                         const std::wstring& prompt,
                         const std::wstring& defaultAnswer) {
    return (g_prompts.input != nullptr ? g_prompts.input : &INT_RealInput)(owner, title, prompt, defaultAnswer);
}

int32_t UI_PatternBox(HWND owner, std::wstring& pattern) {
    return (g_prompts.pattern != nullptr ? g_prompts.pattern : &INT_RealPattern)(owner, pattern);
}

std::wstring UI_AskOpenJsonFile(HWND owner) {
    return (g_prompts.openJson != nullptr ? g_prompts.openJson : &INT_RealOpenJson)(owner);
}

std::wstring UI_AskSaveJsonFile(HWND owner, const std::wstring& suggestedName) {
    return (g_prompts.saveJson != nullptr ? g_prompts.saveJson : &INT_RealSaveJson)(owner, suggestedName);
}

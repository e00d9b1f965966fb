// Modal runner of the editor's smaller dialogs.
#include "editor/editor_modal.h"

#include <windows.h>

#include <algorithm>

#include "core/log.h"
#include "core/plain_text.h"
#include "shell/theme.h"

namespace {

constexpr wchar_t kClass[] = L"CindrelModalDialog";
constexpr wchar_t kEndedProp[] = L"CindrelEnded";
constexpr wchar_t kResultProp[] = L"CindrelResult";
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;  // 0x00C80000 with the popup bit

EditorModalHook g_hook = nullptr;
HBRUSH g_windowBrush = nullptr;  // dark theme, kept for the run
HBRUSH g_editBrush = nullptr;

LRESULT CALLBACK INT_ModalWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(window, DWLP_DLGPROC));
        if (proc == nullptr || proc(window, WM_CLOSE, wParam, lParam) == FALSE) {
            Editor_EndDialog(window, 0);
        }
        return 0;
    }
    return DefDlgProcW(window, message, wParam, lParam);
}

bool INT_RegisterClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    if (GetClassInfoExW(instance, kClass, &wc)) {
        return true;
    }
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &INT_ModalWndProc;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClass;
    return RegisterClassExW(&wc) != 0;
}

// The window's corner: the offset from the owner's client origin, moved up and left as far as needed (never past
// the work area's top-left corner) so that the window stays on the owner's monitor.
POINT INT_Corner(HWND owner, int x, int y, int width, int height) {
    POINT p{x, y};
    if (owner == nullptr) {
        return p;
    }
    ClientToScreen(owner, &p);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& area = monitor.rcWork;
        p.x = std::max(std::min(p.x, static_cast<LONG>(area.right - width)), area.left);
        p.y = std::max(std::min(p.y, static_cast<LONG>(area.bottom - height)), area.top);
    }
    return p;
}

void INT_CreateBrushes() {
    if (g_windowBrush == nullptr) {
        g_windowBrush = CreateSolidBrush(INT_Theme_WindowBackColor());
        g_editBrush = CreateSolidBrush(INT_Theme_EditBackColor());
    }
}

}  // namespace

EdControl Ed_Label(const std::wstring& text, int x, int y, int w, int h, int32_t id) {
    return EdControl{id, L"STATIC", text, x, y, w, h, SS_LEFT, 0};
}

EdControl Ed_Field(int32_t id, int x, int y, int w, int h, bool secret) {
    return EdControl{id, L"EDIT", L"", x, y, w, h, secret ? kEdSecretFieldStyle : kEdValueFieldStyle, WS_EX_CLIENTEDGE};
}

EdControl Ed_Button(int32_t id, const std::wstring& text, int x, int y, int w, int h) {
    return EdControl{id, L"BUTTON", text, x, y, w, h, kEdButtonStyle, 0};
}

EditorModalHook Editor_SetModalHook(EditorModalHook hook) {
    EditorModalHook previous = g_hook;
    g_hook = hook;
    return previous;
}

void Editor_EndDialog(HWND dialog, int32_t result) {
    if (dialog == nullptr) {
        return;
    }
    SetPropW(dialog, kResultProp, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(result)));
    SetPropW(dialog, kEndedProp, reinterpret_cast<HANDLE>(1));
}

int32_t Editor_RunDialog(HWND owner,
                         const EdDialogLayout& layout,
                         const std::vector<EdControl>& controls,
                         DLGPROC proc,
                         LPARAM param) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!INT_RegisterClass(instance)) {
        plain::Log(kLogError, "Editor_RunDialog: cannot register the dialog class for " + plain::Utf8(layout.caption));
        return -1;
    }
    RECT frame{0, 0, layout.clientWidth, layout.clientHeight};
    AdjustWindowRectEx(&frame, kDialogStyle, FALSE, 0);
    const POINT corner = INT_Corner(owner, layout.x, layout.y, frame.right - frame.left, frame.bottom - frame.top);
    HWND dialog =
        CreateWindowExW(0, kClass, layout.caption.c_str(), kDialogStyle, corner.x, corner.y, frame.right - frame.left,
                        frame.bottom - frame.top, owner, nullptr, instance, nullptr);
    if (dialog == nullptr) {
        plain::Log(kLogError, "Editor_RunDialog: cannot create " + plain::Utf8(layout.caption));
        return -1;
    }
    SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (const EdControl& c : controls) {
        HWND control =
            CreateWindowExW(c.exStyle, c.cls, c.text.c_str(), WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.w, c.h,
                            dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
        if (control != nullptr) {
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
    }
    SendMessageW(dialog, WM_INITDIALOG, 0, param);
    const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (owner != nullptr) {
        EnableWindow(owner, FALSE);
    }
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    UpdateWindow(dialog);
    if (g_hook != nullptr) {
        g_hook(dialog);
    }
    while (IsWindow(dialog) && GetPropW(dialog, kEndedProp) == nullptr) {
        MSG msg{};
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop ends too
            break;
        }
        if (IsDialogMessageW(dialog, &msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    const int32_t result =
        IsWindow(dialog) ? static_cast<int32_t>(reinterpret_cast<INT_PTR>(GetPropW(dialog, kResultProp))) : 0;
    if (owner != nullptr && ownerWasEnabled) {
        EnableWindow(owner, TRUE);
    }
    if (IsWindow(dialog)) {
        RemovePropW(dialog, kEndedProp);
        RemovePropW(dialog, kResultProp);
        DestroyWindow(dialog);
    }
    if (owner != nullptr) {
        SetForegroundWindow(owner);
    }
    return result;
}

INT_PTR Editor_ThemeColour(UINT message, HDC dc) {
    if (INT_Theme_IsLcars() == 0) {
        return 0;
    }
    INT_CreateBrushes();
    if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN) {
        SetTextColor(dc, INT_Theme_LabelText());
        SetBkColor(dc, INT_Theme_WindowBackColor());
        return reinterpret_cast<INT_PTR>(g_windowBrush);
    }
    SetTextColor(dc, INT_Theme_EditText());
    SetBkColor(dc, INT_Theme_EditBackColor());
    return reinterpret_cast<INT_PTR>(g_editBrush);
}

bool Editor_ThemeErase(HWND dialog, HDC dc) {
    if (INT_Theme_IsLcars() == 0 || dialog == nullptr) {
        return false;
    }
    INT_CreateBrushes();
    RECT client{};
    GetClientRect(dialog, &client);
    FillRect(dc, &client, g_windowBrush);
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1);
    return true;
}

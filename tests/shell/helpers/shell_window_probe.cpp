// Looks at and drives top-level windows of other processes for the acceptance tests, one action per run; the
// answer goes to standard output as one line.
//   find <title> [timeout ms]              the handle (decimal) of a visible top-level window with that title, or 0
//   client <hwnd>                          "left top width height" of the client area in screen coordinates
//   rect <hwnd> <control id>               the same for a child control's window rectangle
//   text <hwnd> <control id>               the control's text (id -1: the window's own title)
//   enabled <hwnd> <control id>            1 or 0
//   visible <hwnd> <control id>            1 or 0
//   command <hwnd> <control id> [code]     posts WM_COMMAND (code default BN_CLICKED) and prints 1
//   select <hwnd> <control id> <index>     selects a combo box item and posts its CBN_SELCHANGE; prints 1
//   settext <hwnd> <control id> <text>     sets a control's text (an edit sends its own EN_CHANGE); prints 1
//   close <hwnd>                           posts WM_CLOSE; prints 1
// Exit code 0 when the action could be done, 1 otherwise.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Search {
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK Match(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t title[512] = {};
    GetWindowTextW(hwnd, title, 512);
    if (IsWindowVisible(hwnd) && wcscmp(title, search->title) == 0) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND Handle(const wchar_t* text) {
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(wcstoll(text, nullptr, 10)));
}

HWND Control(HWND window, const wchar_t* id) {
    const long n = wcstol(id, nullptr, 10);
    return n == -1 ? window : GetDlgItem(window, static_cast<int>(n));
}

int Print(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

std::string Rect(const RECT& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + " " +
           std::to_string(r.bottom - r.top);
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3) {
        return 1;
    }
    const std::wstring action = argv[1];
    if (action == L"find") {
        const DWORD timeout = argc > 3 ? wcstoul(argv[3], nullptr, 10) : 10000;
        const DWORD start = GetTickCount();
        Search search{argv[2], nullptr};
        do {
            search.found = nullptr;
            EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr) {
                break;
            }
            Sleep(50);
        } while (GetTickCount() - start < timeout);
        Print(std::to_string(reinterpret_cast<INT_PTR>(search.found)));
        return search.found != nullptr ? 0 : 1;
    }
    HWND window = Handle(argv[2]);
    if (!IsWindow(window)) {
        return 1;
    }
    if (action == L"client") {
        RECT r{};
        GetClientRect(window, &r);
        MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
        return Print(Rect(r));
    }
    if (action == L"close") {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return Print("1");
    }
    if (argc < 4) {
        return 1;
    }
    HWND control = Control(window, argv[3]);
    if (control == nullptr) {
        return 1;
    }
    const int id = static_cast<int>(wcstol(argv[3], nullptr, 10));
    if (action == L"rect") {
        RECT r{};
        GetWindowRect(control, &r);
        return Print(Rect(r));
    }
    if (action == L"text") {
        // WM_GETTEXT, not GetWindowText: across processes the latter gives an edit control's caption, not its text.
        std::wstring text(1 << 20, L'\0');
        const LRESULT n = SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return Print(Utf8(text));
    }
    if (action == L"enabled") {
        return Print(IsWindowEnabled(control) ? "1" : "0");
    }
    if (action == L"visible") {
        return Print(IsWindowVisible(control) ? "1" : "0");
    }
    if (action == L"command") {
        const WORD code = argc > 4 ? static_cast<WORD>(wcstoul(argv[4], nullptr, 10)) : BN_CLICKED;
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
        return Print("1");
    }
    if (action == L"select" && argc > 4) {
        SendMessageW(control, CB_SETCURSEL, wcstoul(argv[4], nullptr, 10), 0);
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
        return Print("1");
    }
    if (action == L"settext" && argc > 4) {
        SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]));
        return Print("1");
    }
    return 1;
}

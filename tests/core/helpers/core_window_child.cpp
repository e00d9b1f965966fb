// Child process for the process utilities: shows a visible top-level window and runs until it is closed.
//   core_window_child                 closes on WM_CLOSE
//   core_window_child ignore-close    ignores WM_CLOSE (only termination ends it)
//   core_window_child no-window       shows no window and sleeps
#include <windows.h>

#include <cstring>

namespace {

bool g_ignoreClose = false;

LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CLOSE:
            if (g_ignoreClose) {
                return 0;
            }
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "no-window") == 0) {
        Sleep(60000);
        return 0;
    }
    g_ignoreClose = std::strcmp(mode, "ignore-close") == 0;
    WNDCLASSW wc{};
    wc.lpfnWndProc = ChildProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CoreWindowChild";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowW(L"CoreWindowChild", L"core child", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                              nullptr, wc.hInstance, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

// A top-level test window with known children, colours and a painted pattern, a recorder of the mouse and
// character messages it receives, and request/response helpers for the DADover tool tests.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "core/text_encoding.h"
#include "tools/computer_use/cu_register.h"
#include "tools/computer_use/cu_windows.h"

namespace cutest {

constexpr int kClientW = 400;
constexpr int kClientH = 300;
constexpr int kPatternX = 220;  // client position of the painted 16 x 16 pattern
constexpr int kPatternY = 140;
constexpr wchar_t kClassName[] = L"CuToolsTestWindow";

// The four 8 x 8 quadrants of the pattern (top-left, top-right, bottom-left, bottom-right), as COLORREF.
inline const COLORREF kQuadrants[4] = {RGB(200, 30, 30), RGB(30, 160, 40), RGB(20, 40, 190), RGB(240, 220, 20)};

struct Received {
    std::vector<POINT> leftDowns;  // client points of WM_LBUTTONDOWN
    std::wstring chars;            // WM_CHAR characters
};

inline Received& Inbox() {
    static Received r;
    return r;
}

inline LRESULT CALLBACK TestWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_LBUTTONDOWN:
            Inbox().leftDowns.push_back(POINT{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))});
            return 0;
        case WM_CHAR:
            Inbox().chars.push_back(static_cast<wchar_t>(wp));
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT all{0, 0, kClientW, kClientH};
            HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
            FillRect(dc, &all, white);
            DeleteObject(white);
            for (int q = 0; q < 4; ++q) {
                const int x = kPatternX + (q % 2) * 8;
                const int y = kPatternY + (q / 2) * 8;
                RECT r{x, y, x + 8, y + 8};
                HBRUSH b = CreateSolidBrush(kQuadrants[q]);
                FillRect(dc, &r, b);
                DeleteObject(b);
            }
            EndPaint(h, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        default:
            return DefWindowProcW(h, msg, wp, lp);
    }
}

// Dispatches the calling thread's messages for `ms` milliseconds, or until `done` reports true.
template <typename Done>
void PumpUntil(DWORD ms, Done done) {
    const DWORD start = GetTickCount();
    do {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (done()) {
            return;
        }
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

inline void Pump(DWORD ms) {
    PumpUntil(ms, [] { return false; });
}

// The test window: title "CuTools Test Window", a 400 x 300 client area, the children "OK" (Button) and "Panel"
// (Static) with the grandchild "Inner" (Button) inside the panel. One window serves the whole test program (hiding
// or destroying an active window costs Wine two seconds without a window manager); Window() puts it back into its
// first state before each use.
class TestWindow {
  public:
    static constexpr int kLeft = 120;
    static constexpr int kTop = 110;

    TestWindow() {
        const int left = kLeft;
        const int top = kTop;
        WNDCLASSW wc{};
        wc.lpfnWndProc = TestWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClassName;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        RegisterClassW(&wc);
        RECT r{0, 0, kClientW, kClientH};
        AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
        hwnd_ = CreateWindowExW(0, kClassName, L"CuTools Test Window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, left, top,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
        ok_ = CreateWindowExW(0, L"Button", L"OK", WS_CHILD | WS_VISIBLE, 320, 10, 60, 24, hwnd_, nullptr, wc.hInstance,
                              nullptr);
        panel_ = CreateWindowExW(0, L"Static", L"Panel", WS_CHILD | WS_VISIBLE, 320, 50, 70, 60, hwnd_, nullptr,
                                 wc.hInstance, nullptr);
        inner_ = CreateWindowExW(0, L"Button", L"Inner", WS_CHILD | WS_VISIBLE, 5, 5, 50, 20, panel_, nullptr,
                                 wc.hInstance, nullptr);
        frameW_ = r.right - r.left;
        frameH_ = r.bottom - r.top;
        Reset();
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    int32_t value() const { return CU_HwndValue(hwnd_); }
    HWND ok() const { return ok_; }
    HWND panel() const { return panel_; }
    HWND inner() const { return inner_; }
    POINT ClientOrigin() const {
        POINT p{0, 0};
        ClientToScreen(hwnd_, &p);
        return p;
    }

    // Restored, enabled, not topmost, at its first place and size, in front with the focus; no messages recorded and
    // no current top window.
    void Reset() {
        if (IsIconic(hwnd_) || IsZoomed(hwnd_)) {
            ShowWindow(hwnd_, SW_RESTORE);
        }
        EnableWindow(hwnd_, TRUE);
        SetWindowPos(hwnd_, HWND_NOTOPMOST, kLeft, kTop, frameW_, frameH_, SWP_SHOWWINDOW);
        SetForegroundWindow(hwnd_);
        SetFocus(hwnd_);
        InvalidateRect(hwnd_, nullptr, TRUE);
        UpdateWindow(hwnd_);
        Pump(100);
        Inbox() = Received{};
        CU_SetCurrentTopWindow(0);
    }

  private:
    int frameW_ = 0;
    int frameH_ = 0;
    HWND hwnd_ = nullptr;
    HWND ok_ = nullptr;
    HWND panel_ = nullptr;
    HWND inner_ = nullptr;
};

// The program's test window, reset for the calling test. It lives until the program ends.
inline TestWindow& Window() {
    static TestWindow* window = new TestWindow();
    window->Reset();
    return *window;
}

// Owns one JSON document.
class Doc {
  public:
    explicit Doc(int32_t handle) : handle_(handle) {}
    ~Doc() {
        if (handle_ > 0) {
            W_JSON_FreeHandle(handle_);
        }
    }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    int32_t get() const { return handle_; }

  private:
    int32_t handle_;
};

// The result of one tool call: the response's status and text, and (for a completed call) its JSON payload.
class Result {
  public:
    explicit Result(int32_t response) : response_(response) {
        if (response_ > 0) {
            status = HTP_WideToUtf8(W_JSON_GetStringByPath(response_, L"status"));
            text = HTP_WideToUtf8(W_JSON_GetStringByPath(response_, L"content[0].text"));
            if (status == "COMPLETED") {
                payload_ = W_JSON_ParseString(HTP_Utf8ToWide(text));
            }
        }
    }
    ~Result() {
        W_JSON_FreeHandle(payload_);
        W_JSON_FreeHandle(response_);
    }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    bool produced() const { return response_ > 0; }
    bool ok() const { return status == "COMPLETED" && payload_ > 0; }
    // The value at a path of the payload as text (numbers as their JSON text), "" when absent.
    std::string Get(const std::string& path) const {
        return payload_ > 0 ? HTP_WideToUtf8(W_JSON_GetValueAsString(payload_, HTP_Utf8ToWide(path))) : "";
    }
    int64_t Num(const std::string& path) const {
        const std::string v = Get(path);
        return v.empty() ? INT64_MIN : std::stoll(v);
    }
    bool Has(const std::string& path) const {
        return payload_ > 0 && W_JSON_GetTypeByPath(payload_, HTP_Utf8ToWide(path)) != 0;
    }
    int32_t payload() const { return payload_; }

    std::string status;
    std::string text;

  private:
    int32_t response_ = 0;
    int32_t payload_ = 0;
};

inline void InitJson() {
    static bool ready = false;
    if (!ready) {
        W_JSON_Init();
        ready = true;
    }
}

// Calls "DADover::<tool>" through the family dispatcher with `argumentsJson` as the arguments object.
inline int32_t Call(const std::string& tool, const std::string& argumentsJson = "{}") {
    InitJson();
    const std::string text = "{\"params\":{\"name\":\"DADover::" + tool + "\",\"arguments\":" + argumentsJson + "}}";
    Doc request(W_JSON_ParseString(HTP_Utf8ToWide(text)));
    EXPECT_GT(request.get(), 0) << argumentsJson;
    return FM_CU_Dispatcher(request.get());
}

inline std::string Num(int64_t v) {
    return std::to_string(v);
}

// The expected failure text of a DADover refusal.
inline std::string Failure(const std::string& tool, const std::string& code, const std::string& message) {
    return "Error executing tool 'DADover::" + tool + "' (Code: " + code + "): " + message;
}

}  // namespace cutest

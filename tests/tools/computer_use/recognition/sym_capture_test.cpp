// Capture from the screen and from windows (a test window with known rectangles), the error report, module start,
// BMP writing and bitmap strings. Needs the desktop.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "tools/computer_use/recognition/sym_capture.h"
#include "sym_test_util.h"

using symtest::OwnedCapture;

namespace {

// The three channels differ, so a swapped red and blue shows up. COLORREF keeps red in the lowest
// byte, while the probes write the same colour as 0x204060.
constexpr COLORREF kBackground = RGB(0x20, 0x40, 0x60);
constexpr RECT kRedRect = {10, 10, 50, 40};  // client coordinates, right and bottom exclusive
constexpr RECT kGreenRect = {120, 60, 180, 110};
// The popup has no frame, so client (0, 0) is screen (100, 80), and screen captures can be checked
// with client coordinates.
constexpr int kWinX = 100;
constexpr int kWinY = 80;
constexpr int kWinW = 200;
constexpr int kWinH = 120;

LRESULT CALLBACK TestWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND:
            // Nothing is erased beforehand because WM_PAINT fills the whole client area.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT all;
            GetClientRect(hwnd, &all);
            // The brushes are made for each paint and deleted before it ends, otherwise every
            // repaint would use up GDI handles. FillRect does not leave a brush selected, so they
            // can be deleted right after use.
            HBRUSH bg = CreateSolidBrush(kBackground);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
            FillRect(dc, &all, bg);
            FillRect(dc, &kRedRect, red);
            FillRect(dc, &kGreenRect, green);
            DeleteObject(bg);
            DeleteObject(red);
            DeleteObject(green);
            EndPaint(hwnd, &ps);
            return 0;
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Keeps the window of this thread alive for about ms milliseconds. The body runs at least once, so
// even a wait of 0 empties the queue.
void Pump(DWORD ms) {
    // Only the signed difference to this value is tested, which stays right when the tick count
    // wraps around to 0.
    const DWORD end = GetTickCount() + ms;
    do {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        Sleep(10);
    } while (static_cast<int32_t>(end - GetTickCount()) > 0);
}

// One expected pixel in client coordinates. The pairs across an edge pin the exclusive borders:
// the red rectangle ends at 50, so (49, 39) is still red and (50, 39) is background.
struct Probe {
    int x;
    int y;
    uint32_t rgb;  // 0xRRGGBB
};

// Inside and just outside the corners of both rectangles, and the background.
const Probe kProbes[] = {
    {5, 5, 0x204060},   {10, 10, 0xFF0000},  {9, 10, 0x204060},    {49, 39, 0xFF0000},   {50, 39, 0x204060},
    {49, 40, 0x204060}, {120, 60, 0x00C800}, {179, 109, 0x00C800}, {180, 109, 0x204060}, {199, 119, 0x204060},
};

// Checks the probes in a capture whose (0, 0) is the client's (ox, oy).
void ExpectProbes(const SymCapture& c, int ox, int oy) {
    // Without pixels the reads below would go through a null pointer. A fatal assertion leaves
    // only this function, so the calling test goes on.
    ASSERT_NE(c.pixels, nullptr);
    for (const Probe& p : kProbes) {
        // Names the probe in a failure message, since the compared colours alone do not tell which
        // point was wrong.
        SCOPED_TRACE(testing::Message() << "probe " << p.x << "," << p.y);
        EXPECT_EQ(symtest::PixelRgb(c, p.x + ox, p.y + oy), p.rgb);
    }
}

// The window class is registered once for the suite, but each test gets a new window, because one
// test moves it to the edge of the desktop. The window belongs to the test thread and is painted
// through Pump.
class SymWindowCapture : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = TestWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VarnholtSymCaptureTest";
        RegisterClassW(&wc);
    }

    void SetUp() override {
        // Topmost, so that ordinary windows do not cover the pixels that the screen captures read.
        window_ = CreateWindowExW(WS_EX_TOPMOST, L"VarnholtSymCaptureTest", L"sym capture test", WS_POPUP, kWinX, kWinY,
                                  kWinW, kWinH, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOWNOACTIVATE);
        UpdateWindow(window_);
        Pump(300);
    }

    void TearDown() override {
        // TearDown also runs after a SetUp that failed to create the window, and then there is
        // nothing to destroy.
        if (window_) {
            DestroyWindow(window_);
        }
        Pump(50);
    }

    // The screen shows the window a little after it has painted: poll with a deadline.
    bool WaitScreenShowsWindow() {
        const DWORD end = GetTickCount() + 3000;
        do {
            OwnedCapture probe;
            // Reads a single pixel, the green corner at screen (220, 140). The internal form suits
            // this because it needs no start and accepts areas below 8 x 8. The colour is looked
            // at only after a successful capture.
            if (SYM_CaptureScreenInternal(kWinX + kGreenRect.left, kWinY + kGreenRect.top, 1, 1, probe.c) == 0 &&
                symtest::PixelRgb(probe.c, 0, 0) == 0x00C800) {
                return true;
            }
            // Pumping instead of plain sleeping lets the window answer a paint request that
            // arrives during the wait.
            Pump(50);
        } while (static_cast<int32_t>(end - GetTickCount()) > 0);
        return false;
    }

    HWND window_ = nullptr;
};

TEST_F(SymWindowCapture, ClientAreaPixelsReadBackExactly) {
    OwnedCapture cap;
    ASSERT_EQ(SYM_CaptureChildWindow(window_, 1, cap.c), 0) << SYM_GetLastError();
    EXPECT_EQ(cap.c.width, kWinW);
    EXPECT_EQ(cap.c.height, kWinH);
    EXPECT_EQ(cap.c.bitsPerPixel, 32);
    // Four bytes for each pixel leave no padding: 200 * 4 = 800.
    EXPECT_EQ(cap.c.stride, kWinW * 4);
    ExpectProbes(cap.c, 0, 0);

    OwnedCapture whole;  // a popup has no frame: the window DC shows the same pixels
    ASSERT_EQ(SYM_CaptureWindow(window_, 0, whole.c), 0) << SYM_GetLastError();
    EXPECT_EQ(whole.c.width, kWinW);
    ExpectProbes(whole.c, 0, 0);
}

TEST_F(SymWindowCapture, ScreenRectangleAndVirtualScreenShowTheWindow) {
    // The captures below read the screen and not the window, so they would show whatever was there
    // before if the window had not appeared yet.
    ASSERT_TRUE(WaitScreenShowsWindow());
    OwnedCapture rect;
    ASSERT_EQ(SYM_CaptureScreenInternal(kWinX, kWinY, kWinW, kWinH, rect.c), 0) << SYM_GetLastError();
    EXPECT_EQ(rect.c.width, kWinW);
    EXPECT_EQ(rect.c.height, kWinH);
    ExpectProbes(rect.c, 0, 0);

    OwnedCapture virt;
    ASSERT_EQ(SYM_CaptureVirtualScreen(virt.c), 0) << SYM_GetLastError();
    EXPECT_EQ(virt.c.width, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(virt.c.height, GetSystemMetrics(SM_CYVIRTUALSCREEN));
    // The virtual screen starts left of or above the primary monitor when another monitor stands
    // there, so its origin can be negative. With an origin of -1920 the client's left edge lies at
    // 100 + 1920 = 2020 in the capture.
    ExpectProbes(virt.c, kWinX - GetSystemMetrics(SM_XVIRTUALSCREEN), kWinY - GetSystemMetrics(SM_YVIRTUALSCREEN));

    OwnedCapture cut;
    ASSERT_EQ(SYM_CaptureWindowByHandleFromVirtualScreen(window_, cut.c), 0) << SYM_GetLastError();
    EXPECT_EQ(cut.c.width, kWinW);
    ExpectProbes(cut.c, 0, 0);

    OwnedCapture fromScreen;
    // The flag is 1 here and 0 in the client area test; the pixels must be the same either way.
    ASSERT_EQ(SYM_CaptureWindow(window_, 1, fromScreen.c), 0) << SYM_GetLastError();
    ExpectProbes(fromScreen.c, 0, 0);
}

TEST_F(SymWindowCapture, WindowOnePixelPastTheVirtualScreenIsRefused) {
    // The first column past the desktop, since origin plus width is exclusive.
    const int right = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    // With a desktop from 0 to 1920 the window goes to x = 1721 and ends at 1921, one pixel too
    // far. The flags make the call ignore the zero size and the null window to insert after.
    ASSERT_TRUE(SetWindowPos(window_, nullptr, right - kWinW + 1, kWinY, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    OwnedCapture cap;
    EXPECT_EQ(SYM_CaptureWindowByHandleFromVirtualScreen(window_, cap.c), 5);
    EXPECT_EQ(SYM_GetLastError(),
              "[SYM_CaptureWindowByHandleFromVirtualScreen] Error (5): Window outside virtual-screen bounds");
    // A refused capture holds no pixels, so the same variable can be used again for the accepted
    // case.
    EXPECT_EQ(cap.c.pixels, nullptr);

    // One pixel further left the window ends exactly at the border, which is still accepted. Only
    // the size is checked afterwards, so there is no need to wait for the screen.
    ASSERT_TRUE(SetWindowPos(window_, nullptr, right - kWinW, kWinY, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    EXPECT_EQ(SYM_CaptureWindowByHandleFromVirtualScreen(window_, cap.c), 0) << SYM_GetLastError();
    EXPECT_EQ(cap.c.width, kWinW);
}

TEST(SymCapture, WindowHandleErrors) {
    struct Case {
        const char* name;
        // A plain function pointer lets one loop run all the calls. The child window call has an
        // extra argument and goes through a lambda, which converts because it captures nothing.
        int32_t (*call)(HWND, SymCapture&);
        const char* text;
    };
    const Case cases[] = {
        {"child", [](HWND w, SymCapture& c) { return SYM_CaptureChildWindow(w, 1, c); },
         "[SYM_CaptureChildWindow] Error (2): Invalid window handle"},
        {"byHandle", SYM_CaptureWindowByHandle, "[SYM_CaptureWindowByHandle] Error (2): Invalid window handle"},
        {"virtual", SYM_CaptureWindowByHandleFromVirtualScreen,
         "[SYM_CaptureWindowByHandleFromVirtualScreen] Error (2): Invalid window handle"},
        {"screen", SYM_CaptureWindowByHandleFromScreen,
         "[SYM_CaptureWindowByHandleFromScreen] Error (2): Invalid window handle"},
    };
    // A handle that was valid once is not null, so it passes the null check and has to fail later,
    // with 5 and not 2. STATIC is a system class and needs no registration.
    HWND stale = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(stale, nullptr);
    DestroyWindow(stale);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SymCapture cap;
        EXPECT_EQ(c.call(nullptr, cap), 2);
        EXPECT_EQ(SYM_GetLastError(), c.text);
        EXPECT_EQ(c.call(stale, cap), 5);  // the calls on a destroyed window fail
        EXPECT_EQ(cap.pixels, nullptr);
    }
}

TEST(SymCapture, StartSizeLimitsAndErrorPersistence) {
    SymCapture cap;
    // Must come before the first SYM_Initialize below, because it checks the refusal of a module
    // that has not been started.
    EXPECT_EQ(SYM_CaptureScreen(0, 0, 8, 8, cap), 1);
    EXPECT_EQ(SYM_GetLastError(), "[SYM_CaptureScreen] Error (1): Not initialized");
    ASSERT_EQ(SYM_CaptureScreenInternal(0, 0, 8, 8, cap), 0);  // needs no start
    SYM_FreeCapture(cap);
    // A success leaves the earlier failure's text in place.
    EXPECT_EQ(SYM_GetLastError(), "[SYM_CaptureScreen] Error (1): Not initialized");

    // 0 and 257 lie just outside the accepted range. Its two ends, 1 and 256, are both started
    // further down.
    for (int32_t n : {0, 257, -1}) {
        EXPECT_EQ(SYM_Initialize(n), 2) << n;
        EXPECT_EQ(SYM_GetLastError(), "[SYM_Initialize] Error (2): Invalid num_classes (1-256)");
    }
    ASSERT_EQ(SYM_Initialize(1), 0);
    EXPECT_EQ(SYM_GetLastError(), "");  // a successful start clears the report
    // Ends the first start so that the one with 256 begins from a stopped module.
    SYM_Shutdown();
    ASSERT_EQ(SYM_Initialize(256), 0);

    // One pixel below the minimum of 8, first in width and then in height, so each side is shown
    // to be checked for itself.
    EXPECT_EQ(SYM_CaptureScreen(0, 0, 7, 8, cap), 2);
    EXPECT_EQ(SYM_GetLastError(), "[SYM_CaptureScreen] Error (2): Invalid dimensions");
    EXPECT_EQ(SYM_CaptureScreen(0, 0, 8, 7, cap), 2);
    ASSERT_EQ(SYM_CaptureScreen(0, 0, 8, 8, cap), 0);
    EXPECT_EQ(cap.width, 8);
    EXPECT_NE(cap.pixels, nullptr);
    EXPECT_EQ(SYM_FreeCapture(cap), 0);
    EXPECT_EQ(cap.pixels, nullptr);
    EXPECT_EQ(cap.width, 8);             // only the pointer is reset
    EXPECT_EQ(SYM_FreeCapture(cap), 0);  // twice is harmless

    // The internal form has no minimum of 8, but an empty width is refused under its own name.
    EXPECT_EQ(SYM_CaptureScreenInternal(0, 0, 0, 5, cap), 2);
    EXPECT_EQ(SYM_GetLastError(), "[SYM_CaptureScreenInternal] Error (2): Invalid dimensions");
    SYM_Shutdown();
    // After the shutdown the start check answers again, ahead of anything else.
    EXPECT_EQ(SYM_CaptureScreen(0, 0, 8, 8, cap), 1);
}

TEST(SymCapture, ErrorTextsArePerThread) {
    // The arguments are the function, the message and the code; the report puts them together as
    // "[Here] Error (3): main".
    SYM_SetError("Here", "main", 3);
    std::string other;
    // The thread routine captures nothing, so it can be passed as a plain function. It hands its
    // own report back through the pointer to other.
    HANDLE t = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            SYM_SetError("There", "worker", 5);
            *static_cast<std::string*>(p) = SYM_GetLastError();
            return 0;
        },
        &other, 0, nullptr);
    ASSERT_NE(t, nullptr);
    // The worker writes into a local variable of this test, so the test must neither read it nor
    // return before the thread has ended.
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    EXPECT_EQ(other, "[There] Error (5): worker");
    // The worker's later error has not replaced the report of this thread.
    EXPECT_EQ(SYM_GetLastError(), "[Here] Error (3): main");
    SYM_ClearError();
    EXPECT_EQ(SYM_GetLastError(), "");
}

std::string TempPath(const char* name) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // GetTempPathA ends its answer with a backslash, so the name is appended directly.
    return std::string(dir) + name;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    // Binary mode keeps bytes that look like line ends unchanged. A file that cannot be opened
    // gives an empty vector, which the size checks then report.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes with the lowest first. The caller must make sure that at + 3 lies inside the
// vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    // Only the top byte needs the cast: shifted by 24 as an int, a value from 0x80 up would reach
    // the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(SymBmp, ThreeByTwoWritesPaddedRowsBottomUp) {
    OwnedCapture cap;
    symtest::MakeGrey(cap.c, 3, 2, 0);
    for (int x = 0; x < 3; ++x) {
        uint8_t* top = cap.c.pixels + x * 4;
        // The second row begins after three pixels, so its pixel x lies at byte (3 + x) * 4. The
        // differing blue values tell rows and columns apart in the file.
        uint8_t* bottom = cap.c.pixels + (3 + x) * 4;
        top[0] = static_cast<uint8_t>(10 + x);  // blue
        top[1] = 20;
        top[2] = 30;
        top[3] = 0xEE;  // dropped
        bottom[0] = static_cast<uint8_t>(100 + x);
        bottom[1] = 110;
        bottom[2] = 120;
    }
    const std::string path = TempPath("sym_bmp_3x2.bmp");
    ASSERT_EQ(SYM_SaveToBMP(cap.c, path), 0) << SYM_GetLastError();
    const std::vector<uint8_t> b = ReadFileBytes(path);
    // 54 header bytes and two rows of 12. The assertion also guards the fixed offsets read below.
    ASSERT_EQ(b.size(), 78u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(U32(b, 2), 78u);
    EXPECT_EQ(U32(b, 10), 54u);
    EXPECT_EQ(U32(b, 14), 40u);
    EXPECT_EQ(U32(b, 18), 3u);
    // A positive height in a BMP means that the rows are stored from the bottom up, which is what
    // the row check below expects.
    EXPECT_EQ(U32(b, 22), 2u);
    EXPECT_EQ(b[28], 24);
    EXPECT_EQ(U32(b, 34), 24u);  // two rows of 9 bytes + 3 padding
    const std::vector<uint8_t> firstRow(b.begin() + 54, b.begin() + 66);
    const std::vector<uint8_t> bottomRow = {100, 110, 120, 101, 110, 120, 102, 110, 120, 0, 0, 0};
    EXPECT_EQ(firstRow, bottomRow);  // the capture's bottom row comes first
    // 54 + 12 = 66 is where the second stored row starts, the top row of the capture.
    EXPECT_EQ(b[66], 10);
    EXPECT_EQ(b[67], 20);
    EXPECT_EQ(b[68], 30);
    DeleteFileA(path.c_str());
}

TEST(SymBmp, RowSizesAndRefusals) {
    OwnedCapture cap;
    // Four pixels make exactly 12 bytes, the case where the padding must come out as 0 and not as
    // 4.
    symtest::MakeGrey(cap.c, 4, 1, 7);
    const std::string path = TempPath("sym_bmp_4x1.bmp");
    ASSERT_EQ(SYM_SaveToBMP(cap.c, path), 0);
    EXPECT_EQ(ReadFileBytes(path).size(), 54u + 12u);  // 4 pixels: 12 bytes, no padding
    DeleteFileA(path.c_str());

    SymCapture empty;
    // Missing pixels are a bad argument and answer 2, while a file that cannot be created answers
    // 5.
    EXPECT_EQ(SYM_SaveToBMP(empty, path), 2);
    EXPECT_EQ(SYM_GetLastError(), "[SYM_SaveToBMP] Error (2): No image data");
    EXPECT_EQ(SYM_SaveToBMP(cap.c, TempPath("no_such_folder\\x.bmp")), 5);  // not passed off as written
}

TEST(SymCapture, GrayscaleInPlaceKeepsFourthByte) {
    OwnedCapture cap;
    symtest::MakeSolid(cap.c, 2, 1, 30, 20, 10);  // blue 30, green 20, red 10
    // Set to a value that the grey result cannot be mistaken for.
    cap.c.pixels[3] = 0x77;
    ASSERT_EQ(SYM_GrayscaleCapture(cap.c), 0);
    // The weights add up to 1000: 2990 + 11740 + 3420 = 18150, and the integer division cuts this
    // to 18.
    const uint8_t v = (299 * 10 + 587 * 20 + 114 * 30) / 1000;  // 18
    EXPECT_EQ(cap.c.pixels[0], v);
    EXPECT_EQ(cap.c.pixels[1], v);
    EXPECT_EQ(cap.c.pixels[2], v);
    EXPECT_EQ(cap.c.pixels[3], 0x77);
}

// Built from a list of characters and not from a C string, so zero bytes stay in the result.
std::string Le32(uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

TEST(SymBitmapString, PixelStringOfALoadedPicture) {
    // This form is width and height followed by four bytes for each pixel, here 8 + 2 * 3 * 4 = 32
    // bytes.
    std::string s = Le32(2) + Le32(3);
    for (int i = 0; i < 6; ++i) {
        s += std::string{static_cast<char>(i), static_cast<char>(i + 10), static_cast<char>(i + 20), '\0'};
    }
    OwnedCapture cap;
    ASSERT_EQ(SYM_ConvertBitmapStringToCapture(s, cap.c), 0) << SYM_GetLastError();
    EXPECT_EQ(cap.c.width, 2);
    EXPECT_EQ(cap.c.height, 3);
    EXPECT_EQ(cap.c.stride, 8);
    EXPECT_EQ(cap.c.bitsPerPixel, 32);
    // Pixel 5 of the string is the last one of the last row, so the rows are taken from the top
    // down without being turned over.
    EXPECT_EQ(symtest::PixelRgb(cap.c, 1, 2), 0x190F05u);  // pixel 5: blue 5, green 15, red 25
}

TEST(SymBitmapString, HeaderFormWidensTwentyFourBitRows) {
    // 40-byte header, 3 x 1 pixels at 24 bits: stride 12 (9 bytes + 3 padding).
    std::string s = Le32(40) + Le32(3) + Le32(1) + std::string("\x01\x00\x18\x00", 4) + std::string(24, '\0');
    // The length is given because the text contains zero bytes, where a conversion from a C string
    // would stop.
    s += std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\0\0\0", 12);
    OwnedCapture cap;
    ASSERT_EQ(SYM_ConvertBitmapStringToCapture(s, cap.c), 0) << SYM_GetLastError();
    EXPECT_EQ(cap.c.width, 3);
    // Now 3 pixels of 4 bytes. The padded source row happens to be 12 bytes as well, so only the
    // pixel check below shows that the row was widened.
    EXPECT_EQ(cap.c.stride, 12);
    EXPECT_EQ(symtest::PixelRgb(cap.c, 2, 0), 0x090807u);
}

TEST(SymBitmapString, RefusesBadStrings) {
    // A complete header for 3 x 2 pixels at 32 bits, which calls for 24 bytes of pixels. The case
    // with missing rows supplies 23.
    const std::string header40 =
        Le32(40) + Le32(3) + Le32(2) + std::string("\x01\x00\x20\x00", 4) + std::string(24, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        int32_t code;
        const char* message;
    };
    const Case cases[] = {
        {"short", std::string(27, '\x01'), 2, "Invalid bitmap string (too short)"},
        {"header size", Le32(12) + std::string(40, '\0'), 2, "Unsupported bitmap format"},
        {"zero width", Le32(40) + Le32(0) + Le32(2) + std::string(60, '\0'), 2, "Invalid bitmap dimensions"},
        {"rows missing", header40 + std::string(3 * 4 * 2 - 1, '\0'), 2, "Invalid bitmap string (too short)"},
        {"pixel string one byte short", Le32(2) + Le32(2) + std::string(15, '\0'), 2,
         "Invalid bitmap string (too short)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SymCapture cap;
        EXPECT_EQ(SYM_ConvertBitmapStringToCapture(c.bytes, cap), c.code);
        EXPECT_EQ(SYM_GetLastError(), std::string("[SYM_ConvertBitmapStringToCapture] Error (2): ") + c.message);
        // No refused string may leave pixels behind, whichever check turned it down.
        EXPECT_EQ(cap.pixels, nullptr);
    }
}

}  // namespace

// Region texts, capture specs, grid cells, and captures of a test window on the screen.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "core/text_encoding.h"
#include "support/test_env.h"
#include "tools/computer_use/cu_image.h"
#include "tools/computer_use/cu_region.h"

namespace {

RECT VirtualScreen() {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return RECT{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Restores the region-text mode that MCP_Init leaves (lenient) when a test ends.
struct ModeGuard {
    explicit ModeGuard(int32_t mode) { CU_SetLenientRegionParse(mode); }
    ~ModeGuard() { CU_SetLenientRegionParse(1); }
};

}  // namespace

TEST(CuRegion, RegionGrammar) {
    const RECT screen = VirtualScreen();
    const RECT zero{0, 0, 0, 0};
    struct Case {
        const char* text;
        bool lenientFallback;  // lenient result is the virtual screen
        RECT lenient;
        int32_t strictResult;
        RECT strict;
    };
    const Case cases[] = {
        {"{100,50,300,250}", false, {100, 50, 300, 250}, 1, {100, 50, 300, 250}},
        {" 10.5 , 11.5 ,20, 30 ", false, {10, 12, 20, 30}, 1, {10, 12, 20, 30}},  // halves to even
        {"-5,-5,10,10", false, {-5, -5, 10, 10}, 1, {-5, -5, 10, 10}},
        {"+5,0,10,10", false, {5, 0, 10, 10}, 1, {5, 0, 10, 10}},
        {"{640,480}", false, {0, 0, 640, 480}, 0, zero},
        {",,640,480", false, {0, 0, 640, 480}, 0, zero},           // empty parts pass the lenient check and read as 0
        {"{300,250,100,50}", true, zero, 1, {300, 250, 100, 50}},  // reversed: strict keeps the corners
        {"abc", true, zero, 0, zero},
        {"1e3,0,5,5", true, zero, 0, zero},
        {"5.,0,10,10", true, zero, 0, zero},  // a number does not end in its point
        {"1,2,3", true, zero, 0, zero},
        {"{1,2,3,4,5}", true, zero, 0, zero},
        {"", true, zero, 0, zero},
        {"0,0,0,0", true, zero, 1, zero},
        {"{-640,480}", true, zero, 0, zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RECT lenient{7, 7, 7, 7};
        CU_ParseRegionLenient(c.text, lenient, 0);
        const RECT wanted = c.lenientFallback ? screen : c.lenient;
        EXPECT_TRUE(SameRect(lenient, wanted)) << Show(lenient);

        RECT strict{7, 7, 7, 7};
        EXPECT_EQ(CU_ParseRegionStrict(c.text, strict), c.strictResult);
        EXPECT_TRUE(SameRect(strict, c.strict)) << Show(strict);

        ModeGuard strictMode(0);
        RECT viaMode{7, 7, 7, 7};
        EXPECT_EQ(CU_ParseRegion(c.text, viaMode), c.strictResult);
        CU_SetLenientRegionParse(1);
        EXPECT_EQ(CU_ParseRegion(c.text, viaMode), 1);
        EXPECT_TRUE(SameRect(viaMode, wanted)) << Show(viaMode);
    }
    CU_SetLenientRegionParse(7);  // ignored: stays lenient
    RECT r{};
    EXPECT_EQ(CU_ParseRegion("abc", r), 1);
}

TEST(CuRegion, SpecValuesAndReplacement) {
    struct Case {
        const char* spec;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"source=window;hwnd=12", "HWND", "12"},
        {"source=window;hwnd=12", "mode", "<default>"},
        {"file=C:\\a.bmp;x=1", "file", "C:\\a.bmp"},
        {"myhwnd=5;hwnd=7", "hwnd", "5"},  // the first occurrence counts, even inside a longer key
        {"Target= Both ;file=x", "target", "Both"},
        {"source=", "source", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spec << " / " << c.key);
        EXPECT_EQ(CU_GetSpecValue(c.spec, c.key, "<default>"), c.value);
    }
    std::string text = "aaa";
    CU_ReplaceAllInPlace(text, "a", "aa");  // the search goes on after the inserted replacement
    EXPECT_EQ(text, "aaaaaa");
    CU_ReplaceAllInPlace(text, "", "x");
    EXPECT_EQ(text, "aaaaaa");
    text = "a;b;;c";
    CU_ReplaceAllInPlace(text, ";", ", ");
    EXPECT_EQ(text, "a, b, , c");

    RECT r{5, 9, 1, 3};
    CU_NormalizeRect(r);
    EXPECT_TRUE(SameRect(r, RECT{1, 3, 5, 9}));
}

TEST(CuRegion, GridCells) {
    struct Case {
        const char* cell;
        int32_t columns, rows;
        RECT out;
    };
    const RECT area{0, 0, 400, 400};
    const Case cases[] = {
        {"C3", 4, 4, {200, 200, 300, 300}}, {" c3 ", 4, 4, {200, 200, 300, 300}},
        {"E9", 4, 4, {300, 300, 400, 400}},                                 // clamped to the last column and row
        {"2:1", 4, 4, {100, 0, 200, 100}},  {"3", 4, 4, {0, 0, 400, 400}},  // no column letter: unchanged
        {"A0", 4, 4, {0, 0, 400, 400}},     {"B2", 0, 4, {0, 0, 400, 400}},
        {"B1", 3, 1, {133, 0, 266, 400}},  // 133.33, then 133.33 past the rounded left edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        RECT out{};
        CU_RefineGridCell(area, c.cell, c.columns, c.rows, out);
        EXPECT_TRUE(SameRect(out, c.out)) << Show(out);
    }
}

// --- captures of a test window (need the screen)

namespace {

constexpr COLORREF kWindowColour = RGB(200, 30, 60);

class TestWindow {
  public:
    TestWindow(int x, int y, int w, int h, DWORD style = WS_POPUP) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"CuRegionTestWindow";
        wc.hbrBackground = CreateSolidBrush(kWindowColour);
        RegisterClassW(&wc);
        hwnd_ = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"cu region test", style | WS_VISIBLE, x, y, w, h,
                                nullptr, nullptr, wc.hInstance, nullptr);
        SetForegroundWindow(hwnd_);
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        Pump(300);
    }
    ~TestWindow() {
        DestroyWindow(hwnd_);
        Pump(50);
    }
    HWND hwnd() const { return hwnd_; }
    static void Pump(DWORD ms) {
        const DWORD until = GetTickCount() + ms;
        while (static_cast<int32_t>(until - GetTickCount()) > 0) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(10);
        }
    }

  private:
    HWND hwnd_ = nullptr;
};

class CuCapture : public ::testing::Test {
  protected:
    void SetUp() override { scratch_ = testenv::MakeScratchDir(L"cucap"); }
    void TearDown() override {
        CU_SetLenientRegionParse(1);
        testenv::RemoveTree(scratch_);
    }
    std::string Path(const std::string& name) const { return HTP_WideToUtf8(scratch_) + "\\" + name; }
    // The captured file's pixels, its width and height.
    std::string Pixels(const std::string& path, int32_t& w, int32_t& h) {
        const int32_t bitmap = CU_LoadImageFile(path, 32767, 32767, 0);
        std::string pixels = CU_MemBitmapPixelString(bitmap);
        CU_MemBitmapGetSize(bitmap, w, h);
        CU_MemBitmapDestroy(bitmap);
        return pixels;
    }
    static COLORREF At(const std::string& pixels, int32_t w, int32_t x, int32_t y) {
        const size_t offset = 8 + (static_cast<size_t>(y) * w + x) * 4;
        return RGB(static_cast<unsigned char>(pixels[offset + 2]), static_cast<unsigned char>(pixels[offset + 1]),
                   static_cast<unsigned char>(pixels[offset]));
    }
    std::wstring scratch_;
};

}  // namespace

TEST_F(CuCapture, CapturesARectangleOfTheScreen) {
    TestWindow window(100, 50, 200, 200);
    const std::string file = Path("rect.bmp");
    ASSERT_EQ(CU_CaptureBySpec("source=rect;coords={100,50,300,250};file=" + file, nullptr), 1);
    RECT last{};
    CU_GetLastCaptureRect(last);
    EXPECT_TRUE(SameRect(last, RECT{100, 50, 300, 250})) << Show(last);
    double sx = 0, sy = 0;
    CU_GetCaptureScale(sx, sy);
    EXPECT_EQ(sx, 1.0);
    EXPECT_EQ(sy, 1.0);
    int32_t w = 0, h = 0;
    const std::string pixels = Pixels(file, w, h);
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 200);
    EXPECT_EQ(At(pixels, w, 0, 0), kWindowColour);
    EXPECT_EQ(At(pixels, w, 199, 199), kWindowColour);

    // No source key, but a leading positive number: a rectangle capture of the whole text.
    ASSERT_EQ(CU_CaptureBySpec("110,60,130,70", nullptr), 1);
    CU_GetLastCaptureRect(last);
    EXPECT_TRUE(SameRect(last, RECT{110, 60, 130, 70})) << Show(last);
}

TEST_F(CuCapture, LenientAndStrictRegionsInSpecs) {
    TestWindow window(100, 50, 200, 200);
    const RECT screen = VirtualScreen();
    int32_t w = 0, h = 0;
    struct Case {
        int32_t lenient;
        const char* coords;
        int32_t result;
        RECT last;  // all zero: the virtual screen
        int32_t w, h;
    };
    const Case cases[] = {
        {1, "{640,480}", 1, {0, 0, 640, 480}, 640, 480},
        {1, "{300,250,100,50}", 1, {0, 0, 0, 0}, 0, 0},
        {1, "abc", 1, {0, 0, 0, 0}, 0, 0},
        {0, "{640,480}", 0, {0, 0, 0, 0}, -1, -1},
        {0, "{300,250,100,50}", 1, {300, 250, 100, 50}, 200, 200},  // captured between the corners
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lenient << " " << c.coords);
        CU_SetLenientRegionParse(c.lenient);
        const std::string file = Path("r" + std::to_string(index++) + ".bmp");
        EXPECT_EQ(CU_CaptureBySpec(std::string("source=rect;coords=") + c.coords + ";file=" + file, nullptr), c.result);
        if (c.result == 0)
            continue;
        RECT last{};
        CU_GetLastCaptureRect(last);
        const bool wholeScreen = c.w == 0;
        EXPECT_TRUE(SameRect(last, wholeScreen ? screen : c.last)) << Show(last);
        EXPECT_EQ(CU_GetImageDimensions(file, w, h), 1);
        EXPECT_EQ(w, wholeScreen ? screen.right - screen.left : c.w);
        EXPECT_EQ(h, wholeScreen ? screen.bottom - screen.top : c.h);
    }
}

TEST_F(CuCapture, CapturesAWindowClientAreaByScreenCopyAndPrint) {
    TestWindow window(400, 300, 160, 130, WS_OVERLAPPED | WS_CAPTION);  // a frame: client and window differ
    RECT client{};
    GetClientRect(window.hwnd(), &client);
    MapWindowPoints(window.hwnd(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT frame{};
    GetWindowRect(window.hwnd(), &frame);
    ASSERT_LT(client.bottom - client.top, frame.bottom - frame.top);

    const std::string handle = std::to_string(static_cast<int32_t>(reinterpret_cast<intptr_t>(window.hwnd())));
    const char* methods[] = {"", "printwindow", "bitblt"};
    for (const char* method : methods) {
        SCOPED_TRACE(method);
        const std::string file = Path(std::string("win_") + method + ".png");
        ASSERT_EQ(CU_CaptureBySpec(
                      "source=window;mode=client;method=" + std::string(method) + ";hwnd=" + handle + ";file=" + file,
                      nullptr),
                  1);
        RECT last{};
        CU_GetLastCaptureRect(last);
        EXPECT_TRUE(SameRect(last, client)) << Show(last);
        int32_t w = 0, h = 0;
        const std::string pixels = Pixels(file, w, h);
        ASSERT_EQ(w, client.right - client.left);
        ASSERT_EQ(h, client.bottom - client.top);
        EXPECT_EQ(At(pixels, w, w / 2, h / 2), kWindowColour);
        EXPECT_EQ(At(pixels, w, 0, 0), kWindowColour);  // no frame inside a client capture
    }
    // The whole window by default; the window handle argument wins over the hwnd in the capture text.
    const std::string whole = Path("whole.bmp");
    ASSERT_EQ(CU_CaptureBySpec("source=win;hwnd=1;file=" + whole, window.hwnd()), 1);
    RECT last{};
    CU_GetLastCaptureRect(last);
    EXPECT_TRUE(SameRect(last, frame)) << Show(last);
    int32_t w = 0, h = 0;
    EXPECT_EQ(CU_GetImageDimensions(whole, w, h), 1);
    EXPECT_EQ(w, frame.right - frame.left);
    EXPECT_EQ(h, frame.bottom - frame.top);

    EXPECT_EQ(CU_CaptureBySpec("source=window;hwnd=12345;file=" + Path("bad.png"), nullptr), 0);
    EXPECT_EQ(CU_CaptureBySpec("source=printer;file=" + Path("bad.png"), nullptr), 0);
    EXPECT_EQ(GetFileAttributesW(HTP_Utf8ToWide(Path("bad.png")).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(CuCapture, ScalesAndMapsPointsBack) {
    TestWindow window(100, 200, 800, 400);
    int32_t w = 0, h = 0;
    ASSERT_EQ(CU_CaptureBySpec("source=rect;coords={100,200,900,600};resize_fit={0,0,400,400};file=" + Path("fit.png"),
                               nullptr),
              1);
    EXPECT_EQ(CU_GetImageDimensions(Path("fit.png"), w, h), 1);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 200);
    double sx = 0, sy = 0;
    CU_GetCaptureScale(sx, sy);
    EXPECT_EQ(sx, 0.5);
    EXPECT_EQ(sy, 0.5);
    int32_t x = 40, y = 10;
    CU_CaptureToScreenPoint(x, y);
    EXPECT_EQ(x, 180);
    EXPECT_EQ(y, 220);

    ASSERT_EQ(CU_CaptureBySpec("source=rect;coords={100,200,900,600};resize={0,0,80,60};resize_fit={0,0,9,9};file=" +
                                   Path("stretch.png"),
                               nullptr),
              1);  // "resize" wins over "resize_fit"
    EXPECT_EQ(CU_GetImageDimensions(Path("stretch.png"), w, h), 1);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 60);
    CU_GetCaptureScale(sx, sy);
    EXPECT_EQ(sx, 0.1);
    EXPECT_EQ(sy, 0.15);
    const std::string pixels = Pixels(Path("stretch.png"), w, h);
    EXPECT_EQ(At(pixels, w, 40, 30), kWindowColour);

    // Two numbers are no strict rectangle: the scaling fails and nothing is written.
    EXPECT_EQ(CU_CaptureBySpec("source=rect;coords={100,200,900,600};resize=800,600;file=" + Path("no.png"), nullptr),
              0);
    EXPECT_EQ(GetFileAttributesW(HTP_Utf8ToWide(Path("no.png")).c_str()), INVALID_FILE_ATTRIBUTES);

    // Scale factor 0 leaves a coordinate alone; a direct scale of a bitmap consumes its source.
    CU_SetCaptureScale(0.0, 2.0);
    x = 7;
    y = 10;
    CU_CaptureToScreenPoint(x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 205);
    const int32_t source = CU_MemBitmapCreate(10, 4);
    const int32_t scaled = CU_ScaleBitmap(source, 5, 5, 0);
    EXPECT_EQ(CU_MemBitmapGetSize(source, w, h), 0);
    ASSERT_EQ(CU_MemBitmapGetSize(scaled, w, h), 1);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 2);
    CU_MemBitmapDestroy(scaled);
    EXPECT_EQ(CU_ScaleBitmap(CU_MemBitmapCreate(10, 4), 0, 5, 0), 0);
}

TEST_F(CuCapture, TargetsFileClipboardAndNothing) {
    TestWindow window(100, 50, 200, 200);
    // A file target without a path: success, nothing written.
    EXPECT_EQ(CU_CaptureBySpec("source=rect;coords={100,50,150,100};target=file", nullptr), 1);

    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    ASSERT_EQ(CU_CaptureBySpec("source=rect;coords={100,50,150,100};target=both;file=" + Path("both.bmp"), nullptr), 1);
    EXPECT_NE(GetFileAttributesW(HTP_Utf8ToWide(Path("both.bmp")).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));

    // A file that cannot be written turns the result to 0 while the capture rectangle stays.
    EXPECT_EQ(CU_CaptureBySpec("source=rect;coords={100,50,150,100};file=" + Path("none\\x.bmp"), nullptr), 0);
    RECT last{};
    CU_GetLastCaptureRect(last);
    EXPECT_TRUE(SameRect(last, RECT{100, 50, 150, 100}));

    // Grid cells inside the last capture: B2 of 2 x 2, then A1 of that.
    ASSERT_EQ(CU_CaptureBySpec("source=rect;coords={0,0,400,400};target=file", nullptr), 1);
    RECT cell{};
    CU_GridCellRect("{B2, A1}", 2, 2, cell);
    EXPECT_TRUE(SameRect(cell, RECT{200, 200, 300, 300})) << Show(cell);
    POINT centre{};
    CU_GridCellCenter("C3", 4, 4, centre);
    EXPECT_EQ(centre.x, 250);
    EXPECT_EQ(centre.y, 250);
}

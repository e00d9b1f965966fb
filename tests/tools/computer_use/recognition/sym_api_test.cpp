// The host interface: not-started answers, settings, the found texts, and searches on the real screen against a
// test window that shows a text and a dark square. Needs the desktop.
#include <gtest/gtest.h>

#include <memory>

#include "tools/computer_use/recognition/sym_api.h"
#include "tools/computer_use/recognition/sym_internal.h"
#include "sym_test_util.h"

namespace {

// TextOutA in the window procedure is given a fixed length of 9, the length of this string. A
// different text needs that number changed as well.
constexpr const char* kShownText = "Locate me";
// The window is a popup without a frame, so its client point (0, 0) is this screen point. The
// expected positions are made by adding client offsets to it.
constexpr int kWinX = 260;
constexpr int kWinY = 300;
constexpr int kTextX = 30;
constexpr int kTextY = 20;
// In client coordinates, with right and bottom exclusive as FillRect treats them: 12 x 12 pixels,
// from 200 to 211 across and 20 to 31 down.
constexpr RECT kSquare = {200, 20, 212, 32};

LRESULT CALLBACK TextWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND:
            // A nonzero answer says the erasing is done. WM_PAINT covers the whole client area
            // itself, and the class has no background brush.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT all;
            GetClientRect(hwnd, &all);
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            FillRect(dc, &kSquare, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            // The same font the interface renders its default template with (Tahoma, 14 pixels, regular).
            HFONT font = CreateFontA(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, "Tahoma");
            // A font must not be deleted while a device context still has it selected, so the old
            // object is kept here and selected again before DeleteObject.
            HGDIOBJ old = SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(0, 0, 0));
            TextOutA(dc, kTextX, kTextY, kShownText, 9);
            SelectObject(dc, old);
            DeleteObject(font);
            // BeginPaint and EndPaint together mark the window as painted. Without them Windows
            // would keep producing WM_PAINT, and Pump would never see an empty queue.
            EndPaint(hwnd, &ps);
            return 0;
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Handles this thread's messages for about ms milliseconds. The test thread owns the window, so
// the window paints and reacts only while messages are handled here or sent to it directly.
void Pump(DWORD ms) {
    // The end may wrap past the 32-bit tick limit. The loop therefore tests the signed difference:
    // with end 0x10 and now 0xFFFFFFF0 the difference is 0x20, so 32 ms are still left.
    const DWORD end = GetTickCount() + ms;
    do {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&m);
        }
        Sleep(10);
    } while (static_cast<int32_t>(end - GetTickCount()) > 0);
}

// Gives each test its own visible window and a started module. The window comes first and the
// start last, so a test body runs only when both are there.
class SymApiScreen : public testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = TextWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"VarnholtSymApiTest";
        // The result is not checked because SetUp runs for each test: from the second one on the
        // class already exists, and the first registration goes on serving.
        RegisterClassW(&wc);
        window_ = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"sym api test", WS_POPUP, kWinX, kWinY, 260, 60,
                                  nullptr, nullptr, wc.hInstance, nullptr);
        // A fatal failure here skips the rest of SetUp and the test body, but TearDown still runs.
        ASSERT_NE(window_, nullptr);
        // Shows the window without taking the focus from whatever is active on the desktop.
        ShowWindow(window_, SW_SHOWNOACTIVATE);
        // UpdateWindow has the window painted at once. The pumping after it gives the desktop time
        // to bring the pixels to the screen, where the searches read them.
        UpdateWindow(window_);
        Pump(500);
        ASSERT_EQ(SYM_API_Start(0), 0);
    }

    void TearDown() override {
        // The started state outlasts a single test, and the not-started test asserts that it finds
        // the module stopped.
        SYM_API_Stop();
        DestroyWindow(window_);
        Pump(50);
    }

    HWND window_ = nullptr;
};

TEST(SymApi, EveryEntryAnswersItsNotStartedForm) {
    // All answers below hold only for a stopped module, so a start left over from elsewhere ends
    // the test here.
    ASSERT_EQ(SYM_API_IsStarted(), 0);
    EXPECT_EQ(SYM_API_Stop(), 1);
    EXPECT_EQ(SYM_API_SetFont("Tahoma", 12), 1);
    EXPECT_EQ(SYM_API_SetThreshold(0.5), 1);
    // Refusals take three forms: stop, settings and saves answer 1, the text answers carry the
    // ERROR string, and the searches answer 0, which is also their answer for a text that is not
    // there.
    EXPECT_EQ(SYM_API_Unsupported(), "ERROR|NOT_INITIALIZED");
    EXPECT_EQ(SYM_API_FindText("x", "", 0, 0), "ERROR|NOT_INITIALIZED");
    int32_t x = 0, y = 0;
    double score = 0;
    EXPECT_EQ(SYM_API_LocateText("x", x, y, score), 0);
    EXPECT_EQ(SYM_API_TextExists("x"), 0);
    EXPECT_EQ(SYM_API_WaitForText("x", 10, 10), 0);
    std::string answer;
    EXPECT_EQ(SYM_API_FindSymbol(0, 0, 32, 32, answer), 0);
    EXPECT_EQ(answer, "ERROR|NOT_INITIALIZED");
    EXPECT_EQ(SYM_API_SaveRegion(0, 0, 10, 10, ""), 1);
    EXPECT_EQ(SYM_API_SaveScreen(""), 1);
    // These two answer the same way without a start; they have no refusal form.
    EXPECT_EQ(SYM_API_Version(), "1.0.0");
    EXPECT_EQ(SYM_API_Reserved(3, 4), 0);
}

TEST(SymApi, StartSettingsAndStop) {
    EXPECT_EQ(SYM_API_Start(0), 0);
    // A second start is answered with 1 and leaves the module started, as the next line checks.
    EXPECT_EQ(SYM_API_Start(5), 1);
    EXPECT_EQ(SYM_API_IsStarted(), 1);
    EXPECT_EQ(SYM_API_Unsupported(), "NOT_IMPLEMENTED");
    struct Case {
        double threshold;
        int32_t answer;
    };
    // Both ends of 0 to 1 are accepted and values just outside are refused with 2. The order
    // matters little here, but 0.0 is the setting left behind.
    for (const Case& c : {Case{1.0, 0}, Case{1.01, 2}, Case{-0.1, 2}, Case{0.0, 0}}) {
        EXPECT_EQ(SYM_API_SetThreshold(c.threshold), c.answer) << c.threshold;
    }
    EXPECT_EQ(SYM_API_SetFont("", 12), 2);
    // Unlike the empty font name above, a height of 0 is accepted.
    EXPECT_EQ(SYM_API_SetFont("Tahoma", 0), 0);
    EXPECT_EQ(SYM_API_FindText("", "", 0, 0), "ERROR|EMPTY_TEXT");
    EXPECT_EQ(SYM_API_SaveRegion(0, 0, 0, 10, ""), 2);
    EXPECT_EQ(SYM_API_SaveRegion(0, 0, 7, 7, ""), 4);  // the screen capture needs 8 x 8
    EXPECT_EQ(SYM_API_Stop(), 0);
    EXPECT_EQ(SYM_API_IsStarted(), 0);
}

TEST(SymApi, FoundTexts) {
    // The entry's fields are class, score, x, y, width, height and scale. The text puts the place
    // and size first and the score last, with two decimals: 0.9321 becomes 0.93.
    EXPECT_EQ(INT_SYM_FormatTextFound(SymMatch{0, 0.9321, 100, 200, 40, 12, 1.0}), "FOUND|100|200|40|12|0.93");
    // The last two arguments are added to the place, 5 + 100 and 6 + 200. The class leads the
    // text, and the size is left out.
    EXPECT_EQ(INT_SYM_FormatSymbolFound(SymMatch{1, 0.87, 5, 6, 32, 32, 1.0}, 100, 200), "FOUND|1|0.87|105|206");
    EXPECT_EQ(INT_SYM_FormatTextFound(SymMatch{0, 1.0, -3, 0, 1, 1, 1.0}), "FOUND|-3|0|1|1|1.00");
}

TEST_F(SymApiScreen, TextOnTheScreenIsFoundAtTheWindowsPlace) {
    // The template has a two-pixel white margin around the text.
    const int32_t ex = kWinX + kTextX - 2;
    // Worked out, the text is expected at x = 260 + 30 - 2 = 288 and y = 300 + 20 - 2 = 318.
    const int32_t ey = kWinY + kTextY - 2;
    int32_t x = 0, y = 0;
    double score = 0;
    ASSERT_EQ(SYM_API_LocateText(kShownText, x, y, score), 1) << SYM_API_LastError();
    EXPECT_NEAR(x, ex, 1);
    EXPECT_NEAR(y, ey, 1);
    EXPECT_GE(score, 0.9);

    const std::string found = SYM_API_FindText(kShownText, "", 0, 0);
    // rfind with start position 0 answers 0 only when the string begins with the given prefix.
    // Both calls must therefore report the very same place, while size and score stay open.
    EXPECT_EQ(found.rfind("FOUND|" + std::to_string(x) + "|" + std::to_string(y) + "|", 0), 0u) << found;
    EXPECT_EQ(SYM_API_TextExists(kShownText), 1);
    EXPECT_EQ(SYM_API_WaitForText(kShownText, 2000, 100), 1);
}

TEST_F(SymApiScreen, AbsentTextIsNotFoundAndWaitingEndsAtTheLimit) {
    // The default threshold (0.7) lets any blank area pass for a mostly white template: ask for a close match.
    EXPECT_EQ(SYM_API_FindText("Qzxjv Wqkp", "", 0, 0.97), "NOT_FOUND");
    // WaitForText has no threshold argument, so the close match has to be asked for through the
    // setting; FindText above takes it as its last argument.
    ASSERT_EQ(SYM_API_SetThreshold(0.97), 0);
    const DWORD start = GetTickCount();
    EXPECT_EQ(SYM_API_WaitForText("Qzxjv Wqkp", 400, 100), 0);
    const DWORD spent = GetTickCount() - start;
    // The lower bound shows that the wait uses its whole limit. The upper one is wide because a
    // search of the whole screen that has begun may run past the limit.
    EXPECT_GE(spent, 400u);
    EXPECT_LT(spent, 10000u);
}

TEST_F(SymApiScreen, SymbolInARectangleAndSavedPictures) {
    std::string answer;
    // The rectangle covers client x 180 to 227 and y 10 to 41, so the square lies wholly inside it
    // with white on all sides.
    EXPECT_EQ(SYM_API_FindSymbol(kWinX + 180, kWinY + 10, 48, 32, answer), 1) << answer;
    EXPECT_EQ(answer.rfind("FOUND|", 0), 0u) << answer;

    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    const std::string path = std::string(dir) + "sym_api_region.bmp";
    // A file left by an earlier run would make the check that nothing was written fail.
    DeleteFileA(path.c_str());
    EXPECT_EQ(SYM_API_SaveRegion(kWinX, kWinY, 16, 8, ""), 0);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);  // no path: nothing written
    EXPECT_EQ(SYM_API_SaveRegion(kWinX, kWinY, 16, 8, path), 0);
    WIN32_FILE_ATTRIBUTE_DATA info{};
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info));
    // A row of 16 pixels has 48 bytes, already a multiple of 4, so there is no padding: 54 + 48 *
    // 8 = 438.
    EXPECT_EQ(info.nFileSizeLow, 54u + 16u * 3u * 8u);
    DeleteFileA(path.c_str());
    // A file that cannot be created is reported with 5.
    EXPECT_EQ(SYM_API_SaveScreen(std::string(dir) + "no_such_folder\\screen.bmp"), 5);
}

// This search works on a picture in memory, so the test uses neither the window nor a start.
TEST(SymApi, TextInACaptureChoosesItsThreads) {
    SymCapture scene;
    // White, like the margin of the rendered template, so the pasted text has no visible edge
    // around it.
    symtest::MakeGrey(scene, 300, 100, 255);
    SymCapture t;
    // Text, font, height and inversion are the same as in the searches below, so the pasted pixels
    // equal the template they look for.
    ASSERT_EQ(SYM_RenderTextTemplate("Apply", "Tahoma", 14, 0, t), 0);
    symtest::Paste(t, scene, 100, 40);
    // The scene has its own copy of the pixels after the paste. A plain SymCapture is freed by
    // hand.
    SYM_FreeCapture(t);
    // A negative count and 0 are valid requests too, and the count must not change what is found.
    for (int32_t threads : {-1, 0, 1, 3, 64}) {
        SCOPED_TRACE(threads);
        SymTextResult r;
        auto list = std::make_unique<SymMatchList>();
        ASSERT_EQ(SYM_API_FindTextInCaptureAuto(scene, "Apply", "Tahoma", 14, 0.9, 0, 0, threads, 2, 0, r, *list), 0);
        ASSERT_EQ(list->count, 1);
        EXPECT_EQ(list->matches[0].x, 100);
        ASSERT_EQ(SYM_API_FindTextInCaptureThreads(scene, "Apply", "Tahoma", 14, 0.9, 0, 0, threads, 4, 0, r, *list),
                  0);
        EXPECT_EQ(list->matches[0].y, 40);
    }
    SymTextResult r;
    auto list = std::make_unique<SymMatchList>();
    ASSERT_EQ(SYM_API_FindTextInCapture(scene, "Apply", "Tahoma", 14, 0.9, 0, 0, 3, 0, r, *list), 0);
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(list->matches[0].x, 100);
    SYM_FreeCapture(scene);
}

}  // namespace

// The trace view window under Xvfb in both themes: its controls, layout and colours, a screenshot, the refresh
// that follows the trace data, bringing the open window to the front and a new window after closing.
#include <gtest/gtest.h>

#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "shell/theme.h"
#include "st_fixture.h"
#include "support/window_shot.h"
#include "ui/iq/st_trace.h"

namespace {

// Each case opens the trace window on an invisible owner popup and reads it back from outside, by
// control id, rectangle and pixel. The window is looked up through INT_ST_TraceWindow on every
// use, so TextOf and PlaceOf need it to be open. The trace data live apart from the window: a
// change made through the trace functions shows at once, while a timer result waits for the
// window's own timer and so needs messages to be pumped. Theme and trace data are global, so
// TearDown resets both after the windows are gone.
class TraceWindow : public stfix::MemoryTest {
  protected:
    void SetUp() override {
        MemoryTest::SetUp();
        INT_ST_ClearTraceData();
        owner_ = CreateWindowExW(0, L"STATIC", L"trace owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    // A case that stopped at an assertion may leave the trace window open, so it is destroyed here
    // if it still exists, and before its owner.
    void TearDown() override {
        if (INT_ST_TraceWindow() != nullptr) {
            DestroyWindow(INT_ST_TraceWindow());
        }
        DestroyWindow(owner_);
        testenv::PumpMessagesFor(20);
        INT_ST_ClearTraceData();
        INT_ApplyThemeFromText(L"");
        MemoryTest::TearDown();
    }
    // The buffer has one place more than the text for the terminator GetWindowTextW writes;
    // resizing to the returned count drops it again.
    static std::string TextOf(int32_t id) {
        const HWND control = GetDlgItem(INT_ST_TraceWindow(), id);
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
        return HTP_WideToUtf8(text);
    }
    // GetWindowRect gives screen coordinates. Mapping from the null window turns the rectangle,
    // taken as two points, into the trace window's client coordinates, in which the layout is
    // stated.
    static RECT PlaceOf(int32_t id) {
        RECT r{};
        GetWindowRect(GetDlgItem(INT_ST_TraceWindow(), id), &r);
        MapWindowPoints(nullptr, INT_ST_TraceWindow(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    HWND owner_ = nullptr;
};

TEST_F(TraceWindow, OpensInBothThemesWithItsPanesLaidOut) {
    // The empty theme text stands for the standard look, as the choice of screenshot name below
    // shows.
    for (const wchar_t* theme : {L"", L"--lcars"}) {
        SCOPED_TRACE(plain::Utf8(theme));
        INT_ApplyThemeFromText(theme);
        INT_ST_ShowTraceDialog(owner_);
        const HWND window = INT_ST_TraceWindow();
        ASSERT_NE(window, nullptr);
        wchar_t title[64] = {};
        GetWindowTextW(window, title, 64);
        EXPECT_STREQ(title, L"IQTools Trace View");
        EXPECT_EQ(TextOf(IDC_ST_TRACE_HEADER), "Execution Trace | Source: none | State: IDLE");
        EXPECT_EQ(TextOf(IDC_ST_TRACE_THINKLABEL), "Thinking / Steps");
        EXPECT_EQ(TextOf(IDC_ST_TRACE_OUTPUT), "(no output captured yet)");

        RECT client{};
        GetClientRect(window, &client);
        // The three panes share what the fixed rows and gaps leave. With a client height of 730, h
        // is 602 / 3 = 200: thinking takes 62 to 262, its neighbour's label starts at 270, the
        // prompt takes 290 to 490, and the output starts at 518. The output's height is 730 - 400
        // - 128 = 202, so it absorbs the remainder of the division and ends 10 above the bottom.
        const int32_t h = (client.bottom - 128) / 3;
        const struct {
            int32_t id, top, height;
        } places[] = {{IDC_ST_TRACE_HEADER, 10, 24},
                      {IDC_ST_TRACE_THINKING, 62, h},
                      {IDC_ST_TRACE_PROMPTLABEL, h + 70, 18},
                      {IDC_ST_TRACE_PROMPT, h + 90, h},
                      {IDC_ST_TRACE_OUTPUT, 2 * h + 118, client.bottom - 2 * h - 128}};
        for (const auto& p : places) {
            const RECT r = PlaceOf(p.id);
            EXPECT_EQ(r.left, 10) << p.id;
            EXPECT_EQ(r.right, client.right - 10) << p.id;
            EXPECT_EQ(r.top, p.top) << p.id;
            EXPECT_EQ(r.bottom - r.top, p.height) << p.id;
        }
        const testenv::ClientShot shot = testenv::CaptureClient(window);
        // An empty capture ends the test here, before any pixel is looked up.
        ASSERT_GT(shot.width, 0);
        shot.Save(std::wstring(L"iq_trace_") + (*theme != 0 ? L"lcars" : L"standard") + L".bmp");
        EXPECT_TRUE(shot.Near(4, 4, RGB(0, 0, 0)));                      // the class's black background
        // The thinking pane ends at h + 62 and the label starts at h + 70, so this row lies in the
        // middle of the gap.
        EXPECT_TRUE(shot.Near(client.right / 2, h + 66, RGB(0, 0, 0)));  // between thinking pane and label
        EXPECT_TRUE(shot.Near(client.right - 4, client.bottom - 4, RGB(0, 0, 0)));
        EXPECT_FALSE(shot.Near(client.right / 2, 62 + h / 2, RGB(0, 0, 0)));  // the pane paints itself
        // The window has to close within the pass; otherwise the next one would find it open and
        // get it back instead of a window built under the other theme.
        SendMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(INT_ST_TraceWindow(), nullptr);
    }
}

TEST_F(TraceWindow, FollowsTheTraceDataAndKeepsOneWindow) {
    INT_ST_SetTraceData("Immediate run", "An answer with \xC3\xA9");
    INT_ST_ShowTraceDialog(owner_);
    const HWND first = INT_ST_TraceWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TextOf(IDC_ST_TRACE_HEADER), "Execution Trace | Source: Immediate run | State: IDLE");
    EXPECT_EQ(TextOf(IDC_ST_TRACE_OUTPUT), "An answer with \xC3\xA9");

    // A second call while the window is open must give back the same handle, not a second window.
    INT_ST_ShowTraceDialog(owner_);
    EXPECT_EQ(INT_ST_TraceWindow(), first);
    // No messages are pumped before the text is read, so clearing the data has to update the open
    // window directly.
    INT_ST_ClearTraceData();
    EXPECT_EQ(TextOf(IDC_ST_TRACE_OUTPUT), "(no output captured yet)");

    // A timer result arrives: the window's own one-second timer takes it in.
    MCP_MemoryStore("Timer::LastResultKey", L"Timer::Result::A", 1, 0, 0);
    MCP_MemoryStore("Timer::LastResult", L"timed answer", 1, 0, 0);
    // WM_TIMER arrives only while messages are pumped, and 1300 ms leaves some room beyond the
    // one-second period. Nothing is stored under the key itself, so the text comes from
    // Timer::LastResult.
    testenv::PumpMessagesFor(1300);
    EXPECT_EQ(TextOf(IDC_ST_TRACE_OUTPUT), "timed answer");

    SendMessageW(first, WM_CLOSE, 0, 0);
    EXPECT_EQ(INT_ST_TraceWindow(), nullptr);
    INT_ST_ShowTraceDialog(owner_);
    ASSERT_NE(INT_ST_TraceWindow(), nullptr);
    EXPECT_EQ(TextOf(IDC_ST_TRACE_OUTPUT), "timed answer") << "the trace data outlive the window";
}

}  // namespace

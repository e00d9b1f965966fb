// The IQ Progress Monitor: its texts from the real task table (which tasks are listed and in which order, and
// that none is released), durations, text clean-up and the body's caps; then the window under Xvfb in both
// themes, with sampled colours, and its automatic opening while a task is active.
#include "ui/iq/iq_progress.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ai/iq/iq_tasks.h"
#include "config/config_loader.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "shell/theme.h"
#include "support/window_shot.h"

namespace {

// Time the task table sees. Tests move it by hand instead of sleeping, so ages come out exact:
// adding 999 makes a running task read "999 ms".
int32_t g_clockMs = 36000000;
int32_t FakeClock() {
    return g_clockMs;
}

class ProgressTest : public ::testing::Test {
  protected:
    // The table is emptied after the fake clock is in place, so no task carries a time from
    // another clock. The runtime limit is a process-wide setting that a test may change, so its
    // value is kept for TearDown.
    void SetUp() override {
        g_clockMs = 36000000;
        IQAsync_SetClock(&FakeClock);
        INT_IQAsync_ResetForTests();
        savedRuntime_ = MCP_IQAsyncMaxRuntimeSec.load();
    }
    // The monitor goes first, and 20 ms of message pumping lets its pending messages run while the
    // task table and the fake clock are still there. After that the limit, the table and the clock
    // are put back for the next test.
    void TearDown() override {
        IQProgress_Cleanup();
        testenv::PumpMessagesFor(20);
        MCP_IQAsyncMaxRuntimeSec = savedRuntime_;
        INT_IQAsync_ResetForTests();
        IQAsync_SetClock(nullptr);
    }
    // A task attached to its worker (running); `finish` 2 completes and 3 fails it.
    static std::string Task(const std::string& tool, int32_t finish = 0) {
        // The worker is attached by the slot's token, not by its id, so the new id is first turned
        // into a slot. The two values the attach call hands back are not needed here. Any `finish`
        // other than the two tested below leaves the task running.
        const std::string id = IQAsync_CreateTask(tool, "{}");
        const int32_t slot = IQAsync_FindSlot(id);
        int32_t s = 0;
        std::string attached;
        IQAsync_AttachWorker(IQAsync_GetSlotToken(slot), s, attached);
        if (finish == kIQCompleted) {
            IQAsync_SetCompleted(slot, id, "{\"final_answer\":\"done\"}");
        } else if (finish == kIQFailed) {
            IQAsync_SetFailed(slot, id, "broke");
        }
        return id;
    }
    // Builds a fresh text on each call. With a task running this also moves the spinner on, so two
    // calls do not return the same body.
    static std::string Body() { return HTP_WideToUtf8(IQProgress_BuildText().body); }
    int32_t savedRuntime_ = 0;
};

// With an empty table the title says IDLE and the body is a fixed hint. The limit of 30 set here
// comes out as 60 in the footer, so the display applies a lower bound to the setting.
TEST_F(ProgressTest, IdleTexts) {
    MCP_IQAsyncMaxRuntimeSec = 30;  // shown as at least 60
    const IQProgress_Texts t = IQProgress_BuildText();
    EXPECT_EQ(t.title, L"IQTools Live Progress  [IDLE]");
    EXPECT_EQ(
        t.body,
        L"No IQ async task is active right now.\r\nStart any IQTool and this window auto-populates live details.");
    EXPECT_EQ(t.footer, L"Max runtime: 60 sec | Result retention: 900 sec");
    EXPECT_EQ(t.activeListed, 0);
}

// Nine tasks, two of them finished: the monitor releases neither (a client may still fetch their results) and
// lists the seven active ones first, then the newest finished one.
TEST_F(ProgressTest, ListsActiveTasksFirstThenTheNewestFinishedAndReleasesNone) {
    std::vector<std::string> ids;
    // Finished at the start time, five seconds before any other task exists, which makes it the
    // older of the two finished ones.
    ids.push_back(Task("OldDone", kIQCompleted));
    g_clockMs += 5000;
    for (int32_t i = 0; i < 3; ++i) {
        ids.push_back(Task("Run" + std::to_string(i)));
    }
    // Created between Run2 and Run3, so it holds index 4 of `ids`. Its row at the end shows that
    // finished tasks are moved behind active ones rather than listed in creation order.
    ids.push_back(Task("NewFail"));
    for (int32_t i = 3; i < 7; ++i) {
        ids.push_back(Task("Run" + std::to_string(i)));
    }
    g_clockMs += 5000;
    // Created at +5000 and failed at +10000, hence the "5.0 s" expected in its row.
    IQAsync_SetFailed(IQAsync_FindSlot(ids[4]), ids[4], "broke");

    const IQProgress_Texts t = IQProgress_BuildText();
    // The second number counts listed rows, not tasks in the table: nine exist, but the list holds
    // eight, seven of them active.
    EXPECT_EQ(t.title, L"IQTools Live Progress  [RUNNING: 7 / 8]");
    EXPECT_EQ(t.activeListed, 7);
    const std::string body = HTP_WideToUtf8(t.body);
    for (const std::string& id : ids) {
        // A status of -1 would mean the table no longer knows the id. OldDone is checked too,
        // although it has no row.
        EXPECT_NE(IQAsync_GetTaskStatus(id), -1) << id << " was released";
    }
    EXPECT_NE(body.find("[07] RUNNING  Run6"), std::string::npos) << body;
    EXPECT_NE(body.find("[08] FAILED  NewFail  (5.0 s)"), std::string::npos) << body;
    EXPECT_EQ(body.find("OldDone"), std::string::npos) << "the older finished task is the ninth";
    EXPECT_EQ(body.find("[09]"), std::string::npos);
}

// When active tasks alone overflow the list, the first eight stay: T0 to T7 get rows 01 to 08. The
// title and the "Active slots" line count these rows, so both say 8 while twelve tasks run.
TEST_F(ProgressTest, TwelveRunningTasksListEightAllActive) {
    for (int32_t i = 0; i < 12; ++i) {
        Task("T" + std::to_string(i));
    }
    const IQProgress_Texts t = IQProgress_BuildText();
    EXPECT_EQ(t.title, L"IQTools Live Progress  [RUNNING: 8 / 8]");
    const std::string body = HTP_WideToUtf8(t.body);
    EXPECT_NE(body.find("Active slots: 8   Max runtime: "), std::string::npos);
    EXPECT_NE(body.find("[08] RUNNING  T7"), std::string::npos) << body;
    EXPECT_EQ(body.find("T8"), std::string::npos);
    EXPECT_NE(body.find(std::string(72, '-') + "\r\n"), std::string::npos);
}

// Covers the clean-up of single fields: a stage of blanks becomes "(no stage update)", "  round 2
// " loses its outer blanks, a tool name of 40 letters is cut to 36, and an id is cut to 48
// characters. The "Last answer" line is missing from Quiet, which has no preview.
TEST_F(ProgressTest, TaskLinesShowStageAnswerAndIdClipped) {
    const std::string quiet = Task("Quiet");
    IQAsync_SetProgressText(quiet, "   ");
    const std::string talky = Task(std::string(40, 'W'));
    IQAsync_SetProgressText(talky, "  round 2  ");
    IQAsync_SetPreview(talky, "partial answer");
    g_clockMs += 999;
    const std::string body = Body();
    // Matching the whole block up to its closing empty line proves that nothing stands between the
    // stage and the next task. `substr` also copes with an id shorter than 48 characters.
    EXPECT_NE(body.find("[01] RUNNING  Quiet  (999 ms)\r\n    Task: " + quiet.substr(0, 48) +
                        "\r\n    Stage: (no stage update)\r\n\r\n"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("[02] RUNNING  " + std::string(36, 'W') + "  (999 ms)"), std::string::npos) << body;
    EXPECT_NE(body.find("    Stage: round 2\r\n    Last answer: partial answer\r\n"), std::string::npos) << body;
    // `rfind` with position 0 can match at the start alone, so this is a starts-with test.
    EXPECT_EQ(body.rfind(">> IQ ENGINE LIVE ", 0), 0u);
}

TEST_F(ProgressTest, SpinnerTurnsOnEveryBusyRefresh) {
    Task("Spin");
    std::vector<std::string> glyphs;
    for (int32_t i = 0; i < 4; ++i) {
        // The heading ">> IQ ENGINE LIVE " is 18 characters long, so index 18 is the spinner
        // glyph.
        glyphs.push_back(Body().substr(18, 1));
    }
    // Sorting makes the test independent of the glyph the spinner starts from. The expected list
    // is in ASCII order, and equality means that four builds showed four different glyphs.
    std::sort(glyphs.begin(), glyphs.end());
    EXPECT_EQ(glyphs, (std::vector<std::string>{"-", "/", "\\", "|"}));
}

// The unit is chosen from the raw milliseconds before rounding. So 59999 is still below a minute
// and reads "60.0 s", while 60000 reads "1.0 min". The pair 1049 and 1050 marks where the tenth
// rounds up.
TEST_F(ProgressTest, Durations) {
    const struct {
        int32_t ms;
        const char* text;
    } cases[] = {{0, "0 ms"},     {999, "999 ms"},   {1000, "1.0 s"},    {1049, "1.0 s"},
                 {1050, "1.1 s"}, {59999, "60.0 s"}, {60000, "1.0 min"}, {150000, "2.5 min"}};
    for (const auto& c : cases) {
        EXPECT_EQ(IQProgress_FormatDuration(c.ms), c.text) << c.ms;
    }
}

TEST_F(ProgressTest, CleanTextRepairsWindows1252AndDoubleEncodedText) {
    // Double encoding means that UTF-8 bytes were read as Windows-1252 and encoded again: é is C3
    // A9, which reads as the two characters Ã and ©, and these become C3 83 C2 A9. The repair
    // turns the characters back into single bytes, so it has to leave a text alone when a
    // character has no such byte.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                                            // valid UTF-8 stays
        {"caf\xE9 \x93quoted\x94", "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D"},  // Windows-1252 bytes
        {"caf\xC3\x83\xC2\xA9", "caf\xC3\xA9"},                                    // é encoded twice
        {"don\xC3\xA2\xE2\x82\xAC\xE2\x84\xA2t", "don\xE2\x80\x99t"},              // ’ encoded twice
        {"\xC3\x83 alone and \xE2\x9C\x93", "\xC3\x83 alone and \xE2\x9C\x93"},    // ✓ has no 1252 form: kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IQProgress_CleanText(c.in), c.out) << c.in;
    }
}

// Both caps drop text from the start, since the newest output is at the end, and put a marker line
// in its place.
TEST_F(ProgressTest, BodyIsCappedByCharactersAndLines) {
    std::wstring lines;
    for (int32_t i = 1; i <= 300; ++i) {
        lines += L"line " + std::to_wstring(i) + L"\r\n";
    }
    const std::wstring byLines = IQProgress_TrimBody(lines);
    EXPECT_EQ(byLines.rfind(L"[...older output trimmed...]\r\nline 61\r\n", 0), 0u);
    EXPECT_EQ(byLines.substr(byLines.size() - 10), L"line 300\r\n");

    // The cut by characters falls inside the long line. What is left of that line is dropped as
    // well, so the body resumes at a whole line and just "end" remains.
    const std::wstring longLine = std::wstring(25000, L'x') + L"\r\nend";
    const std::wstring byChars = IQProgress_TrimBody(L"head\r\n" + longLine);
    EXPECT_EQ(byChars, L"[...older output trimmed...]\r\nend");
    EXPECT_EQ(IQProgress_TrimBody(L"short\r\n"), L"short\r\n");
}

// Adds an owner window to the fixture for tests that open the real monitor. The owner is created
// without WS_VISIBLE and is never shown.
class ProgressWindow : public ProgressTest {
  protected:
    void SetUp() override {
        ProgressTest::SetUp();
        owner_ = CreateWindowExW(0, L"STATIC", L"monitor owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    // The base class closes the monitor before its owner is destroyed, because Windows destroys
    // owned windows together with their owner. The empty theme text undoes the theme a test may
    // have left.
    void TearDown() override {
        ProgressTest::TearDown();
        DestroyWindow(owner_);
        INT_ApplyThemeFromText(L"");
    }
    // Returns at most 255 characters, so a long text is better compared by its beginning, as the
    // footer is.
    static std::wstring TextOf(int32_t id) {
        wchar_t buffer[256] = {};
        GetWindowTextW(GetDlgItem(g_hIQProgress, id), buffer, 256);
        return buffer;
    }
    HWND owner_ = nullptr;
};

TEST_F(ProgressWindow, OpensInBothThemesWithItsColours) {
    // One running task gives the title "1 / 1" in both rounds.
    Task("Visible");
    for (const wchar_t* theme : {L"", L"--lcars"}) {
        SCOPED_TRACE(plain::Utf8(theme));
        INT_ApplyThemeFromText(theme);
        IQProgress_Open(owner_);
        ASSERT_NE(g_hIQProgress, nullptr);
        const HWND first = g_hIQProgress;
        IQProgress_Open(owner_);
        EXPECT_EQ(g_hIQProgress, first) << "opening again brings the same monitor to the front";
        EXPECT_EQ(TextOf(IDC_IQPROGRESS_TITLE), L"IQTools Live Progress  [RUNNING: 1 / 1]");
        EXPECT_EQ(TextOf(IDC_IQPROGRESS_FOOTER).rfind(L"Tip: this window auto-refreshes.", 0), 0u);
        // The sample points are measured from the right and bottom edges, so they follow the
        // client size instead of assuming one. The same colours are expected in both themes.
        RECT client{};
        GetClientRect(g_hIQProgress, &client);
        const testenv::ClientShot shot = testenv::CaptureClient(g_hIQProgress);
        // Stops before any pixel is sampled if the capture brought no picture.
        ASSERT_GT(shot.width, 0);
        shot.Save(std::wstring(L"iq_progress_") + (*theme != 0 ? L"lcars" : L"standard") + L".bmp");
        EXPECT_TRUE(shot.Near(4, 4, RGB(10, 12, 30)));                                   // window background
        EXPECT_TRUE(shot.Near(client.right - 14, 14, RGB(0, 45, 70)));                   // right end of the title line
        EXPECT_TRUE(shot.Near(client.right / 2, client.bottom - 40, RGB(10, 12, 30)));   // the read-only log
        EXPECT_TRUE(shot.Near(client.right - 14, client.bottom - 12, RGB(10, 12, 30)));  // the footer
        // The log follows the window: 34 pixels of margin above and 34 below it.
        RECT log{};
        GetWindowRect(GetDlgItem(g_hIQProgress, IDC_IQPROGRESS_LOG), &log);
        // A RECT is laid out as two POINTs, so a count of 2 converts both corners from screen to
        // client coordinates.
        MapWindowPoints(nullptr, g_hIQProgress, reinterpret_cast<POINT*>(&log), 2);
        EXPECT_EQ(log.top, 44);
        EXPECT_EQ(log.bottom, client.bottom - 34);
        // SendMessage returns after the window has handled the close, so the handle can be checked
        // at once. Closing here also makes the next theme start with a new window.
        SendMessageW(g_hIQProgress, WM_CLOSE, 0, 0);
        EXPECT_EQ(g_hIQProgress, nullptr);
    }
}

// Checks the condition for opening in three steps: a finished task alone does not open the
// monitor, a running one does, and closing it by hand does not keep it away.
TEST_F(ProgressWindow, OpensByItselfOnlyWhileATaskIsActive) {
    Task("Finished", kIQCompleted);
    IQProgress_AutoOpen(owner_);
    EXPECT_EQ(g_hIQProgress, nullptr);
    const std::string running = Task("Running");
    IQProgress_AutoOpen(owner_);
    ASSERT_NE(g_hIQProgress, nullptr);
    SendMessageW(g_hIQProgress, WM_CLOSE, 0, 0);
    ASSERT_EQ(g_hIQProgress, nullptr);
    IQProgress_AutoOpen(owner_);
    EXPECT_NE(g_hIQProgress, nullptr) << "a closed monitor comes back while a task runs";
    // Its own timer keeps the texts current.
    IQAsync_SetCompleted(IQAsync_FindSlot(running), running, "{}");
    // Timer messages arrive through the message loop, so the test pumps for 1.3 real seconds; the
    // fake clock plays no part in this. The finished tasks stay listed, so the title reads "0 / 2"
    // and not IDLE.
    testenv::PumpMessagesFor(1300);
    EXPECT_EQ(TextOf(IDC_IQPROGRESS_TITLE), L"IQTools Live Progress  [RUNNING: 0 / 2]");
}

// The command line opens the monitor on the program main's thread; the main window's end, on its own thread, asks
// that window to close instead of failing to destroy it.
DWORD WINAPI MonitorThread(LPVOID) {
    IQProgress_Open(nullptr);
    // A copy of the handle, because the global one is cleared when the monitor closes and could no
    // longer be used to ask whether the window still exists.
    const HWND mine = g_hIQProgress;
    const DWORD deadline = GetTickCount() + 10000;
    // The loop keeps handling messages so that the close request from the other thread can take
    // effect, and gives up after ten seconds so that a failure cannot hang the run.
    while (IsWindow(mine) && GetTickCount() < deadline) {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
    // Asked before the thread ends, since Windows destroys a thread's windows when it exits. The
    // exit code is 0 when the window is gone and 1 when it is still open.
    return IsWindow(mine) ? 1 : 0;
}

TEST_F(ProgressTest, CleanupClosesAMonitorOfAnotherThread) {
    const HANDLE thread = CreateThread(nullptr, 0, &MonitorThread, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    const DWORD deadline = GetTickCount() + 5000;
    // The window is created on the other thread, so this one polls for the handle for up to five
    // seconds before it asks for the close.
    while (g_hIQProgress == nullptr && GetTickCount() < deadline) {
        Sleep(10);
    }
    ASSERT_NE(g_hIQProgress, nullptr);
    IQProgress_Cleanup();
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    // Starts as 1, so a failed read of the exit code also counts as a window left open.
    DWORD stillOpen = 1;
    GetExitCodeThread(thread, &stillOpen);
    CloseHandle(thread);
    EXPECT_EQ(stillOpen, 0u);
    EXPECT_EQ(g_hIQProgress, nullptr);
}

}  // namespace

// The trade console window under Xvfb: opening per venue, the start values it takes from the engine, the live
// consent a new console starts without, layout and stage bands, control colours, the routing of the background
// jobs' messages and what closing leaves behind. The exchanges are the local fakes.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>

#include "core/plain_text.h"
#include "shell/theme.h"
#include "tools/system/memory_store.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_profile.h"
#include "trading/console/kt_profile_binding.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_vocab.h"
#include "trading/console/window/kt_window.h"
#include "trading/console/window/kt_window_layout.h"
#include "trading/exchanges/exch_fixture.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/console/kt_fixture.h"

namespace {

// Null leaves fetches running straight through. Tests that need a job to stay unfinished put a
// manual-reset event here before they open the console, and TearDown signals and closes it.
HANDLE g_fetchGate = nullptr;  // a model-list fetch waits for it when set
// Tests poll this count while they pump messages, and set it back to 0 to count only what a later
// console receives.
std::atomic<int32_t> g_applied{0};
HWND g_appliedTo = nullptr;
int32_t g_formReads = 0;

// Stands in for the job's network call. With the gate shut, a console still opens and reports its
// job as busy, so the wait here does not hold up the test's own thread.
int32_t FetchModels(const std::string&,
                    const std::string&,
                    const std::string&,
                    bool,
                    std::string& catalogue,
                    std::string&) {
    if (g_fetchGate != nullptr) {
        // The ten-second limit lets a fetch end even when a test stops before it signals the gate.
        WaitForSingleObject(g_fetchGate, 10000);
    }
    // The separator is the single character 0x1E. The escape ends there because the next letter,
    // m, is no hex digit; a name starting with a to f or a digit would be drawn into the escape.
    catalogue = "model-one\x1emodel-two";
    return 1;
}

void ApplyModels(HWND window,
                 int32_t,
                 int32_t,
                 const std::string&,
                 const std::string&,
                 const std::string&,
                 const std::string&) {
    // The window is stored before the count goes up, so a test that sees the new count also finds
    // the window that belongs to it.
    g_appliedTo = window;
    ++g_applied;
}

// Fake clock for the job timeouts. It stands still until a test moves it, so a job ages only when
// the test says so.
DWORD g_now = 0;
DWORD TestTick() {
    return g_now;
}

// Installed as the readinessJson hook, so the count shows how often the form was captured. The
// empty answer is enough because the tests look only at the count.
std::string CountFormRead(HWND) {
    ++g_formReads;
    return "";
}

// Runs this thread's message loop for about the given time. Posted job messages and WM_TIMER reach
// the console only while something like this dispatches them. The unsigned subtraction stays right
// when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32.
void PumpFor(DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
}

// Gives each test default settings and guard state, no current venue and counting hooks in place
// of the model jobs. These are program-wide, so without the reset one test's consent, venue or
// touched flags would reach the next. Tests open the console through Open and may leave it open,
// since TearDown closes it.
class KtWindow : public exchfix::FakeExchangeTest {
  protected:
    void SetUp() override {
        FakeExchangeTest::SetUp();
        if (MCP_MemoryTreeReady() == 0) {
            MCP_MemoryInitTree();  // the background jobs keep their records in the memory store
        }
        KT_Settings() = KT_ConsoleSettings();
        KT_Guard() = KT_GuardState();
        INT_KT_SetCurrentVenue("");
        KT_JobsHooks jobs;
        jobs.fetchModelCatalog = &FetchModels;
        jobs.applyModelCatalog = &ApplyModels;
        INT_KT_SetJobsHooks(jobs);
        KT_FormStateHooks form;
        form.readinessJson = &CountFormRead;
        INT_KT_SetFormStateHooks(form);
        g_applied = 0;
        g_appliedTo = nullptr;
        g_formReads = 0;
    }
    void TearDown() override {
        // The console goes first, while the gate is still shut, so a fetch that is released
        // afterwards has no window left to report to.
        if (KT_TradeConsoleWindow() != nullptr) {
            DestroyWindow(KT_TradeConsoleWindow());
        }
        if (g_fetchGate != nullptr) {
            SetEvent(g_fetchGate);
            // Gives a waiting fetch time to wake and return before its event handle is closed.
            PumpFor(100);
            CloseHandle(g_fetchGate);
            g_fetchGate = nullptr;
        }
        // Jobs are dropped before the hooks go back to their defaults, so the next test starts
        // with no job of this one.
        INT_KT_DropConsoleJobs();
        INT_KT_SetJobsHooks(KT_JobsHooks());
        INT_KT_SetFormStateHooks(KT_FormStateHooks());
        FakeExchangeTest::TearDown();
    }
    // Returns the window the console module holds after the call, not a result of the call itself.
    // Opening the venue that is already shown therefore gives the same handle again.
    HWND Open(const std::string& venue) {
        KT_OpenTradeConsole(nullptr, venue);
        return KT_TradeConsoleWindow();
    }
    static std::wstring TextW(HWND window, int id) {
        wchar_t buffer[4096] = {};
        GetDlgItemTextW(window, id, buffer, 4096);
        return buffer;
    }
    static std::string Text(HWND window, int id) { return KT_GetCtlText(window, id); }
    static RECT ClientRectOf(HWND window, int id) {
        RECT r{};
        const HWND control = GetDlgItem(window, id);
        GetWindowRect(control, &r);
        // A RECT is treated as two points here, which turns both corners from screen to client
        // coordinates, the ones the layout is written in.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    static void Type(HWND window, int id, const std::wstring& text) {
        const HWND control = GetDlgItem(window, id);
        for (const wchar_t ch : text) {
            // Sent and not posted, so the edit control and its parent have handled each character
            // before the next one. One WM_CHAR carries one UTF-16 unit, which is enough for the
            // characters used here.
            SendMessageW(control, WM_CHAR, ch, 1);
        }
    }
    // Built before SetUp and destroyed after TearDown, so it outlives the console window.
    ktfix::ScratchProgramFolder folder_{L"ktwindow"};
};

TEST_F(KtWindow, OneConsoleAtATimeTakesItsVenue) {
    const HWND kraken = Open("Kraken");
    ASSERT_NE(kraken, nullptr);
    wchar_t title[128] = {};
    GetWindowTextW(kraken, title, 128);
    EXPECT_STREQ(title, L"Kraken Trade Console");
    wchar_t cls[128] = {};
    GetClassNameW(kraken, cls, 128);
    EXPECT_STREQ(cls, L"Halvermoor_KrakenTrade_Dlg");
    int found = 0;
    for (const KT_ControlSpec& c : KT_ConsoleControls()) {
        found += GetDlgItem(kraken, c.id) != nullptr ? 1 : 0;
    }
    // Each entry of the control table must have become a real child window. Adding or removing a
    // control there means changing this number too.
    EXPECT_EQ(found, 88);
    EXPECT_EQ(Text(kraken, 5201), "KrakenTrade");
    EXPECT_EQ(Text(kraken, 5205), "BTC/USD");
    EXPECT_EQ(Text(kraken, 5255), "Quick: stopped");
    EXPECT_EQ(SendDlgItemMessageW(kraken, 5259, LB_GETCOUNT, 0, 0), 1);
    const std::string console = Text(kraken, 5224);
    EXPECT_NE(console.find("[Init] Kraken trading assistant ready."), std::string::npos) << console;
    EXPECT_NE(console.find("[Init] Active winner profile: "), std::string::npos) << console;
    EXPECT_NE(console.find("[Init] Paper wallet: start=$"), std::string::npos) << console;

    EXPECT_EQ(Open("kraken "), kraken);  // the same venue: the open window, brought to the front
    const HWND binance = Open("BINANCE");
    ASSERT_NE(binance, nullptr);
    // Opening a different venue destroys the old window instead of adding a second one.
    EXPECT_FALSE(IsWindow(kraken));
    GetWindowTextW(binance, title, 128);
    EXPECT_STREQ(title, L"Binance Trade Console");
    EXPECT_EQ(Text(binance, 5201), "BinanceTrade");
    EXPECT_EQ(Text(binance, 5205), "BTC/USDT");

    // WM_CLOSE is sent, so the window is already gone when the call returns and can be checked
    // without pumping.
    SendMessageW(binance, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(binance));
    EXPECT_EQ(KT_TradeConsoleWindow(), nullptr);
    EXPECT_EQ(KT_Settings().trade_state, "stopped");
}

// The live consent of an earlier session must not carry into a new console, and the live box starts unchecked;
// also when the start profile cannot be loaded, so that nothing but the console itself clears it.
TEST_F(KtWindow, NewConsoleStartsWithoutLiveConsent) {
    for (const bool profileReadable : {true, false}) {
        SCOPED_TRACE(profileReadable ? "profile loaded" : "profile unreadable");
        KT_Settings() = KT_ConsoleSettings();
        // The built-in profiles must exist before one is overwritten with a lone brace, which is
        // not complete JSON.
        INT_KT_EnsureBuiltInProfiles();
        if (!profileReadable) {
            ASSERT_TRUE(testenv::WriteBytes(plain::AnsiToWide(INT_KT_ProfilePath("Winner_Expert_Default")), "{"));
        }
        // Plays the part of an earlier session that ended with consent given and live mode on. It
        // comes after the reset above, which would wipe it.
        KT_Settings().live_warning_state = "acknowledged";
        KT_Settings().execution_mode = "live";
        const HWND console = Open("kraken");
        ASSERT_NE(console, nullptr);
        // The log line proves that each pass took the intended path: it must be there with the
        // broken profile and absent with the good one.
        EXPECT_EQ(Text(console, 5224).find("[Profile] Invalid JSON") != std::string::npos, !profileReadable);
        EXPECT_NE(KT_Settings().live_warning_state, "acknowledged");
        EXPECT_FALSE(KT_GetCheck(console, 5217));
        // The committed copy is checked separately from the editable settings, since consent could
        // survive in either. Its fields are read only once it is known to exist.
        ASSERT_EQ(KT_Settings().has_committed, 1);
        EXPECT_EQ(KT_Settings().committed.live, 0);
        EXPECT_NE(KT_Settings().committed.live_warning_state.str(), "acknowledged");
        EXPECT_EQ(KT_Settings().authority, INT_KT_SettingsAuthority("init"));
        // Without this the second pass would get the open window back and never run the start-up
        // code again.
        DestroyWindow(console);
    }
}

// The window's own writes and the engine's are not edits; typing is, and Unicode typed text survives.
TEST_F(KtWindow, OnlyTypingMarksFieldsAndCapturesTheForm) {
    const HWND console = Open("kraken");
    ASSERT_NE(console, nullptr);
    // Opening has already filled the fields, so zeros in all six flags show that the filling did
    // not count as an edit.
    EXPECT_EQ(KT_TouchedFlagsJson(),
              "{\"strategy_preset_touched\":0,\"mm_preset_touched\":0,\"risk_touched\":0,"
              "\"max_drawdown_touched\":0,\"leverage_touched\":0,\"custom_prompt_touched\":0}");

    KT_FormState shown;
    // Starts from what the window shows and changes two fields, so the write below differs from
    // the screen only in the risk and the prompt.
    ASSERT_TRUE(INT_KT_ReadFormState(console, shown));
    shown.risk_pct = 2.5;
    shown.custom_prompt = "engine text";
    g_formReads = 0;
    INT_KT_ShowFormState(console, shown);
    EXPECT_EQ(KT_Settings().risk_touched, 0);
    EXPECT_EQ(KT_Settings().custom_prompt_touched, 0);
    EXPECT_EQ(g_formReads, 0);

    SetDlgItemTextW(console, 5213, L"");
    // Reset after the field is cleared, so only reads caused by the typing are counted. The check
    // below asks for at least one, which leaves open how many characters share a read.
    g_formReads = 0;
    Type(console, 5213, L"\x00e4\x0416\x4e2d");  // ä, Cyrillic Zhe, CJK "middle"
    EXPECT_EQ(TextW(console, 5213), L"\x00e4\x0416\x4e2d");
    EXPECT_EQ(KT_Settings().custom_prompt_touched, 1);
    EXPECT_GE(g_formReads, 1);
    EXPECT_EQ(KT_Settings().authority, INT_KT_SettingsAuthority("ui:edit"));
}

TEST_F(KtWindow, LayoutFollowsTheStageRules) {
    const HWND console = Open("kraken");
    ASSERT_NE(console, nullptr);
    MINMAXINFO limits{};
    // Asks the window procedure directly for its smallest size, without resizing anything.
    SendMessageW(console, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 920);
    EXPECT_EQ(limits.ptMinTrackSize.y, 1060);
    RECT client{};
    GetClientRect(console, &client);
    for (const auto& [id, top] :
         {std::pair{5321, 12}, {5322, 12}, {5325, 254}, {5323, 412}, {5256, 680}, {5324, 830}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ClientRectOf(console, id).top, top);
    }
    EXPECT_EQ(ClientRectOf(console, 5317).top, ClientRectOf(console, 5316).top);  // whitelist on the override row
    EXPECT_EQ(ClientRectOf(console, 5224).left, 12);
    EXPECT_EQ(ClientRectOf(console, 5224).right, client.right - 12);
    EXPECT_EQ(ClientRectOf(console, 5263).bottom, client.bottom - 12);
    EXPECT_EQ(KT_StageBands[0].top, 12);
    // Band 0 covers stages 1 and 2 and ends where the next stage begins: 12 + 242 = 254. In the
    // same way band 3 runs from 680 to 830, and the last band takes what is left of the client
    // area.
    EXPECT_EQ(KT_StageBands[0].height, 242);
    EXPECT_EQ(KT_StageBands[3].top, 680);
    EXPECT_EQ(KT_StageBands[3].height, 150);
    EXPECT_EQ(KT_StageBands[4].height, client.bottom - 830);

    // Expected results for a given client size. The notice sits 32 above the bottom (1040 - 32 =
    // 1008), and the last band is the height less the top of stage 6, never below 0: 1000 - (706 +
    // 150) = 144, while 500 - 830 gives 0. Wrapping the whitelist moves stage 5 and all below it
    // down by 26, from 680 to 706.
    struct Case {
        int32_t w, h;
        bool wrapped;
        int32_t stage5, noticeTop, consoleHeight, lastBand;
    };
    const Case cases[] = {
        {904, 1040, false, 680, 1008, 118, 210},  // 118 is below 120: the notice moves up
        {904, 1050, false, 680, 1018, 128, 220},  // room for 120 and more: the console fills it
        {731, 1000, true, 706, 968, 80, 144},     // the whitelist field would keep 119 pixels: own row
        {904, 950, false, 680, 918, 80, 120},     // too low for 120: the notice moves up, the console keeps 80
        {904, 500, false, 680, 468, 80, 0},       // bands below the window are stored as 0 high
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const KT_ConsoleGeometry g = KT_ComputeConsoleLayout(c.w, c.h);
        EXPECT_EQ(g.whitelistWrapped, c.wrapped);
        EXPECT_EQ(g.stageTop[2], c.stage5);
        // The distance of 150 between these two stages holds with and without the wrapped row.
        EXPECT_EQ(g.stageTop[3], c.stage5 + 150);
        EXPECT_EQ(g.bandHeight[4], c.lastBand);
        for (const KT_ControlPlace& place : g.places) {
            if (place.id == 5263) {
                EXPECT_EQ(place.rect.top, c.noticeTop);
            }
            if (place.id == 5224) {
                EXPECT_EQ(place.rect.bottom - place.rect.top, c.consoleHeight);
            }
        }
    }
}

TEST_F(KtWindow, PlacementHintCentresTheNextOpeningOnly) {
    struct Case {
        RECT hint, work;
        LONG left, top;
    };
    // The numbers follow from a window of 920 by 1060 centred on the hint, then held inside the
    // work area. Third row: the centre is 2000, 700, which gives 1540, 170; the right edge allows
    // 1920 - 920 = 1000 and the bottom 1200 - 1060 = 140. Raising negatives comes last, so a
    // window taller than the work area starts at 0 and not above it.
    const Case cases[] = {
        {{200, 0, 1200, 1024}, {0, 0, 1280, 1024}, 240, 0},        // taller than the work area: top 0
        {{1000, 100, 1800, 1300}, {0, 0, 1920, 1040}, 940, 0},     // fits across: centred
        {{1600, 100, 2400, 1300}, {0, 0, 1920, 1200}, 1000, 140},  // pulled back inside the right edge
        {{0, 0, 100, 100}, {0, 0, 0, 0}, 0, 0},                    // no work area: only the negative values raised
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hint.left << "," << c.hint.top);
        const POINT at = INT_KT_ConsolePositionOverHint(c.hint, c.work);
        EXPECT_EQ(at.x, c.left);
        EXPECT_EQ(at.y, c.top);
    }

    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The middle of this hint is 600 from the left of the work area, so the window belongs at 600
    // - 460 = 140 if it fits. That differs from the default 120, so the check can tell the two
    // apart.
    const RECT hint{work.left + 100, work.top, work.left + 1100, work.top + 700};
    KT_SetConsolePlacementHint(hint);
    HWND console = Open("kraken");
    ASSERT_NE(console, nullptr);
    RECT frame{};
    GetWindowRect(console, &frame);
    const POINT want = INT_KT_ConsolePositionOverHint(hint, work);
    EXPECT_EQ(frame.left, want.x);
    // The same venue would only return the open window, so it has to be closed before the place of
    // a new opening can be seen.
    DestroyWindow(console);
    console = Open("kraken");  // no new hint and no owner: the default place
    ASSERT_NE(console, nullptr);
    GetWindowRect(console, &frame);
    EXPECT_EQ(frame.left, 120);
}

TEST_F(KtWindow, ControlColoursFollowTheirBandAndText) {
    const HWND console = Open("kraken");
    ASSERT_NE(console, nullptr);
    struct Case {
        int id;
        const wchar_t* text;
        COLORREF ink;
    };
    const Case cases[] = {
        {5244, L"[PAPER]", RGB(152, 255, 164)},
        {5244, L"mode [Live] armed", RGB(255, 204, 140)},
        {5245, L"[GUARD WARN]", RGB(255, 232, 146)},
        {5245, L"[guard blocked] warn", RGB(255, 142, 124)},  // blocked wins over warn
        {5321, L"[1] Broker + Venue", RGB(255, 212, 96)},
        {5257, L"Balance:", RGB(186, 255, 172)},
    };
    // The handler sets its colours on whatever device context it is given, so a memory one is
    // enough to read them back without painting.
    HDC dc = CreateCompatibleDC(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id);
        const HWND control = GetDlgItem(console, c.id);
        // For the mode and guard labels the ink depends on the text, whatever its case, so the
        // text is set before the colour is asked for.
        SetWindowTextW(control, c.text);
        const LRESULT brush =
            SendMessageW(console, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
        EXPECT_EQ(GetTextColor(dc), c.ink);
        COLORREF band = 0;
        // The returned brush and the text background must come from the same band, or a label
        // would show as a box of another colour on its stage.
        EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), KT_GroupBrushForControl(console, control, band));
        EXPECT_EQ(GetBkColor(dc), band);
    }
    SendMessageW(console, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(GetDlgItem(console, 5213)));
    EXPECT_EQ(GetTextColor(dc), RGB(255, 230, 90));
    SendMessageW(console, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(GetDlgItem(console, 5260)));
    EXPECT_EQ(GetTextColor(dc), RGB(255, 210, 150));
    DeleteDC(dc);
    // stages 5 and 6 share one band colour
    COLORREF five = 0;
    COLORREF six = 0;
    KT_GroupBrushForControl(console, GetDlgItem(console, 5258), five);
    KT_GroupBrushForControl(console, GetDlgItem(console, 5224), six);
    EXPECT_EQ(five, six);
}

// The job's message reaches the engine through the window procedure; after a close it finds no job.
TEST_F(KtWindow, ModelListMessagesReachTheEngineUntilTheConsoleCloses) {
    HWND console = Open("kraken");
    ASSERT_NE(console, nullptr);
    const DWORD start = GetTickCount();
    // The fetch result is handled only when its message is dispatched, so the wait has to pump. It
    // stops after five seconds if nothing arrives.
    while (g_applied == 0 && GetTickCount() - start < 5000) {
        PumpFor(20);
    }
    EXPECT_EQ(g_applied, 1);
    EXPECT_EQ(g_appliedTo, console);
    EXPECT_FALSE(INT_KT_ModelsBusy(kKtModelsTargetConsole));
    DestroyWindow(console);

    // Manual reset and initially shut. Once signalled below it stays open, so the third console's
    // fetch passes without waiting.
    g_fetchGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_applied = 0;
    console = Open("kraken");
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(INT_KT_ModelsBusy(kKtModelsTargetConsole));
    SendMessageW(console, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(console));
    // Closing ends the busy state at once, though the fetch itself is still held at the gate.
    EXPECT_FALSE(INT_KT_ModelsBusy(kKtModelsTargetConsole));
    SetEvent(g_fetchGate);
    // Gives the late result time to turn up, so the zero below means it was ignored and not merely
    // slow.
    PumpFor(300);
    EXPECT_EQ(g_applied, 0);
    // A new console can start its own list at once.
    console = Open("kraken");
    ASSERT_NE(console, nullptr);
    const DWORD again = GetTickCount();
    while (g_applied == 0 && GetTickCount() - again < 5000) {
        PumpFor(20);
    }
    EXPECT_EQ(g_applied, 1);
}

// The console keeps its own dark stage colours under the program's light and dark theme alike: a screenshot of each
// is kept in the test results and checked by colour at known places (bands, a divider row).
TEST_F(KtWindow, ScreenshotsInBothThemesShowTheStageBands) {
    for (const wchar_t* theme : {L"", L"--LCARS"}) {
        SCOPED_TRACE(testing::Message() << (theme[0] == 0 ? "standard" : "lcars"));
        // Set before the console is created, so the window is built under the theme being tested.
        INT_ApplyThemeFromText(theme);
        const HWND console = Open("kraken");
        ASSERT_NE(console, nullptr);
        // The picture is copied from the screen, so the window must be visible, on top and at the
        // corner.
        SetWindowPos(console, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        RedrawWindow(console, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        PumpFor(700);
        POINT origin{0, 0};
        ClientToScreen(console, &origin);
        RECT client{};
        GetClientRect(console, &client);
        const int width = client.right;
        // Cuts the picture off at the bottom of the screen, as rows below it hold no pixels to
        // copy.
        const int height = std::min<int>(client.bottom, GetSystemMetrics(SM_CYSCREEN) - origin.y);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        // A negative height stores the top row first, so y * width + x finds a pixel counted from
        // the top.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
        SelectObject(memory, old);
        // A 32-bit bitmap holds red in the high byte of the three, while COLORREF holds it in the
        // low one. For example 0x121820 becomes RGB(18, 24, 32).
        const auto pixel = [&](int x, int y) {
            const uint32_t bgr = static_cast<const uint32_t*>(bits)[y * width + x] & 0xFFFFFF;
            return RGB((bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF);
        };
        struct Sample {
            int x, y;
            COLORREF want;
        };
        // At x = 4 the samples lie left of the margin of 12, on the bare band. Each y falls inside
        // its stage, such as 300 between 254 and 412, and the divider row is 6 above stage 4.
        const Sample samples[] = {
            {4, 6, RGB(18, 24, 32)},       // window background above band 1
            {4, 120, RGB(28, 38, 52)},     // band 1 (stages 1 and 2)
            {4, 300, RGB(24, 44, 48)},     // band 2
            {4, 500, RGB(26, 34, 58)},     // band 3
            {4, 760, RGB(28, 44, 40)},     // band 4
            {4, 900, RGB(28, 44, 40)},     // band 5, the same colour
            {100, 406, RGB(64, 96, 132)},  // divider row above stage 4
        };
        for (const Sample& s : samples) {
            SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
            // A screen too short for the sample ends the test here, before a read past the end of
            // the bitmap.
            ASSERT_LT(s.y, height);
            EXPECT_EQ(pixel(s.x, s.y), s.want);
        }
        const std::wstring folder = testenv::TestBinDir() + L"\\..\\test-results\\screenshots";
        // CreateDirectoryW makes one level per call, so the parent comes first. On later runs both
        // calls fail because the folders exist, and the results are ignored.
        CreateDirectoryW((testenv::TestBinDir() + L"\\..\\test-results").c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
        // The copy does not fill the fourth byte of a pixel. Setting it to 255 keeps viewers that
        // read it as alpha from showing an empty picture.
        for (int i = 0; i < width * height; ++i) {
            static_cast<uint32_t*>(bits)[i] |= 0xFF000000u;
        }
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42;
        // The pixels follow the two headers, 14 + 40 = 54 bytes in. Rows of 32-bit pixels need no
        // padding, so the size is simply width * height * 4 more.
        file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        file.bfSize = file.bfOffBits + width * height * 4;
        std::string bytes(reinterpret_cast<const char*>(&file), sizeof(file));
        bytes.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof(info.bmiHeader));
        bytes.append(static_cast<const char*>(bits), static_cast<size_t>(width) * height * 4);
        const std::wstring name = theme[0] == 0 ? L"trade_console_standard.bmp" : L"trade_console_lcars.bmp";
        EXPECT_TRUE(testenv::WriteBytes(folder + L"\\" + name, bytes));
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        DestroyWindow(console);
    }
    // The theme is program-wide, so the standard one is put back for the tests that follow.
    INT_ApplyThemeFromText(L"");
}

// The console's one-second timer completes a job whose message was lost.
TEST_F(KtWindow, TimerTickCompletesAJobWhoseMessageWasLost) {
    g_now = 1000;
    // Installed before the console opens, so the job's start is taken from the fake clock and the
    // later jump counts as its age.
    INT_KT_SetAsyncTickSource(&TestTick);
    g_fetchGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HWND console = Open("kraken");
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(INT_KT_ModelsBusy(kKtModelsTargetConsole));
    SetEvent(g_fetchGate);
    MSG lost{};
    const DWORD start = GetTickCount();
    // Takes the finished message out of the queue without dispatching it, which is how it gets
    // lost. The filter leaves other messages where they are, and since nothing is dispatched here
    // the timer cannot complete the job early.
    while (PeekMessageW(&lost, console, WM_KT_ASYNC_DONE, WM_KT_ASYNC_DONE, PM_REMOVE) == 0 &&
           GetTickCount() - start < 5000) {
        Sleep(10);
    }
    ASSERT_EQ(lost.message, WM_KT_ASYNC_DONE);
    g_now += 5000;  // long past the time a posted message takes
    const DWORD ticking = GetTickCount();
    // From here only the timer can finish the job. Three seconds leave room for more than one of
    // its ticks.
    while (g_applied == 0 && GetTickCount() - ticking < 3000) {
        PumpFor(50);
    }
    EXPECT_EQ(g_applied, 1);
    EXPECT_FALSE(INT_KT_ModelsBusy(kKtModelsTargetConsole));
    // Null takes the fake clock out again; left in, it would stand still for the jobs of later
    // tests.
    INT_KT_SetAsyncTickSource(nullptr);
}

}  // namespace

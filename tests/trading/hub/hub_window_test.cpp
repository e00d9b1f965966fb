// The Trading Hub window driven by messages from the test's own thread: opening and raising, the credential
// auto-test run with its stop and close, results of a closed hub's verifier arriving during a newer run, venue
// clicks through the opener hook, the layout and one screenshot per theme. Venue tests are scripted through the
// tester seam; the verifier threads are real.
#include "trading/hub/venues/hub_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/credentials.h"
#include "config/key_verify.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "shell/theme.h"
#include "support/fake_service.h"
#include "support/test_env.h"
#include "support/window_shot.h"
#include "trading/hub/venues/hub_verifiers.h"

namespace {

void UseConfig(const std::string& json) {
    if (MCP_ConfigDoc > 0) {
        W_JSON_FreeHandle(MCP_ConfigDoc);
    }
    MCP_ConfigDoc = json.empty() ? 0 : W_JSON_ParseStringUtf8(json);
    MCP_Config_RefreshRuntimeSnapshot(MCP_ConfigDoc);
}
constexpr char kFiveVenues[] =
    R"({"KrakenAPIKey":"k","KrakenAPISecret":"s","BinanceAPIKey":"k","BinanceAPISecret":"s",)"
    R"("ByBitAPIKey":"k","ByBitAPISecret":"s","BitpandaAPIKey":"b","PolygonAPIKey":"p"})";

// --- scripted venue tests: call k answers step k (after its release event, when it has one)
struct Step {
    int32_t status = kVenueOk;
    std::string message = "accepted";
    HANDLE release = nullptr;
};
std::mutex g_scriptLock;  // guards g_steps and g_tested (verifier threads read them)
std::vector<Step> g_steps;
std::vector<int32_t> g_tested;
int32_t ScriptedTest(int32_t id, int32_t& status, std::string& message) {
    Step step;
    {
        std::lock_guard<std::mutex> hold(g_scriptLock);
        const size_t k = g_tested.size();
        g_tested.push_back(id);
        if (k < g_steps.size()) {
            step = g_steps[k];
        }
    }
    if (step.release) {
        WaitForSingleObject(step.release, 20000);
    }
    status = step.status;
    message = step.message;
    return 1;
}
std::vector<int32_t> Tested() {
    std::lock_guard<std::mutex> hold(g_scriptLock);
    return g_tested;
}

// --- verifier threads the test can wait for
std::vector<HANDLE> g_threads;
HANDLE TrackedStart(LPTHREAD_START_ROUTINE proc, LPVOID parameter) {
    HANDLE thread = CreateThread(nullptr, 1048576, proc, parameter, 0, nullptr);
    HANDLE copy = nullptr;
    if (thread &&
        DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        g_threads.push_back(copy);
    }
    return thread;
}
HANDLE FailingStart(LPTHREAD_START_ROUTINE, LPVOID) {
    return nullptr;
}

// --- the opener hook
struct Opened {
    HWND owner;
    std::string key;
    bool hasPlacement;
    RECT placement;
};
std::vector<Opened> g_opened;
void RecordOpen(HWND owner, const std::string& key, const RECT* placement) {
    g_opened.push_back({owner, key, placement != nullptr, placement ? *placement : RECT{}});
}

// The program's theme as the shell hands it to the hub.
TradingHub_Palette ThemePalette() {
    return {INT_Theme_WindowBackColor(), INT_Theme_LabelText(), INT_Theme_LabelText()};
}

void Pump() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000) {
    const ULONGLONG until = GetTickCount64() + ms;
    while (!done()) {
        if (GetTickCount64() > until) {
            return false;
        }
        Pump();
        Sleep(5);
    }
    return true;
}

class HubWindow : public testing::Test {
  protected:
    void SetUp() override {
        testenv::InitJson();
        {
            std::lock_guard<std::mutex> hold(g_scriptLock);
            g_steps.clear();
            g_tested.clear();
        }
        g_opened.clear();
        TradingHub_SetVenueTester(&ScriptedTest);
        TradingHub_SetThreadStarter(&TrackedStart);
        TradingHub_SetVenueOpener(&RecordOpen);
        TradingHub_SetPaletteSource(&ThemePalette);
        INT_ApplyThemeFromText(L"");
        owner_ = CreateWindowExW(0, L"STATIC", L"hub owner", WS_POPUP, 100, 80, 700, 560, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        if (IsWindow(TradingHub_Window())) {
            DestroyWindow(TradingHub_Window());
        }
        for (HANDLE release : releases_) {
            SetEvent(release);
        }
        WaitThreads();
        for (HANDLE release : releases_) {
            CloseHandle(release);
        }
        Pump();
        DestroyWindow(owner_);
        TradingHub_SetVenueTester(nullptr);
        TradingHub_SetThreadStarter(nullptr);
        TradingHub_SetVenueOpener(nullptr);
        TradingHub_SetPaletteSource(nullptr);
        INT_ApplyThemeFromText(L"");
        UseConfig("");
    }

    HWND Open() {
        TradingHub_Open(owner_);
        hub_ = TradingHub_Window();
        return hub_;
    }
    HANDLE Gate() {
        releases_.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        return releases_.back();
    }
    void Script(std::vector<Step> steps) {
        std::lock_guard<std::mutex> hold(g_scriptLock);
        g_steps = std::move(steps);
    }
    static void WaitThreads() {
        for (HANDLE thread : g_threads) {
            WaitForSingleObject(thread, 20000);
            CloseHandle(thread);
        }
        g_threads.clear();
    }
    std::string Text(int32_t id) const {
        wchar_t text[1024] = {};
        GetDlgItemTextW(hub_, id, text, 1024);
        return plain::Utf8(text);
    }
    void Command(int32_t id) { SendMessageW(hub_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // The run's summary is shown (a fresh hub shows "Auto-test pending..." and is not finished).
    bool Finished() const {
        const std::string status = Text(kHubStatus);
        return IsWindow(hub_) && !TradingHub_AutoTestRunning() && Text(kHubClose) == "&Close" &&
               (status.rfind("Auto-test complete.", 0) == 0 || status.rfind("Auto-test stopped.", 0) == 0);
    }
    RECT ClientRectOf(int32_t id) const {
        RECT r{};
        GetWindowRect(GetDlgItem(hub_, id), &r);
        MapWindowPoints(HWND_DESKTOP, hub_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    HWND owner_ = nullptr;
    HWND hub_ = nullptr;
    std::vector<HANDLE> releases_;
};

}  // namespace

TEST_F(HubWindow, OpensTestsEveryVenueWithCredentialsAndSummarises) {
    UseConfig(R"({"KrakenAPIKey":"k","KrakenAPISecret":"s"})");
    ASSERT_NE(Open(), nullptr);
    wchar_t title[64] = {};
    GetWindowTextW(hub_, title, 64);
    EXPECT_STREQ(title, L"Trading");
    EXPECT_EQ(GetWindow(hub_, GW_OWNER), owner_);
    RECT frame{};
    GetWindowRect(hub_, &frame);
    EXPECT_EQ(frame.left, 100 + (700 - 620) / 2);  // centred over the owner
    EXPECT_EQ(frame.top, 80 + (560 - 452) / 2);
    // Before the run starts: not yet tested (grey) where credentials exist, missing (red) elsewhere.
    EXPECT_EQ(TradingHub_GetVenueStatus(1), kVenueUnknown);
    EXPECT_EQ(TradingHub_GetVenueStatus(2), kVenueMissing);
    EXPECT_EQ(Text(kHubStatus), "Auto-test pending...");
    EXPECT_EQ(Text(kHubFirstVenueButton + 10), "Interactive Brokers");

    MSG start{};
    ASSERT_TRUE(PeekMessageW(&start, hub_, WM_HUB_AUTOTEST_START, WM_HUB_AUTOTEST_START, PM_REMOVE));
    DispatchMessageW(&start);
    EXPECT_EQ(TradingHub_GetVenueStatus(1), kVenueTesting);
    EXPECT_EQ(Text(kHubClose), "Sto&p");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hub_, kHubRetest)));
    EXPECT_EQ(Text(kHubStatus), "Auto-testing all trading APIs...");

    ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
    EXPECT_EQ(Tested(), std::vector<int32_t>{1});
    EXPECT_EQ(TradingHub_GetVenueStatus(1), kVenueOk);
    EXPECT_EQ(Text(kHubStatus), "Auto-test complete. OK=1 | Missing=11 | Invalid=0 | Unknown=0");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hub_, kHubRetest)));

    // A second open raises the same hub and starts no second run.
    TradingHub_Open(owner_);
    EXPECT_EQ(TradingHub_Window(), hub_);
    testenv::PumpMessagesFor(200);
    EXPECT_EQ(Tested().size(), 1u);

    // Retest runs again; a result message is cut to 220 characters in the status line, Unicode intact.
    std::string longMessage = "Ключ ä 鍵 ";
    while (plain::Wide(longMessage).size() < 300) {
        longMessage += "x";
    }
    Script({{}, {kVenueInvalid, longMessage, Gate()}});
    Command(kHubRetest);
    ASSERT_TRUE(PumpUntil([&] { return Tested().size() == 2; }));
    SetEvent(releases_.back());
    ASSERT_EQ(WaitForSingleObject(g_threads.back(), 10000), WAIT_OBJECT_0);
    MSG result{};
    ASSERT_TRUE(PeekMessageW(&result, hub_, WM_HUB_AUTOTEST_RESULT, WM_HUB_AUTOTEST_RESULT, PM_REMOVE));
    DispatchMessageW(&result);
    EXPECT_EQ(TradingHub_GetVenueStatus(1), kVenueInvalid);
    EXPECT_EQ(plain::Wide(Text(kHubStatus)), L"Kraken: " + plain::Wide(longMessage).substr(0, 220));
    ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
    EXPECT_EQ(Text(kHubStatus), "Auto-test complete. OK=0 | Missing=11 | Invalid=1 | Unknown=0");
}

TEST_F(HubWindow, StopDuringTheThirdOfFiveTests) {
    UseConfig(kFiveVenues);
    Script({{}, {kVenueMissing, "Binance API key missing."}, {kVenueInvalid, "rejected", Gate()}});
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Tested().size() == 3; }));
    Command(kHubClose);  // "Sto&p"
    EXPECT_EQ(Text(kHubStatus), "Stopping after current API test...");
    EXPECT_TRUE(TradingHub_AutoTestRunning());
    SetEvent(releases_.back());
    ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
    EXPECT_EQ(Tested(), (std::vector<int32_t>{1, 2, 7}));
    EXPECT_EQ(TradingHub_GetVenueStatus(7), kVenueInvalid);  // the result in flight is still shown
    EXPECT_EQ(TradingHub_GetVenueStatus(8), kVenueTesting);
    EXPECT_EQ(TradingHub_GetVenueStatus(12), kVenueTesting);
    EXPECT_EQ(Text(kHubStatus), "Auto-test stopped. OK=1 | Missing=8 | Invalid=1 | Unknown=2");
    // Idle now: the caption button closes.
    SendMessageW(hub_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hub_));
    EXPECT_EQ(TradingHub_Window(), nullptr);
}

// Between two venues no verifier is running: a stop must end the run at once instead of waiting for a result
// that no thread will send, and the caption button must then close the hub.
TEST_F(HubWindow, CloseEndsARunWithNothingPending) {
    UseConfig(kFiveVenues);
    ASSERT_NE(Open(), nullptr);
    MSG start{};
    ASSERT_TRUE(PeekMessageW(&start, hub_, WM_HUB_AUTOTEST_START, WM_HUB_AUTOTEST_START, PM_REMOVE));
    DispatchMessageW(&start);
    ASSERT_TRUE(TradingHub_AutoTestRunning());
    SendMessageW(hub_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(hub_));
    EXPECT_FALSE(TradingHub_AutoTestRunning());
    EXPECT_EQ(Text(kHubClose), "&Close");
    EXPECT_EQ(Text(kHubStatus), "Auto-test stopped. OK=0 | Missing=7 | Invalid=0 | Unknown=5");
    testenv::PumpMessagesFor(200);  // the queued dispatch of the first venue belongs to the ended run
    EXPECT_TRUE(Tested().empty());
    SendMessageW(hub_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hub_));
}

// A hub closed during a test leaves its verifier running; when that result arrives during the next hub's run it
// must neither replace nor hide the newer run's own result.
TEST_F(HubWindow, ALateResultOfAnEarlierRunNeverLandsInANewerOne) {
    UseConfig(R"({"KrakenAPIKey":"k","KrakenAPISecret":"s"})");
    const HANDLE oldRelease = Gate();
    const HANDLE newRelease = Gate();
    Script({{kVenueInvalid, "old run", oldRelease}, {kVenueOk, "new run", newRelease}});
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Tested().size() == 1; }));
    DestroyWindow(hub_);
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Tested().size() == 2; }));
    ASSERT_EQ(g_threads.size(), 2u);
    // The newer verifier finishes first, the older one right after, both before the hub reads either message.
    SetEvent(newRelease);
    ASSERT_EQ(WaitForSingleObject(g_threads[1], 10000), WAIT_OBJECT_0);
    SetEvent(oldRelease);
    ASSERT_EQ(WaitForSingleObject(g_threads[0], 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
    EXPECT_EQ(TradingHub_GetVenueStatus(1), kVenueOk);
    EXPECT_EQ(Text(kHubStatus), "Auto-test complete. OK=1 | Missing=11 | Invalid=0 | Unknown=0");
}

TEST_F(HubWindow, AVerifierThatCannotStartLeavesItsVenueGrey) {
    UseConfig(R"({"KrakenAPIKey":"k","KrakenAPISecret":"s","BitpandaAPIKey":"b"})");
    TradingHub_SetThreadStarter(&FailingStart);
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
    EXPECT_EQ(TradingHub_GetVenueStatus(1), kVenueUnknown);
    EXPECT_EQ(TradingHub_GetVenueStatus(8), kVenueUnknown);
    EXPECT_TRUE(Tested().empty());
    EXPECT_EQ(Text(kHubStatus), "Auto-test complete. OK=0 | Missing=10 | Invalid=0 | Unknown=2");
}

TEST_F(HubWindow, VenueClicksHandTheVenueOn) {
    struct Case {
        int32_t venue;
        const char* key;
    };
    for (const Case c : {Case{10, "ig"}, Case{2, "binance"}, Case{1, "kraken"}}) {
        g_opened.clear();
        ASSERT_NE(Open(), nullptr);
        RECT rect{};
        GetWindowRect(hub_, &rect);
        Command(kHubFirstVenueButton + c.venue - 1);  // during the run, too
        ASSERT_EQ(g_opened.size(), 1u) << c.key;
        EXPECT_EQ(g_opened[0].key, c.key);
        EXPECT_EQ(g_opened[0].owner, owner_);
        ASSERT_TRUE(g_opened[0].hasPlacement);
        EXPECT_TRUE(EqualRect(&g_opened[0].placement, &rect));
        EXPECT_FALSE(IsWindow(hub_)) << c.key;
        WaitThreads();
        Pump();
    }
    // Without an opener the click is refused in the status line and the hub stays.
    TradingHub_SetVenueOpener(nullptr);
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
    Command(kHubFirstVenueButton + 9);
    EXPECT_TRUE(IsWindow(hub_));
    EXPECT_EQ(Text(kHubStatus), "No trading window is available for IG.");
}

TEST_F(HubWindow, LayoutAndScreenshotsInBothThemes) {
    UseConfig(R"({"KrakenAPIKey":"k","KrakenAPISecret":"s","BinanceAPIKey":"k","BinanceAPISecret":"s"})");
    Script({{kVenueOk, "ok"}, {kVenueInvalid, "no"}});
    struct Theme {
        const wchar_t* commandLine;  // nullptr: no palette from the program, the hub's own dark one
        const char* file;
        COLORREF back;
    };
    for (const Theme& theme : {Theme{L"", "trading_hub_standard.bmp", RGB(236, 241, 247)},
                               Theme{L"--lcars", "trading_hub_lcars.bmp", RGB(0, 0, 0)},
                               Theme{nullptr, "trading_hub_dark.bmp", RGB(10, 22, 50)}}) {
        if (theme.commandLine) {
            INT_ApplyThemeFromText(theme.commandLine);
        } else {
            TradingHub_SetPaletteSource(nullptr);
        }
        {
            std::lock_guard<std::mutex> hold(g_scriptLock);
            g_tested.clear();
        }
        ASSERT_NE(Open(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Finished(); }));
        RECT frame{};
        GetWindowRect(hub_, &frame);
        EXPECT_EQ(frame.right - frame.left, 620);
        EXPECT_EQ(frame.bottom - frame.top, 452);
        RECT client{};
        GetClientRect(hub_, &client);
        const int W = client.right;
        const int H = client.bottom;
        const int c = (W - 28 - 14) / 2;
        const RECT light1 = ClientRectOf(kHubFirstLight);
        EXPECT_EQ(light1.left, 14);
        EXPECT_EQ(light1.top, 84 + 12);
        EXPECT_EQ(light1.right - light1.left, 14);
        const RECT button4 = ClientRectOf(kHubFirstVenueButton + 3);  // row 1, column 1
        EXPECT_EQ(button4.left, 14 + 14 + c + 20);
        EXPECT_EQ(button4.top, 84 + 46);
        EXPECT_EQ(button4.right - button4.left, c - 20);
        EXPECT_EQ(button4.bottom - button4.top, 38);
        EXPECT_EQ(ClientRectOf(kHubStatus).top, 364);
        const RECT retest = ClientRectOf(kHubRetest);
        EXPECT_EQ(retest.left, 14);
        EXPECT_EQ(retest.top, H - 40);
        const RECT close = ClientRectOf(kHubClose);
        EXPECT_EQ(close.left, W - 108);
        EXPECT_EQ(close.right - close.left, 94);

        const testenv::ClientShot shot = testenv::CaptureClient(hub_);
        ASSERT_EQ(shot.width, W);
        const auto centreNear = [&](int32_t id, COLORREF colour) {
            const RECT r = ClientRectOf(id);
            return shot.Near((r.left + r.right) / 2, (r.top + r.bottom) / 2, colour);
        };
        EXPECT_TRUE(shot.Near(5, 5, theme.back)) << theme.file;
        EXPECT_TRUE(shot.Near(W / 2, 345, theme.back)) << theme.file;  // between the last row and the status line
        EXPECT_TRUE(centreNear(kHubFirstLight, RGB(35, 178, 76))) << theme.file;       // Kraken accepted: green
        EXPECT_TRUE(centreNear(kHubFirstLight + 1, RGB(230, 140, 35))) << theme.file;  // Binance rejected: orange
        EXPECT_TRUE(centreNear(kHubFirstLight + 2, RGB(196, 56, 56))) << theme.file;   // Coinbase missing: red
        EXPECT_TRUE(shot.Save(plain::Wide(theme.file)));
        DestroyWindow(hub_);
        WaitThreads();
        Pump();
    }
}

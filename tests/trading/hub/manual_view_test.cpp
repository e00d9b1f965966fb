// The manual trading platform window under Xvfb, driven by messages from the test's thread: opening once and
// raising, closing by Esc, the layout, the ticket commands, the section colours and one screenshot per theme.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "manual_fixture.h"
#include "shell/theme.h"
#include "support/test_env.h"
#include "trading/console/kt_wiring.h"
#include "trading/hub/manual/manual_exec.h"
#include "trading/hub/manual/manual_snapshot.h"

namespace {

class ManualView : public manualfix::ManualPlatformTest {
  protected:
    RECT RectOf(int32_t id) {
        RECT r{};
        GetWindowRect(GetDlgItem(platform_, id), &r);
        MapWindowPoints(HWND_DESKTOP, platform_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    void SizeClient(int32_t w, int32_t h) {
        RECT frame{0, 0, w, h};
        AdjustWindowRectEx(&frame, GetWindowLongW(platform_, GWL_STYLE), FALSE, GetWindowLongW(platform_, GWL_EXSTYLE));
        SetWindowPos(platform_, HWND_TOP, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_SHOWWINDOW);
    }
    COLORREF TextColourOn(UINT msg, int32_t id) {
        HDC dc = CreateCompatibleDC(nullptr);
        SendMessageW(platform_, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(GetDlgItem(platform_, id)));
        const COLORREF colour = GetTextColor(dc);
        DeleteDC(dc);
        return colour;
    }
};

// The window's client area as the screen shows it (32-bit top-down pixels).
class Screenshot {
  public:
    Screenshot(HWND window, int32_t w, int32_t h) : w_(w), h_(h) {
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        info_.bmiHeader.biSize = sizeof(info_.bmiHeader);
        info_.bmiHeader.biWidth = w;
        info_.bmiHeader.biHeight = -h;
        info_.bmiHeader.biPlanes = 1;
        info_.bmiHeader.biBitCount = 32;
        bitmap_ = CreateDIBSection(screen, &info_, DIB_RGB_COLORS, &bits_, nullptr, 0);
        if (bitmap_ != nullptr) {
            HGDIOBJ old = SelectObject(memory, bitmap_);
            BitBlt(memory, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
            SelectObject(memory, old);
        }
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }
    ~Screenshot() { DeleteObject(bitmap_); }
    Screenshot(const Screenshot&) = delete;
    Screenshot& operator=(const Screenshot&) = delete;
    bool ok() const { return bitmap_ != nullptr; }
    COLORREF At(int x, int y) const {
        const uint32_t bgr = static_cast<const uint32_t*>(bits_)[y * w_ + x];
        return RGB((bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF);
    }
    // Kept as build/test-results/screenshots/<name>.bmp.
    bool Save(const std::wstring& name) const {
        const std::wstring results = testenv::TestBinDir() + L"\\..\\test-results";
        CreateDirectoryW(results.c_str(), nullptr);
        CreateDirectoryW((results + L"\\screenshots").c_str(), nullptr);
        std::string pixels(static_cast<const char*>(bits_), static_cast<size_t>(w_) * h_ * 4);
        for (size_t i = 3; i < pixels.size(); i += 4) {
            pixels[i] = static_cast<char>(0xFF);  // opaque, so viewers do not read the spare byte as alpha
        }
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
        std::string bytes(reinterpret_cast<const char*>(&file), sizeof(file));
        bytes.append(reinterpret_cast<const char*>(&info_.bmiHeader), sizeof(info_.bmiHeader));
        return testenv::WriteBytes(results + L"\\screenshots\\" + name + L".bmp", bytes + pixels);
    }

  private:
    int32_t w_, h_;
    BITMAPINFO info_{};
    HBITMAP bitmap_ = nullptr;
    void* bits_ = nullptr;
};

HWND g_hookWindow = nullptr;
void RecordingExecute(HWND window) {
    g_hookWindow = window;
}

std::string Rect(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

}  // namespace

TEST_F(ManualView, OpensOnceRaisesAndClosesByEsc) {
    Console(false, {}, "");
    ASSERT_NE(Open(console_), nullptr);
    wchar_t cls[32] = {}, title[64] = {};
    GetClassNameW(platform_, cls, 32);
    GetWindowTextW(platform_, title, 64);
    EXPECT_STREQ(cls, L"#32770");  // the system dialog class
    EXPECT_STREQ(title, L"Manual Trading Platform");
    EXPECT_EQ(GetWindow(platform_, GW_OWNER), console_);
    EXPECT_EQ(KT_Manual_Owner(), console_);
    EXPECT_EQ(Text(kMpVenue), "KRAKEN");
    EXPECT_TRUE(Logged(L"[Manual] Dialog created successfully (hWnd=" +
                       std::to_wstring(reinterpret_cast<uintptr_t>(platform_)) + L")."));
    EXPECT_EQ(IsDlgButtonChecked(platform_, kMpBuy), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(platform_, kMpMarket), BST_CHECKED);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(platform_, kMpLimitPrice)));

    ShowWindow(platform_, SW_MINIMIZE);
    EXPECT_EQ(KT_Manual_OpenPlatform(console_), 1);
    EXPECT_EQ(KT_Manual_Window(), platform_);  // no second window
    EXPECT_FALSE(IsIconic(platform_));
    EXPECT_TRUE(Logged(L"[Manual] Dialog already open; bringing to foreground."));

    MINMAXINFO info{};
    SendMessageW(platform_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 720);
    EXPECT_EQ(info.ptMinTrackSize.y, 700);

    Command(IDCANCEL);  // Esc
    ASSERT_TRUE(PumpUntil([this] { return !IsWindow(platform_); }));
    EXPECT_EQ(KT_Manual_Window(), nullptr);
    EXPECT_EQ(KT_Manual_Owner(), nullptr);
    EXPECT_TRUE(Logged(L"[Manual] Dialog closed."));
    ASSERT_NE(Open(nullptr), nullptr);  // a new window
    Command(kMpClose);
    EXPECT_TRUE(PumpUntil([this] { return !IsWindow(platform_); }));
}

TEST_F(ManualView, PlacementCentresOnTheOwnerInsideTheWorkArea) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int32_t x = -1, y = -1;
    KT_Manual_PlaceWindow(nullptr, 780, 760, 120, 90, x, y);
    EXPECT_EQ(x, std::max(0L, work.left + (work.right - work.left - 780) / 2));
    EXPECT_EQ(y, std::max(0L, work.top + (work.bottom - work.top - 760) / 2));
    Console(false, {}, "");
    SetWindowPos(console_, nullptr, 100, 50, 1000, 900, SWP_NOZORDER);
    KT_Manual_PlaceWindow(console_, 780, 760, 120, 90, x, y);
    EXPECT_EQ(x, 210);
    EXPECT_EQ(y, 120);
    SetWindowPos(console_, nullptr, work.right - 100, work.bottom - 100, 300, 300, SWP_NOZORDER);
    KT_Manual_PlaceWindow(console_, 780, 760, 120, 90, x, y);  // pulled back inside the work area
    EXPECT_EQ(x, std::max(0L, work.right - 780));
    EXPECT_EQ(y, std::max(0L, work.bottom - 760));
}

TEST_F(ManualView, LayoutFollowsTheClientSize) {
    ASSERT_NE(Open(nullptr), nullptr);
    struct Case {
        int32_t w, h;
        int32_t id;
        const char* rect;
    };
    const Case cases[] = {
        {1000, 900, kMpTitle, "14,14 762x24"},
        {1000, 900, kMpBadge, "858,14 128x22"},
        {1000, 900, kMpSnapshotGroup, "506,50 480x80"},  // b = 480, R = 506
        {1000, 900, 6321, "510,64 472x60"},              // its panel
        {1000, 900, kMpPair, "70,72 298x"},              // b - 182 wide (a drop-down's height is its own)
        {1000, 900, kMpSpotPrice, "854,71 120x24"},      // ends 12 inside the section
        {1000, 900, kMpTicketGroup, "14,248 972x176"},
        {1000, 900, kMpLimitPrice, "456,344 476x22"},
        {1000, 900, kMpSmartLimit, "940,343 34x24"},
        {1000, 900, kMpPreview, "26,572 181x28"},  // g = (W - 92) / 5
        {1000, 900, kMpClose, "793,572 181x28"},
        {1000, 900, kMpStatusGroup, "14,628 972x258"},
        {1000, 900, kMpStatusBox, "26,668 948x212"},
        {780, 762, kMpStatusGroup, "14,628 752x120"},  // 762 or less: 120 high
        {780, 763, kMpStatusGroup, "14,628 752x121"},
        {600, 500, kMpTicketGroup, "14,248 692x176"},  // laid out as 720 x 700: cut off, not squeezed
        {600, 500, kMpActionsGroup, "14,544 692x72"},
        {600, 500, kMpStatusBox, "26,668 668x74"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " id " << c.id);
        KT_Manual_Layout(platform_, c.w, c.h);
        const std::string got = Rect(RectOf(c.id));
        const std::string want = c.rect;
        EXPECT_EQ(want.back() == 'x' ? got.substr(0, want.size()) : got, want);
    }
}

TEST_F(ManualView, TicketCommands) {
    SaveWallet(1000, 0, "", 0);
    fake().Queue("/0/public/Ticker", 200, manualfix::TickerAnswer("0.0823"));
    ASSERT_NE(Open(nullptr), nullptr);
    ASSERT_EQ(Text(kMpPrice), "0.0823");
    Paths();

    Type(kMpLimitPrice, "0.07");
    Click(kMpLimit);  // the price replaces a typed limit price
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(platform_, kMpLimitPrice)));
    EXPECT_EQ(Text(kMpLimitPrice), "0.0823");
    Click(kMpMarket);  // disabled, text kept
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(platform_, kMpLimitPrice)));
    EXPECT_EQ(Text(kMpLimitPrice), "0.0823");

    Type(kMpQuantity, "100");
    EXPECT_EQ(Text(kMpNotional), "$8.23");
    EXPECT_EQ(Text(kMpFee), "$0.01");
    EXPECT_EQ(Text(kMpTotal), "$8.24");
    Click(kMpSell);
    EXPECT_EQ(Text(kMpTotal), "$8.22");
    Command(kMpPreview);
    EXPECT_EQ(Text(kMpStatus), "Preview updated");

    Click(kMpBuy);
    Click(kMpStopHint);
    Command(kMpSmartLimit);  // switches the ticket to a limit order below the spot price
    EXPECT_EQ(IsDlgButtonChecked(platform_, kMpLimit), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(platform_, kMpMarket), BST_UNCHECKED);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(platform_, kMpLimitPrice)));
    EXPECT_EQ(Text(kMpLimitPrice), "0.08209425");
    EXPECT_EQ(Text(kMpStatus), "Smart limit placed below spot for a buy ticket. Stop hint: $0.08086284");
    Command(kMpSmartQuantity);  // priced at the limit
    EXPECT_EQ(Text(kMpQuantity), KT_Manual_QtyText(0.15 * 1000 / (0.0823 * 0.9975)));

    Command(kMpSyncMain);  // no console: nothing happens
    EXPECT_EQ(Text(kMpStatus).rfind("Smart quantity suggested", 0), 0u);
    EXPECT_TRUE(Paths().empty());

    Command(kMpExecute);  // no order routine installed: skipped and said so
    EXPECT_EQ(Text(kMpStatus), "Execute is not available: the order routines are not installed.");
    EXPECT_TRUE(Logged(L"[Manual] Execute is not available"));
    KT_Manual_SetExecuteHook(&RecordingExecute);
    g_hookWindow = nullptr;
    Command(kMpExecute);
    EXPECT_EQ(g_hookWindow, platform_);
}

TEST_F(ManualView, SyncMainTakesTheConsolesPairAndAUnicodePairSurvives) {
    Console(false, {"BTC/USD", "XRP/USD"}, "BTC/USD");
    ASSERT_NE(Open(console_), nullptr);
    Paths();
    SetWindowTextW(GetDlgItem(console_, 5205), L" xrp/usd ");
    fake().Queue("/0/public/Ticker", 200, manualfix::TickerAnswer("0.5123"));
    Command(kMpSyncMain);
    EXPECT_EQ(Text(kMpPair), "XRP/USD");
    EXPECT_EQ(Text(kMpPrice), "0.5123");
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/0/public/Ticker?pair=XXRPZUSD"}));

    INT_KT_SetCurrentVenue("coinbase");                                         // no request for a venue without prices
    const std::string typed = "\xD0\x9F\xD0\xB0\xD1\x80\xC3\xA4/\xE5\x86\x86";  // "Парä/円"
    Type(kMpPair, typed);
    Command(kMpSpotPrice);
    EXPECT_EQ(Text(kMpPair), typed);
    EXPECT_EQ(Text(kMpStatus), "Failed to fetch price for " + typed + " (coinbase)");
}

TEST_F(ManualView, SectionColoursAndTheModeBadge) {
    Console(false, {}, "");
    ASSERT_NE(Open(console_), nullptr);
    COLORREF colour = 0;
    KT_Manual_SectionBrushForControl(kMpQuantity, colour);
    EXPECT_EQ(colour, RGB(30, 36, 64));
    KT_Manual_SectionBrushForControl(6328, colour);
    EXPECT_EQ(colour, RGB(28, 44, 40));
    KT_Manual_SectionBrushForControl(kMpBadge, colour);
    EXPECT_EQ(colour, RGB(18, 24, 32));
    KT_Manual_SectionBrushForControl(9999, colour);
    EXPECT_EQ(colour, RGB(18, 24, 32));

    EXPECT_EQ(TextColourOn(WM_CTLCOLORSTATIC, kMpBadge), RGB(152, 255, 164));
    SetLive(true);  // the badge keeps its text but repaints in the live colour
    EXPECT_EQ(TextColourOn(WM_CTLCOLORSTATIC, kMpBadge), RGB(255, 204, 140));
    EXPECT_EQ(Text(kMpBadge), "PAPER");
    EXPECT_EQ(TextColourOn(WM_CTLCOLORSTATIC, kMpTotal), RGB(255, 232, 146));
    EXPECT_EQ(TextColourOn(WM_CTLCOLORSTATIC, 6323), RGB(36, 38, 56));  // a panel in its own colour
    EXPECT_EQ(TextColourOn(WM_CTLCOLOREDIT, kMpQuantity), RGB(150, 255, 140));
    EXPECT_EQ(TextColourOn(WM_CTLCOLORBTN, kMpClose), RGB(255, 152, 152));
    EXPECT_EQ(TextColourOn(WM_CTLCOLORBTN, kMpExecute), RGB(152, 255, 164));
}

int AnswerYes(const std::string&, const std::string&, UINT) {
    return IDYES;
}

// The platform as the program wires it: Execute runs the order routine on the window's own ticket. On paper the
// wallet takes the order; with the console live and the live-trading gate closed nothing reaches the exchange.
TEST_F(ManualView, ExecuteCommandTradesOnPaperAndAClosedGateSendsNoLiveOrder) {
    // Credentials and live trading allowed for Kraken in the settings; the console has not armed it.
    const char* secret = "c2VjcmV0LWtyYWtlbg==";
    fake().Setup(secret);
    exchfix::UseConfig(std::string(R"({"KrakenAPIKey":"k1","KrakenAPISecret":")") + secret +
                       R"(","live_trading":{"enabled":true,"venues":["kraken"],"max_order_notional":5}})");
    INT_KT_InstallManualPlatformHooks();
    KT_Manual_SetMessageBox(&AnswerYes);
    SaveWallet(1000, 0, "", 0);
    Console(false, {"XRP/USD"}, "XRP/USD");
    fake().Queue("/0/public/Ticker", 200, manualfix::TickerAnswer("0.5"));
    ASSERT_NE(Open(console_), nullptr);
    Type(kMpPair, "XRP/USD");
    Click(kMpBuy);
    Click(kMpMarket);
    Type(kMpQuantity, "10");
    fake().Queue("/0/public/Ticker", 200, manualfix::TickerAnswer("0.5"));  // the snapshot taken after the order
    Command(kMpExecute);
    EXPECT_EQ(Text(kMpStatus), "Order completed");
    PaperWalletState wallet;
    ASSERT_TRUE(INT_KT_PaperLoadState(wallet));
    EXPECT_NEAR(wallet.asset_qty, 10, 1e-9);
    EXPECT_EQ(wallet.asset_symbol, "XRP");

    SetLive(true);
    Type(kMpQuantity, "3");  // within the small-account cap, so only the gate can refuse it
    fake().TakeLog();
    Command(kMpExecute);
    EXPECT_EQ(Text(kMpStatus), "Order failed");
    EXPECT_NE(Text(kMpStatusBox).find("refused by the live-trading gate"), std::string::npos) << Text(kMpStatusBox);
    for (const exchfix::Request& r : fake().TakeLog()) {
        EXPECT_EQ(r.path.find("AddOrder"), std::string::npos) << r.path;
    }
    ASSERT_TRUE(INT_KT_PaperLoadState(wallet));
    EXPECT_NEAR(wallet.asset_qty, 10, 1e-9);  // a live order never touches the paper wallet
    KT_Manual_SetMessageBox(nullptr);
    KT_Manual_SetExecHooks({});
    exchfix::UseConfig("");
}

// One picture per program theme, kept for the eye and checked by colour at known places: the trading windows keep
// their own dark palette in both.
TEST_F(ManualView, ScreenshotsInBothThemes) {
    SaveWallet(10000, 0, "", 0);
    for (const wchar_t* theme : {L"", L"--lcars"}) {
        INT_ApplyThemeFromText(theme);
        ASSERT_EQ(INT_Theme_IsLcars(), *theme != 0 ? 1 : 0);
        SCOPED_TRACE(testing::Message() << (INT_Theme_IsLcars() ? "lcars" : "standard"));
        ASSERT_NE(Open(nullptr), nullptr);
        SizeClient(780, 720);
        SetForegroundWindow(platform_);
        RedrawWindow(platform_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        const ULONGLONG until = GetTickCount64() + 700;  // the X server shows what was painted after a while
        PumpUntil([until] { return GetTickCount64() > until; });
        const Screenshot shot(platform_, 780, 720);
        ASSERT_TRUE(shot.ok());
        const auto closeTo = [&](int x, int y, COLORREF want) {
            const COLORREF got = shot.At(x, y);
            return std::abs(GetRValue(got) - GetRValue(want)) <= 8 && std::abs(GetGValue(got) - GetGValue(want)) <= 8 &&
                   std::abs(GetBValue(got) - GetBValue(want)) <= 8;
        };
        EXPECT_TRUE(closeTo(5, 300, RGB(18, 24, 32)));    // window background left of the sections
        EXPECT_TRUE(closeTo(300, 120, RGB(26, 36, 52)));  // Instrument panel below the hint
        EXPECT_TRUE(closeTo(700, 120, RGB(24, 42, 48)));  // Market Snapshot panel
        EXPECT_TRUE(closeTo(300, 228, RGB(30, 40, 54)));  // Balance panel
        EXPECT_TRUE(closeTo(600, 410, RGB(30, 36, 64)));  // Order Ticket panel
        EXPECT_TRUE(closeTo(700, 525, RGB(24, 46, 42)));  // Smart Assist panel
        EXPECT_TRUE(closeTo(610, 590, RGB(34, 40, 52)));  // Actions panel
        const RECT execute = RectOf(kMpExecute);
        EXPECT_EQ(execute.top, 572);
        EXPECT_TRUE(shot.Save(std::wstring(L"manual_platform_") + (INT_Theme_IsLcars() ? L"lcars" : L"standard")));
        Command(kMpClose);
        ASSERT_TRUE(PumpUntil([this] { return !IsWindow(platform_); }));
    }
    INT_ApplyThemeFromText(L"");
}

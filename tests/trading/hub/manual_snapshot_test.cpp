// The manual platform's market snapshot against the fake exchanges and a paper wallet in a scratch program folder:
// paper and live snapshots, the pair list, price fetches per venue, and numbers kept at full precision.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manual_fixture.h"
#include "trading/console/kt_live_keys.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/hub/manual/manual_assist.h"
#include "trading/hub/manual/manual_snapshot.h"

namespace {

using manualfix::TickerAnswer;

class ManualSnapshot : public manualfix::ManualPlatformTest {};

std::vector<std::string> Items(HWND combo) {
    std::vector<std::string> items;
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (int32_t i = 0; i < n; ++i) {
        items.push_back(KT_Manual_ComboItemText(combo, i));
    }
    return items;
}

// What the console's capture switch was when the price box was written.
WNDPROC g_editProc = nullptr;
int32_t g_suppressedAtWrite = -1;
LRESULT CALLBACK RecordingEditProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SETTEXT) {
        g_suppressedAtWrite = KT_Settings().capture_suppressed;
    }
    return CallWindowProcW(g_editProc, hwnd, msg, wp, lp);
}

}  // namespace

TEST_F(ManualSnapshot, PaperSnapshotWithTheConsoleClosed) {
    SaveWallet(12345.678, 0.5, "XRP", 0.0823);
    fake().Queue("/0/public/Ticker", 200, TickerAnswer("0.0823"));
    ASSERT_NE(Open(nullptr, false), nullptr);
    EXPECT_EQ(Text(kMpStatus), "Loading market data...");  // until the load timer's one tick
    ASSERT_TRUE(PumpUntil([this] { return Text(kMpStatus).rfind("Ready - ", 0) == 0; }));

    EXPECT_EQ(Text(kMpStatus), "Ready - PAPER mode active");
    EXPECT_EQ(Text(kMpBadge), "PAPER");
    EXPECT_EQ(Text(kMpAvailable), "12,345.68");
    EXPECT_EQ(Text(kMpQty), "0.50000000");
    EXPECT_EQ(Text(kMpAvgEntry), "0.0823");
    EXPECT_EQ(Text(kMpPrice), "0.0823");
    // No console: the pair is the engine's, the list the venue's (the fake lists nothing usable: the fixed list).
    EXPECT_EQ(Text(kMpPair), INT_KT_CurrentPair());
    EXPECT_EQ(
        Items(GetDlgItem(platform_, kMpPair)),
        (std::vector<std::string>{"BTC/USD", "ETH/USD", "SOL/USD", "XRP/USD", "DOGE/USD", "ADA/USD", "LINK/USD"}));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/0/public/AssetPairs", "/0/public/Ticker?pair=XXBTZUSD"}));
}

// A price or a balance shown through a display mask is computed on as the number it stands for; read back from the
// "0.00" and "#,##0.00" masks they would be 0.08 and 12345.68.
TEST_F(ManualSnapshot, ComputationsUseTheNumbersNotTheirRoundedTexts) {
    SaveWallet(12345.678, 0, "", 0);
    fake().Queue("/0/public/Ticker", 200, TickerAnswer("0.0823"));
    ASSERT_NE(Open(nullptr), nullptr);
    Command(kMpMax);
    EXPECT_EQ(Text(kMpQuantity), KT_Manual_QtyText(0.998 * 12345.678 / 0.0823));

    fake().Queue("/0/public/Ticker", 200, TickerAnswer("0.123456789"));  // more decimals than are shown
    Command(kMpSpotPrice);
    EXPECT_EQ(Text(kMpPrice), "0.12345679");
    EXPECT_EQ(Text(kMpStatus), "Price updated: 0.12345679");
    Command(kMpMax);
    EXPECT_EQ(Text(kMpQuantity), KT_Manual_QtyText(0.998 * 12345.678 / 0.123456789));
    EXPECT_DOUBLE_EQ(KT_Manual_OrderPrice(platform_), 0.123456789);

    Type(kMpPrice, "0.5 typed");  // the user's own price is read as typed
    Command(kMpMax);
    EXPECT_EQ(Text(kMpQuantity), KT_Manual_QtyText(0.998 * 12345.678 / 0.5));
    Type(kMpQuantity, "1000");
    EXPECT_EQ(Text(kMpNotional), "$500.00");  // the quantity box's change notification updated the preview
    EXPECT_EQ(Text(kMpRisk), KT_Manual_PreviewOf([] {
                                 KT_ManualTicket t;
                                 t.price = 0.5;
                                 t.quantity = 1000;
                                 t.available = 12345.678;
                                 t.fee_rate = 0.001;
                                 return t;
                             }())
                                 .risk);
}

TEST_F(ManualSnapshot, LiveSnapshotShowsNoPositionAndTakesTheConsolesPairs) {
    SaveWallet(5000, 2, "ETH", 1800);  // the paper wallet is not what a live snapshot shows
    Console(true, {" btc/usd", "", "eth/usd "}, " eth/usd ");
    ASSERT_NE(Open(console_), nullptr);
    EXPECT_EQ(Text(kMpStatus), "Ready - LIVE mode active");
    EXPECT_EQ(Text(kMpBadge), "LIVE");
    EXPECT_EQ(Text(kMpQty), "0.00000000");
    EXPECT_EQ(Text(kMpAvgEntry), "--");
    EXPECT_EQ(Text(kMpAvailable), KT_Manual_MoneyText(INT_KT_VenueCashBalance("")));  // the last cash remembered
    EXPECT_EQ(Items(GetDlgItem(platform_, kMpPair)), (std::vector<std::string>{"BTC/USD", "ETH/USD"}));
    EXPECT_EQ(Text(kMpPair), "ETH/USD");
    EXPECT_EQ(Text(kMpPrice), "37000.10");  // the fake's own ticker
    std::vector<std::string> paths = Paths();
    EXPECT_EQ(paths.back(), "/0/public/Ticker?pair=XETHZUSD");

    Click(kMpSell);
    Command(kMpSmartQuantity);
    EXPECT_EQ(Text(kMpStatus), "No open quantity available for a sell suggestion.");
    EXPECT_EQ(Text(kMpQuantity), "");

    SetLive(false);  // the mode is read afresh by every operation
    Command(kMpRefresh);
    EXPECT_EQ(Text(kMpStatus), "Ready - PAPER mode active");
    EXPECT_EQ(Text(kMpQty), "2.00000000");
    EXPECT_EQ(Text(kMpAvgEntry), "1800.00");
}

TEST_F(ManualSnapshot, PriceFetchPerVenueAndItsFailures) {
    SaveWallet(1000, 0, "", 0);
    ASSERT_NE(Open(nullptr), nullptr);
    ASSERT_EQ(Text(kMpPrice), "37000.10");
    Paths();

    struct Case {
        const char* venue;
        const char* pair;
        const char* queuePath;  // nullptr: nothing queued
        const char* answer;
        std::vector<std::string> sent;
        const char* status;
        const char* priceBox;
    };
    const Case cases[] = {
        {"kraken",
         "BTC/USD",
         "/0/public/Ticker",
         "{\"error\":[\"EService:Busy\"]}",
         {"/0/public/Ticker?pair=XXBTZUSD"},
         "Failed to fetch price for BTC/USD (kraken)",
         "37000.10"},
        {"binance",
         "BTC/USD",
         "/api/v3/ticker/price",
         "{\"symbol\":\"BTCUSDT\",\"price\":\"41000.50000000\"}",
         {"/api/v3/ticker/price?symbol=BTCUSDT"},
         "Price updated: 41000.50",
         "41000.50"},
        {"coinbase", "eth/usd", nullptr, nullptr, {}, "Failed to fetch price for eth/usd (coinbase)", "41000.50"},
        {"kraken", "   ", nullptr, nullptr, {}, "Failed to fetch price for eth/usd (coinbase)", "41000.50"},  // no-op
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.venue << " " << c.pair);
        INT_KT_SetCurrentVenue(c.venue);
        if (c.queuePath != nullptr) {
            fake().Queue(c.queuePath, 200, c.answer);
        }
        SetDlgItemTextW(platform_, kMpPair, plain::Wide(c.pair).c_str());
        Command(kMpSpotPrice);
        EXPECT_EQ(Paths(), c.sent);
        EXPECT_EQ(Text(kMpStatus), c.status);
        EXPECT_EQ(Text(kMpPrice), c.priceBox);
    }

    // A snapshot whose price fails still ends on the ready line.
    INT_KT_SetCurrentVenue("coinbase");
    Command(kMpRefresh);
    EXPECT_EQ(Text(kMpStatus), "Ready - PAPER mode active");
}

TEST_F(ManualSnapshot, ProgrammaticWritesRunWithFormCaptureSuppressed) {
    SaveWallet(1000, 0, "", 0);
    ASSERT_NE(Open(nullptr), nullptr);
    const HWND price = GetDlgItem(platform_, kMpPrice);
    g_editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(price, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingEditProc)));
    g_suppressedAtWrite = -1;
    Command(kMpSpotPrice);
    EXPECT_EQ(g_suppressedAtWrite, 1);
    EXPECT_EQ(KT_Settings().capture_suppressed, 0);  // restored afterwards
    SetWindowLongPtrW(price, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_editProc));
}

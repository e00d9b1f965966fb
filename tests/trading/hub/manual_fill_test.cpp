// The manual platform's paper fill on a scratch wallet: the fill arithmetic with the default costs (fee 10 and
// slippage 5 basis points), limit orders that stay pending, the one-asset wallet, cash that never goes below 0,
// and a wallet file that cannot be read, which is never replaced.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/plain_text.h"
#include "support/test_env.h"
#include "trading/console/kt_fixture.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/manual/manual_fill.h"

namespace {

using ktfix::ScratchProgramFolder;

class ManualFill : public ::testing::Test {
  protected:
    void SetUp() override {
        KT_Settings() = KT_ConsoleSettings();
        KT_Settings().session_id = "S1";
        KT_Settings().active_timer_id = " T9 ";
        KT_Settings().paper_fee_bps = 10;
        KT_Settings().paper_slippage_bps = 5;
        INT_KT_SetCurrentVenue("kraken");
    }
    // A wallet of the start balance 10000 with this cash and position.
    static void Hold(double cash, double qty, const std::string& symbol, double avgEntry) {
        PaperWalletState w;
        ASSERT_TRUE(INT_KT_PaperLoadState(w));
        w.cash_balance = cash;
        w.asset_qty = qty;
        w.asset_symbol = symbol;
        w.avg_entry = avgEntry;
        ASSERT_TRUE(INT_KT_PaperSaveState(w));
    }
    static PaperWalletState Wallet() {
        PaperWalletState w;
        EXPECT_TRUE(INT_KT_PaperLoadState(w));
        return w;
    }
    static std::string Ledger() { return testenv::ReadBytes(plain::Wide(INT_KT_PaperLedgerPath())); }
    static std::string StateFile() { return testenv::ReadBytes(plain::Wide(INT_KT_PaperStatePath())); }

    ScratchProgramFolder folder_{L"manualfill"};
};

TEST_F(ManualFill, MarketBuyThenSellMoveCashPositionAndLedger) {
    Hold(10000, 0, "", 0);
    EXPECT_EQ(KT_Manual_PaperFill("BTC/USD", "buy", 0.01, 40000, "market", 0),
              "[OK] PAPER BUY executed | MARKET | 0.01000000 BTC @ $40020.00 | Fee: $0.40");
    PaperWalletState w = Wallet();
    EXPECT_NEAR(w.cash_balance, 9599.3998, 1e-9);
    EXPECT_NEAR(w.asset_qty, 0.01, 1e-12);
    EXPECT_EQ(w.asset_symbol, "BTC");
    EXPECT_NEAR(w.avg_entry, 40020, 1e-9);
    EXPECT_NEAR(w.equity, 9999.5998, 1e-9);
    EXPECT_EQ(w.trade_count, 1);
    EXPECT_NE(Ledger().find(",buy,BTC/USD,40020.00000000,0.01000000,400.20,0.40,0.20,9599.40,9999.60,S1,T9,"
                            "Manual market buy\r\n"),
              std::string::npos)
        << Ledger();

    // Selling more than is held sells what is held and closes the position.
    // fill 41000 x 0.9995 = 40979.50; P&L 0.01 x (40979.50 - 40020) - fee 0.409795 = 9.185205
    EXPECT_EQ(KT_Manual_PaperFill("btc/usd", "Sell ", 5, 41000, "", 0),
              "[OK] PAPER SELL executed | MARKET | 0.01000000 @ $40979.50 | P&L: $9.19 | Realized: $9.19");
    w = Wallet();
    EXPECT_EQ(w.asset_qty, 0);
    EXPECT_EQ(w.avg_entry, 0);
    EXPECT_EQ(w.asset_symbol, "");
    EXPECT_EQ(w.trade_count, 2);
    EXPECT_NEAR(w.realized_pnl, 9.185205, 1e-9);
    EXPECT_NE(Ledger().find(",sell,btc/usd,40979.50000000,0.01000000,"), std::string::npos) << Ledger();
}

TEST_F(ManualFill, LimitOrdersFillAtTheMarketOrStayPending) {
    struct Case {
        const char* side;
        double limit;
        const char* result;  // the whole line, or its start for a fill
        bool filled;
    };
    const Case cases[] = {
        {"buy", 39000, "[PENDING] PAPER BUY LIMIT not filled | Limit $39000.00 below market $40000.00", false},
        {"buy", 41000, "[OK] PAPER BUY executed | LIMIT | 0.01000000 BTC @ $40000.00 | Fee: $0.40", true},
        {"buy", 0, "BUY FAILED: Invalid limit price", false},
        {"sell", 41000, "[PENDING] PAPER SELL LIMIT not filled | Limit $41000.00 above market $40000.00", false},
        {"sell", 39000, "[OK] PAPER SELL executed | LIMIT | 0.01000000 @ $40000.00 | P&L: $-0.40", true},
        {"sell", -1, "SELL FAILED: Invalid limit price", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.side) + " " + std::to_string(c.limit));
        Hold(10000, 0.02, "BTC", 40000);
        const std::string ledgerBefore = Ledger();
        const std::string result = KT_Manual_PaperFill("BTC/USD", c.side, 0.01, 40000, " Limit ", c.limit);
        EXPECT_EQ(result.substr(0, std::string(c.result).size()), c.result);
        const PaperWalletState w = Wallet();
        EXPECT_EQ(w.trade_count, c.filled ? 1 : 0);
        EXPECT_EQ(Ledger() != ledgerBefore, c.filled);
        if (c.filled) {
            // fee 0.40 and no slippage cost
            EXPECT_NE(Ledger().find(",0.40,0.00,"), std::string::npos) << Ledger();
            EXPECT_NE(Ledger().find(",S1,T9,Manual limit " + std::string(c.side) + "\r\n"), std::string::npos);
        }
        ASSERT_TRUE(INT_KT_PaperResetWalletFiles());
    }
}

// The wallet holds one position: an order for another asset is refused and changes nothing.
TEST_F(ManualFill, RefusesToMixAssets) {
    struct Case {
        const char* pair;
        const char* side;
        const char* result;
    };
    const Case cases[] = {
        {"ETH/USD", "buy", "BUY FAILED: Paper wallet holds BTC; close it before buying ETH"},
        {"ETH/USD", "sell", "SELL FAILED: Paper wallet holds BTC, not ETH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        Hold(10000, 0.02, "BTC", 40000);
        const std::string state = StateFile();
        const std::string ledger = Ledger();
        EXPECT_EQ(KT_Manual_PaperFill(c.pair, c.side, 0.01, 2000, "market", 0), c.result);
        EXPECT_EQ(StateFile(), state);
        EXPECT_EQ(Ledger(), ledger);
    }
    // The same asset in another case is the same position.
    EXPECT_EQ(KT_Manual_PaperFill("btc/usd", "buy", 0.01, 40000, "limit", 40000).substr(0, 26),
              "[OK] PAPER BUY executed | ");
    EXPECT_NEAR(Wallet().asset_qty, 0.03, 1e-12);
    // A sell with no position is refused before its limit price is looked at.
    ASSERT_TRUE(INT_KT_PaperResetWalletFiles());
    EXPECT_EQ(KT_Manual_PaperFill("ETH/USD", "sell", 1, 2000, "limit", 0), "SELL FAILED: No position to sell");
}

TEST_F(ManualFill, CashNeverGoesBelowZero) {
    // Limit fills have no slippage: 0.01 at 40000 costs 400 + 0.40 fee.
    Hold(400.39, 0, "", 0);
    EXPECT_EQ(KT_Manual_PaperFill("BTC/USD", "buy", 0.01, 40000, "limit", 40000),
              "BUY FAILED: Insufficient funds. Need $400.40, have $400.39");
    EXPECT_EQ(Wallet().trade_count, 0);
    const double cost = 400.0 + 400.0 * 0.001;
    Hold(cost, 0, "", 0);
    EXPECT_EQ(KT_Manual_PaperFill("BTC/USD", "buy", 0.01, 40000, "limit", 40000).substr(0, 4), "[OK]");
    const PaperWalletState w = Wallet();
    EXPECT_EQ(w.cash_balance, 0);
    EXPECT_EQ(w.trade_count, 1);
}

TEST_F(ManualFill, SubDollarPricesKeepTheirDecimals) {
    Hold(10000, 0, "", 0);
    EXPECT_EQ(KT_Manual_PaperFill("DOGE/USD", "buy", 20, 0.0823, "limit", 0.0823),
              "[OK] PAPER BUY executed | LIMIT | 20.00000000 DOGE @ $0.0823 | Fee: $0.00");
    EXPECT_NEAR(Wallet().avg_entry, 0.0823, 1e-12);
    EXPECT_EQ(KT_Manual_PaperFill("DOGE/USD", "sell", 20, 0.0801, "limit", 0.0823),
              "[PENDING] PAPER SELL LIMIT not filled | Limit $0.0823 above market $0.0801");
}

// A wallet file that cannot be read is reported and left as it is: its start values are never saved over it.
TEST_F(ManualFill, UnreadableWalletIsNeverReplaced) {
    Hold(5000, 0.5, "ETH", 2000);
    const std::wstring path = plain::Wide(INT_KT_PaperStatePath());
    const std::string before = testenv::ReadBytes(path);
    HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const std::string result = KT_Manual_PaperFill("ETH/USD", "buy", 0.1, 2000, "market", 0);
    CloseHandle(lock);
    EXPECT_TRUE(plain::StartsWith(result, "[ERROR] Paper wallet cannot be read (")) << result;
    EXPECT_NE(result.find("nothing was changed"), std::string::npos) << result;
    EXPECT_EQ(testenv::ReadBytes(path), before);
    EXPECT_EQ(Ledger(), "");

    ASSERT_TRUE(testenv::WriteBytes(path, "cash_balance=5000"));
    EXPECT_EQ(KT_Manual_PaperFill("ETH/USD", "sell", 0.1, 2000, "market", 0).substr(0, 8), "[ERROR] ");
    EXPECT_EQ(testenv::ReadBytes(path), "cash_balance=5000");
}

}  // namespace

/*
 * Checks KT_Learning_CollectEvidence by writing a paper ledger to disk, or leaving it out, and
 * comparing the trade count, the figures and the two texts that come back. Ledger rows run from
 * oldest to newest, and the figures come from the equity differences between neighbouring sampled
 * trades, so n trades give n - 1 steps. The metrics text carries counts and wallet state, while
 * the sample lines start with an indicator snapshot and then list trades newest first. The ledger
 * and the wallet must be in place before the collector is called, because it reads them during the
 * call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trading/console/kt_paper.h"
#include "trading/hub/analysis_indicators.h"
#include "trading/hub/analysis_market.h"
#include "trading/hub/learning/learning_evidence.h"
#include "trading/hub/learning_cycle_fixture.h"
#include "trading/intelligence/tiq_common.h"

namespace {

class LearningEvidence : public cyclefix::CycleTest {};
using cyclefix::EquityLedger;
using cyclefix::Ledger;
using cyclefix::LedgerRow;
using cyclefix::WriteLedger;

// Splits on CR LF only, so a lone CR or LF stays inside its line. Empty text gives one empty line,
// and a trailing CR LF would add an empty last line, which the line counts in the tests would
// notice.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    // The comparison includes text.size() so that text ending in CR LF still yields its empty last
    // piece; find then returns npos and the loop breaks.
    while (from <= text.size()) {
        const size_t end = text.find("\r\n", from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) {
            break;
        }
        from = end + 2;
    }
    return lines;
}

// Puts the count and all compared figures into one string, so that a mismatch shows the whole set
// at once. Rounding to two decimals also avoids comparing raw doubles.
std::string Figures(int32_t n, const KT_LearningEvidence& e) {
    return "n=" + std::to_string(n) + " wr=" + TIQ_Fixed(e.win_rate_pct, 2) + " exp=" + TIQ_Fixed(e.expectancy_usd, 2) +
           " pf=" + TIQ_Fixed(e.profit_factor, 2) + " win=" + TIQ_Fixed(e.avg_win_usd, 2) +
           " loss=" + TIQ_Fixed(e.avg_loss_usd, 2) + " dd=" + TIQ_Fixed(e.drawdown_pct, 2) +
           " delta=" + TIQ_Fixed(e.equity_delta_usd, 2);
}

TEST_F(LearningEvidence, FiguresComeFromTheEquityStepsOfTheSampledTrades) {
    struct Case {
        const char* name;
        std::string ledger;
        const char* figures;
    };
    // The "up then down" case has steps of +10 and -5: one win in two steps is 50%, expectancy is
    // 5 / 2, profit factor 10 / 5, and drawdown (110 - 105) / 110 = 4.55%. Without a losing step
    // the profit factor reads 9.99 instead of dividing by zero. A flat step is no win or loss but
    // still counts in the divisor: 0 and -10 give an expectancy of -5. In the last case the wins
    // sum to 130 and the losses to 110, hence 1.18, and the drawdown is (200 - 120) / 200.
    const Case cases[] = {
        {"no ledger", "", "n=0 wr=0.00 exp=0.00 pf=0.00 win=0.00 loss=0.00 dd=0.00 delta=0.00"},
        {"header only", Ledger({}), "n=0 wr=0.00 exp=0.00 pf=0.00 win=0.00 loss=0.00 dd=0.00 delta=0.00"},
        {"one trade", EquityLedger({100}), "n=1 wr=0.00 exp=0.00 pf=0.00 win=0.00 loss=0.00 dd=0.00 delta=0.00"},
        {"up then down", EquityLedger({100, 110, 105}),
         "n=3 wr=50.00 exp=2.50 pf=2.00 win=10.00 loss=5.00 dd=4.55 delta=5.00"},
        {"only rising", EquityLedger({100, 101, 103, 106}),
         "n=4 wr=100.00 exp=2.00 pf=9.99 win=2.00 loss=0.00 dd=0.00 delta=6.00"},
        {"flat steps are neither", EquityLedger({100, 100, 90}),
         "n=3 wr=0.00 exp=-5.00 pf=0.00 win=0.00 loss=10.00 dd=10.00 delta=-10.00"},
        // The deepest drop counts, measured from the peak before it, not from the oldest equity.
        {"drawdown from a later peak", EquityLedger({100, 200, 150, 180, 120}),
         "n=5 wr=50.00 exp=5.00 pf=1.18 win=65.00 loss=55.00 dd=40.00 delta=20.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the ledger of the preceding case; an empty ledger string means that the file
        // must be absent, not that it exists without content.
        DeleteFileW(plain::Wide(INT_KT_PaperLedgerPath()).c_str());
        if (!c.ledger.empty()) {
            WriteLedger(c.ledger);
        }
        KT_LearningEvidence e;
        const int32_t n = KT_Learning_CollectEvidence(80, e);
        EXPECT_EQ(c.figures, Figures(n, e));
        EXPECT_EQ(0u, e.metrics_text.find("Sample trades=" + std::to_string(n) + "/80, ")) << e.metrics_text;
        EXPECT_EQ(0u, e.sample_lines.find("Indicator snapshot: pair=")) << e.sample_lines;
    }
}

TEST_F(LearningEvidence, OnlyTradesEnterTheSampleAndTheOtherLinesAreCounted) {
    // Newest last. Blank lines, lone CR and CR LF line ends are read alike.
    const std::string ledger = std::string(
                                   "ts,action,pair,price,qty,notional,fee,slippage,cash,equity,session_id,active_timer_"
                                   "id,note\r\n") +
                               LedgerRow(1, "buy", "ETH/USD", 100) + "\r\n\r\n" +
                               LedgerRow(2, "hold", "ETH/USD", 300, "hold/flat") + "\r" +
                               LedgerRow(3, "buy_blocked", "ETH/USD", 400, "buy blocked: cooldown") + "\n" +
                               LedgerRow(4, "sell_ignored", "ETH/USD", 500, "sell ignored: flat") + "\r\n" +
                               LedgerRow(5, "wait", "ETH/USD", 600) + "\r\n" +
                               LedgerRow(6, "sell", "ETH/USD", 90, "take profit; hold the rest") + "\r\n" +
                               LedgerRow(7, "close", "eth-usd", 120, "close_all") + "\r\n   \r\n";
    WriteLedger(ledger);
    KT_LearningEvidence e;
    ASSERT_EQ(2, KT_Learning_CollectEvidence(80, e));
    // Only the first buy and the close are trades: the sell's note holds "hold", which unmarks it uncounted.
    EXPECT_EQ("n=2 wr=100.00 exp=20.00 pf=9.99 win=20.00 loss=0.00 dd=0.00 delta=20.00", Figures(2, e));
    // buy_blocked and sell_ignored both count as blocked. The "wait" row and the sell with "hold"
    // in its note appear in none of these counts, and the one sell is the close.
    EXPECT_EQ(0u, e.metrics_text.find("Sample trades=2/80, buys=1, sells=1, holds=1, blocked=2, ")) << e.metrics_text;
    const std::vector<std::string> lines = Lines(e.sample_lines);
    // One snapshot line plus two trades; stopping here on a mismatch keeps the indexing below
    // within bounds.
    ASSERT_EQ(3u, lines.size()) << e.sample_lines;
    // A trade line shows the pair as the ledger spells it; only the snapshot normalises it to
    // ETH/USD. An empty note still leaves its separator at the end, as the buy line below shows.
    EXPECT_EQ("12-01-2026 10:17:00 | CLOSE | eth-usd | notional $10.00 | equity $120.00 | close_all", lines[1]);
    EXPECT_EQ("12-01-2026 10:11:00 | BUY | ETH/USD | notional $10.00 | equity $100.00 | ", lines[2]);
    // The snapshot is of the newest trade's pair, normalised.
    EXPECT_EQ(0u, lines[0].find("Indicator snapshot: pair=ETH/USD, rsi14=")) << lines[0];
}

// Fifty buys carry equities 1001 to 1050, so each sampled window can be told from its delta: a
// lookback of 10 covers 1041 to 1050 and gives 9.00.
TEST_F(LearningEvidence, LookbackSamplesTheNewestTradesAndSampleLinesStopAtTwenty) {
    std::string ledger = Ledger({});
    for (int i = 1; i <= 50; ++i) {
        ledger += LedgerRow(i, "buy", "BTC/USD", 1000 + i) + "\r\n";
    }
    WriteLedger(ledger);
    struct Case {
        int32_t lookback;
        int32_t sample;
        size_t tradeLines;
        const char* delta;
    };
    // A lookback of 0 is raised to one trade. With 30, the figures use all thirty trades (1050 -
    // 1021 = 29) although only twenty are listed, so the listing limit must not shorten the
    // sample.
    for (const Case& c : {Case{10, 10, 10, "9.00"}, Case{0, 1, 1, "0.00"}, Case{30, 30, 20, "29.00"}}) {
        SCOPED_TRACE(c.lookback);
        KT_LearningEvidence e;
        EXPECT_EQ(c.sample, KT_Learning_CollectEvidence(c.lookback, e));
        EXPECT_EQ(c.delta, TIQ_Fixed(e.equity_delta_usd, 2));
        const std::vector<std::string> lines = Lines(e.sample_lines);
        ASSERT_EQ(c.tradeLines + 1, lines.size());
        EXPECT_NE(std::string::npos, lines[1].find("equity $1050.00")) << "newest first";
        // The oldest listed trade: with twenty lines, 1050 - 20 + 1 = 1031.
        EXPECT_NE(std::string::npos, lines.back().find("equity $" + std::to_string(1050 - c.tradeLines + 1) + ".00"));
    }
}

TEST_F(LearningEvidence, SnapshotAndMetricsCarryTheSyntheticMarketAndTheWallet) {
    PaperWalletState wallet;
    ASSERT_TRUE(INT_KT_PaperLoadState(wallet));
    wallet.equity = 1234.5;
    wallet.realized_pnl = -12.25;
    wallet.asset_qty = 0.5;
    // The wallet holds SOL while the snapshot is expected for BTC/USD, which shows that the pair
    // is not taken from the wallet.
    wallet.asset_symbol = "SOL";
    ASSERT_TRUE(INT_KT_PaperSaveState(wallet));
    KT_LearningEvidence e;
    ASSERT_EQ(0, KT_Learning_CollectEvidence(80, e));  // no ledger: the console's current pair is used

    const std::string pair = "BTC/USD";  // the default pair of the default venue
    const double price = AI_GetPrice(pair);
    // The price is the divisor of the ATR percentage below, so a zero has to end the test here.
    ASSERT_GT(price, 0);
    const std::string rsi = TIQ_Fixed(AI_PairRsi(pair, 14), 1);
    const std::string atrPct = TIQ_Fixed(100 * AI_PairAtr(pair, 14) / price, 2);
    const std::string stoch = TIQ_Fixed(AI_GetStochK(pair, 14, 3), 1) + "/" + TIQ_Fixed(AI_GetStochD(pair, 14, 3), 1);
    const std::string& s = e.sample_lines;
    EXPECT_EQ(0u, s.find("Indicator snapshot: pair=BTC/USD, rsi14=" + rsi + ", macd_h=")) << s;
    // Expected values come from the same AI_ functions, so this checks which value lands under
    // which label, not the indicator maths. Each item includes the label or comma after the value,
    // so a longer number cannot match by its first digits.
    for (const std::string& item : {", atr%=" + atrPct + ", adx14=", ", stoch=" + stoch + ", vwap_gap%=",
                                    ", atr14=" + TIQ_Fixed(AI_PairAtr(pair, 14), 2) + ", "}) {
        EXPECT_NE(std::string::npos, s.find(item)) << item << " in " << s;
    }
    EXPECT_NE(std::string::npos, s.find(", bb_w=")) << s;
    EXPECT_NE(std::string::npos, s.find(", core_strat=")) << s;

    // Money has two decimals with the minus sign after the dollar sign, and the quantity has
    // eight.
    const std::string& m = e.metrics_text;
    EXPECT_NE(std::string::npos, m.find(", state equity=$1234.50, realized=$-12.25, open qty=0.50000000, "
                                        "ind_pair=BTC/USD, rsi14=" +
                                        rsi + ", macd_h="))
        << m;
    // Band width and absolute ATR belong to the snapshot in the sample lines only; the metrics
    // text carries a shorter set of indicators.
    EXPECT_EQ(std::string::npos, m.find("bb_w=")) << m;
    EXPECT_EQ(std::string::npos, m.find("atr14=")) << m;
    // The same minute gives the same snapshot.
    KT_LearningEvidence again;
    KT_Learning_CollectEvidence(80, again);
    EXPECT_EQ(e.sample_lines, again.sample_lines);
}

}  // namespace

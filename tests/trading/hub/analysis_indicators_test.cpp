// Per-pair indicators: each routine computes its formula on the series length it is meant to use, the per-thread
// cache serves repeated questions within a minute (a hit reads the clock once and builds nothing), and the RSI
// getter honours the override.
#include <gtest/gtest.h>

#include <thread>

#include "analysis_fixture.h"
#include "trading/hub/analysis_formulas.h"
#include "trading/hub/analysis_indicators.h"
#include "trading/hub/analysis_market.h"

using aifix::AnalysisTest;

namespace {

// Expected values are built by generating the same synthetic series directly and running the plain
// formulas on them. The fixture freezes the clock, so both sides see identical input and can be
// compared exactly. Caching is observed from outside, through the number of clock reads: one read
// means a hit, more mean that a series was generated. A measurement therefore zeroes the counter,
// or notes its value, right before the question it measures.
struct Bars {
    AI_Series highs, lows, closes, volumes;
};

// Both calls get the same count, so the volumes line up with the bars.
Bars BarsOf(const std::string& pair, int32_t count) {
    Bars b;
    AI_SimHighLow(pair, b.highs, b.lows, b.closes, count);
    AI_SimVolumes(pair, b.volumes, count);
    return b;
}

// Catches a wrong series length, default or parameter in each routine.
TEST_F(AnalysisTest, RoutinesComputeOnTheirSeries) {
    const std::string pair = "SOL/USDT";
    // RSI and the moving averages use 140 bars; Bollinger, ATR and ROC use 160; MACD, ADX, CCI,
    // OBV, stochastic, VWAP and percent R use 180. A routine moved to another length fails here.
    const Bars b140 = BarsOf(pair, 140), b160 = BarsOf(pair, 160), b180 = BarsOf(pair, 180);
    // Two rules in one check: the spelling sol-usdt means SOL/USDT, and period 0 means 14.
    EXPECT_EQ(AI_PairRsi("sol-usdt", 0), AI_CalcRsi(b140.closes, 14));
    EXPECT_EQ(AI_PairRsiUncached(pair, 21), AI_CalcRsi(b140.closes, 21));
    double m = 0, s = 0, h = 0, em = 0, es = 0, eh = 0;
    AI_PairMacd(pair, 0, 0, 0, m, s, h);
    AI_CalcMacd(b180.closes, 12, 26, 9, em, es, eh);
    EXPECT_EQ(m, em);
    EXPECT_EQ(s, es);
    EXPECT_EQ(AI_PairMacdHistogram(pair, 12, 26, 9), eh);
    // A period of 1 is answered with 9 bars. Kind 0 is the simple average, 2 the exponential and 3
    // the weighted one.
    EXPECT_EQ(AI_PairMovingAverage(pair, 1, 0), AI_CalcSma(b140.closes, 9));
    EXPECT_EQ(AI_PairMovingAverage(pair, 21, 2), AI_CalcEma(b140.closes, 21));
    EXPECT_EQ(AI_PairMovingAverage(pair, 21, 3), AI_CalcWma(b140.closes, 21));
    double u = 0, mid = 0, lo = 0, w = 0, pb = 0;
    AI_CalcBollinger(b160.closes, 20, 2.0, u, mid, lo, w, pb);
    EXPECT_EQ(AI_PairBollingerWidth(pair, 0, 0), w);
    EXPECT_EQ(AI_PairBollingerPercentB(pair, 20, 2.0), pb);
    EXPECT_EQ(AI_PairAtr(pair, 0), AI_CalcAtr(b160.highs, b160.lows, b160.closes, 14));
    double adx = 0, pdi = 0, mdi = 0, eadx = 0, epdi = 0, emdi = 0;
    AI_PairAdxDmi(pair, 0, adx, pdi, mdi);
    AI_CalcAdx(b180.highs, b180.lows, b180.closes, 14, eadx, epdi, emdi);
    EXPECT_EQ(adx, eadx);
    EXPECT_EQ(pdi, epdi);
    EXPECT_EQ(mdi, emdi);
    EXPECT_EQ(AI_GetAdx(pair, 0), eadx);
    EXPECT_EQ(AI_GetCci(pair, 0), AI_CalcCci(b180.highs, b180.lows, b180.closes, 20));
    EXPECT_EQ(AI_GetObv(pair), AI_CalcObv(b180.closes, b180.volumes));
    EXPECT_EQ(AI_GetRoc(pair, 0), AI_CalcRoc(b160.closes, 12));
    double k = 0, d = 0;
    AI_CalcStochastic(b180.highs, b180.lows, b180.closes, 14, 3, k, d);
    EXPECT_EQ(AI_GetStochK(pair, 0, 0), k);
    EXPECT_EQ(AI_GetStochD(pair, 14, 3), d);
    const double vwap = AI_CalcVwap(b180.highs, b180.lows, b180.closes, b180.volumes);
    EXPECT_EQ(AI_GetVwap(pair), vwap);
    // The current price is close 119, the same element AI_GetPrice returns, and not the last of
    // the 180 closes that go into the VWAP.
    EXPECT_DOUBLE_EQ(AI_GetVwapGapPercent(pair), 100 * (b180.closes[119] - vwap) / vwap);
    EXPECT_EQ(AI_GetPercentR(pair, 0), AI_CalcPercentR(b180.highs, b180.lows, b180.closes, 14));
}

TEST_F(AnalysisTest, CacheServesTheSameQuestionWithinAMinute) {
    aifix::ClockReads() = 0;
    const double first = AI_PairRsi("XLM/USD", 14);
    EXPECT_GT(aifix::ClockReads().load(), 1);  // the key's minute and the series' minute

    aifix::ClockReads() = 0;
    EXPECT_EQ(AI_PairRsi("xlm-usd", 0), first);  // period 0 shares the entry of 14
    // The single read fetches the minute for the cache key, so even a hit depends on the clock.
    EXPECT_EQ(aifix::ClockReads().load(), 1);

    // Minute 600 becomes 601, which changes the key; the old entry no longer answers.
    aifix::SetLocal(10, 1, 0, 0);
    aifix::ClockReads() = 0;
    const double next = AI_PairRsi("XLM/USD", 14);
    EXPECT_GT(aifix::ClockReads().load(), 1);
    EXPECT_NE(next, first);

    aifix::ClockReads() = 0;
    AI_PairRsi("XLM/USD", 10);  // another period computes anew
    EXPECT_GT(aifix::ClockReads().load(), 1);
}

TEST_F(AnalysisTest, BollingerCacheTakesNearlyEqualMultipliersAsOne) {
    AI_PairBollingerWidth("XRP/USDT", 20, 2.0);
    // A difference of 0.00000001 still hits the entry for 2.0, while 0.001 misses and needs a
    // second read to generate the series.
    const std::pair<double, int> cases[] = {{2.00000001, 1}, {2.001, 2}};
    for (const auto& [k, reads] : cases) {
        SCOPED_TRACE(k);
        // Asks for 2.0 again on every pass, so the measured call meets a fresh entry for 2.0
        // whatever the previous pass stored.
        AI_PairBollingerWidth("XRP/USDT", 20, 2.0);
        aifix::ClockReads() = 0;
        AI_PairBollingerWidth("XRP/USDT", 20, k);
        EXPECT_EQ(aifix::ClockReads().load(), reads);
    }
}

TEST_F(AnalysisTest, EachThreadHasItsOwnCacheAndTheSameNumbers) {
    const double here = AI_PairCci("DOT/USDT", 20);
    double there = 0;
    int reads = 0;
    std::thread worker([&] {
        // The counter is shared by all threads and is not zeroed here, so the worker takes the
        // difference.
        const int before = aifix::ClockReads().load();
        there = AI_PairCci("DOT/USDT", 20);
        reads = aifix::ClockReads().load() - before;
    });
    // The join must come before there and reads are looked at, because the worker writes both
    // without a lock.
    worker.join();
    EXPECT_EQ(there, here);
    EXPECT_GT(reads, 1);  // a new thread's first question computes
}

TEST_F(AnalysisTest, RsiGetterHonoursTheOverrideForItsPairOnly) {
    // Only the RSI, 12.5, matters here. The getter below spells the pair eth-usdt and still finds
    // the override.
    AI_SetMarketOverride("ETH/USDT", 12.5, 0, 0, "");
    EXPECT_EQ(AI_GetRsi("eth-usdt", 14), 12.5);
    EXPECT_EQ(AI_GetRsi("BTC/USDT", 14), AI_PairRsi("BTC/USDT", 14));
    AI_ClearMarketOverride();
    EXPECT_EQ(AI_GetRsi("ETH/USDT", 14), AI_PairRsi("ETH/USDT", 14));
    // A pair whose closes rise and fall, so that the periods give different readings.
    EXPECT_EQ(AI_GetRsi("XLM/USD", 1), AI_PairRsi("XLM/USD", 2));
    // Together with the line above this shows that period 1 is raised to 2 and not replaced by the
    // default 14.
    EXPECT_NE(AI_GetRsi("XLM/USD", 1), AI_PairRsi("XLM/USD", 14));
}

}  // namespace

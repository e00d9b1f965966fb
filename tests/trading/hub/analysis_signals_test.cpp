// Single-indicator signals: argument guards, the rule each signal applies to its reading, the strength tiers and
// the ATR prices.
#include <gtest/gtest.h>

#include "analysis_fixture.h"
#include "trading/hub/analysis_formulas.h"
#include "trading/hub/analysis_indicators.h"
#include "trading/hub/analysis_market.h"
#include "trading/hub/analysis_signals.h"

using aifix::AnalysisTest;

namespace {

// The tests loop over these pairs so that each rule meets several series; the trace in every loop
// names the pair that failed.
const char* const kPairs[] = {"BTC/USDT", "ETH/USDT",  "SOL/EUR",  "DOGE/USD", "ADA/USDT", "XRP/USD",
                              "LTC/EUR",  "AVAX/USDT", "LINK/USD", "TRX/USDT", "XLM/USD",  "ALGO/USD"};

TEST_F(AnalysisTest, SignalGuardsFallBackToTheirDefaults) {
    for (const char* pair : kPairs) {
        SCOPED_TRACE(pair);
        // Bad levels must give the same answer as the default call. Levels in the wrong order
        // (80/20) and zero levels both end as 30/70.
        EXPECT_EQ(AI_RsiSignal(pair, 14, 80, 20), AI_RsiSignal(pair, 14, 30, 70));
        EXPECT_EQ(AI_RsiSignal(pair, 14, 0, 0), AI_RsiSignal(pair, 14, 30, 70));
        // Equal periods keep the slow one: 21/21 is answered as 20/21. A zero type becomes 2, and
        // zero periods become 9 and 21.
        EXPECT_EQ(AI_MaCrossSignal(pair, 21, 21, 2), AI_MaCrossSignal(pair, 20, 21, 2));
        EXPECT_EQ(AI_MaCrossSignal(pair, 9, 21, 0), AI_MaCrossSignal(pair, 9, 21, 2));
        EXPECT_EQ(AI_MaCrossSignal(pair, 0, 0, 0), AI_MaCrossSignal(pair, 9, 21, 2));
        // The ATR signal is a plain hold, whatever the multiplier.
        EXPECT_EQ(AI_AtrSignal(pair, 0), 3);
        EXPECT_EQ(AI_AtrSignal(pair, 3.5), 3);
    }
}

// Each signal against its reading: the direction of every rule and the indicator behind it.
TEST_F(AnalysisTest, SignalsFollowTheirReadings) {
    // Answers are 1 buy, 2 sell, 3 hold. Both levels are inclusive here, so RSI 30.0 already buys;
    // the CCI, ROC, stochastic and VWAP rules below are strict and cannot share this helper.
    auto lowBuys = [](double v, double buy, double sell) { return v <= buy ? 1 : (v >= sell ? 2 : 3); };
    for (const char* pair : kPairs) {
        SCOPED_TRACE(pair);
        const double rsi = AI_PairRsi(pair, 14);
        EXPECT_EQ(AI_RsiSignal(pair, 14, 30, 70), lowBuys(rsi, 30, 70));
        const double h = AI_PairMacdHistogram(pair, 12, 26, 9);
        EXPECT_EQ(AI_MacdSignal(pair, 0), h > 0.001 ? 1 : (h < -0.001 ? 2 : 3));
        const double pb = AI_PairBollingerPercentB(pair, 20, 2.0);
        // The second argument moves the bands, symmetric about 0.5: a %B of 0.1 is a hold with 25
        // but a buy with 0.
        EXPECT_EQ(AI_BollingerSignal(pair, 25), lowBuys(pb, 0.02, 0.98));
        EXPECT_EQ(AI_BollingerSignal(pair, 0), lowBuys(pb, 0.195, 0.805));
        double adx = 0, pdi = 0, mdi = 0;
        AI_PairAdxDmi(pair, 14, adx, pdi, mdi);
        // ADX is a gate: under 20 the answer is a hold whichever DMI line leads, and equal lines
        // hold too.
        EXPECT_EQ(AI_AdxSignal(pair, 14), adx >= 20 && pdi > mdi ? 1 : (adx >= 20 && pdi < mdi ? 2 : 3));
        const double cci = AI_PairCci(pair, 20);
        EXPECT_EQ(AI_CciSignal(pair, 20), cci < -100 ? 1 : (cci > 100 ? 2 : 3));
        const double roc = AI_PairRoc(pair, 12);
        // A falling rate buys and a rising one sells, the opposite of a momentum rule.
        EXPECT_EQ(AI_RocSignal(pair, 12, 0.5), roc < -0.5 ? 1 : (roc > 0.5 ? 2 : 3));
        double k = 0, d = 0;
        AI_PairStochastic(pair, 14, 3, k, d);
        // Both lines must be past the level; k at 15 with d at 25 is still a hold.
        EXPECT_EQ(AI_StochSignal(pair, 14), k < 20 && d < 20 ? 1 : (k > 80 && d > 80 ? 2 : 3));
        const double gap = AI_GetVwapGapPercent(pair);
        EXPECT_EQ(AI_VwapSignal(pair, 0.2), gap < -0.2 ? 1 : (gap > 0.2 ? 2 : 3));
        EXPECT_EQ(AI_PercentRSignal(pair, 14), lowBuys(AI_PairPercentR(pair, 14), -80, -20));
    }
}

TEST_F(AnalysisTest, ObvSignalComparesThirtyPointsWithTwentyNine) {
    for (const char* pair : kPairs) {
        SCOPED_TRACE(pair);
        AI_Series closes, volumes;
        AI_SimCloses(pair, closes, 30);
        AI_SimVolumes(pair, volumes, 30);
        const double now = AI_CalcObv(closes, volumes);
        // The earlier reading comes from the same arrays cut by one point, so it does not depend
        // on how a separately simulated 29-point series would begin.
        closes.pop_back();
        volumes.pop_back();
        const double before = AI_CalcObv(closes, volumes);
        const int32_t expected = now > 1.01 * before ? 1 : (now < 0.99 * before ? 2 : 3);
        // Period 3 plus 2 would be only 5 points, yet the 30-point answer is expected: short
        // periods are raised to that length.
        EXPECT_EQ(AI_ObvSignal(pair, 3), expected);
        EXPECT_EQ(AI_ObvSignal(pair, 28), expected);  // 28 + 2 points is the same series
    }
}

TEST(AnalysisStrength, Tiers) {
    struct Case {
        double rsi;
        int32_t os, ob;
        double strength;
    };
    // Past a level, strength is the share of the way to the end of the scale, held within 0.25 to
    // 0.85: 85 gives (85-70)/30 = 0.5, and 27 gives 0.1, lifted to 0.25. Between the levels it is
    // 0.3, and a negative reading gives 0.
    const Case rsiCases[] = {
        {-1, 30, 70, 0.0}, {50, 30, 70, 0.3},   {27, 30, 70, 0.25}, {15, 30, 70, 0.5}, {0, 30, 70, 0.85},
        {85, 30, 70, 0.5}, {100, 30, 70, 0.85}, {71, 30, 70, 0.25}, {15, 70, 30, 0.5}, {40, 0, 0, 0.3},
    };
    for (const Case& c : rsiCases) {
        SCOPED_TRACE(c.rsi);
        EXPECT_NEAR(AI_RsiStrength(c.rsi, c.os, c.ob), c.strength, 1e-12);
    }
    // Size decides, not sign: 0.003 reaches the 0.45 tier while -0.0029 just misses it.
    const std::pair<double, double> macdCases[] = {{0.015, 0.85}, {-0.02, 0.85},   {0.0075, 0.65},
                                                   {0.003, 0.45}, {-0.0029, 0.25}, {0, 0.25}};
    for (const auto& [h, s] : macdCases) {
        SCOPED_TRACE(h);
        EXPECT_EQ(AI_MacdStrength(h), s);
    }
    // The distance from the middle, 0.5, picks the tier: 0.2 is 0.3 away and gives 0.62.
    const std::pair<double, double> bollingerCases[] = {{0.9, 0.82},  {1.5, 0.82}, {0.2, 0.62},
                                                        {0.35, 0.42}, {0.5, 0.24}, {-3, 0.82}};
    for (const auto& [pb, s] : bollingerCases) {
        SCOPED_TRACE(pb);
        EXPECT_EQ(AI_BollingerStrength(pb), s);
    }
}

TEST(AnalysisStrength, AtrPrices) {
    // The arguments are price, ATR, multiplier and side, 1 for long and 0 for short. A long stop
    // is 100 - 5*2 = 90; a short stop lies above the price, 100 + 5*3 = 115.
    EXPECT_EQ(AI_AtrStopPrice(100, 5, 2, 1), 90.0);
    EXPECT_EQ(AI_AtrTargetPrice(100, 5, 2, 1), 110.0);
    EXPECT_EQ(AI_AtrStopPrice(100, 5, 3, 0), 115.0);
    EXPECT_EQ(AI_AtrTargetPrice(100, 5, 3, 0), 85.0);
    EXPECT_EQ(AI_AtrStopPrice(100, 5, 0, 1), 90.0);  // multiplier <= 0 takes 2.0
    EXPECT_EQ(AI_AtrTargetPrice(100, 5, -1, 0), 90.0);
}

}  // namespace

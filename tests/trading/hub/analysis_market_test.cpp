// The synthetic market: the hash, the minute of the day, series lengths, determinism within a minute, the bounds
// of every series, and values checked against an independent computation of the same generator.
#include <gtest/gtest.h>

#include "analysis_fixture.h"
#include "trading/hub/analysis_market.h"

using aifix::AnalysisTest;

namespace {

// The generator is checked through its public calls, with the local clock pinned by the fixture
// and moved by SetLocal. Pair name and rounded minute determine a series; the requested length
// only decides how much of it is returned. Tests that need another series therefore move the
// clock, and those that need the same one stay within the rounded minute. AI_GetPrice ties in as
// close 119 of that series.
TEST(AnalysisHash, IsThePublishedFnv1a) {
    EXPECT_EQ(AI_Fnv1aHash(""), static_cast<int32_t>(0x811C9DC5u));
    EXPECT_LT(AI_Fnv1aHash(""), 0);
    EXPECT_EQ(AI_Fnv1aHash("a"), static_cast<int32_t>(0xE40C292Cu));
    EXPECT_EQ(AI_Fnv1aHash("a"), -468965076);
}

TEST_F(AnalysisTest, MinuteOfDayRoundsHalvesToEven) {
    struct Case {
        int h, m, s, ms;
        int32_t minute;
    };
    // Halves go to the even neighbour: 0:01:30 is 1.5 and gives 2, 0:02:30 is 2.5 and also gives
    // 2, and one millisecond more gives 3. The last case, 1439.5, gives 1440, so the result can
    // lie one past the day's last minute.
    const Case cases[] = {
        {0, 0, 29, 999, 0}, {0, 0, 30, 0, 0},   {0, 1, 30, 0, 2},        {0, 2, 30, 0, 2},
        {0, 2, 30, 1, 3},   {10, 0, 0, 0, 600}, {23, 59, 29, 999, 1439}, {23, 59, 30, 0, 1440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s << "." << c.ms);
        aifix::SetLocal(c.h, c.m, c.s, c.ms);
        EXPECT_EQ(AI_SimMinuteOfDay(), c.minute);
    }
}

TEST_F(AnalysisTest, SeriesLengthsAreClamped) {
    // Zero and negative counts mean the default of 140; anything else is held between 30 and 600.
    const std::pair<int32_t, size_t> cases[] = {{0, 140}, {-3, 140}, {5, 30}, {29, 30}, {45, 45}, {1000, 600}};
    for (const auto& [count, length] : cases) {
        SCOPED_TRACE(count);
        AI_Series closes, highs, lows, volumes;
        AI_SimCloses("BTC/USDT", closes, count);
        AI_SimVolumes("BTC/USDT", volumes, count);
        AI_SimHighLow("BTC/USDT", highs, lows, closes, count);
        EXPECT_EQ(closes.size(), length);
        EXPECT_EQ(highs.size(), length);
        EXPECT_EQ(lows.size(), length);
        EXPECT_EQ(volumes.size(), length);
    }
}

// Reference values from a separate implementation of the generator for BTC/USDT at minute 600.
TEST_F(AnalysisTest, MatchesAnIndependentComputation) {
    EXPECT_EQ(AI_SimBasePrice("btc-usdt"), 65938.0);
    AI_Series closes, highs, lows, volumes;
    AI_SimHighLow("BTC/USDT", highs, lows, closes, 120);
    EXPECT_DOUBLE_EQ(closes[0], 65918.1542181368);
    EXPECT_DOUBLE_EQ(closes[119], 63740.6124955836);
    // The first bar's high and low lie equally far from its close, about 126.56 on either side.
    EXPECT_DOUBLE_EQ(highs[0], 66044.71707423561);
    EXPECT_DOUBLE_EQ(lows[0], 65791.59136203797);
    AI_SimVolumes("BTC/USDT", volumes, 30);
    EXPECT_DOUBLE_EQ(volumes[0], 1362157.5);
    EXPECT_DOUBLE_EQ(volumes[2], 1409213.85);
    EXPECT_DOUBLE_EQ(AI_GetPrice("BTC/USDT"), 63740.6124955836);
}

TEST_F(AnalysisTest, SameMinuteSamePairSameSeries) {
    AI_Series a, b, c;
    AI_SimCloses("BTC/USDT", a, 140);
    aifix::SetLocal(10, 0, 29, 0);  // still minute 600
    // A leading space, lower case and a dash still name the same pair.
    AI_SimCloses(" btc-usdt", b, 140);
    EXPECT_EQ(a, b);
    aifix::SetLocal(10, 0, 30, 0);  // 600.5 rounds to 600 (even)
    AI_SimCloses("BTC/USDT", c, 140);
    EXPECT_EQ(a, c);
    aifix::SetLocal(10, 1, 0, 0);
    AI_SimCloses("BTC/USDT", c, 140);
    EXPECT_NE(a, c);
    // Even the first close differs, so a new minute gives a new series and does not just append a
    // bar to the old one.
    EXPECT_NE(a[0], c[0]);
}

TEST_F(AnalysisTest, LongerSeriesExtendShorterOnes) {
    AI_Series shortCloses, longCloses;
    AI_SimCloses("ETH/USDT", shortCloses, 120);
    AI_SimCloses("ETH/USDT", longCloses, 180);
    // Guards the comparison below, which reads 120 elements of the longer series without a bounds
    // check of its own.
    ASSERT_EQ(longCloses.size(), 180u);
    EXPECT_TRUE(std::equal(shortCloses.begin(), shortCloses.end(), longCloses.begin()));
    // The price stays the same whatever length a caller asks for, because it is read at a fixed
    // index in the common part.
    EXPECT_EQ(AI_GetPrice("eth/usdt"), longCloses[119]);
}

TEST_F(AnalysisTest, SeriesStayWithinTheirBounds) {
    for (const char* pair : {"BTC/USDT", "ETH/USDT", "DOGE/EUR", "X", "PEPE/USD", "SHIB-USD"}) {
        SCOPED_TRACE(pair);
        const double base = AI_SimBasePrice(pair);
        EXPECT_GE(base, 50.0);
        EXPECT_LE(base, 90049.0);
        AI_Series closes, highs, lows, volumes;
        // 600 is the longest series the generator returns, so the bounds are checked over its full
        // reach.
        AI_SimHighLow(pair, highs, lows, closes, 600);
        AI_SimVolumes(pair, volumes, 600);
        for (size_t i = 0; i < closes.size(); ++i) {
            // ASSERT stops at the first bad bar instead of reporting up to 600 of them.
            ASSERT_GE(closes[i], 0.01);
            ASSERT_GT(highs[i], lows[i]);
            ASSERT_GT(highs[i], closes[i]);
            ASSERT_LT(lows[i], closes[i]);
            ASSERT_GE(volumes[i], 1.0);
        }
        // The first close is one step from the base: drift within 0.0008 and a shock within 0.0135.
        EXPECT_NEAR(closes[0] / base, 1.0, 0.0008 + 0.01349 * 0.01 + 1e-12);
    }
}

}  // namespace

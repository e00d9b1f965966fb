// The indicator formulas: values on a small fixture checked against an independent computation, and the fixed
// values of short, flat or degenerate series.
#include <gtest/gtest.h>

#include <cmath>

#include "trading/hub/analysis_formulas.h"

namespace {

// 40 bars of a rising wave; highs and lows a little apart from the closes, volumes cycling.
struct Bars {
    // Parallel series: the same index in all four is the same bar.
    AI_Series highs, lows, closes, volumes;
};

Bars Wave() {
    Bars b;
    for (int i = 0; i < 40; ++i) {
        // One sine cycle takes about 18.8 bars, so 40 bars hold both rises and falls and the gains
        // and losses are all non-zero. Any change to this wave invalidates the reference values
        // below.
        const double c = 100 + 10 * std::sin(i / 3.0) + 0.2 * i;
        b.closes.push_back(c);
        // The high lies 1, 1.5 or 2 above the close and the low 1 or 1.3 below it; the different
        // cycle lengths keep the bar ranges uneven.
        b.highs.push_back(c + 1 + (i % 3) * 0.5);
        b.lows.push_back(c - 1 - (i % 2) * 0.3);
        b.volumes.push_back(1000 + (i % 5) * 100);
    }
    return b;
}

// A series without movement, used to reach the cases where a formula would divide by a zero range
// or deviation.
AI_Series Constant(int count, double value) {
    return AI_Series(static_cast<size_t>(count), value);
}

// Closes 100, 101, 102 and so on: gains only, never a loss.
AI_Series Rising(int count) {
    AI_Series out;
    for (int i = 0; i < count; ++i) {
        out.push_back(100 + i);
    }
    return out;
}

// Allows for rounding differences between two ways of computing the same formula; results that are
// exact in a double use EXPECT_EQ instead.
constexpr double kTol = 1e-9;

// Reference values from a separate implementation of the formulas on the same bars.
TEST(AnalysisFormulas, MatchAnIndependentComputation) {
    const Bars b = Wave();
    EXPECT_NEAR(AI_CalcRsi(b.closes, 14), 64.05343962106312, kTol);
    EXPECT_NEAR(AI_CalcAtr(b.highs, b.lows, b.closes, 14), 3.768750281351514, kTol);
    double adx = 0, plusDI = 0, minusDI = 0;
    AI_CalcAdx(b.highs, b.lows, b.closes, 14, adx, plusDI, minusDI);
    EXPECT_NEAR(adx, 19.41664921447023, kTol);
    EXPECT_NEAR(plusDI, 38.6174380035275, kTol);
    EXPECT_NEAR(minusDI, 21.84353861896533, kTol);
    EXPECT_NEAR(AI_CalcCci(b.highs, b.lows, b.closes, 20), 67.42647866158049, kTol);
    double macd = 0, signal = 0, histogram = 0;
    AI_CalcMacd(b.closes, 5, 12, 4, macd, signal, histogram);
    EXPECT_NEAR(macd, 2.108400714683654, kTol);
    EXPECT_NEAR(signal, 0.4462102405087729, kTol);
    // The histogram is macd minus signal: 2.1084 - 0.4462 = 1.6622.
    EXPECT_NEAR(histogram, 1.6621904741748812, kTol);
    double k = 0, d = 0;
    AI_CalcStochastic(b.highs, b.lows, b.closes, 14, 3, k, d);
    EXPECT_NEAR(k, 88.95448186156923, kTol);
    EXPECT_NEAR(d, 67.74244714694424, kTol);
    EXPECT_NEAR(AI_CalcVwap(b.highs, b.lows, b.closes, b.volumes), 104.19894643229186, kTol);
    // Whole-number volumes add up without rounding, so exact equality holds.
    EXPECT_EQ(AI_CalcObv(b.closes, b.volumes), 3800.0);
    EXPECT_NEAR(AI_CalcEma(b.closes, 10), 104.7241699869974, kTol);
    EXPECT_NEAR(AI_CalcWma(b.closes, 10), 103.76774267280423, kTol);
    EXPECT_NEAR(AI_CalcSma(b.closes, 10), 101.64712250871813, kTol);
    EXPECT_NEAR(AI_CalcRoc(b.closes, 12), 2.2648453988069432, kTol);
    double upper = 0, middle = 0, lower = 0, width = 0, percentB = 0;
    AI_CalcBollinger(b.closes, 20, 2.0, upper, middle, lower, width, percentB);
    EXPECT_NEAR(upper, 118.63217821731693, kTol);
    EXPECT_NEAR(middle, 106.12818375605532, kTol);
    EXPECT_NEAR(lower, 93.62418929479371, kTol);
    // Width is a fraction of the middle band, not a percentage: (118.632 - 93.624) / 106.128 =
    // 0.2356. Percent B places the last close, 112.002, in the band: (112.002 - 93.624) / 25.008 =
    // 0.7349.
    EXPECT_NEAR(width, 0.23563946953060289, kTol);
    EXPECT_NEAR(percentB, 0.7348644119448238, kTol);
    // Over the same 14 bars this equals the stochastic k minus 100: 88.954 - 100 = -11.046.
    EXPECT_NEAR(AI_CalcPercentR(b.highs, b.lows, b.closes, 14), -11.045518138430767, kTol);
}

TEST(AnalysisFormulas, RsiOfRisingFlatAndShortSeries) {
    EXPECT_EQ(AI_CalcRsi(Rising(30), 14), 100.0);
    // A flat series has no losses, and that alone gives 100, not a neutral 50.
    EXPECT_EQ(AI_CalcRsi(Constant(30, 5), 14), 100.0);
    // Period 14 needs 14 changes and therefore 15 closes; 14 closes are one short, and -1 marks
    // that no reading exists.
    EXPECT_EQ(AI_CalcRsi(Rising(14), 14), -1.0);
    EXPECT_EQ(AI_CalcRsi(Rising(15), 14), 100.0);
    // Two closes would be enough for period 1 but not for period 2, so the -1 shows that the raise
    // took place.
    EXPECT_EQ(AI_CalcRsi(Rising(2), 1), -1.0);  // period 1 is raised to 2
}

TEST(AnalysisFormulas, AveragesOfShortAndExactSeries) {
    const AI_Series s = {2, 4, 6, 8};
    EXPECT_EQ(AI_CalcEma(s, 4), 5.0);  // count = n: the plain mean
    EXPECT_EQ(AI_CalcEma(s, 5), 0.0);
    EXPECT_EQ(AI_CalcSma(s, 2), 7.0);
    EXPECT_EQ(AI_CalcSma(s, 1), 7.0);  // n raised to 2
    // The newest value weighs most: (4 + 12 + 24) / 6 = 6.667.
    EXPECT_NEAR(AI_CalcWma(s, 3), (4 * 1 + 6 * 2 + 8 * 3) / 6.0, kTol);
    EXPECT_EQ(AI_CalcWma(s, 5), 0.0);
    // Squared distances from the mean 5 are 9, 1, 1 and 9; 20 / 4 = 5. Dividing by n - 1 would
    // give the root of 6.67 instead.
    EXPECT_NEAR(AI_CalcStdDev(s, 4, 5), std::sqrt(5.0), kTol);  // divides by n
    EXPECT_EQ(AI_CalcStdDev(s, 5, 5), 0.0);
}

TEST(AnalysisFormulas, MacdGuardsAndMinimumLength) {
    const Bars b = Wave();
    double m1 = 0, s1 = 0, h1 = 0, m2 = 0, s2 = 0, h2 = 0;
    AI_CalcMacd(b.closes, 30, 26, 9, m1, s1, h1);  // fast >= slow: fast becomes 25
    AI_CalcMacd(b.closes, 25, 26, 9, m2, s2, h2);
    EXPECT_EQ(m1, m2);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(h1, h2);
    // Without this, two calls that both gave up with zeros would also pass the comparisons above.
    EXPECT_NE(m1, 0.0);

    // Slow 26 plus signal 9 needs 35 closes, so 34 is the longest series that is still refused.
    // The outputs hold non-zero values from above, which shows that a refusal overwrites them with
    // 0.
    AI_Series closes(b.closes.begin(), b.closes.begin() + 34);
    AI_CalcMacd(closes, 12, 26, 9, m1, s1, h1);
    EXPECT_EQ(m1, 0.0);
    EXPECT_EQ(s1, 0.0);
    EXPECT_EQ(h1, 0.0);
    closes.push_back(b.closes[34]);
    AI_CalcMacd(closes, 0, 0, 0, m1, s1, h1);  // the defaults 12, 26, 9 with 35 closes
    EXPECT_NE(m1, 0.0);
    EXPECT_NE(s1, 0.0);
    EXPECT_DOUBLE_EQ(h1, m1 - s1);
}

TEST(AnalysisFormulas, BollingerOfAConstantSeries) {
    // The outputs start at 1 so that a routine that left them untouched would fail the checks.
    double upper = 1, middle = 1, lower = 1, width = 1, percentB = 1;
    AI_CalcBollinger(Constant(25, 42), 20, 2.0, upper, middle, lower, width, percentB);
    EXPECT_EQ(upper, 42.0);
    EXPECT_EQ(middle, 42.0);
    EXPECT_EQ(lower, 42.0);
    EXPECT_EQ(width, 0.0);
    // With zero deviation the bands coincide and the position between them is undefined; the
    // routine answers the midpoint.
    EXPECT_EQ(percentB, 0.5);
    AI_CalcBollinger(AI_Series{1, 2, 3}, 0, 0, upper, middle, lower, width, percentB);  // 20 bars wanted
    EXPECT_EQ(middle, 0.0);
    EXPECT_EQ(width, 0.0);
    EXPECT_EQ(percentB, 0.5);
}

TEST(AnalysisFormulas, AdxSeedAndFlatSeries) {
    const Bars b = Wave();
    // Period 14 needs 15 bars. With 14 the routine returns its fixed neutral readings, 20 for the
    // ADX and 25 for both directions.
    AI_Series h(b.highs.begin(), b.highs.begin() + 14), l(b.lows.begin(), b.lows.begin() + 14),
        c(b.closes.begin(), b.closes.begin() + 14);
    double adx = 0, plusDI = 0, minusDI = 0;
    AI_CalcAdx(h, l, c, 14, adx, plusDI, minusDI);
    EXPECT_EQ(adx, 20.0);
    EXPECT_EQ(plusDI, 25.0);
    EXPECT_EQ(minusDI, 25.0);

    const AI_Series flat = Constant(15, 10);
    AI_CalcAdx(flat, flat, flat, 14, adx, plusDI, minusDI);  // only the seed: no range gives 25 and 25
    EXPECT_EQ(plusDI, 25.0);
    EXPECT_EQ(minusDI, 25.0);
    EXPECT_EQ(adx, 0.0);
    // One bar more than the seed: the smoothing step now runs, and a zero true range gives 0 for
    // both directions instead of 25.
    AI_CalcAdx(Constant(16, 10), Constant(16, 10), Constant(16, 10), 14, adx, plusDI, minusDI);
    EXPECT_EQ(plusDI, 0.0);
    EXPECT_EQ(minusDI, 0.0);
    EXPECT_EQ(adx, 0.0);
}

TEST(AnalysisFormulas, StochasticAndPercentRAtTheirEdges) {
    const Bars b = Wave();
    double k = 0, d = 0;
    AI_CalcStochastic(b.highs, b.lows, b.closes, 14, 0, k, d);  // smoothing 0 uses 1
    // Averaging over a single k leaves d equal to k.
    EXPECT_EQ(k, d);
    AI_CalcStochastic(Rising(5), Rising(5), Rising(5), 14, 3, k, d);
    EXPECT_EQ(k, 50.0);
    EXPECT_EQ(d, 50.0);

    // Over these four bars the highest high is 12 and the lowest low 7. A last close of 12
    // therefore gives 0 and one of 7 gives -100.
    const AI_Series highs = {10, 12, 11, 12};
    const AI_Series lows = {8, 9, 7, 9};
    EXPECT_EQ(AI_CalcPercentR(highs, lows, AI_Series{9, 10, 9, 12}, 4), 0.0);
    EXPECT_EQ(AI_CalcPercentR(highs, lows, AI_Series{9, 10, 9, 7}, 4), -100.0);
    // Five bars are wanted and four are given, so the answer is the neutral -50, the same as for a
    // zero range below.
    EXPECT_EQ(AI_CalcPercentR(highs, lows, AI_Series{9, 10, 9, 7}, 5), -50.0);
    EXPECT_EQ(AI_CalcPercentR(Constant(4, 3), Constant(4, 3), Constant(4, 3), 4), -50.0);
}

TEST(AnalysisFormulas, SmallRoutines) {
    // A rise adds 10, an unchanged close adds nothing for the 20, and a fall takes 5 away: 10 + 0
    // - 5 = 5.
    EXPECT_EQ(AI_CalcObv(AI_Series{1, 2, 2, 1}, AI_Series{1000, 10, 20, 5}), 5.0);  // the first volume is ignored
    EXPECT_EQ(AI_CalcObv(AI_Series{1}, AI_Series{9}), 0.0);
    // 100 * (75 - 50) / 50 = 50; the close n bars back is the base, so n + 1 closes are needed.
    EXPECT_EQ(AI_CalcRoc(AI_Series{50, 60, 75}, 2), 50.0);
    EXPECT_EQ(AI_CalcRoc(AI_Series{50, 60, 75}, 0), 25.0);  // n raised to 1
    EXPECT_EQ(AI_CalcRoc(AI_Series{50, 60, 75}, 3), 0.0);
    // A base close of 0 would divide by zero; the routine answers 0.
    EXPECT_EQ(AI_CalcRoc(AI_Series{0, 60, 75}, 2), 0.0);
    // The third argument is the previous close. The gap from 12 down to the low 8 is 4 and exceeds
    // the bar's own range of 2.
    EXPECT_EQ(AI_TrueRange(10, 8, 12), 4.0);
    EXPECT_EQ(AI_TrueRange(10, 8, 5), 5.0);
    EXPECT_EQ(AI_TrueRange(10, 8, 9), 2.0);
    EXPECT_EQ(AI_CalcVwap(AI_Series{}, AI_Series{}, AI_Series{}, AI_Series{}), 0.0);
    // No volume means no weights, so the result falls back to 4, which is both the last close and
    // the last bar's mean (6 + 2 + 4) / 3.
    EXPECT_EQ(AI_CalcVwap(AI_Series{3, 6}, AI_Series{1, 2}, AI_Series{2, 4}, AI_Series{0, 0}), 4.0);
    // The true range needs a previous close, so 14 ranges take 15 bars.
    EXPECT_EQ(AI_CalcAtr(Rising(14), Rising(14), Rising(14), 14), 0.0);
    EXPECT_EQ(AI_CalcCci(Constant(20, 1), Constant(20, 1), Constant(20, 1), 20), 0.0);
    EXPECT_EQ(AI_CalcCci(Rising(19), Rising(19), Rising(19), 20), 0.0);
}

}  // namespace

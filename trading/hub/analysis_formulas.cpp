// Indicator formulas of the analysis module. Where a formula is the one the trading-intelligence indicators compute
// (EMA, MACD, true range, Wilder ATR) it runs their routine on a 1-based copy of the series; the others differ in
// their edge values (flat RSI, Bollinger and stochastic ties, the ADX seed, VWAP without volume) and live here.
#include "trading/hub/analysis_formulas.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "trading/intelligence/candles.h"
#include "trading/intelligence/indicators.h"

namespace {

// The length as a signed 32-bit value, so that comparisons with a signed period and differences
// such as count - n stay in signed arithmetic instead of wrapping as size_t would.
int32_t INT_AI_Count(const AI_Series& series) {
    return static_cast<int32_t>(series.size());
}

// Floors a period at 2: 1, 0 and negative values all become 2, so the averages that divide by the
// result never divide by zero.
int32_t INT_AI_AtLeast2(int32_t period) {
    return period < 2 ? 2 : period;
}

// The bars as the trading-intelligence routines take them: 1-based, element 0 unused.
TAI_CandleSeries INT_AI_Candles(const AI_Series* highs, const AI_Series* lows, const AI_Series& closes) {
    // One element more than there are closes, because bar i goes to element i + 1: three closes
    // give four candles and the newest sits at index 3. A null highs or lows is filled from the
    // close, which lets MACD pass closes alone.
    TAI_CandleSeries candles(closes.size() + 1);
    for (size_t i = 0; i < closes.size(); ++i) {
        candles[i + 1].close = closes[i];
        candles[i + 1].high = highs != nullptr ? (*highs)[i] : closes[i];
        candles[i + 1].low = lows != nullptr ? (*lows)[i] : closes[i];
    }
    return candles;
}

// The number of bars that highs, lows and closes have in common.
int32_t INT_AI_BarCount(const AI_Series& highs, const AI_Series& lows, const AI_Series& closes) {
    return static_cast<int32_t>(std::min({highs.size(), lows.size(), closes.size()}));
}

// Highest high and lowest low over from..to, both ends included. A negative from is raised to 0,
// so a window reaching before the first bar is shortened: a 14-bar window ending at bar 5 starts
// at -8 and covers bars 0 to 5. The first bar seeds both results, so the series must not be empty.
void INT_AI_Extremes(const AI_Series& highs, const AI_Series& lows, int32_t from, int32_t to, double& hh, double& ll) {
    from = std::max(from, 0);
    hh = highs[static_cast<size_t>(from)];
    ll = lows[static_cast<size_t>(from)];
    for (int32_t i = from + 1; i <= to; ++i) {
        hh = std::max(hh, highs[static_cast<size_t>(i)]);
        ll = std::min(ll, lows[static_cast<size_t>(i)]);
    }
}

// Turns accumulated range and movement into the two DIs and their DX. With tr 10, plus 4 and minus
// 1 the DIs are 40 and 10 and dx is 100 * 30 / 50 = 60. Without range both DIs take emptyDi, which
// makes dx 0 whatever that value is.
void INT_AI_Directional(double tr,
                        double plus,
                        double minus,
                        double emptyDi,
                        double& plusDI,
                        double& minusDI,
                        double& dx) {
    plusDI = tr > 0 ? 100 * plus / tr : emptyDi;
    minusDI = tr > 0 ? 100 * minus / tr : emptyDi;
    dx = plusDI + minusDI > 0 ? 100 * std::fabs(plusDI - minusDI) / (plusDI + minusDI) : 0;
}

}  // namespace

double AI_CalcRsi(const AI_Series& closes, int32_t period) {
    period = INT_AI_AtLeast2(period);
    const int32_t count = INT_AI_Count(closes);
    // The seed needs period price changes, hence period + 1 closes. The -1 lies outside the 0..100
    // range of a real result, so a caller can tell it apart.
    if (count < period + 1) {
        return -1;
    }
    double gain = 0;
    double loss = 0;
    // The seed is the plain mean of the first period changes. Losses are summed as positive
    // amounts, and an unchanged close adds 0.
    for (int32_t i = 1; i <= period; ++i) {
        const double d = closes[static_cast<size_t>(i)] - closes[static_cast<size_t>(i - 1)];
        (d > 0 ? gain : loss) += std::fabs(d);
    }
    gain /= period;
    loss /= period;
    // Wilder smoothing: the old average keeps period - 1 parts and the new change gets one. With
    // period 14, an average gain of 1 followed by a falling bar becomes 13 / 14, about 0.93.
    for (int32_t i = period + 1; i < count; ++i) {
        const double d = closes[static_cast<size_t>(i)] - closes[static_cast<size_t>(i - 1)];
        gain = (gain * (period - 1) + (d > 0 ? d : 0)) / period;
        loss = (loss * (period - 1) + (d < 0 ? -d : 0)) / period;
    }
    // Testing loss first avoids dividing by zero. An average gain of 2 against a loss of 1 gives
    // 100 - 100 / 3, about 66.7.
    return loss <= 0 ? 100.0 : 100 - 100 / (1 + gain / loss);  // a flat series reads 100 as well
}

double AI_CalcSma(const AI_Series& series, int32_t n) {
    n = INT_AI_AtLeast2(n);
    const int32_t count = INT_AI_Count(series);
    if (count < n) {
        return 0;
    }
    double sum = 0;
    for (int32_t i = count - n; i < count; ++i) {
        sum += series[static_cast<size_t>(i)];
    }
    return sum / n;
}

double AI_CalcEma(const AI_Series& series, int32_t n) {
    n = INT_AI_AtLeast2(n);
    const int32_t count = INT_AI_Count(series);
    if (count < n) {
        return 0;
    }
    // TAI_Ema gets a 1-based copy, so the values are shifted up by one and the newest average is
    // read at index count, not count - 1.
    TAI_ValueSeries values(series.size() + 1, 0.0);
    std::copy(series.begin(), series.end(), values.begin() + 1);
    TAI_ValueSeries ema;
    return TAI_Ema(values, count, n, ema) != 0 ? ema[static_cast<size_t>(count)] : 0;
}

double AI_CalcWma(const AI_Series& series, int32_t n) {
    n = INT_AI_AtLeast2(n);
    const int32_t count = INT_AI_Count(series);
    if (count < n) {
        return 0;
    }
    double sum = 0;
    double weights = 0;
    // The oldest value of the window has weight 1 and the newest weight n. For 10, 20, 30 with n =
    // 3 the result is (10 + 40 + 90) / 6, about 23.3.
    for (int32_t w = 1; w <= n; ++w) {
        sum += w * series[static_cast<size_t>(count - n + w - 1)];
        weights += w;
    }
    return sum / weights;
}

// Measures spread around the mean it is given and does not recompute it; AI_CalcBollinger passes
// the SMA of the same window.
double AI_CalcStdDev(const AI_Series& series, int32_t n, double mean) {
    n = INT_AI_AtLeast2(n);
    const int32_t count = INT_AI_Count(series);
    if (count < n) {
        return 0;
    }
    double squares = 0;
    for (int32_t i = count - n; i < count; ++i) {
        const double d = series[static_cast<size_t>(i)] - mean;
        squares += d * d;
    }
    return std::sqrt(squares / n);
}

void AI_CalcMacd(const AI_Series& closes,
                 int32_t fast,
                 int32_t slow,
                 int32_t signal,
                 double& macd,
                 double& signalLine,
                 double& histogram) {
    macd = signalLine = histogram = 0;
    fast = fast <= 0 ? 12 : fast;
    slow = slow <= 0 ? 26 : slow;
    signal = signal <= 0 ? 9 : signal;
    // A fast period that is not below the slow one is pulled to just under it, so 30 and 26 become
    // 25 and 26. The floor of 2 applied afterwards can lift it back to slow or above when slow is
    // tiny, which is why fast >= slow is tested again below.
    if (fast >= slow) {
        fast = slow - 1;
    }
    fast = INT_AI_AtLeast2(fast);
    signal = INT_AI_AtLeast2(signal);
    const int32_t count = INT_AI_Count(closes);
    if (count < signal + slow || fast >= slow) {
        return;  // too short; or a slow period below 3, whose two lines are the same average and differ by 0
    }
    // Results go to locals first, so the outputs keep their zeros if TAI_MacdOf reports failure.
    double m = 0, s = 0, h = 0;
    std::string word;
    if (TAI_MacdOf(INT_AI_Candles(nullptr, nullptr, closes), count, fast, slow, signal, m, s, h, word) != 0) {
        macd = m;
        signalLine = s;
        histogram = h;
    }
}

void AI_CalcBollinger(const AI_Series& closes,
                      int32_t period,
                      double k,
                      double& upper,
                      double& middle,
                      double& lower,
                      double& width,
                      double& percentB) {
    upper = middle = lower = width = 0;
    percentB = 0.5;
    period = period <= 0 ? 20 : INT_AI_AtLeast2(period);
    k = k <= 0 ? 2.0 : k;
    // No length check is needed here: on a short series the SMA and the deviation are both 0, so
    // the bands and width come out as 0 and percentB stays 0.5.
    middle = AI_CalcSma(closes, period);
    const double sd = AI_CalcStdDev(closes, period, middle);
    upper = middle + k * sd;
    lower = middle - k * sd;
    width = middle != 0 ? (upper - lower) / middle : 0;
    if (upper != lower && !closes.empty()) {
        // With middle 100, deviation 5 and k 2 the bands are 110 and 90, the width is 0.2 and a
        // close of 105 gives 0.75. A close outside the bands is held at 0 or 1.
        percentB = std::clamp((closes.back() - lower) / (upper - lower), 0.0, 1.0);
    }
}

double AI_TrueRange(double high, double low, double previousClose) {
    return TAI_TrueRange(high, low, previousClose);
}

double AI_CalcAtr(const AI_Series& highs, const AI_Series& lows, const AI_Series& closes, int32_t period) {
    period = INT_AI_AtLeast2(period);
    const int32_t count = INT_AI_BarCount(highs, lows, closes);
    if (count < period + 1) {
        return 0;
    }
    double atr = 0;
    std::string word;
    return TAI_AtrOf(INT_AI_Candles(&highs, &lows, closes), count, period, atr, word) != 0 ? atr : 0;
}

// Wilder's directional movement over running sums; the seed's DIs read 25 when the first bars have no range.
void AI_CalcAdx(const AI_Series& highs,
                const AI_Series& lows,
                const AI_Series& closes,
                int32_t period,
                double& adx,
                double& plusDI,
                double& minusDI) {
    adx = 20;
    plusDI = minusDI = 25;
    period = INT_AI_AtLeast2(period);
    const int32_t count = INT_AI_BarCount(highs, lows, closes);
    if (count < period + 1) {
        return;
    }
    // Only the larger of the upward and downward moves counts, and only if positive; equal moves
    // count for neither. Highs 10 then 12 with lows 8 then 7 give up 2 and down 1, so plus is 2
    // and minus 0. It reads the bar before i, so i starts at 1.
    auto moves = [&](int32_t i, double& tr, double& plus, double& minus) {
        const size_t at = static_cast<size_t>(i);
        const double up = highs[at] - highs[at - 1];
        const double down = lows[at - 1] - lows[at];
        plus = up > down && up > 0 ? up : 0;
        minus = down > up && down > 0 ? down : 0;
        tr = AI_TrueRange(highs[at], lows[at], closes[at - 1]);
    };
    double sumTr = 0, sumPlus = 0, sumMinus = 0;
    for (int32_t i = 1; i <= period; ++i) {
        double tr = 0, plus = 0, minus = 0;
        moves(i, tr, plus, minus);
        sumTr += tr;
        sumPlus += plus;
        sumMinus += minus;
    }
    double dx = 0;
    INT_AI_Directional(sumTr, sumPlus, sumMinus, 25, plusDI, minusDI, dx);
    // The average starts from this single DX and is smoothed from the next bar on.
    adx = dx;
    for (int32_t i = period + 1; i < count; ++i) {
        double tr = 0, plus = 0, minus = 0;
        moves(i, tr, plus, minus);
        // These are running sums, not averages: one period-th is dropped and the new value added
        // whole. With period 14, a sum of 140 and a new range of 12 give 140 - 10 + 12 = 142. The
        // DIs are ratios of such sums, so the scale cancels out.
        sumTr = sumTr - sumTr / period + tr;
        sumPlus = sumPlus - sumPlus / period + plus;
        sumMinus = sumMinus - sumMinus / period + minus;
        INT_AI_Directional(sumTr, sumPlus, sumMinus, 0, plusDI, minusDI, dx);
        adx = (dx + (period - 1) * adx) / period;
    }
    adx = std::clamp(adx, 0.0, 100.0);
    plusDI = std::clamp(plusDI, 0.0, 100.0);
    minusDI = std::clamp(minusDI, 0.0, 100.0);
}

double AI_CalcCci(const AI_Series& highs, const AI_Series& lows, const AI_Series& closes, int32_t period) {
    period = INT_AI_AtLeast2(period);
    const int32_t count = INT_AI_BarCount(highs, lows, closes);
    if (count < period) {
        return 0;
    }
    // Typical prices of the last period bars, oldest first, so back() is the newest bar.
    AI_Series typical;
    for (int32_t i = count - period; i < count; ++i) {
        const size_t at = static_cast<size_t>(i);
        typical.push_back((highs[at] + lows[at] + closes[at]) / 3);
    }
    double sma = 0;
    for (const double t : typical) {
        sma += t;
    }
    sma /= period;
    double deviation = 0;
    for (const double t : typical) {
        deviation += std::fabs(t - sma);
    }
    deviation /= period;
    // A window of equal prices has no deviation and reads 0 instead of dividing by zero. Typical
    // prices 10, 10, 13 have mean 11 and mean deviation 4 / 3, giving 2 / 0.02 = 100.
    return deviation <= 0 ? 0 : (typical.back() - sma) / (0.015 * deviation);
}

double AI_CalcObv(const AI_Series& closes, const AI_Series& volumes) {
    const size_t count = std::min(closes.size(), volumes.size());
    double obv = 0;
    // The first bar only serves as a reference and its volume is not counted; an unchanged close
    // adds nothing. Closes 10, 11, 11, 9 with volumes 5, 7, 3, 4 give 7 - 4 = 3.
    for (size_t i = 1; i < count; ++i) {
        if (closes[i] > closes[i - 1]) {
            obv += volumes[i];
        } else if (closes[i] < closes[i - 1]) {
            obv -= volumes[i];
        }
    }
    return obv;
}

double AI_CalcRoc(const AI_Series& closes, int32_t n) {
    n = n < 1 ? 1 : n;
    const int32_t count = INT_AI_Count(closes);
    if (count < n + 1) {
        return 0;
    }
    // The close n bars before the newest: with 13 closes and n = 12 it is the first one. A move
    // from 100 to 110 gives 10.
    const double base = closes[static_cast<size_t>(count - 1 - n)];
    return base == 0 ? 0 : (closes.back() - base) * 100 / base;
}

void AI_CalcStochastic(const AI_Series& highs,
                       const AI_Series& lows,
                       const AI_Series& closes,
                       int32_t period,
                       int32_t smoothing,
                       double& percentK,
                       double& percentD) {
    percentK = percentD = 50;
    period = INT_AI_AtLeast2(period);
    smoothing = smoothing < 1 ? 1 : smoothing;
    const int32_t count = INT_AI_BarCount(highs, lows, closes);
    if (count < period) {
        return;
    }
    double sum = 0;
    int32_t taken = 0;
    const int32_t last = count - 1;
    // Walks back from the newest bar and stops at the first one, so fewer than smoothing bars may
    // be averaged; taken holds the real number. It is at least 1, because count is at least 2
    // here.
    for (int32_t j = 0; j < smoothing && last - j >= 0; ++j) {
        const int32_t b = last - j;
        double hh = 0, ll = 0;
        INT_AI_Extremes(highs, lows, b - period + 1, b, hh, ll);
        const double k = hh == ll ? 50.0 : 100 * (closes[static_cast<size_t>(b)] - ll) / (hh - ll);
        if (j == 0) {
            percentK = std::clamp(k, 0.0, 100.0);
        }
        // The unclamped value enters the sum; percentD is clamped only after averaging.
        sum += k;
        ++taken;
    }
    percentD = std::clamp(sum / taken, 0.0, 100.0);
}

double AI_CalcVwap(const AI_Series& highs, const AI_Series& lows, const AI_Series& closes, const AI_Series& volumes) {
    const size_t count = std::min({highs.size(), lows.size(), closes.size(), volumes.size()});
    if (count == 0) {
        return 0;
    }
    double weighted = 0;
    double volume = 0;
    for (size_t i = 0; i < count; ++i) {
        weighted += volumes[i] * (highs[i] + lows[i] + closes[i]) / 3;
        volume += volumes[i];
    }
    // The average covers the whole common length, not a recent window. Without volume there is
    // nothing to weight by, so the last common close stands in.
    return volume <= 0 ? closes[count - 1] : weighted / volume;
}

double AI_CalcPercentR(const AI_Series& highs, const AI_Series& lows, const AI_Series& closes, int32_t period) {
    period = INT_AI_AtLeast2(period);
    const int32_t count = INT_AI_BarCount(highs, lows, closes);
    if (count < period) {
        return -50;
    }
    double hh = 0, ll = 0;
    INT_AI_Extremes(highs, lows, count - period, count - 1, hh, ll);
    // Reads 0 at the window's high and -100 at its low: a high of 120, a low of 100 and a close of
    // 115 give -25. A flat window takes the midpoint, the same value as a series that is too
    // short.
    return hh == ll ? -50 : -100 * (hh - closes[static_cast<size_t>(count - 1)]) / (hh - ll);
}

// Trend, volume, level and structure indicators: ADX with the directional indicators, VWAP, Ichimoku, classic
// pivot points, Fibonacci retracement and a simple market-structure reading. Stateless.
#include <algorithm>
#include <cmath>

#include "core/plain_text.h"
#include "trading/intelligence/indicators.h"

namespace {

// The unnamed namespace keeps this separate from the function of the same name in
// indicators_momentum.cpp, so both can be linked together.
bool INT_NoPair(const std::string& pair) {
    return plain::Trim(pair).empty();
}

// Highest high and lowest low of candles from..to (1-based, inclusive).
void INT_Extremes(const TAI_CandleSeries& c, int32_t from, int32_t to, double& high, double& low) {
    // Starting from a real candle rather than 0 keeps the low correct for positive prices. The
    // caller must make sure that from is a valid index and not above to.
    high = c[from].high;
    low = c[from].low;
    for (int32_t i = from + 1; i <= to; ++i) {
        high = std::max(high, c[i].high);
        low = std::min(low, c[i].low);
    }
}

// Middle of the range spanned by the newest window candles: n = 60 and window = 9 cover candles 52
// to 60. It does no check of its own and relies on n >= window.
double INT_Midpoint(const TAI_CandleSeries& c, int32_t n, int32_t window) {
    double high = 0;
    double low = 0;
    INT_Extremes(c, n - window + 1, n, high, low);
    return (high + low) / 2;
}

// Expresses both directional moves as percentages of the true range, then their difference as a
// percentage of their sum. With tr 10, plusDm 4 and minusDm 2 the results are 40, 20 and 33.3. A
// zero range or no directional move gives 0 instead of a division by zero.
void INT_Directional(double tr, double plusDm, double minusDm, double& plusDi, double& minusDi, double& dx) {
    plusDi = tr > 0 ? 100 * plusDm / tr : 0;
    minusDi = tr > 0 ? 100 * minusDm / tr : 0;
    dx = plusDi + minusDi > 0 ? 100 * std::fabs(plusDi - minusDi) / (plusDi + minusDi) : 0;
}

}  // namespace

// --- computations over a series

int32_t TAI_AdxOf(const TAI_CandleSeries& c,
                  int32_t n,
                  int32_t p,
                  double& adx,
                  double& plusDi,
                  double& minusDi,
                  std::string& word) {
    if (p < 2 || n < p + 1) {
        return 0;
    }
    // Only the larger of the two moves counts, and only if it is positive. A high going from 100
    // to 105 with a low going from 90 to 88 gives plusDm 5 and minusDm 0; equal moves, or a candle
    // inside the previous one, give 0 for both. It reads candle i - 1, so i must be at least 2.
    auto moves = [&c](int32_t i, double& tr, double& plusDm, double& minusDm) {
        tr = TAI_TrueRange(c[i].high, c[i].low, c[i - 1].close);
        const double up = c[i].high - c[i - 1].high;
        const double down = c[i - 1].low - c[i].low;
        plusDm = up > down && up > 0 ? up : 0;
        minusDm = down > up && down > 0 ? down : 0;
    };
    double sTr = 0, sPlus = 0, sMinus = 0;
    for (int32_t i = 2; i <= p + 1; ++i) {
        double tr = 0, pd = 0, md = 0;
        moves(i, tr, pd, md);
        sTr += tr;
        sPlus += pd;
        sMinus += md;
    }
    sTr /= p;
    sPlus /= p;
    sMinus /= p;
    double dx = 0;
    INT_Directional(sTr, sPlus, sMinus, plusDi, minusDi, dx);
    // The ADX starts from this single dx rather than from an average of several, which is why p +
    // 1 candles are enough for an answer. The influence of that start shrinks by (p - 1) / p with
    // each later candle.
    adx = dx;
    for (int32_t i = p + 2; i <= n; ++i) {
        double tr = 0, pd = 0, md = 0;
        moves(i, tr, pd, md);
        // The order matters: the three averages are updated first, the directional values are
        // derived from them, and only then is the resulting dx smoothed into adx.
        sTr = ((p - 1) * sTr + tr) / p;
        sPlus = ((p - 1) * sPlus + pd) / p;
        sMinus = ((p - 1) * sMinus + md) / p;
        INT_Directional(sTr, sPlus, sMinus, plusDi, minusDi, dx);
        adx = (dx + (p - 1) * adx) / p;
    }
    adx = std::clamp(adx, 0.0, 100.0);
    plusDi = std::clamp(plusDi, 0.0, 100.0);
    minusDi = std::clamp(minusDi, 0.0, 100.0);
    // Direction is considered only above 25, where equal directional values count as a downtrend.
    // Exactly 25 is still WEAK_TREND and exactly 15 is NO_TREND.
    if (adx > 25) {
        word = plusDi > minusDi ? "STRONG_UPTREND" : "STRONG_DOWNTREND";
    } else {
        word = adx > 15 ? "WEAK_TREND" : "NO_TREND";
    }
    return 1;
}

int32_t TAI_VwapOf(const TAI_CandleSeries& c,
                   int32_t n,
                   double& vwap,
                   double& band1,
                   double& band2,
                   double& price,
                   std::string& word) {
    // The average runs over the whole series given, so its length decides the window; fewer than
    // 10 candles are refused.
    if (n < 10) {
        return 0;
    }
    double volume = 0;
    double weighted = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const double tp = (c[i].high + c[i].low + c[i].close) / 3;
        volume += c[i].volume;
        weighted += c[i].volume * tp;
    }
    // Candles without any volume would make the average divide by zero. The negated test also
    // stops a NaN total.
    if (!(volume > 0)) {
        return 0;
    }
    vwap = weighted / volume;
    // A second pass is needed because the deviation is measured from the finished average, again
    // weighted by volume. Volume 1 at a price of 10 and volume 3 at 20 give vwap 17.5, deviation
    // sqrt(75 / 4) = 4.33, band1 21.83 and band2 26.16. Both bands lie above the average.
    double spread = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const double tp = (c[i].high + c[i].low + c[i].close) / 3;
        spread += c[i].volume * (tp - vwap) * (tp - vwap);
    }
    const double deviation = std::sqrt(spread / volume);
    band1 = vwap + deviation;
    band2 = vwap + 2 * deviation;
    price = c[n].close;
    // Distance in percent of the average. The wider limit is tested first on each side, since -3
    // would also satisfy the -0.5 test. Exactly 0.5 either way is still AT_VWAP.
    const double distance = vwap > 0 ? 100 * (price - vwap) / vwap : 0;
    if (distance < -2.0) {
        word = "SIGNIFICANTLY_BELOW";
    } else if (distance < -0.5) {
        word = "BELOW";
    } else if (distance > 2.0) {
        word = "SIGNIFICANTLY_ABOVE";
    } else if (distance > 0.5) {
        word = "ABOVE";
    } else {
        word = "AT_VWAP";
    }
    return 1;
}

int32_t TAI_IchimokuOf(const TAI_CandleSeries& c,
                       int32_t n,
                       double& tenkan,
                       double& kijun,
                       double& senkouA,
                       double& senkouB,
                       double& close,
                       std::string& word) {
    // 52 is the longest window used below, so this one check covers all three midpoints.
    if (n < 52) {
        return 0;
    }
    // The spans describe the current windows; they are not shifted forward.
    tenkan = INT_Midpoint(c, n, 9);
    kijun = INT_Midpoint(c, n, 26);
    senkouA = (tenkan + kijun) / 2;
    senkouB = INT_Midpoint(c, n, 52);
    close = c[n].close;
    // Either span can be the higher one, so they are sorted before the comparison. A close exactly
    // on an edge is IN_CLOUD.
    const double top = std::max(senkouA, senkouB);
    const double bottom = std::min(senkouA, senkouB);
    word = close > top ? "ABOVE_CLOUD" : (close < bottom ? "BELOW_CLOUD" : "IN_CLOUD");
    return 1;
}

int32_t TAI_PivotPointsOf(const TAI_CandleSeries& c, int32_t n, TAI_Pivots& out, std::string& word) {
    if (n < 2) {
        return 0;
    }
    // The newest candle supplies only the price, while the levels come from the one before it, so
    // they do not move as the newest candle changes.
    const TAI_Candle& done = c[n - 1];  // the last completed period
    const double h = done.high;
    const double l = done.low;
    // With high 110, low 100 and close 105 the pivot is 105, r1 to r3 are 110, 115 and 120, and s1
    // to s3 are 100, 95 and 90.
    const double p = (h + done.close + l) / 3;
    out.pivot = p;
    out.r1 = 2 * p - l;
    out.s1 = 2 * p - h;
    out.r2 = p + (h - l);
    out.s2 = p - (h - l);
    out.r3 = h + 2 * (p - l);
    out.s3 = l - 2 * (h - p);
    out.price = c[n].close;
    // The word separates only r1, the pivot and s1: a price beyond r2 is still ABOVE_R1. A price
    // exactly on a level belongs to the zone beneath it.
    if (out.price > out.r1) {
        word = "ABOVE_R1";
    } else if (out.price > p) {
        word = "PIVOT_TO_R1";
    } else if (out.price > out.s1) {
        word = "S1_TO_PIVOT";
    } else {
        word = "BELOW_S1";
    }
    return 1;
}

int32_t TAI_FibonacciLevels(double low, double high, double price, double (&levels)[5], std::string& word) {
    // This also catches a flat automatic swing, where the high and low found in the candles are
    // equal.
    if (low >= high) {
        return 0;
    }
    // The two tables are parallel: the index of the nearest ratio picks its word, so they must be
    // changed together.
    static const double kRatios[5] = {0.236, 0.382, 0.5, 0.618, 0.786};
    static const char* const kWords[5] = {"23.6%", "38.2%", "50.0%", "61.8%", "78.6%"};
    const double range = high - low;
    int32_t best = 0;
    double bestDistance = 0;
    for (int32_t i = 0; i < 5; ++i) {
        // A swing from 100 to 200 gives 176.4, 161.8, 150, 138.2 and 121.4. A price of 155 is 5
        // away from the third and further from the others, so the word is 50.0%.
        levels[i] = high - kRatios[i] * range;
        const double d = std::fabs(price - levels[i]);
        // Below every earlier distance is below the smallest of them; a tie keeps the lower ratio.
        if (i == 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    word = kWords[best];
    return 1;
}

int32_t TAI_MarketStructureOf(const TAI_CandleSeries& c,
                              int32_t n,
                              std::string& structure,
                              std::string& trend,
                              double& recentHigh,
                              double& recentLow) {
    if (n < 6) {
        return 0;
    }
    // Splits the series into an older half, 1 to m - 1, and a newer half, m to n. With an odd
    // count the newer half gets the extra candle: n = 7 gives 1 to 3 and 4 to 7.
    const int32_t m = 1 + n / 2;
    INT_Extremes(c, 1, n, recentHigh, recentLow);
    double h1 = 0, l1 = 0, h2 = 0, l2 = 0;
    INT_Extremes(c, 1, m - 1, h1, l1);
    INT_Extremes(c, m, n, h2, l2);
    // A trend needs both extremes to move the same way, strictly. In all other cases the first and
    // last closes decide: an older half of 100 to 110 and a newer one of 102 to 108 with closes
    // going from 104 to 107 give POTENTIAL_REVERSAL_UP.
    if (h2 > h1 && l2 > l1) {
        structure = "HIGHER_HIGH_HIGHER_LOW";
        trend = "UPTREND";
    } else if (h2 < h1 && l2 < l1) {
        structure = "LOWER_HIGH_LOWER_LOW";
        trend = "DOWNTREND";
    } else if (c[n].close > c[1].close) {
        structure = "HIGHER_LOW_FORMING";
        trend = "POTENTIAL_REVERSAL_UP";
    } else if (c[n].close < c[1].close) {
        structure = "LOWER_HIGH_FORMING";
        trend = "POTENTIAL_REVERSAL_DOWN";
    } else {
        structure = "RANGE";
        trend = "SIDEWAYS";
    }
    return 1;
}

// --- fetching functions

int32_t TAI_Adx(const std::string& pair,
                const std::string& timeframe,
                int32_t period,
                double& adx,
                double& plusDi,
                double& minusDi,
                std::string& word) {
    adx = plusDi = minusDi = 0;
    word.clear();
    if (INT_NoPair(pair) || period < 2) {
        return 0;
    }
    TAI_CandleSeries c;
    // A period of 14 asks for 33 candles, 15 for the seed and 18 for smoothing.
    const int32_t n = INT_TAI_LoadCandles(pair, timeframe, std::min(2 * period + 5, kTaiMaxCandles), c);
    double a = 0, pd = 0, md = 0;
    std::string w;
    if (TAI_AdxOf(c, n, period, a, pd, md, w) == 0) {
        return 0;
    }
    adx = a;
    plusDi = pd;
    minusDi = md;
    word = w;
    return 1;
}

int32_t TAI_Vwap(const std::string& pair,
                 const std::string& timeframe,
                 double& vwap,
                 double& band1,
                 double& band2,
                 double& price,
                 std::string& word) {
    vwap = band1 = band2 = price = 0;
    word.clear();
    if (INT_NoPair(pair)) {
        return 0;
    }
    TAI_CandleSeries c;
    // This fixed request sets the averaging window; a shorter answer is still used down to 10
    // candles.
    const int32_t n = INT_TAI_LoadCandles(pair, timeframe, 100, c);
    double v = 0, b1 = 0, b2 = 0, p = 0;
    std::string w;
    if (TAI_VwapOf(c, n, v, b1, b2, p, w) == 0) {
        return 0;
    }
    vwap = v;
    band1 = b1;
    band2 = b2;
    price = p;
    word = w;
    return 1;
}

int32_t TAI_Ichimoku(const std::string& pair,
                     const std::string& timeframe,
                     double& tenkan,
                     double& kijun,
                     double& senkouA,
                     double& senkouB,
                     double& close,
                     std::string& word) {
    tenkan = kijun = senkouA = senkouB = close = 0;
    word.clear();
    if (INT_NoPair(pair)) {
        return 0;
    }
    TAI_CandleSeries c;
    // Leaves 28 candles of reserve above the 52 that TAI_IchimokuOf requires.
    const int32_t n = INT_TAI_LoadCandles(pair, timeframe, 80, c);
    double t = 0, k = 0, a = 0, b = 0, cl = 0;
    std::string w;
    if (TAI_IchimokuOf(c, n, t, k, a, b, cl, w) == 0) {
        return 0;
    }
    tenkan = t;
    kijun = k;
    senkouA = a;
    senkouB = b;
    close = cl;
    word = w;
    return 1;
}

int32_t TAI_PivotPoints(const std::string& pair, const std::string& timeframe, TAI_Pivots& out, std::string& word) {
    out = TAI_Pivots{};
    word.clear();
    if (INT_NoPair(pair)) {
        return 0;
    }
    TAI_CandleSeries c;
    // Two candles are enough, the finished one and the current one; the other two are a reserve.
    const int32_t n = INT_TAI_LoadCandles(pair, timeframe, 4, c);
    TAI_Pivots p;
    std::string w;
    if (TAI_PivotPointsOf(c, n, p, w) == 0) {
        return 0;
    }
    out = p;
    word = w;
    return 1;
}

int32_t TAI_Fibonacci(const std::string& pair,
                      const std::string& timeframe,
                      int32_t lookback,
                      double swingLow,
                      double swingHigh,
                      double (&levels)[5],
                      double& price,
                      std::string& word) {
    std::fill(std::begin(levels), std::end(levels), 0.0);
    price = 0;
    word.clear();
    if (INT_NoPair(pair)) {
        return 0;
    }
    // A lookback under 10, including zero and negative values, means the default of 50. The result
    // matters only for the automatic swing.
    const int32_t keep = std::min(lookback < 10 ? 50 : lookback, kTaiMaxCandles);
    double low = swingLow;
    double high = swingHigh;
    double p = 0;
    TAI_CandleSeries c;
    // A given swing is used only if its low is positive and below its high. Passing 0 for both
    // therefore selects the automatic swing.
    if (low <= 0 || low >= high) {
        // Automatic swing: the extremes of the newest candles.
        const int32_t n = INT_TAI_LoadCandles(pair, timeframe, keep, c);
        if (n < 2) {
            return 0;
        }
        INT_Extremes(c, 1, n, high, low);
        p = c[n].close;
    } else {
        // A given swing needs only the current price; without one, the swing's middle stands in.
        const int32_t n = INT_TAI_LoadCandles(pair, timeframe, 2, c);
        // Failing to get a price does not fail the call here. For a swing of 100 to 200 the price
        // is then reported as 150, which lies on the third level and gives the word 50.0%.
        p = n > 0 ? c[n].close : 0;
        if (n <= 0 || p == 0) {
            p = low + (high - low) / 2;
        }
    }
    double lv[5] = {0, 0, 0, 0, 0};
    std::string w;
    if (TAI_FibonacciLevels(low, high, p, lv, w) == 0) {
        return 0;
    }
    std::copy(std::begin(lv), std::end(lv), std::begin(levels));
    price = p;
    word = w;
    return 1;
}

int32_t TAI_MarketStructure(const std::string& pair,
                            const std::string& timeframe,
                            int32_t lookback,
                            std::string& structure,
                            std::string& trend,
                            double& recentHigh,
                            double& recentLow) {
    structure.clear();
    trend.clear();
    recentHigh = recentLow = 0;
    if (INT_NoPair(pair)) {
        return 0;
    }
    // A lookback under 10 is replaced by 20 rather than raised to 10. Even the smallest accepted
    // value leaves room above the 6 candles that TAI_MarketStructureOf needs.
    const int32_t keep = lookback < 10 ? 20 : std::min(lookback, kTaiMaxCandles);
    TAI_CandleSeries c;
    const int32_t n = INT_TAI_LoadCandles(pair, timeframe, keep, c);
    std::string s, t;
    double h = 0, l = 0;
    if (TAI_MarketStructureOf(c, n, s, t, h, l) == 0) {
        return 0;
    }
    structure = s;
    trend = t;
    recentHigh = h;
    recentLow = l;
    return 1;
}

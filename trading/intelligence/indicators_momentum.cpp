// Momentum, band and volatility indicators: RSI, MACD, stochastic, Bollinger bands and ATR. Stateless.
#include <algorithm>
#include <cmath>

#include "core/plain_text.h"
#include "trading/intelligence/indicators.h"

namespace {

// Lets the fetching functions turn away a pair that is empty once trimmed before they spend a
// candle request on it.
bool INT_NoPair(const std::string& pair) {
    return plain::Trim(pair).empty();
}

}  // namespace

// --- computations over a series

int32_t TAI_RsiOf(const TAI_CandleSeries& c, int32_t n, int32_t p, double& rsi, std::string& word) {
    // A period of p needs p price changes, and each change needs the candle before it, hence p + 1
    // candles. A count of 0 ends here as well, with rsi and word untouched.
    if (p < 2 || n < p + 1) {
        return 0;
    }
    double gain = 0;
    double loss = 0;
    // The seed averages the first p changes. The loop starts at 2 because candle 1 has no
    // predecessor. Losses are added as positive amounts, so closes 10, 12, 11 with p = 2 give gain
    // 2 / 2 = 1 and loss 1 / 2 = 0.5, an RSI of 100 - 100 / 3 = 66.7.
    for (int32_t i = 2; i <= p + 1; ++i) {
        const double d = c[i].close - c[i - 1].close;
        (d > 0 ? gain : loss) += std::fabs(d);
    }
    gain /= p;
    loss /= p;
    for (int32_t i = p + 2; i <= n; ++i) {  // Wilder smoothing
        const double d = c[i].close - c[i - 1].close;
        // Each candle feeds one average and adds 0 to the other, so both must be updated every
        // time for the old share to fade. Continuing the seed example with a close of 13 gives
        // gain (1 + 2) / 2 = 1.5 and loss 0.5 / 2 = 0.25, an RSI of 85.7.
        gain = ((p - 1) * gain + (d > 0 ? d : 0)) / p;
        loss = ((p - 1) * loss + (d <= 0 ? -d : 0)) / p;
    }
    // Without losses the ratio would divide by zero: a series that never moved reads as the
    // neutral 50, one that only rose as 100.
    if (loss == 0) {
        rsi = gain <= 0 ? 50 : 100;
    } else {
        rsi = 100 - 100 / (1 + gain / loss);
    }
    rsi = std::clamp(rsi, 0.0, 100.0);
    // The outer zones are tested first and their limits are exclusive, so exactly 30 is BEARISH,
    // exactly 70 is BULLISH and only exactly 50 is NEUTRAL.
    if (rsi < 30) {
        word = "OVERSOLD";
    } else if (rsi > 70) {
        word = "OVERBOUGHT";
    } else if (rsi < 50) {
        word = "BEARISH";
    } else if (rsi > 50) {
        word = "BULLISH";
    } else {
        word = "NEUTRAL";
    }
    return 1;
}

int32_t TAI_MacdOf(const TAI_CandleSeries& c,
                   int32_t n,
                   int32_t f,
                   int32_t s,
                   int32_t g,
                   double& macd,
                   double& signal,
                   double& histogram,
                   std::string& word) {
    // With n >= s + g there are at least g + 1 MACD values, so the signal line exists at both n
    // and n - 1, which the crossover test reads. For 12, 26, 9 the minimum is 35 candles: 10 MACD
    // values and signals at candles 34 and 35.
    if (f < 1 || s < 1 || g < 1 || s <= f || n < s + g) {
        return 0;
    }
    // Every series here has one extra element because index 0 is unused and positions match the
    // 1-based candles.
    TAI_ValueSeries closes(static_cast<size_t>(n) + 1, 0.0);
    for (int32_t i = 1; i <= n; ++i) {
        closes[i] = c[i].close;
    }
    TAI_ValueSeries fast;
    TAI_ValueSeries slow;
    if (TAI_Ema(closes, n, f, fast) == 0 || TAI_Ema(closes, n, s, slow) == 0) {
        return 0;
    }
    TAI_ValueSeries m(static_cast<size_t>(n) + 1, 0.0);
    // The difference is taken only from s on, the first index where the slower average is used.
    // Earlier entries stay 0 and must not reach the signal line.
    for (int32_t i = s; i <= n; ++i) {
        m[i] = fast[i] - slow[i];
    }
    // The signal line is the EMA of the MACD values from index s on, laid back onto the same indices.
    const int32_t length = n - s + 1;
    TAI_ValueSeries input(static_cast<size_t>(length) + 1, 0.0);
    // Repacking puts m[s] at input[1]. Passing m directly would let its leading zeros pull the
    // signal's average towards 0.
    for (int32_t j = 1; j <= length; ++j) {
        input[j] = m[s + j - 1];
    }
    TAI_ValueSeries ema;
    if (TAI_Ema(input, length, g, ema) == 0) {
        return 0;
    }
    TAI_ValueSeries q(static_cast<size_t>(n) + 1, 0.0);
    for (int32_t j = g; j <= length; ++j) {
        q[s + j - 1] = ema[j];
    }
    macd = m[n];
    signal = q[n];
    histogram = macd - signal;
    const double prevMacd = m[n - 1];
    const double prevSignal = q[n - 1];
    // A crossover needs the lines strictly apart on the previous candle and level or swapped now.
    // It is tested before the plain comparison, which would call a mere touch NEUTRAL. If MACD
    // goes from -0.5 to -0.3 while the signal goes from -0.4 to -0.35, the word is
    // BULLISH_CROSSOVER_BELOW_ZERO; the same cross at or above zero is plain BULLISH.
    if (prevSignal > prevMacd && signal <= macd) {
        word = macd < 0 ? "BULLISH_CROSSOVER_BELOW_ZERO" : "BULLISH";
    } else if (prevSignal < prevMacd && signal >= macd) {
        word = macd > 0 ? "BEARISH_CROSSOVER_ABOVE_ZERO" : "BEARISH";
    } else if (signal < macd) {
        word = "BULLISH";
    } else if (signal > macd) {
        word = "BEARISH";
    } else {
        word = "NEUTRAL";
    }
    return 1;
}

int32_t TAI_StochasticOf(const TAI_CandleSeries& c,
                         int32_t n,
                         int32_t kp,
                         int32_t dp,
                         double& k,
                         double& d,
                         std::string& word) {
    // At the smallest accepted count the earliest window starts at candle 2, so no index below
    // falls under 1.
    if (kp < 2 || dp < 1 || n < kp + dp) {
        return 0;
    }
    double sum = 0;
    double raw = 0;
    // One raw value is computed for each of the last dp candles, oldest first. The order matters
    // because k is taken from whatever raw holds after the loop.
    for (int32_t j = n - dp + 1; j <= n; ++j) {
        double hh = c[j - kp + 1].high;
        double ll = c[j - kp + 1].low;
        for (int32_t i = j - kp + 2; i <= j; ++i) {
            hh = std::max(hh, c[i].high);
            ll = std::min(ll, c[i].low);
        }
        // A window narrower than the threshold counts as flat and reads 50, which avoids dividing
        // by almost nothing. Otherwise a close of 108 in a 100 to 110 range gives 80.
        raw = std::fabs(hh - ll) < 0.000001 ? 50.0 : 100.0 * (c[j].close - ll) / (hh - ll);
        sum += raw;
    }
    k = raw;  // the value at j = n
    d = sum / dp;
    // Both values must lie in the zone: k = 15 with d = 12 is OVERSOLD_CROSSUP, while k = 15 with
    // d = 25 falls through to BEARISH.
    if (k < 20 && d < 20) {
        word = k > d ? "OVERSOLD_CROSSUP" : "OVERSOLD";
    } else if (k > 80 && d > 80) {
        word = d > k ? "OVERBOUGHT_CROSSDOWN" : "OVERBOUGHT";
    } else if (k > d) {
        word = "BULLISH";
    } else if (k < d) {
        word = "BEARISH";
    } else {
        word = "NEUTRAL";
    }
    return 1;
}

int32_t TAI_BollingerOf(const TAI_CandleSeries& c,
                        int32_t n,
                        int32_t p,
                        double mult,
                        double& upper,
                        double& middle,
                        double& lower,
                        double& price,
                        double& percentB,
                        std::string& word) {
    // The negated comparison also rejects a NaN multiplier.
    if (p < 2 || !(mult > 0) || n < p) {
        return 0;
    }
    price = c[n].close;
    double sum = 0;
    for (int32_t i = n - p + 1; i <= n; ++i) {
        sum += c[i].close;
    }
    middle = sum / p;
    double squares = 0;
    for (int32_t i = n - p + 1; i <= n; ++i) {
        squares += (c[i].close - middle) * (c[i].close - middle);
    }
    const double deviation = std::sqrt(squares / p);  // population deviation
    upper = middle + mult * deviation;
    lower = middle - mult * deviation;
    // 0 is the lower band and 1 the upper, and a price outside the bands goes beyond that range.
    // Closes 10, 12, 14 with p = 3 and mult = 2 give middle 12, deviation 1.633, bands 8.73 and
    // 15.27, and a percentB of 0.81. Bands that coincide read 0.5.
    percentB = std::fabs(upper - lower) < 0.000001 ? 0.5 : (price - lower) / (upper - lower);
    // The comparisons are strict, so a price exactly on the middle, as in a flat window, is
    // LOWER_HALF.
    if (price > upper) {
        word = "ABOVE_UPPER";
    } else if (price < lower) {
        word = "BELOW_LOWER";
    } else if (price > middle) {
        word = "UPPER_HALF";
    } else {
        word = "LOWER_HALF";
    }
    return 1;
}

int32_t TAI_AtrOf(const TAI_CandleSeries& c, int32_t n, int32_t p, double& atr, std::string& word) {
    if (p < 2 || n < p + 1) {
        return 0;
    }
    double sum = 0;
    for (int32_t i = 2; i <= p + 1; ++i) {
        sum += TAI_TrueRange(c[i].high, c[i].low, c[i - 1].close);
    }
    atr = sum / p;
    // Each further candle carries weight 1/p: with p = 14, an average of 10 and a true range of 24
    // become (24 + 130) / 14 = 11.
    for (int32_t i = p + 2; i <= n; ++i) {
        atr = (TAI_TrueRange(c[i].high, c[i].low, c[i - 1].close) + (p - 1) * atr) / p;
    }
    // Relating the range to the newest close lets one set of limits serve pairs of any price
    // level: an ATR of 3 at a close of 100 is 3 %, MODERATE_VOLATILITY. A close that is not
    // positive counts as 0 % and so LOW_VOLATILITY.
    const double percent = c[n].close > 0 ? 100.0 * atr / c[n].close : 0.0;
    word = percent > 5.0 ? "HIGH_VOLATILITY" : (percent > 2.0 ? "MODERATE_VOLATILITY" : "LOW_VOLATILITY");
    return 1;
}

// --- fetching functions

int32_t TAI_Rsi(const std::string& pair, const std::string& timeframe, int32_t period, double& rsi, std::string& word) {
    // Outputs are reset before any check and written again only after the computation succeeds on
    // local copies, so a failure never leaves stale or partial values. The other fetching
    // functions follow the same pattern.
    rsi = 0;
    word.clear();
    if (period < 2 || INT_NoPair(pair)) {
        return 0;
    }
    TAI_CandleSeries c;
    // A period of 14 asks for 38 candles: 15 for the seed and 23 for smoothing. The outer max wins
    // over the cap, so the request never drops below period + 5.
    const int32_t n =
        INT_TAI_LoadCandles(pair, timeframe, std::max(std::min(2 * period + 10, kTaiMaxCandles), period + 5), c);
    double value = 0;
    std::string w;
    if (TAI_RsiOf(c, n, period, value, w) == 0) {
        return 0;
    }
    rsi = value;
    word = w;
    return 1;
}

int32_t TAI_Macd(const std::string& pair,
                 const std::string& timeframe,
                 int32_t fast,
                 int32_t slow,
                 int32_t signalPeriod,
                 double& macd,
                 double& signal,
                 double& histogram,
                 std::string& word) {
    macd = signal = histogram = 0;
    word = "NEUTRAL";
    if (fast < 1 || slow < 1 || signalPeriod < 1 || slow <= fast || INT_NoPair(pair)) {
        return 0;
    }
    TAI_CandleSeries c;
    // The 50 candles beyond the minimum give the averages history to move away from their seeds;
    // 12, 26, 9 asks for 85. If the cap or a short answer leaves too few, TAI_MacdOf refuses the
    // series.
    const int32_t n = INT_TAI_LoadCandles(pair, timeframe, std::min(slow + signalPeriod + 50, kTaiMaxCandles), c);
    double m = 0, s = 0, h = 0;
    std::string w;
    if (TAI_MacdOf(c, n, fast, slow, signalPeriod, m, s, h, w) == 0) {
        return 0;
    }
    macd = m;
    signal = s;
    histogram = h;
    word = w;
    return 1;
}

int32_t TAI_Stochastic(const std::string& pair,
                       const std::string& timeframe,
                       int32_t kPeriod,
                       int32_t dPeriod,
                       double& k,
                       double& d,
                       std::string& word) {
    k = d = 0;
    word.clear();
    if (kPeriod < 2 || dPeriod < 1 || INT_NoPair(pair)) {
        return 0;
    }
    TAI_CandleSeries c;
    const int32_t n = INT_TAI_LoadCandles(pair, timeframe, std::min(kPeriod + dPeriod + 10, kTaiMaxCandles), c);
    double kv = 0, dv = 0;
    std::string w;
    if (TAI_StochasticOf(c, n, kPeriod, dPeriod, kv, dv, w) == 0) {
        return 0;
    }
    k = kv;
    d = dv;
    word = w;
    return 1;
}

int32_t TAI_Bollinger(const std::string& pair,
                      const std::string& timeframe,
                      int32_t period,
                      double multiplier,
                      double& upper,
                      double& middle,
                      double& lower,
                      double& price,
                      double& percentB,
                      std::string& word) {
    upper = middle = lower = price = percentB = 0;
    word.clear();
    if (period < 2 || !(multiplier > 0) || INT_NoPair(pair)) {
        return 0;
    }
    TAI_CandleSeries c;
    // Only the newest period candles enter the result; the 5 extra are a reserve for a short
    // answer.
    const int32_t n = INT_TAI_LoadCandles(pair, timeframe, std::min(period + 5, kTaiMaxCandles), c);
    double u = 0, m = 0, l = 0, p = 0, b = 0;
    std::string w;
    if (TAI_BollingerOf(c, n, period, multiplier, u, m, l, p, b, w) == 0) {
        return 0;
    }
    upper = u;
    middle = m;
    lower = l;
    price = p;
    percentB = b;
    word = w;
    return 1;
}

int32_t TAI_Atr(const std::string& pair, const std::string& timeframe, int32_t period, double& atr, std::string& word) {
    atr = 0;
    word.clear();
    if (period < 2 || INT_NoPair(pair)) {
        return 0;
    }
    TAI_CandleSeries c;
    // The extra candles go into smoothing: a period of 14 asks for 33, of which 15 form the seed
    // and 18 refine it.
    const int32_t n = INT_TAI_LoadCandles(pair, timeframe, std::min(2 * period + 5, kTaiMaxCandles), c);
    double value = 0;
    std::string w;
    if (TAI_AtrOf(c, n, period, value, w) == 0) {
        return 0;
    }
    atr = value;
    word = w;
    return 1;
}

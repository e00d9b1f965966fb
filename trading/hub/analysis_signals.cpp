// Single-indicator signals. The MACD, moving-average and ADX signals follow the direction of the move; the others
// buy low readings and sell high ones. Thresholds are inclusive or strict exactly as each routine states.
#include "trading/hub/analysis_signals.h"

#include <cmath>

#include "trading/hub/analysis_formulas.h"
#include "trading/hub/analysis_indicators.h"
#include "trading/hub/analysis_market.h"
#include "trading/hub/analysis_state.h"

namespace {

// Oversold 30 and overbought 70 for values <= 0, and both reset when they are out of order.
void INT_AI_RsiLevels(int32_t& oversold, int32_t& overbought) {
    // The defaults go in before the order test, so a single given level can still be rejected:
    // oversold 80 with overbought 0 becomes 80 and 70, which is out of order, and both return to
    // 30 and 70. Equal levels are reset too.
    oversold = oversold <= 0 ? 30 : oversold;
    overbought = overbought <= 0 ? 70 : overbought;
    if (overbought <= oversold) {
        oversold = 30;
        overbought = 70;
    }
}

// Both limits are inclusive and the buy limit is tested first. A NaN fails both comparisons and
// ends as hold.
int32_t INT_AI_LowBuys(double value, double buyAtOrBelow, double sellAtOrAbove) {
    if (value <= buyAtOrBelow) {
        return kAiSignalBuy;
    }
    return value >= sellAtOrAbove ? kAiSignalSell : kAiSignalHold;
}

}  // namespace

// --- signals

int32_t AI_RsiSignal(const std::string& pair, int32_t period, int32_t oversold, int32_t overbought) {
    INT_AI_RsiLevels(oversold, overbought);
    const double rsi = AI_PairRsi(pair, period);
    // RSI runs from 0 to 100, so a negative reading is treated as no reading. Without this test it
    // would fall under the oversold level and come out as a buy.
    return rsi < 0 ? kAiSignalHold : INT_AI_LowBuys(rsi, oversold, overbought);
}

int32_t AI_MacdSignal(const std::string& pair, double threshold) {
    // The threshold forms a dead band on both sides of zero: with the default 0.001, histograms
    // from -0.001 to 0.001 inclusive hold.
    threshold = threshold <= 0 ? 0.001 : threshold;
    const double histogram = AI_PairMacdHistogram(pair, 12, 26, 9);
    if (histogram > threshold) {
        return kAiSignalBuy;
    }
    return histogram < -threshold ? kAiSignalSell : kAiSignalHold;
}

// Fast 9, slow 21 and type 2 (EMA) for values <= 0; the averages must part by more than 0.1 % of the slow one.
int32_t AI_MaCrossSignal(const std::string& pair, int32_t fast, int32_t slow, int32_t type) {
    fast = fast <= 0 ? 9 : fast;
    slow = slow <= 0 ? 21 : slow;
    type = type <= 0 ? 2 : type;
    // Keeps the fast average the shorter one: fast 30 with slow 21 becomes 20. The floor of 2 has
    // to come afterwards because this step can itself produce a smaller number.
    if (fast >= slow) {
        fast = slow - 1;
    }
    fast = fast < 2 ? 2 : fast;
    const double fastMa = AI_PairMovingAverage(pair, fast, type);
    const double slowMa = AI_PairMovingAverage(pair, slow, type);
    // A slow average of zero or less is no usable price level, and the tolerance derived from it
    // would vanish or turn negative.
    if (slowMa <= 0) {
        return kAiSignalHold;
    }
    // With a slow average of 50000 the tolerance is about 50, so the fast one must pass roughly
    // 50050 to buy or drop under 49950 to sell. Widened to double, the constant is slightly above
    // 0.001, so writing a double literal here would move the border.
    const double tolerance = slowMa * static_cast<double>(0.001f);  // the factor is a single-precision constant
    if (fastMa > slowMa + tolerance) {
        return kAiSignalBuy;
    }
    return fastMa < slowMa - tolerance ? kAiSignalSell : kAiSignalHold;
}

int32_t AI_BollingerSignal(const std::string& pair, double sensitivity) {
    sensitivity = sensitivity <= 0 ? 0.5 : sensitivity;
    // A larger sensitivity widens the hold zone. The default 0.5 gives limits of 0.195 and 0.805;
    // from 18 upward the limits stay at 0.02 and 0.98.
    double low = 0.2 - sensitivity / 100;
    double high = 0.8 + sensitivity / 100;
    low = low < 0.02 ? 0.02 : low;
    high = high > 0.98 ? 0.98 : high;
    return INT_AI_LowBuys(AI_PairBollingerPercentB(pair, 20, 2.0), low, high);
}

int32_t AI_AdxSignal(const std::string& pair, int32_t period) {
    // Equal DI values make these starting numbers read as hold if the call leaves them untouched.
    double adx = 20, plusDI = 25, minusDI = 25;
    AI_PairAdxDmi(pair, period, adx, plusDI, minusDI);
    // ADX measures only how strong a trend is, so it acts as a gate at 20 inclusive, and the
    // larger DI line supplies the direction. Equal lines hold.
    if (adx >= 20 && plusDI > minusDI) {
        return kAiSignalBuy;
    }
    return adx >= 20 && plusDI < minusDI ? kAiSignalSell : kAiSignalHold;
}

int32_t AI_CciSignal(const std::string& pair, int32_t period) {
    const double cci = AI_PairCci(pair, period);
    // Both limits are strict: a CCI of exactly -100 or 100 holds.
    if (cci < -100) {
        return kAiSignalBuy;
    }
    return cci > 100 ? kAiSignalSell : kAiSignalHold;
}

// Compares the OBV of n = lookback + 2 points (at least 30) with the OBV of the same series without its newest
// point; built afresh on every call, not cached.
int32_t AI_ObvSignal(const std::string& pair, int32_t lookback) {
    lookback = lookback <= 0 ? 20 : lookback;
    // The range 5..80 asks for 7..82 points. The market raises short requests to 30, so the
    // default 20 asks for 22 and receives 30.
    lookback = lookback < 5 ? 5 : (lookback > 80 ? 80 : lookback);
    const int32_t n = lookback + 2;
    AI_Series closes, volumes;
    AI_SimCloses(pair, closes, n);
    AI_SimVolumes(pair, volumes, n);
    const double now = AI_CalcObv(closes, volumes);
    // The newest point is the last one. Both series must lose it together, so that every remaining
    // volume still belongs to the close at the same index.
    closes.pop_back();
    volumes.pop_back();
    const double before = AI_CalcObv(closes, volumes);
    if (now > 1.01 * before) {
        return kAiSignalBuy;
    }
    return now < 0.99 * before ? kAiSignalSell : kAiSignalHold;
}

int32_t AI_RocSignal(const std::string& pair, int32_t n, double threshold) {
    threshold = threshold <= 0 ? 5.0 : threshold;
    const double roc = AI_PairRoc(pair, n);
    // This reads ROC against the move: a fall of more than the threshold, 5 by default, buys and
    // an equal rise sells.
    if (roc < -threshold) {
        return kAiSignalBuy;
    }
    return roc > threshold ? kAiSignalSell : kAiSignalHold;
}

int32_t AI_StochSignal(const std::string& pair, int32_t period) {
    double k = 50, d = 50;
    AI_PairStochastic(pair, period, 3, k, d);
    // Both lines must be beyond the level. K at 15 with D at 25 holds, which filters out a K that
    // has only just dipped.
    if (k < 20 && d < 20) {
        return kAiSignalBuy;
    }
    return k > 80 && d > 80 ? kAiSignalSell : kAiSignalHold;
}

int32_t AI_VwapSignal(const std::string& pair, double threshold) {
    threshold = threshold <= 0 ? 0.5 : threshold;
    const double vwap = AI_PairVwap(pair);
    // Also protects the division below from a zero VWAP.
    if (vwap <= 0) {
        return kAiSignalHold;
    }
    // The gap is in percent: price 101 against VWAP 100 gives 1, which is above the default 0.5
    // and sells.
    const double gap = 100 * (AI_GetPrice(pair) - vwap) / vwap;
    if (gap < -threshold) {
        return kAiSignalBuy;
    }
    return gap > threshold ? kAiSignalSell : kAiSignalHold;
}

int32_t AI_PercentRSignal(const std::string& pair, int32_t period) {
    // Percent R runs from -100 at the bottom of the range to 0 at the top, hence the negative
    // limits.
    return INT_AI_LowBuys(AI_PairPercentR(pair, period), -80, -20);
}

// The ATR measures how far prices move, not where: it never gives a direction.
int32_t AI_AtrSignal(const std::string&, double) {
    return kAiSignalHold;
}

// --- strengths and ATR prices

double AI_RsiStrength(double rsi, int32_t oversold, int32_t overbought) {
    // Uses the same level rules as AI_RsiSignal, so both judge a reading against identical limits
    // when given the same arguments.
    INT_AI_RsiLevels(oversold, overbought);
    if (rsi < 0) {
        return 0.0;
    }
    if (rsi <= oversold) {
        // The score is the share of the oversold zone already crossed. With level 30, RSI 15 gives
        // 0.5, RSI 27 gives 0.1 and is raised to 0.25, and RSI 3 gives 0.9 and is cut to 0.85.
        return AI_Clamp((oversold - rsi) / oversold, 0.25, 0.85);
    }
    if (rsi >= overbought) {
        return AI_Clamp((rsi - overbought) / (100.0 - overbought), 0.25, 0.85);
    }
    return 0.3;
}

double AI_MacdStrength(double histogram) {
    // Only the size counts, so -0.01 and 0.01 both score 0.65; the direction has to come from
    // AI_MacdSignal.
    const double h = std::fabs(histogram);
    if (h >= 0.015) {
        return 0.85;
    }
    if (h >= 0.0075) {
        return 0.65;
    }
    return h >= 0.003 ? 0.45 : 0.25;
}

double AI_BollingerStrength(double percentB) {
    // Distance from the middle band, at most 0.5. Clamping first makes a price outside the bands
    // count as one on the band: 1.3 becomes 1.0, the distance 0.5 and the score 0.82.
    const double d = std::fabs(AI_Clamp(percentB, 0.0, 1.0) - 0.5);
    if (d >= 0.35) {
        return 0.82;
    }
    if (d >= 0.25) {
        return 0.62;
    }
    return d >= 0.15 ? 0.42 : 0.24;
}

double AI_AtrStopPrice(double price, double atr, double multiplier, int32_t isLong) {
    // The stop lies on the losing side: price 100, ATR 2 and multiplier 2 give 96 for a long
    // position and 104 for a short one.
    multiplier = multiplier <= 0 ? 2.0 : multiplier;
    return isLong != 0 ? price - atr * multiplier : price + atr * multiplier;
}

double AI_AtrTargetPrice(double price, double atr, double multiplier, int32_t isLong) {
    // Mirrors AI_AtrStopPrice: the same numbers give a target of 104 for a long position and 96
    // for a short one.
    multiplier = multiplier <= 0 ? 2.0 : multiplier;
    return isLong != 0 ? price + atr * multiplier : price - atr * multiplier;
}

// Per-pair indicators with their per-thread caches. Each cached routine holds exactly one entry per thread: the key
// of its last computation (normalised pair, parameters after defaulting, minute of the day) and its outputs. The
// entries live in a ThreadSlot, so they are freed with their thread and no thread sees another's. Nothing but the
// key invalidates an entry; the market override is applied on top by the getters.
#include "trading/hub/analysis_indicators.h"

#include <cmath>

#include "core/thread_slot.h"
#include "trading/hub/analysis_formulas.h"
#include "trading/hub/analysis_market.h"
#include "trading/hub/analysis_state.h"

namespace {

struct INT_AI_CacheEntry {
    std::string pair;  // empty until the first computation; a normalised pair is never empty
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    double k = 0;
    int32_t minute = -1;
    double out[5] = {0, 0, 0, 0, 0};
};

struct INT_AI_Caches {
    INT_AI_CacheEntry rsi, macd, bollinger, atr, adx, cci, obv, roc, stochastic, vwap, percentR;
};

ThreadSlot<INT_AI_Caches> g_aiCaches;

// The thread's entry for a key: true on a hit (outputs valid). On a miss the key is stored and the caller fills
// the outputs; the outputs of a miss are written before the caller returns, so the entry is never read half-made.
bool INT_AI_Lookup(INT_AI_CacheEntry& e, const std::string& pair, int32_t a, int32_t b, int32_t c, double k) {
    const int32_t minute = AI_SimMinuteOfDay();
    if (!e.pair.empty() && e.pair == pair && e.a == a && e.b == b && e.c == c && std::fabs(e.k - k) <= 0.0000001 &&
        e.minute == minute) {
        return true;
    }
    e.pair = pair;
    e.a = a;
    e.b = b;
    e.c = c;
    e.k = k;
    e.minute = minute;
    return false;
}

int32_t INT_AI_Or(int32_t value, int32_t fallback) {
    return value <= 0 ? fallback : value;
}

struct INT_AI_Bars {
    AI_Series highs, lows, closes;
};

INT_AI_Bars INT_AI_BarsOf(const std::string& pair, int32_t count) {
    INT_AI_Bars bars;
    AI_SimHighLow(pair, bars.highs, bars.lows, bars.closes, count);
    return bars;
}

}  // namespace

// --- per-pair routines

double AI_PairRsiUncached(const std::string& pair, int32_t period) {
    AI_Series closes;
    AI_SimCloses(AI_NormalizePair(pair), closes, 140);
    return AI_CalcRsi(closes, period);
}

// Period <= 0 takes 14; RSI, or -1 when the series is too short for the period.
double AI_PairRsi(const std::string& pair, int32_t period) {
    const std::string key = AI_NormalizePair(pair);
    period = INT_AI_Or(period, 14);
    INT_AI_CacheEntry& e = g_aiCaches.Get().rsi;
    if (!INT_AI_Lookup(e, key, period, 0, 0, 0)) {
        e.out[0] = AI_PairRsiUncached(key, period);
    }
    return e.out[0];
}

// Fast 12, slow 26 and signal 9 for values <= 0; 180 closes.
void AI_PairMacd(const std::string& pair,
                 int32_t fast,
                 int32_t slow,
                 int32_t signal,
                 double& macd,
                 double& signalLine,
                 double& histogram) {
    macd = signalLine = histogram = 0;
    const std::string key = AI_NormalizePair(pair);
    fast = INT_AI_Or(fast, 12);
    slow = INT_AI_Or(slow, 26);
    signal = INT_AI_Or(signal, 9);
    INT_AI_CacheEntry& e = g_aiCaches.Get().macd;
    if (!INT_AI_Lookup(e, key, fast, slow, signal, 0)) {
        AI_Series closes;
        AI_SimCloses(key, closes, 180);
        AI_CalcMacd(closes, fast, slow, signal, e.out[0], e.out[1], e.out[2]);
    }
    macd = e.out[0];
    signalLine = e.out[1];
    histogram = e.out[2];
}

double AI_PairMacdHistogram(const std::string& pair, int32_t fast, int32_t slow, int32_t signal) {
    double macd = 0, signalLine = 0, histogram = 0;
    AI_PairMacd(pair, fast, slow, signal, macd, signalLine, histogram);
    return histogram;
}

// Period below 2 takes 9, type <= 0 takes 1 (SMA); 140 closes, not cached.
double AI_PairMovingAverage(const std::string& pair, int32_t period, int32_t type) {
    period = period < 2 ? 9 : period;
    type = INT_AI_Or(type, 1);
    AI_Series closes;
    AI_SimCloses(AI_NormalizePair(pair), closes, 140);
    if (type == 2) {
        return AI_CalcEma(closes, period);
    }
    return type == 3 ? AI_CalcWma(closes, period) : AI_CalcSma(closes, period);
}

// Period 20 and k 2.0 for values <= 0; 160 closes; the cache takes k within 0.0000001 as the same.
void AI_PairBollinger(const std::string& pair,
                      int32_t period,
                      double k,
                      double& upper,
                      double& middle,
                      double& lower,
                      double& width,
                      double& percentB) {
    const std::string key = AI_NormalizePair(pair);
    period = INT_AI_Or(period, 20);
    k = k <= 0 ? 2.0 : k;
    INT_AI_CacheEntry& e = g_aiCaches.Get().bollinger;
    if (!INT_AI_Lookup(e, key, period, 0, 0, k)) {
        AI_Series closes;
        AI_SimCloses(key, closes, 160);
        AI_CalcBollinger(closes, period, k, e.out[0], e.out[1], e.out[2], e.out[3], e.out[4]);
    }
    upper = e.out[0];
    middle = e.out[1];
    lower = e.out[2];
    width = e.out[3];
    percentB = e.out[4];
}

double AI_PairBollingerPercentB(const std::string& pair, int32_t period, double k) {
    double upper = 0, middle = 0, lower = 0, width = 0, percentB = 0.5;
    AI_PairBollinger(pair, period, k, upper, middle, lower, width, percentB);
    return percentB;
}

double AI_PairBollingerWidth(const std::string& pair, int32_t period, double k) {
    double upper = 0, middle = 0, lower = 0, width = 0, percentB = 0.5;
    AI_PairBollinger(pair, period, k, upper, middle, lower, width, percentB);
    return width;
}

// Period <= 0 takes 14; 160 bars.
double AI_PairAtr(const std::string& pair, int32_t period) {
    const std::string key = AI_NormalizePair(pair);
    period = INT_AI_Or(period, 14);
    INT_AI_CacheEntry& e = g_aiCaches.Get().atr;
    if (!INT_AI_Lookup(e, key, period, 0, 0, 0)) {
        const INT_AI_Bars bars = INT_AI_BarsOf(key, 160);
        e.out[0] = AI_CalcAtr(bars.highs, bars.lows, bars.closes, period);
    }
    return e.out[0];
}

// Period <= 0 takes 14; 180 bars.
void AI_PairAdxDmi(const std::string& pair, int32_t period, double& adx, double& plusDI, double& minusDI) {
    const std::string key = AI_NormalizePair(pair);
    period = INT_AI_Or(period, 14);
    INT_AI_CacheEntry& e = g_aiCaches.Get().adx;
    if (!INT_AI_Lookup(e, key, period, 0, 0, 0)) {
        const INT_AI_Bars bars = INT_AI_BarsOf(key, 180);
        AI_CalcAdx(bars.highs, bars.lows, bars.closes, period, e.out[0], e.out[1], e.out[2]);
    }
    adx = e.out[0];
    plusDI = e.out[1];
    minusDI = e.out[2];
}

double AI_PairAdx(const std::string& pair, int32_t period) {
    double adx = 20, plusDI = 25, minusDI = 25;
    AI_PairAdxDmi(pair, period, adx, plusDI, minusDI);
    return adx;
}

// Period <= 0 takes 20; 180 bars.
double AI_PairCci(const std::string& pair, int32_t period) {
    const std::string key = AI_NormalizePair(pair);
    period = INT_AI_Or(period, 20);
    INT_AI_CacheEntry& e = g_aiCaches.Get().cci;
    if (!INT_AI_Lookup(e, key, period, 0, 0, 0)) {
        const INT_AI_Bars bars = INT_AI_BarsOf(key, 180);
        e.out[0] = AI_CalcCci(bars.highs, bars.lows, bars.closes, period);
    }
    return e.out[0];
}

// 180 closes and 180 volumes.
double AI_PairObv(const std::string& pair) {
    const std::string key = AI_NormalizePair(pair);
    INT_AI_CacheEntry& e = g_aiCaches.Get().obv;
    if (!INT_AI_Lookup(e, key, 0, 0, 0, 0)) {
        AI_Series closes, volumes;
        AI_SimCloses(key, closes, 180);
        AI_SimVolumes(key, volumes, 180);
        e.out[0] = AI_CalcObv(closes, volumes);
    }
    return e.out[0];
}

// n <= 0 takes 12; 160 closes.
double AI_PairRoc(const std::string& pair, int32_t n) {
    const std::string key = AI_NormalizePair(pair);
    n = INT_AI_Or(n, 12);
    INT_AI_CacheEntry& e = g_aiCaches.Get().roc;
    if (!INT_AI_Lookup(e, key, n, 0, 0, 0)) {
        AI_Series closes;
        AI_SimCloses(key, closes, 160);
        e.out[0] = AI_CalcRoc(closes, n);
    }
    return e.out[0];
}

// Period 14 and smoothing 3 for values <= 0; 180 bars.
void AI_PairStochastic(const std::string& pair, int32_t period, int32_t smoothing, double& percentK, double& percentD) {
    const std::string key = AI_NormalizePair(pair);
    period = INT_AI_Or(period, 14);
    smoothing = INT_AI_Or(smoothing, 3);
    INT_AI_CacheEntry& e = g_aiCaches.Get().stochastic;
    if (!INT_AI_Lookup(e, key, period, smoothing, 0, 0)) {
        const INT_AI_Bars bars = INT_AI_BarsOf(key, 180);
        AI_CalcStochastic(bars.highs, bars.lows, bars.closes, period, smoothing, e.out[0], e.out[1]);
    }
    percentK = e.out[0];
    percentD = e.out[1];
}

double AI_PairStochK(const std::string& pair, int32_t period, int32_t smoothing) {
    double k = 50, d = 50;
    AI_PairStochastic(pair, period, smoothing, k, d);
    return k;
}

double AI_PairStochD(const std::string& pair, int32_t period, int32_t smoothing) {
    double k = 50, d = 50;
    AI_PairStochastic(pair, period, smoothing, k, d);
    return d;
}

// 180 bars and 180 volumes.
double AI_PairVwap(const std::string& pair) {
    const std::string key = AI_NormalizePair(pair);
    INT_AI_CacheEntry& e = g_aiCaches.Get().vwap;
    if (!INT_AI_Lookup(e, key, 0, 0, 0, 0)) {
        const INT_AI_Bars bars = INT_AI_BarsOf(key, 180);
        AI_Series volumes;
        AI_SimVolumes(key, volumes, 180);
        e.out[0] = AI_CalcVwap(bars.highs, bars.lows, bars.closes, volumes);
    }
    return e.out[0];
}

// Period <= 0 takes 14; 180 bars.
double AI_PairPercentR(const std::string& pair, int32_t period) {
    const std::string key = AI_NormalizePair(pair);
    period = INT_AI_Or(period, 14);
    INT_AI_CacheEntry& e = g_aiCaches.Get().percentR;
    if (!INT_AI_Lookup(e, key, period, 0, 0, 0)) {
        const INT_AI_Bars bars = INT_AI_BarsOf(key, 180);
        e.out[0] = AI_CalcPercentR(bars.highs, bars.lows, bars.closes, period);
    }
    return e.out[0];
}

// --- public getters

// Period below 2 takes 2; the market override's RSI when it names this pair.
double AI_GetRsi(const std::string& pair, int32_t period) {
    AI_EnsureInit();
    period = period < 2 ? 2 : period;
    const std::string key = AI_PairKey(pair);
    double rsi = 0, trend = 0, volatility = 0;
    if (INT_AI_OverrideFor(key, rsi, trend, volatility)) {
        return AI_Clamp(rsi, 0.0, 100.0);
    }
    return AI_PairRsi(key, period);
}

double AI_GetAdx(const std::string& pair, int32_t period) {
    return AI_PairAdx(pair, INT_AI_Or(period, 14));
}

double AI_GetCci(const std::string& pair, int32_t period) {
    return AI_PairCci(pair, INT_AI_Or(period, 20));
}

double AI_GetRoc(const std::string& pair, int32_t n) {
    return AI_PairRoc(pair, INT_AI_Or(n, 12));
}

double AI_GetPercentR(const std::string& pair, int32_t period) {
    return AI_PairPercentR(pair, INT_AI_Or(period, 14));
}

double AI_GetStochK(const std::string& pair, int32_t period, int32_t smoothing) {
    return AI_PairStochK(pair, INT_AI_Or(period, 14), INT_AI_Or(smoothing, 3));
}

double AI_GetStochD(const std::string& pair, int32_t period, int32_t smoothing) {
    return AI_PairStochD(pair, INT_AI_Or(period, 14), INT_AI_Or(smoothing, 3));
}

double AI_GetVwap(const std::string& pair) {
    return AI_PairVwap(pair);
}

double AI_GetVwapGapPercent(const std::string& pair) {
    const double vwap = AI_PairVwap(pair);
    const double price = AI_GetPrice(pair);
    return vwap > 0 ? 100 * (price - vwap) / vwap : 0;
}

double AI_GetObv(const std::string& pair) {
    return AI_PairObv(pair);
}

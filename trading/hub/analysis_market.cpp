// The synthetic market of the analysis module. Every point depends only on the normalised pair, the minute of the
// day and its own index (closes also on the points before it), so a longer series starts with the points of a
// shorter one. No state.
#include "trading/hub/analysis_market.h"

#include <windows.h>

#include <cmath>

#include "trading/exchanges/exch_common.h"
#include "trading/hub/analysis_state.h"

namespace {

// |h| of the hash read as a signed 32-bit number, taken as a 64-bit number (0..2147483648).
int64_t INT_AI_HashSize(const std::string& text) {
    const int64_t h = AI_Fnv1aHash(text);
    return h < 0 ? -h : h;
}

int32_t INT_AI_SeriesCount(int32_t count) {
    if (count <= 0) {
        return 140;
    }
    if (count < 30) {
        return 30;
    }
    return count > 600 ? 600 : count;
}

std::string INT_AI_PointText(const std::string& prefix, const std::string& pair, int32_t minute, int32_t index) {
    return prefix + pair + "|" + std::to_string(minute) + "|" + std::to_string(index);
}

void INT_AI_ClosesOf(const std::string& key, int32_t minute, AI_Series& closes, int32_t count) {
    const double drift = static_cast<double>(INT_AI_HashSize("drift|" + key) % 1601 - 800) / 1000000.0;
    const double volatility = static_cast<double>(INT_AI_HashSize("vol|" + key) % 1200) / 100000.0 + 0.0015;
    closes.assign(static_cast<size_t>(count), 0.0);
    double price = AI_SimBasePrice(key);
    for (int32_t i = 0; i < count; ++i) {
        const int64_t r = INT_AI_HashSize(INT_AI_PointText("", key, minute, i)) % 2001;
        const double shock = volatility * static_cast<double>(r - 1000) / 100000.0;
        price = price * ((1 + drift) + shock);
        if (price < 0.01) {
            price = 0.01;
        }
        closes[static_cast<size_t>(i)] = price;
    }
}

}  // namespace

// The published 32-bit FNV-1a over the 8-bit codes of the text, returned as a signed number.
int32_t AI_Fnv1aHash(const std::string& text) {
    uint32_t h = 2166136261u;
    for (const char c : text) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return static_cast<int32_t>(h);
}

int32_t AI_SimMinuteOfDay() {
    const SYSTEMTIME t = INT_EXCH_NowLocal();
    const double seconds = t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0;
    return static_cast<int32_t>(std::nearbyint(seconds / 60.0));  // default rounding: nearest, halves to even
}

double AI_SimBasePrice(const std::string& pair) {
    return static_cast<double>(INT_AI_HashSize("base|" + AI_NormalizePair(pair)) % 90000 + 50);
}

void AI_SimCloses(const std::string& pair, AI_Series& closes, int32_t count) {
    INT_AI_ClosesOf(AI_NormalizePair(pair), AI_SimMinuteOfDay(), closes, INT_AI_SeriesCount(count));
}

void AI_SimHighLow(const std::string& pair, AI_Series& highs, AI_Series& lows, AI_Series& closes, int32_t count) {
    const std::string key = AI_NormalizePair(pair);
    const int32_t minute = AI_SimMinuteOfDay();
    const int32_t n = INT_AI_SeriesCount(count);
    INT_AI_ClosesOf(key, minute, closes, n);  // the bars share the closes' minute even across a minute change
    highs.assign(static_cast<size_t>(n), 0.0);
    lows.assign(static_cast<size_t>(n), 0.0);
    for (int32_t i = 0; i < n; ++i) {
        const size_t at = static_cast<size_t>(i);
        const double width =
            static_cast<double>(INT_AI_HashSize(INT_AI_PointText("zol|", key, minute, i)) % 400) / 100000.0 + 0.0008;
        highs[at] = (1 + width) * closes[at];
        lows[at] = (1 - width) * closes[at];
        if (lows[at] > highs[at]) {
            lows[at] = highs[at];
        }
    }
}

void AI_SimVolumes(const std::string& pair, AI_Series& volumes, int32_t count) {
    const std::string key = AI_NormalizePair(pair);
    const int32_t minute = AI_SimMinuteOfDay();
    const int32_t n = INT_AI_SeriesCount(count);
    const double base = static_cast<double>(INT_AI_HashSize("volbase|" + key) % 5000000 + 500000);
    volumes.assign(static_cast<size_t>(n), 0.0);
    for (int32_t i = 0; i < n; ++i) {
        const int64_t r = INT_AI_HashSize(INT_AI_PointText("vol|", key, minute, i)) % 800;
        const double volume = (static_cast<double>(r) / 1000.0 + 0.8) * base;
        volumes[static_cast<size_t>(i)] = volume < 1 ? 1 : volume;
    }
}

double AI_GetPrice(const std::string& pair) {
    AI_Series closes;
    AI_SimCloses(pair, closes, 120);
    return closes[119];
}

// The candle source of the technical indicators: pair codes and timeframes, the budgeted OHLC download from the
// exchange, the parse into a candle series, and the two series helpers (EMA and true range). Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TAI_Candle {
    int64_t time = 0;  // start of the period in seconds, as the exchange gives it
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double volume = 0;
};
// 1-based series (element 0 is unused), oldest first; the last element is the newest, still open period.
using TAI_CandleSeries = std::vector<TAI_Candle>;
using TAI_ValueSeries = std::vector<double>;

constexpr int32_t kTaiMaxCandles = 500;

// --- candle source
std::string TAI_KrakenPairCode(const std::string& pair);     // "btc/usdt" -> "XXBTZUSD"; unknown: upper-cased, no "/"
int32_t TAI_TimeframeMinutes(const std::string& timeframe);  // "1h" -> 60; unknown or empty -> 60
// The key under "result" of an exchange answer keyed by pair: the code itself when present, else the first key
// (in the document's key order) other than "last", upper-cased; empty when there is none or no document.
std::string TAI_OhlcResultKey(int32_t doc, const std::string& pairCode);
// The candle array of the exchange's OHLC answer as UTF-8 JSON text; empty on every failure.
std::string TAI_FetchCandlesJson(const std::string& pair, const std::string& timeframe);
// Keeps the newest min(maxCount, length) candles of the array in `series` (1-based); their number, 0 on failure.
int32_t TAI_ParseCandles(const std::string& json, TAI_CandleSeries& series, int32_t maxCount);
// One fetch and parse: the number of candles kept in `series`, 0 when none came.
int32_t INT_TAI_LoadCandles(const std::string& pair,
                            const std::string& timeframe,
                            int32_t maxCount,
                            TAI_CandleSeries& series);

// --- helpers
// EMA of x[1..count] (1-based) into out[1..count]: out[period] is the mean of the first `period` values, earlier
// elements 0. 1 on success; 0 when the period is below 1 or above the count.
int32_t TAI_Ema(const TAI_ValueSeries& x, int32_t count, int32_t period, TAI_ValueSeries& out);
double TAI_TrueRange(double high, double low, double previousClose);

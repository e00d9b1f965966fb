// Market scanner pair universe and market data (prefix DEVU_): Kraken code and display pair translation, the USD
// pair universe from Kraken's AssetPairs, the metrics of one pair from the Ticker and the indicator bridge, and
// the process-wide scanner cache that both share. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kScannerMaxPairs = 100;
constexpr int32_t kScannerPairListFreshSec = 300;
constexpr int32_t kScannerMetricsFreshSec = 60;
constexpr size_t kScannerMetricsTextCap = 8000;  // the metrics text is emptied once it has passed this

// One analysed pair, copied by value between threads and tables.
struct DEVU_PairMetrics {
    char pair[16];         // display pair
    char kraken_pair[16];  // Kraken code as scanned
    double price;
    double volume_24h_usd;
    double spread_pct;
    double atr_14;
    double rsi_14;
    double adx_14;
    char trend[8];  // trend word cut to 7 characters
    double score;
    int32_t rank;
};

// Fixed-width copy: the text cut to fit, always terminated.
void DEVU_CopyText(char* dest, size_t size, const std::string& text);
// The record before a fetch: the two pair texts, numbers 0 except rsi_14 = 50, trend "unknown".
void DEVU_InitPairMetrics(DEVU_PairMetrics& record, const std::string& krakenCode);

std::string DEVU_KrakenToDisplayPair(const std::string& code);
std::string DEVU_DisplayToKrakenPair(const std::string& text);  // "" for an empty or malformed pair
int32_t DEVU_IsStablecoinPair(const std::string& text);

// --- scanner cache
// `nowMs` is a reading of the scanner clock (DEVU_NowMs).
int32_t DEVU_CacheIsFresh(const std::string& keyText, uint64_t nowMs);
void DEVU_CacheReset();
uint64_t DEVU_NowMs();

// 0 loaded (pairs holds 5..100 Kraken codes), -1 no response, -2 not JSON, -3 no "result" object, -4 fewer than 5
// USD pairs; pairs is empty on every failure.
int32_t DEVU_LoadKrakenUsdPairs(std::vector<std::string>& pairs, int32_t& count, const std::string& keyText);
// 0 filled, -1 price or indicator fetch failed, -2 cancelled at a checkpoint. Reads and fills the metrics cache.
int32_t DEVU_FetchPairMetrics(const std::string& krakenCode,
                              DEVU_PairMetrics& record,
                              const std::string& timeframe,
                              int32_t requestId,
                              int32_t slot,
                              const std::string& taskId);
// The same without the cache; one thread at a time in the whole process.
int32_t DEVU_FetchPairMetricsWorker(const std::string& krakenCode,
                                    DEVU_PairMetrics& record,
                                    const std::string& timeframe,
                                    int32_t requestId,
                                    int32_t slot,
                                    const std::string& taskId);

// --- seams
// The indicator values a scan reads of a pair: RSI(14), ATR(14), ADX(14) and the trend word. 1 read, 0 failed.
struct DEVU_IndicatorValues {
    double rsi14 = 0;
    double atr14 = 0;
    double adx14 = 0;
    std::string trend;
};
using DEVU_IndicatorFn = int32_t (*)(const std::string& krakenCode,
                                     const std::string& timeframe,
                                     DEVU_IndicatorValues& out);
// nullptr restores the indicator bridge.
void DEVU_SetIndicatorSource(DEVU_IndicatorFn fn);
// Milliseconds of a monotonic clock; nullptr restores GetTickCount64.
using DEVU_ClockFn = uint64_t (*)();
void DEVU_SetClock(DEVU_ClockFn fn);

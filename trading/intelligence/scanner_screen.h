// Market scanner screening and ranking (prefix DEVU_): the scan parameters, six screens with their rejection
// codes, the score, the signal type, the ranking and the near-miss list. Pure computation; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "trading/intelligence/scanner_market.h"

// Parameters of one scan; a copy travels in the worker pool's job slot.
struct DEVU_ScanParams {
    double min_volume_24h;      // 0 or less: no volume screen
    double max_spread_pct;      // 0 or less: no spread screen
    double min_volatility_pct;  // bounds of 100 x ATR / price
    double max_volatility_pct;
    int32_t rsi_filter;  // 0 any, 1 oversold only, 2 overbought only
    int32_t trending_only;
    int32_t exclude_stablecoins;
    int32_t top_n;
    char sort_by[16];   // "score", "volume", "volatility", "trend" or "rsi"
    char timeframe[8];  // "1h", "4h", "1d" or "1w"
    int32_t use_cache;
};

// Rejection codes in screen order; the counters of DEVU_CountRejection are indexed code - 1.
constexpr int32_t kRejectVolume = 1;
constexpr int32_t kRejectSpread = 2;
constexpr int32_t kRejectVolatility = 3;
constexpr int32_t kRejectRsi = 4;
constexpr int32_t kRejectTrending = 5;
constexpr int32_t kRejectStablecoin = 6;

int32_t DEVU_DefaultParams(DEVU_ScanParams& params);
int32_t DEVU_PassesScreen(const DEVU_PairMetrics& record, const DEVU_ScanParams& params, int32_t& code);
void DEVU_CountRejection(int32_t code, int32_t counters[6]);
double DEVU_ScorePair(const DEVU_PairMetrics& record, const DEVU_ScanParams& params);
std::string DEVU_SignalType(const DEVU_PairMetrics& record);
// records[0..n-1] hold the records 1..n; sorted best first in place, ranks 1..n.
int32_t DEVU_RankResults(DEVU_PairMetrics* records, int32_t n);
std::string DEVU_BuildNearMissJson(const DEVU_PairMetrics* records, int32_t n);

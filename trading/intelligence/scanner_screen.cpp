// Market scanner screening and ranking: no state, no I/O.
#include "trading/intelligence/scanner_screen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Screens, scores, labels and ranks pair records for a market scan, using only the records and
// parameters handed in. DEVU_PassesScreen yields a rejection code that DEVU_CountRejection can
// tally, and DEVU_ScorePair returns a number the caller must store in the record's score before
// DEVU_RankResults can sort by it. DEVU_BuildNearMissJson comes last, since it takes record 0 as
// the leader and prints ranks already assigned. Volatility here is ATR as a percentage of price,
// and a price of zero or less gives 0 instead of a division.
double INT_DEVU_Volatility(const DEVU_PairMetrics& r) {
    return r.price > 0 ? 100.0 * r.atr_14 / r.price : 0.0;
}

}  // namespace

int32_t DEVU_DefaultParams(DEVU_ScanParams& params) {
    // Clears the whole struct first, so rsi_filter and trending_only, which are not set below,
    // start at 0 and screen nothing.
    params = DEVU_ScanParams{};
    params.min_volume_24h = 1000000;
    params.max_spread_pct = 0.5;
    params.min_volatility_pct = 0.5;
    params.max_volatility_pct = 10;
    params.exclude_stablecoins = 1;
    params.top_n = 10;
    DEVU_CopyText(params.sort_by, sizeof(params.sort_by), "score");
    DEVU_CopyText(params.timeframe, sizeof(params.timeframe), "1d");
    params.use_cache = 1;
    return 0;
}

// The first failing screen decides the code, so a pair is counted under one reason only. Limits
// are strict comparisons: a value equal to the limit passes. With price 200 and ATR 4 the
// volatility is 2, inside the default range of 0.5 to 10.
int32_t DEVU_PassesScreen(const DEVU_PairMetrics& r, const DEVU_ScanParams& p, int32_t& code) {
    code = 0;
    const double v = INT_DEVU_Volatility(r);
    const std::string pair = plain::Upper(r.pair);
    if (p.min_volume_24h > 0 && r.volume_24h_usd < p.min_volume_24h) {
        code = kRejectVolume;
    } else if (p.max_spread_pct > 0 && r.spread_pct > p.max_spread_pct) {
        code = kRejectSpread;
    } else if ((p.min_volatility_pct > 0 && v < p.min_volatility_pct) ||
               (p.max_volatility_pct > 0 && v > p.max_volatility_pct)) {
        code = kRejectVolatility;
    } else if ((p.rsi_filter == 1 && r.rsi_14 >= 30) || (p.rsi_filter == 2 && r.rsi_14 <= 70)) {
        // Filter 1 keeps RSI below 30 and filter 2 keeps RSI above 70, so exactly 30 or 70 is
        // rejected.
        code = kRejectRsi;
    } else if (p.trending_only != 0 && r.adx_14 < 25) {
        code = kRejectTrending;
    } else if (p.exclude_stablecoins != 0 &&
               (pair.find("USDT") != std::string::npos || pair.find("USDC") != std::string::npos ||
                pair.find("DAI") != std::string::npos || pair.find("TUSD") != std::string::npos)) {
        code = kRejectStablecoin;
    }
    return code == 0 ? 1 : 0;
}

void DEVU_CountRejection(int32_t code, int32_t counters[6]) {
    // Code 0 means the pair passed and has no counter; the range check also keeps the index inside
    // the array.
    if (code >= 1 && code <= 6) {
        ++counters[code - 1];
    }
}

double DEVU_ScorePair(const DEVU_PairMetrics& r, const DEVU_ScanParams& p) {
    double volume = 0.5;
    if (p.min_volume_24h > 0) {
        // Logarithmic scale in which the minimum volume gives 0 and a hundred times the minimum
        // gives 1. With a minimum of 1000000, a volume of 10000000 gives 0.5.
        volume = r.volume_24h_usd > 0 ? std::log(r.volume_24h_usd / p.min_volume_24h) / std::log(100.0) : 0.0;
        volume = std::clamp(volume, 0.0, 1.0);
    }
    double rsi = 0.1;
    if (r.rsi_14 < 30) {
        rsi = (30 - r.rsi_14) / 30 * 0.8;
    } else if (r.rsi_14 > 70) {
        rsi = (r.rsi_14 - 70) / 30 * 0.6;
    }
    const double trend = r.adx_14 <= 25 ? 0.0 : std::min((r.adx_14 - 25) / 50, 1.0) * 0.7;
    // A spread of 0.1 gives 0.8 and one of 0.5 or more gives 0.
    const double spread = r.spread_pct <= 0 ? 0.5 : 1 - std::min(r.spread_pct / 0.5, 1.0);
    const std::string sortBy = p.sort_by;
    if (sortBy == "volume") {
        return 100 * volume;
    }
    if (sortBy == "volatility") {
        return r.price > 0 ? 1000 * r.atr_14 / r.price : 0.0;
    }
    if (sortBy == "trend") {
        return r.adx_14;
    }
    if (sortBy == "rsi") {
        return 2 * std::fabs(50 - r.rsi_14);
    }
    // Reached for "score" and for any unknown sort word. The weights add up to 100, but with RSI
    // between 0 and 100 its part stops at 0.8 and trend at 0.7, so the sum does not exceed 87.
    return 35 * rsi + 30 * volume + 20 * trend + 15 * spread;
}

std::string DEVU_SignalType(const DEVU_PairMetrics& r) {
    const std::string trend = plain::Lower(r.trend);
    // RSI extremes are tested before ADX and win over any trend.
    if (r.rsi_14 < 30) {
        return "OVERSOLD_BOUNCE_CANDIDATE";
    }
    if (r.rsi_14 > 70) {
        return "OVERBOUGHT_PULLBACK_CANDIDATE";
    }
    if (r.adx_14 <= 25) {
        return "RANGE_BOUND";
    }
    if (trend == "up") {
        return "TRENDING_LONG";
    }
    if (trend == "down") {
        return "TRENDING_SHORT";
    }
    return "TRENDING_NEUTRAL";
}

// Exchange sort: equal scores never swap with each other directly.
int32_t DEVU_RankResults(DEVU_PairMetrics* records, int32_t n) {
    // After pass i the best remaining record stands at i. Scores 5, 9, 7 become 9, 5, 7 and then
    // 9, 7, 5.
    for (int32_t i = 0; i + 1 < n; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            if (records[i].score < records[j].score) {
                std::swap(records[i], records[j]);
            }
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        records[i].rank = i + 1;
    }
    return 0;
}

std::string DEVU_BuildNearMissJson(const DEVU_PairMetrics* records, int32_t n) {
    if (n <= 1) {
        return "[]";
    }
    const JsonDoc doc(W_JSON_ParseString(L"[]"));
    if (!doc) {
        return "[]";
    }
    for (int32_t j = 1; j < n && j <= 3; ++j) {
        const DEVU_PairMetrics& r = records[j];
        const double gap = std::max(0.0, records[0].score - r.score);
        // The item is appended as raw JSON, so the texts taken from the record are escaped before
        // they are joined in.
        const std::string item =
            "{\"pair\":\"" + HTP_WideToUtf8(W_JSON_EscapeString(HTP_Utf8ToWide(r.pair))) + "\",\"kraken_pair\":\"" +
            HTP_WideToUtf8(W_JSON_EscapeString(HTP_Utf8ToWide(r.kraken_pair))) +
            "\",\"rank\":" + std::to_string(r.rank) + ",\"score\":" + TIQ_Mask(r.score, 15) +
            ",\"score_gap_from_top\":" + TIQ_Mask(gap, 15) + ",\"signal_type\":\"" + DEVU_SignalType(r) +
            "\",\"trend\":\"" + HTP_WideToUtf8(W_JSON_EscapeString(HTP_Utf8ToWide(r.trend))) +
            "\",\"primary_rejection_reason\":\"below_scanner_leader\",\"primary_rejection_detail\":\"" +
            "score_gap_from_top=" + TIQ_Mask(gap, 8) + "\"}";
        W_JSON_ArrayAppendRaw(doc.get(), L"", HTP_Utf8ToWide(item));
    }
    const std::string text = HTP_WideToUtf8(W_JSON_ToString(doc.get(), 0, 0));
    return text;
}

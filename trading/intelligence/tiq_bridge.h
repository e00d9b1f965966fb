// Indicator bridge of the consensus trading code: live exchange prices and the technical indicators gathered into
// one fixed record per pair and timeframe, and the bracketed data blocks the trading personas read. Keeps no
// state; any thread (concurrent builds wait for one another only inside the exchange client).
#pragma once

#include <cstdint>
#include <string>

// Words hold at most 15 characters (a longer word is cut).
struct IndicatorSnapshot {
    double price = 0;
    double change = 0;
    double change_pct = 0;
    double sma20 = 0;
    double sma50 = 0;
    double sma200 = 0;
    char trend[16] = {};
    double rsi14 = 0;
    char rsi_zone[16] = {};
    double macd = 0;
    double macd_signal = 0;
    double macd_histogram = 0;
    double atr14 = 0;
    double bb_upper = 0;
    double bb_lower = 0;
    double bb_width_pct = 0;
    char volatility[16] = {};
    double vwap = 0;
    double support = 0;
    double resistance = 0;
    double adx14 = 0;
    char regime[16] = {};
    double dist_sma20_pct = 0;
    double dist_sma50_pct = 0;
    double dist_sma200_pct = 0;
};

std::string TIQIB_NormalizeTimeframe(const std::string& timeframe);  // one of the nine words, else ""
int32_t TIQIB_LoadLivePriceContext(const std::string& pair, double& price, double& openingPrice);
int32_t TIQIB_GetIndicatorSnapshot(const std::string& pair, const std::string& timeframe, IndicatorSnapshot& snap);
int32_t TIQIB_GetDailySnapshot(const std::string& pair, IndicatorSnapshot& snap);
int32_t TIQIB_BuildSnapshot(const std::string& pair, const std::string& timeframe, IndicatorSnapshot& snap);
void TIQIB_ApplyDerivedFields(IndicatorSnapshot& snap,
                              double openingPrice,
                              double resistance,
                              double support,
                              const std::string& trendWord,
                              const std::string& structureWord);
void TIQIB_SetWord(char (&field)[16], const std::string& word);

// Seam for tests: when set, the two snapshot getters return what it gives instead of building from live data.
using TiqSnapshotFn = int32_t (*)(const std::string& pair, const std::string& timeframe, IndicatorSnapshot& snap);
void TIQIB_SetSnapshotSource(TiqSnapshotFn fn);  // nullptr restores the live build

std::string TIQIB_PersonaDataBlock(const std::string& persona, const IndicatorSnapshot& snap);
std::string TIQIB_TechnicalBlock(const IndicatorSnapshot& snap);
std::string TIQIB_RiskBlock(const IndicatorSnapshot& snap);
std::string TIQIB_MarketContextBlock(const IndicatorSnapshot& snap);
std::string TIQIB_QuantBlock(const IndicatorSnapshot& snap);
std::string TIQIB_ContrarianBlock(const IndicatorSnapshot& snap);

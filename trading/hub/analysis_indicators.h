// Indicators of a pair on the synthetic market: each routine normalises the pair, builds its series for the current
// minute, computes the formula and keeps the result in the calling thread's cache (one entry per routine, keyed on
// pair, parameters and minute). The getters add the default periods and, for RSI, the market override. Any thread;
// threads never share cache entries.
#pragma once

#include <cstdint>
#include <string>

// --- per-pair routines (parameters <= 0 take the defaults named in the definitions)
double AI_PairRsiUncached(const std::string& pair, int32_t period);
double AI_PairRsi(const std::string& pair, int32_t period);
void AI_PairMacd(const std::string& pair,
                 int32_t fast,
                 int32_t slow,
                 int32_t signal,
                 double& macd,
                 double& signalLine,
                 double& histogram);
double AI_PairMacdHistogram(const std::string& pair, int32_t fast, int32_t slow, int32_t signal);
double AI_PairMovingAverage(const std::string& pair, int32_t period, int32_t type);  // 2 EMA, 3 WMA, other SMA
void AI_PairBollinger(const std::string& pair,
                      int32_t period,
                      double k,
                      double& upper,
                      double& middle,
                      double& lower,
                      double& width,
                      double& percentB);
double AI_PairBollingerPercentB(const std::string& pair, int32_t period, double k);
double AI_PairBollingerWidth(const std::string& pair, int32_t period, double k);
double AI_PairAtr(const std::string& pair, int32_t period);
void AI_PairAdxDmi(const std::string& pair, int32_t period, double& adx, double& plusDI, double& minusDI);
double AI_PairAdx(const std::string& pair, int32_t period);
double AI_PairCci(const std::string& pair, int32_t period);
double AI_PairObv(const std::string& pair);
double AI_PairRoc(const std::string& pair, int32_t n);
void AI_PairStochastic(const std::string& pair, int32_t period, int32_t smoothing, double& percentK, double& percentD);
double AI_PairStochK(const std::string& pair, int32_t period, int32_t smoothing);
double AI_PairStochD(const std::string& pair, int32_t period, int32_t smoothing);
double AI_PairVwap(const std::string& pair);
double AI_PairPercentR(const std::string& pair, int32_t period);

// --- public getters
double AI_GetRsi(const std::string& pair, int32_t period);
double AI_GetAdx(const std::string& pair, int32_t period);
double AI_GetCci(const std::string& pair, int32_t period);
double AI_GetRoc(const std::string& pair, int32_t n);
double AI_GetPercentR(const std::string& pair, int32_t period);
double AI_GetStochK(const std::string& pair, int32_t period, int32_t smoothing);
double AI_GetStochD(const std::string& pair, int32_t period, int32_t smoothing);
double AI_GetVwap(const std::string& pair);
double AI_GetVwapGapPercent(const std::string& pair);  // 100 * (price - VWAP) / VWAP; 0 when VWAP <= 0
double AI_GetObv(const std::string& pair);

// Single-indicator signals of the analysis module: each reads one per-pair indicator and answers 1 (buy), 2 (sell)
// or 3 (hold); the strength routines map a reading to a confidence tier, and the ATR routines place a stop or a
// target. No state of their own; any thread (the indicators come from the calling thread's caches).
#pragma once

#include <cstdint>
#include <string>

// --- signals
int32_t AI_RsiSignal(const std::string& pair, int32_t period, int32_t oversold, int32_t overbought);
int32_t AI_MacdSignal(const std::string& pair, double threshold);
int32_t AI_MaCrossSignal(const std::string& pair, int32_t fast, int32_t slow, int32_t type);
int32_t AI_BollingerSignal(const std::string& pair, double sensitivity);
int32_t AI_AdxSignal(const std::string& pair, int32_t period);
int32_t AI_CciSignal(const std::string& pair, int32_t period);
int32_t AI_ObvSignal(const std::string& pair, int32_t lookback);
int32_t AI_RocSignal(const std::string& pair, int32_t n, double threshold);
int32_t AI_StochSignal(const std::string& pair, int32_t period);
int32_t AI_VwapSignal(const std::string& pair, double threshold);
int32_t AI_PercentRSignal(const std::string& pair, int32_t period);
int32_t AI_AtrSignal(const std::string& pair, double multiplier);

// --- strengths and ATR prices
double AI_RsiStrength(double rsi, int32_t oversold, int32_t overbought);
double AI_MacdStrength(double histogram);
double AI_BollingerStrength(double percentB);
double AI_AtrStopPrice(double price, double atr, double multiplier, int32_t isLong);
double AI_AtrTargetPrice(double price, double atr, double multiplier, int32_t isLong);

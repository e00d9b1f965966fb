// The analysis module's decision layer: trend and volatility scores of a pair, its market regime (1 up-trend,
// 2 down-trend, 3 range, 4 high volatility, 5 quiet) and the strategy that suits it, the rules of each strategy,
// and the signal JSON. Reads the module record's preset, override and strategy choice at each call; any thread.
#pragma once

#include <cstdint>
#include <string>

double AI_TrendScore(const std::string& pair);       // -5..5, or the override's trend (-30..30)
double AI_VolatilityScore(const std::string& pair);  // 0.05..8, or the override's volatility (0..100)
int32_t AI_MarketRegime(const std::string& pair);
int32_t AI_RegimeStrategy(const std::string& pair);
int32_t AI_EvaluateStrategy(const std::string& pair, int32_t strategy, double& confidence, std::string& reason);
std::string AI_GenerateSignal(const std::string& pair, int32_t strategy);

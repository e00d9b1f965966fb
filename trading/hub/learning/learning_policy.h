// The learning policy: edge class and risk limits from a cycle's figures, the advisor's answer merged in (it can
// only make limits stricter), Kelly sizing, the prompt appendix, summary and rules, and the two readers through
// which the trade console engine uses the saved policy. Any thread; no state of its own.
#pragma once

#include <cstdint>
#include <string>

void KT_Learning_ClassifyEdge(int32_t sampleSize,
                              double winRatePct,
                              double expectancyUsd,
                              double drawdownPct,
                              double profitFactor,
                              double avgWinUsd,
                              double avgLossUsd,
                              double& riskMultiplier,
                              double& maxPositionPct,
                              double& minConfidence,
                              int32_t& lossStreakBlock,
                              int32_t& pauseOnNegativeEdge,
                              std::string& edgeClass);
std::string KT_Learning_DefaultExperiment(const std::string& edgeClass);
// The policy as compact JSON text; the three advisor texts may be empty.
std::string KT_Learning_BuildPolicy(int32_t sampleSize,
                                    double winRatePct,
                                    double expectancyUsd,
                                    double drawdownPct,
                                    double profitFactor,
                                    double avgWinUsd,
                                    double avgLossUsd,
                                    double equityDeltaUsd,
                                    const std::string& advisorJson,
                                    const std::string& advisorNotes,
                                    const std::string& advisorAppendix,
                                    std::string& promptAppendix,
                                    std::string& policySummary,
                                    std::string& nextExperiment);
std::string KT_Learning_BuildAppendixFromPolicy(const std::string& policyJson, const std::string& fallback);
bool KT_Learning_ReadRiskLimits(double& riskMultiplier,
                                double& maxPositionPct,
                                double& minConfidence,
                                int32_t& lossStreakBlock,
                                int32_t& pauseOnNegativeEdge,
                                double& maxDailyLossPct,
                                int32_t& maxTradesPerDay,
                                int32_t& cooldownMinutes,
                                int32_t& addOnlyInProfit,
                                std::string& edgeClass,
                                std::string& policySummary);
std::string KT_Learning_AppendPolicyOverlay(const std::string& prompt);

constexpr size_t kLearningAppendixMaxChars = 1200;
constexpr size_t kLearningExperimentMaxChars = 220;
constexpr int32_t kLearningMaxRules = 8;

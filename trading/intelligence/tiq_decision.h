// Decision generation: a trading question put to a chat model in a strict JSON contract, replies validated, the
// prompt repaired and retried at most twice, then the live-indicator heuristic or a safe HOLD as fallbacks. Runs on
// the calling thread; no state between calls.
#pragma once

#include <cstdint>
#include <string>

struct TiqDecisionOut {
    std::string rawReply;
    std::string decisionJson;
    std::string recommendation;
    std::string consensusSummary;
    double entryPrice = 0;
    double stopLoss = 0;
    double takeProfit = 0;
    double confidence = 0;
    int32_t attemptsUsed = 0;
    std::string repairStatus;
    std::string errorText;
};

int32_t TIQC_GenerateDecisionWithRepair(const std::string& model,
                                        const std::string& pair,
                                        const std::string& prompt,
                                        TiqDecisionOut& out);
std::string TIQC_BuildDecisionPrompt(const std::string& question,
                                     const std::string& marketContext,
                                     const std::string& learnedPatterns,
                                     int32_t isPaper);
std::string TIQC_DecisionSystemPrompt();
std::string TIQC_BuildRepairRequest(const std::string& prompt, const std::string& badOutput, const std::string& reason);
bool TIQC_AcceptRepairedPrompt(const std::string& repaired, const std::string& givenPrompt);
std::string TIQC_BuildRetryPrompt(const std::string& basePrompt, const std::string& reason);
// Both fill recommendation, summary, prices, confidence and decisionJson of `out`.
int32_t TIQC_HeuristicDecision(const std::string& pair, TiqDecisionOut& out);
int32_t TIQC_SafeHoldDecision(const std::string& pair, TiqDecisionOut& out);

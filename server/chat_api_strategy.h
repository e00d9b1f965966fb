// Strategy mapping of the built-in chat API: the options document of an IQ model selector turned into the chat API's
// IQ execution request (which strategies run, with their counts and thresholds, and the execution chain), and the run
// of that request through the IQ execution facade. Texts are UTF-8; no state.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kApiIqChainChars = 256;
constexpr int32_t kApiIqTimeframeChars = 16;
constexpr int32_t kApiIqDefaultSoftTimeoutSec = 3600;

// Switches are 0 or 1; counts hold their defaults when the options gave 0 or less.
struct BuiltInApiIQRequest {
    int32_t chainOfThought = 0;
    int32_t multiVote = 0;
    int32_t consensus = 0;
    int32_t webResearch = 0;
    int32_t scanner = 0;
    int32_t tradingAdvisor = 0;
    int32_t marketData = 0;
    int32_t technicalAnalysis = 0;
    int32_t riskManager = 0;
    int32_t paperTrading = 0;
    int32_t learning = 0;
    int32_t memory = 0;
    int32_t fileTools = 0;
    int32_t decisionMenu = 0;
    int32_t promptImprovement = 0;
    int32_t cotSteps = 0;
    int32_t votes = 0;
    int32_t multiVoteTemperature = 0;
    int32_t consensusThreshold = 0;
    int32_t webResults = 0;
    int32_t scannerTopN = 0;
    int32_t tradingRiskLevel = 0;
    int32_t technicalIndicators = 0;
    int32_t memorySlots = 0;
    int32_t decisionMenuOptions = 0;
    std::string scannerTimeframe;  // upper case, at most kApiIqTimeframeChars characters
    std::string chain;             // comma list of strategy words, at most kApiIqChainChars characters
    int32_t direct = 0;
    int32_t softTimeoutSec = 0;
};

// Clears `request`, sets its direct switch and the default soft time-out, then fills it from the options document.
// 1 when the options parsed, 0 when they did not (the request then holds only the direct switch and the time-out).
// The profile text takes no part in the mapping.
int32_t BuiltInApi_MapIQOptions(const std::string& profile,
                                const std::string& optionsJson,
                                BuiltInApiIQRequest& request);

// Runs the mapped request for `prompt` on the local backend model `model` through the IQ execution facade on the
// calling thread. Non-zero on success with the final answer in finalText; report holds the facade's error text after
// a failure.
int32_t BuiltInApi_RunIQExecutors(const std::string& prompt,
                                  const std::string& model,
                                  const std::string& systemText,
                                  const BuiltInApiIQRequest& request,
                                  std::string& finalText,
                                  std::string& report);

// Arguments of one step of an IQ tool chain, the trading filters read from labelled prompt lines, and the
// next-run hint a trading result may carry. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

// --- step arguments
// The arguments JSON object (compact text) of one chain tool; "{}" when no document can be created.
std::string IQChain_BuildStepArguments(const std::string& toolName,
                                       const std::string& prompt,
                                       const std::string& primaryRoute,
                                       const std::string& secondaryRoute,
                                       int32_t cotMaxSteps,
                                       int32_t selfIterations,
                                       int32_t selfQualityThreshold,
                                       int32_t mvVoteCount,
                                       const std::string& mvMode,
                                       int32_t valMaxAttempts,
                                       const std::string& valValidationType,
                                       int32_t crossMaxRounds,
                                       int32_t ensAspectCount,
                                       const std::string& ensMergeStrategy,
                                       int32_t debRounds,
                                       const std::string& debConclusionType,
                                       const std::string& preset,
                                       const std::string& manualTemplate);

// --- trading filters of a prompt
std::string IQTrading_ValueAfterLabel(const std::string& text, const std::string& label);  // "" when absent
std::string IQTrading_PrimarySymbol(const std::string& prompt);                            // "BTC/USDT"
std::string IQTrading_Timeframe(const std::string& prompt);                                // "1h"
std::string IQTrading_AllowedPairs(const std::string& prompt);                             // "btc/usd,eth/usd"

// --- next-run hints
int32_t IQResult_LastIndexOf(const std::string& text, char ch);  // 1-based; 0 when absent
// The next run a trading result asks for, later than the reference ("yyyy-mm-dd hh:mm"); false when none.
bool IQResult_NextRunHintFromJson(const std::string& resultText,
                                  const std::string& reference,
                                  std::string& timeText,
                                  std::string& source);
bool IQResult_ExtractNextRunHint(const std::string& resultText,
                                 const std::string& reference,
                                 std::string& timeText,
                                 std::string& source);

// One consensus trading cycle: pair, mode and exchange settled, market context and learned patterns gathered, a
// validated decision generated, routed through execution, and one TradeResult JSON returned. Also the same second
// half for a decision that already exists as JSON (the timer path) and the two fallback result builders. Runs on
// the calling thread; cycles on different threads do not coordinate.
#pragma once

#include <cstdint>
#include <string>

#include "trading/intelligence/tiq_execution.h"

int32_t TIQC_RunTradingCycle(const std::string& source,
                             const std::string& query,
                             const std::string& pair,
                             const std::string& mode,
                             const std::string& model,
                             int32_t execute,
                             int32_t minConfidence,
                             const std::string& exchange,
                             std::string& resultJson,
                             std::string& errorText);
// expectedId is the request or session id of the run at hand: a live order goes out only when the trade result
// carries the same id, so a stored or stale result never trades live. The minimum confidence is the trading
// settings' "live.min_confidence".
int32_t TIQC_ExecuteTradeResultJson(const std::string& source,
                                    const std::string& tradeResultJson,
                                    const std::string& mode,
                                    const std::string& exchange,
                                    const std::string& analysis,
                                    const std::string& expectedId,
                                    std::string& resultJson);

// The values the simplified result is made of.
struct TiqResultParts {
    std::string source, pair, mode, appliedMode, summary, recommendation;
    double confidence = 0, entry = 0, stop = 0, target = 0;
    std::string analysis, decisionJson, contractJson, status, note, positionId, adapterText;
    int32_t repairAttempts = 0;
    std::string repairStatus;
    int32_t liveGateOpen = 0;
    TradeSizing sizing;
    std::string quoteCurrency;
};
std::string TIQC_BuildTradeResult(const TiqResultParts& p);
std::string TIQC_BuildFailureResult(const std::string& source,
                                    const std::string& pair,
                                    const std::string& mode,
                                    const std::string& exchange,
                                    const std::string& errorCode,
                                    const std::string& errorMessage);
std::string TIQC_LoadLearnedPatterns(const std::string& pair);

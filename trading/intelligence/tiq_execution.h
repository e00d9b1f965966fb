// Execution routing and the live gate: what happens to one trade decision (analysis only, no action, a block, a
// hold-back until promotion, a paper trade record or a live market order), with its execution contract and run
// artifact. Runs on the calling thread; several routings may run at once.
#pragma once

#include <cstdint>
#include <string>

#include "trading/intelligence/tiq_sizing.h"

struct TiqRouteIn {
    std::string source;
    std::string mode;
    std::string exchange;
    int32_t execute = 0;
    int32_t minConfidence = 0;
    std::string pair;
    std::string action;
    double entryPrice = 0;
    double stopLoss = 0;
    double takeProfit = 0;
    double confidence = 0;
    std::string analysis;
    std::string decisionJson;
    // Where the decision came from, for the live-order gate: the request or session id it carries, the id of the
    // run at hand, and the memory key it was read from ("" for the answer at hand).
    std::string decisionId;
    std::string expectedDecisionId;
    std::string decisionSource;
};

struct TiqRouteOut {
    std::string mode;
    std::string appliedMode;
    std::string status;
    std::string note;
    std::string positionId;
    std::string contractJson;
    std::string adapterText;  // the paper record or the live response
    int32_t liveGateOpen = 0;
    TradeSizing sizing;
    std::string runArtifactPath;
};

int32_t TIQC_IsKrakenVenue(const std::string& venue);
int32_t TIQC_IsLiveEnabled();
std::string TIQC_NewTradeId(const std::string& mode);
std::string TIQC_OpenTradesPath();
int32_t TIQC_ExecutePaperTrade(const std::string& pair,
                               const std::string& action,
                               double entryPrice,
                               double stopLoss,
                               double takeProfit,
                               double confidence,
                               const std::string& analysis,
                               double qty,
                               double notional,
                               double price,
                               std::string& positionId,
                               std::string& record);
int32_t TIQC_ExecuteLiveTrade(const std::string& pair,
                              const std::string& action,
                              double entryPrice,
                              double stopLoss,
                              double takeProfit,
                              const std::string& exchange,
                              double qty,
                              std::string& positionId,
                              std::string& response);
std::string TIQC_BuildExecutionContract(const TiqRouteIn& in, const TiqRouteOut& out);
int32_t TIQC_RouteExecution(const TiqRouteIn& in, TiqRouteOut& out);

// Trade decision contract: a model reply turned into one validated TradeDecision JSON object, and the fixed list
// of contract fields that travel from one JSON text into another between the stages of a trading cycle. Plain
// functions over JSON documents; no state. Any thread.
#pragma once

#include <cstdint>
#include <string>

// 1 with every output set and decisionJson holding the compact decision; 0 when the reply holds no valid decision
// (decisionJson and recommendation empty). No log line either way.
int32_t TIQC_ParseDecisionReply(const std::string& reply,
                                std::string& decisionJson,
                                std::string& recommendation,
                                std::string& consensusSummary,
                                double& entryPrice,
                                double& stopLoss,
                                double& takeProfit,
                                double& confidence);
void TIQC_MergeTradeContractFields(int32_t destDoc, const std::string& jsonText);
void TIQC_CopyStringField(int32_t destDoc, int32_t srcDoc, const std::string& path);
void TIQC_CopyNumberField(int32_t destDoc, int32_t srcDoc, const std::string& path);
void TIQC_CopyRawField(int32_t destDoc, int32_t srcDoc, const std::string& path, const std::string& destPath);
std::string TIQC_PickNearMissCandidates(int32_t doc, const std::string& selectedPair);
std::string TIQC_ExtractJsonObjectText(const std::string& text);
int32_t TIQC_LastCharPos(const std::string& text, const std::string& chars);

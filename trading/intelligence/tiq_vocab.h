// Vocabulary of the consensus trading code: tool arguments, trade actions, execution modes, display pairs, the
// exchange's pair and asset codes, and the few account reads built on them. Pure text functions apart from the
// account reads, which call the Kraken client. Any thread.
#pragma once

#include <cstdint>
#include <string>

// --- tool arguments (the first non-empty value under the usual argument paths)
std::string TIQC_GetArgText(int32_t request, const std::string& key);
int32_t TIQC_GetArgBool(int32_t request, const std::string& key, int32_t defaultValue);
int32_t TIQC_GetArgInt(int32_t request, const std::string& key, int32_t defaultValue);

// --- actions and modes
std::string TIQC_NormalizeAction(const std::string& text);  // "BUY", "SELL", "WAIT", "HOLD" or ""
int32_t TIQC_IsTradeAction(const std::string& text);
std::string TIQC_NormalizeMode(const std::string& text);  // "live" or "paper"

// --- pairs and assets
std::string TIQC_PairBase(const std::string& text);
std::string TIQC_PairQuote(const std::string& text);
std::string TIQC_NormalizePair(const std::string& text);
std::string TIQC_KrakenPairCode(const std::string& text);
int32_t TIQC_IsLiveEligiblePair(const std::string& text);
std::string TIQC_KrakenAssetCode(const std::string& symbol);
std::string TIQC_KrakenQuoteAsset(const std::string& quote);

// --- account
int32_t TIQC_LoadKrakenCredentials(std::string& key, std::string& secret);
int32_t TIQC_KrakenBalanceJson(std::string& response);
int32_t TIQC_KrakenOpenOrdersJson(std::string& response);
double TIQC_BalanceFromJson(const std::string& response, const std::string& asset);
int32_t TIQC_HasOtherLivePosition(const std::string& response, const std::string& base);

// Live credential tests of the AI, search and market-data services: one request each with the key, the answer
// judged by status and by the service's own words. Each returns 1 (accepted), -1 (rejected) or 0 (no verdict) and
// fills the HTTP status and a one-line message, both reset on entry.
#pragma once

#include <cstdint>
#include <string>

#include "ui/cloud/cred_transport.h"

MCPV_TestResult MCPV_TestOpenAI(const std::string& key, int32_t& httpStatus, std::string& message);
// "OpenAI key missing." for an empty key, else MCPV_TestOpenAI.
MCPV_TestResult MCPV_TestOpenAIIfSet(const std::string& key, int32_t& httpStatus, std::string& message);
MCPV_TestResult MCPV_TestOpenRouter(const std::string& key, int32_t& httpStatus, std::string& message);
MCPV_TestResult MCPV_TestAgnes(const std::string& key, int32_t& httpStatus, std::string& message);
MCPV_TestResult MCPV_TestSerper(const std::string& key, int32_t& httpStatus, std::string& message);
MCPV_TestResult MCPV_TestAlphaVantage(const std::string& key, int32_t& httpStatus, std::string& message);
MCPV_TestResult MCPV_TestCryptoCompare(const std::string& key, int32_t& httpStatus, std::string& message);
MCPV_TestResult MCPV_TestCoinGecko(const std::string& key, int32_t& httpStatus, std::string& message);
MCPV_TestResult MCPV_TestPolygon(const std::string& key, int32_t& httpStatus, std::string& message);

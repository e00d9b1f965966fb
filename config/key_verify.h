// Dispatch of live credential tests by provider or service name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Verdicts of a credential test.
constexpr int32_t kCredentialValid = 1;
constexpr int32_t kCredentialInvalid = -1;
constexpr int32_t kCredentialUnknown = 0;

// One live test: credentials in the order its service lists them (for example key, secret, passphrase);
// returns a verdict and fills the HTTP status of its last request and a one-line message (never a secret).
using MCPV_CredentialTestFn = int32_t (*)(const std::vector<std::string>& credentials,
                                          int32_t& httpStatus,
                                          std::string& message);
// Installs the test of a service word ("OPENAI", "OPENROUTER", "AGNES", "SERPER", "KRAKEN", "BINANCE",
// "COINBASE", "OKX", "KUCOIN", "BITGET", "BYBIT", "BITPANDA", "POLYGON", "ALPHAVANTAGE", "CRYPTOCOMPARE",
// "COINGECKO", "IG", "IB"); nullptr removes it. A service without a test gets verdict 0 and a message saying
// so; no request is made and nothing counts as verified.
void MCPV_SetCredentialTest(const std::string& service, MCPV_CredentialTestFn fn);

int32_t MCPV_VerifyProviderKey(const std::string& provider,
                               const std::string& key,
                               int32_t& httpStatus,
                               std::string& message);
// The plain key when it was found, decipherable, plausible for the provider and accepted live (verdict 1);
// otherwise empty with the reason in detail.
std::string MCPV_LoadAndVerifyProviderKey(int32_t doc,
                                          const std::string& keyName,
                                          const std::string& serviceName,
                                          const std::string& provider,
                                          int32_t& verdict,
                                          int32_t& httpStatus,
                                          std::string& detail);
// Reads the service's credentials from the document and runs its test.
int32_t MCPV_VerifyServiceKey(int32_t doc, const std::string& service, int32_t& httpStatus, std::string& message);
// Runs the installed test of a service word (see MCPV_SetCredentialTest); verdict 0 with a message when none.
int32_t MCPV_RunCredentialTest(const std::string& service,
                               const std::vector<std::string>& credentials,
                               int32_t& httpStatus,
                               std::string& message);

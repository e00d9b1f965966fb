// Dispatch of live credential tests. The tests themselves belong to the credential-test modules, which install
// them with MCPV_SetCredentialTest; a service without a test gives verdict 0 ("no verdict") and a message, so
// nothing is ever taken as verified without a real answer from the service.
//
// g_testLock guards the test table; a test runs outside the lock on the caller's thread.
#include "config/key_verify.h"

#include <map>
#include <mutex>

#include "config/config_internal.h"
#include "config/key_plausibility.h"
#include "config/legacy_values.h"
#include "core/plain_text.h"
#include "config/secret_lookup.h"
#include "json/json.h"
#include "core/text_encoding.h"

namespace {

std::mutex g_testLock;  // guards g_tests
std::map<std::string, MCPV_CredentialTestFn> g_tests;

struct ServiceRow {
    const char* names[3];
    const char* test;
    const char* credentials[3];  // read in this order
    const char* argOrder[3];     // order of the test's arguments (by credential name)
};

// Credentials are read in the listed order; the test gets them as key, secret, passphrase (or as its row says).
const ServiceRow kServices[] = {
    {{"SERPER"}, "SERPER", {"SerperAPIKey"}, {"SerperAPIKey"}},
    {{"OPENAI"}, "OPENAI", {"OpenAIAPIKey"}, {"OpenAIAPIKey"}},
    {{"KRAKEN"}, "KRAKEN", {"KrakenAPISecret", "KrakenAPIKey"}, {"KrakenAPIKey", "KrakenAPISecret"}},
    {{"BINANCE"}, "BINANCE", {"BinanceAPISecret", "BinanceAPIKey"}, {"BinanceAPIKey", "BinanceAPISecret"}},
    {{"COINBASE"},
     "COINBASE",
     {"CoinbaseAPIPassphrase", "CoinbaseAPISecret", "CoinbaseAPIKey"},
     {"CoinbaseAPIKey", "CoinbaseAPISecret", "CoinbaseAPIPassphrase"}},
    {{"OPENROUTER"}, "OPENROUTER", {"OpenRouterAPIKey"}, {"OpenRouterAPIKey"}},
    {{"AGNES", "AGNES-AI", "AGNESAI"}, "AGNES", {"AgnesAPIKey"}, {"AgnesAPIKey"}},
    {{"OKX"},
     "OKX",
     {"OKXAPIPassphrase", "OKXAPISecret", "OKXAPIKey"},
     {"OKXAPIKey", "OKXAPISecret", "OKXAPIPassphrase"}},
    {{"KUCOIN"},
     "KUCOIN",
     {"KuCoinAPIPassphrase", "KuCoinAPISecret", "KuCoinAPIKey"},
     {"KuCoinAPIKey", "KuCoinAPISecret", "KuCoinAPIPassphrase"}},
    {{"BITGET"},
     "BITGET",
     {"BitgetAPIPassphrase", "BitgetAPISecret", "BitgetAPIKey"},
     {"BitgetAPIKey", "BitgetAPISecret", "BitgetAPIPassphrase"}},
    {{"BYBIT"}, "BYBIT", {"ByBitAPISecret", "ByBitAPIKey"}, {"ByBitAPIKey", "ByBitAPISecret"}},
    {{"BITPANDA"}, "BITPANDA", {"BitpandaAPIKey"}, {"BitpandaAPIKey"}},
    {{"POLYGON"}, "POLYGON", {"PolygonAPIKey"}, {"PolygonAPIKey"}},
    {{"ALPHAVANTAGE"}, "ALPHAVANTAGE", {"AlphaVantageAPIKey"}, {"AlphaVantageAPIKey"}},
    {{"CRYPTOCOMPARE"}, "CRYPTOCOMPARE", {"CryptoCompareAPIKey"}, {"CryptoCompareAPIKey"}},
    {{"COINGECKO"}, "COINGECKO", {"CoinGeckoAPIKey"}, {"CoinGeckoAPIKey"}},
    {{"IG"}, "IG", {"IGPassword", "IGUsername", "IGAPIKey"}, {"IGAPIKey", "IGUsername", "IGPassword"}},
};

const char* const kIbNames[] = {"IB", "IBGATEWAY", "INTERACTIVEBROKERS"};

std::string INT_PlainValue(int32_t doc, const char* path) {
    return plain::Trim(HTP_WideToUtf8(W_JSON_GetStringByPath(doc, HTP_Utf8ToWide(path))));
}

}  // namespace

void MCPV_SetCredentialTest(const std::string& service, MCPV_CredentialTestFn fn) {
    const std::string key = plain::Upper(plain::Trim(service));
    std::lock_guard<std::mutex> hold(g_testLock);
    if (fn)
        g_tests[key] = fn;
    else
        g_tests.erase(key);
}

int32_t MCPV_RunCredentialTest(const std::string& service,
                               const std::vector<std::string>& credentials,
                               int32_t& httpStatus,
                               std::string& message) {
    httpStatus = 0;
    message.clear();
    const std::string key = plain::Upper(plain::Trim(service));
    MCPV_CredentialTestFn fn = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_testLock);
        const auto it = g_tests.find(key);
        if (it != g_tests.end())
            fn = it->second;
    }
    if (!fn) {
        message = "No live credential test is available for " + key + " in this build.";
        return kCredentialUnknown;
    }
    const int32_t verdict = fn(credentials, httpStatus, message);
    return (verdict == kCredentialValid || verdict == kCredentialInvalid) ? verdict : kCredentialUnknown;
}

int32_t MCPV_VerifyProviderKey(const std::string& provider,
                               const std::string& key,
                               int32_t& httpStatus,
                               std::string& message) {
    httpStatus = 0;
    message.clear();
    const std::string k = plain::Trim(key);
    const std::string p = plain::Upper(plain::Trim(provider));
    if (p == "OPENAI" || p == "OPENROUTER")
        return MCPV_RunCredentialTest(p, {k}, httpStatus, message);
    if (p == "AGNES" || p == "AGNES-AI" || p == "AGNESAI")
        return MCPV_RunCredentialTest("AGNES", {k}, httpStatus, message);
    message = "Unsupported provider in MCPV_VerifyProviderKey: " + p;
    return kCredentialUnknown;
}

std::string MCPV_LoadAndVerifyProviderKey(int32_t doc,
                                          const std::string& keyName,
                                          const std::string& serviceName,
                                          const std::string& provider,
                                          int32_t& verdict,
                                          int32_t& httpStatus,
                                          std::string& detail) {
    verdict = kCredentialUnknown;
    httpStatus = 0;
    detail.clear();
    if (doc <= 0) {
        detail = "Invalid config document handle.";
        return std::string();
    }
    const std::string v = plain::Trim(MCPV_LoadSecret(doc, keyName, serviceName));
    if (v.empty()) {
        detail = "Missing or undecodable key.";
        return std::string();
    }
    // Any letter case: a stored text that stayed protected is never sent to a service as a key.
    if (MCPV_IsCryptedValue(v)) {
        detail = "Encrypted value could not be decrypted on this machine.";
        return std::string();
    }
    if (!MCPV_IsPlausibleServiceKey(v, provider)) {
        detail = "Decoded value failed provider key plausibility checks.";
        return std::string();
    }
    verdict = MCPV_VerifyProviderKey(provider, v, httpStatus, detail);
    return verdict == kCredentialValid ? v : std::string();
}

int32_t MCPV_VerifyServiceKey(int32_t doc, const std::string& service, int32_t& httpStatus, std::string& message) {
    httpStatus = 0;
    message.clear();
    const std::string s = plain::Upper(plain::Trim(service));
    for (const char* ib : kIbNames) {
        if (s != ib)
            continue;
        std::string host = INT_PlainValue(doc, "IBGatewayHost");
        std::string port = INT_PlainValue(doc, "IBGatewayPort");
        if (host.empty())
            host = "localhost";
        if (port.empty())
            port = "5000";
        std::string token = MCPV_LoadSecret(doc, "IBSessionToken", "IBSessionToken");
        if (MCPV_IsCryptedValue(token))
            token.clear();
        return MCPV_RunCredentialTest("IB", {host, port, token}, httpStatus, message);
    }
    for (const ServiceRow& row : kServices) {
        bool match = false;
        for (const char* name : row.names)
            match = match || (name && s == name);
        if (!match)
            continue;
        std::map<std::string, std::string> values;
        for (const char* name : row.credentials) {
            if (!name)
                continue;
            // A value that stayed protected is not the credential: the test sees it as missing rather than
            // sending cipher text to the service.
            const std::string value = MCPV_LoadSecret(doc, name, name);
            values[name] = MCPV_IsCryptedValue(value) ? std::string() : value;
        }
        std::vector<std::string> args;
        for (const char* name : row.argOrder) {
            if (name)
                args.push_back(values[name]);
        }
        if (std::string(row.test) == "OPENAI" && plain::Trim(args[0]).empty()) {
            message = "OpenAI key missing.";
            return kCredentialUnknown;
        }
        return MCPV_RunCredentialTest(row.test, args, httpStatus, message);
    }
    message = "No verifier mapped for provider '" + service + "'.";
    return kCredentialUnknown;
}

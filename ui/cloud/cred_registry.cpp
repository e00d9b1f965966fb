// The dispatchers hand a test its credentials in the order its service row lists them (key, secret, passphrase;
// for IG API key, user name, password; for the IB Gateway host, port, token). The exchange tests always go to
// production here: the verification by name tests the keys the user trades with.
#include "ui/cloud/cred_registry.h"

#include "config/key_verify.h"
#include "ui/cloud/cred_tests_ai.h"
#include "ui/cloud/cred_tests_brokers.h"
#include "ui/cloud/cred_tests_exchanges.h"

namespace {

using Creds = std::vector<std::string>;

std::string INT_At(const Creds& c, size_t i) {
    return i < c.size() ? c[i] : std::string();
}

template <MCPV_TestResult (*Test)(const std::string&, int32_t&, std::string&)>
int32_t INT_OneKey(const Creds& c, int32_t& status, std::string& message) {
    return Test(INT_At(c, 0), status, message);
}

template <MCPV_TestResult (*Test)(const std::string&, const std::string&, int32_t&, std::string&)>
int32_t INT_TwoValues(const Creds& c, int32_t& status, std::string& message) {
    return Test(INT_At(c, 0), INT_At(c, 1), status, message);
}

template <MCPV_TestResult (*Test)(const std::string&, const std::string&, const std::string&, int32_t&, std::string&)>
int32_t INT_ThreeValues(const Creds& c, int32_t& status, std::string& message) {
    return Test(INT_At(c, 0), INT_At(c, 1), INT_At(c, 2), status, message);
}

int32_t INT_Binance(const Creds& c, int32_t& status, std::string& message) {
    return MCPV_TestBinance(INT_At(c, 0), INT_At(c, 1), 0, status, message);
}

int32_t INT_Coinbase(const Creds& c, int32_t& status, std::string& message) {
    return MCPV_TestCoinbase(INT_At(c, 0), INT_At(c, 1), INT_At(c, 2), 0, status, message);
}

struct Installed {
    const char* service;
    MCPV_CredentialTestFn fn;
};

const Installed kTests[] = {
    {"OPENAI", &INT_OneKey<MCPV_TestOpenAI>},
    {"OPENROUTER", &INT_OneKey<MCPV_TestOpenRouter>},
    {"AGNES", &INT_OneKey<MCPV_TestAgnes>},
    {"SERPER", &INT_OneKey<MCPV_TestSerper>},
    {"ALPHAVANTAGE", &INT_OneKey<MCPV_TestAlphaVantage>},
    {"CRYPTOCOMPARE", &INT_OneKey<MCPV_TestCryptoCompare>},
    {"COINGECKO", &INT_OneKey<MCPV_TestCoinGecko>},
    {"POLYGON", &INT_OneKey<MCPV_TestPolygon>},
    {"BITPANDA", &INT_OneKey<MCPV_TestBitpanda>},
    {"BINANCE", &INT_Binance},
    {"COINBASE", &INT_Coinbase},
    {"OKX", &INT_ThreeValues<MCPV_TestOKX>},
    {"KUCOIN", &INT_ThreeValues<MCPV_TestKuCoin>},
    {"BITGET", &INT_ThreeValues<MCPV_TestBitget>},
    {"BYBIT", &INT_TwoValues<MCPV_TestByBit>},
    {"KRAKEN", &INT_TwoValues<MCPV_TestKraken>},
    {"IG", &INT_ThreeValues<MCPV_TestIG>},
    {"IB", &INT_ThreeValues<MCPV_TestIBGateway>},
};

}  // namespace

void MCPV_InstallCredentialTests() {
    for (const Installed& t : kTests)
        MCPV_SetCredentialTest(t.service, t.fn);
}

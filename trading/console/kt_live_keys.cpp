// Exchange credentials, pair and asset codes and quote-currency cash for the trade console's live side.
//
// State: g_cachedCash, the last positive cash balance seen (process-wide; an atomic, as the balance jobs read cash
// on their own threads). Credentials are never stored here: each request passes them as the calling thread's
// request credentials, which the exchange clients drop again when the request scope ends.
#include "trading/console/kt_live_keys.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "config/credentials.h"
#include "config/key_plausibility.h"
#include "core/plain_text.h"
#include "net/base64.h"
#include "trading/console/kt_vocab.h"
#include "trading/exchanges/binance_client.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/intelligence/candles.h"
#include "trading/intelligence/tiq_vocab.h"

namespace {

constexpr char kEnciphered[] = "crypted-";

std::atomic<double> g_cachedCash{0};

// The trimmed stored value, or "" while it is still enciphered (it could not be deciphered).
std::string INT_PlainKey(const std::string& name) {
    const std::string value = plain::Trim(LoadRuntimeKeyPlain(name, name));
    return plain::StartsWith(value, kEnciphered) ? std::string() : value;
}

double INT_Number(const std::string& text) {
    return text.empty() ? 0 : std::strtod(text.c_str(), nullptr);
}

// The first code's amount, or the second's when the first is 0 or less (Kraken names fiat with and without "Z").
double INT_KrakenEither(const std::string& balances, const char* code, const char* plainCode) {
    const double amount = INT_KT_KrakenBalanceOf(balances, code);
    return amount > 0 ? amount : INT_KT_KrakenBalanceOf(balances, plainCode);
}

}  // namespace

int32_t INT_KT_LoadKrakenKeys(std::string& key, std::string& secret) {
    if (TIQC_LoadKrakenCredentials(key, secret) == 0) {
        return 0;
    }
    // A key with control or non-ASCII bytes, or a secret that is not Base64, would only ever be refused by the
    // exchange (or break the signature); it is treated as missing.
    if (MCPV_IsPrintableAscii(key) == 0 || MCPV_IsBase64Text(secret) == 0) {
        key.clear();
        secret.clear();
        return 0;
    }
    return 1;
}

int32_t INT_KT_LoadBinanceKeys(std::string& key, std::string& secret) {
    key = INT_PlainKey("BinanceAPIKey");
    secret = INT_PlainKey("BinanceAPISecret");
    if (key.empty() || secret.empty()) {
        key.clear();
        secret.clear();
        return 0;
    }
    return 1;
}

// The console's pair forms come down to the ones the candle code knows: "XBT" is "BTC" and a USDT quote trades
// against USD on Kraken. A text without "/" is already an exchange code and only looked up.
std::string INT_KT_KrakenPairCode(const std::string& pair) {
    const std::string t = plain::Upper(plain::Trim(pair));
    const size_t slash = t.find('/');
    if (slash == std::string::npos) {
        return TAI_KrakenPairCode(t);
    }
    auto asset = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), '/'), text.end());
        return text == "XBT" ? std::string("BTC") : text;
    };
    const std::string base = asset(t.substr(0, slash));
    std::string quote = asset(t.substr(slash + 1));
    if (quote == "USDT") {
        quote = "USD";
    }
    return TAI_KrakenPairCode(base + "/" + quote);
}

std::string INT_KT_BinanceSymbol(const std::string& pair) {
    std::string symbol = plain::Upper(plain::Trim(pair));
    symbol.erase(std::remove(symbol.begin(), symbol.end(), '/'), symbol.end());
    if (symbol.empty()) {
        return "BTCUSDT";
    }
    const bool usdQuote = symbol.size() >= 3 && symbol.compare(symbol.size() - 3, 3, "USD") == 0;
    return usdQuote ? symbol + "T" : symbol;
}

std::string INT_KT_KrakenAssetCode(const std::string& asset) {
    return TIQC_KrakenAssetCode(asset);
}

double INT_KT_KrakenBalanceOf(const std::string& balanceJson, const std::string& assetCode) {
    return TIQC_BalanceFromJson(balanceJson, assetCode);
}

double INT_KT_KrakenCashBalance() {
    std::string key;
    std::string secret;
    if (INT_KT_LoadKrakenKeys(key, secret) == 0) {
        return 0;
    }
    std::string balances;
    {
        KrakenCallCredentials call(key, secret);
        if (KRAKEN_Balance(balances) != 1) {
            return 0;
        }
    }
    const double sum = INT_KrakenEither(balances, "ZUSD", "USD") + INT_KT_KrakenBalanceOf(balances, "USDT") +
                       INT_KT_KrakenBalanceOf(balances, "USDC") + INT_KT_KrakenBalanceOf(balances, "DAI") +
                       INT_KrakenEither(balances, "ZEUR", "EUR") + INT_KT_KrakenBalanceOf(balances, "EURT") +
                       INT_KrakenEither(balances, "ZGBP", "GBP");
    if (sum > 0) {
        return sum;
    }
    for (const char* code : {"ZUSD", "USD", "USDT"}) {
        const double amount = INT_KT_KrakenBalanceOf(balances, code);
        if (amount > 0) {
            return amount;
        }
    }
    return 0;
}

double INT_KT_BinanceCashBalance() {
    std::string key;
    std::string secret;
    if (INT_KT_LoadBinanceKeys(key, secret) == 0) {
        return 0;
    }
    BinanceCallCredentials call(key, secret);
    std::string base;
    for (const char* asset : {"USDT", "USD", "BUSD"}) {
        base = BINANCE_GetFreeBalance(asset);
        if (!base.empty()) {
            break;
        }
    }
    double sum = INT_Number(base);
    for (const char* asset : {"USDC", "FDUSD", "TUSD", "DAI", "EUR", "EURC", "GBP"}) {
        sum += INT_Number(BINANCE_GetFreeBalance(asset));
    }
    return sum > 0 ? sum : INT_Number(base);
}

double INT_KT_CoinbaseCashBalance() {
    return 0;
}

double INT_KT_VenueCashBalance(const std::string& venue) {
    const std::string v = plain::Lower(plain::Trim(venue));
    double cash = g_cachedCash.load();
    if (v == "kraken") {
        cash = INT_KT_KrakenCashBalance();
    } else if (v == "binance") {
        cash = INT_KT_BinanceCashBalance();
    } else if (v == "coinbase") {
        cash = INT_KT_CoinbaseCashBalance();
    }
    if (cash > 0) {
        g_cachedCash.store(cash);
    }
    return cash;
}

double INT_KT_BrokerCashBalance() {
    return INT_KT_VenueCashBalance(INT_KT_CurrentVenue());
}

// Trade vocabulary and pair mapping. Stateless; the account reads swap the Kraken client's credentials for the
// stored ones around one request and put the previous ones back, whatever the request returned.
#include "trading/intelligence/tiq_vocab.h"

#include <algorithm>
#include <cmath>

#include "config/credentials.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "net/base64.h"
#include "core/text_encoding.h"
#include "tools/registry/tool_args.h"
#include "trading/exchanges/kraken_client.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Turns loosely typed tool arguments into the fixed spellings the trading code compares: actions,
// modes, display pairs and Kraken codes. kPairs serves both directions, from an accepted form to
// the display pair and from that display pair to the exchange's code, so the lookups normalise
// first and then compare exactly. The account reads load a complete key pair before they make
// their one request, and return 0 without a request when it is missing. The balance text they
// fetch can then go to TIQC_BalanceFromJson and TIQC_HasOtherLivePosition, which only parse it.
struct Mapping {
    // Upper-case spellings. Slots a row leaves out are null, which is why TIQC_NormalizePair tests
    // for null before comparing.
    const char* forms[6];
    const char* display;
    const char* code;
};

// The first matching form decides, so a spelling belongs in one row only. BTCUSD, for example,
// gives BTC/USD for display and XXBTZUSD as the code.
const Mapping kPairs[] = {
    {{"XXRPZUSD", "XRPUSD", "XRP/USD"}, "XRP/USD", "XXRPZUSD"},
    {{"XRPEUR", "XXRPZEUR", "XRP/EUR"}, "XRP/EUR", "XRPEUR"},
    {{"ADAUSD", "ADA/USD"}, "ADA/USD", "ADAUSD"},
    {{"ADAEUR", "ADA/EUR"}, "ADA/EUR", "ADAEUR"},
    {{"XDGUSD", "DOGEUSD", "DOGE/USD", "XDG/USD"}, "DOGE/USD", "XDGUSD"},
    {{"TRXUSD", "TRX/USD"}, "TRX/USD", "TRXUSD"},
    {{"TRXEUR", "TRX/EUR"}, "TRX/EUR", "TRXEUR"},
    {{"XXBTZUSD", "XBT/USD", "BTC/USD", "XBTUSD", "BTCUSD"}, "BTC/USD", "XXBTZUSD"},
    {{"XETHZUSD", "ETH/USD", "ETHUSD"}, "ETH/USD", "XETHZUSD"},
};

// Listed in display spelling because the check normalises its input first: XDGUSD becomes DOGE/USD
// and is found, while BTC/USD has a mapping above but is not eligible.
const char* const kLiveEligible[] = {"XRP/USD", "XRP/EUR", "DOGE/USD", "ADA/USD", "ADA/EUR", "TRX/USD", "TRX/EUR"};

constexpr double kDust = 0.0000001;

// Trimmed, upper-cased, every backslash turned into "/".
std::string INT_PairForm(const std::string& text) {
    std::string t = plain::Upper(plain::Trim(text));
    std::replace(t.begin(), t.end(), '\\', '/');
    return t;
}

// Gives the value as text whichever of the three kinds it has, so callers parse one form. Other
// kinds give an empty string, which TIQC_GetArgText takes as nothing found at this path.
std::string INT_ArgValue(int32_t request, const std::string& path) {
    switch (TIQ_Type(request, path)) {
        case 3:
            return TIQ_Str(request, path);
        case 4:
            return plain::Utf8(W_JSON_GetValueAsString(request, plain::Wide(path)));
        case 5:
            return W_JSON_GetBooleanByPathUtf8(request, path) != 0 ? "true" : "false";
        default:
            return std::string();
    }
}

std::string INT_WithoutChar(std::string text, char c) {
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
    return text;
}

}  // namespace

// --- tool arguments

std::string TIQC_GetArgText(int32_t request, const std::string& key) {
    if (request <= 0) {
        return std::string();
    }
    // The order is the precedence. The bare key comes last, so a field of that name at the top of
    // the request counts only when the nested places give nothing.
    const std::string paths[] = {ToolArgs::Path(key), ToolArgs::Path("arguments." + key),
                                 "arguments." + key,  "arguments.arguments." + key,
                                 "params." + key,     key};
    for (const std::string& path : paths) {
        std::string v = plain::Trim(INT_ArgValue(request, path));
        if (v.empty()) {
            continue;
        }
        // Removes one layer of quotes left in the value. The length test keeps a lone quote from
        // serving as both ends. A quoted blank ends the search with an empty result, because later
        // paths are no longer tried.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
            v = plain::Trim(v.substr(1, v.size() - 2));
        }
        return v;
    }
    return std::string();
}

int32_t TIQC_GetArgBool(int32_t request, const std::string& key, int32_t defaultValue) {
    const std::string v = plain::Lower(TIQC_GetArgText(request, key));
    if (v == "1" || v == "true" || v == "yes" || v == "on") {
        return 1;
    }
    if (v == "0" || v == "false" || v == "no" || v == "off") {
        return 0;
    }
    return defaultValue;
}

int32_t TIQC_GetArgInt(int32_t request, const std::string& key, int32_t defaultValue) {
    const std::string v = TIQC_GetArgText(request, key);
    if (v.empty()) {
        return defaultValue;
    }
    // Rounds halves away from zero, so 69.5 gives 70. The clamp comes before the cast because
    // converting a double outside the int32_t range is undefined behaviour.
    const double n = std::round(TIQ_LeadingNumber(v));
    return static_cast<int32_t>(std::clamp(n, -2147483648.0, 2147483647.0));
}

// --- actions and modes

std::string TIQC_NormalizeAction(const std::string& text) {
    const std::string t = plain::Upper(plain::Trim(text));
    if (t == "BUY" || t == "LONG") {
        return "BUY";
    }
    if (t == "SELL" || t == "SHORT" || t == "CLOSE" || t == "EXIT") {
        return "SELL";
    }
    if (t == "WAIT" || t == "WATCH" || t == "OBSERVE") {
        return "WAIT";
    }
    if (t == "HOLD" || t == "NO_TRADE" || t == "NO ACTION" || t == "NO_ACTION") {
        return "HOLD";
    }
    // Empty, not HOLD, so that a caller can tell an unknown word from a decision to do nothing.
    return std::string();
}

int32_t TIQC_IsTradeAction(const std::string& text) {
    const std::string a = TIQC_NormalizeAction(text);
    return a == "BUY" || a == "SELL" ? 1 : 0;
}

std::string TIQC_NormalizeMode(const std::string& text) {
    // Only the word live selects live trading; auto, empty and misspelt text all fall to paper.
    return plain::Lower(plain::Trim(text)) == "live" ? "live" : "paper";
}

// --- pairs and assets

std::string TIQC_PairBase(const std::string& text) {
    const std::string t = INT_PairForm(text);
    const size_t slash = t.find('/');
    return slash == std::string::npos || slash == 0 ? t : t.substr(0, slash);
}

std::string TIQC_PairQuote(const std::string& text) {
    const std::string t = INT_PairForm(text);
    const size_t slash = t.find('/');
    return slash == std::string::npos || slash + 1 >= t.size() ? std::string() : t.substr(slash + 1);
}

std::string TIQC_NormalizePair(const std::string& text) {
    const std::string t = plain::Upper(plain::Trim(text));
    if (t.empty()) {
        return t;
    }
    for (const Mapping& m : kPairs) {
        for (const char* form : m.forms) {
            if (form != nullptr && t == form) {
                return m.display;
            }
        }
    }
    const std::string base = TIQC_PairBase(t);
    const std::string quote = TIQC_PairQuote(t);
    return !base.empty() && !quote.empty() ? base + "/" + quote : t;
}

std::string TIQC_KrakenPairCode(const std::string& text) {
    const std::string pair = TIQC_NormalizePair(text);
    for (const Mapping& m : kPairs) {
        if (pair == m.display) {
            return m.code;
        }
    }
    return pair;
}

int32_t TIQC_IsLiveEligiblePair(const std::string& text) {
    const std::string pair = TIQC_NormalizePair(text);
    for (const char* p : kLiveEligible) {
        if (pair == p) {
            return 1;
        }
    }
    return 0;
}

std::string TIQC_KrakenAssetCode(const std::string& symbol) {
    const std::string s = plain::Upper(plain::Trim(symbol));
    if (s == "BTC" || s == "XBT") {
        return "XXBT";
    }
    if (s == "ETH") {
        return "XETH";
    }
    if (s == "LTC") {
        return "XLTC";
    }
    if (s == "XRP") {
        return "XXRP";
    }
    if (s == "DOGE" || s == "XDG" || s == "XXDG") {
        return "XXDG";  // the balance key; the pair code alone uses XDG (XDGUSD)
    }
    if (s == "USD") {
        return "ZUSD";
    }
    if (s == "EUR") {
        return "ZEUR";
    }
    return s;  // ADA and TRX keep their own names
}

std::string TIQC_KrakenQuoteAsset(const std::string& quote) {
    return TIQC_KrakenAssetCode(quote);  // USD and EUR map to ZUSD and ZEUR there as well
}

// --- account

int32_t TIQC_LoadKrakenCredentials(std::string& key, std::string& secret) {
    key = plain::Trim(LoadRuntimeKeyPlain("KrakenAPIKey", "KrakenAPIKey"));
    secret = plain::Trim(LoadRuntimeKeyPlain("KrakenAPISecret", "KrakenAPISecret"));
    // A value still in its protected form could not be deciphered and counts as missing.
    if (plain::StartsWith(key, "crypted-")) {
        key.clear();
    }
    if (plain::StartsWith(secret, "crypted-")) {
        secret.clear();
    }
    if (!secret.empty()) {
        secret = MCPV_NormalizeBase64(secret);
    }
    // Tested after the normalising, so a secret that comes out empty counts as missing too. Both
    // outputs are cleared together, so a caller never receives half a pair.
    if (key.empty() || secret.empty()) {
        key.clear();
        secret.clear();
        return 0;
    }
    return 1;
}

int32_t TIQC_KrakenBalanceJson(std::string& response) {
    response.clear();
    std::string key;
    std::string secret;
    if (TIQC_LoadKrakenCredentials(key, secret) == 0) {
        return 0;
    }
    KrakenCallCredentials call(key, secret);
    return KRAKEN_Balance(response);
}

int32_t TIQC_KrakenOpenOrdersJson(std::string& response) {
    response.clear();
    std::string key;
    std::string secret;
    if (TIQC_LoadKrakenCredentials(key, secret) == 0) {
        return 0;
    }
    std::wstring answer;
    {
        KrakenCallCredentials call(key, secret);
        answer = KRAKEN_OpenOrders();
    }
    if (answer.empty()) {
        return 0;
    }
    response = HTP_WideToUtf8(answer);
    return 1;
}

// Gives 0 for an unreadable answer, an absent asset and a true zero alike, so check first that the
// request succeeded.
double TIQC_BalanceFromJson(const std::string& response, const std::string& asset) {
    JsonDoc doc = TIQ_ParseDoc(plain::Trim(response));
    if (!doc) {
        return 0;
    }
    std::string v = plain::Trim(TIQ_Str(doc.get(), "result." + asset));
    // The answer may list an asset without its prefix letter. ZUSD is tried as given, then without
    // X, which changes nothing here, then without Z as USD.
    if (v.empty()) {
        v = plain::Trim(TIQ_Str(doc.get(), "result." + INT_WithoutChar(asset, 'X')));
    }
    if (v.empty()) {
        v = plain::Trim(TIQ_Str(doc.get(), "result." + INT_WithoutChar(asset, 'Z')));
    }
    return v.empty() ? 0 : TIQ_LeadingNumber(v);
}

int32_t TIQC_HasOtherLivePosition(const std::string& response, const std::string& base) {
    const std::string own = plain::Upper(plain::Trim(base));
    // The base must be a plain symbol such as ADA, since it is compared with these names before
    // they are turned into balance keys. With base ADA and 12.5 under XXDG the result is 1.
    for (const char* asset : {"XRP", "DOGE", "ADA", "TRX"}) {
        if (own != asset && TIQC_BalanceFromJson(response, TIQC_KrakenAssetCode(asset)) > kDust) {
            return 1;
        }
    }
    return 0;
}

// Start-up credential diagnostics. Runs once on the initialising thread; keeps no state. Lines carry tags,
// lengths, shape flags, verdicts and the verifiers' details, never a credential.
#include "config/config_verify.h"

#include <vector>

#include "config/config_file.h"
#include "config/config_internal.h"
#include "config/credentials.h"
#include "config/key_verify.h"
#include "config/legacy_values.h"
#include "core/plain_text.h"
#include "config/secret_lookup.h"
#include "config/text_utils.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "core/log.h"

namespace {

struct Service {
    const char* tag;
    const char* fields[3];
    const char* verifier;  // nullptr: the Kraken test with key and secret
    bool shapeLines;
    const char* incomplete;
};

const Service kServices[] = {
    {"Serper", {"SerperAPIKey"}, "serper", false, ""},
    {"OpenAI", {"OpenAIAPIKey"}, "openai", true, ""},
    {"OpenRouter", {"OpenRouterAPIKey"}, "openrouter", true, ""},
    {"Agnes-AI", {"AgnesAPIKey"}, "agnes", true, ""},
    {"Kraken", {"KrakenAPIKey", "KrakenAPISecret"}, nullptr, false, "key/secret"},
    {"Binance", {"BinanceAPIKey", "BinanceAPISecret"}, "binance", false, "key/secret"},
    {"OKX", {"OKXAPIKey", "OKXAPISecret", "OKXAPIPassphrase"}, "okx", false, "key/secret/passphrase"},
    {"KuCoin", {"KuCoinAPIKey", "KuCoinAPISecret", "KuCoinAPIPassphrase"}, "kucoin", false, "key/secret/passphrase"},
    {"Bitget", {"BitgetAPIKey", "BitgetAPISecret", "BitgetAPIPassphrase"}, "bitget", false, "key/secret/passphrase"},
    {"ByBit", {"ByBitAPIKey", "ByBitAPISecret"}, "bybit", false, "key/secret"},
    {"Bitpanda", {"BitpandaAPIKey"}, "bitpanda", false, ""},
    {"Polygon", {"PolygonAPIKey"}, "polygon", false, ""},
    {"AlphaVantage", {"AlphaVantageAPIKey"}, "alphavantage", false, ""},
    {"CryptoCompare", {"CryptoCompareAPIKey"}, "cryptocompare", false, ""},
    {"CoinGecko", {"CoinGeckoAPIKey"}, "coingecko", false, ""},
    {"IG", {"IGAPIKey", "IGUsername", "IGPassword"}, "ig", false, "key/user/password"},
    {"IB", {"IBSessionToken"}, "ib", false, ""},
};

void INT_Info(const std::string& text) {
    MCP_Log(kLogInfo, text);
}

bool INT_IsConfigOrSnapshot(int32_t doc) {
    return doc > 0 && (doc == MCP_ConfigDoc || doc == MCP_Config_GetActiveDoc());
}

std::string INT_RawValue(int32_t doc, const std::string& key) {
    return plain::Trim(HTP_WideToUtf8(W_JSON_GetValueAsString(doc, HTP_Utf8ToWide(key))));
}

}  // namespace

std::string INT_ConfigVerify_StateName(int32_t state) {
    if (state == 1)
        return "VALID";
    if (state == -1)
        return "INVALID";
    return "UNKNOWN";
}

std::string INT_ConfigVerify_KeyShape(const std::string& text) {
    const size_t n = text.size();
    bool ascii = n > 0;
    size_t nul = 0;
    bool nulOdd = false;
    bool nulEven = false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c > 126)
            ascii = false;
        if (c == 0) {
            ++nul;
            ((i + 1) % 2 == 1 ? nulOdd : nulEven) = true;
        }
    }
    const std::string upper = plain::Upper(text);
    const bool sk = upper.compare(0, 3, "SK-") == 0 && n >= 3;
    const bool skOr = upper.compare(0, 6, "SK-OR-") == 0 && n >= 6;
    const bool wide = nul > 0 && !(nulOdd && nulEven);
    return "len=" + std::to_string(n) + ", ascii=" + (ascii ? "1" : "0") + ", sk=" + (sk ? "1" : "0") +
           ", sk_or=" + (skOr ? "1" : "0") + ", nul=" + std::to_string(nul) + ", wide_like=" + (wide ? "1" : "0");
}

void INT_ConfigVerify_LogResult(const std::string& tag, int32_t state, int32_t httpStatus, const std::string& detail) {
    INT_Info("ConfigVerify[" + tag + "]: state=" + INT_ConfigVerify_StateName(state) +
             ", http=" + std::to_string(httpStatus) + ", detail=" + plain::Trim(detail).substr(0, kVerifyDetailChars));
}

std::string INT_ConfigVerify_LoadSecret(int32_t doc,
                                        const std::string& keyName,
                                        const std::string& aliasName,
                                        int32_t& present,
                                        int32_t& decodable) {
    present = 0;
    decodable = 1;
    if (doc <= 0)
        return std::string();
    const std::string raw = INT_RawValue(doc, keyName);
    std::string value = plain::Trim(MCPV_LoadSecret(doc, keyName, aliasName));
    if (INT_IsConfigOrSnapshot(doc) && (value.empty() || MCPV_IsCryptedValue(value))) {
        const std::string runtime = plain::Trim(LoadRuntimeKeyPlain(keyName, aliasName));
        if (!runtime.empty() || value.empty())
            value = runtime;
    }
    present = (!raw.empty() || !value.empty()) ? 1 : 0;
    if (MCPV_IsCryptedValue(value)) {
        decodable = 0;
        return std::string();
    }
    return value;
}

void ConfigVerify(int32_t doc) {
    if (doc <= 0)
        return;
    if (UTL_JsonGetLongByPath(doc, L"startup_credential_diagnostics", 1) == 0) {
        INT_Info("ConfigVerify: startup credential diagnostics disabled by config.");
        return;
    }
    INT_Info("ConfigVerify: startup credential diagnostics begin.");
    for (const Service& svc : kServices) {
        const std::string tag = svc.tag;
        const std::string head = "ConfigVerify[" + tag + "]: ";
        std::vector<std::string> values;
        bool anyPresent = false;
        bool allDecodable = true;
        bool anyEmpty = false;
        for (const char* field : svc.fields) {
            if (!field)
                continue;
            int32_t present = 0;
            int32_t decodable = 1;
            values.push_back(INT_ConfigVerify_LoadSecret(doc, field, field, present, decodable));
            anyPresent = anyPresent || present;
            allDecodable = allDecodable && decodable;
        }
        if (!svc.verifier && INT_IsConfigOrSnapshot(doc)) {
            const std::string key = LoadRuntimeKeyPlain("KrakenAPIKey", "KrakenAPIKey");
            const std::string secret = LoadRuntimeKeyPlain("KrakenAPISecret", "KrakenAPISecret");
            if (!key.empty())
                values[0] = key;
            if (!secret.empty())
                values[1] = secret;
        }
        for (const std::string& v : values)
            anyEmpty = anyEmpty || v.empty();
        if (svc.shapeLines) {
            const std::string raw = INT_RawValue(doc, svc.fields[0]);
            INT_Info(head + "raw_shape len=" + std::to_string(raw.size()) +
                     ", crypted=" + (raw.rfind("crypted-", 0) == 0 ? "1" : "0"));
        }
        if (values.size() == 1) {
            if (!anyPresent) {
                INT_Info(head +
                         (tag == "IB" ? "skipped (session token not configured)." : "skipped (not configured)."));
                continue;
            }
            if (!allDecodable || anyEmpty) {
                MCP_Log(kLogWarn, head + "configured but not decryptable on this machine.");
                continue;
            }
            if (svc.shapeLines)
                INT_Info(head + "key_shape " + INT_ConfigVerify_KeyShape(values[0]));
        } else {
            if (!anyPresent) {
                INT_Info(head + "skipped (not configured).");
                continue;
            }
            if (!allDecodable) {
                MCP_Log(kLogWarn, head + "configured but one or more fields are not decryptable.");
                continue;
            }
            if (anyEmpty) {
                MCP_Log(kLogWarn, head + "configured but incomplete (" + svc.incomplete + " required).");
                continue;
            }
        }
        int32_t status = 0;
        std::string detail;
        const int32_t state = svc.verifier ? MCPV_VerifyServiceKey(doc, svc.verifier, status, detail)
                                           : MCPV_RunCredentialTest("KRAKEN", values, status, detail);
        INT_ConfigVerify_LogResult(tag, state, status, detail);
    }
    INT_Info("ConfigVerify: startup credential diagnostics finished.");
}

// Lookup of a named credential in a configuration document. Stateless; may run on any thread that may read
// the document. A protected value is deciphered through the key store first and the older scheme second, and
// a deciphered text is used only when it passes the credential shape checks: neither scheme can tell a wrong
// key, so an implausible text is treated as undecipherable. Trace lines carry lengths and decisions only.
#include "config/secret_lookup.h"

#include "config/config_internal.h"
#include "config/key_plausibility.h"
#include "config/key_store.h"
#include "config/legacy_values.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "core/log.h"

namespace {

struct CompatRow {
    const char* word;
    const char* label;
    const char* candidates[4];
};

constexpr CompatRow kCompatRows[] = {
    {"OPENAI", "openai-compat", {"OpenAIAPIKey", "openai", "OpenAI", "providers.openai.api_key"}},
    {"OPENROUTER",
     "openrouter-compat",
     {"OpenRouterAPIKey", "openrouter", "OpenRouter", "providers.openrouter.api_key"}},
};

std::string INT_Value(int32_t doc, const std::string& path) {
    return plain::Trim(HTP_WideToUtf8(W_JSON_GetValueAsString(doc, HTP_Utf8ToWide(path))));
}

bool INT_Contains(const std::string& upper, const char* word) {
    return upper.find(word) != std::string::npos;
}

void INT_Trace(const std::string& k, const std::string& text) {
    MCP_Log(kLogInfo, "MCPV_LoadSecret[" + k + "]: " + text);
}

}  // namespace

// The stored text of key K through the layouts the configuration accepts; empty when none holds a value.
std::string INT_Config_FindStoredCredential(int32_t doc, const std::string& k) {
    std::string v = INT_Value(doc, k);
    for (const char* group : {"credentials.", "api_keys.", "apiKeys.", "keys."}) {
        if (!v.empty())
            return v;
        v = INT_Value(doc, group + k);
    }
    if (!v.empty())
        return v;
    const std::string upper = plain::Upper(k);
    struct Ending {
        const char* suffix;
        const char* field;
        const char* camel;
        const char* shortField;
    };
    static const Ending kEndings[] = {
        {"APIKEY", "api_key", ".apiKey", ".key"},
        {"APISECRET", "api_secret", ".apiSecret", ".secret"},
        {"APIPASSPHRASE", "api_passphrase", ".apiPassphrase", ".passphrase"},
    };
    for (const Ending& e : kEndings) {
        const std::string suffix = e.suffix;
        if (upper.size() < suffix.size() || upper.compare(upper.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        std::string p = plain::Trim(k.substr(0, k.size() - suffix.size()));
        if (!p.empty() && p.back() == '_')
            p.pop_back();
        if (p.empty())
            return std::string();
        const std::string lower = plain::Lower(p);
        const std::string paths[] = {
            "providers." + lower + "." + e.field, "providers." + p + "." + e.field,    "providers." + lower + e.camel,
            "providers." + p + e.camel,           "providers." + lower + e.shortField,
        };
        for (const std::string& path : paths) {
            v = INT_Value(doc, path);
            if (!v.empty())
                return v;
        }
        return std::string();
    }
    return std::string();
}

std::string MCPV_LoadSecret(int32_t doc, const std::string& keyName, const std::string& serviceName) {
    const std::string k = plain::Trim(keyName);
    if (doc <= 0 || k.empty())
        return std::string();
    const std::string v = INT_Config_FindStoredCredential(doc, k);
    if (v.empty())
        return std::string();
    const std::string uk = plain::Upper(k);
    const std::string us = plain::Upper(plain::Trim(serviceName));
    const bool trace = INT_Contains(uk, "OPENAI") || INT_Contains(uk, "OPENROUTER") || INT_Contains(uk, "AGNES") ||
                       INT_Contains(us, "OPENAI") || INT_Contains(us, "OPENROUTER") || INT_Contains(us, "AGNES");
    const bool crypted = MCPV_IsCryptedValue(v) != 0;
    if (trace) {
        INT_Trace(k, "raw_len=" + std::to_string(v.size()) + ", raw_crypted=" + (crypted ? "1" : "0"));
        if (crypted) {
            MCP_Log(kLogInfo, "CMPTRACE[LOAD_SECRET|" + k + "]: raw_sig={" + MCPV_ValueSignature(v) +
                                  "}, service=" + plain::Trim(serviceName));
        }
    }
    if (!crypted) {
        if (trace)
            INT_Trace(k, "decision=raw_plain, out_len=" + std::to_string(v.size()));
        return v;
    }
    auto plausible = [&](const std::string& text) {
        return MCPV_IsPlausibleKeyForPath(plain::Trim(text), serviceName, keyName) != 0;
    };
    std::string ks;
    const bool ksOk = MCP_KeyStore_ConfigValueToPlain(serviceName, v, ks) && plausible(ks);
    if (trace)
        INT_Trace(k, std::string("enc=1, ks_ok=") + (ksOk ? "1" : "0") + ", ks_len=" + std::to_string(ks.size()));
    if (ksOk) {
        if (trace)
            INT_Trace(k, "decision=keystore, out_len=" + std::to_string(plain::Trim(ks).size()));
        return plain::Trim(ks);
    }
    int32_t ok = 0;
    const std::string legacy = MCPV_DecryptLegacyValue(serviceName, v, ok);
    const bool legOk = ok != 0 && plausible(legacy);
    if (trace) {
        INT_Trace(k, std::string("leg_ok=") + (legOk ? "1" : "0") +
                         ", leg_len=" + std::to_string(plain::Trim(legacy).size()));
    }
    if (legOk) {
        if (trace)
            INT_Trace(k, "decision=legacy_only, out_len=" + std::to_string(plain::Trim(legacy).size()));
        return plain::Trim(legacy);
    }
    if (INT_Contains(uk, "OPENAI") || INT_Contains(uk, "OPENROUTER") || INT_Contains(us, "OPENAI") ||
        INT_Contains(us, "OPENROUTER")) {
        std::string label;
        const std::string compat = MCPV_DecodeWithCompatAliases(v, keyName, serviceName, label);
        if (!compat.empty()) {
            if (trace)
                INT_Trace(k, "decision=" + label + ", out_len=" + std::to_string(compat.size()));
            return compat;
        }
    }
    if (trace)
        MCP_Log(kLogWarn, "MCPV_LoadSecret[" + k + "]: decision=decrypt_failed_return_raw");
    return v;
}

std::string MCPV_DecodeWithCompatAliases(const std::string& stored,
                                         const std::string& keyName,
                                         const std::string& serviceName,
                                         std::string& aliasLabel) {
    aliasLabel.clear();
    if (plain::Trim(stored).empty())
        return std::string();
    const std::string uk = plain::Upper(plain::Trim(keyName));
    const std::string us = plain::Upper(plain::Trim(serviceName));
    for (const CompatRow& row : kCompatRows) {
        if (!INT_Contains(uk, row.word) && !INT_Contains(us, row.word))
            continue;
        for (const char* candidate : row.candidates) {
            const std::string c = MCPV_DecodeWithAliasName(stored, keyName, serviceName, candidate);
            if (!c.empty()) {
                aliasLabel = row.label;
                return plain::Trim(c);
            }
        }
        return std::string();
    }
    return std::string();
}

std::string MCPV_DecodeWithAliasName(const std::string& stored,
                                     const std::string& keyName,
                                     const std::string& serviceName,
                                     const std::string& candidate) {
    const std::string n = plain::Trim(candidate);
    const std::string v = plain::Trim(stored);
    if (n.empty() || v.empty())
        return std::string();
    auto plausible = [&](const std::string& text) {
        return MCPV_IsPlausibleKeyForPath(plain::Trim(text), keyName, serviceName) != 0;
    };
    std::string x;
    if (MCP_KeyStore_ConfigValueToPlain(n, v, x) && plausible(x))
        return plain::Trim(x);
    int32_t ok = 0;
    const std::string y = MCPV_DecryptLegacyValue(n, v, ok);
    if (ok && plausible(y))
        return plain::Trim(y);
    return std::string();
}

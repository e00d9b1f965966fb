// Plain secrets by name, the runtime snapshot with its key cache, and the provider-key slots.
//
// Locking: g_lock (a slim reader-writer lock) guards g_snapshot, g_retired, g_slots and every write of cache
// members into the snapshot. Readers hold it shared while they read the active document; a refresh builds the
// new snapshot outside the lock and swaps it in exclusively. A replaced snapshot is not freed at once but
// retired: MCP_Config_GetActiveDoc hands its handle to callers that read without the lock, so it stays valid
// for kRetiredSnapshots further refreshes. The lock is never held across a call that takes it again.
#include "config/credentials.h"

#include <windows.h>

#include <cwchar>
#include <deque>

#include "config/config_file.h"
#include "config/config_internal.h"
#include "config/key_plausibility.h"
#include "config/key_store.h"
#include "config/legacy_values.h"
#include "core/plain_text.h"
#include "config/secret_lookup.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "json/json_doc.h"

const char* const kServiceSecretNames[kServiceSecretNameCount] = {
    "SerperAPIKey",
    "OpenAIAPIKey",
    "OpenRouterAPIKey",
    "AnthropicAPIKey",
    "GoogleAPIKey",
    "DeepSeekAPIKey",
    "GrokAPIKey",
    "AgnesAPIKey",
    "KrakenAPIKey",
    "KrakenAPISecret",
    "BinanceAPIKey",
    "BinanceAPISecret",
    "CoinbaseAPIKey",
    "CoinbaseAPISecret",
    "CoinbaseAPIPassphrase",
    "OKXAPIKey",
    "OKXAPISecret",
    "OKXAPIPassphrase",
    "KuCoinAPIKey",
    "KuCoinAPISecret",
    "KuCoinAPIPassphrase",
    "BitgetAPIKey",
    "BitgetAPISecret",
    "BitgetAPIPassphrase",
    "ByBitAPIKey",
    "ByBitAPISecret",
    "BitpandaAPIKey",
    "AlpacaAPIKey",
    "AlpacaAPISecret",
    "PolygonAPIKey",
    "AlphaVantageAPIKey",
    "CryptoCompareAPIKey",
    "CoinGeckoAPIKey",
    "IGAPIKey",
    "IGUsername",
    "IGPassword",
    "IBSessionToken",
    "AmazonSPClientId",
    "AmazonSPClientSecret",
    "AmazonSPRefreshToken",
    "SMTPConfigBundle",
    "FTPTools_Primary_Password",
    "FTPTools_Primary_PrivateKeyPath",
    "FTPTools_Primary_PrivateKeyPassphrase",
    "FTPTools_Primary_ExpectedHostFingerprint",
    "FTPTools_Profile1_Password",
    "FTPTools_Profile1_PrivateKeyPassphrase",
    "FTPTools_Profile2_Password",
    "FTPTools_Profile2_PrivateKeyPassphrase",
    "FTPTools_Profile3_Password",
    "FTPTools_Profile3_PrivateKeyPassphrase",
    "FTPTools_Profile4_Password",
    "FTPTools_Profile4_PrivateKeyPassphrase",
    "FTPTools_Profile5_Password",
    "FTPTools_Profile5_PrivateKeyPassphrase",
    "Gmail_Primary_ClientId",
    "Gmail_Primary_ClientSecret",
    "Gmail_Primary_RefreshToken",
    "GmailConfigBundle",
    "Teams_Primary_ClientId",
    "Teams_Primary_ClientSecret",
    "Teams_Primary_RefreshToken",
    "M365_Primary_ClientId",
    "M365_Primary_ClientSecret",
    "M365_Primary_RefreshToken",
};

namespace {

SRWLOCK g_lock = SRWLOCK_INIT;
int32_t g_snapshot = 0;
std::deque<int32_t> g_retired;
std::string g_slots[3];

struct SharedHold {
    SharedHold() { AcquireSRWLockShared(&g_lock); }
    ~SharedHold() { ReleaseSRWLockShared(&g_lock); }
};
struct ExclusiveHold {
    ExclusiveHold() { AcquireSRWLockExclusive(&g_lock); }
    ~ExclusiveHold() { ReleaseSRWLockExclusive(&g_lock); }
};

constexpr char kCachePrefix[] = "runtime_plain.";

struct ProviderName {
    const char* upper;
    ProviderKeySlot slot;
    const char* word;
};
constexpr ProviderName kProviders[] = {
    {"OPENAIAPIKEY", ProviderKeySlot::kOpenAI, "OpenAI"},
    {"OPENROUTERAPIKEY", ProviderKeySlot::kOpenRouter, "OpenRouter"},
    {"AGNESAPIKEY", ProviderKeySlot::kAgnes, "Agnes"},
};

const ProviderName* INT_Provider(const std::string& upper) {
    for (const ProviderName& p : kProviders) {
        if (upper == p.upper)
            return &p;
    }
    return nullptr;
}

std::string INT_Read(int32_t doc, const std::string& path) {
    if (doc <= 0)
        return std::string();
    return plain::Trim(HTP_WideToUtf8(W_JSON_GetValueAsString(doc, HTP_Utf8ToWide(path))));
}

int32_t INT_ActiveLocked() {
    return g_snapshot > 0 ? g_snapshot : MCP_ConfigDoc;
}

std::string INT_SlotLocked(ProviderKeySlot slot) {
    return plain::Trim(g_slots[static_cast<int32_t>(slot)]);
}

void INT_PutLocked(int32_t doc, const std::string& name, const std::string& value) {
    const std::string n = plain::Trim(name);
    const std::string v = plain::Trim(value);
    if (doc <= 0 || n.empty() || v.empty())
        return;
    W_JSON_SetStringByPath(doc, HTP_Utf8ToWide(kCachePrefix + n), HTP_Utf8ToWide(v));
}

void INT_SetLocked(int32_t doc, const std::string& key, const std::string& alias, const std::string& value) {
    INT_PutLocked(doc, key, value);
    if (plain::Upper(plain::Trim(alias)) != plain::Upper(plain::Trim(key)))
        INT_PutLocked(doc, alias, value);
}

std::string INT_CacheGetLocked(const std::string& name) {
    const std::string n = plain::Trim(name);
    if (g_snapshot <= 0 || n.empty())
        return std::string();
    return INT_Read(g_snapshot, kCachePrefix + n);
}

std::string INT_LookupLocked(int32_t doc, const std::string& name) {
    const std::string n = plain::Trim(name);
    return (doc <= 0 || n.empty()) ? std::string() : INT_Config_FindStoredCredential(doc, n);
}

std::wstring INT_AltEditorPath() {
    return UTL_GetProgramFolder() + L"MCP-Config\\mcp_config.json";
}

// The value a snapshot refresh caches for one service: the provider slot for the three provider keys, else the
// secret deciphered from the configuration and judged for plausibility.
std::string INT_KeyCache_ResolveSecret(int32_t doc, const std::string& name, const std::string& path) {
    if (doc <= 0)
        return std::string();
    const ProviderName* provider = INT_Provider(plain::Upper(plain::Trim(name)));
    if (provider) {
        SharedHold hold;
        return INT_SlotLocked(provider->slot);
    }
    const std::string v = plain::Trim(MCPV_LoadSecret(doc, name, path));
    if (v.empty() || MCPV_IsCryptedValue(v) || !MCPV_IsPlausibleKeyForPath(v, name, path))
        return std::string();
    return v;
}

double INT_LeadingDouble(const std::wstring& text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9')
        ++i, ++digits;
    if (i < text.size() && text[i] == L'.') {
        ++i;
        while (i < text.size() && text[i] >= L'0' && text[i] <= L'9')
            ++i, ++digits;
    }
    if (digits == 0)
        return 0.0;
    return std::wcstod(text.substr(0, i).c_str(), nullptr);
}

}  // namespace

void MCP_Config_SetProviderKey(ProviderKeySlot slot, const std::string& key) {
    ExclusiveHold hold;
    g_slots[static_cast<int32_t>(slot)] = plain::Trim(key);
}

std::string MCP_Config_GetProviderKey(ProviderKeySlot slot) {
    SharedHold hold;
    return INT_SlotLocked(slot);
}

void MCP_Config_ClearProviderKeys() {
    ExclusiveHold hold;
    for (std::string& s : g_slots)
        s.clear();
}

int32_t MCP_Config_GetActiveDoc() {
    SharedHold hold;
    return INT_ActiveLocked();
}

std::wstring MCP_Config_GetString(const std::wstring& path) {
    SharedHold hold;
    const int32_t doc = INT_ActiveLocked();
    return doc > 0 ? plain::Trim(W_JSON_GetValueAsString(doc, path)) : std::wstring();
}

std::string MCP_Config_LookupCredential(const std::string& name) {
    SharedHold hold;
    return INT_LookupLocked(INT_ActiveLocked(), name);
}

void INT_KeyCache_Set(int32_t doc, const std::string& key, const std::string& alias, const std::string& value) {
    ExclusiveHold hold;
    INT_SetLocked(doc, key, alias, value);
}

std::string INT_KeyCache_Get(const std::string& name) {
    SharedHold hold;
    return INT_CacheGetLocked(name);
}

void MCP_Config_RefreshRuntimeSnapshot(int32_t configDoc) {
    int32_t fresh = 0;
    if (configDoc > 0) {
        const std::wstring text = W_JSON_ToString(configDoc, 0, 0);
        if (!text.empty()) {
            fresh = W_JSON_ParseString(text);
            if (fresh <= 0) {
                fresh = 0;
                MCP_Log(kLogWarn, L"Config: failed to build runtime snapshot.");
            } else {
                for (const char* name : kServiceSecretNames) {
                    const std::string value = INT_KeyCache_ResolveSecret(configDoc, name, name);
                    if (!value.empty()) {
                        ExclusiveHold hold;  // the new snapshot is not visible yet; the lock orders the writes
                        INT_SetLocked(fresh, name, name, value);
                    }
                }
            }
        }
    }
    JsonDoc oldest;
    {
        ExclusiveHold hold;
        if (g_snapshot > 0)
            g_retired.push_back(g_snapshot);
        g_snapshot = fresh;
        if (static_cast<int32_t>(g_retired.size()) > kRetiredSnapshots) {
            oldest.reset(g_retired.front());
            g_retired.pop_front();
        }
    }
    if (fresh > 0)
        MCP_Log(kLogInfo, L"Config: runtime snapshot refreshed. handle=" + std::to_wstring(fresh));
}

std::string INT_Config_DecryptServiceValue(const std::string& value,
                                           const std::string& service,
                                           const std::string& path) {
    const std::string v = plain::Trim(value);
    if (v.empty())
        return std::string();
    std::string plain;
    if (MCP_KeyStore_ConfigValueToPlain(path, v, plain) &&
        MCPV_IsPlausibleKeyForPath(plain::Trim(plain), service, path)) {
        return plain::Trim(plain);
    }
    if (plain::Upper(plain::Trim(path)) != plain::Upper(plain::Trim(service)) &&
        MCP_KeyStore_ConfigValueToPlain(service, v, plain) &&
        MCPV_IsPlausibleKeyForPath(plain::Trim(plain), service, path)) {
        return plain::Trim(plain);
    }
    return std::string();
}

std::string INT_Config_AltEditorSecret(const std::string& name, const std::string& path) {
    const std::wstring altPath = INT_AltEditorPath();
    if (GetFileAttributesW(altPath.c_str()) == INVALID_FILE_ATTRIBUTES)
        return std::string();
    const JsonDoc alt(MCP_ConfigIO_LoadFromFile(altPath, L"mcp_config.json"));
    if (!alt)
        return std::string();
    std::string s = plain::Trim(MCPV_LoadSecret(alt.get(), name, path));
    if (MCPV_IsCryptedValue(s) || !MCPV_IsPlausibleKeyForPath(s, name, path))
        s.clear();
    if (s.empty())
        s = INT_Config_DecryptServiceValue(INT_Read(alt.get(), plain::Trim(name)), name, path);
    if (s.empty() || MCPV_IsCryptedValue(s))
        return std::string();
    MCP_Log(kLogWarn, L"Config: using alternate editor config for '" + HTP_Utf8ToWide(name) + L"' from " + altPath);
    return s;
}

void INT_Config_CheckAltEditorConfig(const std::wstring& activePath) {
    if (plain::Trim(activePath).empty())
        return;
    const std::wstring altPath = INT_AltEditorPath();
    if (GetFileAttributesW(altPath.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    if (_wcsicmp(altPath.c_str(), plain::Trim(activePath).c_str()) == 0)
        return;
    MCP_Log(kLogWarn, L"Config: Alternate editor config exists but is NOT the active server config: " + altPath);
    const JsonDoc alt(MCP_ConfigIO_LoadFromFile(altPath, L"mcp_config.json"));
    if (!alt) {
        MCP_Log(kLogWarn, L"Config: Alternate editor config could not be parsed for diagnostics.");
        return;
    }
    for (const char* key : {"OpenAIAPIKey", "OpenRouterAPIKey", "AgnesAPIKey"}) {
        const std::string altRaw = INT_Read(alt.get(), key);
        std::string altPlain = plain::Trim(MCPV_LoadSecret(alt.get(), key, key));
        if (MCPV_IsCryptedValue(altPlain))
            altPlain.clear();
        const std::string activeRaw = plain::Trim(MCP_Config_LookupCredential(key));
        const int32_t plaus = altPlain.empty() ? 0 : MCPV_IsPlausibleKeyForPath(altPlain, key, key);
        MCP_Log(kLogInfo,
                std::string("AltEditorConfig[") + key + "]: active_raw_len=" + std::to_string(activeRaw.size()) +
                    ", alt_raw_len=" + std::to_string(altRaw.size()) + ", alt_raw_crypted=" +
                    std::to_string(MCPV_IsCryptedValue(altRaw)) + ", alt_plain_len=" + std::to_string(altPlain.size()) +
                    ", alt_plaus=" + std::to_string(plaus) + ", same_raw=" + (activeRaw == altRaw ? "1" : "0"));
    }
}

// Sources in turn; the first non-empty answer ends the search. Every deciphered text is judged with the
// credential shape checks and a text that stayed protected (any letter case) is never an answer. Answers found
// past the cache are cached in the snapshot, so the next call ends at the cache.
std::string LoadRuntimeKeyPlain(const std::string& name, const std::string& path) {
    const std::string n = plain::Trim(name);
    const std::string k = plain::Trim(path);
    const std::string u = plain::Upper(n);
    const std::string v = plain::Upper(k);
    const ProviderName* byName = INT_Provider(u);
    const ProviderName* byPath = INT_Provider(v);
    const bool trace = byName || byPath;
    const std::string head = "Config: LoadRuntimeKeyPlain[" + name + "]: ";
    auto traceLine = [&](const std::string& text) {
        if (trace)
            MCP_Log(kLogInfo, head + text);
    };
    auto plausible = [&](const std::string& text) { return MCPV_IsPlausibleKeyForPath(text, name, path) != 0; };

    int32_t snapshot = 0;
    std::string answer;
    bool fromFallback = false;
    {
        SharedHold hold;
        if (byName && !INT_SlotLocked(byName->slot).empty()) {
            const std::string slot = INT_SlotLocked(byName->slot);
            traceLine(std::string("using cached runtime ") + byName->word + " key, len=" + std::to_string(slot.size()));
            return slot;
        }
        if (byPath && !INT_SlotLocked(byPath->slot).empty()) {
            const std::string slot = INT_SlotLocked(byPath->slot);
            traceLine(std::string("using cached service ") + byPath->word + " key, len=" + std::to_string(slot.size()));
            return slot;
        }
        std::string cached = INT_CacheGetLocked(name);
        if (cached.empty() && !k.empty())
            cached = INT_CacheGetLocked(path);
        if (!cached.empty()) {
            if (plausible(cached)) {
                traceLine("using runtime secret cache, len=" + std::to_string(cached.size()));
                return cached;
            }
            MCP_Log(kLogWarn, head + "ignoring invalid cached runtime secret.");
        }
        snapshot = g_snapshot;
        const int32_t doc = INT_ActiveLocked();
        if (doc > 0) {
            const std::string base = plain::Trim(MCPV_LoadSecret(doc, name, path));
            traceLine("base decode len=" + std::to_string(base.size()) +
                      ", crypted=" + std::to_string(MCPV_IsCryptedValue(base)));
            if (!base.empty() && !MCPV_IsCryptedValue(base) && plausible(base)) {
                answer = base;
            } else {
                const std::string raw = INT_LookupLocked(doc, name);
                traceLine("raw fallback len=" + std::to_string(raw.size()) +
                          ", crypted=" + std::to_string(MCPV_IsCryptedValue(raw)));
                fromFallback = !raw.empty();
                if (!raw.empty()) {
                    // The key store first, then the older scheme; each result must pass the shape checks.
                    answer = INT_Config_DecryptServiceValue(raw, name, path);
                    if (answer.empty()) {
                        int32_t ok = 0;
                        const std::string legacy = plain::Trim(MCPV_DecryptLegacyValue(path, raw, ok));
                        traceLine("direct fallback dec_ok=" + std::to_string(ok) +
                                  ", plain_len=" + std::to_string(legacy.size()));
                        if (ok && !legacy.empty() && !MCPV_IsCryptedValue(legacy) && plausible(legacy))
                            answer = legacy;
                    }
                }
            }
        } else if (trace) {
            MCP_Log(kLogWarn, head + "runtime doc missing");
        }
    }
    if (answer.empty())
        answer = INT_Config_AltEditorSecret(name, path);
    if (answer.empty())
        return std::string();
    const ProviderName* provider = byName ? byName : byPath;
    if (provider) {
        const std::string service = provider->slot == ProviderKeySlot::kOpenAI       ? "OPENAI"
                                    : provider->slot == ProviderKeySlot::kOpenRouter ? "OPENROUTER"
                                                                                     : "AGNES";
        const int32_t ok = MCPV_IsPlausibleServiceKey(answer, service);
        traceLine(std::string(provider->word) + " plaus=" + std::to_string(ok));
        if (!ok)
            return std::string();
        if (fromFallback)
            MCP_Log(kLogInfo,
                    std::string("Config: direct legacy fallback decode OK for ") + provider->word + "APIKey.");
    }
    {
        ExclusiveHold hold;
        if (snapshot > 0 && snapshot == g_snapshot)
            INT_SetLocked(snapshot, name, path, answer);
    }
    return answer;
}

bool INT_Config_ParseBoolWord(const std::wstring& text, bool defaultValue) {
    const std::wstring t = plain::Upper(plain::Trim(text));
    if (t.empty())
        return defaultValue;
    if (t == L"1" || t == L"TRUE" || t == L"YES" || t == L"ON")
        return true;
    if (t == L"0" || t == L"FALSE" || t == L"NO" || t == L"OFF")
        return false;
    return INT_LeadingDouble(t) != 0.0;
}

bool INT_Config_IsValidHostName(const std::string& text) {
    const std::string t = plain::Trim(text);
    if (t.empty() || t.size() > 128)
        return false;
    for (char c : t) {
        const bool ok =
            c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!ok)
            return false;
    }
    return true;
}

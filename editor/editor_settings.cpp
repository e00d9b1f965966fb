// Settings load and apply (main thread only). The credentials live in memory from the first load to the end of
// the run; the server settings live only in the dialog's controls.
#include "editor/editor_settings.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "config/credentials.h"
#include "config/hmac_base64.h"
#include "config/key_plausibility.h"
#include "config/key_store.h"
#include "config/key_store_internal.h"
#include "config/legacy_values.h"
#include "config/secret_lookup.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "editor/editor_aliases.h"
#include "editor/editor_catalog.h"
#include "editor/editor_categories.h"
#include "editor/editor_config.h"
#include "editor/editor_cred_fields.h"
#include "editor/editor_diag.h"
#include "editor/editor_dialog.h"
#include "json/json.h"

namespace {

constexpr int32_t kSaveProgressEvery = 25;
constexpr int32_t kFieldMaxChars = 4096;  // longest text read from an edit control
constexpr char kDefaultImageModel[] = "gpt-image-1";

// The secrets of the first group, in the order the load reads and the apply writes them.
constexpr const char* kSecretsA[] = {
    "SerperAPIKey",     "OpenAIAPIKey",        "KrakenAPIKey", "KrakenAPISecret",  "BinanceAPIKey",
    "BinanceAPISecret", "OKXAPIKey",           "OKXAPISecret", "OKXAPIPassphrase", "KuCoinAPIKey",
    "KuCoinAPISecret",  "KuCoinAPIPassphrase", "BitgetAPIKey", "BitgetAPISecret",  "BitgetAPIPassphrase"};
constexpr const char* kSecretsB[] = {"ByBitAPIKey",          "ByBitAPISecret",     "PolygonAPIKey",
                                     "BitpandaAPIKey",       "AlphaVantageAPIKey", "CryptoCompareAPIKey",
                                     "CoinGeckoAPIKey",      "IGAPIKey",           "IGUsername",
                                     "IGPassword",           "AmazonSPClientId",   "AmazonSPClientSecret",
                                     "AmazonSPRefreshToken", "OpenRouterAPIKey"};
// Emptied by the Reset command (the IB gateway's token and account among them).
constexpr const char* kResetEmpty[] = {
    "SerperAPIKey",     "OpenAIAPIKey",        "KrakenAPIKey",        "KrakenAPISecret",      "BinanceAPIKey",
    "BinanceAPISecret", "OKXAPIKey",           "OKXAPISecret",        "OKXAPIPassphrase",     "KuCoinAPIKey",
    "KuCoinAPISecret",  "KuCoinAPIPassphrase", "BitgetAPIKey",        "BitgetAPISecret",      "BitgetAPIPassphrase",
    "IBSessionToken",   "IBDefaultAccountID",  "ByBitAPIKey",         "ByBitAPISecret",       "PolygonAPIKey",
    "BitpandaAPIKey",   "AlphaVantageAPIKey",  "CryptoCompareAPIKey", "CoinGeckoAPIKey",      "IGAPIKey",
    "IGUsername",       "IGPassword",          "AmazonSPClientId",    "AmazonSPClientSecret", "AmazonSPRefreshToken",
    "OpenRouterAPIKey"};
constexpr const char* kOAuthServices[] = {"M365_Primary_", "Teams_Primary_"};
constexpr const char* kOAuthSecrets[] = {"ClientId", "ClientSecret", "RefreshToken"};
constexpr const wchar_t* kLogLevels[] = {L"0 - Errors", L"1 - Warnings", L"2 - Info", L"3 - Debug"};
constexpr const wchar_t* kRegistrationModes[] = {L"0 - Dynamic", L"1 - Static", L"2 - Strict"};

int32_t g_protectBinding = 1;
EditorSettingParts g_parts;

struct CatalogueDefault {
    std::string name;  // resolved and upper-cased
    int32_t state;
    bool direct;
};
std::vector<CatalogueDefault> g_catalogueDefaults;
bool g_catalogueDefaultsBuilt = false;

std::wstring W(const std::string& s) {
    return HTP_Utf8ToWide(s);
}

std::string U(const std::wstring& s) {
    return HTP_WideToUtf8(s);
}

// --- reading

void INT_LoadSecret(int32_t doc, const char* key) {
    UI_Cred_Set(key, UI_ConfigKeyLoadPlain(doc, key, key));
}

void INT_LoadPlain(int32_t doc, const std::string& key, const char* fallback) {
    std::string value = plain::Trim(U(W_JSON_GetStringByPath(doc, W(key))));
    if (value.empty() && fallback != nullptr) {
        value = fallback;
    }
    UI_Cred_Set(key, value);
}

std::string INT_ShapeLine(const std::string& key) {
    const std::string v = UI_Cred_Get(key);
    return "len=" + std::to_string(plain::Trim(v).size()) + ", shape=" + Diag_KeyShape(v);
}

// The five fields of one service empty, the tenant "common".
void INT_ResetOAuthFields(const std::string& prefix) {
    for (const char* f : {"ClientId", "ClientSecret", "RefreshToken", "UserEmail"}) {
        UI_Cred_Set(prefix + f, "");
    }
    UI_Cred_Set(prefix + "TenantId", "common");
}

void INT_LoadOAuth(int32_t doc, const std::string& prefix) {
    for (const char* s : kOAuthSecrets) {
        INT_LoadSecret(doc, (prefix + s).c_str());
    }
    INT_LoadPlain(doc, prefix + "TenantId", "common");
    INT_LoadPlain(doc, prefix + "UserEmail", nullptr);
}

std::wstring INT_NumberText(int32_t doc, const wchar_t* key, const wchar_t* fallback) {
    std::wstring text = plain::Trim(W_JSON_GetNumberByPath(doc, key));
    if (text.empty() && fallback != nullptr) {
        text = fallback;
    }
    return text;
}

std::wstring INT_Field(HWND hDlg, int32_t id) {
    wchar_t buffer[kFieldMaxChars] = {};
    if (hDlg != nullptr) {
        GetDlgItemTextW(hDlg, id, buffer, kFieldMaxChars);
    }
    return buffer;
}

// --- writing: each returns false at the first failing setter

bool INT_FailWrite(const std::string& key) {
    MCP_Log(kLogError, "ApplyChangesToDoc: writing '" + key + "' failed: " + W_JSON_GetLastErrorTextUtf8());
    return false;
}

bool INT_WriteSecret(int32_t doc, const std::string& key) {
    bool ok = true;
    const std::string stored = UI_ConfigKeyStoreValue(key, UI_Cred_Get(key), ok);
    if (!ok) {
        INT_JSON_SetError("ApplyChangesToDoc", "the secret '" + key + "' could not be protected", kJsonErrInternal);
        return INT_FailWrite(key);
    }
    return W_JSON_SetStringByPath(doc, W(key), W(stored)) == 0 || INT_FailWrite(key);
}

bool INT_WriteSecrets(int32_t doc, const char* const* keys, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!INT_WriteSecret(doc, keys[i])) {
            return false;
        }
    }
    return true;
}

bool INT_WritePlain(int32_t doc, const std::string& key) {
    return W_JSON_SetStringByPath(doc, W(key), W(plain::Trim(UI_Cred_Get(key)))) == 0 || INT_FailWrite(key);
}

bool INT_WriteNumber(int32_t doc, const char* key, double value) {
    return W_JSON_ObjectSetNumberByPath(doc, W(key), value) == 0 || INT_FailWrite(key);
}

bool INT_WriteBool(int32_t doc, const char* key, bool value) {
    return W_JSON_SetBooleanByPath(doc, W(key), value ? 1 : 0) == 0 || INT_FailWrite(key);
}

bool INT_WriteOAuth(int32_t doc, const std::string& prefix) {
    for (const char* s : kOAuthSecrets) {
        if (!INT_WriteSecret(doc, prefix + s)) {
            return false;
        }
    }
    return INT_WritePlain(doc, prefix + "TenantId") && INT_WritePlain(doc, prefix + "UserEmail");
}

double INT_FieldNumber(HWND hDlg, int32_t id, double low, double high) {
    return std::clamp(UI_NumericValue(INT_Field(hDlg, id)), low, high);
}

bool INT_WriteServerSettings(HWND hDlg, int32_t doc) {
    constexpr double kNoLimit = 1e300;
    return INT_WriteBool(doc, "local_only", hDlg != nullptr && IsDlgButtonChecked(hDlg, kEdLocalOnly) == BST_CHECKED) &&
           INT_WriteNumber(doc, "log_level", UI_GetLogLevel(hDlg)) &&
           INT_WriteNumber(doc, "port", INT_FieldNumber(hDlg, kEdPort, 1, 65535)) &&
           INT_WriteNumber(doc, "session_timeout_sec", INT_FieldNumber(hDlg, kEdSession, 0, kNoLimit)) &&
           INT_WriteNumber(doc, "IQTimeout", INT_FieldNumber(hDlg, kEdIqTimeout, 0, kNoLimit)) &&
           INT_WriteNumber(doc, "IQAsyncMaxRuntimeSec", INT_FieldNumber(hDlg, kEdIqMax, 60, 86400)) &&
           INT_WriteNumber(doc, "tool_registration_mode", UI_GetRegistrationMode(hDlg));
}

void INT_SaveProgress(HWND hDlg, int32_t done, int32_t count) {
    UI_SetStatus(hDlg, L"Saving tools: " + std::to_wstring(done) + L"/" + std::to_wstring(count));
    UI_PumpStep(hDlg);
}

// "featureFlags" holds afterwards exactly the tools whose state differs from their catalogue default.
bool INT_RebuildFeatureFlags(HWND hDlg, int32_t doc) {
    const int32_t n = Tool_TableUpperBound();
    INT_SaveProgress(hDlg, 0, n);
    std::set<std::string> handled;
    for (int32_t i = 1; i <= n; ++i) {
        const std::string t = plain::Trim(Tool_Name(i));
        std::string r = Tool_ResolveAlias(t);
        if (r.empty()) {
            r = t;
        }
        const bool fresh = handled.insert(plain::Upper(r)).second;
        if (fresh && !Tool_IsEditorHidden(r)) {
            const int32_t s = ToolState_Normalize(Tool_State(i));
            bool found = false;
            const int32_t dflt = UI_CatalogueDefaultState(r, found);
            if ((!found || dflt != s) &&
                W_JSON_SetStringByPath(doc, L"featureFlags." + W(r), std::to_wstring(s)) != 0) {
                return INT_FailWrite("featureFlags." + r);
            }
        }
        if (i % kSaveProgressEvery == 0 || i == n) {
            INT_SaveProgress(hDlg, i, n);
        }
    }
    return true;
}

void INT_FillCombo(HWND hDlg, int32_t id, const wchar_t* const* items, size_t count, int32_t selected) {
    HWND box = hDlg != nullptr ? GetDlgItem(hDlg, id) : nullptr;
    if (box == nullptr) {
        return;
    }
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < count; ++i) {
        SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
    }
    SendMessageW(box, CB_SETCURSEL, selected, 0);
}

void INT_Select(HWND hDlg, int32_t id, int32_t position, int32_t high) {
    if (hDlg != nullptr) {
        SendDlgItemMessageW(hDlg, id, CB_SETCURSEL, std::clamp(position, 0, high), 0);
    }
}

int32_t INT_Selected(HWND hDlg, int32_t id, int32_t none) {
    const LRESULT at = hDlg != nullptr ? SendDlgItemMessageW(hDlg, id, CB_GETCURSEL, 0, 0) : CB_ERR;
    return at == CB_ERR || at < 0 ? none : static_cast<int32_t>(at);
}

void INT_BuildCatalogueDefaults() {
    g_catalogueDefaultsBuilt = true;
    for (int32_t n = 1; n <= Tool_CatalogCount(); ++n) {
        const std::string e = Tool_CatalogEntry(n);
        if (plain::Trim(e).empty()) {
            continue;
        }
        const size_t eq = e.find('=');
        const std::string k = plain::Trim(eq == std::string::npos ? e : e.substr(0, eq));
        const std::string v = eq == std::string::npos ? "0" : e.substr(eq + 1);
        const std::string c = plain::Upper(plain::Trim(Tool_ResolveAlias(k)));
        if (c.empty()) {
            continue;
        }
        const bool direct = c == plain::Upper(k);
        const int32_t state = ToolState_Normalize(UI_RoundHalfEven(UI_NumericValue(W(plain::Trim(v)))));
        auto at = std::find_if(g_catalogueDefaults.begin(), g_catalogueDefaults.end(),
                               [&](const CatalogueDefault& d) { return d.name == c; });
        if (at == g_catalogueDefaults.end()) {
            g_catalogueDefaults.push_back({c, state, direct});
        } else if (direct || !at->direct) {
            at->state = state;
            at->direct = at->direct || direct;
        }
    }
}

}  // namespace

std::string UI_Cred_Get(const std::string& key) {
    return UI_CredText(key);
}

void UI_Cred_Set(const std::string& key, const std::string& value) {
    UI_SetCredText(key, value);
}

void UI_ResetCredentialDefaults() {
    for (const char* key : kResetEmpty) {
        UI_Cred_Set(key, "");
    }
    UI_Cred_Set("IBGatewayHost", "localhost");
    UI_Cred_Set("IBGatewayPort", "5000");
    UI_Cred_Set("OpenAIImageToolEnabled", "0");
    UI_Cred_Set("OpenAIImageModel", kDefaultImageModel);
    UI_SetProtectKeysMachineBinding(1);
}

void UI_M365_ResetFields() {
    INT_ResetOAuthFields(kOAuthServices[0]);
}

void UI_Teams_ResetFields() {
    INT_ResetOAuthFields(kOAuthServices[1]);
}

int32_t UI_GetProtectKeysMachineBinding() {
    return g_protectBinding;
}

void UI_SetProtectKeysMachineBinding(int32_t binding) {
    g_protectBinding = binding != 0 ? 1 : 0;
    MCP_KeyStore_SetMachineBinding(g_protectBinding);
}

std::wstring UI_ProtectionLabel(int32_t binding) {
    return binding != 0 ? L"Machine-bound: encrypted by Windows for this computer"
                        : L"Portable: obfuscation only, readable on any computer (not encryption)";
}

void UI_SetSettingParts(const EditorSettingParts& parts) {
    g_parts = parts;
}

void UI_ResetSettingParts() {
    if (g_parts.resetSftp != nullptr) {
        g_parts.resetSftp();
    }
}

std::string UI_ConfigKeyLoadPlain(int32_t doc, const std::string& key, const std::string& secret) {
    const std::string value = MCPV_LoadSecret(doc, key, secret);
    const std::string upper = plain::Upper(key);
    if (upper == "OPENAIAPIKEY" || upper == "OPENROUTERAPIKEY" || upper == "KRAKENAPIKEY" ||
        upper == "KRAKENAPISECRET") {
        Diag_Log("UI_ConfigKeyLoadPlain[" + key + "]: out_len=" + std::to_string(plain::Trim(value).size()) +
                 ", out_shape=" + Diag_KeyShape(value));
    }
    return value;
}

// Deciphering tries the key store first and the older scheme second; a text that neither yields plausibly is
// kept exactly as stored, so a save never turns an unreadable secret into a wrong one.
std::string UI_ConfigKeyStoreValue(const std::string& secret, const std::string& value, bool& ok) {
    ok = true;
    const std::string v = plain::Trim(value);
    if (v.empty()) {
        return std::string();
    }
    std::string d = v;
    if (MCP_KeyStore_IsCryptedValue(v)) {
        int32_t legacyOk = 0;
        if (!MCP_KeyStore_ConfigValueToPlain(secret, v, d)) {
            d = MCPV_DecryptLegacyValue(secret, v, legacyOk);
            if (legacyOk == 0 || !INT_KeyStore_IsPlausibleText(d) ||
                MCPV_IsPlausibleKeyForPath(plain::Trim(d), secret, secret) == 0) {
                return v;
            }
        }
        d = plain::Trim(d);
        if (d.empty()) {
            return v;
        }
    }
    std::string stored;
    if (g_protectBinding != 0) {
        stored = MCP_KeyStore_PlainToConfigValue(secret, d);
    } else {
        std::string cipher;
        if (INT_KeyStore_EncryptWithStrategy(d, secret, kKeyBindMobile, cipher)) {
            const std::string base64 = UTL_Base64Encode(cipher);
            stored = base64.empty() ? std::string() : "crypted-" + base64;
        }
    }
    if (stored.empty()) {
        MCP_Log(kLogError, "UI_ConfigKeyStoreValue: the value of '" + secret + "' could not be protected");
        ok = false;
    }
    return stored;
}

void UI_FillRegistrationModeCombo(HWND hDlg) {
    INT_FillCombo(hDlg, kEdRegMode, kRegistrationModes, std::size(kRegistrationModes), 0);
}

void UI_SelectRegistrationMode(HWND hDlg, int32_t mode) {
    INT_Select(hDlg, kEdRegMode, mode, 2);
}

int32_t UI_GetRegistrationMode(HWND hDlg) {
    return std::clamp(INT_Selected(hDlg, kEdRegMode, 0), 0, 2);
}

void UI_FillLogLevelCombo(HWND hDlg) {
    INT_FillCombo(hDlg, kEdLogLevel, kLogLevels, std::size(kLogLevels), 2);
}

void UI_SelectLogLevel(HWND hDlg, int32_t level) {
    INT_Select(hDlg, kEdLogLevel, level, 3);
}

int32_t UI_GetLogLevel(HWND hDlg) {
    return std::clamp(INT_Selected(hDlg, kEdLogLevel, 2), 0, 3);
}

int32_t UI_CatalogueDefaultState(const std::string& name, bool& found) {
    if (!g_catalogueDefaultsBuilt) {
        INT_BuildCatalogueDefaults();
    }
    found = false;
    const std::string c = plain::Upper(plain::Trim(Tool_ResolveAlias(name)));
    if (c.empty()) {
        return 0;
    }
    for (const CatalogueDefault& d : g_catalogueDefaults) {
        if (d.name == c) {
            found = true;
            return d.state;
        }
    }
    return 0;
}

void UI_LoadSettings(HWND hDlg, int32_t doc) {
    UI_FillRegistrationModeCombo(hDlg);
    UI_FillLogLevelCombo(hDlg);
    INT_LoadSecret(doc, "SerperAPIKey");
    INT_LoadSecret(doc, "OpenAIAPIKey");
    Diag_Log("UI_LoadSettings: OpenAI " + INT_ShapeLine("OpenAIAPIKey"));
    UI_Cred_Set("OpenAIImageToolEnabled", W_JSON_GetBooleanByPath(doc, L"OpenAIImageToolEnabled") != 0 ? "1" : "0");
    INT_LoadPlain(doc, "OpenAIImageModel", kDefaultImageModel);
    for (size_t i = 2; i < std::size(kSecretsA); ++i) {  // Serper and OpenAI are read above
        INT_LoadSecret(doc, kSecretsA[i]);
    }
    Diag_Log("UI_LoadSettings: Kraken key " + INT_ShapeLine("KrakenAPIKey") + "; secret " +
             INT_ShapeLine("KrakenAPISecret"));
    INT_LoadPlain(doc, "IBGatewayHost", "localhost");
    INT_LoadPlain(doc, "IBGatewayPort", "5000");
    INT_LoadSecret(doc, "IBSessionToken");
    INT_LoadPlain(doc, "IBDefaultAccountID", nullptr);
    for (const char* key : kSecretsB) {
        INT_LoadSecret(doc, key);
    }
    Diag_Log("UI_LoadSettings: OpenRouter " + INT_ShapeLine("OpenRouterAPIKey"));
    UI_SetProtectKeysMachineBinding(
        INT_Config_ParseBoolWord(W_JSON_GetValueAsString(doc, L"ProtectKeysMachineBinding"), true) ? 1 : 0);
    if (g_parts.loadSftp != nullptr) {
        g_parts.loadSftp(doc);
    }
    if (g_parts.loadMail != nullptr) {
        g_parts.loadMail(doc);
    }
    UI_M365_ResetFields();
    INT_LoadOAuth(doc, kOAuthServices[0]);
    UI_Teams_ResetFields();
    INT_LoadOAuth(doc, kOAuthServices[1]);
    if (hDlg == nullptr) {
        return;
    }
    CheckDlgButton(hDlg, kEdLocalOnly, W_JSON_GetBooleanByPath(doc, L"local_only") != 0 ? BST_CHECKED : BST_UNCHECKED);
    UI_SelectLogLevel(hDlg, UI_RoundHalfEven(UI_NumericValue(W_JSON_GetNumberByPath(doc, L"log_level"))));
    SetDlgItemTextW(hDlg, kEdPort, INT_NumberText(doc, L"port", nullptr).c_str());
    SetDlgItemTextW(hDlg, kEdSession, INT_NumberText(doc, L"session_timeout_sec", nullptr).c_str());
    SetDlgItemTextW(hDlg, kEdIqTimeout, INT_NumberText(doc, L"IQTimeout", L"90").c_str());
    SetDlgItemTextW(hDlg, kEdIqMax, INT_NumberText(doc, L"IQAsyncMaxRuntimeSec", L"360").c_str());
    int32_t mode = UI_RoundHalfEven(UI_NumericValue(W_JSON_GetValueAsString(doc, L"tool_registration_mode")));
    UI_SelectRegistrationMode(hDlg, mode < 0 || mode > 2 ? 0 : mode);
    SetDlgItemTextW(hDlg, kEdCategories, W(Cat_BuildCsv(doc)).c_str());
}

int32_t ApplyChangesToDoc(HWND hDlg, int32_t doc) {
    if (!CFG_ResetFeatureFlags(doc)) {
        MCP_Log(kLogError, "ApplyChangesToDoc: featureFlags could not be emptied");
        return 0;
    }
    std::string model = plain::Trim(UI_Cred_Get("OpenAIImageModel"));
    if (model.empty()) {
        model = kDefaultImageModel;
    }
    const bool ok = INT_WriteSecrets(doc, kSecretsA, std::size(kSecretsA)) && INT_WritePlain(doc, "IBGatewayHost") &&
                    INT_WritePlain(doc, "IBGatewayPort") && INT_WriteSecret(doc, "IBSessionToken") &&
                    INT_WritePlain(doc, "IBDefaultAccountID") &&
                    INT_WriteSecrets(doc, kSecretsB, std::size(kSecretsB)) &&
                    (g_parts.applyMail == nullptr || g_parts.applyMail(doc) != 0) &&
                    INT_WriteOAuth(doc, kOAuthServices[0]) && INT_WriteOAuth(doc, kOAuthServices[1]) &&
                    INT_WriteBool(doc, "ProtectKeysMachineBinding", g_protectBinding != 0);
    if (!ok) {
        return 0;
    }
    if (g_parts.applySftp != nullptr) {
        g_parts.applySftp(doc);
    }
    if (!INT_WriteBool(doc, "OpenAIImageToolEnabled", UI_Cred_Get("OpenAIImageToolEnabled") == "1") ||
        W_JSON_SetStringByPath(doc, L"OpenAIImageModel", W(model)) != 0 || !INT_WriteServerSettings(hDlg, doc)) {
        return 0;
    }
    Cat_ApplyCsv(doc, U(INT_Field(hDlg, kEdCategories)));
    return INT_RebuildFeatureFlags(hDlg, doc) ? 1 : 0;
}

// Start-up load of the configuration: reads "mcp_config.json" into MCP_ConfigDoc (or creates it from the
// default document), and turns its settings into the runtime settings below. Settings that belong to the modules
// above the configuration (the tool registry, the AI clients, the mail clients) are handed to them through the
// appliers installed before the load (ConfigAppliers), each at its fixed place in the order of application.
//
// Runs once, on the main thread, before any listener or worker exists; it takes no lock. The runtime settings
// are atomics because settings windows may change them later while other threads read them; the web search
// key, a text, is guarded by g_webKeyLock.
#include "config/config_loader.h"

#include <windows.h>

#include <mutex>
#include <type_traits>

#include "config/atomic_file.h"
#include "config/config_file.h"
#include "config/config_internal.h"
#include "config/config_repair.h"
#include "config/config_verify.h"
#include "config/credentials.h"
#include "config/default_config.h"
#include "config/endpoint_settings.h"
#include "config/hmac_base64.h"
#include "config/key_plausibility.h"
#include "config/key_store.h"
#include "config/legacy_values.h"
#include "core/plain_text.h"
#include "config/secret_lookup.h"
#include "config/text_utils.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "core/log.h"

std::atomic<int32_t> MCP_ServerPort{5555};
std::atomic<int32_t> MCP_LocalOnly{1};
std::atomic<int32_t> MCP_SessionTimeoutSec{300};
std::atomic<int32_t> MCP_IQTimeoutSec{25};
std::atomic<int32_t> MCP_IQAsyncMaxRuntimeSec{360};
std::atomic<int32_t> MCP_GuiShowClock{1};
std::atomic<int32_t> MCP_GuiClock24h{1};
std::atomic<int32_t> MCP_GuiClockShowSeconds{1};
std::atomic<int32_t> MCP_GuiShowUtc{0};
std::atomic<int32_t> MCP_ResultRoutesAllowCommandFileSinks{0};
std::atomic<int32_t> MCP_WebSearchEnabled{0};

namespace {

constexpr wchar_t kConfigName[] = L"mcp_config.json";

std::mutex g_webKeyLock;  // guards g_webSearchKey
std::wstring g_webSearchKey;

ConfigAppliers g_appliers;  // set at start-up before the load; read only by the load (main thread)

// Whether a save of the running load has already kept the file as it was found. Main thread only, inside
// MCP_Config_LoadOrCreate.
bool g_loadBackupKept = false;

void INT_Log(int32_t level, const std::wstring& text) {
    MCP_Log(level, text);
}

void INT_Log(int32_t level, const std::string& text) {
    MCP_Config_Log(level, text);
}

void INT_Call(void (*applier)()) {
    if (applier != nullptr)
        applier();
}

template <typename Arg>
void INT_Call(void (*applier)(Arg), const std::remove_reference_t<Arg>& value) {
    if (applier != nullptr)
        applier(value);
}

// Save of the loaded document to the configuration path; 0 on success. Nothing is written (and 0 is returned) when
// the path is blank. The first save of a load keeps the file as the user left it in ".bak"; the later saves of the
// same load leave that backup alone, or it would only hold the load's own intermediate state.
int32_t INT_SaveLoaded() {
    if (plain::Trim(MCP_ConfigFilePath).empty())
        return 0;
    const int32_t keep = g_loadBackupKept ? 0 : 1;
    g_loadBackupKept = true;
    return MCP_ConfigIO_SaveToFile(MCP_ConfigDoc, MCP_ConfigFilePath, kConfigName, 1, 2, keep);
}

int32_t INT_Clamp(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

int64_t INT_FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info))
        return 0;
    return (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

void INT_ApplyTimeouts(int32_t doc) {
    const int32_t iq = INT_Clamp(UTL_JsonGetLongByPath(doc, L"IQTimeout", 25), 5, 60);
    MCP_IQTimeoutSec = iq;
    INT_Log(kLogInfo, L"Config: IQTimeout = " + std::to_wstring(iq) + L" seconds");
    const int32_t runtime = INT_Clamp(UTL_JsonGetLongByPath(doc, L"IQAsyncMaxRuntimeSec", 360), 60, 86400);
    MCP_IQAsyncMaxRuntimeSec = runtime;
    INT_Log(kLogInfo, L"Config: IQAsyncMaxRuntimeSec = " + std::to_wstring(runtime) + L" seconds");
}

void INT_ApplyRegistrationMode(int32_t doc) {
    const int32_t stored = UTL_JsonGetLongByPath(doc, L"tool_registration_mode", 1);
    const int32_t mode = (stored == 1 || stored == 2) ? 1 : 0;
    INT_Call(g_appliers.setShortRegistration, mode);
    W_JSON_ObjectSetNumberByPath(doc, L"tool_registration_mode", mode);
    if (mode != stored && INT_SaveLoaded() != 0) {
        INT_Log(kLogWarn, L"Config: Failed to persist normalized tool_registration_mode.");
    }
}

// The key of the web search service. It is kept for the search requests alone and never made a default
// credential of the HTTP client, which would send it to every host called without a key of its own.
void INT_ApplyWebSearchKey(int32_t doc) {
    std::string k = MCP_Config_ReadSecret(doc, "SerperAPIKey");
    if (MCPV_IsCryptedValue(k)) {
        INT_Log(kLogWarn, L"Config: SerperAPIKey is encrypted but could not be decrypted on this machine.");
        k.clear();
    }
    MCP_Config_SetWebSearchKey(HTP_Utf8ToWide(k));
    if (k.empty()) {
        MCP_WebSearchEnabled = 0;
        INT_Log(kLogInfo, L"Config: SerperAPIKey missing/empty. WebTools::Search disabled.");
    } else {
        MCP_WebSearchEnabled = 1;
        INT_Log(kLogInfo, L"Config: Serper API key loaded. WebTools::Search enabled.");
    }
}

struct ProviderKeyRow {
    const char* key;
    const char* service;
    const char* repairTag;
    const char* logName;
    ProviderKeySlot slot;
    bool loadLengthLine;
    void (*ConfigAppliers::*moduleSetter)(const std::string& key);  // nullptr: the key has no client of its own
};

const ProviderKeyRow kProviderRows[] = {
    {"OpenAIAPIKey", "OPENAI", "OpenAI", "OpenAI API key", ProviderKeySlot::kOpenAI, true,
     &ConfigAppliers::setOpenAIKey},
    {"OpenRouterAPIKey", "OPENROUTER", "OpenRouter", "OpenRouter API key", ProviderKeySlot::kOpenRouter, false,
     &ConfigAppliers::setOpenRouterKey},
    {"AgnesAPIKey", "AGNES", "Agnes-AI", "Agnes-AI API key", ProviderKeySlot::kAgnes, false, nullptr},
};

// An AI provider key: loaded, judged, recovered from a fallback copy when unusable (the recovered key is
// written back in protected form, never in plain text), put into its provider-key slot and handed to its client
// module (an empty key too, so that a key removed from the file is gone from the module).
void INT_ApplyProviderKey(int32_t doc, const ProviderKeyRow& row) {
    const std::string key = row.key;
    const std::string raw = MCP_Config_ReadText(doc, key);
    INT_Log(kLogInfo, "Config: " + key + " raw len=" + std::to_string(raw.size()) +
                          ", crypted=" + (raw.rfind("crypted-", 0) == 0 ? "1" : "0"));
    std::string k = plain::Trim(LoadRuntimeKeyPlain(key, key));
    if (row.loadLengthLine)
        INT_Log(kLogDebug, "Config: " + key + " load result len=" + std::to_string(k.size()));
    INT_Log(kLogInfo, k.empty() ? "Config: " + key + " decoded len=0"
                                : "Config: " + key + " decoded shape " + INT_ConfigVerify_KeyShape(k));
    if (MCPV_IsCryptedValue(k)) {
        INT_Log(kLogWarn, "Config: " + key + " is encrypted but could not be decrypted on this machine.");
        k.clear();
    }
    if (!k.empty() && !MCPV_IsPlausibleServiceKey(k, row.service)) {
        INT_Log(kLogWarn, "Config: " + key + " decoded but failed plausibility checks. Attempting fallback recovery.");
        k.clear();
    }
    if (k.empty()) {
        std::wstring source;
        const std::string recovered = plain::Trim(ConfigRepair(MCP_ConfigFilePath, key, key, row.service, source));
        if (!recovered.empty()) {
            k = recovered;
            const std::string stored = MCPV_MigrateLegacyValue(key, recovered, 1);
            if (MCPV_IsCryptedValue(stored)) {  // never persisted in plain text
                W_JSON_SetStringByPath(doc, HTP_Utf8ToWide(key), HTP_Utf8ToWide(stored));
                INT_SaveLoaded();
                INT_Log(kLogInfo, L"ConfigRepair[" + HTP_Utf8ToWide(row.repairTag) + L"]: recovered key from " +
                                      source + L" and persisted to active config.");
            }
        }
    }
    MCP_Config_SetProviderKey(row.slot, k);
    if (row.moduleSetter != nullptr)
        INT_Call(g_appliers.*row.moduleSetter, k);
    if (!k.empty()) {
        INT_Log(kLogInfo, "Config: " + std::string(row.logName) + " loaded. shape " + INT_ConfigVerify_KeyShape(k));
    } else {
        INT_Log(kLogWarn,
                "Config: " + std::string(row.logName) + " not loaded (empty after decode/plausibility/recovery).");
    }
}

// A provider key without recovery: deciphered, handed to its module even when empty, and logged by name.
void INT_ApplySimpleProviderKey(int32_t doc,
                                const char* key,
                                const char* name,
                                void (*moduleSetter)(const std::string&)) {
    std::string k = MCP_Config_ReadSecret(doc, key);
    if (MCPV_IsCryptedValue(k)) {
        INT_Log(kLogWarn, "Config: " + std::string(key) + " is encrypted but could not be decrypted on this machine.");
        k.clear();
    }
    INT_Call(moduleSetter, k);
    INT_Log(kLogInfo, "Config: " + std::string(name) + (k.empty() ? " API key missing/empty." : " API key loaded."));
}

// Brings the loaded document into running state, in a fixed order; repairs of the document are saved at once.
void INT_Config_ApplyLoadedDocument() {
    const int32_t doc = MCP_ConfigDoc;
    INT_Call(g_appliers.resetToolTables);
    const int32_t port = INT_CfgLeadingNumber(W_JSON_GetValueAsString(doc, L"port"));
    MCP_ServerPort = port == 0 ? 5555 : port;
    MCP_LocalOnly = W_JSON_GetBooleanByPath(doc, L"local_only") ? 1 : 0;
    MCP_Endpoint_LoadSettings(doc);

    MCP_GuiShowClock = UTL_JsonGetLongByPath(doc, L"gui.show_clock", 1) != 0 ? 1 : 0;
    MCP_GuiClock24h = UTL_JsonGetLongByPath(doc, L"gui.clock_24h", 1) != 0 ? 1 : 0;
    MCP_GuiClockShowSeconds = UTL_JsonGetLongByPath(doc, L"gui.clock_show_seconds", 1) != 0 ? 1 : 0;
    MCP_GuiShowUtc = UTL_JsonGetLongByPath(doc, L"gui.show_utc", 0) != 0 ? 1 : 0;
    MCP_ResultRoutesAllowCommandFileSinks =
        UTL_JsonGetBoolByPath(doc, L"result_routes_allow_command_and_file_sinks", 0) != 0 ? 1 : 0;

    int32_t level = INT_CfgLeadingNumber(W_JSON_GetValueAsString(doc, L"log_level"));
    if (level > 2)
        level = 2;
    if (level == 1 || level == 2)
        MCP_SetLogLevel(level);

    MCP_SessionTimeoutSec = UTL_JsonGetLongByPath(doc, L"session_timeout_sec", 300);
    INT_ApplyRegistrationMode(doc);
    INT_Call(g_appliers.loadRegistrationCategories, doc);

    if (W_JSON_ObjectRemoveKey(doc, L"featureFlags.zol_server_assistant") == 0)
        INT_SaveLoaded();

    if (!INT_Config_HasEssentialMarks(doc)) {
        INT_Config_MarkEssentialTools(doc);
        INT_SaveLoaded();
        INT_Log(kLogInfo, L"Config: Added default essential (+4) flags to featureFlags.");
    }
    INT_ApplyTimeouts(doc);
    INT_ApplyWebSearchKey(doc);
    INT_ApplyProviderKey(doc, kProviderRows[0]);
    INT_Call(g_appliers.applyOpenAISettings, doc);
    MCP_KeyStore_SetMachineBinding(UTL_JsonGetBoolByPath(doc, L"ProtectKeysMachineBinding", 1));
    INT_Call(g_appliers.applyMailAccounts, doc);
    INT_ApplySimpleProviderKey(doc, "AnthropicAPIKey", "Anthropic", g_appliers.setAnthropicKey);
    INT_ApplySimpleProviderKey(doc, "GoogleAPIKey", "Google", g_appliers.setGoogleKey);
    INT_ApplySimpleProviderKey(doc, "DeepSeekAPIKey", "DeepSeek", g_appliers.setDeepSeekKey);
    INT_ApplyProviderKey(doc, kProviderRows[1]);
    INT_ApplyProviderKey(doc, kProviderRows[2]);
    INT_ApplySimpleProviderKey(doc, "GrokAPIKey", "Grok", g_appliers.setGrokKey);
}

// Built-in defaults for a configuration file that was just created; the new document is not read.
void INT_Config_ApplyFactoryDefaults() {
    INT_Call(g_appliers.resetToolTables);
    MCP_ServerPort = 5555;
    MCP_LocalOnly = 1;
    MCP_SessionTimeoutSec = 300;
    MCP_IQTimeoutSec = 25;
    MCP_IQAsyncMaxRuntimeSec = 360;
    MCP_GuiShowClock = 1;
    MCP_GuiClock24h = 1;
    MCP_GuiClockShowSeconds = 1;
    MCP_GuiShowUtc = 0;
    MCP_ResultRoutesAllowCommandFileSinks = 0;
    INT_Call(g_appliers.setShortRegistration, 1);
    MCP_Config_SetWebSearchKey(L"");
    MCP_WebSearchEnabled = 0;
    MCP_Config_ClearProviderKeys();
    INT_Endpoint_SetDefaults();
    MCP_Endpoint_ApplyLMStudioSettings();
    INT_Call(g_appliers.resetOpenAI);
    MCP_KeyStore_SetMachineBinding(1);
}

// Creates the default document after the file was found missing, empty or corrupt. The file is written only
// when writing cannot destroy anything (mayWrite false: a corrupt file could not be moved aside).
int32_t INT_CreateDefault(const std::wstring& configPath, bool mayWrite) {
    MCP_ConfigDoc = MCP_Config_BuildDefaultDocument();
    if (MCP_ConfigDoc <= 0) {
        INT_Log(kLogError, L"CRITICAL: Failed to create default config in memory.");
        return 0;
    }
    if (!mayWrite) {
        INT_Log(kLogError, L"Config: Corrupt config could not be moved aside; running on defaults in memory.");
    } else if (MCP_ConfigIO_SaveToFile(MCP_ConfigDoc, configPath, kConfigName, 1, 2, 1) == 0) {
        INT_Log(kLogInfo, L"Default config saved successfully.");
    } else {
        INT_Log(kLogError, L"Failed to save default config file.");
    }
    INT_Config_ApplyFactoryDefaults();
    MCP_Config_RefreshRuntimeSnapshot(MCP_ConfigDoc);
    return 1;
}

}  // namespace

void MCP_Config_SetAppliers(const ConfigAppliers& appliers) {
    g_appliers = appliers;
}

std::string MCP_Config_ReadSecret(int32_t doc, const std::string& key) {
    return plain::Trim(MCPV_LoadSecret(doc, key, key));
}

std::string MCP_Config_ReadText(int32_t doc, const std::string& key) {
    return plain::Trim(HTP_WideToUtf8(W_JSON_GetValueAsString(doc, HTP_Utf8ToWide(key))));
}

void MCP_Config_Log(int32_t level, const std::string& utf8) {
    MCP_Log(level, HTP_Utf8ToWide(utf8));
}

std::wstring MCP_Config_GetWebSearchKey() {
    std::lock_guard<std::mutex> hold(g_webKeyLock);
    return g_webSearchKey;
}

void MCP_Config_SetWebSearchKey(const std::wstring& key) {
    std::lock_guard<std::mutex> hold(g_webKeyLock);
    g_webSearchKey = key;
}

int32_t MCP_Config_LoadOrCreate(const std::wstring& configPath) {
    MCP_Config_SetWebSearchKey(L"");
    MCP_WebSearchEnabled = 0;
    MCP_Config_ClearProviderKeys();
    MCP_Config_RefreshRuntimeSnapshot(0);  // a snapshot of an earlier document must not answer for this one
    if (MCP_ConfigDoc > 0)
        W_JSON_FreeHandle(MCP_ConfigDoc);
    MCP_ConfigDoc = 0;
    MCP_ConfigFilePath = configPath;
    g_loadBackupKept = false;

    bool mayWrite = true;
    if (UTL_FileExistsW(configPath)) {
        if (INT_FileSize(configPath) != 0) {
            MCP_ConfigDoc = MCP_ConfigIO_LoadFromFile(configPath, kConfigName);
            if (MCP_ConfigDoc > 0) {
                INT_Config_ApplyLoadedDocument();
                MCP_Config_RefreshRuntimeSnapshot(MCP_ConfigDoc);
                return 1;
            }
            INT_Log(kLogError, L"CRITICAL: Config file exists but parsing failed (Syntax Error?).");
            // The corrupt file keeps a name of its own: neither it nor an older backup is lost.
            const std::wstring backup = INT_Config_MoveToFreeBackupName(configPath, configPath, 0);
            mayWrite = !backup.empty();
            if (mayWrite)
                INT_Log(kLogWarn, L"Corrupt config backed up to: " + backup);
        } else {
            INT_Log(kLogWarn, L"Config file is empty (0 bytes). Recreating defaults.");
        }
    } else {
        INT_Log(kLogInfo, L"Config file not found. Creating default at: " + configPath);
    }
    return INT_CreateDefault(configPath, mayWrite);
}

int32_t MCP_Config_GetIQTimeout() {
    const int32_t v = MCP_IQTimeoutSec;
    return v > 0 ? v : 25;
}

int32_t MCP_Config_GetIQAsyncMaxRuntimeSec() {
    const int32_t v = MCP_IQAsyncMaxRuntimeSec;
    return v > 0 ? v : 360;
}

// Start-up load of the configuration and the runtime settings it produces.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// --- runtime settings (written on the main thread at start-up and by settings windows; read from any thread)
extern std::atomic<int32_t> MCP_ServerPort;            // "port"; 5555 when 0 or missing
extern std::atomic<int32_t> MCP_LocalOnly;             // "local_only"
extern std::atomic<int32_t> MCP_SessionTimeoutSec;     // "session_timeout_sec", default 300
extern std::atomic<int32_t> MCP_IQTimeoutSec;          // "IQTimeout", 5..60, default 25
extern std::atomic<int32_t> MCP_IQAsyncMaxRuntimeSec;  // "IQAsyncMaxRuntimeSec", 60..86400, default 360
extern std::atomic<int32_t> MCP_GuiShowClock;          // "gui.show_clock", default 1
extern std::atomic<int32_t> MCP_GuiClock24h;           // "gui.clock_24h", default 1
extern std::atomic<int32_t> MCP_GuiClockShowSeconds;   // "gui.clock_show_seconds", default 1
extern std::atomic<int32_t> MCP_GuiShowUtc;            // "gui.show_utc", default 0
extern std::atomic<int32_t> MCP_WebSearchEnabled;      // 1 while a web search key is loaded

// "result_routes_allow_command_and_file_sinks", default 0: whether the IQTools result routes (configured in the
// memory store, which any MCP client can write) may start programs and write files.
extern std::atomic<int32_t> MCP_ResultRoutesAllowCommandFileSinks;

// The web search key (plain text); guarded by its own lock since settings windows may replace it.
std::wstring MCP_Config_GetWebSearchKey();
void MCP_Config_SetWebSearchKey(const std::wstring& key);

// --- start-up load

// Loads configPath into MCP_ConfigDoc (creating a default file when it is missing, empty or unreadable; a
// corrupt file is moved aside to a name of its own, never deleted) and applies it. 1 when a document is loaded
// or created, 0 when not even a default document could be built. Main thread, before other threads run.
int32_t MCP_Config_LoadOrCreate(const std::wstring& configPath);

// --- IQ limits
int32_t MCP_Config_GetIQTimeout();             // MCP_IQTimeoutSec when above 0, else 25
int32_t MCP_Config_GetIQAsyncMaxRuntimeSec();  // MCP_IQAsyncMaxRuntimeSec when above 0, else 360

// --- what a load hands to the modules above the configuration
// Each slot is called at its fixed place in the load (the order below is the order of a loaded document's
// application); a null slot is skipped, so a program without those modules loads the same document and applies
// only the settings kept here. Varnholt fills every slot before its load (MCP_InstallConfigAppliers, called by
// MCP_Init in server/lifecycle.cpp); a program that needs a slot filled must install it the same way.
struct ConfigAppliers {
    void (*resetToolTables)() = nullptr;  // the default tool pattern lists and registration categories, first
    void (*setShortRegistration)(int32_t on) = nullptr;  // the normalised "tool_registration_mode"; 1 for a new file
    void (*loadRegistrationCategories)(int32_t doc) = nullptr;
    // Provider keys are handed over even when empty, so that a key removed from the file is gone from its client.
    void (*setOpenAIKey)(const std::string& key) = nullptr;
    void (*applyOpenAISettings)(int32_t doc) = nullptr;  // service switches and image endpoints, after the key
    void (*resetOpenAI)() = nullptr;                     // a new file: no key, every service off
    void (*applyMailAccounts)(int32_t doc) = nullptr;    // the SMTP bundle, Gmail, Teams, Microsoft 365
    void (*setAnthropicKey)(const std::string& key) = nullptr;
    void (*setGoogleKey)(const std::string& key) = nullptr;
    void (*setDeepSeekKey)(const std::string& key) = nullptr;
    void (*setOpenRouterKey)(const std::string& key) = nullptr;
    void (*setGrokKey)(const std::string& key) = nullptr;
};
// Main thread, before MCP_Config_LoadOrCreate; the slots are read only by the load.
void MCP_Config_SetAppliers(const ConfigAppliers& appliers);

// --- reading the loaded document, for the appliers
// A secret deciphered through the key store, then the older scheme, trimmed; a value that stays protected comes
// back still beginning "crypted-".
std::string MCP_Config_ReadSecret(int32_t doc, const std::string& key);
std::string MCP_Config_ReadText(int32_t doc, const std::string& key);  // the member's text, trimmed
void MCP_Config_Log(int32_t level, const std::string& utf8);           // a log line given in UTF-8

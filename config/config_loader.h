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

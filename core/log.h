// Server log: the one log writer of the whole program.
//
// MCP_Log may be called from any thread between MCP_InitCoreResources and MCP_Finalize. A line that passes
// the level filter is stamped "[HH:MM:SS.mmm] " plus its eight-character label and kept in an in-memory ring
// of kLogRingSlots lines; the main window's timer moves them into its log pane through MCP_Log_FlushToWindow.
// No log file is written (file logging is switched off for good).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Message level codes.
constexpr int32_t kLogError = 1;
constexpr int32_t kLogInfo = 2;
constexpr int32_t kLogDebug = 3;
constexpr int32_t kLogWarn = 4;

constexpr int32_t kLogRingSlots = 1024;        // unread lines kept; older ones are overwritten and counted
constexpr int32_t kLogMaxLineChars = 4096;     // ring copy of a line is cut to this many UTF-16 units
constexpr int32_t kLogMaxLinesPerFlush = 200;  // lines moved to the window per timer tick

// The current level, 0..2 (0 until MCP_Log_Init). Read without a lock on every MCP_Log call; the configuration
// loader may store 1 or 2 directly; MCP_SetLogLevel is the logged setter.
extern std::atomic<int32_t> MCP_LogLevel;

// 1 when a line of this code would be written now; lets callers skip composing costly debug texts.
int32_t MCP_LogPasses(int32_t level);

// Writes one line. `text` is 8-bit text in the system (ANSI) code page and starts with the writer's function
// name and a colon ("INT_ClientHandler: Thread started for Handle 5"). Codes other than 1..4 are dropped.
void MCP_Log(int32_t level, const std::string& text);
// Same for UTF-16 text (no code-page round trip).
void MCP_Log(int32_t level, const std::wstring& text);

// Clamps to 0..2 and stores; 0 silences even errors. Logs "Log level set to  N" at code 2.
void MCP_SetLogLevel(int32_t level);
int32_t MCP_GetLogLevel();
void MCP_SetConsoleLogging(int32_t on);
// Always switches file logging off and clears the path, whatever it is given.
void MCP_SetFileLogging(int32_t on, const std::string& path);
int32_t MCP_GetFileLoggingFlag();
std::string MCP_GetLogFilePath();

// Appends `data` unchanged to the file at `path` (created if missing). 1 on success, 0 on failure (reported to
// the debug console).
int32_t AppendToFile(const std::string& path, const std::string& data);

// "HH:MM:SS.mmm", local time of day.
std::string MCP_LogTimestamp();

// Called on the main window's thread by its 250 ms timer: moves up to kLogMaxLinesPerFlush unread lines (and a
// "[WARN] N log entries dropped" line first when lines were lost) into the log pane as one text. Does nothing
// while no window sink is installed (the main window does not exist yet).
void MCP_Log_FlushToWindow();

// The log pane's append function (the main window installs it when its log pane exists and clears it with
// nullptr before the window goes away). Called on the flushing thread, outside the ring lock.
using LogWindowAppendFn = void (*)(const std::wstring& text);
void MCP_Log_SetWindowSink(LogWindowAppendFn fn);

// Creation and teardown of the log's locks and ring; called by MCP_InitCoreResources / MCP_Finalize.
// Before MCP_Log_Init the level is 0 and every line is dropped. Init sets the level to 2 and console flag on.
void MCP_Log_Init();
void MCP_Log_Finalize();

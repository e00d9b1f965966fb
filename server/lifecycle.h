// Server lifecycle: process-wide state from the first start-up step to the last clean-up, the shared server
// locks, and the run-time settings of the server.
//
// Order of use (main thread): MCP_InitCoreResources, MCP_Init, MCP_ServerStart, ... MCP_ServerStop, MCP_Finalize.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// --- process-wide flags (single words, read without a lock by polling threads)
// 1 tells connection threads, request readers and job watchdogs to end; cleared by MCP_ServerStart.
extern std::atomic<int32_t> MCP_ServerStopFlag;
// Set by an END or FORCE_END signal; polled by the program main (MCP_Get_Shutdown_Request).
extern std::atomic<int32_t> MCP_ShutdownRequestFlag;
// Set by MCP_SetForceEnd and by a FORCE_END signal; read by the main window's clean-up and timer.
extern std::atomic<uint8_t> MCP_ForceEndFlag;
// Set by the listener thread when its message loop runs / when it could not open its window or a listener.
extern std::atomic<uint8_t> MCP_ListenerRunningFlag;
extern std::atomic<uint8_t> MCP_ListenerFailedFlag;

// --- shared server locks. They exist for the whole process (so no thread can meet a deleted lock); they are
// re-entrant like the critical sections they stand for.
// The memory store, the script job table and the rebuild of the tools/list payload.
std::recursive_mutex& MCP_SharedLock();
// The script command queue.
std::recursive_mutex& MCP_CommandQueueLock();
// The three tool pattern lists and the script command blacklist.
std::recursive_mutex& MCP_PatternListLock();
// The script command whitelist.
// (The registration-state lock belongs to the registry: MCP_RegistrationStateLock in tools/registry/reg_mode.h.)
// The function-key policy table.
std::recursive_mutex& MCP_FunctionKeyPolicyLock();
// Serialises JSON-RPC processing (one request at a time, tool execution included); also taken by the exchange
// request budget, possibly on the thread that already holds it for a tool call, hence re-entrant.
std::recursive_timed_mutex& MCP_RequestLock();

// --- lifecycle (main thread)
// Creates the locks' state, the log ring and the signal queue; log level 2. Result 1. Must run before any log.
// Gives the socket library the server's stop flag, hex-dump switch and /mcp POST answer (NW_SetServerOps).
void MCP_InstallNetHooks();
// Gives the configuration load the registry's, the AI clients' and the mail clients' appliers
// (MCP_Config_SetAppliers); MCP_Init calls it before the load.
void MCP_InstallConfigAppliers();
int32_t MCP_InitCoreResources();
// Loads the configuration and registers the tools. Result 1 in every case (also on a failed configuration load).
int32_t MCP_Init(const std::wstring& configPath);
// Builds the tools/list cache, hands `ownerWindow` (the dialogs' owner; nullptr when the program hands it over later
// with MCP_SetOwnerWindowHandle) to the listener and starts the listener thread (MCP_MainThread).
// Result: the listener thread's handle, nullptr on failure. The handle stays owned by the server.
HANDLE MCP_ServerStart(HWND ownerWindow);
void MCP_ServerStop();
// Refuses (logs FINALIZE_BLOCKED_...) while the listener or a connection thread still exists.
void MCP_Finalize();

// --- run-time settings and state queries (any thread)
void MCP_SetTimeouts(int32_t execMs, int32_t syncWaitMs, int32_t handshakeMs, int32_t startupMs);  // -2 = keep
int32_t MCP_GetScriptExecTimeout();
int32_t MCP_GetSyncWaitTimeout();
int32_t MCP_GetHandshakeTimeout();
int32_t MCP_GetStartupTimeout();
void MCP_SetJobRetentionSeconds(int32_t seconds);
int32_t MCP_GetJobRetentionSeconds();
void MCP_SetHexDumpInLogs(int32_t on);
int32_t MCP_GetHexDumpInLogs();
void MCP_SetForceEnd(uint8_t value);
uint8_t MCP_GetForceEnd();
void MCP_SetQueueMode(const std::string& mode);
std::string MCP_GetQueueMode();
// Marks the cached tools/list text for rebuild (dirty, mode unknown) and logs it.
void MCP_MarkToolCacheDirty();
// The memory entry named by the part of a resource URI after its last "/", as UTF-8; empty when the URI has no
// "/" or the key is missing (or no memory store is available).
std::string MCP_ReadMemoryResource(const std::string& uri);
// 255 when the listener failed, else 1 while its message loop runs, else 0.
uint8_t MCP_GetListenerState();
int32_t MCP_IsServerRunning();
int32_t MCP_IsInitialized();
// Resolved path of mcp_config.json and its folder (with one trailing backslash); the memory folder.
std::wstring MCP_GetConfigFilePath();
std::wstring MCP_GetConfigFolder();
std::wstring MCP_GetMemoryFolder();

// Listener thread (MCP_MainThread) and the cross-thread signal queue.
//
// The listener thread opens the loopback MCP listener (and, when configured, the built-in chat API listener), then
// creates and owns the main window, registers both listeners for accept notifications on it and runs the window's
// message loop. Other threads reach it only through the signal queue below.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "net/server_request.h"

constexpr int32_t kSignalQueueSlots = 100;
constexpr int32_t kSignalNameChars = 64;

// Window messages of the main window that this module posts or registers.
constexpr UINT kMsgMcpListenerEvent = WM_USER + 100;  // 1124: accept notification of the MCP listener
constexpr UINT kMsgAppCleanup = WM_USER + 101;        // 1125: close listeners and destroy the window
constexpr UINT kMsgApiListenerEvent = WM_USER + 102;  // 1126: accept notification of the API listener

// Thread procedure of the listener thread; `param` is unused (MCP_ServerStart hands the owner window over).
// Result 1.
DWORD WINAPI MCP_MainThread(LPVOID param);

// --- signal queue (any thread posts; the listener thread processes on every pass of its loop)
// Result: slot 0..99, or -1 when kSignalQueueSlots entries are pending. `event` (may be nullptr) is set after
// processing; the sender owns it.
int32_t MCP_PostSignal(const std::string& name, const std::string& payload, HANDLE event);
// Posts a signal and waits up to timeoutMs (<= 0 means 5000, counted once the listener has started, see
// MCP_AwaitListenerStart) for the listener thread to process it. 0 with the handler's answer; -1 with an error text
// in `answer` when the queue is full, no event could be made or no answer came in time.
int32_t MCP_PostSignalAndWait(const std::string& name,
                              const std::string& payload,
                              std::string& answer,
                              int32_t timeoutMs);
// Returns once the listener thread no longer starts: its message loop runs (its window made and shown), or its start
// failed. The listener answers signals only from its loop, so a sender waits for that before its time limit
// counts, as does a question deciding whether the listener's box will ask it. At once when no listener thread
// starts. Not on the listener thread.
void MCP_AwaitListenerStart();
// Sets the stop flag and posts "END".
int32_t MCP_SignalEnd();
void MCP_PostWindowSignal(int32_t show);
// Asks the user the security confirmation (empty question). 0 when answered in time (answer " 1", " 2" or
// " 0"), -1 on failure (answer holds the error text). timeoutMs <= 0 means 5000.
int32_t MCP_QueryStatus(std::string& answer, int32_t timeoutMs);
// 0 when the answer reads "GRANTED", 1 for any other answer, -1 on failure.
int32_t MCP_RequestPermission(const std::string& request, std::string& answer, int32_t timeoutMs);
uint8_t MCP_Get_Shutdown_Request();

// 1 when the built-in chat API is enabled on the MCP port and the two bind addresses would overlap.
int32_t INT_ApiBindConflict();

// Works off the pending signals (listener thread only; exposed for the message loop and tests).
void INT_ProcessSignals();
// Allocates the 100 empty slots, count 0.
void INT_ResetSignalQueue();
// Takes and releases the signal queue's lock: returns once no other thread is inside a queue operation.
void INT_SignalQueue_Settle();

// The security confirmation box. Seam: tests replace it; the default shows a MessageBoxW without owner.
// Returns IDYES, IDNO, IDCANCEL (or anything else, read as cancel).
using SecurityPromptFn = int (*)(const std::wstring& question, int32_t warning);
void MCP_SetSecurityPrompt(SecurityPromptFn fn);

// --- state kept by the listener thread, read by the main window's procedure (listener thread)
// Why the listener thread could not start (a sentence naming the address and port and the reason), once the
// listener failed flag is set; empty before. Any thread.
std::string MCP_GetListenerFailure();
HWND MCP_GetLogWindowHandle();
HWND MCP_GetOwnerWindowHandle();
// The hidden owner of the program's dialogs; MCP_ServerStart sets it, the program may set it later. Any thread.
void MCP_SetOwnerWindowHandle(HWND owner);
// Listening sockets; 0 when not open.
HTP_ConnHandle MCP_GetMcpListenerHandle();
HTP_ConnHandle MCP_GetApiListenerHandle();
// Close a listener (when open) and set its handle to 0. Listener thread (the main window's clean-up).
void MCP_CloseMcpListener();
void MCP_CloseApiListener();

// --- script command blacklist (guarded by MCP_PatternListLock)
void MCP_SetScriptBlacklist(const std::string& commaList);
std::string MCP_GetScriptBlacklist();
// Stored form: "*" + each entry + "*" (entries upper case, ending with "."); the script validator reads it.
std::string MCP_GetScriptBlacklistStored();
int32_t MCP_LoadScriptBlacklist(const std::wstring& path);
int32_t MCP_SaveScriptBlacklist(const std::wstring& path);

// Runs the executable action named `name` in the configuration's "actions" object with `args`.
// 0 ran and exited 0; 1 no such action; 2 start failed or non-zero exit; 3 type not "executable";
// 5 no configuration loaded; 6 no readable type.
int32_t MCP_RunConfiguredAction(const std::string& name, const std::string& args);

// Activity tracker: a small in-memory table of the operations the server is running or has just finished (every
// tools/call and every chat-API request). Each operation gets a request number, is logged when it starts and ends,
// and stays visible for kActivityKeepFinishedSec after it ends so that the main window's running panel can show it.
//
// Starts and ends come from connection threads; clean-up and the panel run on the main window's thread. One lock
// (the tracker lock) guards the slots and the counters; log lines are written after it is released.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kActivitySlots = 100;
constexpr int32_t kActivityDetailChars = 100;
constexpr double kActivityKeepFinishedSec = 30.0;

// Slot states.
constexpr int32_t kActivityFree = 0;
constexpr int32_t kActivityRunning = 2;
constexpr int32_t kActivityCompleted = 3;
constexpr int32_t kActivityFailed = 4;

// Operation kinds.
constexpr int32_t kActivityKindExec = 1;
constexpr int32_t kActivityKindList = 2;
constexpr int32_t kActivityKindUnknown = 3;
constexpr int32_t kActivityKindAssist = 4;
constexpr int32_t kActivityKindInit = 5;
constexpr int32_t kActivityKindNotify = 6;
constexpr int32_t kActivityKindApiChat = 7;

struct Halvermoor_OperationSlot {
    int32_t requestId = 0;  // 0 in a free slot
    std::string toolName;   // trimmed
    std::string category;   // before the first "::", or the whole name
    int32_t state = kActivityFree;
    double startTime = 0.0;  // seconds since local midnight; 0 when unset
    double endTime = 0.0;
    int32_t durationMs = 0;
    std::string detail;  // at most kActivityDetailChars characters
    std::string client;
    int32_t bulk = 0;
    int32_t progress = 0;
    int32_t kind = 0;
};

// Empties the table and the counters and logs "TARNE Activity Tracker initialized". Result 1.
int32_t Halvermoor_InitActivityTracker();
// The new request id, or 0 when nothing was started (empty name, or every slot holds a running operation).
int32_t Halvermoor_StartOperation(const std::string& toolName,
                                  const std::string& detail,
                                  const std::string& client,
                                  int32_t kind);
// Ends a running operation once; an id of 0 or less does nothing.
void Halvermoor_EndOperation(int32_t requestId, int32_t failed);
// Frees finished slots whose end lies kActivityKeepFinishedSec or more in the past.
void Halvermoor_CleanupCompleted();
std::string Halvermoor_OperationKindName(int32_t kind);

// The main window asks to hear when an operation starts or ends, or a client finishes its handshake, so that it can
// refresh its running panel. The function is called on any thread and must only post; nullptr removes it.
using RunningPanelRefreshFn = void (*)();
void MCP_SetRunningPanelRefresher(RunningPanelRefreshFn fn);
void INT_NotifyRunningPanel();
int32_t Halvermoor_IsBulkOperation(const std::string& toolName);

// Copies the slots (all kActivitySlots of them, slot 1 first) and the number of active chat-API operations.
// With wait 0 the lock is only tried: result 0 (nothing copied) when another thread holds it, so that the window
// never waits for a connection thread. Result 1 when copied.
int32_t Halvermoor_Snapshot(std::vector<Halvermoor_OperationSlot>& slots, int32_t& activeChat, int32_t wait);
int32_t Halvermoor_GetActiveCount();

// Clock seam: seconds since local midnight with millisecond resolution. nullptr restores the local clock.
using ActivityClockFn = double (*)();
void Halvermoor_SetClock(ActivityClockFn fn);

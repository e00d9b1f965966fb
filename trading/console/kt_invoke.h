// Timer-tool calls off the window thread: a fixed table of worker task slots, each running one worker procedure on
// a thread of its own, and KT_Invoke, which runs one TimerTools call on a slot while the calling window thread keeps
// dispatching its messages. Requests and answers travel through temporary memory-store entries.
//
// A slot belongs to the thread that allocated it until that thread frees it. Every assignment of a slot carries a
// ticket; the worker reads its arguments and writes its results and the slot's state only while its ticket is still
// the slot's, so a worker that outlived its waiter cannot reach the slot's next assignment. Texts are UTF-8.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kKtTaskSlots = 64;
constexpr int32_t kKtTaskEntries = 16;          // named arguments, and named results, per slot
constexpr size_t kKtTaskInlineChars = 4096;     // a longer text is held whole in a spill file
constexpr int32_t kKtInvokeDefaultMs = 900000;  // KT_Invoke's limit for a timeout of 0 or less

// Slot states.
constexpr int32_t kKtSlotFree = 0;
constexpr int32_t kKtSlotTaken = 1;
constexpr int32_t kKtSlotRunning = 2;
constexpr int32_t kKtSlotDone = 3;    // the worker returned non-zero
constexpr int32_t kKtSlotFailed = 4;  // the worker returned 0, failed, vanished, or its waiter stopped it

// One assignment of a slot, as its worker sees it.
struct KT_TaskTicket {
    int32_t slot = 0;
    uint32_t ticket = 0;
};
using KT_TaskWorker = int32_t (*)(const KT_TaskTicket& task);

// --- caller side (the thread that allocated the slot)
void KT_TaskSlot_Init();
int32_t KT_TaskSlot_Alloc(KT_TaskWorker worker);  // 1-64, or 0 without a worker or a free slot
void KT_TaskSlot_SetArg(int32_t slot, const std::string& name, const std::string& text);
void KT_TaskSlot_Start(int32_t slot);
int32_t KT_TaskSlot_IsRunning(int32_t slot);
int32_t KT_TaskSlot_IsFinished(int32_t slot);
int32_t KT_TaskSlot_State(int32_t slot);  // -1 for a number outside 1-64
bool KT_TaskSlot_GetResultText(int32_t slot, const std::string& name, std::string& text);
bool KT_TaskSlot_GetResultInt(int32_t slot, const std::string& name, int32_t& value);
void KT_TaskSlot_Stop(int32_t slot);
void KT_TaskSlot_Free(int32_t slot);

// --- worker side (on the slot's thread); each does nothing, or finds nothing, once the ticket is stale
bool KT_TaskSlot_GetArg(const KT_TaskTicket& task, const std::string& name, std::string& text);
void KT_TaskSlot_SetResultText(const KT_TaskTicket& task, const std::string& name, const std::string& text);
void KT_TaskSlot_SetResultInt(const KT_TaskTicket& task, const std::string& name, int32_t value);
bool KT_TaskSlot_IsCurrent(const KT_TaskTicket& task);

// --- spill files
std::string KT_TaskSlot_SpillPath(int32_t slot, const std::string& name);
int32_t KT_TaskSlot_WriteSpill(const std::string& path, const std::string& text);
int32_t KT_TaskSlot_ReadSpill(const std::string& path, std::string& text);

// --- timer invocation
// "KT::TimerInvoke::" + kind + "::" + local stamp + "_" + six-digit tick + "_" + a sequence number.
std::string KT_TimerInvokeKey(const std::string& kind);
// 1 when an answer text was obtained; the answer is always set (the tools' JSON or a fixed FAILED document).
int32_t KT_Invoke(const std::string& mode, const std::string& request, std::string& answer, int32_t timeoutMs);
int32_t KT_TimerInvokeWorker(const KT_TaskTicket& task);
// The same call without waiting: an id (0 on failure, with the failure document), a completion message to `notify`
// (wParam: the id), and the answer collected by KT_InvokePoll: 0 running, 1 ended with the answer, -1 not pending.
uint32_t KT_InvokeAsync(const std::string& mode,
                        const std::string& request,
                        int32_t timeoutMs,
                        HWND notify,
                        UINT message,
                        std::string& failure);
int32_t KT_InvokePoll(uint32_t id, std::string& answer);

// Dispatches the calling thread's window messages for `ms` milliseconds (none for 0 or less), sleeping 5 ms when
// the queue is empty. A WM_QUIT is posted again for the outer loop and ends the pumping.
void INT_KT_PumpMessagesFor(int32_t ms);

// --- seam: the timer tools the worker calls; a null member calls the real tool
struct KT_InvokeTimerCalls {
    std::string (*testPrompt)(const std::string& request) = nullptr;
    std::string (*setTimer)(const std::string& request) = nullptr;
};
void KT_InvokeSetTimerCalls(const KT_InvokeTimerCalls& calls);

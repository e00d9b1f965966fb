// Worker task slots and the timer invocation queue (see kt_invoke.h).
//
// State: the table of 64 slots and the ticket counter, created once and kept for the process. One unnamed mutex
// (g_lock) guards every field of every slot: the claim, the state word, the ticket, the worker and the entries;
// it also guards the list of asynchronous invocations that their window has not collected yet.
// The caller that owns a slot and that slot's thread both take it for each short access; spill files are written,
// read and deleted outside it.
//
// Tickets: each claim gives the slot a new ticket and freeing takes it away. The slot's thread carries the ticket of
// the assignment it was started for, and every worker-side access compares it first. A worker whose waiter timed
// out and freed the slot therefore finds its ticket stale: it reads nothing, and its results and final state are
// dropped instead of landing in the slot's next assignment.
//
// A worker thread that ends without writing its final state (ended from outside, or lost inside the runtime) would
// leave the slot running for ever; the waiter's poll looks at the thread handle as well and ends such a slot. In
// the same way an asynchronous invocation never depends on its completion message alone: the window collects it
// with KT_InvokePoll on the message and on its timer tick, so a lost message delays the answer by one tick.
#include "trading/console/kt_invoke.h"

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "config/file_utils.h"
#include "config/text_files.h"
#include "core/base_msg.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "timers/timer_tools.h"
#include "tools/system/memory_store.h"

namespace {

constexpr int32_t kTypeInt = 1;
constexpr int32_t kTypeText = 5;
constexpr size_t kMaxNameChars = 32;
constexpr size_t kMaxSpillPathChars = 260;
constexpr size_t kSafeNameChars = 24;
constexpr DWORD kSlotStackBytes = 1048576;
constexpr int32_t kInvokeTtlSeconds = 1800;
constexpr int32_t kPollPassMs = 50;  // counted per pass: 10 ms pumping and 40 ms sleep

constexpr const char* kStoreFailed =
    "{\"status\":\"FAILED\",\"error\":\"Timer worker could not store request arguments.\"}";
constexpr const char* kNoSlot = "{\"status\":\"FAILED\",\"error\":\"Timer worker task creation failed.\"}";
constexpr const char* kNoPayload =
    "{\"status\":\"FAILED\",\"error\":\"Timer worker finished without a result payload.\"}";
constexpr const char* kUnknownMode = "{\"status\":\"FAILED\",\"error\":\"Unknown timer mode\"}";

struct KT_TaskEntry {
    std::string name;  // trimmed, at most 32 characters
    int32_t type = 0;
    int32_t integer = 0;
    std::string text;       // the first 4096 characters
    std::string spillPath;  // the whole text, when it is longer; "" otherwise
};

struct KT_TaskSlot {
    int32_t state = kKtSlotFree;
    HANDLE thread = nullptr;
    KT_TaskWorker worker = nullptr;
    uint32_t ticket = 0;    // 0 while free
    HWND notify = nullptr;  // told with `message` (wParam: the ticket) when the slot's thread has finished
    UINT message = 0;
    std::vector<KT_TaskEntry> args;
    std::vector<KT_TaskEntry> results;
};

// Guarded by g_lock (see the file's head).
KT_TaskSlot g_slots[kKtTaskSlots];
uint32_t g_lastTicket = 0;
HANDLE g_lock = nullptr;
std::once_flag g_initOnce;

std::atomic<uint32_t> g_sequence{0};  // makes spill names and memory keys unique within one millisecond
std::atomic<std::string (*)(const std::string&)> g_testPrompt{nullptr};
std::atomic<std::string (*)(const std::string&)> g_setTimer{nullptr};

class SlotLock {
  public:
    SlotLock() {
        KT_TaskSlot_Init();
        WaitForSingleObject(g_lock, INFINITE);
    }
    ~SlotLock() { ReleaseMutex(g_lock); }
    SlotLock(const SlotLock&) = delete;
    SlotLock& operator=(const SlotLock&) = delete;
};

bool ValidSlot(int32_t slot) {
    return slot >= 1 && slot <= kKtTaskSlots;
}

KT_TaskSlot& SlotAt(int32_t slot) {
    return g_slots[slot - 1];
}

// Under g_lock.
bool IsCurrentLocked(const KT_TaskTicket& task) {
    return ValidSlot(task.slot) && task.ticket != 0 && SlotAt(task.slot).ticket == task.ticket;
}

std::string EntryName(const std::string& name) {
    return plain::Trim(name).substr(0, kMaxNameChars);
}

// The first 4096 bytes of UTF-8 text, never ending inside a character.
std::string InlinePart(const std::string& text) {
    if (text.size() <= kKtTaskInlineChars) {
        return text;
    }
    size_t cut = kKtTaskInlineChars;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut);
}

std::string Hex(unsigned long value) {
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%lX", value);
    return buffer;
}

// Local "mm-dd-yyyy_hhmmss".
std::string LocalStamp() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%02u-%02u-%04u_%02u%02u%02u", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute,
                  t.wSecond);
    return buffer;
}

std::string SafeName(const std::string& name) {
    std::string safe = plain::Trim(name).substr(0, kSafeNameChars);
    if (safe.empty()) {
        return "param";
    }
    for (char& c : safe) {
        if (std::string("\\/:*?\"<>| ").find(c) != std::string::npos) {
            c = '_';
        }
    }
    return safe;
}

std::string TempFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetEnvironmentVariableW(L"TEMP", buffer, MAX_PATH + 1);
    std::wstring folder = length > 0 && length <= MAX_PATH ? plain::Trim(std::wstring(buffer, length)) : L"";
    if (folder.empty() && GetCurrentDirectoryW(MAX_PATH + 1, buffer) > 0) {
        folder = buffer;
    }
    if (!folder.empty() && folder.back() != L'\\') {
        folder += L'\\';
    }
    return HTP_WideToUtf8(folder);
}

void DeleteSpills(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (!path.empty()) {
            DeleteFileW(HTP_Utf8ToWide(path).c_str());
        }
    }
}

// A text entry ready to be put into a slot; a text over 4096 characters is also written whole to a spill file,
// recorded only when the write succeeded.
KT_TaskEntry TextEntry(int32_t slot, const std::string& name, const std::string& text) {
    KT_TaskEntry entry;
    entry.name = EntryName(name);
    entry.type = kTypeText;
    entry.text = InlinePart(text);
    if (entry.text.size() < text.size()) {
        const std::string path = KT_TaskSlot_SpillPath(slot, name);
        if (path.size() <= kMaxSpillPathChars && KT_TaskSlot_WriteSpill(path, text) != 0) {
            entry.spillPath = path;
        }
    }
    return entry;
}

KT_TaskEntry IntEntry(const std::string& name, int32_t value) {
    KT_TaskEntry entry;
    entry.name = EntryName(name);
    entry.type = kTypeInt;
    entry.integer = value;
    return entry;
}

// Under g_lock. Sets or replaces the named entry; returns the spill path that is no longer referenced (the replaced
// entry's, or the new entry's when all 16 entries are used).
std::string PutEntryLocked(std::vector<KT_TaskEntry>& entries, KT_TaskEntry entry) {
    for (KT_TaskEntry& existing : entries) {
        if (existing.name == entry.name) {
            std::string old = existing.spillPath;
            existing = std::move(entry);
            return old;
        }
    }
    if (entries.size() >= static_cast<size_t>(kKtTaskEntries)) {
        return entry.spillPath;
    }
    entries.push_back(std::move(entry));
    return std::string();
}

// Under g_lock. The named entry, copied; false when there is none.
bool FindEntryLocked(const std::vector<KT_TaskEntry>& entries, const std::string& name, KT_TaskEntry& out) {
    const std::string wanted = EntryName(name);
    for (const KT_TaskEntry& entry : entries) {
        if (entry.name == wanted) {
            out = entry;
            return true;
        }
    }
    return false;
}

// The named result of a finished slot, copied; false when the slot is not finished or has no such result.
bool FinishedResult(int32_t slot, const std::string& name, KT_TaskEntry& out) {
    if (KT_TaskSlot_IsFinished(slot) == 0) {
        return false;
    }
    SlotLock lock;
    return FindEntryLocked(SlotAt(slot).results, name, out);
}

// The entry's whole text: the spill file when it has one and it can be read, else the inline part; trimmed.
std::string EntryText(const KT_TaskEntry& entry) {
    std::string whole;
    if (!entry.spillPath.empty() && KT_TaskSlot_ReadSpill(entry.spillPath, whole) != 0) {
        return plain::Trim(whole);
    }
    return plain::Trim(entry.text);
}

// Puts a worker's result when its ticket is still the slot's; otherwise the entry's spill file goes.
void PutResult(const KT_TaskTicket& task, KT_TaskEntry entry) {
    std::string orphan = entry.spillPath;
    {
        SlotLock lock;
        if (IsCurrentLocked(task)) {
            orphan = PutEntryLocked(SlotAt(task.slot).results, std::move(entry));
        }
    }
    DeleteSpills({orphan});
}

// The final state, written only by the assignment's own thread and only over a running (or not yet running) slot:
// a stop by the waiter stays.
void FinishSlot(const KT_TaskTicket& task, int32_t state) {
    SlotLock lock;
    KT_TaskSlot& s = SlotAt(task.slot);
    if (IsCurrentLocked(task) && (s.state == kKtSlotTaken || s.state == kKtSlotRunning)) {
        s.state = state;
    }
}

// Posts the completion message the caller asked for, while the assignment is still the caller's. A message that
// is lost costs only time: the caller polls the slot's state as well.
void NotifyCaller(const KT_TaskTicket& task) {
    HWND window = nullptr;
    UINT message = 0;
    {
        SlotLock lock;
        if (IsCurrentLocked(task)) {
            window = SlotAt(task.slot).notify;
            message = SlotAt(task.slot).message;
        }
    }
    if (window != nullptr) {
        PostMessageW(window, message, static_cast<WPARAM>(task.ticket), 0);
    }
}

// The slot's worker, with the slot marked running, when the ticket is still current; else null.
KT_TaskWorker BeginWork(const KT_TaskTicket& task) {
    SlotLock lock;
    KT_TaskSlot& s = SlotAt(task.slot);
    if (!IsCurrentLocked(task) || s.worker == nullptr) {
        return nullptr;
    }
    if (s.state == kKtSlotTaken) {
        s.state = kKtSlotRunning;
    }
    return s.worker;
}

int32_t RunWorker(KT_TaskWorker worker, const KT_TaskTicket& task) {
    try {
        return worker(task);
    } catch (...) {
        MCP_Log(kLogError, "KT_TaskSlot_ThreadMain: worker of slot " + std::to_string(task.slot) + " failed");
        return 0;
    }
}

DWORD WINAPI KT_TaskSlot_ThreadMain(void* param) {
    const std::unique_ptr<KT_TaskTicket> owned(static_cast<KT_TaskTicket*>(param));
    const KT_TaskTicket task = *owned;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int32_t result = 0;
    if (const KT_TaskWorker worker = BeginWork(task)) {
        result = RunWorker(worker, task);
        FinishSlot(task, result != 0 ? kKtSlotDone : kKtSlotFailed);
        NotifyCaller(task);
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return static_cast<DWORD>(result);
}

// Takes the first free slot and gives it a new ticket; 0 when all are in use.
int32_t KT_TaskSlot_Claim() {
    SlotLock lock;
    for (int32_t slot = 1; slot <= kKtTaskSlots; ++slot) {
        KT_TaskSlot& s = SlotAt(slot);
        if (s.state == kKtSlotFree) {
            s.state = kKtSlotTaken;
            if (++g_lastTicket == 0) {
                ++g_lastTicket;
            }
            s.ticket = g_lastTicket;
            return slot;
        }
    }
    return 0;
}

std::string CallTimerTool(const std::string& mode, const std::string& request) {
    const std::string word = plain::Lower(plain::Trim(mode));
    if (word == "testprompt") {
        const auto call = g_testPrompt.load();
        return call != nullptr ? call(request) : MCP_Timer_TestPrompt(request);
    }
    if (word == "settimer") {
        const auto call = g_setTimer.load();
        return call != nullptr ? call(request) : MCP_Timer_SetTimer(request);
    }
    return kUnknownMode;
}

std::string TimeoutAnswer(int32_t limitMs) {
    return "{\"status\":\"FAILED\",\"error\":\"Timer worker timed out after " + std::to_string(limitMs) + " ms.\"}";
}

// Waits for the slot's thread while the window thread keeps its messages flowing. Time is counted per pass, not
// by the clock; at the limit the slot is stopped and the answer becomes the time-out document.
void WaitForSlot(int32_t slot, int32_t limitMs, std::string& answer) {
    int32_t elapsed = 0;
    while (KT_TaskSlot_IsRunning(slot) != 0) {
        BAS_DispatchOneKeepingQuit();
        INT_KT_PumpMessagesFor(10);
        Sleep(40);
        elapsed += kPollPassMs;
        if (elapsed >= limitMs) {
            KT_TaskSlot_Stop(slot);
            answer = TimeoutAnswer(limitMs);
            return;
        }
    }
}

// The worker's answer from the memory store or the slot; the answer keeps what it held when there is none.
void TakeAnswer(int32_t slot, const std::string& resultKey, std::string& answer) {
    int32_t stored = 0;
    KT_TaskSlot_GetResultInt(slot, "ResultStored", stored);
    if (stored != 0) {
        answer = HTP_WideToUtf8(MCP_MemoryRecall(resultKey));
    } else {
        KT_TaskSlot_GetResultText(slot, "Result", answer);
    }
}

void DeleteKeys(const std::string& argsKey, const std::string& resultKey) {
    MCP_MemoryDeletePattern(argsKey);
    MCP_MemoryDeletePattern(resultKey);
}

// One invocation from its start to its end.
struct Invocation {
    uint32_t id = 0;  // the ticket of its slot's assignment
    int32_t slot = 0;
    int32_t limitMs = 0;
    ULONGLONG deadline = 0;  // on the tick clock; asynchronous invocations only
    std::string argsKey;
    std::string resultKey;
};

// Asynchronous invocations not yet collected; guarded by g_lock.
std::vector<Invocation> g_pending;

// Stores the request, claims a slot and starts its thread (steps 1 to 6). False with the failure answer.
bool BeginInvocation(const std::string& mode,
                     const std::string& request,
                     int32_t timeoutMs,
                     HWND notify,
                     UINT message,
                     Invocation& inv,
                     std::string& answer) {
    answer.clear();
    const std::wstring requestWide = HTP_Utf8ToWide(request);
    MCP_Log(kLogInfo, "[KT_Invoke] queue mode=" + plain::Lower(plain::Trim(mode)) +
                          ", args_len=" + std::to_string(requestWide.size()));
    KT_TaskSlot_Init();
    inv.limitMs = timeoutMs > 0 ? timeoutMs : kKtInvokeDefaultMs;
    inv.argsKey = KT_TimerInvokeKey("Args");
    inv.resultKey = KT_TimerInvokeKey("Result");
    if (MCP_MemoryStore(inv.argsKey, requestWide, 0, kInvokeTtlSeconds, 0) == 0) {
        MCP_Log(kLogError, "KT_Invoke: failed to store worker args, mode=" + mode.substr(0, 32) +
                               ", len=" + std::to_string(requestWide.size()));
        answer = kStoreFailed;
        return false;
    }
    inv.slot = KT_TaskSlot_Alloc(&KT_TimerInvokeWorker);
    if (inv.slot == 0) {
        DeleteKeys(inv.argsKey, inv.resultKey);
        answer = kNoSlot;
        return false;
    }
    {
        SlotLock lock;
        inv.id = SlotAt(inv.slot).ticket;
        SlotAt(inv.slot).notify = notify;
        SlotAt(inv.slot).message = message;
    }
    KT_TaskSlot_SetArg(inv.slot, "Mode", mode);
    KT_TaskSlot_SetArg(inv.slot, "ArgsKey", inv.argsKey);
    KT_TaskSlot_SetArg(inv.slot, "ResultKey", inv.resultKey);
    KT_TaskSlot_Start(inv.slot);
    return true;
}

// Collects the answer of an invocation that has stopped running (steps 8 to 10): the answer keeps a time-out
// document already in it. Frees the slot and both memory entries; true when an answer text was obtained.
bool EndInvocation(const Invocation& inv, std::string& answer) {
    bool ok = false;
    if (KT_TaskSlot_IsFinished(inv.slot) != 0) {
        TakeAnswer(inv.slot, inv.resultKey, answer);
        ok = !plain::Trim(answer).empty();
    }
    if (!ok && plain::Trim(answer).empty()) {
        answer = kNoPayload;
    }
    KT_TaskSlot_Free(inv.slot);
    DeleteKeys(inv.argsKey, inv.resultKey);
    return ok;
}

// Takes the pending invocation out of the list; false when there is none with that id.
bool TakePending(uint32_t id, Invocation& inv) {
    SlotLock lock;
    for (auto it = g_pending.begin(); it != g_pending.end(); ++it) {
        if (it->id == id) {
            inv = *it;
            g_pending.erase(it);
            return true;
        }
    }
    return false;
}

void PutPending(const Invocation& inv) {
    SlotLock lock;
    g_pending.push_back(inv);
}

}  // namespace

void KT_TaskSlot_Init() {
    std::call_once(g_initOnce, [] { g_lock = CreateMutexW(nullptr, FALSE, nullptr); });
}

// The slot number, or 0 without a worker or when all 64 slots are in use.
int32_t KT_TaskSlot_Alloc(KT_TaskWorker worker) {
    KT_TaskSlot_Init();
    if (worker == nullptr) {
        return 0;
    }
    const int32_t slot = KT_TaskSlot_Claim();
    if (slot != 0) {
        SlotLock lock;
        SlotAt(slot).worker = worker;
    }
    return slot;
}

// Only while the slot is taken; a 17th name is ignored.
void KT_TaskSlot_SetArg(int32_t slot, const std::string& name, const std::string& text) {
    if (!ValidSlot(slot) || KT_TaskSlot_State(slot) != kKtSlotTaken) {
        return;
    }
    KT_TaskEntry entry = TextEntry(slot, name, text);
    std::string orphan = entry.spillPath;
    {
        SlotLock lock;
        if (SlotAt(slot).state == kKtSlotTaken) {
            orphan = PutEntryLocked(SlotAt(slot).args, std::move(entry));
        }
    }
    DeleteSpills({orphan});
}

// Starts the slot's thread (1 MB stack) for a taken slot; a slot whose thread cannot be created stays taken.
void KT_TaskSlot_Start(int32_t slot) {
    if (!ValidSlot(slot)) {
        return;
    }
    auto task = std::make_unique<KT_TaskTicket>();
    {
        SlotLock lock;
        if (SlotAt(slot).state != kKtSlotTaken) {
            return;
        }
        *task = KT_TaskTicket{slot, SlotAt(slot).ticket};
    }
    HANDLE thread = CreateThread(nullptr, kSlotStackBytes, &KT_TaskSlot_ThreadMain, task.get(), 0, nullptr);
    if (thread == nullptr) {
        const DWORD error = GetLastError();
        MCP_Log(kLogError, "KT_TaskSlot_Start: CreateThread failed, code " + std::to_string(error));
        return;
    }
    task.release();  // the thread owns it now
    SlotLock lock;
    KT_TaskSlot& s = SlotAt(slot);
    s.thread = thread;
    if (s.state == kKtSlotTaken) {  // a quick worker may already have finished
        s.state = kKtSlotRunning;
    }
}

int32_t KT_TaskSlot_State(int32_t slot) {
    if (!ValidSlot(slot)) {
        return -1;
    }
    KT_TaskSlot_Init();
    SlotLock lock;
    return SlotAt(slot).state;
}

// 1 while running. A slot whose thread has ended without its final state is marked failed here, so that a lost
// completion never keeps its waiter until the time-out.
int32_t KT_TaskSlot_IsRunning(int32_t slot) {
    if (!ValidSlot(slot)) {
        return 0;
    }
    SlotLock lock;
    KT_TaskSlot& s = SlotAt(slot);
    if (s.state == kKtSlotRunning && s.thread != nullptr && WaitForSingleObject(s.thread, 0) == WAIT_OBJECT_0) {
        MCP_Log(kLogError, "KT_TaskSlot_IsRunning: the thread of slot " + std::to_string(slot) +
                               " ended without finishing its task");
        s.state = kKtSlotFailed;
    }
    return s.state == kKtSlotRunning ? 1 : 0;
}

int32_t KT_TaskSlot_IsFinished(int32_t slot) {
    const int32_t state = KT_TaskSlot_State(slot);
    return state == kKtSlotDone || state == kKtSlotFailed ? 1 : 0;
}

// True for a finished slot with the named result; the text stays untouched otherwise.
bool KT_TaskSlot_GetResultText(int32_t slot, const std::string& name, std::string& text) {
    KT_TaskEntry entry;
    if (!FinishedResult(slot, name, entry)) {
        return false;
    }
    text = EntryText(entry);
    return true;
}

bool KT_TaskSlot_GetResultInt(int32_t slot, const std::string& name, int32_t& value) {
    KT_TaskEntry entry;
    if (!FinishedResult(slot, name, entry)) {
        return false;
    }
    value = entry.integer;
    return true;
}

// Marks a taken or running slot as stopped; its thread runs on, but can no longer change the state.
void KT_TaskSlot_Stop(int32_t slot) {
    if (!ValidSlot(slot)) {
        return;
    }
    SlotLock lock;
    KT_TaskSlot& s = SlotAt(slot);
    if (s.state == kKtSlotTaken || s.state == kKtSlotRunning) {
        s.state = kKtSlotFailed;
    }
}

// Returns the slot to the pool: its ticket goes, so a worker still running writes nothing more into it.
void KT_TaskSlot_Free(int32_t slot) {
    if (!ValidSlot(slot)) {
        return;
    }
    std::vector<std::string> spills;
    {
        SlotLock lock;
        KT_TaskSlot& s = SlotAt(slot);
        for (const std::vector<KT_TaskEntry>* list : {&s.args, &s.results}) {
            for (const KT_TaskEntry& entry : *list) {
                spills.push_back(entry.spillPath);
            }
        }
        if (s.thread != nullptr) {
            CloseHandle(s.thread);
        }
        s = KT_TaskSlot();
    }
    DeleteSpills(spills);
}

bool KT_TaskSlot_IsCurrent(const KT_TaskTicket& task) {
    SlotLock lock;
    return IsCurrentLocked(task);
}

// True when the argument exists for this assignment; the text is its whole value, trimmed.
bool KT_TaskSlot_GetArg(const KT_TaskTicket& task, const std::string& name, std::string& text) {
    KT_TaskEntry entry;
    {
        SlotLock lock;
        if (!IsCurrentLocked(task) || !FindEntryLocked(SlotAt(task.slot).args, name, entry)) {
            return false;
        }
    }
    text = EntryText(entry);
    return true;
}

void KT_TaskSlot_SetResultText(const KT_TaskTicket& task, const std::string& name, const std::string& text) {
    if (KT_TaskSlot_IsCurrent(task)) {
        PutResult(task, TextEntry(task.slot, name, text));
    }
}

void KT_TaskSlot_SetResultInt(const KT_TaskTicket& task, const std::string& name, int32_t value) {
    PutResult(task, IntEntry(name, value));
}

// TEMP (or the current folder) + "LO_str_" + slot + "_" + tick + "_" + stamp + "_" + sequence + "_" + safe name +
// ".tmp"; slot and tick in upper-case hexadecimal. The sequence keeps two spills of one millisecond apart.
std::string KT_TaskSlot_SpillPath(int32_t slot, const std::string& name) {
    return TempFolder() + "LO_str_" + Hex(static_cast<unsigned long>(slot)) + "_" + Hex(GetTickCount()) + "_" +
           LocalStamp() + "_" + std::to_string(++g_sequence) + "_" + SafeName(name) + ".tmp";
}

// 1 when the file holds exactly the text afterwards, 0 on any file error.
int32_t KT_TaskSlot_WriteSpill(const std::string& path, const std::string& text) {
    return UTL_WriteFileBytes(path, text) != 0 ? 1 : 0;
}

// 1 with the whole content; 0 with an empty text when the file is missing or unreadable.
int32_t KT_TaskSlot_ReadSpill(const std::string& path, std::string& text) {
    text.clear();
    if (UTL_ReadFileBytes(path, text) != 0) {
        return 1;
    }
    text.clear();
    return 0;
}

std::string KT_TimerInvokeKey(const std::string& kind) {
    char tick[16];
    std::snprintf(tick, sizeof(tick), "%06lu", static_cast<unsigned long>(GetTickCount() % 1000000UL));
    return "KT::TimerInvoke::" + plain::Trim(kind) + "::" + LocalStamp() + "_" + tick + "_" +
           std::to_string(++g_sequence);
}

// Runs one TimerTools call ("testprompt" or "settimer") on a worker task slot and waits for it on the calling
// (window) thread, dispatching its messages meanwhile. Returns 1 when an answer text was obtained (a time-out
// counts: its answer is the time-out document), else 0 with a fixed FAILED document. Both memory entries are
// deleted on every path that made them.
int32_t KT_Invoke(const std::string& mode, const std::string& request, std::string& answer, int32_t timeoutMs) {
    Invocation inv;
    if (!BeginInvocation(mode, request, timeoutMs, nullptr, 0, inv, answer)) {
        return 0;
    }
    WaitForSlot(inv.slot, inv.limitMs, answer);
    return EndInvocation(inv, answer) ? 1 : 0;
}

// Starts one TimerTools call on a worker task slot and returns at once: the invocation's id, or 0 with the failure
// document in `failure`. When the call has finished, `notify` (if any) receives `message` with the id as wParam.
// The caller collects the answer with KT_InvokePoll, on that message and on its own timer tick alike.
uint32_t KT_InvokeAsync(const std::string& mode,
                        const std::string& request,
                        int32_t timeoutMs,
                        HWND notify,
                        UINT message,
                        std::string& failure) {
    Invocation inv;
    if (!BeginInvocation(mode, request, timeoutMs, notify, message, inv, failure)) {
        return 0;
    }
    inv.deadline = GetTickCount64() + static_cast<ULONGLONG>(inv.limitMs);
    PutPending(inv);
    return inv.id;
}

// 0 while the call runs; 1 once it has ended, with its answer (the tools' JSON, the time-out document once the
// limit has passed on the clock, or a fixed FAILED document), its slot and memory entries freed; -1 for an id that
// is not pending (never started, or already collected).
int32_t KT_InvokePoll(uint32_t id, std::string& answer) {
    Invocation inv;
    if (!TakePending(id, inv)) {
        return -1;
    }
    std::string timedOut;
    if (KT_TaskSlot_IsRunning(inv.slot) != 0) {
        if (GetTickCount64() < inv.deadline) {
            PutPending(inv);
            return 0;
        }
        KT_TaskSlot_Stop(inv.slot);
        timedOut = TimeoutAnswer(inv.limitMs);
    }
    answer = timedOut;
    EndInvocation(inv, answer);
    return 1;
}

// On the slot's thread: reads the request (from the memory store when an args key is given), calls the timer tool
// of the mode and hands the answer back through the memory store, or through the slot when it cannot be stored.
// An answer that arrives after the waiter has given up is dropped.
int32_t KT_TimerInvokeWorker(const KT_TaskTicket& task) {
    std::string mode, request, argsKey, resultKey;
    KT_TaskSlot_GetArg(task, "Mode", mode);
    KT_TaskSlot_GetArg(task, "Args", request);
    KT_TaskSlot_GetArg(task, "ArgsKey", argsKey);
    KT_TaskSlot_GetArg(task, "ResultKey", resultKey);
    if (!argsKey.empty()) {
        request = HTP_WideToUtf8(MCP_MemoryRecall(argsKey));
    }
    const std::string answer = CallTimerTool(mode, request);
    if (!KT_TaskSlot_IsCurrent(task)) {
        MCP_Log(kLogWarn, "[KT_Invoke] worker of slot " + std::to_string(task.slot) +
                              " finished after its caller gave up; answer dropped");
        return 1;
    }
    int32_t stored = 0;
    if (!resultKey.empty()) {
        stored = MCP_MemoryStore(resultKey, HTP_Utf8ToWide(answer), 0, kInvokeTtlSeconds, 0) != 0 ? 1 : 0;
    }
    KT_TaskSlot_SetResultInt(task, "ResultStored", stored);
    if (stored == 0) {
        KT_TaskSlot_SetResultText(task, "Result", answer);
    }
    return 1;
}

void INT_KT_PumpMessagesFor(int32_t ms) {
    if (ms <= 0) {
        return;
    }
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
    while (GetTickCount64() < end) {
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            Sleep(5);
            continue;
        }
        if (!BAS_DispatchOneKeepingQuit()) {
            return;  // WM_QUIT, posted again for the outer loop
        }
    }
}

void KT_InvokeSetTimerCalls(const KT_InvokeTimerCalls& calls) {
    g_testPrompt.store(calls.testPrompt);
    g_setTimer.store(calls.setTimer);
}

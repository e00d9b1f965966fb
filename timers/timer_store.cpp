// Timer store core: TimerModuleState, its one-time initialisation, the re-entrant store lock, the runner slots, the
// executor flag, tick arithmetic and the small text helpers the timer tools check their arguments with.
//
// State ownership: g_state is process-wide. Its store lock guards all stored timer data (the records in the memory
// store, the index and the due buckets); g_slotLock guards the runner-slot table only; the executor flag and the
// other integers are atomics. Nothing is persisted: every program start begins empty.
#include "timers/timer_store.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "ai/iq/iq_exec_worker.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "timers/timer_internal.h"
#include "tools/registry/tool_io_args.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;

namespace {

struct RunnerSlot {
    int32_t busy = 0;
    std::string timerId;
};

struct TimerModuleState {
    std::atomic<int32_t> initialised{0};
    std::atomic<int32_t> initStarted{0};
    RunnerSlot slots[kTimerRunnerSlots + 1];  // element 0 unused; guarded by g_slotLock
    std::atomic<int32_t> bucketsCurrent{0};
    std::atomic<int32_t> executorBusy{0};
    std::atomic<int32_t> exclusiveExecutor{0};
    CRITICAL_SECTION storeLock;
    bool storeLockCreated = false;
    // Owner and depth are written only by the thread inside the critical section; read by others for the
    // re-entry and unlock checks, hence atomics.
    std::atomic<DWORD> lockOwner{0};
    std::atomic<int32_t> lockDepth{0};
};

TimerModuleState g_state;
std::mutex g_slotLock;  // the runner-slot table
std::atomic<TimerClockFn> g_clock{nullptr};

constexpr int32_t kLongLockWaitMs = 250;

bool SameIdUpper(const std::string& a, const std::string& b) {
    return Upper(a) == Upper(b);
}

}  // namespace

// --- initialisation

// Only the thread that wins the compare-exchange initialises; the others wait for `initialised`, which is written
// last, so nobody sees a half-built state.
void TT_EnsureInit() {
    if (g_state.initialised.load() == 1)
        return;
    int32_t expected = 0;
    if (!g_state.initStarted.compare_exchange_strong(expected, 1)) {
        while (g_state.initialised.load() != 1)
            Sleep(1);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_slotLock);
        for (RunnerSlot& slot : g_state.slots)
            slot = RunnerSlot{};
    }
    g_state.bucketsCurrent = 0;
    g_state.executorBusy = 0;
    g_state.exclusiveExecutor = 0;
    if (!g_state.storeLockCreated) {
        InitializeCriticalSection(&g_state.storeLock);
        g_state.storeLockCreated = true;
    }
    g_state.lockOwner = 0;
    g_state.lockDepth = 0;
    g_state.initialised = 1;
}

int32_t TT_GetExclusiveExecutor() {
    TT_EnsureInit();
    return g_state.exclusiveExecutor.load();
}

void TT_SetExclusiveExecutor(int32_t mode) {
    TT_EnsureInit();
    g_state.exclusiveExecutor = mode != 0 ? 1 : 0;
}

int32_t TT_TryTakeExecutor() {
    TT_EnsureInit();
    int32_t expected = 0;
    return g_state.executorBusy.compare_exchange_strong(expected, 1) ? 1 : 0;
}

void TT_ReleaseExecutor() {
    g_state.executorBusy = 0;
}

// --- runner slots

// Refuses (0) when a busy slot already holds this id (compared upper-cased, untrimmed) or all slots are busy;
// otherwise takes the lowest free slot. Check and take happen under one lock.
int32_t TT_AcquireRunnerSlot(const std::string& timerId) {
    TT_EnsureInit();
    std::lock_guard<std::mutex> lock(g_slotLock);
    for (int32_t i = 1; i <= kTimerRunnerSlots; ++i) {
        if (g_state.slots[i].busy != 0 && SameIdUpper(g_state.slots[i].timerId, timerId))
            return 0;
    }
    for (int32_t i = 1; i <= kTimerRunnerSlots; ++i) {
        if (g_state.slots[i].busy == 0) {
            g_state.slots[i].busy = 1;
            g_state.slots[i].timerId = timerId;
            return i;
        }
    }
    return 0;
}

void TT_ReleaseRunnerSlot(int32_t slot) {
    TT_EnsureInit();
    if (slot < 1 || slot > kTimerRunnerSlots)
        return;
    std::lock_guard<std::mutex> lock(g_slotLock);
    g_state.slots[slot] = RunnerSlot{};
}

std::string TT_RunnerSlotTimer(int32_t slot) {
    TT_EnsureInit();
    if (slot < 1 || slot > kTimerRunnerSlots)
        return std::string();
    std::lock_guard<std::mutex> lock(g_slotLock);
    return g_state.slots[slot].busy != 0 ? g_state.slots[slot].timerId : std::string();
}

int32_t TT_TimerHasRunnerSlot(const std::string& timerId) {
    TT_EnsureInit();
    const std::string id = Upper(Trim(timerId));
    if (id.empty())
        return 0;
    std::lock_guard<std::mutex> lock(g_slotLock);
    for (int32_t i = 1; i <= kTimerRunnerSlots; ++i) {
        if (g_state.slots[i].busy != 0 && Upper(Trim(g_state.slots[i].timerId)) == id)
            return 1;
    }
    return 0;
}

// --- store lock

void TT_StoreLock() {
    TT_EnsureInit();
    const DWORD self = GetCurrentThreadId();
    if (g_state.lockDepth.load() > 0 && g_state.lockOwner.load() == self) {
        g_state.lockDepth.fetch_add(1);
        return;
    }
    const uint32_t start = TT_TickNow();
    EnterCriticalSection(&g_state.storeLock);
    g_state.lockOwner = self;
    g_state.lockDepth = 1;
    const int32_t waitedMs = TT_TickElapsed(start);
    if (waitedMs >= kLongLockWaitMs)
        MCP_Log(kLogWarn, "TT_StoreLock: waited " + std::to_string(waitedMs) + " ms for TimerTools store lock.");
}

// An unlock that does not match a lock of the calling thread is logged and ignored, so a stray release can never
// free the lock under its real owner.
void TT_StoreUnlock() {
    if (g_state.lockDepth.load() <= 0) {
        MCP_Log(kLogWarn, "TT_StoreUnlock called without a matching lock.");
        return;
    }
    const DWORD owner = g_state.lockOwner.load();
    if (owner != 0 && owner != GetCurrentThreadId()) {
        MCP_Log(kLogWarn, "TT_StoreUnlock owner mismatch; ignoring unlock attempt.");
        return;
    }
    if (g_state.lockDepth.fetch_sub(1) - 1 == 0) {
        g_state.lockOwner = 0;
        LeaveCriticalSection(&g_state.storeLock);
    }
}

// --- ticks

uint32_t TT_TickNow() {
    return static_cast<uint32_t>(GetTickCount64());
}

int32_t TT_TickElapsed(uint32_t startTick) {
    return static_cast<int32_t>(TT_TickNow() - startTick);
}

int32_t TT_TickReached(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) >= 0 ? 1 : 0;
}

int32_t TT_TickRemaining(uint32_t a, uint32_t b) {
    const int32_t diff = static_cast<int32_t>(b - a);
    return diff < 0 ? 0 : diff;
}

// --- argument helpers

int32_t TT_IsDigits(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty())
        return 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return 0;
    }
    return 1;
}

// Blanks inside the list are kept on purpose: an item written after ", " is not found, as stored lists never
// carry blanks.
int32_t TT_ListContains(const std::string& item, const std::string& list) {
    const std::string haystack = "," + Lower(Trim(list)) + ",";
    const std::string needle = "," + Lower(Trim(item)) + ",";
    return haystack.find(needle) != std::string::npos ? 1 : 0;
}

// 1 with the value (the default for a missing or blank argument); 0 with `errorText` for a value that is not a
// plain whole number or lies outside minimum..maximum. `value` is left alone on failure.
int32_t TT_ReadBoundedInt(int32_t doc,
                          const std::string& path,
                          int32_t defaultValue,
                          int32_t minimum,
                          int32_t maximum,
                          int32_t& value,
                          std::string& errorText,
                          const std::string& label) {
    std::string text;
    INT_IO_ReadJsonAsText(doc, path, text, 1);
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) {
        value = defaultValue;
        return 1;
    }
    if (TT_IsDigits(trimmed) == 0) {
        errorText = label + " must be an integer.";
        return 0;
    }
    const int32_t number = INT_Timer_LeadingInt(trimmed);
    if (number < minimum || number > maximum || trimmed.size() > 10) {
        errorText = label + " must be in range " + std::to_string(minimum) + ".." + std::to_string(maximum) + ".";
        return 0;
    }
    value = number;
    return 1;
}

// --- scheduler bookkeeping

int32_t TT_BucketsCurrent() {
    TT_EnsureInit();
    return g_state.bucketsCurrent.load();
}

void TT_SetBucketsCurrent(int32_t value) {
    TT_EnsureInit();
    g_state.bucketsCurrent = value != 0 ? 1 : 0;
}

int32_t TT_WorkerPort() {
    return IQWorker_GetPort();
}

// --- clock

void TT_SetClock(TimerClockFn fn) {
    g_clock.store(fn);
}

void TT_LocalNow(TimerLocalTime& now) {
    const TimerClockFn fn = g_clock.load();
    if (fn != nullptr) {
        fn(now);
        return;
    }
    SYSTEMTIME st{};
    GetLocalTime(&st);
    now.year = st.wYear;
    now.month = st.wMonth;
    now.day = st.wDay;
    now.hour = st.wHour;
    now.minute = st.wMinute;
    now.second = st.wSecond;
    now.millisecond = st.wMilliseconds;
}

// --- helpers shared inside the folder

double INT_Timer_LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const size_t digitsStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    bool any = i > digitsStart;
    if (i < text.size() && text[i] == '.') {
        size_t j = i + 1;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j;
        any = any || j > i + 1;
        i = j;
    }
    if (!any)
        return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        const size_t expDigits = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j;
        if (j > expDigits)
            i = j;
    }
    return std::strtod(text.substr(start, i - start).c_str(), nullptr);
}

int32_t INT_Timer_LeadingInt(const std::string& text) {
    const double rounded = std::nearbyint(INT_Timer_LeadingNumber(text));  // default mode: halves to even
    if (!(rounded > -2147483648.0))
        return INT32_MIN;
    if (!(rounded < 2147483647.0))
        return INT32_MAX;
    return static_cast<int32_t>(rounded);
}

std::string INT_Timer_NoSpaces(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ')
            out += c;
    }
    return out;
}

std::string INT_Timer_CutChars(const std::string& text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == maxChars)
                return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

std::string INT_Timer_DocText(int32_t doc) {
    if (doc <= 0)
        return std::string();
    return HTP_WideToUtf8(W_JSON_ToString(doc, 0, 0));
}

std::string INT_Timer_TextAt(int32_t doc, const std::string& path) {
    std::string text;
    INT_IO_ReadJsonAsText(doc, path, text, 1);
    return text;
}

void INT_Timer_SetText(int32_t doc, const std::string& path, const std::string& value) {
    W_JSON_SetStringByPath(doc, HTP_Utf8ToWide(path), HTP_Utf8ToWide(value));
}

void INT_Timer_SetNumber(int32_t doc, const std::string& path, double value) {
    W_JSON_ObjectSetNumberByPath(doc, HTP_Utf8ToWide(path), value);
}

double INT_Timer_NumberAt(int32_t doc, const std::string& path) {
    std::string text = INT_Timer_TextAt(doc, path);
    if (Trim(text).empty())
        text = HTP_WideToUtf8(W_JSON_GetNumberByPath(doc, HTP_Utf8ToWide(path)));
    return INT_Timer_LeadingNumber(text);
}

#include "server/activity.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

#include "core/plain_text.h"
#include "core/log.h"

namespace {

constexpr double kSecondsPerDay = 86400.0;

// g_trackerLock guards g_slots, g_lastId, g_active and g_activeChat.
std::mutex g_trackerLock;
std::array<Halvermoor_OperationSlot, kActivitySlots> g_slots;
int32_t g_lastId = 0;
int32_t g_active = 0;
int32_t g_activeChat = 0;
std::atomic<RunningPanelRefreshFn> g_panelRefresher{nullptr};

double INT_LocalSecondsSinceMidnight() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond + st.wMilliseconds / 1000.0;
}
std::atomic<ActivityClockFn> g_clock{&INT_LocalSecondsSinceMidnight};

double INT_Now() {
    return g_clock.load()();
}

// Seconds from `from` to `to`, both times of day; an interval that crosses midnight is counted through it.
double INT_Elapsed(double from, double to) {
    double d = to - from;
    if (d < 0)
        d += kSecondsPerDay;
    return d;
}

// The first `chars` characters of a UTF-8 text (a character is cut only whole).
std::string INT_FirstChars(const std::string& s, size_t chars) {
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == chars)
                return s.substr(0, i);
            ++count;
        }
    }
    return s;
}

std::string INT_Category(const std::string& name) {
    const size_t at = name.find("::");
    return at == std::string::npos ? name : name.substr(0, at);
}

}  // namespace

int32_t Halvermoor_InitActivityTracker() {
    {
        std::lock_guard<std::mutex> lock(g_trackerLock);
        g_slots.fill(Halvermoor_OperationSlot());
        g_lastId = 0;
        g_active = 0;
        g_activeChat = 0;
    }
    MCP_Log(kLogInfo, std::string("TARNE Activity Tracker initialized"));
    return 1;
}

int32_t Halvermoor_IsBulkOperation(const std::string& toolName) {
    const std::string n = plain::Lower(plain::TrimWhite(toolName));
    static const char* const kBulkWords[] = {"chunk", "copy", "move", "zip", "unzip", "runcode", "runscript"};
    for (const char* w : kBulkWords) {
        if (n.find(w) != std::string::npos)
            return 1;
    }
    return 0;
}

std::string Halvermoor_OperationKindName(int32_t kind) {
    switch (kind) {
        case kActivityKindExec:
            return "EXEC";
        case kActivityKindList:
            return "LIST";
        case kActivityKindUnknown:
            return "UNKNOWN";
        case kActivityKindAssist:
            return "ASSIST";
        case kActivityKindInit:
            return "INIT";
        case kActivityKindNotify:
            return "NOTIFY";
        case kActivityKindApiChat:
            return "API_CHAT";
        default:
            return "OTHER";
    }
}

int32_t Halvermoor_StartOperation(const std::string& toolName,
                                  const std::string& detail,
                                  const std::string& client,
                                  int32_t kind) {
    const std::string name = plain::TrimWhite(toolName);
    if (name.empty()) {
        MCP_Log(kLogWarn, std::string("Halvermoor_StartOperation: Empty tool name"));
        return 0;
    }
    int32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(g_trackerLock);
        Halvermoor_OperationSlot* chosen = nullptr;
        Halvermoor_OperationSlot* oldestFinished = nullptr;
        for (Halvermoor_OperationSlot& s : g_slots) {
            if (s.state == kActivityFree) {
                chosen = &s;
                break;
            }
            if ((s.state == kActivityCompleted || s.state == kActivityFailed) && s.requestId > 0 &&
                (oldestFinished == nullptr || s.requestId < oldestFinished->requestId)) {
                oldestFinished = &s;
            }
        }
        if (chosen == nullptr)
            chosen = oldestFinished;
        if (chosen != nullptr) {
            *chosen = Halvermoor_OperationSlot();
            g_lastId = g_lastId >= INT32_MAX || g_lastId < 0 ? 1 : g_lastId + 1;
            id = g_lastId;
            chosen->requestId = id;
            chosen->toolName = name;
            chosen->category = INT_Category(name);
            chosen->state = kActivityRunning;
            chosen->startTime = INT_Now();
            chosen->detail = INT_FirstChars(detail, kActivityDetailChars);
            chosen->client = client;
            chosen->bulk = Halvermoor_IsBulkOperation(name);
            chosen->progress = 0;
            chosen->kind = kind;
            if (kind == kActivityKindApiChat)
                ++g_activeChat;
            ++g_active;
        }
    }
    if (id == 0) {
        MCP_Log(kLogWarn, std::string("Halvermoor_StartOperation: Maximum concurrent operations reached"));
        return 0;
    }
    MCP_Log(kLogInfo, "[#" + std::to_string(id) + "] " + name + " STARTED");
    INT_NotifyRunningPanel();
    return id;
}

void Halvermoor_EndOperation(int32_t requestId, int32_t failed) {
    if (requestId <= 0)
        return;
    bool found = false;
    bool ended = false;
    std::string name;
    int32_t durationMs = 0;
    {
        std::lock_guard<std::mutex> lock(g_trackerLock);
        for (Halvermoor_OperationSlot& s : g_slots) {
            if (s.requestId != requestId)
                continue;
            found = true;
            if (s.state != kActivityRunning)
                break;
            const double now = INT_Now();
            const double ms = std::round(INT_Elapsed(s.startTime, now) * 1000.0);
            s.durationMs = ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
            s.state = failed != 0 ? kActivityFailed : kActivityCompleted;
            s.endTime = now;
            if (g_active > 0)
                --g_active;
            if (s.kind == kActivityKindApiChat && g_activeChat > 0)
                --g_activeChat;
            ended = true;
            name = s.toolName;
            durationMs = s.durationMs;
            break;
        }
    }
    if (!found) {
        MCP_Log(kLogWarn, "Halvermoor_EndOperation: Request ID " + std::to_string(requestId) + " not found");
        return;
    }
    if (!ended)
        return;
    MCP_Log(kLogInfo, "[#" + std::to_string(requestId) + "] " + name + " " + (failed != 0 ? "FAILED" : "COMPLETED") +
                          " (" + std::to_string(durationMs) + "ms)");
    INT_NotifyRunningPanel();
}

void MCP_SetRunningPanelRefresher(RunningPanelRefreshFn fn) {
    g_panelRefresher.store(fn);
}

void INT_NotifyRunningPanel() {
    const RunningPanelRefreshFn fn = g_panelRefresher.load();
    if (fn != nullptr)
        fn();
}

void Halvermoor_CleanupCompleted() {
    int32_t freed = 0;
    {
        std::lock_guard<std::mutex> lock(g_trackerLock);
        const double now = INT_Now();
        for (Halvermoor_OperationSlot& s : g_slots) {
            if ((s.state == kActivityCompleted || s.state == kActivityFailed) &&
                INT_Elapsed(s.endTime, now) >= kActivityKeepFinishedSec) {
                s = Halvermoor_OperationSlot();
                ++freed;
            }
        }
    }
    if (freed > 0 && MCP_LogPasses(kLogDebug))
        MCP_Log(kLogDebug, "Halvermoor_CleanupCompleted: Freed " + std::to_string(freed) + " slots");
}

int32_t Halvermoor_Snapshot(std::vector<Halvermoor_OperationSlot>& slots, int32_t& activeChat, int32_t wait) {
    std::unique_lock<std::mutex> lock(g_trackerLock, std::defer_lock);
    if (wait != 0) {
        lock.lock();
    } else if (!lock.try_lock()) {
        return 0;
    }
    slots.assign(g_slots.begin(), g_slots.end());
    activeChat = g_activeChat;
    return 1;
}

int32_t Halvermoor_GetActiveCount() {
    std::lock_guard<std::mutex> lock(g_trackerLock);
    return g_active;
}

void Halvermoor_SetClock(ActivityClockFn fn) {
    g_clock.store(fn != nullptr ? fn : &INT_LocalSecondsSinceMidnight);
}

#include "server/progress.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "core/log.h"

namespace {

using Clock = std::chrono::steady_clock;

// The token and the start of the current tool call. Written by the tools/call handler under the request lock;
// read by strategy threads at any time (hence atomics).
std::atomic<int32_t> g_token{0};
std::atomic<int64_t> g_startTicks{0};  // Clock ticks; 0 when unset

// g_sessionLock guards g_currentSession.
std::mutex g_sessionLock;
std::string g_currentSession;

}  // namespace

void MCP_Progress_Begin(int32_t requestDoc) {
    g_token.store(0);
    g_startTicks.store(Clock::now().time_since_epoch().count());
    if (requestDoc != 0 && MCP_LogPasses(kLogDebug)) {
        MCP_Log(kLogDebug, std::string("[Progress] No token found - Progress notifications disabled"));
    }
}

void MCP_Progress_SetToken(int32_t token) {
    if (token <= 0)
        return;
    g_token.store(token);
    MCP_Log(kLogInfo, "[Progress] Token extracted: " + std::to_string(token));
}

void MCP_Progress_End() {
    const int32_t token = g_token.exchange(0);
    const int64_t start = g_startTicks.exchange(0);
    if (token == 0)
        return;
    double seconds = 0.0;
    if (start != 0) {
        seconds = std::chrono::duration<double>(Clock::now() - Clock::time_point(Clock::duration(start))).count();
    }
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%.1f", seconds);
    MCP_Log(kLogInfo, std::string("[Progress] Operation complete. Total time: ") + buf + "s");
}

int32_t MCP_Progress_IsActive() {
    return g_token.load();
}

void SSE_SetCurrentSession(const std::string& sessionId) {
    std::lock_guard<std::mutex> lock(g_sessionLock);
    g_currentSession = sessionId;
}

std::string SSE_GetCurrentSession() {
    std::lock_guard<std::mutex> lock(g_sessionLock);
    return g_currentSession;
}

// The notification manager is off and has no switch: the entry points send nothing and report 0, which the
// strategies ignore.
int32_t SSE_API_NotifyToolStart(int32_t /*toolCallId*/,
                                const std::string& /*toolName*/,
                                const std::string& /*params*/) {
    return 0;
}

int32_t SSE_API_NotifyProgress(int32_t /*toolCallId*/,
                               const std::string& /*toolName*/,
                               const std::string& /*status*/,
                               int32_t /*progress*/,
                               const std::string& /*message*/) {
    return 0;
}

int32_t SSE_API_NotifyToolComplete(int32_t /*toolCallId*/, const std::string& /*toolName*/, int32_t /*success*/) {
    return 0;
}

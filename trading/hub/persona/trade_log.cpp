// The categorised trade log. The settings, the file writes and the queue of echo lines are guarded by g_logLock,
// which is never held across a window call. The result view belongs to the console's window thread: a line logged
// there is appended at once; a line logged on another thread (the multi-persona worker) waits in the queue until
// the window thread logs a line or calls KT_TradeLogFlushEcho, so no worker ever touches the window.
#include "trading/hub/persona/trade_log.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

#include "trading/console/kt_result_console.h"

namespace {

constexpr size_t kMaxPendingEcho = 1000;  // older echo lines are dropped beyond this; the file keeps every line

std::mutex g_logLock;
KT_TradeLogSettings g_settings;         // guarded by g_logLock
std::deque<std::string> g_pendingEcho;  // guarded by g_logLock

std::atomic<KT_TradeLogClockFn> g_clock{nullptr};

// "MM-DD-YYYY hh:mm:ss.mmm" in local time.
std::string Stamp() {
    SYSTEMTIME now{};
    const KT_TradeLogClockFn clock = g_clock.load();
    if (clock != nullptr) {
        clock(&now);
    } else {
        GetLocalTime(&now);
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%02u-%02u-%04u %02u:%02u:%02u.%03u", now.wMonth, now.wDay, now.wYear, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

void WriteLine(HANDLE file, const std::string& line) {
    const std::string bytes = line + "\r\n";
    LARGE_INTEGER zero{};
    SetFilePointerEx(file, zero, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    FlushFileBuffers(file);
}

bool OnThreadOf(HWND window) {
    return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

// The queued echo lines, oldest first; the queue is left empty.
std::vector<std::string> TakePending() {
    std::vector<std::string> lines(g_pendingEcho.begin(), g_pendingEcho.end());
    g_pendingEcho.clear();
    return lines;
}

void AppendAll(HWND window, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        INT_KT_AppendResult(window, line);
    }
}

}  // namespace

std::string KT_TradeLogLevelLabel(int32_t level) {
    static const char* const kLabels[] = {"ERROR", "WARN ", "INFO ", "DEBUG", "VERBO"};
    return level >= 1 && level <= 5 ? kLabels[level - 1] : "";
}

std::string KT_TradeLogCategoryLabel(int32_t category) {
    static const char* const kLabels[] = {"GENERAL", "AI_COMM", "TRADE  ", "LEARN  ", "RISK   ", "SYSTEM ", "PERF   "};
    return category >= 1 && category <= 7 ? kLabels[category - 1] : "";
}

void KT_TradeLogConfigure(const KT_TradeLogSettings& settings) {
    std::lock_guard<std::mutex> hold(g_logLock);
    if (settings.echoWindow != g_settings.echoWindow) {
        g_pendingEcho.clear();  // lines meant for another console
    }
    g_settings = settings;
}

KT_TradeLogSettings KT_TradeLogGetSettings() {
    std::lock_guard<std::mutex> hold(g_logLock);
    return g_settings;
}

void KT_TradeLogSetClock(KT_TradeLogClockFn fn) {
    g_clock.store(fn);
}

// Writes one line when the log is enabled and the level is within its maximum; otherwise touches nothing. A write
// that fails is not reported: the log must never stop the trading code that calls it.
void KT_TradeLog(int32_t level, int32_t category, const std::string& text) {
    const std::string levelLabel = KT_TradeLogLevelLabel(level);
    HWND echo = nullptr;
    std::vector<std::string> toAppend;
    {
        std::lock_guard<std::mutex> hold(g_logLock);
        if (g_settings.enabled == 0 || level > g_settings.maxLevel) {
            return;
        }
        if (g_settings.outputFile != nullptr && g_settings.outputFile != INVALID_HANDLE_VALUE) {
            WriteLine(g_settings.outputFile,
                      Stamp() + " [" + levelLabel + "] [" + KT_TradeLogCategoryLabel(category) + "] " + text);
        }
        if (g_settings.echoWindow == nullptr) {
            return;
        }
        echo = g_settings.echoWindow;
        const std::string echoLine = "[" + levelLabel + "] " + text;
        if (!OnThreadOf(echo)) {
            if (g_pendingEcho.size() >= kMaxPendingEcho) {
                g_pendingEcho.pop_front();
            }
            g_pendingEcho.push_back(echoLine);
            return;
        }
        toAppend = TakePending();
        toAppend.push_back(echoLine);
    }
    AppendAll(echo, toAppend);
}

void KT_TradeLogFlushEcho() {
    HWND echo = nullptr;
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> hold(g_logLock);
        echo = g_settings.echoWindow;
        if (echo == nullptr || !OnThreadOf(echo)) {
            return;
        }
        lines = TakePending();
    }
    AppendAll(echo, lines);
}

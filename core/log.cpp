#include "core/log.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "core/plain_text.h"
#include "core/base_msg.h"

namespace {

// Level and flags are read without a lock on every call (atomics keep that free of data races).
std::atomic<int32_t> g_console{0};
std::atomic<int32_t> g_fileLogging{0};
std::atomic<LogWindowAppendFn> g_windowSink{nullptr};

std::mutex g_fileLock;  // guards one open-write-close in AppendToFile
std::mutex g_pathLock;  // guards g_logPath
std::string g_logPath;

// g_ringLock guards g_ring, g_head (1-based slot of the oldest unread line), g_count and g_dropped.
std::mutex g_ringLock;
std::vector<std::wstring> g_ring;  // kLogRingSlots entries once initialised
int32_t g_head = 0;
int32_t g_count = 0;
int32_t g_dropped = 0;

const char* INT_Label(int32_t code) {
    switch (code) {
        case kLogError:
            return "[ERROR] ";
        case kLogInfo:
            return "[INFO]  ";
        case kLogDebug:
            return "[DEBUG] ";
        case kLogWarn:
            return "[WARN]  ";
        default:
            return nullptr;
    }
}

int32_t INT_Threshold(int32_t code) {
    switch (code) {
        case kLogError:
            return 1;
        case kLogInfo:
        case kLogWarn:
            return 2;
        case kLogDebug:
            return 3;
        default:
            return -1;
    }
}

void INT_DebugPrint(const std::string& text) {
    BAS_ConsoleDebugPrint(text, std::string());
}

void INT_RingPut(std::wstring line) {
    if (line.size() > static_cast<size_t>(kLogMaxLineChars))
        line.resize(kLogMaxLineChars);
    std::lock_guard<std::mutex> lock(g_ringLock);
    if (g_ring.size() != static_cast<size_t>(kLogRingSlots))
        return;  // finalised meanwhile
    if (g_head <= 0)
        g_head = 1;
    if (g_count < kLogRingSlots) {
        g_ring[static_cast<size_t>((g_head - 1 + g_count) % kLogRingSlots)] = std::move(line);
        ++g_count;
    } else {
        g_ring[static_cast<size_t>(g_head - 1)] = std::move(line);
        g_head = (g_head % kLogRingSlots) + 1;
        ++g_dropped;
    }
}

// Shared tail of both MCP_Log forms; `prefixAndLabel` is "[time] LABEL".
void INT_WriteFile(const std::string& prefixAndLabel, const std::string& ansiMessage) {
    if (!g_fileLogging.load())
        return;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(g_pathLock);
        path = g_logPath;
    }
    if (path.empty())
        return;
    if (!AppendToFile(path, prefixAndLabel + ansiMessage + "\r\n")) {
        INT_DebugPrint(prefixAndLabel + "MCP_Log: FAILED to append to log file. Message: " + ansiMessage);
    }
}

bool INT_Passes(int32_t code) {
    const int32_t threshold = INT_Threshold(code);
    return threshold >= 0 && MCP_LogLevel.load(std::memory_order_relaxed) >= threshold;
}

}  // namespace

std::atomic<int32_t> MCP_LogLevel{0};  // 0 until MCP_Log_Init: early lines are dropped

int32_t MCP_LogPasses(int32_t level) {
    return INT_Passes(level) ? 1 : 0;
}

std::string MCP_LogTimestamp() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%02u:%02u:%02u.%03u", static_cast<unsigned>(st.wHour % 24),
                  static_cast<unsigned>(st.wMinute), static_cast<unsigned>(st.wSecond),
                  static_cast<unsigned>(st.wMilliseconds > 999 ? 999 : st.wMilliseconds));
    return buf;
}

void MCP_Log(int32_t level, const std::string& text) {
    if (!INT_Passes(level))
        return;
    const std::string head = "[" + MCP_LogTimestamp() + "] " + INT_Label(level);
    INT_WriteFile(head, text);
    INT_RingPut(plain::AnsiToWide(head + text));
}

void MCP_Log(int32_t level, const std::wstring& text) {
    if (!INT_Passes(level))
        return;
    const std::string head = "[" + MCP_LogTimestamp() + "] " + INT_Label(level);
    if (g_fileLogging.load())
        INT_WriteFile(head, plain::WideToAnsi(text));
    INT_RingPut(plain::AnsiToWide(head) + text);
}

void MCP_SetLogLevel(int32_t level) {
    if (level < 0)
        level = 0;
    if (level > 2)
        level = 2;
    MCP_LogLevel.store(level);
    MCP_Log(kLogInfo, "Log level set to  " + std::to_string(level));
}

int32_t MCP_GetLogLevel() {
    return MCP_LogLevel.load();
}

void MCP_SetConsoleLogging(int32_t on) {
    if (on) {
        g_console.store(1);
        MCP_Log(kLogInfo, std::string("Console logging enabled."));
    } else {
        MCP_Log(kLogInfo, std::string("Console logging disabled."));
        g_console.store(0);
    }
}

void MCP_SetFileLogging(int32_t /*on*/, const std::string& /*path*/) {
    // File logging stays off in this program whatever the caller asks.
    g_fileLogging.store(0);
    std::lock_guard<std::mutex> lock(g_pathLock);
    g_logPath.clear();
}

int32_t MCP_GetFileLoggingFlag() {
    return g_fileLogging.load();
}

std::string MCP_GetLogFilePath() {
    std::lock_guard<std::mutex> lock(g_pathLock);
    return g_logPath;
}

int32_t AppendToFile(const std::string& path, const std::string& data) {
    std::lock_guard<std::mutex> lock(g_fileLock);
    HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD err = 0;
    bool ok = false;
    if (h == INVALID_HANDLE_VALUE) {
        err = GetLastError();
    } else {
        DWORD written = 0;
        ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
             written == static_cast<DWORD>(data.size());
        if (!ok)
            err = GetLastError();
        CloseHandle(h);
    }
    if (ok)
        return 1;
    INT_DebugPrint("AppendToFile: FAILED to append data to logfile: " + path +
                   "\r\nError Code: " + std::to_string(err) + "\r\nData: " + data.substr(0, 100));
    return 0;
}

void MCP_Log_FlushToWindow() {
    LogWindowAppendFn sink = g_windowSink.load();
    if (!sink)
        return;
    std::vector<std::wstring> lines;
    int32_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(g_ringLock);
        if (g_ring.size() != static_cast<size_t>(kLogRingSlots))
            return;
        if (g_head <= 0)
            g_head = 1;
        const int32_t n = g_count < kLogMaxLinesPerFlush ? g_count : kLogMaxLinesPerFlush;
        lines.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            lines.push_back(std::move(g_ring[static_cast<size_t>(g_head - 1)]));
            g_ring[static_cast<size_t>(g_head - 1)].clear();
            g_head = (g_head % kLogRingSlots) + 1;
        }
        g_count -= n;
        if (g_count == 0)
            g_head = 1;
        dropped = g_dropped;
        g_dropped = 0;
    }
    if (lines.empty() && dropped == 0)
        return;
    std::wstring text;
    if (dropped > 0)
        text += L"[WARN] " + std::to_wstring(dropped) + L" log entries dropped\r\n";
    for (const std::wstring& line : lines) {
        text += line;
        text += L"\r\n";
    }
    sink(text);
}

void MCP_Log_SetWindowSink(LogWindowAppendFn fn) {
    g_windowSink.store(fn);
}

void MCP_Log_Init() {
    {
        std::lock_guard<std::mutex> lock(g_ringLock);
        g_ring.assign(static_cast<size_t>(kLogRingSlots), std::wstring());
        g_head = 1;
        g_count = 0;
        g_dropped = 0;
    }
    MCP_LogLevel.store(2);
    g_console.store(1);
}

void MCP_Log_Finalize() {
    MCP_LogLevel.store(0);
    std::lock_guard<std::mutex> lock(g_ringLock);
    g_ring.clear();
    g_ring.shrink_to_fit();
    g_head = 0;
    g_count = 0;
    g_dropped = 0;
}

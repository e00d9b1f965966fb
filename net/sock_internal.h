// Folder-internal helpers of the socket library (the NW_ files): log lines with the library's level marks, number
// texts, handle validity and millisecond deadlines on the 64-bit tick count (no wrap every 49.7 days).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "core/log.h"

namespace nwlog {

// "(if level > n)": the line is composed only when the current log level is above n.
inline bool Above(int32_t n) {
    return MCP_LogLevel.load() > n;
}

// Debug lines are composed only when they would be written.
inline bool DebugOn() {
    return MCP_LogPasses(kLogDebug) != 0;
}

inline void Error(const std::string& line) {
    MCP_Log(kLogError, line);
}

inline void Info(const std::string& line) {
    MCP_Log(kLogInfo, line);
}

inline void Debug(const std::string& line) {
    MCP_Log(kLogDebug, line);
}

inline void Warn(const std::string& line) {
    MCP_Log(kLogWarn, line);
}

// A number with a sign position: one blank before a number that is not negative.
inline std::string Num(int64_t value) {
    return value >= 0 ? " " + std::to_string(value) : std::to_string(value);
}

inline std::string Plain(int64_t value) {
    return std::to_string(value);
}

// Socket handles print as the unsigned value Winsock gives them.
inline std::string Sock(SOCKET s) {
    return s == INVALID_SOCKET ? Num(-1) : Num(static_cast<int64_t>(s));
}

}  // namespace nwlog

namespace nwtime {

inline uint64_t Deadline(int64_t seconds) {
    return GetTickCount64() + static_cast<uint64_t>(seconds > 0 ? seconds : 0) * 1000;
}

inline bool Passed(uint64_t deadline) {
    return deadline < GetTickCount64();
}

inline int64_t MsLeft(uint64_t deadline) {
    const uint64_t now = GetTickCount64();
    return deadline > now ? static_cast<int64_t>(deadline - now) : 0;
}

}  // namespace nwtime

// A handle is valid when it is neither 0 nor INVALID_SOCKET.
inline bool NW_IsValidSocket(SOCKET s) {
    return s != 0 && s != INVALID_SOCKET;
}

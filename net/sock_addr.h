// Address utilities and diagnostics of the socket library: host name to address text and back, socket addresses to
// and from text, a log line for socket event notifications, full paths, send-argument checks, a wait for a thread
// and a debugging pause box.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <string>

int32_t NW_ResolveHostToIp(const std::string& host, std::string& address, int32_t unused = 0);
int32_t NW_ReverseLookup(const std::string& address, std::string& host, int32_t unused = 0);
int32_t NW_SockAddrToString(const sockaddr_storage& record, int32_t length, std::string& text);
int32_t NW_ParseSockAddr(const std::string& text, sockaddr_storage& record, int32_t& length, int32_t unused = 0);
void NW_LogSocketEvent(SOCKET s, int32_t event, int32_t error);
// The full form of a path (GetFullPathNameW); empty on failure.
std::wstring UTL_PathFull(const std::wstring& path);
// 1 when the socket is not 0, the text is empty or not all blanks and the time-out is 0 or more; deadline is then the
// time of day in seconds since midnight plus the time-out (0 meaning 30 s).
int32_t INT_NW_CheckSendArgs(SOCKET s,
                             const std::string& text,
                             int64_t unused,
                             int32_t timeoutSec,
                             double& deadline,
                             std::string& work);
int32_t NW_WaitForThread(HANDLE thread, int32_t timeoutSec, int32_t& exitCode);
void NW_DebugPause(const std::string& text);

// Seam for the pause boxes (tests cannot answer a modal box); nullptr restores MessageBoxW.
using NW_PauseBoxFn = void (*)(const std::wstring& text);
void INT_NW_SetPauseBox(NW_PauseBoxFn fn);

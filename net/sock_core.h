// The socket library's connection side: Winsock 2.2 start-up with a reference count, the per-thread last socket
// error, listening, accepting and connecting within time-outs, shutting down and closing, and thin wrappers of the
// Winsock option, address and event calls. Every socket it hands out is non-blocking.
// Log lines follow the library's conventions (MCP_Log, the function's name as prefix, numbers with a sign position).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kNwDefaultTimeoutSec = 30000 / 1000;  // the library's default of 30000 ms
constexpr size_t kNwMaxHostChars = 255;
constexpr int32_t kNwAddressRecordBytes = 128;
constexpr DWORD kNwAddressTextChars = 46;

// --- start-up, tear-down and state
int32_t NW_Initialize();                      // 1 started, 0 failed
int32_t NW_CheckInit(int32_t startOnDemand);  // 1 started, 0 not
void NW_Cleanup(int32_t mode);                // 1 full tear-down, anything else releases one reference
std::string NW_GetAddrInfoErrorText(int32_t code);
int32_t NW_GetLastError();
int32_t NW_CaptureLastError();
void NW_SetLastError(int32_t code);
void NW_ClearLastError();
void NW_SetHexDump(int32_t flag);

// The transfer-progress counters of the file serving (written under the library's transfer-progress lock).
void INT_NW_SetTransferProgress(int64_t sent, int64_t total);
void INT_NW_GetTransferProgress(int64_t& sent, int64_t& total);

// --- connections
SOCKET NW_Listen(const std::string& ip, int32_t port, int32_t backlog);
SOCKET NW_Accept(SOCKET listener, std::string& peerAddress, int32_t& peerPort, int32_t timeoutSec = 0);
SOCKET NW_Connect(const std::string& host, int32_t port, int32_t timeoutSec = 0);
int32_t NW_ShutdownSocket(SOCKET s, int32_t how);
void NW_CloseSocket(SOCKET s);
int32_t NW_GetPeerInfo(SOCKET s, std::string& address, int32_t unused = 0);
int32_t NW_GetClientInfo(SOCKET s, std::string& address, int32_t& port, int32_t unused = 0);

// --- steps of the connection operations
void INT_Listen_InitHints(ADDRINFOA& hints);
int32_t INT_Listen_ResolveAddress(const std::string& ip,
                                  const std::string& port,
                                  const ADDRINFOA& hints,
                                  ADDRINFOA*& list);
SOCKET INT_Listen_CreateAndBindSocket(const ADDRINFOA* address, int32_t backlog);
int32_t NW_Accept_WaitForConnection(SOCKET listener, int32_t timeoutSec, std::string& work);
SOCKET NW_Accept_AcceptAndConfigure(SOCKET listener,
                                    std::string& peerAddress,
                                    int32_t& peerPort,
                                    int32_t timeoutSec,
                                    std::string& work);
int32_t NW_Connect_InitHints(const std::string& host,
                             int32_t port,
                             ADDRINFOA& hints,
                             std::string& hostField,
                             std::string& portField);
int32_t NW_Connect_ResolveAddresses(const ADDRINFOA& hints,
                                    const std::string& hostField,
                                    const std::string& portField,
                                    ADDRINFOA*& list);
int32_t NW_Connect_CountAddresses(const ADDRINFOA* list, std::string& work);
SOCKET NW_Connect_TryAddresses(const ADDRINFOA* list, int32_t timeoutSec, const std::string& host, std::string& work);
SOCKET NW_Connect_TryAddress(const ADDRINFOA* address, int32_t timeoutSec);

// --- Winsock wrappers (start the library on demand; SOCKET_ERROR on failure, else the call's own result)
int32_t NW_SetNonBlocking(SOCKET s, int32_t on);
int32_t NW_SetSendTimeout(SOCKET s, int32_t ms);
int32_t NW_SetRecvTimeout(SOCKET s, int32_t ms);
int32_t NW_GetRecvTimeout(SOCKET s, int32_t& ms);
int32_t NW_SetReuseAddress(SOCKET s, int32_t value);
int32_t NW_SetLinger(SOCKET s, const LINGER& linger);
int32_t NW_GetSockName(SOCKET s, sockaddr_in& address);
int32_t NW_AsyncSelect(SOCKET s, HWND window, UINT message, long events);
int32_t NW_Select(int32_t count, fd_set* readSet, fd_set* writeSet, fd_set* errorSet, const timeval* timeout);

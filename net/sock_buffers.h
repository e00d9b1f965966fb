// Per-socket receive buffers of the socket library: what arrived from the network and was not yet handed out,
// held as bytes or as UTF-16 text (one kind per socket), consumed from the front, dropped when the socket closes.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

// Made by NW_Initialize and freed by the full NW_Cleanup (sock_core.h); the other operations need them to exist.
void NW_Initialize_BufferSystem();
void NW_Cleanup_BufferSystem();
// True when the tables exist.
bool INT_NW_BufferSystemReady();

int32_t NW_CreateSocketBuffer(SOCKET s);
void NW_DestroySocketBuffer(SOCKET s);
int32_t NW_SetSocketBufferA(SOCKET s, const std::string& bytes);
int32_t NW_SetSocketBufferW(SOCKET s, const std::wstring& text);
int32_t NW_AppendToSocketBufferA(SOCKET s, const std::string& bytes);
int32_t NW_AppendToSocketBufferW(SOCKET s, const std::wstring& text);
std::string NW_GetSocketBufferA(SOCKET s);
std::wstring NW_GetSocketBufferW(SOCKET s);
void NW_ClearSocketBuffer(SOCKET s);
// Takes up to count bytes (chars) from the front; the socket keeps the rest as a byte (wide) entry.
std::string NW_ReadFromSocketBufferA(SOCKET s, int64_t count);
std::wstring NW_ReadFromSocketBufferW(SOCKET s, int64_t count);

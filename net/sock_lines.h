// Line output of the socket library (a text and CR LF; wide text goes on the wire as UTF-8) and the echo service
// that reads one line and sends it back.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

constexpr int32_t kNwMaxPrintBytes = 65536;      // a printed line, CR LF included
constexpr int32_t kNwMaxPrintWChars = 25000000;  // a printed wide line, CR LF included

// The result of NW_Send (bytes sent, -2 when its time-out ran out), 0 for an empty text, -1 on failure.
int64_t NW_Print(SOCKET s, const std::string& text, int32_t timeoutSec);
int64_t NW_PrintW(SOCKET s, const std::wstring& text, int32_t timeoutSec);
std::string NW_AppendCrLf(const std::string& text, int32_t maxLength, std::string& work);
std::wstring NW_AppendWideCrLf(const std::wstring& text, int32_t maxLength, std::string& work);
int32_t NW_ValidatePrintWInput(SOCKET s, const std::wstring& text, std::string& work);
int32_t NW_EchoLine(SOCKET s, int32_t timeoutSec);
int32_t NW_EchoLineW(SOCKET s, int32_t timeoutSec);

// Conversions between UTF-8 / ANSI byte strings and UTF-16 wide strings, and between code pages.
// Failures give an empty result; the ones that say so are handed to the error sink below.
#pragma once

#include <cstdint>
#include <string>

// Receives the conversion failures that are recorded, on the failing thread: the calling thread's HTTP error
// state. The HTTP library sets it (HTP_InstallTextHooks, called by MCP_InitCoreResources and MCP_Init in
// server/lifecycle.cpp); a program that reads conversion failures from the HTTP error state must install it the
// same way. Null: failures give their empty result and are recorded nowhere.
using TextErrorSink = void (*)(const std::string& functionTag, uint32_t code, const std::string& detail);
void HTP_SetTextErrorSink(TextErrorSink sink);

// --- UTF-8 <-> UTF-16
std::wstring HTP_Utf8ToWide(const std::string& utf8);
std::string HTP_WideToUtf8(const std::wstring& text);
std::wstring HTP_ConvertUtf8ToWString(const std::string& utf8, int32_t& errorCode);

// --- code pages (Windows code page numbers: 65001 UTF-8, 1252 Windows-1252, 0 the system's ANSI page)
std::string HTP_ConvertCodePage(const std::string& bytes, int32_t sourceCodePage, int32_t targetCodePage);
std::string HTP_AnsiToUtf8(const std::string& ansi);
std::string HTP_Cp1252ToUtf8(const std::string& cp1252);
std::string HTP_Utf8ToCp1252(const std::string& utf8);

// --- repair of UTF-8 read byte by byte as ANSI characters
void HTP_RepairMojibake(std::wstring& text);

// Tool I/O vocabulary shared by every tool family: the OutcomePack record and the result payloads.
//
// OutcomePack: UTF-8 entries "key=value" joined by "|"; keys trimmed, compared without regard to case, never
// escaped; values escaped ("%" -> "%25", "|" -> "%7C", "=" -> "%3D"). Each key occurs at most once.
// Result payloads are new ClientResponse documents owned by the caller; failed ones carry "isError": true.
#pragma once

#include <cstdint>
#include <string>

bool INT_OutcomePack_Set(std::string& pack, const std::string& key, const std::string& value);
bool INT_OutcomePack_Get(const std::string& pack, const std::string& key, std::string& value);
void INT_OutcomePack_Remove(std::string& pack, const std::string& key);
std::string INT_OutcomePack_Escape(const std::string& text);
std::string INT_OutcomePack_Unescape(const std::string& text);
std::string INT_IO_EmptyText();
// The encoding named under "file_enc_mode" of an outcome pack: 2 UTF-16LE, 3 UTF-16BE, else 1.
int32_t UTL_EncodingCodeFromOutcome(const std::string& outcomePack);

// "FAILED" / "ERROR" response with the text "Error executing tool '<tool>' (Code: <code>): <message>" (UTF-8
// arguments). 0 when no document could be built.
int32_t MCP_IO_FailedResponse(const std::string& tool, const std::string& code, const std::string& message);
int32_t MCP_IO_ErrorResponse(const std::string& tool, const std::string& code, const std::string& message);
// "COMPLETED" response with the given text (UTF-16, or bytes in the active ANSI code page).
int32_t MCP_IO_CompletedResponseW(const std::wstring& text);
int32_t MCP_IO_CompletedResponse(const std::string& ansiText);

// The editor's diagnostics log "Cindrel_Diag.log" in the program's folder, and the configuration report that
// "/DIAGCFG" writes into it. Key material appears only as lengths, shape classes and states, never as text.
#pragma once

#include <cstdint>
#include <string>

constexpr wchar_t kDiagLogName[] = L"Cindrel_Diag.log";

std::wstring Diag_LogPath();
void Diag_ResetLog();                    // creates the file, or empties it
void Diag_Log(const std::string& text);  // appends "MM-DD-YYYY hh:mm:ss | text" and CR LF
std::string Diag_OneLine(const std::string& text);
// "empty", "crypted-*", "sk-or-*", "sk-*", "printable" or "nonprintable".
std::string Diag_KeyShape(const std::string& value);
void Diag_KeyLine(const std::string& label, int32_t doc, const std::string& path, const std::string& service);
// Writes the whole report; true (PASS) when the configuration loaded.
bool Diag_RunReport();
int32_t Diag_RunReportForMain();  // the report runner of the program main: 1 PASS, 0 FAIL

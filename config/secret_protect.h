// Machine-bound protection of secrets at rest through the Windows data protection API (CryptProtectData in the
// local-machine scope, the secret's name as extra entropy). Values carry a marker of their own, so a reader tells
// them from the older cipher formats, which stay readable.
#pragma once

#include <cstdint>
#include <string>

// Configuration values: this marker and the Base64 of the protected blob ("crypted-" keeps them recognisable as
// protected values to every reader).
constexpr char kDpapiValueMarker[] = "crypted-dpapi:";
// Key files: this header, ":" and the Base64 of the protected blob.
constexpr char kDpapiKeyFileHeader[] = "MCPK2";

// True when the trimmed value begins with kDpapiValueMarker in any letter case.
bool MCP_Secret_IsDpapiValue(const std::string& value);
// The protected blob of plain under name; false (blob empty) when the system refuses.
bool MCP_Secret_DpapiProtect(const std::string& plain, const std::string& name, std::string& blob);
// The plain text of a blob protected under name on this computer; false (plain empty) otherwise: another
// computer, another name, or a damaged blob (the API checks its integrity).
bool MCP_Secret_DpapiUnprotect(const std::string& blob, const std::string& name, std::string& plain);
// kDpapiValueMarker + Base64 of the protected trimmed text; empty for an empty text or when the system refuses.
std::string MCP_Secret_DpapiToConfigValue(const std::string& name, const std::string& plain);
// Plain text of a kDpapiValueMarker value; false (plain empty) when it does not unprotect here.
bool MCP_Secret_DpapiFromConfigValue(const std::string& name, const std::string& value, std::string& plain);

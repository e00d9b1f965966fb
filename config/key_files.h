// Key files: one enciphered secret per file "<program folder>Keys\<sanitised name>.mcpkey", content
// "MCPK0:" (portable), "MCPK2:" (machine-bound, system protection) or "MCPK1:" (machine-bound, the older cipher,
// still read) followed by the Base64 cipher text.
#pragma once

#include <cstdint>
#include <string>

// Binding wish of save and load: 0 machine-bound, 1 portable, anything else follows the binding mode.
constexpr int32_t kKeyFileFollowMode = -1;

bool MCP_KeyStore_Save(const std::string& name, const std::string& plain, int32_t bindingWish = kKeyFileFollowMode);
// True with the plain text; false with an empty text when the file is missing, has the other binding, or does
// not decipher to a plausible text under this name (for example a file made on another computer).
bool MCP_KeyStore_Load(const std::string& name, std::string& plain, int32_t bindingWish = kKeyFileFollowMode);
bool MCP_KeyStore_Delete(const std::string& name);  // true when no file is left
bool MCP_KeyStore_Exists(const std::string& name);
// Path of the key file (the "Keys" folder is created when missing); false with an empty path.
bool INT_KeyStore_KeyFilePath(const std::string& name, std::wstring& path);

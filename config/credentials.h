// Plain secrets by name for every client of an outside service, the runtime snapshot of the configuration
// (a copy carrying a cache of deciphered secrets) and the provider-key slots.
//
// Thread safety: the snapshot handle, the snapshot's cache members and the slots are guarded by one
// reader-writer lock inside credentials.cpp; readers never see a freed snapshot.
#pragma once

#include <cstdint>
#include <string>

// The three provider-key slots (plain keys the loader and the cloud settings put there).
enum class ProviderKeySlot : int32_t { kOpenAI = 0, kOpenRouter = 1, kAgnes = 2 };
void MCP_Config_SetProviderKey(ProviderKeySlot slot, const std::string& key);
std::string MCP_Config_GetProviderKey(ProviderKeySlot slot);
void MCP_Config_ClearProviderKeys();

// The plain secret for a name (callers usually pass the configuration key twice), or empty. Sources in turn:
// provider-key slots, runtime cache, the active document (key store, then older scheme, each judged for
// plausibility), the editor's alternate configuration. Never logs a secret.
std::string LoadRuntimeKeyPlain(const std::string& name, const std::string& path);

// The snapshot when there is one, else MCP_ConfigDoc. A snapshot handle stays valid for at least
// kRetiredSnapshots later refreshes; hold it only for the length of one operation.
int32_t MCP_Config_GetActiveDoc();
constexpr int32_t kRetiredSnapshots = 16;
// Trimmed text at the path of the active document; empty without one.
std::wstring MCP_Config_GetString(const std::wstring& path);
// The stored text (plain or protected) of a credential through its alias paths in the active document.
std::string MCP_Config_LookupCredential(const std::string& name);
// Replaces the snapshot by a fresh copy of the document filled with the known services' plain secrets; a
// handle of 0 or less leaves no snapshot.
void MCP_Config_RefreshRuntimeSnapshot(int32_t configDoc);

// Cache members "runtime_plain.<name>" of a snapshot document.
void INT_KeyCache_Set(int32_t doc, const std::string& key, const std::string& alias, const std::string& value);
std::string INT_KeyCache_Get(const std::string& name);

// A stored value deciphered by the key store under path (then service) and judged for plausibility.
std::string INT_Config_DecryptServiceValue(const std::string& value,
                                           const std::string& service,
                                           const std::string& path);
// Start-up diagnostics of the editor's configuration "<program folder>MCP-Config\mcp_config.json" (log lines).
void INT_Config_CheckAltEditorConfig(const std::wstring& activePath);
std::string INT_Config_AltEditorSecret(const std::string& name, const std::string& path);

// "1"/"TRUE"/"YES"/"ON" true, "0"/"FALSE"/"NO"/"OFF" false, empty the default, else the leading number != 0.
bool INT_Config_ParseBoolWord(const std::wstring& text, bool defaultValue);
// 1 to 128 characters of "-", ".", digits and ASCII letters (after trimming blanks).
bool INT_Config_IsValidHostName(const std::string& text);

// The 65 secret names a snapshot refresh caches, in order.
constexpr int32_t kServiceSecretNameCount = 65;
extern const char* const kServiceSecretNames[kServiceSecretNameCount];

// The key store: secrets enciphered under a key derived from the secret's name and either this computer's
// identity ("strict", machine-bound) or a portable text ("mobile"), written as "crypted-" + Base64 values.
#pragma once

#include <cstdint>
#include <string>

// Binding kinds of a derived key.
constexpr int32_t kKeyBindStrict = 0;  // key base: the machine fingerprint
constexpr int32_t kKeyBindMobile = 1;  // key base: the portable text (same on every computer)

// The portable text is a setting: this environment variable, when set and not empty, replaces the built-in
// default. Values written with one portable text are readable only with the same text.
constexpr char kPortableKeyEnvVar[] = "VARNHOLT_KEYSTORE_PORTABLE_TEXT";

// Process-wide binding mode of key files: 1 machine-bound (also when never set), 0 portable.
void MCP_KeyStore_SetMachineBinding(int32_t enabled);
int32_t MCP_KeyStore_GetMachineBinding();

// True when the trimmed text is at least 8 characters long and begins with "crypted-" in any letter case.
bool MCP_KeyStore_IsCryptedValue(const std::string& text);
// "crypted-" + Base64 of the trimmed plain text enciphered machine-bound under name; empty for an empty text
// (and when enciphering fails).
std::string MCP_KeyStore_PlainToConfigValue(const std::string& name, const std::string& plain);
// True with the plain text (a value without the prefix is returned trimmed); false with an empty plain text
// when no key variant deciphers the value to a plausible text.
bool MCP_KeyStore_ConfigValueToPlain(const std::string& name, const std::string& value, std::string& plain);
// The value deciphered (rewrap 0) or re-protected in the current variant (rewrap not 0); an undecipherable
// value comes back trimmed and unchanged; empty for an empty value.
std::string MCP_KeyStore_ResolveConfigValue(const std::string& name, const std::string& value, int32_t rewrap);

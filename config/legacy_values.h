// The older protection scheme of "crypted-" values (a key derived from the computer name and the secret's
// name) and the two-pass XTEA cipher that the key store uses as well.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kLegacyDefaultRounds = 32;

// The key text fitted to exactly 16 bytes (zero bytes appended, or cut).
std::string MCPV_NormalizeKey16(const std::string& key);
// Pads and enciphers value in place: inner pass with `rounds` (0 means 32), outer pass with a random count
// 65..90 that is appended as one byte. 1 on success; 0 with value unchanged.
int32_t MCPV_LegacyEncrypt(std::string& value, const std::string& key, int32_t rounds);
// Inverse of MCPV_LegacyEncrypt; also reads the single-pass form (8k bytes, inner pass only). 1 on success,
// 0 with value unchanged for a bad length or bad padding (most wrong keys). A wrong key can still slip through
// now and then: callers judge the text (MCPV_IsPlausible*).
int32_t MCPV_LegacyDecrypt(std::string& value, const std::string& key, int32_t rounds);

// Key material of the older scheme (never logged or stored).
std::string MCPV_MachineKeyMaterial();
std::string MCPV_DeriveLegacyKey(const std::string& name);  // 16 bytes

// 1 when the trimmed value begins with "crypted-" in any letter case.
int32_t MCPV_IsCryptedValue(const std::string& value);
// "crypted-" + Base64 of the trimmed value enciphered under the older scheme; empty for an empty value.
std::string MCPV_EncryptLegacyValue(const std::string& name, const std::string& value);
// Plain text of a value under the older scheme. ok 0 (result empty) when a protected value cannot be decoded;
// a plain value comes back trimmed with ok 1. The caller must judge a decoded text (MCPV_IsPlausible*).
std::string MCPV_DecryptLegacyValue(const std::string& name, const std::string& value, int32_t& ok);
// With rewrap: a fresh protected value of the decoded text; without: the decoded text. An undecodable value
// comes back unchanged either way.
std::string MCPV_MigrateLegacyValue(const std::string& name, const std::string& value, int32_t rewrap);

// "len=<n>,elf=<8 hex>,fnv=<8 hex>". Only for texts that are stored anyway (cipher texts), never plain secrets.
std::string MCPV_ValueSignature(const std::string& text);
// 1 when the upper-cased trimmed name contains "OPENAI" or "OPENROUTER" (such names get trace lines).
int32_t MCPV_IsOpenAIFamilyService(const std::string& name);

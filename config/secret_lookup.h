// Lookup of a named credential in a configuration document, under every layout the configuration accepts,
// with protected values deciphered through the key store first and the older scheme second.
#pragma once

#include <cstdint>
#include <string>

// The trimmed plain secret; or the stored text itself (still beginning "crypted-") when it is protected and
// no scheme yields a plausible plain text on this computer; or empty when no path holds a value. Paths: key,
// "credentials."/"api_keys."/"apiKeys."/"keys." + key, then "providers.<word>.<field>" forms by the key's
// ending. Protected values are deciphered under serviceName. Trace lines carry lengths only.
std::string MCPV_LoadSecret(int32_t doc, const std::string& keyName, const std::string& serviceName);

// Plain secret of a protected value found through the fixed compatibility names of OpenAI and OpenRouter keys
// (names under which such a value may have been protected); empty when none fits. aliasLabel names the row.
std::string MCPV_DecodeWithCompatAliases(const std::string& stored,
                                         const std::string& keyName,
                                         const std::string& serviceName,
                                         std::string& aliasLabel);
// Plain secret when the value deciphers under candidate (key store, then older scheme) to a plausible text.
std::string MCPV_DecodeWithAliasName(const std::string& stored,
                                     const std::string& keyName,
                                     const std::string& serviceName,
                                     const std::string& candidate);

// How the editor reads one secret from a configuration document and what it stores for one: never in plain.
#pragma once

#include <cstdint>
#include <string>

// The plain secret under the key (every layout the configuration accepts, protected values deciphered); the
// stored text itself, still beginning "crypted-", when it cannot be deciphered here; empty when absent.
std::string UI_ConfigKeyLoadPlain(int32_t doc, const std::string& keyName, const std::string& secretName);
// The "crypted-" value to store for the secret: machine-bound when ProtectKeysMachineBinding is 1, else the
// portable form (obfuscation that any computer can undo); empty for an empty value. A protected value that
// cannot be deciphered here is stored as it stands.
std::string UI_ConfigKeyStoreValue(const std::string& secretName, const std::string& value);
// True when the value is a protected text this computer could not decipher: it must never be sent anywhere.
bool UI_IsUndecipheredSecret(const std::string& value);
// The leading decimal number of the trimmed text (sign and fraction allowed) rounded half to even; 0 for none.
double UI_LeadingNumber(const std::string& text);
int32_t UI_LeadingInt(const std::string& text);

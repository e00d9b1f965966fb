// Start-up credential diagnostics: for each outside service, whether credentials are configured, decipherable
// here and accepted live. Log lines only; secrets never appear (lengths and shape flags at most).
#pragma once

#include <cstdint>
#include <string>

void ConfigVerify(int32_t doc);
// The plain value of a credential, or empty; present: configured at all; decodable: not a protected value
// that stays undecipherable (or implausible) here.
std::string INT_ConfigVerify_LoadSecret(int32_t doc,
                                        const std::string& keyName,
                                        const std::string& aliasName,
                                        int32_t& present,
                                        int32_t& decodable);
// "len=<n>, ascii=<0/1>, sk=<0/1>, sk_or=<0/1>, nul=<n>, wide_like=<0/1>"; never a character of the text.
std::string INT_ConfigVerify_KeyShape(const std::string& text);
void INT_ConfigVerify_LogResult(const std::string& tag, int32_t state, int32_t httpStatus, const std::string& detail);
std::string INT_ConfigVerify_StateName(int32_t state);  // "VALID", "INVALID" or "UNKNOWN"

constexpr size_t kVerifyDetailChars = 220;  // verifier details are cut to this many characters

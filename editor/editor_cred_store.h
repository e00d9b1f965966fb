// Small rules the credential code shares: the undeciphered-value check and the reading of numbers in texts.
#pragma once

#include <cstdint>
#include <string>

// True when the value is a protected text this computer could not decipher: it must never be sent anywhere.
bool UI_IsUndecipheredSecret(const std::string& value);
// The leading decimal number of the text (sign and fraction allowed) rounded half to even; 0 for none.
int32_t UI_LeadingInt(const std::string& text);

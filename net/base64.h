// Standard Base64 (RFC 4648 alphabet, "=" padding, CR LF line breaks).
#pragma once

#include <cstdint>
#include <string>

// Returns the length of out; lineLength 0 or below gives one line.
int32_t HTP_Encode_Base64(const std::string& input, int32_t lineLength, std::string& out);
std::string HTP_Decode_Base64(const std::string& text);
// The same conversions written over their argument.
void HTP_Encode_Base64_InPlace(std::string& data, int32_t lineLength);
void HTP_Decode_Base64_InPlace(std::string& text);
// A Base64 text as a user may paste it, made standard: white space removed, the URL-safe "-" and "_" turned into
// "+" and "/", "=" appended until the length is a multiple of 4. Nothing else is checked.
std::string MCPV_NormalizeBase64(const std::string& text);
// 1 for a text of at least 8 characters, a multiple of 4 long, of Base64 characters only, with at most two "="
// and those only at the end; 0 otherwise. Nothing is trimmed.
int32_t MCPV_IsBase64Text(const std::string& text);

// Keyed hash (HMAC-SHA-256) and the system's standard Base64 encoder and decoder, on byte strings.
#pragma once

#include <string>

// The 32 raw bytes of HMAC-SHA-256 of message under key (any key length). Empty when the digest cannot be
// computed: callers must treat an empty result as failure and never sign with it.
std::string UTL_HmacSha256(const std::string& key, const std::string& message);
// The same digest as 64 lower-case hexadecimal digits; empty on failure.
std::string UTL_HmacSha256Hex(const std::string& key, const std::string& message);

// Standard Base64 (A-Z a-z 0-9 + /, "=" padding, no line breaks); empty for empty data.
std::string UTL_Base64Encode(const std::string& data);
// Tabs, line breaks and blanks are ignored; a padded group ends the decoding. Empty on any error (a length
// that is not a multiple of 4, a character outside the alphabet, "=" in the first or second place).
std::string UTL_Base64Decode(const std::string& text);

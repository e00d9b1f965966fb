// SSH data types (uint32, uint64, string, mpint) over plain byte strings: appenders that extend a buffer,
// encoders that return a fresh string, and readers that walk a payload with a 1-based position.
//
// Readers never fail loudly: on short input they return 0 or "" and move the position to length + 1, so every
// later read on the same payload fails too. An empty string is also a legal value, so callers treat an empty
// result where a value is required as a parse failure of their own.
#pragma once

#include <cstdint>
#include <string>

// The value with its four bytes reversed (host to network order on this little-endian platform).
uint32_t SSH_HostToNet32(uint32_t value);

// Appenders: extend `buffer` in place and return the number of bytes appended.
int32_t SSH_AppendUInt32(std::string& buffer, uint32_t value);
int32_t SSH_AppendUInt64(std::string& buffer, int64_t value);
int32_t SSH_AppendString(std::string& buffer, const std::string& bytes);
// `magnitude` is the unsigned big-endian form of a non-negative number; leading zero bytes are dropped and a sign
// guard byte is added when the top bit is set. Zero (empty or all-zero) gives 00 00 00 00.
int32_t SSH_AppendMpint(std::string& buffer, const std::string& magnitude);

std::string SSH_EncodeUInt32(uint32_t value);
std::string SSH_EncodeUInt64(int64_t value);
std::string SSH_EncodeString(const std::string& bytes);
std::string SSH_EncodeMpint(const std::string& magnitude);

// Readers. `position` is 1-based (2 skips the message-type byte of an SSH payload).
uint32_t SSH_ReadUInt32(const std::string& payload, int32_t& position);
int64_t SSH_ReadUInt64(const std::string& payload, int32_t& position);
std::string SSH_ReadString(const std::string& payload, int32_t& position);
// The string's bytes with a sign guard (00 before a byte >= 0x80) dropped; other leading zeros are kept.
std::string SSH_ReadMpint(const std::string& payload, int32_t& position);

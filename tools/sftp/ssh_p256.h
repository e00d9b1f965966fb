// P-256 arithmetic of the crypto layer, used where the platform's ECDH refuses to hand out the raw shared secret.
// Folder-internal: ssh_crypto.cpp calls it, and the tests check it against published vectors.
#pragma once

#include <cstdint>
#include <string>

// The 65-byte uncompressed point 04 X Y of scalar x G. 1, or 0 for a scalar that is not 32 bytes or not in 1..n-1.
int32_t SSH_P256PublicPoint(const std::string& scalar, std::string& point);
// The 32-byte big-endian X coordinate of scalar x peerPoint. The peer point must be 65 bytes (its first byte is
// not examined, as with the platform's import) with both coordinates below p and on the curve; 0 and "" otherwise,
// or when the result is the point at infinity.
int32_t SSH_P256SharedSecret(const std::string& scalar, const std::string& peerPoint, std::string& secret);

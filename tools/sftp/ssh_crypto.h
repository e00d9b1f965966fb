// Cryptographic primitives of the SSH client on CNG: random bytes, SHA-256, HMAC-SHA-256, AES-128 in counter
// mode and ECDH on P-256. Running AES-CTR states and ECDH key pairs live in two process-wide tables of 32 slots
// each, addressed by slot number 1..32 (0 means none). Providers are opened once and live as long as the process.
//
// Failures are reported by the result (0, false or ""). Only SFTP_CryptoInit records a reason (its init error text
// and CNG status); key and signature code (ssh_rsa) leaves its messages through SFTP_SetCryptoError.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

constexpr int32_t kSftpCryptoSlots = 32;
constexpr int32_t kSftpCtrKindAes128 = 2;  // the only AES-CTR kind
constexpr int32_t kSftpEcdhKindP256 = 1;   // the only ECDH kind
constexpr int32_t kSftpMaxRandomBytes = 65536;

// 1 when every provider is open (at once when already done), 0 with the init error text and status set.
int32_t SFTP_CryptoInit();
// Why the last SFTP_CryptoInit failed ("" after a success) and the CNG status of the failing open.
std::string SFTP_GetCryptoInitError();
int32_t SFTP_GetCryptoInitStatus();

// Records / reads the layer's last error text (first 255 characters are kept).
void SFTP_SetCryptoError(const std::string& text);
std::string SFTP_GetCryptoError();

// n random bytes from the system generator; "" when n is outside 1..65536 or the generator fails.
std::string SFTP_RandomBytes(int32_t count);
// Replaces `buffer` by n random bytes and returns true; leaves it unchanged and returns false on failure.
bool SFTP_FillRandom(std::string& buffer, int32_t count);

// 32-byte digest; "" on failure. The digest of "" is the SHA-256 of the empty string.
std::string SFTP_Sha256(const std::string& data);
// 32-byte digest of data read in pieces: `next` fills the next piece (empty at the end) and returns false when it
// cannot; "" on any failure.
std::string SFTP_Sha256Pieces(const std::function<bool(std::string& piece)>& next);
// 32-byte HMAC-SHA-256 (keys longer than 64 bytes are hashed first); "" when hashing fails.
std::string SFTP_HmacSha256(const std::string& key, const std::string& message);

// AES-128-CTR: kind 2 only, at least 16 bytes of key and of initial counter (the first 16 are used).
// Returns the slot, 0 on failure (no slot claimed then).
int32_t SFTP_AesCtrCreate(int32_t kind, const std::string& key, const std::string& initialCounter);
// The bytes XORed with the slot's key stream; the counter persists, so successive calls continue one stream and a
// partial last block still consumes a whole counter value. "" for an unclaimed slot, empty input or a failure.
std::string SFTP_AesCtrProcess(int32_t slot, const std::string& data);
// Destroys the key and wipes the slot. Always 1.
int32_t SFTP_AesCtrFree(int32_t slot);
// Big-endian increment of a counter block in place; all 0xFF wraps to all zero.
void SFTP_CtrIncrement(std::string& counter);

// ECDH P-256: kind 1 only; returns the slot, 0 on failure.
int32_t SFTP_EcdhInit(int32_t kind);
// Generates a fresh key pair (replacing any earlier one) and gives the 65-byte uncompressed point 04 X Y.
bool SFTP_EcdhGenerateKey(int32_t slot, std::string& publicPoint);
// The 32-byte big-endian X coordinate of the shared point with a 65-byte peer point; 1, or 0 and "".
// Uses CNG's agreement; where the platform refuses to hand out the raw secret, the same value is computed by the
// layer's own P-256 arithmetic.
int32_t SFTP_EcdhComputeSecret(int32_t slot, const std::string& peerPoint, std::string& secret);
// Destroys the key pair and frees the slot. Always 1.
int32_t SFTP_EcdhFree(int32_t slot);

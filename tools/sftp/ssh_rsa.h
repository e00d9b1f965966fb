// RSA for the SSH client: private keys from PEM files (PKCS#1, PKCS#8, legacy AES-128-CBC encrypted PKCS#1),
// "rsa-sha2-256" signatures made and checked on CNG, and the "SHA256:" host-key fingerprint used to pin servers.
// Failures return 0 / false / "" and leave their message (if any) in the crypto layer's last error
// (SFTP_GetCryptoError). No CNG key handle outlives a call: keys are imported per operation and destroyed.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kSftpMaxKeyFileBytes = 1024 * 1024;  // larger key files are refused
constexpr int32_t kSshFingerprintChars = 50;           // "SHA256:" + 43 unpadded Base64 characters

// Loads an RSA private key file. Gives the "ssh-rsa" public key blob (string "ssh-rsa", mpint e, mpint n) and the
// CNG full private blob. `passphrase` is used only for a legacy-encrypted block. 1 loaded, 0 failed.
// The private blob is secret: callers wipe it when done (SFTP_Wipe).
int32_t SFTP_LoadRsaPrivateKey(const std::wstring& keyFilePath,
                               const std::string& passphrase,
                               std::string& publicBlob,
                               std::string& privateBlob);
// Signs SHA-256(data) with PKCS#1 v1.5; gives string "rsa-sha2-256" + string signature. 1 signed, 0 failed.
int32_t SFTP_RsaSignSha256(const std::string& privateBlob, const std::string& data, std::string& signatureBlob);
// 1 when `signatureBlob` is a valid "rsa-sha2-256" signature of `data` by the "ssh-rsa" key `hostKeyBlob`.
int32_t SFTP_RsaVerifySha256(const std::string& hostKeyBlob, const std::string& data, const std::string& signatureBlob);

// "SHA256:" + unpadded Base64 of SHA-256(blob); always 50 characters for a digest.
std::string SSH_HostKeyFingerprint(const std::string& hostKeyBlob);
// True for "SHA256:" (this case) + 43 characters of A-Z a-z 0-9 + /, after trimming blanks.
bool SSH_IsValidFingerprint(const std::string& text);
// True when both (trimmed) are valid and equal byte for byte.
bool SSH_FingerprintsMatch(const std::string& a, const std::string& b);

std::string SFTP_Base64Encode(const std::string& bytes);
std::string SFTP_Base64Decode(const std::string& text);

// Overwrites a secret in place with zero bytes and empties it.
void SFTP_Wipe(std::string& secret);

// Building blocks, public for the key-format tests.
// PEM block of a private key file: the DER bytes and the block type ("RSA PRIVATE KEY" or "PRIVATE KEY");
// "" with the crypto error set on failure.
std::string SFTP_PemDecodePrivateKey(const std::string& fileBytes,
                                     const std::string& passphrase,
                                     std::string& blockType);
// DER length at a 1-based position (moved past it); false for indefinite, over-long or truncated lengths.
bool SFTP_DerReadLength(const std::string& der, int32_t& position, uint32_t& length);
// PKCS#1 RSAPrivateKey DER to the two blobs above. 1 parsed, 0 failed.
int32_t SFTP_ParsePkcs1RsaKey(const std::string& der, std::string& publicBlob, std::string& privateBlob);
// Leading zero bytes removed while more than one byte remains.
std::string SFTP_StripLeadingZeros(const std::string& value);
// Keeps the rightmost `length` bytes, or pads with leading zero bytes up to it.
std::string SFTP_FitLength(const std::string& value, int32_t length);

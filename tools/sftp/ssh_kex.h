// The one key exchange of an SSH connection: our KEXINIT with a single fixed algorithm set (ecdh-sha2-nistp256,
// rsa-sha2-256, aes128-ctr, hmac-sha2-256, no compression), the ECDH exchange with the host-key pin check against
// the session's expected "SHA256:" fingerprint (no trust on first use), key derivation and NEWKEYS.
// Failures set the session's last error (ssh_transport.h) and return 0.
#pragma once

#include <cstdint>
#include <string>

// Sends our KEXINIT (protocol state 2 or later); state 3. The caller then receives the server's KEXINIT.
int32_t SSH_SendKexInit(int32_t slot);
// ECDH exchange, host-key pin, exchange-hash signature and key derivation (state 3 -> 6).
int32_t SSH_PerformKexECDH(int32_t slot, const std::string& serverKexInit);
// NEWKEYS both ways and the two AES-CTR contexts (state 6 -> 7).
int32_t SSH_ExchangeNewKeys(int32_t slot);
// IVs, keys and MAC keys from the shared secret K (32 bytes, unsigned) and the exchange hash H. Always 1 for a
// slot in use.
int32_t SSH_InternalDeriveKeys(int32_t slot, const std::string& sharedSecret, const std::string& exchangeHash);
// 1 when `signatureBlob` is the host's valid rsa-sha2-256 signature of the exchange hash.
int32_t SSH_VerifyHostSignature(const std::string& hostKeyBlob,
                                const std::string& exchangeHash,
                                const std::string& signatureBlob);

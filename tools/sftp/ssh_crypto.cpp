#include "tools/sftp/ssh_crypto.h"

#include <windows.h>
#include <bcrypt.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "tools/sftp/ssh_crypto_internal.h"
#include "tools/sftp/ssh_p256.h"
#include "tools/sftp/ssh_rsa.h"

namespace {

constexpr int32_t kCtrBlocksPerCall = 256;          // counter blocks enciphered per ECB call (4 KiB of key stream)
constexpr ULONG kEccMagicPublicP256 = 0x314B4345;   // "ECK1"
constexpr ULONG kEccMagicPrivateP256 = 0x324B4345;  // "ECK2"

struct SftpCtrSlot {
    BCRYPT_KEY_HANDLE key = nullptr;
    std::vector<unsigned char> keyObject;
    int32_t keyObjectSize = 0;
    int32_t kind = 0;
    int32_t inUse = 0;
    unsigned char counter[16] = {};
};

struct SftpEcdhSlot {
    int32_t kind = 0;
    int32_t inUse = 0;
    BCRYPT_KEY_HANDLE keyPair = nullptr;
    unsigned char publicPoint[72] = {};
};

// g_InitLock guards the providers' opening and the init texts; g_SlotLock guards claiming and freeing slots of both
// tables. A claimed slot belongs to one session, which uses it from one thread at a time.
std::mutex g_InitLock;
std::mutex g_SlotLock;
std::atomic<bool> g_Initialised{false};
BCRYPT_ALG_HANDLE g_AesCbc = nullptr;
BCRYPT_ALG_HANDLE g_AesEcb = nullptr;
BCRYPT_ALG_HANDLE g_Sha256 = nullptr;
BCRYPT_ALG_HANDLE g_Ecdh = nullptr;
BCRYPT_ALG_HANDLE g_Rsa = nullptr;
std::string g_InitError;
int32_t g_InitStatus = 0;
std::mutex g_ErrorLock;  // guards g_LastError
std::string g_LastError;
SftpCtrSlot g_CtrSlots[kSftpCryptoSlots];
SftpEcdhSlot g_EcdhSlots[kSftpCryptoSlots];

bool INT_Ok(NTSTATUS status) {
    return status >= 0;
}

// Opens the providers on first use without disturbing the error texts of a layer that is already up.
bool INT_Ready() {
    return g_Initialised.load() || SFTP_CryptoInit() == 1;
}

int32_t INT_ObjectLength(BCRYPT_ALG_HANDLE alg) {
    DWORD length = 0;
    ULONG got = 0;
    if (!INT_Ok(
            BCryptGetProperty(alg, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&length), sizeof(length), &got, 0)))
        return -1;
    return static_cast<int32_t>(length);
}

NTSTATUS INT_OpenWithMode(BCRYPT_ALG_HANDLE& alg, const wchar_t* mode, bool& propertyFailed) {
    propertyFailed = false;
    NTSTATUS status = BCryptOpenAlgorithmProvider(&alg, BCRYPT_AES_ALGORITHM, MS_PRIMITIVE_PROVIDER, 0);
    if (!INT_Ok(status))
        return status;
    ULONG bytes = static_cast<ULONG>((wcslen(mode) + 1) * sizeof(wchar_t));
    status =
        BCryptSetProperty(alg, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(mode)), bytes, 0);
    if (!INT_Ok(status))
        propertyFailed = true;
    return status;
}

bool INT_ValidSlot(int32_t slot) {
    return slot >= 1 && slot <= kSftpCryptoSlots;
}

void INT_DestroyEcdhKey(SftpEcdhSlot& s) {
    if (s.keyPair)
        BCryptDestroyKey(s.keyPair);
    s.keyPair = nullptr;
}

// The private scalar of a CNG key pair, for our own arithmetic; "" when the platform will not export it.
std::string INT_ExportPrivateScalar(BCRYPT_KEY_HANDLE key) {
    ULONG size = 0;
    if (!INT_Ok(BCryptExportKey(key, nullptr, BCRYPT_ECCPRIVATE_BLOB, nullptr, 0, &size, 0)) || size < 8 + 96)
        return std::string();
    std::vector<unsigned char> blob(size);
    ULONG got = 0;
    std::string scalar;
    if (INT_Ok(BCryptExportKey(key, nullptr, BCRYPT_ECCPRIVATE_BLOB, blob.data(), size, &got, 0)) && got >= 8 + 96) {
        ULONG magic;
        std::memcpy(&magic, blob.data(), 4);
        if (magic == kEccMagicPrivateP256)
            scalar.assign(reinterpret_cast<char*>(blob.data()) + 8 + 64, 32);
    }
    SecureZeroMemory(blob.data(), blob.size());
    return scalar;
}

// The platform's own shared secret (big-endian X); "" when it refuses.
std::string INT_CngSharedSecret(BCRYPT_KEY_HANDLE ours, const std::string& peerPoint) {
    std::string blob(8, '\0');
    ULONG magic = kEccMagicPublicP256;
    ULONG keySize = 32;
    std::memcpy(&blob[0], &magic, 4);
    std::memcpy(&blob[4], &keySize, 4);
    blob.append(peerPoint, 1, 64);
    BCRYPT_KEY_HANDLE peer = nullptr;
    if (!INT_Ok(BCryptImportKeyPair(g_Ecdh, nullptr, BCRYPT_ECCPUBLIC_BLOB, &peer,
                                    reinterpret_cast<PUCHAR>(blob.data()), static_cast<ULONG>(blob.size()), 0)))
        return std::string();
    BCRYPT_SECRET_HANDLE agreed = nullptr;
    NTSTATUS status = BCryptSecretAgreement(ours, peer, &agreed, 0);
    BCryptDestroyKey(peer);
    if (!INT_Ok(status))
        return std::string();
    unsigned char raw[32] = {};
    ULONG got = 0;
    status = BCryptDeriveKey(agreed, L"TRUNCATE", nullptr, raw, sizeof(raw), &got, 0);
    BCryptDestroySecret(agreed);
    std::string secret;
    if (INT_Ok(status) && got == 32) {
        for (int i = 31; i >= 0; --i)
            secret.push_back(static_cast<char>(raw[i]));
    }
    SecureZeroMemory(raw, sizeof(raw));
    return secret;
}

}  // namespace

int32_t SFTP_CryptoInit() {
    std::lock_guard<std::mutex> lock(g_InitLock);
    g_InitError.clear();
    g_InitStatus = 0;
    SFTP_SetCryptoError("");
    if (g_Initialised)
        return 1;

    auto fail = [](const char* text, NTSTATUS status) {
        g_InitError = text;
        g_InitStatus = static_cast<int32_t>(status);
        return 0;
    };
    bool propertyFailed = false;
    NTSTATUS status;
    if (!g_AesCbc) {
        status = INT_OpenWithMode(g_AesCbc, BCRYPT_CHAIN_MODE_CBC, propertyFailed);
        if (!INT_Ok(status)) {
            if (g_AesCbc)
                BCryptCloseAlgorithmProvider(g_AesCbc, 0);
            g_AesCbc = nullptr;
            return fail(
                propertyFailed ? "BCryptSetProperty(AES/CBC) failed" : "BCryptOpenAlgorithmProvider(AES/CBC) failed",
                status);
        }
    }
    if (!g_AesEcb) {
        status = INT_OpenWithMode(g_AesEcb, BCRYPT_CHAIN_MODE_ECB, propertyFailed);
        if (!INT_Ok(status)) {
            if (g_AesEcb)
                BCryptCloseAlgorithmProvider(g_AesEcb, 0);
            g_AesEcb = nullptr;
            return fail(propertyFailed ? "BCryptSetProperty(AES/ECB) failed"
                                       : "BCryptOpenAlgorithmProvider(AES/CTR-ECB) failed",
                        status);
        }
    }
    if (!g_Sha256) {
        status = BCryptOpenAlgorithmProvider(&g_Sha256, BCRYPT_SHA256_ALGORITHM, MS_PRIMITIVE_PROVIDER, 0);
        if (!INT_Ok(status)) {
            g_Sha256 = nullptr;
            return fail("BCryptOpenAlgorithmProvider(SHA256) failed", status);
        }
    }
    if (!g_Ecdh) {
        status = BCryptOpenAlgorithmProvider(&g_Ecdh, BCRYPT_ECDH_P256_ALGORITHM, nullptr, 0);
        if (!INT_Ok(status)) {
            g_Ecdh = nullptr;
            return fail("BCryptOpenAlgorithmProvider(ECDH_P256) failed", status);
        }
    }
    if (!g_Rsa) {
        status = BCryptOpenAlgorithmProvider(&g_Rsa, BCRYPT_RSA_ALGORITHM, MS_PRIMITIVE_PROVIDER, 0);
        if (!INT_Ok(status)) {
            g_Rsa = nullptr;
            return fail("BCryptOpenAlgorithmProvider(RSA) failed", status);
        }
    }
    g_Initialised = true;
    return 1;
}

std::string SFTP_GetCryptoInitError() {
    std::lock_guard<std::mutex> lock(g_InitLock);
    return g_InitError;
}

int32_t SFTP_GetCryptoInitStatus() {
    std::lock_guard<std::mutex> lock(g_InitLock);
    return g_InitStatus;
}

void SFTP_SetCryptoError(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_ErrorLock);
    g_LastError = text.substr(0, 255);
}

std::string SFTP_GetCryptoError() {
    std::lock_guard<std::mutex> lock(g_ErrorLock);
    return g_LastError;
}

std::string SFTP_RandomBytes(int32_t count) {
    if (count < 1 || count > kSftpMaxRandomBytes)
        return std::string();
    std::string out(static_cast<size_t>(count), '\0');
    if (!INT_Ok(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), static_cast<ULONG>(count),
                                BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return std::string();
    return out;
}

bool SFTP_FillRandom(std::string& buffer, int32_t count) {
    std::string bytes = SFTP_RandomBytes(count);
    if (bytes.empty())
        return false;
    buffer.swap(bytes);
    return true;
}

BCRYPT_ALG_HANDLE SFTP_ProviderAesCbc() {
    return INT_Ready() ? g_AesCbc : nullptr;
}

BCRYPT_ALG_HANDLE SFTP_ProviderRsa() {
    return INT_Ready() ? g_Rsa : nullptr;
}

namespace {

// One SHA-256 computation on CNG: the hash object and its storage.
struct HashRun {
    std::vector<unsigned char> object;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

bool INT_HashBegin(HashRun& run) {
    if (!INT_Ready())
        return false;
    const int32_t objectLength = INT_ObjectLength(g_Sha256);
    if (objectLength < 0)
        return false;
    run.object.assign(static_cast<size_t>(objectLength) + 1, 0);
    return INT_Ok(
        BCryptCreateHash(g_Sha256, &run.hash, run.object.data(), static_cast<ULONG>(objectLength), nullptr, 0, 0));
}

bool INT_HashAdd(HashRun& run, const std::string& data) {
    return data.empty() || INT_Ok(BCryptHashData(run.hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                                                 static_cast<ULONG>(data.size()), 0));
}

// The digest when `ok` and the hash finishes; empty otherwise. Releases the run either way.
std::string INT_HashEnd(HashRun& run, bool ok) {
    std::string digest(32, '\0');
    ok = ok && INT_Ok(BCryptFinishHash(run.hash, reinterpret_cast<PUCHAR>(digest.data()), 32, 0));
    BCryptDestroyHash(run.hash);
    SecureZeroMemory(run.object.data(), run.object.size());
    return ok ? digest : std::string();
}

}  // namespace

std::string SFTP_Sha256(const std::string& data) {
    HashRun run;
    if (!INT_HashBegin(run))
        return std::string();
    return INT_HashEnd(run, INT_HashAdd(run, data));
}

// Hashes data that is never held whole (a file of any size): pieces are added until `next` hands over an empty
// one. A piece that cannot be read fails the digest.
std::string SFTP_Sha256Pieces(const std::function<bool(std::string& piece)>& next) {
    HashRun run;
    if (!INT_HashBegin(run))
        return std::string();
    std::string piece;
    bool ok = true;
    while (ok) {
        ok = next(piece);
        if (!ok || piece.empty())
            break;
        ok = INT_HashAdd(run, piece);
    }
    return INT_HashEnd(run, ok);
}

std::string SFTP_HmacSha256(const std::string& key, const std::string& message) {
    std::string k = key;
    if (k.size() > 64) {
        k = SFTP_Sha256(k);
        if (k.empty())
            return std::string();
    }
    k.resize(64, '\0');
    std::string inner(64, '\0');
    std::string outer(64, '\0');
    for (int i = 0; i < 64; ++i) {
        inner[i] = static_cast<char>(k[i] ^ 0x36);
        outer[i] = static_cast<char>(k[i] ^ 0x5C);
    }
    std::string innerHash = SFTP_Sha256(inner + message);
    std::string mac = innerHash.empty() ? std::string() : SFTP_Sha256(outer + innerHash);
    SFTP_Wipe(k);
    SFTP_Wipe(inner);
    SFTP_Wipe(outer);
    return mac;
}

void SFTP_CtrIncrement(std::string& counter) {
    for (size_t i = counter.size(); i-- > 0;) {
        unsigned char b = static_cast<unsigned char>(counter[i]);
        if (b < 255) {
            counter[i] = static_cast<char>(b + 1);
            return;
        }
        counter[i] = '\0';
    }
}

int32_t SFTP_AesCtrCreate(int32_t kind, const std::string& key, const std::string& initialCounter) {
    if (kind != kSftpCtrKindAes128 || key.size() < 16 || initialCounter.size() < 16)
        return 0;
    if (!INT_Ready())
        return 0;
    int32_t objectLength = INT_ObjectLength(g_AesEcb);
    if (objectLength < 0)
        return 0;

    std::lock_guard<std::mutex> lock(g_SlotLock);
    int32_t slot = 0;
    for (int32_t i = 0; i < kSftpCryptoSlots; ++i) {
        if (!g_CtrSlots[i].inUse) {
            slot = i + 1;
            break;
        }
    }
    if (slot == 0)
        return 0;
    SftpCtrSlot& s = g_CtrSlots[slot - 1];
    s.keyObject.assign(static_cast<size_t>(objectLength) + 1, 0);
    BCRYPT_KEY_HANDLE handle = nullptr;
    if (!INT_Ok(BCryptGenerateSymmetricKey(g_AesEcb, &handle, s.keyObject.data(), static_cast<ULONG>(objectLength),
                                           reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())), 16, 0))) {
        s.keyObject.clear();
        return 0;
    }
    s.key = handle;
    s.keyObjectSize = objectLength;
    s.kind = kind;
    std::memcpy(s.counter, initialCounter.data(), 16);
    s.inUse = 1;
    return slot;
}

std::string SFTP_AesCtrProcess(int32_t slot, const std::string& data) {
    if (!INT_ValidSlot(slot) || data.empty())
        return std::string();
    SftpCtrSlot& s = g_CtrSlots[slot - 1];
    if (!s.inUse || !s.key)
        return std::string();

    std::string out(data.size(), '\0');
    std::string counter(reinterpret_cast<char*>(s.counter), 16);
    std::vector<unsigned char> blocks(static_cast<size_t>(kCtrBlocksPerCall) * 16);
    std::vector<unsigned char> stream(blocks.size());
    size_t done = 0;
    bool ok = true;
    // Several counter blocks go through ECB in one call; the key stream is the same as block by block.
    while (done < data.size()) {
        size_t left = data.size() - done;
        size_t count = (left + 15) / 16;
        if (count > static_cast<size_t>(kCtrBlocksPerCall))
            count = kCtrBlocksPerCall;
        for (size_t b = 0; b < count; ++b) {
            std::memcpy(&blocks[b * 16], counter.data(), 16);
            SFTP_CtrIncrement(counter);
        }
        ULONG got = 0;
        ULONG bytes = static_cast<ULONG>(count * 16);
        if (!INT_Ok(BCryptEncrypt(s.key, blocks.data(), bytes, nullptr, nullptr, 0, stream.data(), bytes, &got, 0)) ||
            got != bytes) {
            ok = false;
            break;
        }
        size_t take = left < count * 16 ? left : count * 16;
        for (size_t i = 0; i < take; ++i)
            out[done + i] = static_cast<char>(data[done + i] ^ stream[i]);
        done += take;
        std::memcpy(s.counter, counter.data(), 16);
    }
    SecureZeroMemory(stream.data(), stream.size());
    return ok ? out : std::string();
}

int32_t SFTP_AesCtrFree(int32_t slot) {
    if (!INT_ValidSlot(slot))
        return 1;
    std::lock_guard<std::mutex> lock(g_SlotLock);
    SftpCtrSlot& s = g_CtrSlots[slot - 1];
    if (s.key)
        BCryptDestroyKey(s.key);
    if (!s.keyObject.empty())
        SecureZeroMemory(s.keyObject.data(), s.keyObject.size());
    s.keyObject.clear();
    s.key = nullptr;
    s.keyObjectSize = 0;
    s.kind = 0;
    s.inUse = 0;
    SecureZeroMemory(s.counter, sizeof(s.counter));
    return 1;
}

int32_t SFTP_EcdhInit(int32_t kind) {
    if (kind != kSftpEcdhKindP256)
        return 0;
    std::lock_guard<std::mutex> lock(g_SlotLock);
    for (int32_t i = 0; i < kSftpCryptoSlots; ++i) {
        SftpEcdhSlot& s = g_EcdhSlots[i];
        if (!s.inUse) {
            s.kind = kind;
            s.inUse = 1;
            s.keyPair = nullptr;
            std::memset(s.publicPoint, 0, sizeof(s.publicPoint));
            return i + 1;
        }
    }
    return 0;
}

bool SFTP_EcdhGenerateKey(int32_t slot, std::string& publicPoint) {
    publicPoint.clear();
    if (!INT_ValidSlot(slot) || !INT_Ready())
        return false;
    SftpEcdhSlot& s = g_EcdhSlots[slot - 1];
    if (!s.inUse)
        return false;
    INT_DestroyEcdhKey(s);
    std::memset(s.publicPoint, 0, sizeof(s.publicPoint));
    BCRYPT_KEY_HANDLE key = nullptr;
    if (!INT_Ok(BCryptGenerateKeyPair(g_Ecdh, &key, 256, 0)))
        return false;
    if (!INT_Ok(BCryptFinalizeKeyPair(key, 0))) {
        BCryptDestroyKey(key);
        return false;
    }
    ULONG size = 0;
    unsigned char blob[8 + 64 + 32] = {};
    ULONG got = 0;
    if (!INT_Ok(BCryptExportKey(key, nullptr, BCRYPT_ECCPUBLIC_BLOB, nullptr, 0, &size, 0)) || size < 72 ||
        size > sizeof(blob) || !INT_Ok(BCryptExportKey(key, nullptr, BCRYPT_ECCPUBLIC_BLOB, blob, size, &got, 0)) ||
        got < 72) {
        BCryptDestroyKey(key);
        return false;
    }
    s.keyPair = key;
    s.publicPoint[0] = 0x04;
    std::memcpy(s.publicPoint + 1, blob + 8, 64);
    publicPoint.assign(reinterpret_cast<char*>(s.publicPoint), 65);
    return true;
}

int32_t SFTP_EcdhComputeSecret(int32_t slot, const std::string& peerPoint, std::string& secret) {
    secret.clear();
    if (!INT_ValidSlot(slot) || peerPoint.size() != 65 || !INT_Ready())
        return 0;
    SftpEcdhSlot& s = g_EcdhSlots[slot - 1];
    if (!s.inUse || !s.keyPair)
        return 0;
    secret = INT_CngSharedSecret(s.keyPair, peerPoint);
    if (secret.empty()) {
        // The platform refused the raw secret: compute it from our own scalar.
        std::string scalar = INT_ExportPrivateScalar(s.keyPair);
        if (!scalar.empty())
            SSH_P256SharedSecret(scalar, peerPoint, secret);
        SFTP_Wipe(scalar);
    }
    return secret.size() == 32 ? 1 : 0;
}

int32_t SFTP_EcdhFree(int32_t slot) {
    if (!INT_ValidSlot(slot))
        return 1;
    std::lock_guard<std::mutex> lock(g_SlotLock);
    SftpEcdhSlot& s = g_EcdhSlots[slot - 1];
    INT_DestroyEcdhKey(s);
    std::memset(s.publicPoint, 0, sizeof(s.publicPoint));
    s.kind = 0;
    s.inUse = 0;
    return 1;
}

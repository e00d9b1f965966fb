#include "tools/sftp/ssh_rsa.h"

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <cstring>
#include <vector>

#include "config/hmac_base64.h"
#include "core/plain_text.h"
#include "tools/sftp/ssh_crypto.h"
#include "tools/sftp/ssh_crypto_internal.h"
#include "tools/sftp/ssh_wire.h"

namespace {

constexpr ULONG kRsaPublicMagic = 0x31415352;       // "RSA1"
constexpr ULONG kRsaFullPrivateMagic = 0x33415352;  // "RSA3"

void INT_AppendLE32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

int32_t INT_BitLength(const std::string& magnitude) {
    if (magnitude.empty())
        return 0;
    int32_t bits = static_cast<int32_t>(magnitude.size()) * 8;
    unsigned char first = static_cast<unsigned char>(magnitude[0]);
    for (int mask = 0x80; mask && !(first & mask); mask >>= 1)
        --bits;
    return bits;
}

// Whole file as bytes; sets `missing` when the path does not exist. Files above the cap are refused as unreadable.
std::string INT_ReadKeyFile(const std::wstring& path, bool& missing) {
    missing = false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return std::string();
    }
    std::string data;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kSftpMaxKeyFileBytes) {
        data.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        if (!ReadFile(file, data.data(), static_cast<DWORD>(data.size()), &got, nullptr) || got != data.size())
            data.clear();
    }
    CloseHandle(file);
    return data;
}

// MD5 through the legacy crypto API; 16 zero bytes on any failure (the decryption then fails on its own).
std::string INT_Md5(const std::string& data) {
    std::string digest(16, '\0');
    HCRYPTPROV provider = 0;
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        return digest;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
        DWORD length = 16;
        if (!CryptHashData(hash, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()), 0) ||
            !CryptGetHashParam(hash, HP_HASHVAL, reinterpret_cast<BYTE*>(digest.data()), &length, 0) || length != 16)
            digest.assign(16, '\0');
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return digest;
}

std::string INT_HexDecode(const std::string& text) {
    if (text.size() % 2 != 0)
        return std::string();
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = nibble(text[i]);
        int low = nibble(text[i + 1]);
        if (high < 0 || low < 0)
            return std::string();
        out.push_back(static_cast<char>(high * 16 + low));
    }
    return out;
}

// AES-128-CBC decryption with the block padding removed once; "" on any failure.
std::string INT_Aes128CbcDecrypt(const std::string& key, const std::string& iv, const std::string& data) {
    if (key.size() != 16 || iv.size() != 16 || data.empty() || data.size() % 16 != 0)
        return std::string();
    BCRYPT_ALG_HANDLE alg = SFTP_ProviderAesCbc();
    if (!alg)
        return std::string();
    DWORD objectLength = 0;
    ULONG got = 0;
    if (BCryptGetProperty(alg, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength), sizeof(objectLength),
                          &got, 0) < 0)
        return std::string();
    std::vector<unsigned char> object(objectLength + 1, 0);
    BCRYPT_KEY_HANDLE handle = nullptr;
    if (BCryptGenerateSymmetricKey(alg, &handle, object.data(), objectLength,
                                   reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())), 16, 0) < 0)
        return std::string();
    std::string ivCopy = iv;
    std::string out(data.size(), '\0');
    ULONG written = 0;
    NTSTATUS status =
        BCryptDecrypt(handle, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), static_cast<ULONG>(data.size()),
                      nullptr, reinterpret_cast<PUCHAR>(ivCopy.data()), 16, reinterpret_cast<PUCHAR>(out.data()),
                      static_cast<ULONG>(out.size()), &written, BCRYPT_BLOCK_PADDING);
    BCryptDestroyKey(handle);
    SecureZeroMemory(object.data(), object.size());
    if (status < 0 || written > out.size()) {
        SFTP_Wipe(out);
        return std::string();
    }
    out.resize(written);
    return out;
}

bool INT_DerReadElement(const std::string& der, int32_t& position, unsigned char& tag, std::string& value) {
    if (position < 1 || position > static_cast<int32_t>(der.size()))
        return false;
    tag = static_cast<unsigned char>(der[position - 1]);
    ++position;
    uint32_t length = 0;
    if (!SFTP_DerReadLength(der, position, length))
        return false;
    if (static_cast<int64_t>(position) - 1 + length > static_cast<int64_t>(der.size()))
        return false;
    value = der.substr(static_cast<size_t>(position - 1), length);
    position += static_cast<int32_t>(length);
    return true;
}

bool INT_DerReadInteger(const std::string& der, int32_t& position, std::string& value) {
    unsigned char tag = 0;
    if (!INT_DerReadElement(der, position, tag, value) || tag != 2 || value.empty())
        return false;
    value = SFTP_StripLeadingZeros(value);
    return true;
}

int32_t INT_ParsePkcs8RsaKey(const std::string& der, std::string& publicBlob, std::string& privateBlob) {
    int32_t position = 1;
    unsigned char tag = 0;
    std::string sequence;
    if (!INT_DerReadElement(der, position, tag, sequence) || tag != 0x30) {
        SFTP_SetCryptoError("Invalid PKCS#8 RSA private key");
        return 0;
    }
    int32_t inner = 1;
    std::string version, algorithm, octets;
    if (!INT_DerReadInteger(sequence, inner, version))
        return 0;
    if (!INT_DerReadElement(sequence, inner, tag, algorithm) || tag != 0x30)
        return 0;
    if (!INT_DerReadElement(sequence, inner, tag, octets) || tag != 4)
        return 0;
    int32_t result = SFTP_ParsePkcs1RsaKey(octets, publicBlob, privateBlob);
    SFTP_Wipe(octets);
    SFTP_Wipe(sequence);
    return result;
}

// The CNG public blob of an "ssh-rsa" key blob, and the modulus length in bytes; "" with the error set on failure.
std::string INT_ParseSshRsaPublicKey(const std::string& keyBlob, int32_t& modulusBytes) {
    modulusBytes = 0;
    int32_t position = 1;
    if (SSH_ReadString(keyBlob, position) != "ssh-rsa") {
        SFTP_SetCryptoError("Unsupported SSH public key algorithm");
        return std::string();
    }
    std::string e = SFTP_StripLeadingZeros(SSH_ReadMpint(keyBlob, position));
    std::string n = SFTP_StripLeadingZeros(SSH_ReadMpint(keyBlob, position));
    if (e.empty() || n.empty() || (n.size() == 1 && n[0] == '\0')) {
        SFTP_SetCryptoError("Invalid SSH RSA public key blob");
        return std::string();
    }
    std::string blob;
    INT_AppendLE32(blob, kRsaPublicMagic);
    INT_AppendLE32(blob, static_cast<uint32_t>(INT_BitLength(n)));
    INT_AppendLE32(blob, static_cast<uint32_t>(e.size()));
    INT_AppendLE32(blob, static_cast<uint32_t>(n.size()));
    INT_AppendLE32(blob, 0);
    INT_AppendLE32(blob, 0);
    blob += e;
    blob += n;
    modulusBytes = static_cast<int32_t>(n.size());
    return blob;
}

BCRYPT_KEY_HANDLE INT_ImportRsa(const std::string& blob, bool isPrivate) {
    BCRYPT_ALG_HANDLE alg = SFTP_ProviderRsa();
    if (!alg) {
        SFTP_SetCryptoError("Crypto library is not initialized");
        return nullptr;
    }
    BCRYPT_KEY_HANDLE key = nullptr;
    if (BCryptImportKeyPair(alg, nullptr, isPrivate ? BCRYPT_RSAFULLPRIVATE_BLOB : BCRYPT_RSAPUBLIC_BLOB, &key,
                            reinterpret_cast<PUCHAR>(const_cast<char*>(blob.data())), static_cast<ULONG>(blob.size()),
                            0) < 0) {
        SFTP_SetCryptoError(isPrivate ? "BCryptImportKeyPair(RSA private) failed"
                                      : "BCryptImportKeyPair(RSA public) failed");
        return nullptr;
    }
    return key;
}

}  // namespace

void SFTP_Wipe(std::string& secret) {
    if (!secret.empty())
        SecureZeroMemory(secret.data(), secret.size());
    secret.clear();
}

std::string SFTP_Base64Encode(const std::string& bytes) {
    return UTL_Base64Encode(bytes);
}

std::string SFTP_Base64Decode(const std::string& text) {
    return UTL_Base64Decode(text);
}

std::string SFTP_StripLeadingZeros(const std::string& value) {
    size_t first = 0;
    while (first + 1 < value.size() && value[first] == '\0')
        ++first;
    return value.substr(first);
}

std::string SFTP_FitLength(const std::string& value, int32_t length) {
    if (length < 0)
        return std::string();
    size_t want = static_cast<size_t>(length);
    if (value.size() > want)
        return value.substr(value.size() - want);
    return std::string(want - value.size(), '\0') + value;
}

bool SFTP_DerReadLength(const std::string& der, int32_t& position, uint32_t& length) {
    length = 0;
    if (position < 1 || position > static_cast<int32_t>(der.size()))
        return false;
    unsigned char first = static_cast<unsigned char>(der[position - 1]);
    ++position;
    if (first < 0x80) {
        length = first;
        return true;
    }
    int count = first & 0x7F;
    if (count < 1 || count > 4 || static_cast<int64_t>(position) - 1 + count > static_cast<int64_t>(der.size()))
        return false;
    for (int i = 0; i < count; ++i)
        length = (length << 8) | static_cast<unsigned char>(der[position - 1 + i]);
    position += count;
    return true;
}

int32_t SFTP_ParsePkcs1RsaKey(const std::string& der, std::string& publicBlob, std::string& privateBlob) {
    publicBlob.clear();
    privateBlob.clear();
    int32_t position = 1;
    unsigned char tag = 0;
    std::string sequence;
    if (!INT_DerReadElement(der, position, tag, sequence) || tag != 0x30) {
        SFTP_SetCryptoError("Invalid RSA private key DER sequence");
        return 0;
    }
    // version, n, e, d, p, q, dP, dQ, qInv
    std::string parts[9];
    int32_t inner = 1;
    bool ok = true;
    for (std::string& part : parts) {
        if (!INT_DerReadInteger(sequence, inner, part)) {
            ok = false;
            break;
        }
    }
    SFTP_Wipe(sequence);
    std::string& n = parts[1];
    std::string& e = parts[2];
    int32_t bits = ok ? INT_BitLength(n) : 0;
    if (ok && bits == 0)
        SFTP_SetCryptoError("RSA modulus is missing");
    if (ok && bits > 0) {
        const std::string& p = parts[4];
        const std::string& q = parts[5];
        publicBlob = SSH_EncodeString("ssh-rsa") + SSH_EncodeMpint(e) + SSH_EncodeMpint(n);
        INT_AppendLE32(privateBlob, kRsaFullPrivateMagic);
        INT_AppendLE32(privateBlob, static_cast<uint32_t>(bits));
        INT_AppendLE32(privateBlob, static_cast<uint32_t>(e.size()));
        INT_AppendLE32(privateBlob, static_cast<uint32_t>(n.size()));
        INT_AppendLE32(privateBlob, static_cast<uint32_t>(p.size()));
        INT_AppendLE32(privateBlob, static_cast<uint32_t>(q.size()));
        privateBlob += e + n + p + q;
        privateBlob += SFTP_FitLength(parts[6], static_cast<int32_t>(p.size()));
        privateBlob += SFTP_FitLength(parts[7], static_cast<int32_t>(q.size()));
        privateBlob += SFTP_FitLength(parts[8], static_cast<int32_t>(p.size()));
        privateBlob += SFTP_FitLength(parts[3], static_cast<int32_t>(n.size()));
    }
    for (std::string& part : parts)
        SFTP_Wipe(part);
    return privateBlob.empty() ? 0 : 1;
}

std::string SFTP_PemDecodePrivateKey(const std::string& fileBytes,
                                     const std::string& passphrase,
                                     std::string& blockType) {
    blockType.clear();
    if (plain::Upper(fileBytes).find("BEGIN ENCRYPTED PRIVATE KEY") != std::string::npos) {
        SFTP_SetCryptoError("Encrypted PKCS#8 private keys are not supported");
        return std::string();
    }
    std::string begin, end;
    if (fileBytes.find("-----BEGIN RSA PRIVATE KEY-----") != std::string::npos) {
        blockType = "RSA PRIVATE KEY";
    } else if (fileBytes.find("-----BEGIN PRIVATE KEY-----") != std::string::npos) {
        blockType = "PRIVATE KEY";
    } else {
        SFTP_SetCryptoError("Unsupported RSA private key format");
        return std::string();
    }
    begin = "-----BEGIN " + blockType + "-----";
    end = "-----END " + blockType + "-----";
    size_t beginAt = fileBytes.find(begin);
    size_t bodyAt = beginAt + begin.size();
    size_t endAt = fileBytes.find(end, bodyAt);
    if (endAt == std::string::npos) {
        SFTP_SetCryptoError("Invalid PEM private key file");
        return std::string();
    }
    std::string body = fileBytes.substr(bodyAt, endAt - bodyAt);

    std::string base64;
    std::string dekInfo;
    bool encrypted = false;
    size_t start = 0;
    while (start <= body.size()) {
        size_t stop = body.find_first_of("\r\n", start);
        if (stop == std::string::npos)
            stop = body.size();
        std::string line = plain::Trim(body.substr(start, stop - start));
        start = stop + 1;
        if (line.empty())
            continue;
        if (line.find(':') == std::string::npos) {
            base64 += line;
            continue;
        }
        std::string upper = plain::Upper(line);
        if (upper == "PROC-TYPE: 4,ENCRYPTED") {
            encrypted = true;
        } else if (upper.compare(0, 9, "DEK-INFO:") == 0) {
            dekInfo = plain::Trim(line.substr(9));
        }
    }
    std::string der = SFTP_Base64Decode(base64);
    if (!encrypted)
        return der;

    if (blockType != "RSA PRIVATE KEY") {
        SFTP_SetCryptoError("Only legacy encrypted RSA PEM keys are supported");
        return std::string();
    }
    if (plain::Trim(passphrase).empty()) {
        SFTP_SetCryptoError("Passphrase required for encrypted PEM private key");
        return std::string();
    }
    size_t comma = dekInfo.find(',');
    if (comma == std::string::npos) {
        SFTP_SetCryptoError("Missing DEK-Info header in encrypted PEM");
        return std::string();
    }
    if (plain::Upper(plain::Trim(dekInfo.substr(0, comma))) != "AES-128-CBC") {
        SFTP_SetCryptoError("Unsupported encrypted PEM cipher");
        return std::string();
    }
    std::string iv = INT_HexDecode(plain::Trim(dekInfo.substr(comma + 1)));
    if (iv.size() != 16) {
        SFTP_SetCryptoError("Invalid encrypted PEM IV");
        return std::string();
    }
    std::string salt = iv.substr(0, 8);
    std::string material = passphrase + salt;
    std::string d1 = INT_Md5(material);
    std::string material2 = d1 + passphrase + salt;
    std::string d2 = INT_Md5(material2);
    std::string plain = INT_Aes128CbcDecrypt(d1, iv, der);
    if (plain.empty() || plain[0] != 0x30) {
        SFTP_Wipe(plain);
        plain = INT_Aes128CbcDecrypt(d1, d2, der);
    }
    SFTP_Wipe(material);
    SFTP_Wipe(material2);
    SFTP_Wipe(d1);
    SFTP_Wipe(d2);
    if (plain.empty())
        SFTP_SetCryptoError("Failed to decrypt encrypted PEM private key");
    return plain;
}

int32_t SFTP_LoadRsaPrivateKey(const std::wstring& keyFilePath,
                               const std::string& passphrase,
                               std::string& publicBlob,
                               std::string& privateBlob) {
    SFTP_Wipe(privateBlob);
    publicBlob.clear();
    SFTP_SetCryptoError("");
    bool missing = false;
    std::string file = INT_ReadKeyFile(keyFilePath, missing);
    if (missing) {
        SFTP_SetCryptoError("RSA key file not found");
        return 0;
    }
    if (file.empty())
        return 0;
    std::string type;
    std::string der = SFTP_PemDecodePrivateKey(file, passphrase, type);
    SFTP_Wipe(file);
    if (der.empty())
        return 0;
    int32_t result = 0;
    if (type == "RSA PRIVATE KEY") {
        result = SFTP_ParsePkcs1RsaKey(der, publicBlob, privateBlob);
    } else if (type == "PRIVATE KEY") {
        result = INT_ParsePkcs8RsaKey(der, publicBlob, privateBlob);
    } else {
        SFTP_SetCryptoError("Unsupported RSA private key type");
    }
    SFTP_Wipe(der);
    if (!result) {
        SFTP_Wipe(privateBlob);
        publicBlob.clear();
    }
    return result;
}

int32_t SFTP_RsaSignSha256(const std::string& privateBlob, const std::string& data, std::string& signatureBlob) {
    signatureBlob.clear();
    BCRYPT_KEY_HANDLE key = INT_ImportRsa(privateBlob, true);
    if (!key)
        return 0;
    std::string hash = SFTP_Sha256(data);
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    ULONG size = 0;
    int32_t result = 0;
    if (hash.size() != 32 ||
        BCryptSignHash(key, &padding, reinterpret_cast<PUCHAR>(hash.data()), 32, nullptr, 0, &size, BCRYPT_PAD_PKCS1) <
            0 ||
        size == 0) {
        SFTP_SetCryptoError("BCryptSignHash(size) failed");
    } else {
        std::string signature(size, '\0');
        ULONG got = 0;
        if (BCryptSignHash(key, &padding, reinterpret_cast<PUCHAR>(hash.data()), 32,
                           reinterpret_cast<PUCHAR>(signature.data()), size, &got, BCRYPT_PAD_PKCS1) < 0) {
            SFTP_SetCryptoError("BCryptSignHash failed");
        } else {
            signature.resize(got);
            signatureBlob = SSH_EncodeString("rsa-sha2-256") + SSH_EncodeString(signature);
            result = 1;
        }
    }
    BCryptDestroyKey(key);
    return result;
}

int32_t SFTP_RsaVerifySha256(const std::string& hostKeyBlob,
                             const std::string& data,
                             const std::string& signatureBlob) {
    int32_t position = 1;
    std::string algorithm = SSH_ReadString(signatureBlob, position);
    std::string signature = SSH_ReadString(signatureBlob, position);
    if (algorithm != "rsa-sha2-256") {
        SFTP_SetCryptoError("Unsupported SSH RSA signature algorithm");
        return 0;
    }
    int32_t modulusBytes = 0;
    std::string publicBlob = INT_ParseSshRsaPublicKey(hostKeyBlob, modulusBytes);
    if (publicBlob.empty())
        return 0;
    BCRYPT_KEY_HANDLE key = INT_ImportRsa(publicBlob, false);
    if (!key)
        return 0;
    if (signature.size() < static_cast<size_t>(modulusBytes))
        signature.insert(0, static_cast<size_t>(modulusBytes) - signature.size(), '\0');
    int32_t result = 0;
    std::string hash = SFTP_Sha256(data);
    if (signature.size() != static_cast<size_t>(modulusBytes)) {
        SFTP_SetCryptoError("Invalid SSH RSA signature length");
    } else {
        BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
        if (hash.size() == 32 && BCryptVerifySignature(key, &padding, reinterpret_cast<PUCHAR>(hash.data()), 32,
                                                       reinterpret_cast<PUCHAR>(signature.data()),
                                                       static_cast<ULONG>(signature.size()), BCRYPT_PAD_PKCS1) >= 0) {
            result = 1;
        } else {
            SFTP_SetCryptoError("RSA SHA256 signature verification failed");
        }
    }
    BCryptDestroyKey(key);
    return result;
}

std::string SSH_HostKeyFingerprint(const std::string& hostKeyBlob) {
    std::string encoded = SFTP_Base64Encode(SFTP_Sha256(hostKeyBlob));
    while (!encoded.empty() && encoded.back() == '=')
        encoded.pop_back();
    return "SHA256:" + encoded;
}

bool SSH_IsValidFingerprint(const std::string& text) {
    std::string t = plain::Trim(text);
    if (t.size() != static_cast<size_t>(kSshFingerprintChars) || t.compare(0, 7, "SHA256:") != 0)
        return false;
    for (size_t i = 7; i < t.size(); ++i) {
        char c = t[i];
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!ok)
            return false;
    }
    return true;
}

bool SSH_FingerprintsMatch(const std::string& a, const std::string& b) {
    return SSH_IsValidFingerprint(a) && SSH_IsValidFingerprint(b) && plain::Trim(a) == plain::Trim(b);
}

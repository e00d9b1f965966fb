// HMAC-SHA-256 through the system's CNG provider, and standard Base64. Stateless and re-entrant.
#include "config/hmac_base64.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdint>

namespace {

constexpr size_t kSha256Bytes = 32;
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of a Base64 character; -1 for anything outside the alphabet ("=" included).
int32_t INT_Base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

std::string UTL_HmacSha256(const std::string& key, const std::string& message) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
        return std::string();
    }
    std::string digest(kSha256Bytes, '\0');
    BCRYPT_HASH_HANDLE hash = nullptr;
    // An empty key is legal for HMAC; CNG wants a non-null pointer, so a one-byte buffer stands in for it.
    static UCHAR emptyKey = 0;
    PUCHAR keyBytes = key.empty() ? &emptyKey : reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
    bool ok = BCRYPT_SUCCESS(BCryptCreateHash(alg, &hash, nullptr, 0, keyBytes, static_cast<ULONG>(key.size()), 0));
    if (ok && !message.empty()) {
        ok = BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(message.data())),
                                           static_cast<ULONG>(message.size()), 0));
    }
    if (ok) {
        ok = BCRYPT_SUCCESS(
            BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()), static_cast<ULONG>(digest.size()), 0));
    }
    if (hash)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(alg, 0);
    return ok ? digest : std::string();
}

std::string UTL_HmacSha256Hex(const std::string& key, const std::string& message) {
    const std::string digest = UTL_HmacSha256(key, message);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (unsigned char b : digest) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 15]);
    }
    return text;
}

std::string UTL_Base64Encode(const std::string& data) {
    std::string text;
    text.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const uint32_t v = (static_cast<unsigned char>(data[i]) << 16) |
                           (static_cast<unsigned char>(data[i + 1]) << 8) | static_cast<unsigned char>(data[i + 2]);
        text.push_back(kBase64Alphabet[(v >> 18) & 63]);
        text.push_back(kBase64Alphabet[(v >> 12) & 63]);
        text.push_back(kBase64Alphabet[(v >> 6) & 63]);
        text.push_back(kBase64Alphabet[v & 63]);
    }
    const size_t rest = data.size() - i;
    if (rest > 0) {
        uint32_t v = static_cast<unsigned char>(data[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(data[i + 1]) << 8;
        text.push_back(kBase64Alphabet[(v >> 18) & 63]);
        text.push_back(kBase64Alphabet[(v >> 12) & 63]);
        text.push_back(rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=');
        text.push_back('=');
    }
    return text;
}

// A padded group ends the decoding (what follows is not read); any invalid character before that empties the
// whole result, so a damaged text never yields a partial secret.
std::string UTL_Base64Decode(const std::string& text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r' && c != ' ')
            clean.push_back(c);
    }
    if (clean.empty() || clean.size() % 4 != 0)
        return std::string();
    std::string bytes;
    bytes.reserve(clean.size() / 4 * 3);
    for (size_t g = 0; g < clean.size(); g += 4) {
        const int32_t a = INT_Base64Value(clean[g]);
        const int32_t b = INT_Base64Value(clean[g + 1]);
        if (a < 0 || b < 0)
            return std::string();
        bytes.push_back(static_cast<char>(a * 4 + b / 16));
        if (clean[g + 2] == '=')
            return bytes;
        const int32_t c = INT_Base64Value(clean[g + 2]);
        if (c < 0)
            return std::string();
        bytes.push_back(static_cast<char>((b % 16) * 16 + c / 4));
        if (clean[g + 3] == '=')
            return bytes;
        const int32_t d = INT_Base64Value(clean[g + 3]);
        if (d < 0)
            return std::string();
        bytes.push_back(static_cast<char>((c % 4) * 64 + d));
    }
    return bytes;
}

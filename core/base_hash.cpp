#include "core/base_hash.h"

#include <cstring>

#include "core/plain_text.h"

namespace {

constexpr uint32_t kXteaDelta = 0x9E3779B9;

uint32_t LoadLe(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void StoreLe(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// A zero cycle count would leave the data in the clear while reporting success, so it is refused like a bad length.
bool XteaArgsOk(const void* data, const void* key, int32_t cycles, int32_t length) {
    return data && key && cycles >= 1 && length >= 8 && length % 8 == 0;
}

}  // namespace

int32_t BAS_IsNumericText(std::string& text) {
    text = plain::Trim(text);
    const size_t sign = text.find_first_of("+-");
    if (sign != std::string::npos) {
        size_t end = sign + 1;
        while (end < text.size() && text[end] == ' ') {
            ++end;
        }
        text.erase(sign + 1, end - sign - 1);
    }
    if (text.empty() || text.find_first_not_of(".-+0123456789") != std::string::npos) {
        return 0;
    }
    const size_t lastPlus = text.rfind('+');
    const size_t lastMinus = text.rfind('-');
    if ((lastPlus != std::string::npos && lastPlus != 0) || (lastMinus != std::string::npos && lastMinus != 0)) {
        return 0;
    }
    if (text.back() == '.') {
        return 0;
    }
    const size_t firstDot = text.find('.');
    if (firstDot != std::string::npos && text.find('.', firstDot + 1) != std::string::npos) {
        return 0;
    }
    return 1;
}

uint32_t BAS_HashElf(const std::string& text) {
    uint32_t h = 0;
    for (unsigned char c : text) {
        h = (h << 4) + c;
        const uint32_t g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
        }
        h &= ~g;
    }
    return h;
}

uint32_t BAS_HashFnv1(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h *= 16777619u;
        h ^= c;
    }
    return h;
}

int32_t BAS_PadCount(int32_t length, int32_t blockSize) {
    if (blockSize < 1) {
        return 0;
    }
    if (blockSize > length) {
        return blockSize - length;
    }
    if (length % blockSize == 0) {
        return 0;
    }
    return blockSize * (1 + length / blockSize) - length;
}

void BAS_PadBlocks(std::string& text, int32_t blockSize) {
    // The count byte must hold the pad length, so blocks larger than 256 bytes cannot be padded.
    if (blockSize < 1 || blockSize > 256) {
        return;
    }
    const int32_t n = BAS_PadCount(static_cast<int32_t>(text.size()) + 1, blockSize);
    std::string prefix(static_cast<size_t>(n) + 1, '\0');
    prefix[0] = static_cast<char>(n);
    text.insert(0, prefix);
}

void BAS_UnpadBlocks(std::string& text) {
    if (text.empty()) {
        return;
    }
    const size_t n = static_cast<unsigned char>(text[0]);
    if (n + 1 > text.size()) {
        return;
    }
    text.erase(0, n + 1);
}

int32_t BAS_XteaEncipher(void* data, const void* key, int32_t cycles, int32_t length) {
    if (!XteaArgsOk(data, key, cycles, length)) {
        return 0;
    }
    const auto* kb = static_cast<const unsigned char*>(key);
    const uint32_t k[4] = {LoadLe(kb), LoadLe(kb + 4), LoadLe(kb + 8), LoadLe(kb + 12)};
    auto* p = static_cast<unsigned char*>(data);
    for (int32_t off = 0; off < length; off += 8) {
        uint32_t v0 = LoadLe(p + off);
        uint32_t v1 = LoadLe(p + off + 4);
        uint32_t sum = 0;
        for (int32_t i = 0; i < cycles; ++i) {
            v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
            sum += kXteaDelta;
            v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
        }
        StoreLe(p + off, v0);
        StoreLe(p + off + 4, v1);
    }
    return 1;
}

int32_t BAS_XteaDecipher(void* data, const void* key, int32_t cycles, int32_t length) {
    if (!XteaArgsOk(data, key, cycles, length)) {
        return 0;
    }
    const auto* kb = static_cast<const unsigned char*>(key);
    const uint32_t k[4] = {LoadLe(kb), LoadLe(kb + 4), LoadLe(kb + 8), LoadLe(kb + 12)};
    auto* p = static_cast<unsigned char*>(data);
    for (int32_t off = 0; off < length; off += 8) {
        uint32_t v0 = LoadLe(p + off);
        uint32_t v1 = LoadLe(p + off + 4);
        uint32_t sum = kXteaDelta * static_cast<uint32_t>(cycles);
        for (int32_t i = 0; i < cycles; ++i) {
            v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
            sum -= kXteaDelta;
            v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
        }
        StoreLe(p + off, v0);
        StoreLe(p + off + 4, v1);
    }
    return 1;
}

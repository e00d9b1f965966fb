// Folder-internal: fixed-width slot codecs shared by the chunked stacks and queues and by the arrays. A codec
// names its item type and slot width and writes an item into a slot or reads it back; numbers are little-endian in
// their natural width, 80-bit floats take the 10-byte x87 layout.
#pragma once

#include <cstring>
#include <string>
#include <type_traits>

#include "core/container_internal.h"

namespace ct {

// Numbers in their natural little-endian width.
template <class T>
struct PlainSlot {
    using Item = T;
    static constexpr size_t kWidth = sizeof(T);
    static void Put(unsigned char* slot, T v) { std::memcpy(slot, &v, sizeof(T)); }
    static T Get(const unsigned char* slot) {
        T v;
        std::memcpy(&v, slot, sizeof(T));
        return v;
    }
};

// 80-bit floats in the 10-byte x87 layout (the first 10 bytes of a long double under this compiler).
struct ExSlot {
    using Item = long double;
    static constexpr size_t kWidth = 10;
    static_assert(sizeof(long double) >= 10, "long double must hold the x87 extended format");
    static void Put(unsigned char* slot, long double v) {
        unsigned char b[sizeof(long double)] = {};
        std::memcpy(b, &v, sizeof(long double));
        std::memcpy(slot, b, 10);
    }
    static long double Get(const unsigned char* slot) {
        unsigned char b[sizeof(long double)] = {};
        std::memcpy(b, slot, 10);
        long double v;
        std::memcpy(&v, b, sizeof(long double));
        return v;
    }
};

// Byte strings cut to kKeep bytes, zero-filled to the slot's end; read back up to the first zero byte.
template <size_t kKeep>
struct FixedTextSlot {
    using Item = std::string;
    static constexpr size_t kWidth = 256;
    static void Put(unsigned char* slot, const std::string& v) {
        const size_t n = v.size() < kKeep ? v.size() : kKeep;
        std::memset(slot, 0, kWidth);
        std::memcpy(slot, v.data(), n);
    }
    static std::string Get(const unsigned char* slot) {
        const auto* end = static_cast<const unsigned char*>(std::memchr(slot, 0, kWidth));
        return std::string(reinterpret_cast<const char*>(slot), end ? static_cast<size_t>(end - slot) : kWidth);
    }
};

// Wide strings held as up to 512 bytes of the ANSI code page in a 1024-byte slot (the upper half stays unused).
struct AnsiTextSlot {
    using Item = std::wstring;
    static constexpr size_t kWidth = 1024;
    static constexpr size_t kKeep = 512;
    static void Put(unsigned char* slot, const std::string& ansi) {
        const size_t n = ansi.size() < kKeep ? ansi.size() : kKeep;
        std::memset(slot, 0, kWidth);
        std::memcpy(slot, ansi.data(), n);
    }
    static std::wstring Get(const unsigned char* slot) {
        const auto* end = static_cast<const unsigned char*>(std::memchr(slot, 0, kKeep));
        const size_t n = end ? static_cast<size_t>(end - slot) : kKeep;
        return plain::AnsiToWide(std::string(reinterpret_cast<const char*>(slot), n));
    }
};

// What a push stores: the item itself, or for the ANSI slot the converted bytes (converted before any change).
template <class S>
struct SlotInput {
    using Type = typename S::Item;
    static const Type& From(const typename S::Item& v) { return v; }
};
template <>
struct SlotInput<AnsiTextSlot> {
    using Type = std::string;
    static std::string From(const std::wstring& v) { return plain::WideToAnsi(v); }
};

template <class T>
using ArgOf = std::conditional_t<std::is_arithmetic_v<T>, T, const T&>;

}  // namespace ct

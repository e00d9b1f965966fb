// Folder-internal helpers shared by the container kinds: string compare modes, the item codecs of the packed forms,
// and small error and file helpers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/plain_text.h"
#include "core/container_mem.h"

namespace ct {

// ---- errors ----------------------------------------------------------------------------------------------------

inline void Raise(const char* operation, int32_t number) {
    ContainerRaiseError(operation, number);
}

inline bool ErrorPending() {
    return ContainerGetError() != 0;
}

// ---- compare modes ---------------------------------------------------------------------------------------------

enum class CompareMode : int32_t { kOrdinal = 0, kNoCase = 1, kTable = 2 };

// Ordinal order of unsigned units, a proper prefix first: -1, 0 or 1.
template <class S>
int32_t CompareOrdinal(const S& a, const S& b) {
    using U = std::make_unsigned_t<typename S::value_type>;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const U x = static_cast<U>(a[i]);
        const U y = static_cast<U>(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

inline int32_t CompareNoCase(const std::string& a, const std::string& b) {
    return CompareOrdinal(plain::UpperAnsi(a), plain::UpperAnsi(b));
}
inline int32_t CompareNoCase(const std::wstring& a, const std::wstring& b) {
    return CompareOrdinal(plain::UpperUnicode(a), plain::UpperUnicode(b));
}

// Order through a collation table indexed by unit value (the caller guarantees 256 bytes or 65536 units):
// entry(a) - entry(b) at the first difference, else length(a) - length(b).
template <class S>
int32_t CompareTable(const S& a, const S& b, const S& table) {
    using U = std::make_unsigned_t<typename S::value_type>;
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const int32_t x = static_cast<U>(table[static_cast<U>(a[i])]);
        const int32_t y = static_cast<U>(table[static_cast<U>(b[i])]);
        if (x != y) {
            return x - y;
        }
    }
    return static_cast<int32_t>(a.size()) - static_cast<int32_t>(b.size());
}

template <class S>
constexpr size_t kTableUnits = sizeof(typename S::value_type) == 1 ? 256 : 65536;

// ---- packed forms ----------------------------------------------------------------------------------------------
// Each codec writes and reads one item of a packed list; Strict tells how its list kind reads a packed form back.

inline void PutU32(std::string& out, uint32_t v) {
    const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out.append(b, 4);
}

inline uint32_t GetU32(const std::string& in, size_t pos) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data() + pos);
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

struct LnCodec {
    using T = int32_t;
    static constexpr bool kStrict = false;
    static void Put(std::string& out, T v) { PutU32(out, static_cast<uint32_t>(v)); }
    static bool Take(const std::string& in, size_t& pos, T& v) {
        if (in.size() - pos < 4) {
            return false;
        }
        v = static_cast<int32_t>(GetU32(in, pos));
        pos += 4;
        return true;
    }
};

struct QdCodec {
    using T = int64_t;
    static constexpr bool kStrict = true;
    static void Put(std::string& out, T v) {
        PutU32(out, static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu));
        PutU32(out, static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
    }
    static bool Take(const std::string& in, size_t& pos, T& v) {
        if (in.size() - pos < 8) {
            return false;
        }
        const uint64_t lo = GetU32(in, pos);
        const uint64_t hi = GetU32(in, pos + 4);
        v = static_cast<int64_t>(lo | (hi << 32));
        pos += 8;
        return true;
    }
};

// 80-bit values travel in the 10-byte x87 layout; long double holds exactly that layout in its first 10 bytes.
struct ExCodec {
    using T = long double;
    static constexpr bool kStrict = false;
    static_assert(sizeof(long double) >= 10, "long double must hold the x87 extended format");
    static void Put(std::string& out, T v) {
        char b[sizeof(long double)] = {};
        std::memcpy(b, &v, sizeof(long double));
        out.append(b, 10);
    }
    static bool Take(const std::string& in, size_t& pos, T& v) {
        if (in.size() - pos < 10) {
            return false;
        }
        char b[sizeof(long double)] = {};
        std::memcpy(b, in.data() + pos, 10);
        std::memcpy(&v, b, sizeof(long double));
        pos += 10;
        return true;
    }
};

struct SsCodec {
    using T = std::string;
    static constexpr bool kStrict = true;
    static void Put(std::string& out, const T& v) {
        PutU32(out, static_cast<uint32_t>(v.size()));
        out += v;
    }
    static bool Take(const std::string& in, size_t& pos, T& v) {
        if (in.size() - pos < 4) {
            return false;
        }
        const int32_t len = static_cast<int32_t>(GetU32(in, pos));
        pos += 4;
        if (len < 0 || in.size() - pos < static_cast<size_t>(len)) {
            return false;
        }
        v.assign(in, pos, static_cast<size_t>(len));
        pos += static_cast<size_t>(len);
        return true;
    }
};

struct WsCodec {
    using T = std::wstring;
    static constexpr bool kStrict = true;
    static void Put(std::string& out, const T& v) {
        PutU32(out, static_cast<uint32_t>(v.size()));
        for (wchar_t c : v) {
            PutU32(out, static_cast<uint16_t>(c));
        }
    }
    static bool Take(const std::string& in, size_t& pos, T& v) {
        if (in.size() - pos < 4) {
            return false;
        }
        const int32_t len = static_cast<int32_t>(GetU32(in, pos));
        pos += 4;
        if (len < 0 || (in.size() - pos) / 4 < static_cast<size_t>(len)) {
            return false;
        }
        v.clear();
        v.reserve(static_cast<size_t>(len));
        for (int32_t j = 0; j < len; ++j) {
            const int32_t unit = static_cast<int32_t>(GetU32(in, pos));
            pos += 4;
            if (unit < 0 || unit > 65535) {
                return false;
            }
            v.push_back(static_cast<wchar_t>(unit));
        }
        return true;
    }
};

// Packs items in the list layout: count, then each item.
template <class C>
std::string PackList(const std::vector<typename C::T>& items) {
    std::string out;
    PutU32(out, static_cast<uint32_t>(items.size()));
    for (const auto& v : items) {
        C::Put(out, v);
    }
    return out;
}

// Reads a packed list by its kind's rule. Strict: all or nothing (false on any damage, the empty text gives no
// items). Lenient: the whole items that are there, never false.
template <class C>
bool UnpackList(const std::string& in, std::vector<typename C::T>& items) {
    items.clear();
    if (in.empty()) {
        return true;
    }
    if (in.size() < 4) {
        return !C::kStrict;
    }
    const int32_t n = static_cast<int32_t>(GetU32(in, 0));
    if (n < 0) {
        return !C::kStrict;
    }
    size_t pos = 4;
    for (int32_t i = 0; i < n; ++i) {
        typename C::T v{};
        if (!C::Take(in, pos, v)) {
            if (C::kStrict) {
                items.clear();
                return false;
            }
            return true;
        }
        items.push_back(std::move(v));
    }
    if (C::kStrict && pos != in.size()) {
        items.clear();
        return false;
    }
    return true;
}

// ---- files -----------------------------------------------------------------------------------------------------

// An existing ordinary file / folder named by an ANSI path; a name holding "*" or "?" or ending in ":" never is.
bool IsExistingFile(const std::string& path);
bool IsExistingFolder(const std::string& path);
// Whole content of an existing file, opened for reading only (shared); false on any failure.
bool ReadExistingFile(const std::string& path, std::string& bytes);

// Names of the visible ordinary files (no folders, hidden or system entries) that a wildcard search for pattern
// finds, in the order the file system gives them, as UTF-16. false when the search finds nothing at all.
bool ListVisibleFiles(const std::wstring& pattern, std::vector<std::wstring>& names);

// Whole-content file access of the containers' FileStore / FileRestore: opened read-write without sharing and
// created when missing (read-only when write access is refused). false on any failure; the file is always closed.
bool StoreFileBytes(const std::string& fileName, const std::string& bytes);
bool LoadFileBytes(const std::string& fileName, std::string& bytes);

}  // namespace ct

// Small helpers shared by the core tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace coretest {

// Byte string from hexadecimal digit pairs; blanks are skipped ("02 00 00 00").
inline std::string Hex(const char* digits) {
    std::string out;
    int half = -1;
    for (const char* p = digits; *p; ++p) {
        int v;
        if (*p >= '0' && *p <= '9') {
            v = *p - '0';
        } else if (*p >= 'A' && *p <= 'F') {
            v = *p - 'A' + 10;
        } else if (*p >= 'a' && *p <= 'f') {
            v = *p - 'a' + 10;
        } else {
            continue;
        }
        if (half < 0) {
            half = v;
        } else {
            out.push_back(static_cast<char>(half * 16 + v));
            half = -1;
        }
    }
    return out;
}

// The packed form of a byte-string list holding the given items (the outer layer of every stored map).
inline std::string OuterPack(const std::vector<std::string>& items) {
    auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    };
    std::string out = u32(static_cast<uint32_t>(items.size()));
    for (const std::string& item : items) {
        out += u32(static_cast<uint32_t>(item.size())) + item;
    }
    return out;
}

// A scratch path (ASCII under the test prefix) as the ANSI byte string the base routines take.
inline std::string Narrow(const std::wstring& ascii) {
    return std::string(ascii.begin(), ascii.end());
}

// A fresh scratch folder, removed with its contents at the end of the scope.
class ScratchDir {
  public:
    explicit ScratchDir(const wchar_t* label) : wide_(testenv::MakeScratchDir(label)), path_(Narrow(wide_)) {}
    ~ScratchDir() { testenv::RemoveTree(wide_); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    std::wstring Wide(const std::string& name) const { return wide_ + L"\\" + std::wstring(name.begin(), name.end()); }

  private:
    std::wstring wide_;
    std::string path_;
};

// The 10 bytes of the x87 layout of an 80-bit value.
inline std::string ExBytes(long double v) {
    char b[sizeof(long double)] = {};
    std::memcpy(b, &v, sizeof(long double));
    return std::string(b, 10);
}

}  // namespace coretest

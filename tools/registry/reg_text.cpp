#include "tools/registry/reg_text.h"

#include "net/text_encoding.h"
#include "server/log.h"

namespace regtext {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) {
        return std::string();
    }
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

std::string Upper(const std::string& s) {
    std::string r = s;
    for (char& c : r) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return r;
}

std::string Lower(const std::string& s) {
    std::string r = s;
    for (char& c : r) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return r;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string NumB(int64_t n) {
    return (n >= 0 ? " " : "") + std::to_string(n);
}

std::string Utf8(const std::wstring& w) {
    return w.empty() ? std::string() : HTP_WideToUtf8(w);
}

std::wstring Wide(const std::string& utf8) {
    return utf8.empty() ? std::wstring() : HTP_Utf8ToWide(utf8);
}

void Log(int32_t level, const std::string& utf8) {
    MCP_Log(level, Wide(utf8));
}

std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return s;
    }
    std::string r;
    size_t pos = 0;
    for (;;) {
        size_t hit = s.find(from, pos);
        if (hit == std::string::npos) {
            r.append(s, pos, std::string::npos);
            return r;
        }
        r.append(s, pos, hit - pos);
        r += to;
        pos = hit + from.size();
    }
}

}  // namespace regtext

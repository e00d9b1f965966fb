#include "config/plain_text.h"

#include "net/text_encoding.h"
#include "server/log.h"

namespace plain {

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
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

}  // namespace plain

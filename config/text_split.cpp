// Field and line splitting, line-ending counts and log-safe texts. Stateless and re-entrant.
#include "config/text_split.h"

#include <cstdio>

#include "config/config_internal.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "json/json.h"
#include "core/text_encoding.h"

namespace {

std::string INT_Hex2(unsigned char b) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

}  // namespace

int32_t UTL_SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& fields) {
    fields.clear();
    if (text.empty())
        return 0;
    const std::string d = delimiter.empty() ? std::string(",") : delimiter;
    size_t at = 0;
    while (true) {
        const size_t found = text.find(d, at);
        if (found == std::string::npos) {
            fields.push_back(text.substr(at));
            break;
        }
        fields.push_back(text.substr(at, found - at));
        at = found + d.size();
    }
    int32_t count = static_cast<int32_t>(fields.size());
    for (int32_t i = count; i >= 1; --i) {
        if (!plain::Trim(fields[i - 1]).empty())
            return i;
    }
    return count;  // every field blank: the count stays the number of fields
}

int32_t UTL_SplitLines(const std::string& text, std::vector<std::string>& lines) {
    lines.clear();
    if (text.empty())
        return 0;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            current.push_back(c);
        }
    }
    lines.push_back(current);
    return static_cast<int32_t>(lines.size());
}

void UTL_MakeLogSafe(std::string& text) {
    if (text.empty())
        return;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "<CRLF>";
            ++i;
        } else if (c == '\r') {
            out += "<CR>";
        } else if (c == '\n') {
            out += "<LF>";
        } else if ((c < 32 && c != '\t') || c == 127) {
            out.push_back('.');
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    text.swap(out);
}

std::string UTL_TruncateForLog(const std::string& text, int32_t headLength, int32_t tailLength) {
    const int64_t h = headLength < 0 ? 0 : headLength;
    const int64_t k = tailLength < 0 ? 0 : tailLength;
    const int64_t l = static_cast<int64_t>(text.size());
    if (h + k + 40 >= l) {
        std::string whole = text;
        UTL_MakeLogSafe(whole);
        return whole;
    }
    std::string head = text.substr(0, static_cast<size_t>(h));
    const int64_t tailLen = k < l - h ? k : l - h;
    std::string tail = text.substr(static_cast<size_t>(l - tailLen));
    const int64_t omitted = l - h - tailLen;
    UTL_MakeLogSafe(head);
    UTL_MakeLogSafe(tail);
    return head + "...<omitted " + std::to_string(omitted) + " of " + std::to_string(l) + ">..." + tail;
}

std::string UTL_HexDump(const std::string& data, const std::string& title, int32_t maxBytes) {
    if (data.empty())
        return "  (HexDump: String is empty)";
    size_t n = data.size();
    if (maxBytes > 0 && static_cast<size_t>(maxBytes) < n)
        n = static_cast<size_t>(maxBytes);
    std::string out;
    if (!title.empty())
        out += title + "\r\n";
    for (size_t offset = 0; offset < n; offset += 16) {
        char head[16];
        std::snprintf(head, sizeof head, "%08X", static_cast<unsigned>(offset));
        out += head;
        out += "  ";
        std::string chars;
        for (size_t p = 0; p < 16; ++p) {
            const size_t i = offset + p;
            if (i < n) {
                const unsigned char b = static_cast<unsigned char>(data[i]);
                out += INT_Hex2(b) + " ";
                chars.push_back(b >= 32 && b <= 126 ? static_cast<char>(b) : '.');
            } else {
                out += "   ";
                chars.push_back(' ');
            }
            if (p == 7)
                out += " ";
        }
        out += " |" + chars + "|\r\n";
    }
    if (n < data.size())
        out += "  (... dumped " + std::to_string(n) + " of " + std::to_string(data.size()) + " bytes ...)\r\n";
    while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0)
        out.resize(out.size() - 2);
    return out;
}

void UTL_CountLineEndings(const std::wstring& text, int32_t& crlf, int32_t& cr, int32_t& lf) {
    crlf = cr = lf = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            if (i + 1 < text.size() && text[i + 1] == L'\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (text[i] == L'\n') {
            ++lf;
        }
    }
}

int32_t UTL_CountLines(const std::wstring& text) {
    if (text.empty())
        return 0;
    int32_t crlf = 0, cr = 0, lf = 0;
    UTL_CountLineEndings(text, crlf, cr, lf);
    return 1 + crlf + cr + lf;
}

bool UTL_CountLineEndingsInBytes(const std::string& bytes, int32_t encoding, int32_t& crlf, int32_t& cr, int32_t& lf) {
    crlf = cr = lf = 0;
    if (bytes.empty())
        return false;
    if (encoding == 2 || encoding == 3) {
        std::wstring units;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const unsigned lo = static_cast<unsigned char>(bytes[encoding == 2 ? i : i + 1]);
            const unsigned hi = static_cast<unsigned char>(bytes[encoding == 2 ? i + 1 : i]);
            units.push_back(static_cast<wchar_t>(lo | (hi << 8)));
        }
        UTL_CountLineEndings(units, crlf, cr, lf);
        return true;
    }
    std::wstring units;
    for (char c : bytes)
        units.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    UTL_CountLineEndings(units, crlf, cr, lf);
    return true;
}

std::string UTL_JsonGetStringOrDefaultUtf8(int32_t doc, const std::wstring& path, const std::string& defaultValue) {
    if (doc == 0)
        return defaultValue;
    return HTP_WideToUtf8(UTL_JsonGetStringOrDefault(doc, path, HTP_Utf8ToWide(defaultValue)));
}

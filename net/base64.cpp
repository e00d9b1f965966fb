// Standard Base64 encoding and a forgiving decoder. The decoding table is built once per process (thread-safe
// static initialisation) and only read afterwards.
#include "net/base64.h"

#include <array>
#include <string>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kNotAlphabet = 255;

const std::array<uint8_t, 256>& INT_DecodeTable() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t;
        t.fill(kNotAlphabet);
        for (uint8_t i = 0; i < 64; ++i) {
            t[static_cast<unsigned char>(kAlphabet[i])] = i;
        }
        return t;
    }();
    return table;
}

}  // namespace

// Every 3 bytes become 4 characters; with lineLength > 0, CR LF after every lineLength / 4 groups (at least one)
// when more input follows. Returns the output length.
int32_t HTP_Encode_Base64(const std::string& input, int32_t lineLength, std::string& out) {
    out.clear();
    if (input.empty()) {
        return 0;
    }
    int32_t groupsPerLine = 0;
    if (lineLength > 0) {
        groupsPerLine = lineLength / 4 < 1 ? 1 : lineLength / 4;
    }
    out.reserve((input.size() + 2) / 3 * 4);
    int32_t groupsOnLine = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(input.data());
    for (size_t i = 0; i < input.size(); i += 3) {
        if (groupsPerLine > 0 && groupsOnLine == groupsPerLine) {
            out += "\r\n";
            groupsOnLine = 0;
        }
        const size_t left = input.size() - i;
        const uint32_t b0 = data[i];
        const uint32_t b1 = left > 1 ? data[i + 1] : 0;
        const uint32_t b2 = left > 2 ? data[i + 2] : 0;
        const uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
        out += kAlphabet[(triple >> 18) & 63];
        out += kAlphabet[(triple >> 12) & 63];
        out += left > 1 ? kAlphabet[(triple >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[triple & 63] : '=';
        ++groupsOnLine;
    }
    return static_cast<int32_t>(out.size());
}

// Decodes until the text ends or a byte stops it (NUL, padding, a foreign character); what was decoded up to there
// is returned. A "data:...base64," prefix is skipped; blanks and control characters are skipped.
std::string HTP_Decode_Base64(const std::string& text) {
    std::string input = text;
    if (input.rfind("data:", 0) == 0) {
        size_t marker = input.find("base64,");
        if (marker != std::string::npos) {
            input = input.substr(marker + 7);
        }
    }
    std::string out;
    if (input.empty()) {
        return out;
    }
    const std::array<uint8_t, 256>& table = INT_DecodeTable();
    const auto* data = reinterpret_cast<const unsigned char*>(input.data());
    size_t pos = 0;
    while (input.size() - pos > 4) {
        const uint8_t v0 = table[data[pos]];
        const uint8_t v1 = table[data[pos + 1]];
        const uint8_t v2 = table[data[pos + 2]];
        const uint8_t v3 = table[data[pos + 3]];
        if (v0 == kNotAlphabet || v1 == kNotAlphabet || v2 == kNotAlphabet || v3 == kNotAlphabet) {
            break;
        }
        out += static_cast<char>((v0 << 2) | (v1 >> 4));
        out += static_cast<char>(((v1 & 15) << 4) | (v2 >> 2));
        out += static_cast<char>(((v2 & 3) << 6) | v3);
        pos += 4;
    }
    uint8_t group[4];
    int filled = 0;
    for (; pos < input.size(); ++pos) {
        const unsigned char c = data[pos];
        if (c == 0) {
            break;
        }
        if (c <= 32) {
            continue;
        }
        if (c == '=') {
            if (filled == 2) {
                out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
            } else if (filled == 3) {
                out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
                out += static_cast<char>(((group[1] & 15) << 4) | (group[2] >> 2));
            }
            break;
        }
        const uint8_t v = table[c];
        if (v == kNotAlphabet) {
            break;
        }
        group[filled++] = v;
        if (filled == 4) {
            out += static_cast<char>((group[0] << 2) | (group[1] >> 4));
            out += static_cast<char>(((group[1] & 15) << 4) | (group[2] >> 2));
            out += static_cast<char>(((group[2] & 3) << 6) | group[3]);
            filled = 0;
        }
    }
    return out;
}

void HTP_Encode_Base64_InPlace(std::string& data, int32_t lineLength) {
    std::string out;
    HTP_Encode_Base64(data, lineLength, out);
    data.swap(out);
}

void HTP_Decode_Base64_InPlace(std::string& text) {
    text = HTP_Decode_Base64(text);
}

std::string MCPV_NormalizeBase64(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            continue;
        }
        out.push_back(c == '-' ? '+' : (c == '_' ? '/' : c));
    }
    while (out.size() % 4 != 0) {
        out.push_back('=');
    }
    return out;
}

int32_t MCPV_IsBase64Text(const std::string& text) {
    if (text.size() < 8 || text.size() % 4 != 0) {
        return 0;
    }
    const size_t lastData = text.find_last_not_of('=');
    const size_t padding = lastData == std::string::npos ? text.size() : text.size() - lastData - 1;
    if (padding > 2) {
        return 0;
    }
    for (size_t i = 0; i < text.size() - padding; ++i) {
        const char c = text[i];
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit && c != '+' && c != '/') {
            return 0;
        }
    }
    return 1;
}

// Text and number helpers of the trading-intelligence folder. Stateless.
#include "trading/intelligence/ti_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Reads, rounds, formats, cuts and escapes text for the trading tools, each function standing
// alone except that the JSON escaper uses INT_UnicodeEscape. Bad input does not raise an error but
// becomes a usable value: a text without a number gives 0, a number too large for 32 bits gives
// the nearest limit. INT_TI_LeadingNumber and INT_TI_RoundToInt can be chained to read an integer
// from free text.
double INT_TI_LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    // Digits on either side of the point count, so ".5" and "5." are numbers, while "." and "-"
    // are not.
    if (digits == 0) {
        return 0.0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        const size_t expDigits = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            ++j;
        }
        if (j > expDigits) {
            i = j;  // an "e" without digits is not part of the number
        }
    }
    // Only the scanned stretch reaches strtod, so its hexadecimal, "inf" and "nan" forms are not
    // accepted. "12.5abc" gives 12.5, and "1e999" overflows to infinity and gives 0.
    const double value = std::strtod(text.substr(start, i - start).c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0;
}

int32_t INT_TI_RoundToInt(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // The limits are tested before lround, whose result is unspecified when the value does not fit
    // a long.
    if (value >= 2147483647.0) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(std::lround(value));
}

std::string INT_TI_Fixed2(double value) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof(buffer), "%.2f", value);
    // snprintf returns the length the full text needs, so a result as large as the buffer reveals
    // a cut-off number.
    if (n <= 0 || n >= static_cast<int>(sizeof(buffer))) {
        return "0.00";  // beyond any price the exchange quotes; keeps the answer valid JSON
    }
    return std::string(buffer, static_cast<size_t>(n));
}

std::string INT_TI_Utf8Prefix(const std::string& text, size_t count) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes have the top bits 10 and are skipped, so the cut falls just before a
        // lead byte and cannot split a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == count) {
                return text.substr(0, i);
            }
            ++chars;
        }
    }
    return text;
}

namespace {

// "\u00XX" with upper-case hex digits, the form the JSON library writes.
std::string INT_UnicodeEscape(unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    return std::string("\\u00") + kHex[c >> 4] + kHex[c & 0x0F];
}

}  // namespace

std::string INT_TI_JsonEscape(const std::string& text, const char* loneCr) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\\n";  // CR LF is one line break
            ++i;
        } else if (c == '\r') {
            // Inserted unchanged, so loneCr must already be a JSON escape sequence.
            out += loneCr;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\b') {
            out += "\\b";
        } else if (c == '\f') {
            out += "\\f";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // and be taken for control characters.
            out += INT_UnicodeEscape(static_cast<unsigned char>(c));  // JSON allows no raw control character
        } else {
            out += c;
        }
    }
    return out;
}

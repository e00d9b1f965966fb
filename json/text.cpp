// JSON string escaping, the JSON number check, text conversions and splitters.
#include "json/text.h"

#include <emmintrin.h>

#include <cstdio>

#include "core/plain_text.h"
#include "json/error.h"
#include "json/internal.h"
#include "core/utf8_wide.h"

namespace {

const wchar_t kHexUpper[] = L"0123456789ABCDEF";

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Escaping

namespace {

inline bool IsPlain(wchar_t c, bool escapeSlash) {
    return c >= 0x20 && c < 0x80 && c != L'"' && c != L'\\' && !(escapeSlash && c == L'/');
}

// Marks the characters of `chunk` (eight) that are not plain (see IsPlain), two bits each as _mm_movemask_epi8
// gives them; 0 when all are plain. SSE2 compares 16-bit lanes as signed numbers: flipping the top bit of both
// sides gives the unsigned order, so "below 0x20 or above 0x7F" is two compares.
inline int SpecialMarks(__m128i chunk, bool escapeSlash) {
    const __m128i shifted = _mm_xor_si128(chunk, _mm_set1_epi16(static_cast<short>(0x8000)));
    const __m128i outside = _mm_or_si128(_mm_cmplt_epi16(shifted, _mm_set1_epi16(static_cast<short>(0x8020))),
                                         _mm_cmpgt_epi16(shifted, _mm_set1_epi16(static_cast<short>(0x807F))));
    const __m128i marks = _mm_or_si128(_mm_cmpeq_epi16(chunk, _mm_set1_epi16(L'"')),
                                       _mm_or_si128(_mm_cmpeq_epi16(chunk, _mm_set1_epi16(L'\\')),
                                                    _mm_cmpeq_epi16(chunk, _mm_set1_epi16(escapeSlash ? L'/' : L'"'))));
    return _mm_movemask_epi8(_mm_or_si128(outside, marks));
}

inline size_t FirstMarked(int marks) {
    return static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(marks))) / 2;
}

// Index of the first character from `i` on that is not plain (see IsPlain), or `n`.
size_t NextSpecial(const wchar_t* p, size_t i, size_t n, bool escapeSlash) {
    for (; i + 8 <= n; i += 8) {
        const int marks = SpecialMarks(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), escapeSlash);
        if (marks != 0) {
            return i + FirstMarked(marks);
        }
    }
    while (i < n && IsPlain(p[i], escapeSlash)) {
        ++i;
    }
    return i;
}

// Stores a block of eight characters at `out`: as they are, or narrowed to bytes for UTF-8 output (exact for the
// plain characters, which are ASCII; what the block holds after them is overwritten by the caller).
inline void StoreBlock(wchar_t* out, __m128i chunk) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk);
}
inline void StoreBlock(char* out, __m128i chunk) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(chunk, chunk));
}

// Copies the plain characters that `p[0..n)` starts with to `out` and returns how many there are. Blocks are
// stored before they are checked, so `out` needs room for all `n` characters; what follows the plain ones there
// is to be overwritten.
template <typename Unit>
size_t CopyPlain(Unit* out, const wchar_t* p, size_t n, bool escapeSlash) {
    if (n < 8) {
        size_t i = 0;
        for (; i < n && IsPlain(p[i], escapeSlash); ++i) {
            out[i] = static_cast<Unit>(p[i]);
        }
        return i;
    }
    for (size_t i = 0;; i += 8) {
        // The last block ends where the text ends and may overlap the one before, whose characters are plain.
        const size_t at = i + 8 <= n ? i : n - 8;
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        StoreBlock(out + at, chunk);
        const int marks = SpecialMarks(chunk, escapeSlash);
        if (marks != 0) {
            return at + FirstMarked(marks);
        }
        if (at + 8 == n) {
            return n;
        }
    }
}

}  // namespace

namespace {

// Writes the escape of the special character `c` (see IsPlain) at `out`; returns the end of what it wrote (at
// most six characters, all ASCII).
template <typename Unit>
Unit* EscapeOne(wchar_t c, Unit* out) {
    const auto pair = [out](char second) {
        out[0] = '\\';
        out[1] = static_cast<Unit>(second);
        return out + 2;
    };
    switch (c) {
        case L'"':
            return pair('"');
        case L'\\':
            return pair('\\');
        case L'/':
            return pair('/');
        case 8:
            return pair('b');
        case 9:
            return pair('t');
        case 10:
            return pair('n');
        case 12:
            return pair('f');
        case 13:
            return pair('r');
        default:
            out[0] = '\\';
            out[1] = 'u';
            out[2] = static_cast<Unit>(kHexUpper[(c >> 12) & 0xF]);
            out[3] = static_cast<Unit>(kHexUpper[(c >> 8) & 0xF]);
            out[4] = static_cast<Unit>(kHexUpper[(c >> 4) & 0xF]);
            out[5] = static_cast<Unit>(kHexUpper[c & 0xF]);
            return out + 6;
    }
}

// Runs of plain characters are copied in the pass that finds their end; most texts are one such run.
template <typename Unit>
Unit* EscapeInto(Unit* out, std::wstring_view text, bool escapeSlash) {
    const wchar_t* p = text.data();
    size_t n = text.size();
    for (;;) {
        const size_t plain = CopyPlain(out, p, n, escapeSlash);
        out += plain;
        if (plain == n) {
            return out;
        }
        out = EscapeOne(p[plain], out);
        p += plain + 1;
        n -= plain + 1;
    }
}

}  // namespace

void INT_JSON_AppendEscaped(std::wstring& out, std::wstring_view text, bool escapeSlash) {
    // Runs of characters that need no escape are appended in one chunk.
    const wchar_t* p = text.data();
    const size_t n = text.size();
    size_t runStart = 0;
    for (size_t i = NextSpecial(p, 0, n, escapeSlash); i < n; i = NextSpecial(p, runStart, n, escapeSlash)) {
        out.append(p + runStart, i - runStart);
        runStart = i + 1;
        wchar_t escape[6];
        out.append(escape, static_cast<size_t>(EscapeOne(p[i], escape) - escape));
    }
    out.append(p + runStart, n - runStart);
}

wchar_t* INT_JSON_EscapeTo(wchar_t* out, std::wstring_view text, bool escapeSlash) {
    return EscapeInto(out, text, escapeSlash);
}

char* INT_JSON_EscapeTo(char* out, std::wstring_view text, bool escapeSlash) {
    return EscapeInto(out, text, escapeSlash);
}

namespace {

// Writes the UTF-8 form of the character that starts at p[i] (a surrogate pair counts as one) and moves `i` past
// it. An unpaired surrogate becomes U+FFFD, as the platform's conversion (flags 0) makes it, so that text written
// here equals the UTF-16 text converted afterwards.
char* EncodeOne(const wchar_t* p, size_t& i, size_t n, char* out) {
    uint32_t c = static_cast<uint16_t>(p[i++]);
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
        return out;
    }
    if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
        return out;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
        const uint32_t low = i < n ? static_cast<uint16_t>(p[i]) : 0;
        if (c > 0xDBFF || low < 0xDC00 || low > 0xDFFF) {
            c = 0xFFFD;
        } else {
            ++i;
            const uint32_t code = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            *out++ = static_cast<char>(0xF0 | (code >> 18));
            *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (code & 0x3F));
            return out;
        }
    }
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

}  // namespace

char* INT_JSON_Utf8To(char* out, std::wstring_view text) {
    // Blocks of eight ASCII characters are narrowed in one step; a block holding anything else goes one by one.
    const wchar_t* p = text.data();
    const size_t n = text.size();
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    size_t i = 0;
    while (i < n) {
        const size_t stop = i + 8 <= n ? i + 8 : n;
        if (stop - i == 8) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(chunk, nonAscii), _mm_setzero_si128())) == 0xFFFF) {
                StoreBlock(out, chunk);
                out += 8;
                i += 8;
                continue;
            }
        }
        while (i < stop) {
            out = EncodeOne(p, i, n, out);
        }
    }
    return out;
}

std::wstring W_JSON_EscapeString(const std::wstring& text, bool escapeSlash) {
    std::wstring out;
    if (text.empty()) {
        return out;
    }
    out.reserve(text.size() + text.size() / 8 + 8);
    INT_JSON_AppendEscaped(out, text, escapeSlash);
    return out;
}

std::wstring W_JSON_UnescapeString(const std::wstring& text) {
    std::wstring out;
    INT_JSON_UnescapeInto(text, out);
    return out;
}

void INT_JSON_UnescapeInto(std::wstring_view text, std::wstring& out) {
    out.resize(text.size());
    out.resize(INT_JSON_UnescapeTo(text, out.data()));
}

// Every escape is at least as long as what it stands for, so the result fits in text.size() characters.
size_t INT_JSON_UnescapeTo(std::wstring_view text, wchar_t* out) {
    wchar_t* w = out;
    const size_t n = text.size();
    size_t i = 0;
    const __m128i backslash = _mm_set1_epi16(L'\\');
    while (i < n) {
        const wchar_t c = text[i];
        if (c != L'\\') {
            // Copy the run up to the next backslash, eight characters at a time while they last: a chunk is stored
            // whole (the output has room, as it never runs ahead of the input) and the part up to the backslash kept.
            while (i + 8 <= n) {
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w), chunk);
                const int hits = _mm_movemask_epi8(_mm_cmpeq_epi16(chunk, backslash));
                if (hits != 0) {
                    const size_t run = static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits))) / 2;
                    i += run;
                    w += run;
                    break;
                }
                i += 8;
                w += 8;
            }
            while (i < n && text[i] != L'\\') {
                *w++ = text[i++];
            }
            continue;
        }
        if (i + 1 >= n) {
            break;  // a trailing lone backslash is dropped
        }
        const wchar_t e = text[i + 1];
        switch (e) {
            case L'"':
            case L'\\':
            case L'/':
                *w++ = e;
                i += 2;
                break;
            case L'b':
                *w++ = wchar_t(8);
                i += 2;
                break;
            case L'f':
                *w++ = wchar_t(12);
                i += 2;
                break;
            case L'n':
                *w++ = wchar_t(10);
                i += 2;
                break;
            case L'r':
                *w++ = wchar_t(13);
                i += 2;
                break;
            case L't':
                *w++ = wchar_t(9);
                i += 2;
                break;
            case L'u': {
                bool ok = i + 6 <= n;
                uint32_t value = 0;
                for (size_t k = 0; ok && k < 4; ++k) {
                    const int32_t d = INT_JSON_HexDigitValue(text[i + 2 + k]);
                    if (d < 0) {
                        ok = false;
                    } else {
                        value = value * 16 + static_cast<uint32_t>(d);
                    }
                }
                if (ok) {
                    *w++ = static_cast<wchar_t>(value);
                    i += 6;
                } else {
                    *w++ = L'u';  // a bad \u keeps only the letter; what follows is copied as it is
                    i += 2;
                }
                break;
            }
            default:
                *w++ = L'\\';
                *w++ = e;
                i += 2;
                break;
        }
    }
    return static_cast<size_t>(w - out);
}

std::string W_JSON_EscapeStringUtf8(const std::string& text) {
    return W_JSON_WStringToUtf8(W_JSON_EscapeString(W_JSON_Utf8ToWString(text), false));
}

std::string W_JSON_UnescapeStringUtf8(const std::string& text) {
    return W_JSON_WStringToUtf8(W_JSON_UnescapeString(W_JSON_Utf8ToWString(text)));
}

std::wstring W_JSON_EscQuote() {
    return L"\\\"";
}

std::wstring W_JSON_Backslash() {
    return L"\\";
}

// ---------------------------------------------------------------------------------------------------------------
// Checks and character routines

bool W_JSON_IsValidNumber(const std::wstring& text) {
    size_t b = 0;
    size_t e = text.size();
    while (b < e && text[b] == L' ') {
        ++b;
    }
    while (e > b && text[e - 1] == L' ') {
        --e;
    }
    if (b == e) {
        return false;
    }
    int state = 0;
    for (size_t i = b; i < e; ++i) {
        const wchar_t c = text[i];
        const bool digit = c >= L'0' && c <= L'9';
        switch (state) {
            case 0:
                state = c == L'-' ? 1 : c == L'0' ? 2 : digit ? 3 : -1;
                break;
            case 1:
                state = c == L'0' ? 2 : digit ? 3 : -1;
                break;
            case 2:
                state = c == L'.' ? 4 : (c == L'e' || c == L'E') ? 6 : -1;
                break;
            case 3:
                state = digit ? 3 : c == L'.' ? 4 : (c == L'e' || c == L'E') ? 6 : -1;
                break;
            case 4:
                state = digit ? 5 : -1;
                break;
            case 5:
                state = digit ? 5 : (c == L'e' || c == L'E') ? 6 : -1;
                break;
            case 6:
                state = (c == L'+' || c == L'-') ? 7 : digit ? 8 : -1;
                break;
            case 7:
            case 8:
                state = digit ? 8 : -1;
                break;
            default:
                break;
        }
        if (state < 0) {
            return false;
        }
    }
    return state == 2 || state == 3 || state == 5 || state == 8;
}

bool INT_JSON_IsDigitChar(const std::wstring& text) {
    return text.size() == 1 && text[0] >= L'0' && text[0] <= L'9';
}

bool INT_JSON_IsHexText(const std::wstring& text) {
    for (wchar_t c : text) {
        if (INT_JSON_HexDigitValue(c) < 0) {
            return false;
        }
    }
    return true;
}

int32_t INT_JSON_HexDigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    return -1;
}

namespace {

// Value of exactly four hex digits, -1 otherwise.
int32_t Hex4(const std::wstring& text, size_t at) {
    if (text.size() < at + 4) {
        return -1;
    }
    int32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
        const int32_t d = INT_JSON_HexDigitValue(text[at + k]);
        if (d < 0) {
            return -1;
        }
        v = v * 16 + d;
    }
    return v;
}

}  // namespace

bool INT_JSON_IsHighSurrogateHex(const std::wstring& text) {
    const int32_t v = text.size() == 4 ? Hex4(text, 0) : -1;
    return v >= 0xD800 && v <= 0xDBFF;
}

bool INT_JSON_IsLowSurrogateEscape(const std::wstring& text) {
    if (text.size() != 6 || text[0] != L'\\' || text[1] != L'u') {
        return false;
    }
    const int32_t v = Hex4(text, 2);
    return v >= 0xDC00 && v <= 0xDFFF;
}

std::wstring INT_JSON_CombineSurrogateHex(const std::wstring& high, const std::wstring& low) {
    const int32_t h = high.size() == 4 ? Hex4(high, 0) : -1;
    const int32_t l = low.size() == 4 ? Hex4(low, 0) : -1;
    if (h < 0xD800 || h > 0xDBFF || l < 0xDC00 || l > 0xDFFF) {
        return std::wstring();
    }
    const uint32_t cp = 0x10000u + static_cast<uint32_t>(h - 0xD800) * 0x400u + static_cast<uint32_t>(l - 0xDC00);
    return INT_JSON_CodePointToWString(cp);
}

std::wstring INT_JSON_CodePointToWString(uint32_t codePoint) {
    if (codePoint > 0x10FFFF) {
        return std::wstring();
    }
    if (codePoint > 0xFFFF) {
        const uint32_t v = codePoint - 0x10000;
        std::wstring out(2, L'\0');
        out[0] = static_cast<wchar_t>(0xD800 + v / 0x400);
        out[1] = static_cast<wchar_t>(0xDC00 + v % 0x400);
        return out;
    }
    return std::wstring(1, static_cast<wchar_t>(codePoint));
}

int32_t W_JSON_CharCodeSum(const std::wstring& text) {
    uint32_t sum = 0;
    for (wchar_t c : text) {
        sum += static_cast<uint16_t>(c);
    }
    return static_cast<int32_t>(sum);
}

std::wstring W_JSON_HexDump(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() * 5);
    for (wchar_t c : text) {
        const wchar_t field[5] = {kHexUpper[(c >> 12) & 0xF], kHexUpper[(c >> 8) & 0xF], kHexUpper[(c >> 4) & 0xF],
                                  kHexUpper[c & 0xF], L' '};
        out.append(field, 5);
    }
    return plain::Trim(out);
}

// ---------------------------------------------------------------------------------------------------------------
// Conversions

std::string W_JSON_WStringToUtf8(const std::wstring& text) {
    return plain::WideToCodePage(text, CP_UTF8);
}

std::wstring W_JSON_Utf8ToWString(const std::string& text) {
    std::wstring out;
    HTP_Utf8ToWideInto(text, out);
    return out;
}

void W_JSON_WStringToUtf8Out(const std::wstring& text, std::string& out) {
    out.clear();
    out = plain::WideToCodePage(text, CP_UTF8);
}

void W_JSON_Utf8ToWStringOut(const std::string& text, std::wstring& out) {
    HTP_Utf8ToWideInto(text, out);
}

std::wstring W_JSON_AnsiToWString(const std::string& text) {
    return plain::CodePageToWide(text, CP_ACP);
}

std::wstring W_JSON_AcpToWString(const std::string& text) {
    return plain::CodePageToWide(text, CP_ACP);
}

std::string W_JSON_WStringToAnsi(const std::wstring& text) {
    return plain::WideToCodePage(text, CP_ACP);
}

std::string W_JSON_WStringToAcp(const std::wstring& text) {
    return plain::WideToCodePage(text, CP_ACP);
}

std::wstring W_JSON_StringToWString(const std::string& bytes) {
    if (bytes.empty()) {
        return std::wstring();
    }
    if (bytes.size() % 2 != 0) {
        INT_JSON_SetError("W_JSON_StringToWString", "Input STRING has odd byte length, invalid for raw UTF-16LE copy.",
                          kJsonErrArgument);
        return std::wstring();
    }
    std::wstring out;
    try {
        out.resize(bytes.size() / 2);
    } catch (const std::bad_alloc&) {
        INT_JSON_SetError("W_JSON_StringToWString", "WSTRING allocation failed.", kJsonErrAlloc);
        return std::wstring();
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<wchar_t>(p[2 * i] | (p[2 * i + 1] << 8));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// Splitting

void W_JSON_SplitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& items) {
    items.clear();
    if (text.empty()) {
        return;
    }
    if (delimiter.empty()) {
        items.push_back(text);
        return;
    }
    size_t start = 0;
    for (;;) {
        const size_t hit = text.find(delimiter, start);
        if (hit == std::string::npos) {
            items.push_back(text.substr(start));
            return;
        }
        items.push_back(text.substr(start, hit - start));
        start = hit + delimiter.size();
    }
}

void W_JSON_SplitStringEx(const std::string& text, const std::string& delimiter, std::vector<std::string>& items) {
    W_JSON_SplitString(text, delimiter, items);
}

void W_JSON_SplitWString(const std::wstring& text, const std::wstring& delimiter, std::vector<std::wstring>& items) {
    items.clear();
    if (text.empty()) {
        return;
    }
    if (delimiter.empty()) {
        items.push_back(text);
        return;
    }
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t hit = text.find(delimiter, pos);
        if (hit == std::wstring::npos) {
            items.push_back(text.substr(pos));
            return;
        }
        items.push_back(text.substr(pos, hit - pos));
        pos = hit + delimiter.size();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Shared helpers

std::wstring INT_JSON_FormatNumber15(double number) {
    char buf[40];
    snprintf(buf, sizeof(buf), "%.15G", number);
    std::wstring out;
    for (const char* p = buf; *p; ++p) {
        out += static_cast<wchar_t>(*p);
    }
    return out;
}

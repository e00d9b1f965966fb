/*
 * Implements helpers for narrow and wide strings: trimming, case mapping, replacing, reading
 * numbers and extensions, and converting between UTF-8, code pages and UTF-16. The public trims
 * and ASCII case maps are thin, each pairing a shared template with a character test or a letter
 * range. System conversions run through DecodeCodePage one way and WideToCodePage the other, so
 * the replacing, strict and ANSI forms differ only in code page and flags. Nothing is kept between
 * calls.
 */
#include "core/plain_text.h"

#include <windows.h>

#include <charconv>
#include <limits>

#include "core/text_encoding.h"
#include "core/log.h"

namespace plain {

namespace {

// Text of cut characters only is used up by the first loop, which leaves b == e; the second loop
// then stops at once and the result is empty. For "  ab " b ends at 2 and e at 4, giving "ab".
template <typename Text, typename IsCut>
Text TrimWhere(const Text& s, IsCut isCut) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && isCut(s[b]))
        ++b;
    while (e > b && isCut(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

template <typename Text, typename IsCut>
Text TrimEndWhere(const Text& s, IsCut isCut) {
    size_t e = s.size();
    while (e > 0 && isCut(s[e - 1]))
        --e;
    return s.substr(0, e);
}

template <typename Char>
bool IsBlank(Char c) {
    return c == ' ';
}

template <typename Char>
bool IsWhite(Char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsBlankOrLineBreak(char c) {
    return c == ' ' || c == '\r' || c == '\n';
}

template <typename Char>
bool IsHorizontal(Char c) {
    return c == ' ' || c == '\t';
}

template <typename Char>
bool IsControlOrBlank(Char c) {
    // Where char is signed, the byte 0xE9 is -23 and would pass as a control character; the
    // unsigned cast makes it 233, so non-ASCII bytes at the ends survive.
    return static_cast<std::make_unsigned_t<Char>>(c) <= 32;
}

template <typename Text>
Text MapAscii(Text s, int from, int to) {
    for (auto& c : s) {
        // Only the 26 letters from `from` on are shifted: 'q' (113) becomes 113 - 97 + 65 = 81,
        // 'Q'. Bytes of multi-byte UTF-8 characters fall outside the range and stay intact.
        if (c >= from && c < from + 26)
            c = static_cast<typename Text::value_type>(c - from + to);
    }
    return s;
}

template <typename Text, typename View>
Text ReplaceEvery(Text text, View from, View to) {
    // An empty `from` is found at every place, so without this exit the loop below would not end
    // properly.
    if (from.empty())
        return text;
    // The search resumes behind the inserted text. Replacing "a" by "aa" in "aba" goes on at 2 and
    // ends with "aabaa"; resuming at `at` would find the inserted "a" again without end.
    for (size_t at = text.find(from); at != Text::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

std::string Trim(const std::string& s) {
    return TrimWhere(s, IsBlank<char>);
}

std::wstring Trim(const std::wstring& s) {
    return TrimWhere(s, IsBlank<wchar_t>);
}

std::string TrimWhite(const std::string& s) {
    return TrimWhere(s, IsWhite<char>);
}

std::wstring TrimWhite(const std::wstring& s) {
    return TrimWhere(s, IsWhite<wchar_t>);
}

std::wstring TrimHorizontal(const std::wstring& s) {
    return TrimWhere(s, IsHorizontal<wchar_t>);
}

std::string TrimBlanksCrLf(const std::string& s) {
    return TrimWhere(s, IsBlankOrLineBreak);
}

std::string TrimRight(const std::string& s) {
    return TrimEndWhere(s, IsBlank<char>);
}

std::wstring TrimRight(const std::wstring& s) {
    return TrimEndWhere(s, IsBlank<wchar_t>);
}

std::string TrimControls(const std::string& s) {
    return TrimWhere(s, IsControlOrBlank<char>);
}

std::wstring TrimControls(const std::wstring& s) {
    return TrimWhere(s, IsControlOrBlank<wchar_t>);
}

std::string Upper(std::string s) {
    return MapAscii(std::move(s), 'a', 'A');
}

std::string Lower(std::string s) {
    return MapAscii(std::move(s), 'A', 'a');
}

std::wstring Upper(std::wstring s) {
    return MapAscii(std::move(s), L'a', L'A');
}

std::wstring Lower(std::wstring s) {
    return MapAscii(std::move(s), L'A', L'a');
}

std::wstring UpperUnicode(std::wstring s) {
    // The system maps the buffer in place, one unit to one unit, so the length cannot change. The
    // explicit size lets text behind an embedded zero be mapped too.
    if (!s.empty())
        CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

std::wstring LowerUnicode(std::wstring s) {
    if (!s.empty())
        CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

std::string UpperAnsi(std::string s) {
    if (!s.empty())
        CharUpperBuffA(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

std::string LowerAnsi(std::string s) {
    if (!s.empty())
        CharLowerBuffA(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

// Left to right, without overlaps; a replacement is never searched again. An empty `from` leaves the text as it is.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    return ReplaceEvery(std::move(text), from, to);
}

std::wstring ReplaceAll(std::wstring text, std::wstring_view from, std::wstring_view to) {
    return ReplaceEvery(std::move(text), from, to);
}

// One pass lets pairs swap texts: with a to b and b to a, "ab" becomes "ba", where two ReplaceAll
// calls in turn would give "aa". Each position tries the pairs in order, so the cost grows with
// text length times pairs.
std::string ReplaceEach(std::string_view text,
                        const std::vector<std::pair<std::string_view, std::string_view>>& pairs) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const std::pair<std::string_view, std::string_view>* hit = nullptr;
        for (const auto& pair : pairs) {
            // Near the end substr yields fewer characters than asked, which then compare unequal,
            // so no separate length check is needed.
            if (!pair.first.empty() && text.substr(at, pair.first.size()) == pair.first) {
                hit = &pair;
                break;
            }
        }
        if (hit == nullptr) {
            out += text[at++];
            continue;
        }
        out += hit->second;
        at += hit->first.size();
    }
    return out;
}

std::string LowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t separator = path.find_last_of("\\/");
    // A dot before the last separator belongs to a folder: "a.b/c" has its dot at 1 and its
    // separator at 3, so the result is empty.
    if (dot == std::string::npos || (separator != std::string::npos && separator > dot))
        return std::string();
    return Lower(path.substr(dot));
}

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The whole number at the start of the text after blanks, tabs, CR and LF: an optional sign, then digits; what
// follows the digits is ignored. 0 when no digit comes; a number beyond 64 bits saturates at the limit of its sign.
int64_t LeadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsWhite(text[i]))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), magnitude);
    // from_chars takes no sign for an unsigned type, so "--5" and "- 5" stop here with 0.
    if (end == text.data() + i)
        return 0;
    constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // The negative side reaches one further: 9223372036854775808 is kept after a minus but
    // saturates without one. On overflow from_chars leaves magnitude at 0, so the error code must
    // be tested as well.
    if (ec == std::errc::result_out_of_range || magnitude > kMaxPositive + (negative ? 1 : 0))
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    // Negating in unsigned arithmetic avoids the signed overflow that the lowest 64-bit value
    // would cause.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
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

namespace {

std::wstring DecodeCodePage(const std::string& bytes, uint32_t codePage, DWORD flags) {
    if (bytes.empty())
        return std::wstring();
    // The first call only measures, the second writes; both need the same flags. As the byte count
    // is passed, embedded zeros are converted and no terminator is counted. Failure gives 0, and
    // so an empty result.
    const int n = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
    return w;
}

}  // namespace

// Characters the code page lacks become its default character.
std::wstring CodePageToWide(const std::string& bytes, uint32_t codePage) {
    return DecodeCodePage(bytes, codePage, 0);
}

// An empty result means either empty input or a failed conversion, so callers who must tell them
// apart check `bytes` first.
std::wstring CodePageToWideStrict(const std::string& bytes, uint32_t codePage) {
    return DecodeCodePage(bytes, codePage, MB_ERR_INVALID_CHARS);
}

std::string WideToCodePage(const std::wstring& w, uint32_t codePage) {
    if (w.empty())
        return std::string();
    // The two last arguments, default character and its used flag, must be null for CP_UTF8, or
    // the call fails.
    const int n = WideCharToMultiByte(codePage, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring WideReplacing(const std::string& utf8) {
    return CodePageToWide(utf8, CP_UTF8);
}

std::string Utf8Replacing(const std::wstring& w) {
    return WideToCodePage(w, CP_UTF8);
}

// The process's ANSI code page in both directions (1252 under the test prefix).
std::wstring AnsiToWide(const std::string& ansi) {
    return CodePageToWide(ansi, CP_ACP);
}

std::string WideToAnsi(const std::wstring& w) {
    return WideToCodePage(w, CP_ACP);
}

std::wstring WidenBytes(const std::string& bytes) {
    std::wstring w;
    w.reserve(bytes.size());
    // Without the step through unsigned char a signed byte 0xE9 would widen to 0xFFE9 instead of
    // 0x00E9.
    for (const char b : bytes)
        w.push_back(static_cast<wchar_t>(static_cast<unsigned char>(b)));
    return w;
}

void Log(int32_t level, const std::string& utf8) {
    MCP_Log(level, Wide(utf8));
}

}  // namespace plain

// Wildcard matching with a single backtrack point (the most recent "*") and a plain replace-all. Stateless.
#include "config/wildcard.h"

#include <windows.h>

#include "core/plain_text.h"

namespace {}  // namespace

int32_t UTL_WildcardMatch(const std::string& pattern, const std::string& text) {
    if (pattern.empty())
        return text.empty() ? 1 : 0;
    return INT_WildcardMatchW(plain::AnsiToWide(pattern), plain::AnsiToWide(text));
}

int32_t INT_WildcardMatchW(const std::wstring& pattern, const std::wstring& text) {
    if (pattern.empty())
        return text.empty() ? 1 : 0;
    if (text.empty())
        return 0;
    return INT_WildcardMatchCaseW(plain::UpperUnicode(pattern), plain::UpperUnicode(text));
}

// Positions are 0-based here. "?" and "#" keep their wildcard meaning after a backslash; any other escaped
// character is literal; a trailing backslash is an ordinary character. A mismatch, or the pattern ending while
// text remains, lets the most recent star take one more character; no earlier star is ever revisited, which
// cannot lose a match, so the work stays within pattern length times text length.
int32_t INT_WildcardMatchCaseW(const std::wstring& pattern, const std::wstring& text) {
    if (pattern.empty() || text.empty())
        return 0;
    size_t j = 0;
    size_t k = 0;
    bool haveStar = false;
    size_t starPattern = 0;
    size_t starText = 0;
    while (true) {
        if (j >= pattern.size()) {
            if (k >= text.size())
                return 1;
            if (!haveStar)
                return 0;
            // Text is left over: the last star takes one more character ("*.TXT" against "A.TXT.TXT").
            k = ++starText;
            j = starPattern;
            continue;
        }
        wchar_t c = pattern[j];
        if (c == L'*') {
            haveStar = true;
            starText = k;
            while (j < pattern.size() && pattern[j] == L'*')
                ++j;
            starPattern = j;
            if (j >= pattern.size())
                return 1;
            continue;
        }
        if (k >= text.size())
            return 0;
        const wchar_t t = text[k];
        size_t consumed = 1;
        if (c == L'\\' && j + 1 < pattern.size()) {
            c = pattern[j + 1];
            consumed = 2;
        }
        const bool match = c == L'?' || (c == L'#' && t >= L'0' && t <= L'9') || c == t;
        if (match) {
            j += consumed;
            ++k;
            continue;
        }
        if (!haveStar)
            return 0;
        ++starText;
        k = starText;
        j = starPattern;
        if (k > text.size())
            return 0;
    }
}

std::string UTL_ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement) {
    return plain::ReplaceAll(text, search, replacement);
}

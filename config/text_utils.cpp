// Typed reads from JSON documents with defaults, suggestions and small text routines. Re-entrant and stateless; the
// readers look at the calling thread's JSON error state, which every path lookup of the JSON library resets.
#include "config/text_utils.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "config/config_internal.h"
#include "config/error_text.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "core/log.h"

namespace {

bool INT_PathExists(int32_t doc, const std::wstring& path) {
    return doc > 0 && W_JSON_FindNodeByPath(doc, path) != 0;
}

}  // namespace

int32_t UTL_JsonGetLongByPath(int32_t doc, const std::wstring& path, int32_t defaultValue) {
    if (!INT_PathExists(doc, path))
        return defaultValue;
    const std::wstring number = W_JSON_GetNumberByPath(doc, path);
    if (W_JSON_GetLastError() == kJsonErrNone && !number.empty())
        return INT_CfgLeadingNumber(number);
    // null, objects and arrays: only a string reading can still give a number
    const std::wstring text = plain::Trim(W_JSON_GetStringByPath(doc, path));
    if (W_JSON_GetLastError() != kJsonErrNone || text.empty())
        return defaultValue;
    return INT_CfgLeadingNumber(text);
}

int32_t UTL_JsonGetBoolByPath(int32_t doc, const std::wstring& path, int32_t defaultValue) {
    if (!INT_PathExists(doc, path))
        return defaultValue;
    const int32_t flag = W_JSON_GetBooleanByPath(doc, path);
    if (W_JSON_GetLastError() == kJsonErrNone)
        return flag ? 1 : 0;
    const std::wstring text = plain::Upper(W_JSON_GetStringByPath(doc, path));
    if (W_JSON_GetLastError() == kJsonErrNone && (text == L"TRUE" || text == L"1"))
        return 1;
    return defaultValue;
}

std::wstring UTL_JsonGetStringOrDefault(int32_t doc, const std::wstring& path, const std::wstring& defaultValue) {
    if (!INT_PathExists(doc, path))
        return defaultValue;
    std::wstring text = W_JSON_GetStringByPath(doc, path);
    return W_JSON_GetLastError() == kJsonErrNone ? text : defaultValue;
}

// --- quoting, suggestions, tool error text and small text routines

namespace {

bool INT_WordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '#';
}

constexpr int32_t kMaxSuggestDistance = 8;
constexpr size_t kMaxHintNames = 3;

}  // namespace

std::string UTL_JsonQuote(const std::string& text) {
    return "\"" + HTP_WideToUtf8(W_JSON_EscapeString(HTP_Utf8ToWide(text), 0)) + "\"";
}

int32_t UTL_LevenshteinDistance(const std::string& a, const std::string& b) {
    if (a.empty())
        return static_cast<int32_t>(b.size());
    if (b.empty())
        return static_cast<int32_t>(a.size());
    std::vector<int32_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = static_cast<int32_t>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int32_t diagonal = row[0];
        row[0] = static_cast<int32_t>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int32_t above = row[j];
            const int32_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string UTL_FindClosestMatch(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    int32_t bestDistance = 999;
    const std::string w = plain::Lower(word);
    for (const std::string& c : candidates) {
        const int32_t d = UTL_LevenshteinDistance(w, plain::Lower(c));
        const int32_t limit = static_cast<int32_t>(c.size() / 2) + 1;
        if (d < bestDistance && d <= limit && d < kMaxSuggestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    MCP_Log(kLogDebug, L"UTL_FindClosestMatch: returns " + HTP_Utf8ToWide(best));
    return best;
}

// Ordered by an exchange sort on the distance (a later entry moves up only when strictly closer), which is the
// order the hint has always shown.
std::string UTL_BuildDidYouMeanHint(const std::string& word, const std::vector<std::string>& candidates) {
    struct Kept {
        int32_t distance;
        const std::string* name;
    };
    std::vector<Kept> kept;
    const std::string w = plain::Upper(word);
    for (const std::string& c : candidates) {
        const int32_t d = UTL_LevenshteinDistance(w, plain::Upper(c));
        const double limit = std::nearbyint(1.0 + static_cast<double>(c.size()) / 2.0);
        if (d <= limit && d < kMaxSuggestDistance)
            kept.push_back({d, &c});
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        for (size_t j = i + 1; j < kept.size(); ++j) {
            if (kept[j].distance < kept[i].distance)
                std::swap(kept[i], kept[j]);
        }
    }
    if (kept.empty())
        return std::string();
    const size_t n = std::min(kept.size(), kMaxHintNames);
    std::string hint = " Did you mean ";
    for (size_t k = 0; k < n; ++k) {
        if (k > 0)
            hint += (k == n - 1) ? " or " : ", ";
        hint += "'" + *kept[k].name + "'";
    }
    return hint + "?";
}

std::wstring UTL_FormatToolError(const std::string& tool, const std::string& code, const std::string& message) {
    return L"Error executing tool '" + HTP_Utf8ToWide(tool) + L"' (Code: " + HTP_Utf8ToWide(code) + L"): " +
           UTL_StripLogLineHeads(HTP_Utf8ToWide(message));
}

int32_t UTL_LastIndexOf(const std::string& text, const std::string& part) {
    if (part.empty() || part.size() > text.size())
        return 0;
    const size_t at = text.rfind(part);
    return at == std::string::npos ? 0 : static_cast<int32_t>(at + 1);
}

std::wstring UTL_BytesToWide(const std::string& bytes) {
    std::wstring text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
}

std::string UTL_WideToBytes(const std::wstring& text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    return bytes;
}

int32_t UTL_ReplaceWholeWord(std::string& text, const std::string& word, const std::string& replacement) {
    if (word.empty())
        return 0;
    const std::string w = plain::Upper(word);
    int32_t count = 0;
    size_t at = 0;
    while (at + w.size() <= text.size()) {
        const size_t found = plain::Upper(text).find(w, at);
        if (found == std::string::npos)
            break;
        const bool leftOk = found == 0 || !INT_WordChar(text[found - 1]);
        const size_t end = found + w.size();
        const bool rightOk = end >= text.size() || !INT_WordChar(text[end]);
        if (leftOk && rightOk) {
            text.replace(found, w.size(), replacement);
            at = found + replacement.size();
            ++count;
        } else {
            at = found + 1;
        }
    }
    return count;
}

bool UTL_IsAllLetters(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

bool UTL_IsAllDigits(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

int64_t UTL_NowFileTime() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    FILETIME ft{};
    if (!SystemTimeToFileTime(&local, &ft))
        return 0;
    return (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

int32_t UTL_ExtractAllTagContents(const std::string& text, const std::string& tag, std::vector<std::string>& blocks) {
    blocks.clear();
    if (tag.empty())
        return 0;
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    size_t at = 0;
    while (true) {
        const size_t start = text.find(open, at);
        if (start == std::string::npos)
            break;
        const size_t body = start + open.size();
        const size_t end = text.find(close, body);
        if (end == std::string::npos)
            break;
        blocks.push_back(plain::TrimBlanksCrLf(text.substr(body, end - body)));
        at = end + close.size();
    }
    return static_cast<int32_t>(blocks.size());
}

bool UTL_SplitThreeCommaFields(const std::string& text, std::string& first, std::string& second, std::string& rest) {
    first.clear();
    second.clear();
    rest.clear();
    const size_t a = text.find(',');
    if (a == std::string::npos)
        return false;
    const size_t b = text.find(',', a + 1);
    if (b == std::string::npos)
        return false;
    first = plain::Trim(text.substr(0, a));
    second = plain::Trim(text.substr(a + 1, b - a - 1));
    rest = plain::Trim(text.substr(b + 1));
    return !first.empty() && !second.empty();
}

// Unified-diff engine. One core, shared by the UTF-16 and the 8-bit entry points, walks the patch lines with a
// single forward cursor into the source lines; the entry points differ only in splitting, newline choice, messages
// and how the result is joined.
#include "tools/files/diff_engine.h"

#include <windows.h>

#include <algorithm>

#include "config/text_utils.h"
#include "core/base_files.h"
#include "json/text.h"

namespace {

// Prefixes (upper case) that mark a header line; each is compared over its own length.
const char* const kHeaderPrefixes[] = {"DIFF ",
                                       "INDEX ",
                                       "--- ",
                                       "+++ ",
                                       "ONLY IN ",
                                       "NEW FILE MODE",
                                       "DELETED FILE MODE",
                                       "RENAME FROM ",
                                       "RENAME TO ",
                                       "SIMILARITY INDEX",
                                       "BINARY FILES"};

template <typename S>
bool IsHeaderLine(const S& line) {
    if (line.empty())
        return true;
    if (line.size() >= 2 && line[0] == '@' && line[1] == '@')
        return true;
    for (const char* prefix : kHeaderPrefixes) {
        size_t i = 0;
        for (; prefix[i] != 0; ++i) {
            if (i >= line.size())
                break;
            auto c = line[i];
            if (c >= 'a' && c <= 'z')
                c = static_cast<decltype(c)>(c - 32);
            if (c != static_cast<decltype(c)>(prefix[i]))
                break;
        }
        if (prefix[i] == 0)
            return true;
    }
    return false;
}

template <typename S>
bool StartsWith(const S& line, const char* prefix) {
    size_t i = 0;
    for (; prefix[i] != 0; ++i) {
        if (i >= line.size() || line[i] != static_cast<typename S::value_type>(prefix[i]))
            return false;
    }
    return true;
}

// Reads the ranges of a "@@ -a[,b] +c[,d] @@" line: the line counts b and d, each 1 when left out. False when the
// line holds no such ranges (a bare "@@" marker).
template <typename S>
bool ParseHunkCounts(const S& line, int64_t& oldCount, int64_t& newCount) {
    constexpr int64_t kCountCap = 1000000000000LL;  // far beyond any patch; keeps the sum from overflowing
    size_t i = 2;
    auto range = [&](char sign, int64_t& count) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size() || line[i] != static_cast<typename S::value_type>(sign))
            return false;
        ++i;
        auto number = [&](int64_t& value) {
            const size_t first = i;
            value = 0;
            for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
                value = std::min<int64_t>(value * 10 + (line[i] - '0'), kCountCap);
            return i > first;
        };
        int64_t start = 0;
        if (!number(start))
            return false;
        count = 1;
        if (i < line.size() && line[i] == ',') {
            ++i;
            return number(count);
        }
        return true;
    };
    return range('-', oldCount) && range('+', newCount);
}

// Which patch lines are headers (skipped by the walk). Outside a hunk the header test decides. Inside one, a line
// beginning "--- " or "+++ " is a change (the deletion of "-- x", the addition of "++ x"), never a file header. A
// hunk runs for the line counts of its "@@" line; a hunk whose "@@" line gives none runs to the first line that
// is no change or context line, or to a "--- " line followed by a "+++ " line (the next file's header). Empty lines
// stay skipped; in a counted hunk each stands for a context line whose blank was lost.
template <typename S>
std::vector<bool> HeaderLines(const std::vector<S>& lines) {
    std::vector<bool> header(lines.size(), false);
    bool open = false;
    bool counted = false;
    int64_t oldLeft = 0;
    int64_t newLeft = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const S& line = lines[i];
        if (StartsWith(line, "@@")) {
            header[i] = true;
            open = true;
            counted = ParseHunkCounts(line, oldLeft, newLeft);
            continue;
        }
        if (open && counted && oldLeft <= 0 && newLeft <= 0)
            open = false;
        if (open && !counted && StartsWith(line, "--- ") && i + 1 < lines.size() && StartsWith(lines[i + 1], "+++ "))
            open = false;
        const auto kind = line.empty() ? ' ' : line[0];
        if (open && (kind == ' ' || kind == '+' || kind == '-' || kind == '\\')) {
            header[i] = line.empty();
            if (counted) {
                oldLeft -= kind == '+' || kind == '\\' ? 0 : 1;
                newLeft -= kind == '-' || kind == '\\' ? 0 : 1;
            }
            continue;
        }
        open = false;
        header[i] = IsHeaderLine(line);
    }
    return header;
}

// Result of the core walk. Failures name the source line under the cursor.
enum class Walk { Ok, ContextOverrun, ContextMismatch, DeletionOverrun, DeletionMismatch };

template <typename S>
int32_t FindLine(const std::vector<S>& lines, int32_t start, const S& text, int32_t window) {
    const int32_t last = static_cast<int32_t>(lines.size());
    if (last == 0)
        return 0;
    const int32_t first = start < 1 ? 1 : start;
    if (first > last)
        return 0;
    const int64_t upper = window < 0 ? last : std::min<int64_t>(last, static_cast<int64_t>(first) + window);
    for (int64_t i = first; i <= upper; ++i) {
        if (lines[static_cast<size_t>(i - 1)] == text)
            return static_cast<int32_t>(i);
    }
    return 0;
}

template <typename S>
Walk ApplyCore(const std::vector<S>& src,
               const std::vector<S>& patch,
               bool strict,
               int32_t window,
               std::vector<S>& out,
               int32_t& failLine) {
    const int32_t n = static_cast<int32_t>(src.size());
    int32_t cursor = 1;
    auto keepUpTo = [&](int32_t lastKept) {
        for (; cursor <= lastKept; ++cursor)
            out.push_back(src[cursor - 1]);
    };
    const std::vector<bool> header = HeaderLines(patch);
    for (size_t i = 0; i < patch.size(); ++i) {
        if (header[i])
            continue;
        const S& line = patch[i];
        const auto kind = line[0];
        const S text = line.substr(1);
        if (kind == '+') {
            out.push_back(text);
        } else if (kind == ' ') {
            if (cursor > n) {
                if (strict) {
                    failLine = cursor;
                    return Walk::ContextOverrun;
                }
                break;  // tolerant: the rest of the patch is ignored
            }
            if (src[cursor - 1] == text) {
                out.push_back(src[cursor - 1]);
                ++cursor;
            } else if (strict) {
                failLine = cursor;
                return Walk::ContextMismatch;
            } else {
                const int32_t found = FindLine(src, cursor, text, window);
                if (found > 0) {
                    keepUpTo(found);
                } else {
                    out.push_back(src[cursor - 1]);
                    ++cursor;
                }
            }
        } else if (kind == '-') {
            if (cursor > n) {
                if (strict) {
                    failLine = cursor;
                    return Walk::DeletionOverrun;
                }
                continue;
            }
            if (src[cursor - 1] == text) {
                ++cursor;
            } else if (strict) {
                failLine = cursor;
                return Walk::DeletionMismatch;
            } else {
                const int32_t found = FindLine(src, cursor, text, window);
                if (found > 0) {
                    keepUpTo(found - 1);
                    ++cursor;  // drops line `found`
                }
            }
        } else if (cursor <= n) {
            // any other line (such as the missing-final-newline marker) stands for an uncompared context line
            out.push_back(src[cursor - 1]);
            ++cursor;
        }
    }
    keepUpTo(n);
    return Walk::Ok;
}

int32_t ClampWindow(int32_t window) {
    if (window < 1)
        return kDiffDefaultWindow;
    return window > kDiffMaxWindow ? kDiffMaxWindow : window;
}

template <typename S>
bool EndsWith(const S& text, const S& tail) {
    return !tail.empty() && text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string TrimUpper(const std::string& token) {
    const size_t a = token.find_first_not_of(' ');
    if (a == std::string::npos)
        return std::string();
    std::string t = token.substr(a, token.find_last_not_of(' ') - a + 1);
    for (char& c : t) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    }
    return t;
}

template <typename S>
void NormalizeNewlines(S& patch) {
    if (patch.find(static_cast<typename S::value_type>('\r')) == S::npos)
        return;
    S out;
    out.reserve(patch.size());
    for (size_t i = 0; i < patch.size(); ++i) {
        if (patch[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < patch.size() && patch[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(patch[i]);
        }
    }
    patch.swap(out);
}

}  // namespace

bool INT_Diff_IsHeaderLineW(const std::wstring& line) {
    return IsHeaderLine(line);
}

int32_t INT_Diff_FindLineW(const std::vector<std::wstring>& lines,
                           int32_t start,
                           const std::wstring& text,
                           int32_t window) {
    return FindLine(lines, start, text, window);
}

std::wstring INT_Diff_NewlineForTokenW(const std::string& token) {
    const std::string t = TrimUpper(token);
    if (t == "LF")
        return L"\n";
    if (t == "CR")
        return L"\r";
    return L"\r\n";
}

void INT_Diff_NormalizePatchNewlinesW(std::wstring& patch) {
    NormalizeNewlines(patch);
}

std::wstring INT_Diff_JoinLines(const std::vector<std::wstring>& lines, const std::wstring& separator) {
    std::wstring out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += separator;
        out += lines[i];
    }
    return out;
}

std::wstring INT_Diff_ApplyUnifiedW(const std::wstring& source,
                                    const std::wstring& patch,
                                    const std::string& token,
                                    int32_t strict,
                                    std::wstring& error,
                                    int32_t window) {
    error.clear();
    if (patch.empty())
        return source;
    window = ClampWindow(window);
    std::wstring p = patch;
    INT_Diff_NormalizePatchNewlinesW(p);
    const std::wstring nl = INT_Diff_NewlineForTokenW(token);
    const bool endsWithNewline = EndsWith(source, nl);
    std::vector<std::wstring> src, lines, out;
    W_JSON_SplitWString(source, nl, src);
    W_JSON_SplitWString(p, L"\n", lines);
    int32_t failLine = 0;
    switch (ApplyCore(src, lines, strict != 0, window, out, failLine)) {
        case Walk::Ok:
            break;
        case Walk::ContextOverrun:
            error = L"Context overrun.";
            return source;
        case Walk::ContextMismatch:
            error = L"Context mismatch at line " + std::to_wstring(failLine) + L".";
            return source;
        case Walk::DeletionOverrun:
            error = L"Deletion overrun.";
            return source;
        case Walk::DeletionMismatch:
            error = L"Deletion mismatch at line " + std::to_wstring(failLine) + L".";
            return source;
    }
    if (out.empty())
        return std::wstring();
    std::wstring result = INT_Diff_JoinLines(out, nl);
    if (endsWithNewline)
        result += nl;
    return result;
}

bool INT_Diff_ValidatePatch(const std::wstring& patch, std::wstring& code, std::wstring& message) {
    code.clear();
    message.clear();
    auto fail = [&](const wchar_t* text) {
        code = L"INVALID_PATCH";
        message = text;
        return false;
    };
    if (patch.empty())
        return fail(L"Patch content is empty.");
    std::vector<std::wstring> lines;
    W_JSON_SplitWString(patch, L"\n", lines);
    if (lines.empty())
        return fail(L"Patch content has no parseable lines.");
    for (std::wstring& line : lines) {
        while (!line.empty() && line.back() == L'\r')
            line.pop_back();
    }
    const std::vector<bool> header = HeaderLines(lines);
    bool hunk = false, change = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::wstring& line = lines[i];
        if (line.empty())
            continue;
        if (header[i]) {
            if (line.compare(0, 2, L"@@") == 0)
                hunk = true;
        } else if (line.find(L"@@") != std::wstring::npos) {
            hunk = true;
        } else {
            const wchar_t c = line[0];
            if (c != L' ' && c != L'+' && c != L'-' && c != L'\\')
                return fail(L"Invalid patch line format encountered.");
            if (c == L'+' || c == L'-')
                change = true;
        }
    }
    if (!hunk)
        return fail(L"Patch does not look like a unified diff (missing @@ hunk marker).");
    if (!change)
        return fail(L"Patch does not contain any additive or deletive hunks.");
    return true;
}

std::wstring INT_Diff_ApplyTolerantW(const std::wstring& source, const std::wstring& patch, const std::string& token) {
    std::wstring ignored;
    return INT_Diff_ApplyUnifiedW(source, patch, token, 0, ignored, kDiffDefaultWindow);
}

// --- 8-bit forms

namespace {

std::string NewlineForTokenA(const std::string& token) {
    const std::string t = TrimUpper(token);
    if (t == "LF")
        return "\n";
    if (t == "CR")
        return "\r";
    return "\r\n";
}

}  // namespace

std::string INT_Diff_ApplyUnifiedA(const std::string& source,
                                   const std::string& patch,
                                   const std::string& token,
                                   int32_t strict,
                                   std::string& error,
                                   int32_t window) {
    error.clear();
    std::string src = source;
    if (src.size() > 2 && src.compare(0, 3, "\xEF\xBB\xBF") == 0)
        src.erase(0, 3);
    if (patch.empty())
        return src;
    window = ClampWindow(window);
    std::string p = patch;
    NormalizeNewlines(p);
    std::string nl = NewlineForTokenA(token);
    if (nl == "\r\n" && src.find("\r\n") == std::string::npos) {
        const bool hasLf = src.find('\n') != std::string::npos;
        const bool hasCr = src.find('\r') != std::string::npos;
        if (hasLf && !hasCr)
            nl = "\n";
        else if (hasCr && !hasLf)
            nl = "\r";
    }
    std::vector<std::string> srcLines, lines, out;
    W_JSON_SplitStringEx(src, nl, srcLines);
    W_JSON_SplitStringEx(p, "\n", lines);
    int32_t failLine = 0;
    switch (ApplyCore(srcLines, lines, strict != 0, window, out, failLine)) {
        case Walk::Ok:
            break;
        case Walk::ContextOverrun:
            error = "Context overrun (no more source lines).";
            return src;
        case Walk::ContextMismatch:
            error = "Context mismatch at line " + std::to_string(failLine);
            return src;
        case Walk::DeletionOverrun:
            error = "Deletion overrun (no more source lines).";
            return src;
        case Walk::DeletionMismatch:
            error = "Deletion mismatch at line " + std::to_string(failLine);
            return src;
    }
    std::string result;
    for (const std::string& line : out)
        result += line + nl;
    if (!result.empty())
        result.erase(result.size() - nl.size());
    return result;
}

std::string INT_Diff_ApplyTolerantA(const std::string& source, const std::string& patch, const std::string& token) {
    std::string ignored;
    return INT_Diff_ApplyUnifiedA(source, patch, token, 0, ignored, kDiffDefaultWindow);
}

std::string INT_Diff_ApplyDefaultA(const std::string& source, const std::string& patch) {
    return INT_Diff_ApplyTolerantA(source, patch, "CRLF");
}

void INT_Diff_LoadTextFile(const std::string& path,
                           std::string& content,
                           std::wstring& contentW,
                           int32_t& encodingClass,
                           std::string& lineEnding,
                           int32_t& bomFlag,
                           int32_t& ok) {
    content.clear();
    contentW.clear();
    encodingClass = 0;
    lineEnding.clear();
    bomFlag = 0;
    ok = 0;
    if (path.empty() || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    std::string bytes;
    if (F_EE(path, bytes) != 1)
        return;
    bool wide = false;
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
        encodingClass = 3;
        bomFlag = 1;
        contentW = UTL_BytesToWide(bytes.substr(2));
        wide = true;
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        encodingClass = 2;
        bomFlag = 1;
        content = bytes.substr(3);
    } else {
        bool zeros = bytes.size() >= 2 && bytes.size() % 2 == 0;
        const size_t probe = bytes.size() < 512 ? bytes.size() : 512;
        for (size_t i = 1; zeros && i < probe; i += 2) {
            if (bytes[i] != 0)
                zeros = false;
        }
        if (zeros) {
            encodingClass = 4;
            contentW = UTL_BytesToWide(bytes);
            wide = true;
        } else {
            encodingClass = 5;
            content = bytes;
        }
    }
    const bool crlf = wide ? contentW.find(L"\r\n") != std::wstring::npos : content.find("\r\n") != std::string::npos;
    const bool lf = wide ? contentW.find(L'\n') != std::wstring::npos : content.find('\n') != std::string::npos;
    lineEnding = crlf ? "CRLF" : (lf ? "LF" : "CRLF");
    ok = 1;
}

// Unified-diff engine. One core, shared by the UTF-16 and the 8-bit entry points, splits the patch into hunks and
// places each one in the source lines, in patch order and never overlapping the previous one; the entry points
// differ only in splitting, newline choice, messages and how the result is joined. A patch applies whole or not
// at all.
#include "tools/files/diff_engine.h"

#include <windows.h>

#include <algorithm>

#include "core/plain_text.h"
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

// Reads the ranges of a "@@ -a[,b] +c[,d] @@" line: the old start a, the line counts b and d (each 1 when left
// out). `hasOld` tells whether the old range could be read; the result is true only when both ranges could.
template <typename S>
bool ParseHunkRanges(const S& line, bool& hasOld, int64_t& oldStart, int64_t& oldCount, int64_t& newCount) {
    constexpr int64_t kCountCap = 1000000000000LL;  // far beyond any patch; keeps the sums from overflowing
    size_t i = 2;
    auto range = [&](char sign, int64_t& start, int64_t& count) {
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
        if (!number(start))
            return false;
        count = 1;
        if (i < line.size() && line[i] == ',') {
            ++i;
            return number(count);
        }
        return true;
    };
    int64_t newStart = 0;
    hasOld = range('-', oldStart, oldCount);
    return hasOld && range('+', newStart, newCount);
}

// Which patch lines are headers (not hunk content). Outside a hunk the header test decides. Inside one, a line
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
            bool hasOld = false;
            int64_t oldStart = 0;
            counted = ParseHunkRanges(line, hasOld, oldStart, oldLeft, newLeft);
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

enum class Kind { Context, Deletion, Addition };

template <typename S>
struct Item {
    Kind kind;
    S text;
};

// One hunk of the patch: its "@@" line (empty for change lines before the first one) and its lines in order.
template <typename S>
struct Hunk {
    S header;
    bool placed = false;  // the header gives the old start line
    int64_t oldStart = 0;
    int64_t oldCount = 1;
    std::vector<Item<S>> items;
    size_t oldSize = 0;  // context and deletion lines
};

// Groups the change lines into hunks. Lines that are neither headers nor context, addition or deletion lines (the
// missing-final-newline marker, stray prose) carry no text of the file and are left out.
template <typename S>
std::vector<Hunk<S>> SplitHunks(const std::vector<S>& lines) {
    const std::vector<bool> header = HeaderLines(lines);
    std::vector<Hunk<S>> hunks;
    for (size_t i = 0; i < lines.size(); ++i) {
        const S& line = lines[i];
        if (StartsWith(line, "@@")) {
            Hunk<S> h;
            h.header = line;
            int64_t newCount = 0;
            ParseHunkRanges(line, h.placed, h.oldStart, h.oldCount, newCount);
            hunks.push_back(std::move(h));
            continue;
        }
        if (header[i])
            continue;
        const auto c = line[0];
        if (c != ' ' && c != '+' && c != '-')
            continue;
        if (hunks.empty())
            hunks.emplace_back();
        Hunk<S>& h = hunks.back();
        const Kind kind = c == ' ' ? Kind::Context : (c == '-' ? Kind::Deletion : Kind::Addition);
        h.items.push_back({kind, line.substr(1)});
        if (kind != Kind::Addition)
            ++h.oldSize;
    }
    return hunks;
}

// Why a hunk did not apply. Mismatches and overruns name the line where the header (or the end of the previous
// hunk) places the hunk; "not found" names the context or deletion line that tolerant matching could not find.
enum class Walk {
    Ok,
    ContextOverrun,
    ContextMismatch,
    DeletionOverrun,
    DeletionMismatch,
    ContextMissing,
    DeletionMissing
};

template <typename S>
struct Failure {
    Walk walk = Walk::Ok;
    size_t hunk = 0;  // 1-based
    S header;
    int32_t line = 0;
    S text;
};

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

// Visits the lines lo..hi nearest to `expected` first (expected, +1, -1, +2, ...); stops at the first line for
// which `hit` is true and returns it, else 0.
template <typename F>
int32_t NearestFirst(int32_t expected, int32_t lo, int32_t hi, F hit) {
    if (lo > hi)
        return 0;
    expected = std::clamp(expected, lo, hi);
    const int32_t reach = std::max(expected - lo, hi - expected);
    for (int32_t d = 0; d <= reach; ++d) {
        if (expected + d <= hi && hit(expected + d))
            return expected + d;
        if (d > 0 && expected - d >= lo && hit(expected - d))
            return expected - d;
    }
    return 0;
}

// Compares the hunk's context and deletion lines with the source lines from `at` on, in a row.
template <typename S>
Walk CompareAt(const std::vector<S>& src, const Hunk<S>& h, int32_t at, int32_t& failLine) {
    const int32_t n = static_cast<int32_t>(src.size());
    int32_t line = at;
    for (const Item<S>& item : h.items) {
        if (item.kind == Kind::Addition)
            continue;
        const bool context = item.kind == Kind::Context;
        failLine = line;
        if (line > n)
            return context ? Walk::ContextOverrun : Walk::DeletionOverrun;
        if (src[line - 1] != item.text)
            return context ? Walk::ContextMismatch : Walk::DeletionMismatch;
        ++line;
    }
    return Walk::Ok;
}

// The source line of each context and deletion line when the hunk applies exactly, nearest to `expected`; false
// when it applies nowhere at or after the cursor.
template <typename S>
bool PlaceExactly(const std::vector<S>& src,
                  const Hunk<S>& h,
                  int32_t cursor,
                  int32_t expected,
                  std::vector<int32_t>& where) {
    const int32_t last = static_cast<int32_t>(src.size()) - static_cast<int32_t>(h.oldSize) + 1;
    int32_t ignored = 0;
    const int32_t at =
        NearestFirst(expected, cursor, last, [&](int32_t p) { return CompareAt(src, h, p, ignored) == Walk::Ok; });
    if (at == 0)
        return false;
    where.clear();
    int32_t line = at;
    for (const Item<S>& item : h.items)
        where.push_back(item.kind == Kind::Addition ? 0 : line++);
    return true;
}

// Tolerant placement: the hunk's first context or deletion line is searched within `window` lines of where the
// hunk is expected, each later one within `window` lines after the previous one; source lines in between stay.
// False with the failure when one of them is found nowhere in reach.
template <typename S>
bool PlaceTolerantly(const std::vector<S>& src,
                     const Hunk<S>& h,
                     int32_t cursor,
                     int32_t expected,
                     int32_t window,
                     std::vector<int32_t>& where,
                     Failure<S>& failure) {
    const int32_t n = static_cast<int32_t>(src.size());
    where.clear();
    int32_t next = 0;  // 0 until the first line is placed
    for (const Item<S>& item : h.items) {
        if (item.kind == Kind::Addition) {
            where.push_back(0);
            continue;
        }
        int32_t found = 0;
        if (next == 0) {
            const int32_t lo = std::max(cursor, expected - window);
            const int32_t hi = static_cast<int32_t>(std::min<int64_t>(n, static_cast<int64_t>(expected) + window));
            found = NearestFirst(expected, lo, hi, [&](int32_t p) { return src[p - 1] == item.text; });
        } else {
            found = FindLine(src, next, item.text, window);
        }
        if (found == 0) {
            failure.walk = item.kind == Kind::Context ? Walk::ContextMissing : Walk::DeletionMissing;
            failure.line = next == 0 ? expected : next;
            failure.text = item.text;
            return false;
        }
        where.push_back(found);
        next = found + 1;
    }
    return true;
}

// The line before which a hunk without context or deletion lines inserts its additions.
template <typename S>
int32_t InsertionLine(const Hunk<S>& h, int32_t cursor, int64_t offset, int32_t n) {
    if (!h.placed)
        return cursor;
    const int64_t line = (h.oldCount == 0 ? h.oldStart + 1 : h.oldStart) + offset;
    return static_cast<int32_t>(std::clamp<int64_t>(line, cursor, static_cast<int64_t>(n) + 1));
}

// Appends the hunk's result: the source lines from the cursor up to its first placed line, then its lines in
// order (source lines skipped by a tolerant placement stay in front of the line that was found after them).
template <typename S>
void EmitHunk(const std::vector<S>& src,
              const Hunk<S>& h,
              const std::vector<int32_t>& where,
              int32_t anchor,
              int32_t& cursor,
              std::vector<S>& out) {
    auto keepUpTo = [&](int32_t lastKept) {
        for (; cursor <= lastKept; ++cursor)
            out.push_back(src[cursor - 1]);
    };
    keepUpTo(anchor - 1);
    for (size_t k = 0; k < h.items.size(); ++k) {
        const Item<S>& item = h.items[k];
        if (item.kind == Kind::Addition) {
            out.push_back(item.text);
            continue;
        }
        keepUpTo(where[k] - 1);
        if (item.kind == Kind::Context)
            out.push_back(src[cursor - 1]);
        ++cursor;
    }
}

// Applies the hunks in patch order, each at or after the end of the previous one. A hunk whose header gives its
// line is looked for nearest that line, shifted by the offset at which the previous placed hunk was found (so a
// file that gained or lost lines above still takes the patch); one without a line number is looked for from the
// cursor on. Strict mode takes only an exact match of all context and deletion lines in a row; tolerant mode
// first tries that and then lets the hunk's lines lie apart (within the window) but still needs every one of them.
// On failure `out` holds a partial result, which the caller drops: a patch applies whole or not at all.
template <typename S>
bool ApplyCore(const std::vector<S>& src,
               const std::vector<S>& patch,
               bool strict,
               int32_t window,
               std::vector<S>& out,
               Failure<S>& failure) {
    const int32_t n = static_cast<int32_t>(src.size());
    const std::vector<Hunk<S>> hunks = SplitHunks(patch);
    int32_t cursor = 1;
    int64_t offset = 0;
    std::vector<int32_t> where;
    for (size_t k = 0; k < hunks.size(); ++k) {
        const Hunk<S>& h = hunks[k];
        failure.hunk = k + 1;
        failure.header = h.header;
        const int32_t stated = InsertionLine(h, cursor, offset, n);
        int32_t anchor = stated;
        if (h.oldSize > 0) {
            if (!PlaceExactly(src, h, cursor, stated, where)) {
                if (strict) {
                    failure.walk = CompareAt(src, h, stated, failure.line);
                    return false;
                }
                if (!PlaceTolerantly(src, h, cursor, stated, window, where, failure))
                    return false;
            }
            anchor = *std::find_if(where.begin(), where.end(), [](int32_t line) { return line > 0; });
        } else {
            where.assign(h.items.size(), 0);
        }
        if (h.placed)
            offset = anchor - (h.oldCount == 0 ? h.oldStart + 1 : h.oldStart);
        EmitHunk(src, h, where, anchor, cursor, out);
    }
    for (; cursor <= n; ++cursor)
        out.push_back(src[cursor - 1]);
    failure.walk = Walk::Ok;
    return true;
}

template <typename S>
S Ascii(const std::string& text) {
    return S(text.begin(), text.end());
}

// At most 80 characters of a patch line for a message.
template <typename S>
S Clip(const S& text) {
    constexpr size_t kShown = 80;
    return text.size() <= kShown ? text : text.substr(0, kShown) + Ascii<S>("...");
}

// "Hunk 2 (@@ -5,3 +5,4 @@): Context mismatch at line 6. The patch was not applied." The 8-bit engine words
// its overruns as it always did.
template <typename S>
S DescribeFailure(const Failure<S>& f, bool wide) {
    S text = Ascii<S>("Hunk " + std::to_string(f.hunk));
    if (!f.header.empty())
        text += Ascii<S>(" (") + Clip(f.header) + Ascii<S>(")");
    text += Ascii<S>(": ");
    const std::string line = std::to_string(f.line) + ".";
    switch (f.walk) {
        case Walk::ContextOverrun:
            text += Ascii<S>(wide ? "Context overrun." : "Context overrun (no more source lines).");
            break;
        case Walk::DeletionOverrun:
            text += Ascii<S>(wide ? "Deletion overrun." : "Deletion overrun (no more source lines).");
            break;
        case Walk::ContextMismatch:
            text += Ascii<S>("Context mismatch at line " + line);
            break;
        case Walk::DeletionMismatch:
            text += Ascii<S>("Deletion mismatch at line " + line);
            break;
        case Walk::ContextMissing:
        case Walk::DeletionMissing:
            text += Ascii<S>(f.walk == Walk::ContextMissing ? "Context line \"" : "Deletion line \"") + Clip(f.text) +
                    Ascii<S>("\" not found near line " + line);
            break;
        case Walk::Ok:
            break;
    }
    return text + Ascii<S>(" The patch was not applied.");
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
    const std::string t = plain::Upper(plain::Trim(token));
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
    Failure<std::wstring> failure;
    if (!ApplyCore(src, lines, strict != 0, window, out, failure)) {
        error = DescribeFailure(failure, true);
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
    const std::string t = plain::Upper(plain::Trim(token));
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
    Failure<std::string> failure;
    if (!ApplyCore(srcLines, lines, strict != 0, window, out, failure)) {
        error = DescribeFailure(failure, false);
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

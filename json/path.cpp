// JSON path parsing, the per-thread segment cache and path resolution.
#include "json/path.h"

#include <climits>
#include <cmath>
#include <cwchar>

#include "core/plain_text.h"
#include "json/error.h"
#include "json/internal.h"
#include "json/obj_tree.h"
#include "json/text.h"

namespace {

// One per thread: the last path text parsed on it, its segments, and the failure it gave (reported again on
// every later request for the same text).
struct PathCache {
    std::wstring text;
    JsonPathSegments segments;
    int32_t failCode = 0;
    std::wstring failLine;
};

PathCache& Cache() {
    static ThreadSlot<PathCache> slot;
    return slot.Get();
}

bool StoreSegment(JsonPathSegments& seg, int32_t kind, const std::wstring& name, int32_t index) {
    try {
        seg.kinds.push_back(kind);
        seg.names.push_back(name);
        seg.indexes.push_back(index);
    } catch (const std::bad_alloc&) {
        seg.kinds.resize(static_cast<size_t>(seg.count));
        seg.names.resize(static_cast<size_t>(seg.count));
        seg.indexes.resize(static_cast<size_t>(seg.count));
        INT_JSON_SetError("INT_StoreSegment", "REDIM PRESERVE failed during segment storage. Error: 7", kJsonErrAlloc);
        return false;
    }
    ++seg.count;
    return true;
}

void DecodeSlashSegment(const std::wstring& raw, bool& isIndex, std::wstring& key, int32_t& index) {
    std::wstring decoded;
    decoded.reserve(raw.size());
    // "~1" first, then "~0", so that "~01" becomes "~1" and not "/".
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == L'~' && i + 1 < raw.size() && raw[i + 1] == L'1') {
            decoded += L'/';
            ++i;
        } else {
            decoded += raw[i];
        }
    }
    std::wstring out;
    out.reserve(decoded.size());
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] == L'~' && i + 1 < decoded.size() && decoded[i + 1] == L'0') {
            out += L'~';
            ++i;
        } else {
            out += decoded[i];
        }
    }
    bool digits = !out.empty();
    for (wchar_t c : out) {
        if (c < L'0' || c > L'9') {
            digits = false;
            break;
        }
    }
    if (digits && (out.size() == 1 || out[0] != L'0')) {
        // An index beyond the 32-bit range cannot exist in any array: it is kept at the largest value so that
        // resolution reports it as out of range.
        int64_t v = 0;
        for (wchar_t c : out) {
            v = v * 10 + (c - L'0');
            if (v > INT32_MAX) {
                v = INT32_MAX;
                break;
            }
        }
        isIndex = true;
        key.clear();
        index = static_cast<int32_t>(v);
        return;
    }
    isIndex = false;
    key = std::move(out);
    index = -1;
}

bool ProcessDotBracketSegment(const std::wstring& chunk, JsonPathSegments& seg) {
    size_t pos = 0;
    const size_t n = chunk.size();
    while (pos < n) {
        const size_t open = chunk.find(L'[', pos);
        if (open == std::wstring::npos) {
            return StoreSegment(seg, 0, chunk.substr(pos), -1);
        }
        if (open > pos) {
            if (!StoreSegment(seg, 0, chunk.substr(pos, open - pos), -1)) {
                return false;
            }
        }
        const size_t close = chunk.find(L']', open + 1);
        if (close == std::wstring::npos) {
            INT_JSON_SetErrorW("INT_ProcessDotBracketSegment",
                               L"Malformed bracket structure in segment: '" + chunk + L"'", kJsonErrParse);
            return false;
        }
        const std::wstring indexText = chunk.substr(open + 1, close - open - 1);
        if (indexText.empty()) {
            INT_JSON_SetErrorW("INT_ProcessDotBracketSegment",
                               L"Empty array index '[]' encountered in segment: '" + chunk + L"'", kJsonErrParse);
            return false;
        }
        if (!W_JSON_IsValidNumber(indexText)) {
            INT_JSON_SetErrorW("INT_ProcessDotBracketSegment",
                               L"Non-numeric array index found: '[" + indexText + L"]' in segment: '" + chunk + L"'",
                               kJsonErrParse);
            return false;
        }
        // Rounded to the nearest integer, halves to the even neighbour (the default rounding mode).
        const double rounded = std::nearbyint(wcstod(plain::Trim(indexText).c_str(), nullptr));
        const int64_t value = rounded > INT32_MAX ? INT32_MAX : rounded < INT32_MIN ? INT32_MIN : int64_t(rounded);
        if (value < 0) {
            INT_JSON_SetErrorW("INT_ProcessDotBracketSegment",
                               L"Negative array index found: '[" + INT_Pad(value) + L"]' in segment: '" + chunk + L"'",
                               kJsonErrIndex);
            return false;
        }
        if (!StoreSegment(seg, 1, std::wstring(), static_cast<int32_t>(value))) {
            return false;
        }
        pos = close + 1;
    }
    return true;
}

void ClearSegments(JsonPathSegments& seg) {
    seg.kinds.clear();
    seg.names.clear();
    seg.indexes.clear();
    seg.count = 0;
}

bool ParsePath(const std::wstring& path, JsonPathSegments& seg) {
    ClearSegments(seg);
    seg.kinds.reserve(10);
    seg.names.reserve(10);
    seg.indexes.reserve(10);
    if (plain::Trim(path).empty()) {
        INT_JSON_SetError("INT_ValidatePathInput", "JSON path input cannot be empty or whitespace.", kJsonErrEmptyPath);
        return false;
    }
    const bool slash = path[0] == L'/';
    if (slash && path.size() == 1) {
        return true;  // the root: no segments
    }
    std::vector<std::wstring> chunks;
    W_JSON_SplitWString(slash ? path.substr(1) : path, slash ? L"/" : L".", chunks);
    if (chunks.empty()) {
        INT_JSON_SetErrorW("INT_DetectAndSplitPath",
                           L"Path splitting failed or produced no segments for path: '" + path + L"'", kJsonErrParse);
        return false;
    }
    for (const std::wstring& chunk : chunks) {
        bool ok;
        if (slash) {
            bool isIndex = false;
            std::wstring key;
            int32_t index = -1;
            DecodeSlashSegment(chunk, isIndex, key, index);
            ok = StoreSegment(seg, isIndex ? 1 : 0, key, index);
        } else {
            ok = chunk.empty() || ProcessDotBracketSegment(chunk, seg);
        }
        if (!ok) {
            ClearSegments(seg);
            return false;
        }
    }
    if (seg.count == 0) {
        INT_JSON_SetErrorW("INT_FinalizeArrays",
                           L"Internal Error: Zero path segments were generated for a non-root path: '" + path + L"'.",
                           kJsonErrParse);
        return false;
    }
    return true;
}

}  // namespace

int32_t INT_ParseUniversalPath_Parallel(const std::wstring& path,
                                        std::vector<int32_t>& kinds,
                                        std::vector<std::wstring>& names,
                                        std::vector<int32_t>& indexes,
                                        int32_t& count) {
    JsonPathSegments seg;
    const bool ok = ParsePath(path, seg);
    kinds = std::move(seg.kinds);
    names = std::move(seg.names);
    indexes = std::move(seg.indexes);
    count = ok ? seg.count : 0;
    return ok ? 1 : 0;
}

void INT_UpdatePathCache(const std::wstring& path) {
    PathCache& cache = Cache();
    if (path == cache.text) {
        return;
    }
    cache.text = path;
    cache.failCode = 0;
    cache.failLine.clear();
    if (!ParsePath(path, cache.segments)) {
        ClearSegments(cache.segments);
        cache.failCode = W_JSON_GetLastError();
        cache.failLine = W_JSON_GetLastErrorText();
    }
}

void INT_JSON_ResetPathCache() {
    PathCache& cache = Cache();
    cache.text.clear();
    ClearSegments(cache.segments);
    cache.failCode = 0;
    cache.failLine.clear();
}

const JsonPathSegments* INT_JSON_CachedSegments(const std::wstring& path) {
    PathCache& cache = Cache();
    INT_UpdatePathCache(path);
    if (cache.segments.count > 0 || cache.text == L"/") {
        return &cache.segments;
    }
    // The cached text failed to parse: report that failure on every request, not only the first.
    if (cache.failCode != 0) {
        INT_JSON_RestoreError(cache.failCode, cache.failLine);
    }
    return nullptr;
}

int32_t W_JSON_GetCachedSegments(std::vector<int32_t>& kinds,
                                 std::vector<std::wstring>& names,
                                 std::vector<int32_t>& indexes,
                                 int32_t& count) {
    PathCache& cache = Cache();
    count = 0;
    kinds.clear();
    names.clear();
    indexes.clear();
    if (cache.segments.count == 0) {
        if (cache.text == L"/") {
            return 1;
        }
        if (cache.failCode != 0) {
            INT_JSON_RestoreError(cache.failCode, cache.failLine);
        }
        return 0;
    }
    try {
        kinds = cache.segments.kinds;
        names = cache.segments.names;
        indexes = cache.segments.indexes;
    } catch (const std::bad_alloc&) {
        kinds.clear();
        names.clear();
        indexes.clear();
        INT_JSON_SetError("W_JSON_GetCachedSegments", "REDIM failed while copying cached segments. Error: 7",
                          kJsonErrAlloc);
        return 0;
    }
    count = cache.segments.count;
    return 1;
}

int32_t W_JSON_FindNodeByPath(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    INT_JSON_ClearError();
    int32_t current = INT_JSON_GetRootNode(doc);
    if (current == 0) {
        return 0;
    }
    if (path == L"/" || plain::Trim(path).empty()) {
        return current;
    }
    const JsonPathSegments* seg = INT_JSON_CachedSegments(path);
    if (seg == nullptr) {
        return 0;
    }
    const JsonStore& s = INT_JSON_Store();
    for (int32_t i = 0; i < seg->count; ++i) {
        if (!INT_JSON_IsLive(s, current)) {
            INT_JSON_SetError("W_JSON_FindNodeByPath", "Path traversal failed at an invalid intermediate node.",
                              kJsonErrNotFound);
            return 0;
        }
        const JsonNode& node = s.nodes[current];
        if (seg->kinds[i] == 0) {
            const std::wstring& key = seg->names[i];
            if (node.type != 1) {
                INT_JSON_SetErrorW("W_JSON_FindNodeByPath",
                                   L"Path attempted object key '" + key + L"' on a non-object node.", kJsonErrType);
                return 0;
            }
            if (!INT_JSON_ObjCheck(current)) {
                return 0;
            }
            current = INT_JSON_ObjFind(current, key);
            if (current == 0) {
                return 0;
            }
            continue;
        }
        const int32_t want = seg->indexes[i];
        if (node.type != 2) {
            INT_JSON_SetError("W_JSON_FindNodeByPath", "Path attempted array index on a non-array node.", kJsonErrType);
            return 0;
        }
        if (want < 0 || static_cast<size_t>(want) >= node.kids.size()) {
            INT_JSON_SetErrorW("W_JSON_FindNodeByPath", L"Array index " + INT_Plain(want) + L" is out of range.",
                               kJsonErrIndex);
            return 0;
        }
        current = node.kids[static_cast<size_t>(want)];
    }
    if (!INT_JSON_IsLive(s, current)) {
        INT_JSON_SetError("W_JSON_FindNodeByPath", "Path resolved to an invalid final node.", kJsonErrInvalidNode);
        return 0;
    }
    return current;
}

int32_t W_JSON_GetTypeByPath(int32_t doc, const std::wstring& path) {
    JsonStoreGuard lock;
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    const JsonStore& s = INT_JSON_Store();
    if (node < 1 || node > s.nodeCount) {
        return 0;
    }
    return s.nodes[node].type;
}

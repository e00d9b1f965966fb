// JSON paths: "a.b[0].c" (dot-and-bracket) or "/a/b/0/c" (slash form, "~1" for "/" and "~0" for "~").
// The empty path, a blank path and "/" name the root. Array indexes count from 0. Each thread caches the
// segments of the last path it parsed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kJsonSegmentKey = 0;
constexpr int32_t kJsonSegmentIndex = 1;

// Clears the thread's error state, then resolves `path` from the document's root. 0 when not found
// (code 2 missing key, 4 index out of range, 5 wrong type, 8 bad path).
int32_t W_JSON_FindNodeByPath(int32_t doc, const std::wstring& path);
// Type of the node at `path`, 0 when there is none.
int32_t W_JSON_GetTypeByPath(int32_t doc, const std::wstring& path);

// Copies the thread's cached segments (element 0 is the first segment). 1, or 0 when the cached path failed
// to parse.
int32_t W_JSON_GetCachedSegments(std::vector<int32_t>& kinds,
                                 std::vector<std::wstring>& names,
                                 std::vector<int32_t>& indexes,
                                 int32_t& count);

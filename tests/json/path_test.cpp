// Path parsing, the per-thread segment cache and path resolution.
#include <thread>
#include <vector>

#include "json/internal.h"
#include "json_fixture.h"

// Checks how a path is split into segments, how these are followed through a document, and how
// each thread caches its last split. A path starting with a slash uses slashes and ~ escapes;
// others use dots and brackets. A segment is either a key or an array index, held in parallel
// vectors of kinds, names and indexes. Lookups return a node id, or 0 with the cause in the last
// error, and the setters read the same cache.
TEST_F(JsonTest, ResolvesBothPathForms) {
    const int32_t doc =
        Doc(L"{\"choices\":[{\"message\":{\"content\":\"hi\"}}],\"a\":{\"0\":true,\"01\":\"z\",\"a/b\":1,\"a~b\":2,"
            L"\"a~1\":3,\"x.y\":4},\"r\":[[1,2],[3,[4,5]]],\"q\":[{\"b\":5}]}");
    struct Case {
        const wchar_t* path;
        const wchar_t* value;  // the value found, as text
    };
    // Without a leading slash, digits after a dot are a key, so a.0 finds the member "0"; in the
    // slash form a dot is an ordinary character, as in /a/x.y. Empty pieces between dots are
    // dropped, and a key may follow a bracket directly. ~1 has to be resolved before ~0: a~01 then
    // gives a~1, while the other order would go on to a/ and miss the key.
    const Case cases[] = {
        {L"choices[0].message.content", L"hi"},
        {L"/choices/0/message/content", L"hi"},
        {L"a.0", L"true"},
        {L"/a/01", L"z"},
        {L"/a/a~1b", L"1"},
        {L"/a/a~0b", L"2"},
        {L"/a/a~01", L"3"},
        {L"/a/x.y", L"4"},
        {L"r[1][1][0]", L"4"},
        {L"r.[1].[0]", L"3"},
        {L"a..0", L"true"},
        {L".a.0", L"true"},
        {L"a.0.", L"true"},
        {L"q[0]b", L"5"},
        {L"r[ 1 ][0]", L"3"},
        {L"r[5e-1][0]", L"1"},  // 0.5 rounds to the even neighbour 0
        {L"r[1e0][0]", L"3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        const int32_t node = W_JSON_FindNodeByPath(doc, c.path);
        ASSERT_NE(node, 0) << testing::PrintToString(W_JSON_GetLastErrorText());
        EXPECT_EQ(W_JSON_GetLastError(), 0);
        EXPECT_EQ(W_JSON_Node_GetType(node) == kJsonTypeArray ? L"[]" : JSON_Node_GetValue(node), c.value);
    }
    const int32_t root = W_JSON_Node_GetRootNode(doc);
    for (const wchar_t* path : {L"", L"   ", L"/"}) {
        EXPECT_EQ(W_JSON_FindNodeByPath(doc, path), root);
    }
}

TEST_F(JsonTest, PathFailuresAreRecorded) {
    const int32_t doc = Doc(L"{\"a\":[1],\"o\":{\"k\":1},\"b\":[true]}");
    struct Case {
        const wchar_t* path;
        int32_t code;
        const wchar_t* inError;
    };
    // "." leaves no segment once empty pieces are dropped, and must not pass for the root. In /o/0
    // the 0 is an index and meets an object, while in b.0 it is a key and meets an array, so both
    // fail on type. The blank in " a" belongs to the key. An index too large for 32 bits is held
    // at 2147483647 and so ends up out of range instead of wrapping round to a valid one.
    const Case cases[] = {
        {L".", 8, L"Internal Error: Zero path segments were generated for a non-root path: '.'."},
        {L"a[1]", 4, L"Array index 1 is out of range."},
        {L"a[15e-1]", 4, L"Array index 2 is out of range."},  // 1.5 and 2.5 both round to 2
        {L"a[25e-1]", 4, L"Array index 2 is out of range."},
        {L"a[1.5]", 8, L"Malformed bracket structure in segment: 'a[1'"},  // the dot splits first
        {L"a[-1]", 4, L"Negative array index found: '[-1]' in segment: 'a[-1]'"},
        {L"a[x]", 8, L"Non-numeric array index found: '[x]' in segment: 'a[x]'"},
        {L"a[]", 8, L"Empty array index '[]' encountered in segment: 'a[]'"},
        {L"a[0", 8, L"Malformed bracket structure in segment: 'a[0'"},
        {L"missing", 2, L"Key 'missing' not found in the object's tree."},
        {L" a", 2, L"Key ' a' not found"},
        {L"/o/0", 5, L"Path attempted array index on a non-array node."},
        {L"b.0", 5, L"Path attempted object key '0' on a non-object node."},
        {L"/a/99999999999", 4, L"Array index 2147483647 is out of range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(W_JSON_FindNodeByPath(doc, c.path), 0);
        EXPECT_EQ(W_JSON_GetLastError(), c.code);
        EXPECT_TRUE(ErrorHas(c.inError)) << testing::PrintToString(W_JSON_GetLastErrorText());
        EXPECT_EQ(W_JSON_GetTypeByPath(doc, c.path), 0);
    }
    EXPECT_EQ(W_JSON_FindNodeByPath(0, L"a"), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrArgument);
}

TEST_F(JsonTest, CachedPathFailureIsReportedEveryTime) {
    const int32_t doc = Doc(L"{\"a\":[1]}");
    // The first round splits the path and the later ones find it cached. The cache must keep the
    // failure too, since an empty segment list taken as a success would name the root.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(W_JSON_FindNodeByPath(doc, L"a["), 0);
        EXPECT_EQ(W_JSON_GetLastError(), kJsonErrParse);
        EXPECT_TRUE(ErrorHas(L"Malformed bracket structure"));
    }
    // The setters read the same cache.
    EXPECT_EQ(W_JSON_SetStringByPath(doc, L"a[", L"x"), kJsonErrParse);
    EXPECT_EQ(W_JSON_SetStringByPath(doc, L"a[", L"x"), kJsonErrParse);
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"a\":[1]}");
}

TEST_F(JsonTest, SegmentCacheHoldsTheLastPath) {
    const int32_t doc = Doc(L"{}");
    std::vector<int32_t> kinds;
    std::vector<std::wstring> names;
    std::vector<int32_t> indexes;
    int32_t count = 0;
    // The document is empty, so this lookup finds nothing, yet all twelve segments are cached:
    // splitting is complete before the walk begins.
    W_JSON_FindNodeByPath(doc, L"/a/b/c/d/e/f/g/h/i/j/k/l");
    ASSERT_EQ(W_JSON_GetCachedSegments(kinds, names, indexes, count), 1);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(names[11], L"l");

    W_JSON_FindNodeByPath(doc, L"x[3].y");
    ASSERT_EQ(W_JSON_GetCachedSegments(kinds, names, indexes, count), 1);
    EXPECT_EQ(count, 3);
    // Kind 0 is a key, with index -1; kind 1 is an array index, with an empty name. The three
    // vectors always line up, so x[3].y gives x, 3 and y.
    EXPECT_EQ(kinds, (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"x", L"", L"y"}));
    EXPECT_EQ(indexes, (std::vector<int32_t>{-1, 3, -1}));

    W_JSON_EnsurePath(doc, L"/");
    EXPECT_EQ(W_JSON_GetCachedSegments(kinds, names, indexes, count), 1);
    // The root path has no segments but is a valid split, so the result is 1 with a count of 0;
    // only a malformed path gives 0.
    EXPECT_EQ(count, 0);
    W_JSON_FindNodeByPath(doc, L"a[");
    EXPECT_EQ(W_JSON_GetCachedSegments(kinds, names, indexes, count), 0);
    EXPECT_TRUE(kinds.empty());

    // Called directly, the splitter refuses a blank path, although W_JSON_FindNodeByPath takes one
    // as the root.
    EXPECT_EQ(INT_ParseUniversalPath_Parallel(L"  ", kinds, names, indexes, count), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrEmptyPath);
    EXPECT_EQ(INT_ParseUniversalPath_Parallel(L"//", kinds, names, indexes, count), 1);
    EXPECT_EQ(names, (std::vector<std::wstring>{L""}));  // one empty key
}

TEST_F(JsonTest, EachThreadKeepsItsOwnPathCache) {
    const int32_t doc = Doc(L"{\"a\":{\"x\":1},\"b\":{\"y\":2}}");
    int32_t mismatches = 0;
    // With one cache for both threads, the other thread could replace the segments between the
    // lookup and the read of the cache, and the key or the count would not match.
    auto work = [&](const wchar_t* path, const wchar_t* value, int32_t& bad) {
        for (int i = 0; i < 500; ++i) {
            std::vector<int32_t> kinds;
            std::vector<std::wstring> names;
            std::vector<int32_t> indexes;
            int32_t count = 0;
            const std::wstring v = W_JSON_GetValueAsString(doc, path);
            W_JSON_GetCachedSegments(kinds, names, indexes, count);
            // The count is tested before names[1] is read, so a shorter list is counted as bad and
            // not read past its end. substr(2) drops the first key and the dot: "a.x" leaves "x".
            if (v != value || count != 2 || names[1] != std::wstring(path).substr(2)) {
                ++bad;
            }
        }
    };
    int32_t badA = 0;
    int32_t badB = 0;
    // Each thread has its own counter, read only after both joins, so neither needs to be atomic.
    // std::ref is needed because std::thread copies its arguments.
    std::thread a(work, L"a.x", L"1", std::ref(badA));
    std::thread b(work, L"b.y", L"2", std::ref(badB));
    a.join();
    b.join();
    mismatches = badA + badB;
    EXPECT_EQ(mismatches, 0);
}

// Setters by path.
#include "json/internal.h"
#include "json_fixture.h"

// A level on the path that is missing is created, and one whose type does not fit the next step is
// replaced along with what it held. Each row starts from its own document, so no conversion
// depends on an earlier one.
TEST_F(JsonTest, SettersCreateAndConvertLevels) {
    struct Case {
        const wchar_t* start;
        const wchar_t* path;
        const wchar_t* after;  // the document after setting the string "x" at the path
    };
    // The path form decides the container. On an empty object, "a.b[2].c" makes objects for a and
    // b's parent, then an array whose slots 0 and 1 are padded with null before the object holding
    // c lands in slot 2. A numeric step makes an array in the slash form, "/a/0/b", but is a plain
    // key "0" in the dotted form, "a.0.b". A lone "/" addresses the root itself.
    const Case cases[] = {
        {L"{}", L"a.b[2].c", L"{\"a\":{\"b\":[null,null,{\"c\":\"x\"}]}}"},
        {L"{\"a\":\"text\"}", L"a.b", L"{\"a\":{\"b\":\"x\"}}"},
        {L"{\"a\":{\"k\":1}}", L"a[0]", L"{\"a\":[\"x\"]}"},
        {L"{\"a\":{\"k\":[1,2]}}", L"a", L"{\"a\":\"x\"}"},
        {L"[1,2]", L"a", L"{\"a\":\"x\"}"},
        {L"{\"a\":1}", L"/", L"\"x\""},
        {L"{\"a \":1}", L"a ", L"{\"a\":\"x\"}"},
        {L"{}", L"/a/0/b", L"{\"a\":[{\"b\":\"x\"}]}"},
        {L"{}", L"a.0.b", L"{\"a\":{\"0\":{\"b\":\"x\"}}}"},
        {L"{}", L"[1]", L"[null,\"x\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        const int32_t doc = Doc(c.start);
        EXPECT_EQ(W_JSON_SetStringByPath(doc, c.path, L"x"), 0) << testing::PrintToString(W_JSON_GetLastErrorText());
        EXPECT_EQ(W_JSON_ToString(doc), c.after);
        // Read after both calls, so neither may leave an error record, even though the setter
        // meets levels that do not exist yet.
        EXPECT_EQ(W_JSON_GetLastError(), 0);
        W_JSON_FreeHandle(doc);
    }
}

// The start document takes seven nodes: root, a, k, the numbers 1 and 2, the inner object and its
// boolean. Overwriting a must release the five below it as well as the old object, at whatever
// depth they sit.
TEST_F(JsonTest, ConvertedLevelsFreeTheirContent) {
    const int32_t doc = Doc(L"{\"a\":{\"k\":[1,2,{\"deep\":true}]}}");
    ASSERT_EQ(W_JSON_SetStringByPath(doc, L"a", L"x"), 0);
    // Only the root and the new string remain allocated.
    const JsonStore& s = INT_JSON_Store();
    int32_t live = 0;
    // Ids start at 1 and a freed slot stays in the table with type 0, so nodeCount alone does not
    // tell how many nodes are live. The scan covers the whole store, so the expected 2 holds only
    // while no other document is open.
    for (int32_t id = 1; id <= s.nodeCount; ++id) {
        live += s.nodes[id].type != 0 ? 1 : 0;
    }
    EXPECT_EQ(live, 2);
    // Setting a key with a trailing blank twice leaves one member with the second value.
    ASSERT_EQ(W_JSON_SetStringByPath(doc, L"k ", L"1"), 0);
    ASSERT_EQ(W_JSON_SetStringByPath(doc, L"k ", L"2"), 0);
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"a\":\"x\",\"k\":\"2\"}");
}

TEST_F(JsonTest, TypedSetters) {
    const int32_t doc = Doc(L"{}");
    struct Case {
        double number;
        const wchar_t* text;
    };
    // The expected texts carry at most 16 significant digits: 0.1 + 0.2, which as a double needs
    // 0.30000000000000004, comes out as 0.3, while 0.9999999999999999 survives unrounded. 1e16 and
    // 1e20 take the exponent form, and 1e-20 collapses to 0.
    const Case numbers[] = {
        {3, L"3"},
        {-3, L"-3"},
        {2.5, L"2.5"},
        {1.0 / 3, L"0.3333333333333333"},
        {0.7, L"0.7"},
        {-0.25, L"-0.25"},
        {0.1 + 0.2, L"0.3"},
        {1e16, L"1E+16"},
        {1e20, L"1E+20"},
        {123456.789, L"123456.789"},
        {0.9999999999999999, L"0.9999999999999999"},
        {1e-20, L"0"},
    };
    for (const Case& c : numbers) {
        SCOPED_TRACE(c.text);
        // The same member is overwritten in every round, so the last row decides what stays: n is
        // 0 in the document text checked at the end.
        ASSERT_EQ(W_JSON_ObjectSetNumberByPath(doc, L"n", c.number), 0);
        EXPECT_EQ(W_JSON_GetNumberByPath(doc, L"n"), c.text);
    }
    // Infinity and NaN have no form in JSON. The refused calls must leave n as it was, which the
    // final text confirms.
    EXPECT_EQ(W_JSON_ObjectSetNumberByPath(doc, L"n", std::numeric_limits<double>::infinity()), kJsonErrArgument);
    EXPECT_TRUE(ErrorHas(L"resulted in a non-JSON format"));
    EXPECT_EQ(W_JSON_ObjectSetNumberByPath(doc, L"n", std::numeric_limits<double>::quiet_NaN()), kJsonErrArgument);
    EXPECT_EQ(W_JSON_SetNumberByPathLong(doc, L"l", -7), 0);

    // Any nonzero value would read as true in C terms; -1 is used here and must be written as
    // true, not as a number.
    EXPECT_EQ(W_JSON_SetBooleanByPath(doc, L"t", -1), 0);
    EXPECT_EQ(W_JSON_SetBooleanByPath(doc, L"f", 0), 0);
    EXPECT_EQ(W_JSON_SetNullByPath(doc, L"z"), 0);
    // Type 1 makes an empty object, so the text argument has no effect.
    EXPECT_EQ(W_JSON_SetValueByPath(doc, L"o", L"ignored", 1), 0);
    EXPECT_EQ(W_JSON_GetObjectAsString(doc, L"o"), L"{}");
    EXPECT_EQ(W_JSON_SetStringByPath(doc, L"o.s", L"\x01\"ctl"), 0);
    EXPECT_EQ(W_JSON_SetValueByPath(doc, L"v", L" 7 ", 4), 0);  // blanks kept, still a number
    // Members come out in ordinal key order, not in the order they were set: n was set first but
    // follows f and l.
    EXPECT_EQ(W_JSON_ToString(doc),
              L"{\"f\":false,\"l\":-7,\"n\":0,\"o\":{\"s\":\"\\u0001\\\"ctl\"},\"t\":true,\"v\": 7 ,\"z\":null}");
    EXPECT_NE(W_JSON_ParseString(W_JSON_ToString(doc)), 0);  // and the text still parses
}

// Unlike the raw JSON setter, which leaves a null placeholder when its text does not parse, this
// one must refuse a bad text or type without creating the member.
TEST_F(JsonTest, SetValueRefusesTextsThatAreNotJsonScalars) {
    const int32_t doc = Doc(L"{\"keep\":1}");
    struct Case {
        const wchar_t* value;
        int32_t type;
        int32_t code;
        const wchar_t* inError;
    };
    const Case cases[] = {
        {L"12abc", 4, 1, L"Invalid number format provided: '12abc'}."},
        {L"", 4, 1, L"Invalid number format provided: ''}."},
        {L"yes", 5, 1, L"Invalid boolean value provided: 'yes'."},
        {L"True", 5, 1, L"Invalid boolean value provided"},
        {L"x", 0, 5, L"Invalid target type: 0"},
        {L"x", 9, 5, L"Invalid target type: 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.value)));
        EXPECT_EQ(W_JSON_SetValueByPath(doc, L"new", c.value, c.type), c.code);
        EXPECT_TRUE(ErrorHas(c.inError)) << testing::PrintToString(W_JSON_GetLastErrorText());
    }
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"keep\":1}");  // nothing was created
}

TEST_F(JsonTest, SetterArgumentChecks) {
    const int32_t doc = Doc(L"{}");
    EXPECT_EQ(W_JSON_SetStringByPath(0, L"a", L"x"), kJsonErrArgument);
    EXPECT_TRUE(ErrorHas(L"Document handle  0 is out of the valid range [1.. 1]}"));
    // A path of blanks is an error of its own and is not taken for the root, which is written "/".
    EXPECT_EQ(W_JSON_SetStringByPath(doc, L"  ", L"x"), kJsonErrEmptyPath);
    EXPECT_EQ(W_JSON_SetStringByPath(doc, L"a[-1]", L"x"), kJsonErrIndex);
    EXPECT_EQ(W_JSON_SetStringByPath(doc, L"/a//b", L"x"), kJsonErrArgument);  // an empty key cannot be made
    EXPECT_TRUE(ErrorHas(L"Missing key for Object parent"));
    // A freed handle still lies inside the valid range, so it gets a different message from handle
    // 0, though the same code.
    const int32_t freed = Doc(L"{}");
    W_JSON_FreeHandle(freed);
    EXPECT_EQ(W_JSON_SetStringByPath(freed, L"a", L"x"), kJsonErrArgument);
    EXPECT_TRUE(ErrorHas(L"is not currently in use."));
}

TEST_F(JsonTest, RawJsonAndEnsure) {
    const int32_t doc = Doc(L"{}");
    EXPECT_EQ(W_JSON_SetRawJsonByPath(doc, L"cfg", L"{\"k\":true}"), 0);
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"cfg\":{\"k\":true}}");
    // The missing list is created and padded with one null to reach index 1, while the sibling k
    // keeps its value.
    EXPECT_EQ(W_JSON_SetRawJsonByPath(doc, L"cfg.list[1]", L"[1,2]"), 0);
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"cfg\":{\"k\":true,\"list\":[null,[1,2]]}}");

    // The member is created before the text is known to be valid, so a failed parse does not undo
    // it.
    EXPECT_EQ(W_JSON_SetRawJsonByPath(doc, L"p", L"[1,2"), kJsonErrParse);
    EXPECT_TRUE(ErrorHas(L"Parse failed: ["));
    EXPECT_EQ(W_JSON_GetStringByPath(doc, L"p"), L"");
    EXPECT_EQ(W_JSON_IsNullByPath(doc, L"p"), 1);  // the placeholder stays
    EXPECT_EQ(W_JSON_SetRawJsonByPath(doc, L"q", L""), kJsonErrParse);
    EXPECT_EQ(W_JSON_SetRawJsonByPath(0, L"q", L"1"), kJsonErrArgument);

    // A fresh node would take the id after the highest one handed out so far. Type 0 in that slot
    // means no node is left there after the refusal.
    const int32_t before = W_JSON_GetNodeCount();
    EXPECT_EQ(W_JSON_SetRawJsonByPath(doc, L"/", L"[1,2,3]"), kJsonErrArgument);
    EXPECT_TRUE(ErrorHas(L"Cannot replace the root node using this function."));
    EXPECT_EQ(W_JSON_Node_GetType(before + 1), 0);  // the parsed tree was freed

    const int32_t arr = Doc(L"{\"a\":[1,2]}");
    EXPECT_EQ(W_JSON_EnsureArrayByPath(arr, L"a"), 0);
    EXPECT_EQ(W_JSON_EnsureArrayByPath(arr, L"b"), 0);
    EXPECT_EQ(W_JSON_EnsureObjectByPath(arr, L"c.d"), 0);
    EXPECT_EQ(W_JSON_ToString(arr), L"{\"a\":[1,2],\"b\":[],\"c\":{\"d\":{}}}");
    // Ensuring a level of the matching type keeps its elements, as the first call on a showed.
    // Asking for the other container type converts the level and drops them.
    EXPECT_EQ(W_JSON_EnsureObjectByPath(arr, L"a"), 0);
    EXPECT_EQ(W_JSON_ToString(arr), L"{\"a\":{},\"b\":[],\"c\":{\"d\":{}}}");
}

TEST_F(JsonTest, EnsureStepsDirectly) {
    const int32_t doc = Doc(L"{\"s\":\"v\",\"a\":[]}");
    const int32_t a = W_JSON_FindNodeByPath(doc, L"a");
    // Reaching index 2 of an empty array makes three elements. Asking again must return the same
    // id instead of growing the array further.
    const int32_t third = W_JSON_EnsureArrayIndex(a, 2);
    EXPECT_NE(third, 0);
    EXPECT_EQ(W_JSON_ArrayGetLengthByNode(a), 3);
    EXPECT_EQ(W_JSON_EnsureArrayIndex(a, 2), third);
    EXPECT_EQ(W_JSON_EnsureArrayIndex(a, -1), 0);
    EXPECT_TRUE(ErrorHas(L"Negative index: -1"));
    const int32_t s = W_JSON_FindNodeByPath(doc, L"s");
    EXPECT_EQ(W_JSON_EnsureArrayIndex(s, 0), 0);
    EXPECT_TRUE(ErrorHas(L"Parent node is not an array."));
    EXPECT_EQ(W_JSON_EnsureObjectKey(W_JSON_Node_GetRootNode(doc), L"s"), s);
    // A refused conversion must leave the node intact, so s is still a string afterwards.
    EXPECT_EQ(W_JSON_ConvertNodeToType(s, 7, L""), 0);  // 7 names no node type
    EXPECT_TRUE(ErrorHas(L"Invalid target type: 7"));
    EXPECT_EQ(W_JSON_Node_GetType(s), kJsonTypeString);
    EXPECT_EQ(W_JSON_ConvertNodeToType(0, 1, L""), 0);
    EXPECT_TRUE(ErrorHas(L"Invalid node ID: 0"));
}

TEST_F(JsonTest, NullPaddingStopsAtTheArrayLimit) {
    const int32_t doc = Doc(L"{\"a\":[]}");
    const int32_t before = W_JSON_GetNodeCount();
    // A path far past the end is refused before a single null is made.
    EXPECT_EQ(W_JSON_SetStringByPath(doc, L"a[2000000000]", L"x"), kJsonErrArrayTooLarge);
    EXPECT_TRUE(ErrorHas(L"Index 2000000000 would grow the array beyond Max_Nodes=5000 elements."));
    EXPECT_EQ(W_JSON_GetNodeCount(), before);
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"a\":[]}");
    // Index 5000 would need 5001 elements, one over the limit; 4999 needs exactly 5000 and is
    // accepted.
    EXPECT_EQ(W_JSON_SetStringByPath(doc, L"a[5000]", L"x"), kJsonErrArrayTooLarge);
    // The last index that fits is filled up; an index inside a larger parsed array is still reached.
    EXPECT_EQ(W_JSON_SetStringByPath(doc, L"a[4999]", L"x"), 0);
    EXPECT_EQ(W_JSON_ArrayGetLength(doc, L"a"), 5000);
    // Builds an array of 6000 zeros, the first one plus 5999 appended. The limit applies to
    // padding, not to parsing or to reaching an element that already exists, so index 5999 can be
    // set.
    std::wstring big = L"[0";
    for (int i = 1; i < 6000; ++i) {
        big += L",0";
    }
    const int32_t large = Doc(big + L"]");
    EXPECT_EQ(W_JSON_SetStringByPath(large, L"[5999]", L"last"), 0);
    EXPECT_EQ(W_JSON_GetStringByPath(large, L"[5999]"), L"last");
}

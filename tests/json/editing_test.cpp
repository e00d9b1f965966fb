// Editing of objects and arrays by path.
#include "json_fixture.h"

// Changes objects and arrays through a document handle and a path, builds documents from delimited
// text, and looks up and counts array elements. An empty path stands for the root. The remove and
// append calls return 0 on success and an error code otherwise, while calls that return a node or
// a document use 0 for failure, so the meaning of 0 depends on the call. Most tests end by
// serialising the document, which shows that refused edits left it as it was.
TEST_F(JsonTest, ObjectRemoveKey) {
    const int32_t doc = Doc(L"{\"a\":{\"b\":[1],\"c\":2},\"l\":[1],\"x\":1}");
    const int32_t b = W_JSON_FindNodeByPath(doc, L"a.b");
    EXPECT_EQ(W_JSON_ObjectRemoveKey(doc, L"a.b"), 0);
    // Type 0 marks a node slot that is no longer in use, so the removed subtree was freed and not
    // just unlinked.
    EXPECT_EQ(W_JSON_Node_GetType(b), 0);
    // The call removes object members only; the parent of l[0] is an array.
    EXPECT_EQ(W_JSON_ObjectRemoveKey(doc, L"l[0]"), kJsonErrType);
    EXPECT_EQ(W_JSON_ObjectRemoveKey(doc, L"missing"), kJsonErrNotFound);
    EXPECT_EQ(W_JSON_ObjectRemoveKey(doc, L""), kJsonErrInvalidNode);  // the root has no parent
    EXPECT_EQ(W_JSON_ObjectRemoveKey(doc, L"x"), 0);
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"a\":{\"c\":2},\"l\":[1]}");
}

TEST_F(JsonTest, ObjectKeysAndPairs) {
    const int32_t doc = Doc(L"{\"zeta\":1,\"Alpha\":2,\"beta\":{\"q\":1},\"s\":\"x\"}");
    EXPECT_EQ(W_JSON_ObjectGetKeys(doc, L""), L"Alpha,beta,s,zeta");
    EXPECT_EQ(W_JSON_GetLastResult(), L"Alpha,beta,s,zeta");
    EXPECT_EQ(W_JSON_ObjectGetKeys(doc, L"beta"), L"q");
    EXPECT_EQ(W_JSON_ObjectGetKeys(doc, L"s"), L"");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);
    // The failed call also empties the last result, so the "q" of the call before cannot be taken
    // for its answer.
    EXPECT_EQ(W_JSON_GetLastResult(), L"");

    // Pairs are split at semicolons and each key is used as a path, so b.c creates a nested
    // object. Values stay strings, even the 1, and d without an equals sign gets an empty one.
    const int32_t pairs = W_JSON_ObjectFromPairs(L"a=1;b.c=x;d");
    EXPECT_EQ(W_JSON_ToString(pairs), L"{\"a\":\"1\",\"b\":{\"c\":\"x\"},\"d\":\"\"}");
    // A pair with an empty key is skipped, and blanks around key and value are trimmed.
    const int32_t trimmed = W_JSON_ObjectFromPairs(L"=x;k = v ");
    EXPECT_EQ(W_JSON_ToString(trimmed), L"{\"k\":\"v\"}");
    EXPECT_EQ(W_JSON_ObjectFromPairs(L"a[=1"), 0);  // a key that is not a valid path
}

TEST_F(JsonTest, ArrayAppends) {
    const int32_t doc = Doc(L"{\"items\":[],\"o\":{}}");
    EXPECT_EQ(W_JSON_ArrayAppendString(doc, L"items", L"x"), 0);
    EXPECT_EQ(W_JSON_ArrayAppendNumber(doc, L"items", 42), 0);
    EXPECT_EQ(W_JSON_ArrayAppendNumber(doc, L"items", 0.25), 0);
    EXPECT_EQ(W_JSON_ArrayAppendBoolean(doc, L"items", 1), 0);
    EXPECT_EQ(W_JSON_ArrayAppendNull(doc, L"items"), 0);
    EXPECT_EQ(W_JSON_ArrayAppendRaw(doc, L"items", L"{\"k\":[1]}"), 0);
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"items\":[\"x\",42,0.25,true,null,{\"k\":[1]}],\"o\":{}}");

    EXPECT_EQ(W_JSON_ArrayAppendString(doc, L"o", L"x"), kJsonErrType);
    EXPECT_EQ(W_JSON_ArrayAppendString(doc, L"nope", L"x"), kJsonErrNotFound);
    // JSON has no way to write infinity, so the number is refused.
    EXPECT_EQ(W_JSON_ArrayAppendNumber(doc, L"items", std::numeric_limits<double>::infinity()), kJsonErrArgument);
    EXPECT_TRUE(ErrorHas(L"Internal conversion resulted in an invalid number format"));

    struct Case {
        int32_t doc;
        const wchar_t* path;
        const wchar_t* raw;
        int32_t code;  // in the record; the result is always 7
        const wchar_t* inError;
    };
    // Each row breaks one requirement: well-formed raw text, raw text that is not empty, a valid
    // document, an existing path, and an array at that path.
    const Case cases[] = {
        {doc, L"items", L"{", 8, L"Failed to parse raw JSON"}, {doc, L"items", L"", 1, L"Raw JSON cannot be empty"},
        {0, L"items", L"1", 1, L"Invalid document handle"},    {doc, L"nope", L"1", 2, L"Path not found"},
        {doc, L"o", L"1", 5, L"Node is not an array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inError);
        EXPECT_EQ(W_JSON_ArrayAppendRaw(c.doc, c.path, c.raw), kJsonErrInternal);
        EXPECT_EQ(W_JSON_GetLastError(), c.code);
        EXPECT_TRUE(ErrorHas(c.inError));
    }
    const int32_t root = Doc(L"[]");
    EXPECT_EQ(W_JSON_ArrayAppendString(root, L"", L"r"), 0);
    EXPECT_EQ(W_JSON_ToString(root), L"[\"r\"]");
}

TEST_F(JsonTest, ArrayRemoveElementAndDelimitedText) {
    const int32_t doc = Doc(L"[1,[2,2],3]");
    const int32_t inner = W_JSON_FindNodeByPath(doc, L"[1]");
    // This index counts from 0, so 1 removes the inner array [2,2].
    EXPECT_EQ(W_JSON_ArrayRemoveElement(doc, L"", 1), 0);
    EXPECT_EQ(W_JSON_Node_GetType(inner), 0);
    EXPECT_EQ(W_JSON_ToString(doc), L"[1,3]");
    // Two elements are left after the removal, so index 2, valid before it, is now one past the
    // end.
    EXPECT_EQ(W_JSON_ArrayRemoveElement(doc, L"", 2), kJsonErrIndex);
    EXPECT_TRUE(ErrorHas(L"Index 2 is out of range [0..1]."));
    const int32_t empty = Doc(L"{\"e\":[]}");
    EXPECT_EQ(W_JSON_ArrayRemoveElement(empty, L"e", 0), kJsonErrIndex);
    // An empty array has no valid index, and the message shows this as a range that ends at -1.
    EXPECT_TRUE(ErrorHas(L"[0..-1]."));
    EXPECT_EQ(W_JSON_ArrayRemoveElement(empty, L"", 0), kJsonErrType);

    // Items are trimmed and the empty one between two semicolons is kept as "", but the semicolon
    // at the end does not start another item.
    EXPECT_EQ(W_JSON_ToString(W_JSON_ArrayFromDelimitedText(L" a ; b;;c;")), L"[\"a\",\"b\",\"\",\"c\"]");
    EXPECT_EQ(W_JSON_ToString(W_JSON_ArrayFromDelimitedText(L"x|y", L"|")), L"[\"x\",\"y\"]");
    // Blank text gives an array with no elements, not one holding an empty string.
    EXPECT_EQ(W_JSON_ToString(W_JSON_ArrayFromDelimitedText(L"   ")), L"[]");
}

TEST_F(JsonTest, LoggedArrayLookups) {
    const int32_t doc = Doc(L"{\"l\":[10,20],\"o\":{},\"n\":1}");
    // Positions count from 1 here, unlike the indexes in paths and in W_JSON_ArrayRemoveElement: 2
    // gives 20, the last element. A position of -1 gives the first.
    EXPECT_EQ(JSON_Node_GetValue(W_JSON_ArrayGetItem(doc, L"l", 2)), L"20");
    EXPECT_EQ(JSON_Node_GetValue(W_JSON_ArrayGetItem(doc, L"l", -1)), L"10");
    EXPECT_EQ(W_JSON_ArrayGetItem(doc, L"l", 3), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrIndex);
    EXPECT_EQ(W_JSON_ArrayGetItem(0, L"l", 1), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrArgument);
    EXPECT_EQ(W_JSON_ArrayGetItem(doc, L"n", 1), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);
    EXPECT_EQ(W_JSON_GetValueAsString(doc, L"n"), L"1");  // reading an item changed nothing

    EXPECT_EQ(W_JSON_ArrayCount(W_JSON_FindNodeByPath(doc, L"l")), 2);
    // A count of 0 can also mean a wrong type or, below, a path that was not found, so the error
    // code must be checked before 0 is read as an empty array.
    EXPECT_EQ(W_JSON_ArrayCount(W_JSON_FindNodeByPath(doc, L"o")), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);
    EXPECT_EQ(W_JSON_ArrayCount(0, L""), -1);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrEmptyPath);
    EXPECT_EQ(W_JSON_ArrayCount(0, L"l"), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrNotFound);

    EXPECT_EQ(W_JSON_GetArrayByPath(doc, L"list"), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrNotFound);
    // With 1 as the third argument a missing array is created empty; without it, the call above
    // only reported that nothing was found.
    const int32_t list = W_JSON_GetArrayByPath(doc, L"list", 1);
    EXPECT_EQ(list, W_JSON_FindNodeByPath(doc, L"list"));
    // A node of another type is refused and not replaced: o is still an object in the final text.
    EXPECT_EQ(W_JSON_GetArrayByPath(doc, L"o"), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"l\":[10,20],\"list\":[],\"n\":1,\"o\":{}}");
}

TEST_F(JsonTest, ArrayCountRefusesHugeArrays) {
    std::wstring text = L"[";
    // The loop includes the limit itself, so the array gets kJsonMaxArrayNodes + 1 elements, one
    // more than may be counted.
    for (int i = 0; i <= kJsonMaxArrayNodes; ++i) {
        text += i ? L",0" : L"0";
    }
    const int32_t doc = Doc(text + L"]");
    const int32_t root = W_JSON_Node_GetRootNode(doc);
    EXPECT_EQ(W_JSON_ArrayCount(root), -1);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrArrayTooLarge);
    EXPECT_EQ(W_JSON_GetArrayByPath(doc, L"/"), root);  // the array is still returned
}

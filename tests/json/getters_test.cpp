// Typed getters by path and node navigation.
#include "json_fixture.h"

namespace {
// Reads values by path through getters that convert between types, and walks the tree from node to
// node. The sample has members of every JSON type, numbers in less usual spellings such as 12.50,
// 1e3 and -0, and strings that resemble booleans. The spellings matter because the getters return
// a number's text as it was written. A failed getter returns an ordinary-looking fallback such as
// "0" or an empty string, so the tests also check the error record.
const wchar_t kSample[] =
    L"{\"a\":\"x\",\"n\":12.50,\"b\":true,\"z\":null,\"o\":{},\"l\":[1,2],\"y\":\" Yes \","
    L"\"no\":\"no\",\"f\":0.0,\"e\":1e3,\"m\":-0}";
}

TEST_F(JsonTest, PathGettersByType) {
    const int32_t doc = Doc(kSample);
    struct Case {
        const wchar_t* path;
        std::wstring str;     // W_JSON_GetStringByPath
        std::wstring number;  // W_JSON_GetNumberByPath
        int32_t boolean;      // W_JSON_GetBooleanByPath
        std::wstring text;    // W_JSON_GetValueAsString
    };
    // Strings come back from the number getter unchanged, even "x"; true becomes "1", while null,
    // objects and missing paths become "0". As a boolean, a number is true unless its value is
    // zero, so 1e3 gives 1 but 0.0 and -0 give 0. The text " Yes " counts as true despite its
    // blanks.
    const Case cases[] = {
        {L"a", L"x", L"x", 0, L"x"},    {L"n", L"", L"12.50", 1, L"12.50"},      {L"b", L"", L"1", 1, L"true"},
        {L"z", L"", L"0", 0, L"null"},  {L"y", L" Yes ", L" Yes ", 1, L" Yes "}, {L"no", L"no", L"no", 0, L"no"},
        {L"f", L"", L"0.0", 0, L"0.0"}, {L"e", L"", L"1e3", 1, L"1e3"},          {L"m", L"", L"-0", 0, L"-0"},
        {L"o", L"", L"0", 0, L""},      {L"missing", L"", L"0", 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(W_JSON_GetStringByPath(doc, c.path), c.str);
        EXPECT_EQ(W_JSON_GetNumberByPath(doc, c.path), c.number);
        EXPECT_EQ(W_JSON_GetBooleanByPath(doc, c.path), c.boolean);
        EXPECT_EQ(W_JSON_GetValueAsString(doc, c.path), c.text);
    }
}

TEST_F(JsonTest, GettersRecordWhyTheyFail) {
    const int32_t doc = Doc(kSample);
    const int32_t n = W_JSON_FindNodeByPath(doc, L"n");
    W_JSON_GetStringByPath(doc, L"n");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);
    // Type 4 is a number. One-digit values are padded with a blank in these messages, hence the
    // two spaces after each colon.
    EXPECT_TRUE(ErrorHas(L"Node found at path is not a string (Type:  4, ID:  " + std::to_wstring(n) + L")."));
    W_JSON_GetStringByPath(doc, L"a");
    EXPECT_EQ(W_JSON_GetLastError(), 0);  // the lookup clears the record first

    // The returned "0" looks like a real value; the code shows that z was null, and below that the
    // path was missing.
    W_JSON_GetNumberByPath(doc, L"z");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);
    W_JSON_GetNumberByPath(doc, L"missing");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrNotFound);
    W_JSON_GetBooleanByPath(doc, L"z");
    EXPECT_TRUE(ErrorHas(L"not a boolean"));
    W_JSON_GetValueAsString(doc, L"o");
    EXPECT_TRUE(ErrorHas(L"Cannot get simple string value for complex type (Object/Array)"));
    // The getter returns the ID of the node in the document, not of a copy, so a change through it
    // would change the document.
    EXPECT_EQ(W_JSON_GetObjectByPath(doc, L"o"), W_JSON_FindNodeByPath(doc, L"o"));
    EXPECT_EQ(W_JSON_GetObjectByPath(doc, L"l"), 0);
    EXPECT_TRUE(ErrorHas(L"Node found at path is not an object (Type:  2"));
    EXPECT_EQ(W_JSON_IsNullByPath(doc, L"z"), 1);
    EXPECT_EQ(W_JSON_IsNullByPath(doc, L"a"), 0);
    // A missing path gives 0 just like a value that is not null, so 0 does not prove that the
    // member exists.
    EXPECT_EQ(W_JSON_IsNullByPath(doc, L"missing"), 0);
}

TEST_F(JsonTest, ArrayGetLength) {
    const int32_t doc = Doc(kSample);
    EXPECT_EQ(W_JSON_ArrayGetLength(doc, L"l"), 2);
    // Blanks around the path are ignored.
    EXPECT_EQ(W_JSON_ArrayGetLength(doc, L"  l  "), 2);
    // Failures give -1, which cannot be mistaken for the length of an empty array.
    EXPECT_EQ(W_JSON_ArrayGetLength(doc, L"o"), -1);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);
    EXPECT_EQ(W_JSON_ArrayGetLength(doc, L"missing"), -1);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrNotFound);
    EXPECT_EQ(W_JSON_ArrayGetLength(0, L"l"), -1);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrArgument);
    EXPECT_TRUE(ErrorHas(L"Invalid document handle provided:  0"));
    const int32_t arr = Doc(L"[1,2,3]");
    // An empty path means the root, here the array itself.
    EXPECT_EQ(W_JSON_ArrayGetLength(arr, L""), 3);
}

TEST_F(JsonTest, NodeNavigation) {
    const int32_t doc = Doc(L"{\"l\":[10,20],\"o\":{\"a\":1}}");
    const int32_t l = W_JSON_FindNodeByPath(doc, L"l");
    const int32_t o = W_JSON_FindNodeByPath(doc, L"o");
    // Child positions count from 1, while array indexes in paths count from 0: position 1 is the
    // element that the path l[0] names.
    const int32_t first = W_JSON_Node_GetChildByIndex(l, 1);
    const int32_t second = W_JSON_Node_GetChildByIndex(l, 2);
    EXPECT_EQ(JSON_Node_GetValue(first), L"10");
    EXPECT_EQ(JSON_Node_GetValue(second), L"20");
    // The array has two elements, so 0 and 3 are the nearest positions outside the valid range.
    for (int32_t position : {0, 3}) {
        EXPECT_EQ(W_JSON_Node_GetChildByIndex(l, position), 0);
        EXPECT_EQ(W_JSON_GetLastError(), kJsonErrIndex);
        // The extra blank is the padding of a one-digit position; the node ID at the end is
        // expected with the same padding.
        EXPECT_TRUE(ErrorHas(L"Target index " + std::wstring(L" ") + std::to_wstring(position) +
                             L" is out of the valid range [1.. 2] for parent node ID:  " + std::to_wstring(l)));
    }
    // Access by position works for arrays only, even though o does have one member.
    EXPECT_EQ(W_JSON_Node_GetChildByIndex(o, 1), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);

    EXPECT_EQ(W_JSON_Node_GetNextSibling(first), second);
    // The last element has no successor, so 0 here is the normal end of a walk and not a failure.
    EXPECT_EQ(W_JSON_Node_GetNextSibling(second), 0);
    // Object members have no next sibling to step to: the call refuses them with a type error.
    EXPECT_EQ(W_JSON_Node_GetNextSibling(W_JSON_FindNodeByPath(doc, L"o.a")), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);
    EXPECT_EQ(W_JSON_Node_GetNextSibling(W_JSON_Node_GetRootNode(doc)), 0);

    // The name is trimmed before the lookup. A name of blanks only is empty after that and is
    // refused as an argument, not reported as not found.
    EXPECT_EQ(W_JSON_Node_FindChildByName(o, L"  a  "), W_JSON_FindNodeByPath(doc, L"o.a"));
    EXPECT_EQ(W_JSON_Node_FindChildByName(o, L"  "), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrArgument);
    EXPECT_EQ(W_JSON_Node_FindChildByName(l, L"a"), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);

    EXPECT_EQ(W_JSON_Node_GetParentID(first), l);
    // The root has no parent, and the invalid node 0 below gives the same 0, so the result alone
    // does not show that a node is a root.
    EXPECT_EQ(W_JSON_Node_GetParentID(W_JSON_Node_GetRootNode(doc)), 0);
    EXPECT_EQ(W_JSON_Node_GetParentID(0), 0);
}

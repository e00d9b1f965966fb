// Node accessors, node replacement and document validation.
#include "json/internal.h"
#include "json_fixture.h"

// Checks reading nodes by id, putting a new node in another's place, and validating whole
// documents. Ids come from W_JSON_FindNodeByPath or W_JSON_Node_Create and are handed to the
// accessors, which report a bad id or a wrong type through the last error beside a neutral result.
// Replacing takes a node that is not attached yet; the document owns it only if the call succeeds.
TEST_F(JsonTest, NodeAccessorsCheckIds) {
    const int32_t doc = Doc(L"{\"l\":[1],\"s\":\"v\",\"o\":{}}");
    const int32_t l = W_JSON_FindNodeByPath(doc, L"l");
    const int32_t s = W_JSON_FindNodeByPath(doc, L"s");
    const int32_t o = W_JSON_FindNodeByPath(doc, L"o");
    EXPECT_EQ(W_JSON_Node_GetType(l), kJsonTypeArray);
    EXPECT_EQ(W_JSON_Node_GetName(l), L"");  // arrays give no name, even as members
    EXPECT_EQ(W_JSON_Node_GetName(s), L"s");
    EXPECT_EQ(W_JSON_GetStringByNode(s), L"v");
    EXPECT_EQ(W_JSON_ArrayGetLengthByNode(l), 1);
    EXPECT_EQ(W_JSON_ArrayGetLengthByNode(W_JSON_Node_GetRootNode(Doc(L"[]"))), 0);

    // -1 keeps a node that is not an array apart from an empty array, whose length is 0.
    EXPECT_EQ(W_JSON_ArrayGetLengthByNode(o), -1);
    EXPECT_TRUE(ErrorHas(L"is not an array (type=1)"));
    EXPECT_EQ(W_JSON_GetStringByNode(l), L"");
    EXPECT_TRUE(ErrorHas(L"is not a string (type=2)"));

    // Ids run from 1 to the node count, so 0 and count + 1 are the nearest ids outside the range.
    // A freed id is still inside it and gets a different message, as checked after the handle is
    // freed.
    const int32_t over = W_JSON_GetNodeCount() + 1;
    for (int32_t id : {0, over}) {
        EXPECT_EQ(W_JSON_Node_GetType(id), 0);
        EXPECT_EQ(W_JSON_GetLastError(), kJsonErrInvalidNode);
        EXPECT_TRUE(ErrorHas(L"Invalid node ID: " + std::to_wstring(id)));
    }
    W_JSON_FreeHandle(doc);
    EXPECT_EQ(W_JSON_Node_GetType(s), 0);
    EXPECT_TRUE(ErrorHas(L"Node ID " + std::to_wstring(s) + L" is not allocated"));
    EXPECT_EQ(JSON_Node_GetValue(0), L"");
    EXPECT_TRUE(ErrorHas(L"Invalid node ID"));
}

TEST_F(JsonTest, ReplaceNodeInArraysAndObjects) {
    const int32_t doc = Doc(L"{\"arr\":[1,2,3],\"obj\":{\"a\":1,\"b\":2}}");
    const int32_t old = W_JSON_FindNodeByPath(doc, L"arr[1]");
    const int32_t x = W_JSON_Node_Create(kJsonTypeString, 0, L"", L"x");
    EXPECT_EQ(W_JSON_ReplaceNode(doc, L"arr[1]", x), 0);
    // The node that was replaced is freed, so its old id now reads as type 0.
    EXPECT_EQ(W_JSON_Node_GetType(old), 0);
    EXPECT_EQ(W_JSON_Node_GetParentID(x), W_JSON_FindNodeByPath(doc, L"arr"));
    EXPECT_EQ(INT_JSON_Node_IndexInParent(x), 1);

    const int32_t empty = W_JSON_Node_Create(kJsonTypeArray, 0, L"", L"");
    EXPECT_EQ(W_JSON_ReplaceNode(doc, L"/obj/b", empty), 0);
    // The new array was created without a name and takes over the key "b". W_JSON_Node_GetName
    // hides the names of arrays, so the key is read from the stored node instead.
    EXPECT_EQ(W_JSON_Node_GetName(W_JSON_FindNodeByPath(doc, L"obj.b")), L"");
    EXPECT_EQ(INT_JSON_KeyOf(INT_JSON_Store().nodes[empty]), L"b");
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"arr\":[1,\"x\",3],\"obj\":{\"a\":1,\"b\":[]}}");
}

TEST_F(JsonTest, ReplaceNodeRefusals) {
    const int32_t doc = Doc(L"{\"a\":1,\"l\":[1]}");
    const int32_t fresh = W_JSON_Node_Create(kJsonTypeNull, 0, L"", L"");
    struct Case {
        int32_t doc;
        const wchar_t* path;
        int32_t node;
        int32_t code;
    };
    // "/" and a blank path both name the root, which is not a member or element of anything that
    // could take the new node, so they fail as bad arguments and not as missing paths.
    const Case cases[] = {
        {0, L"a", fresh, kJsonErrArgument},         {doc, L"a", 0, kJsonErrInvalidNode},
        {doc, L"/", fresh, kJsonErrArgument},       {doc, L"   ", fresh, kJsonErrArgument},
        {doc, L"missing", fresh, kJsonErrNotFound}, {doc, L"l[5]", fresh, kJsonErrIndex},
        {doc, L"a[", fresh, kJsonErrParse},
    };
    // Six of the seven cases pass the same `fresh` node, which works only because a refusal
    // neither attaches nor frees it.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(W_JSON_ReplaceNode(c.doc, c.path, c.node), c.code);
    }
    EXPECT_EQ(W_JSON_Node_GetType(fresh), kJsonTypeNull);  // still unattached, still allocated
    EXPECT_EQ(W_JSON_ToString(doc), L"{\"a\":1,\"l\":[1]}");
}

TEST_F(JsonTest, ValidateAndRepair) {
    EXPECT_EQ(W_JSON_Validate(Doc(L"{}")), 1);
    EXPECT_EQ(W_JSON_GetLastError(), 0);
    // A lone string parses, so Doc accepts it, but validation refuses it as a root with a type
    // error.
    EXPECT_EQ(W_JSON_Validate(Doc(L"\"s\"")), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);
    const int32_t freed = Doc(L"[]");
    W_JSON_FreeHandle(freed);
    EXPECT_EQ(W_JSON_Validate(freed), 0);
    EXPECT_TRUE(ErrorHas(L"Document handle is inactive."));
    EXPECT_EQ(W_JSON_Validate(0), 0);
    EXPECT_TRUE(ErrorHas(L"Document handle is out of range."));
    // The Validate call before this left an error behind; the repair must succeed and clear both
    // its code and its text.
    EXPECT_EQ(W_JSON_Repair(), 0);
    EXPECT_EQ(W_JSON_GetLastError(), 0);
    EXPECT_EQ(W_JSON_GetLastErrorText(), L"");
}

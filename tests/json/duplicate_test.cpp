// Deep copies, merging, searching and the one-call text extractors.
#include "json_fixture.h"

// Exercises operations that read one document and build or change another: deep copies, merges,
// searches, and extractors that take JSON text instead of a handle. The tests build their input
// with Doc, run the operation, then compare the serialised text or the returned value. Objects are
// written with their members sorted by key, so an expected text can differ in order from its
// input. An error code has to be read straight after the call it belongs to, because later calls
// replace it.
TEST_F(JsonTest, DuplicateIsIndependentOfItsSource) {
    const int32_t source = Doc(L"{\"b\":[1,{\"c\":null}],\"a\":\"x\"}");
    const int32_t copy = W_JSON_DuplicateHandle(source);
    ASSERT_NE(copy, 0);
    W_JSON_FreeHandle(source);
    EXPECT_EQ(W_JSON_ToString(copy), L"{\"a\":\"x\",\"b\":[1,{\"c\":null}]}");
    EXPECT_EQ(W_JSON_Node_GetParentID(W_JSON_Node_GetRootNode(copy)), 0);

    const int32_t sub = W_JSON_Node_DuplicateSubtree(W_JSON_FindNodeByPath(copy, L"b[1]"), 0);
    EXPECT_EQ(W_JSON_Node_ToString(sub), L"{\"c\":null}");
    // The source was freed above, so its old handle is refused as a bad argument; node ID 0 gets a
    // different code, for an invalid node.
    EXPECT_EQ(W_JSON_DuplicateHandle(source), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrArgument);
    EXPECT_EQ(W_JSON_Node_DuplicateSubtree(0, 0), 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrInvalidNode);

    // The clone is a usable node although an error is recorded, so the code alone does not tell
    // whether a node came back. It is shallow: b has two elements, its clone none.
    const int32_t clone = W_JSON_CloneNode(W_JSON_FindNodeByPath(copy, L"b"), 0);
    EXPECT_NE(clone, 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrInternal);  // always answers "use the deep copy"
    EXPECT_EQ(W_JSON_Node_ToString(clone), L"[]");
}

TEST_F(JsonTest, MergeDocuments) {
    const int32_t objects = Doc(L"{\"a\":1,\"b\":{\"x\":1}}");
    const int32_t source = Doc(L"{\"b\":{\"y\":2},\"c\":3}");
    // The merge works on top-level members only: the source's b replaces the whole old b, so x is
    // lost, c is added and a stays.
    EXPECT_EQ(W_JSON_MergeDocuments(objects, source), 0);
    EXPECT_EQ(W_JSON_ToString(objects), L"{\"a\":1,\"b\":{\"y\":2},\"c\":3}");
    EXPECT_EQ(W_JSON_ToString(source), L"{\"b\":{\"y\":2},\"c\":3}");

    const int32_t arrays = Doc(L"[1,2]");
    // Arrays are joined without removing duplicates, so the 2 appears twice.
    EXPECT_EQ(W_JSON_MergeDocuments(arrays, Doc(L"[2,3]")), 0);
    EXPECT_EQ(W_JSON_ToString(arrays), L"[1,2,2,3]");
    // Four elements become exactly eight: the array grows while it is also the source, so the
    // copying must stop at the original length.
    EXPECT_EQ(W_JSON_MergeDocuments(arrays, arrays), 0);  // into itself
    EXPECT_EQ(W_JSON_ToString(arrays), L"[1,2,2,3,1,2,2,3]");
    EXPECT_EQ(W_JSON_MergeDocuments(objects, objects), 0);
    EXPECT_EQ(W_JSON_ToString(objects), L"{\"a\":1,\"b\":{\"y\":2},\"c\":3}");

    EXPECT_EQ(W_JSON_MergeDocuments(arrays, objects), kJsonErrType);
    EXPECT_TRUE(ErrorHas(L"Root node types of destination ( 2) and source ( 1) documents do not match."));
    EXPECT_EQ(W_JSON_MergeDocuments(Doc(L"1"), objects), kJsonErrType);
    EXPECT_EQ(W_JSON_MergeDocuments(objects, 0), kJsonErrArgument);
}

TEST_F(JsonTest, SearchByKeyAndValue) {
    const int32_t doc = Doc(L"{\"a\":{\"id\":\"7\"},\"b\":[{\"id\":\"7\"},{\"id\":\"8\"}],\"n\":null,\"m\":12.50}");
    EXPECT_EQ(W_JSON_Search(doc, L"id", L"7"), L"a.id,b[0].id");
    EXPECT_EQ(W_JSON_GetLastResult(), L"a.id,b[0].id");
    // An empty key puts no condition on the key, so values are matched under any member name and
    // also in array elements, which have none.
    EXPECT_EQ(W_JSON_Search(doc, L"", L"8"), L"b[1].id");
    EXPECT_EQ(W_JSON_Search(doc, L"", L"NULL"), L"n");
    // Numbers are compared as they are written: 12.50 in the document is not found by 12.5.
    EXPECT_EQ(W_JSON_Search(doc, L"", L"12.5"), L"");
    EXPECT_EQ(W_JSON_Search(Doc(L"[\"x\",[\"x\"]]"), L"", L"x"), L"[0],[1][0]");
    EXPECT_EQ(W_JSON_Search(0, L"", L"x"), L"");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrArgument);
}

TEST_F(JsonTest, TextExtractors) {
    const std::wstring text = L"{\"items\":[{\"n\":\"a\"},{\"n\":\"b\"}],\"l\":[{\"k\":1},2],\"f\":true,\"x\":\"1.5\"}";
    std::vector<std::wstring> out{L"stale"};
    EXPECT_EQ(W_JSON_ExtractArrayAllStrings(text, L"items", L"n", out), 2);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"a", L"b"}));
    // One element whose field is not a string fails the whole call; the "a" already found is not
    // handed back.
    EXPECT_EQ(W_JSON_ExtractArrayAllStrings(L"{\"items\":[{\"n\":\"a\"},{\"n\":1}]}", L"items", L"n", out), -1);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(W_JSON_ExtractArrayAllStrings(L"{\"e\":[]}", L"e", L"", out), 0);

    EXPECT_EQ(W_JSON_ExtractArrayObject(text, L"l", 0), L"{\"k\":1}");
    EXPECT_EQ(W_JSON_GetLastResult(), L"{\"k\":1}");
    // The index counts from 0, so 1 picks the number 2, which is not an object.
    EXPECT_EQ(W_JSON_ExtractArrayObject(text, L"l", 1), L"");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);

    EXPECT_EQ(W_JSON_TextArrayItemField(L"{\"r\":[{\"t\":\"x\"}]}", L"r", 0, L"t"), L"x");
    // An empty field path means the item itself, here an object and not a string.
    EXPECT_EQ(W_JSON_TextArrayItemField(L"{\"r\":[{\"t\":\"x\"}]}", L"r", 0, L""), L"");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);

    EXPECT_EQ(W_JSON_TextGetString(text, L"x"), L"1.5");
    EXPECT_EQ(W_JSON_TextGetNumber(text, L"x"), L"1.5");
    // A missing number reads as "0", the same as a real zero; only the error code tells them
    // apart.
    EXPECT_EQ(W_JSON_TextGetNumber(text, L"missing"), L"0");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrNotFound);
    EXPECT_EQ(W_JSON_TextGetNumber(L"{", L"x"), L"0");
    EXPECT_EQ(W_JSON_TextGetBoolean(text, L"f"), 1);
    // Failure is -1 here, since 0 already means false.
    EXPECT_EQ(W_JSON_TextGetBoolean(L"{", L"f"), -1);
    EXPECT_EQ(W_JSON_TextGetBoolean(text, L"missing"), -1);
    EXPECT_EQ(W_JSON_TextArrayLength(text, L"items"), 2);
    EXPECT_EQ(W_JSON_TextArrayLength(L"[", L""), -1);
    // The documents made for one call are gone again.
    const int32_t probe = Doc(L"0");
    // Handle 1 can only be given out if no earlier call still holds it.
    EXPECT_EQ(probe, 1);
}

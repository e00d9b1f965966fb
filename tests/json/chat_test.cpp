// Chat-completion extractors and document conveniences.
#include "json_fixture.h"

TEST_F(JsonTest, ChatCompletionFields) {
    const std::wstring answer =
        L"{\"choices\":[{\"message\":{\"content\":\"one\"},\"finish_reason\":\"stop\"},"
        L"{\"message\":{\"content\":\"two\"}}],\"usage\":{\"prompt_tokens\":5,\"completion_tokens\":7,"
        L"\"total_tokens\":12}}";
    EXPECT_EQ(W_JSON_ChatGetContent(answer), L"one");
    EXPECT_EQ(W_JSON_ChatGetFinishReason(answer), L"stop");
    std::vector<std::wstring> all;
    EXPECT_EQ(W_JSON_ChatGetAllContents(answer, all), 2);
    EXPECT_EQ(all, (std::vector<std::wstring>{L"one", L"two"}));
    int32_t p = -1, c = -1, t = -1;
    EXPECT_EQ(W_JSON_ChatGetUsage(answer, p, c, t), 0);
    EXPECT_EQ(p, 5);
    EXPECT_EQ(c, 7);
    EXPECT_EQ(t, 12);

    EXPECT_EQ(W_JSON_ChatGetUsage(L"{\"usage\":{\"prompt_tokens\":5,\"completion_tokens\":7}}", p, c, t), -1);
    EXPECT_EQ(p + c + t, 0);
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrNotFound);
    EXPECT_EQ(W_JSON_ChatGetContent(L"not json"), L"");
    EXPECT_EQ(W_JSON_ChatGetUsage(L"not json", p, c, t), -1);
}

TEST_F(JsonTest, DocumentConveniences) {
    const int32_t doc = Doc(L"{\"b\":1,\"a\":{\"z\":[1]},\"s\":\"x\"}");
    EXPECT_EQ(W_JSON_GetObjectAsString(doc, L"a"), L"{\"z\":[1]}");
    EXPECT_EQ(W_JSON_GetLastResult(), L"{\"z\":[1]}");
    EXPECT_EQ(W_JSON_GetObjectAsString(doc, L"s"), L"");
    EXPECT_EQ(W_JSON_GetLastError(), kJsonErrType);

    EXPECT_EQ(W_JSON_GetFirstKeyByPath(doc, L""), L"a");
    EXPECT_EQ(W_JSON_GetNextKeyByPath(doc, L"", L"a"), L"b");
    EXPECT_EQ(W_JSON_GetNextKeyByPath(doc, L"", L"b"), L"s");
    EXPECT_EQ(W_JSON_GetNextKeyByPath(doc, L"", L"s"), L"");
    EXPECT_EQ(W_JSON_GetNextKeyByPath(doc, L"", L"nope"), L"");
    EXPECT_EQ(W_JSON_GetFirstKeyByPath(doc, L"s"), L"");

    EXPECT_EQ(W_JSON_FindOrEnsureNodeByPath(doc, L"new.deep"), 0);
    const int32_t made = W_JSON_FindOrEnsureNodeByPath(doc, L"new.deep", 1);
    EXPECT_EQ(W_JSON_FindNodeByPathEx(doc, L"new.deep"), made);

    EXPECT_EQ(W_JSON_ToString(W_JSON_NewObjectDoc()), L"{}");
    EXPECT_EQ(W_JSON_ToString(W_JSON_NewArrayFromStrings({})), L"[]");
    EXPECT_EQ(W_JSON_ToString(W_JSON_NewArrayFromStrings({"a", "\xC3\xA9"})), L"[\"a\",\"\\u00E9\"]");

    const int32_t shaped = Doc(L"{\"k\":1}");
    const int32_t root = W_JSON_MakeRootArray(shaped);
    EXPECT_NE(root, 0);
    EXPECT_EQ(W_JSON_Node_GetRootNode(shaped), root);
    EXPECT_EQ(W_JSON_ToString(shaped), L"[]");
    EXPECT_EQ(W_JSON_MakeRootObject(shaped), root);
    EXPECT_EQ(W_JSON_ToString(shaped), L"{}");
    EXPECT_EQ(W_JSON_MakeRootObject(0), 0);

    W_JSON_FreeHandleIfValid(0);
    EXPECT_EQ(W_JSON_GetLastError(), 0);
    W_JSON_FreeHandleIfValid(shaped);
    EXPECT_EQ(W_JSON_ToString(shaped), L"");
}

#include <gtest/gtest.h>

#include "config/tool_result.h"
#include "json/json.h"
#include "tests/config/config_test_util.h"

namespace {

TEST(ToolResult, StatusDocument) {
    const int32_t doc = UTL_BuildStatusResultDoc("");
    EXPECT_EQ(cfgtest::Json(doc), L"{\"content\":[],\"status\":\"COMPLETED\"}");
    W_JSON_FreeHandle(doc);
    const int32_t blanks = UTL_BuildStatusResultDoc("  ");
    EXPECT_EQ(W_JSON_GetStringByPath(blanks, L"status"), L"  ");  // used unchanged
    W_JSON_FreeHandle(blanks);
}

TEST(ToolResult, TextSurvivesSerialisationUnchanged) {
    const std::wstring texts[] = {
        L"",
        L"plain",
        L"quote \" backslash \\ newline \n tab \t bell \x07 end",
        L"emoji \xD83D\xDE00 and \u00fc\u4e2d",
        std::wstring(13000000, L'x'),  // past 12,500,000 characters the text once came back empty
    };
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(testing::Message() << "text length " << text.size());
        const int32_t doc = DEBUG_UTL_BuildClientResponse("FAILED", text);
        ASSERT_GT(doc, 0);
        const int32_t back = W_JSON_ParseString(cfgtest::Json(doc));
        ASSERT_GT(back, 0);
        EXPECT_EQ(W_JSON_GetStringByPath(back, L"status"), L"FAILED");
        EXPECT_EQ(W_JSON_GetStringByPath(back, L"content[0].type"), L"text");
        EXPECT_EQ(W_JSON_GetTypeByPath(back, L"content[0].text"), kJsonTypeString);
        EXPECT_EQ(W_JSON_GetStringByPath(back, L"content[0].text"), text);
        EXPECT_EQ(W_JSON_ArrayGetLength(back, L"content"), 1);
        W_JSON_FreeHandle(back);
        W_JSON_FreeHandle(doc);
    }
}

TEST(ToolResult, Utf8FrontAndDetailsDocument) {
    const int32_t doc = UTL_BuildClientResponseUtf8("COMPLETED", "gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(W_JSON_GetStringByPath(doc, L"content[0].text"), L"gr\u00fc\u00df");
    W_JSON_FreeHandle(doc);
    const int32_t details = UTL_BuildTextResultJson(L"note");
    EXPECT_EQ(cfgtest::Json(details), L"{\"text\":\"note\"}");
    W_JSON_FreeHandle(details);
}

TEST(JsonRpcErrorText, Shapes) {
    std::string out = "stale";
    UTL_BuildJsonRpcErrorText(7, out, -32601, "Method not found", "");
    const int32_t plain = W_JSON_ParseStringUtf8(out);
    ASSERT_GT(plain, 0) << out;
    EXPECT_EQ(W_JSON_GetValueAsString(plain, L"id"), L"7");
    EXPECT_EQ(W_JSON_GetValueAsString(plain, L"error.code"), L"-32601");
    EXPECT_EQ(W_JSON_GetStringByPath(plain, L"error.message"), L"Method not found");
    EXPECT_EQ(W_JSON_FindNodeByPath(plain, L"error.data"), 0);
    EXPECT_EQ(out.find(": "), std::string::npos) << "compact text";
    W_JSON_FreeHandle(plain);
    UTL_BuildJsonRpcErrorText(0, out, -32700, "Parse error", "at \"x\"");
    const int32_t doc = W_JSON_ParseStringUtf8(out);
    ASSERT_GT(doc, 0);
    EXPECT_EQ(W_JSON_GetTypeByPath(doc, L"id"), kJsonTypeNumber);
    EXPECT_EQ(W_JSON_GetValueAsString(doc, L"id"), L"0");
    EXPECT_EQ(W_JSON_GetStringByPath(doc, L"error.data"), L"at \"x\"");
    EXPECT_EQ(W_JSON_GetStringByPath(doc, L"jsonrpc"), L"2.0");
    W_JSON_FreeHandle(doc);
}

}  // namespace

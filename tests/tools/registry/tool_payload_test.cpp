#include <gtest/gtest.h>

#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "tests/tools/registry/io_fixture.h"

namespace {

std::wstring ResponseText(int32_t response) {
    return W_JSON_GetStringByPath(response, L"content[0].text");
}

TEST(ToolPayload, AnswersWithItsSerialisedMembersAndFreesItsDocument) {
    iofix::InitJson();
    int32_t handle = 0;
    JsonDoc response;
    {
        const ToolPayload payload;
        ASSERT_TRUE(static_cast<bool>(payload));
        handle = payload.doc();
        EXPECT_GT(payload.root(), 0);
        payload.SetText(L"a.text", L"\u00e9t\u00e9");
        payload.SetNumber(L"a.n", 3);
        payload.SetFlag(L"a.ok", true);
        // Compact, members in the serialiser's order, non-ASCII escaped.
        EXPECT_EQ(payload.Serialize(), L"{\"a\":{\"n\":3,\"ok\":true,\"text\":\"\\u00E9t\\u00E9\"}}");
        EXPECT_NE(payload.Serialize(true).find(L"\n  \"a\""), std::wstring::npos);
        response.reset(payload.Respond("FAILED"));
        ASSERT_TRUE(static_cast<bool>(response));
        EXPECT_EQ(W_JSON_GetStringByPath(response.get(), L"status"), L"FAILED");
        EXPECT_EQ(ResponseText(response.get()), payload.Serialize());
    }
    EXPECT_EQ(W_JSON_Node_GetRootNode(handle), 0);  // freed with the payload; the answer is a document of its own
    EXPECT_GT(W_JSON_Node_GetRootNode(response.get()), 0);
}

TEST(ToolPayload, CodeMessageResponseJoinsCodeAndMessage) {
    iofix::InitJson();
    const JsonDoc response(UTL_BuildCodeMessageResponse("ERROR", "BAD_INPUT", L"No \u00fcber."));
    ASSERT_TRUE(static_cast<bool>(response));
    EXPECT_EQ(W_JSON_GetStringByPath(response.get(), L"status"), L"ERROR");
    EXPECT_EQ(ResponseText(response.get()), L"BAD_INPUT: No \u00fcber.");
}

}  // namespace

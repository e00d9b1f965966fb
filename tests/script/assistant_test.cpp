#include <gtest/gtest.h>

#include "json/json.h"
#include "script/assistant.h"

namespace {

std::string Raw(int32_t doc, const std::wstring& path) {
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    return node > 0 ? W_JSON_WStringToUtf8(W_JSON_Node_ToString(node, 0, 0)) : std::string();
}

class AssistantTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { W_JSON_Init(); }
};

TEST_F(AssistantTest, ToolsListEntryNamesHelpTopicAndToolName) {
    const int32_t doc = INT_BuildAssistantToolSchema();
    ASSERT_GT(doc, 0);
    const std::string properties =
        "{\"help_topic\":{\"description\":\"The help topic to inquire about. Examples: "
        "\\\"list_user_defined_tool_scripts\\\", \\\"get_command_info\\\".\",\"type\":\"string\"},"
        "\"tool_name\":{\"description\":\"The name of a specific tool to get detailed help for. Used only when the "
        "'help_topic' is \\\"get_tool_info\\\".\",\"type\":\"string\"}}";
    EXPECT_EQ(Raw(doc, L"name"), "\"zol_server_assistant\"");
    EXPECT_EQ(Raw(doc, L"title"), "\"Help and Information Assistant\"");
    EXPECT_EQ(Raw(doc, L"description"), "\"Provides HELP and INFORMATION about other tools.\"");
    for (const wchar_t* schema : {L"inputSchema", L"parameters"}) {
        const std::wstring s = schema;
        EXPECT_EQ(Raw(doc, s + L".type"), "\"object\"");
        EXPECT_EQ(Raw(doc, s + L".properties"), properties);
        EXPECT_EQ(Raw(doc, s + L".required"), "[]");
    }
    W_JSON_FreeHandle(doc);
}

TEST_F(AssistantTest, CallsAreRefusedWhileTheKnowledgeBaseIsMissing) {
    const int32_t req = W_JSON_ParseString(L"{\"params\":{\"arguments\":{\"action\":\"golden_rules\"}}}");
    const int32_t result = INT_HandleAssistantCall(req, "zol_server_assistant");
    ASSERT_GT(result, 0);
    EXPECT_EQ(Raw(result, L"status"), "\"FAILED\"");
    EXPECT_EQ(Raw(result, L"isError"), "true");
    EXPECT_EQ(Raw(result, L"content[0].text"),
              "\"Error executing tool 'zol_server_assistant' (Code: KNOWLEDGE_BASE_UNAVAILABLE): The ZOL knowledge "
              "base is not available in this build, so the assistant cannot answer yet.\"");
    W_JSON_FreeHandle(result);
    W_JSON_FreeHandle(req);
}

}  // namespace

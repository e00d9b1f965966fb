#include "script/task_tools.h"

#include <gtest/gtest.h>

#include "core/lnvec.h"
#include "json/json.h"
#include "server/lifecycle.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/tools_list.h"

namespace {

struct ExpectedParam {
    const char* name;
    const char* type;
    int32_t required;
};

struct ExpectedTool {
    const char* name;
    const char* title;
    std::vector<ExpectedParam> params;
};

class TaskToolsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        MCP_InitCoreResources();
        W_JSON_Init();
        MCP_InitToolRegistry();
    }
};

TEST_F(TaskToolsTest, FiveDefinitionsInOrderWithTheirParameters) {
    const std::vector<ExpectedTool> expected = {
        {"TaskTools::RunCodeSync",
         "Execute Code Synchronously",
         {{"script_code", "array<string>", 1}, {"timeout_ms", "integer", 0}}},
        {"TaskTools::RunCodeAsync",
         "Execute Code Asynchronously",
         {{"script_code", "array<string>", 1}, {"timeout_ms", "integer", 0}}},
        {"TaskTools::RunScriptSync",
         "Run Script Synchronously",
         {{"task_name", "string", 1}, {"timeout_ms", "integer", 0}}},
        {"TaskTools::RunScriptAsync",
         "Run Script Asynchronously",
         {{"task_name", "string", 1}, {"timeout_ms", "integer", 0}}},
        {"TaskTools::CheckResult", "Check Task Result", {{"job_id", "integer", 1}}},
    };
    int32_t first = 0;
    for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
        if (MCP_ToolNameUtf8(i) == expected[0].name) {
            first = i;
            break;
        }
    }
    ASSERT_GT(first, 0);
    ASSERT_LE(first + 4, MCP_ToolCount());
    for (size_t k = 0; k < expected.size(); ++k) {
        const ToolFullDef& def = g_mcp_AllTools[static_cast<size_t>(first) + k];
        SCOPED_TRACE(expected[k].name);
        EXPECT_EQ(MCP_ToolTextUtf8(def.nameId), expected[k].name);
        EXPECT_EQ(MCP_ToolTextUtf8(def.titleId), expected[k].title);
        EXPECT_EQ(def.enabled, 1);
        ASSERT_EQ(LnVecCount(def.params), static_cast<int32_t>(expected[k].params.size()));
        for (size_t p = 0; p < expected[k].params.size(); ++p) {
            const McpParamDef* param = INT_ToolParamAt(LnVecGet(def.params, static_cast<int32_t>(p + 1)));
            ASSERT_NE(param, nullptr);
            EXPECT_EQ(MCP_ToolTextUtf8(param->nameId), expected[k].params[p].name);
            EXPECT_EQ(MCP_ToolTextUtf8(param->typeId), expected[k].params[p].type);
            EXPECT_EQ(param->required, expected[k].params[p].required);
            EXPECT_FALSE(MCP_ToolTextUtf8(param->descriptionId).empty());
        }
    }
    EXPECT_EQ(MCP_ToolTextUtf8(g_mcp_AllTools[static_cast<size_t>(first) + 4].descriptionId),
              "Checks the status of a script that was started asynchronously via 'TaskTools::RunCodeAsync' or "
              "'TaskTools::RunScriptAsync'.");
}

TEST_F(TaskToolsTest, NeverListedInEitherMode) {
    for (int32_t shortMode : {0, 1}) {
        SCOPED_TRACE(shortMode);
        INT_SetShortRegistrationFlag(shortMode);
        const int32_t doc = MCP_BuildToolsListPayload();
        ASSERT_GT(doc, 0);
        const std::string text = W_JSON_WStringToUtf8(W_JSON_ToString(doc, 0, 0));
        W_JSON_FreeHandle(doc);
        EXPECT_NE(text.find("zol_server_assistant"), std::string::npos);  // the payload itself was built
        EXPECT_EQ(text.find("TaskTools"), std::string::npos);
        EXPECT_EQ(text.find("RunCodeSync"), std::string::npos);
    }
    INT_SetShortRegistrationFlag(0);
}

}  // namespace

#include <gtest/gtest.h>

#include "core/lnvec.h"
#include "tests/tools/registry/registry_fixture.h"
#include "tools/registry/registry.h"
#include "tools/system/memory_tools.h"

namespace {

using regfix::Build;
using regfix::Param;
using regfix::Plain;

TEST(ToolRegistry, AssistantComesFirstAndTheTableIsCutToTheCount) {
    Build({Plain(L"FileTools::ReadFile"), Plain(L"FileTools::WriteFile")});
    ASSERT_EQ(MCP_ToolCount(), 3);
    EXPECT_EQ(MCP_ToolNameUtf8(1), "zol_server_assistant");
    EXPECT_EQ(MCP_ToolNameUtf8(2), "FileTools::ReadFile");
    EXPECT_EQ(MCP_ToolNameUtf8(3), "FileTools::WriteFile");
    EXPECT_EQ(ToolEssentialFlags.size(), 4u);  // positions 1..3
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(g_mcp_AllTools[i].enabled, 1) << i;
    }
    // The assistant's own record lists its eight optional string parameters, "action" first.
    const int32_t params = g_mcp_AllTools[1].params;
    ASSERT_EQ(LnVecCount(params), 8);
    const McpParamDef* action = INT_ToolParamAt(LnVecGet(params, 1));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(MCP_ToolTextUtf8(action->nameId), "action");
    EXPECT_EQ(MCP_ToolTextUtf8(action->typeId), "string");
    EXPECT_EQ(action->required, 0);
}

TEST(ToolRegistry, ToolWithoutParametersHasAnEmptyListAndTextsAreNeverShared) {
    regfix::Tool a{L"FileTools::A", {}, L"Same title"};
    regfix::Tool b{L"FileTools::B", {{L"x", L"string", 1}}, L"Same title"};
    Build({a, b});
    const ToolFullDef& ta = g_mcp_AllTools[2];
    const ToolFullDef& tb = g_mcp_AllTools[3];
    EXPECT_NE(ta.params, 0);
    EXPECT_EQ(LnVecCount(ta.params), 0);
    EXPECT_EQ(LnVecCount(tb.params), 1);
    EXPECT_NE(ta.titleId, tb.titleId);
    EXPECT_EQ(MCP_ToolTextUtf8(ta.titleId), MCP_ToolTextUtf8(tb.titleId));
    // Texts are stored in registration order: name, title, description of each tool.
    EXPECT_EQ(ta.titleId, ta.nameId + 1);
    EXPECT_EQ(ta.descriptionId, ta.nameId + 2);
}

TEST(ToolRegistry, WithNoToolsTheTableKeepsItsUnusedSlots) {
    ToolFamilyRegisterFn assistant = MCP_SetToolFamilyRegistration(1, nullptr);
    Build({});
    MCP_SetToolFamilyRegistration(1, assistant);
    EXPECT_EQ(MCP_ToolCount(), kMaxTools);
    EXPECT_EQ(g_mcp_AllTools[1].nameId, 0);
}

TEST(ToolRegistry, ParameterPoolRefusesTheRequestAfterTheLast) {
    Build({Plain(L"FileTools::A")});
    int32_t last = 0;
    while (INT_ToolParamCount() < kMaxToolParams) {
        last = INT_AllocToolParam();
        ASSERT_NE(last, 0);
    }
    EXPECT_EQ(last, kMaxToolParams);
    EXPECT_EQ(INT_AllocToolParam(), 0);
    EXPECT_EQ(INT_AllocToolParam(), 0);
    EXPECT_EQ(INT_ToolParamCount(), kMaxToolParams);
    // A tool still registers when its parameter is refused; it just lacks the parameter.
    int32_t count = MCP_ToolCount();
    ToolFullDefArray table(static_cast<size_t>(count) + 2);
    const int32_t idx = MCP_Registry_AddTool(table, count, L"FileTools::B", L"B", L"b");
    ASSERT_GT(idx, 0);
    EXPECT_EQ(MCP_Registry_AddParam(table, idx, L"p", L"d", L"string", 1), 0);
    EXPECT_EQ(LnVecCount(table[idx].params), 0);
    LnVecFree(table[idx].params);
}

TEST(ToolRegistry, FullTableRefusesTheAssistantAndFurtherTools) {
    ToolFullDefArray table(3);  // positions 1..2
    int32_t count = 2;
    INT_RegisterTool_Assistant(table, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(MCP_Registry_AddTool(table, count, L"FileTools::X", L"X", L"x"), 0);
    EXPECT_EQ(count, 2);
}

TEST(ToolRegistry, ResizeKeepsTheElementsThatFit) {
    ToolFullDefArray table(6);
    for (int32_t i = 1; i <= 5; ++i) {
        table[i].nameId = 100 + i;
    }
    UTL_ReDim_ToolFullDefArray(table, 3);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[3].nameId, 103);
    UTL_ReDim_ToolFullDefArray(table, 7);
    ASSERT_EQ(table.size(), 8u);
    EXPECT_EQ(table[2].nameId, 102);
    EXPECT_EQ(table[7].nameId, 0);
    UTL_ReDim_ToolFullDefArray(table, 0);
    EXPECT_TRUE(table.empty());
}

// Both parameters also come under other names (file_path, path, source_file; key and others), so neither name is
// required.
TEST(ToolRegistry, MemoryStoreFromFileRegistersItsTwoParameters) {
    Build({});
    int32_t count = MCP_ToolCount();
    ToolFullDefArray table(static_cast<size_t>(count) + 2);
    INT_RegisterTool_Memory_StoreFromFile(table, count);
    const ToolFullDef& def = table[count];
    EXPECT_EQ(MCP_ToolTextUtf8(def.nameId), "MemoryTools::StoreFromFile");
    ASSERT_EQ(LnVecCount(def.params), 2);
    const McpParamDef* second = INT_ToolParamAt(LnVecGet(def.params, 2));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(MCP_ToolTextUtf8(second->nameId), "destination_memory_key");
    EXPECT_EQ(second->required, 0);
    LnVecFree(def.params);
}

}  // namespace

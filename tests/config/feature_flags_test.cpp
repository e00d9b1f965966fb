#include <gtest/gtest.h>

#include "config/config_file.h"
#include "config/feature_flags.h"
#include "tools/registry/tool_flags.h"
#include "json/json.h"
#include "tests/config/config_test_util.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_states.h"

namespace {

TEST(FlagState, NormalizeTable) {
    const int32_t expected[] = {0, 1, 2, 0, 4, 5, 6, 4};
    for (int32_t v = 0; v <= 7; ++v)
        EXPECT_EQ(INT_Config_NormalizeFlagState(v), expected[v]) << v;
    EXPECT_EQ(INT_Config_NormalizeFlagState(-1), 0);
    EXPECT_EQ(INT_Config_NormalizeFlagState(8), 0);
}

TEST(FlagState, ParseTable) {
    struct Case {
        const wchar_t* text;
        int32_t expected;
    };
    const Case cases[] = {
        {L"1", 1},   {L"true", 1}, {L" TRUE ", 1}, {L"\"1\"", 1},       {L"false", 0}, {L"0", 0},
        {L"abc", 0}, {L"3", 0},    {L"2", 2},      {L"6", 6},           {L"9", 0},     {L"", 0},
        {L"2.5", 2}, {L"1.5", 2},  {L"-1", 0},     {L"5 essential", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.text << "]");
        EXPECT_EQ(INT_Config_ParseFlagState(c.text), c.expected);
    }
}

class FlagList : public testing::Test {
  protected:
    int32_t Read(const std::wstring& json) {
        const int32_t doc = W_JSON_ParseString(json);
        EXPECT_GT(doc, 0);
        const int32_t count = MCP_Config_ReadFeatureFlagList(doc, list_);
        W_JSON_FreeHandle(doc);
        return count;
    }
    int32_t StateOf(const std::wstring& name, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            if (list_[i].name == name)
                return list_[i].state;
        }
        return -1;
    }
    std::vector<FeatureFlagEntry> list_;
};

TEST_F(FlagList, CanonicalKeyWinsOverLegacyAliasInEitherOrder) {
    for (const wchar_t* json :
         {L"{\"featureFlags\":{\"DADOVER::GENERATEIMAGE\":\"0\",\"Picturetools::GenerateImage\":\"1\"}}",
          L"{\"featureFlags\":{\"Picturetools::GenerateImage\":\"1\",\"DADOVER::GENERATEIMAGE\":\"0\"}}"}) {
        SCOPED_TRACE(testing::Message() << json);
        const int32_t count = Read(json);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(list_[0].name, L"Picturetools::GenerateImage");
        EXPECT_EQ(list_[0].state, 1);
    }
}

TEST_F(FlagList, RunObjectAndValueTypes) {
    const int32_t count = Read(
        L"{\"featureFlags\":{\"Run\":{\"MyTask\":\"2\"},\"A::Num\":1,\"A::Bool\":true,"
        L"\"A::Str\":\"6\",\"A::Null\":null}}");
    EXPECT_EQ(count, 5);
    EXPECT_EQ(StateOf(L"Run::MyTask", count), 2);
    EXPECT_EQ(StateOf(L"A::Num", count), 0);  // only strings are flags
    EXPECT_EQ(StateOf(L"A::Bool", count), 0);
    EXPECT_EQ(StateOf(L"A::Null", count), 0);
    EXPECT_EQ(StateOf(L"A::Str", count), 6);
}

TEST_F(FlagList, NoFlags) {
    EXPECT_EQ(Read(L"{}"), 0);
    EXPECT_EQ(list_.size(), 1u);
    EXPECT_EQ(Read(L"{\"featureFlags\":{}}"), 0);
    EXPECT_EQ(MCP_Config_ReadFeatureFlagList(0, list_), 0);
}

TEST_F(FlagList, ListGrowsBeyondOneStep) {
    std::wstring json = L"{\"featureFlags\":{";
    for (int32_t i = 0; i < 300; ++i)
        json += (i ? L"," : L"") + std::wstring(L"\"F::T") + std::to_wstring(i) + L"\":\"1\"";
    json += L"}}";
    EXPECT_EQ(Read(json), 300);
    EXPECT_GE(list_.size(), 300u);
}

// A small registered-tool table stands in for the families.
class ApplyFlags : public testing::Test {
  protected:
    void SetUp() override {
        int32_t count = 0;
        INT_InitToolRegistrationState(count);
        for (const wchar_t* name : {L"zol_server_assistant", L"FileTools::ReadFile", L"FileTools::WriteFile",
                                    L"SystemTools::RunPowerShell", L"Run::MyTask", L"Other::Tool"}) {
            ASSERT_GT(MCP_Registry_AddTool(g_mcp_AllTools, count, name, L"", L""), 0);
        }
        INT_FinalizeToolListArray(count);
        savedDoc_ = MCP_ConfigDoc;
        cfgtest::TakeLog();
    }
    void TearDown() override {
        if (MCP_ConfigDoc > 0)
            W_JSON_FreeHandle(MCP_ConfigDoc);
        MCP_ConfigDoc = savedDoc_;
        INT_FreeToolRegistrationState();
    }
    int32_t savedDoc_ = 0;
};

TEST_F(ApplyFlags, StatesMarksAndPatternLists) {
    MCP_ConfigDoc = W_JSON_ParseString(
        L"{\"featureFlags\":{\"FileTools::ReadFile\":\"5\",\"FileTools::WriteFile\":\"2\","
        L"\"SystemTools::RunPowerShell\":\"0\",\"zol_server_assistant\":\"0\",\"Unknown::Tool\":\"1\","
        L"\"Run\":{\"MyTask\":\"2\"}}}");
    ASSERT_GT(MCP_ConfigDoc, 0);
    MCP_Config_ApplyFeatureFlags();
    const std::string enabled = MCP_GetToolPatternList(0);
    const std::string confirm = MCP_GetToolPatternList(1);
    const std::string disabled = MCP_GetToolPatternList(2);
    EXPECT_EQ(enabled, "*FileTools::ReadFile*|*FileTools::WriteFile*|*Run::MyTask*|*Other::Tool*|");
    EXPECT_EQ(confirm, "*FileTools::WriteFile*|*Run::MyTask*|");
    EXPECT_EQ(disabled, "*SystemTools::RunPowerShell*|");
    EXPECT_EQ(g_mcp_AllTools[1].enabled, 1);  // the assistant is never matched
    EXPECT_EQ(g_mcp_AllTools[3].enabled, 1);  // "ask" becomes enabled plus confirm
    EXPECT_EQ(ToolEssentialFlags[2], 1);
    EXPECT_EQ(ToolEssentialFlags[3], 0);
    EXPECT_EQ(MCP_Config_IsToolInEnabledList(L"FileTools::ReadFile"), 1);
    EXPECT_EQ(MCP_Config_IsToolInEnabledList(L"filetools::readfile"), 0);  // exact, case-sensitive
    const std::wstring log = cfgtest::TakeLog();
    EXPECT_NE(log.find(L"Config: Loaded 6 feature flags from config."), std::wstring::npos);
    EXPECT_NE(log.find(L"Config: Matched 4 feature flags to registered tools."), std::wstring::npos);
    EXPECT_NE(log.find(L"Config: Matched PowerShell at index= 4 oldEnabled= 1 newState= 0"), std::wstring::npos);
}

TEST_F(ApplyFlags, MissingSectionLeavesListsAlone) {
    MCP_SetToolPatternLists("*keep*|", "", "");
    MCP_ConfigDoc = W_JSON_ParseString(L"{\"port\":5555}");
    MCP_Config_ApplyFeatureFlags();
    EXPECT_EQ(MCP_GetToolPatternList(0), "*keep*|");
    EXPECT_NE(cfgtest::TakeLog().find(L"Config: 'featureFlags' section missing. Using defaults."), std::wstring::npos);
}

}  // namespace

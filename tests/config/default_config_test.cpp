#include <gtest/gtest.h>

#include "config/default_config.h"
#include "config/text_utils.h"
#include "json/json.h"

namespace {

class DefaultConfig : public testing::Test {
  protected:
    void SetUp() override {
        doc_ = MCP_Config_BuildDefaultDocument();
        ASSERT_GT(doc_, 0);
    }
    void TearDown() override { W_JSON_FreeHandle(doc_); }
    std::wstring Flag(const std::wstring& tool) { return W_JSON_GetStringByPath(doc_, L"featureFlags." + tool); }
    int32_t doc_ = 0;
};

TEST_F(DefaultConfig, ToolStatesIncludingEssentialMarks) {
    struct Case {
        const wchar_t* tool;
        const wchar_t* state;
    };
    const Case cases[] = {
        {L"FileTools::WriteFile", L"6"},
        {L"FileTools::Copy", L"2"},
        {L"FileTools::ReadFile", L"5"},
        {L"CloudTools::GenerateImage", L"0"},
        {L"TradingAI::DecisionMenu", L"1"},
        {L"TradingAI::CalculateIndicator_Live", L"1"},
        {L"ClipboardTools::Write", L"6"},
        {L"ClipboardTools::GetFormats", L"1"},
        {L"SystemTools::RunPowerShell", L"6"},
        {L"SystemTools::ListProcesses", L"5"},
        {L"SystemTools::StopService", L"2"},
        {L"SystemTools::UninstallService", L"2"},
        {L"SystemTools::SetServiceDetails", L"2"},
        {L"DADover::AnalyzeScreenshot", L"0"},
        {L"TextTools::ApplyDiff", L"0"},
        {L"TextTools::ApplyUnifiedDiff", L"2"},
        {L"Office::Excel_Find", L"1"},
        {L"Office::Excel_RunMacro", L"2"},
        {L"Picturetools::PictureCrop", L"5"},
        {L"Picturetools::PictureEdit", L"0"},
        {L"MemoryTools::Recall", L"5"},
        {L"MemoryTools::ToFile", L"2"},
        {L"apply_diff_edit", L"1"},
        {L"task_check_result", L"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tool);
        EXPECT_EQ(Flag(c.tool), c.state);
    }
    for (const wchar_t* tool : kEssentialTools) {
        SCOPED_TRACE(testing::Message() << tool);
        const std::wstring state = Flag(tool);
        ASSERT_EQ(state.size(), 1u);
        EXPECT_TRUE(state == L"5" || state == L"6");
    }
}

TEST_F(DefaultConfig, SectionSizes) {
    struct Case {
        const wchar_t* path;
        int32_t members;
    };
    const Case cases[] = {
        {L"featureFlags", 271},
        {L"tool_registration_categories", 24},
        {L"gui", 4},
        {L"EndpointSettings.LMStudio", 8},
        {L"EndpointSettings.BuiltinApiServer", 10},
        {L"ftp_tools", 7},
        {L"ftp_tools.profile1", 8},
        {L"ftp_tools.profile5", 8},
        {L"ftp_tools.primary", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path);
        const int32_t node = W_JSON_FindNodeByPath(doc_, c.path);
        ASSERT_NE(node, 0);
        EXPECT_EQ(W_JSON_Node_GetChildCount(node), c.members);
    }
    EXPECT_EQ(W_JSON_FindNodeByPath(doc_, L"ftp_tools.primary.name"), 0);
}

TEST_F(DefaultConfig, ScalarKeysAndTypes) {
    EXPECT_EQ(W_JSON_GetTypeByPath(doc_, L"startup_credential_diagnostics"), kJsonTypeNumber);
    EXPECT_EQ(W_JSON_GetValueAsString(doc_, L"startup_credential_diagnostics"), L"1");
    EXPECT_EQ(W_JSON_GetValueAsString(doc_, L"port"), L"5555");
    EXPECT_EQ(W_JSON_GetTypeByPath(doc_, L"local_only"), kJsonTypeBoolean);
    EXPECT_EQ(UTL_JsonGetLongByPath(doc_, L"tool_registration_categories.TaskTools", -1), 0);
    EXPECT_EQ(UTL_JsonGetLongByPath(doc_, L"tool_registration_categories.WebTools", -1), 2);
    EXPECT_EQ(W_JSON_GetValueAsString(doc_, L"EndpointSettings.BuiltinApiServer.AnthropicEnabled"), L"false");
    EXPECT_EQ(W_JSON_GetValueAsString(doc_, L"ftp_tools.profile3.auth_mode"), L"password");
    EXPECT_EQ(W_JSON_GetValueAsString(doc_, L"IQAsyncMaxRuntimeSec"), L"360");
    EXPECT_EQ(W_JSON_GetStringByPath(doc_, L"OpenAIImageEditsEndpoint").rfind(L"https://", 0), 0u);
    EXPECT_EQ(W_JSON_FindNodeByPath(doc_, L"AnthropicAPIKey"), 0);  // known only to its readers
}

}  // namespace

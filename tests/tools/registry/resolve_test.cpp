#include <gtest/gtest.h>

#include "config/feature_flags.h"
#include "tests/tools/registry/registry_fixture.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/resolve.h"

namespace {

using regfix::Build;
using regfix::IndexOf;
using regfix::Plain;

TEST(ToolNameResolution, ExactDotUnderscoreAndFailures) {
    // "Data_Tools::X" and "Data::Tools_X" make the same underscore alias "Data_Tools_X". The text "Data.Tools_X"
    // is the dot alias of "Data::Tools_X" only, but the underscore alias of both spellings of "Data.Tools::X".
    Build({Plain(L"FileTools::ReadFile"), Plain(L"Data_Tools::X"), Plain(L"Data::Tools_X"), Plain(L"Data.Tools::X"),
           Plain(L"DATA.TOOLS::X")});
    struct Case {
        const char* requested;
        const char* canonical;  // nullptr: unresolved
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"filetools::readfile", "FileTools::ReadFile", "", ""},
        {"  FileTools::ReadFile  ", "FileTools::ReadFile", "", ""},
        {"FileTools.ReadFile", "FileTools::ReadFile", "", ""},
        {"filetools_readfile", "FileTools::ReadFile", "", ""},
        {"data_tools_x", nullptr, "AMBIGUOUS_ALIAS",
         "Tool alias 'data_tools_x' matches more than one runtime tool. Use its canonical Category::Tool name."},
        {"Data.Tools_X", "Data::Tools_X", "", ""},  // the dot pass wins; the ambiguous underscore pass never runs
        {"   ", nullptr, "UNKNOWN_TOOL", "Tool name is empty."},
        {" Nope::Tool ", nullptr, "UNKNOWN_TOOL", "Tool 'Nope::Tool' was not found in the runtime registry."},
        {"FileTools:ReadFile", nullptr, "UNKNOWN_TOOL",
         "Tool 'FileTools:ReadFile' was not found in the runtime registry."},
        {"ZOL_SERVER_ASSISTANT", "zol_server_assistant", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        std::string canonical = "x";
        std::string code = "x";
        std::string message = "x";
        const int32_t index = INT_ResolveToolAlias(c.requested, canonical, code, message);
        if (c.canonical != nullptr) {
            EXPECT_EQ(index, IndexOf(c.canonical));
            EXPECT_EQ(canonical, c.canonical);
        } else {
            EXPECT_EQ(index, 0);
            EXPECT_EQ(canonical, "");
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(message, c.message);
    }
}

TEST(ToolNameResolution, WalksDisabledToolsToo) {
    Build({Plain(L"FileTools::ReadFile")});
    MCP_Tool_SetState("FileTools::ReadFile", 0);
    std::string canonical, code, message;
    EXPECT_EQ(INT_ResolveToolAlias("filetools.readfile", canonical, code, message), 2);
}

TEST(ToolEligibility, ReasonsFollowStateCategoryAndLevel) {
    Build({Plain(L"FileTools::ReadFile"), Plain(L"FileTools::Delete"), Plain(L"TaskTools::RunCodeSync"),
           Plain(L"Unlisted::Tool"), Plain(L"MathTools::Eval")});
    ToolEssentialFlags[IndexOf("FileTools::ReadFile")] = 1;
    MCP_RegCategory_SetLevel("FileTools", 1, 0);
    MCP_RegCategory_SetLevel("MathTools", 0, 0);
    struct Case {
        int32_t index;
        bool eligible;
        const char* reason;
    };
    const Case cases[] = {
        {IndexOf("FileTools::ReadFile"), true, "TOOL_NOT_FOUND"},  // eligible: the reason is not meant for it
        {IndexOf("FileTools::Delete"), false, "NONESSENTIAL_TOOL"},
        {IndexOf("TaskTools::RunCodeSync"), false, "BUILD_UNAVAILABLE"},
        {IndexOf("Unlisted::Tool"), false, "BUILD_UNAVAILABLE"},
        {IndexOf("MathTools::Eval"), false, "CATEGORY_OFF"},
        {1, false, "TOOL_UNAVAILABLE"},  // the assistant has no category
        {0, false, "TOOL_NOT_FOUND"},
        {99, false, "TOOL_NOT_FOUND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(INT_IsToolListEligible(c.index), c.eligible);
        EXPECT_EQ(INT_IsToolCallEligible(c.index), c.eligible);
        EXPECT_EQ(INT_GetToolIneligibleReason(c.index), c.reason);
    }
    MCP_Tool_SetState("FileTools::ReadFile", 0);
    EXPECT_EQ(INT_GetToolIneligibleReason(IndexOf("FileTools::ReadFile")), "TOOL_DISABLED");
}

TEST(ToolEligibility, GetBaseDirIsCallableInShortModeOnly) {
    Build({Plain(L"SystemTools::GetBaseDir")});
    const int32_t index = IndexOf("SystemTools::GetBaseDir");
    MCP_RegCategory_SetLevel("SystemTools", 0, 0);
    INT_SetShortRegistrationFlag(1);
    EXPECT_TRUE(INT_IsToolCallEligible(index));
    EXPECT_FALSE(INT_IsToolListEligible(index));
    EXPECT_EQ(INT_IsBaseDirBootstrapTool(" systemtools.getbasedir "), 1);
    INT_SetShortRegistrationFlag(0);
    EXPECT_FALSE(INT_IsToolCallEligible(index));
    EXPECT_EQ(INT_GetToolIneligibleReason(index), "CATEGORY_OFF");
    EXPECT_EQ(INT_IsBaseDirBootstrapTool("SystemTools::GetBaseDir"), 0);

    MCP_RegCategory_SetLevel("SystemTools", 2, 0);
    MCP_Tool_SetState("SystemTools::GetBaseDir", 0);
    EXPECT_EQ(INT_GetToolIneligibleReason(index), "TOOL_DISABLED");
    INT_SetShortRegistrationFlag(1);
    EXPECT_TRUE(INT_IsToolCallEligible(index));
    INT_SetShortRegistrationFlag(0);
}

TEST(LegacyToolAlias, MapsOldNamesForFeatureFlags) {
    const std::pair<const char*, const char*> cases[] = {
        {"dadover::keysim", "DADover::SimKeyPress"},
        {" DADover::GDIPLUS_IMAGE ", "Picturetools::PictureConvert"},
        {"TradingAI.CalculateIndicator_Live", "TradingAI::CalculateIndicator"},
        {"tradingiq_scanner", "TradingIQ::Scanner"},
        {"run::MyScript", "Run::MyScript"},
        {"RUN::Other thing", "Run::Other thing"},
        {"  FileTools::ReadFile ", "FileTools::ReadFile"},
        {"   ", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MCP_Config_ResolveLegacyToolAlias(c.first), c.second) << c.first;
        EXPECT_EQ(INT_CanonicalToolName(c.first), c.second) << c.first;
    }
}

TEST(RequestedToolName, TrimmedAndLowerCased) {
    Build({});
    const int32_t doc = regfix::Request(L"{\"params\":{\"name\":\"  FileTools::ReadFile \"}}");
    EXPECT_EQ(INT_GetRequestedToolName(doc), "filetools::readfile");
    W_JSON_FreeHandle(doc);
    const int32_t none = regfix::Request(L"{\"params\":{\"name\":5}}");
    EXPECT_EQ(INT_GetRequestedToolName(none), "");
    W_JSON_FreeHandle(none);
}

}  // namespace

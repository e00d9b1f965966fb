#include <gtest/gtest.h>

#include "config/config_file.h"
#include "tests/support/test_env.h"
#include "tests/tools/registry/registry_fixture.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/tool_states.h"

namespace {

using regfix::Build;
using regfix::IndexOf;
using regfix::Plain;

// Runs the pattern rules again over the current registry with the given lists, every tool first set to `initial`.
void ApplyRules(const std::string& enabled, const std::string& disabled, int32_t initial) {
    MCP_SetToolPatternLists(enabled, "", disabled);
    for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
        g_mcp_AllTools[i].enabled = initial;
    }
    INT_ApplyToolPatternRules(MCP_ToolCount());
}

TEST(ToolPatternRules, LongestMatchingEntryDecides) {
    Build({Plain(L"FTPTools::Sync"), Plain(L"FTPTools::List"), Plain(L"FileTools::Move"), Plain(L"MathTools::X")});
    ApplyRules("*FTPTools::*|*FileTools::Move*|", "*FTPTools::Sync*|*FileTools::Move*|", 0);
    EXPECT_EQ(g_mcp_AllTools[IndexOf("FTPTools::Sync")].enabled, 0);   // 16 beats 12
    EXPECT_EQ(g_mcp_AllTools[IndexOf("FTPTools::List")].enabled, 1);   // enabled entry only
    EXPECT_EQ(g_mcp_AllTools[IndexOf("FileTools::Move")].enabled, 1);  // a tie enables
    EXPECT_EQ(g_mcp_AllTools[IndexOf("MathTools::X")].enabled, 0);     // no match keeps the flag
    ApplyRules("*FTPTools::*|", "", 1);
    EXPECT_EQ(g_mcp_AllTools[IndexOf("MathTools::X")].enabled, 1);
}

TEST(ToolStateLists, DefaultsAndCaseSensitiveStateText) {
    Build({Plain(L"FileTools::WriteFile")});
    EXPECT_EQ(g_mcp_AllTools[2].enabled, 1);  // no disabled entry by default
    EXPECT_EQ(MCP_GetToolStateText("FileTools::GetInfo"), "Enabled");
    EXPECT_EQ(MCP_GetToolStateText("filetools::getinfo"), "Unknown");
    EXPECT_EQ(MCP_GetToolStateText("FileTools::WriteFile"), "Confirm");
    EXPECT_EQ(MCP_GetToolStateText("FileTools::Nothing"), "Unknown");
    EXPECT_EQ(MCP_GetToolStateList("disabled"), "");
    EXPECT_EQ(MCP_GetToolStateList("other"), "");
}

TEST(ToolStateLists, SetStateMovesTheNameBetweenLists) {
    Build({});
    MCP_SetToolPatternLists("*A::X*|*B::Y*|", "", "");
    MCP_SetToolState("A::X", "confirm");
    EXPECT_EQ(MCP_GetToolStateText("A::X"), "Confirm");
    EXPECT_EQ(MCP_GetToolPatternList(0), "|*B::Y*|");  // the bar after a removed entry stays
    EXPECT_EQ(MCP_GetToolPatternList(1), "*A::X*");
    MCP_SetToolState("A::X", "DISABLED");
    EXPECT_EQ(MCP_GetToolStateText("A::X"), "Disabled");
    EXPECT_EQ(MCP_GetToolStateList("Disabled"), "A::X");
    MCP_SetToolState("A::X", "bogus");
    EXPECT_EQ(MCP_GetToolStateText("A::X"), "Unknown");
    EXPECT_EQ(MCP_GetToolStateList("ENABLED"), ",B::Y,");  // "|*B::Y*|" without its ends
}

TEST(ToolStateSetters, FeatureCapabilityAndPatternSwitches) {
    Build({Plain(L"FileTools::A"), Plain(L"FileTools::B"), Plain(L"MathTools::C")});
    EXPECT_EQ(MCP_GetCapability("zol_server_assistant"), 1);
    EXPECT_EQ(MCP_GetCapability(" filetools "), 1);
    EXPECT_EQ(MCP_GetCapability("FileTools::A"), 0);

    SetFeature("FileTools", 0);
    EXPECT_EQ(MCP_GetCapability("FileTools"), 0);
    EXPECT_EQ(MCP_Tool_GetState("mathtools::c"), 1);
    SetFeature("ALL", 0);
    EXPECT_EQ(MCP_Tool_GetState("MathTools::C"), 0);
    EXPECT_EQ(MCP_Tool_GetState("zol_server_assistant"), 1);  // the assistant is never switched
    EXPECT_EQ(MCP_Tool_GetState("Nope::X"), -1);

    EXPECT_EQ(MCP_Tool_SetState("fileTOOLS::*", 1), 1);
    EXPECT_EQ(MCP_Tool_SetState("*", 0), 1);
    EXPECT_EQ(MCP_Tool_GetState("zol_server_assistant"), 1);
    EXPECT_EQ(MCP_Tool_SetState("Nope::*", 1), 0);
    EXPECT_EQ(MCP_Tool_ListStates("FileTools::*"), "FileTools::A= 0\r\nFileTools::B= 0");
    EXPECT_EQ(MCP_Tool_ListStates("Nope*"), "");
}

TEST(RegistrationMode, ModeWordsAndPersistence) {
    Build({});
    const std::pair<int32_t, int32_t> modes[] = {{1, 1}, {2, 1}, {0, 0}, {-1, 0}, {3, 0}};
    for (const auto& m : modes) {
        MCP_SetRegistrationMode(m.first, 0);
        EXPECT_EQ(MCP_IsShortRegistrationMode(), m.second) << m.first;
    }

    const std::wstring dir = testenv::MakeScratchDir(L"regmode");
    const std::wstring path = dir + L"\\mcp_config.json";
    const int32_t savedDoc = MCP_ConfigDoc;
    const std::wstring savedPath = MCP_ConfigFilePath;
    MCP_ConfigDoc = W_JSON_ParseString(L"{\"tool_registration_mode\":0}");
    MCP_ConfigFilePath = path;
    MCP_SetRegistrationMode(1, 1);
    MCP_RegCategory_SetLevel("UserTools", 2, 1);
    MCP_RegCategory_SetLevel("FileTools", 1, 1);
    const int32_t saved = MCP_ConfigIO_LoadFromFile(path, L"mcp_config.json");
    ASSERT_GT(saved, 0);
    EXPECT_EQ(regfix::Num(saved, L"tool_registration_mode"), 1);
    EXPECT_EQ(regfix::Num(saved, L"tool_registration_categories.UserTools"), 0);
    EXPECT_EQ(regfix::Num(saved, L"tool_registration_categories.FileTools"), 1);
    EXPECT_EQ(regfix::Num(saved, L"tool_registration_categories.WebTools"), 2);
    W_JSON_FreeHandle(saved);

    // Without a file path the value changes in memory only.
    MCP_ConfigFilePath = L"";
    MCP_SetRegistrationMode(0, 1);
    EXPECT_EQ(regfix::Num(MCP_ConfigDoc, L"tool_registration_mode"), 0);
    W_JSON_FreeHandle(MCP_ConfigDoc);
    MCP_ConfigDoc = savedDoc;
    MCP_ConfigFilePath = savedPath;
    testenv::RemoveTree(dir);
    INT_InitRegCategoryTable();
}

TEST(RegistrationCategories, LevelsAreClampedAndUnavailableOnesStayOff) {
    Build({});
    EXPECT_EQ(MCP_RegCategory_Count(), 24);
    EXPECT_EQ(MCP_RegCategory_NameAt(5), "FileTools");
    EXPECT_EQ(MCP_RegCategory_NameAt(25), "");
    EXPECT_EQ(INT_FindRegCategory(" filetools "), 5);
    EXPECT_EQ(INT_FindRegCategory("ToolCatalog"), 0);
    EXPECT_EQ(MCP_RegCategory_GetLevel("ToolCatalog"), 2);
    EXPECT_EQ(INT_IsCategoryAvailable("ToolCatalog"), 0);

    const int32_t doc = W_JSON_ParseString(
        L"{\"tool_registration_categories\":{\"FileTools\":7,\"DataTools\":-3,\"tasktools\":2,\"TaskTools\":2,"
        L"\"MathTools\":\"1\"}}");
    MCP_RegCategory_SetLevel("WebTools", 1, 0);
    MCP_RegCategory_LoadFromConfig(doc);
    W_JSON_FreeHandle(doc);
    EXPECT_EQ(MCP_RegCategory_GetLevel("FileTools"), 2);
    EXPECT_EQ(MCP_RegCategory_GetLevel("DataTools"), 0);
    EXPECT_EQ(MCP_RegCategory_GetLevel("tasktools"), 0);
    EXPECT_EQ(MCP_RegCategory_GetLevel("MathTools"), 1);
    EXPECT_EQ(MCP_RegCategory_GetLevel("WebTools"), 1);  // a missing member keeps the current level

    MCP_RegCategory_SetLevel("UserTools", 2, 0);
    EXPECT_EQ(MCP_RegCategory_GetLevel("UserTools"), 0);
    MCP_RegCategory_SetAllLevels(5, 0);
    EXPECT_EQ(MCP_RegCategory_GetLevel("Office"), 2);
    EXPECT_EQ(MCP_RegCategory_GetLevel("TaskTools"), 0);
    MCP_RegCategory_SetAllLevels(-4, 0);
    EXPECT_EQ(MCP_RegCategory_GetLevel("Office"), 0);
    INT_InitRegCategoryTable();
    EXPECT_EQ(MCP_RegCategory_GetLevel("Office"), 2);
}

}  // namespace

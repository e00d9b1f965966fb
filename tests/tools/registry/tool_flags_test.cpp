/*
 * Checks how the feature flags of tools are parsed, looked up, marked and listed. A flag sits
 * under "featureFlags" by its full tool name, and its number combines a state with an essential
 * bit worth 4: 5 is state 1 with the mark, 6 is state 2 with it. The state test swaps the global
 * MCP_ConfigDoc and puts it back, while the later tests pass their own document and free it. Tests
 * that parse JSON call iofix::InitJson first.
 */
#include <gtest/gtest.h>

#include "config/config_file.h"
#include "tests/tools/registry/io_fixture.h"
#include "tools/registry/tool_flags.h"

namespace {

using iofix::U8;

// Compares flags as text, so a flag stored as the number 1 and one stored as "1" look the same.
// Tool names contain "::" but no dot, so the path has just two steps.
std::string FlagOf(int32_t doc, const std::wstring& tool) {
    return U8(W_JSON_GetValueAsString(doc, L"featureFlags." + tool));
}

TEST(ToolFlags, ParsesFlagValues) {
    // Results end at 0 and 6: "-1" rises to 0 and "7" drops to 6. "2.6" rounds to 3 and stays 3;
    // turning 3 into 2 is left to the state lookup.
    const std::pair<const wchar_t*, int32_t> cases[] = {
        {L"TRUE", 1}, {L" false ", 0}, {L"true", 1}, {L"2", 2}, {L"7", 6}, {L"-1", 0},
        {L"2.6", 3},  {L"5x", 5},      {L"abc", 0},  {L"", 0},  {L".", 0}, {L"+4", 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(INT_ParseFeatureFlagValue(c.first), c.second) << U8(c.first);
    }
}

TEST(ToolFlags, StatesComeFromTheLoadedConfigurationElseTheDefaults) {
    iofix::InitJson();
    // The configuration handle is global, so it has to be restored for later tests. The checks in
    // between are EXPECT, not ASSERT, so a failed one still reaches the restore.
    const int32_t saved = MCP_ConfigDoc;
    MCP_ConfigDoc = W_JSON_ParseString(
        L"{\"featureFlags\":{\"FileTools::ReadFile\":3,\"FileTools::WriteFile\":true,\"MathTools::LoopCalc\":\"0\","
        L"\"Picturetools::GenerateImage\":\"5\"}}");
    struct Case {
        const char* name;
        int32_t defaultState;
        int32_t state;
    };
    // The legacy row finds "Picturetools::GenerateImage" with "5", which is state 1 plus the mark
    // 4, and the state comes back without the mark.
    const Case cases[] = {
        {"FileTools::ReadFile", 1, 2},     // 3 reads as "ask"
        {" FileTools::WriteFile ", 2, 1},  // JSON true
        {"MathTools::LoopCalc", 1, 0},
        {"SystemTools::ExecuteCommand", 2, 2},  // no flag in the configuration
        // Service changes ask like StopService, in new files and in older files that never named them.
        {"SystemTools::UninstallService", 2, 2},
        {"SystemTools::SetServiceDetails", 2, 2},
        {"DADover::GenerateImage", 0, 1},  // legacy name: the canonical tool's flags
        {"Nobody::Knows", 1, 1},
        {"", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(INT_GetDefaultToolFeatureState(c.name), c.defaultState);
        EXPECT_EQ(MCP_GetToolFeatureState(c.name), c.state);
    }
    // Free first, then restore: after the assignment the handle of the test document would be
    // lost.
    W_JSON_FreeHandle(MCP_ConfigDoc);
    MCP_ConfigDoc = saved;
}

TEST(ToolFlags, EssentialMarksKeepTheState) {
    iofix::InitJson();
    const int32_t doc = W_JSON_ParseString(L"{\"featureFlags\":{\"A::B\":1,\"A::C\":\"5\",\"MemoryTools::Recall\":1}}");
    INT_SetFeatureFlagEssentialBit(doc, "A::B", 1);
    EXPECT_EQ(FlagOf(doc, L"A::B"), "5");
    INT_SetFeatureFlagEssentialBit(doc, "A::C", 0);
    EXPECT_EQ(FlagOf(doc, L"A::C"), "1");
    // A missing flag starts from the tool's default state: marking must not switch the tool off.
    INT_SetFeatureFlagEssentialBit(doc, "FileTools::ReadFile", 1);
    EXPECT_EQ(FlagOf(doc, L"FileTools::ReadFile"), "5");
    INT_SetFeatureFlagEssentialBit(doc, "SystemTools::RunPowerShell", 1);
    EXPECT_EQ(FlagOf(doc, L"SystemTools::RunPowerShell"), "6");

    // A::B, ReadFile and RunPowerShell already carry the bit at this point, so marks on those
    // tools don't make the answer true.
    EXPECT_FALSE(INT_ConfigHasEssentialMarks(doc));  // Recall holds 1
    INT_MarkEssentialTools(doc);
    EXPECT_TRUE(INT_ConfigHasEssentialMarks(doc));
    EXPECT_EQ(FlagOf(doc, L"MemoryTools::Recall"), "5");
    // This tool had no flag in the document, so marking adds one from its default state: 2 plus 4
    // is 6.
    EXPECT_EQ(FlagOf(doc, L"SystemTools::ExecuteCommand"), "6");
    EXPECT_EQ(FlagOf(doc, L"ClipboardTools::Write"), "6");
    EXPECT_EQ(FlagOf(doc, L"A::B"), "5");  // not an essential tool: unchanged
    W_JSON_FreeHandle(doc);
    EXPECT_FALSE(INT_ConfigHasEssentialMarks(0));
}

TEST(ToolFlags, FlagListsAndNameLookup) {
    iofix::InitJson();
    const int32_t doc =
        W_JSON_ParseString(L"{\"featureFlags\":{\"DADover::GenerateImage\":\"2\",\"FileTools::ReadFile\":\"5\"}}");
    std::vector<FeatureFlagEntry> list;
    const int32_t count = MCP_Config_ApplyUserToolFlags(doc, list);
    ASSERT_EQ(count, 2);
    // Positions count from 1 and 0 means not found, hence list[at - 1] below. The legacy entry is
    // found under its canonical name, whatever the case or outer blanks.
    const int32_t at = INT_Config_FindNameInList(list, count, L" picturetools::generateimage ");
    ASSERT_GT(at, 0);
    EXPECT_EQ(list[at - 1].state, 2);
    EXPECT_GT(INT_Config_FindNameInList(list, count, L"FILETOOLS::READFILE"), 0);
    EXPECT_EQ(INT_Config_FindNameInList(list, count, L"  "), 0);
    // The count bounds the search, not the size of the list: with 0 a name that is present isn't
    // found.
    EXPECT_EQ(INT_Config_FindNameInList(list, 0, L"FileTools::ReadFile"), 0);
    W_JSON_FreeHandle(doc);
}

}  // namespace

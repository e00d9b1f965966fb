#include <gtest/gtest.h>

#include "script/help_cards.h"
#include "tests/script/assistant_fixture.h"

namespace {

using asstfix::FixtureTool;

std::vector<FixtureTool> CardTools() {
    std::vector<FixtureTool> tools = {
        {L"FileTools::ReadFile",
         {{L"path", L"string", 1},
          {L"max_lines", L"integer", 0},
          {L"strict", L"boolean", 0},
          {L"items", L"array", 0},
          {L"options", L"object", 0}}},
        {L"FileTools::WriteFile", {{L"path", L"string", 1}}},
    };
    for (int i = 1; i <= 10; ++i)
        tools.push_back({L"FileTools::T" + std::to_wstring(i), {}});
    tools.push_back({L"DataTools::Shared", {}});
    tools.push_back({L"SystemTools::Shared", {}});
    tools.push_back({L"SystemTools::Pause", {}});
    return tools;
}

class HelpCardTest : public asstfix::AssistantFixture {
  protected:
    void SetUp() override { SetUpWith(CardTools()); }
};

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST_F(HelpCardTest, RegisteredToolCardWithNextStepsAndRelatedTools) {
    const std::string expected =
        "TOOL: FileTools::ReadFile\r\n"
        "---------------------------------\r\n"
        "PURPOSE: Does FileTools::ReadFile.\r\n"
        "\r\n"
        "PARAMETERS:\r\n"
        "  - path (Required, string): About path.\r\n"
        "  - max_lines (Optional, integer): About max_lines.\r\n"
        "  - strict (Optional, boolean): About strict.\r\n"
        "  - items (Optional, array): About items.\r\n"
        "  - options (Optional, object): About options.\r\n"
        "\r\n"
        "EXAMPLE CALL:\r\n"
        "{\r\n"
        "  \"tool_name\": \"FileTools::ReadFile\",\r\n"
        "  \"arguments\": {\r\n"
        "    \"path\": \"value\",\r\n"
        "    \"max_lines\": 0,\r\n"
        "    \"strict\": true,\r\n"
        "    \"items\": [],\r\n"
        "    \"options\": \"...\"\r\n"
        "  }\r\n"
        "}\r\n"
        "\r\n"
        "NEXT STEPS:\r\n"
        "  - To call this tool, use the JSON example above (or build your own arguments).\r\n"
        "  - To request this help again, call zol_server_assistant with:\r\n"
        "    {\"tool_name\":\"zol_server_assistant\",\"arguments\":{\"help_topic\":\"get_tool_info\",\"tool_name\":"
        "\"FileTools::ReadFile\"}}\r\n"
        "\r\n"
        "RELATED TOOLS (same category):\r\n"
        "  - FileTools::WriteFile\r\n"
        "  - FileTools::T1\r\n  - FileTools::T2\r\n  - FileTools::T3\r\n  - FileTools::T4\r\n  - FileTools::T5\r\n"
        "  - FileTools::T6\r\n  - FileTools::T7\r\n  - FileTools::T8\r\n  - FileTools::T9\r\n"
        "  ... (1 more)\r\n";
    EXPECT_EQ(INT_BuildToolHelpCard("filetools_readfile"), expected);
    for (const char* name : {"FileTools/ReadFile", "FileTools:ReadFile", "FILETOOLS::READFILE", "File Tools::Read File",
                             " filetools::readfile "}) {
        EXPECT_EQ(INT_BuildToolHelpCard(name), expected) << name;
    }
}

TEST_F(HelpCardTest, AssistantShowsTheCardAsInformation) {
    const int32_t reply = Reply(Call("{\"action\":\"get_tool_info\",\"tool_name\":\"FileTools_WriteFile\"}"));
    EXPECT_EQ(asstfix::Str(reply, L"status"), "INFORMATION");
    EXPECT_EQ(asstfix::Str(reply, L"guidance"), "You can now use this tool or explore other options.");
    const std::string card = asstfix::Str(reply, L"content");
    EXPECT_NE(card.find("\r\n  }\r\n}\r\n\r\nWARNING: If the target file already exists, it will be completely "
                        "overwritten without further confirmation.\r\n\r\nNEXT STEPS:\r\n"),
              std::string::npos)
        << card;
    EXPECT_EQ(W_JSON_WStringToUtf8(W_JSON_ObjectGetKeys(reply, L"options")), "golden_rules,run_a_task");
}

TEST_F(HelpCardTest, ToolWithoutParametersAndSingleCategory) {
    const std::string card = INT_BuildToolHelpCard("systemtools::pause");
    EXPECT_NE(card.find("PARAMETERS:\r\n  (No parameters required)\r\n\r\nEXAMPLE CALL:\r\n{\r\n  \"tool_name\": "
                        "\"SystemTools::Pause\",\r\n  \"arguments\": {\r\n  }\r\n}\r\n\r\nNEXT STEPS:"),
              std::string::npos)
        << card;
    EXPECT_TRUE(EndsWith(card, "RELATED TOOLS (same category):\r\n  - SystemTools::Shared\r\n")) << card;
}

TEST_F(HelpCardTest, LeafNamesResolveWhenUniqueAndAreListedWhenShared) {
    const std::string unique = INT_BuildToolHelpCard("ReadFile");
    EXPECT_TRUE(StartsWith(unique,
                           "INFO: Interpreted leaf tool name 'ReadFile' as 'FileTools::ReadFile'.\r\n\r\n"
                           "TOOL: FileTools::ReadFile\r\n"))
        << unique;
    EXPECT_TRUE(EndsWith(unique, "\r\n}\r\n\r\nTIP: Use the full name 'FileTools::ReadFile' to avoid ambiguity."))
        << unique;

    const std::string shared = INT_BuildToolHelpCard("Shared");
    EXPECT_TRUE(StartsWith(shared, "Error: Tool 'Shared' not found in the registry.\r\n")) << shared;
    EXPECT_NE(shared.find("\r\nTools with matching leaf name 'shared':\r\n  - DataTools::Shared\r\n  - "
                          "SystemTools::Shared\r\nTip: Use the full name Category::Tool to avoid ambiguity.\r\n"),
              std::string::npos)
        << shared;
    EXPECT_TRUE(EndsWith(shared,
                         "\r\nNext: Call zol_server_assistant with action/help_topic='list_direct_access_tools' "
                         "to discover valid tool names."));
}

TEST_F(HelpCardTest, UnknownAndEmptyNames) {
    const std::string missing = INT_BuildToolHelpCard("dadover_takescreenshot");
    EXPECT_TRUE(StartsWith(missing, "Error: Tool 'dadover_takescreenshot' not found in the registry.\r\n")) << missing;
    EXPECT_EQ(missing.find("Tools with matching leaf name"), std::string::npos);

    const std::string close = INT_BuildToolHelpCard("FileTools::ReadFil");
    EXPECT_NE(close.find("\r\n\r\nClosest match:\r\n  - FileTools::ReadFile\r\nTry: zol_server_assistant "
                         "{help_topic/get_tool_info, tool_name=\"FileTools::ReadFile\"}\r\n"),
              std::string::npos)
        << close;
    EXPECT_NE(close.find("\r\nSuggestions:\r\n Did you mean 'FileTools::ReadFile'"), std::string::npos) << close;

    EXPECT_EQ(INT_BuildToolHelpCard("  "),
              "Error: Missing tool name.\r\nTip: Call zol_server_assistant with "
              "action/help_topic='list_direct_access_tools'.");
}

TEST_F(HelpCardTest, FixedCardsNeedNoRegisteredTool) {
    const std::string run = INT_BuildToolHelpCard(" TASK_RUN ");
    EXPECT_TRUE(StartsWith(run,
                           "TOOL: task_run\r\n---------------------------------\r\nPURPOSE: Executes a "
                           "pre-existing script from a user recipe or a file path on the server.\r\n\r\n"));
    EXPECT_TRUE(EndsWith(run,
                         "\r\n\r\nEXAMPLE (Asynchronous Call to a recipe):\r\n{\"tool_name\":\"task_run\", "
                         "\"arguments\":{\"task_name\":\"name_of_recipe\"}}"));
    const std::string diff = INT_BuildToolHelpCard("apply_diff_edit");
    EXPECT_TRUE(EndsWith(diff, "\"target_name\":\"C:\\\\file.txt\", \"patch_content\":\"--- a/file.txt...\"}}"));
    EXPECT_NE(INT_BuildToolHelpCard("task_check_result").find("\r\n\r\nRETURNS:\r\nA JSON object with a 'status'"),
              std::string::npos);
    EXPECT_TRUE(StartsWith(INT_BuildToolHelpCard("task_execute"), "TOOL: task_execute\r\n"));
}

TEST_F(HelpCardTest, UserRecipesHaveCardsByToolOrRecipeName) {
    WriteRecipes(
        "<recipe><recipe_name>Weather</recipe_name><description>Shows the weather.</description>"
        "<param>city, string, The city name</param><param>days, integer, Days ahead</param>"
        "<script_code>VAR.$$CTY=<city></script_code></recipe>"
        "<recipe><recipe_name>Bare Tool</recipe_name></recipe>");
    const std::string expected =
        "TOOL (User Recipe): UserTools::weather\r\n"
        "---------------------------------\r\n"
        "TITLE: Weather\r\n"
        "DESCRIPTION: Shows the weather.\r\n"
        "\r\n"
        "PARAMETERS (in arguments.*):\r\n"
        "  - city (string):  The city name\r\n"
        "  - days (integer):  Days ahead\r\n"
        "\r\n"
        "Injection rule: Each <ParamName> placeholder in the script is replaced with arguments.ParamName.\r\n"
        "\r\n"
        "EXAMPLE CALL:\r\n"
        "{\"tool_name\":\"UserTools::weather\",\"arguments\":{...}}\r\n"
        "\r\n"
        "NEXT STEPS:\r\n"
        "  - If you want to inspect/modify the recipe script, open user_recipes.txt on the server.\r\n"
        "  - If you want to list all user scripts, call zol_server_assistant with "
        "action/help_topic='list_user_defined_tool_scripts'.";
    for (const char* name : {"UserTools::weather", "usertools_weather", "weather", "WEATHER"})
        EXPECT_EQ(INT_BuildToolHelpCard(name), expected) << name;
    const std::string bare = INT_BuildToolHelpCard("bare_tool");
    EXPECT_NE(bare.find("DESCRIPTION: \r\n\r\nPARAMETERS: (none)\r\n\r\nEXAMPLE CALL:"), std::string::npos) << bare;
    EXPECT_NE(INT_BuildToolHelpCard("nothing_like_it").find("\r\nUser-defined tools may exist. Try: "),
              std::string::npos);
}

TEST_F(HelpCardTest, NotesByToolName) {
    EXPECT_EQ(INT_GetToolHelpNotes(" filetools::delete "),
              "WARNING: This operation is permanent. Deleted items cannot be recovered from the Recycle Bin.");
    EXPECT_EQ(INT_GetToolHelpNotes("MathTools::OptimizeR"),
              "NOTES:\r\n- The 'formula' parameter must use 'x' as the variable to solve for.\r\n- Example: 'x^2 - 4' "
              "or 'sin(x) - 0.5'");
    EXPECT_EQ(INT_GetToolHelpNotes("UserTools::anything"),
              "NOTE: This is a custom User Recipe loaded from 'user_recipes.txt'.");
    EXPECT_EQ(INT_GetToolHelpNotes("FileTools::ReadFile"), "");
}

// Every tool of the real registry gets its own card through the assistant's lower-cased lookup.
TEST(HelpCardRealRegistry, EveryRegisteredToolHasItsCard) {
    W_JSON_Init();
    INT_InitRegCategoryTable();
    INT_SetShortRegistrationFlag(0);
    MCP_InitToolRegistry();
    ASSERT_GT(MCP_ToolCount(), 1);
    for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
        const std::string name = MCP_ToolNameUtf8(i);
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        const std::string card = INT_BuildToolHelpCard(lower);
        EXPECT_EQ(card.rfind("TOOL: " + name + "\r\n", 0), 0u) << name << "\n" << card.substr(0, 200);
    }
}

}  // namespace

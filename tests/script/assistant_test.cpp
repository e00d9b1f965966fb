#include <gtest/gtest.h>

#include "json/json.h"
#include "script/assistant.h"
#include "script/guide.h"
#include "script/samples.h"
#include "tests/script/assistant_fixture.h"

namespace {

using asstfix::Raw;
using asstfix::Str;

std::vector<asstfix::FixtureTool> DefaultTools() {
    return {
        {L"FileTools::ReadFile", {{L"path", L"string", 1}, {L"max_lines", L"integer", 0}}},
        {L"FileTools::WriteFile", {{L"path", L"string", 1}}},
        {L"SystemTools::Pause", {}},
    };
}

class AssistantTest : public asstfix::AssistantFixture {
  protected:
    void SetUp() override { SetUpWith(DefaultTools()); }
};

// The entry once named only help_topic and tool_name, leaving out "action", the argument the handler reads first.
TEST(AssistantSchema, ToolsListEntryNamesEveryArgumentTheHandlerReads) {
    W_JSON_Init();
    const int32_t doc = INT_BuildAssistantToolSchema();
    ASSERT_GT(doc, 0);
    const std::string properties =
        "{\"action\":{\"description\":\"The help action to perform. Omit it (and help_topic) to see the main menu. "
        "Examples: \\\"list_user_defined_tool_scripts\\\", \\\"get_command_info\\\", \\\"get_tool_info\\\".\","
        "\"type\":\"string\"},"
        "\"category\":{\"description\":\"The command category for action "
        "\\\"find_by_category\\\".\",\"type\":\"string\"},"
        "\"command\":{\"description\":\"A ZOL command to describe, with action \\\"get_command_info\\\" (implied when "
        "no action is given).\",\"type\":\"string\"},"
        "\"help_topic\":{\"description\":\"Alias of action.\",\"type\":\"string\"},"
        "\"keyword\":{\"description\":\"The search word for action \\\"find_by_keyword\\\".\",\"type\":\"string\"},"
        "\"parameter\":{\"description\":\"The argument of the chosen action, when it is not given under its own "
        "name.\",\"type\":\"string\"},"
        "\"tool_name\":{\"description\":\"A tool to get detailed help for, with action \\\"get_tool_info\\\" (implied "
        "when no action is given).\",\"type\":\"string\"},"
        "\"topic\":{\"description\":\"A knowledge-base topic to show, with action \\\"get_topic_info\\\" (implied "
        "when no action is given).\",\"type\":\"string\"}}";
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

TEST_F(AssistantTest, NoActionOrAnUnrecognisableOneGivesTheMainMenu) {
    for (const char* args : {"{}", "{\"action\":\"qzxvw\"}", "{\"action\":\"   \"}", "{\"action\":7}"}) {
        SCOPED_TRACE(args);
        const int32_t result = Call(args);
        ASSERT_GT(result, 0);
        const std::string text = Str(result, L"content[0].text");
        EXPECT_EQ(text.rfind("NOTE:", 0), std::string::npos);
        const int32_t reply = Reply(result);
        EXPECT_EQ(Str(reply, L"status"), "CHOICE_REQUIRED");
        EXPECT_EQ(Str(reply, L"content"), "Welcome. I can help you run tasks or learn the ZOL language.");
        EXPECT_EQ(Str(reply, L"guidance"),
                  "Please choose a category by calling me again with the 'action' parameter set to your choice. "
                  "Example: \"arguments\":{\"action\":\"run_a_task\"}");
        EXPECT_EQ(W_JSON_WStringToUtf8(W_JSON_ObjectGetKeys(reply, L"options")),
                  "learn_zol_scripting_language,run_a_task");
    }
}

TEST_F(AssistantTest, ActionWordsAliasesAndArgumentsSelectTheAction) {
    struct Case {
        const char* args;
        const char* status;
        const char* contentStart;
    };
    const Case cases[] = {
        {"{\"help_topic\":\"Get_Tool_Info\"}", "INFORMATION", "Error: No tool_name was provided."},
        {"{\"action\":\"toolinfo\",\"tool_name\":\"task_run\"}", "INFORMATION", "TOOL: task_run\r\n"},
        {"{\"tool_name\":\"FileTools::ReadFile\"}", "INFORMATION", "TOOL: FileTools::ReadFile\r\n"},
        {"{\"helpTopic\":\"commandinfo\",\"command\":\"var\"}", "INFORMATION", "Name: VAR.\r\n"},
        {"{\"command\":\"MBX.\"}", "INFORMATION", "Name: MBX.\r\n"},
        {"{\"topic\":\"zol_macros\"}", "INFORMATION", "Topic: ZOL_MACROS\r\n"},
        {"{\"parameters\":{\"action\":\"topicinfo\",\"topic\":\"ZOL_MACROS\"}}", "INFORMATION", "Topic: ZOL_MACROS"},
        {"{\"action\":\"LIST_USER_TOOLS\"}", "INFORMATION",
         "The following user-defined tool scripts (recipes) are available:"},
        {"{\"action\":\"get_examples\"}", "CHOICE_REQUIRED",
         "Please choose a category to see a relevant sample script."},
        {"{\"action\":\"execute_a_task_now\"}", "ERROR", "Invalid 'action' parameter provided: 'execute_a_task_now'."},
        {"{\"action\":\"run_a_task\"}", "CHOICE_REQUIRED", "You have chosen to run a task."},
        {"{\"action\":\"learn_zol_scripting_language\"}", "CHOICE_REQUIRED",
         "You are in the ZOL Scripting Language library."},
        {"{\"action\":\"list_direct_access_tools\"}", "INFORMATION", "All tools are now organized into categories"},
        {"{\"action\":\"read_this_first_before_execution\"}", "ACTION_REQUIRED",
         "The server provides these low-level 'predefined tool scripts' for execution."},
        {"{\"action\":\"explore_formula_evaluator\"}", "CHOICE_REQUIRED",
         "The formula evaluator is split into three topics for clarity."},
        {"{\"action\":\"get_evaluator_core_logic\"}", "INFORMATION", "Topic: EVALUATOR_CORE_LOGIC\r\n"},
        {"{\"action\":\"get_evaluator_math_functions\"}", "INFORMATION", "Topic: EVALUATOR_MATH_FUNCTIONS\r\n"},
        {"{\"action\":\"get_evaluator_units_and_constants\"}", "INFORMATION", "Topic: EVALUATOR_UNITS_CONSTANTS\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const int32_t result = Call(c.args);
        ASSERT_GT(result, 0);
        const int32_t reply = Reply(result);
        EXPECT_EQ(Str(reply, L"status"), c.status);
        EXPECT_EQ(Str(reply, L"content").rfind(c.contentStart, 0), 0u) << Str(reply, L"content");
    }
}

TEST_F(AssistantTest, MenusCarryTheirGuidanceAndChoices) {
    struct Case {
        const char* action;
        const char* guidance;  // "" means no guidance member
        const char* keys;
    };
    const Case cases[] = {
        {"find_commands", "", "find_by_category,find_by_keyword,list_categories"},
        {"list_direct_access_tools", "Please choose an option to return to a main menu.",
         "learn_zol_scripting_language,run_a_task"},
        {"read_this_first_before_execution", "To use one, you must make a new, separate tool call.",
         "task_check_result,task_execute,task_run"},
        {"view_sample_scripts", "These examples demonstrate how to combine multiple commands to accomplish a task.",
         "conditional_logic_example,file_system_example,gui_automation_example,looping_example"},
        {"execute_a_task_now", "Please choose a valid action from the options.", "learn_zol_scripting_language"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const int32_t reply = Reply(Call(std::string("{\"action\":\"") + c.action + "\"}"));
        EXPECT_EQ(W_JSON_FindNodeByPath(reply, L"guidance") > 0, c.guidance[0] != 0);
        EXPECT_EQ(Str(reply, L"guidance"), c.guidance);
        EXPECT_EQ(W_JSON_WStringToUtf8(W_JSON_ObjectGetKeys(reply, L"options")), c.keys);
    }
    EXPECT_EQ(Str(Reply(Call("{\"action\":\"execute_a_task_now\"}")), L"options.learn_zol_scripting_language"),
              "Return to the main learning menu");
}

TEST_F(AssistantTest, MistypedActionIsCorrectedWithANote) {
    const int32_t result = Call("{\"action\":\"get_comand_info\",\"command\":\"VAR.\"}");
    ASSERT_GT(result, 0);
    const std::string text = Str(result, L"content[0].text");
    const std::string note =
        "NOTE: Assuming action 'get_command_info' was intended for your input 'get_comand_info'.\r\n\r\n";
    ASSERT_EQ(text.rfind(note, 0), 0u) << text;
    const int32_t reply = Own(W_JSON_ParseString(W_JSON_Utf8ToWString(text.substr(note.size()))));
    ASSERT_GT(reply, 0);
    EXPECT_EQ(Str(reply, L"content").rfind("Name: VAR.\r\n", 0), 0u);
}

TEST_F(AssistantTest, CommandInfoFindsNamesWithOrWithoutTheirDot) {
    const std::string expected =
        "Name: VAR.\r\nSyntax: VAR.P1=P2\r\nDescription: Assigns a value to a variable. This is the primary command "
        "for variable definition. It resolves any other variables present in the value part.\r\nCategory: "
        "Variables\r\nKeywords: variable,set,assign,value,define\r\n\r\nParameters:\r\n  - P1 (Variable, Required): "
        "The name of the variable to assign the value to (e.g., $$TXT).\r\n  - P2 (String, Required): The value to "
        "assign. Can be a literal string, a number, or contain other variables which will be resolved. Example: "
        "Hello $$NAM\r\n";
    for (const char* name : {"var", "VAR.", " Var. "}) {
        SCOPED_TRACE(name);
        const int32_t reply = Reply(Own(INT_AssistantCommandInfo(name)));
        EXPECT_EQ(Str(reply, L"content"), expected);
        EXPECT_EQ(Str(reply, L"guidance"), "You can now query another command or choose a new action.");
        EXPECT_EQ(W_JSON_WStringToUtf8(W_JSON_ObjectGetKeys(reply, L"options")), "find_commands,view_sample_scripts");
    }
    // VAR.. is tried as VAR.. and then as VAR (all trailing dots dropped), which names no entry.
    const int32_t dots = Reply(Own(INT_AssistantCommandInfo("VAR..")));
    EXPECT_EQ(Str(dots, L"content").rfind("Information not found for command 'VAR..'. Did you mean ", 0), 0u);
    const int32_t missing = Reply(Own(INT_AssistantCommandInfo("VAX")));
    const std::string text = Str(missing, L"content");
    EXPECT_EQ(text.rfind("Information not found for command 'VAX'. Did you mean '", 0), 0u) << text;
    EXPECT_NE(text.find("'VAR.'"), std::string::npos);
    EXPECT_EQ(Str(Reply(Own(INT_AssistantCommandInfo(""))), L"content"), "Error: No command name was provided.");
}

TEST_F(AssistantTest, TopicInfoTrimsTheNameAndQuotesMissesUnchanged) {
    const int32_t found = Reply(Call("{\"action\":\"get_topic_info\",\"topic\":\" EVALUATOR_CORE_LOGIC \"}"));
    const std::string content = Str(found, L"content");
    EXPECT_EQ(content.rfind("Topic: EVALUATOR_CORE_LOGIC\r\nDescription: ", 0), 0u);
    EXPECT_NE(content.find("\r\n\r\nPrecedence levels"), std::string::npos);
    EXPECT_EQ(Str(found, L"guidance"), "You can now explore other topics or choose a new action.");

    const int32_t missing = Reply(Own(INT_AssistantTopicInfo(" ZOL_MACRO ")));
    EXPECT_EQ(Str(missing, L"content"), "Information not found for topic ' ZOL_MACRO '. Did you mean 'ZOL_MACROS'?");
    EXPECT_EQ(Str(Reply(Own(INT_AssistantTopicInfo(""))), L"content"), "Error: No topic name was provided.");
}

TEST_F(AssistantTest, CategoriesAndFindersListCommandsInEntryOrder) {
    const int32_t cats = Reply(Call("{\"action\":\"list_categories\"}"));
    EXPECT_EQ(Str(cats, L"status"), "COMPLETED");
    EXPECT_EQ(Raw(cats, L"options"),
              "[\"Array\",\"Conditional\",\"Execution\",\"File System\",\"Flow Control\",\"GUI\",\"LM Studio\","
              "\"Math\",\"Parallel Robot\",\"Stack\",\"String\",\"Variables\"]");

    const int32_t gui = Reply(Call("{\"action\":\"find_by_category\",\"category\":\" gui \"}"));
    EXPECT_EQ(Str(gui, L"content"), "The following commands were found in category 'gui':");  // argument trimmed
    EXPECT_EQ(Raw(gui, L"options"), "[\"CAP.\",\"STW.\",\"SCW.\",\"MBX.\",\"GUT.\",\"CLW.\"]");

    const int32_t byName = Call("{\"action\":\"find_by_category\",\"name\":\"GUI\"}");  // "name" is not read
    EXPECT_EQ(Str(byName, L"status"), "FAILED");
    EXPECT_EQ(Str(byName, L"content[0].text"), "Error: Missing category parameter.");

    const int32_t none = Reply(Own(INT_AssistantFindByCategory("Strin")));
    EXPECT_EQ(Str(none, L"content").rfind("No commands found in category 'Strin'. Did you mean 'String'", 0), 0u);
    EXPECT_EQ(Str(none, L"guidance"), "You can try listing all categories with the 'list_categories' action.");
    EXPECT_EQ(W_JSON_FindNodeByPath(none, L"options"), 0);

    const int32_t file = Reply(Call("{\"action\":\"find_by_keyword\",\"keyword\":\"file\"}"));
    EXPECT_EQ(Raw(file, L"options"),
              "[\"IEF.\",\"CFF.\",\"CTF.\",\"ATF.\",\"DEL.\",\"WFF.\",\"IFI.\"]");  // no topics
    const int32_t nothing = Reply(Own(INT_AssistantFindByKeyword("zzz")));
    EXPECT_EQ(Str(nothing, L"content"), "No commands found for keyword 'zzz'.");
    EXPECT_EQ(W_JSON_FindNodeByPath(nothing, L"options"), 0);

    for (int32_t doc : {Own(INT_AssistantFindByCategory("  ")), Own(INT_AssistantFindByKeyword(""))}) {
        EXPECT_EQ(Str(doc, L"status"), "FAILED");
    }
    EXPECT_EQ(Str(Own(INT_AssistantFindByCategory("  ")), L"content[0].text"), "Error: Missing category parameter.");
    EXPECT_EQ(Str(Own(INT_AssistantFindByKeyword("")), L"content[0].text"), "Error: Missing keyword parameter.");
}

TEST_F(AssistantTest, GoldenRulesReturnTheGuide) {
    const int32_t reply = Reply(Call("{\"action\":\"golden_rules\"}"));
    const std::string text = Str(reply, L"content");
    EXPECT_EQ(text, INT_GetGoldenRulesText());
    EXPECT_EQ(text.rfind("Welcome to the ZOL Server. This guide explains the core concepts and fundamental rules for "
                         "automation. Understanding these principles is essential for success.\r\n",
                         0),
              0u);
    for (const char* fact : {"--- API Structure: How to Call a Tool ---", "--- Section 1: How to Execute Tasks ---",
                             "--- Section 2: How to Learn and Get Help ---",
                             "--- Section 3: The Golden Rules of Scripting ---", "\"CAL.$$RES=($$NUM+$$VAL)\"",
                             "**Rule B: The Single Exit Point Pattern (Mandatory)**", "\r\n  GTO.Finish\r\n"}) {
        EXPECT_NE(text.find(fact), std::string::npos) << fact;
    }
    const std::string last = "\r\n' This comment is on its own line and is safe.\r\nVAR.$$VAR=10";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_EQ(Str(reply, L"options.view_sample_scripts"),
              "See complete, working examples of scripts. (Recommended Next Step)");
}

TEST_F(AssistantTest, SampleScriptActionsReturnScriptLinesOrTheAvailableKeys) {
    const int32_t result = Call("{\"action\":\"file_system_example\"}");
    const int32_t reply = Reply(result);
    EXPECT_EQ(Str(reply, L"status"), "COMPLETED");
    EXPECT_EQ(Str(reply, L"kind"), "sample_script");
    EXPECT_EQ(Str(reply, L"content.sample_key"), "file_system_example");
    EXPECT_EQ(Str(reply, L"content.title"), "File System Example");
    EXPECT_EQ(Str(reply, L"content.line_delimiter"), "\\r\\n");
    const int32_t lines = W_JSON_ArrayGetLength(reply, L"content.script_code");
    std::string joined;
    for (int32_t i = 0; i < lines; ++i)
        joined += (i ? "\r\n" : "") + Str(reply, L"content.script_code[" + std::to_wstring(i) + L"]");
    EXPECT_EQ(joined, INT_GetSampleScript("file_system_example"));
    EXPECT_EQ(W_JSON_WStringToUtf8(W_JSON_ObjectGetKeys(reply, L"options")),
              "find_by_category,find_by_keyword,find_commands,get_command_info,get_tool_info,get_topic_info,"
              "list_direct_access_tools,list_user_defined_tool_scripts");

    const int32_t loop = Reply(Own(INT_AssistantSampleScript(" LOOP ")));
    EXPECT_EQ(Str(loop, L"content.sample_key"), "looping_example");
    EXPECT_EQ(Str(loop, L"content.requested_key"), "LOOP");
    EXPECT_EQ(Str(loop, L"content.script_code[6]"), "FOR.$$CNT|1|3");
    EXPECT_EQ(Str(loop, L"content.script_code[7]"), "MBX.This is loop iteration number $$CNT");  // indent trimmed

    const int32_t unknown = Reply(Own(INT_AssistantSampleScript("nope")));
    EXPECT_EQ(Str(unknown, L"status"), "FAILED");
    EXPECT_EQ(Str(unknown, L"content.sample_key"), "");
    EXPECT_EQ(Str(unknown, L"content.title"), "Unknown Sample");
    EXPECT_EQ(Raw(unknown, L"content.available_samples"),
              "[\"file_system_example\",\"gui_automation_example\",\"conditional_logic_example\",\"looping_example\"]");
    EXPECT_EQ(W_JSON_FindNodeByPath(unknown, L"content.script_code"), 0);
}

TEST_F(AssistantTest, TutorialContentIsTheTutorialDocumentAsText) {
    const int32_t reply = Reply(Call("{\"action\":\"read_this_first\"}"));
    EXPECT_EQ(Str(reply, L"status"), "CHOICE_REQUIRED");
    EXPECT_EQ(Str(reply, L"guidance"), "Please choose an option to continue the tutorial.");
    EXPECT_EQ(W_JSON_WStringToUtf8(W_JSON_ObjectGetKeys(reply, L"options")), "golden_rules,view_sample_scripts");
    const int32_t page = Own(W_JSON_ParseString(W_JSON_GetStringByPath(reply, L"content")));
    ASSERT_GT(page, 0);
    EXPECT_EQ(Str(page, L"content.title"), "Welcome! Read This First to Understand the ZOL Server");
    ASSERT_EQ(W_JSON_ArrayGetLength(page, L"content.concepts"), 2);
    EXPECT_EQ(Str(page, L"content.concepts[0].name"), "Executable Tools");
    EXPECT_EQ(Raw(page, L"content.concepts[0].example_call.arguments.script_code"), "[\"...\"]");
    EXPECT_EQ(Str(page, L"content.concepts[1].example_script_line"), "VAR.$$MYVAR=Hello World");
    EXPECT_EQ(W_JSON_FindNodeByPath(page, L"content.concepts[1].example_call"), 0);
    EXPECT_EQ(Raw(page, L"content.sample_script_1.script_code"),
              "[\"'  ZOL SCRIPT SAMPLE 1: MINIMAL EXECUTION TEMPLATE\",\"'\",\"' Define a variable. Note the "
              "required $$XXX format.\",\"VAR.$$MSG=Hello, MCP Server!\",\"\",\"' End the script cleanly.\","
              "\"MCP.ReturnResult|$$MSG\"]");
    EXPECT_EQ(Str(page, L"content.sample_script_2.title"), "Comprehensive & Safe Workflow");
    EXPECT_EQ(W_JSON_ArrayGetLength(page, L"content.sample_script_2.script_code"),
              W_JSON_ArrayGetLength(Own(W_JSON_ArrayFromDelimitedText(
                                        W_JSON_Utf8ToWString(INT_GetSampleScript("comprehensive_workflow")), L"\r\n")),
                                    L""));
}

TEST_F(AssistantTest, SampleCatalogueKeysAreExact) {
    EXPECT_EQ(INT_GetSampleScript("comprehensive_workflow"), INT_GetSampleScript("file_system_example"));
    EXPECT_EQ(INT_GetSampleScript("Looping_Example"), "");
    EXPECT_EQ(INT_GetSampleScript(""), "");
    for (const char* key : {"minimal_hello", "file_system_example", "gui_automation_example",
                            "conditional_logic_example", "looping_example"}) {
        const std::string s = INT_GetSampleScript(key);
        ASSERT_FALSE(s.empty()) << key;
        EXPECT_NE(s.substr(s.size() - 2), "\r\n") << key;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\n') {  // lines end in CR LF
                ASSERT_TRUE(i > 0 && s[i - 1] == '\r') << key << " at " << i;
            }
        }
    }
    EXPECT_NE(INT_GetSampleScript("gui_automation_example").find("\r\n  SKP.$$TXT\r\n"), std::string::npos);
}

TEST_F(AssistantTest, ConfigPathAndUserScriptListing) {
    const int32_t path = Call("{\"action\":\"get_zol_path_action\"}");
    EXPECT_EQ(Str(path, L"status"), "COMPLETED");
    EXPECT_EQ(Str(path, L"content[0].text").rfind("Server configuration path: ", 0), 0u);

    EXPECT_EQ(Raw(Reply(Call("{\"action\":\"list_user_defined_tool_scripts\"}")), L"options"),
              "{\"user_defined_scripts\":[]}");
    WriteRecipes(
        "<recipe><recipe_name>First</recipe_name><description>One</description></recipe>"
        "<recipe><recipe_name>Second \"q\"</recipe_name></recipe>");
    const int32_t listed = Reply(Call("{\"action\":\"list_user_scripts\"}"));
    EXPECT_EQ(Str(listed, L"guidance"),
              "To run one of these, use the 'task_run' tool and provide the script's name in the 'task_name' "
              "parameter.");
    EXPECT_EQ(Raw(listed, L"options"),
              "{\"user_defined_scripts\":[{\"description\":\"One\",\"name\":\"First\"},{\"description\":\"\","
              "\"name\":\"Second \\\"q\\\"\"}]}");
}

TEST_F(AssistantTest, ArgumentReaderTakesGenericThenActionWords) {
    struct Case {
        const char* request;
        const char* action;
        const char* expected;
    };
    const Case cases[] = {
        {"{\"params\":{\"arguments\":{\"parameter\":\"X\",\"command\":\"Y\"}}}", "get_command_info", "X"},
        {"{\"params\":{\"arguments\":{\"parameter\":7}}}", "get_command_info", "7"},
        {"{\"params\":{\"arguments\":{\"parameter\":true}}}", "find_by_keyword", "true"},
        {"{\"params\":{\"arguments\":{\"parameter\":null}}}", "get_topic_info", "null"},
        {"{\"params\":{\"arguments\":{\"tool_name\":5}}}", "get_tool_info", "5"},
        {"{\"params\":{\"arguments\":{\"tool_name\":\"FileTools/ReadFile\"}}}", "get_tool_info", "FileTools::ReadFile"},
        {"{\"params\":{\"arguments\":{\"tool_name\":\"FileTools_ReadFile\"}}}", "GET_TOOL_INFO", "FileTools::ReadFile"},
        {"{\"params\":{\"arguments\":{\"tool_name\":\"FileTools:ReadFile\"}}}", "get_tool_info", "FileTools::ReadFile"},
        {"{\"params\":{\"arguments\":{\"toolName\":\"File Tools :: Read File\"}}}", "get_tool_info",
         "FileTools::ReadFile"},
        {"{\"params\":{\"arguments\":{\"tool\":\"My_Tools::Read_File\"}}}", "get_tool_info", "My_Tools::Read_File"},
        {"{\"params\":{\"arguments\":{\"tool_name\":\"FileTools_Read_File\"}}}", "get_tool_info",
         "FileTools::Read::File"},
        {"{\"params\":{\"arguments\":{\"tool_name\":\"task_run\"}}}", "get_tool_info", "task_run"},
        {"{\"params\":{\"arguments\":{\"tool_name\":\"zol_server_assistant\"}}}", "get_tool_info",
         "zol_server_assistant"},
        {"{\"params\":{\"arguments\":{\"tool_name\":\"A::::::::B\"}}}", "get_tool_info", "A::B"},
        {"{\"params\":{\"arguments\":{\"tool_name\":\"FileTools_ReadFile\"}}}", "find_by_keyword", ""},
        {"{\"params\":{\"arguments\":{\"name\":\"GUI\"}}}", "find_by_category", ""},
        {"{\"params\":{\"arguments\":{\"name\":\" ZOL_MACROS \"}}}", "get_topic_info", "ZOL_MACROS"},
        {"{\"params\":{\"arguments\":{\"parameters\":{\"keyword\":\"loop\"}}}}", "find_by_keyword", "loop"},
        {"{\"keyword\":\"top\",\"params\":{\"arguments\":{}}}", "find_by_keyword", "top"},
        {"{\"parameters\":{\"query\":\"nested\"}}", "find_by_keyword", "nested"},
        {"{\"params\":{\"arguments\":{\"category\":3}}}", "find_by_category", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const int32_t doc = Own(W_JSON_ParseString(W_JSON_Utf8ToWString(c.request)));
        ASSERT_GT(doc, 0);
        EXPECT_EQ(INT_AssistantReadArgument(doc, c.action), c.expected);
    }
}

TEST_F(AssistantTest, ActionListHoldsRegisteredToolsThenTheActionKeys) {
    std::vector<std::string> actions;
    INT_GetAssistantActions(actions);
    ASSERT_EQ(actions.size(), 4u + 24u);
    EXPECT_EQ(actions[0], "zol_server_assistant");
    EXPECT_EQ(actions[1], "FileTools::ReadFile");
    EXPECT_EQ(actions[4], "run_a_task");
    EXPECT_EQ(actions.back(), "looping_example");
}

TEST_F(AssistantTest, KnowledgeBaseListsFollowEntryAndKeyOrder) {
    std::vector<std::string> list{"stale"};
    INT_KbListTopicNames(list);
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list[0], "ABOUT_ZOL");
    INT_KbListCommandNames(list);
    ASSERT_EQ(list.size(), 62u);
    EXPECT_EQ(list[0], "VAR.");

    ASSERT_TRUE(
        testenv::WriteBytes(dir_ + L"\\ZOL_Knowledgebase.txt",
                            "TYPE=COMMAND\r\nNAME=A.\r\nCATEGORY=Math\r\n---EOC---\r\nTYPE=COMMAND\r\n"
                            "NAME=B.\r\nCATEGORY=math\r\n---EOC---\r\nTYPE=COMMAND\r\nNAME=C.\r\nCATEGORY=GUI\r\n"
                            "---EOC---\r\nTYPE=TOPIC\r\nNAME=T\r\nCATEGORY=Math\r\n[BODY]\r\nline1\\nline2\r\n"));
    INT_KbInitTables();
    ASSERT_TRUE(INT_LoadKnowledgeBase());
    INT_KbListCategories(list);
    EXPECT_EQ(list, (std::vector<std::string>{"GUI", "Math", "math"}));
    EXPECT_EQ(Raw(Reply(Own(INT_AssistantListCategories())), L"options"), "[\"GUI\",\"Math\",\"math\"]");
    EXPECT_EQ(Raw(Reply(Own(INT_AssistantFindByCategory("MATH"))), L"options"), "[\"A.\",\"B.\"]");
    EXPECT_EQ(Str(Reply(Own(INT_AssistantTopicInfo("t"))), L"content"),
              "Topic: T\r\nDescription: \r\n\r\nline1\r\nline2\r\n");
}

}  // namespace

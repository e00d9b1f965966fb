#include "core/plain_text.h"
#include "script/assistant.h"

#include <windows.h>

#include <map>

#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "script/guide.h"
#include "script/help_cards.h"
#include "script/knowledge_base.h"
#include "script/recipes.h"
#include "script/samples.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_args.h"

namespace {

const wchar_t* const kAssistantSchemas[] = {L"inputSchema", L"parameters"};

constexpr const char* kAssistantTool = "zol_server_assistant";

// The assistant's own action keys, offered after the registered tool names.
const char* const kActionKeys[] = {
    "run_a_task",
    "learn_zol_scripting_language",
    "list_direct_access_tools",
    "explore_formula_evaluator",
    "get_evaluator_core_logic",
    "get_evaluator_math_functions",
    "get_evaluator_units_and_constants",
    "read_this_first_before_execution",
    "list_user_defined_tool_scripts",
    "execute_a_task_now",
    "golden_rules",
    "get_command_info",
    "find_commands",
    "get_topic_info",
    "get_tool_info",
    "view_sample_scripts",
    "read_this_first",
    "find_by_category",
    "find_by_keyword",
    "list_categories",
    "file_system_example",
    "gui_automation_example",
    "conditional_logic_example",
    "looping_example",
};

const char* const kSampleKeys[] = {"file_system_example", "gui_automation_example", "conditional_logic_example",
                                   "looping_example"};

struct Choice {
    const char* key;
    const char* description;
};

using plain::Lower;
using plain::Trim;

std::wstring W(const std::string& utf8) {
    return W_JSON_Utf8ToWString(utf8);
}

std::string U(const std::wstring& wide) {
    return W_JSON_WStringToUtf8(wide);
}

std::string StringAt(int32_t doc, const char* path) {
    return U(W_JSON_GetStringByPath(doc, W(path)));
}

int32_t OptionsDoc(std::initializer_list<Choice> choices) {
    const int32_t doc = W_JSON_ParseString(L"{}");
    if (doc <= 0)
        return 0;
    for (const Choice& c : choices)
        W_JSON_SetStringByPath(doc, W(c.key), W(c.description));
    return doc;
}

// The reply with the given options; a failed options document leaves "options" out.
int32_t ReplyWith(const std::string& status,
                  const std::string& content,
                  const std::string& guidance,
                  std::initializer_list<Choice> choices) {
    const JsonDoc options(OptionsDoc(choices));
    return INT_AssistantBuildReply(status, content, guidance, options.get());
}

// A reply whose "options" is a JSON array of the names.
int32_t ReplyWithNames(const std::string& status,
                       const std::string& content,
                       const std::string& guidance,
                       const std::vector<std::string>& names,
                       const char* failure) {
    const JsonDoc arr(W_JSON_ParseString(L"[]"));
    if (!arr)
        return UTL_BuildClientResponseUtf8("FAILED", failure);
    for (const std::string& n : names)
        W_JSON_ArrayAppendString(arr.get(), L"", W(n));
    return INT_AssistantBuildReply(status, content, guidance, arr.get());
}

bool IsCommand(const KbEntry* e) {
    return U(plain::UpperUnicode(W(INT_KbTextUtf8(e->typeId)))) == "COMMAND";
}

int32_t InvalidActionReply(const std::string& action) {
    std::vector<std::string> actions;
    INT_GetAssistantActions(actions);
    const std::string hint = UTL_BuildDidYouMeanHint(action, actions);
    return ReplyWith("ERROR", "Invalid 'action' parameter provided: '" + action + "'." + hint,
                     "Please choose a valid action from the options.",
                     {{"learn_zol_scripting_language", "Return to the main learning menu"}});
}

// Puts the auto-correction note in front of the reply's text.
void AddCorrectionNote(int32_t reply, const std::string& action, const std::string& input) {
    const std::string type = StringAt(reply, "content[0].type");
    std::wstring path;
    if (type == "text")
        path = L"content[0].text";
    else if (type == "json")
        path = L"content[0].json.content";
    else
        return;
    const std::wstring text = W_JSON_GetStringByPath(reply, path);
    if (text.empty())
        return;
    W_JSON_SetStringByPath(
        reply, path,
        W("NOTE: Assuming action '" + action + "' was intended for your input '" + input + "'.\r\n\r\n") + text);
}

}  // namespace

const std::vector<ToolParamSpec>& INT_AssistantParams() {
    static const std::vector<ToolParamSpec> kParams = {
        {L"action", L"string", 0,
         L"The help action to perform. Omit it (and help_topic) to see the main menu. Examples: "
         L"\"list_user_defined_tool_scripts\", \"get_command_info\", \"get_tool_info\"."},
        {L"help_topic", L"string", 0, L"Alias of action."},
        {L"tool_name", L"string", 0,
         L"A tool to get detailed help for, with action \"get_tool_info\" (implied when no action is given)."},
        {L"command", L"string", 0,
         L"A ZOL command to describe, with action \"get_command_info\" (implied when no action is given)."},
        {L"topic", L"string", 0,
         L"A knowledge-base topic to show, with action \"get_topic_info\" (implied when no action is given)."},
        {L"category", L"string", 0, L"The command category for action \"find_by_category\"."},
        {L"keyword", L"string", 0, L"The search word for action \"find_by_keyword\"."},
        {L"parameter", L"string", 0, L"The argument of the chosen action, when it is not given under its own name."},
    };
    return kParams;
}

int32_t INT_BuildAssistantToolSchema() {
    const int32_t doc = W_JSON_ParseString(L"{}");
    if (doc <= 0) {
        return 0;
    }
    W_JSON_SetStringByPath(doc, L"name", L"zol_server_assistant");
    W_JSON_SetStringByPath(doc, L"title", L"Help and Information Assistant");
    W_JSON_SetStringByPath(doc, L"description", L"Provides HELP and INFORMATION about other tools.");
    for (const wchar_t* schema : kAssistantSchemas) {
        const std::wstring s = schema;
        W_JSON_SetStringByPath(doc, s + L".type", L"object");
        W_JSON_EnsureObjectByPath(doc, s + L".properties");
        for (const ToolParamSpec& p : INT_AssistantParams()) {
            const std::wstring at = s + L".properties." + p.name;
            W_JSON_SetStringByPath(doc, at + L".type", p.type);
            W_JSON_SetStringByPath(doc, at + L".description", p.description);
        }
        W_JSON_EnsureArrayByPath(doc, s + L".required");
    }
    return doc;
}

std::string INT_AssistantReadAction(int32_t doc, const std::string& toolName) {
    // The arguments first, then a "parameters" object inside them, then the request's own members.
    static const std::string kActionPaths[] = {ToolArgs::Path("action"),
                                               ToolArgs::Path("parameters.action"),
                                               ToolArgs::Path("help_topic"),
                                               ToolArgs::Path("parameters.help_topic"),
                                               ToolArgs::Path("helpTopic"),
                                               ToolArgs::Path("parameters.helpTopic"),
                                               "action",
                                               "help_topic",
                                               "helpTopic"};
    std::string action;
    for (const std::string& path : kActionPaths) {
        action = StringAt(doc, path.c_str());
        if (!action.empty())
            break;
    }
    action = Trim(Lower(action));
    if (!action.empty()) {
        if (action == "gettoolinfo" || action == "toolinfo" || action == "tool_info")
            action = "get_tool_info";
        else if (action == "getcommandinfo" || action == "commandinfo" || action == "command_info")
            action = "get_command_info";
        else if (action == "gettopicinfo" || action == "topicinfo" || action == "topic_info")
            action = "get_topic_info";
        else if (action == "list_user_scripts" || action == "list_user_tools" || action == "list_user_defined_tools")
            action = "list_user_defined_tool_scripts";
        return action;
    }
    auto anyOf = [doc](std::initializer_list<std::string> paths) {
        for (const std::string& path : paths) {
            if (!Trim(StringAt(doc, path.c_str())).empty())
                return true;
        }
        return false;
    };
    if (anyOf({ToolArgs::Path("tool_name"), ToolArgs::Path("parameters.tool_name"), "tool_name"}))
        return "get_tool_info";
    if (anyOf({ToolArgs::Path("command"), ToolArgs::Path("command_name"), "command"}))
        return "get_command_info";
    if (anyOf({ToolArgs::Path("topic"), ToolArgs::Path("topic_name"), "topic"}))
        return "get_topic_info";
    if (toolName == "get_zol_command_info" || toolName == "get_command_info")
        return "get_command_info";
    if (toolName == "get_zol_topic_info" || toolName == "get_topic_info" || toolName == "get_zol_recipe" ||
        toolName == "run_script")
        return "get_topic_info";
    if (toolName == "list_zol_categories" || toolName == "list_categories")
        return "list_categories";
    if (toolName == "find_zol_commands_by_category" || toolName == "find_by_category")
        return "find_by_category";
    if (toolName == "find_zol_commands_by_keyword" || toolName == "find_by_keyword")
        return "find_by_keyword";
    if (toolName == "get_zol_path")
        return "get_zol_path_action";
    return std::string();
}

void INT_GetAssistantActions(std::vector<std::string>& list) {
    list.clear();
    const int32_t n = MCP_ToolCount();
    for (int32_t i = 1; i <= n; ++i) {
        const std::string name = g_mcp_AllTools[i].nameId != 0 ? MCP_ToolNameUtf8(i) : std::string();
        if (!name.empty())
            list.push_back(name);
    }
    for (const char* key : kActionKeys)
        list.push_back(key);
}

int32_t INT_HandleAssistantCall(int32_t doc, const std::string& toolName) {
    const std::string input = INT_AssistantReadAction(doc, toolName);
    std::vector<std::string> actions;
    INT_GetAssistantActions(actions);
    bool known = input == "get_examples" || input == "get_zol_path_action";
    for (const std::string& a : actions) {
        if (known)
            break;
        known = a == input;
    }
    std::string action = input;
    bool corrected = false;
    if (!known && !input.empty()) {
        action = UTL_FindClosestMatch(input, actions);
        corrected = !action.empty();
    }
    if (action.empty() && (toolName == kAssistantTool || toolName == "list_tools"))
        return INT_AssistantMainMenu();
    const std::string argument = INT_AssistantReadArgument(doc, action);
    const int32_t reply = INT_AssistantDispatchAction(action, argument);
    if (corrected && reply > 0)
        AddCorrectionNote(reply, action, input);
    return reply;
}

int32_t INT_AssistantDispatchAction(const std::string& action, const std::string& argument) {
    if (action == "run_a_task")
        return INT_AssistantRunTaskMenu();
    if (action == "learn_zol_scripting_language")
        return INT_AssistantLearnMenu();
    if (action == "list_direct_access_tools")
        return INT_AssistantDirectToolsNotice();
    if (action == "read_this_first_before_execution")
        return INT_AssistantExecutionToolsMenu();
    if (action == "list_user_defined_tool_scripts")
        return INT_AssistantListUserScripts();
    if (action == "read_this_first")
        return INT_AssistantReadThisFirst("read_this_first");
    if (action == "golden_rules")
        return INT_AssistantGoldenRules();
    if (action == "view_sample_scripts" || action == "get_examples")
        return INT_AssistantSamplesMenu();
    if (action == "find_commands")
        return INT_AssistantFindCommandsMenu();
    if (action == "list_categories")
        return INT_AssistantListCategories();
    if (action == "get_command_info")
        return INT_AssistantCommandInfo(argument);
    if (action == "get_topic_info")
        return INT_AssistantTopicInfo(argument);
    if (action == "get_tool_info")
        return INT_AssistantToolInfo(argument);
    if (action == "find_by_category")
        return INT_AssistantFindByCategory(argument);
    if (action == "find_by_keyword")
        return INT_AssistantFindByKeyword(argument);
    for (const char* key : kSampleKeys) {
        if (action == key)
            return INT_AssistantSampleScript(action);
    }
    if (action == "get_zol_path_action")
        return INT_AssistantConfigPath();
    if (action == "explore_formula_evaluator")
        return INT_AssistantEvaluatorMenu();
    if (action == "get_evaluator_core_logic")
        return INT_AssistantTopicInfo("EVALUATOR_CORE_LOGIC");
    if (action == "get_evaluator_math_functions")
        return INT_AssistantTopicInfo("EVALUATOR_MATH_FUNCTIONS");
    if (action == "get_evaluator_units_and_constants")
        return INT_AssistantTopicInfo("EVALUATOR_UNITS_CONSTANTS");
    return InvalidActionReply(action);
}

int32_t INT_AssistantMainMenu() {
    const JsonDoc options(OptionsDoc(
        {{"run_a_task", "Execute a task using a predefined or user-defined Tool Script."},
         {"learn_zol_scripting_language", "Learn the low-level ZOL commands to write your own automation scripts."}}));
    if (!options)
        return 0;
    return INT_AssistantBuildReply(
        "CHOICE_REQUIRED", "Welcome. I can help you run tasks or learn the ZOL language.",
        "Please choose a category by calling me again with the 'action' parameter set to your choice. Example: "
        "\"arguments\":{\"action\":\"run_a_task\"}",
        options.get());
}

std::string INT_GetConfigFolderEscaped() {
    return U(W_JSON_EscapeString(MCP_GetConfigFolder(), false));
}

int32_t INT_AssistantConfigPath() {
    return UTL_BuildClientResponseUtf8("COMPLETED", "Server configuration path: " + INT_GetConfigFolderEscaped());
}

int32_t INT_AssistantListUserScripts() {
    const JsonDoc options(W_JSON_ParseString(L"{\"user_defined_scripts\":[]}"));
    if (!options) {
        return UTL_BuildClientResponseUtf8(
            "FAILED", "Error: Could not build the user script list due to an internal memory error.");
    }
    for (int32_t i = 1; i <= INT_UserRecipeCount(); ++i) {
        const UserRecipe& r = g_UserRecipes[i];
        const std::string record = "{\"name\":" + UTL_JsonQuote(INT_RecipeText(r.nameId)) +
                                   ",\"description\":" + UTL_JsonQuote(INT_RecipeText(r.descriptionId)) + "}";
        W_JSON_ArrayAppendRaw(options.get(), L"user_defined_scripts", W(record));
    }
    return INT_AssistantBuildReply(
        "INFORMATION", "The following user-defined tool scripts (recipes) are available:",
        "To run one of these, use the 'task_run' tool and provide the script's name in the 'task_name' parameter.",
        options.get());
}

int32_t INT_AssistantReadThisFirst(const std::string& key) {
    if (key == "read_this_first")
        return INT_AssistantTutorial();
    return INT_AssistantTopicInfo(key);
}

int32_t INT_AssistantTopicInfo(const std::string& topic) {
    std::string message;
    if (topic.empty()) {
        message = "Error: No topic name was provided.";
    } else {
        const int32_t pos = UTL_FindKnowledgeBaseEntry(U(plain::UpperUnicode(W(Trim(topic)))));
        if (pos > 0) {
            const KbEntry* e = INT_KbEntryAt(pos);
            message =
                "Topic: " + INT_KbTextUtf8(e->nameId) + "\r\nDescription: " + INT_KbTextUtf8(e->descriptionId) + "\r\n";
            if (e->bodyId > 0)
                message += "\r\n" + plain::ReplaceAll(INT_KbTextUtf8(e->bodyId), "\\n", "\r\n");
        } else {
            std::vector<std::string> topics;
            INT_KbListTopicNames(topics);
            message = "Information not found for topic '" + topic + "'." + UTL_BuildDidYouMeanHint(topic, topics);
        }
    }
    return ReplyWith("INFORMATION", message, "You can now explore other topics or choose a new action.",
                     {{"learn_zol_scripting_language", "Return to the main learning menu."},
                      {"view_sample_scripts", "See complete, working examples of scripts."}});
}

int32_t INT_AssistantCommandInfo(const std::string& command) {
    std::string message;
    if (command.empty()) {
        message = "Error: No command name was provided.";
    } else {
        const std::string key = U(plain::UpperUnicode(W(Trim(command))));
        std::string alternative = key;
        if (!key.empty() && key.back() == '.') {
            while (!alternative.empty() && alternative.back() == '.')
                alternative.pop_back();
        } else {
            alternative += ".";
        }
        int32_t pos = UTL_FindKnowledgeBaseEntry(key);
        if (pos == 0)
            pos = UTL_FindKnowledgeBaseEntry(alternative);
        if (pos > 0) {
            const KbEntry* e = INT_KbEntryAt(pos);
            message = "Name: " + INT_KbTextUtf8(e->nameId) + "\r\n";
            if (e->syntaxId > 0)
                message += "Syntax: " + INT_KbTextUtf8(e->syntaxId) + "\r\n";
            message += "Description: " + INT_KbTextUtf8(e->descriptionId) + "\r\n";
            if (e->categoryId > 0)
                message += "Category: " + INT_KbTextUtf8(e->categoryId) + "\r\n";
            if (e->keywordsId > 0)
                message += "Keywords: " + INT_KbTextUtf8(e->keywordsId) + "\r\n";
            if (e->relatedId > 0)
                message += "Related: " + INT_KbTextUtf8(e->relatedId) + "\r\n";
            // The help blocks come in the ANSI code page.
            message += U(W_JSON_AcpToWString(UTL_FormatParametersHelp(e->params)));
            message += U(W_JSON_AcpToWString(UTL_FormatReturnsHelp(e->returns)));
        } else {
            std::vector<std::string> commands;
            INT_KbListCommandNames(commands);
            message =
                "Information not found for command '" + command + "'." + UTL_BuildDidYouMeanHint(command, commands);
        }
    }
    return ReplyWith("INFORMATION", message, "You can now query another command or choose a new action.",
                     {{"find_commands", "Find another command."},
                      {"view_sample_scripts", "See complete, working examples of scripts."}});
}

int32_t INT_AssistantListCategories() {
    std::map<std::wstring, int32_t> categories;  // each text once, in ascending order
    for (int32_t i = 1; i <= INT_KbEntryCount(); ++i) {
        const int32_t id = INT_KbEntryAt(i)->categoryId;
        if (id > 0)
            categories.emplace(INT_KbText(id), 0);
    }
    std::vector<std::string> names;
    for (const auto& c : categories)
        names.push_back(U(c.first));
    return ReplyWithNames("COMPLETED", "Here are the available ZOL command categories:",
                          "You can now use the 'find_by_category' action with one of these category names.", names,
                          "Error: Could not build the category list due to an internal memory error.");
}

int32_t INT_AssistantFindByCategory(const std::string& category) {
    const std::string wanted = U(plain::UpperUnicode(W(Trim(category))));
    if (wanted.empty())
        return UTL_BuildClientResponseUtf8("FAILED", "Error: Missing category parameter.");
    std::vector<std::string> names;
    for (int32_t i = 1; i <= INT_KbEntryCount(); ++i) {
        const KbEntry* e = INT_KbEntryAt(i);
        if (IsCommand(e) && U(plain::UpperUnicode(W(Trim(INT_KbTextUtf8(e->categoryId))))) == wanted)
            names.push_back(INT_KbTextUtf8(e->nameId));
    }
    if (names.empty()) {
        std::vector<std::string> categories;
        INT_KbListCategories(categories);
        return INT_AssistantBuildReply(
            "COMPLETED",
            "No commands found in category '" + category + "'." + UTL_BuildDidYouMeanHint(category, categories),
            "You can try listing all categories with the 'list_categories' action.", 0);
    }
    return ReplyWithNames("COMPLETED", "The following commands were found in category '" + category + "':",
                          "You can now get detailed help for any of these commands using the 'get_command_info' "
                          "action.",
                          names, "Error: Could not build the command list due to an internal memory error.");
}

int32_t INT_AssistantFindByKeyword(const std::string& keyword) {
    const std::string wanted = U(plain::UpperUnicode(W(Trim(keyword))));
    if (wanted.empty())
        return UTL_BuildClientResponseUtf8("FAILED", "Error: Missing keyword parameter.");
    std::vector<std::string> names;
    for (int32_t i = 1; i <= INT_KbEntryCount(); ++i) {
        const KbEntry* e = INT_KbEntryAt(i);
        if (IsCommand(e) && e->keywordsId > 0 &&
            U(plain::UpperUnicode(W(INT_KbTextUtf8(e->keywordsId)))).find(wanted) != std::string::npos)
            names.push_back(INT_KbTextUtf8(e->nameId));
    }
    if (names.empty()) {
        return INT_AssistantBuildReply("COMPLETED", "No commands found for keyword '" + keyword + "'.",
                                       "You can try finding commands by category instead.", 0);
    }
    return ReplyWithNames("COMPLETED", "The following commands were found matching keyword '" + keyword + "':",
                          "You can now get detailed help for any of these commands using the 'get_command_info' "
                          "action.",
                          names, "Error: Could not build the command list due to an internal memory error.");
}

int32_t INT_AssistantGoldenRules() {
    return ReplyWith("INFORMATION", INT_GetGoldenRulesText(),
                     "You can now explore other topics or choose a new action.",
                     {{"learn_zol_scripting_language", "Return to the main learning menu."},
                      {"view_sample_scripts", "See complete, working examples of scripts. (Recommended Next Step)"}});
}

namespace {

// The sample a key names, and its script text ("" when it names none or the text cannot be loaded).
struct SampleChoice {
    std::string requested;
    std::string key;
    std::string title = "Unknown Sample";
    std::string description = "The requested sample script could not be found.";
    std::string script;
};

SampleChoice FindSample(const std::string& key) {
    struct Sample {
        std::vector<const char*> words;
        const char* key;
        const char* title;
        const char* description;
    };
    static const Sample kSamples[] = {
        {{"file_system_example", "filesys", "filesystem", "file_system"},
         "file_system_example",
         "File System Example",
         "Demonstrates basic file operations: create/write a file and read it back to verify success."},
        {{"gui_automation_example", "gui", "gui_automation"},
         "gui_automation_example",
         "GUI Automation Example",
         "Demonstrates safe Notepad automation: launch, focus, type text, and close reliably using PID."},
        {{"conditional_logic_example", "conditional", "conditional_logic"},
         "conditional_logic_example",
         "Conditional Logic Example",
         "Demonstrates directory/file existence checks and branching logic based on the result."},
        {{"looping_example", "loop", "looping"},
         "looping_example",
         "Looping Example",
         "Demonstrates repeating an action a specific number of times (FOR...NEX)."},
    };
    SampleChoice c;
    c.requested = Trim(key);
    const std::string lowered = Lower(c.requested);
    for (const Sample& s : kSamples) {
        for (const char* word : s.words) {
            if (c.key.empty() && lowered == word) {
                c.key = s.key;
                c.title = s.title;
                c.description = s.description;
            }
        }
    }
    if (!c.key.empty()) {
        c.script = INT_GetSampleScript(c.key);
        if (c.script.empty()) {
            c.title = "Sample Script Missing";
            c.description = "A sample key was recognized, but no script text could be loaded.";
        }
    }
    return c;
}

// The sample's names and its script as an array of lines, or the list of samples when there is no script.
void FillSampleContent(int32_t content, const SampleChoice& c) {
    W_JSON_SetStringByPath(content, L"requested_key", W(c.requested));
    W_JSON_SetStringByPath(content, L"sample_key", W(c.key));
    W_JSON_SetStringByPath(content, L"title", W(c.title));
    W_JSON_SetStringByPath(content, L"description", W(c.description));
    if (c.script.empty()) {
        W_JSON_SetRawJsonByPath(content, L"available_samples",
                                L"[\"file_system_example\",\"gui_automation_example\",\"conditional_logic_example\","
                                L"\"looping_example\"]");
        return;
    }
    const bool lfOnly = c.script.find("\r\n") == std::string::npos && c.script.find('\n') != std::string::npos;
    const JsonDoc lines(W_JSON_ArrayFromDelimitedText(W(c.script), lfOnly ? L"\n" : L"\r\n"));
    if (!lines) {
        W_JSON_SetStringByPath(content, L"note", L"Script loaded, but could not be split into lines.");
        return;
    }
    W_JSON_SetRawJsonByPath(content, L"script_code", W_JSON_ToString(lines.get(), 0, 0));
    W_JSON_SetStringByPath(content, L"line_delimiter", L"\\r\\n");
    W_JSON_SetStringByPath(content, L"note", L"Join script_code lines with CRLF to reconstruct the script text.");
}

}  // namespace

int32_t INT_AssistantSampleScript(const std::string& key) {
    const SampleChoice sample = FindSample(key);
    const JsonDoc content(W_JSON_ParseString(L"{}"));
    if (!content)
        return UTL_BuildClientResponseUtf8("FAILED", "Error: Could not create content document for sample script.");
    FillSampleContent(content.get(), sample);
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc)
        return UTL_BuildClientResponseUtf8("FAILED", "Error: Could not create response document for sample script.");
    W_JSON_SetStringByPath(doc.get(), L"status", sample.script.empty() ? L"FAILED" : L"COMPLETED");
    W_JSON_SetStringByPath(doc.get(), L"kind", L"sample_script");
    W_JSON_SetStringByPath(
        doc.get(), L"guidance",
        sample.script.empty()
            ? L"Unknown sample key. Use 'available_samples' to pick a valid one, then call this action again.\r\n"
              L"Tip: You can also use zol_server_assistant action/help_topic='find_by_keyword' with keyword='sample'."
            : L"Next step: Execute the sample by calling the task runner tool with the 'script_code' array.\r\n"
              L"If your client only supports text, copy 'content.script_code' and pass it as-is.\r\n"
              L"If you want more help, call zol_server_assistant with action/help_topic='get_tool_info' and "
              L"tool_name='task_execute'.");
    W_JSON_SetRawJsonByPath(doc.get(), L"content", W_JSON_ToString(content.get(), 0, 0));
    const JsonDoc options(
        OptionsDoc({{"list_user_defined_tool_scripts", "List pre-built user scripts (recipes) you can run by name."},
                    {"find_commands", "Browse the full command library to build your own scripts."},
                    {"list_direct_access_tools", "List tools that can be called directly (top-level tools)."},
                    {"get_tool_info", "Get detailed help for a tool (requires tool_name)."},
                    {"get_command_info", "Get detailed help for a command (requires command)."},
                    {"get_topic_info", "Get detailed help for a topic (requires topic)."},
                    {"find_by_keyword", "Search tools/commands/topics by keyword (requires keyword)."},
                    {"find_by_category", "Browse by category (requires category)."}}));
    if (options)
        W_JSON_SetRawJsonByPath(doc.get(), L"options", W_JSON_ToString(options.get(), 0, 0));
    return DEBUG_UTL_BuildClientResponse("COMPLETED", W_JSON_ToString(doc.get(), 1, 2));
}

int32_t INT_AssistantToolInfo(const std::string& toolName) {
    const std::string message = toolName.empty() ? std::string("Error: No tool_name was provided.")
                                                 : INT_BuildToolHelpCard(Lower(Trim(toolName)));
    return ReplyWith("INFORMATION", message, "You can now use this tool or explore other options.",
                     {{"run_a_task", "Go to the main menu for running tasks."},
                      {"golden_rules", "Return to the main learning guide."}});
}

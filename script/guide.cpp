#include "core/plain_text.h"
#include "script/guide.h"

#include <windows.h>

#include <array>
#include <map>

#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "script/jobs.h"
#include "script/knowledge_base.h"
#include "tools/registry/tool_args.h"

namespace {

struct Choice {
    const char* key;
    const char* description;
};

using plain::Lower;
using plain::Trim;

std::wstring W(const std::string& utf8) {
    return W_JSON_Utf8ToWString(utf8);
}

std::string StringAt(int32_t doc, const std::string& path) {
    return W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, W(path)));
}

std::string ValueAt(int32_t doc, const std::string& path) {
    return W_JSON_WStringToUtf8(W_JSON_GetValueAsString(doc, W(path)));
}

struct ActionWords {
    const char* action;
    std::vector<const char*> words;
    std::vector<std::string> anyValuePaths;
};

const ActionWords kActionWords[] = {
    {"get_tool_info",
     {"tool_name", "toolName", "tool", "name"},
     {ToolArgs::Path("tool_name"), ToolArgs::Path("toolName"), "tool_name", "toolName"}},
    {"get_command_info", {"command", "command_name", "commandName", "name"}, {ToolArgs::Path("command"), "command"}},
    {"get_topic_info", {"topic", "topic_name", "topicName", "name"}, {ToolArgs::Path("topic"), "topic"}},
    {"find_by_category", {"category", "category_name", "categoryName"}, {ToolArgs::Path("category"), "category"}},
    {"find_by_keyword", {"keyword", "keywords", "query", "search"}, {ToolArgs::Path("keyword"), "keyword"}},
};

// The places a word may stand, in lookup order: the arguments, a "parameters" object inside them, then the
// request's own member and its "parameters" object.
std::array<std::string, 4> WordPaths(const std::string& word) {
    return {ToolArgs::Path(word), ToolArgs::Path("parameters." + word), word, "parameters." + word};
}

bool IsKnownFamily(const std::string& prefix) {
    std::string upper = prefix;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    static const char* const kFamilies[] = {"DATATOOLS", "TEXTTOOLS", "MATHTOOLS",  "TASKTOOLS",
                                            "FILETOOLS", "USERTOOLS", "SYSTEMTOOLS"};
    for (const char* family : kFamilies) {
        if (upper == family)
            return true;
    }
    return false;
}

// The registry's "Family::Tool" form of a name a client wrote as Family_Tool, Family/Tool or Family:Tool.
std::string ToRegistryToolName(std::string s) {
    s = plain::ReplaceAll(s, " ", "");
    s = plain::ReplaceAll(s, "/", "_");
    if (s.find(':') != std::string::npos) {
        s = plain::ReplaceAll(s, "::", "__DBLCOLON__");
        s = plain::ReplaceAll(s, ":", "_");
        s = plain::ReplaceAll(s, "__DBLCOLON__", "::");
    }
    // Only a known family prefix makes "_" a separator: names such as task_run or zol_server_assistant are whole
    // tool names and must reach the help cards as written.
    if (s.find("::") == std::string::npos && s.find('_') != std::string::npos &&
        IsKnownFamily(s.substr(0, s.find('_'))))
        s = plain::ReplaceAll(s, "_", "::");
    while (s.find("::::") != std::string::npos)
        s = plain::ReplaceAll(s, "::::", "::");
    return Trim(s);
}

int32_t MenuReply(const char* status,
                  const char* content,
                  const char* guidance,
                  std::initializer_list<Choice> choices) {
    const JsonDoc options(W_JSON_ParseString(L"{}"));
    if (!options)
        return 0;
    for (const Choice& c : choices)
        W_JSON_SetStringByPath(options.get(), W(c.key), W(c.description));
    return INT_AssistantBuildReply(status, content, guidance, options.get());
}

void ListEntriesOfType(const wchar_t* type, std::vector<std::string>& list) {
    list.clear();
    const int32_t n = INT_KbEntryCount();
    for (int32_t i = 1; i <= n; ++i) {
        if (plain::UpperUnicode(INT_KbText(INT_KbEntryAt(i)->typeId)) == type)
            list.push_back(INT_KbTextUtf8(INT_KbEntryAt(i)->nameId));
    }
}

const char* const kGoldenRulesLines[] = {
    "Welcome to the ZOL Server. This guide explains the core concepts and fundamental rules for automation. "
    "Understanding these principles is essential for success.",
    "",
    "--- API Structure: How to Call a Tool ---",
    "Every tool call must follow exactly this JSON structure. Never put \"method\" or \"params\" inside "
    "\"arguments\".",
    "```json",
    "{",
    "  \"tool_name\": \"NAME_OF_THE_TOOL_TO_USE\",",
    "  \"arguments\": {",
    "    \"parameter_1_name\": \"value_1\"",
    "  }",
    "}",
    "```",
    "",
    "--- Section 1: How to Execute Tasks ---",
    "*Critical Distinction*",
    "- `zol_server_assistant` only gives information: it lists commands, shows samples and gives help.",
    "- `task_execute` only runs script code. It has no `action` parameter.",
    "- Never call `zol_server_assistant` with the action \"task_execute\".",
    "",
    "**The Primary Execution Tool: `task_execute`**",
    "The `script_code` parameter is required. It is an array of strings, one string for each line of the script.",
    "",
    "**Correct Usage Example (A Calculation Script):**",
    "```json",
    "{",
    "  \"tool_name\": \"task_execute\",",
    "  \"arguments\": {",
    "    \"wait_for_result\": true,",
    "    \"script_code\": [",
    "      \"' Define two numbers\",",
    "      \"VAR.$$NUM=15\",",
    "      \"VAR.$$VAL=27\",",
    "      \"' Calculate the sum and store it in $$RES\",",
    "      \"CAL.$$RES=($$NUM+$$VAL)\",",
    "      \"' Return the final result\",",
    "      \"MCP.ReturnResult|$$RES\"",
    "    ]",
    "  }",
    "}",
    "```",
    "",
    "**How Scripts Return Data to You:**",
    "A script sends its value back with the `MCP.ReturnResult` command. It should be the last command of the "
    "script's logic.",
    "",
    "**Execution Modes: Synchronous vs. Asynchronous (`wait_for_result`)**",
    "Both `task_execute` and `task_run` take the boolean parameter `wait_for_result`.",
    "- `true`: the server runs the script, waits for it and returns the script's result in the response. Prefer "
    "this for quick, non-interactive work such as calculations, file input and output, and string handling.",
    "- `false` or omitted: the server returns a `job_id` at once. Poll `task_check_result` with that `job_id`. "
    "This is needed for long-running scripts, scripts with `PAU.` commands, and GUI automation, to avoid client "
    "time-outs.",
    "",
    "--- Section 2: How to Learn and Get Help ---",
    "Use `zol_server_assistant` with these actions:",
    "- 'get_tool_info': help on an executable tool.",
    "- 'view_sample_scripts': script examples.",
    "- 'find_commands': find script commands.",
    "- 'get_command_info': help on one command (such as `CAL.`).",
    "",
    "--- Section 3: The Golden Rules of Scripting ---",
    "**Rule A: Variables (The Most Important Rule)**",
    "A user variable name is always five characters: `$$` followed by exactly three alphanumeric characters.",
    "- Valid: `$$RES`, `$$CNT`, `$$VAL`, `$$TMP`, `$$PTH`",
    "- Invalid: `$$Result` (too long), `$$R` (too short), `$VAR` (one `$` missing)",
    "",
    "**Rule B: The Single Exit Point Pattern (Mandatory)**",
    "A script has exactly one `MCP.ReturnResult`, at its very end. Every branch jumps there with `GTO.`.",
    "```",
    "VAR.$$RES=Success.",
    "IVV.$$CNT=5",
    "  VAR.$$RES=Error: Value was 5.",
    "  GTO.Finish",
    "EIF.",
    ":Finish",
    "MCP.ReturnResult|$$RES",
    "```",
    "",
    "**Rule C: Comments (No Inline Comments)**",
    "A comment starts its own line with a single quote ('). A quote that is not the first character of a line is "
    "no comment: it is part of the command's parameter or of the variable's value.",
    "- *Wrong:* `VAR.$$VAR=10 ' This is an error` leaves `$$VAR` holding \"10 ' This is an error\", so later "
    "commands such as `CAL.` fail.",
    "- *Right:* put the comment on its own line above the command:",
    "```",
    "' This comment is on its own line and is safe.",
    "VAR.$$VAR=10",
};

}  // namespace

std::string INT_AssistantReadArgument(int32_t requestDoc, const std::string& action) {
    const std::string act = Lower(Trim(action));
    const std::array<std::string, 4> generic = WordPaths("parameter");
    std::string found;
    for (const std::string& path : generic) {
        if (found.empty())
            found = StringAt(requestDoc, path);
    }
    for (const std::string& path : generic) {
        if (found.empty())
            found = ValueAt(requestDoc, path);
    }
    if (found.empty()) {
        for (const ActionWords& aw : kActionWords) {
            if (act != aw.action)
                continue;
            for (size_t place = 0; place < 4; ++place) {
                for (const char* word : aw.words) {
                    if (found.empty())
                        found = StringAt(requestDoc, WordPaths(word)[place]);
                }
            }
            for (const std::string& path : aw.anyValuePaths) {
                if (found.empty())
                    found = ValueAt(requestDoc, path);
            }
        }
    }
    found = Trim(found);
    if (act == "get_tool_info" && !found.empty())
        found = ToRegistryToolName(found);
    return found;
}

int32_t INT_AssistantBuildReply(const std::string& status,
                                const std::string& content,
                                const std::string& guidance,
                                int32_t optionsDoc) {
    const ToolPayload reply;
    if (!reply)
        return 0;
    reply.SetText(L"status", W(status));
    reply.SetText(L"content", W(content));
    if (!guidance.empty())
        reply.SetText(L"guidance", W(guidance));
    if (optionsDoc > 0 && W_JSON_Node_GetRootNode(optionsDoc) > 0)
        W_JSON_SetRawJsonByPath(reply.doc(), L"options", W_JSON_ToString(optionsDoc, 0, 0));
    return reply.Respond("", true);
}

int32_t INT_AssistantRunTaskMenu() {
    return MenuReply(
        "CHOICE_REQUIRED",
        "You have chosen to run a task. Before proceeding, you must understand how to call executable tools.",
        "It is mandatory to start with 'read_this_first_before_execution'.",
        {{"read_this_first_before_execution", "Explains how to use the server's built-in tools for running scripts."},
         {"list_user_defined_tool_scripts", "List the available, custom-made scripts (recipes) you can run by name."}});
}

int32_t INT_AssistantLearnMenu() {
    return MenuReply(
        "CHOICE_REQUIRED", "You are in the ZOL Scripting Language library.",
        "Reading the 'golden_rules' and exploring the Formula Evaluator are the best ways to start.",
        {{"read_this_first", "Explains the difference between executable Tools and scriptable ZOL Commands."},
         {"golden_rules", "The most important syntax rules for writing valid ZOL scripts."},
         {"explore_formula_evaluator", "Explore the powerful built-in formula evaluator."},
         {"view_sample_scripts", "See complete, working examples of ZOL scripts for common tasks."},
         {"find_commands", "Find specific ZOL commands by category or keyword."},
         {"get_command_info", "Get detailed help for a specific ZOL command (e.g., 'STW.')."},
         {"get_topic_info", "Get help on a general language concept (e.g., 'ZOL_VARIABLES')."}});
}

int32_t INT_AssistantDirectToolsNotice() {
    return MenuReply(
        "INFORMATION",
        "All tools are now organized into categories for clarity. There are no special direct-access tools.",
        "Please choose an option to return to a main menu.",
        {{"run_a_task", "Return to the main menu for running tasks."},
         {"learn_zol_scripting_language", "Return to the main learning guide."}});
}

int32_t INT_AssistantExecutionToolsMenu() {
    return MenuReply("ACTION_REQUIRED", "The server provides these low-level 'predefined tool scripts' for execution.",
                     "To use one, you must make a new, separate tool call.",
                     {{"task_execute", "Executes raw script code you provide directly."},
                      {"task_run", "Executes a script from a file path or a named user-defined script."},
                      {"task_check_result", "Checks the status of a previously started task."}});
}

int32_t INT_AssistantSamplesMenu() {
    return MenuReply(
        "CHOICE_REQUIRED", "Please choose a category to see a relevant sample script.",
        "These examples demonstrate how to combine multiple commands to accomplish a task.",
        {{"file_system_example", "A script that creates a file, writes to it, and then reads it back."},
         {"gui_automation_example", "A script that launches Notepad, types text, and closes the application."},
         {"conditional_logic_example", "A script that checks if a file exists and performs different actions."},
         {"looping_example", "A script that uses a FOR...NEX loop to display several message boxes."}});
}

int32_t INT_AssistantFindCommandsMenu() {
    return MenuReply("CHOICE_REQUIRED", "How would you like to find ZOL commands?", "",
                     {{"list_categories", "List all available command categories."},
                      {"find_by_category", "Find all commands within a specific category."},
                      {"find_by_keyword", "Search for commands using a keyword."}});
}

int32_t INT_AssistantEvaluatorMenu() {
    return MenuReply(
        "CHOICE_REQUIRED", "The formula evaluator is split into three topics for clarity.",
        "Please choose a topic to learn more.",
        {{"get_evaluator_core_logic", "Learn core arithmetic, logical operators, and formula structure."},
         {"get_evaluator_math_functions", "Reference for all standard math functions (trigonometry, logs, etc.)."},
         {"get_evaluator_units_and_constants", "Reference for all built-in unit conversions and physical constants."}});
}

void INT_KbListCommandNames(std::vector<std::string>& list) {
    ListEntriesOfType(L"COMMAND", list);
}

void INT_KbListTopicNames(std::vector<std::string>& list) {
    ListEntriesOfType(L"TOPIC", list);
}

void INT_KbListCategories(std::vector<std::string>& list) {
    list.clear();
    std::map<std::wstring, int32_t> categories;  // ordered by UTF-16 code units, case-sensitive
    const int32_t n = INT_KbEntryCount();
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t id = INT_KbEntryAt(i)->categoryId;
        if (id > 0)
            categories.emplace(INT_KbText(id), 0);
    }
    for (const auto& c : categories)
        list.push_back(W_JSON_WStringToUtf8(c.first));
}

std::string INT_GetGoldenRulesText() {
    std::string text;
    for (size_t i = 0; i < sizeof(kGoldenRulesLines) / sizeof(kGoldenRulesLines[0]); ++i) {
        if (i > 0)
            text += "\r\n";
        text += kGoldenRulesLines[i];
    }
    return text;
}

std::string INT_AwaitJobResult(int32_t jobId, uint32_t timeoutMs) {
    const uint32_t start = GetTickCount();
    std::string word;
    std::string text;
    for (;;) {
        int32_t state = kJobStateRunning;
        std::string result;
        INT_JobTable_Lock();
        const int32_t pos = INT_JobTable_FindByJobId(jobId);
        ScriptJob job;
        if (pos > 0 && INT_JobTable_Get(pos, job)) {
            state = job.state;
            if (state != kJobStatePending && state != kJobStateRunning && job.resultTextId > 0)
                result = INT_JobResultText(job.resultTextId);
        }
        INT_JobTable_Unlock();
        if (state == kJobStateCompleted || state == kJobStateFailed || state == kJobStateTimedOut) {
            word = state == kJobStateCompleted ? "COMPLETED" : state == kJobStateFailed ? "FAILED" : "TIMED_OUT";
            text = result;
            break;
        }
        if (GetTickCount() - start >= timeoutMs) {
            word = "PENDING";
            text = "Synchronous wait timed out, falling back to async. Use task_check_result with job_id: " +
                   std::to_string(jobId);
            break;
        }
        Sleep(kAwaitJobPollMs);
    }
    const JsonDoc doc(DEBUG_UTL_BuildClientResponse(word, W(text)));
    if (!doc)
        return "{\"status\":\"FAILED\",\"content\":[{\"type\":\"text\",\"text\":\"Internal JSON builder error\"}]}";
    return W_JSON_WStringToUtf8(W_JSON_ToString(doc.get(), 0, 0));
}

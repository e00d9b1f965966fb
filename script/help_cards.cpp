#include "core/plain_text.h"
#include "script/help_cards.h"

#include <vector>

#include "config/text_utils.h"
#include "core/lnvec.h"
#include "script/recipes.h"
#include "tools/registry/registry.h"

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kRule = "---------------------------------";  // 33 hyphens under the TOOL line
constexpr int32_t kMaxRelatedListed = 10;
constexpr int32_t kMaxLeafListed = 15;

using plain::Lower;
using plain::Trim;
using plain::Upper;

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += kCrLf;
        out += lines[i];
    }
    return out;
}

// Text before the first "::" (the whole name when there is none).
std::string CategoryOf(const std::string& name) {
    const size_t at = name.find("::");
    return at == std::string::npos ? std::string() : name.substr(0, at);
}

// Text between the first and the second "::"; the whole name when it holds no "::".
std::string LeafOf(const std::string& name) {
    const size_t at = name.find("::");
    if (at == std::string::npos)
        return name;
    const size_t next = name.find("::", at + 2);
    return name.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
}

struct Registered {
    int32_t index;
    std::string name;
};

std::vector<Registered> RegisteredTools() {
    std::vector<Registered> tools;
    const int32_t n = MCP_ToolCount();
    for (int32_t i = 1; i <= n; ++i) {
        if (g_mcp_AllTools[i].nameId == 0)
            continue;
        tools.push_back({i, MCP_ToolNameUtf8(i)});
    }
    return tools;
}

std::string ExampleValue(const std::string& type) {
    const std::string t = Lower(type);
    if (t == "string")
        return "\"value\"";
    if (t == "integer" || t == "number")
        return "0";
    if (t == "boolean")
        return "true";
    if (t == "array" || t.rfind("array<", 0) == 0)
        return "[]";
    return "\"...\"";
}

const char* const kExampleExecute =
    "{\"tool_name\":\"task_execute\", \"arguments\":{\"wait_for_result\":true, "
    "\"script_code\":[\"VAR.$$RES=OK\",\"HTP.ReturnResult|$$RES\"]}}";
const char* const kExampleRun = "{\"tool_name\":\"task_run\", \"arguments\":{\"task_name\":\"name_of_recipe\"}}";
const char* const kExampleCheck = "{\"tool_name\":\"task_check_result\", \"arguments\":{\"job_id\":123}}";
const char* const kExampleDiff =
    "{\"tool_name\":\"apply_diff_edit\", \"arguments\":{\"target_type\":\"file\", "
    "\"target_name\":\"C:\\\\file.txt\", \"patch_content\":\"--- a/file.txt...\"}}";

std::string FixedCard(const std::string& name) {
    if (name == "task_execute") {
        return Join({"TOOL: task_execute", kRule,
                     "PURPOSE: Executes raw ZOL script code provided directly in the call.", "", "PARAMETERS:",
                     "  - script_code (Required, Array of Strings): Each string in the array is one line of the "
                     "script.",
                     "  - wait_for_result (Optional, Boolean): If true, the call waits for the result. If false "
                     "(default), it returns a job_id immediately.",
                     "  - timeout_ms (Optional, Integer): Maximum execution time in milliseconds (default: 30000).", "",
                     "EXAMPLE (Synchronous Call):", kExampleExecute});
    }
    if (name == "task_run") {
        return Join({"TOOL: task_run", kRule,
                     "PURPOSE: Executes a pre-existing script from a user recipe or a file path on the server.", "",
                     "PARAMETERS:",
                     "  - task_name (Required, String): The name of the user recipe (e.g., 'list_directory') or the "
                     "full path to the .tvs file.",
                     "  - wait_for_result (Optional, Boolean): If true, the call waits for the result. If false "
                     "(default), it returns a job_id.",
                     "  - timeout_ms (Optional, Integer): Maximum execution time in milliseconds (default: 30000).",
                     "  - parameters (Optional, Object): A JSON object of key-value pairs to inject into the script.",
                     "", "EXAMPLE (Asynchronous Call to a recipe):", kExampleRun});
    }
    if (name == "task_check_result") {
        return Join({"TOOL: task_check_result", kRule,
                     "PURPOSE: Checks the status and retrieves the result of a task that was started asynchronously.",
                     "", "PARAMETERS:",
                     "  - job_id (Required, Integer): The job_id returned by a previous async call to 'task_execute' "
                     "or 'task_run'.",
                     "", "RETURNS:",
                     "A JSON object with a 'status' ('RUNNING', 'COMPLETED', 'FAILED', 'TIMED_OUT') and 'content' "
                     "with the result or error.",
                     "", "EXAMPLE:", kExampleCheck});
    }
    if (name == "apply_diff_edit") {
        return Join({"TOOL: apply_diff_edit", kRule,
                     "PURPOSE: Applies a patch in the unified diff format to a target resource (file, memory, or "
                     "clipboard).",
                     "", "PARAMETERS:",
                     "  - target_type (Required, String): The type of resource. Must be 'file', 'memory', or "
                     "'clipboard'.",
                     "  - target_name (Required for 'file' and 'memory', String): The full path for a 'file' target, "
                     "or the key for a 'memory' target.",
                     "  - patch_content (Required, String): The full text of the patch in the unified diff format.", "",
                     "EXAMPLE (Target: File):", kExampleDiff});
    }
    return std::string();
}

std::string RecipeCard(const UserRecipe& r) {
    std::vector<std::string> lines = {"TOOL (User Recipe): UserTools::" + INT_RecipeText(r.toolNameId), kRule,
                                      "TITLE: " + INT_RecipeText(r.nameId),
                                      "DESCRIPTION: " + INT_RecipeText(r.descriptionId), ""};
    if (r.paramCount <= 0) {
        lines.push_back("PARAMETERS: (none)");
    } else {
        lines.push_back("PARAMETERS (in arguments.*):");
        for (int32_t i = 0; i < r.paramCount; ++i) {
            const int32_t pos = r.firstParam + i;
            if (pos < 1 || pos >= static_cast<int32_t>(g_RecipeParams.size()))
                break;
            const RecipeParam& p = g_RecipeParams[pos];
            lines.push_back("  - " + INT_RecipeText(p.nameId) + " (" + INT_RecipeText(p.typeId) +
                            "): " + INT_RecipeText(p.descriptionId));
        }
        lines.push_back("");
        lines.push_back(
            "Injection rule: Each <ParamName> placeholder in the script is replaced with "
            "arguments.ParamName.");
    }
    lines.push_back("");
    lines.push_back("EXAMPLE CALL:");
    lines.push_back("{\"tool_name\":\"UserTools::" + INT_RecipeText(r.toolNameId) + "\",\"arguments\":{...}}");
    lines.push_back("");
    lines.push_back("NEXT STEPS:");
    lines.push_back("  - If you want to inspect/modify the recipe script, open user_recipes.txt on the server.");
    lines.push_back(
        "  - If you want to list all user scripts, call zol_server_assistant with "
        "action/help_topic='list_user_defined_tool_scripts'.");
    return Join(lines);
}

}  // namespace

std::string INT_NormalizeHelpToolName(const std::string& name) {
    std::string s = plain::ReplaceAll(name, " ", "");
    s = plain::ReplaceAll(s, "/", "_");
    if (s.find(':') != std::string::npos) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == ':' && i + 1 < s.size() && s[i + 1] == ':') {
                out += "::";
                ++i;
            } else if (s[i] == ':') {
                out += '_';
            } else {
                out += s[i];
            }
        }
        s = out;
    }
    if (s.find("::") == std::string::npos && s.find('_') != std::string::npos) {
        static const char* const kFamilies[] = {"DATATOOLS", "TEXTTOOLS", "MATHTOOLS",  "TASKTOOLS",
                                                "FILETOOLS", "USERTOOLS", "SYSTEMTOOLS"};
        const std::string head = Upper(s.substr(0, s.find('_')));
        for (const char* family : kFamilies) {
            if (head == family) {
                s = plain::ReplaceAll(s, "_", "::");
                break;
            }
        }
    }
    while (s.find("::::") != std::string::npos)
        s = plain::ReplaceAll(s, "::::", "::");
    return s;
}

std::string INT_BuildToolHelpCard(const std::string& toolName) {
    const std::string fixed = FixedCard(Lower(Trim(toolName)));
    return fixed.empty() ? INT_ResolveToolHelpCard(toolName) : fixed;
}

std::string INT_GetToolHelpNotes(const std::string& toolName) {
    const std::string n = Upper(Trim(toolName));
    if (n == "MATHTOOLS::RESOLVEFORMULA") {
        return Join({"NOTES:", "- Syntax: standard algebraic notation (e.g., (5+3)*2).",
                     "- Domain: ResolveFormula is float64/numeric evaluator.",
                     "- Optional 'ext_datatype': float64 (default), binary, bigint.",
                     "  For binary/bigint domains, use MathTools::BinaryCalc / MathTools::BigIntCalc.",
                     "- Conditionals: IF(condition, thenExpr, elseExpr) and alias IIF(...).",
                     "  IF/IIF are lazy: only the selected branch is evaluated.",
                     "- Logic/Compare: =, <>, !=, <, >, <=, >=, AND, OR, NOT.",
                     "- Variables: pass 'variables' (or 'vars') like x=2,y=5 or {\"x\":2,\"y\":5}.",
                     "- Scalar helpers/constants: AVERAGE, MEAN, MIN/MAX (2 or 3 args), CLAMP, LERP, RAD/RADIANS, "
                     "DEG/DEGREES, PI/E/TAU/PHI/GOLDEN.",
                     "- Aggregates: SUM/PROD/COUNT/AVG/MIN/MAX.",
                     "  Forms: fn(var,start,end,expr) and fn(var,start,end,step,expr).",
                     "  Note: AVG is aggregate-only; use AVERAGE/MEAN for scalar averaging.",
                     "- Safety: aggregate iteration limit 10000; step cannot be zero and must match range direction.",
                     "- Examples: IF(1,42,1/0), CLAMP(15,0,10), LERP(10,20,0.5), SUM(i,1,10,2,i)."});
    }
    if (n == "MATHTOOLS::BINARYCALC") {
        return Join({"NOTES:", "- Binary string operations: AND, OR, XOR, NOT, SHL, SHR, ADD, SUB.",
                     "- Inputs accept raw binary or 0b-prefixed binary.",
                     "- Optional width pads/truncates output deterministically."});
    }
    if (n == "MATHTOOLS::BIGINTCALC") {
        return Join({"NOTES:", "- Arbitrary-precision integer arithmetic as strings.",
                     "- Operations: ADD, SUB, MUL, DIV, MOD, CMP.", "- input_base/output_base support: 2, 10, 16."});
    }
    if (n == "MATHTOOLS::LOOPCALC" || n == "MATHTOOLS::SMARTSEQUENCE") {
        return Join({"NOTES:", "- Designed for iterative/recursive calculations with history placeholders.",
                     "- Use #loop for the counter and #value/#valueA..#valueZ for history references.",
                     "- For single-shot formulas without loop placeholders, prefer MathTools::ResolveFormula."});
    }
    if (n == "MATHTOOLS::OPTIMIZER" || n == "MATHTOOLS::ROOTFINDER") {
        return Join({"NOTES:", "- The 'formula' parameter must use 'x' as the variable to solve for.",
                     "- Example: 'x^2 - 4' or 'sin(x) - 0.5'"});
    }
    if (n == "FILETOOLS::DELETE" || n == "FILETOOLS::REMOVEDIRECTORY")
        return "WARNING: This operation is permanent. Deleted items cannot be recovered from the Recycle Bin.";
    if (n == "FILETOOLS::WRITEFILE")
        return "WARNING: If the target file already exists, it will be completely overwritten without further "
               "confirmation.";
    if (n == "FILETOOLS::APPENDTOFILE")
        return "NOTE: If the file does not exist, it will be created automatically.";
    if (n == "SYSTEMTOOLS::EXECUTECOMMAND" || n == "SYSTEMTOOLS::RUNPOWERSHELL" || n == "SYSTEMTOOLS::RUNBATCHFILE") {
        return Join(
            {"NOTES:", "- Execution is synchronous (blocking) unless the command itself spawns a background process.",
             "- Ensure the command is non-interactive. Prompts waiting for user input will cause a timeout."});
    }
    if (n == "SYSTEMTOOLS::GETENVIRONMENTVARIABLE")
        return "NOTE: Returns an empty string if the variable is not found.";
    if (n == "DATATOOLS::REGEXSEARCH" || n == "DATATOOLS::REGEXREPLACE" || n == "STRINGTOOLS::REGEXSEARCH" ||
        n == "STRINGTOOLS::REGEXREPLACE")
        return "NOTES: Uses standard PCRE (Perl Compatible Regular Expressions) syntax.";
    if (n == "MEMORYTOOLS::STORE" || n == "MEMORYTOOLS::RECALL")
        return "NOTES: Memory keys are case-sensitive and persist for the duration of the server session.";
    if (n.find("USERTOOLS::") != std::string::npos)
        return "NOTE: This is a custom User Recipe loaded from 'user_recipes.txt'.";
    return std::string();
}

std::string INT_BuildRegisteredToolCard(int32_t toolIndex) {
    if (toolIndex < 1 || toolIndex > MCP_ToolCount())
        return std::string();
    const ToolFullDef& def = g_mcp_AllTools[toolIndex];
    const std::string name = MCP_ToolNameUtf8(toolIndex);
    std::vector<std::string> lines = {"TOOL: " + name, kRule, "PURPOSE: " + MCP_ToolTextUtf8(def.descriptionId), "",
                                      "PARAMETERS:"};
    std::vector<const McpParamDef*> params;
    const int32_t count = def.params != 0 ? LnVecCount(def.params) : 0;
    for (int32_t i = 1; i <= count; ++i) {
        const McpParamDef* p = INT_ToolParamAt(LnVecGet(def.params, i));
        if (p)
            params.push_back(p);
    }
    for (const McpParamDef* p : params) {
        lines.push_back("  - " + MCP_ToolTextUtf8(p->nameId) + " (" + (p->required != 0 ? "Required" : "Optional") +
                        ", " + MCP_ToolTextUtf8(p->typeId) + "): " + MCP_ToolTextUtf8(p->descriptionId));
    }
    if (params.empty())
        lines.push_back("  (No parameters required)");
    lines.push_back("");
    lines.push_back("EXAMPLE CALL:");
    lines.push_back("{");
    lines.push_back("  \"tool_name\": \"" + name + "\",");
    lines.push_back("  \"arguments\": {");
    for (size_t i = 0; i < params.size(); ++i) {
        lines.push_back("    \"" + MCP_ToolTextUtf8(params[i]->nameId) + "\": " +
                        ExampleValue(MCP_ToolTextUtf8(params[i]->typeId)) + (i + 1 < params.size() ? "," : ""));
    }
    lines.push_back("  }");
    lines.push_back("}");
    return Join(lines);
}

namespace {

// The card of a registered tool, its notes, how to call it, and the tools of its category.
std::string RegisteredToolCard(const Registered& tool, const std::vector<Registered>& tools) {
    std::string card = INT_BuildRegisteredToolCard(tool.index);
    const std::string notes = INT_GetToolHelpNotes(tool.name);
    if (!notes.empty())
        card += std::string(kCrLf) + kCrLf + notes;
    card += std::string(kCrLf) + kCrLf + "NEXT STEPS:" + kCrLf +
            "  - To call this tool, use the JSON example above (or build your own arguments)." + kCrLf +
            "  - To request this help again, call zol_server_assistant with:" + kCrLf +
            "    {\"tool_name\":\"zol_server_assistant\",\"arguments\":{\"help_topic\":\"get_tool_info\","
            "\"tool_name\":\"" +
            tool.name + "\"}}";
    if (tool.name.find("::") == std::string::npos)
        return card;
    const std::string category = Upper(CategoryOf(tool.name));
    std::vector<std::string> related;
    for (const Registered& other : tools) {
        if (other.index != tool.index && other.name.find("::") != std::string::npos &&
            Upper(CategoryOf(other.name)) == category)
            related.push_back(other.name);
    }
    if (!related.empty()) {
        card += std::string(kCrLf) + kCrLf + "RELATED TOOLS (same category):" + kCrLf;
        for (size_t i = 0; i < related.size() && i < static_cast<size_t>(kMaxRelatedListed); ++i)
            card += "  - " + related[i] + kCrLf;
        if (related.size() > static_cast<size_t>(kMaxRelatedListed))
            card += "  ... (" + std::to_string(related.size() - kMaxRelatedListed) + " more)" + kCrLf;
    }
    return card;
}

// The category tools whose leaf name is `leaf`; none when the query names a category itself.
std::vector<const Registered*> LeafMatches(const std::string& q,
                                           const std::string& leaf,
                                           const std::vector<Registered>& tools) {
    std::vector<const Registered*> matches;
    if (q.find("::") != std::string::npos || leaf.empty())
        return matches;
    for (const Registered& tool : tools) {
        if (tool.name.find("::") != std::string::npos && Upper(LeafOf(tool.name)) == Upper(leaf))
            matches.push_back(&tool);
    }
    return matches;
}

// The card of the one tool a bare leaf name stands for, with a note on the interpretation.
std::string LeafToolCard(const std::string& asked, const Registered& only) {
    std::string card = "INFO: Interpreted leaf tool name '" + asked + "' as '" + only.name + "'." + kCrLf + kCrLf +
                       INT_BuildRegisteredToolCard(only.index);
    const std::string notes = INT_GetToolHelpNotes(only.name);
    if (!notes.empty())
        card += std::string(kCrLf) + kCrLf + notes;
    card += std::string(kCrLf) + kCrLf + "TIP: Use the full name '" + only.name + "' to avoid ambiguity.";
    return card;
}

// The recipe named by the query (a "UserTools::" prefix allowed), or nullptr.
const UserRecipe* FindRecipeTool(const std::string& q) {
    std::string r = q;
    if (q.find("::") != std::string::npos && Upper(CategoryOf(q)) == "USERTOOLS")
        r = LeafOf(q);
    r = Trim(Lower(r));
    for (int32_t i = 1; i <= INT_UserRecipeCount(); ++i) {
        const UserRecipe& recipe = g_UserRecipes[i];
        if (Lower(INT_RecipeText(recipe.toolNameId)) == r || Lower(INT_RecipeText(recipe.nameId)) == r)
            return &recipe;
    }
    return nullptr;
}

// The answer when nothing matched: the closest names, the tools sharing the leaf name, and where to look next.
std::string ToolNotFoundCard(const std::string& asked,
                             const std::string& q,
                             const std::string& leaf,
                             const std::vector<const Registered*>& leafMatches,
                             const std::vector<Registered>& tools) {
    std::vector<std::string> names;
    for (const Registered& tool : tools)
        names.push_back(tool.name);
    std::string card = "Error: Tool '" + asked + "' not found in the registry." + kCrLf;
    const std::string closest = UTL_FindClosestMatch(q, names);
    if (!closest.empty()) {
        card += std::string(kCrLf) + "Closest match:" + kCrLf + "  - " + closest + kCrLf +
                "Try: zol_server_assistant {help_topic/get_tool_info, tool_name=\"" + closest + "\"}" + kCrLf;
    }
    if (leafMatches.size() >= 2) {
        card += std::string(kCrLf) + "Tools with matching leaf name '" + leaf + "':" + kCrLf;
        for (size_t i = 0; i < leafMatches.size() && i < static_cast<size_t>(kMaxLeafListed); ++i)
            card += "  - " + leafMatches[i]->name + kCrLf;
        if (leafMatches.size() > static_cast<size_t>(kMaxLeafListed))
            card += "  ... (" + std::to_string(leafMatches.size() - kMaxLeafListed) + " more)" + kCrLf;
        card += std::string("Tip: Use the full name Category::Tool to avoid ambiguity.") + kCrLf;
    }
    const std::string hint = UTL_BuildDidYouMeanHint(q, names);
    if (!hint.empty())
        card += std::string(kCrLf) + "Suggestions:" + kCrLf + hint;
    if (INT_UserRecipeCount() > 0) {
        card += std::string(kCrLf) +
                "User-defined tools may exist. Try: zol_server_assistant "
                "action/help_topic='list_user_defined_tool_scripts'." +
                kCrLf;
    }
    card += std::string(kCrLf) +
            "Next: Call zol_server_assistant with action/help_topic='list_direct_access_tools' to discover valid "
            "tool names.";
    return card;
}

}  // namespace

std::string INT_ResolveToolHelpCard(const std::string& toolName) {
    const std::string t = Trim(toolName);
    if (t.empty())
        return Join({"Error: Missing tool name.",
                     "Tip: Call zol_server_assistant with action/help_topic='list_direct_access_tools'."});
    const std::string q = INT_NormalizeHelpToolName(Lower(t));
    const std::string qUpper = Upper(q);
    const std::vector<Registered> tools = RegisteredTools();
    for (const Registered& tool : tools) {
        if (Upper(INT_NormalizeHelpToolName(tool.name)) == qUpper)
            return RegisteredToolCard(tool, tools);
    }
    const std::string leaf = LeafOf(q);
    const std::vector<const Registered*> leafMatches = LeafMatches(q, leaf, tools);
    if (leafMatches.size() == 1)
        return LeafToolCard(t, *leafMatches[0]);
    if (INT_UserRecipeCount() > 0) {
        if (const UserRecipe* recipe = FindRecipeTool(q))
            return RecipeCard(*recipe);
    }
    return ToolNotFoundCard(t, q, leaf, leafMatches, tools);
}

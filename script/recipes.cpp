#include "core/plain_text.h"
#include "script/recipes.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "core/base_msg.h"
#include "json/json.h"
#include "server/lifecycle.h"
#include "core/log.h"
#include "tools/registry/tool_args.h"

std::vector<UserRecipe> g_UserRecipes;
std::vector<RecipeParam> g_RecipeParams;
std::vector<std::string> g_RecipeStrings;

namespace {

constexpr int32_t kRecipeListInitial = 100;  // working list room before it grows
constexpr int32_t kRecipeListStep = 50;

std::string Num(int64_t n) {
    return n < 0 ? std::to_string(n) : " " + std::to_string(n);
}

using plain::Upper;

int32_t AddRecipeString(const std::string& text) {
    g_RecipeStrings.push_back(text);
    return static_cast<int32_t>(g_RecipeStrings.size());
}

// The file as UTF-8 text without a leading byte-order mark; false when it cannot be read.
bool ReadRecipeFile(const std::wstring& path, std::string& text) {
    text.clear();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) != 0 && size.QuadPart >= 0 &&
              static_cast<uint64_t>(size.QuadPart) <= kMaxRecipeFileBytes;
    if (ok) {
        text.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        ok = text.empty() ||
             (ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr) && got == text.size());
    }
    CloseHandle(file);
    if (!ok) {
        text.clear();
        return false;
    }
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    return true;
}

std::string RecipeTextOrInvalid(int32_t id, const char* label) {
    if (id < 1 || id > static_cast<int32_t>(g_RecipeStrings.size()))
        return std::string("[") + label + Num(id) + "]";
    return g_RecipeStrings[id - 1];
}

}  // namespace

void INT_ClearUserRecipes() {
    g_UserRecipes.clear();
    g_RecipeParams.clear();
    g_RecipeStrings.clear();
}

void LoadUserRecipes() {
    INT_LoadUserRecipesFrom(MCP_GetConfigFolder());
}

void INT_LoadUserRecipesFrom(const std::wstring& folder) {
    MCP_Log(kLogDebug, std::string("LoadUserRecipes: Starting recipe load process (Global Persistence)."));
    INT_ClearUserRecipes();
    std::vector<UserRecipe> working;
    working.reserve(kRecipeListInitial);
    const std::wstring path = folder + L"user_recipes.txt";
    MCP_Log(kLogDebug, L"LoadUserRecipes: Expected recipe file path = " + path);
    std::string text;
    if (!ReadRecipeFile(path, text)) {
        MCP_Log(kLogWarn, std::string("LoadUserRecipes: Could not read file or file not found -> EXITING early."));
    } else {
        MCP_Log(kLogDebug, "LoadUserRecipes: Successfully read file (" + std::to_string(text.size()) + " bytes).");
        int32_t position = 1;
        int32_t blocks = 0;
        for (;;) {
            const std::string block = INT_NextRecipeBlock(text, position);
            if (block.empty()) {
                MCP_Log(kLogDebug, std::string("LoadUserRecipes: No more <recipe> blocks found, stopping loop."));
                break;
            }
            ++blocks;
            MCP_Log(kLogDebug, "LoadUserRecipes: Parsing block #" + Num(blocks) +
                                   " (Length:" + Num(static_cast<int64_t>(block.size())) + " chars)");
            UserRecipe recipe;
            ParseRecipeBlock(block, recipe);
            MCP_Log(kLogDebug,
                    "LoadUserRecipes: Post-parse block #" + Num(blocks) + " -> idxName=" + Num(recipe.nameId) +
                        ", idxSanitizedName=" + Num(recipe.toolNameId) + ", paramCount=" + Num(recipe.paramCount));
            if (recipe.nameId < 1) {
                MCP_Log(kLogWarn, "LoadUserRecipes: Block #" + Num(blocks) + " REJECTED at idxName gate (idxName=0).");
                continue;
            }
            if (working.size() == working.capacity())
                working.reserve(working.size() + kRecipeListStep);
            working.push_back(recipe);
            MCP_Log(kLogDebug, "LoadUserRecipes: Block #" + Num(blocks) + " ACCEPTED (now" +
                                   Num(static_cast<int64_t>(working.size())) + " total).");
        }
    }
    const int32_t n = static_cast<int32_t>(working.size());
    if (n == 0) {
        MCP_Log(kLogWarn, std::string("LoadUserRecipes: No valid recipes found, g_UserRecipes set to empty."));
    } else {
        MCP_Log(kLogInfo, "LoadUserRecipes: Finalizing GLOBAL array with" + Num(n) + " valid recipes.");
        UTL_RedimPreserve_UserRecipe(g_UserRecipes, n);
        MCP_Log(kLogDebug, "LoadUserRecipes: GLOBAL g_UserRecipes() REDIMmed to 1 TO" + Num(n) + ".");
        for (int32_t i = 1; i <= n; ++i)
            g_UserRecipes[i] = working[i - 1];
        MCP_Log(kLogDebug, std::string("LoadUserRecipes: Copy from temp array to global array complete."));
    }
    if (n == 0) {
        MCP_Log(kLogWarn, std::string("INT_LoadUserRecipesToArray: VERIFICATION - No user recipes were loaded or "
                                      "array setup failed."));
    } else {
        MCP_Log(kLogInfo, "INT_LoadUserRecipesToArray: VERIFICATION - Successfully loaded" + Num(n) + " user recipes.");
        for (int32_t i = 1; i <= n; ++i) {
            MCP_Log(kLogDebug,
                    "INT_LoadUserRecipesToArray: Loaded Recipe #" + Num(i) + " -> Original Name: '" +
                        RecipeTextOrInvalid(g_UserRecipes[i].nameId, "INVALID_IDX_NAME:") + "', SanitizedName: '" +
                        RecipeTextOrInvalid(g_UserRecipes[i].toolNameId, "INVALID_IDX_SANITIZED_NAME:") + "'");
        }
    }
    MCP_Log(kLogDebug, "LoadUserRecipes: Recipe load process completed. Final UBOUND(g_UserRecipes) is" + Num(n) + ".");
}

std::string INT_NextRecipeBlock(const std::string& text, int32_t& position) {
    if (position < 1)
        position = 1;
    const size_t open = text.find("<recipe>", static_cast<size_t>(position) - 1);
    if (open == std::string::npos)
        return std::string();
    const size_t close = text.find("</recipe>", open);
    if (close == std::string::npos)
        return std::string();
    const size_t end = close + 9;
    position = static_cast<int32_t>(end) + 1;
    return text.substr(open, end - open);
}

void ParseRecipeBlock(const std::string& block, UserRecipe& recipe) {
    recipe = UserRecipe{};
    recipe.firstParam = static_cast<int32_t>(g_RecipeParams.empty() ? 1 : g_RecipeParams.size());
    const std::string name = UTL_ExtractTagContent(block, "recipe_name");
    if (name.empty()) {
        MCP_Log(kLogWarn, std::string("  ParseRecipeBlock: <recipe_name> missing or empty."));
    } else {
        recipe.nameId = AddRecipeString(name);
        const std::string tool = UTL_SanitizeIdentifier(name);
        recipe.toolNameId = AddRecipeString(tool);
        MCP_Log(kLogDebug, "  ParseRecipeBlock: Mapped recipe '" + name + "' to tool name '" + tool +
                               "', idxName=" + Num(recipe.nameId) + ", idxSanitizedName=" + Num(recipe.toolNameId));
    }
    const std::string description = UTL_ExtractTagContent(block, "description");
    if (!description.empty()) {
        recipe.descriptionId = AddRecipeString(description);
        MCP_Log(kLogDebug, "  ParseRecipeBlock: Found <description>. idxDescription=" + Num(recipe.descriptionId));
    }
    size_t from = 0;
    for (;;) {
        const size_t open = block.find("<param>", from);
        if (open == std::string::npos)
            break;
        const size_t close = block.find("</param>", open + 7);
        if (close == std::string::npos)
            break;
        const std::string content = block.substr(open + 7, close - open - 7);
        from = close + 8;
        if (plain::Trim(content).empty())
            continue;
        // name, type, description; text after a third comma is ignored
        std::string fields[3];
        size_t start = 0;
        for (int f = 0; f < 3 && start <= content.size(); ++f) {
            const size_t comma = content.find(',', start);
            fields[f] = content.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            start = comma == std::string::npos ? content.size() + 1 : comma + 1;
        }
        RecipeParam param;
        param.nameId = AddRecipeString(plain::Trim(fields[0]));
        param.typeId = AddRecipeString(plain::Trim(fields[1]));
        param.descriptionId = AddRecipeString(fields[2]);
        const int32_t upper = g_RecipeParams.empty() ? 0 : static_cast<int32_t>(g_RecipeParams.size()) - 1;
        UTL_RedimPreserve_RecipeParam(g_RecipeParams, upper + 1);
        g_RecipeParams[upper + 1] = param;
        ++recipe.paramCount;
        MCP_Log(kLogDebug, "  ParseRecipeBlock: Found <param> '" + plain::Trim(fields[0]) +
                               "' (nameIdx=" + Num(param.nameId) + ").");
    }
    recipe.scriptId = AddRecipeString(UTL_ExtractTagContent(block, "script_code"));
    MCP_Log(kLogDebug, "  ParseRecipeBlock: Found <script_code> block. idxScriptCode=" + Num(recipe.scriptId));
    if (recipe.nameId != 0) {
        MCP_Log(kLogDebug, "  ParseRecipeBlock: EXIT ok (idxName=" + Num(recipe.nameId) +
                               ", params=" + Num(recipe.paramCount) + ").");
    } else {
        MCP_Log(kLogWarn, std::string("  ParseRecipeBlock: EXIT with idxName=0 (block will be rejected by loader)."));
    }
}

std::string UTL_ExtractTagContent(const std::string& text, const std::string& tag) {
    if (text.empty() || tag.empty())
        return std::string();
    const std::string upper = Upper(text);
    const std::string open = "<" + Upper(tag) + ">";
    const std::string close = "</" + Upper(tag) + ">";
    const size_t a = upper.find(open);
    if (a == std::string::npos)
        return std::string();
    const size_t start = a + open.size();
    const size_t b = upper.find(close, start);
    if (b == std::string::npos)
        return std::string();
    return plain::TrimBlanksCrLf(text.substr(start, b - start));
}

std::string UTL_SanitizeIdentifier(const std::string& text) {
    std::string s = plain::Trim(text);
    std::string out;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (keep)
            out += c;
        else if (out.empty() || out.back() != '_')
            out += '_';
    }
    const size_t a = out.find_first_not_of('_');
    if (a == std::string::npos)
        return std::string();
    const size_t b = out.find_last_not_of('_');
    return out.substr(a, b - a + 1);
}

namespace {

// The placeholders "<name>" of the recipe's parameters with the request's values, in parameter order (a name
// declared twice keeps its first value). False with `error` when a value holds a line break: a value fills part of
// one script line and must not add lines of the caller's choosing.
bool INT_RecipeValues(const UserRecipe& recipe,
                      int32_t requestDoc,
                      std::vector<std::pair<std::string, std::string>>& values,
                      std::string& error) {
    for (int32_t i = 0; i < recipe.paramCount; ++i) {
        const int32_t pos = recipe.firstParam + i;
        if (pos < 1 || pos >= static_cast<int32_t>(g_RecipeParams.size()))
            break;
        const std::string name = INT_RecipeText(g_RecipeParams[pos].nameId);
        std::string value;
        const std::wstring path = W_JSON_Utf8ToWString(ToolArgs::Path(name));
        if (W_JSON_FindNodeByPath(requestDoc, path) > 0)
            value = W_JSON_WStringToUtf8(W_JSON_GetValueAsString(requestDoc, path));
        if (value.find_first_of("\r\n") != std::string::npos) {
            error = "Error: The value of parameter '" + name + "' must not contain line breaks.";
            return false;
        }
        MCP_Log(kLogDebug, "InjectParameters: Replacing '<" + name + ">' with '" + value + "'");
        values.emplace_back("<" + name + ">", value);
    }
    return true;
}

}  // namespace

bool InjectParameters(const std::string& script,
                      const UserRecipe& recipe,
                      int32_t requestDoc,
                      std::string& filled,
                      std::string& error) {
    filled.clear();
    error.clear();
    const std::string dashes(40, '-');
    BAS_ConsoleDebugPrint(dashes, "");
    MCP_Log(kLogDebug, "InjectParameters: Script BEFORE injection:\r\n" + script);
    BAS_ConsoleDebugPrint(dashes, "");
    std::vector<std::pair<std::string, std::string>> values;
    if (!INT_RecipeValues(recipe, requestDoc, values, error)) {
        MCP_Log(kLogWarn, "InjectParameters: " + error);
        return false;
    }
    // One pass over the script: text put in for a placeholder is never searched again.
    size_t at = 0;
    while (at < script.size()) {
        const size_t open = script.find('<', at);
        if (open == std::string::npos)
            break;
        filled.append(script, at, open - at);
        const auto match = std::find_if(values.begin(), values.end(), [&](const auto& v) {
            return script.compare(open, v.first.size(), v.first) == 0;
        });
        if (match == values.end()) {
            filled += '<';
            at = open + 1;
        } else {
            filled += match->second;
            at = open + match->first.size();
        }
    }
    if (at < script.size())
        filled.append(script, at, std::string::npos);
    MCP_Log(kLogDebug, "InjectParameters: Script AFTER injection:\r\n" + filled);
    return true;
}

int32_t INT_UserRecipeCount() {
    return g_UserRecipes.empty() ? 0 : static_cast<int32_t>(g_UserRecipes.size()) - 1;
}

std::string INT_RecipeText(int32_t id) {
    if (id < 1 || id > static_cast<int32_t>(g_RecipeStrings.size()))
        return std::string();
    return g_RecipeStrings[id - 1];
}

void UTL_RedimPreserve_UserRecipe(std::vector<UserRecipe>& list, int32_t newUpper) {
    if (newUpper < 1) {
        list.clear();
        return;
    }
    list.resize(static_cast<size_t>(newUpper) + 1);
}

void UTL_RedimPreserve_RecipeParam(std::vector<RecipeParam>& list, int32_t newUpper) {
    if (newUpper < 1) {
        list.clear();
        return;
    }
    list.resize(static_cast<size_t>(newUpper) + 1);
}

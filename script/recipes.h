// User recipes: named ZOL scripts with declared parameters, read once at start-up from "user_recipes.txt" in the
// configuration folder and only read afterwards (no lock: loading runs before any listener exists).
//
// File grammar: blocks "<recipe>...</recipe>" (exact lower-case tags) holding "recipe_name" (required),
// "description" and "script_code" elements (tag names in any case) and any number of "<param>name, type,
// description</param>" elements.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kMaxRecipeFileBytes = 16 * 1024 * 1024;  // a larger recipe file is not read

struct UserRecipe {
    int32_t nameId = 0;         // text id in g_RecipeStrings, >= 1 for an accepted recipe
    int32_t toolNameId = 0;     // the name in identifier form
    int32_t descriptionId = 0;  // 0 without a description
    int32_t scriptId = 0;       // set also for an empty script
    int32_t firstParam = 0;     // position in g_RecipeParams (1-based)
    int32_t paramCount = 0;
};

struct RecipeParam {
    int32_t nameId = 0;
    int32_t typeId = 0;
    int32_t descriptionId = 0;
};

extern std::vector<UserRecipe> g_UserRecipes;     // positions 1..N (element 0 unused); empty when none
extern std::vector<RecipeParam> g_RecipeParams;   // positions 1..M (element 0 unused)
extern std::vector<std::string> g_RecipeStrings;  // UTF-8; text id k at element k - 1

// Empties the three tables.
void INT_ClearUserRecipes();
// Reads "user_recipes.txt" from the configuration folder (MCP_GetConfigFolder) into the tables.
void LoadUserRecipes();
// Same, from the given folder (ending in a backslash).
void INT_LoadUserRecipesFrom(const std::wstring& folder);
// Parses one block (tags included) into `recipe`, appending texts and parameters; a nameId of 0 rejects it.
void ParseRecipeBlock(const std::string& block, UserRecipe& recipe);
// The next block at or after the 1-based `position`, tags included, and `position` moved past its "</recipe>";
// "" with `position` unchanged when there is none.
std::string INT_NextRecipeBlock(const std::string& text, int32_t& position);
std::string UTL_ExtractTagContent(const std::string& text, const std::string& tag);
std::string UTL_SanitizeIdentifier(const std::string& text);
// `filled` is the script with every "<name>" of the recipe's parameters replaced by the request's argument <name>
// in text form (empty when absent), in one pass. False with `error` (and nothing filled)
// when a value holds a CR or LF.
bool InjectParameters(const std::string& script,
                      const UserRecipe& recipe,
                      int32_t requestDoc,
                      std::string& filled,
                      std::string& error);

int32_t INT_UserRecipeCount();
std::string INT_RecipeText(int32_t id);  // "" for 0 or an id outside the table

void UTL_RedimPreserve_UserRecipe(std::vector<UserRecipe>& list, int32_t newUpper);
void UTL_RedimPreserve_RecipeParam(std::vector<RecipeParam>& list, int32_t newUpper);

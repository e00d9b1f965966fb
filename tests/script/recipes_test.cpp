#include <gtest/gtest.h>

#include <string>

#include "json/json.h"
#include "script/recipes.h"
#include "tests/support/test_env.h"

namespace {

class RecipesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        W_JSON_Init();
        dir_ = testenv::MakeScratchDir(L"recipes");
        INT_ClearUserRecipes();
    }
    void TearDown() override {
        INT_ClearUserRecipes();
        testenv::RemoveTree(dir_);
    }
    void Load(const std::string& text) {
        ASSERT_TRUE(testenv::WriteBytes(dir_ + L"\\user_recipes.txt", text));
        INT_LoadUserRecipesFrom(dir_ + L"\\");
    }
    const UserRecipe& R(int32_t i) { return g_UserRecipes[i]; }
    std::string ParamText(int32_t recipe, int32_t k, int field) {
        const RecipeParam& p = g_RecipeParams[R(recipe).firstParam + k];
        return INT_RecipeText(field == 0 ? p.nameId : field == 1 ? p.typeId : p.descriptionId);
    }
    std::wstring dir_;
};

TEST_F(RecipesTest, MissingFileLoadsNothing) {
    INT_LoadUserRecipesFrom(dir_ + L"\\");
    EXPECT_EQ(INT_UserRecipeCount(), 0);
    EXPECT_TRUE(g_RecipeStrings.empty());
}

TEST_F(RecipesTest, BlocksFieldsAndParametersFollowTheFileGrammar) {
    Load(
        "\xEF\xBB\xBFignored text <RECIPE><recipe_name>Caps</recipe_name></RECIPE>\r\n"
        "<recipe>\r\n<RECIPE_NAME>  My Recipe-Name! </Recipe_Name>\r\n<description>\r\n\tTabbed \r\n</description>\r\n"
        "<param>city, string, The city name</param><param>x</param><param>   </param><param>a, b, c, d</param>\r\n"
        "<script_code>\r\nVAR.$$CTY=<city>\r\n<param>inner, t, in script</param>\r\n</script_code>\r\n</recipe>\r\n"
        "<recipe><description>no name</description><param>lost, t, d</param></recipe>\r\n"
        "<recipe><recipe_name>Twice</recipe_name><param>p, t, d</param><script_code></script_code></recipe>\r\n"
        "<recipe><recipe_name>Twice</recipe_name><script_code>unclosed</recipe>\r\n"
        "<recipe><recipe_name>Never read</recipe_name>\r\n");
    ASSERT_EQ(INT_UserRecipeCount(), 3);

    EXPECT_EQ(INT_RecipeText(R(1).nameId), "My Recipe-Name!");
    EXPECT_EQ(INT_RecipeText(R(1).toolNameId), "my_recipe_name");
    EXPECT_EQ(INT_RecipeText(R(1).descriptionId), "\tTabbed");
    EXPECT_EQ(INT_RecipeText(R(1).scriptId), "VAR.$$CTY=<city>\r\n<param>inner, t, in script</param>");
    EXPECT_EQ(R(1).firstParam, 1);
    ASSERT_EQ(R(1).paramCount, 4);  // the blank element is skipped; the one inside the script counts
    const char* expected[4][3] = {
        {"city", "string", " The city name"}, {"x", "", ""}, {"a", "b", " c"}, {"inner", "t", " in script"}};
    for (int k = 0; k < 4; ++k) {
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(ParamText(1, k, f), expected[k][f]) << k << "/" << f;
    }

    // The rejected block's parameter took position 5, so the next recipe starts at 6.
    EXPECT_EQ(INT_RecipeText(R(2).nameId), "Twice");
    EXPECT_EQ(R(2).firstParam, 6);
    EXPECT_EQ(R(2).paramCount, 1);
    EXPECT_EQ(R(2).descriptionId, 0);
    EXPECT_GT(R(2).scriptId, 0);
    EXPECT_EQ(INT_RecipeText(R(2).scriptId), "");
    EXPECT_EQ(INT_RecipeText(R(3).nameId), "Twice");
    EXPECT_EQ(INT_RecipeText(R(3).scriptId), "");  // unclosed script element reads as empty
    EXPECT_EQ(R(3).paramCount, 0);
}

TEST_F(RecipesTest, ReloadingEmptiesTheTablesFirst) {
    Load("<recipe><recipe_name>A</recipe_name><param>p, t, d</param></recipe>");
    Load("<recipe><recipe_name>B</recipe_name></recipe>");
    ASSERT_EQ(INT_UserRecipeCount(), 1);
    EXPECT_EQ(INT_RecipeText(R(1).nameId), "B");
    EXPECT_EQ(R(1).firstParam, 1);
    EXPECT_TRUE(g_RecipeParams.empty());
}

TEST(RecipeText, SanitizeAndExtract) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {{"  My Recipe-Name! ", "my_recipe_name"},
                          {"__a__b__", "a_b"},
                          {"Ünïcode Name", "n_code_name"},
                          {"!!!", ""},
                          {"Already_ok_9", "already_ok_9"}};
    for (const Case& c : cases)
        EXPECT_EQ(UTL_SanitizeIdentifier(c.in), c.out) << c.in;

    EXPECT_EQ(UTL_ExtractTagContent("<A>x</a><a>y</a>", "a"), "x");
    EXPECT_EQ(UTL_ExtractTagContent("<a> \r\n\tv\t \n</a>", "A"), "\tv\t");
    EXPECT_EQ(UTL_ExtractTagContent("<a>open", "a"), "");
    EXPECT_EQ(UTL_ExtractTagContent("", "a"), "");
    EXPECT_EQ(UTL_ExtractTagContent("<a>x</a>", ""), "");

    int32_t pos = 1;
    const std::string text = "xx<recipe>1</recipe><recipe>2</recipe><recipe>3";
    EXPECT_EQ(INT_NextRecipeBlock(text, pos), "<recipe>1</recipe>");
    EXPECT_EQ(pos, 21);
    EXPECT_EQ(INT_NextRecipeBlock(text, pos), "<recipe>2</recipe>");
    const int32_t before = pos;
    EXPECT_EQ(INT_NextRecipeBlock(text, pos), "");
    EXPECT_EQ(pos, before);
}

TEST_F(RecipesTest, InjectParametersFillsPlaceholdersFromTheArguments) {
    Load("<recipe><recipe_name>W</recipe_name><param>city, string, c</param><param>n, integer, d</param></recipe>");
    ASSERT_EQ(INT_UserRecipeCount(), 1);
    const std::string script = "A=<city>|B=<city>|C=<City>|N=<n>|<";
    struct Case {
        const wchar_t* request;
        const char* expected;
    };
    const Case cases[] = {
        {L"{\"params\":{\"arguments\":{\"city\":\"Paris\",\"n\":3}}}", "A=Paris|B=Paris|C=<City>|N=3|<"},
        {L"{\"params\":{\"arguments\":{}}}", "A=|B=|C=<City>|N=|<"},
        // A value is put in as it stands: a placeholder inside it is not filled in again.
        {L"{\"params\":{\"arguments\":{\"city\":\"<n>\",\"n\":true}}}", "A=<n>|B=<n>|C=<City>|N=true|<"},
    };
    for (const Case& c : cases) {
        const int32_t doc = W_JSON_ParseString(c.request);
        ASSERT_GT(doc, 0);
        std::string filled;
        std::string error;
        EXPECT_TRUE(InjectParameters(script, R(1), doc, filled, error));
        EXPECT_EQ(filled, c.expected);
        EXPECT_EQ(error, "");
        W_JSON_FreeHandle(doc);
    }
}

TEST_F(RecipesTest, InjectParametersRefusesLineBreaksInValues) {
    Load("<recipe><recipe_name>W</recipe_name><param>path, string, p</param></recipe>");
    ASSERT_EQ(INT_UserRecipeCount(), 1);
    // A line break in a value would add script lines of the caller's choosing.
    for (const wchar_t* request : {L"{\"params\":{\"arguments\":{\"path\":\"x\\r\\nDEL.C:\\\\y\"}}}",
                                   L"{\"params\":{\"arguments\":{\"path\":\"x\\nMBX.y\"}}}",
                                   L"{\"params\":{\"arguments\":{\"path\":\"x\\r\"}}}"}) {
        SCOPED_TRACE(W_JSON_WStringToUtf8(request));
        const int32_t doc = W_JSON_ParseString(request);
        ASSERT_GT(doc, 0);
        std::string filled = "stale";
        std::string error;
        EXPECT_FALSE(InjectParameters("VAR.$$PTH=<path>", R(1), doc, filled, error));
        EXPECT_EQ(filled, "");
        EXPECT_EQ(error, "Error: The value of parameter 'path' must not contain line breaks.");
        W_JSON_FreeHandle(doc);
    }
}

}  // namespace

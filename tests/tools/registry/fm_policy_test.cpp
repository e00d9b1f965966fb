#include <gtest/gtest.h>

#include "config/tool_result.h"
#include "tests/tools/registry/io_fixture.h"
#include "tests/tools/registry/registry_fixture.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/fm_policy.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/tool_confirm.h"
#include "tools/registry/tool_states.h"

namespace {

using regfix::Build;
using regfix::Plain;
using regfix::Str;

int32_t g_ran = 0;
std::string g_name;
std::string g_args;
int32_t FileFamily(int32_t doc) {
    ++g_ran;
    g_name = Str(doc, L"params.name");
    g_args = regfix::Raw(doc, L"params.arguments");
    return DEBUG_UTL_BuildClientResponse("COMPLETED", L"ran");
}

int64_t g_now = 1000;
int64_t FakeClock() {
    return g_now;
}

int32_t SayYes(const std::string&, const std::string&, int32_t) {
    return kToolConfirmYes;
}

class FmPolicy : public ::testing::Test {
  protected:
    void SetUp() override {
        savedFamily_ = MCP_SetRouteDispatcher("FILETOOLS", &FileFamily);
        savedHandler_ = MCP_SetToolConfirmationHandler(&SayYes);
        MCP_Fm_SetClock(&FakeClock);
        Build({Plain(L"FileTools::ReadFile"), Plain(L"FileTools::WriteFile"), Plain(L"FileTools::Delete")});
        g_ran = 0;
        g_now = 1000;
    }
    void TearDown() override {
        MCP_SetRouteDispatcher("FILETOOLS", savedFamily_);
        MCP_SetToolConfirmationHandler(savedHandler_);
        MCP_Fm_SetClock(nullptr);
        MCP_Fm_SetWhitelistEnabled(0);
        INT_InitRegCategoryTable();
    }
    ToolDispatcherFn savedFamily_ = nullptr;
    ToolConfirmationFn savedHandler_ = nullptr;
};

// Status word and text of an answer.
std::pair<std::string, std::string> Parse(const std::string& json) {
    const int32_t doc = W_JSON_ParseString(W_JSON_Utf8ToWString(json));
    std::pair<std::string, std::string> r{Str(doc, L"status"), Str(doc, L"content[0].text")};
    W_JSON_FreeHandle(doc);
    return r;
}

std::string TokenOf(const std::string& json) {
    const int32_t doc = W_JSON_ParseString(W_JSON_Utf8ToWString(json));
    const std::string token = Str(doc, L"confirmation_token");
    W_JSON_FreeHandle(doc);
    return token;
}

TEST_F(FmPolicy, KeysResolveCaseInsensitivelyAndRunOnce) {
    const auto r = Parse(MCP_Fm_Execute("filetools::READFILE::extra", "{\"path\":\"a\"}"));
    EXPECT_EQ(r.first, "COMPLETED");
    EXPECT_EQ(g_ran, 1);
    EXPECT_EQ(g_name, "filetools::readfile");
    EXPECT_EQ(g_args, "{\"path\":\"a\"}");

    EXPECT_EQ(Parse(MCP_Fm_Execute("FileTools", "{}")),
              std::make_pair(std::string("INVALID_KEY"),
                             std::string("Invalid function_key format. Expected 'Category::Function'.")));
    EXPECT_EQ(Parse(MCP_Fm_Execute("::ReadFile", "{}")).first, "INVALID_KEY");
    EXPECT_EQ(Parse(MCP_Fm_Execute("FileTools::Nothing", "{}")).first, "UNKNOWN_TOOL");
    const auto bad = Parse(MCP_Fm_Execute("FileTools::ReadFile", "{not json"));
    EXPECT_EQ(bad, std::make_pair(std::string("INTERNAL_ERROR"),
                                  std::string("Failed to set raw JSON arguments in wrapper.")));
    EXPECT_EQ(g_ran, 1);
}

TEST_F(FmPolicy, ListsAreComparedWithTheRegisteredName) {
    // Written in another case, the key still meets its list entries.
    MCP_SetToolState("FileTools::ReadFile", "DISABLED");
    EXPECT_EQ(Parse(MCP_Fm_Execute("FILETOOLS::readfile", "{}")),
              std::make_pair(std::string("DISABLED_BY_ADMIN"),
                             std::string("The function 'FileTools::ReadFile' is currently disabled.")));
    // A key on the disabled and the confirm list is refused without a token.
    MCP_SetToolState("FileTools::WriteFile", "DISABLED");
    MCP_SetToolPatternLists(MCP_GetToolPatternList(0), "*FileTools::WriteFile*|", MCP_GetToolPatternList(2));
    const std::string both = MCP_Fm_Execute("filetools::writefile", "{}");
    EXPECT_EQ(Parse(both).first, "DISABLED_BY_ADMIN");
    EXPECT_EQ(TokenOf(both), "");
    EXPECT_EQ(g_ran, 0);
}

TEST_F(FmPolicy, IneligibleToolsDoNotRun) {
    MCP_Tool_SetState("FileTools::ReadFile", 0);
    EXPECT_EQ(Parse(MCP_Fm_Execute("FileTools::ReadFile", "{}")).first, "TOOL_DISABLED");
    MCP_Tool_SetState("FileTools::ReadFile", 1);
    MCP_RegCategory_SetLevel("FileTools", 0, 0);
    EXPECT_EQ(Parse(MCP_Fm_Execute("FileTools::ReadFile", "{}")).first, "CATEGORY_OFF");
    EXPECT_EQ(g_ran, 0);
}

TEST_F(FmPolicy, TokensRunOnceAndExpire) {
    const std::string first = MCP_Fm_Execute("FileTools::WriteFile", "{\"n\":1}");
    EXPECT_EQ(Parse(first).first, "CONFIRMATION_REQUIRED");
    const std::string token = TokenOf(first);
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(g_ran, 0);
    g_now += kFmTokenLifetimeSec;  // still valid at exactly 60 seconds
    EXPECT_EQ(Parse(MCP_Fm_ConfirmToken(token)).first, "COMPLETED");
    EXPECT_EQ(g_ran, 1);
    EXPECT_EQ(g_args, "{\"n\":1}");
    EXPECT_EQ(Parse(MCP_Fm_ConfirmToken(token)).first, "TOKEN_NOT_FOUND");

    const std::string late = TokenOf(MCP_Fm_Execute("FileTools::WriteFile", "{}"));
    g_now += kFmTokenLifetimeSec + 1;
    EXPECT_EQ(Parse(MCP_Fm_ConfirmToken(late)).first, "TOKEN_EXPIRED");
    EXPECT_EQ(Parse(MCP_Fm_ConfirmToken(late)).first, "TOKEN_EXPIRED");
    EXPECT_EQ(Parse(MCP_Fm_ConfirmToken("never-issued")).first, "TOKEN_NOT_FOUND");
    EXPECT_EQ(g_ran, 1);
}

TEST_F(FmPolicy, TheTokenPathIsCheckedAgainWhenItIsUsed) {
    const std::string token = TokenOf(MCP_Fm_Execute("FileTools::WriteFile", "{}"));
    MCP_SetToolState("FileTools::WriteFile", "DISABLED");
    EXPECT_EQ(Parse(MCP_Fm_ConfirmToken(token)).first, "DISABLED_BY_ADMIN");
    EXPECT_EQ(g_ran, 0);
}

TEST_F(FmPolicy, WhitelistAndConfirmList) {
    MCP_Fm_SetConfirmList("FileTools::ReadFile, FileTools::Delete");
    EXPECT_EQ(MCP_GetToolPatternList(1), "*FileTools::ReadFile* FileTools::Delete*");
    EXPECT_EQ(Parse(MCP_Fm_Execute("FileTools::ReadFile", "{}")).first, "CONFIRMATION_REQUIRED");
    EXPECT_EQ(Parse(MCP_Fm_Execute("FileTools::Delete", "{}")).first, "COMPLETED");  // the blank is part of the key

    MCP_Fm_SetWhitelistEnabled(1);
    MCP_SetToolState("FileTools::Delete", "DISABLED");  // off the enabled list
    MCP_SetToolPatternLists(MCP_GetToolPatternList(0), MCP_GetToolPatternList(1), "");
    EXPECT_EQ(Parse(MCP_Fm_Execute("FileTools::Delete", "{}")),
              std::make_pair(std::string("NOT_ON_WHITELIST"),
                             std::string("The function 'FileTools::Delete' is not on the whitelist.")));
    // A confirm-listed key gets no token past the whitelist either.
    MCP_SetToolState("FileTools::ReadFile", "CONFIRM");
    EXPECT_EQ(Parse(MCP_Fm_Execute("FileTools::ReadFile", "{}")).first, "NOT_ON_WHITELIST");
}

TEST_F(FmPolicy, ResultsUnderFmKeys) {
    iofix::FakeMemoryScope memory;
    iofix::Memory()["fm::r1"] = {"one\r\ntwo\r\nthree", 0};
    const int32_t lines = W_JSON_ParseString(W_JSON_Utf8ToWString(MCP_Fm_GetResultLines("r1", "[2, 0, 99, 2]")));
    EXPECT_EQ(W_JSON_WStringToUtf8(W_JSON_ToString(lines, 0, 0)), "{\"2\":\"two\"}");
    W_JSON_FreeHandle(lines);
    EXPECT_EQ(Parse(MCP_Fm_GetResultLines("r1", "[1,")).first, "INVALID_PARAMS");
    EXPECT_EQ(Parse(MCP_Fm_GetResultLines("none", "[1]")),
              std::make_pair(std::string("RESULT_NOT_FOUND"), std::string("No result found for key: none")));

    EXPECT_EQ(MCP_Fm_StoreResultToMemory("r1", "kept"), 1);
    EXPECT_EQ(iofix::Memory()["kept"].value, "one\r\ntwo\r\nthree");
    EXPECT_EQ(iofix::Memory()["kept"].persistent, 1);
    EXPECT_EQ(iofix::Memory().count("fm::r1"), 0u);  // taken
    EXPECT_EQ(MCP_Fm_TakeResult("r1"), "");
    EXPECT_EQ(MCP_Fm_StoreResultToMemory("r1", "kept2"), 0);
}

}  // namespace

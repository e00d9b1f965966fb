// Shared set-up of the assistant tests: a scratch program folder (so the built-in knowledge base loads unless a
// test writes a file there), a small tool registry of fixture tools, and readers of assistant replies.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "json/json.h"
#include "script/assistant.h"
#include "script/knowledge_base.h"
#include "script/recipes.h"
#include "tests/support/test_env.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"

namespace asstfix {

struct FixtureParam {
    const wchar_t* name;
    const wchar_t* type;
    int32_t required;
};
struct FixtureTool {
    std::wstring name;
    std::vector<FixtureParam> params;
};

inline std::vector<FixtureTool>& Tools() {
    static std::vector<FixtureTool> tools;
    return tools;
}

inline void FixtureFamily(ToolFullDefArray& table, int32_t& count) {
    for (const FixtureTool& t : Tools()) {
        const int32_t idx = MCP_Registry_AddTool(table, count, t.name, L"T " + t.name, L"Does " + t.name + L".");
        for (const FixtureParam& p : t.params)
            MCP_Registry_AddParam(table, idx, p.name, std::wstring(L"About ") + p.name + L".", p.type, p.required);
    }
}

inline std::wstring& ProgramFolder() {
    static std::wstring folder;
    return folder;
}
inline std::wstring FakeProgramFolder() {
    return ProgramFolder();
}

inline std::string Str(int32_t doc, const std::wstring& path) {
    return W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, path));
}

inline std::string Raw(int32_t doc, const std::wstring& path) {
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    return node > 0 ? W_JSON_WStringToUtf8(W_JSON_Node_ToString(node, 0, 0)) : std::string();
}

class AssistantFixture : public ::testing::Test {
  protected:
    // The registry holds the assistant and `tools`; the knowledge base is the built-in one.
    void SetUpWith(const std::vector<FixtureTool>& tools) {
        W_JSON_Init();
        dir_ = testenv::MakeScratchDir(L"assistant");
        ProgramFolder() = dir_ + L"\\";
        UTL_SetProgramFolderSource(&FakeProgramFolder);
        INT_KbInitTables();
        ASSERT_TRUE(INT_LoadKnowledgeBase());
        INT_ClearUserRecipes();
        Tools() = tools;
        for (int32_t order = 2; order <= kToolFamilySlots; ++order)
            saved_.push_back(MCP_SetToolFamilyRegistration(order, order == 6 ? &FixtureFamily : nullptr));
        INT_InitRegCategoryTable();
        INT_SetShortRegistrationFlag(0);
        MCP_InitToolRegistry();
    }
    void TearDown() override {
        for (int32_t order = 2; order <= kToolFamilySlots && order - 2 < static_cast<int32_t>(saved_.size()); ++order)
            MCP_SetToolFamilyRegistration(order, saved_[order - 2]);
        for (int32_t doc : docs_)
            W_JSON_FreeHandle(doc);
        UTL_SetProgramFolderSource(nullptr);
        INT_ClearUserRecipes();
        INT_KbFreeTables();
        testenv::RemoveTree(dir_);
    }
    // Runs one assistant call for the tools/call request whose "arguments" are `argumentsJson`; the tool result.
    int32_t Call(const std::string& argumentsJson) {
        const int32_t req = W_JSON_ParseString(W_JSON_Utf8ToWString(
            "{\"params\":{\"name\":\"zol_server_assistant\",\"arguments\":" + argumentsJson + "}}"));
        EXPECT_GT(req, 0) << argumentsJson;
        docs_.push_back(req);
        const int32_t result = INT_HandleAssistantCall(req, "zol_server_assistant");
        if (result > 0)
            docs_.push_back(result);
        return result;
    }
    // The reply object inside a tool result's text (freed with the fixture).
    int32_t Reply(int32_t result) {
        EXPECT_EQ(Str(result, L"status"), "COMPLETED");
        const int32_t reply = W_JSON_ParseString(W_JSON_GetStringByPath(result, L"content[0].text"));
        EXPECT_GT(reply, 0) << Str(result, L"content[0].text");
        if (reply > 0)
            docs_.push_back(reply);
        return reply;
    }
    int32_t Own(int32_t doc) {
        if (doc > 0)
            docs_.push_back(doc);
        return doc;
    }
    void WriteRecipes(const std::string& text) {
        ASSERT_TRUE(testenv::WriteBytes(dir_ + L"\\user_recipes.txt", text));
        INT_LoadUserRecipesFrom(dir_ + L"\\");
    }
    std::wstring dir_;
    std::vector<ToolFamilyRegisterFn> saved_;
    std::vector<int32_t> docs_;
};

}  // namespace asstfix

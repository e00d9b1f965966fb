#include <gtest/gtest.h>

#include "core/lnvec.h"
#include "tests/tools/registry/registry_fixture.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/tools_list.h"

namespace {

using regfix::Build;
using regfix::EntryNames;
using regfix::Has;
using regfix::Num;
using regfix::Plain;
using regfix::Raw;
using regfix::Str;

using Names = std::vector<std::string>;

const Names kCatalogNames = {"ToolCatalog.ListCategories", "ToolCatalog.ListTools", "ToolCatalog.GetToolSchema",
                             "ToolCatalog.CallTool"};

Names Concat(std::initializer_list<Names> parts) {
    Names all;
    for (const Names& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Builds the payload for a mode, checks its statistics against its text, and returns the entry names.
Names PayloadNames(int32_t shortMode, int32_t* docOut = nullptr) {
    INT_SetShortRegistrationFlag(shortMode);
    const int32_t doc = MCP_BuildToolsListPayload();
    EXPECT_GT(doc, 0);
    const Names names = EntryNames(doc);
    const std::string text = W_JSON_WStringToUtf8(W_JSON_ToString(doc, 0, 0));
    EXPECT_EQ(INT_GetRegPayloadBytes(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(INT_GetRegPayloadTokens(), (static_cast<int32_t>(text.size()) + 2) / 3);
    EXPECT_EQ(INT_GetRegPayloadToolCount(), static_cast<int32_t>(names.size()));
    if (docOut != nullptr) {
        *docOut = doc;
    } else {
        W_JSON_FreeHandle(doc);
    }
    return names;
}

TEST(ToolsListPayload, FullModeListsAssistantToolsCatalogThenCategories) {
    Build({Plain(L"FileTools::ReadFile"), Plain(L"MathTools::ResolveFormula"), Plain(L"FileTools::WriteFile"),
           Plain(L"TaskTools::RunCodeSync")});
    EXPECT_EQ(
        PayloadNames(0),
        Concat({{"zol_server_assistant", "FileTools::ReadFile", "MathTools::ResolveFormula", "FileTools::WriteFile"},
                kCatalogNames,
                {"List.FileTools", "List.MathTools"}}));
}

TEST(ToolsListPayload, ShortModeListsAssistantAliasCatalogThenCategories) {
    Build({Plain(L"SystemTools::GetBaseDir"), Plain(L"FileTools::ReadFile")});
    EXPECT_EQ(PayloadNames(1), Concat({{"zol_server_assistant", "SystemTools_GetBaseDir"},
                                       kCatalogNames,
                                       {"List.SystemTools", "List.FileTools"}}));
}

TEST(ToolsListPayload, ShortModeAliasIsABootstrapEvenWhenItsCategoryIsOff) {
    Build({Plain(L"SystemTools::GetBaseDir"), Plain(L"FileTools::ReadFile")});
    MCP_RegCategory_SetLevel("SystemTools", 0, 0);
    int32_t doc = 0;
    EXPECT_EQ(PayloadNames(1, &doc),
              Concat({{"zol_server_assistant", "SystemTools_GetBaseDir"}, kCatalogNames, {"List.FileTools"}}));
    EXPECT_EQ(Str(doc, L"[1].canonical_name"), "SystemTools::GetBaseDir");
    EXPECT_EQ(Num(doc, L"[1].direct_call_alias"), 1);
    EXPECT_EQ(Raw(doc, L"[1].inputSchema.required"), "[]");
    EXPECT_EQ(Str(doc, L"[1].description").rfind("Returns the active BaseDir.", 0), 0u);
    W_JSON_FreeHandle(doc);
}

TEST(ToolsListPayload, ShortModeWithoutGetBaseDirHasNoAlias) {
    Build({Plain(L"FileTools::ReadFile")});
    EXPECT_EQ(PayloadNames(1), Concat({{"zol_server_assistant"}, kCatalogNames, {"List.FileTools"}}));
}

TEST(ToolsListPayload, CategoriesDifferingOnlyInCaseGiveOneEntryAsFirstWritten) {
    Build({Plain(L"FileTools::A"), Plain(L"FILETOOLS::B")});
    EXPECT_EQ(PayloadNames(0),
              Concat({{"zol_server_assistant", "FileTools::A", "FILETOOLS::B"}, kCatalogNames, {"List.FileTools"}}));
}

TEST(ToolsListPayload, ToolEntryCarriesBothSchemasAndRequiredOnlyWhenNeeded) {
    Build({{L"FileTools::ReadFile", {{L"file_path", L"string", 1}, {L"encoding", L"string", 0}}},
           {L"FileTools::GetInfo", {{L"path", L"string", 0}}}});
    int32_t doc = 0;
    PayloadNames(0, &doc);
    for (const wchar_t* schema : {L"inputSchema", L"parameters"}) {
        const std::wstring s = L"[1]." + std::wstring(schema);
        SCOPED_TRACE(W_JSON_WStringToUtf8(s));
        EXPECT_EQ(Str(doc, s + L".type"), "object");
        EXPECT_EQ(Raw(doc, s + L".properties"),
                  "{\"encoding\":{\"description\":\"About encoding.\",\"type\":\"string\"},"
                  "\"file_path\":{\"description\":\"About file_path.\",\"type\":\"string\"}}");
        EXPECT_EQ(Raw(doc, s + L".required"), "[\"file_path\"]");
        EXPECT_FALSE(Has(doc, L"[2]." + std::wstring(schema) + L".required"));
    }
    EXPECT_EQ(Str(doc, L"[1].title"), "T FileTools::ReadFile");
    EXPECT_EQ(Str(doc, L"[1].description"), "Does FileTools::ReadFile.");
    W_JSON_FreeHandle(doc);
}

TEST(ToolsListPayload, CatalogEntriesHaveTheirPropertiesAndRequiredArrays) {
    Build({Plain(L"FileTools::ReadFile")});
    int32_t doc = 0;
    PayloadNames(0, &doc);
    // Entries 2..5 are the catalog, 6 the category listing.
    EXPECT_EQ(Raw(doc, L"[2].inputSchema"), "{\"properties\":{},\"required\":[],\"type\":\"object\"}");
    EXPECT_EQ(Raw(doc, L"[3].parameters.required"), "[\"category\"]");
    EXPECT_EQ(Raw(doc, L"[3].inputSchema.properties.include_schema.type"), "[\"boolean\",\"string\"]");
    EXPECT_EQ(Raw(doc, L"[4].inputSchema.required"), "[\"tool_name\"]");
    EXPECT_EQ(Raw(doc, L"[5].inputSchema.properties.arguments_json.type"), "[\"object\",\"string\"]");
    EXPECT_EQ(Str(doc, L"[5].inputSchema.properties.arguments.type"), "object");
    EXPECT_EQ(Str(doc, L"[6].title"), "List FileTools");
    EXPECT_EQ(Str(doc, L"[6].description"), "Returns enabled tools for category 'FileTools'.");
    EXPECT_EQ(Raw(doc, L"[6].inputSchema.required"), "[]");
    EXPECT_TRUE(Has(doc, L"[6].parameters.properties.name_pattern"));
    W_JSON_FreeHandle(doc);
}

// The assistant's entry once left out "action", the argument its handler reads first, while the registry record
// lacked "help_topic": both now list every argument the handler takes.
TEST(ToolsListPayload, AssistantEntryListsTheArgumentsItsHandlerReads) {
    Build({});
    int32_t doc = 0;
    PayloadNames(1, &doc);
    EXPECT_EQ(Str(doc, L"[0].title"), "Help and Information Assistant");
    const int32_t props = W_JSON_FindNodeByPath(doc, L"[0].inputSchema.properties");
    for (const char* name :
         {"action", "help_topic", "tool_name", "command", "topic", "category", "keyword", "parameter"}) {
        EXPECT_EQ(Str(doc, L"[0].inputSchema.properties." + W_JSON_Utf8ToWString(name) + L".type"), "string") << name;
    }
    EXPECT_EQ(W_JSON_Node_GetChildCount(props), 8);
    EXPECT_EQ(Raw(doc, L"[0].inputSchema.required"), "[]");
    const McpParamDef* first = INT_ToolParamAt(LnVecGet(g_mcp_AllTools[1].params, 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(MCP_ToolTextUtf8(first->nameId), "action");
    EXPECT_EQ(LnVecCount(g_mcp_AllTools[1].params), 8);
    W_JSON_FreeHandle(doc);
}

// A property's schema follows its registered type text; every array says what its items are.
TEST(ToolsListPayload, TypeTextsBecomeTypesAndArraysGetItems) {
    Build({{L"DataTools::Kinds",
            {{L"plain", L"string", 0},
             {L"list", L"array", 0},
             {L"numbers", L"array<number>", 0},
             {L"loose", L"string|number|boolean", 0},
             {L"anything", L"any", 0}}}});
    int32_t doc = 0;
    PayloadNames(0, &doc);
    const struct {
        const wchar_t* name;
        const char* schema;
    } cases[] = {
        {L"plain", R"({"description":"About plain.","type":"string"})"},
        {L"list", R"({"description":"About list.","items":{},"type":"array"})"},
        {L"numbers", R"({"description":"About numbers.","items":{"type":"number"},"type":"array"})"},
        {L"loose", R"({"description":"About loose.","type":["string","number","boolean"]})"},
        {L"anything", R"({"description":"About anything."})"},
    };
    for (const auto& c : cases) {
        for (const wchar_t* schema : {L"inputSchema", L"parameters"}) {
            EXPECT_EQ(Raw(doc, L"[1]." + std::wstring(schema) + L".properties." + c.name), c.schema)
                << W_JSON_WStringToUtf8(c.name);
        }
    }
    W_JSON_FreeHandle(doc);
}

TEST(ToolsListPayload, UploadFileSchemasGetTheAnyOfAlternatives) {
    Build({Plain(L"FTPTools::UploadFile")});
    int32_t doc = 0;
    PayloadNames(0, &doc);
    // Each alternative defines the names it requires, which strict validators ask for.
    const std::string anyOf =
        R"([{"properties":{"local_path":{},"remote_path":{}},"required":["local_path","remote_path"]},)"
        R"({"properties":{"batch":{}},"required":["batch"]}])";
    EXPECT_EQ(Raw(doc, L"[1].inputSchema.anyOf"), anyOf);
    EXPECT_EQ(Raw(doc, L"[1].parameters.anyOf"), anyOf);
    W_JSON_FreeHandle(doc);
}

TEST(ToolsListPayload, DisabledAndOffCategoryToolsAreNotListed) {
    Build({Plain(L"FileTools::ReadFile"), Plain(L"MathTools::Eval"), Plain(L"DataTools::Split")});
    MCP_Tool_SetState("MathTools::*", 0);
    MCP_RegCategory_SetLevel("DataTools", 0, 0);
    EXPECT_EQ(PayloadNames(0),
              Concat({{"zol_server_assistant", "FileTools::ReadFile"}, kCatalogNames, {"List.FileTools"}}));
}

TEST(ToolsListCacheText, ServedUntilDirtyOrModeChanges) {
    Build({Plain(L"FileTools::ReadFile")});
    INT_SetShortRegistrationFlag(0);
    const std::string full = MCP_GetToolsListText();
    ASSERT_EQ(full.front(), '[');
    EXPECT_NE(full.find("\"FileTools::ReadFile\""), std::string::npos);
    std::string cached;
    EXPECT_TRUE(MCP_ToolsListCache_TryGet(0, cached));
    EXPECT_EQ(cached, full);
    EXPECT_FALSE(MCP_ToolsListCache_TryGet(1, cached));

    MCP_SetRegistrationMode(1, 0);  // marks the cache dirty
    EXPECT_FALSE(MCP_ToolsListCache_TryGet(1, cached));
    const std::string shortText = MCP_GetToolsListText();
    EXPECT_EQ(shortText.find("\"FileTools::ReadFile\""), std::string::npos);
    EXPECT_TRUE(MCP_ToolsListCache_TryGet(1, cached));

    MCP_ToolsListCache_Store("  not a list", 1);
    EXPECT_FALSE(MCP_ToolsListCache_TryGet(1, cached));
    INT_SetShortRegistrationFlag(0);
}

TEST(ToolsListCacheText, RebuildStoresTheTextForTheCurrentMode) {
    Build({Plain(L"FileTools::ReadFile")});
    INT_SetShortRegistrationFlag(1);
    MCP_RebuildRegistrationPayload();
    std::string text;
    int32_t dirty = -5;
    int32_t mode = -5;
    MCP_ToolsListCache_Peek(text, dirty, mode);
    EXPECT_EQ(dirty, 0);
    EXPECT_EQ(mode, 1);
    EXPECT_NE(text.find("\"name\":\"List.FileTools\""), std::string::npos);
    EXPECT_EQ(text.find("\"name\":\"FileTools::ReadFile\""), std::string::npos);
    EXPECT_EQ(static_cast<int32_t>(text.size()), INT_GetRegPayloadBytes());
    INT_SetShortRegistrationFlag(0);
}

TEST(RegPayloadStats, FormatAndTokenEstimate) {
    struct Case {
        int32_t bytes;
        int32_t tokens;
        int32_t entries;
        const char* text;
    };
    const Case cases[] = {
        {2048, 683, 7, "Reg payload: 2.00 KB  ~683 tok  (7 tools)"},
        {4, 2, 0, "Reg payload: 0.00 KB  ~2 tok"},
        {1536, 512, 1, "Reg payload: 1.50 KB  ~512 tok  (1 tools)"},
    };
    for (const Case& c : cases) {
        INT_SetRegPayloadStats(c.bytes, c.tokens, c.entries);
        EXPECT_EQ(INT_FormatRegPayloadStats(), c.text);
    }
    INT_SetRegPayloadStats(-1, -2, -3);
    EXPECT_EQ(INT_GetRegPayloadBytes(), 0);
    EXPECT_EQ(INT_GetRegPayloadTokens(), 0);
    EXPECT_EQ(INT_GetRegPayloadToolCount(), 0);
}

}  // namespace

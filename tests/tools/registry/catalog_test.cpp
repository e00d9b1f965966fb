/*
 * Sends hand-built requests to the tool catalog and checks which sub-command answers, what it
 * lists and what it passes on. The fixture builds a small registry and puts a fake dispatcher
 * behind the FileTools category, so a bridged call can be followed from the catalog's arguments to
 * what the family receives, and back from the family's answer to what the client sees. Responses
 * are document handles that the tests free themselves. Route, category levels and short mode are
 * process-wide state, so the fixture puts them back after each test.
 */
#include <gtest/gtest.h>

#include "config/tool_result.h"
#include "server/tools_call.h"
#include "tests/tools/registry/registry_fixture.h"
#include "tools/registry/catalog.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/reg_mode.h"

namespace {

using regfix::Build;
using regfix::Has;
using regfix::Num;
using regfix::PayloadOf;
using regfix::Plain;
using regfix::Raw;
using regfix::Request;
using regfix::Str;

// The FileTools family of these tests: records the last request that reached it and answers as told.
std::string g_lastName;
// Raw JSON text, so comparisons with it depend on member order and spacing as well as on values.
std::string g_lastArgs;
int32_t g_answer = 0;  // 0 COMPLETED, 1 bare error payload, 2 status g_status, 3 object without content,
                       // 4 text result without a status
std::string g_status;

// Copies name and arguments before it answers, so a test can check what arrived even when the
// chosen answer is a failure. Values of g_answer without a case of their own fall through to a
// plain success.
int32_t FakeFileDispatcher(int32_t doc) {
    g_lastName = Str(doc, L"params.name");
    g_lastArgs = Raw(doc, L"params.arguments");
    switch (g_answer) {
        case 1:
            return MCP_BuildErrorPayload("BAD_THING", "It broke.");
        case 2:
            return DEBUG_UTL_BuildClientResponse(g_status, L"x");
        case 3:
            return W_JSON_ParseString(L"{\"value\":42}");
        case 4:
            return MCP_BuildTextResult(L"plain");
        default:
            return DEBUG_UTL_BuildClientResponse("COMPLETED", L"ok");
    }
}

// The registry has three categories on purpose: FileTools with several tools, MathTools with one,
// and TaskTools, whose tool is registered but not eligible. The last separates "unknown" from
// "known but not offered".
class CatalogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The dispatcher that was routed before is kept so that TearDown can put it back;
        // otherwise later tests in the process would reach the fake.
        saved_ = MCP_SetRouteDispatcher("FILETOOLS", FakeFileDispatcher);
        g_lastName.clear();
        g_lastArgs.clear();
        g_answer = 0;
        // ReadFile is the one tool with a required argument, which the schema and
        // missing-parameter tests use. GetInfo is built without parameters, so the bridge tests
        // can send it varied arguments.
        Build({{L"FileTools::ReadFile", {{L"file_path", L"string", 1}}},
               Plain(L"FileTools::WriteFile"),
               Plain(L"FileTools::GetInfo"),
               Plain(L"MathTools::ResolveFormula"),
               Plain(L"TaskTools::RunCodeSync")});
        // Index 2 is ReadFile: the assistant holds index 1 and the tools built above follow it.
        ToolEssentialFlags[2] = 1;
    }
    void TearDown() override {
        MCP_SetRouteDispatcher("FILETOOLS", saved_);
        // Undoes the level and short-mode changes of single tests, which would otherwise alter
        // what the next test sees as listed.
        INT_InitRegCategoryTable();
        INT_SetShortRegistrationFlag(0);
    }
    ToolDispatcherFn saved_ = nullptr;
};

// Runs a catalog name on a request with the given "params" members (JSON object body without braces).
int32_t Catalog(const std::string& name, const std::wstring& params = L"\"arguments\":{}", int64_t id = 0) {
    std::wstring json = L"{";
    // An id of 0 leaves the member out, so most tests run as requests without an id.
    if (id != 0) {
        json += L"\"id\":" + std::to_wstring(id) + L",";
    }
    json += L"\"params\":{" + params + L"}}";
    const int32_t req = Request(json);
    const int32_t result = INT_HandleToolCatalog(name, req);
    // The request can go because the response is a document of its own. That one passes to the
    // caller, who frees it, except when the catalog returned 0 for a name it does not handle.
    W_JSON_FreeHandle(req);
    return result;
}

// The answer document inside a COMPLETED catalog response (parsed; freed by the caller).
int32_t AnswerOf(int32_t response) {
    // The answer travels as JSON text inside the response, so it needs a second parse and gives a
    // second handle. Freeing one does not free the other.
    EXPECT_EQ(Str(response, L"status"), "COMPLETED");
    return W_JSON_ParseString(W_JSON_GetStringByPath(response, L"content[0].text"));
}

// The error code and message of a FAILED catalog response.
std::pair<std::string, std::string> ErrorOf(int32_t response) {
    EXPECT_EQ(Str(response, L"status"), "FAILED");
    EXPECT_EQ(Raw(response, L"isError"), "true");
    // The payload is a separate document. Its two strings are copied into the pair first, so it
    // can be freed here and the caller only has the response to free.
    const int32_t payload = PayloadOf(response);
    std::pair<std::string, std::string> e{Str(payload, L"error_code"), Str(payload, L"error_message")};
    W_JSON_FreeHandle(payload);
    return e;
}

TEST_F(CatalogTest, NameFormsSelectTheSameSubCommand) {
    for (const char* name :
         {"ToolCatalog.ListCategories", "toolcatalog::listcategories", "TOOLCATALOG.LISTCATEGORIES"}) {
        const int32_t r = Catalog(name);
        const int32_t a = AnswerOf(r);
        // Two and not three: TaskTools has a registered tool, but none that is eligible.
        EXPECT_EQ(Num(a, L"count"), 2) << name;
        W_JSON_FreeHandle(a);
        W_JSON_FreeHandle(r);
    }
    // The category is part of the name in this form. Blanks around it and its case are ignored,
    // and the answer gives the registered spelling.
    for (const char* name : {"list::FileTools", "list.FileTools", " LIST.filetools "}) {
        const int32_t r = Catalog(name);
        const int32_t a = AnswerOf(r);
        EXPECT_EQ(Str(a, L"category"), "FileTools") << name;
        W_JSON_FreeHandle(a);
        W_JSON_FreeHandle(r);
    }
    // This form answers with the tools array directly in the response, so it is read without
    // AnswerOf. The assistant comes first, as in the registry.
    for (const char* name : {"list_tools", "list.tools", "LIST::TOOLS"}) {
        const int32_t r = Catalog(name);
        EXPECT_EQ(Str(r, L"tools[0].name"), "zol_server_assistant") << name;
        EXPECT_EQ(Str(r, L"tools[1].name"), "FileTools::ReadFile") << name;
        W_JSON_FreeHandle(r);
    }
    // 0 means "not mine". It covers an unknown sub-command as well as the name of an ordinary
    // tool.
    EXPECT_EQ(Catalog("ToolCatalog.Other"), 0);
    EXPECT_EQ(Catalog("FileTools::ReadFile"), 0);
}

TEST_F(CatalogTest, ListCategoriesCountsListedToolsAndShowsLevels) {
    // Level 1 lists only essential tools. ReadFile is the only one flagged in FileTools, so its
    // count falls from 3 to 1, while MathTools stays at level 2 with its single tool.
    MCP_RegCategory_SetLevel("FileTools", 1, 0);
    const int32_t r = Catalog("ToolCatalog.ListCategories");
    const int32_t a = AnswerOf(r);
    EXPECT_EQ(Raw(a, L"categories"),
              "[{\"enabled_tools\":1,\"name\":\"FileTools\",\"registration_level\":1,\"registration_mode\":"
              "\"ESSENTIAL\"},{\"enabled_tools\":1,\"name\":\"MathTools\",\"registration_level\":2,"
              "\"registration_mode\":\"ON\"}]");
    EXPECT_EQ(Num(a, L"count"), 2);
    W_JSON_FreeHandle(a);
    W_JSON_FreeHandle(r);
}

TEST_F(CatalogTest, ListToolsSummaryPatternsAndSchemaMode) {
    struct Case {
        std::wstring params;
        std::string names;
        const char* nextStep;  // nullptr: none
    };
    // Four argument names carry the same filter. Case is ignored, "%" works as a wildcard like
    // "*", and a pattern need not match from the front: "ite%" finds WriteFile. Stars alone filter
    // nothing out. An empty nextStep in a row means that the hint is not checked, while nullptr
    // means that it must be absent.
    const Case cases[] = {
        {L"\"arguments\":{\"category\":\"filetools\"}",
         "[\"FileTools::ReadFile\",\"FileTools::WriteFile\",\"FileTools::GetInfo\"]",
         "Pick one tool from tool_names, then call it directly or inspect its schema via ToolCatalog.GetToolSchema."},
        {L"\"arguments\":{\"category\":\"FileTools\",\"name_pattern\":\"*read*\"}", "[\"FileTools::ReadFile\"]", ""},
        {L"\"arguments\":{\"category\":\"FileTools\",\"filter\":\"ite%\"}", "[\"FileTools::WriteFile\"]", ""},
        {L"\"arguments\":{\"category\":\"FileTools\",\"pattern\":\"***\"}",
         "[\"FileTools::ReadFile\",\"FileTools::WriteFile\",\"FileTools::GetInfo\"]", ""},
        {L"\"arguments\":{\"category\":\"FileTools\",\"query\":\"nothing\"}", "[]",
         "No tools matched. Try removing name_pattern/filter or use ToolCatalog.ListCategories."},
        {L"\"arguments\":{\"category\":\"FileTools\",\"include_schema\":\"yes\",\"pattern\":\"*readfile\"}",
         "[\"FileTools::ReadFile\"]", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(W_JSON_WStringToUtf8(c.params));
        const int32_t r = Catalog("ToolCatalog.ListTools", c.params);
        const int32_t a = AnswerOf(r);
        EXPECT_EQ(Str(a, L"category"), "FileTools");
        EXPECT_EQ(Raw(a, L"tool_names"), c.names);
        EXPECT_EQ(Raw(a, L"tool_names_canonical"), c.names);
        // The count has to agree with the detailed list too, including the row where nothing
        // matches and both are 0.
        EXPECT_EQ(Num(a, L"count"), W_JSON_ArrayGetLength(a, L"tools"));
        // Schema mode replaces the hint with full definitions. The row's pattern leaves ReadFile
        // alone in the list, so tools[0] is known to be the one with a required argument.
        if (c.nextStep == nullptr) {
            EXPECT_FALSE(Has(a, L"next_step"));
            EXPECT_EQ(Str(a, L"mode"), "schema");
            EXPECT_EQ(Str(a, L"tools[0].inputSchema.required[0]"), "file_path");
        } else if (*c.nextStep != '\0') {
            EXPECT_EQ(Str(a, L"next_step"), c.nextStep);
        }
        W_JSON_FreeHandle(a);
        W_JSON_FreeHandle(r);
    }
    const int32_t r = Catalog("ToolCatalog.ListTools", L"\"arguments\":{\"category\":\"FileTools\"}");
    const int32_t a = AnswerOf(r);
    // The default entry has no input schema, which keeps the list short. The essential mark comes
    // from the flag set in SetUp.
    EXPECT_EQ(Raw(a, L"tools[0]"),
              "{\"description\":\"Does FileTools::ReadFile.\",\"essential\":1,\"name\":\"FileTools::ReadFile\","
              "\"title\":\"T FileTools::ReadFile\"}");
    EXPECT_EQ(Num(a, L"tools[1].essential"), 0);
    W_JSON_FreeHandle(a);
    W_JSON_FreeHandle(r);
}

// One handle variable serves the three calls, so each response is freed before the next one
// overwrites it.
TEST_F(CatalogTest, ListToolsErrors) {
    int32_t r = Catalog("ToolCatalog.ListTools");
    EXPECT_EQ(ErrorOf(r),
              std::make_pair(std::string("MISSING_CATEGORY"), std::string("Parameter 'category' is required.")));
    W_JSON_FreeHandle(r);
    // A category whose only tool is not eligible gets the same wording as one that does not exist.
    r = Catalog("ToolCatalog.ListTools", L"\"arguments\":{\"category\":\"TaskTools\"}");
    EXPECT_EQ(ErrorOf(r).second, "Unknown or disabled category 'TaskTools'.");
    W_JSON_FreeHandle(r);
    // The category comes from the name here, and the message repeats it as the client wrote it,
    // not in lower case.
    r = Catalog("list.NoSuchThing");
    EXPECT_EQ(ErrorOf(r), std::make_pair(std::string("INVALID_CATEGORY"),
                                         std::string("Unknown or disabled category 'NoSuchThing'.")));
    W_JSON_FreeHandle(r);
}

TEST_F(CatalogTest, GetToolSchemaByAnyNameForm) {
    // Lower case and an underscore in place of "::" still find the tool, and the answer gives its
    // registered name.
    int32_t r = Catalog("ToolCatalog.GetToolSchema", L"\"arguments\":{\"tool_name\":\"filetools_readfile\"}");
    int32_t a = AnswerOf(r);
    EXPECT_EQ(Num(a, L"found"), 1);
    EXPECT_EQ(Num(a, L"essential"), 1);
    EXPECT_EQ(Str(a, L"tool.name"), "FileTools::ReadFile");
    EXPECT_EQ(Str(a, L"call_bridge_example"), "{\"tool_name\":\"FileTools::ReadFile\",\"arguments\":{}}");
    W_JSON_FreeHandle(a);
    W_JSON_FreeHandle(r);

    // The schema lookup treats an ineligible tool as not found, while CallTool below tells the two
    // apart with BUILD_UNAVAILABLE.
    r = Catalog("ToolCatalog.GetToolSchema", L"\"arguments\":{\"tool_name\":\"TaskTools::RunCodeSync\"}");
    EXPECT_EQ(ErrorOf(r), std::make_pair(std::string("TOOL_NOT_FOUND"),
                                         std::string("Tool 'TaskTools::RunCodeSync' not found or not enabled.")));
    W_JSON_FreeHandle(r);
    r = Catalog("ToolCatalog.GetToolSchema");
    EXPECT_EQ(ErrorOf(r).first, "MISSING_TOOL_NAME");
    W_JSON_FreeHandle(r);
}

TEST_F(CatalogTest, CallToolArgumentSources) {
    struct Case {
        std::wstring params;
        std::string args;  // what reached the family
    };
    // Without a nested object, the members beside the tool name become the arguments: file_path
    // and limit pass, tool_name does not. A nested object or JSON string wins over its neighbours,
    // so {"x":1} arrives and "y" is dropped. A request_id the client puts inside is kept.
    const Case cases[] = {
        {L"\"arguments\":{\"tool_name\":\"FileTools::GetInfo\",\"file_path\":\"a.txt\",\"limit\":3}",
         "{\"file_path\":\"a.txt\",\"limit\":3}"},
        {L"\"arguments\":{\"tool_name\":\"FileTools::GetInfo\"}", "{}"},
        {L"\"arguments\":{\"tool\":\"FileTools.GetInfo\",\"arguments\":\"{\\\"file_path\\\":\\\"b\\\"}\"}",
         "{\"file_path\":\"b\"}"},
        {L"\"arguments\":{\"tool_name\":\"FileTools::GetInfo\",\"arguments_json\":{\"x\":1},\"y\":2}", "{\"x\":1}"},
        {L"\"arguments\":{\"target\":\"FileTools::GetInfo\",\"args\":{\"request_id\":\"keep\"}}",
         "{\"request_id\":\"keep\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(W_JSON_WStringToUtf8(c.params));
        // Cleared before each call, so a call that never reached the family cannot pass on the
        // text of the row before.
        g_lastArgs.clear();
        const int32_t r = Catalog("ToolCatalog.CallTool", c.params);
        EXPECT_EQ(Str(r, L"status"), "COMPLETED");
        // The family sees the name in lower case with "::", whatever form the client used.
        EXPECT_EQ(g_lastName, "filetools::getinfo");
        EXPECT_EQ(g_lastArgs, c.args);
        W_JSON_FreeHandle(r);
    }
}

// A numeric id of 7 is added to the arguments twice, as request_id and rpc_request_id. If the
// client gives its own request_id, that one stays and only rpc_request_id is added.
TEST_F(CatalogTest, CallToolPassesTheRequestIdUnlessOneIsGiven) {
    int32_t r = Catalog("ToolCatalog.CallTool", L"\"arguments\":{\"tool_name\":\"FileTools::GetInfo\"}", 7);
    EXPECT_EQ(g_lastArgs, "{\"request_id\":7,\"rpc_request_id\":7}");
    W_JSON_FreeHandle(r);
    r = Catalog("ToolCatalog.CallTool",
                L"\"arguments\":{\"tool_name\":\"FileTools::GetInfo\",\"arguments\":{\"request_id\":\"mine\"}}", 7);
    EXPECT_EQ(g_lastArgs, "{\"request_id\":\"mine\",\"rpc_request_id\":7}");
    W_JSON_FreeHandle(r);

    // Built by hand because Catalog writes only numeric ids. A text id is not passed on, so the
    // arguments arrive with nothing added.
    const int32_t req =
        Request(L"{\"id\":\"abc\",\"params\":{\"arguments\":{\"tool_name\":\"FileTools::GetInfo\",\"q\":1}}}");
    r = INT_HandleToolCatalog("ToolCatalog.CallTool", req);
    EXPECT_EQ(g_lastArgs, "{\"q\":1}");
    W_JSON_FreeHandle(r);
    W_JSON_FreeHandle(req);
}

TEST_F(CatalogTest, CallToolRefusals) {
    struct Case {
        std::wstring params;
        const char* code;
        const char* message;
    };
    // The rows fail at successive points: no name, the bridge itself, an unknown tool, an
    // ineligible tool, unusable arguments, a missing required one. "[1,2]" is valid JSON of the
    // wrong kind and gets its own message. A blank string counts as invalid JSON, not as arguments
    // left out. In the last row limit is present, yet file_path is still asked for.
    const Case cases[] = {
        {L"\"arguments\":{}", "MISSING_TOOL_NAME", "Parameter 'tool_name' is required."},
        {L"\"arguments\":{\"tool_name\":\"ToolCatalog.CallTool\"}", "INVALID_TARGET",
         "ToolCatalog.CallTool cannot call itself."},
        {L"\"arguments\":{\"tool_name\":\"Nope::X\"}", "UNKNOWN_TOOL",
         "Tool 'Nope::X' was not found in the runtime registry."},
        {L"\"arguments\":{\"tool_name\":\"TaskTools::RunCodeSync\"}", "BUILD_UNAVAILABLE",
         "Target tool 'TaskTools::RunCodeSync' is not eligible in the current build or registration policy."},
        {L"\"arguments\":{\"tool_name\":\"FileTools::ReadFile\",\"arguments\":\"[1,2]\"}", "INVALID_ARGUMENTS_JSON",
         "Provided arguments object/json must be a JSON object."},
        {L"\"arguments\":{\"tool_name\":\"FileTools::ReadFile\",\"arguments\":\"{oops\"}", "INVALID_ARGUMENTS_JSON",
         "Provided arguments object/json is not valid JSON."},
        {L"\"arguments\":{\"tool_name\":\"FileTools::ReadFile\",\"arguments_json\":\"  \"}", "INVALID_ARGUMENTS_JSON",
         "Provided arguments object/json is not valid JSON."},
        {L"\"arguments\":{\"tool_name\":\"FileTools::ReadFile\",\"arguments\":{\"limit\":3}}", "MISSING_PARAMETER",
         "Tool 'FileTools::ReadFile' requires the argument 'file_path', which is missing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(W_JSON_WStringToUtf8(c.params));
        const int32_t r = Catalog("ToolCatalog.CallTool", c.params);
        EXPECT_EQ(ErrorOf(r), std::make_pair(std::string(c.code), std::string(c.message)));
        W_JSON_FreeHandle(r);
    }
    EXPECT_EQ(g_lastName, "");  // nothing reached the family
}

TEST_F(CatalogTest, CallToolNormalisesWhatTheToolAnswers) {
    const std::wstring params = L"\"arguments\":{\"tool_name\":\"FileTools::GetInfo\"}";
    // A bare error payload has neither status nor content. The bridge turns it into a FAILED
    // response whose text puts the code in brackets before the message.
    g_answer = 1;
    int32_t r = Catalog("ToolCatalog.CallTool", params);
    EXPECT_EQ(Str(r, L"status"), "FAILED");
    EXPECT_EQ(Raw(r, L"isError"), "true");
    EXPECT_EQ(Str(r, L"content[0].text"), "Tool call failed. [BAD_THING] It broke.");
    W_JSON_FreeHandle(r);

    // Status words of the families: successes stay successes, failures fail, ongoing work is PROCESSING.
    struct Case {
        const char* answered;
        const char* seen;
        bool isError;
    };
    // Some words keep the spelling the family used, such as "completed", "failed" and "running".
    // Others are translated: "done" to COMPLETED, "ERROR" to FAILED, "pending" to PROCESSING.
    const Case cases[] = {
        {"COMPLETED", "COMPLETED", false}, {"completed", "completed", false}, {"done", "COMPLETED", false},
        {"ok", "COMPLETED", false},        {"success", "COMPLETED", false},   {"INFORMATION", "COMPLETED", false},
        {"ERROR", "FAILED", true},         {"failed", "failed", true},        {"pending", "PROCESSING", false},
        {"running", "running", false},
    };
    g_answer = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answered);
        g_status = c.answered;
        r = Catalog("ToolCatalog.CallTool", params);
        EXPECT_EQ(Str(r, L"status"), c.seen);
        // On success and on ongoing work the member is absent rather than false, and Raw gives an
        // empty string for that.
        EXPECT_EQ(Raw(r, L"isError"), c.isError ? "true" : "");
        W_JSON_FreeHandle(r);
    }
    g_answer = 4;  // a plain text result carries no status at all
    r = Catalog("ToolCatalog.CallTool", params);
    EXPECT_EQ(Str(r, L"status"), "COMPLETED");
    EXPECT_EQ(Str(r, L"content[0].text"), "plain");
    W_JSON_FreeHandle(r);

    // An object without content would leave the client nothing to show, so its JSON becomes the
    // text of a completed response.
    g_answer = 3;
    r = Catalog("ToolCatalog.CallTool", params);
    EXPECT_EQ(Str(r, L"status"), "COMPLETED");
    EXPECT_EQ(Str(r, L"content[0].text"), "{\"value\":42}");
    W_JSON_FreeHandle(r);
}

// Level 0 would normally hide the category, but with the short flag on this tool can still be
// looked up. TearDown resets both settings.
TEST_F(CatalogTest, ShortModeBootstrapIsReachableThroughTheBridge) {
    Build({Plain(L"SystemTools::GetBaseDir")});
    INT_SetShortRegistrationFlag(1);
    MCP_RegCategory_SetLevel("SystemTools", 0, 0);
    const int32_t r = Catalog("ToolCatalog.GetToolSchema", L"\"arguments\":{\"tool_name\":\"SystemTools_GetBaseDir\"}");
    const int32_t a = AnswerOf(r);
    EXPECT_EQ(Str(a, L"tool.name"), "SystemTools::GetBaseDir");
    W_JSON_FreeHandle(a);
    W_JSON_FreeHandle(r);
}

}  // namespace

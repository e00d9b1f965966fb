#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "config/tool_result.h"
#include "server/tools_call.h"
#include "tests/tools/registry/registry_fixture.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/reg_mode.h"

namespace {

using regfix::Build;
using regfix::Has;
using regfix::PayloadOf;
using regfix::Plain;
using regfix::Request;
using regfix::Str;

// A family dispatcher that records what reached it and answers as told.
struct Recorder {
    int32_t calls = 0;
    std::string route;      // the first word of the route that called the family
    std::string name;       // "params.name" as it reached the family
    std::string arguments;  // "params.arguments" as compact JSON
    int32_t answer = 0;     // 0 COMPLETED "ok", 1 nothing, 2 bare error payload, 3 status "done", 4 FAILED
};
Recorder g_rec;

// The router's routes by their first word, in the router's order.
const char* const kRoutes[] = {
    "TEXTTOOLS",   "DATATOOLS",    "MATHTOOLS",      "FILETOOLS", "FTPTOOLS", "TIMERTOOLS", "CLOUDTOOLS",
    "SMTPTOOLS",   "GMAIL::",      "M365",           "OFFICE",    "TEAMS",    "WEBTOOLS",   "SYSTEMTOOLS",
    "MEMORYTOOLS", "PICTURETOOLS", "CLIPBOARDTOOLS", "DADOVER",   "IQTOOLS",  "TRADINGIQ",  "TRADINGKRAKEN",
};
constexpr size_t kRouteCount = sizeof(kRoutes) / sizeof(kRoutes[0]);

int32_t RecordCall(size_t route, int32_t doc) {
    ++g_rec.calls;
    g_rec.route = kRoutes[route];
    g_rec.name = Str(doc, L"params.name");
    g_rec.arguments = regfix::Raw(doc, L"params.arguments");
    switch (g_rec.answer) {
        case 1:
            return 0;
        case 2:
            return MCP_BuildErrorPayload("BAD_THING", "It broke.");
        case 3:
            return DEBUG_UTL_BuildClientResponse("done", L"x");
        case 4:
            return DEBUG_UTL_BuildClientResponse("FAILED", L"family says no");
        default:
            return DEBUG_UTL_BuildClientResponse("COMPLETED", L"ok");
    }
}

template <size_t Route>
int32_t RouteDispatcher(int32_t doc) {
    return RecordCall(Route, doc);
}

template <size_t... I>
std::array<ToolDispatcherFn, kRouteCount> RouteDispatchers(std::index_sequence<I...>) {
    return {RouteDispatcher<I>...};
}
const std::array<ToolDispatcherFn, kRouteCount> kRouteFns = RouteDispatchers(std::make_index_sequence<kRouteCount>());

int32_t NoCredentials() {
    return 0;
}

int32_t HaveCredentials() {
    return 1;
}

class DispatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (size_t i = 0; i < kRouteCount; ++i) {
            saved_[i] = MCP_SetRouteDispatcher(kRoutes[i], kRouteFns[i]);
        }
        g_rec = Recorder{};
    }
    void TearDown() override {
        for (size_t i = 0; i < kRouteCount; ++i) {
            MCP_SetRouteDispatcher(kRoutes[i], saved_[i]);
        }
        MCP_SetRouteCredentialCheck("M365", nullptr);
        MCP_SetRouteCredentialCheck("TEAMS", nullptr);
        INT_SetShortRegistrationFlag(0);
    }
    ToolDispatcherFn saved_[kRouteCount] = {};
};

// Runs DispatchToolsCall on a request for `name` with `arguments` (JSON); returns the result document.
int32_t Call(const std::wstring& name, const std::wstring& arguments = L"{}") {
    const int32_t req = Request(L"{\"params\":{\"name\":\"" + name + L"\",\"arguments\":" + arguments + L"}}");
    const int32_t result = DispatchToolsCall(req);
    W_JSON_FreeHandle(req);
    return result;
}

// The error code of a FAILED internal-dispatch result ("" when it is not one); checks isError.
std::string ErrorCode(int32_t result) {
    if (Str(result, L"status") != "FAILED") {
        return "";
    }
    EXPECT_EQ(regfix::Raw(result, L"isError"), "true");
    const int32_t payload = PayloadOf(result);
    const std::string code = Str(payload, L"error_code");
    W_JSON_FreeHandle(payload);
    return code;
}

TEST_F(DispatchTest, RouterPicksTheFamilyByItsLeadingWord) {
    const std::pair<const char*, const char*> cases[] = {
        {"FILETOOLS::READFILE", "FILETOOLS"},     {"filetools::readfile", "FILETOOLS"},
        {"FileToolsX::ReadFile", "FILETOOLS"},    {"GMail::Send", "GMAIL::"},
        {"GMailTools::Send", "GMAIL::"},          {"SMTPTools::Send", "SMTPTOOLS"},
        {"TradingAI::DecisionMenu", "TRADINGIQ"}, {"TradingKraken::GetTicker", "TRADINGKRAKEN"},
        {"DADover::MouseClick", "DADOVER"},       {"Office::Word", "OFFICE"},
        {"TextTools::ApplyDiff", "TEXTTOOLS"},
    };
    for (const auto& c : cases) {
        g_rec = Recorder{};
        const int32_t result = INT_DispatchCategorizedTool(c.first, 0);
        EXPECT_GT(result, 0) << c.first;
        EXPECT_EQ(g_rec.route, c.second) << c.first;
        W_JSON_FreeHandle(result);
    }
    EXPECT_EQ(INT_DispatchCategorizedTool("UserTools::Thing", 0), 0);
    EXPECT_EQ(INT_DispatchCategorizedTool("TaskTools::RunCodeSync", 0), 0);
    EXPECT_EQ(g_rec.calls, 1);  // only the last case above reached a family
}

TEST_F(DispatchTest, RetiredCategoryAnswersTheBareDeprecationPayload) {
    const int32_t result = INT_DispatchCategorizedTool("FunctionalMemoryTools::Store", 0);
    ASSERT_GT(result, 0);
    EXPECT_EQ(Str(result, L"error_code"), "DEPRECATED_CATEGORY");
    EXPECT_FALSE(Has(result, L"status"));
    W_JSON_FreeHandle(result);
}

TEST_F(DispatchTest, TeamsAndM365NeedCredentialsBeforeTheirFamilyRuns) {
    MCP_SetRouteCredentialCheck("TEAMS", NoCredentials);
    int32_t result = INT_DispatchCategorizedTool("Teams::SendMessage", 0);
    EXPECT_EQ(g_rec.calls, 0);
    EXPECT_EQ(Str(result, L"status"), "FAILED");
    EXPECT_EQ(regfix::Raw(result, L"isError"), "true");
    EXPECT_EQ(Str(result, L"content[0].text"),
              "Error executing tool 'Teams' (Code: NOT_CONFIGURED): Microsoft Teams credentials are not configured.");
    W_JSON_FreeHandle(result);

    result = INT_DispatchCategorizedTool("M365::ListMail", 0);  // no check known: refused as unconfigured
    EXPECT_EQ(Str(result, L"content[0].text"),
              "Error executing tool 'M365' (Code: NOT_CONFIGURED): Microsoft 365 credentials are not configured.");
    W_JSON_FreeHandle(result);

    MCP_SetRouteCredentialCheck("M365", HaveCredentials);
    result = INT_DispatchCategorizedTool("M365::ListMail", 0);
    EXPECT_EQ(g_rec.route, "M365");
    W_JSON_FreeHandle(result);
}

TEST_F(DispatchTest, CallReachesTheFamilyWithTheCanonicalLowerCasedName) {
    Build({Plain(L"FileTools::ReadFile")});
    const wchar_t* names[] = {L"FileTools::ReadFile", L"functions.FileTools.ReadFile", L"func.filetools_readfile",
                              L"tool.FILETOOLS::READFILE"};
    for (const wchar_t* name : names) {
        g_rec = Recorder{};
        const int32_t result = Call(name, L"{\"file_path\":\"a.txt\"}");
        EXPECT_EQ(Str(result, L"status"), "COMPLETED");
        EXPECT_EQ(g_rec.route, "FILETOOLS");
        EXPECT_EQ(g_rec.name, "filetools::readfile");
        EXPECT_EQ(g_rec.arguments, "{\"file_path\":\"a.txt\"}");
        W_JSON_FreeHandle(result);
    }
    // Only one prefix is stripped: "tool." after "functions." stays and the name no longer resolves.
    const int32_t result = Call(L"functions.tool.FileTools::ReadFile");
    EXPECT_EQ(ErrorCode(result), "UNKNOWN_TOOL");
    W_JSON_FreeHandle(result);
}

TEST_F(DispatchTest, FailuresAreFailedResponsesWithTheirCodes) {
    Build({Plain(L"FileTools::ReadFile"), Plain(L"MathTools::Eval"), Plain(L"TaskTools::RunCodeSync")});
    MCP_RegCategory_SetLevel("MathTools", 0, 0);
    struct Case {
        const wchar_t* name;
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {L"  ", "TOOL_NOT_FOUND",
         "Missing tool name. Tip: call tools/list or use zol_server_assistant with help_topic= "
         "list_direct_access_tools."},
        {L"FileTools::ReadFil", "UNKNOWN_TOOL", "Tool 'filetools::readfil' was not found in the runtime registry."},
        {L"MathTools::Eval", "CATEGORY_OFF",
         "Tool 'mathtools::eval' is not eligible in the current build or registration policy."},
        {L"TaskTools::RunCodeSync", "BUILD_UNAVAILABLE",
         "Tool 'tasktools::runcodesync' is not eligible in the current build or registration policy."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(W_JSON_WStringToUtf8(c.name));
        const int32_t result = Call(c.name);
        EXPECT_EQ(ErrorCode(result), c.code);
        const int32_t payload = PayloadOf(result);
        EXPECT_EQ(Str(payload, L"error_message"), c.message);
        W_JSON_FreeHandle(payload);
        W_JSON_FreeHandle(result);
    }
    EXPECT_EQ(g_rec.calls, 0);
    INT_InitRegCategoryTable();
}

TEST_F(DispatchTest, EmptyFamilyAnswerAndMissingFamilyGiveDispatchFailed) {
    Build({Plain(L"FileTools::ReadFile")});
    g_rec.answer = 1;
    int32_t result = Call(L"FileTools::ReadFile");
    EXPECT_EQ(ErrorCode(result), "DISPATCH_FAILED");
    const int32_t payload = PayloadOf(result);
    EXPECT_EQ(Str(payload, L"error_message"),
              "Tool 'FileTools::ReadFile' is registered and eligible, but its dispatcher returned no result.");
    W_JSON_FreeHandle(payload);
    W_JSON_FreeHandle(result);

    MCP_SetRouteDispatcher("FILETOOLS", nullptr);  // the family is not part of the build
    result = Call(L"FileTools::ReadFile");
    EXPECT_EQ(ErrorCode(result), "DISPATCH_FAILED");
    W_JSON_FreeHandle(result);
}

TEST_F(DispatchTest, FamilyFailuresAreMarkedAsErrors) {
    Build({Plain(L"FileTools::ReadFile")});
    g_rec.answer = 4;
    int32_t result = Call(L"FileTools::ReadFile");
    EXPECT_EQ(Str(result, L"content[0].text"), "family says no");
    EXPECT_EQ(regfix::Raw(result, L"isError"), "true");
    W_JSON_FreeHandle(result);
    g_rec.answer = 0;
    result = Call(L"FileTools::ReadFile");
    EXPECT_FALSE(Has(result, L"isError"));
    W_JSON_FreeHandle(result);
}

TEST_F(DispatchTest, AssistantCallGetsItsHelpTopicAsAction) {
    Build({});
    const int32_t req =
        Request(L"{\"params\":{\"name\":\"ZOL_Server_Assistant\",\"arguments\":{\"help_topic\":\"golden_rules\"}}}");
    const int32_t result = DispatchToolsCall(req);
    EXPECT_EQ(Str(req, L"params.arguments.action"), "golden_rules");
    EXPECT_EQ(Str(result, L"status"), "COMPLETED");
    EXPECT_NE(Str(result, L"content[0].text").find("\"INFORMATION\""), std::string::npos)
        << "the golden-rules guide: " << Str(result, L"content[0].text");
    W_JSON_FreeHandle(result);
    W_JSON_FreeHandle(req);

    const int32_t keep = Request(
        L"{\"params\":{\"name\":\"zol_server_assistant\",\"arguments\":{\"action\":\"a\",\"helpTopic\":\"b\"}}}");
    W_JSON_FreeHandle(DispatchToolsCall(keep));
    EXPECT_EQ(Str(keep, L"params.arguments.action"), "a");
    W_JSON_FreeHandle(keep);
}

// Calls once reached their handler with required arguments missing or with "arguments" that was no object; the
// check derived from the registered schema now refuses them on both roads, and the handler never runs.
TEST_F(DispatchTest, ArgumentsAreCheckedAgainstTheSchemaBeforeTheHandler) {
    Build({{L"DataTools::Need", {{L"text", L"string", 1}, {L"count", L"integer", 1}, {L"note", L"string", 0}}},
           Plain(L"DataTools::Free")});
    struct Case {
        const wchar_t* request;  // the "params" members after "name"
        const char* code;        // "" when the call reaches the family
        const char* inMessage;
    };
    const Case cases[] = {
        {L"\"arguments\":{}", "MISSING_PARAMETER", "requires the argument 'text'"},
        {L"\"arguments\":{\"text\":\"a\",\"note\":\"n\"}", "MISSING_PARAMETER", "requires the argument 'count'"},
        {L"\"arguments\":{\"text\":\"a\",\"count\":null}", "MISSING_PARAMETER", "'count'"},
        {L"\"arguments\":\"text=a\"", "INVALID_ARGUMENTS", "'arguments' must be a JSON object, but it is a string"},
        {L"\"arguments\":[\"a\",1]", "INVALID_ARGUMENTS", "but it is an array"},
        {L"\"arguments\":7", "INVALID_ARGUMENTS", "but it is a number"},
        {L"\"arguments\":{\"text\":\"\",\"count\":0}", "", ""},  // present values are the handler's to judge
        {L"\"text\":\"a\",\"count\":1", "", ""},                 // the older places of an argument still count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(W_JSON_WStringToUtf8(c.request));
        const std::wstring json = L"{\"params\":{\"name\":\"DataTools::Need\"," + std::wstring(c.request) + L"}}";
        for (int32_t road = 0; road < 2; ++road) {
            SCOPED_TRACE(road == 0 ? "DispatchToolsCall" : "tools/call");
            g_rec = Recorder{};
            const int32_t req = Request(json);
            const int32_t result = road == 0 ? DispatchToolsCall(req) : INT_HandleToolsCall(req, 1);
            ASSERT_GT(result, 0);
            EXPECT_EQ(ErrorCode(result), c.code);
            EXPECT_EQ(g_rec.calls, *c.code == 0 ? 1 : 0);
            const int32_t payload = PayloadOf(result);
            EXPECT_NE(Str(payload, L"error_message").find(c.inMessage), std::string::npos)
                << Str(result, L"content[0].text");
            W_JSON_FreeHandle(payload);
            W_JSON_FreeHandle(result);
            W_JSON_FreeHandle(req);
        }
    }
    // A tool without required arguments takes no arguments at all, or null.
    for (const wchar_t* args : {L"{\"params\":{\"name\":\"DataTools::Free\"}}",
                                L"{\"params\":{\"name\":\"DataTools::Free\",\"arguments\":null}}"}) {
        g_rec = Recorder{};
        const int32_t req = Request(args);
        const int32_t result = DispatchToolsCall(req);
        EXPECT_EQ(ErrorCode(result), "") << W_JSON_WStringToUtf8(args);
        EXPECT_EQ(g_rec.calls, 1);
        W_JSON_FreeHandle(result);
        W_JSON_FreeHandle(req);
    }
}

TEST_F(DispatchTest, ClosestToolSuggestionsStayInTheCategory) {
    Build({Plain(L"FileTools::ReadFile"), Plain(L"FileTools::WriteFile"), Plain(L"FileTools::Delete"),
           Plain(L"DataTools::ReadFile"), Plain(L"MathTools::X")});
    EXPECT_EQ(INT_FindClosestToolInCategory("filetools", "readfil"), " Did you mean 'readfile' or 'writefile'?");
    EXPECT_EQ(INT_FindClosestToolInCategory("FileTools", "zzzzzzzzzzzz"), "");
    MCP_Tool_SetState("MathTools::*", 0);
    EXPECT_EQ(INT_FindClosestToolInCategory("MathTools", "x"), "");
    EXPECT_EQ(INT_FindClosestToolInCategory("WebTools", "get"), "");
}

TEST(ArgumentReaders, FourPlacesInOrder) {
    Build({});
    const int32_t doc = Request(
        L"{\"params\":{\"arguments\":{\"category\":5,\"flag\":\"maybe\",\"obj\":{\"a\":1}},\"category\":\" Files \"},"
        L"\"arguments\":{\"flag\":\"yes\",\"on\":\"YES\"},\"root\":\"r\"}");
    EXPECT_EQ(INT_ReadArgAnyForm(doc, "category"), "Files");  // the number is not a string
    EXPECT_EQ(INT_ReadArgAnyForm(doc, "root"), "r");
    EXPECT_EQ(INT_ReadArgAnyForm(doc, "missing"), "");
    EXPECT_EQ(INT_ReadRawArgAnyForm(doc, "category"), "5");
    EXPECT_EQ(INT_ReadRawArgAnyForm(doc, "obj"), "{\"a\":1}");
    EXPECT_EQ(INT_ReadRawArgAtPath(doc, "params.nothing"), "");
    int32_t found = -1;
    EXPECT_EQ(INT_ReadBoolArgAnyForm(doc, "flag", 1, found), 0);  // first place wins, even with an odd word
    EXPECT_EQ(found, 1);
    EXPECT_EQ(INT_ReadBoolArgAnyForm(doc, "on", 0, found), 1);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(INT_ReadBoolArgAnyForm(doc, "obj", 1, found), 1);  // an object is no boolean: default
    EXPECT_EQ(found, 0);
    W_JSON_FreeHandle(doc);
}

TEST(ArgumentReaders, BooleanWords) {
    const std::pair<const char*, int32_t> cases[] = {
        {" enabled ", 1}, {"y", 1},        {"-1", 1}, {"T", 1},     {"42abc", 1}, {"0.5", 1}, {"off", 0},
        {"N", 0},         {"disabled", 0}, {"0", 0},  {"maybe", 7}, {"", 7},      {"0.0", 7}, {"-", 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(INT_ParseBoolWord(c.first, 7), c.second) << c.first;
    }
}

}  // namespace

// The Teams tools: registration (credentials, live login test, feature states), the router's credential check and
// every tool end to end through the dispatcher against the fake Graph peer.
#include <gtest/gtest.h>

#include "config/config_file.h"
#include "config/key_files.h"
#include "core/lnvec.h"
#include "tests/tools/mail/teams_m365_graph_fixture.h"
#include "tools/mail/teams_client.h"
#include "tools/mail/teams_tools.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/registry.h"

namespace {

using graphfix::CallDoc;
using graphfix::Contains;
using graphfix::Doc;
using graphfix::ReadResult;

const char* const kAllTools[] = {
    "ListChats",           "ListChatMessages",   "SendChatMessage", "ListTeams",     "ListChannels",
    "ListChannelMessages", "SendChannelMessage", "CreateMeeting",   "GetMeeting",    "ListContacts",
    "GetContact",          "ListRelevantPeople", "CreateContact",   "UpdateContact", "DeleteContact",
};

class TeamsTools : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        graphfix::InitJson();
        fake_ = new graphfix::FakeGraph();
        started_ = fake_->Start();
    }
    static void TearDownTestSuite() {
        delete fake_;
        fake_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << "fake Graph peer did not start";
        env_.Enter(L"teams_tools");
        fake_->Drain();
        savedConfig_ = MCP_ConfigDoc;
        SetAllStates(2);
        TEAMS_SetServiceUrls(fake_->GraphBase(), fake_->Root());
    }
    void TearDown() override {
        INT_FreeToolRegistrationState();
        MCP_SetRouteCredentialCheck("TEAMS", nullptr);
        TEAMS_ResetLoginTest();
        TEAMS_ResetSettings();
        TEAMS_SetServiceUrls("", "");
        if (MCP_ConfigDoc != savedConfig_ && MCP_ConfigDoc > 0) {
            W_JSON_FreeHandle(MCP_ConfigDoc);
        }
        MCP_ConfigDoc = savedConfig_;
        env_.Leave();
    }
    void SetAllStates(int state) {
        std::string flags;
        for (const char* tool : kAllTools) {
            flags += std::string(flags.empty() ? "" : ",") + "\"Teams::" + tool + "\":" + std::to_string(state);
        }
        if (MCP_ConfigDoc != savedConfig_ && MCP_ConfigDoc > 0) {
            W_JSON_FreeHandle(MCP_ConfigDoc);
        }
        MCP_ConfigDoc = W_JSON_ParseStringUtf8("{\"featureFlags\":{" + flags + "}}");
    }
    // Stores credentials, registers the family; returns the number of tools registered.
    int32_t Register(const std::string& refreshToken) {
        if (!refreshToken.empty()) {
            EXPECT_TRUE(TEAMS_ConfigureCredentials("client-1", "secret-1", refreshToken, ""));
            TEAMS_SetServiceUrls(fake_->GraphBase(), fake_->Root());
        }
        int32_t count = 0;
        INT_InitToolRegistrationState(count);
        const int32_t before = count;
        INT_RegisterTools_Teams(g_mcp_AllTools, count);
        return count - before;
    }
    static graphfix::ToolResult Call(const std::string& tool, const std::string& args) {
        Doc request(CallDoc(tool, args));
        return ReadResult(FM_Teams_Dispatcher(request.get()));
    }
    static graphfix::FakeGraph* fake_;
    static bool started_;
    graphfix::GraphEnvironment env_;
    int32_t savedConfig_ = 0;
};
graphfix::FakeGraph* TeamsTools::fake_ = nullptr;
bool TeamsTools::started_ = false;

TEST_F(TeamsTools, WithoutCredentialsNothingIsRegisteredAndCallsAreRefused) {
    EXPECT_EQ(Register(""), 0);
    EXPECT_TRUE(Contains(graphfix::TakeLog(), "TeamsTools: Not registered (credentials unavailable)."));
    EXPECT_TRUE(fake_->Quiet()) << "no login test without credentials";
    EXPECT_FALSE(TEAMS_IsEnabled());

    Doc request(CallDoc("Teams::ListChats", "{}"));
    const graphfix::ToolResult routed = ReadResult(INT_DispatchCategorizedTool("Teams::ListChats", request.get()));
    EXPECT_EQ(routed.status, "FAILED");
    EXPECT_EQ(routed.text,
              "Error executing tool 'Teams' (Code: NOT_CONFIGURED): Microsoft Teams credentials are not configured.");
    EXPECT_TRUE(Contains(graphfix::TakeLog(), "Teams dispatch blocked (credentials unavailable)."));

    const graphfix::ToolResult direct = Call("Teams::ListChats", "{}");
    EXPECT_EQ(direct.status, "FAILED");
    EXPECT_TRUE(Contains(direct.text, "(Code: NOT_ENABLED)")) << direct.text;
}

TEST_F(TeamsTools, FailedLoginTestKeepsTheFamilyDisabled) {
    EXPECT_EQ(Register("rt-bad"), 0);
    const std::string log = graphfix::TakeLog();
    EXPECT_TRUE(Contains(log, "TeamsTools: Login test failed. Token refresh failed: HTTP 400 - AADSTS70008")) << log;
    EXPECT_TRUE(Contains(log, "TeamsTools: Not registered (OAuth login test failed)."));
    EXPECT_EQ(TEAMS_GetLoginTestMessage(), TEAMS_GetLastError());
    const graphfix::ToolResult r = Call("Teams::ListChats", "{}");
    EXPECT_TRUE(Contains(r.text, "(Code: NOT_ENABLED)")) << r.text;
}

TEST_F(TeamsTools, FeatureStatesChooseTheTools) {
    SetAllStates(1);
    ASSERT_EQ(Register("rt-ok"), 9);
    EXPECT_TRUE(Contains(graphfix::TakeLog(), "TeamsTools: Registered 9 tools (enabled=1)."));
    EXPECT_EQ(TEAMS_GetLoginTestMessage(), "Microsoft Teams OAuth test successful.");
    std::string names;
    for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
        names += MCP_ToolNameUtf8(i) + " ";
    }
    EXPECT_TRUE(Contains(names, "Teams::ListChats Teams::ListChatMessages Teams::ListTeams ")) << names;
    EXPECT_FALSE(Contains(names, "Send")) << names;
    for (const char* write :
         {"Teams::CreateMeeting", "Teams::CreateContact", "Teams::UpdateContact", "Teams::DeleteContact"}) {
        EXPECT_FALSE(Contains(names, write)) << names;
    }
    // The parameters of one tool, in order.
    int32_t index = 0;
    for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
        index = MCP_ToolNameUtf8(i) == "Teams::ListChatMessages" ? i : index;
    }
    ASSERT_GT(index, 0);
    const int32_t params = g_mcp_AllTools[index].params;
    ASSERT_EQ(LnVecCount(params), 2);
    const McpParamDef* first = INT_ToolParamAt(LnVecGet(params, 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(MCP_ToolTextUtf8(first->nameId), "chat_id");
    EXPECT_EQ(first->required, 1);

    INT_FreeToolRegistrationState();
    SetAllStates(2);
    EXPECT_EQ(Register("rt-ok"), 15);
}

TEST_F(TeamsTools, EveryToolSendsItsRequestAndWrapsTheReply) {
    ASSERT_EQ(Register("rt-ok"), 15);
    fake_->Drain();  // the login test's grant
    struct Case {
        const char* tool;
        const char* args;
        const char* method;
        const char* target;
        const char* body;  // nullptr: no body expected
    };
    const Case cases[] = {
        {"ListChats", "{}", "GET", "/v1.0/me/chats?$top=20", nullptr},
        {"ListChats", "{\"max_results\":75}", "GET", "/v1.0/me/chats?$top=50", nullptr},
        {"ListChats", "{\"max_results\":\"abc\"}", "GET", "/v1.0/me/chats", nullptr},
        {"ListChats", "{\"max_results\":-3}", "GET", "/v1.0/me/chats", nullptr},
        {"ListChatMessages", "{\"chat_id\":\"19:abc@thread.v2\",\"max_results\":7.6}", "GET",
         "/v1.0/me/chats/19%3Aabc%40thread.v2/messages?$top=8", nullptr},
        // An id cannot leave its path segment or start a query.
        {"ListChatMessages", "{\"chat_id\":\"../users/x?$top=1#y\"}", "GET",
         "/v1.0/me/chats/..%2Fusers%2Fx%3F%24top%3D1%23y/messages?$top=20", nullptr},
        {"ListChatMessages", "{\"chat_id\":null}", "GET", "/v1.0/me/chats/null/messages?$top=20", nullptr},
        {"SendChatMessage", "{\"chat_id\":\"c1\",\"message\":\"He said \\\"hi\\\"\\nbye\"}", "POST",
         "/v1.0/me/chats/c1/messages",
         "{ \"body\": { \"contentType\": \"text\", \"content\": \"He said \\\"hi\\\"\\nbye\" } }"},
        {"ListTeams", "{}", "GET", "/v1.0/me/joinedTeams", nullptr},
        {"ListChannels", "{\"team_id\":\"t 1\"}", "GET", "/v1.0/teams/t%201/channels", nullptr},
        {"ListChannelMessages", "{\"team_id\":\"t1\",\"channel_id\":\"19:c@thread.tacv2\",\"max_results\":5}", "GET",
         "/v1.0/teams/t1/channels/19%3Ac%40thread.tacv2/messages?$top=5", nullptr},
        {"SendChannelMessage",
         "{\"team_id\":\"t1\",\"channel_id\":\"c1\",\"message\":\"Gr\xC3\xBC\xC3\x9F"
         "e\"}",
         "POST", "/v1.0/teams/t1/channels/c1/messages",
         "{ \"body\": { \"contentType\": \"text\", \"content\": \"Gr\\u00FC\\u00DFe\" } }"},
        {"CreateMeeting",
         "{\"subject\":\"  \",\"start_time\":\"2026-01-01T10:00:00Z\",\"end_time\":\"2026-01-01T11:00Z\"}", "POST",
         "/v1.0/me/onlineMeetings",
         "{ \"subject\": \"MCP Meeting\", \"startDateTime\": \"2026-01-01T10:00:00Z\", \"endDateTime\": "
         "\"2026-01-01T11:00Z\" }"},
        {"GetMeeting", "{\"meeting_id\":\"m1\"}", "GET", "/v1.0/me/onlineMeetings/m1", nullptr},
        {"ListContacts", "{\"search\":\"O'Neil\",\"max_results\":150}", "GET",
         "/v1.0/me/contacts?$filter=startswith%28displayName%2C%27O%27%27Neil%27%29%20or%20startswith%28"
         "emailAddresses%2Fany%28a%3Aa%2Faddress%29%2C%27O%27%27Neil%27%29&$top=100",
         nullptr},
        {"ListContacts", "{}", "GET", "/v1.0/me/contacts?$top=50", nullptr},
        {"GetContact", "{\"contact_id\":\"c1\"}", "GET", "/v1.0/me/contacts/c1", nullptr},
        {"ListRelevantPeople", "{\"search\":\"ann smith\"}", "GET", "/v1.0/me/people?$search=ann%20smith&$top=20",
         nullptr},
        {"CreateContact", "{\"given_name\":\"Ann\"}", "POST", "/v1.0/me/contacts",
         "{ \"givenName\": \"Ann\", \"surname\": \"\", \"emailAddresses\": [] }"},
        {"CreateContact",
         "{\"given_name\":\"Ann\",\"surname\":\"Lee\",\"email\":\"ann@x.test\",\"mobile_phone\":\"+1 5\"}", "POST",
         "/v1.0/me/contacts",
         "{ \"givenName\": \"Ann\", \"surname\": \"Lee\", \"emailAddresses\": [{ \"address\": \"ann@x.test\", "
         "\"name\": \"Ann Lee\" }], \"mobilePhone\": \"+1 5\" }"},
        {"UpdateContact", "{\"contact_id\":\"c1\",\"mobile_phone\":\"123\"}", "PATCH", "/v1.0/me/contacts/c1",
         "{ \"mobilePhone\": \"123\" }"},
        {"UpdateContact", "{\"contact_id\":\"c1\",\"surname\":\"Lee\",\"email\":\"a@b.c\"}", "PATCH",
         "/v1.0/me/contacts/c1", "{ \"surname\": \"Lee\", \"emailAddresses\": [{ \"address\": \"a@b.c\" }] }"},
        {"DeleteContact", "{\"contact_id\":\"c1\"}", "DELETE", "/v1.0/me/contacts/c1", ""},
    };
    for (const Case& c : cases) {
        const std::string tool = std::string("Teams::") + c.tool;
        SCOPED_TRACE(tool + " " + c.args);
        const graphfix::ToolResult r = Call(tool, c.args);
        Doc sent(fake_->NextRaw());
        ASSERT_TRUE(sent.ok()) << "no request reached the fake";
        EXPECT_EQ(sent.Str("/method"), c.method);
        EXPECT_EQ(sent.Str("/target"), c.target);
        if (c.body != nullptr) {
            EXPECT_EQ(sent.Str("/body"), c.body);
            EXPECT_EQ(sent.Str("/headers/content-type"), "application/json");
        }
        EXPECT_EQ(sent.Str("/headers/authorization"), "Bearer " + TEAMS_GetCachedAccessToken());

        EXPECT_EQ(r.status, "COMPLETED");
        Doc envelope(r.text);
        ASSERT_TRUE(envelope.ok()) << r.text;
        EXPECT_EQ(envelope.Str("/tool"), tool);
        EXPECT_EQ(envelope.Str("/status"), "success") << r.text;
        if (std::string(c.method) == "GET") {
            EXPECT_EQ(envelope.Str("/data/value/0/id"), "item-1");  // Graph's reply, inserted as it came
        } else if (std::string(c.method) == "DELETE") {
            EXPECT_EQ(envelope.Str("/data/deleted"), "true");
        } else {
            EXPECT_EQ(envelope.Str("/data/echo"), c.body);
        }
    }
}

TEST_F(TeamsTools, MissingArgumentsAndGraphErrorsAnswerWithTheErrorEnvelope) {
    ASSERT_EQ(Register("rt-ok"), 15);
    fake_->Drain();
    struct Case {
        const char* tool;
        const char* args;
        const char* code;
        const char* message;  // nullptr: the module's last error
    };
    const Case cases[] = {
        {"ListChatMessages", "{}", "MISSING_PARAM", "chat_id is required"},
        {"SendChatMessage", "{\"message\":\"x\"}", "MISSING_PARAM", "chat_id is required"},
        {"SendChatMessage", "{\"chat_id\":\"c\",\"message\":\"   \"}", "MISSING_PARAM", "message is required"},
        {"ListChannels", "{\"team_id\":\"  \"}", "MISSING_PARAM", "team_id is required"},
        {"ListChannelMessages", "{\"team_id\":\"t\"}", "MISSING_PARAM", "channel_id is required"},
        {"SendChannelMessage", "{\"team_id\":\"t\",\"message\":\"m\"}", "MISSING_PARAM", "channel_id is required"},
        {"CreateMeeting", "{}", "MISSING_PARAM", "start_time is required (ISO 8601 format)"},
        {"CreateMeeting", "{\"start_time\":\"x\"}", "MISSING_PARAM", "end_time is required (ISO 8601 format)"},
        {"GetMeeting", "{}", "MISSING_PARAM", "meeting_id is required"},
        {"GetContact", "{}", "MISSING_PARAM", "contact_id is required"},
        {"CreateContact", "{\"surname\":\"Lee\"}", "MISSING_PARAM", "given_name is required"},
        {"UpdateContact", "{\"contact_id\":\"c1\"}", "MISSING_PARAM",
         "At least one field (given_name, surname, email, mobile_phone) must be provided"},
        {"DeleteContact", "{}", "MISSING_PARAM", "contact_id is required"},
        {"GetContact", "{\"contact_id\":\"gone\"}", "404", nullptr},
        {"GetMeeting", "{\"meeting_id\":\"busy\"}", "429", nullptr},
        {"ListChannels", "{\"team_id\":\"broken\"}", "503", nullptr},
        {"DeleteContact", "{\"contact_id\":\"denied\"}", "403", nullptr},
    };
    for (const Case& c : cases) {
        const std::string tool = std::string("Teams::") + c.tool;
        SCOPED_TRACE(tool + " " + c.args);
        const graphfix::ToolResult r = Call(tool, c.args);
        EXPECT_EQ(r.status, "COMPLETED");
        const std::string message = c.message != nullptr ? c.message : TEAMS_GetLastError();
        EXPECT_EQ(r.text, "{ \"tool\": \"" + tool + "\", \"status\": \"error\", \"code\": \"" + c.code +
                              "\", \"message\": \"" + message + "\" }");
        if (c.message != nullptr) {
            EXPECT_TRUE(fake_->Quiet()) << "a refused call sends nothing";
        } else {
            fake_->NextRaw();
        }
    }
    // A token that can no longer be renewed shows as code 401.
    TEAMS_ClearToken();
    ASSERT_TRUE(TEAMS_SaveRefreshToken("rt-bad"));
    const graphfix::ToolResult r = Call("Teams::ListTeams", "{}");
    EXPECT_EQ(r.text,
              "{ \"tool\": \"Teams::ListTeams\", \"status\": \"error\", \"code\": \"401\", \"message\": "
              "\"Failed to get access token: 400\" }");
}

TEST_F(TeamsTools, DispatcherFindsArgumentsAndMethods) {
    ASSERT_EQ(Register("rt-ok"), 15);
    fake_->Drain();
    // Places of an argument in order of preference: the name itself, params.arguments, arguments, params.
    struct Place {
        const char* doc;
        const char* chat;
    };
    const Place places[] = {
        {"{\"chat_id\":\"top\",\"params\":{\"name\":\"Teams::ListChatMessages\",\"arguments\":{\"chat_id\":\"pa\"},"
         "\"chat_id\":\"p\"},\"arguments\":{\"chat_id\":\"a\"}}",
         "top"},
        {"{\"params\":{\"name\":\"Teams::ListChatMessages\",\"arguments\":{\"chat_id\":\"pa\"},\"chat_id\":\"p\"},"
         "\"arguments\":{\"chat_id\":\"a\"}}",
         "pa"},
        {"{\"params\":{\"name\":\"Teams::ListChatMessages\",\"chat_id\":\"p\"},\"arguments\":{\"chat_id\":\"a\"}}",
         "a"},
        {"{\"tool\":\"Teams::ListChatMessages\",\"params\":{\"chat_id\":\"p\"}}", "p"},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.doc);
        Doc request(W_JSON_ParseStringUtf8(p.doc));
        const graphfix::ToolResult r = ReadResult(FM_Teams_Dispatcher(request.get()));
        EXPECT_TRUE(Contains(r.text, "\"status\": \"success\"")) << r.text;
        EXPECT_EQ(Doc(fake_->NextRaw()).Str("/target"), std::string("/v1.0/me/chats/") + p.chat + "/messages?$top=20");
    }

    // The router hands the family the lower-cased name.
    const graphfix::ToolResult lower = Call("Teams::listchats", "{}");
    EXPECT_TRUE(Contains(lower.text, "\"status\": \"success\"")) << lower.text;
    fake_->Drain();

    // Credentials that vanish after registration are caught by the dispatcher too.
    ASSERT_TRUE(MCP_KeyStore_Delete("Teams_Primary_RefreshToken"));
    const graphfix::ToolResult gone = Call("Teams::ListChats", "{}");
    EXPECT_TRUE(Contains(gone.text,
                         "(Code: NOT_CONFIGURED): Microsoft Teams credentials not configured. Please set "
                         "Teams_Primary_ClientId and Teams_Primary_RefreshToken in config."))
        << gone.text;
    EXPECT_TRUE(fake_->Quiet());
}

}  // namespace

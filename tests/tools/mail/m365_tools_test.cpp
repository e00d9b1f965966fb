// The M365 tools: registration by credentials and feature states, the router's credential check, and every tool
// end to end through the dispatcher against the fake Graph peer.
#include <gtest/gtest.h>

#include "config/config_file.h"
#include "config/key_files.h"
#include "tests/tools/mail/teams_m365_graph_fixture.h"
#include "tools/mail/m365_client.h"
#include "tools/mail/m365_tools.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/registry.h"

namespace {

using graphfix::CallDoc;
using graphfix::Contains;
using graphfix::Doc;
using graphfix::ReadResult;

class M365Tools : public ::testing::Test {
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
        env_.Enter(L"m365_tools");
        fake_->Drain();
        savedConfig_ = MCP_ConfigDoc;
        SetAllStates(2);
    }
    void TearDown() override {
        INT_FreeToolRegistrationState();
        MCP_SetRouteCredentialCheck("M365", nullptr);
        M365_ResetSettings();
        M365_SetServiceUrls("", "");
        FreeConfig();
        MCP_ConfigDoc = savedConfig_;
        env_.Leave();
    }
    void FreeConfig() {
        if (MCP_ConfigDoc != savedConfig_ && MCP_ConfigDoc > 0) {
            W_JSON_FreeHandle(MCP_ConfigDoc);
        }
    }
    void SetAllStates(int state) {
        std::string flags;
        for (const char* tool :
             {"ListMessages", "GetMessage", "GetFolders", "SetReadState", "SendMessage", "DeleteMessage"}) {
            flags += std::string(flags.empty() ? "" : ",") + "\"M365::" + tool + "\":" + std::to_string(state);
        }
        FreeConfig();
        MCP_ConfigDoc = W_JSON_ParseStringUtf8("{\"featureFlags\":{" + flags + "}}");
    }
    int32_t Register(const std::string& refreshToken, const std::string& secret = "secret-1") {
        if (!refreshToken.empty()) {
            EXPECT_TRUE(M365_ConfigureCredentials("client-1", secret, refreshToken, ""));
        }
        M365_SetServiceUrls(fake_->GraphBase(), fake_->Root());
        int32_t count = 0;
        INT_InitToolRegistrationState(count);
        const int32_t before = count;
        INT_RegisterTools_M365(g_mcp_AllTools, count);
        return count - before;
    }
    static graphfix::ToolResult Call(const std::string& tool, const std::string& args) {
        Doc request(CallDoc(tool, args));
        return ReadResult(FM_M365_Dispatcher(request.get()));
    }
    static graphfix::FakeGraph* fake_;
    static bool started_;
    graphfix::GraphEnvironment env_;
    int32_t savedConfig_ = 0;
};
graphfix::FakeGraph* M365Tools::fake_ = nullptr;
bool M365Tools::started_ = false;

TEST_F(M365Tools, RegistrationFollowsCredentialsAndFeatureStates) {
    // The client secret is missing: nothing is registered and the router refuses every call.
    EXPECT_EQ(Register("rt-ok", ""), 0);
    EXPECT_TRUE(Contains(graphfix::TakeLog(), "M365Tools: Not registered (credentials unavailable)."));
    Doc request(CallDoc("M365::ListMessages", "{}"));
    const graphfix::ToolResult routed = ReadResult(INT_DispatchCategorizedTool("M365::ListMessages", request.get()));
    EXPECT_EQ(routed.status, "FAILED");
    EXPECT_EQ(routed.text,
              "Error executing tool 'M365' (Code: NOT_CONFIGURED): Microsoft 365 credentials are not configured.");
    EXPECT_TRUE(fake_->Quiet()) << "no login test, no request";
    INT_FreeToolRegistrationState();

    SetAllStates(1);
    EXPECT_EQ(Register("rt-ok"), 4);
    EXPECT_TRUE(Contains(graphfix::TakeLog(), "M365Tools: Registered 4 tools."));
    std::string names;
    for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
        names += MCP_ToolNameUtf8(i) + " ";
    }
    EXPECT_TRUE(Contains(names, "M365::ListMessages M365::GetMessage M365::GetFolders M365::SetReadState ")) << names;
    EXPECT_FALSE(Contains(names, "M365::SendMessage")) << names;
    EXPECT_FALSE(Contains(names, "M365::DeleteMessage")) << names;
    INT_FreeToolRegistrationState();

    SetAllStates(2);
    EXPECT_EQ(Register("rt-ok"), 6);
    // With the credentials complete the router passes calls to the family.
    const graphfix::ToolResult passed = ReadResult(INT_DispatchCategorizedTool("M365::GetFolders", request.get()));
    EXPECT_EQ(passed.status, "COMPLETED") << passed.text;
}

TEST_F(M365Tools, EveryToolEndToEnd) {
    ASSERT_EQ(Register("rt-ok"), 6);
    struct Case {
        const char* tool;
        const char* args;
        const char* method;
        const char* path;   // decoded
        const char* check;  // "query/<name>=<value>" or "body=<text>"
        const char* data;   // the envelope's data as JSON text, or nullptr for Graph's reply
    };
    const Case cases[] = {
        {"ListMessages", "{\"filter\":\"unread\"}", "GET", "/v1.0/me/messages", "query/$filter=isRead eq false",
         nullptr},
        {"ListMessages", "{\"filter\":\"Read\",\"max_results\":80}", "GET", "/v1.0/me/messages",
         "query/$filter=isRead eq true", nullptr},
        {"ListMessages", "{\"filter\":\"from:boss\",\"max_results\":80}", "GET", "/v1.0/me/messages", "query/$top=50",
         nullptr},
        {"ListMessages", "{\"max_results\":0}", "GET", "/v1.0/me/messages", "query/$top=10", nullptr},
        {"ListMessages", "{\"max_results\":\"5\",\"orderby\":\"subject asc\"}", "GET", "/v1.0/me/messages",
         "query/$orderby=subject asc", nullptr},
        {"ListMessages", "{\"max_results\":5,\"select\":\"id,subject\"}", "GET", "/v1.0/me/messages",
         "query/$select=id,subject", nullptr},
        {"GetMessage", "{\"message_id\":\"AAMk=\",\"format\":\"html\"}", "GET", "/v1.0/me/messages/AAMk=",
         "query/$select=id,subject,from,toRecipients,ccRecipients,bccRecipients,receivedDateTime,sentDateTime,isRead,"
         "bodyPreview,body,importance,conversationId",
         nullptr},
        {"GetFolders", "{}", "GET", "/v1.0/me/mailFolders",
         "query/$select=id,displayName,parentFolderId,"
         "childFolderCount,unreadItemCount,totalItemCount",
         nullptr},
        {"SetReadState", "{\"message_id\":\"m1\",\"is_read\":false}", "PATCH", "/v1.0/me/messages/m1",
         "body={\"isRead\":false}", nullptr},
        {"SetReadState", "{\"message_id\":\"m1\",\"is_read\":0}", "PATCH", "/v1.0/me/messages/m1",
         "body={\"isRead\":false}", nullptr},
        {"SetReadState", "{\"message_id\":\"m1\",\"is_read\":\"false\"}", "PATCH", "/v1.0/me/messages/m1",
         "body={\"isRead\":false}", nullptr},
        {"SetReadState", "{\"message_id\":\"m1\"}", "PATCH", "/v1.0/me/messages/m1", "body={\"isRead\":true}", nullptr},
        {"SendMessage", "{\"to\":\"a@x.test\",\"subject\":\"Hi\"}", "POST", "/v1.0/me/sendMail",
         "body={\"message\":{\"subject\":\"Hi\",\"body\":{\"contentType\":\"Text\",\"content\":\"\"},\"toRecipients\":"
         "[{\"emailAddress\":{\"address\":\"a@x.test\"}}]}}",
         "{\"sent\":true}"},
        {"SendMessage", "{\"to\":\"a@x.test\",\"body\":\"<b>x</b>\",\"body_type\":\"HTML\"}", "POST",
         "/v1.0/me/sendMail",
         "body={\"message\":{\"subject\":\"\",\"body\":{\"contentType\":\"HTML\",\"content\":\"<b>x</b>\"},"
         "\"toRecipients\":[{\"emailAddress\":{\"address\":\"a@x.test\"}}]}}",
         "{\"sent\":true}"},
        {"DeleteMessage", "{\"message_id\":\"m 1\"}", "DELETE", "/v1.0/me/messages/m 1", "query/$top=<missing>",
         "{\"deleted\":true}"},
    };
    fake_->Drain();
    for (const Case& c : cases) {
        const std::string tool = std::string("M365::") + c.tool;
        SCOPED_TRACE(tool + " " + c.args);
        const graphfix::ToolResult r = Call(tool, c.args);
        std::string raw = fake_->NextRaw();
        if (Contains(raw, "/oauth2/v2.0/token")) {
            raw = fake_->NextRaw();  // the first call fetched the token
        }
        Doc sent(raw);
        ASSERT_TRUE(sent.ok()) << "no request reached the fake";
        EXPECT_EQ(sent.Str("/headers/authorization"), "Bearer " + M365_GetCachedAccessToken());
        EXPECT_EQ(sent.Str("/method"), c.method);
        EXPECT_EQ(sent.Str("/path"), c.path);
        const std::string check = c.check;
        const size_t eq = check.find('=');
        if (check.rfind("body=", 0) == 0) {
            EXPECT_EQ(sent.Str("/body"), check.substr(5));
        } else {
            EXPECT_EQ(sent.Str("/" + check.substr(0, eq)), check.substr(eq + 1));
        }
        EXPECT_EQ(r.status, "COMPLETED");
        Doc envelope(r.text);
        ASSERT_TRUE(envelope.ok()) << r.text;
        EXPECT_EQ(envelope.Str("/success"), "true") << r.text;
        EXPECT_EQ(envelope.Str("/tool"), tool);
        if (c.data != nullptr) {
            EXPECT_TRUE(Contains(r.text, std::string(",\"data\":") + c.data + "}")) << r.text;
        } else if (std::string(c.method) == "GET") {
            EXPECT_EQ(envelope.Str("/data/value/0/id"), "item-1") << r.text;  // Graph's reply as it came
        } else {
            EXPECT_EQ(envelope.Str("/data/echo"), sent.Str("/body")) << r.text;
        }
    }
}

TEST_F(M365Tools, FailuresAnswerWithTheFailureEnvelope) {
    ASSERT_EQ(Register("rt-ok"), 6);
    fake_->Drain();
    struct Case {
        const char* tool;
        const char* args;
        const char* text;  // the whole tool text
        bool sends;
    };
    const Case cases[] = {
        {"GetMessage", "{}",
         "{\"success\":false,\"tool\":\"M365::GetMessage\",\"code\":\"MISSING_ID\",\"error\":\"Message ID is "
         "required\"}",
         false},
        {"SetReadState", "{\"message_id\":\"  \"}",
         "{\"success\":false,\"tool\":\"M365::SetReadState\",\"code\":\"MISSING_ID\",\"error\":\"Message ID is "
         "required\"}",
         false},
        {"SendMessage", "{\"subject\":\"x\"}",
         "{\"success\":false,\"tool\":\"M365::SendMessage\",\"code\":\"MISSING_TO\",\"error\":\"Recipient (to) is "
         "required\"}",
         false},
        {"SendMessage", "{\"to\":\"a@x.test\"}",
         "{\"success\":false,\"tool\":\"M365::SendMessage\",\"code\":\"EMPTY_MESSAGE\",\"error\":\"Subject or body is "
         "required\"}",
         false},
        {"DeleteMessage", "{\"message_id\":\"gone\"}",
         "{\"success\":false,\"tool\":\"M365::DeleteMessage\",\"code\":\"404\",\"error\":\"M365 API error: HTTP 404\"}",
         true},
        {"GetMessage", "{\"message_id\":\"denied\"}",
         "{\"success\":false,\"tool\":\"M365::GetMessage\",\"code\":\"403\",\"error\":\"M365 API error: HTTP 403\"}",
         true},
    };
    for (const Case& c : cases) {
        const std::string tool = std::string("M365::") + c.tool;
        SCOPED_TRACE(tool + " " + c.args);
        const graphfix::ToolResult r = Call(tool, c.args);
        EXPECT_EQ(r.status, "COMPLETED");
        EXPECT_EQ(r.text, c.text);
        if (c.sends) {
            fake_->Drain();
        } else {
            EXPECT_TRUE(fake_->Quiet());
        }
    }

    // The router hands the family the lower-cased name: the method is the whole text after the first "::" in any
    // letter case.
    const graphfix::ToolResult lower = Call("M365::listmessages", "{}");
    EXPECT_EQ(lower.status, "COMPLETED") << lower.text;
    fake_->Drain();
    const graphfix::ToolResult longer = Call("M365::ListMessages::extra", "{}");
    EXPECT_EQ(longer.text,
              "Error executing tool 'M365' (Code: UNKNOWN_METHOD): Unknown M365 tool: ListMessages::extra");
    EXPECT_TRUE(fake_->Quiet());

    // An expired refresh token: the grant's status is the code.
    M365_InvalidateToken();
    ASSERT_TRUE(M365_SaveRefreshToken("rt-bad"));
    EXPECT_EQ(Call("M365::GetFolders", "{}").text,
              "{\"success\":false,\"tool\":\"M365::GetFolders\",\"code\":\"400\",\"error\":\"M365 API error: HTTP "
              "400\"}");

    // Credentials gone after the router's check: the dispatcher refuses too.
    ASSERT_TRUE(MCP_KeyStore_Delete("M365_Primary_ClientId"));
    const graphfix::ToolResult gone = Call("M365::GetFolders", "{}");
    EXPECT_EQ(gone.status, "FAILED");
    EXPECT_TRUE(Contains(gone.text,
                         "(Code: NOT_CONFIGURED): Microsoft 365 credentials not configured. Please set "
                         "M365_Primary_ClientId, M365_Primary_ClientSecret, and M365_Primary_RefreshToken "
                         "in config."))
        << gone.text;
    EXPECT_FALSE(Contains(graphfix::TakeLog(), "secret-1"));
}

}  // namespace

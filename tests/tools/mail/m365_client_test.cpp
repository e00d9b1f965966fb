// The Microsoft 365 mail module against the fake identity platform and Graph: settings, credentials, the access
// token, the request routine and the seven mail requests.
#include <gtest/gtest.h>

#include "config/key_files.h"
#include "net/http_request.h"
#include "tests/tools/mail/teams_m365_graph_fixture.h"
#include "tools/mail/m365_client.h"
#include "tools/mail/m365_internal.h"

namespace {

using graphfix::Contains;
using graphfix::Doc;

constexpr char kSecret[] = "s3cr/et+X";

class M365Client : public ::testing::Test {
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
        env_.Enter(L"m365_client");
        fake_->Drain();
        M365_SetServiceUrls(fake_->GraphBase(), fake_->Root());
    }
    void TearDown() override {
        M365_ResetSettings();
        M365_SetServiceUrls("", "");
        env_.Leave();
    }
    void Configure(const std::string& refreshToken) {
        ASSERT_TRUE(M365_ConfigureCredentials("client-1", kSecret, refreshToken, "")) << M365_GetLastError();
        M365_SetTenantId(" tenant-x ");
    }
    static graphfix::FakeGraph* fake_;
    static bool started_;
    graphfix::GraphEnvironment env_;
};
graphfix::FakeGraph* M365Client::fake_ = nullptr;
bool M365Client::started_ = false;

TEST_F(M365Client, SettingsAndCredentials) {
    M365_ResetSettings();
    EXPECT_EQ(M365_GetTenantId(), "common");
    EXPECT_EQ(M365_GetTimeout(), 30000);
    EXPECT_EQ(M365_GetScopes(),
              "https://graph.microsoft.com/Mail.Read https://graph.microsoft.com/Mail.Send "
              "https://graph.microsoft.com/User.Read offline_access");
    EXPECT_FALSE(M365_SetTimeout(999));
    EXPECT_EQ(M365_GetLastError(), "M365 timeout must be between 1000 and 300000 ms");
    EXPECT_EQ(M365_GetTimeout(), 30000);
    EXPECT_TRUE(M365_SetTimeout(300000));
    M365_SetTenantId("   ");
    EXPECT_EQ(M365_GetTenantId(), "common");

    EXPECT_FALSE(M365_SaveClientSecret("   "));
    EXPECT_EQ(M365_GetLastError(), "M365 Client Secret is empty");
    ASSERT_TRUE(M365_SaveClientSecret(" padded "));
    std::string value;
    ASSERT_TRUE(M365_LoadClientSecret(value));
    EXPECT_EQ(value, " padded ");
    EXPECT_FALSE(M365_AnyCredentialPresent()) << "the loads stop at the missing client id";
    EXPECT_EQ(M365_GetLastError(), "MCP_KeyStore_Load failed for ClientId");
    ASSERT_TRUE(M365_SaveClientId("cid"));
    EXPECT_FALSE(M365_HasCredentials());
    ASSERT_TRUE(M365_SaveRefreshToken("rt-ok"));
    EXPECT_TRUE(M365_HasCredentials());
    EXPECT_TRUE(MCP_KeyStore_Exists("M365_Primary_RefreshToken"));
    EXPECT_TRUE(M365_DeleteCredentials());
    EXPECT_FALSE(MCP_KeyStore_Exists("M365_Primary_ClientId"));

    EXPECT_EQ(M365_CredentialToConfigValue("  "), "");
    const std::string stored = M365_CredentialToConfigValue("cid");
    EXPECT_EQ(stored.rfind("crypted-", 0), 0u);
    EXPECT_FALSE(Contains(stored, "cid"));
}

TEST_F(M365Client, TokenIsFetchedCachedAndRotationKept) {
    Configure("rt-rotate");
    std::string response;
    HTP_SetAllTimeouts(7000);
    ASSERT_EQ(M365_GetFolders(response), 200) << M365_GetLastError();
    EXPECT_EQ(HTP_GetReceiveTimeout(), 7000) << "the caller's time-outs come back";

    Doc grant(fake_->NextRaw());
    EXPECT_EQ(grant.Str("/path"), "/tenant-x/oauth2/v2.0/token");
    EXPECT_EQ(grant.Str("/form/client_id"), "client-1");
    EXPECT_EQ(grant.Str("/form/client_secret"), kSecret);
    EXPECT_EQ(grant.Str("/form/scope"), M365_GetScopes());
    Doc call(fake_->NextRaw());
    const std::string token = M365_GetCachedAccessToken();
    EXPECT_EQ(call.Str("/method"), "GET");
    EXPECT_EQ(call.Str("/headers/authorization"), "Bearer " + token);
    EXPECT_EQ(call.Str("/headers/content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(call.Str("/headers/accept"), "application/json");

    // The grant handed out a new refresh token, which replaces the stored one (the old one may stop working), and
    // a later start that hands over the configuration's older token does not bring that one back.
    std::string stored;
    ASSERT_TRUE(M365_LoadRefreshToken(stored));
    EXPECT_EQ(stored, "rt-rotated");

    graphfix::FakeNow() = 36000.0 + 3298;
    ASSERT_EQ(M365_GetFolders(response), 200);
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/headers/authorization"), "Bearer " + token) << "no second grant";
    EXPECT_FALSE(Contains(graphfix::TakeLog(), token));

    Configure("rt-rotate");  // the next start hands over the configuration's older token
    ASSERT_TRUE(M365_LoadRefreshToken(stored));
    EXPECT_EQ(stored, "rt-rotated");
    Configure("rt-ok");  // entered anew in the configuration: taken
    ASSERT_TRUE(M365_LoadRefreshToken(stored));
    EXPECT_EQ(stored, "rt-ok");
}

// Graph refuses a cached token it no longer takes: the module drops it, fetches a fresh one and sends the request
// once more; a request that keeps being refused is sent twice, not more.
TEST_F(M365Client, RefusedTokenIsDroppedAndTheRequestSentOnceMore) {
    Configure("rt-once");  // each access token works for one Graph request
    std::string response;
    ASSERT_EQ(M365_GetFolders(response), 200) << M365_GetLastError();
    const std::string first = M365_GetCachedAccessToken();
    fake_->Drain();
    ASSERT_EQ(M365_GetFolders(response), 200) << M365_GetLastError();
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/headers/authorization"), "Bearer " + first);
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/form/refresh_token"), "rt-once");
    const std::string second = M365_GetCachedAccessToken();
    EXPECT_NE(second, first);
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/headers/authorization"), "Bearer " + second);

    EXPECT_EQ(M365_GetMessage("unauthorized", "text", response), 401);
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/method"), "GET");
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/form/grant_type"), "refresh_token");
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/method"), "GET");
    EXPECT_TRUE(fake_->Quiet());
}

// Identity platform access tokens often exceed 1,000 characters; Graph refuses a cut one.
TEST_F(M365Client, LongAccessTokenTravelsWhole) {
    Configure("rt-long");
    std::string response;
    EXPECT_EQ(M365_GetFolders(response), 200) << response;
    fake_->NextRaw();  // the grant
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/headers/authorization").size(), 7u + 2000u);
}

TEST_F(M365Client, MissingLifetimeCountsAsAnHour) {
    Configure("rt-noexp");
    std::string token;
    ASSERT_EQ(M365_GetAccessToken(token), 200);
    fake_->Drain();
    graphfix::FakeNow() = 36000.0 + 3299;
    ASSERT_EQ(M365_GetAccessToken(token), 200);
    EXPECT_TRUE(fake_->Quiet());
    graphfix::FakeNow() = 36000.0 + 3300;
    ASSERT_EQ(M365_GetAccessToken(token), 200);
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/form/refresh_token"), "rt-noexp");
}

TEST_F(M365Client, RefusedGrantsDropTheTokenAndReportTheStatus) {
    struct Case {
        const char* refreshToken;
        int32_t status;
        const char* lastError;
    };
    const Case cases[] = {
        {"rt-bad", 400, "M365 OAuth token refresh failed (HTTP 400)"},
        {"rt-401", 401, "M365 OAuth authentication failed (401)"},
        {"rt-html", 500, "M365 OAuth token refresh failed (HTTP 500)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refreshToken);
        Configure(c.refreshToken);
        std::string token;
        EXPECT_EQ(M365_GetAccessToken(token), c.status);
        EXPECT_EQ(M365_GetLastError(), c.lastError);
        EXPECT_EQ(M365_GetCachedAccessToken(), "");
        std::string response;
        EXPECT_EQ(M365_ListMessages(5, "", "", "", response), c.status);
        EXPECT_EQ(M365_GetLastError(), "M365 API error: HTTP " + std::to_string(c.status));
        fake_->Drain();
    }
    ASSERT_TRUE(MCP_KeyStore_Delete("M365_Primary_ClientSecret"));
    std::string token;
    EXPECT_EQ(M365_GetAccessToken(token), -4);
    EXPECT_EQ(M365_GetLastError(), "M365 Client Secret not configured");
    EXPECT_TRUE(fake_->Quiet());
}

TEST_F(M365Client, MailRequestsOnTheWire) {
    Configure("rt-ok");
    std::string token;
    ASSERT_EQ(M365_GetAccessToken(token), 200);
    fake_->Drain();
    using Run = int32_t (*)(std::string&);
    struct Case {
        const char* label;
        Run run;
        int32_t status;
        const char* method;
        const char* path;   // decoded
        const char* query;  // "name=value" pairs of the decoded query, joined by "|"; "" for none
        const char* body;
    };
    const Case cases[] = {
        {"top 0", [](std::string& r) { return M365_ListMessages(0, "", "", "", r); }, 200, "GET", "/v1.0/me/messages",
         "$top=10|$select=id,subject,from,receivedDateTime,isRead|$orderby=receivedDateTime desc", ""},
        {"top 500 and a filter", [](std::string& r) { return M365_ListMessages(500, "isRead eq false", "id", "", r); },
         200, "GET", "/v1.0/me/messages", "$top=50|$filter=isRead eq false|$select=id|$orderby=receivedDateTime desc",
         ""},
        // An order text cannot add query parameters of its own.
        {"orderby injection", [](std::string& r) { return M365_ListMessages(7, "", "", "subject&$top=999", r); }, 200,
         "GET", "/v1.0/me/messages", "$top=7|$select=id,subject,from,receivedDateTime,isRead|$orderby=subject&$top=999",
         ""},
        {"get", [](std::string& r) { return M365_GetMessage(" AAMk/a?b#c= ", "html", r); }, 200, "GET",
         "/v1.0/me/messages/AAMk/a?b#c=",
         "$select=id,subject,from,toRecipients,ccRecipients,bccRecipients,receivedDateTime,sentDateTime,isRead,"
         "bodyPreview,body,importance,conversationId",
         ""},
        {"send 202", [](std::string& r) { return M365_SendMail("{\"message\":{}}", r); }, 200, "POST",
         "/v1.0/me/sendMail", "", "{\"message\":{}}"},
        {"delete", [](std::string& r) { return M365_DeleteMessage("m1", r); }, 204, "DELETE", "/v1.0/me/messages/m1",
         "", ""},
        {"move", [](std::string& r) { return M365_MoveMessage("m1", "Archive \"2\"", r); }, 201, "POST",
         "/v1.0/me/messages/m1/move", "", "{\"destinationId\":\"Archive \\\"2\\\"\"}"},
        {"folders", [](std::string& r) { return M365_GetFolders(r); }, 200, "GET", "/v1.0/me/mailFolders",
         "$select=id,displayName,parentFolderId,childFolderCount,unreadItemCount,totalItemCount", ""},
        {"unread", [](std::string& r) { return M365_SetReadState("m1", 0, r); }, 200, "PATCH", "/v1.0/me/messages/m1",
         "", "{\"isRead\":false}"},
        {"read", [](std::string& r) { return M365_SetReadState("m1", 5, r); }, 200, "PATCH", "/v1.0/me/messages/m1", "",
         "{\"isRead\":true}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string response;
        EXPECT_EQ(c.run(response), c.status) << M365_GetLastError();
        Doc sent(fake_->NextRaw());
        ASSERT_TRUE(sent.ok());
        EXPECT_EQ(sent.Str("/method"), c.method);
        EXPECT_EQ(sent.Str("/path"), c.path);
        EXPECT_FALSE(Contains(sent.Str("/target"), " ")) << "blanks travel encoded";
        std::string query;
        const std::string text = std::string(c.query);
        for (size_t start = 0; start < text.size();) {
            size_t bar = text.find('|', start);
            bar = bar == std::string::npos ? text.size() : bar;
            const std::string pair = text.substr(start, bar - start);
            const size_t eq = pair.find('=');
            EXPECT_EQ(sent.Str("/query/" + pair.substr(0, eq)), pair.substr(eq + 1));
            start = bar + 1;
        }
        if (std::string(c.method) != "DELETE") {
            EXPECT_EQ(sent.Str("/body"), c.body);
        }
    }
    // A reused message id inside the path stays one segment.
    std::string response;
    ASSERT_EQ(M365_GetMessage("a/b", "", response), 200);
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/target").rfind("/v1.0/me/messages/a%2Fb?", 0), 0u);
}

TEST_F(M365Client, RefusedAndFailedMailRequests) {
    Configure("rt-ok");
    std::string response;
    struct Case {
        const char* label;
        int32_t got;
        int32_t status;
        const char* lastError;
    };
    const Case refused[] = {
        {"get", M365_GetMessage("  ", "", response), 400, "Message ID is required"},
        {"send", M365_SendMail(" ", response), 400, "Message body is required"},
        {"delete", M365_DeleteMessage("", response), 400, "Message ID is required"},
        {"move", M365_MoveMessage("m1", " ", response), 400, "Destination folder ID is required"},
        {"read", M365_SetReadState("", 1, response), 400, "Message ID is required"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.got, c.status);
    }
    EXPECT_EQ(M365_GetLastError(), "Message ID is required");
    EXPECT_TRUE(fake_->Quiet()) << "nothing is sent for a refused request";

    EXPECT_EQ(M365_DeleteMessage("gone", response), 404);
    EXPECT_EQ(M365_GetLastError(), "M365 API error: HTTP 404");
    EXPECT_EQ(Doc(response).Str("/error/code"), "ErrorItemNotFound");
    EXPECT_EQ(M365_GetMessage("busy", "", response), 429);
    EXPECT_EQ(M365_GetLastError(), "M365 API error: HTTP 429");

    M365_SetServiceUrls("http://127.0.0.1:1/v1.0", fake_->Root());
    EXPECT_EQ(M365_GetFolders(response), 0);
    EXPECT_EQ(M365_GetLastError(), "M365 API error: HTTP 0");
}

TEST(M365MessageJson, BuildsTheSendMailDocument) {
    struct Case {
        const char* to;
        const char* subject;
        const char* body;
        const char* type;
        const char* json;
    };
    const Case cases[] = {
        {" a@x.test , ,b@y.test ", "Hi", "Text", "html",
         "{\"message\":{\"subject\":\"Hi\",\"body\":{\"contentType\":\"HTML\",\"content\":\"Text\"},\"toRecipients\":["
         "{\"emailAddress\":{\"address\":\"a@x.test\"}},{\"emailAddress\":{\"address\":\"b@y.test\"}}]}}"},
        {"a@x.test",
         "Say \"Gr\xC3\xBC\xC3\x9F"
         "e\"",
         "", "markdown",
         "{\"message\":{\"subject\":\"Say \\\"Gr\\u00FC\\u00DFe\\\"\",\"body\":{\"contentType\":\"Text\",\"content\":"
         "\"\"},\"toRecipients\":[{\"emailAddress\":{\"address\":\"a@x.test\"}}]}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        EXPECT_EQ(INT_M365_BuildMessageJson(c.to, c.subject, c.body, c.type), c.json);
    }
}

}  // namespace

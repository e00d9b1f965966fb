// The Teams module against the fake identity platform and Graph: settings, credentials, the access token
// (fresh, cached, renewed, rotated refresh token, refused grants) and the request routine.
#include <gtest/gtest.h>

#include "config/key_files.h"
#include "tests/tools/mail/teams_m365_graph_fixture.h"
#include "tools/mail/teams_client.h"

namespace {

using graphfix::Contains;
using graphfix::Doc;

constexpr char kSecret[] = "s3cr/et+X";

class TeamsClient : public ::testing::Test {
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
        env_.Enter(L"teams_client");
        fake_->Drain();
        TEAMS_SetServiceUrls(fake_->GraphBase(), fake_->Root());
    }
    void TearDown() override {
        TEAMS_ResetSettings();
        TEAMS_SetServiceUrls("", "");
        env_.Leave();
    }
    // Configures the default profile with the given refresh token (and the tenant "tenant-x").
    void Configure(const std::string& refreshToken, const std::string& secret = kSecret) {
        ASSERT_TRUE(TEAMS_ConfigureCredentials(" client-1 ", secret, refreshToken, ""));
        TEAMS_SetTenantId("tenant-x");
    }
    static graphfix::FakeGraph* fake_;
    static bool started_;
    graphfix::GraphEnvironment env_;
};
graphfix::FakeGraph* TeamsClient::fake_ = nullptr;
bool TeamsClient::started_ = false;

TEST_F(TeamsClient, SettingsKeepTheirRangesAndDefaults) {
    TEAMS_ResetSettings();
    EXPECT_EQ(TEAMS_GetProfile(), "Teams_Primary");
    EXPECT_EQ(TEAMS_GetTenantId(), "common");
    EXPECT_EQ(TEAMS_GetTimeout(), 30000);
    EXPECT_TRUE(Contains(TEAMS_GetScopes(), "https://graph.microsoft.com/Chat.ReadWrite "));
    EXPECT_FALSE(Contains(TEAMS_GetScopes(), "offline_access"));
    TEAMS_SetTenantId("   ");
    EXPECT_EQ(TEAMS_GetTenantId(), "common");
    TEAMS_SetTimeout(1000);
    EXPECT_EQ(TEAMS_GetTimeout(), 5000);
    TEAMS_SetTimeout(600000);
    EXPECT_EQ(TEAMS_GetTimeout(), 120000);
    // An empty profile falls back to the default key-store names.
    TEAMS_SetProfile("");
    ASSERT_TRUE(TEAMS_SaveClientId("cid"));
    EXPECT_TRUE(MCP_KeyStore_Exists("Teams_Primary_ClientId"));
    EXPECT_FALSE(TEAMS_SaveRefreshToken("   "));
    EXPECT_EQ(TEAMS_GetLastError(), "Teams Refresh Token is empty");
}

TEST_F(TeamsClient, CredentialsNeedIdAndRefreshTokenOnly) {
    ASSERT_TRUE(TEAMS_ConfigureCredentials("cid", "old-secret", "rt-ok", "TeamsX"));
    // An empty secret is skipped: the stored one stays.
    ASSERT_TRUE(TEAMS_ConfigureCredentials("cid", "", "rt-ok", "TeamsX"));
    std::string secret;
    EXPECT_TRUE(TEAMS_LoadClientSecret(secret));
    EXPECT_EQ(secret, "old-secret");
    EXPECT_TRUE(MCP_KeyStore_Exists("TeamsX_RefreshToken"));
    EXPECT_TRUE(TEAMS_HasCredentials());
    ASSERT_TRUE(MCP_KeyStore_Delete("TeamsX_ClientSecret"));
    EXPECT_TRUE(TEAMS_HasCredentials()) << "the secret is optional";
    EXPECT_TRUE(TEAMS_LoadClientSecret(secret));
    EXPECT_EQ(secret, "");
    ASSERT_TRUE(MCP_KeyStore_Delete("TeamsX_RefreshToken"));
    EXPECT_FALSE(TEAMS_HasCredentials());
    std::string id, token;
    EXPECT_FALSE(TEAMS_LoadCredentials(id, secret, token));
    EXPECT_EQ(TEAMS_GetLastError(), "MCP_KeyStore_Load failed for RefreshToken");
}

TEST_F(TeamsClient, FreshTokenIsFetchedOnceAndSentAsBearer) {
    Configure("rt-ok");
    std::string response;
    ASSERT_EQ(TEAMS_GraphRequest("GET", "/me/chats", "", response), 200) << TEAMS_GetLastError();

    Doc grant(fake_->NextRaw());
    ASSERT_TRUE(grant.ok());
    EXPECT_EQ(grant.Str("/method"), "POST");
    EXPECT_EQ(grant.Str("/path"), "/tenant-x/oauth2/v2.0/token");
    EXPECT_EQ(grant.Str("/headers/content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(grant.Str("/form/client_id"), "client-1");
    EXPECT_EQ(grant.Str("/form/client_secret"), kSecret);
    EXPECT_TRUE(Contains(grant.Str("/body"), "client_secret=s3cr%2Fet%2BX"));
    EXPECT_EQ(grant.Str("/form/refresh_token"), "rt-ok");
    EXPECT_EQ(grant.Str("/form/scope"), TEAMS_GetScopes());

    Doc call(fake_->NextRaw());
    const std::string token = TEAMS_GetCachedAccessToken();
    EXPECT_EQ(call.Str("/target"), "/v1.0/me/chats");
    EXPECT_EQ(call.Str("/headers/authorization"), "Bearer " + token);
    EXPECT_EQ(call.Str("/headers/accept"), "application/json");
    EXPECT_FALSE(call.Has("/headers/content-type")) << "GET carries no content type";
    EXPECT_EQ(Doc(response).Str("/path"), "/v1.0/me/chats");

    // A second call within the lifetime reuses the token: the next request the fake sees is Graph's.
    ASSERT_EQ(TEAMS_GraphRequest("GET", "/me/joinedTeams", "", response), 200);
    Doc again(fake_->NextRaw());
    EXPECT_EQ(again.Str("/target"), "/v1.0/me/joinedTeams");
    EXPECT_EQ(again.Str("/headers/authorization"), "Bearer " + token);

    const std::string log = graphfix::TakeLog();
    for (const std::string& secret : {std::string(kSecret), std::string("rt-ok"), token}) {
        EXPECT_FALSE(Contains(log, secret)) << "secret in the log: " << secret;
    }
}

TEST_F(TeamsClient, TokenIsRenewedFiveMinutesBeforeItsEnd) {
    Configure("rt-ok");
    std::string token;
    ASSERT_EQ(TEAMS_GetAccessToken(token), 200);
    fake_->Drain();
    const std::string first = token;
    graphfix::FakeNow() = 36000.0 + 3298;  // lifetime 3599: usable until 3299 s have passed
    ASSERT_EQ(TEAMS_GetAccessToken(token), 200);
    EXPECT_EQ(token, first);
    EXPECT_TRUE(fake_->Quiet());
    graphfix::FakeNow() = 36000.0 + 3299;
    ASSERT_EQ(TEAMS_GetAccessToken(token), 200);
    EXPECT_NE(token, first);
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/form/grant_type"), "refresh_token");
}

TEST_F(TeamsClient, RotatedRefreshTokenIsSavedAndLogged) {
    Configure("rt-rotate");
    ASSERT_EQ(TEAMS_ForceTokenRefresh(), 200);
    std::string stored;
    ASSERT_TRUE(TEAMS_LoadRefreshToken(stored));
    EXPECT_EQ(stored, "rt-rotated");
    const std::string log = graphfix::TakeLog();
    EXPECT_TRUE(Contains(log, "Teams: Refresh token rotated and saved"));
    EXPECT_FALSE(Contains(log, "rt-rotated"));

    // A reply without a refresh token is no rotation.
    ASSERT_EQ(TEAMS_ForceTokenRefresh(), 200);
    ASSERT_TRUE(TEAMS_LoadRefreshToken(stored));
    EXPECT_EQ(stored, "rt-rotated");
    EXPECT_FALSE(Contains(graphfix::TakeLog(), "rotated"));
}

// A later start hands over the configuration's older refresh token again: the rotated one stays stored, while a
// token entered anew is taken.
TEST_F(TeamsClient, RotatedRefreshTokenOutlivesTheConfigurationsOlderOne) {
    Configure("rt-rotate");
    ASSERT_EQ(TEAMS_ForceTokenRefresh(), 200);
    Configure("rt-rotate");
    std::string stored;
    ASSERT_TRUE(TEAMS_LoadRefreshToken(stored));
    EXPECT_EQ(stored, "rt-rotated");
    Configure("rt-ok");
    ASSERT_TRUE(TEAMS_LoadRefreshToken(stored));
    EXPECT_EQ(stored, "rt-ok");
}

// Graph refuses a cached token it no longer takes: the module drops it, fetches a fresh one and sends the request
// once more; a request that keeps being refused is sent twice, not more.
TEST_F(TeamsClient, RefusedTokenIsDroppedAndTheRequestSentOnceMore) {
    Configure("rt-once");  // each access token works for one Graph request
    std::string response;
    ASSERT_EQ(TEAMS_GraphRequest("GET", "/me/chats", "", response), 200) << TEAMS_GetLastError();
    const std::string first = TEAMS_GetCachedAccessToken();
    fake_->Drain();
    ASSERT_EQ(TEAMS_GraphRequest("POST", "/chats/c1/messages", R"({"body":{"content":"hi"}})", response), 201)
        << TEAMS_GetLastError();
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/headers/authorization"), "Bearer " + first);
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/form/refresh_token"), "rt-once");
    Doc again(fake_->NextRaw());
    EXPECT_EQ(again.Str("/headers/authorization"), "Bearer " + TEAMS_GetCachedAccessToken());
    EXPECT_EQ(again.Str("/body"), R"({"body":{"content":"hi"}})");

    EXPECT_EQ(TEAMS_GraphRequest("GET", "/me/unauthorized", "", response), 401);
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/path"), "/v1.0/me/unauthorized");
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/form/grant_type"), "refresh_token");
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/path"), "/v1.0/me/unauthorized");
    EXPECT_TRUE(fake_->Quiet());
}

TEST_F(TeamsClient, RefusedGrantsReportTheirStatus) {
    struct Case {
        const char* refreshToken;
        const char* secret;
        int32_t status;
        const char* lastError;
    };
    const Case cases[] = {
        {"rt-bad", kSecret, 400, "Token refresh failed: HTTP 400 - AADSTS70008: The refresh token has expired."},
        {"rt-html", kSecret, 500, "Token refresh failed: HTTP 500 - HTTP Error 500"},
        // No secret passes the module's checks but not the grant's, which sends nothing.
        {"rt-ok", "", -4, "Token refresh failed: HTTP -4 - Client ID, Client Secret, and Refresh Token are required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refreshToken);
        TEAMS_DeleteCredentials();
        Configure(c.refreshToken, c.secret);
        std::string token;
        EXPECT_EQ(TEAMS_GetAccessToken(token), c.status);
        EXPECT_EQ(token, "");
        EXPECT_EQ(TEAMS_GetLastError(), c.lastError);
        EXPECT_TRUE(Contains(graphfix::TakeLog(), std::string("Teams: ") + c.lastError));

        std::string response;
        EXPECT_EQ(TEAMS_GraphRequest("GET", "/me/chats", "", response), 401);
        EXPECT_EQ(response, "{ \"error\": \"Authentication failed\" }");
        EXPECT_EQ(TEAMS_GetLastError(), "Failed to get access token: " + std::to_string(c.status));
        fake_->Drain();
    }
    EXPECT_TRUE(TEAMS_DeleteCredentials());
    std::string token;
    EXPECT_EQ(TEAMS_GetAccessToken(token), -4);
    EXPECT_EQ(TEAMS_GetLastError(), "Teams Client ID not configured");
}

// Identity platform access tokens often exceed 1,000 characters; Graph refuses a cut one.
TEST_F(TeamsClient, LongAccessTokenTravelsWhole) {
    Configure("rt-long");
    std::string response;
    EXPECT_EQ(TEAMS_GraphRequest("GET", "/me/chats", "", response), 200) << response;
    fake_->NextRaw();  // the grant
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/headers/authorization").size(), 7u + 2000u);
}

TEST_F(TeamsClient, RequestRoutineMethodsAddressesAndGraphErrors) {
    Configure("rt-ok");
    std::string response;
    ASSERT_EQ(TEAMS_GraphRequest(" patch ", "/me/contacts/c1", "{ }", response), 200);
    fake_->NextRaw();  // the grant
    Doc patch(fake_->NextRaw());
    EXPECT_EQ(patch.Str("/method"), "PATCH");
    EXPECT_EQ(patch.Str("/headers/content-type"), "application/json");
    EXPECT_EQ(patch.Str("/body"), "{ }");

    // A whole address (a next-page link) is used as it stands.
    ASSERT_EQ(TEAMS_GraphRequest("GET", fake_->GraphBase() + "/me/chats?$skiptoken=abc", "", response), 200);
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/target"), "/v1.0/me/chats?$skiptoken=abc");

    EXPECT_EQ(TEAMS_GraphRequest("PUT", "/me/chats", "", response), 0);
    EXPECT_EQ(TEAMS_GetLastError(), "Unknown HTTP method: PUT");
    EXPECT_TRUE(fake_->Quiet());

    // Graph's error status and body come back; the routine records no text for them.
    EXPECT_EQ(TEAMS_GraphRequest("DELETE", "/me/contacts/gone", "", response), 404);
    EXPECT_EQ(Doc(response).Str("/error/code"), "ErrorItemNotFound");
    EXPECT_EQ(TEAMS_GetLastError(), "Unknown HTTP method: PUT");
    EXPECT_EQ(Doc(fake_->NextRaw()).Str("/headers/content-type"), "application/json");

    // No reply at all: a port nobody listens on.
    TEAMS_SetServiceUrls("http://127.0.0.1:1/v1.0", fake_->Root());
    EXPECT_EQ(TEAMS_GraphRequest("GET", "/me/chats", "", response), 0);
    EXPECT_EQ(response, "{ \"error\": \"HTTP request failed\" }");
    EXPECT_TRUE(Contains(TEAMS_GetLastError(), "HTTP request failed: ")) << TEAMS_GetLastError();
}

}  // namespace

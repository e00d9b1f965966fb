// The Gmail module against the fake Google peer: settings, key-store credentials, the cached access token and
// the exact requests it sends.
#include <gtest/gtest.h>

#include "config/hmac_base64.h"
#include "config/key_files.h"
#include "gmail_fixture.h"
#include "tools/mail/gmail_client.h"

using gfix::Contains;
using gfix::Doc;

namespace {

// Decodes base64url (no padding) as the reader of a message part must.
std::string FromBase64Url(std::string text) {
    for (char& c : text) {
        c = c == '-' ? '+' : (c == '_' ? '/' : c);
    }
    while (text.size() % 4 != 0) {
        text += '=';
    }
    return UTL_Base64Decode(text);
}

}  // namespace

TEST(GmailSettings, DefaultsAndBounds) {
    GMAIL_ResetSettings();
    EXPECT_EQ(GMAIL_GetProfile(), "Gmail_Primary");
    EXPECT_EQ(GMAIL_GetScope(), "https://mail.google.com/");
    EXPECT_EQ(GMAIL_GetTimeout(), 30000);
    EXPECT_EQ(GMAIL_GetApiBaseUrl(), "https://gmail.googleapis.com/gmail/v1");
    EXPECT_EQ(GMAIL_GetTokenUrl(), "https://oauth2.googleapis.com/token");

    struct Case {
        int32_t ms;
        bool accepted;
    };
    const Case cases[] = {{1000, true}, {300000, true}, {999, false}, {300001, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        ASSERT_TRUE(GMAIL_SetTimeout(12345));
        EXPECT_EQ(GMAIL_SetTimeout(c.ms), c.accepted);
        EXPECT_EQ(GMAIL_GetTimeout(), c.accepted ? c.ms : 12345);
        EXPECT_EQ(GMAIL_GetLastError(), c.accepted ? "" : "Gmail timeout must be between 1000 and 300000 ms");
        GMAIL_ResetSettings();
    }

    GMAIL_SetProfile("   ");
    EXPECT_EQ(GMAIL_GetProfile(), "Gmail_Primary");
    GMAIL_SetProfile("  Work ");
    EXPECT_EQ(GMAIL_GetProfile(), "Work");
    GMAIL_SetScope(" ");
    EXPECT_EQ(GMAIL_GetScope(), "https://mail.google.com/");
    GMAIL_SetUserEmail(" me@example.test ");
    EXPECT_EQ(GMAIL_GetUserEmail(), "me@example.test");
    GMAIL_ResetSettings();
    EXPECT_EQ(GMAIL_GetProfile(), "Gmail_Primary");
    EXPECT_EQ(GMAIL_GetUserEmail(), "");
}

class Gmail : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        gfix::InitJson();
        fake_ = new gfix::FakeGoogle();
        ready_ = fake_->Start();
    }
    static void TearDownTestSuite() {
        delete fake_;
        fake_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(ready_) << "the fake Google peer did not start";
        fake_->Setup();
        env_.Enter(*fake_);
        env_.StoreCredentials();
        fake_->TakeLog();
    }
    void TearDown() override { env_.Leave(); }

    // The requests of the log whose path starts with prefix.
    static int32_t CountRequests(const std::string& log, const std::string& prefix) {
        Doc doc(log);
        int32_t n = 0;
        for (int32_t i = 0; i < doc.Len(""); ++i) {
            n += doc.Str("[" + std::to_string(i) + "].path").rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
    // Runs one call and checks the one API request it sent (after any token request).
    struct Sent {
        std::string method, path, auth, accept, contentType, body;
    };
    static Sent LastApiRequest() {
        Doc doc(fake_->TakeLog());
        Sent s;
        const int32_t n = doc.Len("");
        EXPECT_GE(n, 1);
        const std::string at = "[" + std::to_string(n - 1) + "].";
        s.method = doc.Str(at + "method");
        s.path = doc.Str(at + "path");
        s.auth = doc.Str(at + "headers.Authorization");
        s.accept = doc.Str(at + "headers.Accept");
        s.contentType = doc.Str(at + "headers.Content-Type");
        s.body = doc.Str(at + "body");
        return s;
    }

    static gfix::FakeGoogle* fake_;
    static bool ready_;
    gfix::GmailEnvironment env_;
};
gfix::FakeGoogle* Gmail::fake_ = nullptr;
bool Gmail::ready_ = false;

TEST_F(Gmail, CredentialsLiveEncipheredUnderTheProfilesNames) {
    std::string value;
    ASSERT_TRUE(GMAIL_LoadClientSecret(value));
    EXPECT_EQ(value, gfix::kClientSecret);
    EXPECT_TRUE(GMAIL_HasCredentials());
    // The key file is named after the profile and holds no plain secret.
    EXPECT_TRUE(MCP_KeyStore_Exists("Gmail_Primary_ClientSecret"));
    std::wstring path;
    ASSERT_TRUE(INT_KeyStore_KeyFilePath("Gmail_Primary_RefreshToken", path));
    const std::string file = testenv::ReadBytes(path);
    EXPECT_EQ(file.rfind("MCPK2:", 0), 0u) << file;  // machine-bound
    EXPECT_FALSE(Contains(file, "refresh-AAA"));

    struct Case {
        bool (*save)(const std::string&);
        const char* emptyText;
    };
    const Case cases[] = {{&GMAIL_SaveClientId, "Gmail Client ID is empty"},
                          {&GMAIL_SaveClientSecret, "Gmail Client Secret is empty"},
                          {&GMAIL_SaveRefreshToken, "Gmail Refresh Token is empty"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(c.save("   "));
        EXPECT_EQ(GMAIL_GetLastError(), c.emptyText);
    }

    // Another profile sees none of them.
    GMAIL_SetProfile("Other");
    EXPECT_FALSE(GMAIL_LoadClientId(value));
    EXPECT_EQ(GMAIL_GetLastError(), "MCP_KeyStore_Load failed for ClientId");
    EXPECT_FALSE(GMAIL_HasCredentials());
    std::string token;
    EXPECT_EQ(GMAIL_GetAccessToken(token), -4);
    EXPECT_EQ(GMAIL_GetLastError(), "Gmail Client ID not configured");
    std::string reply;
    EXPECT_EQ(GMAIL_GetLabels(reply), -4);
    EXPECT_EQ(fake_->TakeLog(), "[]");

    GMAIL_SetProfile("Gmail_Primary");
    EXPECT_TRUE(GMAIL_DeleteCredentials());
    EXPECT_FALSE(GMAIL_HasCredentials());
    EXPECT_FALSE(MCP_KeyStore_Exists("Gmail_Primary_ClientId"));
    EXPECT_EQ(GMAIL_GetAccessToken(token), -4);

    // Configuring saves the given credentials under the given profile (an empty one is skipped).
    EXPECT_TRUE(GMAIL_ConfigureCredentials(gfix::kClientId, gfix::kClientSecret, "", "Team"));
    EXPECT_EQ(GMAIL_GetProfile(), "Team");
    EXPECT_TRUE(MCP_KeyStore_Exists("Team_ClientId"));
    EXPECT_FALSE(MCP_KeyStore_Exists("Team_RefreshToken"));
    EXPECT_EQ(GMAIL_GetAccessToken(token), -4);
    EXPECT_EQ(GMAIL_GetLastError(), "Gmail Refresh Token not configured");
}

TEST_F(Gmail, TokenIsCachedUntilFiveMinutesBeforeItsLifetime) {
    std::string token;
    ASSERT_EQ(GMAIL_GetAccessToken(token), 200) << GMAIL_GetLastError();
    EXPECT_EQ(token, "ya29.fake-1");
    EXPECT_EQ(GMAIL_GetCachedAccessToken(), "ya29.fake-1");
    const std::string grant = fake_->TakeLog();
    EXPECT_EQ(CountRequests(grant, "/token"), 1);
    EXPECT_TRUE(Contains(grant, "scope=https%3A%2F%2Fmail.google.com%2F")) << grant;

    gfix::FakeNow() += 3599 - 300 - 1;  // one second before the early limit
    ASSERT_EQ(GMAIL_GetAccessToken(token), 200);
    EXPECT_EQ(token, "ya29.fake-1");
    EXPECT_EQ(fake_->TakeLog(), "[]");

    gfix::FakeNow() += 1;
    ASSERT_EQ(GMAIL_GetAccessToken(token), 200);
    EXPECT_EQ(token, "ya29.fake-2");
    EXPECT_EQ(CountRequests(fake_->TakeLog(), "/token"), 1);

    // A reply without a lifetime is cached for 3600 s.
    fake_->Setup(-1);
    GMAIL_ClearToken();
    ASSERT_EQ(GMAIL_GetAccessToken(token), 200);
    gfix::FakeNow() += 3299;
    ASSERT_EQ(GMAIL_GetAccessToken(token), 200);
    EXPECT_EQ(CountRequests(fake_->TakeLog(), "/token"), 1);
    gfix::FakeNow() += 1;
    ASSERT_EQ(GMAIL_GetAccessToken(token), 200);
    EXPECT_EQ(CountRequests(fake_->TakeLog(), "/token"), 1);
}

TEST_F(Gmail, RotatedRefreshTokenIsSavedAtOnce) {
    fake_->Setup(3599, "1//refresh-ROTATED");
    ASSERT_EQ(GMAIL_TestConnection(), 200) << GMAIL_GetLastError();
    std::string stored;
    ASSERT_TRUE(GMAIL_LoadRefreshToken(stored));
    EXPECT_EQ(stored, "1//refresh-ROTATED");
    EXPECT_EQ(GMAIL_GetLastError(), "");
    // The old one is refused by the endpoint now; the saved one works.
    ASSERT_EQ(GMAIL_TestConnection(), 200) << GMAIL_GetLastError();

    // A rotated token is stored as the reply means it, escapes decoded.
    fake_->Queue("/token", 200, R"({"access_token":"ya29.q","expires_in":3599,"refresh_token":"1\/\/refresh-\u0051"})");
    ASSERT_EQ(GMAIL_TestConnection(), 200) << GMAIL_GetLastError();
    ASSERT_TRUE(GMAIL_LoadRefreshToken(stored));
    EXPECT_EQ(stored, "1//refresh-Q");
}

// The configuration hands over its refresh token at every start; once the endpoint has rotated it, the stored
// newer token is kept, while a token entered anew in the configuration is taken.
TEST_F(Gmail, RotatedRefreshTokenOutlivesTheConfigurationsOlderOne) {
    ASSERT_TRUE(GMAIL_ConfigureCredentials(gfix::kClientId, gfix::kClientSecret, gfix::kRefreshToken, "Gmail_Primary"));
    fake_->Setup(3599, "1//refresh-ROTATED");
    ASSERT_EQ(GMAIL_TestConnection(), 200) << GMAIL_GetLastError();

    ASSERT_TRUE(GMAIL_ConfigureCredentials(gfix::kClientId, gfix::kClientSecret, gfix::kRefreshToken, "Gmail_Primary"));
    std::string stored;
    ASSERT_TRUE(GMAIL_LoadRefreshToken(stored));
    EXPECT_EQ(stored, "1//refresh-ROTATED");
    EXPECT_EQ(GMAIL_TestConnection(), 200) << GMAIL_GetLastError();  // the endpoint takes only the rotated one now

    ASSERT_TRUE(GMAIL_ConfigureCredentials(gfix::kClientId, gfix::kClientSecret, "1//entered-anew", "Gmail_Primary"));
    ASSERT_TRUE(GMAIL_LoadRefreshToken(stored));
    EXPECT_EQ(stored, "1//entered-anew");
}

TEST_F(Gmail, RefusedGrantsDropTheTokenAndSayWhy) {
    std::string token;
    ASSERT_EQ(GMAIL_GetAccessToken(token), 200);
    struct Case {
        int32_t status;
        const char* body;
        const char* lastError;
    };
    const Case cases[] = {
        {400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})",
         "OAuth refresh failed: Token has been expired or revoked."},
        {400, R"({"error":"invalid_grant"})", "OAuth refresh failed: HTTP Error 400"},
        {503, "<html>busy</html>", "OAuth refresh failed: HTTP Error 503"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastError);
        fake_->Queue("/token", c.status, c.body);
        EXPECT_EQ(GMAIL_TestConnection(), c.status);
        EXPECT_EQ(GMAIL_GetLastError(), c.lastError);
        EXPECT_EQ(GMAIL_GetCachedAccessToken(), "");
        std::string reply;
        fake_->Queue("/token", c.status, c.body);
        EXPECT_EQ(GMAIL_GetLabels(reply), c.status);  // the request reports the grant's status
        EXPECT_EQ(reply, "");
        EXPECT_EQ(CountRequests(fake_->TakeLog(), "/gmail"), 0);
    }
    // A grant that succeeds without an access token: nothing is sent with an empty bearer.
    fake_->Queue("/token", 200, R"({"token_type":"Bearer","expires_in":3599})");
    std::string reply;
    EXPECT_EQ(GMAIL_GetLabels(reply), -3);
    EXPECT_EQ(GMAIL_GetLastError(), "Gmail access token is empty");
    EXPECT_EQ(CountRequests(fake_->TakeLog(), "/gmail"), 0);
}

TEST_F(Gmail, ListSendsTheQueryStringItPromises) {
    struct Case {
        int32_t max;
        const char* labels;
        const char* query;
        const char* page;
        const char* path;
    };
    const Case cases[] = {
        {0, "", "", "", "/gmail/v1/users/me/messages?maxResults=10"},
        {-3, "", "", "", "/gmail/v1/users/me/messages?maxResults=10"},
        {900, "", "", "", "/gmail/v1/users/me/messages?maxResults=500"},
        {25, " INBOX , UNREAD ", " from:alice ", " 1 ",
         "/gmail/v1/users/me/messages?maxResults=25&labelIds=INBOX&labelIds=UNREAD&q=from%3Aalice&pageToken=1"},
        {5, "", "a&b=c #x", "", "/gmail/v1/users/me/messages?maxResults=5&q=a%26b%3Dc+%23x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string reply;
        ASSERT_EQ(GMAIL_ListMessages(c.max, c.labels, c.query, c.page, reply), 200) << GMAIL_GetLastError();
        const Sent s = LastApiRequest();
        EXPECT_EQ(s.method, "GET");
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.auth, "Bearer ya29.fake-1");
        EXPECT_EQ(s.accept, "application/json");
        EXPECT_TRUE(Doc(reply).ok()) << reply;
    }
    // What the fake found for the label filter: only the unread inbox message.
    std::string reply;
    ASSERT_EQ(GMAIL_ListMessages(10, "INBOX,UNREAD", "", "", reply), 200);
    Doc doc(reply);
    EXPECT_EQ(doc.Len("messages"), 1) << reply;
    EXPECT_EQ(doc.Str("messages[0].id"), "18c1");
}

TEST_F(Gmail, GetMessageEncodesTheIdAndCarriesBase64UrlParts) {
    std::string reply;
    ASSERT_EQ(GMAIL_GetMessage(" 18c1 ", "  ", reply), 200) << GMAIL_GetLastError();
    Sent s = LastApiRequest();
    EXPECT_EQ(s.path, "/gmail/v1/users/me/messages/18c1?format=full");
    Doc doc(reply);
    ASSERT_TRUE(doc.ok()) << reply;
    EXPECT_EQ(doc.Str("payload.parts[0].mimeType"), "text/plain");
    EXPECT_EQ(FromBase64Url(doc.Str("payload.parts[0].body.data")),
              "Hello from the fake.\r\nSecond line \xC3\xA4\xC3\xB6\xC3\xBC.\r\n");
    EXPECT_EQ(FromBase64Url(doc.Str("payload.parts[1].body.data")), "<p>Hello <b>HTML</b></p>");

    // A slash in the id stays inside one path segment; the format goes as given.
    ASSERT_EQ(GMAIL_GetMessage("a/b", "raw", reply), 200) << GMAIL_GetLastError();
    s = LastApiRequest();
    EXPECT_EQ(s.path, "/gmail/v1/users/me/messages/a%2Fb?format=raw");
    EXPECT_EQ(FromBase64Url(Doc(reply).Str("raw")).rfind("From: carol@example.test\r\n", 0), 0u);

    // A format cannot add parameters of its own.
    ASSERT_EQ(GMAIL_GetMessage("18c2", "minimal&x=1", reply), 400);
    EXPECT_EQ(LastApiRequest().path, "/gmail/v1/users/me/messages/18c2?format=minimal%26x%3D1");
}

TEST_F(Gmail, SendTrashLabelsAndModifyRequests) {
    std::string reply;
    ASSERT_EQ(GMAIL_SendRawMessage("  VG86IHhAZXhhbXBsZS50ZXN0DQoNCmhp  ", reply), 200) << GMAIL_GetLastError();
    Sent s = LastApiRequest();
    EXPECT_EQ(s.method, "POST");
    EXPECT_EQ(s.path, "/gmail/v1/users/me/messages/send");
    EXPECT_EQ(s.contentType, "application/json");
    EXPECT_EQ(s.body, R"({"raw":"VG86IHhAZXhhbXBsZS50ZXN0DQoNCmhp"})");
    EXPECT_EQ(Doc(reply).Str("labelIds[0]"), "SENT");

    ASSERT_EQ(GMAIL_TrashMessage("18c2", reply), 200);
    s = LastApiRequest();
    EXPECT_EQ(s.method, "POST");
    EXPECT_EQ(s.path, "/gmail/v1/users/me/messages/18c2/trash");
    EXPECT_EQ(s.contentType, "<missing>");
    EXPECT_EQ(s.body, "");
    EXPECT_TRUE(Contains(reply, "TRASH"));

    ASSERT_EQ(GMAIL_GetLabels(reply), 200);
    EXPECT_EQ(LastApiRequest().path, "/gmail/v1/users/me/labels");
    EXPECT_EQ(Doc(reply).Len("labels"), 6);

    struct Case {
        const char* add;
        const char* remove;
        const char* body;
    };
    const Case cases[] = {
        {"", " UNREAD ", R"({"removeLabelIds":["UNREAD"]})"},
        {"STARRED, Label_7", "INBOX", R"({"addLabelIds":["STARRED","Label_7"],"removeLabelIds":["INBOX"]})"},
        {"", "", "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ASSERT_EQ(GMAIL_ModifyLabels("18c1", c.add, c.remove, reply), 200) << GMAIL_GetLastError();
        s = LastApiRequest();
        EXPECT_EQ(s.path, "/gmail/v1/users/me/messages/18c1/modify");
        EXPECT_EQ(s.contentType, "application/json");
        EXPECT_EQ(s.body, c.body);
    }
}

TEST_F(Gmail, MissingInputsSendNothing) {
    struct Case {
        const char* name;
        int32_t (*call)(std::string&);
        const char* text;
    };
    const Case cases[] = {
        {"get", [](std::string& r) { return GMAIL_GetMessage("  ", "full", r); }, "Message ID is required"},
        {"trash", [](std::string& r) { return GMAIL_TrashMessage("", r); }, "Message ID is required"},
        {"modify", [](std::string& r) { return GMAIL_ModifyLabels(" ", "A", "", r); }, "Message ID is required"},
        {"send", [](std::string& r) { return GMAIL_SendRawMessage("   ", r); }, "Message content is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reply = "stale";
        EXPECT_EQ(c.call(reply), -4);
        EXPECT_EQ(GMAIL_GetLastError(), c.text);
        EXPECT_EQ(reply, "");
    }
    EXPECT_EQ(fake_->TakeLog(), "[]");  // not even a token
}

TEST_F(Gmail, ApiFailuresKeepTheBodyAndNameTheStatus) {
    struct Case {
        const char* name;
        int32_t queued;  // 0: the fake's own answer
        int32_t status;
        const char* inBody;
    };
    const Case cases[] = {
        {"unknown id", 0, 404, "Requested entity was not found."},
        {"rate limit", 429, 429, "rateLimitExceeded"},
        {"server error", 500, 500, "backendError"},
        {"unavailable", 503, 503, "backendError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.queued != 0) {
            fake_->Queue("/gmail/v1/users/me/messages/18c1", c.queued,
                         std::string(R"({"error":{"code":)") + std::to_string(c.queued) + R"(,"errors":[{"reason":")" +
                             c.inBody + R"("}]}})");
        }
        std::string reply;
        EXPECT_EQ(GMAIL_GetMessage(c.queued != 0 ? "18c1" : "nope", "full", reply), c.status);
        EXPECT_TRUE(Contains(reply, c.inBody)) << reply;
        EXPECT_EQ(GMAIL_GetLastError(), "Gmail API error: HTTP " + std::to_string(c.status));
    }
    // Transport failure: nothing listens at the API address.
    GMAIL_SetServiceUrls("http://127.0.0.1:1/gmail/v1", fake_->TokenUrl());
    std::string reply;
    EXPECT_EQ(GMAIL_GetLabels(reply), -1);
    EXPECT_EQ(GMAIL_GetLastError().rfind("HTTP request failed: ", 0), 0u) << GMAIL_GetLastError();
}

TEST_F(Gmail, RevokedTokenFailsOnceThenARenewedOneIsUsed) {
    std::string reply;
    ASSERT_EQ(GMAIL_GetLabels(reply), 200);
    fake_->Revoke();
    EXPECT_EQ(GMAIL_GetLabels(reply), 401);
    EXPECT_TRUE(Contains(reply, "UNAUTHENTICATED"));
    EXPECT_EQ(GMAIL_GetLastError(), "Gmail API error: HTTP 401");
    EXPECT_EQ(GMAIL_GetCachedAccessToken(), "");
    ASSERT_EQ(GMAIL_GetLabels(reply), 200) << GMAIL_GetLastError();
    EXPECT_EQ(LastApiRequest().auth, "Bearer ya29.fake-2");
}

TEST_F(Gmail, NoSecretReachesALastError) {
    const char* secrets[] = {gfix::kClientSecret, "refresh-AAA", "ya29."};
    std::vector<std::string> texts;
    std::string reply;
    std::string token;
    fake_->Queue("/token", 400, R"({"error":"invalid_grant","error_description":"bad"})");
    GMAIL_GetAccessToken(token);
    texts.push_back(GMAIL_GetLastError());
    GMAIL_GetAccessToken(token);
    GMAIL_GetMessage("nope", "full", reply);
    texts.push_back(GMAIL_GetLastError());
    GMAIL_SetServiceUrls("http://127.0.0.1:1/gmail/v1", "http://127.0.0.1:1/token");
    GMAIL_ClearToken();
    GMAIL_GetLabels(reply);
    texts.push_back(GMAIL_GetLastError());
    for (const std::string& text : texts) {
        EXPECT_FALSE(text.empty());
        for (const char* secret : secrets) {
            EXPECT_FALSE(Contains(text, secret)) << text;
        }
    }
}

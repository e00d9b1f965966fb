// The refresh-token grant against the fake token endpoint, the expiry test on a set clock, and the two text
// routines of the grant.
#include <gtest/gtest.h>

#include "gmail_fixture.h"
#include "tools/mail/oauth2_refresh.h"

using gfix::Contains;
using gfix::Doc;

TEST(OAuthText, FormEncodeKeepsUnreservedAndEncodesTheRest) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"two words", "two+words"},
        {"s3cr/et+X", "s3cr%2Fet%2BX"},
        {"a\nb", "a%0Ab"},
        {"k=v&x", "k%3Dv%26x"},
        {"\xC3\xA4", "%C3%A4"},  // UTF-8 bytes one by one, upper-case digits
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(OAUTH_FormEncode(c.in), c.out);
    }
}

// The reply is read as JSON: escapes are decoded, and only the top-level member of that name counts.
TEST(OAuthText, JsonValueReadsTheTopLevelMember) {
    gfix::InitJson();
    struct Case {
        const char* json;
        const char* key;
        const char* out;
    };
    const Case cases[] = {
        {R"({"access_token":"ya29.x","expires_in":3599})", "access_token", "ya29.x"},
        {R"({"access_token":"ya29.x","expires_in":  3599})", "expires_in", "3599"},
        {R"({"refresh_token":"1\/\/rotated"})", "refresh_token", "1//rotated"},  // once saved as 1\/\/rotated
        {R"({"d":"say \"hi\" \u00e9"})", "d", "say \"hi\" \xC3\xA9"},
        {R"({"error" : "invalid_grant"})", "error", "invalid_grant"},
        {R"({"x":"{\"error\":\"nested\"}","error":"real"})", "error", "real"},  // not the text inside a string
        {R"({"x":{"access_token":"inner"},"access_token":"outer"})", "access_token", "outer"},
        {R"({"x":{"access_token":"inner"}})", "access_token", ""},
        {R"({"ok":true,"no":null})", "ok", "true"},
        {R"({"obj":{"a":1}})", "obj", ""},
        {R"({"other":1})", "error", ""},
        {"<html>Server Error</html>", "error", ""},
        {R"({"d":"unterminated)", "d", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(OAUTH_JsonValue(c.json, c.key), c.out);
    }
}

TEST(OAuthExpiry, FiveMinutesEarly) {
    OAUTH_SetClockSource(&gfix::FakeClock);
    struct Case {
        double obtained;
        int32_t lifetime;
        double now;
        bool expired;
    };
    const double t = 36000.0;
    const Case cases[] = {
        {0, 3600, t, true},           // never obtained
        {-5, 3600, t, true},          // dropped
        {t, 3600, t + 3299, false},   // 54:59 after
        {t, 3600, t + 3300, true},    // 55:00 after
        {t, 0, t + 3299, false},      // lifetime 0 reads as 3600
        {t, -7, t + 3300, true},      // and so does a negative one
        {t, 300, t, true},            // 300 s or less: expired at once
        {t, 3600, t - 60, true},      // "obtained" after now: not a time of this clock
        {86340, 3600, 88200, false},  // the clock runs on past a day: 1860 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.obtained << " " << c.lifetime << " " << c.now);
        gfix::FakeNow() = c.now;
        EXPECT_EQ(OAUTH_IsTokenExpired(c.obtained, c.lifetime), c.expired);
    }
    OAUTH_SetClockSource(nullptr);
}

// A token's age is measured on the system's steady clock, not on the local time of day, which jumps back at
// midnight and by an hour when daylight-saving time begins or ends.
TEST(OAuthExpiry, TheClockIsTheSteadyTickCount) {
    OAUTH_SetClockSource(nullptr);
    const double before = static_cast<double>(GetTickCount64()) / 1000.0;
    const double clock = OAUTH_ClockSeconds();
    const double after = static_cast<double>(GetTickCount64()) / 1000.0;
    EXPECT_GE(clock, before - 0.001);
    EXPECT_LE(clock, after + 0.001);
}

class OAuthGrant : public ::testing::Test {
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
    }
    // The single request the fake received (asserting there was exactly one).
    static std::string OnlyRequestField(const std::string& log, const std::string& field) {
        Doc doc(log);
        EXPECT_EQ(doc.Len(""), 1) << log;
        return doc.Str("[0]." + field);
    }
    static gfix::FakeGoogle* fake_;
    static bool ready_;
};
gfix::FakeGoogle* OAuthGrant::fake_ = nullptr;
bool OAuthGrant::ready_ = false;

TEST_F(OAuthGrant, SuccessSendsTheExactFormAndFillsTheRecord) {
    OAuthToken token;
    token.error = "left over";
    const int32_t status =
        OAUTH_RefreshAccessToken("  " + fake_->TokenUrl() + " ", "  client-1.apps.example ", gfix::kClientSecret,
                                 gfix::kRefreshToken, "scope.one scope.two", token);
    ASSERT_EQ(status, 200) << token.error_description;
    const std::string log = fake_->TakeLog();
    EXPECT_EQ(OnlyRequestField(log, "method"), "POST");
    EXPECT_EQ(OnlyRequestField(log, "path"), "/token");
    EXPECT_EQ(OnlyRequestField(log, "body"),
              "grant_type=refresh_token&client_id=client-1.apps.example&client_secret=s3cr%2Fet%2BX"
              "&refresh_token=1%2F%2Frefresh-AAA&scope=scope.one+scope.two");
    EXPECT_EQ(OnlyRequestField(log, "headers.Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(OnlyRequestField(log, "headers.Accept"), "application/json");

    EXPECT_EQ(token.access_token, "ya29.fake-1");
    EXPECT_EQ(token.token_type, "Bearer");
    EXPECT_EQ(token.expires_in, 3599);
    EXPECT_EQ(token.scope, "scope.one scope.two");
    EXPECT_EQ(token.refresh_token, gfix::kRefreshToken);  // no rotation: the one sent
    EXPECT_EQ(token.error, "");
    EXPECT_EQ(token.error_description, "");
}

TEST_F(OAuthGrant, EmptyScopeEndsTheBodyAndMissingLifetimeIsZero) {
    fake_->Setup(-1, "1//refresh-BBB");
    OAuthToken token;
    ASSERT_EQ(OAUTH_RefreshAccessToken(fake_->TokenUrl(), gfix::kClientId, gfix::kClientSecret, gfix::kRefreshToken,
                                       "   ", token),
              200);
    const std::string body = OnlyRequestField(fake_->TakeLog(), "body");
    const std::string tail = "&refresh_token=1%2F%2Frefresh-AAA";
    ASSERT_GE(body.size(), tail.size());
    EXPECT_EQ(body.substr(body.size() - tail.size()), tail) << body;
    EXPECT_FALSE(Contains(body, "scope"));
    EXPECT_EQ(token.expires_in, 0);
    EXPECT_EQ(token.refresh_token, "1//refresh-BBB");  // rotated by the endpoint
}

TEST_F(OAuthGrant, RefusalsCarryTheEndpointsTextsOrTheStatus) {
    struct Case {
        const char* name;
        int32_t status;
        const char* body;
        const char* contentType;
        const char* error;
        const char* description;
    };
    const Case cases[] = {
        {"invalid_grant", 400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})",
         "application/json", "invalid_grant", "Token has been expired or revoked."},
        {"html page", 500, "<html><body>Server Error</body></html>", "text/html", "", "HTTP Error 500"},
        {"error without text", 401, R"({"error":"invalid_client"})", "application/json", "invalid_client",
         "HTTP Error 401"},
        {"throttled", 429, "", "text/plain", "", "HTTP Error 429"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_->Queue("/token", c.status, c.body, c.contentType);
        OAuthToken token;
        token.access_token = "stale";
        EXPECT_EQ(OAUTH_RefreshAccessToken(fake_->TokenUrl(), gfix::kClientId, gfix::kClientSecret, gfix::kRefreshToken,
                                           "", token),
                  c.status);
        EXPECT_EQ(token.error, c.error);
        EXPECT_EQ(token.error_description, c.description);
        EXPECT_EQ(token.access_token, "");
        EXPECT_EQ(token.refresh_token, "");
    }
    // The fake's own refusal of a wrong secret, end to end.
    OAuthToken token;
    EXPECT_EQ(OAUTH_RefreshAccessToken(fake_->TokenUrl(), gfix::kClientId, "wrong", gfix::kRefreshToken, "", token),
              401);
    EXPECT_EQ(token.error, "invalid_client");
    EXPECT_EQ(token.error_description, "The OAuth client was not found.");
}

TEST_F(OAuthGrant, MissingInputsAreRefusedBeforeAnyRequest) {
    struct Case {
        const char* url;
        const char* id;
        const char* secret;
        const char* refresh;
        const char* description;
    };
    const std::string url = fake_->TokenUrl();
    const Case cases[] = {
        {"  ", "id", "secret", "refresh", "Token endpoint URL is empty"},
        {url.c_str(), " ", "secret", "refresh", "Client ID, Client Secret, and Refresh Token are required"},
        {url.c_str(), "id", "", "refresh", "Client ID, Client Secret, and Refresh Token are required"},
        {url.c_str(), "id", "secret", "  ", "Client ID, Client Secret, and Refresh Token are required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        OAuthToken token;
        token.access_token = "stale";
        token.expires_in = 99;
        EXPECT_EQ(OAUTH_RefreshAccessToken(c.url, c.id, c.secret, c.refresh, "", token), -4);
        EXPECT_EQ(token.error_description, c.description);
        EXPECT_EQ(token.access_token, "");
        EXPECT_EQ(token.expires_in, 0);
    }
    EXPECT_EQ(fake_->TakeLog(), "[]");
}

TEST_F(OAuthGrant, TransportFailureGivesTheClientsCode) {
    // Nothing listens on port 1.
    OAuthToken token;
    const int32_t status = OAUTH_RefreshAccessToken("http://127.0.0.1:1/token", gfix::kClientId, gfix::kClientSecret,
                                                    gfix::kRefreshToken, "", token);
    EXPECT_GT(status, 0);
    EXPECT_FALSE(status >= 200 && status <= 299);
    EXPECT_EQ(status, HTP_GetLastErrorCode());
    EXPECT_EQ(token.error_description.rfind("HTTP request failed: ", 0), 0u) << token.error_description;
    EXPECT_GT(token.error_description.size(), std::string("HTTP request failed: ").size());
    EXPECT_FALSE(Contains(token.error_description, gfix::kClientSecret));
    EXPECT_FALSE(Contains(token.error_description, "refresh-AAA"));
}

TEST_F(OAuthGrant, OverlongReplyValuesAreCutToTheirFields) {
    const std::string longToken(3000, 't');
    fake_->Queue(
        "/token", 200,
        "{\"access_token\":\"" + longToken + "\",\"token_type\":\"BearerBearerBearerBearer\",\"expires_in\":12.6}");
    OAuthToken token;
    ASSERT_EQ(OAUTH_RefreshAccessToken(fake_->TokenUrl(), gfix::kClientId, gfix::kClientSecret, gfix::kRefreshToken, "",
                                       token),
              200);
    EXPECT_EQ(token.access_token, std::string(kOAuthMaxAccessToken, 't'));
    EXPECT_EQ(token.token_type, "BearerBearerBear");
    EXPECT_EQ(token.expires_in, 13);  // rounded to the nearest second
}

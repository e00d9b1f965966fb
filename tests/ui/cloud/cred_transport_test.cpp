// The credential tests' request function and helpers.
#include <gtest/gtest.h>

#include "cred_fixture.h"
#include "core/text_encoding.h"
#include "net/http_front_door.h"

namespace {

using credfix::CredServiceTest;
using credfix::kKey;

std::string Name(const HTP_HeaderEntry& e) {
    return HTP_WideToUtf8(e.name);
}
std::string Value(const HTP_HeaderEntry& e) {
    return HTP_WideToUtf8(e.value);
}

TEST(CredHeaderList, KeepsUsableLinesInOrder) {
    const HTP_HeaderArray h =
        INT_MCPV_HeaderList("Authorization: Bearer abc\r\n\r\nX-A: 1  \r\n: orphan\r\nLonely\r\n");
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(Name(h[0]), "Authorization");
    EXPECT_EQ(Value(h[0]), "Bearer abc");
    EXPECT_EQ(Name(h[1]), "X-A");
    EXPECT_EQ(Value(h[1]), "1  ");
    EXPECT_EQ(Name(h[2]), "Lonely");
    EXPECT_EQ(Value(h[2]), "");
    EXPECT_TRUE(INT_MCPV_HeaderList("  \r\n").empty());
}

TEST(CredHeaderList, CutsLongValues) {
    const HTP_HeaderArray h = INT_MCPV_HeaderList("X-Long: " + std::string(3000, 'v'));
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(Value(h[0]).size(), 1024u);
}

TEST(CredHelpers, JsonDigitsAfterKey) {
    struct Case {
        const char* text;
        const char* key;
        const char* want;
    } cases[] = {
        {R"({"serverTime":1700000000123})", "serverTime", "1700000000123"},
        {R"({"serverTime":1700000000123})", "\"SERVERTIME\"", "1700000000123"},
        {R"({"timeNano":"1700000000123456789"})", "\"timeNano\"", "1700000000123456789"},
        {R"({"v":-12.5})", "\"v\"", "12"},
        {R"({"a":1})", "\"b\"", ""},
        {R"(serverTime 12)", "serverTime", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MCPV_JsonDigitsAfterKey(c.text, c.key), c.want) << c.text << " " << c.key;
}

TEST(CredHelpers, JsonStringAfterKey) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {R"({"msg":"say \"hi\" \n"})", R"(say "hi" \n)"},
        {R"({"MSG":"upper key"})", "upper key"},
        {R"({"msg":"open)", ""},
        {R"({"msg":""})", ""},
        {R"({"msg":5,"x":"next"})", "x"},
        {R"({"other":"v"})", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MCPV_JsonStringAfterKey(c.text, "msg"), c.want) << c.text;
    EXPECT_EQ(MCPV_JsonStringAfterKey(R"({"":"v"})", " "), "");
}

TEST(CredHelpers, UtcStampsHaveTheirFixedShapes) {
    const std::string digits = MCPV_UtcStampDigits();
    EXPECT_EQ(digits.size(), 17u);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    const std::string iso = MCPV_UtcStampIso();
    ASSERT_EQ(iso.size(), 24u);
    EXPECT_EQ(iso.substr(0, 4), digits.substr(0, 4));
    EXPECT_EQ(iso[10], 'T');
    EXPECT_EQ(iso[19], '.');
    EXPECT_EQ(iso[23], 'Z');
}

// The method is sent trimmed and upper-cased, "GET" when blank; a 401 is a status with its body and no error.
TEST_F(CredServiceTest, CallSendsMethodAndReturnsRefusalsWithTheirBody) {
    std::string body;
    std::string error;
    EXPECT_EQ(MCPV_HttpCall(" get ", INT_MCPV_ServiceBase("OPENAI") + "/v1/models", "Authorization: Bearer nope", "",
                            body, error),
              401);
    EXPECT_TRUE(error.empty());
    EXPECT_NE(body.find("invalid_api_key"), std::string::npos);
    EXPECT_EQ(MCPV_HttpCall("", INT_MCPV_ServiceBase("OPENAI") + "/v1/models",
                            "Authorization: Bearer " + std::string(kKey), "", body, error),
              200);
    const std::vector<testenv::FakeRequest> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[1].method, "GET");
}

TEST(CredTransport, NoAnswerGivesStatusZeroAndTheErrorText) {
    std::string body = "stale";
    std::string error;
    const int port = testenv::ClosedPort();
    ASSERT_NE(port, 0);
    EXPECT_EQ(MCPV_HttpCall("GET", "http://127.0.0.1:" + std::to_string(port) + "/x", "", "", body, error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error, "No errors recorded.");
}

// A key revoked between two tests within the cache's lifetime is reported as rejected: the second test reaches
// the service instead of reading the first one's stored 200.
TEST_F(CredServiceTest, RepeatedTestIsNeverAnsweredFromTheCache) {
    const std::string url = INT_MCPV_ServiceBase("OPENAI") + "/v1/models";
    const std::string headers = "Authorization: Bearer " + std::string(kKey);
    std::string body;
    std::string error;
    ASSERT_EQ(MCPV_HttpCall("GET", url, headers, "", body, error), 200);
    fake().Accept("rotated-key", credfix::kUser, credfix::kPassword);
    EXPECT_EQ(MCPV_HttpCall("GET", url, headers, "", body, error), 401);
    EXPECT_EQ(fake().TakeLog().size(), 1u);
}

}  // namespace

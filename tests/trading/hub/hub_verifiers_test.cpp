// The Trading Hub's venues, credential checks and verifiers: the venue table, which credentials count as present,
// the verdict mapping, the dispatch to the cloud settings' tests, and the Alpaca account test against a fake of
// the service (tests/trading/hub/peers/fake_alpaca.py).
#include "trading/hub/venues/hub_verifiers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/credentials.h"
#include "config/key_verify.h"
#include "json/json.h"
#include "net/http_front_door.h"
#include "net/loopback.h"
#include "support/fake_service.h"

namespace {

constexpr char kAlpacaKey[] = "PKTEST7C1D";
// Key and secret are distinctive enough to be searched for in messages and in the captured log.
constexpr char kAlpacaSecret[] = "alpaca-secret-93ab-Zq";

// Makes the given JSON the program's configuration. The global handle owns its document, so the
// old one is freed before it is replaced; an empty string leaves none, marked by 0.
void UseConfig(const std::string& json) {
    if (MCP_ConfigDoc > 0) {
        W_JSON_FreeHandle(MCP_ConfigDoc);
    }
    MCP_ConfigDoc = json.empty() ? 0 : W_JSON_ParseStringUtf8(json);
    // The snapshot is built from the document passed in, so it has to be refreshed after the swap
    // or it would still describe the previous configuration.
    MCP_Config_RefreshRuntimeSnapshot(MCP_ConfigDoc);
}

// The credentials each installed cloud-settings test was called with, by service word.
std::vector<std::string> g_calls;
// Overwritten by each call, so it shows the full argument list of the latest one.
std::vector<std::string> g_lastArgs;
int32_t g_verdict = 1;
std::string g_verdictMessage;
int32_t RecordingTest(const std::vector<std::string>& credentials, int32_t& httpStatus, std::string& message) {
    // Keeps the first credential of each call. The tests only ask whether the list is empty,
    // meaning that no service was reached.
    g_calls.push_back(credentials.empty() ? "" : credentials[0]);
    g_lastArgs = credentials;
    // The HTTP status is 200 for every verdict, so a refusal seen by a test must come from the
    // returned code.
    httpStatus = 200;
    message = g_verdictMessage;
    return g_verdict;
}
// BITPANDA is left out on purpose: a test below needs a venue with credentials but no installed
// test.
const char* const kServiceWords[] = {"KRAKEN", "KUCOIN", "IB"};

class FakeAlpaca : public testenv::FakeService {
  public:
    static FakeAlpaca& Get() {
        // One fake serves the whole test program. Its accepted credentials and request log carry
        // over between tests, so each test sets or empties what it relies on.
        static FakeAlpaca fake;
        return fake;
    }
    void Accept(const std::string& key, const std::string& secret) {
        // Replaces the accepted pair rather than adding to it: after a second call the service
        // refuses the first key.
        Control("setup", "{\"key\":" + testenv::ByteLiteral(key) + ",\"secret\":" + testenv::ByteLiteral(secret) + "}");
    }

  private:
    FakeAlpaca() : FakeService("tests/trading/hub/peers/fake_alpaca.py") {}
};

class HubVerifiers : public testing::Test {
  protected:
    // The recorder's globals outlive a test, so they are reset here along with the installed
    // tests; a verdict left at -1 would otherwise spoil the next test.
    void SetUp() override {
        testenv::InitJson();
        INT_HTP_SetCacheClock(nullptr);  // the real clock: the cache stays fresh for its 3 s
        for (const char* word : kServiceWords) {
            MCPV_SetCredentialTest(word, &RecordingTest);
        }
        g_calls.clear();
        g_lastArgs.clear();
        g_verdict = 1;
        g_verdictMessage = "accepted";
    }
    // Undoes what is global: the installed tests, the Alpaca address and the configuration
    // document, which is freed by the empty text.
    void TearDown() override {
        for (const char* word : kServiceWords) {
            MCPV_SetCredentialTest(word, nullptr);
        }
        TradingHub_SetAlpacaBaseUrl("");
        UseConfig("");
    }
    FakeAlpaca& StartAlpaca() {
        FakeAlpaca& fake = FakeAlpaca::Get();
        // An ASSERT cannot be used in a function that returns a value, so a failed start is
        // recorded and the test goes on.
        EXPECT_TRUE(fake.Start()) << "fake Alpaca did not start";
        fake.Accept(kAlpacaKey, kAlpacaSecret);
        // The extra slash checks the joining of address and path: the request must still arrive at
        // /v2/account.
        TradingHub_SetAlpacaBaseUrl(fake.BaseUrl() + "/");
        // The key is written with a blank on each side, so the header check can show that it is
        // trimmed before it is sent.
        UseConfig(std::string(R"({"AlpacaAPIKey":" )") + kAlpacaKey + R"( ","AlpacaAPISecret":")" + kAlpacaSecret +
                  R"("})");
        return fake;
    }
    static int32_t Test(int32_t id, std::string& message) {
        // No status the tests expect is -7, so a call that leaves the output alone is noticed. The
        // return value must be 1 whatever the verdict; the verdict itself is in the status.
        int32_t status = -7;
        EXPECT_EQ(TradingHub_TestVenue(id, status, message), 1);
        return status;
    }
};

}  // namespace

TEST_F(HubVerifiers, VenueTableAndIdsOutsideIt) {
    EXPECT_EQ(TradingHub_VenueCount(), 12);
    EXPECT_EQ(TradingHub_VenueKey(1), "kraken");
    EXPECT_EQ(TradingHub_VenueDisplayName(7), "ByBit");
    EXPECT_EQ(TradingHub_VenueKey(11), "ib");
    EXPECT_EQ(TradingHub_VenueDisplayName(11), "Interactive Brokers");
    EXPECT_EQ(TradingHub_VenueKey(12), "polygon");
    // Ids just outside 1 to 12 get empty names, and a status set for them is dropped, so reading
    // it back gives unknown.
    for (int32_t id : {0, 13, -1}) {
        EXPECT_EQ(TradingHub_VenueKey(id), "") << id;
        EXPECT_EQ(TradingHub_VenueDisplayName(id), "") << id;
        EXPECT_EQ(TradingHub_IsValidVenue(id), 0) << id;
        TradingHub_SetVenueStatus(id, 1);
        EXPECT_EQ(TradingHub_GetVenueStatus(id), kVenueUnknown) << id;
        EXPECT_EQ(TradingHub_HasCredentials(id), 0) << id;
    }
    // The last valid id keeps its status, which catches a bound that is one too low.
    TradingHub_SetVenueStatus(12, kVenueInvalid);
    EXPECT_EQ(TradingHub_GetVenueStatus(12), kVenueInvalid);
}

TEST_F(HubVerifiers, WhichCredentialsCountAsPresent) {
    struct Case {
        const char* config;
        int32_t id;
        int32_t present;
    };
    // Every required part must be there: a blank passphrase counts as absent, and so does a secret
    // that still carries the "crypted-" prefix. Bitpanda needs only a key, Alpaca a key and a
    // secret. For IB the session token decides; host and port alone are not enough.
    const Case cases[] = {
        {R"({"KuCoinAPIKey":"k","KuCoinAPISecret":"s","KuCoinAPIPassphrase":"  "})", 5, 0},
        {R"({"KuCoinAPIKey":"k","KuCoinAPISecret":"s","KuCoinAPIPassphrase":"p"})", 5, 1},
        {R"({"KrakenAPIKey":"k","KrakenAPISecret":"crypted-QUJDRA=="})", 1, 0},
        {R"({"KrakenAPIKey":"k","KrakenAPISecret":"s"})", 1, 1},
        {R"({})", 11, 0},
        {R"({"IBGatewayHost":"gw.local","IBGatewayPort":"4001"})", 11, 0},
        {R"({"IBSessionToken":"tok"})", 11, 1},
        {R"({"BitpandaAPIKey":"b"})", 8, 1},
        {R"({"AlpacaAPIKey":"a"})", 9, 0},
    };
    for (const Case& c : cases) {
        UseConfig(c.config);
        EXPECT_EQ(TradingHub_HasCredentials(c.id), c.present) << c.config;
    }
}

TEST_F(HubVerifiers, VerdictMapping) {
    struct Case {
        int32_t code;
        const char* message;
        int32_t status;
    };
    // Codes 1 and -1 decide on their own, whatever the text says. With code 0 the word "missing",
    // in any case, separates absent credentials from an inconclusive test, so rewording such a
    // message can change the status. Other codes, like 7, give unknown.
    const Case cases[] = {
        {1, "Missing everything", kVenueOk},
        {-1, "Bitpanda API key missing.", kVenueInvalid},
        {-1, "", kVenueInvalid},
        {0, "Bitpanda API key Missing.", kVenueMissing},
        {0, "Alpaca API test inconclusive (HTTP 500).", kVenueUnknown},
        {7, "", kVenueUnknown},
    };
    for (const Case& c : cases) {
        int32_t status = -7;
        TradingHub_MapTestResult(c.code, c.message, status);
        EXPECT_EQ(status, c.status) << c.code << " " << c.message;
    }
}

TEST_F(HubVerifiers, VenueTestsGoThroughTheCloudSettingsTests) {
    std::string message;
    // Missing credentials never reach a service.
    UseConfig(R"({"KuCoinAPIKey":"k","KuCoinAPISecret":"s","KuCoinAPIPassphrase":""})");
    EXPECT_EQ(Test(5, message), kVenueMissing);
    EXPECT_EQ(message, "Credentials missing.");
    EXPECT_TRUE(g_calls.empty());

    UseConfig(R"({"KrakenAPIKey":"kk","KrakenAPISecret":"ks","IBSessionToken":"tok"})");
    EXPECT_EQ(Test(1, message), kVenueOk);
    EXPECT_EQ(message, "accepted");
    // The argument order, key before secret, is part of the contract with the installed tests.
    EXPECT_EQ(g_lastArgs, (std::vector<std::string>{"kk", "ks"}));
    g_verdict = -1;
    g_verdictMessage = "EAPI:Invalid key";
    EXPECT_EQ(Test(1, message), kVenueInvalid);
    EXPECT_EQ(message, "EAPI:Invalid key");
    // Only the session token set: the gateway's defaults are tested.
    g_verdict = 0;
    g_verdictMessage = "IB gateway inconclusive.";
    EXPECT_EQ(Test(11, message), kVenueUnknown);
    EXPECT_EQ(g_lastArgs, (std::vector<std::string>{"localhost", "5000", "tok"}));
    // A service whose test is not installed gives no verdict, never a green light.
    UseConfig(R"({"BitpandaAPIKey":"b"})");
    EXPECT_EQ(Test(8, message), kVenueUnknown);
    // The message has to name the service word, so the user can tell which test is not available.
    EXPECT_NE(message.find("BITPANDA"), std::string::npos) << message;
}

TEST_F(HubVerifiers, AlpacaRequestAndVerdicts) {
    FakeAlpaca& fake = StartAlpaca();
    // Drops requests left in the shared fake by earlier tests, so that the count below covers one
    // venue test only.
    fake.TakeLog();
    std::string message;
    EXPECT_EQ(Test(9, message), kVenueOk);
    EXPECT_EQ(message, "Alpaca API test OK (HTTP 200).");
    const std::vector<testenv::FakeRequest> log = fake.TakeLog();
    // Ends the test if nothing was logged, before the first entry is read.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].path, "/v2/account");
    EXPECT_EQ(log[0].Header("apca-api-key-id"), kAlpacaKey);  // trimmed
    EXPECT_EQ(log[0].Header("apca-api-secret-key"), kAlpacaSecret);
    EXPECT_EQ(log[0].Header("content-type"), "application/json");
    EXPECT_EQ(log[0].body, "");

    struct Case {
        int32_t httpStatus;
        const char* body;
        int32_t code;
        int32_t venueStatus;
        const char* message;
    };
    // 401 and 403 mean refused credentials even with an empty body. For other statuses the body
    // decides: a 500 saying "Invalid API key" is a refusal, while a 500 with "internal error" says
    // nothing about the key.
    const Case cases[] = {
        {403, R"({"message":"forbidden."})", -1, kVenueInvalid, "Alpaca API test: credentials invalid (HTTP 403)."},
        {401, "", -1, kVenueInvalid, "Alpaca API test: credentials invalid (HTTP 401)."},
        {500, R"({"message":"Invalid API key"})", -1, kVenueInvalid,
         "Alpaca API test: credentials invalid (HTTP 500)."},
        {500, R"({"message":"internal error"})", 0, kVenueUnknown, "Alpaca API test inconclusive (HTTP 500)."},
        {404, "", 0, kVenueUnknown, "Alpaca API test inconclusive (HTTP 404)."},
    };
    for (const Case& c : cases) {
        fake.Queue("/v2/account", c.httpStatus, c.body);
        EXPECT_EQ(TradingHub_TestAlpaca(message), c.code) << c.httpStatus << " " << c.body;
        EXPECT_EQ(message, c.message);
        // The direct call took the first queued answer, so the same one is queued again to check
        // how it becomes a venue status.
        fake.Queue("/v2/account", c.httpStatus, c.body);
        EXPECT_EQ(Test(9, message), c.venueStatus) << c.httpStatus << " " << c.body;
    }
}

TEST_F(HubVerifiers, AlpacaFailuresWithoutAnAnswer) {
    std::string message;
    UseConfig(R"({"AlpacaAPIKey":"k"})");
    // Called directly because a venue test stops earlier on absent credentials, with its own text.
    // The result is code 0, and only the word "missing" in the message leads to the missing status
    // below.
    EXPECT_EQ(TradingHub_TestAlpaca(message), 0);
    EXPECT_EQ(message, "Alpaca key/secret missing.");
    int32_t status = -7;
    TradingHub_MapTestResult(0, message, status);
    EXPECT_EQ(status, kVenueMissing);

    UseConfig(R"({"AlpacaAPIKey":"k","AlpacaAPISecret":"s"})");
    // Nothing listens on this port, so no HTTP answer arrives and the status is reported as 0. An
    // unreachable service must not mark the key as invalid.
    TradingHub_SetAlpacaBaseUrl("http://127.0.0.1:" + std::to_string(testenv::ClosedPort()));
    EXPECT_EQ(Test(9, message), kVenueUnknown);
    EXPECT_EQ(message, "Alpaca API test inconclusive (HTTP 0).");
}

// A retest moments after the first (within the client's 3 s GET cache) must reach the service: the user may have
// just replaced a key that the service now refuses.
TEST_F(HubVerifiers, ARetestIsNeverAnsweredFromTheFirstTest) {
    FakeAlpaca& fake = StartAlpaca();
    std::string message;
    // The first success is what a cache could replay; without it the rest would prove nothing.
    ASSERT_EQ(Test(9, message), kVenueOk);
    // The configured key stays the same while the service stops accepting it. A replayed first
    // answer would still report success here.
    fake.Accept("PKOTHERKEY", "other-secret");
    EXPECT_EQ(Test(9, message), kVenueInvalid);
    EXPECT_EQ(message, "Alpaca API test: credentials invalid (HTTP 401).");
    fake.TakeLog();
    fake.Accept(kAlpacaKey, kAlpacaSecret);
    EXPECT_EQ(Test(9, message), kVenueOk);
    EXPECT_EQ(Test(9, message), kVenueOk);
    // Two identical tests in a row must leave two requests. The control call made by Accept is not
    // counted among them.
    EXPECT_EQ(fake.TakeLog().size(), 2u);
}

TEST_F(HubVerifiers, SecretsStayOutOfMessagesAndTheLog) {
    FakeAlpaca& fake = StartAlpaca();
    // Capturing starts before the first request, so the log of all three tests is covered.
    nettest::LogCapture log;
    std::vector<std::string> messages;
    std::string message;
    Test(9, message);
    messages.push_back(message);
    fake.Accept("PKOTHERKEY", "other-secret");
    Test(9, message);
    messages.push_back(message);
    // The service sends the secret back in its error body. The message must therefore not quote
    // that body.
    fake.Queue("/v2/account", 500, std::string("{\"echo\":\"") + kAlpacaSecret + "\"}");
    Test(9, message);
    messages.push_back(message);
    // The three messages cover success, refusal and an inconclusive answer, each of which is
    // worded separately.
    for (const std::string& m : messages) {
        EXPECT_EQ(m.find(kAlpacaSecret), std::string::npos) << m;
        EXPECT_EQ(m.find(kAlpacaKey), std::string::npos) << m;
    }
    EXPECT_FALSE(log.Has(kAlpacaSecret));
}

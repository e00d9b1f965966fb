// Client state of the LM Studio client: initialisation, policies, server root and native URLs, the in-flight
// counter, the slot lock and the server probe.
#include <thread>

#include "lms_fixture.h"

namespace {

using lmsfix::LmsTest;

TEST_F(LmsTest, InitKeepsSlotsForTheSameBaseAndClearsThemForAnotherButKeepsPolicies) {
    // Detection fills slot 1 with qwen, which gives the following calls something to keep or lose.
    ASSERT_EQ(1, LMS_DetectModels());
    LMS_Init(fake().ApiBase());
    LMS_Init(fake().BaseUrl() + "/V1");  // differs only in the case of "/v1": the same base
    EXPECT_EQ("qwen", LMS_GetLoadedModelKey(1));

    // The values lie inside their ranges, so they are stored unclamped and can be recognised after
    // the change of base.
    LMS_SetRetryPolicy(7, 0, 900);
    // An error is planted so that the checks below show LMS_Init clearing both code and text.
    INT_LMS_SetError(kLmsErrEmpty, "left over");
    LMS_Init(fake().BaseUrl() + "/other/v1");
    EXPECT_EQ("", LMS_GetLoadedModelKey(1));
    EXPECT_EQ(0, LMS_GetLastErrorCode());
    EXPECT_EQ("", LMS_GetLastError());
    EXPECT_EQ(7, INT_LMS_RetryCount());
    EXPECT_EQ(0, INT_LMS_FallbackSwitch());
    EXPECT_EQ(900, INT_LMS_RetryDelayMs());
}

TEST(LmsPolicies, SettersClampToTheirRanges) {
    // Low values are raised to the minimum: 0 retries become 1 and a 10 ms delay becomes 350. The
    // switch is reduced to 0 or 1, so 5 reads back as 1.
    LMS_SetRetryPolicy(0, 5, 10);
    EXPECT_EQ(1, INT_LMS_RetryCount());
    EXPECT_EQ(1, INT_LMS_FallbackSwitch());
    EXPECT_EQ(350, INT_LMS_RetryDelayMs());
    // The upper ends are 10 retries and a delay of 5000 ms.
    LMS_SetRetryPolicy(50, 0, 9000);
    EXPECT_EQ(10, INT_LMS_RetryCount());
    EXPECT_EQ(5000, INT_LMS_RetryDelayMs());

    LMS_SetAutoLoadPolicy(1, 30000, 700);
    // Zero for the timeout or the interval means "leave as it is", while other values below the
    // minimum are raised: 500 becomes 1000 and 50 becomes 100 further down.
    LMS_SetAutoLoadPolicy(0, 0, 0);  // only the switch changes
    EXPECT_EQ(0, LMS_GetAutoLoadEnabled());
    EXPECT_EQ(30000, INT_LMS_LoadTimeoutMs());
    EXPECT_EQ(700, INT_LMS_PollIntervalMs());
    LMS_SetAutoLoadPolicy(7, 500, 50);
    EXPECT_EQ(1, LMS_GetAutoLoadEnabled());
    EXPECT_EQ(1000, INT_LMS_LoadTimeoutMs());
    EXPECT_EQ(100, INT_LMS_PollIntervalMs());
    LMS_SetAutoLoadPolicy(1, 999999, 99999);
    EXPECT_EQ(120000, INT_LMS_LoadTimeoutMs());
    EXPECT_EQ(5000, INT_LMS_PollIntervalMs());

    // The lifetime is held between 0 and 86400, and a negative value becomes 0 and is not refused.
    LMS_SetModelTTL(-5);
    EXPECT_EQ(0, INT_LMS_ModelTTL());
    LMS_SetModelTTL(100000);
    EXPECT_EQ(86400, INT_LMS_ModelTTL());
    // The policies outlive a single test, so the lifetime is put back to 0 for those that follow.
    LMS_SetModelTTL(0);
}

TEST(LmsServerRoot, DerivesTheRootAndTheNativeUrls) {
    struct Case {
        const char* base;
        const char* root;
    };
    // A trailing slash and the case of "/v1" do not matter when it is cut off. An empty base
    // stands for the local default, whereas a base of just "/v1" leaves an empty root.
    const Case cases[] = {
        {"", "http://127.0.0.1:1234"},
        {"http://127.0.0.1:1234/v1/", "http://127.0.0.1:1234"},
        {"http://studio:8080/api", "http://studio:8080/api"},  // no "/v1": the path stays
        {"http://studio:8080/V1", "http://studio:8080"},
        {"/v1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        LMS_Init(c.base);
        EXPECT_EQ(c.root, INT_LMS_ServerRoot());
        // The native addresses are built on the root and not on the base; otherwise a base ending
        // in /v1 would produce /v1/api/v1/models.
        EXPECT_EQ(std::string(c.root) + "/api/v0/models", INT_LMS_RuntimeModelsUrl());
        EXPECT_EQ(std::string(c.root) + "/api/v1/models", INT_LMS_ManagedModelsUrl());
        EXPECT_EQ(std::string(c.root) + "/api/v1/models/load", INT_LMS_LoadUrl());
        EXPECT_EQ(std::string(c.root) + "/api/v1/models/unload", INT_LMS_UnloadUrl());
        EXPECT_EQ(std::string(c.root) + "/api/v1/chat", INT_LMS_NativeChatUrl());
    }
}

TEST(LmsCounters, InFlightCounterNeverGoesBelowZero) {
    // The counter is shared by the whole process, so whatever earlier tests left is drained first.
    while (INT_LMS_InFlightCount() > 0) {
        INT_LMS_EndChat();
    }
    // One more end at zero must have no effect. If the counter went to -1, the next begin would
    // only bring it back to 0 and a running chat would go unnoticed.
    INT_LMS_EndChat();
    EXPECT_EQ(0, INT_LMS_InFlightCount());
    EXPECT_FALSE(LMS_IsChatInFlight());
    INT_LMS_BeginChat();
    EXPECT_TRUE(LMS_IsChatInFlight());
    INT_LMS_EndChat();
    EXPECT_FALSE(LMS_IsChatInFlight());
}

TEST(LmsSlotLock, IsReentrantAndExcludesOtherThreadsUntilFullyReleased) {
    auto otherThreadGetsIt = [] {
        std::atomic<bool> got{false};
        std::thread other([&] {
            INT_LMS_SlotLock();
            got = true;
            INT_LMS_SlotUnlock();
        });
        Sleep(150);
        const bool early = got.load();
        return std::make_pair(early, std::move(other));
    };
    // The same thread takes the lock twice, which would hang here if the lock were not reentrant.
    INT_LMS_SlotLock();
    INT_LMS_SlotLock();
    INT_LMS_SlotUnlock();  // released once: still held
    auto [early, other] = otherThreadGetsIt();
    EXPECT_FALSE(early);
    // The second release frees the lock. The join has to come after it, because the other thread
    // cannot finish until it has had the lock itself.
    INT_LMS_SlotUnlock();
    other.join();

    // The counterpart with a fully released lock: the other thread must now get it within the
    // waiting time, which shows that no hold is left over.
    INT_LMS_SlotLock();
    INT_LMS_SlotUnlock();
    auto [freeEarly, second] = otherThreadGetsIt();
    EXPECT_TRUE(freeEarly);
    second.join();
}

TEST_F(LmsTest, ServerProbeSendsTheConfiguredTokenAndNoOtherKey) {
    // This key belongs to the shared HTTP layer. The probe must not pass it on to LM Studio, so
    // the authorization seen by the server has to be empty.
    HTP_SetApiKey("sk-belongs-to-another-service");
    EXPECT_TRUE(LMS_IsServerRunning());
    EXPECT_EQ(0, LMS_GetLastErrorCode());
    std::vector<lmsfix::Request> log = fake().Take("GET", "/v1/models");
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("", log[0].authorization);

    fake().Setup(R"({"token":"lm-secret","models":[]})");
    EXPECT_FALSE(LMS_IsServerRunning());  // no token configured yet: the server refuses
    // The token is trimmed before it goes into the Bearer header.
    lmsfix::SetToken("  lm-secret ");
    EXPECT_TRUE(LMS_IsServerRunning());
    log = fake().Take("GET", "/v1/models");
    // The refused probe was logged too, so the one with the token is the second entry.
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("Bearer lm-secret", log[1].authorization);

    // The model list text is passed on whatever the status; only a server that does not answer is a failure.
    EXPECT_EQ(R"({"object": "list", "data": []})", LMS_GetModelsJSON());
    EXPECT_EQ("Bearer lm-secret", fake().Take("GET", "/v1/models").at(0).authorization);
    // A wrong token still yields the server's error text with code 0, so callers of
    // LMS_GetModelsJSON must look at the text itself.
    lmsfix::SetToken("wrong");
    EXPECT_TRUE(lmsfix::Contains(LMS_GetModelsJSON(), "Invalid or missing API token"));
    EXPECT_EQ(0, LMS_GetLastErrorCode());
    // Without any answer there is no text to pass on, and only then does the call set 702.
    LMS_Init("http://127.0.0.1:9/v1");
    EXPECT_EQ("", LMS_GetModelsJSON());
    EXPECT_EQ(702, LMS_GetLastErrorCode());
    EXPECT_EQ("Failed to query models from http://127.0.0.1:9/v1/models", LMS_GetLastError());
}

TEST_F(LmsTest, ServerProbeReportsAnUnreachableServer) {
    LMS_Init("http://127.0.0.1:9/v1");
    EXPECT_FALSE(LMS_IsServerRunning());
    EXPECT_EQ(kLmsErrUnreachable, LMS_GetLastErrorCode());
    EXPECT_EQ("Cannot connect to LM Studio at http://127.0.0.1:9/v1", LMS_GetLastError());
}

TEST(LmsTemperature, FormatsWithOneToThreeDecimals) {
    // Values are rounded to three decimals and trailing zeros are dropped down to one: 1.23456
    // gives 1.235, 0.25 stays as it is and 2 becomes 2.0.
    const std::pair<double, const char*> cases[] = {{0.0, "0.0"},       {0.7, "0.7"},       {0.25, "0.25"},
                                                    {1.23456, "1.235"}, {0.12345, "0.123"}, {2.0, "2.0"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(text, INT_LMS_FormatTemperature(value)) << value;
    }
    // Rounding to three decimals gives 0.700, which hides the float error and is then shortened.
    EXPECT_EQ("0.7", INT_LMS_FormatTemperature(0.7f));  // a single-precision 0.7 is 0.69999998
}

}  // namespace

// Shared pieces of the OpenAI-compatible chat client tests: the fake service (peers/fake_groq.py) and a module reset
// that points the client at the fake.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/providers/groq_client.h"
#include "ai/providers/groq_internal.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "support/fake_service.h"

namespace aixfix {

constexpr char kKey[] = "gsk-test-7Qm2xV";
constexpr char kChatPath[] = "/openai/v1/chat/completions";

using testenv::ByteLiteral;
using testenv::Canon;
using testenv::Contains;
using testenv::InitJson;
using testenv::RecordWait;
using testenv::Waits;
using Request = testenv::FakeRequest;

// A URL on which nothing listens: a loopback port that was free a moment ago.
inline std::string DeadUrl(const std::string& path) {
    const int port = testenv::ClosedPort();
    EXPECT_GT(port, 0);
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// The fake chat service; one per test program, started on first use.
class FakeGroq : public testenv::FakeService {
  public:
    static FakeGroq& Get() {
        static FakeGroq fake;
        return fake;
    }
    std::string Url(const std::string& path = kChatPath) const { return FakeService::Url(path); }
    // The next `times` chat requests get this reply.
    void Queue(int32_t status, const std::string& body, int32_t times = 1) {
        FakeService::Queue(kChatPath, status, body, times);
    }
    // The next chat request gets a chunked 200 event stream of these raw byte chunks, pauseMs apart.
    void QueueChunks(const std::vector<std::string>& chunks, int32_t pauseMs) {
        std::string list;
        for (const std::string& c : chunks) {
            list += (list.empty() ? "" : ",") + ByteLiteral(c);
        }
        QueueWith(kChatPath, 200, "", "\"pause_ms\":" + std::to_string(pauseMs) + ",\"chunks\":[" + list + "]");
    }

  private:
    FakeGroq() : FakeService("tests/ai/providers/peers/fake_groq.py", kKey) {}
};

// Tests that talk to the fake: started once, a fresh module for each test, the key set, the endpoint on the fake.
class FakeServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitJson();
        ASSERT_TRUE(FakeGroq::Get().Start()) << "fake chat service did not start";
        fake().Setup();
        AIX_Initialize();
        AIX_SetAPI_Key(kKey);
        AIX_SetEndpoint(fake().Url());
        Waits().clear();
        INT_AIX_SetSleepFn(RecordWait);
    }
    void TearDown() override {
        INT_AIX_SetSleepFn(nullptr);
        AIX_SetAPI_Key("");
    }
    FakeGroq& fake() { return FakeGroq::Get(); }
    Request OnlyRequest() {
        std::vector<Request> log = fake().TakeLog();
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? Request() : log[0];
    }
    // The key must never reach the call state's texts.
    void ExpectKeyHidden() {
        EXPECT_FALSE(Contains(AIX_GetLastError(), plain::Wide(kKey)));
        EXPECT_FALSE(Contains(AIX_GetLog(), kKey));
    }
};

}  // namespace aixfix

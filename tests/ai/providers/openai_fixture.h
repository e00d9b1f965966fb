// Shared pieces of the OpenAI client tests: the fake service (tests/ai/providers/peers/fake_openai.py) and a module
// reset that points every endpoint at the fake.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/providers/openai_client.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "support/fake_service.h"
#include "support/test_env.h"

namespace aiufix {

constexpr char kKey[] = "sk-test-4f9c2a";

using testenv::Canon;
using testenv::Contains;
using testenv::InitJson;
using testenv::UnixPath;
using Request = testenv::FakeRequest;

// The fake service; one per test program, started on first use.
class FakeOpenAI : public testenv::FakeService {
  public:
    static FakeOpenAI& Get() {
        static FakeOpenAI fake;
        return fake;
    }

  private:
    FakeOpenAI() : FakeService("tests/ai/providers/peers/fake_openai.py", kKey) {}
};

// Module at its defaults with every service switched on, the test key set and every endpoint pointed at the fake.
inline void PointAtFake(FakeOpenAI& fake) {
    AIU_Initialize();
    AIU_SetServiceFlags(1, 1, 1, 1);  // a reset keeps switches that an earlier test turned off
    AIU_SetAPI_Key(kKey);
    AIU_SetChatEndpoint(fake.Url("/v1/chat/completions"));
    AIU_SetResponsesEndpoint(fake.Url("/v1/responses"));
    AIU_SetEmbeddingsEndpoint(fake.Url("/v1/embeddings"));
}

// The image, transcription and speech endpoints pointed at the fake as well (the edits endpoint left empty, so
// edits go to the URL derived from the images endpoint).
inline void PointMediaAtFake(FakeOpenAI& fake) {
    AIU_SetImagesEndpoint(fake.Url("/v1/images/generations"));
    AIU_SetSTTEndpoint(fake.Url("/v1/audio/transcriptions"));
    AIU_SetTTSEndpoint(fake.Url("/v1/audio/speech"));
}

// Tests that talk to the fake: started once, fresh state for each test.
class FakeServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitJson();
        ASSERT_TRUE(FakeOpenAI::Get().Start()) << "fake OpenAI service did not start";
        fake().Setup();
        PointAtFake(fake());
    }
    void TearDown() override { AIU_SetAPI_Key(""); }
    FakeOpenAI& fake() { return FakeOpenAI::Get(); }
    // The single request the fake received since the last call.
    Request OnlyRequest() {
        std::vector<Request> log = fake().TakeLog();
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? Request() : log[0];
    }
};

}  // namespace aiufix

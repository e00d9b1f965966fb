// Shared pieces of the OpenRouter client tests: the fake service (tests/ai/providers/peers/fake_openrouter.py), a
// diagnostics folder of the test's own, and a module reset that points every endpoint at the fake.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/providers/openrouter_client.h"
#include "ai/providers/openrouter_internal.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "support/fake_service.h"
#include "support/test_env.h"

namespace aiofix {

constexpr char kKey[] = "sk-or-v1-5be7c0d2";

using testenv::ByteLiteral;
using testenv::Canon;
using testenv::Contains;
using testenv::InitJson;
using testenv::RecordWait;
using testenv::Waits;
using Request = testenv::FakeRequest;

// The fake service; one per test program, started on first use.
class FakeOpenRouter : public testenv::FakeService {
  public:
    static FakeOpenRouter& Get() {
        static FakeOpenRouter fake;
        return fake;
    }

  private:
    FakeOpenRouter() : FakeService("tests/ai/providers/peers/fake_openrouter.py", kKey) {}
};

// Module at its defaults, the test key set and every endpoint pointed at the fake.
inline void PointAtFake(FakeOpenRouter& fake) {
    AIO_Initialize();
    AIO_SetAPI_Key(kKey);
    AIO_SetBaseURL(fake.Url("/api/v1"));
    AIO_SetChatEndpoint(fake.Url("/api/v1/chat/completions"));
    AIO_SetEmbeddingsEndpoint(fake.Url("/api/v1/embeddings"));
    AIO_SetImagesEndpoint(fake.Url("/api/v1/images/generations"));
    AIO_SetModelsEndpoint(fake.Url("/api/v1/models"));
}

// Tests that talk to the fake: started once, a fresh module for each test, waits recorded, and diagnostics kept
// in a scratch folder of the test's own.
class FakeServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitJson();
        ASSERT_TRUE(FakeOpenRouter::Get().Start()) << "fake OpenRouter service did not start";
        fake().Setup();
        PointAtFake(fake());
        Waits().clear();
        INT_AIO_SetSleepFn(RecordWait);
        scratch_ = testenv::MakeScratchDir(L"aio");
        INT_AIO_SetDiagFolder(plain::Utf8(scratch_));
    }
    void TearDown() override {
        INT_AIO_SetSleepFn(nullptr);
        INT_AIO_SetDiagFolder("");
        AIO_SetAPI_Key("");
        testenv::RemoveTree(scratch_);
    }
    FakeOpenRouter& fake() { return FakeOpenRouter::Get(); }
    Request OnlyRequest() {
        std::vector<Request> log = fake().TakeLog();
        EXPECT_EQ(log.size(), 1u);
        return log.empty() ? Request() : log[0];
    }
    std::wstring scratch_;
};

}  // namespace aiofix

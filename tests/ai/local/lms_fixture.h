// Shared pieces of the LM Studio client tests: the fake server (tests/ai/local/peers/fake_lmstudio.py) with its
// setup and a filtered request log, a client reset that points the client at the fake with default policies, and a
// scratch home folder for LM Studio's mcp.json.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "ai/local/lms_client.h"
#include "config/endpoint_settings.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_front_door.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "support/fake_service.h"
#include "support/test_env.h"

namespace lmsfix {

using testenv::Canon;
using testenv::Contains;
using testenv::InitJson;
using Request = testenv::FakeRequest;

// The value at the path: a scalar as its text, an object or array as compact JSON; "" when absent.
inline std::string JsonAt(const std::string& json, const std::string& path) {
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    if (doc <= 0) {
        return std::string();
    }
    const int32_t type = W_JSON_GetTypeByPathUtf8(doc, path);
    const std::string out = type == 1 || type == 2 ? plain::Utf8(W_JSON_GetObjectAsString(doc, plain::Wide(path)))
                                                   : W_JSON_GetValueFromTextUtf8(json, path);
    W_JSON_FreeHandle(doc);
    return out;
}

// The fake server; one per test program, started on first use.
class FakeLmStudio : public testenv::FakeService {
  public:
    static FakeLmStudio& Get() {
        static FakeLmStudio fake;
        return fake;
    }
    // The OpenAI-compatible base the client is given.
    std::string ApiBase() const { return Url("/v1"); }

    // config: {"token", "models":[{"key","type","instances":[{"id","state"?}]}], "loading_reads"}.
    void Setup(const std::string& config) { Control("setup", config); }
    // The requests of the log with this method and path.
    std::vector<Request> Take(const std::string& method, const std::string& path) {
        std::vector<Request> out;
        for (const Request& r : TakeLog()) {
            if (r.method == method && r.path == path) {
                out.push_back(r);
            }
        }
        return out;
    }

  private:
    FakeLmStudio() : FakeService("tests/ai/local/peers/fake_lmstudio.py") {}
};

// Every GET cache lookup sees an entry as stale: the tests change the fake's lists between detections.
inline uint32_t SteppingClock() {
    static std::atomic<uint32_t> now{1000000};
    return now.fetch_add(10000);
}

// Pauses of the retry loops are recorded instead of slept.
inline std::vector<int32_t>& Sleeps() {
    static std::vector<int32_t> sleeps;
    return sleeps;
}
inline void RecordSleep(int32_t ms) {
    Sleeps().push_back(ms);
}

inline void SetToken(const std::string& token) {
    EndpointSettingsState s = MCP_Endpoint_GetSettings();
    s.lmStudio.token = token;
    MCP_Endpoint_SetSettings(s);
}

// One loaded model "qwen" (instance "qwen") and one model on disk, "llama", that is not loaded.
constexpr char kOneModel[] =
    R"({"models":[{"key":"qwen","type":"llm","instances":[{"id":"qwen"}]},{"key":"llama","type":"llm"}]})";

inline std::string ChatAnswer(const std::string& content) {
    return R"({"choices":[{"index":0,"message":{"role":"assistant","content":")" + W_JSON_EscapeStringUtf8(content) +
           R"("},"finish_reason":"stop"}]})";
}

// Tests that talk to the fake: a fresh client (no slots, no error, default policies) pointed at it.
class LmsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitJson();
        ASSERT_TRUE(FakeLmStudio::Get().Start()) << "fake LM Studio did not start";
        fake().Setup(kOneModel);
        INT_HTP_SetCacheClock(&SteppingClock);
        SetToken("");
        HTP_SetApiKey("");
        LMS_Init("http://127.0.0.1:9/unused");  // a different base clears slots and error
        LMS_Init(fake().ApiBase());
        LMS_SetRetryPolicy(3, 1, 350);
        LMS_SetModelTTL(0);
        LMS_SetAutoLoadPolicy(1, 20000, 100);
        INT_LMS_ResetUsageTable();
        Sleeps().clear();
        INT_LMS_SetSleep(&RecordSleep);
    }
    void TearDown() override {
        INT_LMS_SetSleep(nullptr);
        INT_HTP_SetCacheClock(nullptr);
        SetToken("");
        HTP_SetApiKey("");
    }
    FakeLmStudio& fake() { return FakeLmStudio::Get(); }
};

// LM Studio's mcp.json lives in the user's home folder: tests that read it point the home at an empty scratch
// folder.
class LmsHomeTest : public LmsTest {
  protected:
    void SetUp() override {
        LmsTest::SetUp();
        wchar_t saved[MAX_PATH * 2];
        const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", saved, MAX_PATH * 2);
        savedHome_ = n > 0 && n < MAX_PATH * 2 ? std::wstring(saved, n) : std::wstring();
        home_ = testenv::MakeScratchDir(L"lms_home");
        SetEnvironmentVariableW(L"USERPROFILE", home_.c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"USERPROFILE", savedHome_.empty() ? nullptr : savedHome_.c_str());
        testenv::RemoveTree(home_);
        LmsTest::TearDown();
    }
    void WriteMcpJson(const std::string& text) {
        CreateDirectoryW((home_ + L"\\.lmstudio").c_str(), nullptr);
        ASSERT_TRUE(testenv::WriteBytes(home_ + L"\\.lmstudio\\mcp.json", text));
    }
    std::wstring home_;
    std::wstring savedHome_;
};

}  // namespace lmsfix

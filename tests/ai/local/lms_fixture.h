// Shared pieces of the LM Studio client tests: the fake server (tests/ai/local/peers/fake_lmstudio.py), its
// control calls and request log, and a client reset that points the client at the fake with default policies.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai/local/lms_client.h"
#include "config/endpoint_settings.h"
#include "config/plain_text.h"
#include "json/json.h"
#include "net/http_front_door.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "support/peer_process.h"
#include "support/test_env.h"

namespace lmsfix {

inline void InitJson() {
    static bool ready = false;
    if (!ready) {
        W_JSON_Init();
        ready = true;
    }
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// JSON text as the JSON library writes it back, so that two texts compare equal exactly when they hold the same
// members with the same values, whatever order the writer put the members in.
inline std::string Canon(const std::string& json) {
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    if (doc <= 0) {
        return "<not JSON> " + json;
    }
    const std::string out = plain::Utf8(W_JSON_ToString(doc, 0, 0));
    W_JSON_FreeHandle(doc);
    return out;
}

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

// One request as the fake received it.
struct Request {
    std::string method;
    std::string path;
    std::string body;
    std::string authorization;
};

inline std::string UnixPath(const std::wstring& windowsPath) {
    std::string out = plain::Utf8(windowsPath);
    if (out.size() >= 2 && (out[0] == 'Z' || out[0] == 'z') && out[1] == ':') {
        out.erase(0, 2);
    }
    for (char& c : out) {
        c = c == '\\' ? '/' : c;
    }
    return out;
}

inline std::string PeerScriptPath() {
    const char* source = std::getenv("VARNHOLT_SOURCE");
    const std::wstring root =
        source != nullptr && *source != '\0' ? plain::Wide(source) : testenv::TestBinDir() + L"\\..\\..";
    wchar_t full[MAX_PATH * 2];
    const std::wstring script = root + L"\\tests\\ai\\local\\peers\\fake_lmstudio.py";
    const DWORD n = GetFullPathNameW(script.c_str(), MAX_PATH * 2, full, nullptr);
    return UnixPath(n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : script);
}

// The fake server; one per test program, started on first use.
class FakeLmStudio {
  public:
    static FakeLmStudio& Get() {
        static FakeLmStudio fake;
        return fake;
    }
    bool Start() {
        if (port_ > 0) {
            return true;
        }
        const std::string script =
            "exec(compile(open('" + PeerScriptPath() + "').read(), 'fake_lmstudio.py', 'exec'))\n";
        if (!peer_.Start(script, 30000)) {
            return false;
        }
        port_ = peer_.ReadPort(30000);
        return port_ > 0;
    }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string BaseUrl() const { return Root() + "/v1"; }

    // config: {"token", "models":[{"key","type","instances":[{"id","state"?}]}], "loading_reads"}.
    void Setup(const std::string& config) { Control("setup", config); }
    // The next request to exactly path gets this raw reply.
    void Queue(const std::string& path, int32_t status, const std::string& body) {
        Control("queue", "{\"path\":\"" + path + "\",\"status\":" + std::to_string(status) + ",\"body\":\"" +
                             W_JSON_EscapeStringUtf8(body) + "\"}");
    }
    std::vector<Request> TakeLog() {
        std::vector<Request> out;
        const std::string text = Control("log", "");
        const int32_t doc = W_JSON_ParseStringUtf8(text);
        EXPECT_GT(doc, 0) << text;
        const int32_t n = doc > 0 ? W_JSON_ArrayGetLength(doc, L"") : 0;
        for (int32_t i = 0; i < n; ++i) {
            const std::string at = "[" + std::to_string(i) + "].";
            Request r;
            r.method = W_JSON_GetStringByPathUtf8(doc, at + "method");
            r.path = W_JSON_GetStringByPathUtf8(doc, at + "path");
            r.body = W_JSON_GetStringByPathUtf8(doc, at + "body");
            r.authorization = W_JSON_GetStringByPathUtf8(doc, at + "headers.authorization");
            out.push_back(r);
        }
        if (doc > 0) {
            W_JSON_FreeHandle(doc);
        }
        return out;
    }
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
    std::string Control(const std::string& what, const std::string& body) {
        std::string reply;
        std::string contentType;
        HTP_HeaderArray headers;
        HTP_Request(body.empty() ? "GET" : "POST", Root() + "/_ctl/" + what, body.empty() ? nullptr : body.data(),
                    body.size(), 0, -1, headers, reply, contentType);
        EXPECT_EQ(HTP_GetLastStatusCode(), 200) << "fake control " << what;
        return reply;
    }
    testenv::PythonPeer peer_;
    int port_ = 0;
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
        LMS_Init(fake().BaseUrl());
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

}  // namespace lmsfix

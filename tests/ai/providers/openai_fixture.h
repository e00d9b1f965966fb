// Shared pieces of the OpenAI client tests: the fake service (tests/ai/providers/peers/fake_openai.py), its
// control calls and request log, and a module reset that points every endpoint at the fake.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ai/providers/openai_client.h"
#include "config/plain_text.h"
#include "json/json.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "support/peer_process.h"
#include "support/test_env.h"

namespace aiufix {

constexpr char kKey[] = "sk-test-4f9c2a";

inline void InitJson() {
    static bool ready = false;
    if (!ready) {
        W_JSON_Init();
        ready = true;
    }
}

inline bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}
inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// JSON text as the JSON library writes it back after parsing, so that two texts compare equal exactly when they
// hold the same members with the same values (arrays in order), whatever order the writer put the members in.
inline std::string Canon(const std::string& json) {
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    if (doc <= 0) {
        return "<not JSON> " + json;
    }
    const std::string out = plain::Utf8(W_JSON_ToString(doc, 0, 0));
    W_JSON_FreeHandle(doc);
    return out;
}

// One request as the fake received it.
struct Request {
    std::string method;
    std::string path;
    std::string body;
    std::string authorization;
    std::string contentType;
    std::string headers;  // every header as a JSON object with lower-case names
    std::string parts;    // multipart requests: the parsed parts in order, as a JSON array text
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
    const std::wstring script = root + L"\\tests\\ai\\providers\\peers\\fake_openai.py";
    const DWORD n = GetFullPathNameW(script.c_str(), MAX_PATH * 2, full, nullptr);
    return UnixPath(n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : script);
}

// The fake service; one per test program, started on first use.
class FakeOpenAI {
  public:
    static FakeOpenAI& Get() {
        static FakeOpenAI fake;
        return fake;
    }
    bool Start() {
        if (port_ > 0) {
            return true;
        }
        const std::string script = "exec(compile(open('" + PeerScriptPath() + "').read(), 'fake_openai.py', 'exec'))\n";
        if (!peer_.Start(script, 30000)) {
            return false;
        }
        port_ = peer_.ReadPort(30000);
        return port_ > 0;
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    void Setup(const std::string& key = kKey) { Control("setup", "{\"key\":\"" + key + "\"}"); }
    // The next request to exactly path gets this raw reply.
    void Queue(const std::string& path, int32_t status, const std::string& body) {
        Control("queue", "{\"path\":\"" + path + "\",\"status\":" + std::to_string(status) + ",\"body\":\"" +
                             plain::Utf8(W_JSON_EscapeString(plain::Wide(body))) + "\"}");
    }
    // The next count requests to exactly path are read and then the connection is closed without an answer.
    void Drop(const std::string& path, int32_t count) {
        Control("drop", "{\"path\":\"" + path + "\",\"count\":" + std::to_string(count) + "}");
    }
    // The requests received since the last call.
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
            r.contentType = W_JSON_GetStringByPathUtf8(doc, at + "headers.content-type");
            r.headers = plain::Utf8(W_JSON_GetObjectAsString(doc, plain::Wide(at + "headers")));
            r.parts = plain::Utf8(W_JSON_GetObjectAsString(doc, plain::Wide(at + "parts")));
            out.push_back(r);
        }
        if (doc > 0) {
            W_JSON_FreeHandle(doc);
        }
        return out;
    }

  private:
    std::string Control(const std::string& what, const std::string& body) {
        std::string reply;
        std::string contentType;
        HTP_HeaderArray headers;
        HTP_Request(body.empty() ? "GET" : "POST", Url("/_ctl/" + what), body.empty() ? nullptr : body.data(),
                    body.size(), 0, -1, headers, reply, contentType);
        EXPECT_EQ(HTP_GetLastStatusCode(), 200) << "fake control " << what;
        return reply;
    }
    testenv::PythonPeer peer_;
    int port_ = 0;
};

// Module at its defaults, the test key set and every endpoint pointed at the fake.
inline void PointAtFake(FakeOpenAI& fake) {
    AIU_Initialize();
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

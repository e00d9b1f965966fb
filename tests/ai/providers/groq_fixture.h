// Shared pieces of the OpenAI-compatible chat client tests: the fake service (peers/fake_groq.py), its control
// calls and request log, and a module reset that points the client at the fake.
#pragma once

#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ai/providers/groq_client.h"
#include "ai/providers/groq_internal.h"
#include "config/plain_text.h"
#include "json/json.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "support/peer_process.h"
#include "support/test_env.h"

namespace aixfix {

constexpr char kKey[] = "gsk-test-7Qm2xV";
constexpr char kChatPath[] = "/openai/v1/chat/completions";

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

// JSON text as the JSON library writes it back after parsing: equal texts hold the same members with the same
// values, whatever their order.
inline std::string Canon(const std::string& json) {
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    if (doc <= 0) {
        return "<not JSON> " + json;
    }
    const std::string out = plain::Utf8(W_JSON_ToString(doc, 0, 0));
    W_JSON_FreeHandle(doc);
    return out;
}

// A JSON string literal whose characters are the bytes of raw (the fake sends them back as those bytes).
inline std::string ByteLiteral(const std::string& raw) {
    static const char* hex = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : raw) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

struct Request {
    std::string method;
    std::string path;
    std::string body;
    std::string authorization;
    std::string contentType;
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

// The Unix path of a peer script in tests/ai/providers/peers, as the Python peer opens it.
inline std::string PeerScriptPath(const std::string& file) {
    const char* source = std::getenv("VARNHOLT_SOURCE");
    const std::wstring root =
        source != nullptr && *source != '\0' ? plain::Wide(source) : testenv::TestBinDir() + L"\\..\\..";
    wchar_t full[MAX_PATH * 2];
    const std::wstring script = root + L"\\tests\\ai\\providers\\peers\\" + plain::Wide(file);
    const DWORD n = GetFullPathNameW(script.c_str(), MAX_PATH * 2, full, nullptr);
    return UnixPath(n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : script);
}

// A Python peer from tests/ai/providers/peers that announces its port, with the test-control calls that every
// fake of this folder answers under /_ctl/.
class PeerService {
  public:
    // Starts the peer on first use; true while it runs.
    bool StartScript(const std::string& file) {
        if (port_ > 0) {
            return true;
        }
        const std::string script =
            "exec(compile(open('" + PeerScriptPath(file) + "').read(), '" + file + "', 'exec'))\n";
        if (!peer_.Start(script, 30000)) {
            return false;
        }
        port_ = peer_.ReadPort(30000);
        return port_ > 0;
    }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

  protected:
    // A GET of /_ctl/<what> when body is empty, else a POST of body; the reply text.
    std::string Control(const std::string& what, const std::string& body) {
        std::string reply;
        std::string contentType;
        HTP_HeaderArray headers;
        HTP_Request(body.empty() ? "GET" : "POST", BaseUrl() + "/_ctl/" + what, body.empty() ? nullptr : body.data(),
                    body.size(), 0, -1, headers, reply, contentType);
        EXPECT_EQ(HTP_GetLastStatusCode(), 200) << "fake control " << what;
        return reply;
    }

  private:
    testenv::PythonPeer peer_;
    int port_ = 0;
};

// A URL on which nothing listens: a loopback port that was free a moment ago.
inline std::string DeadUrl(const std::string& path) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    int len = sizeof(a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    closesocket(s);
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + path;
}

// The fake chat service; one per test program, started on first use.
class FakeGroq : public PeerService {
  public:
    static FakeGroq& Get() {
        static FakeGroq fake;
        return fake;
    }
    bool Start() { return StartScript("fake_groq.py"); }
    std::string Url(const std::string& path = kChatPath) const { return BaseUrl() + path; }
    void Setup(const std::string& key = kKey) { Control("setup", "{\"key\":\"" + key + "\"}"); }
    // The next `times` chat requests get this reply.
    void Queue(int32_t status, const std::string& body, int32_t times = 1) {
        Control("queue", "{\"status\":" + std::to_string(status) + ",\"times\":" + std::to_string(times) +
                             ",\"body\":" + ByteLiteral(body) + "}");
    }
    // The next chat request gets a chunked 200 event stream of these raw byte chunks, pauseMs apart.
    void QueueChunks(const std::vector<std::string>& chunks, int32_t pauseMs) {
        std::string list;
        for (const std::string& c : chunks) {
            list += (list.empty() ? "" : ",") + ByteLiteral(c);
        }
        Control("queue", "{\"status\":200,\"pause_ms\":" + std::to_string(pauseMs) + ",\"chunks\":[" + list + "]}");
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
            r.contentType = W_JSON_GetStringByPathUtf8(doc, at + "headers.content-type");
            out.push_back(r);
        }
        if (doc > 0) {
            W_JSON_FreeHandle(doc);
        }
        return out;
    }
};

// Waits between attempts, recorded instead of slept.
inline std::vector<uint32_t>& Waits() {
    static std::vector<uint32_t> waits;
    return waits;
}
inline void RecordWait(uint32_t ms) {
    Waits().push_back(ms);
}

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

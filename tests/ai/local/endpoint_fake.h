// The fake OpenAI-compatible chat service of the endpoint and routing tests (tests/ai/local/peers/
// fake_endpoint.py): started once per test program, with its control calls and request log.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/plain_text.h"
#include "json/json.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "support/peer_process.h"
#include "support/test_env.h"

namespace epfake {

inline void InitJson() {
    static bool ready = false;
    if (!ready) {
        W_JSON_Init();
        ready = true;
    }
}

// One request as the fake received it.
struct Request {
    std::string method;
    std::string path;
    std::string body;
    std::string authorization;
    std::string contentType;
    std::string header;  // the value of the header asked for in TakeLog, if any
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
    const std::wstring script = root + L"\\tests\\ai\\local\\peers\\fake_endpoint.py";
    const DWORD n = GetFullPathNameW(script.c_str(), MAX_PATH * 2, full, nullptr);
    return UnixPath(n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : script);
}

class FakeEndpoint {
  public:
    static FakeEndpoint& Get() {
        static FakeEndpoint fake;
        return fake;
    }
    bool Start() {
        if (port_ > 0) {
            return true;
        }
        const std::string script =
            "exec(compile(open('" + PeerScriptPath() + "').read(), 'fake_endpoint.py', 'exec'))\n";
        if (!peer_.Start(script, 30000)) {
            return false;
        }
        port_ = peer_.ReadPort(30000);
        return port_ > 0;
    }
    int Port() const { return port_; }
    std::string Host() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string Url(const std::string& path) const { return Host() + path; }

    // Accepted key ("" accepts anything); clears the log and the queue.
    void Setup(const std::string& key = "") { Control("setup", "{\"key\":\"" + key + "\"}"); }
    void Queue(const std::string& path, int32_t status, const std::string& body, int32_t delayMs = 0) {
        Control("queue", "{\"path\":\"" + path + "\",\"status\":" + std::to_string(status) + ",\"body\":\"" +
                             plain::Utf8(W_JSON_EscapeString(plain::Wide(body))) +
                             "\",\"delay_ms\":" + std::to_string(delayMs) + "}");
    }
    std::vector<Request> TakeLog(const std::string& header = "") {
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
            if (!header.empty()) {
                r.header = W_JSON_GetStringByPathUtf8(doc, at + "headers." + header);
            }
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

// A member of a JSON text as the JSON library reads it ("" when absent or not a string).
inline std::string StringAt(const std::string& json, const std::string& path) {
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    const std::string value = doc > 0 ? W_JSON_GetStringByPathUtf8(doc, path) : std::string("<not JSON>");
    if (doc > 0) {
        W_JSON_FreeHandle(doc);
    }
    return value;
}
// The number or boolean text at path ("" when absent).
inline std::string ValueAt(const std::string& json, const std::string& path) {
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    std::string value;
    if (doc > 0) {
        value = W_JSON_GetTypeByPathUtf8(doc, path) == 0 ? ""
                                                         : plain::Utf8(W_JSON_GetValueAsString(doc, plain::Wide(path)));
        W_JSON_FreeHandle(doc);
    }
    return value;
}
inline bool Has(const std::string& json, const std::string& path) {
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    const bool has = doc > 0 && W_JSON_GetTypeByPathUtf8(doc, path) != 0;
    if (doc > 0) {
        W_JSON_FreeHandle(doc);
    }
    return has;
}

}  // namespace epfake

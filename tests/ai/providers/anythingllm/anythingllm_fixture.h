// Shared pieces of the AnythingLLM and HuggingFace client tests: a fake service started from
// tests/ai/providers/peers/<script>, its control calls and request log, and a port nothing listens on.
#pragma once

#include <gtest/gtest.h>

#include <winsock2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ai/providers/openai_fixture.h"

namespace fakepeer {

using aiufix::Canon;
using aiufix::Contains;
using aiufix::InitJson;
using aiufix::Request;

inline std::string ScriptPath(const std::string& script) {
    const char* source = std::getenv("VARNHOLT_SOURCE");
    const std::wstring root =
        source != nullptr && *source != '\0' ? plain::Wide(source) : testenv::TestBinDir() + L"\\..\\..";
    wchar_t full[MAX_PATH * 2];
    const std::wstring path = root + L"\\tests\\ai\\providers\\peers\\" + plain::Wide(script);
    const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    return aiufix::UnixPath(n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : path);
}

// One fake per script and test program, started on first use.
class Fake {
  public:
    explicit Fake(const std::string& script) : script_(script) {}
    bool Start() {
        if (port_ > 0) {
            return true;
        }
        const std::string code =
            "exec(compile(open('" + ScriptPath(script_) + "').read(), '" + script_ + "', 'exec'))\n";
        if (!peer_.Start(code, 30000)) {
            return false;
        }
        port_ = peer_.ReadPort(30000);
        return port_ > 0;
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    void Setup(const std::string& key) { Control("setup", "{\"key\":\"" + key + "\"}"); }
    // The next request to exactly path gets this raw reply.
    void Queue(const std::string& path, int32_t status, const std::string& body) {
        Control("queue", "{\"path\":\"" + path + "\",\"status\":" + std::to_string(status) + ",\"body\":\"" +
                             plain::Utf8(W_JSON_EscapeString(plain::Wide(body))) + "\"}");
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
    std::string script_;
    testenv::PythonPeer peer_;
    int port_ = 0;
};

// A loopback port that refuses connections: bound, then closed again.
inline int ClosedPort() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        int len = sizeof a;
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    closesocket(s);
    return port;
}

}  // namespace fakepeer

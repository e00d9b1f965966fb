// Proactive registration against a small loopback host: the request it sends, and its result codes for an
// accepting, a refusing and an unreachable host; the same for the registration with the host that
// LMSTUDIO_MCP_HOST names.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <string>
#include <thread>

#include "core/log.h"
#include "server/proactive.h"
#include "server_test_util.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/tools_list.h"

namespace {

std::mutex g_sinkLock;
std::wstring g_shown;
void CaptureSink(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_shown += text;
}

// Answers one HTTP request with `status` and keeps what it received.
class OneShotHost {
  public:
    explicit OneShotHost(int status) : status_(status) {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        listen(listener_, 1);
        int len = sizeof(addr);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~OneShotHost() {
        closesocket(listener_);
        if (thread_.joinable())
            thread_.join();
        WSACleanup();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/register"; }
    // The whole request, once the host has answered.
    std::string Received() {
        if (thread_.joinable())
            thread_.join();
        return received_;
    }

  private:
    void Serve() {
        SOCKET c = accept(listener_, nullptr, nullptr);
        if (c == INVALID_SOCKET)
            return;
        DWORD waitMs = 5000;
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&waitMs), sizeof(waitMs));
        char buf[65536];
        for (;;) {
            const size_t head = received_.find("\r\n\r\n");
            if (head != std::string::npos) {
                const size_t at = received_.find("Content-Length: ");
                const size_t length = at == std::string::npos ? 0 : std::stoul(received_.substr(at + 16));
                if (received_.size() >= head + 4 + length)
                    break;
            }
            const int n = recv(c, buf, sizeof(buf), 0);
            if (n <= 0)
                break;
            received_.append(buf, static_cast<size_t>(n));
        }
        const std::string answer =
            "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Length: 2\r\n" + "Connection: close\r\n\r\n{}";
        send(c, answer.data(), static_cast<int>(answer.size()), 0);
        shutdown(c, SD_SEND);
        closesocket(c);
    }

    int status_;
    int port_ = 0;
    SOCKET listener_ = INVALID_SOCKET;
    std::thread thread_;
    std::string received_;
};

class Proactive : public ::testing::Test {
  protected:
    void SetUp() override {
        servertest::EnsureJson();
        MCP_Log_Init();
        MCP_Log_SetWindowSink(&CaptureSink);
        Shown();
    }
    void TearDown() override {
        MCP_Log_SetWindowSink(nullptr);
        MCP_Log_Init();
    }
    std::wstring Shown() {
        for (int i = 0; i < 8; ++i)
            MCP_Log_FlushToWindow();
        std::lock_guard<std::mutex> lock(g_sinkLock);
        std::wstring out;
        out.swap(g_shown);
        return out;
    }
};

TEST_F(Proactive, EmptyAddressSendsNothing) {
    EXPECT_EQ(ProactiveRegister("  "), kProactiveNoAddress);
    EXPECT_EQ(Shown().find(L"Attempting"), std::wstring::npos);
}

TEST_F(Proactive, AcceptedRegistrationCarriesTheCurrentToolList) {
    MCP_ToolsListCache_MarkDirty();
    OneShotHost host(200);
    EXPECT_EQ(ProactiveRegister(host.Url()), kProactiveOk);
    const std::string request = host.Received();
    EXPECT_EQ(request.rfind("POST /register HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nContent-Type: application/json; charset=utf-8\r\n"), std::string::npos) << request;
    const std::string body = servertest::BodyOf(request);
    EXPECT_EQ(servertest::ValueText(body, L"jsonrpc"), "\"2.0\"");
    EXPECT_EQ(servertest::ValueText(body, L"method"), "\"setToolsProvider\"");
    EXPECT_EQ(servertest::ValueText(body, L"id"), "1");
    // The dirty cache was rebuilt once for the current mode and is what a following tools/list uses.
    std::string cached;
    ASSERT_TRUE(MCP_ToolsListCache_TryGet(MCP_IsShortRegistrationMode(), cached));
    EXPECT_EQ(servertest::ValueText(body, L"params.tools"), servertest::ValueText("{\"t\":" + cached + "}", L"t"));
    const std::wstring log = Shown();
    const std::string url = host.Url();
    EXPECT_NE(log.find(L"[INFO]  Attempting proactive registration with: " + std::wstring(url.begin(), url.end())),
              std::wstring::npos);
    EXPECT_NE(log.find(L"[INFO]  ProactiveRegister: Success."), std::wstring::npos) << log;
}

TEST_F(Proactive, RefusingAndUnreachableHostsGiveTheirCodes) {
    {
        OneShotHost host(404);
        EXPECT_EQ(ProactiveRegister(host.Url()), kProactiveRejected);
        EXPECT_NE(Shown().find(L"[WARN]  ProactiveRegister: Host Rejected ( 404)."), std::wstring::npos);
    }
    // Nothing listens on port 1; the previous request's status must not be taken for this one's.
    EXPECT_EQ(ProactiveRegister("http://127.0.0.1:1/none"), kProactiveNetworkError);
    EXPECT_NE(Shown().find(L"[ERROR] ProactiveRegister: Network Error. "), std::wstring::npos);
}

// Sets LMSTUDIO_MCP_HOST for one test and removes it afterwards.
class LMStudioHostRegistration : public Proactive {
  protected:
    void TearDown() override {
        SetEnvironmentVariableW(kLMStudioHostVariable, nullptr);
        Proactive::TearDown();
    }
    static void SetHost(const std::string& url) {
        SetEnvironmentVariableW(kLMStudioHostVariable, std::wstring(url.begin(), url.end()).c_str());
    }
};

TEST_F(LMStudioHostRegistration, WithoutTheVariableNothingIsSentAndThatCountsAsDone) {
    SetEnvironmentVariableW(kLMStudioHostVariable, nullptr);
    EXPECT_EQ(INT_RegisterWithLMStudioHost(), 1);
    SetHost("   ");
    EXPECT_EQ(INT_RegisterWithLMStudioHost(), 1);
    EXPECT_EQ(Shown().find(L"LM Studio host detected"), std::wstring::npos);
}

TEST_F(LMStudioHostRegistration, AcceptedRegistrationSendsTheCurrentToolListAndCachesIt) {
    MCP_ToolsListCache_MarkDirty();
    OneShotHost host(200);
    SetHost(host.Url());
    EXPECT_EQ(INT_RegisterWithLMStudioHost(), 1);
    const std::string request = host.Received();
    EXPECT_EQ(request.rfind("POST /register HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nContent-Type: application/json\r\n"), std::string::npos) << request;
    const std::string body = servertest::BodyOf(request);
    EXPECT_EQ(servertest::ValueText(body, L"method"), "\"setToolsProvider\"");
    EXPECT_EQ(servertest::ValueText(body, L"jsonrpc"), "");
    EXPECT_EQ(servertest::ValueText(body, L"id"), "");
    std::string cached;
    ASSERT_TRUE(MCP_ToolsListCache_TryGet(MCP_IsShortRegistrationMode(), cached));
    EXPECT_EQ(servertest::ValueText(body, L"params.tools"), servertest::ValueText("{\"t\":" + cached + "}", L"t"));
    size_t names = 0;
    for (size_t at = cached.find("\"name\""); at != std::string::npos; at = cached.find("\"name\"", at + 1))
        ++names;
    ASSERT_GT(names, 0u);
    const std::wstring log = Shown();
    EXPECT_NE(log.find(L"[INFO]  LM Studio host detected. Proactively registering as a Tools Provider"),
              std::wstring::npos)
        << log;
    EXPECT_NE(log.find(L"[INFO]  Tools-List: Registering  " + std::to_wstring(names) + L" tools with LM Studio..."),
              std::wstring::npos)
        << log;
    EXPECT_NE(log.find(L"[INFO]  Successfully registered tools with LM Studio."), std::wstring::npos) << log;
}

TEST_F(LMStudioHostRegistration, RefusingAndUnreachableHostsFail) {
    {
        OneShotHost host(503);
        SetHost(host.Url());
        EXPECT_EQ(INT_RegisterWithLMStudioHost(), 0);
        EXPECT_NE(Shown().find(L"[ERROR] Failed to register with LM Studio. Host returned status:  503"),
                  std::wstring::npos);
    }
    SetHost("http://127.0.0.1:1/none");
    EXPECT_EQ(INT_RegisterWithLMStudioHost(), 0);
    EXPECT_NE(Shown().find(L"[ERROR] Failed to register with LM Studio. HTP_HTTPRequest failed. "), std::wstring::npos);
}

}  // namespace

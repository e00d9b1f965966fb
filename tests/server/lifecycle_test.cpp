// The whole server road in one process: core resources, init with a scratch configuration, the listener thread
// with its main window and loopback listener, a JSON-RPC exchange, stop and finalisation.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "config/config_file.h"
#include "server/lifecycle.h"
#include "server/listener.h"
#include "server/log.h"
#include "server_test_util.h"
#include "support/test_env.h"

namespace {

std::wstring g_programFolder;
std::wstring ScratchProgramFolder() {
    return g_programFolder;
}

int FreeLoopbackPort() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    int len = sizeof(addr);
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    closesocket(s);
    WSACleanup();
    return ntohs(addr.sin_port);
}

// One POST over a fresh connection to the running listener; the whole response.
std::string PostToServer(int port, const std::string& body) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(port));
    std::string got;
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        const std::string request = servertest::Post("/mcp", body);
        send(s, request.data(), static_cast<int>(request.size()), 0);
        DWORD waitMs = 5000;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&waitMs), sizeof(waitMs));
        char buf[8192];
        for (int n = recv(s, buf, sizeof(buf), 0); n > 0; n = recv(s, buf, sizeof(buf), 0)) {
            got.append(buf, static_cast<size_t>(n));
        }
    }
    closesocket(s);
    WSACleanup();
    return got;
}

bool WaitFor(bool (*condition)(), int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        Sleep(20);
    }
    return condition();
}

class ServerRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testenv::MakeScratchDir(L"server_road");
        g_programFolder = dir_ + L"\\";
        UTL_SetProgramFolderSource(&ScratchProgramFolder);
    }
    void TearDown() override {
        MCP_Finalize();
        UTL_SetProgramFolderSource(nullptr);
        testenv::RemoveTree(dir_);
        MCP_ServerStopFlag.store(0);
        MCP_ShutdownRequestFlag.store(0);
    }
    void InitWith(const std::string& config) {
        ASSERT_TRUE(testenv::WriteBytes(dir_ + L"\\mcp_config.json", config));
        ASSERT_EQ(MCP_InitCoreResources(), 1);
        ASSERT_EQ(MCP_Init(dir_ + L"\\mcp_config.json"), 1);
        ASSERT_EQ(MCP_IsInitialized(), 1);
    }
    std::wstring dir_;
};

TEST_F(ServerRoad, StartServeStopFinalize) {
    const int port = FreeLoopbackPort();
    InitWith("{\"port\":" + std::to_string(port) + ",\"local_only\":1}");
    EXPECT_EQ(MCP_Init(dir_ + L"\\mcp_config.json"), 1) << "a second init changes nothing";
    const HANDLE thread = MCP_ServerStart(nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(MCP_ServerStart(nullptr), thread) << "already running: the same handle";
    ASSERT_TRUE(WaitFor([] { return MCP_GetListenerState() == 1; }, 10000)) << int(MCP_GetListenerState());
    EXPECT_EQ(MCP_IsServerRunning(), 1);
    EXPECT_NE(MCP_GetLogWindowHandle(), nullptr);
    EXPECT_NE(MCP_GetMcpListenerHandle(), 0u);

    const std::string got = PostToServer(port, R"({"jsonrpc":"2.0","method":"ping","id":"road"})");
    EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got;
    EXPECT_EQ(servertest::BodyOf(got), R"({"jsonrpc":"2.0","result":{},"id":"road"})");

    MCP_ServerStop();
    EXPECT_EQ(MCP_IsServerRunning(), 0);
    EXPECT_EQ(MCP_Get_Shutdown_Request(), 1);
    EXPECT_EQ(MCP_GetLogWindowHandle(), nullptr);
    EXPECT_EQ(MCP_GetMcpListenerHandle(), 0u);
    MCP_Finalize();
    EXPECT_EQ(MCP_IsInitialized(), 0);
}

TEST_F(ServerRoad, NonLocalConfigurationOpensNoListener) {
    InitWith("{\"port\":" + std::to_string(FreeLoopbackPort()) + ",\"local_only\":0}");
    const HANDLE thread = MCP_ServerStart(nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0) << "the listener thread ends by itself";
    EXPECT_EQ(MCP_GetListenerState(), 255);
    EXPECT_EQ(MCP_GetMcpListenerHandle(), 0u);
    EXPECT_EQ(MCP_IsServerRunning(), 0);
}

}  // namespace

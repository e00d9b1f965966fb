// The whole server road in one process: core resources, init with a scratch configuration, the listener thread
// with its main window and loopback listener, a JSON-RPC exchange, stop and finalisation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ai/iq/iq_bridge.h"
#include "ai/local/endpoint_profile.h"
#include "config/config_file.h"
#include "config/config_loader.h"
#include "config/endpoint_settings.h"
#include "server/lifecycle.h"
#include "server/listener.h"
#include "core/log.h"
#include "server_test_util.h"
#include "shell/main_window.h"
#include "support/test_env.h"
#include "timers/timer_ops.h"
#include "tools/registry/tool_confirm.h"

namespace {

// Runs the real server inside the test process and talks to it over loopback sockets. A ServerRoad
// test writes a configuration and initialises through InitWith, starts the listener thread, polls
// its state with WaitFor and then connects with PostToServer or Accepts. Server state is
// process-wide, so the fixture finalises and clears the stop flags after each test. The program
// folder, held here, must be set before initialisation, and anything a test hooks into the server
// must be put back. The last test starts no server and only changes settings.
std::wstring g_programFolder;
// The folder source is installed as a plain function pointer, which cannot carry the fixture's
// path, so the path is passed through the global.
std::wstring ScratchProgramFolder() {
    return g_programFolder;
}

// The address is zeroed, so bind gets port 0 and the system picks a free port. The socket is
// closed before returning because the server must open that port itself; the number is free at
// that moment but not reserved.
int FreeLoopbackPort() {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    int len = sizeof(addr);
    // bind does not write the chosen port back into the address, so it has to be asked for.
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
    // Stays empty when the connection fails, which then shows up in the caller's comparison of the
    // response.
    std::string got;
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
        const std::string request = servertest::Post("/mcp", body);
        send(s, request.data(), static_cast<int>(request.size()), 0);
        // Winsock takes this limit in milliseconds. If the server stays silent for five seconds,
        // recv fails and the loop ends with whatever has arrived.
        DWORD waitMs = 5000;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&waitMs), sizeof(waitMs));
        char buf[8192];
        // A response may come in several pieces. The end is the server closing the connection,
        // which recv reports as 0; no length is read from the headers.
        for (int n = recv(s, buf, sizeof(buf), 0); n > 0; n = recv(s, buf, sizeof(buf), 0)) {
            got.append(buf, static_cast<size_t>(n));
        }
    }
    closesocket(s);
    WSACleanup();
    return got;
}

// Tells only that a socket is listening on the port: the connection is made and closed without
// sending anything, so it does not show that requests are served.
bool Accepts(int port) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<u_short>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    closesocket(s);
    WSACleanup();
    return ok;
}

// The chat API member of a configuration.
std::string ApiSettings(int enabled, const std::string& address, int port, int openAi = 1, int anthropic = 0) {
    // Begins with a comma because it follows other members, and closes only its own two objects;
    // the caller adds the last brace. McpOnly(5000) thus gives
    // {"port":5000,"local_only":1,"EndpointSettings":{...}}.
    return ",\"EndpointSettings\":{\"BuiltinApiServer\":{\"Enabled\":" + std::to_string(enabled) +
           ",\"BindAddress\":\"" + address + "\",\"BindPort\":" + std::to_string(port) +
           ",\"OpenAIEnabled\":" + std::to_string(openAi) + ",\"AnthropicEnabled\":" + std::to_string(anthropic) + "}}";
}

// A configuration with the MCP port and no chat API (so tests never compete for the API's default port).
std::string McpOnly(int port, int localOnly = 1) {
    return "{\"port\":" + std::to_string(port) + ",\"local_only\":" + std::to_string(localOnly) +
           ApiSettings(0, "127.0.0.1", 8091) + "}";
}

// Takes a plain function pointer, so only lambdas without captures fit, which is why the
// conditions read globals or server functions.
bool WaitFor(bool (*condition)(), int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        Sleep(20);
    }
    // One last look after the deadline, for a condition that came true during the final sleep.
    return condition();
}

class ServerRoad : public ::testing::Test {
  protected:
    // The folder source has to be in place before a test initialises the server, so that start-up
    // works in the scratch folder.
    void SetUp() override {
        dir_ = testenv::MakeScratchDir(L"server_road");
        g_programFolder = dir_ + L"\\";
        UTL_SetProgramFolderSource(&ScratchProgramFolder);
    }
    // Finalises first, so the server is done with the scratch folder before it is deleted. Some
    // tests have already finalised by then, so a second call must do no harm. A stop leaves the
    // shutdown request set; without clearing the flags, the next test's server would start with
    // it.
    void TearDown() override {
        MCP_Finalize();
        UTL_SetProgramFolderSource(nullptr);
        testenv::RemoveTree(dir_);
        MCP_ServerStopFlag.store(0);
        MCP_ShutdownRequestFlag.store(0);
    }
    // Core resources come before MCP_Init, and the configuration file before both. A failed ASSERT
    // leaves only this helper, not the test that called it.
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
    InitWith(McpOnly(port));
    EXPECT_EQ(MCP_Init(dir_ + L"\\mcp_config.json"), 1) << "a second init changes nothing";
    const HANDLE thread = MCP_ServerStart(nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(MCP_ServerStart(nullptr), thread) << "already running: the same handle";
    // State 1 is reached only once the window exists as well, so the window handle can be checked
    // right after it.
    ASSERT_TRUE(WaitFor([] { return MCP_GetListenerState() == 1; }, 10000)) << int(MCP_GetListenerState());
    EXPECT_EQ(MCP_IsServerRunning(), 1);
    EXPECT_NE(MCP_GetLogWindowHandle(), nullptr);
    EXPECT_NE(MCP_GetMcpListenerHandle(), 0u);

    const std::string got = PostToServer(port, R"({"jsonrpc":"2.0","method":"ping","id":"road"})");
    // rfind with position 0 can only match at the very start, so this checks the status line as a
    // prefix.
    EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got;
    EXPECT_EQ(servertest::BodyOf(got), R"({"jsonrpc":"2.0","result":{},"id":"road"})");

    // The checks below follow without any waiting, so the stop must return only after the listener
    // and its window are gone.
    MCP_ServerStop();
    EXPECT_EQ(MCP_IsServerRunning(), 0);
    EXPECT_EQ(MCP_Get_Shutdown_Request(), 1);
    EXPECT_EQ(MCP_GetLogWindowHandle(), nullptr);
    EXPECT_EQ(MCP_GetMcpListenerHandle(), 0u);
    MCP_Finalize();
    EXPECT_EQ(MCP_IsInitialized(), 0);
}

// Wine's desktop, started early as the program does, comes up only when the test lets it through.
HANDLE g_desktopGate = nullptr;
// Stands in for the real desktop start and blocks it until the test opens the gate.
void DesktopStartsWhenLetThrough() {
    WaitForSingleObject(g_desktopGate, INFINITE);
}
// Holds the desktop start back for as long as a test wants. As a local object it also opens the
// gate when an ASSERT leaves the test early, and it is gone before TearDown finalises the server.
struct GatedDesktop {
    GatedDesktop() {
        // A manual-reset event, closed at first. Once set it stays open, so the destructor may set
        // it again after the test already has.
        g_desktopGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        INT_SetDesktopStartFn(&DesktopStartsWhenLetThrough);
        INT_StartDesktopEarly();
    }
    // The order matters: the gate opens first so that the blocked start can finish, then the start
    // is ended, and the event is closed last because the start function waits on it.
    ~GatedDesktop() {
        LetThrough();
        INT_EndDesktopStart();
        INT_SetDesktopStartFn(nullptr);
        CloseHandle(g_desktopGate);
    }
    void LetThrough() { SetEvent(g_desktopGate); }
};

// Clients are served while Wine's desktop still starts (it takes most of a start-up under Wine): the listener thread
// answers them before its window exists, then goes on to make the window once the desktop is up.
TEST_F(ServerRoad, ClientsAreServedWhileTheDesktopStarts) {
    GatedDesktop desktop;
    const int port = FreeLoopbackPort();
    InitWith(McpOnly(port));
    ASSERT_NE(MCP_ServerStart(nullptr), nullptr);
    // Waits for the listener handle and not for state 1, which cannot come while the desktop is
    // held back.
    ASSERT_TRUE(WaitFor([] { return MCP_GetMcpListenerHandle() != 0; }, 10000));
    for (int i = 0; i < 2; ++i) {  // the second one comes after the first was taken
        const std::string got = PostToServer(port, R"({"jsonrpc":"2.0","method":"ping","id":"early"})");
        EXPECT_EQ(servertest::BodyOf(got), R"({"jsonrpc":"2.0","result":{},"id":"early"})") << i << ": " << got;
    }
    EXPECT_EQ(MCP_GetLogWindowHandle(), nullptr) << "no window before the desktop is up";

    desktop.LetThrough();
    EXPECT_TRUE(WaitFor([] { return MCP_GetListenerState() == 1; }, 10000)) << int(MCP_GetListenerState());
    EXPECT_NE(MCP_GetLogWindowHandle(), nullptr);
    const std::string got = PostToServer(port, R"({"jsonrpc":"2.0","method":"ping","id":"later"})");
    EXPECT_EQ(servertest::BodyOf(got), R"({"jsonrpc":"2.0","result":{},"id":"later"})") << got;
    MCP_ServerStop();
}

// The user at the listener's box: says Yes and notes whether the server's window was shown when asked.
std::atomic<int> g_boxesAsked{0};
std::atomic<int> g_boxesAskedOverTheShownWindow{0};
// Has the signature of the security prompt and answers Yes at once, so no real box appears. The
// counters are atomic because the prompt runs on a server thread while the test reads them.
int YesOverTheShownWindow(const std::wstring&, int32_t) {
    ++g_boxesAsked;
    const HWND main = MCP_GetLogWindowHandle();
    if (main != nullptr && IsWindowVisible(main)) {
        ++g_boxesAskedOverTheShownWindow;
    }
    return IDYES;
}
// The confirmation as the program asks it, noting that the question came.
std::atomic<bool> g_toolAsked{false};
// Sets the flag before passing the question on, since the call below returns only when there is an
// answer, and the test has to know earlier that the question is pending.
int32_t NoteAndAsk(const std::string& tool, const std::string& question, int32_t timeoutMs) {
    g_toolAsked = true;
    return INT_AskToolConfirmationDefault(tool, question, timeoutMs);
}

// Questions that come while the desktop starts wait for the listener's window and are asked in its box once the
// window is shown, their time limits counted from then. A box shown before on the asking thread would end up under
// that window, raised as it is shown, and the user's click on the box would go to the window.
TEST_F(ServerRoad, QuestionsThatComeWhileTheDesktopStartsAreAskedOverTheShownWindow) {
    GatedDesktop desktop;
    g_boxesAsked = 0;
    g_boxesAskedOverTheShownWindow = 0;
    g_toolAsked = false;
    MCP_SetSecurityPrompt(&YesOverTheShownWindow);
    const ToolConfirmationFn saved = MCP_SetToolConfirmationHandler(&NoteAndAsk);
    const int port = FreeLoopbackPort();
    // With its feature flag at 2, the store tool goes through the confirmation handler before it
    // runs, which is the question this test waits for.
    InitWith("{\"port\":" + std::to_string(port) + ",\"local_only\":1" + ApiSettings(0, "127.0.0.1", 8091) +
             ",\"featureFlags\":{\"MemoryTools::Store\":2}}");
    ASSERT_NE(MCP_ServerStart(nullptr), nullptr);
    ASSERT_TRUE(WaitFor([] { return MCP_GetMcpListenerHandle() != 0; }, 10000));

    std::string stored;
    // Needs a thread of its own because the post blocks until the question is answered. The result
    // is written by reference and may be read only after the join.
    std::thread toolCall([&stored, port] {
        stored = PostToServer(port, R"({"jsonrpc":"2.0","id":"ask","method":"tools/call","params":)"
                                    R"({"name":"MemoryTools::Store","arguments":{"key":"early","value":"kept"}}})");
    });
    std::string status;
    // Starts at a value other than the expected 0, so a call that never stored its result cannot
    // pass.
    int32_t statusResult = -2;
    std::thread question([&status, &statusResult] { statusResult = MCP_QueryStatus(status, 300); });
    EXPECT_TRUE(WaitFor([] { return g_toolAsked.load(); }, 10000));
    // The status question allows 300 ms. Had its time run from arrival, it would have expired
    // during these 500 ms and the 0 expected below would not come. The pause also stays well under
    // the five-second receive limit of the waiting post.
    Sleep(500);  // past the question's time limit, had it started counting
    EXPECT_EQ(g_boxesAsked.load(), 0) << "nothing is asked before the window is shown";

    desktop.LetThrough();
    toolCall.join();
    question.join();
    const std::string body = servertest::BodyOf(stored);
    EXPECT_EQ(servertest::ValueText(body, L"result.isError"), "") << stored;
    EXPECT_NE(servertest::ValueText(body, L"result.content[0].text").find("early"), std::string::npos) << stored;
    EXPECT_EQ(statusResult, 0) << status;
    // One box for the tool confirmation and one for the status query; both must also have found
    // the window visible.
    EXPECT_EQ(g_boxesAsked.load(), 2);
    EXPECT_EQ(g_boxesAskedOverTheShownWindow.load(), 2);
    MCP_ServerStop();
    MCP_SetToolConfirmationHandler(saved);
    MCP_SetSecurityPrompt(nullptr);
}

// Start-up resets the endpoint profile first and then hands it the configured LM Studio server.
TEST_F(ServerRoad, EndpointProfileKeepsTheConfiguredLMStudioServer) {
    // Gives the profile a value that differs from its default, so that reading 720000 later proves
    // the reset took place. The host and port survive because they are applied after it.
    EndpointProfile_SetTimeoutMs(5000);
    const std::string config =
        "{\"port\":" + std::to_string(FreeLoopbackPort()) +
        ",\"EndpointSettings\":{\"BuiltinApiServer\":{\"Enabled\":0},\"LMStudio\":{\"Host\":\"10.1.2.3\","
        "\"Port\":4321}}}";
    InitWith(config);
    EXPECT_EQ(EndpointProfile_GetBaseUrl(), "http://10.1.2.3:4321/v1");
    EXPECT_EQ(EndpointProfile_GetProvider(), "lm_studio");
    EXPECT_EQ(EndpointProfile_GetTimeoutMs(), 720000) << "the profile was reset";
}

// A global IQ stop reaches the timer store once the server is initialised.
TEST_F(ServerRoad, InitLinksTheTimerStoreToTheIQStop) {
    // Clears the link first, so whatever is found after initialisation was put there by it.
    MCP_IQ_SetTimerPause(nullptr);
    InitWith(McpOnly(FreeLoopbackPort()));
    // The setter returns the previous function, which is how the link is read; the same call also
    // removes it again.
    const IQTimerPauseFn linked = MCP_IQ_SetTimerPause(nullptr);
    EXPECT_EQ(linked, &TT_PauseAllTimersForGlobalStop);
}

// With local_only at 0 the start still returns a thread handle. The refusal happens on that
// thread, which ends with state 255 and no listener.
TEST_F(ServerRoad, NonLocalConfigurationOpensNoListener) {
    InitWith(McpOnly(FreeLoopbackPort(), 0));
    const HANDLE thread = MCP_ServerStart(nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0) << "the listener thread ends by itself";
    EXPECT_EQ(MCP_GetListenerState(), 255);
    EXPECT_EQ(MCP_GetMcpListenerHandle(), 0u);
    EXPECT_EQ(MCP_IsServerRunning(), 0);
}

TEST_F(ServerRoad, ChatApiListenerOpensBesideTheMcpListener) {
    const int port = FreeLoopbackPort();
    const int apiPort = FreeLoopbackPort();
    // The first port was released before the second was asked for, so the system could have handed
    // out the same one twice.
    ASSERT_NE(port, apiPort);
    InitWith("{\"port\":" + std::to_string(port) + ",\"local_only\":1" + ApiSettings(1, "localhost", apiPort) + "}");
    ASSERT_NE(MCP_ServerStart(nullptr), nullptr);
    ASSERT_TRUE(WaitFor([] { return MCP_GetListenerState() == 1; }, 10000)) << int(MCP_GetListenerState());
    EXPECT_NE(MCP_GetApiListenerHandle(), 0u);
    EXPECT_TRUE(Accepts(apiPort));
    EXPECT_TRUE(Accepts(port));
    // One stop has to close both listeners, which the handle and the refused connection below
    // confirm for the chat API.
    MCP_ServerStop();
    EXPECT_EQ(MCP_GetApiListenerHandle(), 0u);
    EXPECT_FALSE(Accepts(apiPort));
}

// Enabled, but with both the OpenAI and the Anthropic family off, the chat API has nothing to
// serve. That is no failure: the MCP listener opens as usual, unlike in the next test.
TEST_F(ServerRoad, ChatApiWithoutFamiliesIsSkipped) {
    const int port = FreeLoopbackPort();
    InitWith("{\"port\":" + std::to_string(port) + ",\"local_only\":1" +
             ApiSettings(1, "127.0.0.1", FreeLoopbackPort(), 0, 0) + "}");
    ASSERT_NE(MCP_ServerStart(nullptr), nullptr);
    ASSERT_TRUE(WaitFor([] { return MCP_GetListenerState() == 1; }, 10000)) << int(MCP_GetListenerState());
    EXPECT_EQ(MCP_GetApiListenerHandle(), 0u);
    EXPECT_TRUE(Accepts(port));
}

TEST_F(ServerRoad, ChatApiThatCannotListenSafelyEndsTheMcpListener) {
    // A socket that holds a port, so that the chat API cannot open it.
    WSADATA wsa;
    // Winsock counts start-ups per process, so the start and cleanup pairs inside the port helpers
    // do not shut down the holder socket.
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET holder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 again lets the system choose, but this socket stays open until the loop is over so
    // that the port remains taken.
    bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    listen(holder, 1);
    int len = sizeof(addr);
    getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len);
    const int busyPort = ntohs(addr.sin_port);

    struct Case {
        const char* label;
        std::string address;
        int apiPort;  // 0: the MCP port
    };
    const Case cases[] = {
        {"on the MCP port", "127.0.0.1", 0},
        {"on every address", "0.0.0.0", FreeLoopbackPort()},
        {"on a LAN address", "192.168.1.10", FreeLoopbackPort()},
        {"on a port in use", "127.0.0.1", busyPort},
    };
    // Each case starts a fresh server with its own MCP port. A configured chat API that cannot
    // open as asked takes the MCP listener down with it: the thread ends and neither handle
    // remains.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int port = FreeLoopbackPort();
        InitWith("{\"port\":" + std::to_string(port) + ",\"local_only\":1" +
                 ApiSettings(1, c.address, c.apiPort == 0 ? port : c.apiPort) + "}");
        const HANDLE thread = MCP_ServerStart(nullptr);
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0) << "the listener thread ends by itself";
        EXPECT_EQ(MCP_GetListenerState(), 255);
        EXPECT_EQ(MCP_GetMcpListenerHandle(), 0u);
        EXPECT_EQ(MCP_GetApiListenerHandle(), 0u);
        EXPECT_FALSE(Accepts(port));
        // The next case initialises again in the same process, and TearDown finalises only once at
        // the end.
        MCP_Finalize();
    }
    closesocket(holder);
    WSACleanup();
}

// Needs no fixture, because the check works on the settings and the two globals alone. All three
// are saved here and put back at the end.
TEST(ApiBindConflict, OnlyOverlappingAddressesOnTheMcpPortConflict) {
    const EndpointSettingsState saved = MCP_Endpoint_GetSettings();
    const int32_t savedPort = MCP_ServerPort.load();
    const int32_t savedLocal = MCP_LocalOnly.load();
    struct Case {
        int32_t enabled;
        const char* address;
        int32_t apiPort;
        int32_t localOnly;
        int32_t conflict;
    };
    const Case cases[] = {
        {0, "127.0.0.1", 5555, 1, 0}, {1, "127.0.0.1", 5556, 1, 0}, {1, "127.0.0.1", 5555, 1, 1},
        {1, "localhost", 5555, 1, 1}, {1, "0.0.0.0", 5555, 1, 1},   {1, "127.0.0.2", 5555, 1, 0},
        {1, "127.0.0.2", 5555, 0, 1},
    };
    MCP_ServerPort.store(5555);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.address << " " << c.apiPort << " local " << c.localOnly);
        // Starts from the saved settings so that only the three API fields differ between cases.
        EndpointSettingsState s = saved;
        s.builtinApi.enabled = c.enabled;
        s.builtinApi.bindAddress = c.address;
        s.builtinApi.bindPort = c.apiPort;
        MCP_Endpoint_SetSettings(s);
        MCP_LocalOnly.store(c.localOnly);
        // An EXPECT and not an ASSERT, so a failing case still reaches the lines that restore the
        // settings.
        EXPECT_EQ(INT_ApiBindConflict(), c.conflict);
    }
    MCP_Endpoint_SetSettings(saved);
    MCP_ServerPort.store(savedPort);
    MCP_LocalOnly.store(savedLocal);
}

}  // namespace

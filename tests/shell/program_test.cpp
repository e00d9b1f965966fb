// Varnholt.exe from the outside: it starts with a configuration named on its
// command line, listens on the configured loopback port, and shuts down cleanly
// through its main window's shutdown question; a listener that cannot start is
// explained in a box and ends the program.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ai/local/lms_fixture.h"
#include "support/test_env.h"

namespace {

uint16_t FreeLoopbackPort() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    int length = sizeof(addr);
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length);
    closesocket(s);
    return ntohs(addr.sin_port);
}

// A listening socket on 127.0.0.1 at `port`, standing for another program that
// holds the port.
SOCKET ListenOn(uint16_t port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(s, 5) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

SOCKET ConnectTo(uint16_t port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

struct WindowSearch {
    DWORD pid;
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t title[256] = {};
    GetWindowTextW(hwnd, title, 256);
    if (pid == search->pid && std::wstring(title) == search->title && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of the process with that title, waited for up to
// timeoutMs.
HWND FindProcessWindow(DWORD pid, const wchar_t* title, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    do {
        WindowSearch search{pid, title, nullptr};
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) {
            return search.found;
        }
        Sleep(50);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

// Answers the process's "Confirm Shutdown" box with `button` (IDYES or IDNO).
bool AnswerShutdownQuestion(DWORD pid, int button) {
    HWND box = FindProcessWindow(pid, L"Confirm Shutdown", 10000);
    if (box == nullptr) {
        return false;
    }
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    return true;
}

class VarnholtProgram : public testing::Test {
  protected:
    void SetUp() override {
        WSADATA data{};
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        exe_ = testenv::TestBinDir() + L"\\..\\Varnholt.exe";
        if (!std::filesystem::exists(exe_)) {
            GTEST_SKIP() << "Varnholt.exe is not built";
        }
        dir_ = testenv::MakeScratchDir(L"program");
        port_ = FreeLoopbackPort();
        // The built-in chat API stays off: its fixed port may be taken by another
        // program on this computer.
        const std::string config = "{\"port\": " + std::to_string(port_) +
                                   ", \"local_only\": true, \"log_level\": 2, \"gui\": {\"show_clock\": "
                                   "1}, "
                                   "\"EndpointSettings\": {\"BuiltinApiServer\": {\"Enabled\": false}}}";
        ASSERT_TRUE(testenv::WriteBytes(dir_ + L"\\mcp_config.json", config));
    }

    void TearDown() override {
        if (process_ != nullptr) {
            if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process_, 9);
                WaitForSingleObject(process_, 5000);
            }
            CloseHandle(process_);
        }
        if (!dir_.empty()) {
            testenv::RemoveTree(dir_);
        }
        WSACleanup();
    }

    bool Start() { return StartCopy(exe_, dir_, process_, pid_); }

    // Starts `exe` with the configuration in `folder`.
    static bool StartCopy(const std::wstring& exe, const std::wstring& folder, HANDLE& process, DWORD& pid) {
        std::wstring command = L"\"" + exe + L"\" /CONFIG:\"" + folder + L"\\mcp_config.json\"";
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                            &pi)) {
            return false;
        }
        CloseHandle(pi.hThread);
        process = pi.hProcess;
        pid = pi.dwProcessId;
        return true;
    }

    // Runs the program with the configuration and `options` to its end; the exit code, or -1 when it did not
    // start or end within `timeoutMs`.
    int32_t RunToEnd(const std::wstring& options, DWORD timeoutMs) {
        std::wstring command = L"\"" + exe_ + L"\" /CONFIG:\"" + dir_ + L"\\mcp_config.json\" " + options;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(exe_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir_.c_str(), &si,
                            &pi)) {
            return -1;
        }
        CloseHandle(pi.hThread);
        DWORD code = static_cast<DWORD>(-1);
        if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) {
            GetExitCodeProcess(pi.hProcess, &code);
        } else {
            TerminateProcess(pi.hProcess, 9);
        }
        CloseHandle(pi.hProcess);
        return static_cast<int32_t>(code);
    }

    bool WaitForListener(DWORD timeoutMs) { return WaitForPort(port_, process_, timeoutMs); }

    static bool WaitForPort(uint16_t port, HANDLE process, DWORD timeoutMs) {
        const DWORD start = GetTickCount();
        do {
            SOCKET s = ConnectTo(port);
            if (s != INVALID_SOCKET) {
                closesocket(s);
                return true;
            }
            Sleep(100);
        } while (GetTickCount() - start < timeoutMs && WaitForSingleObject(process, 0) == WAIT_TIMEOUT);
        return false;
    }

    std::wstring exe_;
    std::wstring dir_;
    uint16_t port_ = 0;
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
};

TEST_F(VarnholtProgram, ListensAndShutsDownThroughTheShutdownQuestion) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForListener(30000)) << "no listener on port " << port_;
    HWND main = FindProcessWindow(pid_, L"Kestrane MCP Server v9.1.53", 10000);
    ASSERT_NE(main, nullptr);

    // "No" leaves everything running.
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(AnswerShutdownQuestion(pid_, IDNO));
    Sleep(500);
    EXPECT_EQ(WaitForSingleObject(process_, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(IsWindow(main));

    // "Yes": the listener closes, the window goes and the process ends with exit
    // code 0.
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(AnswerShutdownQuestion(pid_, IDYES));
    ASSERT_EQ(WaitForSingleObject(process_, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 99;
    GetExitCodeProcess(process_, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ConnectTo(port_), INVALID_SOCKET);
}

TEST_F(VarnholtProgram, ShutdownButtonAsksTheSameQuestion) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForListener(30000));
    HWND main = FindProcessWindow(pid_, L"Kestrane MCP Server v9.1.53", 10000);
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), 0);
    ASSERT_TRUE(AnswerShutdownQuestion(pid_, IDYES));
    ASSERT_EQ(WaitForSingleObject(process_, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 99;
    GetExitCodeProcess(process_, &code);
    EXPECT_EQ(code, 0u);
}

TEST_F(VarnholtProgram, SecondInstanceEndsTheFirstWithExitCodeOne) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForListener(30000));
    // A copy of the program in another folder, under the same file name, with a
    // configuration of its own.
    const std::wstring second = testenv::MakeScratchDir(L"program_second");
    ASSERT_TRUE(CopyFileW(exe_.c_str(), (second + L"\\Varnholt.exe").c_str(), FALSE));
    const uint16_t secondPort = FreeLoopbackPort();
    ASSERT_TRUE(testenv::WriteBytes(second + L"\\mcp_config.json", "{\"port\": " + std::to_string(secondPort) +
                                                                       ", \"local_only\": true, \"EndpointSettings\": "
                                                                       "{\"BuiltinApiServer\": "
                                                                       "{\"Enabled\": false}}}"));
    HANDLE newer = nullptr;
    DWORD newerPid = 0;
    ASSERT_TRUE(StartCopy(second + L"\\Varnholt.exe", second, newer, newerPid));
    EXPECT_EQ(WaitForSingleObject(process_, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 99;
    GetExitCodeProcess(process_, &code);
    EXPECT_EQ(code, 1u) << "the older instance is terminated with exit code 1";
    EXPECT_TRUE(WaitForPort(secondPort, newer, 30000)) << "the newer instance listens";
    EXPECT_EQ(ConnectTo(port_), INVALID_SOCKET);

    HWND main = FindProcessWindow(newerPid, L"Kestrane MCP Server v9.1.53", 10000);
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(AnswerShutdownQuestion(newerPid, IDYES));
    EXPECT_EQ(WaitForSingleObject(newer, 20000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(newer);
    testenv::RemoveTree(second);
}

TEST_F(VarnholtProgram, ListenerThatCannotStartIsExplainedAndEndsTheProgram) {
    const uint16_t taken = FreeLoopbackPort();
    SOCKET other = ListenOn(taken);
    ASSERT_NE(other, INVALID_SOCKET);
    const std::string mcp = std::to_string(port_);
    const std::string api = std::to_string(FreeLoopbackPort());
    const std::string held = std::to_string(taken);
    struct Case {
        std::string name;
        std::string config;
        std::vector<std::string> inBox;
    };
    const std::string apiOff = "\"EndpointSettings\": {\"BuiltinApiServer\": {\"Enabled\": false}}";
    const auto apiOn = [](const std::string& address, const std::string& port) {
        return "\"EndpointSettings\": {\"BuiltinApiServer\": {\"Enabled\": true, "
               "\"OpenAIEnabled\": true, "
               "\"BindAddress\": \"" +
               address + "\", \"BindPort\": " + port + "}}";
    };
    const Case cases[] = {
        {"MCP port taken",
         "{\"port\": " + held + ", \"local_only\": true, " + apiOff + "}",
         {"127.0.0.1:" + held, "in use by another program"}},
        {"local_only off", "{\"port\": " + mcp + ", \"local_only\": false, " + apiOff + "}", {"\"local_only\" is off"}},
        {"chat API on the MCP port",
         "{\"port\": " + mcp + ", \"local_only\": true, " + apiOn("127.0.0.1", mcp) + "}",
         {"port " + mcp + ", the port of the MCP listener"}},
        {"chat API not on loopback",
         "{\"port\": " + mcp + ", \"local_only\": true, " + apiOn("0.0.0.0", api) + "}",
         {"0.0.0.0:" + api, "not a loopback address"}},
        {"chat API port taken",
         "{\"port\": " + mcp + ", \"local_only\": true, " + apiOn("127.0.0.1", held) + "}",
         {"chat API cannot listen on 127.0.0.1:" + held, "in use by another program"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testenv::WriteBytes(dir_ + L"\\mcp_config.json", c.config));
        HANDLE process = nullptr;
        DWORD pid = 0;
        ASSERT_TRUE(StartCopy(exe_, dir_, process, pid));
        HWND box = FindProcessWindow(pid, L"Kestrane MCP Server", 30000);
        ASSERT_NE(box, nullptr) << "no box explains the failure";
        wchar_t text[1024] = {};
        GetWindowTextW(GetDlgItem(box, 0xFFFF), text, 1024);
        const std::wstring shown = text;
        for (const std::string& part : c.inBox) {
            EXPECT_NE(shown.find(std::wstring(part.begin(), part.end())), std::wstring::npos) << part;
        }
        EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the box waits for the user";
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        EXPECT_EQ(WaitForSingleObject(process, 10000), static_cast<DWORD>(WAIT_OBJECT_0)) << "the program ends";
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        EXPECT_EQ(code, 4u);
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process, 9);
        }
        CloseHandle(process);
    }
    closesocket(other);
}

// The console IQ mode leaves a running server alone, opens no listener and ends with the run's outcome: no model
// answers here, so the prompt fails (1), and an output file that cannot be written gives 3.
TEST_F(VarnholtProgram, ConsoleIqRequestEndsWithTheRunsOutcomeAndLeavesTheServerRunning) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForListener(30000));
    const std::wstring out = dir_ + L"\\iq.json";
    EXPECT_EQ(RunToEnd(L"/IQCLI /PROMPT:\"Say hello\" /OUTPUT:\"" + out + L"\"", 120000), 1);
    const std::string written = testenv::ReadBytes(out);
    EXPECT_NE(written.find("failed"), std::string::npos) << written;
    EXPECT_EQ(RunToEnd(L"/IQCLI /PROMPT:hello /OUTPUT:\"" + dir_ + L"\\missing\\iq.json\"", 120000), 3);
    EXPECT_EQ(WaitForSingleObject(process_, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the server was ended";
    EXPECT_TRUE(WaitForListener(5000));
}

// The program against the LM Studio fake of the client tests: one loaded model "qwen" that answers "Echo: " and
// the prompt.
class VarnholtWithModel : public VarnholtProgram {
  protected:
    void SetUp() override {
        VarnholtProgram::SetUp();
        if (IsSkipped()) {
            return;
        }
        testenv::InitJson();
        ASSERT_TRUE(Model().Start()) << "fake LM Studio did not start";
        Model().Setup(lmsfix::kOneModel);
        const std::string base = Model().BaseUrl();
        const std::string port = base.substr(base.rfind(':') + 1);
        const std::string config = "{\"port\": " + std::to_string(port_) +
                                   ", \"local_only\": true, \"log_level\": 2, \"EndpointSettings\": {\"LMStudio\": "
                                   "{\"Enabled\": true, \"Host\": \"127.0.0.1\", \"Port\": " +
                                   port + "}, \"BuiltinApiServer\": {\"Enabled\": false}}}";
        ASSERT_TRUE(testenv::WriteBytes(dir_ + L"\\mcp_config.json", config));
    }
    static lmsfix::FakeLmStudio& Model() { return lmsfix::FakeLmStudio::Get(); }
};

TEST_F(VarnholtWithModel, ConsoleIqRequestRunsAgainstTheModel) {
    const std::wstring out = dir_ + L"\\iq.json";
    EXPECT_EQ(RunToEnd(L"/IQCLI /PROMPT:\"hello model\" /OUTPUT:\"" + out + L"\"", 120000), 0);
    const std::string written = testenv::ReadBytes(out);
    EXPECT_NE(written.find("Echo: hello model"), std::string::npos) << written;
}

TEST_F(VarnholtWithModel, IqSelfTestPassesWithTheModelAndFailsWhenItFails) {
    // The strategies want their final answer between delimiters.
    Model().Queue("/v1/chat/completions", 200, lmsfix::ChatAnswer("[BEG]\r\nA precise task.\r\n[END]"), 60);
    EXPECT_EQ(RunToEnd(L"/IQASYNCDIAG", 180000), 0);
    Model().Setup(R"({"models":[]})");  // a server with no model at all
    EXPECT_EQ(RunToEnd(L"/IQASYNCDIAG", 180000), 1);
}

// The chat's IQ self-test: the settings round trip through the Settings Hub, then a pipeline and a fan-out run whose
// tasks the slow answers keep running long enough to be seen.
TEST_F(VarnholtWithModel, ChatIqSelfTestPassesWithTheModel) {
    Model().QueueWith("/v1/chat/completions", 200, lmsfix::ChatAnswer("[BEG]\r\nA precise task.\r\n[END]"),
                      "\"times\":60,\"delay_ms\":900");
    EXPECT_EQ(RunToEnd(L"/LMCIQDIAG", 180000), 0);
    EXPECT_FALSE(Model().Take("POST", "/v1/chat/completions").empty()) << "the runs reached the model";
}

}  // namespace

// Standard-input mode through a separate host process driven by pipes: requests written in one burst are answered
// one line each, in order, and the host ends cleanly when its input ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "support/test_env.h"

namespace {

// What one host run left behind. The exit code begins as STILL_ACTIVE, so a host that could not be
// started, or that is still running after the wait, is not taken for a clean exit with 0.
struct HostRun {
    std::string output;
    DWORD exitCode = STILL_ACTIVE;
};

// Starts the host with `input` on its standard input (then closed) and collects its standard output.
HostRun RunHost(const std::wstring& configPath, const std::string& input) {
    HostRun run;
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    if (!CreatePipe(&inRead, &inWrite, &sa, 0) || !CreatePipe(&outRead, &outWrite, &sa, 0))
        return run;
    // The host must not inherit the test's own pipe ends. With a copy of inWrite in its hands, its
    // input would never end, because a pipe reports its end once every write handle is closed.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // Both paths are quoted in case they hold blanks. The text lives in a changeable string
    // because CreateProcessW may write into the command line it is given.
    std::wstring commandLine = L"\"" + testenv::HelperExe(L"server_stdio_host") + L"\" \"" + configPath + L"\"";
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &si, &pi);
    // The host has its own copies by now. If outWrite stayed open here, the read loop below would
    // wait forever after the host had ended.
    CloseHandle(inRead);
    CloseHandle(outWrite);
    if (started) {
        DWORD written = 0;
        // All input is written before any output is read, so input and answers have to be small
        // enough for the pipe buffers.
        WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
        // This close is the end of input that tells the host to finish.
        CloseHandle(inWrite);
        char buf[4096];
        DWORD got = 0;
        while (ReadFile(outRead, buf, sizeof(buf), &got, nullptr) && got > 0)
            run.output.append(buf, got);
        WaitForSingleObject(pi.hProcess, 30000);
        GetExitCodeProcess(pi.hProcess, &run.exitCode);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    } else {
        CloseHandle(inWrite);
    }
    CloseHandle(outRead);
    return run;
}

TEST(StdioHost, RequestsInOneWriteAreAnsweredLineByLineInOrder) {
    const std::wstring dir = testenv::MakeScratchDir(L"stdio_host");
    const std::wstring config = dir + L"\\mcp_config.json";
    ASSERT_TRUE(
        testenv::WriteBytes(config, "{\"local_only\":1,\"EndpointSettings\":{\"BuiltinApiServer\":{\"Enabled\":0}}}"));

    // The three requests end in LF, in CR LF and in nothing, and arrive in a single write.
    const HostRun run = RunHost(config,
                                "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n"
                                "{\"jsonrpc\":\"2.0\",\"id\":\"two\",\"method\":\"ping\"}\r\n"
                                "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"no/such\"}");
    EXPECT_EQ(run.exitCode, 0u);
    const size_t first = run.output.find("\"id\":1");
    const size_t second = run.output.find("\"id\":\"two\"");
    // The unknown method is found by its error code, -32601, which JSON-RPC defines as "method not
    // found".
    const size_t third = run.output.find("\"code\":-32601");
    ASSERT_NE(first, std::string::npos) << run.output;
    ASSERT_NE(second, std::string::npos) << run.output;
    ASSERT_NE(third, std::string::npos) << run.output;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // One answer line per request, none of them a parse error from requests run together.
    EXPECT_EQ(run.output.find("-32700"), std::string::npos) << run.output;
    size_t lines = 0;
    for (size_t at = run.output.find('\n'); at != std::string::npos; at = run.output.find('\n', at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << run.output;
    testenv::RemoveTree(dir);
}

}  // namespace

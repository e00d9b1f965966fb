// A write-back killed at an arbitrary moment leaves the old file or the new file, whole, never a mix or nothing.
// The parent starts this same test program as a child that rewrites one file in a loop, kills it at random
// moments with TerminateProcess, and checks what is on disk.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <random>

#include "tests/tools/registry/io_fixture.h"
#include "tools/registry/tool_io_output.h"

namespace {

constexpr wchar_t kTargetVar[] = L"VARNHOLT_TOOLIO_TARGET";
constexpr wchar_t kWroteVar[] = L"VARNHOLT_TOOLIO_WROTE";  // names the event the child sets after its first write
constexpr int kKills = 12;
constexpr auto kChildRunCap = std::chrono::seconds(30);  // a forgotten child ends by itself

// Two contents of different lengths; "A" lines are LF in the text and written as CRLF.
std::wstring TextA() {
    std::wstring t;
    for (int i = 0; i < 40000; ++i) {
        t += L"line A " + std::to_wstring(i) + L"\n";
    }
    return t;
}

std::wstring TextB() {
    std::wstring t;
    for (int i = 0; i < 25000; ++i) {
        t += L"B-line \u00e9 " + std::to_wstring(i) + L"\n";
    }
    return t;
}

const char kPack[] = "file_enc_mode=utf8|file_line_ending=CRLF";

std::string Encoded(const std::wstring& text) {
    std::string bytes;
    std::string code;
    std::wstring message;
    INT_IO_ApplyFileEncoding(text, kPack, bytes, code, message);
    return bytes;
}

bool WriteOnce(const std::wstring& target, const std::wstring& text) {
    std::string pack;
    std::wstring outcome;
    std::string code;
    std::wstring message;
    return MCP_IO_WriteResult(3, target, 1, text, kPack, "", 0, -1, pack, outcome, code, message);
}

// Child side: only runs when started by the parent below.
TEST(ToolIoInterruptChild, DISABLED_RewriteLoop) {
    wchar_t target[1024] = {};
    if (GetEnvironmentVariableW(kTargetVar, target, 1024) == 0) {
        GTEST_SKIP() << "started without a target";
    }
    iofix::InitJson();
    const std::wstring a = TextA();
    const std::wstring b = TextB();
    wchar_t wrote[256] = {};
    GetEnvironmentVariableW(kWroteVar, wrote, 256);
    const HANDLE firstWrite = OpenEventW(EVENT_MODIFY_STATE, FALSE, wrote);
    const auto until = std::chrono::steady_clock::now() + kChildRunCap;
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        ASSERT_TRUE(WriteOnce(target, (i % 2) == 0 ? b : a));
        if (i == 0 && firstWrite != nullptr) {
            SetEvent(firstWrite);
        }
    }
}

TEST(ToolIoInterrupt, KilledWriterLeavesAWholeFile) {
    iofix::InitJson();
    iofix::Scratch dir(L"interrupt");
    const std::wstring target = dir.Path(L"victim.txt");
    const std::string a = Encoded(TextA());
    const std::string b = Encoded(TextB());
    ASSERT_NE(a, b);
    ASSERT_TRUE(WriteOnce(target, TextA()));

    wchar_t self[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    SetEnvironmentVariableW(kTargetVar, target.c_str());
    const std::wstring wroteName = L"VarnholtToolIoWrote" + std::to_wstring(GetCurrentProcessId());
    SetEnvironmentVariableW(kWroteVar, wroteName.c_str());
    const HANDLE firstWrite = CreateEventW(nullptr, TRUE, FALSE, wroteName.c_str());
    ASSERT_NE(firstWrite, nullptr);
    std::mt19937 rng(7);
    int sawA = 0;
    int sawB = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        std::wstring cmd = L"\"" + std::wstring(self) +
                           L"\" --gtest_also_run_disabled_tests --gtest_filter=ToolIoInterruptChild.* --gtest_brief=1";
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        si.dwFlags = STARTF_USESTDHANDLES;
        PROCESS_INFORMATION pi{};
        // Once it has written (however long a loaded machine takes to start it), stop it wherever it is.
        ResetEvent(firstWrite);
        ASSERT_TRUE(
            CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
        ASSERT_EQ(WaitForSingleObject(firstWrite, 60000), WAIT_OBJECT_0)
            << "kill " << kill << ": the child never wrote";
        Sleep(rng() % 300);
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        const std::string now = testenv::ReadBytes(target);
        ASSERT_TRUE(now == a || now == b) << "kill " << kill << ": " << now.size() << " bytes, neither whole";
        (now == a ? sawA : sawB)++;
    }
    SetEnvironmentVariableW(kTargetVar, nullptr);
    SetEnvironmentVariableW(kWroteVar, nullptr);
    CloseHandle(firstWrite);
    EXPECT_GT(sawB, 0) << "no kill found the children's first text";  // the file started as A
    RecordProperty("whole_a", sawA);
    RecordProperty("whole_b", sawB);
}

}  // namespace

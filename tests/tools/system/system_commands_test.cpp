// Command, batch and PowerShell execution through real child processes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "support/test_env.h"
#include "tests/tools/system/system_fixture.h"
#include "tools/system/system_commands.h"

using sysfix::Contains;
using sysfix::Doc;
using sysfix::Quote;

namespace {

std::string Utf8(const std::wstring& w) {
    return systext::Utf8(w);
}

std::string ChildExe() {
    return Utf8(testenv::HelperExe(L"system_child"));
}

// The text between "Standard Output:\r\n" and "\r\nStandard Error:\r\n".
std::string StdoutOf(const std::string& summary) {
    const size_t a = summary.find("Standard Output:\r\n");
    const size_t b = summary.rfind("\r\nStandard Error:\r\n");
    if (a == std::string::npos || b == std::string::npos || b < a + 18) {
        return std::string();
    }
    return summary.substr(a + 18, b - a - 18);
}

std::string StderrOf(const std::string& summary) {
    const size_t b = summary.rfind("\r\nStandard Error:\r\n");
    return b == std::string::npos ? std::string() : summary.substr(b + 19);
}

bool ProcessGone(DWORD pid, DWORD waitMs) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (h == nullptr) {
        return true;
    }
    const bool ended = WaitForSingleObject(h, waitMs) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

// Files of `folder` with the given extension.
int CountFiles(const std::wstring& folder, const std::wstring& extension) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        n += entry.path().extension().wstring() == extension ? 1 : 0;
    }
    return n;
}

class ScriptFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = testenv::MakeScratchDir(L"sysscripts");
        INT_SetScriptFolder(Utf8(dir_) + "\\");
    }
    void TearDown() override {
        INT_SetScriptFolder("");
        testenv::RemoveTree(dir_);
    }
    std::wstring dir_;
};

}  // namespace

TEST(ExecuteCommand, SummaryOfAOneLineCommand) {
    Doc result(sysfix::Call("ExecuteCommand", "{\"command\":\"echo hello\"}"));
    EXPECT_EQ(result.Status(), "");  // the content form carries no status
    const std::string text = result.Text();
    EXPECT_EQ(text.rfind("Command Execution Summary:\r\nCommand: echo hello\r\nProcess ID:  ", 0), 0u) << text;
    EXPECT_TRUE(Contains(text, "\r\nExit Code:  0\r\n")) << text;
    const std::string tail = "\r\nStandard Output:\r\nhello\r\n\r\nStandard Error:\r\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

TEST(ExecuteCommand, ExitCodesErrorsAndRefusals) {
    struct Case {
        const char* args;
        const char* inText;     // expected part of the content text ("" when an error payload is expected)
        const char* errorCode;  // expected error payload code, or ""
    };
    const Case cases[] = {
        {"{\"command\":\"echo oops 1>&2 & exit /b 3\"}", "\r\nExit Code:  3\r\n", ""},
        {"{\"command\":\"echo oops 1>&2\"}", "Standard Error:\r\noops", ""},
        // Without the shell a built-in is no program: creation fails with file-not-found.
        {"{\"command\":\"dir\",\"use_shell\":0}", "Error: Start fail, code:  2", ""},
        // "priority" selects a priority class only: creation flags such as DEBUG_PROCESS (1) are not passed on.
        {"{\"command\":\"echo ran\",\"priority\":1,\"timeout_ms\":5000}", "Exit Code:  0\r\nStandard Output:\r\nran",
         ""},
        {"{\"command\":\"echo ran\",\"priority\":64}", "Exit Code:  0\r\nStandard Output:\r\nran", ""},
        {"{\"command\":\"\"}", "", "MISSING_PARAMETER"},
        {"{}", "", "MISSING_PARAMETER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Doc result(sysfix::Call("ExecuteCommand", c.args));
        ASSERT_GT(result.get(), 0);
        EXPECT_EQ(result.Code(), c.errorCode);
        EXPECT_TRUE(Contains(result.Text(), c.inText)) << result.Text();
    }
    EXPECT_EQ(INT_ExecuteCommand("", 1000, "", kDefaultPriorityClass, 1, 1), L"Error: Empty cmd.");
}

// Output outside ASCII once came back as '?': it was widened from the OEM code page whatever the child wrote.
TEST(ExecuteCommand, NonAsciiOutputSurvives) {
    const std::string text = "Grüße 日本語";
    for (const char* mode : {"utf8", "wide"}) {
        SCOPED_TRACE(mode);
        const std::string command = "\"" + ChildExe() + "\" " + mode + " \"" + text + "\"";
        Doc result(sysfix::Call("ExecuteCommand", "{\"command\":" + Quote(command) + ",\"use_shell\":false}"));
        EXPECT_EQ(StdoutOf(result.Text()), text) << result.Text();
        EXPECT_FALSE(result.IsError());
    }
}

// A command that never started once read as a successful answer with a bare error number.
TEST(ExecuteCommand, StartFailureIsAnErrorInWords) {
    Doc result(sysfix::Call("ExecuteCommand", "{\"command\":\"dir\",\"use_shell\":0}"));
    const std::string text = result.Text();
    EXPECT_TRUE(result.IsError()) << text;
    const std::string prefix = "Error: Start fail, code:  2 - ";
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_GT(text.size(), prefix.size() + 5) << text;  // the system's words for file-not-found follow

    Doc ran(sysfix::Call("ExecuteCommand", "{\"command\":\"exit /b 3\"}"));
    EXPECT_TRUE(Contains(ran.Text(), "\r\nExit Code:  3\r\n")) << ran.Text();
    EXPECT_FALSE(ran.IsError());  // a command's own failure is its outcome, not the tool's
}

// The flags were once read as numbers, so "true" and "yes" switched the shell off.
TEST(ExecuteCommand, FlagsReadAsTheSchemaAnnouncesThem) {
    struct Case {
        const char* flags;
        const char* inText;
        const char* errorCode;
    };
    const char* const kStartFail = "Error: Start fail, code:  2";  // dir without the shell is no program
    const Case cases[] = {
        {"\"use_shell\":\"true\"", "Exit Code:  0", ""},
        {"\"use_shell\":\"YES\"", "Exit Code:  0", ""},
        {"\"use_shell\":true", "Exit Code:  0", ""},
        {"\"use_shell\":\"1\"", "Exit Code:  0", ""},
        {"\"use_shell\":\"no\"", kStartFail, ""},
        {"\"use_shell\":\"false\"", kStartFail, ""},
        {"\"use_shell\":false", kStartFail, ""},
        {"\"hide_window\":\"yes\",\"use_shell\":\"yes\"", "Exit Code:  0", ""},
        {"\"use_shell\":\"maybe\"", "'use_shell' must be true/false, 1/0 or yes/no.", "INVALID_PARAMETER"},
        {"\"hide_window\":2", "'hide_window' must be true/false, 1/0 or yes/no.", "INVALID_PARAMETER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Doc result(sysfix::Call("ExecuteCommand", std::string("{\"command\":\"dir /b\",") + c.flags + "}"));
        ASSERT_GT(result.get(), 0);
        EXPECT_EQ(result.Code(), c.errorCode);
        const std::string text = c.errorCode[0] != '\0' ? result.Str(L"error_message") : result.Text();
        EXPECT_TRUE(Contains(text, c.inText)) << text;
    }
}

TEST(ExecuteCommand, CommandLengthLimit) {
    const std::string exact = "echo " + std::string(kMaxCommandBytes - 5, 'x');
    ASSERT_EQ(exact.size(), kMaxCommandBytes);
    const std::string ran = Utf8(INT_ExecuteCommand(exact, 20000, "", kDefaultPriorityClass, 1, 1));
    EXPECT_TRUE(Contains(ran, "\r\nExit Code:  0\r\n")) << ran.substr(0, 200);
    EXPECT_TRUE(Contains(ran, std::string(kMaxCommandBytes - 5, 'x') + "\r\n"));

    const std::string tooLong = exact + "x";
    const std::string refused = Utf8(INT_ExecuteCommand(tooLong, 20000, "", kDefaultPriorityClass, 1, 1));
    EXPECT_EQ(refused.rfind("Error: Start fail, code:  111", 0), 0u) << refused;
}

TEST(ExecuteCommand, TimeoutEndsTheChildAndWhatItStarted) {
    const std::string command = "\"" + ChildExe() + "\" sleep 20000 spawn";
    const DWORD start = GetTickCount();
    // The child starts a second process before it prints: under load, starting two processes takes more than 1 s.
    Doc result(sysfix::Call("ExecuteCommand", "{\"command\":" + Quote(command) + ",\"timeout_ms\":3000}"));
    const DWORD elapsed = GetTickCount() - start;
    const std::string text = result.Text();
    EXPECT_LT(elapsed, 8000u) << text;
    // The time-out was once told only by the exit code 4294967295, as a success.
    EXPECT_TRUE(result.IsError()) << text;
    EXPECT_TRUE(Contains(text,
                         "\r\nExit Code:  4294967295\r\nTimeout: the command did not finish within 3000 ms; "
                         "it was ended. The output below is what it wrote until then.\r\nStandard Output:\r\n"))
        << text;
    EXPECT_TRUE(Contains(StdoutOf(text), "started")) << text;  // output from before the time-out is kept

    const size_t at = text.find("grandchild ");
    ASSERT_NE(at, std::string::npos) << text;
    const DWORD grandchild = static_cast<DWORD>(std::stoul(text.substr(at + 11)));
    EXPECT_TRUE(ProcessGone(grandchild, 3000)) << "the process started by the command still runs";
    const size_t pidAt = text.find("Process ID: ");
    ASSERT_NE(pidAt, std::string::npos);
    EXPECT_TRUE(ProcessGone(static_cast<DWORD>(std::stoul(text.substr(pidAt + 12))), 3000));
}

TEST(ExecuteCommand, NoTimeoutWaitsForTheChild) {
    const std::string command = "\"" + ChildExe() + "\" sleep 1500";
    const DWORD start = GetTickCount();
    const std::string text = Utf8(INT_ExecuteCommand(command, 0, "", kDefaultPriorityClass, 1, 0));
    EXPECT_GE(GetTickCount() - start, 1400u);
    EXPECT_TRUE(Contains(text, "\r\nExit Code:  0\r\n")) << text;
}

TEST(ExecuteCommand, LargeOutputOnBothStreamsIsCollectedWhole) {
    // Far more than a pipe holds, on both streams at once: a collector that drained only one stream, or stopped
    // reading, would hang or lose bytes.
    const size_t outBytes = 3u << 20, errBytes = 1u << 20;
    const std::string command =
        "\"" + ChildExe() + "\" print " + std::to_string(outBytes) + " " + std::to_string(errBytes);
    const std::string text = Utf8(INT_ExecuteCommand(command, 60000, "", kDefaultPriorityClass, 1, 0));
    const std::string out = StdoutOf(text), err = StderrOf(text);
    EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), 'o')), outBytes);
    EXPECT_EQ(static_cast<size_t>(std::count(err.begin(), err.end(), 'e')), errBytes);
    EXPECT_TRUE(Contains(text, "\r\nExit Code:  0\r\n"));
}

TEST(ExecuteCommand, InitialInputReachesTheChildWhichThenSeesEndOfFile) {
    const std::string command = "\"" + ChildExe() + "\" cat";
    Doc result(sysfix::Call("ExecuteCommand", "{\"command\":" + Quote(command) +
                                                  ",\"use_shell\":false,\"initial_input\":\"line one\\r\\nline "
                                                  "two\",\"timeout_ms\":20000}"));
    const std::string text = result.Text();
    EXPECT_EQ(StdoutOf(text), "line one\r\nline two") << text;
    EXPECT_TRUE(Contains(text, "\r\nExit Code:  0\r\n")) << text;

    // An input far larger than the pipe holds, to a child that never reads it, does not hold the call.
    const std::string sleeper = "\"" + ChildExe() + "\" sleep 200";
    const DWORD start = GetTickCount();
    const std::string ignored =
        Utf8(INT_ExecuteCommand(sleeper, 20000, std::string(4u << 20, 'i'), kDefaultPriorityClass, 1, 0));
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_TRUE(Contains(ignored, "\r\nExit Code:  0\r\n")) << ignored.substr(0, 300);
}

TEST_F(ScriptFolder, RunBatchFileRunsARealBatchFile) {
    const std::wstring bat = dir_ + L"\\greet.bat";
    ASSERT_TRUE(testenv::WriteBytes(bat, "@echo off\r\necho arg=%~1 second=%2\r\necho warn 1>&2\r\nexit /b 4\r\n"));
    const std::string path = Utf8(bat);
    Doc result(sysfix::Call("RunBatchFile", "{\"batch_path\":" + Quote(path) +
                                                ",\"arguments\":\"\\\"hello world\\\" two\",\"timeout_ms\":20000}"));
    const std::string text = result.Text();
    EXPECT_TRUE(Contains(StdoutOf(text), "arg=hello world second=two")) << text;
    EXPECT_TRUE(Contains(StderrOf(text), "warn")) << text;
    EXPECT_TRUE(Contains(text, "\r\nExit Code:  4\r\n")) << text;

    struct Refusal {
        std::string args;
        const char* code;
    };
    const Refusal refusals[] = {
        // Command separators or variable references in the arguments would run more than the batch file.
        {"{\"batch_path\":" + Quote(path) + ",\"arguments\":\"x & echo injected\"}", "INVALID_PARAMETER"},
        {"{\"batch_path\":" + Quote(path) + ",\"arguments\":\"x | more\"}", "INVALID_PARAMETER"},
        {"{\"batch_path\":" + Quote(path) + ",\"arguments\":\"%PATH%\"}", "INVALID_PARAMETER"},
        {"{\"batch_path\":" + Quote(path) + ",\"arguments\":\"\\\"unbalanced\"}", "INVALID_PARAMETER"},
        {"{\"batch_path\":" + Quote(Utf8(dir_) + "\\missing.bat") + "}", "FILE_NOT_FOUND"},
        {"{\"batch_path\":" + Quote(Utf8(dir_) + "\\greet.exe") + "}", "INVALID_PARAMETER"},
        {"{}", "MISSING_PARAMETER"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.args);
        Doc refused(sysfix::Call("RunBatchFile", r.args));
        EXPECT_EQ(refused.Code(), r.code);
    }
}

TEST_F(ScriptFolder, RunBatchFileRunsScriptTextAndLeavesNoFile) {
    Doc result(sysfix::Call("RunBatchFile", "{\"script_content\":\"@echo off\\necho from script\\nexit /b 2\"}"));
    const std::string text = result.Text();
    EXPECT_TRUE(Contains(StdoutOf(text), "from script")) << text;
    EXPECT_TRUE(Contains(text, "\r\nExit Code:  2\r\n")) << text;
    EXPECT_TRUE(Contains(text, "Command: cmd.exe /c \"" + Utf8(dir_) + "\\~")) << text;
    EXPECT_EQ(CountFiles(dir_, L".bat"), 0);
}

TEST_F(ScriptFolder, UnwritableFolderRunsNothing) {
    INT_SetScriptFolder(Utf8(dir_) + "\\no\\such\\folder\\");
    EXPECT_EQ(INT_RunBatchScript("echo x", 5000), L"Error: Failed to write temporary Batch script to disk.");
    EXPECT_EQ(INT_RunPowerShellScript("Write-Output x", 5000),
              L"Error: Failed to write temporary PowerShell script to disk.");
}

// RunPowerShell through the test's powershell.exe, found first on the search path as the real one would be.
class PowerShellTool : public ScriptFolder {
  protected:
    void SetUp() override {
        ScriptFolder::SetUp();
        wchar_t buffer[32767];
        const DWORD n = GetEnvironmentVariableW(L"PATH", buffer, 32767);
        oldPath_.assign(buffer, n);
        SetEnvironmentVariableW(L"PATH", (testenv::TestBinDir() + L"\\helpers;" + oldPath_).c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"PATH", oldPath_.c_str());
        ScriptFolder::TearDown();
    }
    std::wstring oldPath_;
};

TEST_F(PowerShellTool, RunsTheScriptAndReportsItsOutcome) {
    Doc result(sysfix::Call("RunPowerShell",
                            "{\"script_content\":\"Write-Output hi there\\nWrite-Error went wrong\\nexit 5\"}"));
    const std::string text = result.Text();
    EXPECT_TRUE(Contains(text, "Command: powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -File \"" +
                                   Utf8(dir_) + "\\~"))
        << text;
    EXPECT_EQ(StdoutOf(text), "hi there\r\n") << text;
    EXPECT_EQ(StderrOf(text), "went wrong\r\n") << text;
    EXPECT_TRUE(Contains(text, "\r\nExit Code:  5\r\n")) << text;
    EXPECT_EQ(CountFiles(dir_, L".ps1"), 0);
}

TEST_F(PowerShellTool, ScriptAliasesAndMissingScript) {
    Doc viaText(sysfix::Call("RunPowerShell", "{\"text\":\"Write-Output by alias\"}"));
    EXPECT_EQ(StdoutOf(viaText.Text()), "by alias\r\n") << viaText.Text();

    Doc blank(sysfix::Call("RunPowerShell", "{\"script_content\":\"   \"}"));
    EXPECT_EQ(blank.Status(), "FAILED");
    EXPECT_EQ(blank.Text(),
              "Missing PowerShell script. Provide one of: script_content, code, script, command, text, or input.");
}

TEST_F(PowerShellTool, TimeoutFallsBackToTheNextSpelling) {
    // timeout_ms 0 does not count; "timeout" then gives the limit.
    const DWORD start = GetTickCount();
    Doc result(sysfix::Call("RunPowerShell",
                            "{\"code\":\"Write-Output begin\\nStart-Sleep -Seconds 30\","
                            "\"timeout_ms\":0,\"timeout\":1500}"));
    EXPECT_LT(GetTickCount() - start, 10000u);
    const std::string text = result.Text();
    EXPECT_TRUE(Contains(text, "\r\nExit Code:  4294967295\r\nTimeout: ")) << text;
    EXPECT_TRUE(result.IsError());
    EXPECT_TRUE(Contains(StdoutOf(text), "begin")) << text;
    EXPECT_EQ(CountFiles(dir_, L".ps1"), 0);
}

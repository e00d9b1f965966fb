#include "shell/kill_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_env.h"

namespace {

// Starts `exe` (a copy of the sleeper); returns its process handle.
HANDLE StartSleeper(const std::wstring& exe) {
    std::wstring command = L"\"" + exe + L"\" 30000";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi)) {
        return nullptr;
    }
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

DWORD ExitCodeOf(HANDLE process) {
    WaitForSingleObject(process, 5000);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
}

class KillServerTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = testenv::MakeScratchDir(L"killserver");
        other_ = testenv::MakeScratchDir(L"killserver_other");
        const std::wstring sleeper = testenv::HelperExe(L"shell_sleeper");
        ASSERT_TRUE(CopyFileW(sleeper.c_str(), (dir_ + L"\\VhOldInstance.exe").c_str(), FALSE));
        // The same file name in another folder, in another letter case.
        ASSERT_TRUE(CopyFileW(sleeper.c_str(), (other_ + L"\\vholdinstance.EXE").c_str(), FALSE));
        // A copy under another file name is never touched.
        ASSERT_TRUE(CopyFileW(sleeper.c_str(), (dir_ + L"\\VhOldInstance 01.exe").c_str(), FALSE));
    }
    void TearDown() override {
        for (HANDLE p : started_) {
            TerminateProcess(p, 0);
            WaitForSingleObject(p, 5000);
            CloseHandle(p);
        }
        testenv::RemoveTree(dir_);
        testenv::RemoveTree(other_);
    }
    HANDLE Start(const std::wstring& exe) {
        HANDLE p = StartSleeper(exe);
        EXPECT_NE(p, nullptr) << "could not start";
        if (p != nullptr) {
            started_.push_back(p);
        }
        return p;
    }

    std::wstring dir_;
    std::wstring other_;
    std::vector<HANDLE> started_;
};

TEST_F(KillServerTest, EndsOtherInstancesOfTheSameNameOnly) {
    HANDLE first = Start(dir_ + L"\\VhOldInstance.exe");
    HANDLE second = Start(other_ + L"\\vholdinstance.EXE");
    HANDLE worker = Start(dir_ + L"\\VhOldInstance 01.exe");
    ASSERT_TRUE(first && second && worker);
    Sleep(200);  // let both appear in the process list

    // The caller (this test program) does not match the name, so both matches are older instances.
    EXPECT_EQ(INT_KillProcessesNamed(L"vhOldInstance.exe", GetCurrentProcessId()), 2);
    EXPECT_EQ(ExitCodeOf(first), 1u);
    EXPECT_EQ(ExitCodeOf(second), 1u);
    EXPECT_EQ(WaitForSingleObject(worker, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(KillServerTest, KeepsTheChosenProcess) {
    HANDLE first = Start(dir_ + L"\\VhOldInstance.exe");
    HANDLE second = Start(other_ + L"\\vholdinstance.EXE");
    ASSERT_TRUE(first && second);
    Sleep(200);
    EXPECT_EQ(INT_KillProcessesNamed(L"VHOLDINSTANCE", GetProcessId(second)), 1);
    EXPECT_EQ(ExitCodeOf(first), 1u);
    EXPECT_EQ(WaitForSingleObject(second, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(KillServerTest, NothingToEnd) {
    HANDLE only = Start(dir_ + L"\\VhOldInstance.exe");
    ASSERT_NE(only, nullptr);
    Sleep(200);
    EXPECT_EQ(INT_KillProcessesNamed(L"VhOldInstance", GetProcessId(only)), 0);  // one match: the kept one
    EXPECT_EQ(INT_KillProcessesNamed(L"   ", GetCurrentProcessId()), 0);
    EXPECT_EQ(WaitForSingleObject(only, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // This test program is the only one of its name.
    EXPECT_EQ(KillServer(), 0);
}

}  // namespace

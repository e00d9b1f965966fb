// Base routines over files, folders, processes, the console and the message queue.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "core/base_files.h"
#include "core/base_msg.h"
#include "support/test_env.h"
#include "tests/core/core_test_util.h"

namespace {

using coretest::Narrow;

using coretest::ScratchDir;

TEST(WholeFiles, ReadBackByteForByte) {
    ScratchDir dir(L"wholefile");
    std::string content = "stale";
    EXPECT_EQ(F_EE(dir / "missing.bin", content), 0);
    EXPECT_EQ(content, "");
    content = "stale";
    EXPECT_EQ(F_EE(dir.path(), content), 0);
    EXPECT_EQ(content, "");

    const std::string bytes("\0\r\n\xFF", 4);
    EXPECT_EQ(F_BJ(dir / "b.bin", bytes), 1);
    EXPECT_EQ(F_EE(dir / "b.bin", content), 1);
    EXPECT_EQ(content, bytes);

    EXPECT_EQ(F_BJ(dir / "empty.bin", ""), 1);
    content = "stale";
    EXPECT_EQ(F_EE(dir / "empty.bin", content), 1);
    EXPECT_EQ(content, "");

    // A read-only file with a longer old content ends up holding exactly the new bytes.
    ASSERT_EQ(F_BJ(dir / "ro.txt", "a much longer old content"), 1);
    ASSERT_TRUE(SetFileAttributesW(dir.Wide("ro.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(F_BJ(dir / "ro.txt", "new"), 1);
    EXPECT_EQ(testenv::ReadBytes(dir.Wide("ro.txt")), "new");

    EXPECT_EQ(F_BJ(dir / "no\\such\\dir\\x.bin", "x"), 0);
    EXPECT_EQ(BAS_PathExists(dir / "no"), 0);

    // A file held open without write sharing cannot be written.
    HANDLE lock = CreateFileW(dir.Wide("b.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_EQ(F_BJ(dir / "b.bin", "zz"), 0);
    EXPECT_EQ(F_EE(dir / "b.bin", content), 0);
    CloseHandle(lock);
}

TEST(PathTests, ExistenceStatesAndSizes) {
    ScratchDir dir(L"pathtests");
    ASSERT_EQ(F_BJ(dir / "f.txt", std::string(1234, 'x')), 1);
    EXPECT_EQ(BAS_PathExists(dir / "f.txt"), 1);
    EXPECT_EQ(BAS_PathExists(dir.path() + "\\"), 1);
    EXPECT_EQ(BAS_PathExists(dir / "*.txt"), 1);
    EXPECT_EQ(BAS_PathExists(dir / "*.none"), 0);
    EXPECT_EQ(BAS_PathExists("   "), 0);
    EXPECT_EQ(BAS_FileState(dir / "f.txt"), 1);
    EXPECT_EQ(BAS_FileState(dir.path()), 2);
    EXPECT_EQ(BAS_FileState(dir / "none"), 0);
    EXPECT_EQ(BAS_IsDirectory(dir.path() + "\\  "), 1);
    EXPECT_EQ(BAS_IsDirectory(dir / "f.txt"), 0);
    EXPECT_EQ(BAS_IsDirectory(""), 0);
    EXPECT_EQ(BAS_GetFileSize64(dir / "f.txt"), 1234);
    EXPECT_EQ(BAS_GetFileSize64(dir / "none"), 0);
    EXPECT_EQ(BAS_GetFileSize64(""), 0);
}

TEST(DirTrees, MakeDirTreeBuildsEveryLevel) {
    ScratchDir dir(L"makedirs");
    BAS_MakeDirTree("  " + dir.path() + "\\a\\b\\c\\\\ ");
    EXPECT_EQ(BAS_IsDirectory(dir / "a\\b\\c"), 1);

    // A relative path creates nothing, even relative to the current folder.
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    SetCurrentDirectoryW(testenv::MakeScratchDir(L"relative").c_str());
    BAS_MakeDirTree("sub\\dir");
    EXPECT_EQ(BAS_PathExists("sub"), 0);
    SetCurrentDirectoryW(cwd);
}

TEST(DirTrees, RootGuard) {
    struct Case {
        const char* path;
        int32_t result;
    };
    const Case cases[] = {
        {"C:\\", 0},
        {"c:", 0},
        {"C:\\\\", 0},
        {"C:\\Windows", -1},
        {"d:\\a\\b  ", -1},
        {"\\\\server\\share", 0},
        {"\\\\server\\share\\", 0},
        {"\\\\server\\share\\dir", -1},
        {"\\\\s\\share\\dir", 0},
        {"\\\\server\\\\dir", 0},
        {"relative\\dir", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(BAS_IsPathBelowRoot(c.path), c.result);
    }
}

TEST(DirTrees, DeleteRefusesRootsRelativePathsAndFiles) {
    ScratchDir dir(L"deleterefuse");
    ASSERT_EQ(F_BJ(dir / "file.txt", "x"), 1);
    for (const std::string& path : std::vector<std::string>{"", "C:\\", "c:", "C:\\\\", "\\\\server\\share",
                                                            "relative\\dir", dir / "file.txt", dir / "missing"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(BAS_DeleteDirTree(path, 1), -100);
    }
    EXPECT_EQ(BAS_PathExists(dir / "file.txt"), 1);
}

TEST(DirTrees, DeleteRemovesTheWholeTree) {
    ScratchDir dir(L"deletetree");
    BAS_MakeDirTree(dir / "t\\sub\\deeper");
    ASSERT_EQ(F_BJ(dir / "t\\a.txt", "a"), 1);
    ASSERT_EQ(F_BJ(dir / "t\\sub\\deeper\\b.txt", "b"), 1);
    ASSERT_TRUE(SetFileAttributesW(dir.Wide("t\\sub\\deeper\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY));

    // Without the flag the read-only file stops the deletion part-way.
    EXPECT_EQ(BAS_DeleteDirTree(dir / "t", 0), -100);
    EXPECT_EQ(BAS_PathExists(dir / "t\\sub\\deeper\\b.txt"), 1);
    EXPECT_EQ(BAS_DeleteDirTree(dir / "t\\", 1), 0);
    EXPECT_EQ(BAS_PathExists(dir / "t"), 0);
}

// A link inside the tree is removed as a link: what it points to survives.
TEST(DirTrees, DeleteNeverFollowsLinks) {
    ScratchDir dir(L"deletelinks");
    BAS_MakeDirTree(dir / "outside");
    ASSERT_EQ(F_BJ(dir / "outside\\keep.txt", "keep"), 1);
    BAS_MakeDirTree(dir / "tree");
    const std::wstring link = dir.Wide("tree\\link");
    if (!CreateSymbolicLinkW(link.c_str(), dir.Wide("outside").c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "directory links cannot be made here (error " << GetLastError() << ")";
    }
    const DWORD attrs = GetFileAttributesW(link.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        GTEST_SKIP() << "the platform does not report the link as a reparse point";
    }
    EXPECT_EQ(BAS_DeleteDirTree(dir / "tree", 1), 0);
    EXPECT_EQ(BAS_PathExists(dir / "tree"), 0);
    EXPECT_EQ(BAS_PathExists(dir / "outside\\keep.txt"), 1);

    // Given the link itself, only the link goes.
    const std::wstring link2 = dir.Wide("link2");
    ASSERT_TRUE(CreateSymbolicLinkW(link2.c_str(), dir.Wide("outside").c_str(),
                                    SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
    EXPECT_EQ(BAS_DeleteDirTree(dir / "link2", 1), 0);
    EXPECT_EQ(BAS_PathExists(dir / "link2"), 0);
    EXPECT_EQ(BAS_PathExists(dir / "outside\\keep.txt"), 1);
}

TEST(SpecialFolders, OneTrailingBackslash) {
    const std::string windows = X_AC(CSIDL_WINDOWS);
    ASSERT_GE(windows.size(), 4u);
    EXPECT_EQ(windows.back(), '\\');
    EXPECT_NE(windows[windows.size() - 2], '\\');
    EXPECT_EQ(BAS_IsDirectory(windows), 1);
    EXPECT_EQ(X_AC(0x7FFF), "\\");
}

TEST(AppendToFile, AppendsAndCreates) {
    ScratchDir dir(L"append");
    EXPECT_EQ(BAS_AppendToFile(dir / "log.txt", "one\r\n"), 1);
    EXPECT_EQ(BAS_AppendToFile(dir / "log.txt", "two"), 1);
    EXPECT_EQ(testenv::ReadBytes(dir.Wide("log.txt")), "one\r\ntwo");
    EXPECT_EQ(BAS_AppendToFile(dir / "no\\dir\\log.txt", "x"), 0);
}

std::vector<std::pair<BasConsoleAction, std::string>> g_console;
void RecordConsole(BasConsoleAction action, const std::string& bytes) {
    g_console.emplace_back(action, bytes);
}

TEST(ConsoleDebugPrint, FiltersCutsAndReopens) {
    g_console.clear();
    BAS_SetConsoleSink(RecordConsole);
    BAS_ConsoleDebugPrint("first line");
    BAS_ConsoleDebugPrint("Server STARTED", "started");
    BAS_ConsoleDebugPrint("nothing here", "started");
    BAS_ConsoleDebugPrint(std::string(5000, 'm'));
    BAS_ConsoleDebugPrint("$CON:CLOSE");
    BAS_ConsoleDebugPrint("after close");
    BAS_SetConsoleSink(nullptr);

    ASSERT_EQ(g_console.size(), 7u);
    EXPECT_EQ(g_console[0], std::make_pair(BasConsoleAction::kOpen, std::string("System Messages")));
    EXPECT_EQ(g_console[1].second, "first line\r\n");
    EXPECT_EQ(g_console[2].second, "Server STARTED\r\n");
    const std::string& longLine = g_console[3].second;
    EXPECT_EQ(longLine.size(), 4095u);
    EXPECT_EQ(longLine.substr(0, 10), "[Len=5000]");
    EXPECT_EQ(longLine.find_first_not_of('m', 10), std::string::npos);
    EXPECT_EQ(g_console[4].first, BasConsoleAction::kClose);
    EXPECT_EQ(g_console[5], std::make_pair(BasConsoleAction::kOpen, std::string("System Messages")));
    EXPECT_EQ(g_console[6].second, "after close\r\n");
}

std::wstring g_boxText;
void RecordBox(const std::wstring& text, const std::wstring&) {
    g_boxText = text;
}

TEST(ErrorBox, ShowsTheMessageOnTheSecondLine) {
    BAS_SetErrorBoxSink(RecordBox);
    BAS_ErrorBox("disk full \xE9");
    BAS_SetErrorBoxSink(nullptr);
    EXPECT_EQ(g_boxText, L"An Error happened:\r\ndisk full \x00E9");
}

// The real box (no seam): it appears as a dialog titled "Varnholt" with the two lines, and returns once closed.
TEST(ErrorBox, RealBoxShowsAndCloses) {
    std::atomic<bool> returned{false};
    std::thread shower([&] {
        BAS_ErrorBox("real box line");
        returned = true;
    });
    HWND box = nullptr;
    for (int i = 0; i < 500 && !box; ++i) {
        HWND candidate = FindWindowW(L"#32770", L"Varnholt");
        DWORD pid = 0;
        if (candidate && GetWindowThreadProcessId(candidate, &pid) != GetCurrentThreadId() &&
            pid == GetCurrentProcessId()) {
            box = candidate;
        } else {
            Sleep(10);
        }
    }
    ASSERT_NE(box, nullptr) << "the message box did not appear";
    wchar_t text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);  // the message box's text control
    EXPECT_EQ(std::wstring(text), L"An Error happened:\r\nreal box line");
    EXPECT_FALSE(returned);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    shower.join();
    EXPECT_TRUE(returned);
}

int g_dispatched = 0;
LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP + 1) {
        ++g_dispatched;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(MessagePump, SleepPumpingWaitsAndDispatches) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CorePumpTest";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowW(L"CorePumpTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);

    g_dispatched = 0;
    PostMessageW(hwnd, WM_APP + 1, 0, 0);
    BAS_PumpMessage();
    EXPECT_EQ(g_dispatched, 1);
    BAS_PumpMessage();  // an empty queue: nothing happens
    EXPECT_EQ(g_dispatched, 1);

    for (int i = 0; i < 3; ++i) {
        PostMessageW(hwnd, WM_APP + 1, 0, 0);
    }
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    BAS_SleepPumping(400);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_EQ(g_dispatched, 4);
    EXPECT_GE(waited, 350);
    EXPECT_LT(waited, 2000);

    start = Clock::now();
    BAS_SleepPumping(0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 200);
    DestroyWindow(hwnd);
}

// The pump used to take a WM_QUIT like any message, and a shutdown asked for during a sleep-pump was lost: the
// quit stays queued for the thread's own loop, and the wait ends early instead of running its full time.
TEST(MessagePump, AQuitStaysQueuedAndEndsTheSleepEarly) {
    using Clock = std::chrono::steady_clock;
    MSG msg{};
    for (const int32_t wait : {2000, 50}) {
        SCOPED_TRACE(wait);
        PostQuitMessage(7);
        BAS_PumpMessage();
        const auto start = Clock::now();
        BAS_SleepPumping(wait);
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 30);
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit was consumed";
        EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
        EXPECT_EQ(msg.wParam, 7u);
    }
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "one quit, not a second";

    // A quit posted while the sleep runs ends it within a step of its loop.
    const DWORD thread = GetCurrentThreadId();
    std::thread poster([thread] {
        Sleep(150);
        PostThreadMessageW(thread, WM_QUIT, 3, 0);
    });
    const auto start = Clock::now();
    BAS_SleepPumping(3000);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    poster.join();
    EXPECT_GE(waited, 100);
    EXPECT_LT(waited, 1500);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

class ChildProcess {
  public:
    explicit ChildProcess(const wchar_t* mode) {
        std::wstring cmd = L"\"" + testenv::HelperExe(L"core_window_child") + L"\" " + mode;
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        started_ = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
    }
    ~ChildProcess() {
        if (started_) {
            TerminateProcess(pi_.hProcess, 0);
            CloseHandle(pi_.hThread);
            CloseHandle(pi_.hProcess);
        }
    }
    bool started() const { return started_; }
    DWORD pid() const { return pi_.dwProcessId; }
    bool Ended() const { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0; }
    // Waits until the child's window is up; false after the deadline.
    bool WaitForWindow() const {
        for (int i = 0; i < 200; ++i) {
            if (BAS_FindProcessWindow(pid())) {
                return true;
            }
            Sleep(50);
        }
        return false;
    }

  private:
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
};

TEST(Processes, CloseByWindowOrByTermination) {
    EXPECT_EQ(BAS_ProcessExists(0), 0);

    ChildProcess polite(L"");
    ASSERT_TRUE(polite.started());
    ASSERT_TRUE(polite.WaitForWindow());
    EXPECT_EQ(BAS_ProcessExists(polite.pid()), 1);
    EXPECT_EQ(BAS_CloseProcess(polite.pid(), 5000), 1);  // closed by WM_CLOSE: reported as ended
    EXPECT_TRUE(polite.Ended());

    ChildProcess stubborn(L"ignore-close");
    ASSERT_TRUE(stubborn.started());
    ASSERT_TRUE(stubborn.WaitForWindow());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(BAS_CloseProcess(stubborn.pid(), 300), 1);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
              250);
    EXPECT_TRUE(stubborn.Ended());

    ChildProcess windowless(L"no-window");
    ASSERT_TRUE(windowless.started());
    Sleep(200);
    EXPECT_EQ(BAS_FindProcessWindow(windowless.pid()), nullptr);
    EXPECT_EQ(BAS_CloseProcess(windowless.pid(), 0), 1);
    EXPECT_TRUE(windowless.Ended());
}

}  // namespace

// Worker task slots and the timer invocation queue: entries and spill files, tickets that keep a late worker out
// of a reused slot, a vanished worker thread, and KT_Invoke against the real timer store with the window thread
// dispatching its messages meanwhile.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "timers/timer_fixture.h"
#include "trading/console/kt_invoke.h"

namespace {

using timerfix::Doc;

constexpr UINT kPing = WM_APP + 77;
constexpr UINT kDone = WM_APP + 78;

// Everything a test's worker needs, reset by the fixture.
struct WorkerScene {
    HANDLE started = nullptr;   // set by the blocking worker once it runs
    HANDLE release = nullptr;   // the blocking worker waits for it
    HANDLE finished = nullptr;  // set by a worker when it is done
    std::atomic<int32_t> sawArg{-1};
    HWND window = nullptr;
    DWORD callerThread = 0;
    std::atomic<int32_t> pings{0};
    WPARAM doneId = 0;  // the wParam of the last completion message
};
WorkerScene g_scene;

// Copies the named arguments into results of the same names.
const char* const kEchoNames[] = {"A", "a", "Exact", "Big", "k16", "k17"};
int32_t EchoWorker(const KT_TaskTicket& task) {
    for (const char* name : kEchoNames) {
        std::string value;
        if (KT_TaskSlot_GetArg(task, name, value)) {
            KT_TaskSlot_SetResultText(task, name, value);
        }
    }
    return 1;
}

// Waits to be released, then tries to use its slot as a worker that outlived its waiter would.
int32_t LateWorker(const KT_TaskTicket& task) {
    SetEvent(g_scene.started);
    WaitForSingleObject(g_scene.release, 10000);
    std::string mode;
    g_scene.sawArg = KT_TaskSlot_GetArg(task, "Mode", mode) ? 1 : 0;
    KT_TaskSlot_SetResultText(task, "Late", "written after the waiter left");
    KT_TaskSlot_SetResultInt(task, "ResultStored", 1);
    SetEvent(g_scene.finished);
    return 1;
}

// Ends its thread without returning, so the slot thread never writes a final state.
int32_t VanishingWorker(const KT_TaskTicket&) {
    ExitThread(0);
}

int32_t IdleWorker(const KT_TaskTicket&) {
    return 1;
}

std::string BlockingTestPrompt(const std::string&) {
    WaitForSingleObject(g_scene.release, 10000);
    SetEvent(g_scene.finished);
    return "{\"status\":\"COMPLETED\",\"late\":1}";
}

// Posts to the caller's window, then a WM_QUIT to the caller's thread, and answers whether the window saw the post
// while the caller was still waiting.
std::string PingingTestPrompt(const std::string&) {
    PostMessageW(g_scene.window, kPing, 0, 0);
    for (int i = 0; i < 500 && g_scene.pings.load() == 0; ++i) {
        Sleep(10);
    }
    PostThreadMessageW(g_scene.callerThread, WM_QUIT, 7, 0);
    Sleep(200);  // the caller keeps pumping; the quit must survive that
    return "{\"pings\":" + std::to_string(g_scene.pings.load()) + "}";
}

LRESULT CALLBACK PingWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kPing) {
        ++g_scene.pings;
        return 0;
    }
    if (msg == kDone) {
        g_scene.doneId = wp;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND MakePingWindow() {
    static const ATOM cls = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &PingWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KtInvokePingWindow";
        return RegisterClassW(&wc);
    }();
    EXPECT_NE(0, cls);
    return CreateWindowExW(0, L"KtInvokePingWindow", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

bool WaitUntil(bool (*done)(int32_t), int32_t slot, int32_t ms) {
    for (int32_t waited = 0; waited < ms; waited += 10) {
        if (done(slot)) {
            return true;
        }
        Sleep(10);
    }
    return done(slot);
}

class KtInvoke : public timerfix::TimerTest {
  protected:
    void SetUp() override {
        timerfix::TimerTest::SetUp();
        g_scene.started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_scene.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_scene.finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_scene.sawArg = -1;
        g_scene.pings = 0;
        g_scene.doneId = 0;
        spillDir_ = testenv::MakeScratchDir(L"ktspill");
        SetEnvironmentVariableW(L"TEMP", spillDir_.c_str());
    }
    void TearDown() override {
        SetEvent(g_scene.release);  // a worker left blocked by a failed test ends
        KT_InvokeSetTimerCalls(KT_InvokeTimerCalls());
        CloseHandle(g_scene.started);
        CloseHandle(g_scene.release);
        CloseHandle(g_scene.finished);
        testenv::RemoveTree(spillDir_);
        timerfix::TimerTest::TearDown();
    }
    size_t SpillFiles() const {
        size_t count = 0;
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW((spillDir_ + L"\\LO_str_*.tmp").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                ++count;
            } while (FindNextFileW(h, &found));
            FindClose(h);
        }
        return count;
    }
    static std::string InvokeKeys() { return MCP_MemoryListKeys(0, "KT::TimerInvoke::*"); }

    std::wstring spillDir_;
};

TEST_F(KtInvoke, SlotEntriesAreNamedCappedAndSpillPast4096) {
    const int32_t slot = KT_TaskSlot_Alloc(&EchoWorker);
    ASSERT_NE(0, slot);
    KT_TaskSlot_SetArg(slot, " A ", "first");
    KT_TaskSlot_SetArg(slot, "A", "replaced");
    KT_TaskSlot_SetArg(slot, "a", "lower case is another name");
    KT_TaskSlot_SetArg(slot, "Exact", std::string(4096, 'e'));
    KT_TaskSlot_SetArg(slot, "Big", std::string(4097, 'b'));
    EXPECT_EQ(1u, SpillFiles());
    for (int i = 5; i <= 17; ++i) {
        KT_TaskSlot_SetArg(slot, "k" + std::to_string(i),
                           "v" + std::to_string(i));  // k16 is the 16th, k17 one too many
    }
    KT_TaskSlot_Start(slot);
    ASSERT_TRUE(WaitUntil([](int32_t s) { return KT_TaskSlot_IsFinished(s) != 0; }, slot, 5000));
    EXPECT_EQ(kKtSlotDone, KT_TaskSlot_State(slot));

    struct Case {
        const char* name;
        bool present;
        std::string value;
    };
    const Case cases[] = {{"A", true, "replaced"},
                          {"a", true, "lower case is another name"},
                          {"Exact", true, std::string(4096, 'e')},
                          {"Big", true, std::string(4097, 'b')},
                          {"k16", true, "v16"},
                          {"k17", false, "untouched"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string value = "untouched";
        EXPECT_EQ(c.present, KT_TaskSlot_GetResultText(slot, c.name, value));
        EXPECT_EQ(c.value, value);
    }
    EXPECT_EQ(2u, SpillFiles());  // the argument's and the result's copy of "Big"
    KT_TaskSlot_Free(slot);
    EXPECT_EQ(0u, SpillFiles());
    EXPECT_EQ(kKtSlotFree, KT_TaskSlot_State(slot));
}

TEST_F(KtInvoke, UnreadableSpillFallsBackToTheInlineText) {
    const int32_t slot = KT_TaskSlot_Alloc(&EchoWorker);
    ASSERT_NE(0, slot);
    SetEnvironmentVariableW(L"TEMP", (spillDir_ + L"\\missing\\folder").c_str());  // the spill cannot be written
    KT_TaskSlot_SetArg(slot, "Big", std::string(5000, 'x'));
    KT_TaskSlot_Start(slot);
    ASSERT_TRUE(WaitUntil([](int32_t s) { return KT_TaskSlot_IsFinished(s) != 0; }, slot, 5000));
    std::string value;
    EXPECT_TRUE(KT_TaskSlot_GetResultText(slot, "Big", value));
    EXPECT_EQ(std::string(4096, 'x'), value);
    KT_TaskSlot_Free(slot);
}

// A worker that outlives its waiter must not read or write the slot's next assignment.
TEST_F(KtInvoke, LateWorkerCannotTouchTheSlotsNextAssignment) {
    const int32_t slot = KT_TaskSlot_Alloc(&LateWorker);
    ASSERT_NE(0, slot);
    KT_TaskSlot_Start(slot);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_scene.started, 5000));
    KT_TaskSlot_Stop(slot);
    KT_TaskSlot_Free(slot);

    const int32_t again = KT_TaskSlot_Alloc(&IdleWorker);
    EXPECT_EQ(slot, again);  // the lowest free slot: the same one, newly assigned
    KT_TaskSlot_SetArg(again, "Mode", "the next caller's");
    SetEvent(g_scene.release);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_scene.finished, 5000));
    Sleep(50);  // the late thread's final-state write, if it made one

    EXPECT_EQ(0, g_scene.sawArg.load());
    EXPECT_EQ(kKtSlotTaken, KT_TaskSlot_State(again));
    KT_TaskSlot_Stop(again);
    std::string late;
    int32_t stored = 0;
    EXPECT_FALSE(KT_TaskSlot_GetResultText(again, "Late", late));
    EXPECT_FALSE(KT_TaskSlot_GetResultInt(again, "ResultStored", stored));
    KT_TaskSlot_Free(again);
}

// A thread that ends without its final state is seen by the poll, not only by the time-out.
TEST_F(KtInvoke, VanishedWorkerThreadEndsTheRun) {
    const int32_t slot = KT_TaskSlot_Alloc(&VanishingWorker);
    ASSERT_NE(0, slot);
    KT_TaskSlot_Start(slot);
    EXPECT_TRUE(WaitUntil([](int32_t s) { return KT_TaskSlot_IsRunning(s) == 0; }, slot, 5000));
    EXPECT_EQ(kKtSlotFailed, KT_TaskSlot_State(slot));
    KT_TaskSlot_Free(slot);
}

TEST_F(KtInvoke, ModesRunTheRealTimerTools) {
    std::string answer;
    ASSERT_EQ(
        1, KT_Invoke(" SetTimer ", R"({"prompt":"hi","schedule_type":"interval","every_minutes":5})", answer, 60000));
    Doc set(Doc::Parse(answer));
    ASSERT_EQ("COMPLETED", set.Str("status")) << answer;
    Doc created(Doc::Parse(set.Str("content[0].text")));
    const std::string id = created.Str("timer_id");
    ASSERT_FALSE(id.empty()) << answer;
    Doc stored(Doc::Parse(MCP_Timer_GetTimer("{\"timer_id\":\"" + id + "\"}")));
    EXPECT_NE(std::string::npos, stored.Text().find(id));

    ASSERT_EQ(1, KT_Invoke("  TestPrompt ", R"({"prompt":"p"})", answer, 60000));
    Doc tested(Doc::Parse(answer));
    Doc inner(Doc::Parse(tested.Str("content[0].text")));
    EXPECT_EQ("1", inner.Num("wait_sync")) << answer;  // the tool's own default for its bridge

    EXPECT_EQ(1, KT_Invoke("gettimer", "{}", answer, 60000));
    EXPECT_EQ(R"({"status":"FAILED","error":"Unknown timer mode"})", answer);
    EXPECT_EQ("", InvokeKeys());
}

TEST_F(KtInvoke, NoFreeSlotFailsAtOnceWithoutMemoryEntries) {
    std::vector<int32_t> taken;
    for (int32_t slot = KT_TaskSlot_Alloc(&IdleWorker); slot != 0; slot = KT_TaskSlot_Alloc(&IdleWorker)) {
        taken.push_back(slot);
    }
    EXPECT_EQ(static_cast<size_t>(kKtTaskSlots), taken.size());
    std::string answer;
    EXPECT_EQ(0, KT_Invoke("testprompt", "{}", answer, 1000));
    EXPECT_EQ(R"({"status":"FAILED","error":"Timer worker task creation failed."})", answer);
    EXPECT_EQ("", InvokeKeys());
    for (int32_t slot : taken) {
        KT_TaskSlot_Free(slot);
    }
    EXPECT_EQ(0, KT_TaskSlot_Alloc(nullptr));
}

TEST_F(KtInvoke, TimeOutAnswersAndTheLateAnswerIsDropped) {
    KT_InvokeTimerCalls calls;
    calls.testPrompt = &BlockingTestPrompt;
    KT_InvokeSetTimerCalls(calls);
    std::string answer;
    EXPECT_EQ(1, KT_Invoke("testprompt", "{}", answer, 300));
    EXPECT_EQ(R"({"status":"FAILED","error":"Timer worker timed out after 300 ms."})", answer);
    SetEvent(g_scene.release);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_scene.finished, 5000));
    Sleep(100);
    EXPECT_EQ("", InvokeKeys());
    EXPECT_NE(std::string::npos, timerfix::LogText().find("finished after its caller gave up"));
}

TEST_F(KtInvoke, WindowKeepsDispatchingWhileTheCallRuns) {
    g_scene.window = MakePingWindow();
    ASSERT_NE(nullptr, g_scene.window);
    g_scene.callerThread = GetCurrentThreadId();
    KT_InvokeTimerCalls calls;
    calls.testPrompt = &PingingTestPrompt;
    KT_InvokeSetTimerCalls(calls);
    std::string answer;
    EXPECT_EQ(1, KT_Invoke("testprompt", "{}", answer, 30000));
    EXPECT_EQ("{\"pings\":1}", answer);
    MSG quit{};
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // left for the outer loop
    EXPECT_EQ(7u, quit.wParam);
    DestroyWindow(g_scene.window);
    SetEvent(g_scene.finished);
}

// The window collects an asynchronous call on its completion message, and on its timer tick when the message never
// comes.
TEST_F(KtInvoke, AsyncCallIsCollectedOnTheMessageOrOnTheTick) {
    g_scene.window = MakePingWindow();
    ASSERT_NE(nullptr, g_scene.window);
    std::string failure;
    const uint32_t id = KT_InvokeAsync("settimer", R"({"prompt":"hi","schedule_type":"interval","every_minutes":5})",
                                       60000, g_scene.window, kDone, failure);
    ASSERT_NE(0u, id) << failure;
    for (int i = 0; i < 500 && g_scene.doneId == 0; ++i) {
        INT_KT_PumpMessagesFor(10);
    }
    EXPECT_EQ(id, g_scene.doneId);
    std::string answer;
    ASSERT_EQ(1, KT_InvokePoll(id, answer));
    EXPECT_EQ("COMPLETED", Doc(Doc::Parse(answer)).Str("status")) << answer;
    EXPECT_EQ(-1, KT_InvokePoll(id, answer));  // collected once

    const uint32_t lost = KT_InvokeAsync("testprompt", R"({"prompt":"p"})", 60000, nullptr, 0, failure);
    ASSERT_NE(0u, lost);
    int32_t polled = 0;
    for (int tick = 0; tick < 100 && polled == 0; ++tick) {  // the console's one-second tick, sped up
        Sleep(50);
        polled = KT_InvokePoll(lost, answer);
    }
    EXPECT_EQ(1, polled);
    EXPECT_NE(std::string::npos, answer.find("content")) << answer;
    EXPECT_EQ("", InvokeKeys());
    DestroyWindow(g_scene.window);
}

TEST_F(KtInvoke, AsyncCallTimesOutOnTheClock) {
    KT_InvokeTimerCalls calls;
    calls.testPrompt = &BlockingTestPrompt;
    KT_InvokeSetTimerCalls(calls);
    std::string failure;
    const uint32_t id = KT_InvokeAsync("testprompt", "{}", 200, nullptr, 0, failure);
    ASSERT_NE(0u, id);
    std::string answer = "untouched";
    EXPECT_EQ(0, KT_InvokePoll(id, answer));
    EXPECT_EQ("untouched", answer);
    Sleep(300);
    EXPECT_EQ(1, KT_InvokePoll(id, answer));
    EXPECT_EQ(R"({"status":"FAILED","error":"Timer worker timed out after 200 ms."})", answer);
    SetEvent(g_scene.release);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_scene.finished, 5000));
    Sleep(100);
    EXPECT_EQ("", InvokeKeys());
}

}  // namespace

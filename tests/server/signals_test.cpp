// Signal queue of the listener thread, the security confirmation, and the run-time settings of the server.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "server/lifecycle.h"
#include "server/listener.h"
#include "core/log.h"

namespace {

// The button FakePrompt reports as pressed. The prompt runs in whichever thread calls
// INT_ProcessSignals, hence the atomics here.
std::atomic<int> g_choice{IDYES};
std::atomic<int> g_lastWarning{-1};
std::wstring g_lastQuestion;
// The start value -2 is neither a slot number nor the -1 of a full queue, so it shows that the
// prompt never ran.
std::atomic<int32_t> g_postedFromPrompt{-2};

int FakePrompt(const std::wstring& question, int32_t warning) {
    g_lastQuestion = question;
    g_lastWarning = warning;
    return g_choice.load();
}

// A prompt that posts while it is "on screen": this deadlocks when the box is shown under the queue lock.
int PostingPrompt(const std::wstring&, int32_t) {
    g_postedFromPrompt = MCP_PostSignal("SHOW_WINDOW", "", nullptr);
    return IDNO;
}

// The queue, the prompt and the three flags belong to the whole process, so they are reset on both
// sides of each test.
class Signals : public ::testing::Test {
  protected:
    void SetUp() override {
        INT_ResetSignalQueue();
        MCP_SetSecurityPrompt(&FakePrompt);
        g_choice = IDYES;
        MCP_ServerStopFlag.store(0);
        MCP_ShutdownRequestFlag.store(0);
        MCP_ForceEndFlag.store(0);
    }
    void TearDown() override {
        // Leftover entries are worked off while the test's own prompt is still installed, so a
        // waiting question does not reach the prompt that is put back below.
        INT_ProcessSignals();
        INT_ResetSignalQueue();
        MCP_SetSecurityPrompt(nullptr);
        MCP_ServerStopFlag.store(0);
        MCP_ShutdownRequestFlag.store(0);
        MCP_ForceEndFlag.store(0);
    }
};

TEST_F(Signals, QueueHoldsOneHundredPendingEntries) {
    // Each post returns the slot it took, counting from 0. A full queue gives -1, and processing
    // the entries makes slot 0 available again.
    for (int i = 0; i < kSignalQueueSlots; ++i)
        ASSERT_EQ(MCP_PostSignal("NOOP", "", nullptr), i);
    EXPECT_EQ(MCP_PostSignal("NOOP", "", nullptr), -1);
    INT_ProcessSignals();
    EXPECT_EQ(MCP_PostSignal("NOOP", "", nullptr), 0);
}

TEST_F(Signals, EndInAnyCaseSetsTheShutdownFlags) {
    MCP_PostSignal("  end ", "", nullptr);
    // Posting changes no flag by itself; the flags change when INT_ProcessSignals takes the entry
    // from the queue.
    EXPECT_EQ(MCP_Get_Shutdown_Request(), 0);
    INT_ProcessSignals();
    EXPECT_EQ(MCP_Get_Shutdown_Request(), 1);
    EXPECT_EQ(MCP_ServerStopFlag.load(), 1);
    EXPECT_EQ(MCP_GetForceEnd(), 0);
    MCP_PostSignal("FORCE_END", "", nullptr);
    INT_ProcessSignals();
    EXPECT_EQ(MCP_GetForceEnd(), 1);
}

TEST_F(Signals, SecurityConfirmationDecisions) {
    struct Case {
        const char* payload;
        int choice;
        int warning;
        const char* answer;
        const wchar_t* question;
    };
    // The payload is a mode digit, a bar and the question. "1|Delete it?" shows a warning box and
    // "0|Run?" a plain one. An empty payload counts as mode 0 with no question, and "7", which has
    // no bar, still gives a warning box with an empty question.
    const Case cases[] = {
        {"1|Delete it?", IDYES, 1, " 2", L"Delete it?"},
        {"1|Delete it?", IDNO, 1, " 1", L"Delete it?"},
        {"0|Run?", IDYES, 0, " 1", L"Run?"},
        {"0|Run?", IDNO, 0, " 2", L"Run?"},
        {"", IDYES, 0, " 1", L""},
        {"7", IDCANCEL, 1, " 0", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        g_choice = c.choice;
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ASSERT_GE(MCP_PostSignal("status", c.payload, event), 0);
        INT_ProcessSignals();
        // Processing ran in this same thread, so a wait of 0 ms is enough: the event must already
        // be set.
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
        CloseHandle(event);
        EXPECT_EQ(g_lastWarning.load(), c.warning);
        EXPECT_EQ(g_lastQuestion, c.question);
    }
}

TEST_F(Signals, QueryStatusReceivesItsOwnAnswer) {
    std::atomic<bool> done{false};
    std::string answer;
    int32_t result = 99;
    // MCP_QueryStatus blocks until its entry is answered, so it needs a thread of its own while
    // this one works off the queue. The plain variables answer and result are read only after the
    // join.
    std::thread asker([&] {
        result = MCP_QueryStatus(answer, 5000);
        done = true;
    });
    // Play the listener thread until the answer is collected.
    while (!done) {
        INT_ProcessSignals();
        Sleep(5);
    }
    asker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answer, " 1");

    g_choice = IDCANCEL;
    done = false;
    std::thread second([&] {
        result = MCP_QueryStatus(answer, 5000);
        done = true;
    });
    while (!done) {
        INT_ProcessSignals();
        Sleep(5);
    }
    second.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answer, " 0");
}

TEST_F(Signals, UnansweredQueryTimesOutAndTheEntryIsStillProcessedLater) {
    std::string answer;
    // Nobody processes the queue during these 50 ms, so the query gives up and puts an error text
    // in place of the answer.
    EXPECT_EQ(MCP_QueryStatus(answer, 50), -1);
    EXPECT_EQ(answer, "Error: Timeout waiting for STATUS response.");
    // The marker -1 makes the prompt's write visible: a 0 afterwards proves that the abandoned
    // entry was still shown as a plain question.
    g_lastWarning = -1;
    INT_ProcessSignals();  // must not touch the closed event
    EXPECT_EQ(g_lastWarning.load(), 0);
    // The slot is free again afterwards.
    for (int i = 0; i < kSignalQueueSlots; ++i)
        ASSERT_GE(MCP_PostSignal("NOOP", "", nullptr), 0);
}

TEST_F(Signals, ConfirmationBoxDoesNotBlockPosters) {
    MCP_SetSecurityPrompt(&PostingPrompt);
    g_postedFromPrompt = -2;
    MCP_PostSignal("STATUS", "1|q", nullptr);
    std::thread listener([] { INT_ProcessSignals(); });
    listener.join();  // hangs if the box were shown under the queue lock
    // A slot number means the post made from inside the prompt went through; -2 or -1 would fail
    // here.
    EXPECT_GE(g_postedFromPrompt.load(), 0);
}

TEST_F(Signals, PermissionIsGrantedOnlyByYes) {
    std::atomic<bool> done{false};
    std::string answer;
    int32_t result = 99;
    std::thread asker([&] {
        result = MCP_RequestPermission("open file", answer, 5000);
        done = true;
    });
    while (!done) {
        INT_ProcessSignals();
        Sleep(5);
    }
    asker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answer, "GRANTED");
    EXPECT_EQ(g_lastQuestion, L"open file");
}

TEST(ScriptBlacklist, StoredFormAndReading) {
    // Names are trimmed and put in upper case, empty ones are skipped, and each is stored with one
    // dot and a star behind it. "del" and "format." thus end in the same form, and reading the
    // list back shows the dot.
    MCP_SetScriptBlacklist(" del , format., ,rmdir");
    EXPECT_EQ(MCP_GetScriptBlacklistStored(), "*DEL.*FORMAT.*RMDIR.*");
    EXPECT_EQ(MCP_GetScriptBlacklist(), "DEL.,FORMAT.,RMDIR.");
    MCP_SetScriptBlacklist("");
    EXPECT_EQ(MCP_GetScriptBlacklistStored(), "*");
    EXPECT_EQ(MCP_GetScriptBlacklist(), "");
}

TEST(RunTimeSettings, TimeoutsFloorsAndHierarchy) {
    MCP_SetTimeouts(60000, 60000, 15000, 9000);
    // The value -2 leaves a setting as it is, so 15000 and 9000 stay. The script limit of 1000 is
    // raised to the synchronous wait of 20000, as it may not be the shorter of the two.
    MCP_SetTimeouts(1000, 20000, -2, -2);
    EXPECT_EQ(MCP_GetScriptExecTimeout(), 20000);
    EXPECT_EQ(MCP_GetSyncWaitTimeout(), 20000);
    EXPECT_EQ(MCP_GetHandshakeTimeout(), 15000);
    EXPECT_EQ(MCP_GetStartupTimeout(), 9000);
    // Values under the floor are raised to it: 10 becomes 5000 for the handshake and 3000 for the
    // start.
    MCP_SetTimeouts(-2, -2, 10, 10);
    EXPECT_EQ(MCP_GetHandshakeTimeout(), 5000);
    EXPECT_EQ(MCP_GetStartupTimeout(), 3000);
    // No fixture restores these process-wide settings, so the test sets its starting values again
    // for the tests that follow.
    MCP_SetTimeouts(60000, 60000, 15000, 9000);
}

TEST(RunTimeSettings, RetentionAndQueueMode) {
    MCP_SetJobRetentionSeconds(-5);
    EXPECT_EQ(MCP_GetJobRetentionSeconds(), 0);
    MCP_SetJobRetentionSeconds(300);
    struct Case {
        const char* name;
        const char* mode;
    };
    const Case cases[] = {{" lifo ", "STACK"}, {"Stack", "STACK"}, {"fifo", "QUEUE"}, {"", "QUEUE"}};
    for (const Case& c : cases) {
        MCP_SetQueueMode(c.name);
        EXPECT_EQ(MCP_GetQueueMode(), c.mode) << c.name;
    }
}

TEST(Lifecycle, StartBeforeInitFailsWithoutThread) {
    // The case has meaning only while nothing in this process has initialized the server, so that
    // is asserted before the start is tried.
    ASSERT_EQ(MCP_IsInitialized(), 0);
    EXPECT_EQ(MCP_ServerStart(nullptr), nullptr);
    EXPECT_EQ(MCP_IsServerRunning(), 0);
}

}  // namespace

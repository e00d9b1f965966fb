// The chat's background worker on a real chat window: the send action with its one-slot queue, Regen refused while
// a job runs, recalculation with Stop and with failing turns, a blank answer, an insert whose anchor was deleted
// meanwhile, and closing while a job runs. The model calls are a controllable stand-in that waits until the test
// releases each call.
#include "ui/chat/chat_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "chat_fixture.h"
#include "support/test_env.h"
#include "support/window_shot.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_exec.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_research.h"

namespace {

using chatfix::g_rec;
using chatfix::Order;

// The stand-in model: each call records its text, waits for a release and answers "re: <text>", or fails when the
// test said so.
struct FakeModel {
    HANDLE release = nullptr;  // auto-reset: one call proceeds per SetEvent
    std::atomic<int> started{0};
    std::mutex lock;
    std::vector<std::string> texts;
    std::atomic<bool> failAll{false};
    std::atomic<bool> blank{false};
};
FakeModel* g_model = nullptr;

bool FakeGenerate(const std::string& text,
                  LMChat_IQSettings&,
                  const LMChat_ExecInputs&,
                  std::string& answer,
                  std::string& detail) {
    {
        std::lock_guard<std::mutex> hold(g_model->lock);
        g_model->texts.push_back(text);
    }
    g_model->started.fetch_add(1);
    WaitForSingleObject(g_model->release, 10000);
    if (g_model->failAll.load()) {
        detail = "model refused";
        return false;
    }
    answer = g_model->blank.load() ? "   " : "re: " + text;
    detail = "trace of " + text;
    return !g_model->blank.load();
}

bool FakeResearch(const std::string& text,
                  int32_t,
                  int32_t depth,
                  int32_t,
                  const LMChat_IQSettings&,
                  const LMChat_ResearchContext&,
                  std::string& answer,
                  std::string& detail) {
    g_model->started.fetch_add(1);
    WaitForSingleObject(g_model->release, 10000);
    answer = "found: " + text;
    detail = "One-shot research via WebTools::Research (depth " + std::to_string(depth) + ")";
    return true;
}

class ChatWorker : public chatfix::ChatTest {
  protected:
    void SetUp() override {
        ChatTest::SetUp();
        LMChat_PartHooks hooks = chatfix::RecordingHooks();
        LMChat_FillWorkerHooks(hooks);
        LMChat_SetPartHooks(hooks);
        model_.release = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        g_model = &model_;
        LMChat_SetJobRunners(&FakeGenerate, &FakeResearch);
        LMChat_DropQueuedMessage();
        LMChat_OpenWindow(nullptr);
        window_ = LMChat_GetWindow();
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        for (int i = 0; i < 20 && LMChat_JobActive(); ++i) {
            SetEvent(model_.release);
            PumpUntil([] { return !LMChat_JobActive(); }, 500);
        }
        if (IsWindow(window_))
            DestroyWindow(window_);
        LMChat_SetJobRunners(nullptr, nullptr);
        LMChat_DropQueuedMessage();
        g_model = nullptr;
        CloseHandle(model_.release);
        ChatTest::TearDown();
    }
    template <typename Pred>
    static bool PumpUntil(Pred pred, DWORD timeoutMs = 5000) {
        const DWORD start = GetTickCount();
        while (!pred()) {
            if (GetTickCount() - start > timeoutMs)
                return false;
            testenv::PumpMessagesFor(10);
        }
        return true;
    }
    bool WaitStarted(int n) {
        return PumpUntil([this, n] { return model_.started.load() >= n; });
    }
    // Lets the running call finish and waits until the window has handled its completion.
    bool ReleaseAndFinish() {
        SetEvent(model_.release);
        return PumpUntil([] { return !LMChat_JobActive(); });
    }
    std::string Status() const { return LMChat_GetCtlText(window_, kLMChatStatusLine); }
    void Type(const std::string& text) const { LMChat_SetCtlText(window_, kLMChatInput, text); }
    const LMChat_MessageNode& Node(int32_t id) const { return *LMChat_Node(id); }
    int32_t AddTurn(const std::string& user, const std::string& answer) const {
        return LMChat_AddMessage(user, answer, "", 0, "", 0);
    }

    FakeModel model_;
    HWND window_ = nullptr;
};

TEST_F(ChatWorker, SendWhileRunningQueuesOnlyTheLastMessageAndSendsItAfterwards) {
    Type("erste Frage \xC3\xA4");
    LMChat_Send(window_);
    ASSERT_TRUE(WaitStarted(1));
    EXPECT_TRUE(LMChat_JobActive());
    Type("second");
    LMChat_Send(window_);
    EXPECT_EQ(Status(), "Message queued. It will be sent when current generation finishes.");
    Type("\xD0\xA2\xD1\x80\xD0\xB5\xD1\x82\xD0\xB8\xD0\xB9 \xE6\xBC\xA2");  // Cyrillic and CJK
    LMChat_SetCheck(window_, kLMChatResearchOnce, 1);
    LMChat_Send(window_);
    EXPECT_EQ(Status(), "Research message queued. It will run when current generation finishes.");
    EXPECT_EQ(LMChat_GetCheck(window_, kLMChatResearchOnce), 0);
    EXPECT_EQ(LMChat_GetCtlText(window_, kLMChatInput),
              "\xD0\xA2\xD1\x80\xD0\xB5\xD1\x82\xD0\xB8\xD0\xB9 \xE6\xBC\xA2");

    SetEvent(model_.release);  // the first answer lands; the queued research message starts at once
    ASSERT_TRUE(WaitStarted(2));
    ASSERT_EQ(Order().size(), 1u);
    EXPECT_EQ(Node(Order()[0]).userText, "erste Frage \xC3\xA4");
    EXPECT_EQ(Node(Order()[0]).answer, "re: erste Frage \xC3\xA4");
    EXPECT_EQ(Node(Order()[0]).thinking, "trace of erste Frage \xC3\xA4");
    EXPECT_TRUE(g_rec.Called("rebuild"));
    EXPECT_TRUE(g_rec.Called("markChanged"));
    ASSERT_TRUE(ReleaseAndFinish());
    ASSERT_EQ(Order().size(), 2u);  // "second" was replaced in the queue and never ran
    EXPECT_EQ(Node(Order()[1]).answer, "found: \xD0\xA2\xD1\x80\xD0\xB5\xD1\x82\xD0\xB8\xD0\xB9 \xE6\xBC\xA2");
    EXPECT_EQ(model_.texts.size(), 1u);
    EXPECT_EQ(LMChat_GetCtlText(window_, kLMChatInput), "");
    EXPECT_FALSE(LMChat_PeekQueued().queued);
}

TEST_F(ChatWorker, RegenWhileRunningIsRefusedAndTheRunningJobKeepsItsPlace) {
    const int32_t a = AddTurn("one", "old one");
    AddTurn("two", "old two");
    LMChat_Edit() = LMChat_EditState{kLMChatComposeInsert, a, 1, "", 1};
    Type("inserted");
    LMChat_Send(window_);
    ASSERT_TRUE(WaitStarted(1));
    LMChat_OnRegenerate(window_, a);
    EXPECT_EQ(Status(), "Another task is already running.");
    ASSERT_TRUE(ReleaseAndFinish());
    const std::vector<int32_t> order = Order();
    ASSERT_EQ(order.size(), 2u);  // inserting after "one" cut the turns after it
    EXPECT_EQ(order[0], a);
    EXPECT_EQ(Node(order[1]).userText, "inserted");
    EXPECT_EQ(Node(order[1]).answer, "re: inserted");
    EXPECT_EQ(model_.started.load(), 1);
}

// While the prompt helper or a transcription holds the window, Send in insert or edit mode leaves every turn as it
// was and starts nothing.
TEST_F(ChatWorker, SendWhileAnotherTaskHoldsTheWindowChangesNoTurn) {
    const int32_t a = AddTurn("one", "old one");
    const int32_t b = AddTurn("two", "old two");
    LMChat_PartHooks hooks = LMChat_Hooks();
    hooks.helperRunning = [] { return true; };
    LMChat_SetPartHooks(hooks);
    for (const int32_t mode : {kLMChatComposeInsert, kLMChatComposeEdit}) {
        LMChat_Edit() = LMChat_EditState{mode, a, 1, "", 1};
        Type("changed \xD0\x94");
        LMChat_Send(window_);
        EXPECT_EQ(Status(), "Another task is already running.") << mode;
        ASSERT_EQ(Order(), (std::vector<int32_t>{a, b})) << mode;
        EXPECT_EQ(Node(a).userText, "one") << mode;
        EXPECT_EQ(Node(a).answer, "old one") << mode;
    }
    EXPECT_EQ(model_.started.load(), 0);
    EXPECT_FALSE(LMChat_JobActive());
}

TEST_F(ChatWorker, StopDuringTheThirdOfFiveRecalculatedTurnsKeepsTheThirdAnswer) {
    std::vector<int32_t> ids;
    for (int i = 1; i <= 5; ++i)
        ids.push_back(AddTurn("q" + std::to_string(i), "old" + std::to_string(i)));
    LMChat_OnRegenerate(window_, ids[0]);
    ASSERT_TRUE(WaitStarted(1));
    SetEvent(model_.release);
    ASSERT_TRUE(WaitStarted(2));
    SetEvent(model_.release);
    ASSERT_TRUE(WaitStarted(3));
    LMChat_Stop(window_);
    ASSERT_TRUE(ReleaseAndFinish());
    EXPECT_EQ(model_.started.load(), 3);
    EXPECT_EQ(Status(), "Recalculation stopped after 3 of 5 turn(s).");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Node(ids[i]).answer, "re: q" + std::to_string(i + 1));
    EXPECT_EQ(Node(ids[3]).answer, "old4");
    EXPECT_EQ(Node(ids[4]).answer, "old5");
}

TEST_F(ChatWorker, RegenOnTheLastNodeRecalculatesOneTurnAndFailuresKeepTheAnswers) {
    AddTurn("q1", "old1");
    const int32_t last = AddTurn("q2", "old2");
    LMChat_OnRegenerate(window_, last);
    ASSERT_TRUE(ReleaseAndFinish());
    EXPECT_EQ(model_.texts, std::vector<std::string>{"q2"});
    EXPECT_EQ(Status(), "Recalculated 1 turn(s).");

    model_.failAll = true;
    LMChat_OnRegenerate(window_, Order()[0]);
    ASSERT_TRUE(WaitStarted(2));
    SetEvent(model_.release);
    ASSERT_TRUE(ReleaseAndFinish());
    EXPECT_EQ(Status(), "Recalculation finished but no turn could be updated.");
    EXPECT_EQ(Node(Order()[0]).answer, "old1");
    EXPECT_EQ(Node(Order()[1]).answer, "re: q2");
}

TEST_F(ChatWorker, BlankAnswerAddsNothingAndReportsTheFailure) {
    model_.blank = true;
    Type("hello");
    LMChat_Send(window_);
    ASSERT_TRUE(ReleaseAndFinish());
    EXPECT_TRUE(Order().empty());
    EXPECT_EQ(Status(), "Generation failed.");
    ASSERT_EQ(g_rec.boxCaptions.size(), 1u);
    EXPECT_EQ(g_rec.boxCaptions[0], L"Generation failed");
    EXPECT_EQ(LMChat_GetCtlText(window_, kLMChatInput), "hello");  // kept for another try
}

// The worker reads a snapshot, and the window leaves the nodes alone while a job runs: Delete and Clear are refused,
// and the inserted answer lands right after its anchor.
TEST_F(ChatWorker, NodesStayWhileAJobRunsAndTheInsertLandsAfterItsAnchor) {
    const int32_t a = AddTurn("one", "1");
    const int32_t b = AddTurn("two", "2");
    LMChat_Edit() = LMChat_EditState{kLMChatComposeInsert, a, 1, "", 1};
    Type("after one");
    LMChat_Send(window_);
    ASSERT_TRUE(WaitStarted(1));
    EXPECT_FALSE(LMChat_NodeExists(b));  // inserting cut the turns after the anchor before the job started
    LMChat_DeleteMessage(window_, a);
    EXPECT_TRUE(LMChat_NodeExists(a));
    ASSERT_TRUE(ReleaseAndFinish());
    const std::vector<int32_t> order = Order();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], a);
    EXPECT_EQ(Node(order[1]).userText, "after one");
    EXPECT_EQ(Node(order[1]).insertedAfter, a);
}

TEST_F(ChatWorker, ClosingWhileAJobRunsClosesWhenTheJobHasBeenHandled) {
    Type("last words");
    LMChat_Send(window_);
    ASSERT_TRUE(WaitStarted(1));
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window_));
    LMChat_UpdateJobStatusText(window_);
    EXPECT_EQ(Status().rfind("Closing", 0), 0u) << Status();
    SetEvent(model_.release);
    EXPECT_TRUE(PumpUntil([this] { return !IsWindow(window_); }));
    EXPECT_TRUE(g_rec.boxCaptions.empty());
}

}  // namespace

// The chat's one-slot queue and the pure decisions of its jobs, without a window: queueing replaces the waiting
// message, the queue is taken only when nothing runs, the send action's job per composer mode, the progress texts
// and the recalculation summaries.
#include "ui/chat/chat_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The queue's one slot is shared by the whole process and not owned by the fixture. It is emptied
// before and after each test so that no message leaks into the next one.
class ChatQueue : public ::testing::Test {
  protected:
    void SetUp() override { LMChat_DropQueuedMessage(); }
    void TearDown() override { LMChat_DropQueuedMessage(); }
};

// The second message replaces the first together with its research flag. A refused take, whether
// for a running job (first argument) or a closing window (second), must leave the message waiting;
// a successful one empties the slot, so the same message cannot be sent twice.
TEST_F(ChatQueue, OnlyTheLastQueuedMessageWaitsAndIsTakenWhenNothingRuns) {
    EXPECT_EQ(LMChat_QueueMessage("first", false), "Message queued. It will be sent when current generation finishes.");
    EXPECT_EQ(LMChat_QueueMessage("zweite \xC3\xA4 \xD0\x96", true),
              "Research message queued. It will run when current generation finishes.");
    LMChat_QueuedMessage taken;
    EXPECT_FALSE(LMChat_TakeQueued(false, true, taken));  // a job still runs
    EXPECT_FALSE(LMChat_TakeQueued(true, false, taken));  // the window is closing
    EXPECT_TRUE(LMChat_PeekQueued().queued);
    ASSERT_TRUE(LMChat_TakeQueued(false, false, taken));
    EXPECT_EQ(taken.text, "zweite \xC3\xA4 \xD0\x96");
    EXPECT_TRUE(taken.research);
    EXPECT_FALSE(LMChat_PeekQueued().queued);
    EXPECT_FALSE(LMChat_TakeQueued(false, false, taken));  // taken once
}

// The text is two bytes over the limit: limit - 1 letters plus three bytes. One byte of the last
// character would still fit, but half a character is broken UTF-8, so the whole character goes and
// limit - 1 bytes remain.
TEST_F(ChatQueue, LongMessagesAreCutAtACharacterBoundary) {
    std::string text(kLMChatQueuedTextBytes - 1, 'a');
    text += "\xE6\xBC\xA2";  // a three-byte character across the limit
    LMChat_QueueMessage(text, false);
    EXPECT_EQ(LMChat_PeekQueued().text, std::string(kLMChatQueuedTextBytes - 1, 'a'));
}

// The composer mode picks the pair of jobs and the research flag picks one of the two: mode 0
// sends a new message, 1 works on an edited turn, 2 inserts one.
TEST(ChatJobDecisions, SendKindPerComposerMode) {
    const struct {
        int32_t mode;
        bool research;
        int32_t kind;
    } cases[] = {{0, false, kLMChatJobGenerate},    {0, true, kLMChatJobResearch}, {1, false, kLMChatJobRecalculate},
                 {1, true, kLMChatJobEditResearch}, {2, false, kLMChatJobInsert},  {2, true, kLMChatJobInsertResearch}};
    for (const auto& c : cases)
        EXPECT_EQ(LMChat_SendKind(c.mode, c.research), c.kind) << c.mode << c.research;
}

// Closing is looked at before stopping, and both before the plain running text. While
// recalculating, the count shown is the turn being worked on: 2 done of 5 shows 3/5, but 5 done
// stays at 5/5 and an empty run at 0/0. Once stopping, the count of finished turns is shown as it
// is, so 3 gives 3/5.
TEST(ChatJobDecisions, ProgressTexts) {
    const struct {
        LMChat_JobProgress p;
        const char* text;
    } cases[] = {
        {{kLMChatJobGenerate, 5, false, false, 0, 0, 0}, "Generating response... (5s)"},
        {{kLMChatJobInsert, 7, true, false, 0, 0, 0}, "Stopping generation... (7s)"},
        {{kLMChatJobResearch, 12, false, false, 6, 0, 0}, "Research running... (12s, depth 6)"},
        {{kLMChatJobEditResearch, 3, true, false, 6, 0, 0}, "Stopping research... (3s)"},
        {{kLMChatJobRecalculate, 9, false, false, 0, 2, 5}, "Recalculating turns... (3/5, 9s)"},
        {{kLMChatJobRecalculate, 9, false, false, 0, 5, 5}, "Recalculating turns... (5/5, 9s)"},
        {{kLMChatJobRecalculate, 1, false, false, 0, 0, 0}, "Recalculating turns... (0/0, 1s)"},
        {{kLMChatJobRecalculate, 9, true, false, 0, 3, 5}, "Stopping recalculation... (3/5)"},
        {{kLMChatJobGenerate, 4, false, true, 0, 0, 0}, "Closing after current task finishes... (4s)"},
        {{kLMChatJobResearch, 4, true, true, 6, 0, 0}, "Closing... waiting for current task to stop (4s)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LMChat_JobStatusText(c.p), c.text);
    // 2999 ms are two whole seconds; the rest is cut off, not rounded.
    EXPECT_EQ(LMChat_ElapsedSeconds(1000, 3999), 2u);
    EXPECT_EQ(LMChat_ElapsedSeconds(5000, 4000), 0u);  // the tick counter wrapped below the start
}

// The arguments are the stop flag, turns gone through, total, updated and kept. A stop decides the
// text first. After a full run, 3 updated and 2 kept names both, 0 updated of 4 says that nothing
// could be updated, and a total of 0 gives no text at all.
TEST(ChatJobDecisions, RecalculationSummaries) {
    EXPECT_EQ(LMChat_RecalcSummary(true, 3, 5, 3, 0), "Recalculation stopped after 3 of 5 turn(s).");
    EXPECT_EQ(LMChat_RecalcSummary(false, 5, 5, 3, 2), "Recalculated 3 turn(s); 2 kept their previous answer.");
    EXPECT_EQ(LMChat_RecalcSummary(false, 1, 1, 1, 0), "Recalculated 1 turn(s).");
    EXPECT_EQ(LMChat_RecalcSummary(false, 4, 4, 0, 4), "Recalculation finished but no turn could be updated.");
    EXPECT_EQ(LMChat_RecalcSummary(false, 0, 0, 0, 0), "");
}

}  // namespace

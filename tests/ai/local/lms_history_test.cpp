// Chat over a message history: attempts, pauses, fallback instance, cloud selections.
#include "lms_fixture.h"

namespace {

using lmsfix::ChatAnswer;
using lmsfix::JsonAt;
using lmsfix::LmsTest;

// Sends a ready-made message array through LMS_ChatWithHistory and checks the log, the recorded
// pauses and the stored error. Unlike the chat with recovery, this path makes no rewrite request,
// so the number of chat requests equals the number of attempts when there is no fallback instance.
// Each test queues the answers that must fail; whatever is asked after them gets the fake's echo
// of the last user message.
constexpr char kChatPath[] = "/v1/chat/completions";
constexpr char kHistory[] =
    R"([{"role":"system","content":"Be brief."},{"role":"user","content":"Hi"},{"role":"assistant","content":"Hello"},)"
    R"({"role":"user","content":"Name a fjord."}])";

TEST_F(LmsTest, HistoryIsSentUnchangedAndTheReplyReturnedUntrimmed) {
    fake().Queue(kChatPath, 200, ChatAnswer(" Geirangerfjord \n"));
    EXPECT_EQ(" Geirangerfjord \n", LMS_ChatWithHistory("local:qwen", kHistory, 0.3f, 50, 0, 0, 0));
    const std::vector<lmsfix::Request> chats = fake().Take("POST", kChatPath);
    ASSERT_EQ(1u, chats.size());
    EXPECT_EQ(lmsfix::Canon(kHistory), lmsfix::Canon(JsonAt(chats[0].body, "messages")));
    EXPECT_EQ("qwen", JsonAt(chats[0].body, "model"));
    // JsonAt gives an empty string for an absent member, so this shows that no tools were offered.
    EXPECT_EQ("", JsonAt(chats[0].body, "tools"));
    EXPECT_EQ(0, INT_LMS_InFlightCount());

    // With tools the history goes through the tool-call loop, which offers the server's tools.
    EXPECT_EQ("Echo: Name a fjord.", LMS_ChatWithHistory("qwen", kHistory, 0.3f, 50, 1, 0, 1));
    const std::vector<lmsfix::Request> withTools = fake().Take("POST", kChatPath);
    ASSERT_EQ(1u, withTools.size());
    EXPECT_EQ("auto", JsonAt(withTools[0].body, "tool_choice"));
    EXPECT_EQ("zol_server_assistant", JsonAt(withTools[0].body, "tools[0].function.name"));
}

TEST_F(LmsTest, HistoryAttemptsAndPausesFollowTheRetryPolicy) {
    struct Case {
        int32_t attempts;
        int32_t delayMs;
        std::vector<int32_t> pauses;
    };
    // Pauses grow by the delay per attempt. A count of 2 stays 2 here, and 25 is cut to 10, so the
    // last pause is 5000 * 10 = 50000.
    const Case cases[] = {
        {0, 10, {350, 700, 1050}},  // the stored count (3); a delay under 50 ms is 350 ms
        {2, 400, {400, 800}},
        {25, 5000, {5000, 10000, 15000, 20000, 25000, 30000, 35000, 40000, 45000, 50000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attempts);
        LMS_SetRetryPolicy(3, 1, c.delayMs);
        // The recorder is one static list shared by the cases, so it is emptied before each.
        lmsfix::Sleeps().clear();
        // One pause follows each attempt, the last one included, so the length of the pause list
        // is also the number of blank answers needed.
        for (size_t i = 0; i < c.pauses.size(); ++i) {
            fake().Queue(kChatPath, 200, ChatAnswer("   "));  // blanks only count as empty
        }
        EXPECT_EQ("", LMS_ChatWithHistory("qwen", kHistory, 0.3f, 50, c.attempts, 1, 0));
        EXPECT_EQ(c.pauses, lmsfix::Sleeps());
        EXPECT_EQ(c.pauses.size(), fake().Take("POST", kChatPath).size());
        EXPECT_EQ(706, LMS_GetLastErrorCode());  // as the last exchange left it
        EXPECT_EQ("Empty assistant content in LM response.", LMS_GetLastError());
    }
}

TEST_F(LmsTest, HistoryAsksTheFallbackInstanceWithoutPausing) {
    fake().Setup(R"({"models":[{"key":"qwen","instances":[{"id":"qwen"},{"id":"qwen:2"}]}]})");
    // One empty answer is queued for the first instance; the second is asked within the same
    // attempt and echoes, so the retry pause is not reached.
    fake().Queue(kChatPath, 200, ChatAnswer(""));
    EXPECT_EQ("Echo: Name a fjord.", LMS_ChatWithHistory("qwen", kHistory, 0.3f, 50, 3, 1, 0));
    EXPECT_TRUE(lmsfix::Sleeps().empty());
}

TEST_F(LmsTest, HistoryWithoutALoadedModelFailsWith705) {
    fake().Setup(R"({"models":[]})");
    EXPECT_EQ("", LMS_ChatWithHistory("", kHistory, 0.3f, 50, 3, 1, 0));
    EXPECT_EQ(705, LMS_GetLastErrorCode());
    // The detection's own text is more telling than the generic one and stays.
    EXPECT_EQ("Runtime model list missing data array", LMS_GetLastError());
    // The in-flight count must also be 0 after a failure in which no model could be chosen.
    EXPECT_EQ(0, INT_LMS_InFlightCount());
}

TEST_F(LmsTest, HistoryWithACloudSelectionNeverReachesLmStudio) {
    const int32_t before = INT_LMS_InFlightCount();
    // Fallback and tools are both switched on, and still the fake sees no request and no retry
    // pause is recorded.
    LMS_ChatWithHistory("deepseek:deepseek-chat", kHistory, 0.3f, 50, 3, 1, 1);
    EXPECT_EQ(before, INT_LMS_InFlightCount());
    EXPECT_TRUE(fake().TakeLog().empty());
    EXPECT_TRUE(lmsfix::Sleeps().empty());
}

}  // namespace

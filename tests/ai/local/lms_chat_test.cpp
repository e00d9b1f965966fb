// Local chat of the LM Studio client: request members, answer readers, recovery and retries.
#include "lms_fixture.h"

namespace {

using lmsfix::Canon;
using lmsfix::ChatAnswer;
using lmsfix::JsonAt;
using lmsfix::LmsTest;

// Drives the chat calls against the fake and checks both ends: the request bodies in the fake's
// log, and the reply, error, reasoning and response kind that the client keeps. Queued answers are
// used up first, one per request; with nothing queued the fake echoes the user's message after
// "Echo: ". Taking the log also empties it, so each check sees just the requests since the last
// take. The LmsAnswerReaders tests call the text readers directly and need no server.
constexpr char kChatPath[] = "/v1/chat/completions";

TEST_F(LmsTest, ChatRequestCarriesTheSamplingValuesAsTheServerExpects) {
    struct Case {
        float temperature;
        int32_t maxTokens;
        int32_t ttl;
        const char* expected;
    };
    // A temperature of 0 is sent as 0.7 and a limit of 0 as 100; 1.23456 is rounded to three
    // decimals, 1.235. The ttl member is left out when the stored value is 0.
    const Case cases[] = {
        {0.0f, 0, 0, R"({"model":"qwen","temperature":0.7,"max_tokens":100,"stream":false)"},
        {0.25f, 512, 300, R"({"model":"qwen","temperature":0.25,"max_tokens":512,"stream":false,"ttl":300)"},
        {1.23456f, 64, 0, R"({"model":"qwen","temperature":1.235,"max_tokens":64,"stream":false)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The TTL is client state, not a chat argument, so each case sets it again, also to 0.
        LMS_SetModelTTL(c.ttl);
        EXPECT_EQ("Echo: hi", INT_LMS_ChatSystemUser("qwen", "Be brief.", "hi", c.temperature, c.maxTokens));
        EXPECT_EQ(1, LMS_GetLastResponseKind());
        const std::vector<lmsfix::Request> log = fake().Take("POST", kChatPath);
        ASSERT_EQ(1u, log.size());
        // The expected text in the table is an open JSON object; the messages and the closing
        // brace are added here. Both sides go through Canon, so the comparison does not hang on
        // formatting.
        EXPECT_EQ(Canon(std::string(c.expected) +
                        R"(,"messages":[{"role":"system","content":"Be brief."},{"role":"user","content":"hi"}]})"),
                  Canon(log[0].body));
        EXPECT_EQ("", log[0].authorization);
    }
}

TEST_F(LmsTest, ChatCarriesTheLmStudioTokenAndNoOtherKey) {
    // substr(1) drops the opening brace of kOneModel, so the token member and the model list form
    // one object.
    fake().Setup(std::string(R"({"token":"lm-secret",)") + std::string(lmsfix::kOneModel).substr(1));
    // A key for another service is set, yet the chat must fail until LM Studio's own token is
    // stored; the key must not stand in for it.
    HTP_SetApiKey("sk-other-service");
    EXPECT_EQ("", INT_LMS_ChatSystemUser("qwen", "", "hi", 0.5f, 10));
    EXPECT_EQ(703, LMS_GetLastErrorCode());
    EXPECT_TRUE(lmsfix::Contains(LMS_GetLastError(), "HTTP Error  0: ")) << LMS_GetLastError();
    // Drops the requests of the refused chat, so that the count of 1 below covers the second chat
    // alone.
    fake().TakeLog();
    lmsfix::SetToken("lm-secret");
    EXPECT_EQ("Echo: hi", INT_LMS_ChatSystemUser("qwen", "", "hi", 0.5f, 10));
    const std::vector<lmsfix::Request> log = fake().Take("POST", kChatPath);
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("Bearer lm-secret", log[0].authorization);
    // An empty system prompt adds no system message.
    EXPECT_EQ(Canon(R"([{"role":"user","content":"hi"}])"), Canon(JsonAt(log[0].body, "messages")));
}

TEST(LmsAnswerReaders, ReadContentPartsAndTheFallbackMembers) {
    // These tests do not use the fixture, whose SetUp otherwise prepares the JSON library.
    lmsfix::InitJson();
    struct Case {
        const char* answer;
        const char* text;
    };
    // Content parts are joined in order, whether they are objects with text or content, or bare
    // strings: "Hel" + "lo" + " world" + "" gives "Hello world". Empty content falls through to
    // the message's text member; null content and unparsable input give an empty string.
    const Case cases[] = {
        {R"({"choices":[{"message":{"content":[{"type":"text","text":"Hel"},"lo",{"content":" world"},{"text":""}]}}]})",
         "Hello world"},
        {R"({"choices":[{"text":"completion form"}]})", "completion form"},
        {R"({"choices":[{"message":{"content":"","text":"message text"}}]})", "message text"},
        {R"({"output_text":"top level"})", "top level"},
        {R"({"choices":[{"message":{"content":null}}]})", ""},
        {"not json", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, INT_LMS_ExtractAssistantText(c.answer)) << c.answer;
    }
    EXPECT_EQ("why", INT_LMS_ExtractReasoning(R"({"choices":[{"message":{"content":"","reasoning_content":"why"}}]})"));
}

TEST(LmsAnswerReaders, AnswerFromReasoningSkipsSelfTalk) {
    struct Case {
        const char* reasoning;
        const char* answer;
    };
    // A quoted passage is taken without its quotes, even from the middle of a sentence. Without
    // one, the first line that is long enough wins: "short" is passed over and the later long line
    // is not reached. Lines of self-talk such as "Analyze" or "Final answer:" are no candidates,
    // so the second case yields nothing.
    const Case cases[] = {
        {"Thinking about the greeting.\r\n\"Good morning, Oslo.\"\r\nWait, check it.", "Good morning, Oslo."},
        {"Analyze the request:\nDRAFT one\nFinal answer: yes\n", ""},
        {"short\nThe capital of Norway is Oslo, which lies at the end of the fjord.\n\nlater line that is long enough "
         "to be a candidate",
         "The capital of Norway is Oslo, which lies at the end of the fjord."},
        {"He said \"hi there\" to me", "hi there"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.answer, INT_LMS_AnswerFromReasoning(c.reasoning)) << c.reasoning;
    }
}

TEST_F(LmsTest, EmptyContentFallsBackToReasoningOrFails) {
    // The quoted line of the reasoning becomes the reply, while the stored reasoning keeps the
    // full text.
    fake().Queue(kChatPath, 200,
                 R"({"choices":[{"message":{"content":"","reasoning":"THINKING hard\n\"The answer is 42.\""}}]})");
    EXPECT_EQ("The answer is 42.", INT_LMS_ChatSystemUser("qwen", "", "q", 0.5f, 10));
    EXPECT_EQ("THINKING hard\n\"The answer is 42.\"", LMS_GetLastReasoning());

    // This reasoning holds no usable answer, so the chat fails with 706, and the stored reasoning
    // and response kind are cleared rather than left from the chat before.
    fake().Queue(kChatPath, 200, R"({"choices":[{"message":{"content":"","reasoning":"Final check: ok"}}]})");
    EXPECT_EQ("", INT_LMS_ChatSystemUser("qwen", "", "q", 0.5f, 10));
    EXPECT_EQ(706, LMS_GetLastErrorCode());
    EXPECT_EQ("Empty assistant content in LM response.", LMS_GetLastError());
    EXPECT_EQ("", LMS_GetLastReasoning());
    EXPECT_EQ(0, LMS_GetLastResponseKind());

    // Status 200 is not enough: a body that is not JSON has its own code, 704, apart from 706 for
    // empty content.
    fake().Queue(kChatPath, 200, "<html>not json</html>");
    EXPECT_EQ("", INT_LMS_ChatSystemUser("qwen", "", "q", 0.5f, 10));
    EXPECT_EQ(704, LMS_GetLastErrorCode());
    EXPECT_EQ("Failed to parse response JSON", LMS_GetLastError());

    fake().Setup(R"({"models":[{"key":"llama"}]})");  // on disk, nothing loaded
    EXPECT_EQ("", INT_LMS_ChatSystemUser("", "", "q", 0.5f, 10));
    EXPECT_EQ(705, LMS_GetLastErrorCode());
    EXPECT_EQ("No currently loaded model available.", LMS_GetLastError());
}

TEST_F(LmsTest, ThreeEmptyAnswersRewriteThePromptDoubleTheLimitAndFail) {
    for (int i = 0; i < 4; ++i) {  // three attempts and the rewrite request
        fake().Queue(kChatPath, 200, ChatAnswer(""));
    }
    // Attempts one and two send the prompt as given, then comes the rewrite request, then the
    // third attempt. That makes chats[0] and [1], [2] and [3] in the log.
    EXPECT_EQ("", LMS_ChatWithRecovery("qwen", "sys", "Name a colour.", 0.5f, 1000, 3, 1, 0));
    EXPECT_EQ(706, LMS_GetLastErrorCode());
    EXPECT_EQ("Empty assistant content in LM response.", LMS_GetLastError());
    // The pause is the delay times the attempt number, 350 * 1, 2 and 3, and the last failed
    // attempt is followed by one too.
    EXPECT_EQ((std::vector<int32_t>{350, 700, 1050}), lmsfix::Sleeps());
    EXPECT_EQ(0, INT_LMS_InFlightCount());

    const std::vector<lmsfix::Request> chats = fake().Take("POST", kChatPath);
    ASSERT_EQ(4u, chats.size());
    EXPECT_EQ("Name a colour.", JsonAt(chats[1].body, "messages[1].content"));
    EXPECT_EQ("You rewrite prompts for clarity and reliability. Return only the rewritten prompt text.",
              JsonAt(chats[2].body, "messages[0].content"));
    // The rewrite request uses its own limit and temperature, not the caller's 1000 and 0.5.
    EXPECT_EQ("1024", JsonAt(chats[2].body, "max_tokens"));
    EXPECT_EQ("0.2", JsonAt(chats[2].body, "temperature"));
    // The rewrite brought nothing: the fixed recovery prompt is asked with twice the limit.
    EXPECT_EQ(INT_LMS_FallbackRecoveryPrompt("sys", "Name a colour."), JsonAt(chats[3].body, "messages[1].content"));
    EXPECT_EQ("2000", JsonAt(chats[3].body, "max_tokens"));
}

TEST_F(LmsTest, RecoveryUsesTheRewrittenPromptAndAnswers) {
    fake().Queue(kChatPath, 200, ChatAnswer(""));
    fake().Queue(kChatPath, 503, R"({"error":"busy"})");
    fake().Queue(kChatPath, 200, ChatAnswer("Name one colour of the rainbow."));
    // One attempt is asked for but three are made: the empty answer and the 503 each use one up,
    // the third queued answer serves the rewrite, and the last attempt is echoed. The final error
    // code is 0 despite the earlier failures.
    EXPECT_EQ("Echo: Name one colour of the rainbow.", LMS_ChatWithRecovery("qwen", "", "colour?", 0.5f, 0, 1, 0, 0));
    EXPECT_EQ(0, LMS_GetLastErrorCode());
    const std::vector<lmsfix::Request> chats = fake().Take("POST", kChatPath);
    ASSERT_EQ(4u, chats.size());
    EXPECT_EQ("1024", JsonAt(chats[3].body, "max_tokens"));  // a limit of 0 becomes 1024
    EXPECT_EQ((std::vector<int32_t>{350, 700}), lmsfix::Sleeps());
}

TEST_F(LmsTest, AttemptCountsAreClampedForLocalChats) {
    struct Case {
        int32_t attempts;
        size_t requests;  // attempts plus the one rewrite request
    };
    // The count is held between 3 and 10: 1 becomes 3 and 25 becomes 10, each plus the rewrite
    // request, hence 4 and 11.
    for (const Case& c : {Case{1, 4}, Case{25, 11}}) {
        for (size_t i = 0; i < c.requests; ++i) {
            // Queue exactly as many blanks as requests: a spare one would be left for the next
            // case, and with one too few the fake would echo and the reply would not be empty.
            fake().Queue(kChatPath, 200, ChatAnswer(" "));
        }
        EXPECT_EQ("", LMS_ChatWithRecovery("qwen", "", "x", 0.5f, 10, c.attempts, 0, 0));
        EXPECT_EQ(c.requests, fake().Take("POST", kChatPath).size()) << c.attempts;
    }
}

TEST_F(LmsTest, AnEmptyPrimaryAnswerIsAskedOfTheFallbackInstance) {
    fake().Setup(R"({"models":[{"key":"qwen","instances":[{"id":"qwen"},{"id":"qwen:2"}]}]})");
    fake().Queue(kChatPath, 200, ChatAnswer(""));
    const std::string reply = LMS_ChatWithRecovery("qwen", "", "hello", 0.5f, 10, 3, 1, 0);
    EXPECT_EQ("Echo: hello", reply);
    const std::vector<lmsfix::Request> chats = fake().Take("POST", kChatPath);
    ASSERT_EQ(2u, chats.size());
    // Which of the two instances is asked first is left open; they just have to differ. The switch
    // happens inside the first attempt, so no pause is recorded.
    EXPECT_NE(JsonAt(chats[0].body, "model"), JsonAt(chats[1].body, "model"));
    EXPECT_TRUE(lmsfix::Sleeps().empty());
}

TEST_F(LmsTest, AModelThatDisappearsIsReportedAsReloading) {
    // Three list reads (resolution, the first request mark, the exchange's own resolution), then LM Studio has
    // unloaded everything.
    fake().Setup(R"({"models":[{"key":"qwen","instances":[{"id":"qwen"}]}],"vanish_after_reads":3})");
    fake().Queue(kChatPath, 200, ChatAnswer(""));
    EXPECT_EQ("", LMS_ChatWithRecovery("qwen", "", "x", 0.5f, 10, 3, 0, 0));
    // The code is the same 706 as for a plain empty answer; only the text tells that the model has
    // gone from the list.
    EXPECT_EQ(706, LMS_GetLastErrorCode());
    EXPECT_EQ("LM Studio returned an empty response while the model appears to be reloading.", LMS_GetLastError());
}

TEST_F(LmsTest, CloudSelectionsNeverReachLmStudio) {
    const int32_t before = INT_LMS_InFlightCount();
    // The reply is not checked here, just that neither the in-flight count nor the fake's log
    // changes.
    LMS_SimpleChat("openai:gpt-4o", "", "hi", 0.5f, 10);
    EXPECT_EQ(before, INT_LMS_InFlightCount());
    EXPECT_TRUE(fake().TakeLog().empty());

    EXPECT_EQ("Echo: hi", LMS_SimpleChat("local:qwen", "", "hi", 0.5f, 10));
    // The "local:" prefix selects LM Studio and is stripped before the name is sent. at(0) throws
    // on an empty log instead of reading past its end.
    EXPECT_EQ("qwen", JsonAt(fake().Take("POST", kChatPath).at(0).body, "model"));
}

}  // namespace

// Readers of a tool's reply in the console tool-call mode.
#include "shell/console_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "json/json.h"

namespace {

class ConsoleReply : public testing::Test {
  protected:
    static void SetUpTestSuite() { W_JSON_Init(); }
};

TEST_F(ConsoleReply, StatusWords) {
    struct Case {
        const char* reply;
        const char* status;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {R"({"status":"COMPLETED"})", "completed"},
        {R"({"status":" Success "})", "completed"},
        {R"({"status":"partially_completed"})", "partial"},
        {R"({"status":"pending"})", "processing"},
        {R"({"result":{"status":"running"}})", "processing"},
        {R"({"status":"clarification_required"})", "action_required"},
        {R"({"status":"not_found"})", "not_found"},
        {R"({"status":"TIMEOUT"})", "timeout"},
        {R"({"status":"weird"})", "unknown"},
        {R"({"status":3})", "unknown"},  // only string values count
        {"plain text", "unknown"},
        // A task reply inside the text item wins over the outer status.
        {R"({"status":"COMPLETED","content":[{"type":"text","text":"{\"task_id\":\"t\",\"status\":\"running\"}"}]})",
         "processing"},
        {R"(<|channel|>final<|message|>{"status":"failed"})", "failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(INT_ConsoleReply_Status(c.reply), c.status);
    }
}

TEST_F(ConsoleReply, TaskReplies) {
    struct Case {
        const char* reply;
        int32_t found;
        const char* id;
        const char* status;
    };
    const Case cases[] = {
        {R"({"task_id":" t1 ","status":"Running"})", 1, "t1", "running"},
        {R"({"result":{"task_id":"t2","status":"pending"}})", 1, "t2", "pending"},
        {R"({"status":"COMPLETED","content":[{"type":"text","text":"{\"task_id\":\"t3\",\"status\":\"failed\"}"}]})", 1,
         "t3", "failed"},
        {R"({"task_id":"t4","status":"completed","content":[{"text":"{\"status\":\"running\"}"}]})", 1, "t4",
         "completed"},  // nothing was missing outside, so the text item is not read
        {R"({"status":"completed"})", 0, "", "completed"},
        {"not json", 0, "", ""},
        {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        std::string id = "stale";
        std::string status = "stale";
        EXPECT_EQ(INT_ConsoleReply_ParseTask(c.reply, id, status), c.found);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(ConsoleReply, AnswerText) {
    struct Case {
        const char* reply;
        const char* answer;
    };
    const Case cases[] = {
        {R"({"status":"completed","response_text":"forty-two"})", "forty-two"},
        {R"({"result":{"final_text":"nested"}})", "nested"},
        {R"({"response_raw":"  ","output":"second key"})", "second key"},  // blank values are passed over
        // Unwrapped through a JSON text in the content item.
        {R"({"status":"COMPLETED","content":[{"type":"text","text":"{\"synthesis\":\"deep\"}"}]})", "deep"},
        {R"({"answer":"x [BEG]the meaningful block of text[END] y"})", "the meaningful block of text"},
        {R"({"answer":"short [BEG]tiny[END]"})", "short [BEG]tiny[END]"},  // a block too small to count
        {"just words", "just words"},
        {R"({"nothing":"here"})", R"({"nothing":"here"})"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(INT_ConsoleReply_AnswerText(c.reply), c.answer);
    }
}

TEST_F(ConsoleReply, TruncateAndEscape) {
    EXPECT_EQ(INT_ConsoleReply_Truncate("abc", 300), "abc");
    EXPECT_EQ(INT_ConsoleReply_Truncate("abc", 0), "");
    const std::string long400(400, 'x');
    EXPECT_EQ(INT_ConsoleReply_Truncate(long400, 300),
              std::string(180, 'x') + "\r\n[...truncated 220 chars for transport...]");
    EXPECT_EQ(INT_ConsoleReply_Truncate(long400, 100), std::string(100, 'x') +
                                                           "\r\n[...truncated 300 chars for "
                                                           "transport...]");
    EXPECT_EQ(INT_ConsoleReply_EscapeControlChars("a\\b \"q\"\r\nx\ry\nz\t"), "a\\\\b \\\"q\\\"\\r\\nx\\ry\\nz\t");
    for (const char* word : {"failed", " ERROR ", "not_found", "timeout"}) {
        EXPECT_EQ(INT_ConsoleReply_IsFailureStatus(word), 1) << word;
    }
    for (const char* word : {"completed", "", "fail", "action_required"}) {
        EXPECT_EQ(INT_ConsoleReply_IsFailureStatus(word), 0) << word;
    }
}

}  // namespace

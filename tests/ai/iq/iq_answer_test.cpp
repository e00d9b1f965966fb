#include <string>

#include "ai/iq/iq_answer.h"
#include "ai/iq/iq_delimiters.h"
#include "ai/iq/iq_fixture.h"
#include "ai/iq/iq_model.h"
#include "ai/local/lms_fixture.h"

using iqfix::JsonAt;
using iqfix::Memory;

TEST(IqExtract, FencesTagsAndFormats) {
    struct Case {
        const wchar_t* text;
        const wchar_t* format;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"x ```json\n{\"a\":1}\n``` y", L"auto", L"{\"a\":1}\n"},  // trimming removes blanks only
        {L"see ```\r\ncode here", L"code", L"code here"},           // a fence that never closes
        {L"<answer></answer><response> r </response>", L"auto", L"r"},
        {L"  <answer>a</answer>  ", L"Auto", L"<answer>a</answer>"},  // unknown word: whole text trimmed
        {L"<response>r</response>", L"xml", L"r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plain::Utf8(c.text));
        EXPECT_EQ(IQ_ExtractByFormat(c.text, c.format), c.expected);
    }
    EXPECT_EQ(IQ_TextBetween(L"[a][b]", L"[", L"]", 3), L"");
    EXPECT_EQ(IQ_TextBetween(L"[a][b]", L"[", L"]", 2), L"b");
}

TEST(IqExtract, FinalAnswerPathsAndDelimiters) {
    W_JSON_Init();
    const struct {
        const char* json;
        const char* expected;
    } cases[] = {
        {"{\"result\":{\"content\":[{\"text\":\"deep\"}]}}", "deep"},
        {"{\"final_answer\":\"{\\\"answer\\\":\\\"inner\\\"}\"}", "inner"},
        {"{\"answer\":\"a\",\"synthesis\":\"s\"}", "s"},
    };
    for (const auto& c : cases) {
        const int32_t doc = W_JSON_ParseStringUtf8(c.json);
        EXPECT_EQ(IQ_ExtractFinalAnswer(doc), c.expected) << c.json;
        W_JSON_FreeHandle(doc);
    }
    EXPECT_EQ(IQ_ExtractDelimitedBlock("[beg] short [END] [BEG] the longer block wins [END]"), "the longer block wins");
    EXPECT_EQ(IQ_HasDelimitedAnswer("[BEG]...[END]"), 0);
    EXPECT_EQ(IQ_CleanFinalAnswer("final answer:   forty two\b"), "forty two");
    EXPECT_EQ(IQ_WrapFinalAnswer("q", "[BEG]The answer is 42.[END]"), "[BEG]\r\nThe answer is 42.\r\n[END]");
    // Wrapping a wrapped answer again changes nothing.
    const std::string once = IQ_WrapFinalAnswer("q", "Line one\r\nline two");
    EXPECT_EQ(IQ_WrapFinalAnswer("q", once), once);
    EXPECT_EQ(IQ_WrapFinalAnswer("q", IQ_WrapFinalAnswer("q", once)), once);
}

TEST(IqExtract, NormalizeCompletedReply) {
    W_JSON_Init();
    EXPECT_EQ(IQ_NormalizeCompletedReply("  "), "{}");
    EXPECT_EQ(IQ_NormalizeCompletedReply("plain \"text\""),
              "{\"final_answer\":\"plain \\\"text\\\"\",\"status\":\"completed\"}");
    EXPECT_EQ(IQ_NormalizeCompletedReply("{\"response\":\"r\",\"status\":\"failed\"}"),
              "{\"final_answer\":\"r\",\"response\":\"r\",\"status\":\"failed\"}");
}

class IqCompleteTest : public iqfix::IqTest {
  protected:
    void SetUp() override {
        IqTest::SetUp();
        ASSERT_TRUE(lmsfix::FakeLmStudio::Get().Start());
        lmsfix::FakeLmStudio::Get().Setup(lmsfix::kOneModel);
        LMS_Init(lmsfix::FakeLmStudio::Get().ApiBase());
        IQAPI_SetModel("qwen");
    }
    lmsfix::FakeLmStudio& fake() { return lmsfix::FakeLmStudio::Get(); }
};

TEST_F(IqCompleteTest, DelimitedAnswerCompletesWithoutModelCall) {
    const std::string id = Begin();
    fake().TakeLog();
    IQAsync_FinishTask(slot_, "ChainOfThought", id, "{\"final_answer\":\"[BEG]The answer is 42.[END]\"}", 0);
    EXPECT_TRUE(fake().Take("POST", "/v1/chat/completions").empty());
    const std::string result = IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(result, "final_answer"), "[BEG]\r\nThe answer is 42.\r\n[END]");
    EXPECT_EQ(JsonAt(result, "delimiter_required"), "1");
    EXPECT_EQ(JsonAt(result, "status"), "completed");
    EXPECT_EQ(Memory("IQ_Task_" + id + "_result"), result);
    EXPECT_EQ(Memory("IQ_Status"), "completed");
}

TEST_F(IqCompleteTest, PlainReplyIsReformattedOnce) {
    const std::string id = Begin("ChainOfThought", "{\"query\":\"What is six times seven?\"}");
    fake().Queue("/v1/chat/completions", 200, lmsfix::ChatAnswer("[BEG] Six times seven is 42. [END]"));
    IQAsync_FinishTask(slot_, "ChainOfThought", id, "It is 42 I think", 0);
    const auto calls = fake().Take("POST", "/v1/chat/completions");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].body.find("What is six times seven?"), std::string::npos);
    const std::string result = IQAsync_GetTaskResult(id);
    EXPECT_EQ(JsonAt(result, "final_answer"), "[BEG]\r\nSix times seven is 42.\r\n[END]");
    EXPECT_EQ(JsonAt(result, "delimiter_retry_succeeded"), "1");
}

TEST_F(IqCompleteTest, FailedReformatFailsTheTask) {
    const std::string id = Begin();
    // The fake echoes the prompt, whose only delimited block is the bare "..." of the instruction.
    IQAsync_FinishTask(slot_, "ChainOfThought", id, "It is 42 I think", 0);
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQFailed);
    const std::string stored = Memory("IQ_Task_" + id + "_result");
    EXPECT_EQ(JsonAt(stored, "status"), "failed");
    EXPECT_EQ(JsonAt(stored, "delimiter_retry_succeeded"), "0");
    EXPECT_EQ(JsonAt(IQAsync_GetTaskResult(id), "error"),
              "IQTools final answer did not include required [BEG]...[END] delimiters after retry.");
}

TEST(IqModel, MaxTokenLimits) {
    IQAPI_SetMaxTokens(100);
    EXPECT_EQ(IQAPI_GetMaxTokens(), 256);
    IQAPI_SetMaxTokens(200000);
    EXPECT_EQ(IQAPI_GetMaxTokens(), 131072);
    IQAPI_SetMaxTokens(0);
    IQAPI_SetMaxTokens(-5);
    EXPECT_EQ(IQAPI_GetMaxTokens(), 131072);
    EXPECT_EQ(IQAPI_ResolveMaxTokens(3000), 3000);
    EXPECT_EQ(IQAPI_ResolveMaxTokens(0), 131072);
    IQAPI_SetMaxTokens(2048);
}

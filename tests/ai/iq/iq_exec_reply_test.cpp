// Readers and cleaners of IQ tool replies: status, timing, emptiness, channel markers, questions, delimited blocks
// and the best answer text, checked on the reply shapes the tools and the worker really produce.
#include <gtest/gtest.h>

#include <string>

#include "ai/iq/iq_result_text.h"
#include "json/json.h"
#include "support/fake_service.h"

namespace {

class IqReply : public ::testing::Test {
  protected:
    // The readers parse JSON, so the JSON support has to be ready before the first test of the
    // suite runs.
    static void SetUpTestSuite() { testenv::InitJson(); }
};

// A JSON string literal of text (quotes, backslashes and line breaks escaped).
std::string Lit(const std::string& text) {
    // Used to put one JSON text inside another as a string. Control characters other than the two
    // line breaks are copied unescaped, so a text with a tab, for instance, would not give valid
    // JSON.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

TEST_F(IqReply, NormalizesStatusWordsAndLetsTheInnerReplyWin) {
    struct Case {
        std::string reply;
        const char* expected;
    };
    // Status words are matched in any letter case and may sit under result. Different words fold
    // into one: awaiting_input becomes action_required and pending becomes processing. A word
    // outside the known set, here cancelled, gives unknown, the same as a reply that is not JSON.
    const Case cases[] = {
        {R"({"status":"Succeeded"})", "completed"},
        {R"({"result":{"status":"awaiting_input"}})", "action_required"},
        {R"({"status":"cancelled"})", "unknown"},
        {R"({"status":"pending"})", "processing"},
        {R"({"status":"partially_completed"})", "partial"},
        {R"({"status":"NOT_FOUND"})", "not_found"},
        {"plain words", "unknown"},
        {"", "unknown"},
        // a tool result whose outer status still says processing, with the finished task inside
        {R"({"status":"processing","content":[{"type":"text","text":"{\"status\":\"completed\"}"}]})", "completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(IQResult_NormalizeStatus(c.reply), c.expected);
    }
}

TEST_F(IqReply, ExtractsTaskIdAndStatusFromOuterAndInnerReplies) {
    std::string id;
    std::string status;
    // The id is trimmed and the status lower-cased; both are found one level down, under result.
    EXPECT_TRUE(IQResult_ExtractTaskStatus(R"({"result":{"task_id":" t-1 ","status":"Processing"}})", id, status));
    EXPECT_EQ(id, "t-1");
    EXPECT_EQ(status, "processing");
    // The content text holds its own id and status, and these replace both outer values.
    EXPECT_TRUE(IQResult_ExtractTaskStatus(
        R"({"task_id":"outer","status":"processing","content":[{"text":"{\"task_id\":\"inner\",\"status\":\"COMPLETED\"}"}]})",
        id, status));
    EXPECT_EQ(id, "inner");
    EXPECT_EQ(status, "completed");
    // The outputs still hold "inner" and "completed" at this point, so the empty strings checked
    // below show that a failed read clears them.
    EXPECT_FALSE(IQResult_ExtractTaskStatus(R"({"answer":"x"})", id, status));
    EXPECT_FALSE(IQResult_ExtractTaskStatus("not json", id, status));
    EXPECT_EQ(id, "");
    EXPECT_EQ(status, "");
}

TEST_F(IqReply, ReadsAndClampsPollTiming) {
    struct Case {
        std::string reply;
        int32_t first;
        int32_t interval;
        bool found;
    };
    // Without a usable value the first poll is 0 and the interval 2. The first poll is capped at
    // 300 (500 gives 300) and the interval at 30 ("45" gives 30). An interval of 0 does not count
    // as found. The values of an inner reply replace the outer ones, so 40 wins over 5.
    const Case cases[] = {
        {R"({"first_poll_after_sec":500})", 300, 2, true},
        {R"({"poll_every_sec":0})", 0, 2, false},
        {R"({"poll_every_sec":"45"})", 0, 30, true},
        {R"({"result":{"poll_after_sec":"12"},"polling_interval_sec":2.5})", 12, 2, true},  // 2.5 rounds to even
        {R"({"first_poll_after_sec":"12s"})", 0, 2, false},  // a string that is not all digits does not count
        {R"({"first_poll_after_sec":5,"content":[{"text":"{\"first_poll_after_sec\":40,\"poll_every_sec\":7}"}]})", 40,
         7, true},
        {"", 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // Starting from -1, a value no case expects, shows that both outputs are written even when
        // nothing is found.
        int32_t first = -1;
        int32_t interval = -1;
        EXPECT_EQ(IQResult_ExtractPollTiming(c.reply, first, interval), c.found);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(interval, c.interval);
    }
}

TEST_F(IqReply, RecognisesEmptyCompletions) {
    // Blank text and an empty object count as empty, and so does a completed status with an empty
    // result, whatever blanks and line breaks stand between the members.
    EXPECT_TRUE(IQResult_IsEmptyCompletion("  "));
    EXPECT_TRUE(IQResult_IsEmptyCompletion("{ }"));
    EXPECT_TRUE(IQResult_IsEmptyCompletion("{\r\n  \"status\": \"completed\",\n  \"result\": { }\r\n}"));
    EXPECT_FALSE(IQResult_IsEmptyCompletion("{\"status\": \"completed\", \"result\": {\"a\": 1}}"));
    // This reply has an empty result too, but it is 144 characters long, and the length alone
    // keeps it from being treated as empty.
    EXPECT_FALSE(IQResult_IsEmptyCompletion("{\"status\":\"completed\",\"result\":{},\"note\":\"" +
                                            std::string(100, 'x') + "\"}"));  // over 120 characters
}

TEST_F(IqReply, StripsChannelMarkers) {
    // The role and channel words between the markers go together with the markers; only the text
    // after the message marker is left.
    EXPECT_EQ(IQResult_StripChannelMarkers("<|start|>assistant<|channel|>final<|message|>Hello there"), "Hello there");
    EXPECT_EQ(IQResult_StripChannelMarkers("<|channel|> <|constrain|>Answer"), "Answer");
    EXPECT_EQ(IQResult_StripChannelMarkers("<|end|>"), "<|end|>");  // a pass that leaves nothing is not taken
    EXPECT_EQ(IQResult_StripChannelMarkers("plain"), "plain");
}

TEST_F(IqReply, TruncatesForTransportWithMarker) {
    const std::string text(1000, 'a');
    // Above a small limit, 120 characters are held back for the marker: 500 - 120 = 380 are kept
    // and 1000 - 380 = 620 are reported as cut.
    EXPECT_EQ(IQResult_TruncateForTransport(text, 500),
              std::string(380, 'a') + "\r\n[...truncated 620 chars for transport...]");
    // With a limit of 150 nothing is held back. All 150 characters stay and the marker comes on
    // top, so the result is longer than the limit.
    EXPECT_EQ(IQResult_TruncateForTransport(text, 150),
              std::string(150, 'a') + "\r\n[...truncated 850 chars for transport...]");
    // A text exactly as long as the limit is returned unchanged, and a limit of 0 gives an empty
    // text without a marker.
    EXPECT_EQ(IQResult_TruncateForTransport(text, 1000), text);
    EXPECT_EQ(IQResult_TruncateForTransport(text, 0), "");
    // characters, not bytes: an umlaut is one character and is never cut in half
    EXPECT_EQ(
        IQResult_TruncateForTransport(std::string(10, 'x') + "\xC3\xA4" + std::string(189, 'y'), 70),
        std::string(10, 'x') + "\xC3\xA4" + std::string(59, 'y') + "\r\n[...truncated 130 chars for transport...]");
}

TEST_F(IqReply, SanitizesAndUnescapes) {
    // Control characters such as \x01 and \x7F are dropped and a run of blanks shrinks to one,
    // while the tab stays.
    EXPECT_EQ(IQResult_SanitizeText("<|message|>A\x01  b\xC3\xA4\x7F  c\td"), "A b\xC3\xA4 c\td");  // UTF-8 kept
    // Escapes are resolved whether they carry one backslash or two, since a text may have been
    // escaped twice on its way: both forms of \r\n become one real line break.
    EXPECT_EQ(IQResult_UnescapeText(R"(a\\r\\nb\r\nc\\nd\ne\\tf\tg\"h)"), "a\r\nb\r\nc\nd\ne\tf\tg\"h");
}

TEST_F(IqReply, ExtractsShortFinalAnswers) {
    // A final answer label beats the lines before it.
    EXPECT_EQ(IQResult_ExtractFinalAnswer("Step one.\nStep two.\nFINAL ANSWER: 42", 200), "42");
    // Without a label or a block the heading, the bullet, the status line and the empty line are
    // skipped, and the first ordinary line is the answer; later lines are left out.
    EXPECT_EQ(IQResult_ExtractFinalAnswer("# Heading\n- bullet\nStatus: ok\n\nParis is the capital.\nMore.", 200),
              "Paris is the capital.");
    EXPECT_EQ(IQResult_ExtractFinalAnswer("Intro [BEG]\nThe result is twelve apples.\n[END] outro", 200),
              "The result is twelve apples.");
    // The line has 224 characters, more than the raised limit of 80, so it is cut after the last
    // sentence that fits.
    const std::string longLine = "First sentence is here. " + std::string(200, 'z');
    EXPECT_EQ(IQResult_ExtractFinalAnswer(longLine, 10), "First sentence is here.");  // limit raised to 80
    // With no sentence end to cut at, the text is cut hard at the limit.
    EXPECT_EQ(IQResult_ExtractFinalAnswer(std::string(200, 'q'), 80), std::string(80, 'q'));
}

TEST_F(IqReply, PicksTheLongestMeaningfulDelimitedBlock) {
    // The delimiters match in any letter case, and the full sentence wins over the short "ok"
    // although it comes second.
    EXPECT_EQ(IQResult_ExtractBegEnd("[BEG]ok[END] then [beg] A complete sentence with words. [end]"),
              "A complete sentence with words.");
    // A reply that merely repeats the instruction about the delimiters has them too, so its blocks
    // must not be taken for an answer.
    EXPECT_EQ(IQResult_ExtractBegEnd("Write it inside [BEG] and [END]: [BEG]put answer inside [BEG][END]"), "");
    EXPECT_EQ(IQResult_ExtractBegEnd("[BEG] open without end"), "");
    // The raw string holds a backslash and an n, not real line breaks; these are turned into real
    // ones in the block that is returned.
    EXPECT_EQ(IQResult_ExtractBegEnd(R"([BEG]\nLine one here\nLine two\n[END])"),
              "\nLine one here\nLine two\n");  // only blanks are trimmed
    // Length is not enough for a block to count: 15 dashes say nothing, while a short labelled
    // value does.
    EXPECT_FALSE(IQResult_IsMeaningfulBlock("---------------"));
    EXPECT_TRUE(IQResult_IsMeaningfulBlock("Answer: 12345678"));
}

TEST_F(IqReply, ExtractsTheBestText) {
    struct Case {
        std::string reply;
        const char* expected;
    };
    // A block between delimiters keeps its line breaks, unlike the same kind of block in
    // IQResult_ExtractFinalAnswer. If no known answer member is found, the reply itself is
    // returned, so the caller still has something to show.
    const Case cases[] = {
        // one level unwrapped: response_raw is itself a JSON text with a final_text
        {"{\"response_raw\":" + Lit(R"({"final_text":"The final words."})") + "}", "The final words."},
        {R"({"status":"completed","content":[{"type":"text","text":"{\"final_answer\":\"Inner answer\"}"}]})",
         "Inner answer"},
        {"{\"final_answer\":" + Lit("Intro.\n[BEG]\nThe delimited answer text.\n[END]") + "}",
         "\nThe delimited answer text.\n"},
        {"<|channel|>final<|message|>Hi", "Hi"},
        {R"({"unrelated":"x"})", R"({"unrelated":"x"})"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(IQResult_ExtractText(c.reply), c.expected);
    }
}

TEST_F(IqReply, FindsAskBackQuestionsAndClarificationRequests) {
    // The ask_back question is found even though the status says completed.
    EXPECT_EQ(
        IQResult_ExtractAskBackQuestion(R"({"status":"completed","result":{"ask_back":{"prompt":"Which year?"}}})"),
        "Which year?");
    // There is no ask_back here; the status alone makes the response text the question.
    EXPECT_EQ(IQResult_ExtractAskBackQuestion(R"({"status":"needs_input","response":"Tell me the city?"})"),
              "Tell me the city?");
    // Only the sentence that ends in the question mark is returned, without the text before or
    // after it.
    EXPECT_EQ(IQResult_FirstQuestion("Noted. Which one do you mean? And more"), "Which one do you mean?");
    EXPECT_EQ(IQResult_FirstQuestion("No question here."), "");
    EXPECT_TRUE(IQResult_LooksStructured(R"({"a":1})"));
    EXPECT_FALSE(IQResult_LooksStructured("Which city?"));

    const std::string question = "Which city do you mean?";
    // A short plain reply that is a question counts as a request. With 380 characters in front,
    // 404 in all, the same question is taken as part of an answer.
    EXPECT_TRUE(IQResult_IsClarificationRequest(question, ""));
    EXPECT_FALSE(IQResult_IsClarificationRequest(std::string(380, 'w') + " " + question, ""));
    EXPECT_TRUE(IQResult_IsClarificationRequest(R"({"status":"requires_input"})", ""));
    // The mere presence of ask_back is enough, even with an empty question and a completed status.
    EXPECT_TRUE(IQResult_IsClarificationRequest(R"({"status":"completed","ask_back":{"question":""}})", ""));
    EXPECT_FALSE(IQResult_IsClarificationRequest("The answer is 4.", ""));
    // A question in the second argument does not make an empty reply a request.
    EXPECT_FALSE(IQResult_IsClarificationRequest("", "Which?"));
}

TEST_F(IqReply, ExtractsTheImprovedPrompt) {
    // The prompt is found under result and trimmed.
    EXPECT_EQ(IQResult_ExtractEnhancedPrompt(R"({"result":{"improved_prompt":" Better prompt "}})"), "Better prompt");
    EXPECT_EQ(IQResult_ExtractEnhancedPrompt(
                  "{\"content\":[{\"text\":" + Lit(R"({"enhanced_prompt":"Nested prompt"})") + "}]}"),
              "Nested prompt");
    // The delimited block wins over the thinking text in front of it and keeps its line breaks.
    EXPECT_EQ(
        IQResult_ExtractEnhancedPrompt(
            "{\"enhanced_prompt\":" + Lit("Thinking Process: hmm\n[BEG]\nWrite a haiku about rain.\n[END]") + "}"),
        "\nWrite a haiku about rain.\n");
    // A reply that is not JSON gives nothing here, while IQResult_ExtractText would hand back the
    // text itself.
    EXPECT_EQ(IQResult_ExtractEnhancedPrompt("not json"), "");
}

TEST_F(IqReply, WrapsRecords) {
    // The quotes in the message must come out escaped, or the record would not be valid JSON.
    EXPECT_EQ(testenv::Canon(IQResult_WrapError("boom \"x\"")),
              testenv::Canon(R"({"status":"failed","error":"boom \"x\""})"));
    // The text is trimmed once and stored under three names, so readers that look for any one of
    // them find the same answer.
    EXPECT_EQ(testenv::Canon(IQResult_WrapText("  hi  ")),
              testenv::Canon(R"({"status":"completed","response_text":"hi","response_raw":"hi","final_text":"hi"})"));
}

}  // namespace

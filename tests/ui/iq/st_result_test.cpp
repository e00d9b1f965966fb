// Canonical IQ results built from replies shaped as the IQ runtime, the TimerTools bridge and the MCP tool layer
// give them: a table of replies with the record each must give, the TestPrompt bridge's own replies (a failed run
// must not read as completed), executions, and the text cleaning.
#include <string>

#include "ai/iq/iq_exec.h"
#include "core/text_encoding.h"
#include "st_fixture.h"
#include "timers/timer_tools.h"
#include "tools/registry/outcome.h"
#include "ui/iq/st_result.h"

using stfix::Doc;

namespace {

// The record built for a reply, parsed.
int32_t Canonical(const std::string& source, const std::string& reply, const std::string& parent = "") {
    // The handle starts at 0 and is filled by the call; the tests wrap the returned value in a
    // Doc. EXPECT is used because an ASSERT cannot stand in a function that returns a value.
    int32_t record = 0;
    EXPECT_EQ(1, INT_ST_CanonicalizeResult(source, reply, parent, record));
    return record;
}

// Gives the part after the last hyphen, so stres-1-7 yields 7. A text without a hyphen comes back
// whole, because npos + 1 wraps to 0.
std::string SequenceOf(const std::string& id) {
    return id.substr(id.rfind('-') + 1);
}

// A serialised tool result, as the tool layer hands it to a caller.
std::string ToolResult(int32_t handle) {
    Doc doc(handle);
    return HTP_WideToUtf8(W_JSON_ToString(doc.get(), 0, 0));
}

class StResult : public stfix::MemoryTest {};

TEST_F(StResult, RepliesOfEveryShapeGiveOneRecord) {
    struct Case {
        const char* name;
        const char* reply;
        const char* status;
        const char* kind;
        const char* display;      // nullptr: no display_text
        const char* machineText;  // nullptr: none
        const char* machineJson;  // nullptr: none
        const char* selectedPath;
        const char* errorText;
    };
    // A final answer that is itself JSON is opened: a text inside it becomes the display and
    // machine text, and the object is kept as machine JSON. Pure structure has no machine text and
    // is displayed as JSON. The path $ stands for the whole reply. With an error, the innermost
    // message is wanted, as in the HTTP 401 case where it sits in JSON quoted inside the error
    // string.
    const Case cases[] = {
        {"plain text", "Forty-two", "completed", "final_text", "Forty-two", nullptr, nullptr, nullptr, nullptr},
        {"empty", "", "empty", "empty", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"final answer holding JSON with a text",
         R"({"status":"completed","result":{"final_answer":"{\"final_answer\":\"Buy 3 apples\"}"}})", "completed",
         "final_json", "Buy 3 apples", "Buy 3 apples", R"({"final_answer":"Buy 3 apples"})", "result.final_answer",
         nullptr},
        {"final answer holding pure structure", R"({"result":{"final_answer":"{\"count\":3,\"ok\":true}"}})",
         "completed", "final_json", R"({"count":3,"ok":true})", nullptr, R"({"count":3,"ok":true})",
         "result.final_answer", nullptr},
        {"status only", R"({"status":"completed"})", "completed", "empty", nullptr, nullptr, nullptr, nullptr, nullptr},
        {"unknown object", R"({"bar":"x","foo":1})", "completed", "final_json", R"({"bar":"x","foo":1})", nullptr,
         R"({"bar":"x","foo":1})", "$", nullptr},
        {"ask back", R"({"ask_back":{"question":"Which exchange?"},"resume_token":"rt-9"})", "action_required",
         "question", "Which exchange?", nullptr, nullptr, "ask_back.question", nullptr},
        {"failed with a message", R"({"status":"failed","error":{"message":"Model not loaded"}})", "failed", "error",
         "Model not loaded", nullptr, nullptr, nullptr, "Model not loaded"},
        {"service answer quoted in the error",
         R"({"status":"error","error":"HTTP 401 body: {\"error\":{\"message\":\"Invalid API key\"}}"})", "error",
         "error", "Invalid API key", nullptr, nullptr, nullptr, "Invalid API key"},
        // "response" is no answer path: the whole reply is the machine JSON, its text the display
        {"plain response is not a payload", R"({"response":"Sunny, 21 degrees"})", "completed", "final_json",
         "Sunny, 21 degrees", nullptr, R"({"response":"Sunny, 21 degrees"})", "$", nullptr},
        {"thinking removed from the answer",
         R"({"final_answer":"<think>count them</think>Three apples.\nReasoning: obvious"})", "completed", "final_text",
         "Three apples.", "Three apples.", nullptr, "final_answer", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc r(Canonical("", c.reply));
        EXPECT_EQ("iqtools.ki_result.v1", r.Str("schema"));
        EXPECT_EQ(c.status, r.Str("status"));
        EXPECT_EQ(c.kind, r.Str("kind"));
        // Tells an absent member from an empty one: for nullptr the member must not exist in the
        // record at all, and a member holding an empty text would fail.
        auto expectMember = [&r](const char* member, const char* value) {
            if (value == nullptr)
                EXPECT_FALSE(r.Has(member)) << member << ": " << r.Str(member);
            else
                EXPECT_EQ(value, r.Str(member)) << member;
        };
        expectMember("display_text", c.display);
        expectMember("machine_text", c.machineText);
        expectMember("machine_json", c.machineJson);
        expectMember("selected_path", c.selectedPath);
        expectMember("error_text", c.errorText);
        EXPECT_FALSE(r.Has("result_id"));  // no source and no parent
        EXPECT_EQ("0", r.Num("execution_count"));
    }
}

TEST_F(StResult, ResultIdsAreDrawnOnlyForASourceOrAParent) {
    // Draws one id to learn where the running number stands. The checks below count on from it, so
    // no other id may be drawn in between.
    const std::string before = INT_ST_NewResultId();
    EXPECT_EQ(0u, before.rfind("stres-", 0));
    {
        Doc r(Canonical("", "Forty-two"));
        EXPECT_FALSE(r.Has("result_id"));
        EXPECT_EQ("Forty-two", r.Str("raw_payload"));
    }
    Doc run(Canonical(" Immediate run ", "Forty-two"));
    EXPECT_EQ("Immediate run", run.Str("source"));
    // If the first id ended in 5, this one must end in 6. The reply without a source in between
    // would have made it 7 had it drawn an id.
    EXPECT_EQ(std::to_string(std::stoi(SequenceOf(before)) + 1), SequenceOf(run.Str("result_id")));
    // A parent alone is enough to draw an id, even with an empty source.
    Doc follow(Canonical("", "More", "stres-1-1"));
    EXPECT_EQ("stres-1-1", follow.Str("parent_result_id"));
    EXPECT_EQ(std::to_string(std::stoi(SequenceOf(before)) + 2), SequenceOf(follow.Str("result_id")));
    // a source found only in the reply is kept but draws no id
    Doc timed(Canonical("", R"({"source":"manual_test","response_text":"ok"})"));
    EXPECT_EQ("manual_test", timed.Str("source"));
    EXPECT_FALSE(timed.Has("result_id"));
}

TEST_F(StResult, InnerPayloadIsReadBeforeTheEnvelope) {
    // an MCP tool result whose text holds the IQ tool's JSON answer
    const std::string inner = R"({"status":"completed","final_answer":"Inner answer","request_id":"iq-77"})";
    // Wraps the inner JSON with the tool layer's own function instead of a handwritten envelope,
    // so the test follows the real reply shape.
    const std::string reply = ToolResult(MCP_IO_CompletedResponseW(HTP_Utf8ToWide(inner)));
    Doc r(Canonical("Immediate run", reply));
    EXPECT_EQ("content[0].text", r.Str("semantic_payload_path"));
    EXPECT_EQ("Inner answer", r.Str("machine_text"));
    // The path is relative to the inner payload. The way to that payload is kept apart in
    // semantic_payload_path.
    EXPECT_EQ("final_answer", r.Str("selected_path"));
    EXPECT_EQ("iq-77", r.Str("request_id"));
    EXPECT_EQ("completed", r.Str("status"));

    // a "response" member holding a JSON array is a payload; a numeric id is no request id
    Doc arr(Canonical("", R"({"id":7,"response":"[{\"answer\":\"a\"}]"})"));
    EXPECT_EQ("response", arr.Str("semantic_payload_path"));
    EXPECT_FALSE(arr.Has("request_id"));
}

TEST_F(StResult, ToolFailuresReadAsFailures) {
    const std::string failed = ToolResult(MCP_IO_FailedResponse("IQTools::ChainOfThought", "TIMEOUT", "Run timed out"));
    // The source is empty, so the failure has to be recognised from the reply alone.
    EXPECT_TRUE(INT_ST_ResultIsFailure("", failed)) << failed;
    EXPECT_EQ("error", INT_ST_ResultKindOf("", failed));
    // Searched for and not compared whole, so the display text may carry more than the message.
    EXPECT_NE(std::string::npos, INT_ST_ResultDisplayTextOf(failed).find("Run timed out"));
    EXPECT_FALSE(INT_ST_ResultIsFailure("", "Forty-two"));
}

// --- replies of the TimerTools TestPrompt bridge, from its own handler with the executors faked

struct ExecutorAnswer {
    int32_t rc = 1;
    std::string result, error;
};
ExecutorAnswer g_executor;
// Ignores the prompt arguments and copies g_executor into the outputs, so a test decides the
// outcome without a model being called. The return code is what separates success from failure.
int32_t FakeExecutors(const PromptExecArgs&, std::string& result, std::string& modelUsed, std::string& error) {
    result = g_executor.result;
    modelUsed = "qwen";
    error = g_executor.error;
    return g_executor.rc;
}

class StTestPromptReply : public stfix::MemoryTest {
  protected:
    void SetUp() override {
        // The base class is set up first and torn down last, so the executors are exchanged and
        // given back while its environment still stands.
        MemoryTest::SetUp();
        previous_ = IQExec_SetExecutors(&FakeExecutors);
    }
    void TearDown() override {
        // Puts back the function that was installed before, not a fixed default, so other tests
        // find what they had.
        IQExec_SetExecutors(previous_);
        MemoryTest::TearDown();
    }
    static std::string Run(int32_t rc, const std::string& result, const std::string& error) {
        // Has to be filled before the handler is called, because FakeExecutors reads it during the
        // run.
        g_executor = {rc, result, error};
        // The two raw strings join into one JSON object. The synchronous wait makes the reply
        // carry the outcome of the run, which the tests then read from it.
        return MCP_Timer_TestPrompt(
            R"({"prompt":"How many apples?","model":"qwen","use_direct_lm":true,"use_tools":false,)"
            R"("wait_sync":1,"wait_timeout_seconds":30})");
    }
    IQExecutorsFn previous_ = nullptr;
};

TEST_F(StTestPromptReply, AFailedRunIsAFailedResultNotCompleted) {
    const std::string reply = Run(0, "", "LM Studio request failed: connection refused (10061)");
    Doc r(Canonical("Immediate run", reply));
    EXPECT_EQ("failed", r.Str("status")) << reply;
    EXPECT_EQ("error", r.Str("kind"));
    // The executor's error must arrive unchanged in error_text, while the display text need merely
    // contain it.
    EXPECT_EQ("LM Studio request failed: connection refused (10061)", r.Str("error_text"));
    EXPECT_NE(std::string::npos, r.Str("display_text").find("connection refused")) << r.Str("display_text");
    EXPECT_TRUE(INT_ST_ResultIsFailure("Immediate run", reply));
}

TEST_F(StTestPromptReply, ASuccessfulRunIsCompletedWithItsAnswer) {
    const std::string reply = Run(1, "Forty-two apples.", "");
    Doc r(Canonical("Immediate run", reply));
    EXPECT_EQ("completed", r.Str("status")) << reply;
    EXPECT_EQ("final_text", r.Str("kind"));
    EXPECT_EQ("Forty-two apples.", r.Str("display_text"));
    // An empty error from the executor must leave no error_text member behind, not even an empty
    // one.
    EXPECT_FALSE(r.Has("error_text"));
    EXPECT_FALSE(INT_ST_ResultIsFailure("Immediate run", reply));
}

TEST_F(StResult, ExecutionsAreCopiedWithTheirOutputsAndErrors) {
    // Three executions of different shape: one with an answer inside result, one that failed and
    // names no executor, and one whose response string holds JSON. The outer status partial is
    // also expected as the record's kind.
    const std::string reply = R"({"status":"partial","executions":[)"
                              R"({"executor":"IQTools::ChainOfThought","status":"COMPLETED","flow_mode":"fanout",)"
                              R"("result":{"final_answer":"<think>x</think>Forty-two"}},)"
                              R"({"status":"failed","error_message":"Model not loaded"},)"
                              R"({"executor":"IQTools::Debate","response":"{\"votes\":3}"}]})";
    Doc r(Canonical("", reply));
    EXPECT_EQ("3", r.Num("execution_count"));
    EXPECT_EQ("partial", r.Str("kind"));
    EXPECT_EQ("IQTools::ChainOfThought", r.Str("executions[0].executor"));
    // The reply says COMPLETED; the record holds statuses in lower case.
    EXPECT_EQ("completed", r.Str("executions[0].status"));
    EXPECT_EQ("fanout", r.Str("executions[0].flow_mode"));
    EXPECT_EQ("Forty-two", r.Str("executions[0].output_text"));
    EXPECT_EQ("executions[0].result.final_answer", r.Str("executions[0].selected_path"));
    // An execution without an executor name is numbered from one, so the element at index 1
    // becomes Exec 2.
    EXPECT_EQ("Exec 2", r.Str("executions[1].executor"));
    EXPECT_EQ("Model not loaded", r.Str("executions[1].error_message"));
    EXPECT_EQ("executions[1].error_message", r.Str("executions[1].selected_path"));
    // The quoted response is parsed and stored as JSON, not as an output text with escapes in it.
    EXPECT_EQ(R"({"votes":3})", r.Str("executions[2].output_json"));
    // the failed element's error is the reply's error; the display takes the last settled output
    EXPECT_EQ("Model not loaded", r.Str("error_text"));
    EXPECT_EQ("Forty-two", r.Str("display_text"));
}

TEST(StResultText, ThinkingIsRemoved) {
    struct Case {
        const char* text;
        const char* stripped;
    };
    // Tags match in any letter case, and an unclosed one removes the rest of the text. Lines
    // beginning with a reasoning or analysis label go as a whole, whereas the bracketed markers
    // vanish and the line between them stays. Blanks on both sides of a removed block remain,
    // hence the two in the first case, but the ends of the text are trimmed.
    const Case cases[] = {
        {"before <THINK>hidden</think> after", "before  after"},
        {"answer <think>never closed", "answer"},
        {"<thinking>a</thinking>kept<thinking>b</thinking>", "kept"},
        {"```thinking\nsteps\n```\nResult", "Result"},
        {"Line one\r\nreasoning: dropped\n  Analysis: dropped too\nLine two\n", "Line one\r\nLine two"},
        {"[thinking]\nkept line\n[/thinking]", "kept line"},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.stripped, INT_ST_StripThinking(c.text));
    }
}

TEST(StResultText, NormalisingUndoesEscapesAndWritesCrLf) {
    // A plain TEST has no fixture to prepare the JSON support, so the test does it before its
    // first call.
    W_JSON_Init();
    // The input mixes a written-out \n, a lone CR and a real CRLF. Each becomes one CRLF, and the
    // existing pair is not doubled.
    EXPECT_EQ("a\r\nb\r\nc\r\nd", INT_ST_NormalizeResultText("a\\nb\rc\r\nd"));
    // The text holds three backslashes before each quote. One round of unescaping leaves a
    // backslash and a quote, the second leaves the quote alone.
    EXPECT_EQ("say \"hi\"", INT_ST_NormalizeResultText("say \\\\\\\"hi\\\\\\\""));  // escaped twice
    EXPECT_EQ("\ttabbed\t", INT_ST_NormalizeResultText("  \ttabbed\t  "));          // only blanks are trimmed
    EXPECT_EQ("\xC3\xA4 \xE4\xBD\xA0", INT_ST_NormalizeResultText("\\u00e4 \\u4f60"));
    // A status and a count hold nothing to read, so the text is structural. A final_answer makes
    // the same kind of object an answer, and plain words are no structure.
    EXPECT_TRUE(INT_ST_IsStructuralText(R"({"status":"ok","count":1})"));
    EXPECT_FALSE(INT_ST_IsStructuralText(R"({"final_answer":"x"})"));
    EXPECT_FALSE(INT_ST_IsStructuralText("plain words"));
}

}  // namespace

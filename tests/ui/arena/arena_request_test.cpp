// The arena's model request: reply cleaning on real-looking replies of the IQ executors and providers, the IQ
// execution request built from a slot's option string (through the executor seam), and whole requests run through
// the shared IQ executors against the fake LM Studio (one loaded model "qwen", which answers "Echo: " + the prompt
// unless a reply is queued).
#include <windows.h>

#include <string>
#include <thread>

#include "ai/iq/iq_exec.h"
#include "ai/iq/iq_strategy_fixture.h"
#include "ai/local/lms_state.h"
#include "core/plain_text.h"
#include "net/loopback.h"
#include "timers/timer_executors.h"
#include "ui/arena/arena_iqcfg.h"
#include "ui/arena/arena_reply.h"
#include "ui/arena/arena_request.h"

namespace {

// --- the executor seam: what the request handed over, and the answer it gets

struct Captured {
    // Tests read calls, prompt and request after a run, and write rc, raw and error before one to
    // choose the executor's answer. A count of 0 proves that a request was turned down before the
    // executor.
    int32_t calls = 0;
    IQExecPrompt prompt;
    IQExecRequest request;
    int32_t rc = 1;
    std::string raw = "ok";
    std::string error;
};
// The executor is installed as a plain function pointer and cannot carry state, so the record
// lives in one static object shared by the executor, the fixture and the tests.
Captured& Seen() {
    static Captured c;
    return c;
}
// Stands in for the executors: it stores copies of what it was handed and answers from the canned
// fields. Each call overwrites the stored prompt and request, so after several calls only the last
// one can be inspected, while calls keeps adding up.
int32_t CaptureExecutor(const IQExecPrompt& p,
                        const IQExecRequest& r,
                        std::string& result,
                        std::string& modelUsed,
                        std::string& error) {
    Captured& c = Seen();
    ++c.calls;
    c.prompt = p;
    c.request = r;
    result = c.raw;
    modelUsed = "m";
    error = c.error;
    return c.rc;
}

// The request returns its reply and fills the other two through reference parameters; a test can
// then check all three results together.
struct Outcome {
    std::string reply, error, thinking;
};
// Runs one request to its end on the calling thread. A tokenLimit of 0 means no limit was chosen,
// and the provider's default applies.
Outcome Ask(const std::string& model,
            const std::string& provider,
            const std::string& options,
            bool toolsAllowed,
            int32_t tokenLimit,
            const std::string& prompt = "Your turn.") {
    Outcome run;
    run.reply =
        DialogForm_RunModelRequest(model, provider, options, toolsAllowed, prompt, tokenLimit, run.error, run.thinking);
    return run;
}

// Runs requests with the executor replaced, so that nothing needs a model server and the built
// request can be checked field by field.
class ArenaRequest : public ::testing::Test {
  protected:
    void SetUp() override {
        testenv::InitJson();
        // Assigning a new object also brings back rc 1, raw "ok" and an empty error, so answers
        // set by an earlier test do not leak into this one.
        Seen() = Captured();
        DialogForm_SetRequestHooks({&IQCFG_GetValue, &DialogForm_NormalizeIqModeText});  // as start-up links them
        DialogForm_SetExecutor(&CaptureExecutor);
    }
    void TearDown() override {
        // Both seams are process-wide. ArenaModelRequest sets no dialog executor of its own, so a
        // leftover CaptureExecutor would answer its requests instead of the shared executors.
        DialogForm_SetExecutor(nullptr);
        DialogForm_SetRequestHooks({});
    }
};

TEST(ArenaReply, ErrorDetailReadsFailureTexts) {
    testenv::InitJson();
    // 500 characters are longer than the 420 that a plain-text detail keeps; the expected text is
    // 420 characters followed by three dots.
    const std::string long500(500, 'x');
    std::string umlauts;
    // Each round adds two bytes, 1000 in all. Keeping 420 characters therefore means 840 bytes,
    // which is the length the expected value takes from this string; a cut counted in bytes would
    // stop after 210 characters.
    for (int i = 0; i < 500; ++i)
        umlauts += "\xC3\xA4";  // "ä": the cut counts characters, not bytes
    struct Case {
        const char* name;
        std::string text;
        std::string detail;
    };
    // The rows go from texts that carry no information, which get a fixed sentence, to payloads
    // where the message must be dug out of nested members or out of JSON held in a string. A code,
    // whether text or number, follows the message in brackets.
    const Case cases[] = {
        {"empty", "  ", "No response payload returned."},
        {"unknown", "Unknown Error.", "No diagnostic details returned by executor."},
        {"unknown failed", "[failed] unknown error.", "No diagnostic details returned by executor."},
        {"provider body",
         R"(HTP_Request (URL: https://api.openai.com/v1/chat/completions) HTTP status code 429 body: {"error":{"message":"quota exceeded","code":"rate_limit"}})",
         "quota exceeded [rate_limit]"},
        {"body before the error tail", R"(Body: {"error":{"message":"bad key","code":401}}): Error 12175)",
         "bad key [401]"},
        {"router metadata", R"(BODY:{"error":{"metadata":{"raw":"upstream overloaded"}}})", "upstream overloaded"},
        {"415", "HTTP status code 415 returned by server",
         "HTTP 415 Unsupported Media Type. POST requests must use application/json."},
        {"plain json error", R"({"error":"model not loaded"})", "model not loaded"},
        {"detail member", R"({"detail":"Not Found","code":"404"})", "Not Found [404]"},
        {"nested execution error", R"({"status":"failed","executions":[{"error":"{\"message\":\"inner failure\"}"}]})",
         "inner failure"},
        {"message that is a payload", R"({"message":"{\"error\":{\"message\":\"deep\"}}"})", "deep"},
        {"trace without a message", R"({"status":"failed","execution_count":0,"success_count":0})",
         "Request failed. See log window for raw JSON details."},
        {"long plain text", long500, std::string(420, 'x') + "..."},
        {"long non-Latin text", umlauts, umlauts.substr(0, 840) + "..."},
        {"json escapes undone", "Fehler: \\u00e4 nicht gefunden", "Fehler: \xC3\xA4 nicht gefunden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DialogForm_ErrorDetail(c.text), c.detail);
    }
}

TEST(ArenaReply, ThinkingIsSplitFromTagsAndReasoningMembers) {
    testenv::InitJson();
    // The count is of blocks taken, not of text found: an empty thought block still yields its
    // heading and counts as 1. Several blocks are joined by a line of three dashes, in the order
    // they appear.
    struct Case {
        const char* raw;
        const char* thinking;
        const char* clean;
        int32_t count;
    };
    // The self-closing tag in the fourth row is dropped from the clean text but adds neither a
    // heading nor to the count, which stays 2. The JSON rows take the thinking from a reasoning
    // member and the clean text from the answer member.
    const Case cases[] = {
        {"<think>plan</think>Hello", "[THINK]\r\nplan", "Hello", 1},
        {"<THINK> a </Think>b", "[THINK]\r\na", "b", 1},
        {"x</think>y<think>z", "", "x</think>y<think>z", 0},  // a closing tag first: nothing to take, and it ends
        {"<reason>r1</reason><analysis>a1</analysis> answer <think/>", "[REASON]\r\nr1\r\n---\r\n[ANALYSIS]\r\na1",
         "answer", 2},
        {"<thought></thought>only", "[THOUGHT]\r\n", "only", 1},
        {R"({"response_text":"Hi there","choices":[{"message":{"reasoning_content":"because"}}]})",
         "[REASONING]\r\nbecause", "Hi there", 1},
        {R"({"status":"completed","final_text":"Done","execution_count":1,"executions":[{"reasoning":"steps"}]})",
         "[REASONING]\r\nsteps", "Done", 1},
        {"plain answer", "", "plain answer", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        const DialogThinkingSplit split = DialogForm_SplitThinking(c.raw);
        EXPECT_EQ(split.thinking, c.thinking);
        EXPECT_EQ(split.clean, c.clean);
        EXPECT_EQ(split.count, c.count);
    }
    // Stripping removes a complete pair together with its content and a self-closing tag by
    // itself. An opening tag that is never closed stays, so the text after it is not lost.
    EXPECT_EQ(DialogForm_StripThinkTags("<think>a</think>Keep<THINK/> this<think>open"), "Keep this<think>open");
}

TEST(ArenaReply, ExtractedRepliesShowAnswersOrDiagnostics) {
    testenv::InitJson();
    struct Case {
        const char* name;
        std::string raw;
        std::string reply;
    };
    // A failure gets its status in lower case as a bracketed prefix, so "Timeout" becomes
    // [timeout]. Raw text that only reports an HTTP error, and an empty payload, are given
    // [failed].
    const Case cases[] = {
        {"plain", "  Hello there  ", "Hello there"},
        {"non-Latin stays UTF-8",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE4\xBD\xA0\xE5\xA5\xBD",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE4\xBD\xA0\xE5\xA5\xBD"},
        {"executor result",
         R"({"status":"completed","iq_exec_mode_applied":"fanout","final_text":"The answer is 4.","execution_count":1,"success_count":1})",
         "The answer is 4."},
        {"escaped breaks", "Line one\\nLine two\\tend", "Line one\nLine two\tend"},
        {"think block removed", "<think>hidden</think> Visible", "Visible"},
        {"failure envelope", R"({"status":"failed","error":"All executors failed."})",
         "[failed] All executors failed."},
        {"failure with status", R"({"status":"Timeout","error":{"message":"took too long"}})",
         "[timeout] took too long"},
        {"http failure text", "HTP_Request (URL: http://127.0.0.1:1234/v1/chat/completions) HTTP status code 500",
         "[failed] HTP_Request (URL: http://127.0.0.1:1234/v1/chat/completions) HTTP status code 500"},
        {"empty", "", "[failed] No response payload returned."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DialogForm_ExtractReplyText(c.raw), c.reply);
    }
    // Extracted text is capped at 400000 characters; the input is 10 over the cap, so those 10
    // must be gone.
    EXPECT_EQ(DialogForm_ExtractReplyText(std::string(400010, 'a')).size(), 400000u);
}

TEST(ArenaReply, CollectedRepliesAreCleanedForDisplay) {
    testenv::InitJson();
    struct Case {
        const char* reply;
        const char* error;
        const char* display;
    };
    // A reply with content wins over the error text, as the last row shows with "ignored". The
    // error is used only when the reply is blank, and then goes through the same message lookup as
    // other failure payloads.
    const Case cases[] = {
        {"", "", "[no response]"},
        {"  ", "connection reset", "[error] connection reset"},
        {"", R"({"error":{"message":"invalid model","code":"model_not_found"}})",
         "[error] invalid model [model_not_found]"},
        {R"({"status":"completed","final_text":"Paris.","execution_count":1})", "", "Paris."},
        {"Thinking about it.\r\nFinal answer: **Paris**", "", "Paris"},
        {"HTTP status code 401 Unauthorized", "", "[error] HTTP status code 401 Unauthorized"},
        {"We should talk about rain.", "ignored", "We should talk about rain."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(DialogForm_CleanReply(c.reply, c.error), c.display);
    }
    // A trace is recognised by its member names even when it is not valid JSON, here with single
    // quotes and then as name=value pairs. The third check guards ordinary prose that merely
    // contains a similar word.
    EXPECT_TRUE(DialogForm_LooksLikeExecTrace("{'execution_count': 2}"));
    EXPECT_TRUE(DialogForm_LooksLikeExecTrace("iq_exec_mode_applied=fanout use_direct_lm=1"));
    EXPECT_FALSE(DialogForm_LooksLikeExecTrace("the executions were fine"));
    // One brace alone is not enough to count as JSON, while an empty array with blanks around it
    // is.
    EXPECT_FALSE(DialogForm_LooksLikeJson("{"));
    EXPECT_TRUE(DialogForm_LooksLikeJson(" [] "));
}

TEST(ArenaRequestHint, BudgetFollowsTheTokenLimit) {
    // The budget is half the token limit, rounded down and never below 64: 100 gives 50 and is
    // raised to 64, 513 gives 256. Zero and negative limits get 1024.
    EXPECT_EQ(DialogForm_ReplyCharBudget(0), 1024);
    EXPECT_EQ(DialogForm_ReplyCharBudget(-5), 1024);
    EXPECT_EQ(DialogForm_ReplyCharBudget(100), 64);
    EXPECT_EQ(DialogForm_ReplyCharBudget(513), 256);
    // The prompt is trimmed before the hint is added. A prompt of blanks leaves the hint alone,
    // without the empty line that otherwise separates them.
    EXPECT_EQ(DialogForm_AppendLengthHint("  Topic  ", 4096), "Topic\r\n\r\nKeep your reply below 2048 characters.");
    EXPECT_EQ(DialogForm_AppendLengthHint("   ", 4096), "Keep your reply below 2048 characters.");
}

TEST_F(ArenaRequest, OptionStringsBecomeTheExecutionRequest) {
    // The first three members and the provider go into the request; direct, tools, chain and guard
    // are what the executor must receive.
    struct Case {
        const char* options;
        const char* provider;
        bool toolsAllowed;
        int32_t direct, tools;
        const char* chain;
        const char* guard;
    };
    // With tools on and no chain named, betterprompt is filled in; with tools off a named chain is
    // dropped. Turning both direct and tools off gives direct anyway, so a route to the model
    // remains. A string without the IQCFG prefix is read as a mode name or a chain, and an unknown
    // one falls back to direct.
    const Case cases[] = {
        {"IQCFG|mode=auto|direct=0|tools=1|chain=|guard=phase1_stability", "openai", false, 0, 1, "betterprompt",
         "phase1_stability"},
        {"IQCFG|mode=auto|direct=0|tools=1|chain=cot|guard=phase1_stability", "openai", false, 0, 1, "cot",
         "legacy_inproc"},
        {"IQCFG|direct=0|tools=0", "openai", false, 1, 0, "", "legacy_inproc"},
        {"IQCFG|direct=1|tools=0|chain=validate", "openai", false, 1, 0, "", "legacy_inproc"},
        {"direct", "openai", false, 1, 0, "", "phase1_stability"},
        {"cot", "openai", false, 0, 1, "chainofthought", "legacy_inproc"},
        {"Chain-Of Thought", "openai", false, 0, 1, "chainofthought", "legacy_inproc"},
        {"cot,validate", "openai", false, 0, 1, "cot,validate", "legacy_inproc"},
        {"something else", "openai", false, 1, 0, "", "phase1_stability"},
        {"", "local", true, 1, 1, "", "phase1_stability"},
        {"", "LM Studio", false, 1, 0, "", "phase1_stability"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // The capture is created anew for each row, so a line logged for one option string cannot
        // satisfy the check of the next.
        nettest::LogCapture log;
        Ask("qwen", c.provider, c.options, c.toolsAllowed, 0);
        const IQExecRequest& r = Seen().request;
        EXPECT_EQ(r.use_direct_lm, c.direct);
        EXPECT_EQ(r.use_tools, c.tools);
        EXPECT_EQ(IQExec_Text(r.iq_chain), c.chain);
        EXPECT_EQ(IQExec_Text(r.iq_guard_profile), c.guard);
        // The log line is expected only where the string itself pairs the cot chain with the
        // phase1 guard. The first row also names that guard, but its chain is empty: betterprompt
        // is filled in, the guard stays, and nothing is logged.
        const bool upgraded = std::string(c.options).find("chain=cot|guard=phase1") != std::string::npos;
        EXPECT_EQ(log.Has("DialogIQ guard upgraded: phase1_stability -> legacy_inproc for active IQ tool chain."),
                  upgraded);
    }
}

TEST_F(ArenaRequest, EveryKeyReachesItsField) {
    // The values are deliberately untidy: mixed case, an empty chain entry, fractions and one text
    // where a number belongs. The checks below thus cover the clean-up as well as the mapping of
    // keys to fields.
    Ask("gpt-4o", "openai",
        "IQCFG|mode=sequential|direct=1|tools=1|chain=Validate,,Debate|cot=2.5|self=abc|qual=9.6|mv=7|val=4|"
        "cross=2|ens=5|deb=1|guard=canary|mvmode=VOTE|valtype=logic|merge=parallel|result=winner|soft=30|delay=0",
        false, 0);
    // Without a call the captured structs would hold only their initial values, and the checks
    // that follow would say nothing about the option string.
    ASSERT_EQ(Seen().calls, 1);
    const IQExecPrompt& p = Seen().prompt;
    const IQExecRequest& r = Seen().request;
    EXPECT_EQ(IQExec_Text(p.source), "dialog");
    // Provider and model travel as one field, joined by a colon.
    EXPECT_EQ(IQExec_Text(p.model), "openai:gpt-4o");
    EXPECT_EQ(IQExec_Text(p.model_secondary), "");
    EXPECT_EQ(IQExec_Text(p.system_prompt), "You are a helpful and concise assistant.");
    EXPECT_EQ(IQExec_Text(p.prompt), "Your turn.\r\n\r\nKeep your reply below 1024 characters.");
    EXPECT_EQ(p.wait_sync, 1);
    // The single soft=30 sets both timeouts, so the synchronous wait and the soft limit end
    // together.
    EXPECT_EQ(p.wait_timeout_seconds, 30);
    EXPECT_EQ(p.soft_timeout_seconds, 30);
    // The mode is translated, not copied: sequential arrives as pipeline. The guard is treated the
    // same way further down, where canary arrives as phase2_canary.
    EXPECT_EQ(IQExec_Text(r.iq_exec_mode), "pipeline");
    // Names are put in lower case and the empty entry between the two commas is dropped, with the
    // order kept.
    EXPECT_EQ(IQExec_Text(r.iq_chain), "validate,debate");
    EXPECT_EQ(r.use_direct_lm, 1);
    EXPECT_EQ(r.use_tools, 1);
    EXPECT_EQ(r.cot_max_steps, 2);    // halves round to even
    EXPECT_EQ(r.self_iterations, 0);  // not a number
    // 9.6 goes to the nearest whole number.
    EXPECT_EQ(r.self_quality_threshold, 10);
    EXPECT_EQ(r.mv_vote_count, 7);
    EXPECT_EQ(r.val_max_attempts, 4);
    EXPECT_EQ(r.cross_max_rounds, 2);
    EXPECT_EQ(r.ens_aspect_count, 5);
    EXPECT_EQ(r.deb_rounds, 1);
    EXPECT_EQ(IQExec_Text(r.iq_guard_profile), "phase2_canary");
    EXPECT_EQ(IQExec_Text(r.mv_mode), "vote");
    EXPECT_EQ(IQExec_Text(r.val_validation_type), "logic");
    EXPECT_EQ(IQExec_Text(r.ens_merge_strategy), "parallel");
    EXPECT_EQ(IQExec_Text(r.deb_conclusion_type), "winner");
    EXPECT_EQ(IQExec_Text(r.preset), "");
}

TEST_F(ArenaRequest, TokenLimitAndLengthHint) {
    struct Case {
        const char* provider;
        int32_t limit;
        int32_t maxTokens;
        int32_t budget;
    };
    // For the cloud providers here, 0, 100 and 512 are all replaced by 2048, and 513 is the first
    // limit shown to be taken as given. A local provider without a limit gets 65536.
    const Case cases[] = {
        {"openai", 0, 2048, 1024},  {"openrouter", 100, 2048, 1024}, {"openai", 512, 2048, 1024},
        {"local", 0, 65536, 32768}, {"openai", 513, 513, 256},       {"local", 8192, 8192, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + " " + std::to_string(c.limit));
        // delay=0 keeps the local rows from waiting for LM Studio.
        Ask("m1", c.provider, "IQCFG|delay=0", false, c.limit);
        EXPECT_EQ(Seen().prompt.max_tokens, c.maxTokens);
        // The hint follows the limit after the default was applied, not the one passed in: 0 for a
        // local provider becomes 65536 and the budget 32768.
        EXPECT_EQ(IQExec_Text(Seen().prompt.prompt),
                  "Your turn.\r\n\r\nKeep your reply below " + std::to_string(c.budget) + " characters.");
    }
    // A prompt longer than the query field is cut at a character boundary.
    std::string longPrompt;
    // 5000 characters of two bytes make 10000 bytes, more than the 8192 that the query field
    // takes.
    for (int i = 0; i < 5000; ++i)
        longPrompt += "\xC3\xA4";
    Ask("m1", "openai", "", false, 0, longPrompt);
    const std::string query = IQExec_Text(Seen().prompt.prompt);
    EXPECT_EQ(query.size(), 8192u);
    // Half a character at the cut would not survive the conversion to UTF-16 and back unchanged,
    // so equality shows that the cut fell between characters.
    EXPECT_EQ(plain::Utf8(plain::Wide(query)), query) << "no character is split";
}

TEST_F(ArenaRequest, RefusalsAndFailuresComeBackAsReplies) {
    // The two refusals differ: an unsuitable provider gives an error and the same text as a failed
    // reply, while a blank model gives only an error and leaves the reply empty.
    Outcome run = Ask("coin", "CoinGecko", "", false, 0);
    EXPECT_EQ(run.error, "CoinGecko is a market-data provider and does not support chat execution in Dialog.");
    EXPECT_EQ(run.reply, "[failed] " + run.error);
    run = Ask("   ", "openai", "", false, 0);
    EXPECT_EQ(run.error, "No model selected.");
    EXPECT_EQ(run.reply, "");
    EXPECT_EQ(Seen().calls, 0) << "neither refusal reaches the executor";

    // With rc 0 and neither payload nor error text, each result gets its own fallback sentence.
    Seen().rc = 0;
    Seen().raw = "";
    run = Ask("qwen", "openai", "", false, 0);
    EXPECT_EQ(run.error, "Request failed.");
    EXPECT_EQ(run.reply, "[failed] No response payload returned.");

    // The two results now come from different sources: the error is the executor's text, while the
    // reply is the message found inside the payload.
    Seen().raw = R"({"status":"failed","error":{"message":"quota exceeded"}})";
    Seen().error = "All executors failed.";
    run = Ask("qwen", "openai", "", false, 0);
    EXPECT_EQ(run.error, "All executors failed.");
    EXPECT_EQ(run.reply, "[failed] quota exceeded");

    // The record is reset per test, not per request, so the failure set above must be undone by
    // hand before a successful answer can be tried.
    Seen().rc = 1;
    Seen().error = "";
    // Taking the thinking out leaves no answer here. The reply then shows the raw text as a
    // failure, and the thinking is still returned on its own.
    Seen().raw = "<think>only a plan</think>";
    run = Ask("qwen", "openai", "", false, 0);
    EXPECT_EQ(run.thinking, "[THINK]\r\nonly a plan");
    EXPECT_EQ(run.reply, "[failed] <think>only a plan</think>");

    Seen().raw = "<think>weigh it</think>Rain is likely.";
    run = Ask("qwen", "openai", "", false, 0);
    EXPECT_EQ(run.thinking, "[THINK]\r\nweigh it");
    EXPECT_EQ(run.reply, "Rain is likely.");
    EXPECT_EQ(run.error, "");
}

TEST_F(ArenaRequest, MissingOptionReaderKeepsTheDefaults) {
    // This removes the hooks that SetUp installed, so the IQCFG string can no longer be read.
    DialogForm_SetRequestHooks({});
    nettest::LogCapture log;
    Ask("qwen", "openai", "IQCFG|direct=0|tools=1|chain=debate|cot=4", false, 0);
    EXPECT_TRUE(log.Has("no IQ option reader linked"));
    // Each value differs from what the string asks for: direct stays 1 instead of 0, tools 0
    // instead of 1 and the step count 8 instead of 4. A partly read string would therefore show
    // up.
    EXPECT_EQ(Seen().request.use_direct_lm, 1);
    EXPECT_EQ(Seen().request.use_tools, 0);
    EXPECT_EQ(Seen().request.cot_max_steps, 8);
    EXPECT_EQ(IQExec_Text(Seen().request.iq_guard_profile), "legacy_inproc");
}

TEST_F(ArenaRequest, BusyLocalServerDelaysOrRefusesTheRequest) {
    // Marks a chat as in flight on the local server. The state is shared by the whole process, and
    // the thread further down ends this chat so that later tests find the server free.
    INT_LMS_BeginChat();
    const DWORD start = GetTickCount();
    Outcome run = Ask("qwen", "local", "IQCFG|soft=1", false, 0);
    // The difference of two unsigned tick counts stays right even if the counter wraps to 0 during
    // the wait.
    const DWORD waited = GetTickCount() - start;
    EXPECT_EQ(run.error, "LM Studio stayed busy too long before Dialog execution started.");
    EXPECT_EQ(run.reply, "[failed] LM Studio stayed busy too long before Dialog execution started.");
    EXPECT_EQ(Seen().calls, 0);
    // soft=1 also limits the wait for a busy server, so the refusal must come after at least one
    // second and not at once.
    EXPECT_GE(waited, 1000u);

    Ask("qwen", "local", "IQCFG|soft=1|delay=0", false, 0);  // no waiting asked for
    EXPECT_EQ(Seen().calls, 1);
    Ask("qwen", "openai", "IQCFG|soft=1", false, 0);  // a cloud request never waits for LM Studio
    EXPECT_EQ(Seen().calls, 2);

    // The chat ends on another thread because the wait below blocks this one; 150 ms is well
    // inside its limit.
    std::thread ender([] {
        Sleep(150);
        INT_LMS_EndChat();
    });
    // EXPECT rather than ASSERT matters here: an early return would destroy a thread that was not
    // joined, which ends the whole test program.
    EXPECT_TRUE(DialogForm_WaitLmStudioFree(true, 5));
    ender.join();
    EXPECT_FALSE(LMS_IsChatInFlight());
    // With no chat in flight, a limit of 0 still succeeds, so being free counts before the time
    // limit does.
    EXPECT_TRUE(DialogForm_WaitLmStudioFree(true, 0));
}

// Whole requests through the shared IQ executors to the fake LM Studio.
class ArenaModelRequest : public iqstrat::StrategyTest {
  protected:
    // The base class goes first and TearDown runs in the opposite order. The dialog's own executor
    // seam is left unset, which sends requests on to the shared executors linked here.
    void SetUp() override {
        StrategyTest::SetUp();
        registry_.Install();
        IQExec_SetExecutors(&TT_RunPromptExecutors);                                     // as start-up links them
        DialogForm_SetRequestHooks({&IQCFG_GetValue, &DialogForm_NormalizeIqModeText});  // as start-up links them
    }
    void TearDown() override {
        DialogForm_SetRequestHooks({});
        IQExec_SetExecutors(nullptr);
        registry_.Restore();
        StrategyTest::TearDown();
    }
    // Install and Restore must stay paired: the registry is changed for each test and put back
    // before the base class is torn down.
    iqfix::IqRegistry registry_;
};

TEST_F(ArenaModelRequest, DirectRequestReachesTheModelAndCleansItsReply) {
    // The reply has to be queued before the request is sent, otherwise the fake server would echo
    // the prompt.
    QueueReply("<think>Consider both sides.</think>I think the river should be crossed at dawn.");
    Outcome run = Ask("qwen", "local", "IQCFG|direct=1|tools=0", false, 4096, "Where do we cross?");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.reply, "I think the river should be crossed at dawn.");
    EXPECT_EQ(run.thinking, "[THINK]\r\nConsider both sides.");
    std::vector<iqstrat::Chat> chats = Chats();
    // The size is asserted first because the checks below index the list; it also shows that a
    // direct request costs exactly one chat.
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].system, "You are a helpful and concise assistant.");
    // The limit of 4096 tokens gives a hint of 2048 characters, and the limit itself reaches the
    // server unchanged.
    EXPECT_EQ(chats[0].user, "Where do we cross?\r\n\r\nKeep your reply below 2048 characters.");
    EXPECT_EQ(chats[0].maxTokens, "4096");

    // Non-Latin text goes out and comes back as it was.
    run = Ask("qwen", "local", "direct", false, 0, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
    // The queued reply is used up, so the server echoes what it received, hint included. The limit
    // of 0 became 65536 for the local provider, hence 32768 characters.
    EXPECT_EQ(run.reply,
              "Echo: \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n\r\nKeep your reply below 32768 characters.");
}

TEST_F(ArenaModelRequest, ModelFailureBecomesAReadableReply) {
    // The body has the usual shape of a provider's error, with the message nested under error, so
    // it must pass through the client's failure text and be found again there.
    fake().Queue("/v1/chat/completions", 500, R"({"error":{"message":"model crashed"}})", 20);
    const Outcome run = Ask("qwen", "local", "direct", false, 0, "Hello?");
    // The client's failure text quotes the provider's body; its message is what the participant shows.
    EXPECT_NE(run.error.find("HTTP status code 500"), std::string::npos) << run.error;
    // The reply carries only the inner message, while run.error keeps the whole failure text with
    // its status code. The next check ties the two together by extracting the same message from
    // the error.
    EXPECT_EQ(run.reply, "[failed] model crashed");
    EXPECT_EQ(DialogForm_ErrorDetail(run.error), "model crashed");
    EXPECT_EQ(run.thinking, "");
}

}  // namespace

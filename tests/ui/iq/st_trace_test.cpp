// The execution trace without a window: composition while idle and while a run is in flight, the texts built
// from replies of several shapes (plain text, steps with gaps, executions, nested replies, parameters), clipping,
// and the timed trace taken once per result key.
#include "ui/iq/st_trace.h"

#include <gtest/gtest.h>

#include "ai/iq/iq_tasks.h"
#include "core/text_encoding.h"
#include "st_form_fixture.h"
#include "st_fixture.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_run.h"

namespace {

// Each case puts data into state shared by the whole process, through INT_ST_SetTraceData or
// memory-store keys, and then reads the four trace texts back or calls one text builder directly.
// Compose hands the four texts over by value, so a test can compose again after a change and
// compare. TraceTest clears the trace data and the async tasks on both sides of a case, because
// both outlive it. TraceRunTest adds a real worker run, which a bridge stops at a pair of events
// so that the state in flight can be read before the reply is let out.
struct Composed {
    std::string header, prompt, thinking, output;
};

Composed Compose() {
    Composed c;
    INT_ST_ComposeTrace(c.header, c.prompt, c.thinking, c.output);
    return c;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class TraceTest : public stfix::MemoryTest {
  protected:
    // The base set-up comes first and TearDown undoes the steps in reverse, so both resets run
    // while the base fixture is still set up.
    void SetUp() override {
        MemoryTest::SetUp();
        INT_IQAsync_ResetForTests();
        INT_ST_ClearTraceData();
    }
    void TearDown() override {
        INT_ST_ClearTraceData();
        INT_IQAsync_ResetForTests();
        MemoryTest::TearDown();
    }
    // Takes the value as UTF-8 and widens it, since the store holds wide text; cases can then
    // write the same narrow JSON literals here as for the text builders.
    static void Put(const std::string& key, const std::string& value) {
        MCP_MemoryStore(key, HTP_Utf8ToWide(value), 1, 0, 0);
    }
};

TEST_F(TraceTest, IdleWithNothingSeenShowsThePlaceholders) {
    const Composed c = Compose();
    EXPECT_EQ(c.header, "Execution Trace | Source: none | State: IDLE");
    EXPECT_EQ(c.prompt, "(no prompt captured yet)");
    EXPECT_EQ(c.thinking, "(no intermediate reasoning captured yet)");
    EXPECT_EQ(c.output, "(no output captured yet)");
}

TEST_F(TraceTest, PlainTextReplyGivesOnlyItsDisplayText) {
    // An empty label with a reply that names no source becomes "unknown". The reply is not JSON,
    // so it yields no prompt or steps, and those two panes keep their placeholders while the
    // output is the trimmed text.
    INT_ST_SetTraceData("", "  Just a plain answer.  ");
    EXPECT_EQ(INT_ST_TraceSource(), "unknown");
    const Composed c = Compose();
    EXPECT_EQ(c.header, "Execution Trace | Source: unknown | State: IDLE");
    EXPECT_EQ(c.prompt, "(no prompt captured yet)");
    EXPECT_EQ(c.thinking, "(no intermediate reasoning captured yet)");
    EXPECT_EQ(c.output, "Just a plain answer.");
}

TEST_F(TraceTest, StepsKeepTheirNumbersAcrossEmptyElements) {
    // The empty second element prints nothing but still uses up its number, so the headings go 1,
    // 3, 4 and keep matching positions in the array. The fourth element has only a result, so its
    // heading ends right after the colon and blank.
    const stfix::Doc doc(std::string(R"({"reasoning":"Split the task.","steps_detail":[)"
                                     R"({"description":"Read","result":"ok"},{},)"
                                     R"({"description":"Think","reasoning":"carefully"},{"result":"42"}]})"));
    EXPECT_EQ(INT_ST_TraceStepsText(doc.get()),
              "Split the task.\r\n\r\nStep 1: Read\r\nResult: ok\r\n\r\nStep 3: Think\r\nReasoning: carefully\r\n\r\n"
              "Step 4: \r\nResult: 42\r\n\r\n");  // trimming takes blanks only
    // The top-level steps_detail is an empty array here, and the one step comes from the object
    // under "result".
    const stfix::Doc nested(std::string(R"({"result":{"steps_detail":[{"description":"Only"}]},"steps_detail":[]})"));
    EXPECT_EQ(INT_ST_TraceStepsText(nested.get()), "Step 1: Only\r\n\r\n");
}

TEST_F(TraceTest, ExecutionsFillThePromptThinkingAndOutputPanes) {
    // The steps and vote counts of the second execution. One count is a string, one a number and
    // the successful count is left out, so a single audit line covers the three cases.
    const std::string inner = R"({"steps_detail":[{"description":"vote"}],"requested_vote_count":"5",)"
                              R"("effective_vote_count":3})";
    // The inner object has to travel as a JSON string value, so each quote gets a backslash. That
    // is enough because the inner text holds no backslashes or control characters of its own.
    std::string escaped;
    for (char ch : inner) {
        escaped += ch == '"' ? std::string("\\\"") : std::string(1, ch);
    }
    // The two executions differ on purpose. The first has an empty executor and only a transport,
    // so it is titled "Exec 1" with "/lmstudio"; the second has a name and a flow mode, shown as
    // "Voter (serial)". The second also carries its answer only in response_raw, from which the
    // steps and the audit line must be read.
    const std::string reply =
        R"({"status":"completed","executions":[{"executor":"","transport":"lmstudio","status":"ok",)"
        R"("input_prompt":"Q1","response":"A1"},{"executor":"Voter","flow_mode":"serial","status":"done",)"
        R"("input_prompt":"Q2","response_raw":")" +
        escaped + R"("}]})";
    INT_ST_SetTraceData("Immediate test", reply);
    const Composed c = Compose();
    // No prompt of its own: the pane begins with the empty lines of the first execution block.
    EXPECT_EQ(c.prompt.substr(0, 4), "\r\n\r\n");
    EXPECT_TRUE(Contains(c.prompt, "[1] Exec 1 (/lmstudio)\r\nQ1")) << c.prompt;
    EXPECT_TRUE(Contains(c.prompt, "[2] Voter (serial)\r\nQ2")) << c.prompt;
    EXPECT_TRUE(Contains(c.output, "[1] Exec 1 [ok]\r\nA1")) << c.output;
    EXPECT_EQ(c.output.substr(0, 5), "Kind:") << c.output;
    EXPECT_TRUE(Contains(c.thinking, "[2] Voter [done]\r\nStep 1: vote")) << c.thinking;
    // A number member counts as well as a string one; a missing one shows as "?".
    EXPECT_TRUE(Contains(c.thinking, "[2] Param audit: MultiVote requested=5, effective=3, successful=?"))
        << c.thinking;
}

TEST_F(TraceTest, OutputReadsKindStatusFinalThenPromptAndParameters) {
    // Parameters stand in two places, at the top and under "result", and as numbers and strings.
    // The expected line merges them: cot=4 and mv_mode=majority come from the top, debate=2 from
    // the nested object.
    const std::string reply = R"({"status":"completed","prompt":"Name a colour.",)"
                              R"("iq_params":{"cot_max_steps":4,"mv_mode":"majority"},)"
                              R"("result":{"iq_params":{"deb_rounds":"2"}},"final_answer":"Blue"})";
    std::string prompt, thinking, output;
    INT_ST_BuildTraceTexts("Immediate test", reply, prompt, thinking, output);
    EXPECT_EQ(prompt, "Prompt:\r\nName a colour.\r\n\r\nIQ Params: cot=4, mv_mode=majority, debate=2");
    // The builder leaves a pane without content empty; the placeholder texts appear in what
    // Compose returns.
    EXPECT_EQ(thinking, "");
    EXPECT_TRUE(output.rfind("Kind: ", 0) == 0) << output;
    EXPECT_TRUE(Contains(output, "\r\nStatus: completed\r\n\r\nFinal output:\r\nBlue")) << output;
}

TEST_F(TraceTest, NestedReplyGivesFinalTextAndSteps) {
    // The text member of the content element is itself a JSON object written as a string. The
    // final answer and the steps exist only in that inner object, so it has to be parsed a second
    // time to fill either pane.
    const std::string reply = R"({"status":"COMPLETED","content":[{"type":"text","text":)"
                              R"("{\"final_answer\":\"inner answer\",\"steps_detail\":[{\"description\":\"d\"}]}"}]})";
    std::string prompt, thinking, output;
    INT_ST_BuildTraceTexts("x", reply, prompt, thinking, output);
    EXPECT_EQ(thinking, "Step 1: d\r\n\r\n");
    EXPECT_TRUE(Contains(output, "inner answer")) << output;
}

TEST_F(TraceTest, RequestHeaderAndClipping) {
    // A request of blanks gives no header at all, while a request with no prompt, as in the third
    // check, still ends its list of settings with an empty line.
    EXPECT_EQ(INT_ST_TraceRequestHeader("   "), "");
    EXPECT_EQ(INT_ST_TraceRequestHeader(R"({"query":"only a query"})"), "Prompt:\r\nonly a query");
    EXPECT_EQ(INT_ST_TraceRequestHeader(R"({"model":"m","iq_exec_mode":"chain"})"),
              "Model: m\r\nIQ flow: chain\r\n\r\n");
    // Text that does not parse is shown raw but cut. It is 9 + 2100 = 2109 characters long, so the
    // first 2000 stay and the mark replaces the last 109.
    const std::string broken = "{not json" + std::string(2100, 'x');
    EXPECT_EQ(INT_ST_TraceRequestHeader(broken), broken.substr(0, 2000) + "\r\n[...trimmed...]");

    // The limit is inclusive: a text of exactly kStTraceClipChars comes back unchanged, and one
    // more character brings the cut. The mark is added after the kept part, so a clipped text can
    // be longer than the limit.
    const std::string exact(kStTraceClipChars, 'a');
    EXPECT_EQ(INT_ST_ClipText(exact, kStTraceClipChars), exact);
    EXPECT_EQ(INT_ST_ClipText(exact + "b", kStTraceClipChars), exact + "\r\n[...trimmed...]");
    // Four bytes go in and a limit of 1 keeps two of them, so the limit counts characters and the
    // cut does not fall inside a UTF-8 sequence.
    EXPECT_EQ(INT_ST_ClipText("\xC3\xA9\xC3\xA9", 1), "\xC3\xA9\r\n[...trimmed...]");  // é is one character
    // A limit of zero gives an empty text without the mark.
    EXPECT_EQ(INT_ST_ClipText("abc", 0), "");
    // Ten characters above the limit, to show that composition applies the clipping as well as the
    // helper.
    INT_ST_SetTraceData("big", std::string(kStTraceClipChars + 10, 'z'));
    EXPECT_TRUE(Contains(Compose().output, "\r\n[...trimmed...]"));
}

TEST_F(TraceTest, TaskStatusNames) {
    // The last two rows lie just outside the known range 0 to 3, one on each side, and must fall
    // to the same name.
    const struct {
        int32_t status;
        const char* name;
    } cases[] = {{0, "PENDING"}, {1, "RUNNING"}, {2, "COMPLETED"}, {3, "FAILED"}, {4, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (const auto& c : cases) {
        EXPECT_EQ(INT_ST_TaskStatusName(c.status), c.name) << c.status;
    }
}

TEST_F(TraceTest, TimedTraceIsTakenOncePerResultKey) {
    // The key names a result that is not stored yet. Were it marked as taken at this point, the
    // result stored next under the same key would be missed.
    Put("Timer::LastResultKey", "Timer::Result::T1");
    INT_ST_RefreshTimedTrace();
    EXPECT_EQ(INT_ST_TraceReply(), "") << "no result yet: the key stays untaken";

    // The label comes from the reply's own source member, in lower case.
    Put("Timer::Result::T1", R"({"source":"Scheduler","final_answer":"first"})");
    INT_ST_RefreshTimedTrace();
    EXPECT_EQ(INT_ST_TraceSource(), "scheduler");
    EXPECT_TRUE(Contains(INT_ST_TraceReply(), "first"));

    // Newer data replace the timed trace by hand. If the key were compared with regard to case,
    // the next refresh would take T1 again and put "first" back over "newer".
    INT_ST_SetTraceData("Immediate run", "newer");
    Put("Timer::LastResultKey", "timer::result::t1");  // the same key in other letters
    INT_ST_RefreshTimedTrace();
    EXPECT_EQ(INT_ST_TraceReply(), "newer");

    // A new key with no entry of its own: the text is taken from Timer::LastResult instead, and
    // since plain text names no source the label is "Timed run". No refresh is called here, so
    // composing must do it.
    Put("Timer::LastResultKey", "Timer::Result::T2");
    Put("Timer::LastResult", "plain timed text");
    EXPECT_EQ(Compose().header, "Execution Trace | Source: Timed run | State: IDLE");
    EXPECT_EQ(INT_ST_TraceReply(), "plain timed text");
}

// A bridge that holds the run until the test lets it answer, as a model that takes its time would.
HANDLE g_bridgeEntered = nullptr;
// Both handles must exist before a run starts, since the bridge uses them on the worker's thread.
HANDLE g_bridgeRelease = nullptr;
// Signals its entry before it waits, so a test that sees g_bridgeEntered knows the run is in
// flight. The wait ends after ten seconds at the latest, so a test that stops early cannot hold
// the worker for good.
std::string HeldBridge(const std::string&) {
    SetEvent(g_bridgeEntered);
    WaitForSingleObject(g_bridgeRelease, 10000);
    return R"({"status":"completed","final_answer":"Rayleigh scattering"})";
}

class TraceRunTest : public stfix::FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        INT_IQAsync_ResetForTests();
        INT_ST_ClearTraceData();
        // Manual-reset events that start unsignalled. Once set they stay set, so TearDown may set
        // the release event a second time without harm.
        g_bridgeEntered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_bridgeRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        INT_ST_SetTestPromptBridge(&HeldBridge);
    }
    // The order matters: the worker is let out of the bridge first, a run still marked busy is
    // waited for and taken, and only then are the events closed, because the worker may be waiting
    // on one of them.
    void TearDown() override {
        SetEvent(g_bridgeRelease);
        if (INT_ST_BusyModelRun != 0) {
            WaitForRunDone();
            INT_ST_TakeFinishedRun();
        }
        INT_ST_SetTestPromptBridge(nullptr);
        CloseHandle(g_bridgeEntered);
        CloseHandle(g_bridgeRelease);
        INT_ST_ClearTraceData();
        INT_IQAsync_ResetForTests();
        FormTest::TearDown();
    }
    // Tries 500 times with 10 ms between, about five seconds, and returns false after that. The
    // message is removed but not dispatched, so the page's handler does not see it and the run
    // stays busy until someone calls INT_ST_TakeFinishedRun.
    bool WaitForRunDone() {
        for (int32_t i = 0; i < 500; ++i) {
            MSG msg{};
            if (PeekMessageW(&msg, form_, WM_ST_RUN_DONE, WM_ST_RUN_DONE, PM_REMOVE)) {
                return true;
            }
            Sleep(10);
        }
        return false;
    }
};

TEST_F(TraceRunTest, RunInFlightShowsItsRequestAndLiveStateAndItsReplyOnceStored) {
    INT_ST_SetTraceData("Timed run", "an older timed answer");  // not shown while a run is in flight
    MCP_MemoryStore("IQ_Progress", L" step 2 of 5 ", 1, 0, 0);  // left by an earlier run: shown all the same
    // The blank label is treated like an empty one and becomes "Immediate run" in the header.
    ASSERT_EQ(INT_ST_StartModelRun(form_, "Why is the sky blue?", "  ", ""), 1);
    // Without this wait the first composition could happen before the worker has reached the
    // bridge.
    ASSERT_EQ(WaitForSingleObject(g_bridgeEntered, 5000), WAIT_OBJECT_0);

    Composed c = Compose();
    EXPECT_EQ(c.header, "Execution Trace | Source: Immediate run | State: RUNNING");
    EXPECT_EQ(c.prompt, "IQ flow: auto\r\n\r\nPrompt:\r\nWhy is the sky blue?");  // the form's flow, no model chosen
    // The progress text is trimmed and labelled with its key, and it fills the output pane while
    // there is no reply.
    EXPECT_EQ(c.output, "IQ_Progress: step 2 of 5");

    // The progress text is emptied so that the output pane turns to the live tasks. The task is
    // created but never started, hence PENDING; the thinking pane puts it on one line, the output
    // pane gives its preview a line of its own.
    MCP_MemoryStore("IQ_Progress", L"", 1, 0, 0);
    const std::string task = IQAsync_CreateTask("ChainOfThought", "{}");
    IQAsync_SetProgressText(task, "thinking");
    IQAsync_SetPreview(task, "first idea");
    c = Compose();
    EXPECT_EQ(c.thinking, "Live async tasks:\r\n[1] ChainOfThought | PENDING | thinking | first idea\r\n");
    EXPECT_EQ(c.output, "Intermediate output (live):\r\n[1] ChainOfThought [PENDING] | thinking\r\nfirst idea\r\n");
    // With neither tasks nor progress text left, the pane falls back to the waiting notice.
    INT_IQAsync_ResetForTests();
    EXPECT_EQ(Compose().output, "(run in progress; waiting for final output)");

    SetEvent(g_bridgeRelease);
    ASSERT_TRUE(WaitForRunDone());  // the worker stored its reply before it posted
    // The stored reply is shown already, yet the state still reads RUNNING because the run has not
    // been taken; TearDown does that.
    c = Compose();
    EXPECT_EQ(c.header, "Execution Trace | Source: Immediate run | State: RUNNING");
    EXPECT_NE(c.output.find("Final output:\r\nRayleigh scattering"), std::string::npos) << c.output;
}

}  // namespace

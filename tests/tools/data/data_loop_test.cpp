// LoopStart and LoopStep through the family dispatcher, with the real memory store: iteration sequences, value
// substitution, argument conversion, keeping and deleting the state, the 32-bit edge, and the error answers.
#include "data_fixture.h"

using namespace datafix;

namespace {

// A loop lives between calls as a JSON state in the memory store, under "Loop-Tool-" followed by
// its id. Start writes that state, and Step reads it, answers with the instruction for the current
// value and advances it, so a Step needs an earlier Start or a state planted by Store. The step
// that finds the value past the end answers "finished" and by default deletes the state. The tests
// follow this cycle through the answers and by looking at the store.
class LoopTest : public DataTest {
  protected:
    int32_t Start(const std::string& args) { return Call("DataTools::LoopStart", args); }
    int32_t Step(const std::string& args) { return Call("DataTools::LoopStep", args); }

    // Starts a loop and steps it until it finishes (at most `limit` steps); returns "v1,v2,...|finished".
    std::string Run(const std::string& id, int32_t start, int32_t end, int32_t step, int32_t limit = 10) {
        // The instruction is fixed to "n=(value)", so each run text is "n=" plus a number and Run
        // can cut the number out.
        Answer s(Start("{\"loop_id\":" + J(id) +
                       ",\"instruction\":\"n=(value)\",\"start_value\":" + std::to_string(start) +
                       ",\"end_value\":" + std::to_string(end) + ",\"step_value\":" + std::to_string(step) + "}"));
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns a string.
        EXPECT_EQ("COMPLETED", s.status) << s.text;
        std::string seen;
        for (int32_t i = 0; i < limit; ++i) {
            Answer a(Step("{\"loop_id\":" + J(id) + "}"));
            // Finishing takes a step of its own after the last value: 1 to 3 by 1 needs four
            // steps. A limit equal to the number of values therefore ends as "unfinished" and
            // leaves the state in the store.
            if (a.Get("loop.status") == "finished")
                return seen + "|finished";
            EXPECT_EQ("running", a.Get("loop.status")) << a.text;
            seen += (seen.empty() ? "" : ",") + a.Get("loop.run_text").substr(2);
        }
        return seen + "|unfinished";
    }
};

// The end value is included and the sign of the step sets the direction. From 10 to 5 by -2 the
// values are 10, 8 and 6, and the next one, 4, is below the end. A step that points away from the
// end, as in 5 to 1 by 1, finishes without producing a value.
TEST_F(LoopTest, IterationSequences) {
    struct Case {
        int32_t start, end, step;
        const char* expected;
    } cases[] = {
        {1, 3, 1, "1,2,3|finished"}, {10, 5, -2, "10,8,6|finished"}, {5, 1, 1, "|finished"},   {1, 10, -1, "|finished"},
        {3, 1, 1, "|finished"},      {-2, 2, 2, "-2,0,2|finished"},  {4, 4, -3, "4|finished"},
    };
    for (const Case& c : cases) {
        const std::string label =
            std::to_string(c.start) + ".." + std::to_string(c.end) + " by " + std::to_string(c.step);
        EXPECT_EQ(c.expected, Run("seq", c.start, c.end, c.step)) << label;
        // By default the finished state is gone.
        Answer after(Step(R"({"loop_id":"seq"})"));
        EXPECT_EQ("ERROR", after.status) << label;
        EXPECT_EQ("Error: Loop key 'seq' not found.", after.text) << label;
    }
}

TEST_F(LoopTest, StartAndStepAnswersAndState) {
    // The id has spaces around it, the start value is text and the instruction carries its own
    // pair of quotes. The checks below expect a trimmed id, the number 7 and a run text without
    // the outer quotes.
    Answer s(Start(R"({"loop_id":" L1 ","instruction":"\"do (value) and (value), not (Value)\"","start_value":"7",)"
                   R"("end_value":8,"step_value":1})"));
    ASSERT_EQ("COMPLETED", s.status) << s.text;
    EXPECT_EQ("initialized", s.Get("loop.status"));
    EXPECT_EQ("L1", s.Get("loop.loop_id"));
    EXPECT_EQ("Loop-Tool-L1", s.Get("loop.state_key"));
    EXPECT_EQ("7", s.Get("loop.current_value"));
    EXPECT_EQ("1", s.Get("loop.delete_on_finish"));
    EXPECT_EQ("memory_key", s.Get("io.outcome.output.kind"));
    EXPECT_EQ("Loop-Tool-L1", s.Get("io.outcome.output.name"));
    EXPECT_EQ("true", s.Get("io.outcome.status.written"));
    // The state is a permanent entry.
    int32_t found = 0, fromTree = 0;
    std::string type;
    MCP_MemoryRecallEx("Loop-Tool-L1", found, fromTree, type);
    EXPECT_EQ("PERMANENT", type);

    Answer a(Step(R"({"loop_id":"L1"})"));
    ASSERT_EQ("COMPLETED", a.status) << a.text;
    // Both "(value)" marks are replaced, but "(Value)" stays because the match is case-sensitive.
    EXPECT_EQ("do 7 and 7, not (Value)", a.Get("loop.run_text"));
    // The state has already moved on: the run text used 7 and the answer reports 8, the value for
    // the next step.
    EXPECT_EQ("8", a.Get("loop.current_value"));
    EXPECT_EQ("running", a.Get("loop.status"));
    EXPECT_EQ(0, a.GetType("loop.delete_on_finish"));
    Answer b(Step(R"({"loop_id":"  L1"})"));
    EXPECT_EQ("do 8 and 8, not (Value)", b.Get("loop.run_text"));
    Answer done(Step(R"({"loop_id":"L1"})"));
    EXPECT_EQ("finished", done.Get("loop.status"));
    // 9 is the value that went past the end of 8 and so finished the loop.
    EXPECT_EQ("9", done.Get("loop.current_value"));
    EXPECT_EQ(0, done.GetType("loop.run_text"));
}

// Fractions round to the nearest whole number and halves go to the even one, so 2.5 gives 2 and
// 3.5 gives 4. Numbers beyond the range are clamped to plus or minus 2147483647, so the lower
// bound is one above the smallest 32-bit value. Objects and arrays are refused, whereas null
// counts as 0.
TEST_F(LoopTest, StartValueConversions) {
    struct Case {
        // Raw JSON, pasted in without added quotes, so a text value has to bring its own.
        const char* value;
        const char* start;  // nullptr: refused
    } cases[] = {
        {"\"7\"", "7"},
        {"2.5", "2"},
        {"3.5", "4"},
        {"true", "1"},
        {"null", "0"},
        {"{}", nullptr},
        {"[1]", nullptr},
        {"9999999999", "2147483647"},
        {"-9999999999", "-2147483647"},
    };
    for (const Case& c : cases) {
        Answer a(Start(std::string(R"({"loop_id":"c","instruction":"x","end_value":1,"step_value":1,"start_value":)") +
                       c.value + "}"));
        if (c.start == nullptr) {
            EXPECT_EQ("Error: Required 'start_value' missing or invalid.", a.text) << c.value;
            continue;
        }
        EXPECT_EQ(c.start, a.Get("loop.start_value")) << c.value;
    }
}

TEST_F(LoopTest, KeepingDeletingAndRestarting) {
    Answer s(Start(R"({"loop_id":"k","instruction":"x","start_value":2,"end_value":1,"step_value":1,)"
                   R"("delete_on_finish":0})"));
    EXPECT_EQ("0", s.Get("loop.delete_on_finish"));
    Answer kept(Step(R"({"loop_id":"k"})"));
    EXPECT_EQ("finished", kept.Get("loop.status"));
    Answer again(Step(R"({"loop_id":"k"})"));
    EXPECT_EQ("finished", again.Get("loop.status"));  // finished but kept
    // The argument given to the step overrides the 0 stored at the start, and any non-zero number
    // such as 5 counts as true here.
    Answer removed(Step(R"({"loop_id":"k","delete_on_finish":5})"));
    EXPECT_EQ("finished", removed.Get("loop.status"));
    EXPECT_EQ("<missing>", Memory("Loop-Tool-k"));

    // A restart replaces the state with the new start value.
    Run("r", 1, 5, 1, 2);
    // The raw string needs the j delimiter because the instruction ends in (value)", whose last
    // two characters would close a plain raw string. The run before it stopped after two of its
    // five values, so a leftover state would answer "n=3".
    Answer restart(
        Start(R"j({"loop_id":"r","instruction":"n=(value)","start_value":40,"end_value":50,"step_value":5})j"));
    EXPECT_EQ("COMPLETED", restart.status);
    Answer first(Step(R"({"loop_id":"r"})"));
    EXPECT_EQ("n=40", first.Get("loop.run_text"));

    // Wildcard characters in an id name only that loop: finishing "q*" leaves "qz" alone.
    Run("qz", 1, 3, 1, 1);
    EXPECT_EQ("|finished", Run("q*", 2, 1, 1));
    EXPECT_EQ("<missing>", Memory("Loop-Tool-q*"));
    Answer other(Step(R"({"loop_id":"qz"})"));
    EXPECT_EQ("running", other.Get("loop.status")) << other.text;
}

// 2147483646 plus 2 is 2147483648, one more than a signed 32-bit integer can hold. The advanced
// value has to be kept in something wider: wrapped round to a negative number it would lie below
// the end and the loop would go on.
TEST_F(LoopTest, AdvancingPastThe32BitRangeEndsTheLoop) {
    Answer s(Start(R"j({"loop_id":"big","instruction":"(value)","start_value":2147483646,"end_value":2147483647,)j"
                   R"("step_value":2})"));
    ASSERT_EQ("COMPLETED", s.status) << s.text;
    Answer a(Step(R"({"loop_id":"big"})"));
    EXPECT_EQ("2147483646", a.Get("loop.run_text"));
    EXPECT_EQ("2147483648", a.Get("loop.current_value"));
    Answer b(Step(R"({"loop_id":"big"})"));
    EXPECT_EQ("finished", b.Get("loop.status")) << b.text;

    Answer down(Start(R"j({"loop_id":"low","instruction":"(value)","start_value":-2147483647,)j"
                      R"("end_value":-2147483647,"step_value":-1})"));
    Answer d1(Step(R"({"loop_id":"low"})"));
    EXPECT_EQ("-2147483647", d1.Get("loop.run_text"));
    Answer d2(Step(R"({"loop_id":"low"})"));
    EXPECT_EQ("finished", d2.Get("loop.status")) << d2.text;
}

TEST_F(LoopTest, ErrorAnswers) {
    struct Case {
        const char* tool;
        std::string args;
        // Compared in full, so the wording is pinned: a start says "missing or invalid" and a step
        // "is missing or invalid". A step value of 0.4 is reported as zero because it is rounded
        // before the check.
        const char* text;
    } cases[] = {
        {"start", R"({"instruction":"x","start_value":1,"end_value":2,"step_value":1})",
         "Error: Required 'loop_id' missing or invalid."},
        {"start", R"({"loop_id":"   ","instruction":"x","start_value":1,"end_value":2,"step_value":1})",
         "Error: Required 'loop_id' missing or invalid."},
        {"start",
         R"({"loop_id":")" + std::string(201, 'i') +
             R"(","instruction":"x","start_value":1,"end_value":2,)"
             R"("step_value":1})",
         "Error: Required 'loop_id' missing or invalid."},
        {"start", R"({"loop_id":"e","start_value":1,"end_value":2,"step_value":1})",
         "Error: Required 'instruction' missing or invalid."},
        {"start", R"({"loop_id":"e","instruction":"x","end_value":2,"step_value":1})",
         "Error: Required 'start_value' missing or invalid."},
        {"start", R"({"loop_id":"e","instruction":"x","start_value":1,"step_value":1})",
         "Error: Required 'end_value' missing or invalid."},
        {"start", R"({"loop_id":"e","instruction":"x","start_value":1,"end_value":2})",
         "Error: Required 'step_value' missing or invalid."},
        {"start", R"({"loop_id":"e","instruction":"x","start_value":1,"end_value":2,"step_value":0.4})",
         "Error: 'step_value' must be non-zero."},
        {"step", R"({})", "Error: Required 'loop_id' is missing or invalid."},
        {"step", R"({"loop_id":"never"})", "Error: Loop key 'never' not found."},
        {"step", R"({"loop_id":"bad"})", "Error: Failed to parse loop state JSON for 'bad'."},
        {"step", R"({"loop_id":"noins"})", "Error: Loop state missing 'instruction' for 'noins'."},
        {"step", R"({"loop_id":"nocur"})", "Error: Loop state missing/invalid 'current' for 'nocur'."},
        {"step", R"({"loop_id":"zero"})", "Error: Loop state has step=0 for 'zero'."},
    };
    // These states are planted directly, since a start would refuse to create them. Each has one
    // defect, so each row reaches a different check in the step.
    Store("Loop-Tool-bad", L"not json", 1);
    Store("Loop-Tool-noins", L"{\"start\":1,\"end\":2,\"step\":1,\"current\":1}", 1);
    Store("Loop-Tool-nocur", L"{\"instruction\":\"x\",\"start\":1,\"end\":2,\"step\":1}", 1);
    Store("Loop-Tool-zero", L"{\"instruction\":\"x\",\"start\":1,\"end\":2,\"step\":0,\"current\":1}", 1);
    for (const Case& c : cases) {
        Answer a(std::string(c.tool) == "start" ? Start(c.args) : Step(c.args));
        EXPECT_EQ("ERROR", a.status) << c.args;
        EXPECT_EQ(c.text, a.text) << c.args;
    }
    EXPECT_EQ("<missing>", Memory("Loop-Tool-e"));  // refused starts store nothing
}

}  // namespace

// A stored timer turned into the execution records, and a structured trading timer through a fake trading cycle.
#include <cstring>

#include "ai/iq/iq_exec.h"
#include "timer_fixture.h"
#include "timers/timer_exec_records.h"
#include "timers/timer_trading.h"

using namespace timerfix;

namespace {

const char kDefaultSystem[] = "Default system.";

// Both records made from one timer, so that a test can check either of them after a single Read.
struct Records {
    IQExecPrompt prompt;
    IQExecRequest request;
};

// The JSON store and a scratch memory store, as every timer test has them.
class TimerExecRecords : public TimerTest {};

// Fills both records from the same parsed timer. The document is freed on return, so the tests
// look at the records after their source is gone.
Records Read(const std::string& json) {
    Doc rec(Doc::Parse(json));
    Records r;
    TT_ReadTimerIQRequest(rec.get(), r.request);
    TT_ReadTimerPrompt(rec.get(), "timer_schedule", kDefaultSystem, r.prompt);
    return r;
}

TEST_F(TimerExecRecords, NumbersAreBoundedAndWordsChecked) {
    // Each member breaks or stretches one rule: numbers out of range, a number as text, a
    // fraction, blanks and capitals around a known word, and an unknown word.
    const Records r =
        Read(R"({"cot_max_steps":20,"mv_vote_count":2,"self_iterations":"4","deb_rounds":5,)"
             R"("val_max_attempts":2.5,"iq_exec_mode":" Pipeline ","mv_mode":"VOTE","val_validation_type":)"
             R"("sometimes","iq_tools":"cot,mv","use_tools":0})");
    EXPECT_EQ(8, r.request.cot_max_steps);  // out of range: the default
    // 2 votes are refused and replaced by the default 5, not raised to the nearest allowed number.
    EXPECT_EQ(5, r.request.mv_vote_count);
    EXPECT_EQ(4, r.request.self_iterations);  // a numeric text counts
    EXPECT_EQ(5, r.request.deb_rounds);
    EXPECT_EQ(2, r.request.val_max_attempts);  // halves to the even neighbour
    // This member is absent from the record, so it shows the default, as the merge strategy does
    // further down.
    EXPECT_EQ(8, r.request.self_quality_threshold);
    EXPECT_EQ("pipeline", IQExec_Text(r.request.iq_exec_mode));
    EXPECT_EQ("vote", IQExec_Text(r.request.mv_mode));
    // The unknown word "sometimes" is replaced by the default, whereas " Pipeline " and "VOTE" are
    // trimmed or lowered and kept.
    EXPECT_EQ("all", IQExec_Text(r.request.val_validation_type));
    EXPECT_EQ("sequential", IQExec_Text(r.request.ens_merge_strategy));
    // The record's iq_tools member supplies the request's iq_chain.
    EXPECT_EQ("cot,mv", IQExec_Text(r.request.iq_chain));
    EXPECT_EQ(1, r.request.use_direct_lm);  // a missing flag reads 1
    EXPECT_EQ(0, r.request.use_tools);
    // "sequential" is the merge strategy's default but no execution mode, so here it falls back to
    // "auto".
    EXPECT_EQ("auto", IQExec_Text(Read(R"({"iq_exec_mode":"sequential"})").request.iq_exec_mode));
    // 12 is still accepted, while the 20 above was not.
    EXPECT_EQ(12, Read(R"({"cot_max_steps":12})").request.cot_max_steps);
}

TEST_F(TimerExecRecords, GuardProfileFallsBackToTheSchedulerProfile) {
    struct Case {
        const char* record;
        const char* guard;
    };
    // An empty profile gives way to the scheduler's, and a filled one wins over it. Short names
    // are turned into full ones, so "canary" becomes "phase2_canary" and "safe" becomes
    // "phase1_stability". With neither set the result is "legacy_inproc".
    for (const Case& c :
         {Case{R"({"iq_guard_profile":"","scheduler_guard_profile":"canary"})", "phase2_canary"},
          Case{R"({})", "legacy_inproc"},
          Case{R"({"iq_guard_profile":"safe","scheduler_guard_profile":"canary"})", "phase1_stability"}}) {
        EXPECT_EQ(c.guard, IQExec_Text(Read(c.record).request.iq_guard_profile)) << c.record;
    }
}

TEST_F(TimerExecRecords, PromptRecordTakesQueryDefaultsAndWaits) {
    // A prompt of blanks counts as missing, so the query takes its place. The umlaut checks that
    // non-ASCII text survives the trip through JSON.
    Records r = Read(R"({"prompt":"  ","query":"Wetter in Köln?","model":"local:qwen","wait_timeout_seconds":-5,)"
                     R"("soft_timeout_seconds":"30","wait_sync":"true"})");
    EXPECT_EQ("Wetter in Köln?", IQExec_Text(r.prompt.prompt));
    EXPECT_EQ("timer_schedule", IQExec_Text(r.prompt.source));
    EXPECT_EQ("local:qwen", IQExec_Text(r.prompt.model));
    EXPECT_EQ(kDefaultSystem, IQExec_Text(r.prompt.system_prompt));
    // A negative wait is raised to 0, while the soft timeout, given as text, is read as the number
    // 30.
    EXPECT_EQ(0, r.prompt.wait_timeout_seconds);
    EXPECT_EQ(30, r.prompt.soft_timeout_seconds);
    EXPECT_EQ(1, r.prompt.wait_sync);
    EXPECT_EQ(0, r.prompt.max_tokens);
    // The default system prompt is used only when the record brings none.
    EXPECT_EQ("Own.", IQExec_Text(Read(R"({"prompt":"p","system_prompt":"Own."})").prompt.system_prompt));
}

TEST_F(TimerExecRecords, NoRecordGivesAllZeroRecords) {
    IQExecPrompt prompt;
    IQExecRequest request;
    // The records are filled with 0x55 first, so any byte the readers do not clear shows up in the
    // comparison.
    std::memset(&prompt, 0x55, sizeof prompt);
    std::memset(&request, 0x55, sizeof request);
    // Handle 0 stands for no record. The source and the default system prompt passed along must
    // then not appear in the result either.
    TT_ReadTimerPrompt(0, "timer_schedule", kDefaultSystem, prompt);
    TT_ReadTimerIQRequest(0, request);
    IQExecPrompt zeroPrompt;
    IQExecRequest zeroRequest;
    std::memset(&zeroPrompt, 0, sizeof zeroPrompt);
    std::memset(&zeroRequest, 0, sizeof zeroRequest);
    // memcmp also covers padding between members, so the readers have to clear the whole struct;
    // setting the members one by one could fail here.
    EXPECT_EQ(0, std::memcmp(&prompt, &zeroPrompt, sizeof prompt));
    EXPECT_EQ(0, std::memcmp(&request, &zeroRequest, sizeof request));
}

// --- structured trading timers

struct CycleCall {
    std::string source, query, pair, mode, model, exchange;
    // A cycle is given 0 or 1, so -1 shows that FakeCycle has not been called since the reset.
    int32_t execute = -1;
    int32_t minConfidence = -1;
};
CycleCall g_call;
// FakeCycle is a free function, so it takes its prepared answer from these globals and leaves its
// arguments in g_call.
int32_t g_cycleRc = 1;
std::string g_cycleJson, g_cycleError;

int32_t FakeCycle(const std::string& source,
                  const std::string& query,
                  const std::string& pair,
                  const std::string& mode,
                  const std::string& model,
                  int32_t execute,
                  int32_t minConfidence,
                  const std::string& exchange,
                  std::string& resultJson,
                  std::string& errorText) {
    // The arguments are kept before the return code matters, so a failing cycle can be inspected
    // as well.
    g_call = CycleCall{source, query, pair, mode, model, exchange, execute, minConfidence};
    resultJson = g_cycleJson;
    errorText = g_cycleError;
    return g_cycleRc;
}

class TradingTimer : public TimerTest {
  protected:
    void SetUp() override {
        TimerTest::SetUp();
        // The globals outlive a test, so each one starts with an unused call record and a cycle
        // that succeeds.
        g_call = CycleCall();
        g_cycleRc = 1;
        g_cycleJson = R"({"decision":{"action":"HOLD"},"execution_status":"analysis_only"})";
        g_cycleError.clear();
        TimerTradingHooks hooks;
        hooks.runCycle = &FakeCycle;
        TT_SetTradingHooks(hooks);
    }
    void TearDown() override {
        // Empty hooks are put back before the base fixture is taken down, so no later test can
        // reach FakeCycle.
        TT_SetTradingHooks(TimerTradingHooks());
        TimerTest::TearDown();
    }
    int32_t Run(const std::string& json) {
        Doc rec(Doc::Parse(json));
        return TT_RunStructuredTradingTimer(rec.get(), result_, model_, error_);
    }
    // These keep their contents between two calls of Run in one test, so each check must follow
    // the call it is about.
    std::string result_, model_, error_;
};

TEST_F(TradingTimer, ExecutesOnlyWhenTheRecordAsksAndIsNoAdvisor) {
    struct Case {
        const char* record;
        int32_t execute;
    };
    // Execution needs a true flag and a decision mode other than advisor, which is recognised
    // despite blanks and capitals. A missing flag and the text "false" both mean 0.
    for (const Case& c : {Case{R"({"query":"Buy?"})", 0}, Case{R"({"query":"Buy?","execute":1})", 1},
                          Case{R"({"query":"Buy?","execute":true,"decision_mode":" Advisor "})", 0},
                          Case{R"({"query":"Buy?","execute":"false"})", 0}}) {
        // Stops at a failed run, because g_call would still hold the arguments of the previous
        // case.
        ASSERT_EQ(1, Run(c.record)) << c.record;
        EXPECT_EQ(c.execute, g_call.execute) << c.record;
    }
}

TEST_F(TradingTimer, PassesTheRecordToTheCycleAndWrapsItsResult) {
    // The empty query makes the prompt the question, and the blanks around the pair are dropped.
    ASSERT_EQ(1, Run(R"({"query":"","prompt":"Buy BTC?","pair":" XBTUSD ","mode":"swing","exchange":"Kraken",)"
                     R"("model":"local:qwen","min_confidence":62.5})"));
    EXPECT_EQ("timer_structured_trading", g_call.source);
    EXPECT_EQ("Buy BTC?", g_call.query);
    EXPECT_EQ("XBTUSD", g_call.pair);
    EXPECT_EQ("swing", g_call.mode);
    EXPECT_EQ("Kraken", g_call.exchange);
    // Halves go to the even neighbour: 62.5 becomes 62 here and 63.5 becomes 64 below.
    EXPECT_EQ(62, g_call.minConfidence);
    EXPECT_EQ("local:qwen", model_);
    Doc wrapped(Doc::Parse(result_));
    EXPECT_EQ("completed", wrapped.Str("status"));
    EXPECT_EQ("text", wrapped.Str("content[0].type"));
    // The cycle's JSON is carried as a text inside the wrapper, so a caller has to parse it a
    // second time to reach its members.
    EXPECT_EQ(g_cycleJson, wrapped.Str("content[0].text"));
    ASSERT_EQ(1, Run(R"({"query":"q","min_confidence":63.5})"));
    EXPECT_EQ(64, g_call.minConfidence);
}

TEST_F(TradingTimer, FailuresSayWhy) {
    // The missing question is found before the cycle is called, which the untouched -1 confirms.
    EXPECT_EQ(0, Run(R"({"job_type":"trading_cycle"})"));
    EXPECT_EQ("Structured trading timer requires query or prompt.", error_);
    EXPECT_EQ(-1, g_call.execute);  // nothing ran
    // A cycle that fails without a text of its own gets the general message. Once g_cycleError is
    // filled, that text is passed on instead and also logged.
    g_cycleRc = 0;
    EXPECT_EQ(0, Run(R"({"query":"q"})"));
    EXPECT_EQ("Structured trading cycle failed.", error_);
    g_cycleError = "Market data unavailable.";
    EXPECT_EQ(0, Run(R"({"query":"q"})"));
    EXPECT_EQ("Market data unavailable.", error_);
    EXPECT_NE(LogText().find("TIQC_RunTradingCycle failed. err='Market data unavailable.'"), std::string::npos);
    // A failed run leaves no result, although FakeCycle did hand back its JSON.
    EXPECT_EQ("", result_);
    TT_SetTradingHooks(TimerTradingHooks());  // a server that has not installed the trading services
    EXPECT_EQ(0, Run(R"({"query":"q"})"));
    EXPECT_EQ("Trading services are not available.", error_);
}

}  // namespace

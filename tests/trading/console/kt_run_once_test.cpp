// Run once: the whole paper cycle from the console's request through the real TestPrompt tool (with the model
// faked behind the IQ executors) to the applied trade, the refusals, the pre-check's chain and prompt, advisor and
// live routing, and a venue changed during the wait.
#include <gtest/gtest.h>

#include <string>

#include "ai/iq/iq_exec.h"
#include "json/text.h"
#include "trading/console/kt_cycle_fixture.h"
#include "trading/console/kt_invoke.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_prompt.h"
#include "trading/console/kt_vocab.h"

namespace {

using timerfix::Doc;

// The model behind TestPrompt: answers with g_modelAnswer and counts its calls; the prompt it saw is kept.
int32_t g_modelCalls = 0;
// The fakes are plain function pointers and cannot capture anything, so answers go in and
// observations come out through globals. SetUp resets them because they outlive a single test.
std::string g_modelAnswer, g_modelPrompt, g_modelChain;
int32_t FakeModel(const PromptExecArgs& args, std::string& result, std::string& modelUsed, std::string& error) {
    ++g_modelCalls;
    g_modelPrompt = args.prompt;
    g_modelChain = args.iq_chain;
    result = g_modelAnswer;
    modelUsed = "local:m";
    error.clear();
    return 1;
}

// The TestPrompt tool itself replaced: keeps the request and answers with g_toolAnswer.
std::string g_toolRequest, g_toolAnswer;
// Null means that nothing happens during the wait; only the venue test sets it.
HWND g_sideWindow = nullptr;
std::string FakeTestPrompt(const std::string& request) {
    g_toolRequest = request;
    if (g_sideWindow != nullptr) {  // another handler of the console runs while the decision is awaited
        // SendMessageW returns only after SideProc has handled the message, so the new venue is
        // already committed when the answer goes back to the run.
        SendMessageW(g_sideWindow, WM_APP, 0, 0);
    }
    return g_toolAnswer;
}

// A handler of the console that switches the venue and commits it, as a user's change during the wait would.
LRESULT CALLBACK SideProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP) {
        INT_KT_SetCurrentVenue("binance");
        // Works on a copy of the committed form, so the commit changes the venue and carries all
        // other fields over as they were.
        KT_FormState f = KT_Settings().committed;
        f.venue_key = "binance";
        INT_KT_CommitFormState(f, "ui:venue");
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

int32_t g_learningCalls = 0;
// Takes the place of the learning start, so a test can count how often a run asks for it.
void CountLearning(HWND) {
    ++g_learningCalls;
}
// The blanks around the reason are deliberate: the pre-check test expects the text without them in
// the prompt.
int32_t Consensus(const std::string&, const std::string&, const std::string&, IQ_MP_Result& result) {
    result.decision = "BUY";
    result.confidence = 72;
    result.reason = "  trend and volume agree ";
    return 1;
}
// Returns 0 and leaves the result untouched, which the run has to treat as no pre-check at all.
int32_t NoConsensus(const std::string&, const std::string&, const std::string&, IQ_MP_Result&) {
    return 0;
}

// Prepares a run that can succeed: a faked model with a buy answer, a counted learning start and a
// paper form with a model and risk limits. A test commits form_ itself, usually after changing it,
// because the run works from the committed form and not from this member.
class KtRunOnce : public cyclefix::CycleTest {
  protected:
    void SetUp() override {
        CycleTest::SetUp();
        g_modelCalls = 0;
        // A line of prose stands before the decision, so the run has to find the decision inside a
        // longer answer.
        g_modelAnswer = "Decision follows.\n" + cyclefix::BuyDecision();
        g_modelPrompt.clear();
        g_modelChain.clear();
        g_toolRequest.clear();
        g_toolAnswer.clear();
        g_sideWindow = nullptr;
        g_learningCalls = 0;
        IQExec_SetExecutors(&FakeModel);
        KT_RunHooks hooks;
        hooks.learningStartAuto = &CountLearning;
        INT_KT_SetRunHooks(hooks);
        KT_Settings().use_direct = 1;
        form_ = cyclefix::AutoForm();
        form_.model_a = "local:m";
        form_.risk_pct = 1;
        form_.max_drawdown_pct = 10;
    }
    void TearDown() override {
        // Tool and prompt replacements are undone before the base class cleans up, so that later
        // tests meet the defaults again.
        KT_InvokeSetTimerCalls({});
        INT_KT_SetPromptHooks({});
        CycleTest::TearDown();
    }
    // Replaces the whole tool, so FakeModel is not reached and the test decides the raw answer
    // text. The other timer calls keep their default values.
    void UseToolFake(const std::string& answer) {
        g_toolAnswer = answer;
        KT_InvokeTimerCalls calls;
        calls.testPrompt = &FakeTestPrompt;
        KT_InvokeSetTimerCalls(calls);
    }
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(hwnd(), id)) != FALSE; }

    KT_FormState form_;
};

// Only the model is faked here, so the prompt, the tool, the reading of the decision and the paper
// trade are all the real ones. The checks follow that path in order and end with the state a
// finished run must leave: busy flag cleared and control 5205 enabled.
TEST_F(KtRunOnce, APaperCycleGoesFromTheRequestToTheAppliedTrade) {
    Commit(form_);
    INT_KT_RunOnce(hwnd());

    EXPECT_EQ(1, g_modelCalls);
    EXPECT_NE(g_modelPrompt.find("BTC/USD"), std::string::npos) << g_modelPrompt;
    EXPECT_EQ(1, PaperTrades()) << ConsoleText();
    EXPECT_GT(PaperQty(), 0);
    // This is a reference to the live settings, so it shows what the run wrote into the committed
    // form, not what the test put there.
    const KT_FormState& run = KT_Settings().committed;
    EXPECT_EQ("run_once", run.startup_mode.str());
    EXPECT_EQ("running_decision", run.trade_state.str());
    EXPECT_FALSE(run.session_id.str().empty());
    EXPECT_TRUE(plain::StartsWith(run.request_id, "KTR_")) << run.request_id.str();
    EXPECT_NE(ConsoleText().find("[Run once] "), std::string::npos);
    EXPECT_NE(ConsoleText().find("| fill="), std::string::npos) << ConsoleText();
    EXPECT_EQ("Quick: running_decision", console_.Text(kKtAutoStatusLabelId));
    EXPECT_EQ(1, g_learningCalls);
    EXPECT_EQ(0, KT_AutoRunState().run_once_busy);
    EXPECT_TRUE(Enabled(5205));

    // Copied into a string first, because the second run overwrites the committed form that run
    // refers to.
    const std::string firstRequest = run.request_id;
    INT_KT_RunOnce(hwnd());  // each run asks with a request id of its own
    EXPECT_NE(firstRequest, KT_Settings().committed.request_id.str());
}

TEST_F(KtRunOnce, RefusalsChangeNothing) {
    Commit(form_);
    struct Case {
        const char* name;
        void (*arrange)(HWND console);
        const char* text;
    };
    // Each arrange function sets up a single obstacle. The texts differ per obstacle, so a refusal
    // for the wrong reason fails the test.
    const Case cases[] = {
        {"a run is running", [](HWND) { KT_AutoRunState().run_once_busy = 1; },
         "[Run once] A decision cycle is already running."},
        {"a start is pending", [](HWND) { KT_StartAutoPending().busy = 1; },
         "[Run once] Background timer setup is already running."},
        {"the balance job is busy", [](HWND console) { INT_KT_SetBalanceBusy(console, true); },
         "[Run once] Wait for the current background refresh to finish."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The console text is compared as a whole below, so text from the previous case has to go
        // first.
        console_.SetText(5224, "");
        c.arrange(hwnd());
        INT_KT_RunOnce(hwnd());
        EXPECT_EQ(c.text, ConsoleText());
        EXPECT_EQ(0, g_modelCalls);
        EXPECT_TRUE(Enabled(5205));
        // All three obstacles are cleared whichever one was set, so the next case meets only its
        // own.
        KT_AutoRunState().run_once_busy = 0;
        INT_KT_ResetStartAutoPending();
        INT_KT_SetBalanceBusy(hwnd(), false);
    }

    // This refusal comes from the preflight rather than a busy flag, and it must still leave the
    // busy flag at 0 and the control enabled.
    form_.leverage = 0;  // the preflight refuses
    Commit(form_);
    INT_KT_RunOnce(hwnd());
    EXPECT_NE(ConsoleText().find("[Preflight] Run once blocked."), std::string::npos) << ConsoleText();
    EXPECT_EQ(0, g_modelCalls);
    EXPECT_EQ(0, KT_AutoRunState().run_once_busy);
    EXPECT_TRUE(Enabled(5205));
}

// With a consensus, tradingmultivote leaves the chain and the result is appended to the prompt:
// "betterprompt, tradingmultivote,validate" is sent as "betterprompt,validate". Without one, the
// chain keeps the step and the prompt gets no block.
TEST_F(KtRunOnce, ThePreCheckTakesThePlaceOfTheMultivoteSteps) {
    form_.iq_chain = "betterprompt, tradingmultivote,validate";
    form_.use_iqtools = 1;
    Commit(form_);
    KT_Settings().mp_enabled = 1;
    UseToolFake(R"({"status":"COMPLETED","response":"Hold for now."})");
    KT_PromptHooks prompt;
    prompt.multiPersonaAnalysis = &Consensus;
    INT_KT_SetPromptHooks(prompt);
    INT_KT_RunOnce(hwnd());
    Doc request(Doc::Parse(g_toolRequest));
    EXPECT_EQ("betterprompt,validate", request.Str("iq_tools")) << g_toolRequest;
    const std::string sent = request.Str("prompt");
    const std::string block =
        "\r\n\r\n[MULTI-PERSONA PRE-CHECK]\r\nConsensus: BUY @ 72%\r\nReasoning: trend and volume agree";
    // Guards the subtraction below: the sizes are unsigned, and a prompt shorter than the block
    // would wrap round to a huge offset.
    ASSERT_GE(sent.size(), block.size());
    EXPECT_EQ(block, sent.substr(sent.size() - block.size()));
    EXPECT_NE(ConsoleText().find("Hold for now."), std::string::npos);

    prompt.multiPersonaAnalysis = &NoConsensus;
    INT_KT_SetPromptHooks(prompt);
    // The first run wrote its own values into the committed form, so the second starts again from
    // form_.
    Commit(form_);
    INT_KT_RunOnce(hwnd());
    Doc unchanged(Doc::Parse(g_toolRequest));
    EXPECT_EQ(std::string::npos, unchanged.Str("prompt").find("[MULTI-PERSONA PRE-CHECK]"));
    EXPECT_NE(unchanged.Str("iq_tools").find("tradingmultivote"), std::string::npos) << g_toolRequest;
    EXPECT_EQ("IQ-MP unavailable", console_.Text(kKtMultiPersonaLabelId));
}

TEST_F(KtRunOnce, ModesRouteTheDecision) {
    // A response that is itself the structured carrier of the decision is applied but not echoed.
    const std::string raw = cyclefix::BuyDecision(R"(,"flow_mode":"x")");
    // The decision is JSON carried as a string inside JSON, so it has to be escaped. This answer
    // also uses response_text, where the later ones use response.
    UseToolFake(R"({"status":"COMPLETED","response_text":")" + W_JSON_EscapeStringUtf8(raw) + "\"}");
    Commit(form_);
    INT_KT_RunOnce(hwnd());
    EXPECT_EQ(1, PaperTrades()) << ConsoleText();
    EXPECT_EQ(std::string::npos, ConsoleText().find("flow_mode"));

    console_.SetText(5224, "");
    form_.decision_mode = "advisor";
    Commit(form_);
    UseToolFake(R"({"status":"COMPLETED","response":"Sell soon."})");
    INT_KT_RunOnce(hwnd());
    EXPECT_NE(ConsoleText().find("Sell soon.\r\n[Advisor] Execution skipped. Decision only."), std::string::npos)
        << ConsoleText();
    // Still the one trade of the first run; the advised sale adds none.
    EXPECT_EQ(1, PaperTrades());
    EXPECT_EQ(2, g_learningCalls);  // the learning cycle starts after an advised decision too

    console_.SetText(5224, "");
    form_.decision_mode = "auto";
    form_.execution_mode = "live";
    form_.live = 1;
    form_.live_orders = 1;
    form_.live_balance = 1;
    form_.live_warning_state = "acknowledged";  // as the console captures it after the user's arming
    console_.Check(kKtLiveBoxId, true);
    ArmLive();
    Commit(form_);
    // The raw literal keeps its backslashes, so the response member is a string that itself holds
    // the trade_result document.
    UseToolFake(R"({"status":"COMPLETED","response":"{\"trade_result\":{\"decision\":\"hold\"}}"})");
    INT_KT_RunOnce(hwnd());
    EXPECT_NE(ConsoleText().find("[Live] HOLD/NO-TRADE decision received."), std::string::npos) << ConsoleText();
    EXPECT_EQ(1, PaperTrades());  // the paper wallet is not touched by a live run
}

TEST_F(KtRunOnce, AVenueChangedDuringTheWaitGetsNothingApplied) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &SideProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KtRunOnceSide";
    RegisterClassW(&wc);
    // A message-only window is never shown and receives just what is sent to it, which is enough
    // for SideProc.
    g_sideWindow = CreateWindowW(L"KtRunOnceSide", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(nullptr, g_sideWindow);
    Commit(form_);
    UseToolFake(R"({"status":"COMPLETED","response":")" + W_JSON_EscapeStringUtf8(cyclefix::BuyDecision()) + "\"}");
    INT_KT_RunOnce(hwnd());
    DestroyWindow(g_sideWindow);
    // Cleared so that a later call of FakeTestPrompt does not send to a destroyed window.
    g_sideWindow = nullptr;
    // The change made during the wait has to survive; the run must not write its older venue back.
    EXPECT_EQ("binance", KT_Settings().committed.venue_key.str());
    EXPECT_NE(ConsoleText().find("changed while the decision was made. Nothing applied."), std::string::npos)
        << ConsoleText();
    EXPECT_NE(1, PaperTrades());
}

TEST_F(KtRunOnce, SessionStateWordsAndTheStatusLabel) {
    struct Case {
        const char* state;
        const char* mode;
        const char* tradeState;
        const char* label;
    };
    // The mode is trimmed and its case ignored, so " LIVE " gives "arming-live". An unknown word
    // such as "bogus" falls back to the trade state "idle" while the label still shows the word.
    const Case cases[] = {
        {"failed", "paper", "failed", "Quick: start failed"},
        {"arming", " LIVE ", "arming", "Quick: arming-live"},
        {"scheduled", "paper", "scheduled", "Quick: scheduled"},
        {"bogus", "paper", "idle", "Quick: bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        INT_KT_SetSessionState(hwnd(), c.state, c.mode);
        EXPECT_EQ(c.tradeState, KT_Settings().trade_state);
        EXPECT_EQ(c.label, console_.Text(kKtAutoStatusLabelId));
    }
}

}  // namespace

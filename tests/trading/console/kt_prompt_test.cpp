// The decision prompt, the effective IQ chain and the multi-persona pre-check. The pre-check's analysis is a fake
// installed through the prompt hooks; its worker is held on an event so the tests decide when it answers, and the
// wait's clock is a seam so that a 90-second limit passes in a moment.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "kt_fixture.h"
#include "core/plain_text.h"
#include "support/test_env.h"
#include "tools/system/memory_store.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_prompt.h"
#include "trading/console/kt_result_console.h"
#include "trading/hub/learning/learning_files.h"
#include "trading/hub/strategy/swing_gate.h"

namespace {

using ktfix::ConsoleTest;

// Checks the prompt text built from a form, the tool chain that results from settings and check
// boxes, and a pre-check that runs an analysis on a worker while the window thread waits. KtPrompt
// resets the settings and hooks these share; KtPreCheck adds a memory store, a fake analysis and a
// status label with this control id. In a pre-check, the request goes to the worker through the
// store, the window thread dispatches messages and watches the clock, and the verdict comes back
// the same way. Two events control when the worker answers, and the clock can be replaced, so
// limits are reached without real waiting.
constexpr int kLabel = 5716;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A form with plain values for a test to change. The three numbers show how the prompt prints
// them: 2 comes out as "2.", 10.5 and 1.25 as they are.
KT_FormState PromptForm() {
    KT_FormState f;
    f.venue_display = "Kraken";
    f.pair = "BTC/USD";
    f.timeframe = "1h";
    f.pair_mode = "manual";
    f.strategy_preset = "Trend Following";
    f.mm_preset = "Conservative";
    f.risk_pct = 2;
    f.max_drawdown_pct = 10.5;
    f.leverage = 1.25;
    return f;
}

class KtPrompt : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // Contract values, learning settings and hooks are kept outside the test object, so a
        // value left by another test would otherwise show up in the prompt.
        KT_MicroSetContractSettings(KT_MicroContractValues());
        KT_Learning_SetSettings(KT_LearningSettings());  // no overlay unless a test enables learning
        INT_KT_SetPromptHooks(KT_PromptHooks());
    }
    void TearDown() override {
        INT_KT_SetPromptHooks(KT_PromptHooks());
        KT_Learning_SetSettings(KT_LearningSettings());
    }
};

TEST_F(KtPrompt, SymbolLinesFollowTheOverrideAndThePairMode) {
    // A case lists fragments that must occur and fragments that must not. The second list matters
    // for the override, which has to silence both the pair selection and the whitelist line.
    struct Case {
        const char* name;
        const char* mode;
        const char* override;
        const char* whitelist;
        const char* timeframe;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The override replaces the form's own pair, an empty timeframe turns into 15m, and "AI" in
    // capitals is treated like manual mode, unlike in the pair choice, where case does not matter.
    const Case cases[] = {
        {"override wins over ai mode",
         "ai",
         "SOL/USD",
         "BTC/USD,ETH/USD",
         "1h",
         {"Symbol: SOL/USD (override), timeframe: 1h.\r\n"},
         {"Pair selection", "Allowed pairs"}},
        {"manual", "manual", "", "BTC/USD", "", {"Symbol: BTC/USD, timeframe: 15m.\r\n"}, {"Pair selection"}},
        {"mode is compared exactly", "AI", "", "", "1h", {"Symbol: BTC/USD, timeframe: 1h."}, {"Pair selection"}},
        {"ai without whitelist",
         "ai",
         "",
         "",
         "1h",
         {"Primary symbol context: BTC/USD, timeframe: 1h.\r\nPair selection: choose the single best tradable pair",
          "expected edge).\r\nReturn chosen pair in trade_result.selected_pair using BASE/QUOTE format.\r\n"},
         {"Allowed pairs"}},
        {"ai with whitelist",
         "ai",
         "",
         "btc/usd,eth/usd",
         "1h",
         {"BASE/QUOTE format.\r\nAllowed pairs whitelist (must choose from this list): btc/usd,eth/usd.\r\n"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KT_FormState f = PromptForm();
        f.pair_mode = c.mode;
        f.pair_override = c.override;
        f.pair_whitelist = c.whitelist;
        f.timeframe = c.timeframe;
        const std::string prompt = INT_KT_BuildDecisionPrompt(f);
        for (const std::string& part : c.present) {
            EXPECT_TRUE(Has(prompt, part)) << part << "\n" << prompt;
        }
        for (const std::string& part : c.absent) {
            EXPECT_FALSE(Has(prompt, part)) << part;
        }
    }
}

TEST_F(KtPrompt, PromptCarriesTheFormTheContractAndTheRulesInOrder) {
    KT_FormState f = PromptForm();
    f.winner_profile_name = "Expert Winner";
    f.custom_prompt = "Nur Gr\xC3\xBCn-Signale \xF0\x9F\x9A\x80";  // UTF-8 with a character outside the BMP
    const std::string prompt = INT_KT_BuildDecisionPrompt(f);
    // Compared from the first character on, so a changed order, an additional line or a different
    // number format fails at once. It stops inside the guardrail line, and the fragments below
    // check the rest.
    const std::string head =
        "Act as a systematic crypto trader on Kraken.\r\n"
        "Symbol: BTC/USD, timeframe: 1h.\r\n"
        "Strategy preset: Trend Following.\r\n"
        "Money management preset: Conservative.\r\n"
        "AI winner profile: Expert Winner.\r\n"
        "Risk per trade: 2.%, max daily drawdown: 10.5%, leverage cap: 1.25.\r\n"
        "Micro contract: one active position only, edge buffer 35bps, minimum hold 12h, candidate score minimum 54, "
        "pair cooldown 24h after failed trades.\r\n"
        "Venue capability: live-orders=no, live-balance=no.\r\n"
        "Guardrails: guard: ";
    EXPECT_EQ(prompt.substr(0, head.size()), head);
    EXPECT_TRUE(Has(prompt, "execution router. Decision menu"));
    EXPECT_TRUE(Has(prompt, "candidate_pool_size, trade_result.pool_rank_at_entry"));  // rows 10 and 11 run on
    EXPECT_TRUE(Has(prompt, "beats the fee buffer.\r\nWorkflow: fetch relevant Kraken market/account data"));
    EXPECT_FALSE(Has(prompt, "Wake scheduling"));
    // The user's rules close the prompt as long as there is no learning overlay.
    const std::string tail =
        "risk checks.\r\nReturn concise structured output with a final JSON block named trade_result.\r\n"
        "User rules: Nur Gr\xC3\xBCn-Signale \xF0\x9F\x9A\x80";
    // Guards the subtraction below: sizes are unsigned, so a prompt shorter than the tail would
    // give a huge start position and substr would throw.
    ASSERT_GE(prompt.size(), tail.size());
    EXPECT_EQ(prompt.substr(prompt.size() - tail.size()), tail);  // no line break after the user's rules

    // The same form with one row switched on and two emptied, so the differences in the second
    // prompt come from these fields.
    f.allow_model_reschedule = 1;
    f.custom_prompt = "";
    f.winner_profile_name = "";
    const std::string woken = INT_KT_BuildDecisionPrompt(f);
    // The wake text continues the line after "fee buffer." with a space; without it the line
    // breaks there and Workflow follows directly.
    EXPECT_TRUE(Has(woken, "fee buffer. Wake scheduling is enabled: explicitly state in how many minutes or hours"));
    EXPECT_TRUE(Has(woken,
                    "next_wake_hours (integer), or trade_result.next_run_at (YYYY-MM-DD HH:MM). If unclear, "
                    "omit wake fields.\r\nWorkflow"));
    // An empty field drops its whole row, label included.
    EXPECT_FALSE(Has(woken, "AI winner profile"));
    EXPECT_FALSE(Has(woken, "User rules"));
}

TEST_F(KtPrompt, LearningOverlayComesLast) {
    // Stands before the path is asked for, so that the appendix belongs to the scratch folder and
    // not to the real program folder.
    ktfix::ScratchProgramFolder folder(L"ktprompt");
    KT_LearningSettings learning;
    // Both switches are turned on here, as the settings built by the fixture give no overlay.
    learning.enabled = 1;
    learning.apply_to_prompt = 1;
    KT_Learning_SetSettings(learning);
    const std::wstring appendix = plain::Wide(KT_Learning_AppendixPath());
    ASSERT_TRUE(testenv::WriteBytes(appendix, "tighten stops"));
    KT_FormState f = PromptForm();
    f.custom_prompt = "mine";
    const std::string prompt = INT_KT_BuildDecisionPrompt(f);
    // Custom rules end without a line break of their own, so the overlay has to supply the one
    // between "mine" and its heading.
    const std::string tail =
        "User rules: mine\r\nLearning overlay (paper-trade evidence): tighten stops\r\nTreat this as adaptive policy "
        "guidance while keeping strict risk control.";
    ASSERT_GE(prompt.size(), tail.size());
    EXPECT_EQ(prompt.substr(prompt.size() - tail.size()), tail);
    DeleteFileW(appendix.c_str());
}

TEST_F(KtPrompt, EffectiveChainPutsScannerAndTradingMultivoteFirst) {
    // One row sets the IQ switch, the stored chain, the multi-persona step and the AI pair box,
    // and names the chain that must result.
    struct Case {
        const char* name;
        int useIq;
        const char* chain;
        int multiPersona;
        bool aiPair;
        const char* expected;
    };
    // A plain multivote does not count as the trading step, so the first row ends up with both.
    // The spelling tradingiq::multivote does count, and a scanner further back is neither repeated
    // nor moved to the front.
    const Case cases[] = {
        {"all steps", 1, "betterprompt,multivote", 1, true, "scanner,tradingmultivote,betterprompt,multivote"},
        {"cleaned, nothing added", 1, " BetterPrompt , ,Validate", 0, false, "betterprompt,validate"},
        {"multi-persona step already there", 1, "betterprompt,tradingiq::multivote", 1, false,
         "betterprompt,tradingiq::multivote"},
        {"scanner already there", 1, "validate,scanner", 0, true, "validate,scanner"},
        {"IQ tools off", 0, "betterprompt,multivote", 1, true, ""},
        // The defaults give an empty chain the expert preset, which holds both front steps already.
        {"empty chain", 1, "", 1, true,
         "scanner,betterprompt,chainofthought,selfcritique,tradingmultivote,crossresolve,ensemble,debate,validate"},
    };
    ktfix::ConsoleWindow console;
    console.Check(5215, true);
    console.Check(5216, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from default settings, so the chain and switches of one case cannot reach
        // the next.
        KT_Settings() = KT_ConsoleSettings();
        KT_ConsoleSettings& s = KT_Settings();
        s.use_direct = 1;
        s.use_iqtools = c.useIq;
        s.iq_chain = c.chain;
        s.mp_enabled = c.multiPersona;
        console.Check(5248, c.aiPair);
        // Box 5214 still has the state of the previous case here. In the row with IQ tools off it
        // is still checked, yet the chain must be empty, so this function follows the setting; the
        // box is set afterwards for the form reader.
        EXPECT_EQ(INT_KT_EffectiveIqChain(console.hwnd()), c.expected);
        console.Check(5214, c.useIq != 0);
        KT_FormState f;
        ASSERT_TRUE(INT_KT_ReadFormState(console.hwnd(), f));
        EXPECT_EQ(f.iq_chain.str(), c.expected);  // the form reader takes the same chain
    }
}

// --- pre-check

// The fake analysis. The worker calls it; what it saw and when it may answer are shared with the test thread.
struct FakeAnalysis {
    HANDLE release = nullptr;  // the analysis answers once this is set
    HANDLE done = nullptr;     // set when the analysis has answered
    // 0 makes the analysis report failure, and the result is then left unfilled.
    int32_t answer = 1;
    std::string decision = "BUY";
    int32_t confidence = 73;
    std::string reason;
    std::string pair, timeframe, prompt;  // what it was asked
    // Tells whether the analysis ran on a worker or on the thread that asked.
    DWORD thread = 0;
};
// Global because the hook is a plain function pointer. The tests change its fields before a worker
// is released and read them after it has answered.
FakeAnalysis g_fake;

// Notes the request first, then blocks until the test allows an answer, so a test can hold the
// worker at a known point.
int32_t FakeRun(const std::string& pair, const std::string& tf, const std::string& prompt, IQ_MP_Result& result) {
    g_fake.pair = pair;
    g_fake.timeframe = tf;
    g_fake.prompt = prompt;
    g_fake.thread = GetCurrentThreadId();
    // Bounded to 30 seconds, so a test that forgets to release the worker does not hang the whole
    // run.
    WaitForSingleObject(g_fake.release, 30000);
    if (g_fake.answer != 0) {
        result.decision = g_fake.decision;
        result.confidence = g_fake.confidence;
        result.reason = g_fake.reason;
    }
    // Says that the fake has answered, not that its caller has already stored the verdict.
    SetEvent(g_fake.done);
    return g_fake.answer;
}

// The wait's clock: each reading moves on by a step and records the label, so the tests see every label shown.
struct FakeClock {
    DWORD now = 1000;
    // Below one second, so no two-second label can be jumped over, while a limit of 90 seconds
    // needs only some hundred readings.
    DWORD step = 700;
    HWND console = nullptr;
    std::vector<std::string> labels;
    int readings = 0;
    int quitAtReading = 0;  // posts a quit message with code 5 at this reading; 0 never
};
FakeClock g_clock;

// Stands in for the tick count. It looks at the label before moving the time on, so a text set
// after one reading is recorded at the next.
DWORD FakeTicks() {
    if (g_clock.console != nullptr) {
        char text[256] = {};
        GetDlgItemTextA(g_clock.console, kLabel, text, sizeof(text));
        // Consecutive equal texts are stored once, which makes the list a record of changes and
        // not of readings.
        if (g_clock.labels.empty() || g_clock.labels.back() != text) {
            g_clock.labels.push_back(text);
        }
    }
    // The count is raised before the comparison, so the first reading is number 1 and the default
    // of 0 matches none.
    if (++g_clock.readings == g_clock.quitAtReading) {
        // Goes to the queue of the thread that reads the clock, which is the waiting window
        // thread, so the wait itself meets the message.
        PostQuitMessage(5);
    }
    // Returns the time before the step: the first reading gives 1000 and the second 1700.
    const DWORD now = g_clock.now;
    g_clock.now += g_clock.step;
    return now;
}

class KtPreCheck : public KtPrompt {
  protected:
    void SetUp() override {
        KtPrompt::SetUp();
        MCP_MemoryInitTree();
        g_fake = FakeAnalysis();
        // Manual reset and already set: the worker answers at once unless a test calls HoldWorker,
        // and one SetEvent stays in force for later requests.
        g_fake.release = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        // Manual reset and not yet set, so both a test and TearDown can wait for the same answer.
        g_fake.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_clock = FakeClock();
        KT_PromptHooks hooks;
        hooks.multiPersonaAnalysis = &FakeRun;
        INT_KT_SetPromptHooks(hooks);
        // For a child window the menu argument carries the control id, which is how the pre-check
        // and the tests find the label.
        CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 100, 20, console_.hwnd(),
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLabel)), GetModuleHandleA(nullptr), nullptr);
    }
    void TearDown() override {
        // Must come before the wait: a worker still held would otherwise use up its 30 seconds.
        // The handles are closed after that, since the worker uses both.
        SetEvent(g_fake.release);
        WaitForSingleObject(g_fake.done, 30000);  // an abandoned worker must not outlive the test's fake
        INT_KT_SetIqmpClock(nullptr);
        CloseHandle(g_fake.release);
        CloseHandle(g_fake.done);
        MCP_MemoryFreeTree();
        KtPrompt::TearDown();
    }
    void HoldWorker() { ResetEvent(g_fake.release); }
    void UseFakeClock() {
        g_clock.console = console_.hwnd();
        INT_KT_SetIqmpClock(&FakeTicks);
    }
    // Holds values that neither the fake nor a fresh result would produce, so any write by a
    // failed check is noticed.
    IQ_MP_Result Untouched() {
        IQ_MP_Result r;
        r.decision = "keep";
        r.confidence = -7;
        r.reason = "kept";
        return r;
    }
    void ExpectUntouched(const IQ_MP_Result& r) {
        EXPECT_EQ(r.decision, "keep");
        EXPECT_EQ(r.confidence, -7);
        EXPECT_EQ(r.reason, "kept");
    }
    ktfix::ConsoleWindow console_;
};

int g_timerTicks = 0;
// Runs when the thread dispatches a timer message, so the count shows whether the wait kept the
// window thread's queue moving.
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) {
    ++g_timerTicks;
}

TEST_F(KtPreCheck, VerdictArrivesWithUnicodeIntactWhileTheWindowKeepsDispatching) {
    // The literal is split after the escape because "fe" consists of hex digits and would be read
    // as part of it. The "b" in the reason below has the same problem.
    const std::string prompt =
        "Pr\xC3\xBC"
        "fe \xE2\x82\xAC-Paare \xF0\x9F\x93\x88 jetzt";
    // Longer than the stored limit, with characters of two and three bytes in front, so a cut by
    // bytes and a cut by characters give different results.
    g_fake.reason =
        "Momentum dreht \xC3\xBC"
        "ber \xE2\x82\xAC" +
        std::string(600, 'x');
    HoldWorker();
    g_timerTicks = 0;
    // A timer without a window: its messages go to the thread's queue and need the wait to
    // dispatch them.
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, &CountTick);
    // Answers after a while, so the wait has to pump the thread's timer messages meanwhile.
    const HANDLE releaser = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            // At an interval of 10 ms this leaves time for far more than the few ticks required
            // below, even on a slow timer.
            Sleep(400);
            return SetEvent(g_fake.release) ? 0 : 1;
        },
        nullptr, 0, nullptr);
    IQ_MP_Result r = Untouched();
    EXPECT_EQ(INT_KT_RunMultiPersonaCheck(console_.hwnd(), " BTC/USD ", "15m", prompt, r, 90), 1);
    KillTimer(nullptr, timer);
    // The helper uses the release event, so it has to be finished before the test ends and the
    // handle is closed.
    WaitForSingleObject(releaser, 5000);
    CloseHandle(releaser);

    EXPECT_GT(g_timerTicks, 3);
    EXPECT_NE(g_fake.thread, GetCurrentThreadId());
    EXPECT_EQ(g_fake.prompt, prompt);  // through the store and back, byte for byte
    // The pair was passed with spaces around it and must reach the analysis trimmed.
    EXPECT_EQ(g_fake.pair, "BTC/USD");
    EXPECT_EQ(r.decision, "BUY");
    EXPECT_EQ(r.confidence, 73);
    // The text before the x's has 21 characters but 24 bytes, because ü takes two and € takes
    // three. A limit of 512 characters leaves 491 x's; a limit of 512 bytes would leave 488.
    const std::string expectedReason =
        "Momentum dreht \xC3\xBC"
        "ber \xE2\x82\xAC" +
        std::string(512 - 21, 'x');
    EXPECT_EQ(r.reason, expectedReason);  // 512 characters, not bytes
    EXPECT_EQ(console_.Text(kLabel), "IQ-MP: BUY @ 73%");
    EXPECT_TRUE(
        Has(console_.Text(kKtResultConsoleId), "[IQ-MP] Multi-Persona analysis starting (pair=BTC/USD, tf=15m)"));
    // Asking for a number uses one up, so the number before it is the one the check above has
    // taken.
    const std::string key = INT_KT_IqmpKey(INT_KT_NextIqmpSeq() - 1);
    EXPECT_EQ(MCP_MemoryKeyExists(key + "_Prompt"), 0);  // the waiting side deleted the record
    EXPECT_EQ(MCP_MemoryKeyExists(key + "_Valid"), 0);
}

TEST_F(KtPreCheck, FailedOrMissingAnalysisLeavesTheResultAlone) {
    // The worker still runs and answers, but with failure, which differs from a time-out and has
    // its own label.
    g_fake.answer = 0;
    IQ_MP_Result r = Untouched();
    EXPECT_EQ(INT_KT_RunMultiPersonaCheck(console_.hwnd(), "BTC/USD", "15m", "p", r, 5), 0);
    ExpectUntouched(r);
    EXPECT_EQ(console_.Text(kLabel), "IQ-MP: Analysis failed");

    // Without an analysis the check returns 0 even with no window to report to.
    INT_KT_SetPromptHooks(KT_PromptHooks());  // no analysis at all
    EXPECT_EQ(INT_KT_RunMultiPersonaCheck(nullptr, "BTC/USD", "15m", "p", r, 5), 0);
    ExpectUntouched(r);
}

TEST_F(KtPreCheck, ZeroLimitWaitsNinetySecondsShowingEverySecondSecond) {
    // With the worker held, no verdict can arrive, so the limit is what ends the wait.
    HoldWorker();
    UseFakeClock();
    IQ_MP_Result r = Untouched();
    // A limit of 0 means the default of 90 seconds, which the time-out line below names.
    EXPECT_EQ(INT_KT_RunMultiPersonaCheck(console_.hwnd(), "BTC/USD", "15m", "p", r, 0), 0);
    ExpectUntouched(r);
    EXPECT_EQ(console_.Text(kLabel), "IQ-MP: Timeout");
    EXPECT_TRUE(Has(console_.Text(kKtResultConsoleId), "[IQ-MP] Analysis timed out after 90 seconds"));

    std::vector<std::string> expected = {"IQ-MP: Starting analysis..."};
    // Whole even seconds from 0 to 88, one label each, after the starting text.
    for (int second = 0; second < 90; second += 2) {  // 90 s itself is shown just before the time-out line
        expected.push_back("IQ-MP: Analyzing... " + std::to_string(second) + "s");
    }
    // Stops the test on a nearly empty list, because erasing the first element of an empty vector
    // is undefined.
    ASSERT_GE(g_clock.labels.size(), 2u);
    g_clock.labels.erase(g_clock.labels.begin());  // read before the first label was set
    EXPECT_EQ(g_clock.labels, expected);
}

TEST_F(KtPreCheck, LateVerdictIsDiscardedAndTheNextRequestGetsItsOwn) {
    HoldWorker();
    // Runs on the real clock, as the point is how long the caller is actually held. The unsigned
    // difference stays right if the tick count wraps.
    const DWORD start = GetTickCount();
    IQ_MP_Result r = Untouched();
    EXPECT_EQ(INT_KT_RunMultiPersonaCheck(console_.hwnd(), "BTC/USD", "15m", "p", r, 1), 0);
    const DWORD waited = GetTickCount() - start;
    EXPECT_GE(waited, 1000u);
    EXPECT_LT(waited, 10000u);  // the window thread is let go at the limit, not when the worker ends

    SetEvent(g_fake.release);  // the abandoned worker now writes its verdict into the abandoned record
    ASSERT_EQ(WaitForSingleObject(g_fake.done, 10000), WAIT_OBJECT_0);
    // The late verdict must end in the store's record; had the worker kept a reference to the
    // caller's result, it would show here.
    ExpectUntouched(r);

    // A manual reset event stays set, so without this TearDown would take the first worker's
    // signal for the second one's.
    ResetEvent(g_fake.done);
    // Differs from the first verdict in both fields, so a leftover BUY at 73 cannot pass for the
    // new answer.
    g_fake.decision = "SELL";
    g_fake.confidence = 61;
    EXPECT_EQ(INT_KT_RunMultiPersonaCheck(console_.hwnd(), "ETH/USD", "1h", "p", r, 5), 1);
    EXPECT_EQ(r.decision, "SELL");
    EXPECT_EQ(r.confidence, 61);
}

// A window that posts itself a new message for each one it handles, while the stream is on.
std::atomic<bool> g_streamOn{false};
LRESULT CALLBACK StreamProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP + 7) {
        // Reposts before returning, so the queue has the next message as soon as this one is
        // handled. Once the flag is off, the last message is consumed and the stream ends.
        if (g_streamOn) {
            PostMessageW(hwnd, WM_APP + 7, 0, 0);
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Once hung: the wait went back to the queue after every dispatched message and reached its time check only when
// the queue was empty, so a window that keeps its queue busy held the window thread for ever.
TEST_F(KtPreCheck, BusyMessageQueueDoesNotHoldTheWindowThreadPastTheLimit) {
    WNDCLASSW cls = {};
    cls.lpfnWndProc = &StreamProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"KtPreCheckStream";
    RegisterClassW(&cls);
    // Created without the visible style; it is needed just as a target for posted messages.
    const HWND stream =
        CreateWindowExW(0, cls.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, cls.hInstance, nullptr);
    ASSERT_NE(stream, nullptr);
    HoldWorker();
    // Set before the first message is posted, since the window procedure would otherwise swallow
    // it without a successor and no stream would start.
    g_streamOn = true;
    PostMessageW(stream, WM_APP + 7, 0, 0);
    const DWORD start = GetTickCount();
    IQ_MP_Result r = Untouched();
    EXPECT_EQ(INT_KT_RunMultiPersonaCheck(console_.hwnd(), "BTC/USD", "15m", "p", r, 1), 0);
    // Wide margin above the one-second limit: the test tells a wait that ends from one that does
    // not, and is no measure of speed.
    EXPECT_LT(GetTickCount() - start, 10000u);
    EXPECT_EQ(console_.Text(kLabel), "IQ-MP: Timeout");
    // Turned off before the window goes, so that no further message is posted to it.
    g_streamOn = false;
    DestroyWindow(stream);
}

TEST_F(KtPreCheck, QuitMessageEndsTheWaitAndStillReachesTheProgram) {
    HoldWorker();
    UseFakeClock();
    // Small steps keep the fake time far from the 90-second limit, so the quit message at the
    // third reading is what ends the wait.
    g_clock.step = 10;
    g_clock.quitAtReading = 3;
    IQ_MP_Result r = Untouched();
    EXPECT_EQ(INT_KT_RunMultiPersonaCheck(console_.hwnd(), "BTC/USD", "15m", "p", r, 90), 0);
    ExpectUntouched(r);
    MSG msg;
    // The wait has taken the quit message out of the queue and must post it again with its code,
    // or the program's main loop would not end. Removing it here keeps it from the next test's
    // wait.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
}

TEST_F(KtPreCheck, WithoutTheStoreTheAnalysisRunsOnTheCallingThread) {
    // Leaves nowhere to put the request for a worker, so the check has to fall back to a direct
    // call.
    MCP_MemoryFreeTree();  // temporary entries cannot be stored
    IQ_MP_Result r = Untouched();
    EXPECT_EQ(INT_KT_RunMultiPersonaCheck(console_.hwnd(), "BTC/USD", "15m", "p", r, 5), 1);
    // The release event is set from the start in this test; on the calling thread a held analysis
    // would block the test itself.
    EXPECT_EQ(g_fake.thread, GetCurrentThreadId());
    EXPECT_EQ(console_.Text(kLabel), "IQ-MP: Direct execution...");
    EXPECT_EQ(r.decision, "BUY");
    // Gives TearDown a tree to free again.
    MCP_MemoryInitTree();
}

TEST(KtIqmpKey, TenDigitsWithLeadingZeros) {
    // Ten digits hold the largest 32-bit signed number, 2147483647, so keys keep the same length;
    // 42 gets eight zeros in front.
    EXPECT_EQ(INT_KT_IqmpKey(42), "KT_IQMP_0000000042");
    EXPECT_EQ(INT_KT_IqmpKey(2147483647), "KT_IQMP_2147483647");
    // The counter is shared by the whole test program, so the test compares two numbers in a row
    // and expects no fixed value.
    const int32_t a = INT_KT_NextIqmpSeq();
    EXPECT_EQ(INT_KT_NextIqmpSeq(), a + 1);
}

}  // namespace

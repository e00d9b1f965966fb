// Reading the console's controls and settings into a form state, showing one back, and the touched-flags parser.
#include <gtest/gtest.h>

#include <string>

#include "kt_fixture.h"
#include "trading/console/kt_form_state.h"
#include "trading/hub/presets/winner_presets.h"

namespace {

using ktfix::ConsoleTest;

// Fixture for the form-state tests. GoogleTest builds a new object for every test, so each one
// starts with untouched controls; the window exists before SetUp runs, which then resets the
// settings and fills three of the drop-down lists.
class KtFormState : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // Hooks are set without reference to a window, so they outlive a test. Clearing them here
        // and in TearDown keeps one test's hook out of the next.
        INT_KT_SetFormStateHooks(KT_FormStateHooks());
        // The lists do not sort, so the insertion order gives the indexes used by Select: 1 is
        // "OpenAI" and 2 is "Local".
        console_.AddItems(5202, {"LM-Studio", "OpenAI", "Local"});
        console_.AddItems(5203, {"gpt-x", "gpt-y"});
        console_.AddItems(5206, {"5m", "15m", "1h"});
    }
    void TearDown() override { INT_KT_SetFormStateHooks(KT_FormStateHooks()); }
    // A failed read is reported but does not stop the test; the caller then compares whatever the
    // record holds.
    KT_FormState Read() {
        KT_FormState f;
        EXPECT_TRUE(INT_KT_ReadFormState(console_.hwnd(), f));
        return f;
    }
    ktfix::ConsoleWindow console_;
};

TEST_F(KtFormState, ReadsControlsAndSettings) {
    console_.SetText(5201, "  My Timer ");
    console_.Select(5202, 1);
    console_.Select(5203, 0);
    console_.SetText(5205, "BTC/USD");
    console_.Select(5206, 1);
    // The number is taken from the front of the text: "1.5%" reads as 1.5, while "x3" has no
    // leading number and reads as 0.
    console_.SetText(5210, "1.5%");
    console_.SetText(5212, "x3");
    // 600 characters go in and the record keeps the first 512, so a long prompt is cut and the
    // read still succeeds.
    console_.SetText(5213, std::string(600, 'p'));
    // The override comes back as "ETH/USD", with the dash turned into a slash and in capitals. The
    // whitelist goes the other way: lower case, no blank after the comma and no empty entry for
    // the trailing comma.
    console_.SetText(5249, "eth-usd");
    console_.SetText(5250, "BTC/USD, ETH/USD,");
    console_.Check(5248, true);
    console_.Check(5217, true);
    KT_Settings().execution_mode = "LIVE";
    KT_Settings().current_timer_id = "timer-7";
    INT_KT_SetCurrentVenue("Binance");

    const KT_FormState f = Read();
    EXPECT_EQ(f.timer_name.str(), "My Timer");
    EXPECT_EQ(f.venue_key.str(), "binance");
    EXPECT_EQ(f.venue_display.str(), "Binance");
    EXPECT_EQ(f.provider_display.str(), "OpenAI");
    EXPECT_EQ(f.provider_key.str(), "openai");
    EXPECT_EQ(f.model_a.str(), "gpt-x");
    EXPECT_EQ(f.model_primary.str(), "openai:gpt-x");
    EXPECT_EQ(f.timeframe.str(), "15m");
    EXPECT_DOUBLE_EQ(f.risk_pct, 1.5);
    EXPECT_DOUBLE_EQ(f.leverage, 0);
    EXPECT_EQ(f.custom_prompt.str(), std::string(512, 'p'));
    EXPECT_EQ(f.pair_mode.str(), "ai");
    EXPECT_EQ(f.pair_override.str(), "ETH/USD");
    EXPECT_EQ(f.pair_whitelist.str(), "btc/usd,eth/usd");
    EXPECT_EQ(f.live, 1);
    EXPECT_EQ(f.execution_mode.str(), "live");
    EXPECT_EQ(f.schedule_mode.str(), "interval");
    EXPECT_EQ(f.interval_minutes, 10);  // empty box: the settings' interval
    EXPECT_EQ(f.active_timer_id.str(), "timer-7");
    EXPECT_EQ(f.paper_funding_source.str(), "manual");
    EXPECT_EQ(f.live_orders, 1);
    EXPECT_EQ(f.winner_profile_key.str(), "winner_expert");  // the default chain with conclusion "winner"
    EXPECT_EQ(f.winner_profile_name.str(), "Expert Winner");
    EXPECT_EQ(f.promotion_readiness.str(), "");  // no baseline report beside the test program
    // rfind with position 0 tests for a prefix only; the rest of the id is left open.
    EXPECT_EQ(f.session_id.str().rfind("KT_BINANCE_", 0), 0u);
    EXPECT_EQ(Read().session_id.str(), f.session_id.str());  // the new id is kept in the settings
}

// The two results differ on purpose: live mirrors the box, while execution_mode is "live" only
// when the box is ticked and the settings say so too. A ticked box with "paper" thus gives live 1
// and execution_mode "paper".
TEST_F(KtFormState, AnUntickedLiveBoxReadsAsPaper) {
    struct Case {
        bool box;
        const char* settingsMode;
        const char* execution;
    };
    const Case cases[] = {
        {false, "live", "paper"},  // the settings' mode once overrode the box
        {false, " LIVE ", "paper"}, {true, "live", "live"},
        {true, "paper", "paper"},  // the box alone does not make a run live
        {true, "", "paper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box ? "ticked|" : "unticked|") + c.settingsMode);
        console_.Check(5217, c.box);
        KT_Settings().execution_mode = c.settingsMode;
        const KT_FormState f = Read();
        EXPECT_EQ(f.live, c.box ? 1 : 0);
        EXPECT_EQ(f.execution_mode.str(), c.execution);
    }
}

TEST_F(KtFormState, IntervalAndProviderFallbacks) {
    struct Case {
        const char* interval;
        int32_t minutes;
    };
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Text without a number, and
    // 0, fall back to the settings' 10 minutes; "45 min" yields its leading 45.
    for (const Case& c : {Case{"2.5", 2}, Case{"3.5", 4}, Case{"abc", 10}, Case{"0", 10}, Case{"45 min", 45}}) {
        SCOPED_TRACE(c.interval);
        console_.SetText(5207, c.interval);
        EXPECT_EQ(Read().interval_minutes, c.minutes);
    }
    EXPECT_EQ(Read().provider_key.str(), "lm-studio");  // nothing selected
    console_.Select(5202, 2);
    EXPECT_EQ(Read().provider_key.str(), "lm-studio");  // "Local"
    // The new item lands at index 3, behind the three from SetUp. A provider with no special key
    // is keyed by its display text in lower case.
    SendDlgItemMessageA(console_.hwnd(), 5202, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Acme AI"));
    console_.Select(5202, 3);
    EXPECT_EQ(Read().provider_key.str(), "acme ai");

    KT_FormState untouched;
    untouched.timer_name = "kept";
    // Without a window the read fails and must leave the caller's record as it was. Read() cannot
    // be used here because it expects success.
    EXPECT_FALSE(INT_KT_ReadFormState(nullptr, untouched));
    EXPECT_EQ(untouched.timer_name.str(), "kept");
}

// Starts at -1 so that a hook that never ran differs from one that saw the flag at 0.
int g_suppressedDuringApply = -1;
// Samples the flag from inside the hook, because it is back at 0 by the time the show returns.
void RecordSuppressed(const KT_FormState&) {
    g_suppressedDuringApply = KT_Settings().capture_suppressed;
}

TEST_F(KtFormState, ShowPutsTheRecordIntoTheControls) {
    KT_FormStateHooks hooks;
    hooks.applyFormStateToSettings = &RecordSuppressed;
    INT_KT_SetFormStateHooks(hooks);
    // Both boxes start with text, so a box that was skipped can be told from one that was written
    // empty.
    console_.SetText(5210, "7");
    console_.SetText(5213, "old prompt");

    KT_FormState f;
    f.provider_key = "openai";
    f.model_a = "GPT-Y";
    f.timeframe = "1H";  // exact item in any case; "1" alone would pick the first prefix match, "15m"
    f.max_drawdown_pct = 10;
    f.leverage = 1.25;
    f.interval_minutes = 15;
    f.iq_chain = "scanner,betterprompt,validate";
    f.pair_mode = " AI ";
    f.pair_override = "SOL/USD";
    f.live = 1;
    // This field has no control to check; it ends up in the settings, in lower case.
    f.paper_funding_source = "Broker_Balance";
    INT_KT_ShowFormState(console_.hwnd(), f);

    EXPECT_EQ(console_.Text(5202), "OpenAI");
    EXPECT_EQ(console_.Text(5203), "gpt-y");
    EXPECT_EQ(console_.Text(5206), "1h");
    EXPECT_EQ(console_.Text(5210), "7");  // a risk of 0 leaves the box as it was
    EXPECT_EQ(console_.Text(5211), "10");
    EXPECT_EQ(console_.Text(5212), "1.25");
    EXPECT_EQ(console_.Text(5207), "15");
    EXPECT_EQ(console_.Text(5213), "");  // the prompt box is written even when empty
    EXPECT_TRUE(console_.Checked(5215));
    EXPECT_FALSE(console_.Checked(5216));
    EXPECT_TRUE(console_.Checked(5248));
    EXPECT_TRUE(console_.Checked(5217));
    EXPECT_EQ(console_.Text(5249), "SOL/USD");
    EXPECT_EQ(KT_Settings().paper_funding_source, "broker_balance");
    EXPECT_EQ(g_suppressedDuringApply, 1);
    EXPECT_EQ(KT_Settings().capture_suppressed, 0);

    // Filling the committed record is not enough: has_committed decides whether it is shown, so
    // the first call leaves the name box empty.
    KT_Settings().committed.timer_name = "committed timer";
    INT_KT_ShowCommittedFormState(console_.hwnd());
    EXPECT_EQ(console_.Text(5201), "");  // no committed state yet
    KT_Settings().has_committed = 1;
    INT_KT_ShowCommittedFormState(console_.hwnd());
    EXPECT_EQ(console_.Text(5201), "committed timer");
}

TEST(KtTouchedFlags, OnlyExactMarkersCount) {
    // All flags start at 1, which proves that the parser writes 0 for a missing marker and does
    // not just leave the flag alone.
    int32_t flags[6] = {1, 1, 1, 1, 1, 1};
    INT_KT_ParseTouchedFlags(R"({"risk_touched":1,"leverage_touched":0})", flags[0], flags[1], flags[2], flags[3],
                             flags[4], flags[5]);
    EXPECT_EQ((std::vector<int32_t>(flags, flags + 6)), (std::vector<int32_t>{0, 0, 1, 0, 0, 0}));
    // The blank after each colon breaks the exact marker, so neither key counts although this is
    // valid JSON with the value 1.
    INT_KT_ParseTouchedFlags(R"({"risk_touched": 1, "custom_prompt_touched": 1})", flags[0], flags[1], flags[2],
                             flags[3], flags[4], flags[5]);
    EXPECT_EQ((std::vector<int32_t>(flags, flags + 6)), (std::vector<int32_t>(6, 0)));
    // The previous call left all six at 0, so the ones expected here come from this text. The
    // drawdown flag is the fourth output, after the two presets and risk.
    INT_KT_ParseTouchedFlags(R"({"strategy_preset_touched":1,"mm_preset_touched":1,"max_drawdown_touched":1})",
                             flags[0], flags[1], flags[2], flags[3], flags[4], flags[5]);
    EXPECT_EQ((std::vector<int32_t>(flags, flags + 6)), (std::vector<int32_t>{1, 1, 0, 1, 0, 0}));
}

}  // namespace

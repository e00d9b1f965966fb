// The committed form state with its source words, its hand-off into the settings, the completeness check and the
// effective form state that runs work from.
#include <gtest/gtest.h>

#include <string>

#include "kt_fixture.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_form_state.h"

namespace {

using ktfix::ConsoleTest;

// Tags are matched without regard to case or outer blanks, so "  UI:EDIT " gives user and
// user_modified. A word outside the vocabulary becomes its own authority but gets the stage
// defaulted: robot stays robot, and cmdline2 is not taken for cmdline although " CmdLine-Trigger "
// is. An empty tag gives an empty authority with the same fallback stage.
TEST(KtAuthority, SourceTagsGiveAuthorityAndStage) {
    struct Case {
        const char* tag;
        const char* authority;
        const char* stage;
    };
    const Case cases[] = {
        {"cmdline", "cmdline", "cmdline_loaded"},
        {" CmdLine-Trigger ", "cmdline", "cmdline_loaded"},
        {"init", "default", "defaulted"},
        {"quickstart", "user", "user_modified"},
        {"  UI:EDIT ", "user", "user_modified"},
        {"ui:startauto", "user", "user_modified"},
        {"profile:", "profile", "profile_loaded"},
        {"Profile:Night Swing", "profile", "profile_loaded"},
        {"", "", "defaulted"},
        {"PROFILE", "profile", "profile_loaded"},
        {"user", "user", "user_modified"},
        {"robot", "robot", "defaulted"},
        {"cmdline2", "cmdline2", "defaulted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(INT_KT_SettingsAuthority(c.tag), c.authority);
        EXPECT_EQ(INT_KT_SettingsStage(c.tag), c.stage);
    }
}

// The check reports one message for the whole record, and the schedule comes before the execution
// mode: with both blank the answer is "missing schedule mode". A mode made of spaces counts as
// missing, just as an empty one does.
TEST(KtAuthority, ValidationNamesTheFirstGap) {
    KT_FormState complete;
    complete.schedule_mode = "interval";
    complete.interval_minutes = 1;
    complete.execution_mode = "paper";
    complete.decision_mode = "auto";
    complete.pair_mode = "ai";
    struct Case {
        const char* name;
        // A lambda without captures converts to this plain function pointer, so a row can carry
        // its own change to the record. A row that captured something would no longer compile
        // here.
        void (*spoil)(KT_FormState&);
        const char* message;
    };
    const Case cases[] = {
        {"complete", [](KT_FormState&) {}, ""},
        {"blank schedule and mode",
         [](KT_FormState& f) {
             f.schedule_mode = "   ";
             f.execution_mode = "";
         },
         "missing schedule mode"},
        {"execution", [](KT_FormState& f) { f.execution_mode = " "; }, "missing execution mode"},
        {"decision", [](KT_FormState& f) { f.decision_mode = ""; }, "missing decision mode"},
        {"pair mode", [](KT_FormState& f) { f.pair_mode = ""; }, "missing pair mode"},
        {"no interval", [](KT_FormState& f) { f.interval_minutes = 0; },
         "interval schedule requires interval_minutes >= 1"},
        {"interval in capitals",
         [](KT_FormState& f) {
             // The schedule word is compared trimmed and without regard to case, so this spelling
             // still demands minutes. The -4 shows that the limit is a lower bound of 1 and not a
             // mere test for zero.
             f.schedule_mode = " INTERVAL ";
             f.interval_minutes = -4;
         },
         "interval schedule requires interval_minutes >= 1"},
        {"daily needs no interval",
         [](KT_FormState& f) {
             f.schedule_mode = "daily";
             f.interval_minutes = 0;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row spoils a fresh copy, so a gap made by one row cannot show up in the next.
        KT_FormState f = complete;
        c.spoil(f);
        // The text starts non-empty so that a passing record has to clear it; a check that wrote
        // the message just on failure would leave "stale" and fail the first row.
        std::string message = "stale";
        // The expected result is derived from the expected message: an empty message means the
        // record is complete.
        EXPECT_EQ(INT_KT_ValidateFormState(f, message), std::string(c.message).empty());
        EXPECT_EQ(message, c.message);
    }
}

class KtAuthoritySettings : public ConsoleTest {};

// The hand-off knows two groups of fields. A blank profile version, schedule, session id or zero
// interval leaves the settings as they are, while the pair override, whitelist, request id, live
// warning and touched flags are copied even when blank, so values of an earlier record cannot
// linger.
TEST_F(KtAuthoritySettings, ApplySetsGivenFieldsAndOverwritesTheAlwaysFields) {
    // This is a reference to the shared settings object, so the checks below see what the hand-off
    // wrote without fetching it again.
    KT_ConsoleSettings& s = KT_Settings();
    s.profile_version = "3";
    s.schedule_mode = "daily";
    s.interval_text = "10";
    s.session_id = "KT_OLD";
    s.pair_override = "BTC/USD";
    s.pair_whitelist = "btc/usd";
    s.request_id = "req-1";
    s.live_warning_state = "acknowledged";
    s.risk_touched = 1;

    KT_FormState f;
    // Padding is removed on the way into the settings; the funding source below is lower-cased as
    // well, so " Broker_Balance " arrives as broker_balance.
    f.strategy_key = " trend_following ";
    f.execution_mode = "live";
    f.run_at = "05-01-2025 10:00:00";
    f.paper_funding_source = " Broker_Balance ";
    f.leverage_touched = 1;
    f.use_iqtools = 1;
    INT_KT_ApplyFormStateToSettings(f);

    EXPECT_EQ(s.profile_version, "3");  // blank in the record: kept
    EXPECT_EQ(s.schedule_mode, "daily");
    EXPECT_EQ(s.interval_text, "10");  // 0 minutes: kept
    EXPECT_EQ(s.session_id, "KT_OLD");
    EXPECT_EQ(s.strategy_key, "trend_following");
    EXPECT_EQ(s.execution_mode, "live");
    EXPECT_EQ(s.run_at, "05-01-2025 10:00:00");
    EXPECT_EQ(s.pair_override, "");  // always taken, so a blank record clears them
    EXPECT_EQ(s.pair_whitelist, "");
    EXPECT_EQ(s.request_id, "");
    EXPECT_EQ(s.live_warning_state, "");
    EXPECT_EQ(s.paper_funding_source, "broker_balance");
    EXPECT_EQ(s.use_iqtools, 1);
    EXPECT_EQ(s.risk_touched, 0);
    EXPECT_EQ(s.leverage_touched, 1);

    // The settings hold broker_balance from the first hand-off. A blank source now turns into
    // manual instead of keeping that word, and 25 minutes, being above zero, replaces the text
    // "10".
    f.paper_funding_source = "";
    f.interval_minutes = 25;
    INT_KT_ApplyFormStateToSettings(f);
    EXPECT_EQ(s.paper_funding_source, "manual");
    EXPECT_EQ(s.interval_text, "25");
}

class KtEffective : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // Default-constructed hooks replace whatever was installed, so the effective record in
        // these tests comes from the committed record, the settings and the window alone.
        INT_KT_SetFormStateHooks(KT_FormStateHooks());
    }
    // The helper returns a value, so it cannot use an ASSERT macro. A failed build is recorded by
    // EXPECT_TRUE and the test goes on with a blank record.
    KT_FormState Effective() {
        KT_FormState f;
        EXPECT_TRUE(INT_KT_BuildEffectiveFormState(console_.hwnd(), f));
        return f;
    }
    ktfix::ConsoleWindow console_;
};

// With no window and nothing committed there is no base to build from. The call then returns false
// and must not touch the caller's record, which the preset timer name shows.
TEST_F(KtEffective, NothingToBuildFromLeavesTheRecordAlone) {
    KT_FormState out;
    out.timer_name = "kept";
    EXPECT_FALSE(INT_KT_BuildEffectiveFormState(nullptr, out));
    EXPECT_EQ(out.timer_name.str(), "kept");

    INT_KT_CaptureFormState(nullptr, "ui:edit");  // no window: nothing is committed
    EXPECT_EQ(KT_Settings().has_committed, 0);
}

// A capture copies the window into the committed record, and later builds start from that copy.
// Typing into a box therefore has no effect on a run until the next capture, which also brings new
// source words.
TEST_F(KtEffective, CommittedStateWinsUntilTheWindowIsCaptured) {
    console_.SetText(5205, "BTC/USD");
    INT_KT_CaptureFormState(console_.hwnd(), "init");
    EXPECT_EQ(KT_Settings().authority, "default");
    EXPECT_EQ(KT_Settings().stage, "defaulted");

    console_.SetText(5205, "ETH/USD");  // typed afterwards, not captured
    EXPECT_EQ(Effective().pair.str(), "BTC/USD");

    KT_Settings().capture_suppressed = 1;  // a record being shown: its control writes are no edits
    INT_KT_CaptureFormState(console_.hwnd(), "ui:edit");
    EXPECT_EQ(Effective().pair.str(), "BTC/USD");
    // The source words stay as they were too, so a suppressed capture is dropped as a whole and a
    // record being shown is not marked as the user's own edit.
    EXPECT_EQ(KT_Settings().authority, "default");

    KT_Settings().capture_suppressed = 0;
    // With suppression lifted, the text typed earlier is picked up, because the capture reads the
    // controls as they are at this moment.
    INT_KT_CaptureFormState(console_.hwnd(), " UI:EDIT ");
    EXPECT_EQ(Effective().pair.str(), "ETH/USD");
    EXPECT_EQ(KT_Settings().authority, "user");
    EXPECT_EQ(KT_Settings().stage, "user_modified");
}

// Without a committed record the controls themselves form the base, and the interval text "30"
// becomes the number 30. Building still leaves the record uncommitted, so a later edit in the
// window would count again.
TEST_F(KtEffective, WithoutACommittedStateTheWindowIsTheBase) {
    console_.SetText(5205, "SOL/USD");
    console_.SetText(5207, "30");
    const KT_FormState f = Effective();
    EXPECT_EQ(f.pair.str(), "SOL/USD");
    EXPECT_EQ(f.interval_minutes, 30);
    EXPECT_EQ(KT_Settings().has_committed, 0);     // building commits nothing
    EXPECT_EQ(KT_Settings().interval_text, "30");  // but the settings take the effective record
}

// Free words are folded into fixed vocabularies at build time. Local in any case or padding
// becomes lm-studio, an unknown pair mode such as robot becomes ai, and an unknown execution mode
// such as sideways becomes paper. The live flag follows the resulting mode: sideways with live 1
// ends as 0, LIVE with live 0 ends as 1.
TEST_F(KtEffective, WordsEndInTheirVocabularies) {
    struct Case {
        const char* provider;
        const char* pairMode;
        const char* executionMode;
        int32_t live;
        const char* wantProvider;
        const char* wantPairMode;
        const char* wantExecution;
        int32_t wantLive;
    };
    const Case cases[] = {
        {"Local", "MANUAL", "LIVE", 0, "lm-studio", "manual", "live", 1},
        {" LOCAL ", " Manual ", "sideways", 1, "lm-studio", "manual", "paper", 0},
        {"OpenAI", "robot", "paper", 1, "openai", "ai", "paper", 0},
        {"", "", "", 0, "lm-studio", "ai", "paper", 0},
        // a blank mode takes the settings' mode (paper by default) before the live box is looked at
        {"openrouter", "ai", "", 1, "openrouter", "ai", "paper", 0},
    };
    console_.Check(5217, true);  // a ticked box leaves the mode to the record; an unticked one is tested below
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + "|" + c.pairMode + "|" + c.executionMode);
        // A build writes the effective record into the settings, and blank fields are filled from
        // there. Without this reset a mode left by an earlier row could decide the row with the
        // blank execution mode.
        KT_Settings() = KT_ConsoleSettings();
        KT_FormState base;
        base.provider_key = c.provider;
        base.pair_mode = c.pairMode;
        base.execution_mode = c.executionMode;
        base.live = c.live;
        // These three words are the same for all rows: Full-Auto shortens to auto, ARM_AUTO is
        // lower-cased, and the unknown trade state falls back to idle.
        base.decision_mode = "Full-Auto";
        base.startup_mode = "ARM_AUTO";
        base.trade_state = "dancing";
        INT_KT_CommitFormState(base, "cmdline");
        const KT_FormState f = Effective();
        EXPECT_EQ(f.provider_key.str(), c.wantProvider);
        EXPECT_EQ(f.pair_mode.str(), c.wantPairMode);
        EXPECT_EQ(f.execution_mode.str(), c.wantExecution);
        EXPECT_EQ(f.live, c.wantLive);
        EXPECT_EQ(f.decision_mode.str(), "auto");
        EXPECT_EQ(f.startup_mode.str(), "arm_auto");
        EXPECT_EQ(f.trade_state.str(), "idle");
        EXPECT_EQ(f.contract_version, 2);
    }
}

// A gap is filled from the settings first and from a default last. The interval shows the full
// path: the base has 0 minutes, the settings say "0", so 15 is used. The strategy key is derived
// from the preset name instead, "Trend Following" becoming trend_following.
TEST_F(KtEffective, GapsTakeTheSettingsThenTheDefaults) {
    KT_ConsoleSettings& s = KT_Settings();
    KT_FormState base;
    base.strategy_preset = "Trend Following";
    base.promotion_state = "Live_Enabled";
    INT_KT_CommitFormState(base, "profile:night");
    INT_KT_SetCurrentVenue("Binance");
    // The settings are changed after the commit, so the values found below must have been read
    // when the record was built.
    s.profile_version = " 4 ";
    s.promotion_state = "paper_candidate";
    s.schedule_mode = "";
    s.interval_text = "0";
    s.daily_time = "07:30";
    s.pair_override = "ADA/USD";
    s.decision_mode = "advisor";
    s.execution_mode = "LIVE";
    // The box has to be ticked here; unticked, it would turn the LIVE taken from the settings into
    // a paper run.
    console_.Check(5217, true);

    KT_FormState f = Effective();
    EXPECT_EQ(f.venue_key.str(), "binance");
    EXPECT_EQ(f.venue_display.str(), "Binance");
    EXPECT_EQ(f.profile_version.str(), "4");
    EXPECT_EQ(f.strategy_key.str(), "trend_following");
    EXPECT_EQ(f.promotion_state.str(), "live_enabled");  // set in the base: the settings' stage does not win
    EXPECT_EQ(f.schedule_mode.str(), "interval");
    EXPECT_EQ(f.interval_minutes, 15);
    EXPECT_EQ(f.daily_time.str(), "07:30");
    EXPECT_EQ(f.pair_override.str(), "ADA/USD");
    EXPECT_EQ(f.decision_mode.str(), "advisor");
    EXPECT_EQ(f.execution_mode.str(), "live");
    EXPECT_EQ(f.live, 1);
    EXPECT_EQ(s.schedule_mode, "interval");  // the effective record was handed to the settings
    EXPECT_EQ(s.interval_text, "15");

    KT_FormState daily;
    daily.schedule_mode = "daily";
    INT_KT_CommitFormState(daily, "init");
    // The previous build left "15" in the settings. It is set back to "0" so that the zero minutes
    // of the daily record cannot be filled from there.
    s.interval_text = "0";
    f = Effective();
    EXPECT_EQ(f.schedule_mode.str(), "daily");
    EXPECT_EQ(f.interval_minutes, 0);                          // only an interval schedule needs minutes
    EXPECT_EQ(f.strategy_key.str(), "kraken_micro_swing_v1");  // no key and no preset
}

// The live box can take a run down to paper but does not raise one by itself: a ticked box leaves
// the mode to the record and settings, an unticked one gives paper whatever they say.
TEST_F(KtEffective, AnUntickedLiveBoxMakesThePaperRun) {
    KT_Settings().execution_mode = "live";
    console_.Check(5217, true);
    INT_KT_CaptureFormState(console_.hwnd(), "ui:live");
    KT_FormState f = Effective();
    EXPECT_EQ(f.execution_mode.str(), "live");
    EXPECT_EQ(f.live, 1);

    console_.Check(5217, false);
    INT_KT_CaptureFormState(console_.hwnd(), "ui:live");
    f = Effective();
    EXPECT_EQ(f.execution_mode.str(), "paper");
    EXPECT_EQ(f.live, 0);
    // The paper mode also reaches the settings, so they no longer hold the live that this test put
    // there at the start.
    EXPECT_EQ(KT_Settings().execution_mode, "paper");

    // Committed live from elsewhere, then unticked without a capture: the box the user sees still wins.
    KT_FormState cmdline;
    cmdline.execution_mode = "live";
    cmdline.live = 1;
    // The box is still unticked from the step above, so the record says live while the window says
    // paper, and the build has to settle the conflict in favour of paper.
    INT_KT_CommitFormState(cmdline, "cmdline");
    f = Effective();
    EXPECT_EQ(f.execution_mode.str(), "paper");
    EXPECT_EQ(f.live, 0);

    // Without a window only the committed record speaks.
    f = KT_FormState();
    // The same record that just came out as paper comes out as live here, because a null window
    // offers no box that could overrule it.
    INT_KT_CommitFormState(cmdline, "cmdline");
    EXPECT_TRUE(INT_KT_BuildEffectiveFormState(nullptr, f));
    EXPECT_EQ(f.execution_mode.str(), "live");
}

}  // namespace

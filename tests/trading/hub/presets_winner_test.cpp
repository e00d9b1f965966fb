// Winner profiles written into the shared IQ settings and recognised from them again.
#include <gtest/gtest.h>

#include <string>

#include "trading/console/kt_settings.h"
#include "trading/hub/presets/winner_presets.h"

namespace {

constexpr const char* kNineSteps =
    "scanner,betterprompt,chainofthought,selfcritique,tradingmultivote,crossresolve,ensemble,debate,validate";

class WinnerPresets : public testing::Test {
  protected:
    void SetUp() override { KT_Settings() = KT_ConsoleSettings(); }
};

// Every profile over settings that differ from the base values everywhere: what the profile does not set must come
// back to the base, the two members outside the profiles must not move, and the settings must be recognised as the
// profile again (debate_winner keeps the conclusion "both" so that it is told apart from winner_expert).
TEST_F(WinnerPresets, EachProfileSetsBaseAndOwnValuesAndIsRecognisedAgain) {
    struct Case {
        const char* key;
        const char* title;
        const char* chain;
        int32_t cot, qual, mv, cross;
        const char* result;
    };
    const Case cases[] = {
        {"winner_beginner", "Beginner Winner", "scanner,betterprompt,multivote,validate", 6, 75, 3, 1, "both"},
        {"winner_expert", "Expert Winner", kNineSteps, 8, 78, 5, 2, "winner"},
        {"safe_core", "Safe Core", "scanner,betterprompt,validate", 6, 75, 3, 1, "both"},
        {"reflective", "Reflective", "scanner,betterprompt,selfcritique,tradingmultivote,validate", 6, 78, 3, 1,
         "both"},
        {"reasoned", "Reasoned", "scanner,betterprompt,chainofthought,tradingmultivote,crossresolve,validate", 8, 78, 3,
         2, "both"},
        {"debate_winner", "Debate Winner", kNineSteps, 8, 78, 5, 2, "both"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        KT_ConsoleSettings& s = KT_Settings();
        s = KT_ConsoleSettings();
        s.use_direct = 0;
        s.use_iqtools = 0;
        s.iq_exec_mode = s.iq_guard_profile = s.mv_mode = s.val_validation_type = s.ens_merge_strategy = "other";
        s.self_iterations = s.val_max_attempts = s.ens_aspect_count = s.deb_rounds = 9;
        s.deb_conclusion_type = "synthesis";
        s.soft_timeout_seconds = 45;
        s.delay_until_free = 1;

        KT_ApplyDecisionPreset(c.key);
        EXPECT_EQ(s.winner_profile_key, c.key);
        EXPECT_EQ(s.winner_profile_name, c.title);
        EXPECT_EQ(s.iq_chain, c.chain);
        EXPECT_EQ(s.cot_max_steps, c.cot);
        EXPECT_EQ(s.self_quality_threshold, c.qual);
        EXPECT_EQ(s.mv_vote_count, c.mv);
        EXPECT_EQ(s.cross_max_rounds, c.cross);
        EXPECT_EQ(s.deb_conclusion_type, c.result);
        EXPECT_EQ(s.use_direct, 1);
        EXPECT_EQ(s.use_iqtools, 1);
        EXPECT_EQ(s.iq_exec_mode, "auto");
        EXPECT_EQ(s.iq_guard_profile, "legacy_inproc");
        EXPECT_EQ(s.mv_mode, "synthesize");
        EXPECT_EQ(s.val_validation_type, "all");
        EXPECT_EQ(s.ens_merge_strategy, "sequential");
        EXPECT_EQ(s.self_iterations, 2);
        EXPECT_EQ(s.val_max_attempts, 2);
        EXPECT_EQ(s.ens_aspect_count, 3);
        EXPECT_EQ(s.deb_rounds, 2);
        EXPECT_EQ(s.soft_timeout_seconds, 45);
        EXPECT_EQ(s.delay_until_free, 1);

        s.winner_profile_key = s.winner_profile_name = "stale";
        KT_CurrentDecisionPresetKey();
        EXPECT_EQ(s.winner_profile_key, c.key);
        EXPECT_EQ(s.winner_profile_name, c.title);
    }
}

TEST_F(WinnerPresets, ChainsAreRecognisedAfterCleaningAndOnlyWhenExact) {
    struct Case {
        const char* chain;
        const char* conclusion;
        const char* key;
    };
    const Case cases[] = {
        {" SCANNER,betterprompt , MultiVote,validate", "winner", "winner_beginner"},
        {",,scanner,,betterprompt,selfcritique,tradingmultivote,validate,", "", "reflective"},
        {kNineSteps, " Winner ", "winner_expert"},
        {kNineSteps, "synthesis", "debate_winner"},
        {kNineSteps, "nonsense", "debate_winner"},
        {"validate,betterprompt,scanner", "both", "custom"},  // the safe chain in another order
        {"scanner,betterprompt", "both", "custom"},
        {"", "winner", "custom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        EXPECT_EQ(KT_DecisionPresetChain(c.chain, c.conclusion), c.key);
    }
}

TEST_F(WinnerPresets, TitlesOfKeysCustomAndUnknownKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"winner_expert", "Expert Winner"},
        {" DEBATE_WINNER ", "Debate Winner"},
        {"safe_core", "Safe Core"},
        {"custom", "Custom"},
        {"  ", "Custom"},
        {" My Own ", "my own"},
    };
    for (const auto& [key, title] : cases) {
        EXPECT_EQ(KT_DecisionPresetTitle(key), title) << key;
    }
}

// The defaults act once per run: whatever an earlier test did, a key emptied after a first call stays empty.
TEST_F(WinnerPresets, DefaultsActAtMostOncePerRun) {
    KT_EnsureWinnerDefaults();
    KT_Settings().winner_profile_key = "";
    KT_Settings().winner_profile_name = "";
    KT_EnsureWinnerDefaults();
    EXPECT_EQ(KT_Settings().winner_profile_key, "");
    EXPECT_EQ(KT_Settings().winner_profile_name, "");
}

}  // namespace

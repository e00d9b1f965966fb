// The micro-swing identity: normalisers, the readiness words and the effective promotion stage.
#include <gtest/gtest.h>

#include <string>

#include "trading/hub/strategy/swing_identity.h"

namespace {

// Checks how the micro-swing strategy cleans up its key, promotion stage and profile version, and
// how a baseline report can raise the stage to live. FakeBaseline stands in for the report reader
// and answers from two file-level variables, which a test fills through Report. The readiness word
// taken from the report decides whether KT_MicroEffectivePromotionState lifts the current stage,
// which is shared state, so the fixture clears it before each test.
std::string g_status;
bool g_hasReport = false;

bool FakeBaseline(std::string& status) {
    status = g_status;
    return g_hasReport;
}

class SwingIdentity : public testing::Test {
  protected:
    void SetUp() override {
        KT_MicroSetCurrentProfileVersion("");
        KT_MicroSetCurrentStrategyKey("");
        KT_MicroSetCurrentPromotionState("");
        // The flag alone marks the absence of a report; g_status may still hold the text of an
        // earlier test.
        g_hasReport = false;
        KT_MicroSetBaselineReader(FakeBaseline);
    }
    void TearDown() override { KT_MicroSetBaselineReader(nullptr); }
    static void Report(const std::string& status) {
        g_status = status;
        g_hasReport = true;
    }
};

TEST_F(SwingIdentity, NormalisesKeysStagesAndVersions) {
    struct Case {
        std::string (*fn)(const std::string&);
        const char* in;
        const char* out;
    };
    // Pullback Continuation is an alias that maps to the default key, and so does an empty key;
    // other names are only lowercased, with blanks and hyphens turned into underscores. A stage
    // that is not recognised falls back to paper_only, so the short form "live" does not enable
    // live trading. A blank version becomes "3".
    const Case cases[] = {
        {KT_MicroNormalizeStrategyKey, "  Pullback Continuation ", "kraken_micro_swing_v1"},
        {KT_MicroNormalizeStrategyKey, "", "kraken_micro_swing_v1"},
        {KT_MicroNormalizeStrategyKey, "Trend-Follow", "trend_follow"},
        {KT_MicroNormalizeStrategyKey, "My-Swing Two", "my_swing_two"},
        {KT_MicroNormalizePromotionState, " LIVE_ENABLED", "live_enabled"},
        {KT_MicroNormalizePromotionState, "live", "paper_only"},
        {KT_MicroNormalizePromotionState, "paper", "paper_only"},
        {KT_MicroNormalizePromotionState, "Shadow_Live_Candidate", "shadow_live_candidate"},
        {KT_MicroNormalizeProfileVersion, " 4 ", "4"},
        {KT_MicroNormalizeProfileVersion, "   ", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.fn(c.in), c.out);
    }
    // The contract version is a number of its own, apart from the profile version that defaults to
    // "3".
    EXPECT_EQ(KT_MicroContractVersion(), 2);
    EXPECT_EQ(KT_MicroIsLiveEnabled("Live_Enabled "), 1);
    EXPECT_EQ(KT_MicroIsLiveEnabled("live_review_required"), 0);
}

// The strategy key is only defaulted by the globals rule; a key typed with capitals stays as typed.
TEST_F(SwingIdentity, NormalizeGlobalsDefaultsKeyButNormalisesStage) {
    // SetUp left all three values empty, so each one takes its default here.
    KT_MicroNormalizeGlobals();
    EXPECT_EQ(KT_MicroCurrentProfileVersion(), "3");
    EXPECT_EQ(KT_MicroCurrentStrategyKey(), "kraken_micro_swing_v1");
    EXPECT_EQ(KT_MicroCurrentPromotionState(), "paper_only");

    KT_MicroSetCurrentProfileVersion(" 5 ");
    KT_MicroSetCurrentStrategyKey(" My Key ");
    KT_MicroSetCurrentPromotionState("PAPER_CANDIDATE");
    KT_MicroNormalizeGlobals();
    EXPECT_EQ(KT_MicroCurrentProfileVersion(), "5");
    // Even the outer blanks survive, whereas the version and the stage beside it are trimmed.
    EXPECT_EQ(KT_MicroCurrentStrategyKey(), " My Key ");
    EXPECT_EQ(KT_MicroCurrentPromotionState(), "paper_candidate");
}

TEST_F(SwingIdentity, ReadinessWords) {
    struct Case {
        const char* word;
        int32_t allows;
    };
    // Only exact words grant: words that merely contain a granting word once opened the gate.
    const Case cases[] = {
        {"not ready", 0},
        {"NOT_READY", 0},
        {"", 0},
        {"<unavailable>", 0},
        {"live_review_required", 0},
        {"failed", 0},
        {"Ready", 1},
        {"passed", 1},
        {" graduated ", 1},
        {"live_enabled", 1},
        {"approved", 1},
        {"approval pending", 0},
        {"requirements met", 0},
        {"requirements not met", 0},
        {"unmet", 0},
        {"not passed", 0},
        {"bypass", 0},
        {"ready_for_live", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(KT_MicroReadinessAllowsLive(c.word), c.allows);
    }
}

TEST_F(SwingIdentity, ReadinessComesFromTheNewestReport) {
    KT_MicroSetBaselineReader(nullptr);
    EXPECT_EQ(KT_PromotionReadiness(), "<unavailable>");
    KT_MicroSetBaselineReader(FakeBaseline);
    // A report with a blank status counts the same as no report at all.
    Report("   ");
    EXPECT_EQ(KT_PromotionReadiness(), "<unavailable>");
    Report("  graduated ");
    EXPECT_EQ(KT_PromotionReadiness(), "graduated");
}

// A granting report raises the stage for the rest of the run; a later report that denies does not lower it.
TEST_F(SwingIdentity, EffectiveStageRisesOnAGrantingReport) {
    KT_MicroSetCurrentPromotionState("paper_only");
    // With no report the readiness is "<unavailable>", which denies, so the stage stays where it
    // was set.
    EXPECT_EQ(KT_MicroEffectivePromotionState(), "paper_only");
    EXPECT_EQ(KT_MicroCurrentPromotionState(), "paper_only");

    Report("graduated");
    EXPECT_EQ(KT_MicroEffectivePromotionState(), "live_enabled");
    // The call writes the raised stage back to the current one, so asking for the effective stage
    // is not a plain read. That stored value is why the denying report below changes nothing.
    EXPECT_EQ(KT_MicroCurrentPromotionState(), "live_enabled");
    Report("not ready");
    EXPECT_EQ(KT_MicroEffectivePromotionState(), "live_enabled");

    // Setting the stage directly does lower it. The last report still denies, so the new stage is
    // only normalised and not raised again.
    KT_MicroSetCurrentPromotionState("Paper_Candidate ");
    EXPECT_EQ(KT_MicroEffectivePromotionState(), "paper_candidate");
}

}  // namespace

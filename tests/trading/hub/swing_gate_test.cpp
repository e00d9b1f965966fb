// The micro-swing costs, score, pair cooldowns (real memory store, fixed clock) and the entry gate.
#include <gtest/gtest.h>

#include <string>

#include "core/text_encoding.h"
#include "tools/system/memory_store.h"
#include "trading/hub/strategy/swing_gate.h"
#include "trading/intelligence/tiq_micro.h"

namespace {

// Checks the cost, score, cooldown and gate functions of the micro-swing strategy against worked
// numbers. Time and the global cooldown come from two file-level variables, which the fixture
// hooks in through FixedNow and GlobalLeft, so a test moves the clock or starts a global cooldown
// by assigning to them. Pair cooldowns go through the real memory store, whose tree is built
// before each test and freed after it. Contract settings and paper costs are shared state as well,
// so they are set afresh before each test.
KT_MicroLocalNow g_now{"20260314", 600};
int32_t g_globalLeft = 0;

KT_MicroLocalNow FixedNow() {
    return g_now;
}

int32_t GlobalLeft() {
    return g_globalLeft;
}

class SwingGate : public testing::Test {
  protected:
    void SetUp() override {
        MCP_MemoryInitTree();
        KT_SetMicroContractSettings(KT_MicroContractSettingsRec{});  // paper fee, slippage and notional 0
        KT_MicroSetContractSettings(KT_MicroContractValues{});
        g_now = {"20260314", 600};
        g_globalLeft = 0;
        KT_MicroSetClock(FixedNow);
        KT_MicroSetGlobalCooldownSource(GlobalLeft);
    }
    void TearDown() override {
        // The hooks outlive the fixture, so they are taken out here; otherwise later tests in the
        // same program would go on reading this file's variables.
        KT_MicroSetClock(nullptr);
        KT_MicroSetGlobalCooldownSource(nullptr);
        MCP_MemoryFreeTree();
    }
    static void PaperCosts(double feeBps, double slippageBps, double minNotional) {
        // Starts from the current record, so settings other than these three keep their values.
        KT_MicroContractSettingsRec rec = KT_MicroContractSettings();
        rec.feeBps = feeBps;
        rec.slippageBps = slippageBps;
        rec.defaultNotional = minNotional;
        KT_SetMicroContractSettings(rec);
    }
    static std::string Stored(const std::string& pair) {
        return HTP_WideToUtf8(MCP_MemoryRecall(KT_MicroCooldownKey(pair)));
    }
    static std::string Gate(const std::string& pair,
                            double edge,
                            double hold,
                            double score,
                            const std::string& regime,
                            const std::string& whitelist = "",
                            int32_t open = 0) {
        // The gate must clear this text when it allows an entry: a reason left untouched would
        // fail the check below.
        std::string reason = "stale";
        const int32_t allowed = KT_MicroEntryGate(pair, edge, hold, score, regime, whitelist, open, reason);
        EXPECT_EQ(allowed == 1, reason.empty()) << reason;
        return allowed == 1 ? "allowed" : reason;
    }
};

TEST_F(SwingGate, ContractDefaultsReplaceOnlyNonPositiveValues) {
    KT_MicroEnsureContractDefaults();
    KT_MicroContractValues c = KT_MicroGetContractSettings();
    EXPECT_EQ(c.edgeBufferBps, 35.0);
    EXPECT_EQ(c.minExpectedHoldHours, 12.0);
    EXPECT_EQ(c.pairCooldownHours, 24);
    EXPECT_EQ(c.candidateScoreMin, 54.0);

    // In field order: edge buffer, hold, cooldown hours and score. -1 and -5 give way to 35 and
    // 54, while 6 and 2 stay although they are below the defaults.
    KT_MicroSetContractSettings(KT_MicroContractValues{-1, 6, 2, -5});
    KT_MicroEnsureContractDefaults();
    c = KT_MicroGetContractSettings();
    EXPECT_EQ(c.edgeBufferBps, 35.0);
    EXPECT_EQ(c.minExpectedHoldHours, 6.0);
    EXPECT_EQ(c.pairCooldownHours, 2);
    EXPECT_EQ(c.candidateScoreMin, 54.0);
}

TEST_F(SwingGate, CostsBudgetAndEdge) {
    PaperCosts(26, 10, 0);
    // Fee and slippage count once for the entry and once for the exit: 2 * (26 + 10) = 72 basis
    // points.
    EXPECT_DOUBLE_EQ(KT_MicroRoundTripCostBps(), 72.0);
    // With no amount and a paper default of 0 the budget is still above zero: 0.036 is 72 basis
    // points of 5.
    EXPECT_DOUBLE_EQ(KT_MicroFeeBudget(0), 0.036);
    EXPECT_DOUBLE_EQ(KT_MicroFeeBudget(1000), 7.2);
    PaperCosts(26, 10, 50);
    // A negative amount counts as none, so the paper default of 50 is used: 50 * 72 / 10000 =
    // 0.36.
    EXPECT_DOUBLE_EQ(KT_MicroFeeBudget(-3), 0.36);

    // With an edge of 0 the price move supplies it: 100 to 101 is 100 basis points, which leaves
    // 28 after costs. A fall to 99 counts as 0, not as -100, so only the costs remain.
    EXPECT_NEAR(KT_MicroEdgeAfterCost(0, 100, 101), 100 - 72.0, 1e-9);
    EXPECT_NEAR(KT_MicroEdgeAfterCost(0, 100, 99), -72.0, 1e-9);
    EXPECT_NEAR(KT_MicroEdgeAfterCost(150, 100, 101), 150 - 72.0, 1e-9);  // an edge of its own is kept
}

TEST_F(SwingGate, CandidateScore) {
    KT_MicroEnsureContractDefaults();
    // Apart from spelling, these three calls differ only in the hold: against 12 hours, 40 hours
    // loses 6.4 points and 6 hours loses 24.
    EXPECT_NEAR(KT_MicroCandidateScore(60, 12, 70, " Bull ", "Pullback entry"), 102.0, 1e-9);
    EXPECT_NEAR(KT_MicroCandidateScore(60, 40, 70, "bull", "pullback"), 95.6, 1e-9);
    EXPECT_NEAR(KT_MicroCandidateScore(60, 6, 70, "bull", "pullback"), 78.0, 1e-9);
    // Taking the difference cancels what both scores share and leaves the gap between the two
    // regimes.
    EXPECT_NEAR(KT_MicroCandidateScore(60, 0, 70, "neutral", "") - KT_MicroCandidateScore(60, 0, 70, "bear", ""), 80.0,
                1e-9);
    // A pullback adds 10 and a continuation 6; a text that names both gets 10, not 16.
    EXPECT_NEAR(KT_MicroCandidateScore(0, 0, 0, "sideways", "continuation then pullback"), 10.0, 1e-9);
    EXPECT_NEAR(KT_MicroCandidateScore(0, 0, 0, "", "Continuation"), 6.0, 1e-9);
}

TEST_F(SwingGate, PairCooldownEndsWithTheDay) {
    EXPECT_EQ(KT_MicroCooldownKey("btc-usd"), "KT_MicroCooldown_btc_usd");
    EXPECT_EQ(KT_MicroCooldownKey(" BTC_USD"), KT_MicroCooldownKey("BTC/USD"));

    g_now.minuteOfDay = 23 * 60;
    // 23:00 is minute 1380, so the end would fall at 2820; it is cut to 1439, the last minute of
    // the day. A cooldown set late in the day is therefore shorter than asked for.
    KT_MicroSetPairCooldown("BTC/USD", 1440);
    EXPECT_EQ(Stored("BTC/USD"), "20260314|1439");
    g_now.minuteOfDay = 23 * 60 + 30;
    EXPECT_EQ(KT_MicroPairCooldownLeft("btc-usd"), 29);
    // The stored date no longer matches the clock, so the entry has lapsed whatever its minute
    // says.
    g_now = {"20260315", 5};
    EXPECT_EQ(KT_MicroPairCooldownLeft("BTC/USD"), 0);

    g_now.minuteOfDay = 600;
    // Fits within the day, so nothing is cut: 600 + 480 = 1080.
    KT_MicroSetPairCooldown("ETH/USD", 480);
    EXPECT_EQ(Stored("ETH/USD"), "20260315|1080");
    EXPECT_EQ(KT_MicroPairCooldownLeft("ETH/USD"), 480);
    // Zero minutes clears a running cooldown, and the cleared entry reads back as empty text.
    KT_MicroSetPairCooldown("ETH/USD", 0);
    EXPECT_EQ(Stored("ETH/USD"), "");
    EXPECT_EQ(KT_MicroPairCooldownLeft("ETH/USD"), 0);

    KT_MicroSetPairCooldown("  ", 60);  // no pair: nothing stored
    EXPECT_EQ(KT_MicroPairCooldownLeft(""), 0);
    ASSERT_EQ(MCP_MemoryStore(KT_MicroCooldownKey("SOL/USD"), L"20260315", 0, 0, 0), 1);  // no minute field
    EXPECT_EQ(KT_MicroPairCooldownLeft("SOL/USD"), 0);
}

TEST_F(SwingGate, GateRulesInOrder) {
    struct Case {
        const char* pair;
        double edge, hold, score;
        const char* regime;
        const char* whitelist;
        int32_t open;
        const char* expect;
    };
    // The first row breaks several rules at once and must report the earliest. Later rows pin the
    // limits: an edge of 35 fails and 36 passes, a score of 53.9 fails and 54 passes. A hold of 0
    // means none was given and skips the hold rule, while 11.5 is too short. An empty whitelist
    // admits the pair, and a neutral regime needs more edge and score than a bull one.
    const Case cases[] = {
        {"  ", -1, 1, 0, "bear", "ETH/USD", 1, "missing_pair"},
        {"sol-usd", 90, 0, 90, "bull", "BTC/USD,ETH/USD", 0, "pair_not_whitelisted"},
        {"eth_usd", 90, 0, 90, "bull", " btc/usd , ETH/USD", 0, "allowed"},
        {"SOL/USD", 90, 0, 90, "bull", "", 0, "allowed"},
        {"BTC/USD", 90, 0, 90, "bull", "", 1, "one_position_open"},
        {"BTC/USD", 90, 0, 90, "bear", "", 0, "regime_not_bull"},
        {"BTC/USD", 90, 11.5, 90, "bull", "", 0, "hold_too_short"},
        {"BTC/USD", 50, 0, 90, "neutral", "", 0, "neutral_regime_without_trap_support"},
        {"BTC/USD", 60, 0, 59, "neutral", "", 0, "neutral_regime_without_trap_support"},
        {"BTC/USD", 60, 0, 60, "Neutral ", "", 0, "allowed"},
        {"BTC/USD", 35, 0, 90, "bull", "", 0, "edge_below_fee_buffer"},
        {"BTC/USD", 36, 0, 53.9, "", "", 0, "candidate_score_too_low"},
        {"BTC/USD", 36, 0, 54, "sideways", "", 0, "allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pair) + " " + c.regime + " " + c.expect);
        EXPECT_EQ(Gate(c.pair, c.edge, c.hold, c.score, c.regime, c.whitelist, c.open), c.expect);
    }
}

TEST_F(SwingGate, GateConsultsBothCooldowns) {
    EXPECT_EQ(Gate("BTC/USD", 90, 0, 90, "bull"), "allowed");
    KT_MicroSetPairCooldown("btc-usd", 60);
    EXPECT_EQ(Gate("BTC/USD", 90, 0, 90, "bull"), "pair_cooldown_active");
    EXPECT_EQ(Gate("ETH/USD", 90, 0, 90, "bull"), "allowed");
    g_globalLeft = 5;
    EXPECT_EQ(Gate("ETH/USD", 90, 0, 90, "bull"), "global_cooldown_active");
    // Both cooldowns are running for this pair; the global one is reported, so it is checked
    // first.
    EXPECT_EQ(Gate("BTC/USD", 90, 0, 90, "bull"), "global_cooldown_active");
}

}  // namespace

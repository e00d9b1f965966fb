/*
 * Checks how trade figures become a learned policy and how that policy is later applied. Build
 * turns one set of figures, with optional advisor text, into policy JSON and its texts, and
 * StoredLimits flattens the nine stored limits so that one string comparison covers them all.
 * Later tests write such JSON to the policy file and read it back as risk limits, as a rebuilt
 * appendix or as a prompt overlay. These read-back tests depend on the learning settings as well
 * as on the file, so each sets both before calling; the LearningTest fixture resets the settings
 * for each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/json_doc.h"
#include "json/load.h"
#include "trading/hub/learning/learning_files.h"
#include "trading/hub/learning/learning_policy.h"
#include "trading/hub/learning_fixture.h"
#include "trading/intelligence/tiq_common.h"

namespace {

using learnfix::LearningTest;
using learnfix::WriteFile;

// One row of trade figures, filled by position, so the field order matters: a swapped pair of
// doubles still compiles. kNegative shows the mapping: its summary reads sample=30, win
// rate=40.0%, expectancy=$0.00, PF=0.90, drawdown=2.00%, eq delta=$-5.00.
struct Figures {
    int32_t n;
    double wr, exp, dd, pf, win, loss, eq;
};

// Positive edge on a small sample, with a payoff high enough that the Kelly check caps nothing: 0.70 / 6.5 / 70 / 3.
constexpr Figures kPositiveSmall{15, 50, 2, 1, 1.2, 30, 10, 30};
// Positive edge on 25 trades with a 12% drawdown; again the payoff keeps the Kelly check out of the way.
constexpr Figures kDeepDrawdown{25, 50, 2, 12, 1.1, 30, 10, -40};
// An expectancy of exactly zero already counts as a negative edge: the limits become 0.45 / 4.0 /
// 80 / 2 with the pause set.
constexpr Figures kNegative{30, 40, 0, 2, 0.9, 10, 10, -5};

// The policy JSON together with the three texts produced by the same call, so that a test can
// check that they agree.
struct Built {
    std::string json, appendix, summary, next;
};

// The defaults stand for a cycle without any advisor answer, so Build(figures) alone gives the
// purely deterministic policy that the advisor tests compare against.
Built Build(const Figures& f,
            const std::string& advisorJson = "",
            const std::string& notes = "",
            const std::string& advisorAppendix = "") {
    Built b;
    // The JSON is the return value, while appendix, summary and next experiment come back through
    // the last three arguments. The figures go in the order of the Figures fields.
    b.json = KT_Learning_BuildPolicy(f.n, f.wr, f.exp, f.dd, f.pf, f.win, f.loss, f.eq, advisorJson, notes,
                                     advisorAppendix, b.appendix, b.summary, b.next);
    return b;
}

// The nine stored limits in one line, so that whole sets compare at once.
std::string StoredLimits(const std::string& policyJson) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(policyJson));
    // Rounding to fixed decimals keeps floating-point noise out of the comparison: 0.8 x 0.85 x
    // 0.75 need not be exactly 0.51 as a double, but it prints as 0.51.
    const auto num = [&doc](const char* key, int decimals) {
        return TIQ_Fixed(TIQ_Num(doc.get(), std::string("risk_limits.") + key), decimals);
    };
    return "risk=" + num("risk_multiplier", 2) + " pos=" + num("max_position_pct", 1) +
           " conf=" + num("min_confidence", 0) + " block=" + num("block_after_loss_streak", 0) +
           " pause=" + num("pause_new_entries_on_negative_expectancy", 0) + " day=" + num("max_daily_loss_pct", 2) +
           " trades=" + num("max_trades_per_day", 0) + " cool=" + num("cooldown_minutes_after_loss", 0) +
           " add=" + num("add_only_when_position_in_profit", 0);
}

// Tests the classification alone, before money management, the Kelly cap or an advisor can change
// a limit. The expected string holds class, risk multiplier, position cap, minimum confidence,
// loss streak and pause, in that order.
TEST(LearningPolicy, EdgeClassAndBaseLimitsFollowTheFigures) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Figures f;
        const char* expected;
    };
    // Each row turns on one deciding figure. Nine trades are too few even at an 80% win rate. With
    // average wins of 8 against losses of 10, risk is 0.72 and confidence 70, but the position cap
    // stays at the 8.0 base. A NaN expectancy gives the same limits as an expectancy of zero.
    const Case cases[] = {
        {"too few trades, excellent figures", {9, 80, 5, 1, 3, 20, 5, 0}, "insufficient_sample 0.35 3.5 82 2 0"},
        {"strong", {25, 57, 3, 2.5, 1.6, 12, 8, 0}, "strong_edge 1.00 11.0 60 4 0"},
        {"good", {25, 53, 2, 4, 1.3, 12, 10, 0}, "good_edge 0.90 9.5 63 4 0"},
        {"zero expectancy", {30, 60, 0, 1, 1.2, 10, 8, 0}, "negative_edge 0.45 4.0 80 2 1"},
        {"positive, small sample", {15, 50, 1, 1, 1.1, 10, 8, 0}, "positive_edge 0.70 6.5 70 3 0"},
        // 0.8 x 0.85 x 0.75, 8.0 - 1.0 - 1.5, 66 + 3 + 5, pause set
        {"positive, drawdown 12", {25, 50, 2, 12, 1.1, 10, 8, 0}, "positive_edge 0.51 5.5 74 3 1"},
        {"losses larger than wins", {25, 50, 1, 1, 1.1, 8, 10, 0}, "positive_edge 0.72 8.0 70 3 0"},
        {"broken expectancy counts as none", {25, 60, nan, 1, 2, 10, 5, 0}, "negative_edge 0.45 4.0 80 2 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1, which no row expects, makes an output that the call leaves unwritten
        // show up in the comparison.
        double risk = -1, pos = -1, conf = -1;
        int32_t block = -1, pause = -1;
        std::string cls;
        // The equity change is not an input of the classification, which is why the rows leave
        // that figure at 0.
        KT_Learning_ClassifyEdge(c.f.n, c.f.wr, c.f.exp, c.f.dd, c.f.pf, c.f.win, c.f.loss, risk, pos, conf, block,
                                 pause, cls);
        EXPECT_EQ(cls + " " + TIQ_Fixed(risk, 2) + " " + TIQ_Fixed(pos, 1) + " " + TIQ_Fixed(conf, 0) + " " +
                      std::to_string(block) + " " + std::to_string(pause),
                  c.expected);
    }
}

// Checks the whole stored set, adding daily loss, trades per day, cooldown and the
// add-only-in-profit switch to the classified limits. Weaker evidence tightens these too: the
// strong edge allows 10 trades a day and a 15 minute cooldown, the small sample 4 trades and 60
// minutes.
TEST_F(LearningTest, PolicyCarriesMoneyManagementAndKellyByClass) {
    struct Case {
        const char* name;
        Figures f;
        const char* expected;
    };
    const Case cases[] = {
        {"insufficient sample",
         {9, 80, 5, 1, 3, 20, 5, 0},
         "risk=0.35 pos=3.5 conf=82 block=2 pause=0 day=1.35 trades=4 cool=60 add=1"},
        // 1.8 - 0.25 - 0.35, 6 - 2, 40 + 15 + 20
        {"drawdown 12", kDeepDrawdown, "risk=0.51 pos=5.5 conf=74 block=3 pause=1 day=1.20 trades=4 cool=75 add=1"},
        // payoff 2, Kelly 40, safe Kelly 10: the position cap falls from 11.0 to 2 + 0.8 x 10
        {"strong with Kelly cap",
         {25, 60, 5, 2, 1.6, 20, 10, 0},
         "risk=1.00 pos=10.0 conf=60 block=4 pause=0 day=3.00 trades=10 cool=15 add=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoredLimits(Build(c.f).json), c.expected);
    }
    // Same figures as the Kelly row above, so change both together. Payoff is 20 / 10 = 2, Kelly
    // is 60 - 40 / 2 = 40, and the safe value is 10, the one that feeds the position cap.
    const JsonDoc doc(W_JSON_ParseStringUtf8(Build({25, 60, 5, 2, 1.6, 20, 10, 0}).json));
    EXPECT_DOUBLE_EQ(TIQ_Num(doc.get(), "metrics.payoff_ratio"), 2.0);
    EXPECT_DOUBLE_EQ(TIQ_Num(doc.get(), "metrics.kelly_pct"), 40.0);
    EXPECT_DOUBLE_EQ(TIQ_Num(doc.get(), "metrics.safe_kelly_pct"), 10.0);
    EXPECT_EQ(TIQ_Str(doc.get(), "metrics.edge_class"), "strong_edge");
}

// The advisor may only tighten: whatever it asks for, no limit ends up looser than the figures alone give.
TEST_F(LearningTest, LenientAdvisorAnswerCannotLoosenAnyLimit) {
    const std::string deterministic = StoredLimits(Build(kPositiveSmall).json);
    // Pins the baseline itself. Without this, a change that loosened the deterministic limits
    // would pass unnoticed, because the loop below only compares against them.
    ASSERT_EQ(deterministic, "risk=0.70 pos=6.5 conf=70 block=3 pause=0 day=1.80 trades=6 cool=40 add=1");
    // Covers plainly looser values, numbers sent as strings, huge and non-finite ones, and zero or
    // negative ones. The last kind matters because -1 is numerically below 0.70 and could pass for
    // a stricter risk; it must count as no answer instead.
    const char* const lenient[] = {
        R"({"risk_limits":{"risk_multiplier":0.9,"max_position_pct":12,"min_confidence":40,)"
        R"("block_after_loss_streak":6,"pause_new_entries_on_negative_expectancy":0}})",
        R"({"risk_limits":{"risk_multiplier":"1e308","max_position_pct":9e99,"min_confidence":"-80",)"
        R"("block_after_loss_streak":"NaN","max_daily_loss_pct":10,"max_trades_per_day":50}})",
        R"({"risk_limits":{"max_position_pct":0,"max_position_notional_pct":50}})",
        R"({"risk_limits":{"risk_multiplier":-1,"max_position_pct":-3,"min_confidence":0,"block_after_loss_streak":-2}})",
        R"({"risk_limits":{"risk_multiplier":"Infinity","min_confidence":"inf"}})",
    };
    for (const char* answer : lenient) {
        SCOPED_TRACE(answer);
        EXPECT_EQ(StoredLimits(Build(kPositiveSmall, answer).json), deterministic);
    }
    // The pause a negative edge sets stays, whatever the answer says.
    EXPECT_NE(StoredLimits(Build(kNegative, R"({"risk_limits":{"pause_new_entries_on_negative_expectancy":0}})").json)
                  .find("pause=1"),
              std::string::npos);
}

// The counterpart to the lenient answers: a stricter value replaces the computed one, but only as
// far as the permitted range goes.
TEST_F(LearningTest, StricterAdvisorAnswerIsTakenWithinRange) {
    struct Case {
        const char* answer;
        const char* expected;
    };
    // Risk 0.1 stops at 0.25, confidence 95 at 90 and a loss streak of 1 at 2. A max_position_pct
    // of 0 counts as absent, so max_position_notional_pct supplies the 3.0. The pause is also
    // accepted as a JSON true.
    const Case cases[] = {
        {R"({"risk_limits":{"risk_multiplier":0.3}})", "risk=0.30 pos=6.5 conf=70 block=3 pause=0"},
        {R"({"risk_limits":{"risk_multiplier":"0.1"}})", "risk=0.25 pos=6.5 conf=70 block=3 pause=0"},
        {R"({"risk_limits":{"max_position_pct":0,"max_position_notional_pct":3}})",
         "risk=0.70 pos=3.0 conf=70 block=3 pause=0"},
        {R"({"risk_limits":{"min_confidence":95}})", "risk=0.70 pos=6.5 conf=90 block=3 pause=0"},
        {R"({"risk_limits":{"block_after_loss_streak":1}})", "risk=0.70 pos=6.5 conf=70 block=2 pause=0"},
        {R"({"risk_limits":{"pause_new_entries_on_negative_expectancy":true}})",
         "risk=0.70 pos=6.5 conf=70 block=3 pause=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Only the first five limits are compared, by cutting the stored line to the length of the
        // expected text; the money management values after them are not checked here.
        EXPECT_EQ(StoredLimits(Build(kPositiveSmall, c.answer).json).substr(0, std::string(c.expected).size()),
                  c.expected);
    }
}

// Advisor text ends up in the stored policy and in the prompt, so its length and count are
// limited. Every input here is longer or larger than its limit, which makes each cut visible.
TEST_F(LearningTest, AdvisorRulesAndTextsAreBounded) {
    const std::string longRule(300, 'r');
    const std::string answer = R"({"confidence":140,"next_experiment":")" + std::string(300, 'n') +
                               R"(","policy_rules":[" first ","  ",")" + longRule + R"(","fourth","fifth"]})";
    const Built b = Build(kPositiveSmall, answer, std::string(900, 'o'), std::string(500, 't'));
    const JsonDoc doc(W_JSON_ParseStringUtf8(b.json));
    ASSERT_TRUE(doc);
    EXPECT_EQ(TIQ_Num(doc.get(), "llm.confidence"), 100);
    EXPECT_EQ(b.next, std::string(220, 'n'));
    // Only the first three elements count; the blank one is dropped, the long one cut to 180 characters.
    EXPECT_EQ(TIQ_Str(doc.get(), "policy_rules[0]"), "first");
    EXPECT_EQ(TIQ_Str(doc.get(), "policy_rules[1]"), std::string(180, 'r'));
    // The generated rules follow directly after the two surviving advisor rules, at indexes 2 to
    // 7, eight rules in all. The 70 and the 40 minutes are the limits of kPositiveSmall.
    EXPECT_EQ(TIQ_Str(doc.get(), "policy_rules[2]"), "Only open new trades when confidence >= 70.");
    EXPECT_EQ(TIQ_Str(doc.get(), "policy_rules[7]"),
              "After a realized loss, cool down for 40 minutes before the next new entry.");
    EXPECT_FALSE(TIQ_Has(doc.get(), "policy_rules[8]"));
    EXPECT_EQ(b.json.find("fourth"), std::string::npos);
    // Finding 420 characters here and not finding 421 below fixes the cut at exactly 420.
    EXPECT_NE(b.appendix.find("\r\nTactical note: " + std::string(420, 't')), std::string::npos);
    EXPECT_EQ(b.appendix.find(std::string(421, 't')), std::string::npos);
    EXPECT_NE(b.summary.find("\r\nLLM notes: " + std::string(700, 'o') + "\r\n"), std::string::npos);
    // The JSON stores the same appendix and summary that the call returns, so a reader of the file
    // sees the text the caller got.
    EXPECT_EQ(TIQ_Str(doc.get(), "prompt_appendix"), b.appendix);
    EXPECT_EQ(TIQ_Str(doc.get(), "policy_summary"), b.summary);
}

// Compares the full wording because the numbers in it must match the limits of this class: 80,
// 0.45x, 4.0%, 2 losses, 1.10%, 3 entries and 90 minutes. The hold-first sentence closes the
// appendix.
TEST_F(LearningTest, NegativeEdgeWritesHoldFirstTexts) {
    const Built b = Build(kNegative);
    EXPECT_EQ(b.appendix,
              "Open new trades only when confidence >= 80.\r\n"
              "Size new entries at 0.45x of the configured risk and cap any new position at 4.0% of equity.\r\n"
              "After 2 realized losses in a row, default to HOLD until a clearer setup appears.\r\n"
              "Stop new entries after 1.10% realized daily loss, limit paper entries to 3 per day, and cool down "
              "for 90 minutes after a realized loss.\r\n"
              "Do not add to losing positions; only scale in when the current position is already in profit.\r\n"
              "If the recent paper-trade edge is negative, treat HOLD as default and only act on exceptional A+ "
              "setups.");
    EXPECT_EQ(b.next, KT_Learning_DefaultExperiment("negative_edge"));
    EXPECT_EQ(b.summary.substr(0, b.summary.find("\r\n")),
              "Evidence: negative_edge | sample=30 | win rate=40.0% | expectancy=$0.00 | PF=0.90 | drawdown=2.00% | "
              "eq delta=$-5.00");
    EXPECT_NE(b.summary.find("\r\nNegative-edge safeguard: new entries stay in hold-first mode until the paper "
                             "edge improves."),
              std::string::npos);
    EXPECT_NE(b.json.find("If the recent paper-trade edge is negative, new entries stay in hold-first mode."),
              std::string::npos);
}

// Receives the outputs of KT_Learning_ReadRiskLimits. The numbers start at -1 so that a zero in
// Line() proves the call wrote it, even when it refuses the policy.
struct RiskLimits {
    bool ok = false;
    double risk = -1, pos = -1, conf = -1, day = -1;
    int32_t block = -1, pause = -1, trades = -1, cool = -1, add = -1;
    std::string cls, summary;

    // Keeps the order of StoredLimits without the labels: risk, position, confidence, loss streak,
    // pause, daily loss, trades, cooldown, add-only-in-profit.
    std::string Line() const {
        return TIQ_Fixed(risk, 2) + " " + TIQ_Fixed(pos, 1) + " " + TIQ_Fixed(conf, 0) + " " + std::to_string(block) +
               " " + std::to_string(pause) + " " + TIQ_Fixed(day, 2) + " " + std::to_string(trades) + " " +
               std::to_string(cool) + " " + std::to_string(add);
    }
};

RiskLimits ReadLimits() {
    RiskLimits r;
    r.ok = KT_Learning_ReadRiskLimits(r.risk, r.pos, r.conf, r.block, r.pause, r.day, r.trades, r.cool, r.add, r.cls,
                                      r.summary);
    return r;
}

// Switches learning on and leaves the other settings at their defaults. Passing 0 keeps the policy
// out of the prompt, yet its risk limits must still be readable.
void EnableLearning(int32_t applyToPrompt) {
    KT_LearningSettings s;
    s.enabled = 1;
    s.apply_to_prompt = applyToPrompt;
    KT_Learning_SetSettings(s);
}

TEST_F(LearningTest, RiskLimitsReadOnlyAnEnabledParsablePolicy) {
    const Built policy = Build(kDeepDrawdown);
    // A valid policy is on disk before the first check, so the refusal there can only come from
    // learning being disabled.
    WriteFile(KT_Learning_PolicyPath(), policy.json);
    {
        SCOPED_TRACE("learning disabled");
        const RiskLimits r = ReadLimits();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.Line(), "0.00 0.0 0 0 0 0.00 0 0 0");
        EXPECT_EQ(r.cls + r.summary, "");
    }
    EnableLearning(0);
    {
        SCOPED_TRACE("saved policy");
        const RiskLimits r = ReadLimits();
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.Line(), "0.51 5.5 74 3 1 1.20 4 75 1");
        EXPECT_EQ(r.cls, "positive_edge");
        EXPECT_EQ(r.summary, policy.summary);
    }
    // An empty file, truncated JSON and valid JSON that is not an object are all refused, and the
    // outputs are zeroed rather than keeping the values of the last good read.
    for (const char* broken : {"", "{\"risk_limits\":{", "[1,2]"}) {
        SCOPED_TRACE(std::string("unusable policy: ") + broken);
        WriteFile(KT_Learning_PolicyPath(), broken);
        const RiskLimits r = ReadLimits();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.Line(), "0.00 0.0 0 0 0 0.00 0 0 0");
    }
    {
        SCOPED_TRACE("no risk limits: the sizing values take their lower bounds");
        WriteFile(KT_Learning_PolicyPath(), R"({"metrics":{"edge_class":"good_edge"}})");
        const RiskLimits r = ReadLimits();
        EXPECT_TRUE(r.ok);
        // Only risk, position and confidence are raised to a lower bound when missing. Loss
        // streak, pause, daily loss, trades and cooldown stay 0.
        EXPECT_EQ(r.Line(), "0.25 2.0 55 0 0 0.00 0 0 0");
        EXPECT_EQ(r.summary, "good_edge") << "the summary falls back to the edge class";
    }
}

// A hand-edited or damaged policy must not hand the paper executor a NaN, infinite, negative or out-of-range limit.
TEST_F(LearningTest, RiskLimitsFromAHostileFileAreRangeChecked) {
    EnableLearning(0);
    WriteFile(KT_Learning_PolicyPath(),
              R"({"risk_limits":{"risk_multiplier":"NaN","max_position_pct":1e308,"min_confidence":-5,)"
              R"("block_after_loss_streak":"99","max_daily_loss_pct":"-1","max_trades_per_day":"1e12",)"
              R"("cooldown_minutes_after_loss":"0.4","pause_new_entries_on_negative_expectancy":"x",)"
              R"("add_only_when_position_in_profit":"-1"}})");
    const RiskLimits r = ReadLimits();
    ASSERT_TRUE(r.ok);
    // Value by value: NaN risk gives 0.25, 1e308 gives 12.0, confidence -5 gives 55, streak 99
    // gives 6, the unreadable pause gives 0, daily loss -1 gives 0, 1e12 trades give 12, a
    // cooldown of 0.4 rises to 10 instead of rounding to 0, and -1 for add-only counts as set.
    EXPECT_EQ(r.Line(), "0.25 12.0 55 6 0 0.00 12 10 1");
    for (double v : {r.risk, r.pos, r.conf, r.day}) {
        EXPECT_TRUE(std::isfinite(v) && v >= 0) << v;
    }
}

TEST_F(LearningTest, AppendixIsRebuiltFromTheStoredLimits) {
    const Built bare = Build(kDeepDrawdown);
    const Built withNote = Build(kDeepDrawdown, "", "", "Watch the spread on thin pairs.");
    ASSERT_EQ(bare.appendix.substr(0, bare.appendix.find("\r\n")), "Open new trades only when confidence >= 74.");
    // The stored prompt appendix already ends in its own tactical note; the rebuilt text quotes its first 420
    // characters as the new note.
    EXPECT_EQ(
        KT_Learning_BuildAppendixFromPolicy(withNote.json, "fallback"),
        TIQ_Head(bare.appendix + "\r\nTactical note: " + TIQ_Head(withNote.appendix, 420), kLearningAppendixMaxChars));
    // With nothing parsable to rebuild from, the caller's fallback is returned, trimmed of
    // surrounding blanks and line breaks.
    for (const char* broken : {"", "  ", "{\"risk_limits\":"}) {
        SCOPED_TRACE(broken);
        EXPECT_EQ(KT_Learning_BuildAppendixFromPolicy(broken, "  fallback text \r\n"), "fallback text");
    }
}

TEST_F(LearningTest, OverlayIsAppendedOnlyWhenEnabledAndApplied) {
    const std::string prompt = "Decide BUY, SELL or HOLD.";
    const std::string tail = "\r\nTreat this as adaptive policy guidance while keeping strict risk control.";
    const Built policy = Build(kNegative);
    // Built with an empty fallback, so this text can come from the policy alone and the "policy"
    // row cannot pass on the saved appendix.
    const std::string fromPolicy = KT_Learning_BuildAppendixFromPolicy(policy.json, "");
    struct Case {
        const char* name;
        int32_t enabled, apply;
        const char* policyFile;  // nullptr: no file
        const char* appendixFile;
        std::string overlay;  // "" : prompt unchanged
    };
    // Both switches must be on. Then a parsable policy wins over the saved appendix, the appendix
    // is used when the policy is absent or broken, and with neither the prompt comes back without
    // even the heading or closing sentence. The rows point into policy.json, so policy must
    // outlive them.
    const Case cases[] = {
        {"apply switch off", 1, 0, policy.json.c_str(), "saved", ""},
        {"learning off", 0, 1, policy.json.c_str(), "saved", ""},
        {"policy", 1, 1, policy.json.c_str(), "saved", fromPolicy},
        {"no policy: the saved appendix", 1, 1, nullptr, "  saved appendix \r\n", "saved appendix"},
        {"broken policy: the saved appendix", 1, 1, "{oops", "saved appendix", "saved appendix"},
        {"nothing saved", 1, 1, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KT_LearningSettings s;
        s.enabled = c.enabled;
        s.apply_to_prompt = c.apply;
        KT_Learning_SetSettings(s);
        // All rows share one scratch folder, so files of the previous row are removed first;
        // otherwise a "no policy" row would still find the old one. Having nothing to delete is
        // fine.
        DeleteFileW(plain::Wide(KT_Learning_PolicyPath()).c_str());
        DeleteFileW(plain::Wide(KT_Learning_AppendixPath()).c_str());
        if (c.policyFile != nullptr) {
            WriteFile(KT_Learning_PolicyPath(), c.policyFile);
        }
        if (c.appendixFile != nullptr) {
            WriteFile(KT_Learning_AppendixPath(), c.appendixFile);
        }
        const std::string expected =
            c.overlay.empty() ? prompt : prompt + "\r\nLearning overlay (paper-trade evidence): " + c.overlay + tail;
        EXPECT_EQ(KT_Learning_AppendPolicyOverlay(prompt), expected);
    }
}

}  // namespace

// Guard profiles, canonical tool names, the allow-lists and the chain-list routines.
#include <gtest/gtest.h>

#include <string>

#include "ai/iq/iq_exec_guard.h"

namespace {

// A profile word is trimmed and matched in any letter case, by short alias or by full name. Every
// other word in the table, the empty one included, falls back to legacy_inproc.
TEST(IqGuard, NormalizesProfilesAndLabels) {
    struct Case {
        const char* word;
        const char* profile;
        const char* label;
    };
    // The transport label is the profile plus a suffix for the two phase profiles; for
    // legacy_inproc both are the same word.
    const Case cases[] = {
        {"SAFE", "phase1_stability", "phase1_stability_guard"},
        {"  Stability  ", "phase1_stability", "phase1_stability_guard"},
        {"phase1", "phase1_stability", "phase1_stability_guard"},
        {"canary", "phase2_canary", "phase2_canary_worker"},
        {"Phase2_Canary", "phase2_canary", "phase2_canary_worker"},
        {"strict", "legacy_inproc", "legacy_inproc"},
        {"", "legacy_inproc", "legacy_inproc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(IQGuard_NormalizeProfile(c.word), c.profile);
        EXPECT_EQ(IQGuard_TransportLabel(c.word), c.label);
    }
}

TEST(IqGuard, CanonicalisesToolNames) {
    struct Case {
        const char* word;
        const char* name;
    };
    // Letter case and the separators '_', '-' and '.' do not matter, and short aliases such as COT
    // are known. An empty result means that the name is not recognised, which also holds for a
    // name that already carries the IQTools:: prefix.
    const Case cases[] = {
        {"chain_of_thought", "ChainOfThought"},
        {"Chain-Of-Thought", "ChainOfThought"},
        {"COT", "ChainOfThought"},
        {"trading_iq::scanner", "TradingIQ::Scanner"},
        {"TradingIQ.MultiVote", "TradingIQ::MultiVote"},
        {"decision-menu", "TradingAI::DecisionMenu"},
        {"better", "BetterPrompt"},
        {"IQTools::ChainOfThought", ""},
        {"hybrid", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(IQGuard_CanonicalToolName(c.word), c.name);
    }
    // Qualifying only adds a prefix and does not check the name: a bare name gets IQTools::, a
    // name with a namespace stays as it is, and a blank one stays empty.
    EXPECT_EQ(IQGuard_QualifyToolName(" GetResult "), "IQTools::GetResult");
    EXPECT_EQ(IQGuard_QualifyToolName("TradingIQ::Scanner"), "TradingIQ::Scanner");
    EXPECT_EQ(IQGuard_QualifyToolName("  "), "");
}

TEST(IqGuard, ChecksToolsAgainstProfiles) {
    const std::string canary = "Tool not enabled in canary profile (phase2_canary allow-list).";
    const std::string stability = "Tool temporarily blocked by scheduler safety guard (Phase 1 stability mode).";
    // An empty refusal means that the tool may run.
    struct Case {
        const char* tool;
        const char* profile;
        std::string refusal;
    };
    // The two lists differ: Debate and the scanner pass in stability mode but not in canary mode.
    // Profile words are normalised first, so "unknown-word" ends up as legacy_inproc, which lets
    // even an unknown tool through.
    const Case cases[] = {
        {"DEBATE", "phase2_canary", canary},
        {"Validate", "canary", ""},
        {"TradingIQ::Scanner", "phase2", canary},
        {"TradingIQ::Scanner", "phase1_stability", ""},
        {"Debate", "safe", ""},
        {"Hybrid", "phase1_stability", stability},
        {"Hybrid", "legacy_inproc", ""},
        {"anything", "unknown-word", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " / " + c.profile);
        EXPECT_EQ(IQGuard_CheckTool(c.tool, c.profile), c.refusal);
    }
    EXPECT_TRUE(IQGuard_IsCanaryTool(" betterprompt "));
    EXPECT_FALSE(IQGuard_IsCanaryTool("CrossResolve"));
}

TEST(IqChain, ContainsAndDedupeStopAtTheFirstEmptyItemAndAfter32) {
    // Both the items and the name looked for are brought to their canonical form, so cot matches
    // CHAINOFTHOUGHT.
    EXPECT_TRUE(IQChain_Contains("cot,validate", "CHAINOFTHOUGHT"));
    EXPECT_FALSE(IQChain_Contains("validate,,cot", "ChainOfThought"));  // the empty item ends the search
    EXPECT_FALSE(IQChain_Contains("cot", ""));
    std::string chain;
    for (int i = 0; i < 32; ++i) {
        chain += "validate,";
    }
    EXPECT_FALSE(IQChain_Contains(chain + "cot", "ChainOfThought"));  // the 33rd item is never looked at
    // "validate," has 9 characters, so this cuts off one whole item. 31 remain, and cot becomes
    // the 32nd, the last one that is still looked at.
    EXPECT_TRUE(IQChain_Contains(chain.substr(0, chain.size() - 9) + "cot", "ChainOfThought"));

    // The items come back trimmed and in lower case, and the first of several equal ones keeps its
    // place.
    EXPECT_EQ(IQChain_Dedupe("A, b ,a,C"), "a,b,c");
    EXPECT_EQ(IQChain_Dedupe("a,,b"), "a");
    // Duplicates are compared as lower-case text, not by canonical name, so cot and chainofthought
    // both stay, unlike in IQChain_Contains.
    EXPECT_EQ(IQChain_Dedupe("cot,chainofthought,COT"), "cot,chainofthought");
    // ListHas compares whole items: "a" is found in " A,b " but not inside "ab".
    EXPECT_TRUE(IQChain_ListHas(" A,b ", "a"));
    EXPECT_FALSE(IQChain_ListHas("ab,c", "a"));
    EXPECT_EQ(IQGuard_DefaultChain(), "betterprompt,chainofthought,selfcritique,multivote,ensemble,validate");
}

}  // namespace

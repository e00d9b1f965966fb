#include <gtest/gtest.h>

#include <string>

#include "ai/iq/iq_betterprompt.h"
#include "ai/iq/iq_betterprompt_catalog.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "support/test_env.h"

namespace {

// A catalogue built from the given preset file (none when the content is empty), in a scratch folder.
class BpTest : public ::testing::Test {
  protected:
    void Build(const std::string& file) {
        W_JSON_Init();
        scratch_ = testenv::MakeScratchDir(L"iqbp");
        if (!file.empty()) {
            ASSERT_TRUE(testenv::WriteBytes(scratch_ + L"\\Prompt-Enhancements.txt", file));
        }
        IQBP_SetSearchFolders(scratch_ + L"\\nowhere\\", scratch_);
        INT_IQBP_ResetCatalog();
    }
    void TearDown() override {
        IQBP_SetSearchFolders(L"", L"");
        INT_IQBP_ResetCatalog();
        testenv::RemoveTree(scratch_);
    }
    std::wstring scratch_;
};

}  // namespace

TEST(IqBpKeys, NormaliseCaptionAndMode) {
    EXPECT_EQ(IQBP_NormalizeKey("  two-phase "), "TWO_PHASE");
    EXPECT_EQ(IQBP_NormalizeKey("_a - b/c\\\\d_"), "A_B_C_D");
    EXPECT_EQ(IQBP_FormatPresetCaption("AUTO", "AUTO", IQBP_PresetDescription("AUTO")),
              "AUTO - Let the model choose the best catalog prompt for the task.");
    EXPECT_EQ(IQBP_FormatPresetCaption("two_phase", "Two-Phase Execution", "Plan first, then execute."),
              "Two-Phase Execution [TWO_PHASE] - Plan first, then execute.");
    EXPECT_EQ(IQBP_FormatPresetCaption("K", "K", std::string(100, 'd')), "K - " + std::string(93, 'd') + "...");
    EXPECT_EQ(IQBP_ModeWord(""), "legacy");
    EXPECT_EQ(IQBP_ModeWord("auto"), "auto");
    EXPECT_EQ(IQBP_ModeWord("two phase"), "two_phase");
}

TEST_F(BpTest, WithoutFileTheFallbackPresetServes) {
    Build("");
    // Before anything built the catalogue, no key is a preset: the default preset's text is given.
    EXPECT_EQ(IQBP_ResolvePromptText("TWO_PHASE", "", ""), IQBP_FallbackPresetText());
    EXPECT_EQ(IQBP_DefaultPresetKey(), "TWO_PHASE");
    EXPECT_EQ(IQBP_PresetListText(), "TWO_PHASE - Fallback preset when catalog file is not available.");
    EXPECT_EQ(IQBP_ResolveSelection("nope"), "AUTO");
}

TEST_F(BpTest, FileSectionsAndTheirLimits) {
    Build(
        "intro ignored\r\n### VERIFICATION LOOP PROMPT\r\n\r\nCOPY\r\nSolve [Insert your task here].\r\n"
        "  then verify  \r\nScratchpad heading: Deliberate scratchpad prompting\r\nthink[Insert your task here]"
        "\r\nQUICK REFERENCE GUIDE\r\nMINIMAL RECURSIVE PROMPT\r\nnever read\r\n");
    EXPECT_EQ(IQBP_DefaultPresetKey(), "VERIFY_LOOP");
    EXPECT_EQ(IQBP_PresetText("VERIFY_LOOP"), "Solve [Insert your task here].\r\n  then verify");
    EXPECT_EQ(IQBP_PresetText("SCRATCHPAD"), "think[Insert your task here]");
    EXPECT_EQ(IQBP_FindPreset("RECURSIVE_MIN"), 0);
    EXPECT_EQ(IQBP_CatalogCount(), 4);

    std::string key, trace;
    int32_t legacy = 0;
    EXPECT_EQ(IQBP_BuildEnhancedPrompt("please improve this prompt - \"list primes\"", "verify loop", "", "", key,
                                       trace, legacy, ""),
              "Solve list primes.\r\n  then verify");
    EXPECT_EQ(key, "VERIFY_LOOP");
    EXPECT_EQ(IQBP_BuildEnhancedPrompt("x", "", "", "", key, trace, legacy, ""), "");
    EXPECT_EQ(legacy, 1);
    EXPECT_EQ(IQBP_BuildEnhancedPrompt("task", "", "", "Do it well.  ", key, trace, legacy, ""),
              "Do it well.\r\n\r\nTASK:\r\ntask");
    EXPECT_EQ(key, "MANUAL");
    EXPECT_EQ(IQBP_PickPresetFromReply(" 'scratchpad' "), "SCRATCHPAD");
    EXPECT_EQ(IQBP_PickPresetFromReply("use VERIFY_LOOP or SCRATCHPAD"), "VERIFY_LOOP");
}

TEST_F(BpTest, AutoWithoutServerUsesDefault) {
    Build("");
    std::string key, trace;
    int32_t legacy = 0;
    const std::string out = IQBP_BuildEnhancedPrompt("task", "AUTO", "", "", key, trace, legacy, "no-such-model");
    EXPECT_EQ(key, "TWO_PHASE");
    EXPECT_EQ(trace, "auto:TWO_PHASE");
    EXPECT_EQ(out.find("[Insert your task here]"), std::string::npos);
    EXPECT_NE(out.find("TASK:\r\ntask"), std::string::npos);
}

TEST(IqBpBuild, LegacyPromptAndTemplates) {
    EXPECT_NE(IQBP_BuildLegacyImprovePrompt("r", " ").find("\r\nPreferred style: detailed\r\n"), std::string::npos);
    EXPECT_EQ(IQBP_FillTemplate("a [Insert your task here] b [Insert your task here]", "t"), "a t b t");
    EXPECT_EQ(IQBP_ExtractPromptFromRequest("Improve this prompt: \"cake\""), "cake");
}

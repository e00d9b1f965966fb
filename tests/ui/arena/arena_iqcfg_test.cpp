// IQCFG option strings: reading keys, labels and summaries, parsing into and building from the shared
// schedule/IQ settings, a slot's store and caption, and the routes the trade console's settings and the settings
// hub take into a slot once the start-up wiring has connected them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/ui/arena/arena_form_fixture.h"
#include "trading/console/kt_iq_options.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/settings/settings_entry.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_iqcfg.h"
#include "ui/arena/arena_slots.h"

namespace {

// Lookups run against one string whose keys are near misses of each other ("mv" beside "mvmode"),
// so a plain substring search would fail.
TEST(Iqcfg, GetValueFindsWholeKeysWhateverTheirCase) {
    const std::string options = "IQCFG|MV=7|mvmode=Vote|chain=|cot=5|cot=9";
    struct Case {
        const char* options;
        const char* key;
        const char* fallback;
        const char* value;
    };
    // The rows keep raw pointers into the options string, which has to stay alive and unchanged
    // until the loop ends.
    const Case cases[] = {
        {options.c_str(), "mv", "5", "7"},           // the key's case is ignored, "mvmode=" is another key
        {options.c_str(), " MVMODE ", "", "Vote"},   // the value keeps its case
        {options.c_str(), "val", "3", "3"},          // "valtype" would not count either
        {options.c_str(), "chain", "dflt", "dflt"},  // an empty value gives the default
        {options.c_str(), "cot", "8", "5"},          // the first occurrence wins
        {"cot=5|self=4", "cot", "8", "5"},           // a key at the very start
        {"cot=5|self=4", "self", "2", "4"},         {"   ", "cot", "8", "8"},
        {"IQCFG|soft=120  ", "soft", "240", "120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " / " + c.key);
        EXPECT_EQ(IQCFG_GetValue(c.options, c.key, c.fallback), c.value);
    }
}

TEST(Iqcfg, LabelsOfAChain) {
    struct Case {
        const char* chain;
        int32_t shown;
        const char* labels;
    };
    // The number is how many labels are spelled out; the remaining names are only counted. Three
    // names with 2 shown give two labels and "+1", and with 0 shown just "+3", without a leading
    // separator. Blank entries are neither shown nor counted: ",,COT, ,Validate," splits into six
    // pieces but holds two names. A name without a label of its own appears trimmed and in lower
    // case.
    const Case cases[] = {
        {"chainofthought,selfcritique,validate", 2, "CoT, SelfCrit +1"},
        {",,COT, ,Validate,", 2, "CoT, Validate"},
        {"tradingmultivote,crossresolve,debate", 0, "+3"},
        {" MyTool ", 2, "mytool"},
        {"", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        EXPECT_EQ(IQCFG_ChainLabels(c.chain, c.shown), c.labels);
    }
}

TEST(Iqcfg, SummaryOfIqcfgAndLegacyStrings) {
    struct Case {
        const char* options;
        const char* summary;
    };
    // With mode=auto, direct=1 hides the chain, while the pipeline modes list both. The last two
    // rows fix the 40-character limit: "pipeline: direct + " takes 19, so a 21-letter name just
    // fits, and a 22-letter name is cut to 18 letters plus "...", 40 again.
    const Case cases[] = {
        {"", "direct"},
        {"IQCFG|mode=auto|direct=1|tools=0|chain=cot", "direct"},
        {"IQCFG|mode=sequential|direct=0|tools=1|chain=", "pipeline: tools"},
        {"IQCFG|mode=pipeline|direct=1|tools=1|chain=chainofthought,validate", "pipeline: direct + CoT, Validate"},
        {"IQCFG|direct=0|tools=1", "tools"},
        {"IQCFG|direct=0|tools=0", "direct"},
        {"Chain_Of-Thought", "CoT"},
        {" direct ", "direct"},
        {"cot, validate, debate", "CoT, Validate +1"},
        {"IQCFG|mode=pipeline|direct=1|tools=1|chain=abcdefghijklmnopqrstu",
         "pipeline: direct + abcdefghijklmnopqrstu"},
        {"IQCFG|mode=pipeline|direct=1|tools=1|chain=abcdefghijklmnopqrstuv",
         "pipeline: direct + abcdefghijklmnopqr..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(IQCFG_Summary(c.options), c.summary);
    }
    EXPECT_EQ(IQCFG_Summary(IQCFG_Default()), "direct");
    // Pins the exact length of the default string, so adding a key or lengthening a default value
    // means changing this number too.
    EXPECT_EQ(IQCFG_Default().size(), 186u);

    // Case, outer blanks, hyphens and underscores are all dropped; when nothing remains, the mode
    // is "direct".
    EXPECT_EQ(DialogForm_NormalizeIqModeText(" Chain_Of-Thought "), "chainofthought");
    EXPECT_EQ(DialogForm_NormalizeIqModeText("  -_ "), "direct");
    EXPECT_EQ(DialogForm_NormalizeIqModeText(""), "direct");
}

// Parsing from a slot: a small window with slot A's IQ button and store.
class IqcfgSlot : public ::testing::Test {
  protected:
    void SetUp() override {
        form_.Button(2024, L"direct");
        form_.Edit(2228);
        // The settings are shared by the whole process. Non-empty values are planted here so that
        // a test can tell a parse that clears these fields from one that leaves them alone.
        KT_Settings().betterprompt_preset_key = "LEFTOVER";
        KT_Settings().betterprompt_manual_template = "left over";
    }
    // Takes the route of a real slot: the text goes into the slot's store, and the parser finds it
    // through the IQ button's id. The returned reference is the live shared settings, so a later
    // parse changes what an earlier result shows.
    const KT_ConsoleSettings& Parse(const std::string& options) {
        DialogForm_SetCtlText(form_.hwnd(), 2228, options);
        IQCFG_ParseToShared(form_.hwnd(), 2024);
        return KT_Settings();
    }
    ArenaForm form_;
};

TEST_F(IqcfgSlot, TheDefaultStringRoundTripsExactly) {
    const KT_ConsoleSettings& s = Parse(IQCFG_Default());
    EXPECT_EQ(s.iq_exec_mode, "auto");
    EXPECT_EQ(s.use_direct, 1);
    EXPECT_EQ(s.soft_timeout_seconds, 240);
    EXPECT_EQ(s.betterprompt_preset_key, "");  // not carried by the string: cleared
    EXPECT_EQ(s.betterprompt_manual_template, "");
    EXPECT_EQ(IQCFG_BuildFromShared(), IQCFG_Default());
}

TEST_F(IqcfgSlot, ParsingNormalisesWordsAndReadsWholeNumbers) {
    // One string covers many rules at once. The two halves belong together: 2.5 must give 2 and
    // 3.5 must give 4, which neither truncating nor rounding halves up satisfies. "parallel" is
    // renamed as a mode but kept as a merge strategy.
    const KT_ConsoleSettings& s = Parse(
        "iqcfg|MODE=Parallel|direct=0|tools=2|chain=,Validate,,CoT|cot=2.5|self=3.5|qual=abc|mv=|val=-2|"
        "guard=canary|mvmode=VOTE|valtype=nonsense|merge=parallel|result=winner|soft=0|delay=0|extra=1");
    EXPECT_EQ(s.iq_exec_mode, "fanout");
    EXPECT_EQ(s.use_direct, 0);
    // The number is kept as read, yet the string built below writes the switch as tools=1.
    EXPECT_EQ(s.use_iqtools, 2);
    EXPECT_EQ(s.iq_chain, "validate,cot");
    EXPECT_EQ(s.cot_max_steps, 2);  // halves to even
    EXPECT_EQ(s.self_iterations, 4);
    EXPECT_EQ(s.self_quality_threshold, 0);  // not a number
    EXPECT_EQ(s.mv_vote_count, 5);           // empty: the default
    EXPECT_EQ(s.val_max_attempts, -2);       // not clamped
    EXPECT_EQ(s.cross_max_rounds, 1);        // missing: the default
    EXPECT_EQ(s.iq_guard_profile, "phase2_canary");
    EXPECT_EQ(s.mv_mode, "vote");
    // An unknown word falls back to the default type.
    EXPECT_EQ(s.val_validation_type, "all");
    EXPECT_EQ(s.ens_merge_strategy, "parallel");
    EXPECT_EQ(s.deb_conclusion_type, "winner");
    // Zero counts as a given value and does not bring back the 240 of the default string.
    EXPECT_EQ(s.soft_timeout_seconds, 0);
    EXPECT_EQ(s.delay_until_free, 0);
    // Building writes a fixed set of keys from the settings: the unknown "extra" is gone, and the
    // missing cross, ens and deb appear with their defaults.
    EXPECT_EQ(IQCFG_BuildFromShared(),
              "IQCFG|mode=fanout|direct=0|tools=1|chain=validate,cot|cot=2|self=4|qual=0|mv=5|val=-2|cross=1|ens=3|"
              "deb=3|guard=phase2_canary|mvmode=vote|valtype=all|merge=parallel|result=winner|soft=0|delay=0");
}

TEST_F(IqcfgSlot, SwitchesAlwaysLeaveAWayToAnswer) {
    struct Case {
        const char* options;
        int32_t direct, tools;
        const char* chain;
    };
    // With both switches off, direct is turned on and the chain stays. Tools without a chain get
    // "betterprompt" as one.
    const Case cases[] = {
        {"IQCFG|direct=0|tools=0|chain=cot", 1, 0, "cot"},
        {"IQCFG|direct=0|tools=1|chain=", 0, 1, "betterprompt"},
        {"Chain_Of-Thought", 0, 1, "chainofthought"},  // a legacy word
        {"direct", 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // Each row parses over the previous row's results, so the empty chain expected last also
        // shows that "chainofthought" was replaced.
        const KT_ConsoleSettings& s = Parse(c.options);
        EXPECT_EQ(s.use_direct, c.direct);
        EXPECT_EQ(s.use_iqtools, c.tools);
        EXPECT_EQ(s.iq_chain, c.chain);
    }
}

TEST_F(IqcfgSlot, StoreAndCaptionOfASlot) {
    // A blank configuration stores the full default string, not the blanks.
    DialogForm_SetSlotIQConfig(form_.hwnd(), 2024, "   ");
    EXPECT_EQ(DialogForm_GetCtlText(form_.hwnd(), 2228), IQCFG_Default());
    EXPECT_EQ(DialogForm_GetCtlText(form_.hwnd(), 2024), "direct");

    DialogForm_SetSlotIQConfig(form_.hwnd(), 2024, " cot,validate ");
    EXPECT_EQ(DialogForm_GetCtlText(form_.hwnd(), 2228), " cot,validate ");  // stored untrimmed
    EXPECT_EQ(DialogForm_GetCtlText(form_.hwnd(), 2024), "CoT, Validate");
    EXPECT_EQ(DialogForm_GetSlotIQConfig(form_.hwnd(), 2024), "cot,validate");

    DialogForm_SetCtlText(form_.hwnd(), 2228, "");  // no stored string: the caption, read as a legacy text
    EXPECT_EQ(DialogForm_GetSlotIQConfig(form_.hwnd(), 2024), "CoT, Validate");
    // Parsing an empty store goes through the caption too: "CoT, Validate" is lower-cased and
    // loses its space.
    EXPECT_EQ(Parse("").iq_chain, "cot,validate");
    DialogForm_SetCtlText(form_.hwnd(), 2024, "");
    EXPECT_EQ(DialogForm_GetSlotIQConfig(form_.hwnd(), 2024), IQCFG_Default());

    // Buttons 2024 to 2026 map to stores 2228 to 2230; an id outside that range gives 0.
    EXPECT_EQ(DialogForm_IqStoreId(2026), 2230);
    EXPECT_EQ(DialogForm_IqStoreId(2027), 0);
    EXPECT_EQ(DialogForm_GetSlotIQConfig(nullptr, 2024), IQCFG_Default());
}

// The hook is a plain function without a context argument, so it records into globals. They are
// not reset between tests: read them only after the test has opened the hub.
HWND g_hubOwner = nullptr;
int32_t g_hubSection = -1;
void RecordHub(HWND owner, int32_t section, int32_t, HWND) {
    g_hubOwner = owner;
    g_hubSection = section;
}

// The arena as the settings see it: a dialog slot window with the summary and the slot controls.
class ArenaSettingsRoutes : public ::testing::Test {
  protected:
    void SetUp() override {
        form_.Button(2001, L"Close");
        form_.MultiEdit(2129);
        form_.Slots();
        DialogForm_InstallSettingsHooks();
        SettingsHub_SetOpenHook(&RecordHub);
    }
    // The hooks and the remembered button id outlive the fixture, so they are cleared here, while
    // the window still exists.
    void TearDown() override {
        INT_KT_SetSharedIqHooks({});
        SettingsHub_SetArenaHooks({});
        SettingsHub_SetOpenHook(nullptr);
        INT_KT_SetDialogSlotOptionCtlId(0);
    }
    ArenaForm form_;
};

// Only its address matters, as a marker to recognise after the install.
void ChatLoadShared() {}

// The chat window installs its own entries of the same hooks: installing the arena's keeps them.
TEST(ArenaSettingsHooks, InstallingKeepsTheOtherWindowsEntries) {
    // Installing has to merge into the current set: replacing the whole struct would lose
    // loadShared.
    KT_SharedIqHooks chat;
    chat.loadShared = &ChatLoadShared;
    INT_KT_SetSharedIqHooks(chat);
    DialogForm_InstallSettingsHooks();
    const KT_SharedIqHooks installed = INT_KT_GetSharedIqHooks();
    EXPECT_EQ(installed.loadShared, &ChatLoadShared);
    EXPECT_EQ(installed.parseToShared, &IQCFG_ParseToShared);
    EXPECT_EQ(installed.applySharedIqConfig, &DialogForm_ApplySharedIQConfig);
    // There is no fixture here to undo the install, so the test does it itself.
    INT_KT_SetSharedIqHooks({});
    SettingsHub_SetArenaHooks({});
}

TEST_F(ArenaSettingsRoutes, ScheduleIqSettingsEditTheRememberedSlot) {
    ASSERT_TRUE(INT_KT_IsDialogSlotWindow(form_.hwnd()));
    DialogForm_SetSlotIQConfig(form_.hwnd(), 2025, "IQCFG|mode=pipeline|direct=0|tools=1|chain=debate|deb=4");
    DialogForm_OpenSlotIQDialog(form_.hwnd(), 2025);
    EXPECT_EQ(g_hubOwner, form_.hwnd());
    EXPECT_EQ(g_hubSection, kSettingsHubSectionIQTools);
    EXPECT_EQ(INT_KT_DialogSlotOptionCtlId(), 2025);

    // Only the window is passed; the slot comes from the button id remembered when the dialog was
    // opened, here slot B's 2025.
    INT_KT_CaptureSharedIqFromTarget(form_.hwnd());
    EXPECT_EQ(KT_Settings().iq_chain, "debate");
    EXPECT_EQ(KT_Settings().deb_rounds, 4);

    // Stands in for the user's edits in the settings window; the push then writes store, caption
    // and summary.
    KT_Settings().iq_chain = "multivote";
    KT_Settings().mv_vote_count = 7;
    INT_KT_PushSharedIqToTarget(form_.hwnd());
    const std::string stored = DialogForm_GetCtlText(form_.hwnd(), 2229);
    EXPECT_EQ(IQCFG_GetValue(stored, "chain", ""), "multivote");
    EXPECT_EQ(IQCFG_GetValue(stored, "mv", ""), "7");
    EXPECT_EQ(DialogForm_GetCtlText(form_.hwnd(), 2025), "pipeline: MultiVote");
    EXPECT_NE(DialogForm_GetCtlText(form_.hwnd(), 2129).find("    Mode: pipeline: MultiVote\r\n"), std::string::npos);
    // Slot A's store starts empty, so a push to the wrong slot would show here.
    EXPECT_EQ(DialogForm_GetCtlText(form_.hwnd(), 2228), "");  // slot A untouched
}

TEST_F(ArenaSettingsRoutes, ProviderSettingsHandTheirModelToTheRememberedSlot) {
    DialogForm_OpenProviderDialog(form_.hwnd(), 2);
    EXPECT_EQ(g_hubSection, kSettingsHubSectionProvider);
    // No slot number is passed: opening the dialog for slot 2 decided it. The store keeps the
    // provider in lower case, while caption and summary show its display name, and the blank name
    // field is filled from the model.
    SettingsHub_ApplyProviderToSlot(form_.hwnd(), "OpenRouter", "meta-llama/llama-3-8b-instruct", "", false);
    EXPECT_EQ(DialogForm_GetSlotProvider(form_.hwnd(), 2), "openrouter");
    EXPECT_EQ(DialogForm_GetSlotModel(form_.hwnd(), 2), "meta-llama/llama-3-8b-instruct");
    EXPECT_EQ(DialogForm_GetCtlText(form_.hwnd(), 2004), "OpenRouter: meta-llama/llama-3-8b-instruct");
    EXPECT_EQ(DialogForm_GetCtlText(form_.hwnd(), 2044), "Llama");
    EXPECT_NE(DialogForm_GetCtlText(form_.hwnd(), 2129).find("    Provider: OpenRouter\r\n"), std::string::npos);
    EXPECT_EQ(DialogForm_GetSlotModel(form_.hwnd(), 1), "");  // slot A untouched
}

}  // namespace

// The Settings Hub's IQTools page: the pipeline edits, complexity and cost lines as tables, the commit's checks
// (nothing written before every check passed), and the page in the open hub: loading from the shared options,
// selecting a stage, the enabled parameter controls, presets, the MANUAL template, a change marked and applied into
// the shared options and the target, a refused apply, a discarded edit and Unicode text; and the refresh steps of a
// caller that fills the page itself.
#include "trading/hub/settings/settings_hub_iq_page.h"

#include <gtest/gtest.h>

#include "ai/iq/iq_betterprompt_catalog.h"
#include "support/window_shot.h"
#include "trading/console/kt_iq_options.h"
#include "trading/hub/settings/preset_selector.h"
#include "trading/hub/settings/settings_hub_fixture.h"
#include "trading/hub/settings/settings_hub_iq_rules.h"

namespace {

using Edit = SettingsHub_PipelineEdit;

// Index goes in as the selected stage and comes back as the stage to select afterwards. Add
// appends a scanner when the pipeline has none and otherwise a validate, even a second one, and
// leaves the existing text and the index alone. Remove and the moves write the list without its
// blanks. Removing stage 2 of three leaves index 1, the new last one; a move beyond either end
// changes no order.
TEST(SettingsHubIqRules, PipelineEdits) {
    struct Case {
        const char* pipeline;
        Edit edit;
        int32_t index;
        const char* expected;
        int32_t expectedIndex;
    } cases[] = {
        {"scanner, chainofthought", Edit::Add, 1, "scanner, chainofthought,validate", 1},
        {"scanner, chainofthought,validate", Edit::Add, 1, "scanner, chainofthought,validate,validate", 1},
        {"chainofthought", Edit::Add, 0, "chainofthought,scanner", 0},
        {"  ", Edit::Add, 0, "scanner", 0},
        {"scanner,betterprompt,validate", Edit::Remove, 2, "scanner,betterprompt", 1},  // the second is selected
        {"scanner,betterprompt,validate", Edit::Remove, 0, "betterprompt,validate", 0},
        {"scanner,betterprompt,validate", Edit::Remove, 9, "scanner,betterprompt", 1},  // beyond: the last
        {"scanner", Edit::Remove, 0, "", 0},
        {" scanner ,  validate", Edit::MoveUp, 0, "scanner,validate", 0},  // only the spacing changes
        {"a,b,c", Edit::MoveUp, 2, "a,c,b", 1},
        {"a,b,c", Edit::MoveDown, 0, "b,a,c", 1},
        {"a,b,c", Edit::MoveDown, 2, "a,b,c", 2},
        {"", Edit::Remove, 0, "", 0},
        {"", Edit::MoveUp, 0, "", 0},
        {"", Edit::MoveDown, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.pipeline << "' edit " << static_cast<int>(c.edit) << " at "
                                        << c.index);
        // A copy, because the edit writes the new selection into it while the table row must stay
        // as it is.
        int32_t index = c.index;
        EXPECT_EQ(SettingsHub_EditPipeline(c.pipeline, c.edit, index), c.expected);
        EXPECT_EQ(index, c.expectedIndex);
    }
}

// The number is a sum: stages + votes + critiques + debate rounds, so the first row gives 2 + 5 +
// 3 + 3 = 13. The cost warning looks at the settings multiplied: 5 * 3 * 3 warns, 3 * 2 * 2 does
// not. One warning is shown at a time, and an empty pipeline comes before the cost, but only with
// the tools on. A time-out warns below 3 seconds per step: 12 steps need 36, so 20 is too short.
TEST(SettingsHubIqRules, ComplexityAndCostWarnings) {
    struct Case {
        const char* pipeline;
        const char* votes;
        const char* critiques;
        const char* debates;
        const char* timeout;
        int32_t tools;
        const char* complexity;
        const char* warning;
    } cases[] = {
        {"a,b", "5", "3", "3", "0", 1, "medium (13)", " | WARNING: multiplicative quality settings are expensive"},
        {"a,b,c,d,e,f", "2", "1", "3", "20", 1, "medium (12)", " | WARNING: timeout is unlikely to complete"},
        {"a,b,c,d,e,f", "2", "1", "3", "36", 1, "medium (12)", ""},  // 3 seconds per step is enough
        {"a,b,c,d,e,f", "2", "1", "3", "0", 1, "medium (12)", ""},   // no time-out
        {"", "9", "9", "9", "0", 1, "high (27)", " | WARNING: empty pipeline"},
        {"", "9", "9", "9", "0", 0, "high (27)", " | WARNING: multiplicative quality settings are expensive"},
        {"a", "3", "2", "2", "0", 0, "low (8)", ""},
        {"a", "3", "2", "2", "5", 0, "low (8)", " | WARNING: timeout is unlikely to complete"},
        {"a,b", "x", "", "1", "0", 1, "low (3)", ""},  // texts that are no numbers count as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pipeline << " mv=" << c.votes << " self=" << c.critiques
                                        << " deb=" << c.debates << " timeout=" << c.timeout);
        // A new object per row, so no field carries over from the row before.
        SettingsHub_StagedIQTools iq;
        iq.pipeline = c.pipeline;
        iq.multiVoteCount = c.votes;
        iq.critiqueIterations = c.critiques;
        iq.debateRounds = c.debates;
        iq.softTimeoutSec = c.timeout;
        iq.iqTools = c.tools;
        EXPECT_EQ(SettingsHub_ComplexityText(iq), c.complexity);
        EXPECT_EQ(SettingsHub_CostWarning(iq), c.warning);
    }
}

// The two lookups match differently. The stage description ignores case, outer blanks and the
// hyphen, so " Self-Critique " is found. The tool purpose compares the exact label, so
// "selfcritique" falls through to the decision-menu text, as any unknown name does.
TEST(SettingsHubIqRules, StageDescriptionsAndToolPurposes) {
    EXPECT_EQ(SettingsHub_StageDescription(" Self-Critique "),
              "Reviews the answer for the configured iterations and quality threshold.");
    EXPECT_EQ(SettingsHub_StageDescription("DecisionMenu"),
              "Builds explicit decision alternatives; it does not execute a choice.");
    EXPECT_EQ(SettingsHub_StageDescription(""), "Select a stage to inspect its parameters.");
    EXPECT_EQ(SettingsHub_ToolPurpose("Trading MultiVote"),
              "Purpose: compare trading personas without placing orders.");
    EXPECT_EQ(SettingsHub_ToolPurpose("Self-Critique"), "Purpose: review and improve the current answer.");
    for (const char* other : {"Decision Menu", "", "selfcritique", " scanner"}) {  // exact matches only
        EXPECT_EQ(SettingsHub_ToolPurpose(other), "Purpose: choose a decision-menu path for the current IQ request.")
            << other;
    }
}

// Works on two layers: the shared options in KT_Settings() and the staged copy in
// SettingsHub_Staged(). Editing the page changes the staged copy, and a commit that passes its
// checks carries it into the shared options. SetUp fills the shared options before a test opens
// the hub, so the page loads known values. Tests that call SettingsHub_CommitIq directly need no
// window and fill the staged copy with StageValid.
class SettingsHubIqPage : public hubfix::HubTest {
  protected:
    void SetUp() override {
        HubTest::SetUp();
        // The catalogue has to exist before a test asks for the default preset key or a preset's
        // text.
        IQBP_EnsureCatalog();
        SettingsHub_InstallIQToolsPage();
        KT_Settings().iq_chain = "scanner,chainofthought,multivote";
        KT_Settings().use_iqtools = 1;
        KT_Settings().use_direct = 1;
        KT_Settings().cot_max_steps = 6;
        KT_Settings().mv_vote_count = 3;
    }
    void TearDown() override {
        // The hub's own tear-down runs while the test's hooks are still in place; after it they
        // are replaced by empty ones, so no later test counts its loads and pushes here.
        HubTest::TearDown();
        INT_KT_SetSharedIqHooks(KT_SharedIqHooks());
    }
    // Valid staged values, as a loaded page has them.
    static void StageValid() {
        // Every number lies inside its range, so a case can spoil exactly one field and be sure
        // which check refuses it.
        SettingsHub_StagedIQTools& iq = SettingsHub_Staged().iq;
        iq.pipeline = "scanner,validate";
        iq.cotSteps = "6";
        iq.critiqueIterations = "2";
        iq.multiVoteCount = "3";
        iq.validationAttempts = "2";
        iq.selfQuality = "8";
        iq.crossResolveRounds = "1";
        iq.ensembleAspects = "3";
        iq.debateRounds = "3";
        iq.softTimeoutSec = "0";
    }
    void SelectStage(int32_t index) {
        // LB_SETCURSEL does not notify the parent, so the LBN_SELCHANGE a click would cause is
        // sent as a second step.
        SendDlgItemMessageW(hub_, 7655, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Command(7655, LBN_SELCHANGE);
    }
    void SelectPreset(const std::string& key) {
        // Filling the combo also selects the key, but the page takes it over only with the
        // CBN_SELCHANGE below.
        KT_IqDlg_FillPresetCombo(hub_, key);
        Command(5457, CBN_SELCHANGE);
    }
};

// The flags are checked as well as the numbers, and a number is checked even when the tools are
// off, as the quality of 100.5 shows. Limits are inclusive: 86400 is the largest time-out, and
// 86401 is refused.
TEST_F(SettingsHubIqPage, CommitChecksEveryValueBeforeWritingAny) {
    struct Case {
        const char* what;
        int32_t direct;
        int32_t tools;
        // Points to the one staged text this case spoils; null means the two flags alone cause the
        // refusal.
        std::string SettingsHub_StagedIQTools::*field;
        const char* value;
        const char* message;
    } cases[] = {
        {"no way to answer", 0, 0, nullptr, "", "Enable Direct LM or IQ tools."},
        {"tools without a pipeline", 1, 1, &SettingsHub_StagedIQTools::pipeline, "   ",
         "IQ tools are enabled but the pipeline is empty."},
        {"zero votes", 1, 1, &SettingsHub_StagedIQTools::multiVoteCount, "0",
         "MultiVote count must be between 1 and 31."},
        {"letters in a count", 1, 1, &SettingsHub_StagedIQTools::cotSteps, "12a", "CoT steps must be a number."},
        {"quality above 100", 1, 0, &SettingsHub_StagedIQTools::selfQuality, "100.5",
         "Self-Critique quality must be between 0 and 100."},
        {"negative rounds", 1, 1, &SettingsHub_StagedIQTools::debateRounds, "-1",
         "Debate rounds must be between 0 and 32."},
        {"a day and a second", 1, 1, &SettingsHub_StagedIQTools::softTimeoutSec, "86401",
         "Soft timeout must be between 0 and 86400."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Staged anew for each case; otherwise the bad value of the previous case would still be
        // there and could give the wrong message.
        StageValid();
        if (c.field != nullptr) {
            SettingsHub_Staged().iq.*c.field = c.value;
        }
        // Marker values that differ from the staged "6" and "scanner,validate". If the commit
        // wrote fields as it went along, a valid field ahead of the bad one would replace its
        // marker.
        KT_Settings().cot_max_steps = 99;
        KT_Settings().iq_chain = "untouched";
        EXPECT_FALSE(SettingsHub_CommitIq(c.direct, c.tools));
        EXPECT_EQ(SettingsHub_ValidationMessage, c.message);
        EXPECT_EQ(KT_Settings().cot_max_steps, 99);
        EXPECT_EQ(KT_Settings().iq_chain, "untouched");
    }
}

// Names are matched without regard to case and outer blanks and stored in their canonical form. An
// unknown or empty choice does not refuse the commit but falls back to a default: "bogus" becomes
// "all", and the empty conclusion becomes "both".
TEST_F(SettingsHubIqPage, CommitWritesNormalisedValuesIntoTheSharedOptions) {
    StageValid();
    SettingsHub_StagedIQTools& iq = SettingsHub_Staged().iq;
    // The blank entry between the commas is dropped, and the rest is trimmed and put in lower
    // case.
    iq.pipeline = " Scanner , ,Validate ";
    // A fraction is accepted and rounded to the nearest whole step: 7.6 is stored as 8.
    iq.cotSteps = "7.6";
    iq.guardProfile = "Canary";
    iq.multiVoteMode = " VOTE";
    iq.validationType = "bogus";
    iq.ensembleMerge = "parallel";
    iq.debateConclusion = "";
    iq.delayUntilFree = 1;
    iq.presetKey = IQBP_DefaultPresetKey();
    // The expectation on the last catalogue key below holds only for a key from the catalogue, so
    // this is made sure first.
    ASSERT_NE(IQBP_IsCatalogPreset(iq.presetKey), 0);
    std::string longTemplate;
    // Four characters more than the limit of 4096. With two bytes each, a limit counted in bytes
    // would keep only 2048 of them and fail the comparison below.
    for (int i = 0; i < 4100; ++i) {
        longTemplate += "\xC3\xA4";  // 4100 characters of two bytes
    }
    iq.presetText = longTemplate;
    // A value the page has no field for; it has to come through the commit unchanged.
    KT_Settings().iq_exec_mode = "fanout";
    // The flags are passed as arguments and not taken from the staged values: Direct LM goes from
    // the fixture's 1 to 0, and the tools stay on.
    ASSERT_TRUE(SettingsHub_CommitIq(0, 1));
    const KT_ConsoleSettings& s = KT_Settings();
    EXPECT_EQ(s.iq_chain, "scanner,validate");
    EXPECT_EQ(s.cot_max_steps, 8);
    EXPECT_EQ(s.deb_rounds, 3);
    EXPECT_EQ(s.self_quality_threshold, 8);
    EXPECT_EQ(s.use_direct, 0);
    EXPECT_EQ(s.use_iqtools, 1);
    EXPECT_EQ(s.delay_until_free, 1);
    EXPECT_EQ(s.iq_guard_profile, "phase2_canary");
    EXPECT_EQ(s.mv_mode, "vote");
    EXPECT_EQ(s.val_validation_type, "all");
    EXPECT_EQ(s.ens_merge_strategy, "parallel");
    EXPECT_EQ(s.deb_conclusion_type, "both");
    EXPECT_EQ(s.betterprompt_preset_key, IQBP_NormalizeKey(IQBP_DefaultPresetKey()));
    EXPECT_EQ(s.betterprompt_last_catalog_key, s.betterprompt_preset_key);
    EXPECT_EQ(s.betterprompt_manual_template, longTemplate.substr(0, 2 * 4096)) << "4096 characters, none split";
    EXPECT_EQ(s.iq_exec_mode, "fanout") << "the execution mode is not the page's";
}

TEST_F(SettingsHubIqPage, LoadsTheSharedOptionsAndShowsTheSelectedStage) {
    Open(kHubPageIQTools, 0);
    EXPECT_EQ(Text(5421), "scanner,chainofthought,multivote");
    EXPECT_EQ(SendDlgItemMessageW(hub_, 7655, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(Text(5424), "6");
    EXPECT_EQ(Text(2168), "8") << "not a timer target: the default quality";
    EXPECT_EQ(Text(2163), "synthesize");
    // Compares the page again right after loading. A control that showed its option in another
    // form than the one loaded would mark the page without any edit.
    SettingsHub_UpdateModified();
    EXPECT_FALSE(SettingsHub_PageModified(kHubPageIQTools)) << "an untouched page is not marked";
    // The first stage is selected after loading, without a click.
    EXPECT_EQ(Text(7701), "Selected: scanner. Inspects prompt and context before reasoning.");
    EXPECT_EQ(Text(7700).rfind("Complexity: ", 0), 0u);
    EXPECT_FALSE(Visible(7709)) << "the scanner has no parameters";

    SelectStage(2);
    EXPECT_EQ(SettingsHub_SelectedStageIndex(), 2);
    EXPECT_EQ(Text(7701), "Selected: multivote. Collects the configured votes and merge mode.");
    EXPECT_EQ(Text(7709), "Votes / mode");
    // The label, the vote count and the vote mode belong to the multivote stage; the Pipeline
    // sub-page shows only the controls of the selected stage.
    for (const int32_t id : {7709, 5427, 2163}) {
        EXPECT_TRUE(Visible(id)) << id;
    }
    for (const int32_t id : {7710, 5424, 2168, 5457}) {
        EXPECT_FALSE(Visible(id)) << id;
    }
    // The picture of the Pipeline sub-page: the stage list beside the lines, its empty rows black.
    RedrawWindow(hub_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const testenv::ClientShot shot = testenv::CaptureClient(hub_);
    ASSERT_GT(shot.width, 0);
    const RECT list = RectOf(7655);
    EXPECT_EQ(list.left, 18);
    EXPECT_LT(list.right, RectOf(7701).left);
    // The sample lies near the bottom of the list, below its three entries, where no text can
    // change the colour.
    EXPECT_TRUE(shot.Near(list.left + 20, list.bottom - 8, RGB(0, 0, 0), 12));
    EXPECT_TRUE(shot.Save(L"settings_hub_iqtools_pipeline.bmp"));

    Command(7613);  // Tools
    SendDlgItemMessageW(hub_, 7656, CB_SETCURSEL, 5, 0);
    Command(7656, CBN_SELCHANGE);
    EXPECT_EQ(Text(7701), "Purpose: compare trading personas without placing orders.");
}

TEST_F(SettingsHubIqPage, ParameterControlsFollowTheToolsFlagAndThePipeline) {
    KT_Settings().iq_chain = "chainofthought,debate";
    Open(kHubPageIQTools, 1);
    const int32_t all[] = {5424, 5425, 2168, 5427, 2163, 5428, 2169, 2165, 2166, 2170, 2167, 2171, 5457, 5458};
    for (const int32_t id : all) {
        // Control 5424 belongs to chainofthought, 2167 and 2171 to debate. The others belong to
        // stages that are not in this pipeline and stay disabled.
        const bool present = id == 5424 || id == 2167 || id == 2171;
        EXPECT_EQ(Enabled(id), present) << id;
    }
    // The vote count is disabled here, but setting its text from code works all the same. The
    // value has to survive the switching of pages and tools below.
    Type(5427, L"7");
    Command(7612);
    Command(7610);
    Command(5423);  // tools off: everything disabled, values kept
    EXPECT_FALSE(Checked(5423));
    for (const int32_t id : all) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    EXPECT_EQ(Text(5427), "7");
    // Turning the tools on again does not enable everything: the pipeline decides once more, and
    // without a multivote the vote count stays disabled.
    Command(5423);
    EXPECT_TRUE(Enabled(5424));
    EXPECT_FALSE(Enabled(5427));

    // A caller that fills the page itself (the chat's IQ self-test): the stage list and the parameter controls
    // show its pipeline once the page's own refresh steps ran; a window that is not the open hub is left alone.
    KT_SetCheck(hub_, 5423, 0);
    // Writes the pipeline text and ticks the tools flag, which was cleared just above. The stage
    // list is not touched yet.
    KT_IqDlg_SetChain(hub_, "validate, selfcritique");
    EXPECT_EQ(Text(5421), "validate, selfcritique");
    EXPECT_TRUE(Checked(5423));
    EXPECT_EQ(KT_IqDlg_ChainFromList(hub_), "chainofthought,debate") << "the list is not refilled yet";
    // Despite its name, this call leaves the list filled: it rebuilds the stages from the pipeline
    // text and takes that text into the staged copy. The parameter controls wait for
    // KT_IqDlg_UpdateParamControls.
    KT_IqDlg_ClearSteps(hub_);
    EXPECT_EQ(KT_IqDlg_ChainFromList(hub_), "validate,selfcritique");
    EXPECT_EQ(SettingsHub_Staged().iq.pipeline, "validate, selfcritique");
    EXPECT_TRUE(Enabled(5424)) << "as the loaded pipeline had it";
    KT_IqDlg_UpdateParamControls(hub_);
    for (const int32_t id : all) {
        const bool present = id == 5428 || id == 2169 || id == 5425 || id == 2168;
        EXPECT_EQ(Enabled(id), present) << id;
    }
    // A window with the same control ids but not the hub, so only the check of the window itself
    // can keep the call from writing into it.
    const HWND other = Target({5421, 5423});
    KT_IqDlg_SetChain(other, "scanner");
    EXPECT_EQ(SettingsHub_GetText(other, 5421), "");
    EXPECT_FALSE(KT_GetCheck(other, 5423));

    // On the Scheduler page the Scheduler's own tools flag governs.
    SettingsHub_Staged().scheduler.useTools = 0;
    Command(7603);
    EXPECT_FALSE(Enabled(5424));
}

TEST_F(SettingsHubIqPage, PipelineButtonsAndPresetsOnlyStage) {
    Open(kHubPageIQTools, 0);
    SelectStage(1);
    // The selection moves along with its stage, from index 1 to 0, so a second click would go on
    // moving the same stage.
    Command(7644);  // Move Up
    EXPECT_EQ(Text(5421), "chainofthought,scanner,multivote");
    EXPECT_EQ(SettingsHub_SelectedStageIndex(), 0);
    EXPECT_EQ(Text(7601), "IQTools *");
    Command(5434);  // Add: the pipeline has a scanner
    EXPECT_EQ(Text(5421), "chainofthought,scanner,multivote,validate");
    Command(5440);  // Safe
    EXPECT_EQ(Text(5421), "betterprompt,chainofthought,validate");
    EXPECT_EQ(SettingsHub_Staged().iq.pipeline, "betterprompt,chainofthought,validate");
    // The shared options still hold the fixture's pipeline although three buttons have been
    // clicked; only Apply or OK would commit.
    EXPECT_EQ(KT_Settings().iq_chain, "scanner,chainofthought,multivote") << "nothing committed";
    Command(5441);
    Command(5441);
    EXPECT_EQ(SendDlgItemMessageW(hub_, 7655, LB_GETCOUNT, 0, 0), 5);
}

TEST_F(SettingsHubIqPage, ManualPresetStartsFromTheLastCataloguePresetAndKeepsUnicode) {
    Open(kHubPageIQTools, 2);
    const HWND templateBox = GetDlgItem(hub_, 5458);
    // A caller that selects the preset itself shows the preset's mode through the page's own refresh step.
    KT_IqDlg_FillPresetCombo(hub_, "MANUAL");
    // Selecting in the combo from code sends no notification, so the template box keeps its
    // read-only style until the refresh step below runs.
    EXPECT_NE(GetWindowLongW(templateBox, GWL_STYLE) & ES_READONLY, 0) << "still the loaded preset's description";
    KT_IqDlg_UpdatePresetMode(hub_);
    EXPECT_EQ(GetWindowLongW(templateBox, GWL_STYLE) & ES_READONLY, 0);
    EXPECT_EQ(SettingsHub_Staged().iq.presetKey, "MANUAL");

    // The settings hold preset keys in normalised form, so the key is normalised before it is
    // compared with them.
    const std::string catalogue = IQBP_NormalizeKey(IQBP_DefaultPresetKey());
    SelectPreset(catalogue);
    // Checked without an Apply in between: the last catalogue key is remembered as soon as a
    // preset is selected, because MANUAL needs it to find its starting text.
    EXPECT_EQ(KT_Settings().betterprompt_last_catalog_key, catalogue);
    EXPECT_NE(GetWindowLongW(GetDlgItem(hub_, 5458), GWL_STYLE) & ES_READONLY, 0) << "a catalogue text is shown";

    SelectPreset("MANUAL");
    EXPECT_EQ(SettingsHub_Staged().iq.presetKey, "MANUAL");
    // The starting text is the catalogue preset's, under the same limit of 4096 as a typed
    // template.
    EXPECT_EQ(SettingsHub_Staged().iq.presetText, IQBP_PresetText(catalogue).substr(0, 4096));
    EXPECT_EQ(GetWindowLongW(GetDlgItem(hub_, 5458), GWL_STYLE) & ES_READONLY, 0) << "editable";
    EXPECT_EQ(Text(7601), "IQTools *");

    const std::wstring typed = L"Antworte kurz: \u00e4 \u0416 \u4e2d";
    // A multi-line edit sends no EN_CHANGE when its text is set from code, so the plain Type would
    // not bring the text into the staged copy.
    TypeMultiLine(5458, typed);
    EXPECT_EQ(SettingsHub_Staged().iq.presetText, plain::Utf8(typed));
    Command(kHubApply);
    // An empty status line means that the apply was not refused.
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(KT_Settings().betterprompt_preset_key, "MANUAL");
    EXPECT_EQ(KT_Settings().betterprompt_manual_template, plain::Utf8(typed));
    EXPECT_EQ(WideText(5458), typed);
}

// The main road: open on the page for a chat window, change a field (the page mark appears), apply (the shared
// options and the chat window get it), then a refused apply and a discarded edit.
std::vector<HWND> g_pushed;
// Kept at file scope because the hook lambdas below capture nothing. The test resets both values
// first, so a repeated run starts from zero.
int g_loads = 0;

TEST_F(SettingsHubIqPage, ChangeApplyRefuseAndDiscard) {
    g_pushed.clear();
    g_loads = 0;
    KT_SharedIqHooks hooks;
    hooks.loadShared = [] { ++g_loads; };
    hooks.applyShared = [](HWND chat) { g_pushed.push_back(chat); };
    INT_KT_SetSharedIqHooks(hooks);
    const HWND chat = Target({7017, 7018, 7019});
    SettingsHub_Open(chat, kHubPageIQTools, 1, nullptr);
    // The hub is opened directly because the test needs its own target window, so hub_ is set by
    // hand for the helpers.
    hub_ = SettingsHub_Window();
    EXPECT_EQ(g_loads, 1) << "the chat window's settings are read first";

    Type(5427, L"5");
    EXPECT_EQ(Text(7601), "IQTools *");
    // The page reads the shared options again on a tick; a field with an unapplied edit must not
    // be replaced by the old value.
    SendMessageW(hub_, WM_TIMER, kSettingsHubTimerId, 0);
    EXPECT_EQ(Text(5427), "5") << "a timer tick keeps the typed text";
    Command(kHubApply);
    EXPECT_EQ(KT_Settings().mv_vote_count, 5);
    // The mark disappears because the staged and the shared values are equal again.
    EXPECT_EQ(Text(7601), "IQTools");
    EXPECT_EQ(g_pushed, std::vector<HWND>{chat});

    Type(5427, L"0");
    // OK commits and would then close; after a refusal the hub stays open with the typed value
    // still marked, so the user can correct it.
    Command(kHubOk);
    EXPECT_TRUE(IsWindow(hub_));
    EXPECT_EQ(Status(), "MultiVote count must be between 1 and 31.");
    EXPECT_EQ(KT_Settings().mv_vote_count, 5);
    EXPECT_EQ(Text(7601), "IQTools *");
    // Still the one push from the Apply: a refused commit does not reach the chat window.
    EXPECT_EQ(g_pushed.size(), 1u);

    // The answer is stored first, because the question is asked and answered while the Cancel
    // command is being handled.
    hubfix::Answers() = {IDYES};
    Command(kHubCancel);
    EXPECT_FALSE(IsWindow(hub_));
    ASSERT_EQ(hubfix::Questions().size(), 1u);
    EXPECT_EQ(hubfix::Questions()[0].text, L"Discard unapplied settings?");
    EXPECT_EQ(KT_Settings().mv_vote_count, 5);
    EXPECT_EQ(g_pushed.size(), 1u);
}

}  // namespace

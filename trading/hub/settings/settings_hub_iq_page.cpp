// The Settings Hub's IQTools page.
//
// The staged values live in the hub's staged record (hub_signatures.h); the selected stage of the pipeline is this
// module's own. A commit checks every value before it writes the first one, so a refused commit leaves the shared
// IQ options as they were. The eight quality, mode and round values are the Scheduler's too: the hub shows and
// edits them here, and the Scheduler's commit goes through SettingsHub_CommitIq with its own flags.
//
// State: g_selectedStage, on the hub's window thread.
#include "trading/hub/settings/settings_hub_iq_page.h"

#include <algorithm>

#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/iq/iq_exec_guard.h"
#include "core/plain_text.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_iq_options.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/settings/hub_catalogues.h"
#include "trading/hub/settings/hub_fields.h"
#include "trading/hub/settings/hub_signatures.h"
#include "trading/hub/settings/preset_selector.h"
#include "trading/hub/settings/settings_hub_iq_rules.h"
#include "trading/hub/settings/settings_hub_layout.h"
#include "trading/hub/settings/settings_hub_window.h"
#include "trading/intelligence/ti_text.h"

namespace {

// INT_Template applies this limit on load, staging, typing, display and commit, so a longer
// template is cut wherever it enters or leaves the staged record.
constexpr size_t kTemplateChars = 4096;
constexpr int32_t kPipelineBox = 5421;
constexpr int32_t kStageList = 7655;
constexpr int32_t kToolList = 7656;
// Must stay equal to kKtPresetListId in preset_selector.h: the KT_IqDlg_ preset functions fill and
// read control 5457, while INT_Command recognises its selection change by this constant.
constexpr int32_t kPresetList = 5457;
constexpr int32_t kTemplateBox = 5458;
constexpr int32_t kUseTools = 5423;
constexpr int32_t kComplexityLine = 7700;
constexpr int32_t kSelectedLine = 7701;
constexpr int32_t kParamLabel = 7709;
constexpr int32_t kQualityLabel = 7710;

// Zero-based index into the stage list. SettingsHub_FillStageList puts it back to 0 when the
// pipeline becomes too short for it; 0 also stands for "nothing selected" and for an empty
// pipeline.
int32_t g_selectedStage = 0;

using IQ = SettingsHub_StagedIQTools;

// The values read from and written to plain controls.
struct TextField {
    int32_t id;
    std::string IQ::*value;
};
// INT_Stage and INT_Fill both walk this table, so one row makes a control both read and written.
// The numbers stay text until SettingsHub_CommitIq parses them, which lets half-typed input be
// staged and shown again unchanged.
constexpr TextField kEdits[] = {
    {5424, &IQ::cotSteps},           {5425, &IQ::critiqueIterations}, {5427, &IQ::multiVoteCount},
    {5428, &IQ::validationAttempts}, {2168, &IQ::selfQuality},        {2165, &IQ::crossResolveRounds},
    {2166, &IQ::ensembleAspects},    {2167, &IQ::debateRounds},       {5465, &IQ::softTimeoutSec},
};
constexpr TextField kCombos[] = {
    {2163, &IQ::multiVoteMode},    {2169, &IQ::validationType}, {2170, &IQ::ensembleMerge},
    {2171, &IQ::debateConclusion}, {5459, &IQ::guardProfile},
};
struct FlagField {
    int32_t id;
    int32_t IQ::*value;
};
// The same two-way use as the text tables, with the staged value held as 0 or 1.
constexpr FlagField kChecks[] = {{5422, &IQ::direct}, {5423, &IQ::iqTools}, {5466, &IQ::delayUntilFree}};

// The values a scheduler-timer target gives this page, with the defaults for every other target.
constexpr TextField kTimerValues[] = {
    {2168, &IQ::selfQuality},        {2163, &IQ::multiVoteMode},    {2169, &IQ::validationType},
    {2165, &IQ::crossResolveRounds}, {2166, &IQ::ensembleAspects},  {2170, &IQ::ensembleMerge},
    {2167, &IQ::debateRounds},       {2171, &IQ::debateConclusion},
};
// Paired with kTimerValues by index: entry 0, "8", is the default of control 2168 and entry 1,
// "synthesize", that of 2163. INT_Load counts over kTimerValues, so a row added there needs its
// default here at the same position.
constexpr const char* kTimerDefaults[] = {"8", "synthesize", "all", "1", "3", "sequential", "3", "both"};

// The parameter controls and the stage whose presence in the pipeline enables them.
struct StageControl {
    int32_t id;
    const char* stage;
};
// INT_EnableParams sets the enabled state once per row, so a control may have one row only; with a
// second, the later row would override the earlier one. A stage may have several rows, as
// "validate" has for 5428 and 2169.
constexpr StageControl kStageControls[] = {
    {5424, "chainofthought"}, {5425, "selfcritique"}, {2168, "selfcritique"}, {5427, "multivote"},
    {2163, "multivote"},      {5428, "validate"},     {2169, "validate"},     {2165, "crossresolve"},
    {2166, "ensemble"},       {2170, "ensemble"},     {2167, "debate"},       {2171, "debate"},
    {5457, "betterprompt"},   {5458, "betterprompt"},
};

// What the Pipeline sub-page shows for the selected stage.
struct StageParams {
    const char* stage;
    const char* label;
    const char* qualityLabel;  // nullptr: 7710 stays hidden
    int32_t ids[2];            // 0 ends a shorter row
};
// INT_ParamsOf compares the stage text exactly, which is why the two spellings of self-critique
// each have a row. A stage without a row, such as "scanner", shows no parameters.
constexpr StageParams kStageParams[] = {
    {"chainofthought", "CoT steps", nullptr, {5424, 0}},
    {"selfcritique", "Iterations", "Quality threshold", {5425, 2168}},
    {"self-critique", "Iterations", "Quality threshold", {5425, 2168}},
    {"multivote", "Votes / mode", nullptr, {5427, 2163}},
    {"validate", "Attempts / type", nullptr, {5428, 2169}},
    {"crossresolve", "Resolve rounds", nullptr, {2165, 0}},
    {"ensemble", "Aspects / merge", nullptr, {2166, 2170}},
    {"debate", "Rounds / conclusion", nullptr, {2167, 2171}},
    {"betterprompt", "BetterPrompt preset", nullptr, {5457, 0}},
};

struct Bound {
    std::string IQ::*value;
    const char* label;
    double minimum;
    double maximum;
};
// The row order is a contract with the counts array in SettingsHub_CommitIq: row i is checked here
// and stored through counts[i]. Inserting or moving a row means doing the same there, or a value
// lands in another setting.
constexpr Bound kBounds[] = {
    {&IQ::cotSteps, "CoT steps", 1, 64},
    {&IQ::critiqueIterations, "Self-Critique iterations", 0, 32},
    {&IQ::multiVoteCount, "MultiVote count", 1, 31},
    {&IQ::validationAttempts, "Validation attempts", 0, 32},
    {&IQ::selfQuality, "Self-Critique quality", 0, 100},
    {&IQ::crossResolveRounds, "CrossResolve rounds", 0, 32},
    {&IQ::ensembleAspects, "Ensemble aspects", 1, 32},
    {&IQ::debateRounds, "Debate rounds", 0, 32},
    {&IQ::softTimeoutSec, "Soft timeout", 0, 86400},
};

// Indexed by button id minus kFirstPreset: button 5441 gives 5441 - 5440 = 1, the second pipeline.
// The entries must cover the ids that INT_OnClick lets through, 5440 to 5442.
constexpr const char* kPresetPipelines[] = {
    "betterprompt,chainofthought,validate",
    "scanner,betterprompt,chainofthought,selfcritique,validate",
    "scanner,betterprompt,chainofthought,selfcritique,multivote,crossresolve,ensemble,debate,validate",
};
constexpr int32_t kFirstPreset = 5440;

// Hands out a reference into the hub's staged record, so whatever is assigned through it is staged
// at once.
IQ& INT_Staged() {
    return SettingsHub_Staged().iq;
}

bool INT_IsManual(const std::string& key) {
    return IQBP_NormalizeKey(key) == "MANUAL";
}

std::string INT_Template(const std::string& text) {
    return INT_TI_Utf8Prefix(text, kTemplateChars);
}

// The "Use IQ tools" flag that governs the parameter controls: the Scheduler's own on the Scheduler page.
bool INT_ToolsOn() {
    if (SettingsHub_ActivePage() == kHubPageScheduler) {
        return SettingsHub_Staged().scheduler.useTools != 0;
    }
    return INT_Staged().iqTools != 0;
}

// Works from the staged pipeline and flag, not from the controls, so typed text counts only after
// staging. With tools on and the pipeline "validate", 5428 and 2169 are enabled and the other rows
// disabled; with tools off every row is disabled.
void INT_EnableParams(HWND hub) {
    const bool tools = INT_ToolsOn();
    for (const StageControl& c : kStageControls) {
        SettingsHub_EnableCtl(hub, c.id, tools && INT_KT_CsvListHas(INT_Staged().pipeline, c.stage) ? 1 : 0);
    }
}

// MANUAL shows the user's own template in an editable box; any other key shows a description in a
// read-only one. The read-only style set here is what INT_TemplateEditable later reads to tell the
// two apart.
void INT_ShowTemplate(HWND hub) {
    const IQ& iq = INT_Staged();
    const bool manual = INT_IsManual(iq.presetKey);
    const HWND box = GetDlgItem(hub, kTemplateBox);
    if (box != nullptr) {
        SendMessageW(box, EM_SETREADONLY, manual ? FALSE : TRUE, 0);
    }
    SettingsHub_SetTextIfChanged(
        hub, kTemplateBox, INT_Template(manual ? iq.presetText : IQBP_DescribeSelection(iq.presetKey, iq.presetText)));
}

// The result points into the constant table, so it stays valid and needs no release; nullptr means
// the stage has no parameter row, which includes the empty stage.
const StageParams* INT_ParamsOf(const std::string& stage) {
    for (const StageParams& p : kStageParams) {
        if (stage == p.stage) {
            return &p;
        }
    }
    return nullptr;
}

void INT_ShowPipelineLines(HWND hub) {
    const IQ& iq = INT_Staged();
    const std::string stage = SettingsHub_SelectedStage(iq.pipeline, g_selectedStage);
    SettingsHub_SetText(hub, kComplexityLine,
                        "Complexity: " + SettingsHub_ComplexityText(iq) + SettingsHub_CostWarning(iq));
    SettingsHub_SetText(
        hub, kSelectedLine,
        "Selected: " + (stage.empty() ? std::string("none") : stage) + ". " + SettingsHub_StageDescription(stage));
    // From here on controls are only shown, never hidden, so those of a previously selected stage
    // must already be hidden when this runs. For "validate" it shows the label "Attempts / type"
    // with 5428 and 2169; the 0 in a shorter row is skipped.
    const StageParams* params = INT_ParamsOf(stage);
    if (params == nullptr) {
        return;
    }
    SettingsHub_SetText(hub, kParamLabel, params->label);
    SettingsHub_ShowCtl(hub, kParamLabel, 1);
    if (params->qualityLabel != nullptr) {
        SettingsHub_SetText(hub, kQualityLabel, params->qualityLabel);
        SettingsHub_ShowCtl(hub, kQualityLabel, 1);
    }
    for (const int32_t id : params->ids) {
        if (id != 0) {
            SettingsHub_ShowCtl(hub, id, 1);
        }
    }
}

// The box holds the template only while it is editable; otherwise it shows a preset's description.
bool INT_TemplateEditable(HWND hub) {
    const HWND box = GetDlgItem(hub, kTemplateBox);
    // A missing box counts as not editable, so INT_Stage then leaves the staged template alone.
    return box != nullptr && (GetWindowLongW(box, GWL_STYLE) & ES_READONLY) == 0;
}

// --- page routines
void INT_Load(HWND target) {
    // Converts the shared settings into the text form the controls use and overwrites the whole
    // staged page with it.
    const KT_ConsoleSettings& s = KT_Settings();
    IQ& iq = INT_Staged();
    iq.pipeline = s.iq_chain;
    iq.cotSteps = std::to_string(s.cot_max_steps);
    iq.critiqueIterations = std::to_string(s.self_iterations);
    iq.multiVoteCount = std::to_string(s.mv_vote_count);
    iq.validationAttempts = std::to_string(s.val_max_attempts);
    const bool timer = INT_KT_IsSchedulerTimerWindow(target);
    for (size_t i = 0; i < std::size(kTimerValues); ++i) {
        // A scheduler-timer window carries controls with the same ids, so its current texts are
        // read directly. For any other target these eight values come from kTimerDefaults and not
        // from the shared settings.
        iq.*kTimerValues[i].value = timer ? SettingsHub_GetText(target, kTimerValues[i].id) : kTimerDefaults[i];
    }
    iq.guardProfile = s.iq_guard_profile;
    iq.softTimeoutSec = std::to_string(s.soft_timeout_seconds);
    iq.direct = s.use_direct != 0 ? 1 : 0;
    iq.iqTools = s.use_iqtools != 0 ? 1 : 0;
    iq.delayUntilFree = s.delay_until_free != 0 ? 1 : 0;
    // An empty or unknown key shows as the AUTO entry and is staged as shown, so an untouched page is unmarked.
    iq.presetKey = IQBP_ResolveSelection(s.betterprompt_preset_key);
    iq.presetText = INT_Template(s.betterprompt_manual_template);
}

// The reverse of INT_Fill: it copies the controls into the staged record without checking them,
// since ranges are tested only at commit.
void INT_Stage(HWND hub) {
    IQ& iq = INT_Staged();
    iq.pipeline = SettingsHub_GetText(hub, kPipelineBox);
    for (const FlagField& f : kChecks) {
        iq.*f.value = KT_GetCheck(hub, f.id) ? 1 : 0;
    }
    for (const TextField& f : kEdits) {
        iq.*f.value = SettingsHub_GetText(hub, f.id);
    }
    for (const TextField& f : kCombos) {
        iq.*f.value = SettingsHub_GetText(hub, f.id);
    }
    iq.presetKey = KT_IqDlg_SelectedPresetKey(hub);
    // Both tests are needed. Just after a switch from a catalogue preset to MANUAL the new key is
    // already read, but the box is still read-only and shows the old preset's description; taking
    // that text would overwrite the user's template.
    if (INT_IsManual(iq.presetKey) && INT_TemplateEditable(hub)) {
        iq.presetText = INT_Template(SettingsHub_GetText(hub, kTemplateBox));
    }
}

// Copies the staged record to the controls, so unstaged typing is lost here; callers that refresh
// stage the page first.
void INT_Fill(HWND hub) {
    const IQ& iq = INT_Staged();
    SettingsHub_SetTextIfChanged(hub, kPipelineBox, iq.pipeline);
    SettingsHub_FillStageList(hub);
    for (const TextField& f : kEdits) {
        SettingsHub_SetTextIfChanged(hub, f.id, iq.*f.value);
    }
    for (const TextField& f : kCombos) {
        SettingsHub_ComboSelectText(hub, f.id, iq.*f.value);
    }
    for (const FlagField& f : kChecks) {
        KT_SetCheck(hub, f.id, iq.*f.value);
    }
    KT_IqDlg_FillPresetCombo(hub, iq.presetKey);
    INT_ShowTemplate(hub);
    INT_EnableParams(hub);
}

void INT_ShowActive(HWND hub, int32_t subPage) {
    if (subPage == 0) {
        INT_ShowPipelineLines(hub);
    } else if (subPage == 3) {
        const HWND tools = GetDlgItem(hub, kToolList);
        // CB_GETCURSEL gives -1 when nothing is selected; the purpose is then asked for an empty
        // tool name.
        const bool selected = tools != nullptr && SendMessageW(tools, CB_GETCURSEL, 0, 0) >= 0;
        SettingsHub_SetText(hub, kSelectedLine,
                            SettingsHub_ToolPurpose(selected ? SettingsHub_GetText(hub, kToolList) : std::string()));
    }
}

// The page's own target gets what was committed; the hub keeps the bookkeeping.
bool INT_Commit(HWND) {
    const IQ& iq = INT_Staged();
    // The target is pushed to only after this succeeds, because the push hands on the shared
    // options that the commit has just written. A refusal returns before the target is touched.
    if (!SettingsHub_CommitIq(iq.direct, iq.iqTools)) {
        return false;
    }
    if (SettingsHub_CurrentTarget() != nullptr) {
        INT_KT_PushSharedIqToTarget(SettingsHub_CurrentTarget());
    }
    return true;
}

// Rewrites the pipeline box, then takes it as the user's edit.
void INT_WritePipeline(HWND hub, const std::string& pipeline) {
    // The box must be written before staging, because INT_Stage reads the pipeline from it. In the
    // other order the old text would be staged and the refresh would put it back.
    SettingsHub_SetText(hub, kPipelineBox, pipeline);
    SettingsHub_StagePage();
    SettingsHub_UpdateModified();
    SettingsHub_ShowPage();
}

void INT_EditPipeline(HWND hub, SettingsHub_PipelineEdit edit) {
    // Starts from the text in the box and not from the staged pipeline, so anything typed just
    // before the button press is part of the edit.
    INT_WritePipeline(hub, SettingsHub_EditPipeline(SettingsHub_GetText(hub, kPipelineBox), edit, g_selectedStage));
}

// A catalogue preset is remembered, so that switching to MANUAL starts from its text.
void INT_OnPresetChosen() {
    IQ& iq = INT_Staged();
    const HWND hub = SettingsHub_Window();
    // Staging before the refresh keeps the other controls' edits. The template survives it too,
    // since the box still has the read-only state of the previous preset.
    SettingsHub_StagePage();
    iq.presetKey = KT_IqDlg_SelectedPresetKey(hub);
    if (IQBP_IsCatalogPreset(iq.presetKey) != 0) {
        // Written straight to the shared settings and not staged, so a switch to MANUAL finds the
        // last catalogue preset without a commit in between.
        KT_Settings().betterprompt_last_catalog_key = IQBP_NormalizeKey(iq.presetKey);
    }
    // Only a blank template is seeded; one the user has already written is kept. Choosing a
    // catalogue preset and then MANUAL with no template therefore starts the box with that
    // preset's text.
    if (INT_IsManual(iq.presetKey) && plain::Trim(iq.presetText).empty()) {
        iq.presetText = INT_Template(IQBP_ResolvePromptText("", "", KT_Settings().betterprompt_last_catalog_key));
    }
    SettingsHub_UpdateModified();
    SettingsHub_ShowPage();
}

// Selection changes only refresh; the page is staged first so that a refresh cannot undo typing.
void INT_StageAndShow() {
    SettingsHub_StagePage();
    SettingsHub_ShowPage();
}

// Returns true for the buttons and the check box handled here. Clicks on the other two check
// boxes, 5422 and 5466, fall through to false.
bool INT_OnClick(HWND hub, int32_t id) {
    switch (id) {
        case 5434:
            INT_EditPipeline(hub, SettingsHub_PipelineEdit::Add);
            return true;
        case 5435:
            INT_EditPipeline(hub, SettingsHub_PipelineEdit::Remove);
            return true;
        case 7644:
            INT_EditPipeline(hub, SettingsHub_PipelineEdit::MoveUp);
            return true;
        case 7645:
            INT_EditPipeline(hub, SettingsHub_PipelineEdit::MoveDown);
            return true;
        case 5440:
        case 5441:
        case 5442:
            INT_WritePipeline(hub, kPresetPipelines[id - kFirstPreset]);
            return true;
        // Unlike the other check boxes this one needs a refresh, as it decides whether the
        // parameter controls are enabled. Staging comes first because INT_ToolsOn reads the staged
        // flag.
        case kUseTools:
            SettingsHub_StagePage();
            SettingsHub_UpdateModified();
            SettingsHub_ShowPage();
            return true;
        default:
            return false;
    }
}

bool INT_Command(HWND hub, int32_t id, int32_t code) {
    // Filling the controls raises the same notifications as typing; without this test a refresh
    // would be staged as the user's edit and could start another refresh.
    if (SettingsHub_Refreshing()) {  // the hub's own writes
        return false;
    }
    if (code == BN_CLICKED) {
        return INT_OnClick(hub, id);
    }
    // The stage list is a list box, but LBN_SELCHANGE and CBN_SELCHANGE have the same value, 1, so
    // one code serves both kinds of control.
    if (code == CBN_SELCHANGE && id == kStageList) {  // LBN_SELCHANGE
        const LRESULT selected = SendDlgItemMessageW(hub, kStageList, LB_GETCURSEL, 0, 0);
        // LB_GETCURSEL gives -1 without a selection, which becomes index 0 so that the index never
        // goes negative.
        g_selectedStage = selected >= 0 ? static_cast<int32_t>(selected) : 0;
        INT_StageAndShow();
        return true;
    }
    if (code == CBN_SELCHANGE && id == kToolList) {
        INT_StageAndShow();
        return true;
    }
    if (code == CBN_SELCHANGE && id == kPresetList) {
        INT_OnPresetChosen();
        return true;
    }
    // Runs at each change of the text, so it stages just the template and updates the modified
    // state. The page is not shown again, which leaves the box alone while the user types.
    if (code == EN_CHANGE && id == kTemplateBox) {
        INT_Staged().presetText = INT_Template(SettingsHub_GetText(hub, kTemplateBox));
        SettingsHub_UpdateModified();
        return true;
    }
    return false;
}

}  // namespace

// Registers the page's routines with the hub, which runs them for kHubPageIQTools; until this has
// been called the hub has none of them from this module.
void SettingsHub_InstallIQToolsPage() {
    SettingsHub_PageRoutines routines;
    routines.load = &INT_Load;
    routines.stage = &INT_Stage;
    routines.fill = &INT_Fill;
    routines.showActive = &INT_ShowActive;
    routines.commit = &INT_Commit;
    routines.command = &INT_Command;
    SettingsHub_SetPageRoutines(kHubPageIQTools, routines);
}

// A result of 0 does not prove that a stage exists, since it is also the value for an empty
// pipeline.
int32_t SettingsHub_SelectedStageIndex() {
    return g_selectedStage;
}

// Rebuilds the list from the staged pipeline, so the box has to be staged first if its text is to
// count. It also brings g_selectedStage back into range.
void SettingsHub_FillStageList(HWND hub) {
    const HWND list = GetDlgItem(hub, kStageList);
    if (list == nullptr) {
        return;
    }
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    const std::vector<std::string> items = SettingsHub_PipelineItems(INT_Staged().pipeline);
    for (const std::string& item : items) {
        // The converted text is a temporary that lives until the end of this statement; that is
        // long enough, because SendMessageW returns only after the list has handled the string.
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plain::WideReplacing(item).c_str()));
    }
    const int32_t count = static_cast<int32_t>(items.size());
    // With three items left, index 2 is kept, while index 4 falls back to 0. LB_SETCURSEL sends no
    // LBN_SELCHANGE, so setting the selection below does not come back through INT_Command.
    g_selectedStage = g_selectedStage >= 0 && g_selectedStage < count ? g_selectedStage : 0;
    if (count > 0) {
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(g_selectedStage), 0);
    }
}

namespace {

// The explicit null test keeps a null page from matching when the hub has no window either.
bool INT_IsOpenPage(HWND page) {
    return page != nullptr && page == SettingsHub_Window();
}

// True when the window is the open hub, whose controls have then been staged.
bool INT_StageOpenPage(HWND page) {
    if (!INT_IsOpenPage(page)) {
        return false;
    }
    SettingsHub_StagePage();
    return true;
}

}  // namespace

// Changes the controls only; nothing here stages them. The tools flag is set with the chain,
// because the parameter controls stay disabled without it.
void KT_IqDlg_SetChain(HWND page, const std::string& chain) {
    if (!INT_IsOpenPage(page)) {
        return;
    }
    SettingsHub_SetText(page, kPipelineBox, chain);
    KT_SetCheck(page, kUseTools, 1);
}

// Removes no stage from the pipeline: the list is emptied and then refilled from the text now in
// the pipeline box, which INT_StageOpenPage has just staged.
void KT_IqDlg_ClearSteps(HWND page) {
    if (INT_StageOpenPage(page)) {
        SettingsHub_FillStageList(page);
    }
}

// INT_ShowTemplate goes by the staged preset key, so the selection in the combo is staged before
// the box changes its mode.
void KT_IqDlg_UpdatePresetMode(HWND page) {
    if (INT_StageOpenPage(page)) {
        INT_ShowTemplate(page);
    }
}

void KT_IqDlg_UpdateParamControls(HWND page) {
    if (INT_StageOpenPage(page)) {
        INT_EnableParams(page);
    }
}

// The list holds what the hub last filled it with, so a pipeline typed since shows only after KT_IqDlg_ClearSteps
// or a refresh.
std::string KT_IqDlg_ChainFromList(HWND page) {
    // Accepts any window that has a stage list, not just the open hub. Without the list, or with
    // an empty one, the result is "".
    const HWND list = page != nullptr ? GetDlgItem(page, kStageList) : nullptr;
    if (list == nullptr) {
        return "";
    }
    std::string chain;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        if (length < 0) {
            continue;
        }
        // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, hence the extra
        // character. "validate" has length 8, gets a buffer of 9 and is cut back to the 8
        // characters copied.
        std::wstring item(static_cast<size_t>(length) + 1, L'\0');
        const LRESULT got =
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
        item.resize(got > 0 ? static_cast<size_t>(got) : 0);
        chain += (chain.empty() ? "" : ",") + plain::Utf8(item);
    }
    return chain;
}

// The flags come from the caller because the Scheduler has its own; the staged direct and iqTools
// values are not consulted here. A false result means the shared settings are unchanged.
bool SettingsHub_CommitIq(int32_t direct, int32_t tools) {
    const IQ& iq = INT_Staged();
    if (direct == 0 && tools == 0) {
        SettingsHub_ValidationMessage = "Enable Direct LM or IQ tools.";
        return false;
    }
    // An empty pipeline is refused only when tools are on; with Direct LM alone it is accepted and
    // stored.
    if (tools != 0 && plain::Trim(iq.pipeline).empty()) {
        SettingsHub_ValidationMessage = "IQ tools are enabled but the pipeline is empty.";
        return false;
    }
    // Parsed numbers wait here until every row has passed. Debate rounds of "33" exceed the
    // maximum of 32 and end the commit, although the seven rows before it were valid.
    double values[std::size(kBounds)] = {};
    for (size_t i = 0; i < std::size(kBounds); ++i) {
        const Bound& b = kBounds[i];
        if (!SettingsHub_ValidateNumber(iq.*b.value, b.label, b.minimum, b.maximum, values[i])) {
            return false;
        }
    }
    KT_ConsoleSettings& s = KT_Settings();
    // Must list the settings in the order of kBounds: row 4, selfQuality, goes to
    // self_quality_threshold. The loop runs to the size of kBounds, so a missing pointer here
    // would be read past the end.
    int32_t* const counts[] = {&s.cot_max_steps,          &s.self_iterations,  &s.mv_vote_count,    &s.val_max_attempts,
                               &s.self_quality_threshold, &s.cross_max_rounds, &s.ens_aspect_count, &s.deb_rounds,
                               &s.soft_timeout_seconds};
    for (size_t i = 0; i < std::size(kBounds); ++i) {
        *counts[i] = INT_KT_RoundToInt(values[i]);
    }
    s.use_direct = direct != 0 ? 1 : 0;
    s.use_iqtools = tools != 0 ? 1 : 0;
    s.delay_until_free = iq.delayUntilFree != 0 ? 1 : 0;
    // The text choices from here on go through their normalisers and cannot refuse the commit,
    // unlike the numbers above.
    s.iq_chain = INT_KT_NormalizeCsvList(iq.pipeline);
    s.iq_guard_profile = IQGuard_NormalizeProfile(iq.guardProfile);
    s.mv_mode = INT_KT_NormalizeMultivoteMode(iq.multiVoteMode);
    s.val_validation_type = INT_KT_NormalizeValidateType(iq.validationType);
    s.ens_merge_strategy = INT_KT_NormalizeEnsembleMerge(iq.ensembleMerge);
    s.deb_conclusion_type = INT_KT_NormalizeDebateConclusion(iq.debateConclusion);
    s.betterprompt_preset_key = IQBP_NormalizeKey(iq.presetKey);
    s.betterprompt_manual_template = INT_Template(iq.presetText);
    // AUTO or MANUAL leaves the remembered key as it was, so the last real catalogue preset
    // remains available as the starting text for MANUAL.
    if (IQBP_IsCatalogPreset(iq.presetKey) != 0) {
        s.betterprompt_last_catalog_key = IQBP_NormalizeKey(iq.presetKey);
    }
    INT_KT_EnsureStateDefaults();
    return true;
}

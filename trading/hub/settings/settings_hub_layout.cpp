// The Settings Hub's controls and layout.
//
// Every control is created once with the hub and afterwards only shown, hidden, moved and clipped. The control
// ids are shared with the timer dialog code, which works on the hub through the same ids as on its own dialog, so
// the hub also carries hidden mirrors of every timer field that code reads or writes.
//
// Page content scrolls under a fixed frame: each page control is moved to its place in the scrolled content and
// then clipped by a window region to the viewport band, so a control scrolled out of the band paints nothing while
// keeping the position the offset gives it.
//
// State: the two badge brushes, made and deleted by the hub window on its thread.
#include "trading/hub/settings/settings_hub_layout.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <vector>

#include "core/plain_text.h"
#include "trading/console/kt_iq_options.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/presets/strategy_presets.h"
#include "trading/hub/settings/hub_catalogues.h"
#include "trading/hub/settings/hub_controls.h"
#include "trading/hub/settings/hub_fields.h"
#include "trading/hub/settings/hub_signatures.h"
#include "trading/hub/settings/preset_selector.h"
#include "trading/hub/settings/settings_entry.h"

namespace {

// Builds the hub's child windows from one table, then shows, places, clips and colours them.
// SettingsHub_CreateControls comes first; after that a page change needs SettingsHub_ShowSubPage
// for visibility and texts and SettingsHub_Layout for positions, both with the same page and
// sub-page. Both read the placement lists through INT_Places, so a new page control needs a row in
// the control table and a place on each sub-page that uses it. Many controls appear on several
// sub-pages as one and the same window, which keeps its content and is merely moved. Colour
// messages go through SettingsHub_ControlColours, which uses the badge brushes once they exist.
constexpr COLORREF kPaperBadge = RGB(22, 82, 58);
constexpr COLORREF kLiveBadge = RGB(118, 34, 38);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kText = RGB(232, 238, 244);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Null before creation and after deletion; SettingsHub_ControlColours then falls back to a stock
// brush.
HBRUSH g_paperBrush = nullptr;
HBRUSH g_liveBrush = nullptr;

// --- the control table
enum class Kind { Label, Push, DefaultPush, Check, Edit, MultiEdit, Console, List, Combo, DropDown, ListView };
// The role decides who controls visibility. SettingsHub_ShowSubPage hides every Page control
// before showing the chosen ones, while Frame controls stay as they are, apart from the tabs.
// Mirrors are created hidden and appear in no placement list.
enum class Role { Frame, Page, Mirror };

struct ControlRow {
    int32_t id;
    Kind kind;
    // Also the initial content of an edit field, such as "8" or "permanent".
    const char* caption;
    Role role;
};

// Rows are created from top to bottom, so their order becomes the order of the sibling windows. An
// id must occur only once, since GetDlgItem finds a single child per id and a second one could not
// be reached.
constexpr ControlRow kControls[] = {
    // frame
    {7620, Kind::Label, "Settings Hub", Role::Frame},
    {7621, Kind::Label, "Staged settings for the current target.", Role::Frame},
    {7601, Kind::Push, "IQTools", Role::Frame},
    {7602, Kind::Push, "Provider + Model", Role::Frame},
    {7603, Kind::Push, "Scheduler", Role::Frame},
    {7604, Kind::Push, "Trading", Role::Frame},
    {7610, Kind::Push, "Pipeline", Role::Frame},
    {7611, Kind::Push, "Quality", Role::Frame},
    {7612, Kind::Push, "Prompt + Guard", Role::Frame},
    {7613, Kind::Push, "Tools", Role::Frame},
    {7614, Kind::Push, "", Role::Frame},
    {7615, Kind::Push, "", Role::Frame},
    {7616, Kind::Push, "", Role::Frame},
    {7660, Kind::Label, "", Role::Page},  // the mode badge: shown on Trading only
    {7622, Kind::Label, "", Role::Frame},
    {7630, Kind::DefaultPush, "Apply", Role::Frame},
    {7631, Kind::DefaultPush, "OK", Role::Frame},
    {7632, Kind::Push, "Cancel", Role::Frame},
    // shared labels
    {7700, Kind::Label, "", Role::Page},
    {7701, Kind::Label, "", Role::Page},
    {7702, Kind::Label, "", Role::Page},
    {7703, Kind::Label, "", Role::Page},
    {7704, Kind::Label, "", Role::Page},
    {7705, Kind::Label, "", Role::Page},
    {7706, Kind::Label, "", Role::Page},
    {7707, Kind::Label, "", Role::Page},
    {7708, Kind::Label, "Pipeline (comma-separated):", Role::Page},
    {7709, Kind::Label, "CoT steps:", Role::Page},
    {7710, Kind::Label, "Self-Critique:", Role::Page},
    {7711, Kind::Label, "MultiVote:", Role::Page},
    {7712, Kind::Label, "Validation:", Role::Page},
    {7713, Kind::Label, "IQ guard profile:", Role::Page},
    {7714, Kind::Label, "Soft timeout (sec):", Role::Page},
    {7715, Kind::Label, "BetterPrompt preset:", Role::Page},
    {7716, Kind::Label, "Provider:", Role::Page},
    {7717, Kind::Label, "Primary model:", Role::Page},
    {7718, Kind::Label, "Secondary model:", Role::Page},
    {7641, Kind::Label, "Vision provider:", Role::Page},
    {7642, Kind::Label, "Vision model:", Role::Page},
    {7643, Kind::Label, "Speech-to-text model:", Role::Page},
    {7719, Kind::Label, "Timer name:", Role::Page},
    {7720, Kind::Label, "Prompt / transcription:", Role::Page},
    {7721, Kind::Label, "Schedule:", Role::Page},
    {7722, Kind::Label, "", Role::Page},
    {7723, Kind::Label, "", Role::Page},
    // IQTools
    {5421, Kind::Edit, "", Role::Page},
    {7655, Kind::List, "", Role::Page},
    {7656, Kind::Combo, "", Role::Page},
    {5434, Kind::Push, "Add", Role::Page},
    {5435, Kind::Push, "Remove", Role::Page},
    {7644, Kind::Push, "Move Up", Role::Page},
    {7645, Kind::Push, "Move Down", Role::Page},
    {5440, Kind::Push, "Safe", Role::Page},
    {5441, Kind::Push, "Balanced", Role::Page},
    {5442, Kind::Push, "Advanced", Role::Page},
    {5422, Kind::Check, "Use direct LM", Role::Page},
    {5423, Kind::Check, "Use IQ tools", Role::Page},
    {5424, Kind::Edit, "", Role::Page},
    {5425, Kind::Edit, "", Role::Page},
    {5427, Kind::Edit, "", Role::Page},
    {5428, Kind::Edit, "", Role::Page},
    {5459, Kind::Combo, "", Role::Page},
    {5465, Kind::Edit, "", Role::Page},
    {5466, Kind::Check, "Delay until free", Role::Page},
    {5457, Kind::Combo, "", Role::Page},
    {5458, Kind::MultiEdit, "", Role::Page},
    {2168, Kind::Edit, "8", Role::Page},
    {2163, Kind::Combo, "", Role::Page},
    {2169, Kind::Combo, "", Role::Page},
    {2165, Kind::Edit, "1", Role::Page},
    {2166, Kind::Edit, "3", Role::Page},
    {2167, Kind::Edit, "3", Role::Page},
    {2170, Kind::Combo, "", Role::Page},
    {2171, Kind::Combo, "", Role::Page},
    // Provider + Model
    {5501, Kind::Combo, "", Role::Page},
    {5502, Kind::Push, "Refresh Models", Role::Page},
    {5503, Kind::DropDown, "", Role::Page},
    {5504, Kind::DropDown, "", Role::Page},
    {5507, Kind::Check, "Use second model", Role::Page},
    {7636, Kind::Combo, "", Role::Page},
    {7637, Kind::DropDown, "", Role::Page},
    {7638, Kind::DropDown, "", Role::Page},
    // Scheduler
    {2101, Kind::Edit, "", Role::Page},
    {2102, Kind::MultiEdit, "", Role::Page},
    {7652, Kind::Check, "Enabled", Role::Page},
    {7653, Kind::Check, "Persistent", Role::Page},
    {2103, Kind::Combo, "", Role::Page},
    {2104, Kind::Edit, "", Role::Page},
    {2105, Kind::Edit, "", Role::Page},
    {2106, Kind::Edit, "", Role::Page},
    {2107, Kind::Edit, "", Role::Page},
    {2108, Kind::Edit, "0", Role::Page},
    {2109, Kind::Edit, "23", Role::Page},
    {2172, Kind::Combo, "", Role::Page},
    {2130, Kind::Check, "Direct", Role::Page},
    {2178, Kind::Check, "Use tools", Role::Page},
    {2115, Kind::Label, "", Role::Page},
    {7654, Kind::Push, "Full IQTools settings", Role::Page},
    {2111, Kind::Push, "Save Timer", Role::Page},
    {2116, Kind::Push, "Test Now", Role::Page},
    {2190, Kind::Push, "Transcribe", Role::Page},
    {2173, Kind::Console, "", Role::Page},
    {2174, Kind::Edit, "", Role::Page},
    {2175, Kind::Push, "Send Follow-up", Role::Page},
    {2176, Kind::Push, "Clear Result", Role::Page},
    {2215, Kind::Push, "Stop All IQ", Role::Page},
    {2177, Kind::Push, "Refresh Results", Role::Page},
    {2205, Kind::Push, "Copy Result", Role::Page},
    {2329, Kind::Push, "Trace View", Role::Page},
    {2180, Kind::ListView, "", Role::Page},
    {2181, Kind::Push, "Refresh", Role::Page},
    {2182, Kind::Push, "Load", Role::Page},
    {2183, Kind::Push, "Toggle", Role::Page},
    {2184, Kind::Push, "Delete", Role::Page},
    {2204, Kind::Push, "Delete All", Role::Page},
    {7639, Kind::Push, "Run Now", Role::Page},
    // Scheduler mirrors for the timer dialog code
    {2120, Kind::Check, "", Role::Mirror},
    {2121, Kind::Check, "", Role::Mirror},
    {2122, Kind::Check, "", Role::Mirror},
    {2123, Kind::Check, "", Role::Mirror},
    {2124, Kind::Check, "", Role::Mirror},
    {2125, Kind::Check, "", Role::Mirror},
    {2126, Kind::Check, "", Role::Mirror},
    {2188, Kind::Combo, "", Role::Mirror},
    {2110, Kind::Combo, "", Role::Mirror},
    {2185, Kind::Combo, "", Role::Mirror},
    {2208, Kind::Combo, "", Role::Mirror},
    {2196, Kind::Combo, "", Role::Mirror},
    {2198, Kind::Combo, "", Role::Mirror},
    {2194, Kind::Check, "", Role::Mirror},
    {2113, Kind::Edit, "true", Role::Mirror},
    {2114, Kind::Edit, "permanent", Role::Mirror},
    {2131, Kind::Check, "", Role::Mirror},
    {2132, Kind::Check, "", Role::Mirror},
    {2133, Kind::Check, "", Role::Mirror},
    {2134, Kind::Check, "", Role::Mirror},
    {2135, Kind::Check, "", Role::Mirror},
    {2136, Kind::Check, "", Role::Mirror},
    {2137, Kind::Check, "", Role::Mirror},
    {2206, Kind::Check, "", Role::Mirror},
    {2328, Kind::Combo, "", Role::Mirror},
    {2160, Kind::Edit, "8", Role::Mirror},
    {2161, Kind::Edit, "2", Role::Mirror},
    {2162, Kind::Edit, "5", Role::Mirror},
    {2164, Kind::Edit, "3", Role::Mirror},
    {2179, Kind::Edit, "0", Role::Mirror},
    {2199, Kind::Check, "", Role::Mirror},
    {2330, Kind::Edit, "", Role::Mirror},
    {2331, Kind::Edit, "0", Role::Mirror},
    // Trading
    {5901, Kind::DropDown, "", Role::Page},
    {5902, Kind::DropDown, "", Role::Page},
    {5903, Kind::Edit, "", Role::Page},
    {5904, Kind::Edit, "", Role::Page},
    {5905, Kind::Edit, "", Role::Page},
    {5906, Kind::MultiEdit, "", Role::Page},
    {7635, Kind::Push, "AUTO Suggest", Role::Page},
    {5701, Kind::Edit, "", Role::Page},
    {5702, Kind::Edit, "", Role::Page},
    {5703, Kind::Edit, "", Role::Page},
    {5704, Kind::Edit, "", Role::Page},
    {5705, Kind::Edit, "", Role::Page},
    {5706, Kind::Check, "Hard stop", Role::Page},
    {7640, Kind::Push, "Reset Today", Role::Page},
    {5801, Kind::Edit, "", Role::Page},
    {5802, Kind::Edit, "", Role::Page},
    {5803, Kind::Edit, "", Role::Page},
    {5804, Kind::Edit, "", Role::Page},
    {7646, Kind::Combo, "", Role::Page},
    {7647, Kind::Push, "Load Preset", Role::Page},
    {7648, Kind::Check, "Realistic market", Role::Page},
    {7649, Kind::Check, "Bid/ask spread", Role::Page},
    {7650, Kind::Check, "Liquidity limits", Role::Page},
    {7651, Kind::Check, "Network latency", Role::Page},
    {5808, Kind::Push, "Use Broker Balance", Role::Page},
    {7661, Kind::Push, "Use Manual Funding", Role::Page},
    {5807, Kind::Push, "Reset Wallet", Role::Page},
    {7634, Kind::Push, "Provider + Model", Role::Page},
    {7657, Kind::Push, "Strategy + Risk", Role::Page},
    {7658, Kind::Push, "Guardrails", Role::Page},
    {7659, Kind::Push, "Paper Wallet", Role::Page},
};

// Several kinds share a window class and differ only in the style from INT_StyleOf: push buttons
// and check boxes are both BUTTON, all three text kinds are EDIT.
const char* INT_ClassOf(Kind kind) {
    switch (kind) {
        case Kind::Label:
            return "STATIC";
        case Kind::Push:
        case Kind::DefaultPush:
        case Kind::Check:
            return "BUTTON";
        case Kind::Edit:
        case Kind::MultiEdit:
        case Kind::Console:
            return "EDIT";
        case Kind::List:
            return "LISTBOX";
        case Kind::Combo:
        case Kind::DropDown:
            return "COMBOBOX";
        case Kind::ListView:
            // This class is registered by the common controls library, which has to be initialised
            // before the controls are created.
            return "SysListView32";
    }
    return "STATIC";
}

// Gives only the style bits specific to the kind; SettingsHub_CreateControls adds WS_CHILD and,
// where wanted, WS_VISIBLE.
DWORD INT_StyleOf(Kind kind, Role role, int32_t id) {
    switch (kind) {
        case Kind::Label:
            // Page labels are one line, centred on the height of their row.
            if (id == kHubModeBadge) {
                // Tested before the role, because the badge is a Page control and would otherwise
                // be left-aligned like the other page labels.
                return SS_CENTER | SS_CENTERIMAGE;
            }
            // SS_CENTERIMAGE keeps a text on a single line, so frame labels do without it and a
            // long subtitle or status can wrap.
            return role == Role::Page ? SS_LEFT | SS_CENTERIMAGE : SS_LEFT;
        case Kind::Push:
            return BS_PUSHBUTTON | WS_TABSTOP;
        case Kind::DefaultPush:
            return BS_DEFPUSHBUTTON | WS_TABSTOP;
        case Kind::Check:
            return BS_AUTOCHECKBOX | WS_TABSTOP;
        case Kind::Edit:
            // ES_AUTOHSCROLL lets the text grow past the visible width; without it typing stops at
            // the right edge of these narrow fields.
            return WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
        case Kind::MultiEdit:
            // With ES_WANTRETURN the Enter key starts a new line in the text; under dialog key
            // handling it would otherwise press the default button.
            return WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP;
        case Kind::Console:
            return WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | WS_TABSTOP;
        case Kind::List:
            // Without LBS_NOTIFY the list box sends its parent no message when the selection
            // changes.
            return LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP;
        case Kind::Combo:
            // Only entries of the list can be chosen here, so the text is one of the filled-in
            // values.
            return CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
        case Kind::DropDown:
            // Unlike Combo, this kind also accepts typed text, for example a model name that is
            // not in the list.
            return CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
        case Kind::ListView:
            // LVS_SHOWSELALWAYS keeps the chosen row visible after the focus moves on to a button.
            return LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP;
    }
    return 0;
}

bool INT_IsPageControl(const ControlRow& row) {
    return row.role == Role::Page;
}

// --- fixed lists
struct FixedList {
    int32_t id;
    std::vector<const char*> items;
};

// The items are added in this order. Lists 5459 and 2328 hold the same profiles, one for the page
// and one for its hidden mirror, so they should change together. The words of 2103 are the ones
// INT_ScheduleFields compares, and the captions of 7656 in lower case are the keys of the tool
// purposes.
const FixedList kFixedLists[] = {
    {5459, {"legacy_inproc", "phase1_stability", "phase2_canary"}},
    {2328, {"legacy_inproc", "phase1_stability", "phase2_canary"}},
    {2103, {"once", "interval", "daily", "weekly", "hourly_window"}},
    {2172, {"auto", "fanout", "pipeline"}},
    {7656,
     {"Scanner", "BetterPrompt", "ChainOfThought", "Self-Critique", "MultiVote", "Trading MultiVote", "Validate",
      "CrossResolve", "Ensemble", "Debate", "Decision Menu"}},
    {2163, {"synthesize", "vote"}},
    {2169, {"all", "factual", "logic", "code", "complete"}},
    {2170, {"sequential", "parallel"}},
    {2171, {"both", "winner", "synthesis"}},
    {7636, {"OpenAI", "OpenRouter", "LM-Studio"}},
    {7638, {"gpt-4o-mini-transcribe", "whisper-1"}},
};

// Runs once, after all controls exist. It reads the staged provider and IQ values, so these must
// be loaded before the hub creates its controls.
void INT_FillLists(HWND hub) {
    for (const FixedList& list : kFixedLists) {
        for (const char* item : list.items) {
            SettingsHub_ComboAdd(hub, list.id, item);
        }
    }
    // A scoped object that lives until the function returns: it spans all fills below, but not the
    // fixed lists above.
    const KT_ProgrammaticWrites own;
    KT_FillStrategyPresetCombo(GetDlgItem(hub, 5901));
    KT_FillMoneyMgmtCombo(GetDlgItem(hub, 5902));
    SettingsHub_InitPaperPresets();
    // Presets count from 1 up to and including the count. Unnamed ones are left out, so a position
    // in the combo need not equal the preset's number.
    for (int32_t i = 1; i <= SettingsHub_PaperPresetCount; ++i) {
        if (!plain::Trim(SettingsHub_PaperPresets[static_cast<size_t>(i)].name).empty()) {
            SettingsHub_ComboAdd(hub, 7646, SettingsHub_PaperPresets[static_cast<size_t>(i)].name);
        }
    }
    const SettingsHub_StagedProvider& provider = SettingsHub_Staged().provider;
    SettingsHub_FillProviderCombo(hub, 2188, provider.provider);
    SettingsHub_FillProviderCombo(hub, 5501, provider.provider);
    // These two mirrors get just the staged primary (2110) and secondary (2185) model as an entry,
    // and stay empty when no model is staged.
    for (const int32_t id : {2110, 2185}) {
        const std::string& model = id == 2110 ? provider.primaryModel : provider.secondaryModel;
        if (!plain::Trim(model).empty()) {
            SettingsHub_ComboAdd(hub, id, model);
        }
    }
    KT_IqDlg_LoadPresetList(hub);
    KT_IqDlg_FillPresetCombo(hub, SettingsHub_Staged().iq.presetKey);
}

// --- pages and sub-pages
struct SubPage {
    // The text of the tab button; empty for the one page that has no tabs.
    const char* tab;
    const char* subtitle;
    // Feeds the scroll range, so it must reach at least the bottom of the lowest control. On
    // Prompt + Guard that is the button at 300 with height 32, which ends at 332, within the 340
    // given here. Raise it when a control is added further down.
    int32_t contentHeight;
};

// The position in this list is the sub-page index used by INT_Places and INT_Labels as well.
// Inserting or reordering an entry means changing all three places.
const std::vector<SubPage> kIQToolsSubPages = {
    {"Pipeline", "Compose the reasoning pipeline. Presets only change staged values.", 370},
    {"Quality", "Tune quality passes with explicit units and bounded numeric inputs.", 260},
    {"Prompt + Guard", "Prompt shaping and guard behavior. Stored values remain intact when a stage is disabled.", 340},
    {"Tools", "Available IQTools stages. Select Pipeline to order them; no execution starts here.", 170},
};
const std::vector<SubPage> kProviderSubPages = {
    {"", "Choose a provider and models for the current target. Refresh is asynchronous and staged.", 390},
};
// Seven entries use up all seven tab buttons; another sub-page here would need another tab control
// first.
const std::vector<SubPage> kSchedulerSubPages = {
    {"Timer Definition", "Define a timer without starting it. Saving remains an explicit action.", 310},
    {"Schedule", "Schedule preview uses local time unless the existing timer specifies UTC.", 180},
    {"Execution", "Execution choices are staged and shared with IQTools. Navigation never runs a task.", 370},
    {"Models", "Provider and model choices for scheduled execution. Apply remains explicit.", 420},
    {"Results", "Results, follow-up, transcription, and trace remain explicit operational actions.", 390},
    {"Saved Timers", "Saved timers are never changed by navigation or preset selection.", 370},
    {"Trading Automation", "Trading automation schedule settings are staged; Run Now remains an explicit command.",
     190},
};
const std::vector<SubPage> kTradingSubPages = {
    {"Overview", "Paper-first overview for the current venue and model context.", 240},
    {"Strategy + Risk", "Strategy and money-management values are staged until Apply.", 380},
    {"Guardrails", "Risk guardrails with units. Reset Today is intentionally outside the staged editor.", 400},
    {"Paper Wallet", "Paper wallet and simulation parameters. Reset and broker balance are explicit operations.", 450},
};

// The returned reference points to a constant table, so callers may keep it.
const std::vector<SubPage>& INT_SubPages(int32_t page) {
    switch (page) {
        case kHubPageProvider:
            return kProviderSubPages;
        case kHubPageScheduler:
            return kSchedulerSubPages;
        case kHubPageTrading:
            return kTradingSubPages;
        default:
            return kIQToolsSubPages;
    }
}

// --- placement of a sub-page's controls in the content (x and y from the content origin; a width of 0 or less
// reaches the content's right edge less its magnitude). `shown` marks the controls the sub-page always shows;
// the others are shown by a rule of their own (the selected stage, the schedule type, the target kind).
struct Place {
    int32_t id;
    // Negative values count back from the content width; SettingsHub_Layout resolves them.
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
    // False affects visibility only. SettingsHub_Layout places these controls too, so they are
    // already in position when their rule shows them.
    bool shown = true;
};

constexpr int32_t kLabelX = 18;
constexpr int32_t kLabelW = 160;
// Labels end at 18 + 160 = 178, which leaves two pixels before the field.
constexpr int32_t kFieldX = 180;
constexpr int32_t kModelX = 190;
constexpr int32_t kRowH = 28;
constexpr int32_t kLabelH = 34;
constexpr int32_t kButtonH = 32;
constexpr int32_t kComboDrop = 240;  // a combo's height sets its dropped list

// The one list that depends on the window width. SettingsHub_ShowSubPage asks for it with width 0
// and gets the narrow form, which is fine because both forms hold the same ids with the same shown
// flags and differ only in coordinates.
std::vector<Place> INT_PipelinePlaces(int32_t w) {
    // The same limit stands in SettingsHub_ContentHeight and has to change with it. At width 900
    // the content is 864 wide and the first preset starts at 864 - 278 = 586, clear of the Move
    // Down button, which ends at 180 + 274 + 100 = 554.
    const bool wide = w > 899;
    const int32_t down = wide ? 0 : 40;  // the presets take a row of their own on a narrow window
    std::vector<Place> places = {
        {7708, kLabelX, 0, kLabelW, kLabelH},
        {5421, kFieldX, 0, 0, kRowH},
        {5434, kFieldX, 40, 80, kButtonH},
        {5435, kFieldX + 88, 40, 80, kButtonH},
        {7644, kFieldX + 176, 40, 90, kButtonH},
        {7645, kFieldX + 274, 40, 100, kButtonH},
        {5422, kFieldX, 80 + down, 150, kRowH},
        {5423, kFieldX + 160, 80 + down, 150, kRowH},
        {7655, kLabelX, 118 + down, 210, 150},
        {7700, 244, 118 + down, 0, kLabelH},
        {7701, 244, 152 + down, 0, kLabelH},
        {7709, 244, 190 + down, 150, kLabelH, false},
        {7710, 244, 228 + down, 150, kLabelH, false},
    };
    if (wide) {
        // c - 278, c - 200, c - 106 from the content origin; the origin's own x is added when placed
        places.push_back({5440, -278, 40, 72, kButtonH});
        // At content width 864 this button runs from 664 to 752 and the next one from 758 to 846,
        // so the gap is six pixels.
        places.push_back({5441, -200, 40, 88, kButtonH});
        places.push_back({5442, -106, 40, 88, kButtonH});
    } else {
        places.push_back({5440, kFieldX, 78, 72, kButtonH});
        places.push_back({5441, kFieldX + 80, 78, 88, kButtonH});
        places.push_back({5442, kFieldX + 176, 78, 88, kButtonH});
    }
    // every stage's parameter controls share one row; the selected stage shows its own
    const int32_t row = 190 + down;
    // All these fields lie on the same spot, so they start hidden and only the one of the selected
    // stage may be visible; marking one as shown would cover the others.
    for (const int32_t id : {5424, 5425, 5427, 5428, 2165, 2166, 2167}) {
        places.push_back({id, 404, row, 72, kRowH, false});
    }
    // The second column: 404 plus the field width of 72 plus a gap of 10 gives 486.
    for (const int32_t id : {2163, 2169, 2170, 2171}) {
        places.push_back({id, 486, row, 140, kComboDrop, false});
    }
    // At 300 wide it covers both columns, so it cannot be visible together with the fields above.
    places.push_back({5457, 404, row, 300, kComboDrop, false});
    // One line below the shared row, level with label 7710, which also sits 38 under label 7709.
    places.push_back({2168, 404, row + 38, 72, kRowH, false});
    return places;
}

// The labels are shared and take other texts here than at creation: 7711 is created as
// "MultiVote:" but INT_Labels makes it "Self quality" on this sub-page. Pair a field with its
// label by the row, not by the caption in the control table.
const std::vector<Place> kQualityPlaces = {
    {7709, kLabelX, 0, kLabelW, kLabelH},
    {5424, kFieldX, 0, 72, kRowH},
    {7710, kLabelX, 32, kLabelW, kLabelH},
    {5425, kFieldX, 32, 72, kRowH},
    {7711, kLabelX, 64, kLabelW, kLabelH},
    {2168, kFieldX, 64, 72, kRowH},
    {7712, kLabelX, 96, kLabelW, kLabelH},
    {5427, kFieldX, 96, 72, kRowH},
    {2163, 262, 96, 140, kComboDrop},
    {7713, kLabelX, 128, kLabelW, kLabelH},
    {5428, kFieldX, 128, 72, kRowH},
    {2169, 262, 128, 140, kComboDrop},
    {7714, kLabelX, 160, kLabelW, kLabelH},
    {2165, kFieldX, 160, 72, kRowH},
    {7715, kLabelX, 192, kLabelW, kLabelH},
    {2166, kFieldX, 192, 72, kRowH},
    {2170, 262, 192, 130, kComboDrop},
    {2167, 400, 192, 72, kRowH},
    {2171, 480, 192, 130, kComboDrop},
    {5459, 430, 0, 164, kComboDrop},
    {5465, 430, 32, 72, kRowH},
};

// Trace button 2329 has a place here but stays hidden unless INT_ShowRuleControls finds a
// scheduler timer window as the target.
const std::vector<Place> kPromptGuardPlaces = {
    {7713, kLabelX, 0, kLabelW, kLabelH},
    {5459, kFieldX, 0, 164, kComboDrop},
    {7714, kLabelX, 36, kLabelW, kLabelH},
    {5465, kFieldX, 36, 72, kRowH},
    {5466, kFieldX, 72, 164, kRowH},
    {7715, kLabelX, 108, kLabelW, kLabelH},
    {5457, kFieldX, 108, 300, kComboDrop},
    {5458, kLabelX, 144, 0, 150},
    {2329, kLabelX, 300, 110, kButtonH, false},
};

// INT_Labels sets only 7700 on this sub-page. Label 7701 keeps whatever was last written to it
// until another routine gives it the purpose of the chosen tool.
const std::vector<Place> kToolsPlaces = {
    {7700, kLabelX, 0, 0, kLabelH},
    {7656, kLabelX, 40, 260, kComboDrop},
    {7701, kLabelX, 80, 0, kLabelH},
};

// INT_Labels has no entry for this page. Labels 7641 to 7643 keep their creation captions because
// no other sub-page rewrites them, and 7716 to 7718 are only ever set to the same texts.
const std::vector<Place> kProviderPlaces = {
    {7716, kLabelX, 0, kLabelW, kLabelH},   {5501, kModelX, 0, 220, kComboDrop},
    {5502, 420, 0, 140, kButtonH},          {7717, kLabelX, 40, kLabelW, kLabelH},
    {5503, kModelX, 40, 0, kComboDrop},     {5507, kModelX, 80, 200, kRowH},
    {7718, kLabelX, 120, kLabelW, kLabelH}, {5504, kModelX, 120, 0, kComboDrop},
    {7641, kLabelX, 160, kLabelW, kLabelH}, {7636, kModelX, 160, 220, kComboDrop},
    {7642, kLabelX, 200, kLabelW, kLabelH}, {7637, kModelX, 200, 0, kComboDrop},
    {7643, kLabelX, 240, kLabelW, kLabelH}, {7638, kModelX, 240, 260, kComboDrop},
    {7723, kLabelX, 284, 0, kLabelH},
};

// The name and the prompt use width 0 and therefore grow with the window, while the check boxes
// and buttons keep fixed widths and offsets.
const std::vector<Place> kTimerDefinitionPlaces = {
    {7719, kLabelX, 0, kLabelW, kLabelH},      {2101, kFieldX, 0, 0, kRowH},
    {7720, kLabelX, 40, kLabelW, kLabelH},     {2102, kFieldX, 40, 0, 150},
    {7652, kFieldX, 200, 120, kRowH},          {7653, kFieldX + 130, 200, 120, kRowH},
    {2111, kFieldX, 246, 110, kButtonH},       {2116, kFieldX + 118, 246, 100, kButtonH},
    {2190, kFieldX + 226, 246, 100, kButtonH},
};

// The run-at, interval, time, weekday and hour fields share a row; the schedule type shows its own.
const std::vector<Place> kSchedulePlaces = {
    {7721, kLabelX, 0, kLabelW, kLabelH},
    {2103, kFieldX, 0, 164, kComboDrop},
    {2104, kFieldX, 40, 200, kRowH, false},
    {2105, kFieldX, 40, 80, kRowH, false},
    {2106, kFieldX, 40, 80, kRowH, false},
    {2107, kFieldX + 90, 40, 200, kRowH, false},
    {2108, kFieldX + 90, 40, 60, kRowH, false},
    {2109, kFieldX + 160, 40, 60, kRowH, false},
    {7722, kLabelX, 84, 0, kLabelH},
};

// The pipeline box, stage list and parameter fields are the very windows of the IQTools page, so a
// value typed there shows here too. The fields step by 80: a width of 72 and a gap of 8.
const std::vector<Place> kExecutionPlaces = {
    {7708, kLabelX, 0, kLabelW, kLabelH},   {5421, kFieldX, 0, 0, kRowH},
    {7655, kLabelX, 40, 150, 120},          {5424, kFieldX, 40, 72, kRowH},
    {5425, kFieldX + 80, 40, 72, kRowH},    {5427, kFieldX + 160, 40, 72, kRowH},
    {5428, kFieldX + 240, 40, 72, kRowH},   {5459, kFieldX, 80, 164, kComboDrop},
    {5465, kFieldX + 172, 80, 72, kRowH},   {5466, kFieldX + 252, 80, 150, kRowH},
    {2172, kFieldX, 120, 150, kComboDrop},  {2130, kFieldX + 160, 120, 100, kRowH},
    {2178, kFieldX + 268, 120, 110, kRowH}, {2115, kLabelX, 176, 0, kLabelH},
    {7654, kLabelX, 220, 180, kButtonH},
};

// Copies the provider list and adds the button that leads to the full page, so a change to the
// provider placement shows up here as well. The button's 330 lies below the last label, which ends
// at 284 + 34 = 318; moving that label down means moving the button.
std::vector<Place> INT_ModelsPlaces() {
    std::vector<Place> places = kProviderPlaces;
    places.push_back({7634, kLabelX, 330, 150, kButtonH});
    return places;
}

// Here 2329 is shown for every target, in contrast to its place on Prompt + Guard.
const std::vector<Place> kResultsPlaces = {
    {7700, kLabelX, 0, 0, kLabelH},
    {2173, kLabelX, 40, 0, 200},
    {2174, kLabelX, 250, 0, kRowH},
    {2175, kLabelX, 290, 120, kButtonH},
    {2176, kLabelX + 128, 290, 110, kButtonH},
    {2215, kLabelX + 246, 290, 100, kButtonH},
    {2177, kLabelX + 354, 290, 120, kButtonH},
    {2205, kLabelX + 482, 290, 100, kButtonH},
    {2329, kLabelX + 590, 290, 100, kButtonH},
};

// The list ends at 40 + 250 = 290, ten pixels above the row of buttons.
const std::vector<Place> kSavedTimersPlaces = {
    {7700, kLabelX, 0, 0, kLabelH},
    {2180, kLabelX, 40, 0, 250},
    {2181, kLabelX, 300, 90, kButtonH},
    {2182, kLabelX + 98, 300, 90, kButtonH},
    {2183, kLabelX + 196, 300, 90, kButtonH},
    {2184, kLabelX + 294, 300, 90, kButtonH},
    {2204, kLabelX + 392, 300, 100, kButtonH},
};

// All three labels are without a fixed text in INT_Labels; they carry live values that have to be
// written after the sub-page is shown.
const std::vector<Place> kTradingAutomationPlaces = {
    {7700, kLabelX, 0, 0, kLabelH},
    {7701, kLabelX, 36, 0, kLabelH},
    {7702, kLabelX, 72, 0, kLabelH},
    {7639, kLabelX, 116, 110, kButtonH},
};

// As on Trading Automation, the four label texts do not come from INT_Labels. The buttons follow
// each other with a gap of eight pixels: the first ends at 18 + 150 = 168, the second starts at
// 176.
const std::vector<Place> kOverviewPlaces = {
    {7700, kLabelX, 0, 0, kLabelH},
    {7701, kLabelX, 36, 0, kLabelH},
    {7702, kLabelX, 72, 0, kLabelH},
    {7703, kLabelX, 108, 0, kLabelH},
    {7634, kLabelX, 156, 150, kButtonH},
    {7657, kLabelX + 158, 156, 140, kButtonH},
    {7658, kLabelX + 306, 156, 120, kButtonH},
    {7659, kLabelX + 434, 156, 120, kButtonH},
};

// One label serves three fields: 5903, 5904 and 5905 stand in the order its text names, risk,
// drawdown and leverage. The label ends at 18 + 205 = 223 and the first field starts at 230.
const std::vector<Place> kStrategyPlaces = {
    {7700, kLabelX, 0, kLabelW, kLabelH},
    {5901, kFieldX, 0, 260, kComboDrop},
    {7635, kFieldX + 270, 0, 120, kButtonH},
    {7701, kLabelX, 40, kLabelW, kLabelH},
    {5902, kFieldX, 40, 260, kComboDrop},
    {7702, kLabelX, 80, 205, kLabelH},
    {5903, kFieldX + 50, 80, 70, kRowH},
    {5904, kFieldX + 130, 80, 70, kRowH},
    {5905, kFieldX + 210, 80, 70, kRowH},
    {7703, kLabelX, 120, 0, kLabelH},
    {5906, kLabelX, 156, 0, 180},
};

// Rows are 38 apart, each with a label on the left and its field at 230. Label 7706 at the bottom
// spans the width and has no fixed text.
const std::vector<Place> kGuardrailsPlaces = {
    {7700, kLabelX, 0, 205, kLabelH},    {5701, 230, 0, 100, kRowH},         {7701, kLabelX, 38, 205, kLabelH},
    {5702, 230, 38, 100, kRowH},         {7702, kLabelX, 76, 205, kLabelH},  {5703, 230, 76, 100, kRowH},
    {7703, kLabelX, 114, 205, kLabelH},  {5704, 230, 114, 100, kRowH},       {7704, kLabelX, 152, 205, kLabelH},
    {5705, 230, 152, 100, kRowH},        {7705, kLabelX, 190, 205, kLabelH}, {5706, 230, 190, 150, kRowH},
    {7640, kLabelX, 236, 120, kButtonH}, {7706, kLabelX, 280, 0, kLabelH},
};

// Label 7704 has no fixed text here although Guardrails gives it one, so it must be rewritten when
// this sub-page is shown.
const std::vector<Place> kPaperPlaces = {
    {7700, kLabelX, 0, 205, kLabelH},   {5801, 230, 0, 120, kRowH},        {7701, kLabelX, 38, 205, kLabelH},
    {5802, 230, 38, 120, kRowH},        {7702, kLabelX, 76, 205, kLabelH}, {5803, 230, 76, 120, kRowH},
    {7703, kLabelX, 114, 205, kLabelH}, {5804, 230, 114, 120, kRowH},      {7646, kLabelX, 156, 220, kComboDrop},
    {7647, 246, 156, 110, kButtonH},    {7648, kLabelX, 198, 160, kRowH},  {7649, 186, 198, 150, kRowH},
    {7650, 344, 198, 150, kRowH},       {7651, 502, 198, 150, kRowH},      {5808, kLabelX, 240, 160, kButtonH},
    {7661, 186, 240, 160, kButtonH},    {5807, 354, 240, 120, kButtonH},   {7704, kLabelX, 284, 0, kLabelH},
};

// The sub-page indexes the arrays without a check, so callers clamp it first with
// SettingsHub_ClampSubPage. The page has to be one of the four page constants, as any other value
// is treated as Trading. The result is a copy the caller may use freely.
std::vector<Place> INT_Places(int32_t page, int32_t subPage, int32_t w) {
    switch (page) {
        case kHubPageIQTools: {
            // Slot 0 is null because the Pipeline list is built by a function; the test in the
            // next line keeps that slot from being dereferenced.
            const std::vector<Place>* pages[] = {nullptr, &kQualityPlaces, &kPromptGuardPlaces, &kToolsPlaces};
            return subPage == 0 ? INT_PipelinePlaces(w) : *pages[subPage];
        }
        case kHubPageProvider:
            return kProviderPlaces;
        case kHubPageScheduler: {
            // The order follows kSchedulerSubPages. Slot 3, Models, is null for the same reason as
            // Pipeline above.
            const std::vector<Place>* pages[] = {
                &kTimerDefinitionPlaces, &kSchedulePlaces,    &kExecutionPlaces,        nullptr,
                &kResultsPlaces,         &kSavedTimersPlaces, &kTradingAutomationPlaces};
            return subPage == 3 ? INT_ModelsPlaces() : *pages[subPage];
        }
        default: {
            const std::vector<Place>* pages[] = {&kOverviewPlaces, &kStrategyPlaces, &kGuardrailsPlaces, &kPaperPlaces};
            return *pages[subPage];
        }
    }
}

// --- fixed label texts of a sub-page
struct LabelText {
    int32_t id;
    const char* text;
};

// Needed because sub-pages share label windows: each one writes its own texts again when shown. A
// label not listed keeps its last text.
std::vector<LabelText> INT_Labels(int32_t page, int32_t subPage) {
    // Page and sub-page form one number: Scheduler is page 2 and Execution its sub-page 2, which
    // gives 22. This holds while no page has more than ten sub-pages.
    switch (page * 10 + subPage) {
        // Looks like the creation caption, but must be written again, since Execution changes the
        // same label to its own text.
        case 0:
            return {{7708, "Pipeline (comma-separated):"}};
        case 1:
            return {{7709, "CoT steps"},
                    {7710, "Self-Critique iterations"},
                    {7711, "Self quality"},
                    {7712, "MultiVote count / mode"},
                    {7713, "Validation attempts / type"},
                    {7714, "CrossResolve rounds"},
                    {7715, "Ensemble + Debate"}};
        // Restores 7713 to 7715, which Quality uses for validation, CrossResolve and Ensemble +
        // Debate.
        case 2:
            return {{7713, "IQ guard profile:"}, {7714, "Soft timeout (sec):"}, {7715, "BetterPrompt preset:"}};
        case 3:
            return {{7700, "Select a tool to see its staged purpose; tool execution never starts here."}};
        case 22:
            return {{7708, "Pipeline (edit on IQTools page):"}};
        case 23:
            return {{7716, "Provider:"}, {7717, "Primary model:"}, {7718, "Secondary model:"}};
        case 24:
            return {{7700,
                     "Result console is idle in the settings hub. Use Test Now from the scheduler surface to "
                     "execute."}};
        case 25:
            return {{7700, "Saved timer list is available through the existing TimerTools store."}};
        case 31:
            return {{7700, "Strategy preset"},
                    {7701, "Money-management preset"},
                    {7702, "Risk % | maximum drawdown % | leverage"}};
        case 32:
            return {{7700, "Daily loss limit (%)"},          {7701, "Daily loss limit ($)"},
                    {7702, "Consecutive losses (count)"},    {7703, "Trades per day (count)"},
                    {7704, "Cooldown after loss (minutes)"}, {7705, "Hard stop when a limit is hit"}};
        case 33:
            return {{7700, "Starting balance ($)"},
                    {7701, "Fee (basis points)"},
                    {7702, "Slippage (basis points)"},
                    {7703, "Minimum notional ($)"}};
        default:
            return {};
    }
}

// The Schedule sub-page shows the fields of the staged schedule type (compared in lower case).
std::vector<int32_t> INT_ScheduleFields(const std::string& scheduleType) {
    // An unknown or empty type matches nothing below, and the sub-page then shows just the type
    // list and the preview label.
    const std::string type = plain::Lower(plain::Trim(scheduleType));
    if (type == "once") {
        return {2104};
    }
    if (type == "interval") {
        return {2105};
    }
    if (type == "daily") {
        return {2106};
    }
    // Fields 2105 and 2106 occupy the same spot, so no type may return both. Weekly puts the
    // weekdays beside the time; hourly_window puts its two hour fields beside the interval.
    if (type == "weekly") {
        return {2106, 2107};
    }
    if (type == "hourly_window") {
        return {2105, 2108, 2109};
    }
    return {};
}

// Only shows controls, never hides them, so it depends on SettingsHub_ShowSubPage having hidden
// all page controls before. After a change of schedule type the whole sub-page has to be shown
// again to remove the old fields.
void INT_ShowRuleControls(HWND hub, int32_t page, int32_t subPage) {
    if (page == kHubPageScheduler && subPage == 1) {
        for (const int32_t id : INT_ScheduleFields(SettingsHub_Staged().scheduler.scheduleType)) {
            SettingsHub_ShowCtl(hub, id, 1);
        }
    }
    if (page == kHubPageIQTools && subPage == 2 && INT_KT_IsSchedulerTimerWindow(SettingsHub_CurrentTarget())) {
        SettingsHub_ShowCtl(hub, 2329, 1);
    }
}

// All tabs are hidden first, because pages have different numbers of sub-pages and the surplus
// tabs of the previous page would stay. Every list must fit into the available tabs, or the ids
// would run past the last one.
void INT_ShowTabs(HWND hub, int32_t page) {
    const std::vector<SubPage>& subPages = INT_SubPages(page);
    for (int32_t i = 0; i < kHubTabCount; ++i) {
        SettingsHub_ShowCtl(hub, kHubTabFirst + i, 0);
    }
    // This page has a single sub-page with an empty caption, so a tab would be a blank button.
    if (page == kHubPageProvider) {
        return;
    }
    for (size_t i = 0; i < subPages.size(); ++i) {
        const int32_t id = kHubTabFirst + static_cast<int32_t>(i);
        SettingsHub_SetText(hub, id, subPages[i].tab);
        SettingsHub_ShowCtl(hub, id, 1);
    }
}

void INT_ShowBadge(HWND hub, int32_t page) {
    // Nothing to hide on other pages: the badge has the Page role and was hidden with the rest.
    if (page != kHubPageTrading) {
        return;
    }
    // The text is fixed at this call, whereas the colour is decided anew each time the badge is
    // painted. A mode change while the page is open therefore needs this call again.
    SettingsHub_SetText(hub, kHubModeBadge,
                        SettingsHub_IsLiveMode() ? "LIVE MODE - explicit trading actions are active"
                                                 : "PAPER MODE - settings navigation cannot place orders");
    SettingsHub_ShowCtl(hub, kHubModeBadge, 1);
}

// --- layout
void INT_Move(HWND hub, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    const HWND control = GetDlgItem(hub, id);
    if (control != nullptr) {
        MoveWindow(control, x, y, w, h, TRUE);
    }
}

// The control's own rectangle cut to the band [top, bottom) of the client; an empty region when nothing of it is
// inside. The height is the control's shown height (a combo box's closed height, not its dropped list).
void INT_ClipToViewport(HWND control, int32_t viewportTop, int32_t viewportBottom) {
    RECT r{};
    GetWindowRect(control, &r);
    // Converts both corners from screen to the parent's client coordinates, in which the viewport
    // limits are given.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    const int32_t height = r.bottom - r.top;
    // Region coordinates start at the control's own top. With a band from 200 to 500, a control at
    // 180 with height 40 gets rows 20 to 40. One at 100 gets 100 to 100 and one at 520 gets 0 to
    // 0, both empty; the outer max keeps the end from falling before the start.
    const int32_t from = std::max(0, viewportTop - static_cast<int32_t>(r.top));
    const int32_t to = std::max(from, std::min(height, viewportBottom - static_cast<int32_t>(r.top)));
    // After a successful call the region belongs to the system, so it must not be deleted or
    // reused here.
    SetWindowRgn(control, CreateRectRgn(0, from, r.right - r.left, to), TRUE);
}

void INT_LayoutFrame(HWND hub, int32_t w, int32_t h, int32_t c) {
    INT_Move(hub, kHubTitle, 18, 8, w - 36, 28);
    // Stops short of the badge: at width 900 the subtitle ends at 584 and the badge begins at 652.
    INT_Move(hub, kHubSubtitle, 18, 42, w - 334, 34);
    INT_Move(hub, kHubModeBadge, w - 248, 44, 230, 26);
    // The 54 is made of three gaps of 8 and the side margins. At width 900 each button is 211
    // wide, they start at 18, 237, 456 and 675, and the last ends at 886. The minimum of 48 keeps
    // them usable in a very narrow window.
    const int32_t d = std::max(48, (w - 54) / 4);
    for (int32_t i = 0; i < kHubPageCount; ++i) {
        INT_Move(hub, kHubPageButtonFirst + i, 18 + i * (d + 8), 82, d, 32);
    }
    // Always divided by seven, however many tabs the page shows, so tabs do not change their size
    // between pages. At width 900 the step is 123 and each tab 115 wide.
    const int32_t e = std::max(38, (w - 36) / 7);
    for (int32_t i = 0; i < kHubTabCount; ++i) {
        INT_Move(hub, kHubTabFirst + i, 18 + i * e, 120, e - 8, 36);
    }
    // Sized to end just before Apply: at width 900 the status runs from 18 to 602 and Apply starts
    // at 610.
    INT_Move(hub, kHubStatus, 18, h - 46, c - 280, 34);
    INT_Move(hub, kHubApply, w - 290, h - 44, 88, 32);
    INT_Move(hub, kHubOk, w - 194, h - 44, 80, 32);
    INT_Move(hub, kHubCancel, w - 106, h - 44, 90, 32);
    // A null region removes any clipping, so these controls paint in full. They lie outside the
    // scrolled band and are in no placement list, hence never pass through INT_ClipToViewport.
    for (const int32_t id : {kHubTitle, kHubSubtitle, kHubModeBadge, kHubStatus, kHubApply, kHubOk, kHubCancel}) {
        const HWND control = GetDlgItem(hub, id);
        if (control != nullptr) {
            SetWindowRgn(control, nullptr, TRUE);
        }
    }
}

}  // namespace

// Creates everything at position 0,0 with a token size; real positions come with the first
// SettingsHub_Layout, and page controls stay hidden until SettingsHub_ShowSubPage.
void SettingsHub_CreateControls(HWND hub) {
    for (const ControlRow& row : kControls) {
        // Tabs belong to the frame but start hidden, because INT_ShowTabs decides how many the
        // page needs.
        const bool visible = row.role == Role::Frame && !(row.id >= kHubTabFirst && row.id < kHubTabFirst + 7);
        const DWORD style = WS_CHILD | (visible ? WS_VISIBLE : 0) | INT_StyleOf(row.kind, row.role, row.id);
        const int32_t size = row.role == Role::Mirror ? 1 : 10;
        // Combo boxes get the height of their dropped list from the start, hidden mirrors
        // included.
        const int32_t height = row.kind == Kind::Combo || row.kind == Kind::DropDown ? kComboDrop : size;
        SettingsHub_CreateControl(hub, INT_ClassOf(row.kind), row.caption, style, 0, 0, size, height, row.id);
    }
    // Has to follow the loop, since the fills look the controls up by their ids.
    INT_FillLists(hub);
}

std::string SettingsHub_PageCaption(int32_t page) {
    static const char* const kCaptions[] = {"IQTools", "Provider + Model", "Scheduler", "Trading"};
    // A page number out of range yields the first caption, so the array is never read outside its
    // bounds.
    return page >= 0 && page < kHubPageCount ? kCaptions[page] : kCaptions[0];
}

int32_t SettingsHub_SubPageCount(int32_t page) {
    return static_cast<int32_t>(INT_SubPages(page).size());
}

int32_t SettingsHub_ClampSubPage(int32_t page, int32_t subPage) {
    // For Trading, -1 becomes 0 and 9 becomes 3. The upper limit cannot drop below 0, as every
    // page has at least one entry; std::clamp requires that.
    return std::clamp(subPage, 0, SettingsHub_SubPageCount(page) - 1);
}

int32_t SettingsHub_ContentHeight(int32_t page, int32_t subPage, int32_t clientWidth) {
    const int32_t sub = SettingsHub_ClampSubPage(page, subPage);
    // The wide form saves the extra row of presets, 40 pixels, so 370 becomes 330. Width limit and
    // height must stay in step with INT_PipelinePlaces.
    if (page == kHubPageIQTools && sub == 0 && clientWidth > 899) {
        return 330;
    }
    return INT_SubPages(page)[static_cast<size_t>(sub)].contentHeight;
}

// Changes visibility and texts but moves nothing. Since shared controls may still stand where
// another sub-page put them, SettingsHub_Layout has to follow with the same page and sub-page.
void SettingsHub_ShowSubPage(HWND hub, int32_t page, int32_t subPage, const bool (&modified)[kHubPageCount]) {
    const int32_t sub = SettingsHub_ClampSubPage(page, subPage);
    // Hiding comes before any showing: a control used by both the old and the new sub-page must
    // end up visible, and one left over from the old must not remain.
    for (const ControlRow& row : kControls) {
        if (INT_IsPageControl(row)) {
            SettingsHub_ShowCtl(hub, row.id, 0);
        }
    }
    INT_ShowTabs(hub, page);
    for (int32_t i = 0; i < kHubPageCount; ++i) {
        // The star marks pages whose flag in modified is set; rewriting the caption in full also
        // removes an earlier star.
        SettingsHub_SetText(hub, kHubPageButtonFirst + i, SettingsHub_PageCaption(i) + (modified[i] ? " *" : ""));
    }
    // The width is irrelevant here, as only ids and shown flags are read.
    for (const Place& place : INT_Places(page, sub, 0)) {
        if (place.shown) {
            SettingsHub_ShowCtl(hub, place.id, 1);
        }
    }
    INT_ShowRuleControls(hub, page, sub);
    for (const LabelText& label : INT_Labels(page, sub)) {
        SettingsHub_SetText(hub, label.id, label.text);
    }
    SettingsHub_SetText(hub, kHubTitle, SettingsHub_PageCaption(page));
    SettingsHub_SetText(hub, kHubSubtitle, INT_SubPages(page)[static_cast<size_t>(sub)].subtitle);
    INT_ShowBadge(hub, page);
}

// Returns the largest scroll offset and corrects scrollOffset in place, so the caller should keep
// the value it gets back. Safe to repeat after every resize or scroll step, as all positions are
// computed from scratch.
int32_t SettingsHub_Layout(HWND hub, int32_t w, int32_t h, int32_t page, int32_t subPage, int32_t& scrollOffset) {
    // A size that is zero or negative means the caller does not know it; the window is then asked
    // for its client area.
    if (w <= 0 || h <= 0) {
        RECT client{};
        GetClientRect(hub, &client);
        w = client.right;
        h = client.bottom;
    }
    // Below a width of 336 the content stays at 300 and is cut off instead of shrinking further.
    // At 336 both forms give 300, so there is no jump.
    const int32_t c = w < 336 ? 300 : w - 36;
    const int32_t sub = SettingsHub_ClampSubPage(page, subPage);
    INT_LayoutFrame(hub, w, h, c);

    // Content scrolls once it is taller than the window height less 216. Paper Wallet with 450 in
    // a window of 600 gives 450 - 600 + 216 = 66; Guardrails with 400 gives 16, and anything below
    // 385 gives 0.
    const int32_t maximum = std::max(0, SettingsHub_ContentHeight(page, sub, w) - h + 216);
    // A taller window or a shorter sub-page lowers the maximum, and an old offset beyond it would
    // leave the content scrolled too far.
    scrollOffset = std::clamp(scrollOffset, 0, maximum);
    const int32_t originY = kHubViewportTop - scrollOffset;
    const int32_t viewportBottom = h - kHubFooterHeight;
    for (const Place& place : INT_Places(page, sub, w)) {
        // A negative x counts from the content's width (the wide row of pipeline presets).
        const int32_t x = place.x < 0 ? c + place.x : place.x;
        // With content width 864, a field at 180 and width 0 becomes 18 + 864 - 180 = 702 wide and
        // ends at 882. The minimum of 20 keeps the width positive when the window is too narrow.
        const int32_t width = place.w > 0 ? place.w : std::max(20, 18 + c - x + place.w);
        INT_Move(hub, place.id, x, originY + place.y, width, place.h);
        const HWND control = GetDlgItem(hub, place.id);
        if (control != nullptr) {
            // Must come after the move, since the clip is computed from the control's current
            // rectangle. It is redone for every layout because the visible part changes with the
            // offset.
            INT_ClipToViewport(control, kHubViewportTop, viewportBottom);
        }
    }

    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
    info.nMin = 0;
    info.nMax = maximum;
    // With a page of 1 the highest position the bar can reach is nMax itself, so its range matches
    // the clamped offset. With a maximum of 0 Windows has nothing to scroll and hides the bar.
    info.nPage = 1;
    info.nPos = scrollOffset;
    SetScrollInfo(hub, SB_VERT, &info, TRUE);
    return maximum;
}

void SettingsHub_CreateBadgeBrushes() {
    // A brush that exists is kept, so a repeated call does not leak a handle.
    if (g_paperBrush == nullptr) {
        g_paperBrush = CreateSolidBrush(kPaperBadge);
    }
    if (g_liveBrush == nullptr) {
        g_liveBrush = CreateSolidBrush(kLiveBadge);
    }
}

void SettingsHub_DeleteBadgeBrushes() {
    // Each pointer is cleared after deletion, so a second call does nothing and a later creation
    // starts afresh.
    for (HBRUSH* brush : {&g_paperBrush, &g_liveBrush}) {
        if (*brush != nullptr) {
            DeleteObject(*brush);
            *brush = nullptr;
        }
    }
}

bool SettingsHub_IsLiveMode() {
    // Reads the console's settings, not the staged values, so the badge shows the mode in force.
    // Anything that does not normalise to LIVE counts as paper.
    return plain::Upper(INT_KT_NormalizeExecutionMode(KT_Settings().execution_mode)) == "LIVE";
}

// True means result holds the brush Windows should fill the background with; false leaves result
// untouched and the message to the default handling. The brush stays owned here or by the system,
// so the receiver must not delete it.
bool SettingsHub_ControlColours(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const auto dc = reinterpret_cast<HDC>(wParam);
    const auto control = reinterpret_cast<HWND>(lParam);
    switch (message) {
        case WM_CTLCOLORSTATIC:
            if (GetDlgCtrlID(control) == kHubModeBadge) {
                const bool live = SettingsHub_IsLiveMode();
                // The text background gets the same colour as the brush, so the letters and the
                // area around them form one surface.
                SetBkMode(dc, OPAQUE);
                SetBkColor(dc, live ? kLiveBadge : kPaperBadge);
                SetTextColor(dc, kWhite);
                const HBRUSH badge = live ? g_liveBrush : g_paperBrush;
                result = reinterpret_cast<LRESULT>(badge != nullptr ? badge : GetStockObject(BLACK_BRUSH));
                return true;
            }
            // Every other static text is drawn like a button: light text over the hub's
            // background.
            [[fallthrough]];
        case WM_CTLCOLORBTN:
            // Transparent text lets the background brush show through between the letters.
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, kText);
            result = reinterpret_cast<LRESULT>(KT_BrushBackground != nullptr ? KT_BrushBackground
                                                                             : GetStockObject(DKGRAY_BRUSH));
            return true;
        case WM_CTLCOLOREDIT:
        // The dropped lists of combo boxes send this message too and so get the list brush.
        case WM_CTLCOLORLISTBOX: {
            SetBkMode(dc, OPAQUE);
            SetBkColor(dc, kBlack);
            SetTextColor(dc, kText);
            const HBRUSH theme = message == WM_CTLCOLOREDIT ? KT_BrushEdit : KT_BrushList;
            result = reinterpret_cast<LRESULT>(theme != nullptr ? theme : GetStockObject(BLACK_BRUSH));
            return true;
        }
        default:
            return false;
    }
}

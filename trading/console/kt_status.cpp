// The schedule text, the stage summary and the status report, built from the console's form state, its settings
// and the readiness line and badges that the readiness check writes.
#include "trading/console/kt_status.h"

#include "core/plain_text.h"
#include "trading/console/kt_baseline.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_guard.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/console/kt_result_console.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Turns the form state, the settings and the texts of some controls into lines for people to read.
// INT_KT_StageSummaryLines reads the form, rolls today's statistics and builds the three stage
// lines. INT_KT_ShowStageSummary puts them in the summary box, and INT_KT_BuildStatusReport sets
// them among its sections. The report reads the form once more for its other fields and takes the
// chips, profile and readiness as their controls show them at that moment.
constexpr int32_t kScheduleSummaryChars = 180;
constexpr int32_t kBetterPromptBoxId = 5215;
constexpr int32_t kMultiVoteBoxId = 5216;
constexpr int32_t kProfileComboId = 5230;
constexpr int32_t kReadinessLineId = 5234;
constexpr int32_t kSummaryBoxId = 5242;
constexpr int32_t kModeChipId = 5244;
constexpr int32_t kGuardChipId = 5245;
constexpr int32_t kNextChipId = 5246;
const char* const kCrLf = "\r\n";

std::string T(const std::string& text) {
    return plain::Trim(text);
}

// Tests the trimmed text, so a field of blanks only also gives the placeholder.
std::string OrPlaceholder(const std::string& text, const char* placeholder) {
    const std::string t = T(text);
    return t.empty() ? placeholder : t;
}

// A form without a pair falls back to the console's current pair, so the paper wallet summary is
// asked for that pair rather than a blank one.
std::string FormPair(const KT_FormState& f) {
    const std::string pair = T(f.pair);
    return pair.empty() ? INT_KT_CurrentPair() : pair;
}

// One test of "live" for every part of the texts: the box ticked and the execution mode live, as the run decides.
bool LiveExecution(const KT_FormState& f) {
    // Both conditions are needed: a ticked box with execution mode "paper" counts as paper, and so
    // does mode "live" with the box clear. Trimming and lowering make " LIVE " equal to "live".
    return f.live != 0 && plain::Lower(T(f.execution_mode)) == "live";
}

std::string Stage3(const KT_FormState& f) {
    // The schedule part comes from the settings and the rest from f, so a change made to f alone
    // does not show in the schedule text.
    std::string line = "Stage 3 Strategy: " + T(f.strategy_preset) + " | Winner: " + T(f.winner_profile_name) +
                       " | Schedule+IQ: " + INT_KT_ScheduleSummary() + " | IQ " + T(f.iq_exec_mode) +
                       " | chain=" + OrPlaceholder(f.iq_chain, "<none>") + " | pair-mode=" + T(f.pair_mode);
    // The override and the whitelist are left out, label included, when blank. The override is put
    // in upper case for display only; the form keeps its own spelling.
    const std::string override = T(f.pair_override);
    line += override.empty() ? "" : " | override=" + plain::Upper(override);
    const std::string whitelist = T(f.pair_whitelist);
    line += whitelist.empty() ? "" : " | wl=" + whitelist;
    return line;
}

std::string Stage2(const KT_FormState& f) {
    return "Stage 2 Provider+Model: " + T(f.provider_display) + " | A=" + T(f.model_a) + " | B=" + T(f.model_b);
}

std::string Stage4(HWND console, const KT_FormState& f) {
    // The better and multivote states are read from the check boxes themselves, the other switches
    // from f, so this line needs the console window as well as the form.
    std::string line = std::string("Stage 4 Execution Surface: ") + (LiveExecution(f) ? "LIVE on " : "PAPER on ") +
                       T(f.venue_display) + " | " + INT_KT_VenueCapabilityText(f) +
                       " | quick tools=" + INT_KT_OnOff(f.use_iqtools) +
                       ", better=" + INT_KT_OnOff(KT_GetCheck(console, kBetterPromptBoxId) ? 1 : 0) +
                       ", multivote=" + INT_KT_OnOff(KT_GetCheck(console, kMultiVoteBoxId) ? 1 : 0) +
                       ", ai-wake=" + INT_KT_OnOff(f.allow_model_reschedule);
    // Wallet and funding describe simulated money, so they appear only when the same test that
    // chose "PAPER on" above says the run is not live.
    if (!LiveExecution(f)) {
        line += " | " + INT_KT_PaperWalletSummary(FormPair(f)) + " | " + INT_KT_PaperFundingSummary();
    }
    line += " | promotion_state=" + T(f.promotion_state) +
            " | promotion_readiness=" + OrPlaceholder(f.promotion_readiness, "<unavailable>");
    return line + " | " + INT_KT_GuardSummary();
}

std::string BaselineLines() {
    KT_MicroBaseline b;
    INT_KT_ReadMicroBaseline(b);
    // A blank status or preset shows its placeholder, while the figures are printed just as the
    // record holds them.
    std::string text = "  readiness=" + OrPlaceholder(b.status, "<unavailable>") +
                       " | winner mm=" + OrPlaceholder(b.winning_preset, "n/a") + " | strategy pnl=$" +
                       TIQ_Fixed(b.realized_pnl, 2) + " | expectancy=$" + TIQ_Fixed(b.expectancy, 2) +
                       " | turnover=" + TIQ_Fixed(b.turnover, 2) +
                       " | median_hold_h=" + TIQ_Fixed(b.median_hold_hours, 1) + " | random_avg_pnl=$" +
                       TIQ_Fixed(b.random_avg_pnl, 2) + " | buy_hold_pnl=$" + TIQ_Fixed(b.buy_hold_pnl, 2) +
                       " | delta_vs_random=$" + TIQ_Fixed(b.strategy_vs_random, 2);
    const std::string path = T(b.path);
    // The line break goes in front of the report path, so the body never ends with one of its own;
    // Section adds the closing breaks.
    return path.empty() ? text : text + kCrLf + "  report=" + path;
}

// A titled section: the title, its body and the empty line that follows every section.
std::string Section(const char* title, const std::string& body) {
    // Section("Models", "  x") gives "Models", then "  x", then an empty line, each ended by CR
    // LF. Callers bring their own two-space indent.
    return std::string(title) + kCrLf + body + kCrLf + kCrLf;
}

}  // namespace

std::string INT_KT_OnOff(int32_t flag) {
    return flag != 0 ? "on" : "off";
}

// The schedule in one line ("every 10m | mon,tue,wed,thu,fri | hrs 8-22"), cut to 180 characters.
std::string INT_KT_ScheduleSummary() {
    // Runs before the settings are read below, so the text is built from filled-in defaults.
    INT_KT_EnsureStateDefaults();
    const KT_ConsoleSettings& s = KT_Settings();
    const std::string mode = plain::Lower(T(s.schedule_mode));
    std::string text;
    if (mode == "once") {
        text = "once @" + T(s.run_at);
    } else if (mode == "daily") {
        text = "daily " + s.daily_time;
    } else if (mode == "interval") {
        text = "every " + s.interval_text + "m";
    } else {
        // A mode other than the three above is shown as its own word in lower case, without a
        // time.
        text = mode;
    }
    if (!T(s.weekdays).empty()) {
        text += " | " + s.weekdays;
    }
    // The hours appear only as a pair: a start of 8 with a blank end adds nothing, while 8 and 22
    // add " | hrs 8-22".
    if (!T(s.hour_start).empty() && !T(s.hour_end).empty()) {
        text += " | hrs " + s.hour_start + "-" + s.hour_end;
    }
    if (s.run_now_after_save != 0) {
        text += " | run-now";
    }
    // The cut comes after all parts are joined, so a long weekday text costs the parts at the end
    // first, such as the run-now mark.
    return INT_KT_Ellipsize(text, kScheduleSummaryChars);
}

void INT_KT_StageSummaryLines(HWND console, std::string& stage3, std::string& stage2, std::string& stage4) {
    // Cleared before the read, so a failed read leaves the caller with empty lines and not with
    // those of an earlier call.
    stage3.clear();
    stage2.clear();
    stage4.clear();
    KT_FormState f;
    if (!INT_KT_ReadFormState(console, f)) {
        return;
    }
    // Comes before Stage4, whose line ends with the guard summary, so that summary is built after
    // any change of day has been handled.
    INT_KT_RollTodayStats(console);
    stage3 = Stage3(f);
    stage2 = Stage2(f);
    stage4 = Stage4(console, f);
}

// Stage 4 first: what would trade, and where, is what the user must see before anything else.
void INT_KT_ShowStageSummary(HWND console) {
    std::string stage3, stage2, stage4;
    INT_KT_StageSummaryLines(console, stage3, stage2, stage4);
    KT_SetCtlText(console, kSummaryBoxId, stage4 + kCrLf + stage3 + kCrLf + stage2);
}

// The report the console shows on request: seven titled sections, then the chips, profile, readiness and snapshot
// lines. Lines end with CR LF except the last. A window without a readable form state gives the sections with
// empty stage lines.
std::string INT_KT_BuildStatusReport(HWND console) {
    KT_FormState f;
    INT_KT_ReadFormState(console, f);
    std::string stage3, stage2, stage4;
    // Reads the form again for itself; the f above serves only the parts of the report that are
    // put together here.
    INT_KT_StageSummaryLines(console, stage3, stage2, stage4);
    std::string report = Section("Execution", "  " + stage4);
    report +=
        Section("Stages", "  Stage 1 Broker=" + T(f.venue_display) + " | Stage 2 Provider=" + T(f.provider_display) +
                              " | Stage 3 Strategy=" + T(f.strategy_preset) + " | Stage 4 Mode=" + T(f.execution_mode));
    report += Section("Winner Profile", "  " + T(f.winner_profile_name) + " (" + T(f.winner_profile_key) + ")");
    report += Section("Promotion", "  state=" + T(f.promotion_state) +
                                       " | readiness=" + OrPlaceholder(f.promotion_readiness, "<unavailable>"));
    report += Section("Baseline Report", BaselineLines());
    report += Section("Schedule + IQ", "  " + stage3);
    report += Section("Models", "  " + stage2);
    report += "Chips: " + KT_GetCtlText(console, kModeChipId) + " | " + KT_GetCtlText(console, kGuardChipId) + " | " +
              KT_GetCtlText(console, kNextChipId) + kCrLf;
    report += "Profile: " + OrPlaceholder(KT_GetCtlText(console, kProfileComboId), "<none>") + kCrLf;
    report += "Readiness: " + KT_GetCtlText(console, kReadinessLineId) + kCrLf;
    // The pair is shown as the form has it, without the fallback of FormPair, so a blank pair
    // stays blank here even when the wallet summary in Stage 4 was made for the current pair.
    report += "Snapshot: provider=" + T(f.provider_key) + ", pair=" + T(f.pair) + ", timeframe=" + T(f.timeframe) +
              ", live=" + (LiveExecution(f) ? "yes" : "no");
    // Funding is added for paper runs only, by the same test that wrote live=no just before, so
    // the two cannot disagree.
    if (!LiveExecution(f)) {
        report += ", funding=" + INT_KT_PaperFundingSummary();
    }
    return report;
}

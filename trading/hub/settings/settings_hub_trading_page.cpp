// The Settings Hub's Trading page.
//
// Staging takes only the active sub-page's controls; the refresh writes every control from the staged values. A
// commit checks every value before it writes the first one. The paper actions act at once, each after its own
// question; what they change is the trade console's paper wallet, never an order, the execution mode or the live
// consent: the hub has no road to a real order.
//
// Texts go in and out of the hub and of a trade-console target through the UTF-16 control calls, so a strategy
// prompt in any script reaches the console as typed.
//
// State: g_page (the paper preset name and the strategy-prompt mark), on the hub's window thread.
#include "trading/hub/settings/settings_hub_trading_page.h"

#include <string>

#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_balances.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_guard.h"
#include "trading/console/kt_iq_options.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_models.h"
#include "trading/console/kt_paper_view.h"
#include "trading/console/kt_preflight.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/presets/strategy_presets.h"
#include "trading/hub/settings/hub_catalogues.h"
#include "trading/hub/settings/hub_fields.h"
#include "trading/hub/settings/hub_signatures.h"
#include "trading/hub/settings/settings_hub_layout.h"
#include "trading/hub/settings/settings_hub_window.h"
#include "trading/hub/strategy/swing_identity.h"
#include "trading/intelligence/ti_text.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// The frame buttons 7657 to 7659 reach sub-pages 1 to 3 through id - 7656 in the hub window, so
// these numbers must keep that order.
constexpr int32_t kSubOverview = 0;
constexpr int32_t kSubStrategy = 1;
constexpr int32_t kSubGuardrails = 2;
constexpr int32_t kSubPaper = 3;

constexpr int32_t kStrategyPreset = 5901;
constexpr int32_t kMoneyPreset = 5902;
constexpr int32_t kPaperPreset = 7646;
constexpr int32_t kConsoleStrategyFirst = 5208;  // the trade console's six strategy fields, 5208 to 5213
constexpr int32_t kResetWallet = 5807;
constexpr int32_t kBrokerBalance = 5808;
constexpr int32_t kManualFunding = 7661;

constexpr char kPaperCaption[] = "Paper Wallet";

// What the sub-pages remember beside the staged trading values. INT_Load resets both fields, so
// nothing carries over from a former target.
struct PageState {
    std::string paperPresetName = "Custom Settings";
    // Set by typing into 5903 to 5906 or by choosing another money preset; cleared by a load and
    // by choosing a strategy preset.
    bool promptCustomized = false;
};

PageState g_page;

using Trading = SettingsHub_StagedTrading;

// Ties a control to the staged member it edits. Load, staging, refresh and commit walk the same
// tables, so a field added to one table takes part in the steps that loop over it.
struct TextField {
    int32_t id;
    std::string Trading::*value;
};
// The order counts as well as the ids: load and commit pair entry i with the console field 5208 +
// i. Leverage, entry 4, is 5905 on the hub and 5212 on the console; an entry moved or inserted
// here would land in the wrong console field.
constexpr TextField kStrategyTexts[] = {
    {5901, &Trading::strategyPreset}, {5902, &Trading::mmPreset}, {5903, &Trading::riskPct},
    {5904, &Trading::maxDrawdownPct}, {5905, &Trading::leverage}, {5906, &Trading::customPrompt},
};
constexpr TextField kGuardTexts[] = {
    {5701, &Trading::dailyLossPct}, {5702, &Trading::dailyLossUsd},    {5703, &Trading::consecutiveLosses},
    {5704, &Trading::tradesPerDay}, {5705, &Trading::cooldownMinutes},
};
constexpr TextField kPaperTexts[] = {
    {5801, &Trading::startingBalance},
    {5802, &Trading::feeBps},
    {5803, &Trading::slippageBps},
    {5804, &Trading::minimumNotional},
};
struct FlagField {
    int32_t id;
    int32_t Trading::*value;
};
constexpr FlagField kPaperFlags[] = {
    {7648, &Trading::realisticMarket},
    {7649, &Trading::bidAskSpread},
    {7650, &Trading::liquidityLimits},
    {7651, &Trading::networkLatency},
};
// Kept out of kPaperFlags because it sits on the guardrails sub-page and must be read only while
// that one is active.
constexpr FlagField kHardStop = {5706, &Trading::hardStop};

// One accepted range, with the label handed to the validator.
struct Bound {
    std::string Trading::*value;
    const char* label;
    double minimum;
    double maximum;
};
// In the order of checking; the first three come before the drawdown cross checks.
constexpr Bound kRiskBounds[] = {
    {&Trading::riskPct, "Risk %", 0, 100},
    {&Trading::maxDrawdownPct, "Maximum drawdown %", 0, 100},
    {&Trading::leverage, "Leverage", 0.01, 1000},
};
// INT_Commit takes the results by position, v[0] to v[8], and the paper actions use entry 5.
// Inserting or reordering a row means renumbering both.
constexpr Bound kLimitBounds[] = {
    {&Trading::dailyLossPct, "Daily loss %", 0, 100},
    {&Trading::dailyLossUsd, "Daily loss $", 0, 1000000000},
    {&Trading::consecutiveLosses, "Consecutive losses", 0, 100000},
    {&Trading::tradesPerDay, "Trades per day", 0, 100000},
    {&Trading::cooldownMinutes, "Cooldown minutes", 0, 100000},
    {&Trading::startingBalance, "Starting balance", 0.01, 1000000000},
    {&Trading::feeBps, "Fee", 0, 100000},
    {&Trading::slippageBps, "Slippage", 0, 100000},
    {&Trading::minimumNotional, "Minimum notional", 0.01, 1000000000},
};
// Refers to the commit's own row, so Reset Wallet and Use Manual Funding accept the same 0.01 to
// 1000000000 as Apply does.
constexpr const Bound& kStartingBalanceBound = kLimitBounds[5];

// A reference into the hub's staged values, so writing through it is staging.
Trading& INT_Staged() {
    return SettingsHub_Staged().trading;
}

// "0.##": at most two decimals.
std::string INT_Amount(double value) {
    return TIQ_Mask(value, 2);
}

std::string INT_OnOff(int32_t flag) {
    return flag != 0 ? "on" : "off";
}

// The item a selection change chose: a drop-down's edit field still shows the previous text when it is told.
std::string INT_SelectedItem(HWND hub, int32_t id) {
    const HWND combo = GetDlgItem(hub, id);
    // CB_ERR is negative, so a missing control and a list without a selection both end at the text
    // of the field instead.
    const LRESULT index = combo != nullptr ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
    return index >= 0 ? INT_KT_ComboItemText(combo, static_cast<int32_t>(index)) : SettingsHub_GetText(hub, id);
}

// Stops at the first value refused. The entries of values after it are then not filled, so a
// caller may use the array only when the result is true; it must have room for count numbers.
bool INT_CheckBounds(const Bound* bounds, size_t count, double* values) {
    const Trading& t = INT_Staged();
    for (size_t i = 0; i < count; ++i) {
        if (!SettingsHub_ValidateNumber(t.*bounds[i].value, bounds[i].label, bounds[i].minimum, bounds[i].maximum,
                                        values[i])) {
            return false;
        }
    }
    return true;
}

// --- page routines
void INT_Load(HWND target) {
    Trading& t = INT_Staged();
    const KT_ConsoleSettings& s = KT_Settings();
    const KT_GuardState& g = KT_Guard();
    // Only a trade console has the six strategy fields to read. For another target the strategy
    // comes from the stored key and the other fields start from fixed texts; the custom prompt is
    // left as it was staged.
    if (INT_KT_IsTradingConsoleWindow(target)) {
        for (size_t i = 0; i < std::size(kStrategyTexts); ++i) {
            t.*kStrategyTexts[i].value = SettingsHub_GetText(target, kConsoleStrategyFirst + static_cast<int32_t>(i));
        }
    } else {
        t.strategyPreset = SettingsHub_StrategyDisplayName(s.strategy_key);
        t.mmPreset = "Volatility Scaled";
        t.riskPct = "1";
        t.maxDrawdownPct = "5";
        t.leverage = "1";
    }
    t.dailyLossPct = INT_Amount(g.max_daily_loss_pct);
    t.dailyLossUsd = INT_Amount(g.max_daily_loss_amount);
    t.consecutiveLosses = std::to_string(g.max_consecutive_losses);
    t.tradesPerDay = std::to_string(g.max_trades_per_day);
    t.cooldownMinutes = std::to_string(g.cooldown_minutes_after_loss);
    // Flags are brought to 0 or 1, the same form in which INT_Stage stores a check box.
    t.hardStop = g.hard_stop != 0 ? 1 : 0;
    t.startingBalance = INT_Amount(s.paper_start_balance);
    t.feeBps = INT_Amount(s.paper_fee_bps);
    t.slippageBps = INT_Amount(s.paper_slippage_bps);
    t.minimumNotional = INT_Amount(s.paper_min_notional);
    t.realisticMarket = s.paper_realistic_market != 0 ? 1 : 0;
    t.bidAskSpread = s.paper_bid_ask_spread != 0 ? 1 : 0;
    t.liquidityLimits = s.paper_liquidity_limits != 0 ? 1 : 0;
    t.networkLatency = s.paper_network_latency != 0 ? 1 : 0;
    g_page.paperPresetName = "Custom Settings";
    g_page.promptCustomized = false;
}

template <size_t N>
void INT_StageTexts(HWND hub, const TextField (&fields)[N]) {
    // The table's length is deduced from the argument, so the tables of six, five and four fields
    // pass without a count that could go stale.
    for (const TextField& f : fields) {
        INT_Staged().*f.value = SettingsHub_GetText(hub, f.id);
    }
}

void INT_Stage(HWND hub) {
    Trading& t = INT_Staged();
    // The hub calls this only while Trading is the active page. Sub-pages not read here keep what
    // was staged when they were last shown.
    switch (SettingsHub_ClampSubPage(kHubPageTrading, SettingsHub_ActiveSubPage())) {
        case kSubStrategy:
            INT_StageTexts(hub, kStrategyTexts);
            break;
        case kSubGuardrails:
            INT_StageTexts(hub, kGuardTexts);
            t.*kHardStop.value = KT_GetCheck(hub, kHardStop.id) ? 1 : 0;
            break;
        case kSubPaper:
            INT_StageTexts(hub, kPaperTexts);
            // The preset name has no staged member; it is kept in g_page so that the next refresh
            // can select it again.
            g_page.paperPresetName = SettingsHub_GetText(hub, kPaperPreset);
            for (const FlagField& f : kPaperFlags) {
                t.*f.value = KT_GetCheck(hub, f.id) ? 1 : 0;
            }
            break;
        default:
            break;  // the overview has nothing to stage
    }
}

// Runs in every refresh of the hub, whichever page is shown, so hidden controls follow the staged
// values too.
void INT_Fill(HWND hub) {
    const Trading& t = INT_Staged();
    for (const TextField& f : kStrategyTexts) {
        // The two presets are drop-downs, where an item has to be selected; the other four are
        // plain edit fields.
        if (f.id == kStrategyPreset || f.id == kMoneyPreset) {
            SettingsHub_ComboSelectText(hub, f.id, t.*f.value);
        } else {
            SettingsHub_SetTextIfChanged(hub, f.id, t.*f.value);
        }
    }
    for (const TextField& f : kGuardTexts) {
        SettingsHub_SetTextIfChanged(hub, f.id, t.*f.value);
    }
    for (const TextField& f : kPaperTexts) {
        SettingsHub_SetTextIfChanged(hub, f.id, t.*f.value);
    }
    // Lives to the end of the function and so spans the check boxes and the paper preset. The text
    // writes above rely on the hub's refreshing flag, which is set around the whole fill.
    const KT_ProgrammaticWrites own;
    KT_SetCheck(hub, kHardStop.id, t.*kHardStop.value);
    for (const FlagField& f : kPaperFlags) {
        KT_SetCheck(hub, f.id, t.*f.value);
    }
    SettingsHub_ComboSelectText(hub, kPaperPreset, g_page.paperPresetName);
}

// Most of this shows staged values, edits not yet applied included, with the provider taken from
// its own page's staging. The live or paper mode and the funding source are the current ones.
void INT_ShowOverview(HWND hub) {
    const Trading& t = INT_Staged();
    const SettingsHub_StagedProvider& p = SettingsHub_Staged().provider;
    SettingsHub_SetText(hub, 7700, "Provider: " + p.provider + " | model: " + p.primaryModel);
    SettingsHub_SetText(hub, 7701, "Strategy: " + t.strategyPreset + " | risk: " + t.riskPct + "%");
    const std::string mode = SettingsHub_IsLiveMode() ? "LIVE MODE - trading controls are active"
                                                      : "PAPER MODE - no live orders from this hub";
    SettingsHub_SetText(
        hub, 7702,
        mode + " | guardrails: " + t.dailyLossPct + "% / $" + t.dailyLossUsd + " | hard stop=" + INT_OnOff(t.hardStop));
    SettingsHub_SetText(hub, 7703,
                        "Paper wallet: $" + t.startingBalance + " | funding=" + KT_Settings().paper_funding_source);
}

void INT_ShowActive(HWND hub, int32_t subPage) {
    const KT_ConsoleSettings& s = KT_Settings();
    const KT_GuardState& g = KT_Guard();
    switch (subPage) {
        case kSubOverview:
            INT_ShowOverview(hub);
            break;
        case kSubStrategy:
            // Control 7703 is shared: the overview puts its wallet line there, this sub-page the
            // prompt mark. Each has to write it whenever it is shown.
            SettingsHub_SetText(hub, 7703,
                                g_page.promptCustomized ? "Custom strategy prompt (customized)"
                                                        : "Custom strategy prompt (preset-derived)");
            break;
        case kSubGuardrails:
            // These counters come straight from the guard state and are never staged, so a redraw
            // is enough to bring them up to date.
            SettingsHub_SetText(hub, 7706,
                                "Today: trades=" + std::to_string(g.trades_today) + ", realized PnL=$" +
                                    INT_TI_Fixed2(g.realized_pnl_today) +
                                    ", loss streak=" + std::to_string(g.consecutive_losses) +
                                    ", cooldown=" + std::to_string(INT_KT_GlobalCooldownLeft()) + "m");
            break;
        default:
            SettingsHub_SetText(hub, 7704,
                                "Funding source: " + s.paper_funding_source + " | wallet snapshot: $" +
                                    s.paper_funding_snapshot + " | presets and simulation options are staged");
            break;
    }
}

// Risk, drawdown and leverage reach the engine only through a trade console's own fields.
bool INT_Commit(HWND) {
    // The risk trio goes first because the cross checks below need its numbers. The parsed figures
    // serve only those checks; the console later gets the staged texts.
    double risk[std::size(kRiskBounds)] = {};
    if (!INT_CheckBounds(kRiskBounds, std::size(kRiskBounds), risk)) {
        return false;
    }
    const double riskPct = risk[0];
    const double drawdown = risk[1];
    const double leverage = risk[2];
    // A maximum drawdown of 0 switches both cross checks off. This one is needed beside the next
    // when leverage is below 1: risk 10 at leverage 0.4 gives 4 and would pass a drawdown of 5
    // there, but 10 is refused here.
    if (drawdown > 0 && riskPct > drawdown) {
        SettingsHub_ValidationMessage = "Risk % must not exceed maximum drawdown %.";
        return false;
    }
    // With drawdown 5 and risk 2, leverage 2 gives 4 and passes, while leverage 3 gives 6 and is
    // refused.
    if (drawdown > 0 && riskPct * leverage > drawdown) {
        SettingsHub_ValidationMessage = "Effective leveraged risk exceeds maximum drawdown. Reduce risk or leverage.";
        return false;
    }
    double v[std::size(kLimitBounds)] = {};
    if (!INT_CheckBounds(kLimitBounds, std::size(kLimitBounds), v)) {
        return false;
    }
    const Trading& t = INT_Staged();
    KT_ConsoleSettings& s = KT_Settings();
    KT_GuardState& g = KT_Guard();
    // The staged text is the display name; the settings keep the key, which INT_Load turns back
    // into a display name.
    s.strategy_key = KT_MicroNormalizeStrategyKey(t.strategyPreset);
    g.max_daily_loss_pct = v[0];
    g.max_daily_loss_amount = v[1];
    // Counts are validated as floating-point numbers and rounded here. The upper bound of 100000
    // keeps the result well inside the integer range.
    g.max_consecutive_losses = INT_KT_RoundToInt(v[2]);
    g.max_trades_per_day = INT_KT_RoundToInt(v[3]);
    g.cooldown_minutes_after_loss = INT_KT_RoundToInt(v[4]);
    g.hard_stop = t.hardStop != 0 ? 1 : 0;
    s.paper_start_balance = v[5];
    s.paper_fee_bps = v[6];
    s.paper_slippage_bps = v[7];
    s.paper_min_notional = v[8];
    s.paper_realistic_market = t.realisticMarket != 0 ? 1 : 0;
    s.paper_bid_ask_spread = t.bidAskSpread != 0 ? 1 : 0;
    s.paper_liquidity_limits = t.liquidityLimits != 0 ? 1 : 0;
    s.paper_network_latency = t.networkLatency != 0 ? 1 : 0;
    INT_KT_EnsureStateDefaults();
    const HWND target = SettingsHub_CurrentTarget();
    // Writes back into the same fields INT_Load read, which is why the loop uses the same table
    // and offset.
    if (INT_KT_IsTradingConsoleWindow(target)) {
        for (size_t i = 0; i < std::size(kStrategyTexts); ++i) {
            SettingsHub_SetText(target, kConsoleStrategyFirst + static_cast<int32_t>(i), t.*kStrategyTexts[i].value);
        }
    }
    // Tested apart from the console check: readiness is updated for whatever target there is.
    if (target != nullptr) {
        INT_KT_UpdateReadiness(target);
    }
    MCP_Log(kLogInfo, plain::WideReplacing("SettingsHub: trading settings committed: strategy=" + s.strategy_key));
    return true;
}

// The preset's values go into 5903 to 5906 as the program's own writes, then become the staged values.
void INT_OnStrategyPreset(HWND hub) {
    {
        // The block keeps this object alive exactly while the preset is written. Edit fields
        // report a change during the write itself, so INT_Command runs inside this call and must
        // be able to tell it from typing.
        const KT_ProgrammaticWrites own;
        KT_ApplyStrategyPresetToDialog(hub, INT_SelectedItem(hub, kStrategyPreset));
    }
    // Staging has to come before the refresh: ShowPage fills the controls from the staged values
    // and would otherwise put the old texts over the preset just written.
    SettingsHub_StagePage();
    // Must precede ShowPage, which prints the mark.
    g_page.promptCustomized = false;
    SettingsHub_UpdateModified();
    SettingsHub_ShowPage();
}

// Same order as for a strategy preset, but the customized mark stays as it was.
void INT_OnAutoSuggest(HWND hub) {
    {
        const KT_ProgrammaticWrites own;
        KT_AutoSuggestStrategy(hub);
    }
    SettingsHub_StagePage();
    SettingsHub_UpdateModified();
    SettingsHub_ShowPage();
}

void INT_OnResetToday(HWND hub) {
    if (SettingsHub_Ask(hub, "Reset today's trading guardrail statistics?", "Risk Guardrails") != IDYES) {
        return;
    }
    INT_KT_ResetTodayStats(SettingsHub_CurrentTarget());
    SettingsHub_ShowPage();
}

// The four edit fields; 5901 and 5902 are drop-downs and report a selection change instead.
bool INT_IsStrategyText(int32_t id) {
    return id >= 5903 && id <= 5906;
}

// The hub offers each command to the pages in turn, even when Trading is not active. True ends the
// handling, so such a branch must do its own marking; false passes the command on.
bool INT_Command(HWND hub, int32_t id, int32_t code) {
    if (SettingsHub_Refreshing()) {  // the hub's own writes
        return false;
    }
    if (code == EN_CHANGE && INT_IsStrategyText(id)) {
        if (KT_Settings().capture_suppressed == 0) {  // typed, not written by the program
            g_page.promptCustomized = true;
        }
        return false;  // the hub updates the modified mark as for any text change
    }
    if (code == CBN_SELCHANGE && id == kStrategyPreset) {
        INT_OnStrategyPreset(hub);
        return true;
    }
    // Returning true skips the hub's default handling, hence the explicit update of the modified
    // mark.
    if (code == CBN_SELCHANGE && id == kMoneyPreset) {
        g_page.promptCustomized = true;
        SettingsHub_UpdateModified();
        return true;
    }
    if (code != BN_CLICKED) {
        return false;
    }
    switch (id) {
        case 7635:
            INT_OnAutoSuggest(hub);
            return true;
        case 7640:
            INT_OnResetToday(hub);
            return true;
        case 7647:
            SettingsHub_LoadPaperPreset(hub);
            return true;
        // One routine serves the three actions and branches on the id again.
        case kResetWallet:
        case kBrokerBalance:
        case kManualFunding:
            SettingsHub_PaperFundingAction(hub, id);
            return true;
        default:
            return false;
    }
}

// The staged starting balance as a number within its bounds; false (the message staged) otherwise.
bool INT_StagedStartingBalance(double& value) {
    const Bound& b = kStartingBalanceBound;
    return SettingsHub_ValidateNumber(INT_Staged().*b.value, b.label, b.minimum, b.maximum, value);
}

// Every answer other than yes counts as a refusal.
bool INT_Agreed(HWND hub, const char* question) {
    return SettingsHub_Ask(hub, question, kPaperCaption) == IDYES;
}

}  // namespace

// The routines are matched by position. Load, stage and fill have the same signature, so a swapped
// pair would still compile.
void SettingsHub_InstallTradingPage() {
    SettingsHub_SetPageRoutines(kHubPageTrading,
                                {&INT_Load, &INT_Stage, &INT_Fill, &INT_ShowActive, &INT_Commit, &INT_Command});
}

bool SettingsHub_StrategyPromptCustomized() {
    return g_page.promptCustomized;
}

void SettingsHub_LoadPaperPreset(HWND hub) {
    const std::string name = SettingsHub_GetText(hub, kPaperPreset);
    SettingsHub_InitPaperPresets();
    // Presets are numbered from 1 up to the count, and an empty name skips the search. The first
    // match ends it, so of two presets with equal names the lower number wins.
    for (int32_t i = 1; i <= SettingsHub_PaperPresetCount && !name.empty(); ++i) {
        const SettingsHub_PaperPreset& preset = SettingsHub_PaperPresets[static_cast<size_t>(i)];
        if (plain::Trim(preset.name) != name) {
            continue;
        }
        Trading& t = INT_Staged();
        g_page.paperPresetName = preset.name;
        t.startingBalance = preset.startingBalance;
        // The preset holds fee and slippage as numbers but the balance and the minimum as texts;
        // staging wants texts throughout.
        t.feeBps = std::to_string(preset.feeBps);
        t.slippageBps = std::to_string(preset.slippageBps);
        t.minimumNotional = preset.minimumNotional;
        t.realisticMarket = preset.realisticMarket;
        t.bidAskSpread = preset.bidAskSpread;
        t.liquidityLimits = preset.liquidityLimits;
        t.networkLatency = preset.networkLatency;
        // The modified mark is computed from the controls, so they must be refilled first. The
        // message comes last because ShowPage rewrites the status line itself.
        SettingsHub_ShowPage();
        SettingsHub_UpdateModified();
        SettingsHub_ShowMessage("Paper preset staged: " + preset.name + ". Apply to commit.");
        return;
    }
}

void SettingsHub_PaperFundingAction(HWND hub, int32_t controlId) {
    // Takes the balance just typed, so that the staged value the questions speak of is the one on
    // the screen.
    SettingsHub_StagePage();
    const HWND target = SettingsHub_CurrentTarget();
    KT_ConsoleSettings& s = KT_Settings();
    double balance = 0;
    if (controlId == kResetWallet) {
        if (!INT_Agreed(hub, "Reset the paper wallet to the staged starting balance?")) {
            return;
        }
        if (!INT_StagedStartingBalance(balance)) {
            // The validator has left its message; the redraw puts it on the status line. Nothing
            // has been written to the settings yet.
            SettingsHub_ShowPage();
            return;
        }
        s.paper_start_balance = balance;
        // The user asked for the reset: it happens for the main application too, not only for a console.
        if (!INT_KT_PaperResetWallet(target)) {
            // No return here: readiness and the page are still refreshed, and that refresh is what
            // shows this message.
            SettingsHub_ValidationMessage = "Paper wallet reset failed; see the log.";
        }
    } else if (controlId == kBrokerBalance) {
        INT_KT_PaperFundFromBroker(target, true);  // the engine logs a failed fetch to the target
    } else if (controlId == kManualFunding) {
        if (!INT_Agreed(hub, "Use the staged starting balance as the manual paper-funding source?")) {
            return;
        }
        if (!INT_StagedStartingBalance(balance)) {
            SettingsHub_ShowPage();
            return;
        }
        s.paper_funding_source = "manual";
        s.paper_funding_snapshot = INT_TI_Fixed2(balance);
    } else {
        return;
    }
    if (target != nullptr) {
        INT_KT_UpdateReadiness(target);
    }
    // The stored balance goes back into the staged value before the redraw, so the field shows
    // what the settings hold.
    INT_Staged().startingBalance = INT_Amount(s.paper_start_balance);
    SettingsHub_ShowPage();
}

// Strategy and money-management presets. The tables are constant; the touched flags and the capture switch live in
// the console settings (KT_Settings), which the window thread owns, and the settings-target source is set once by
// the window thread at start-up. Nothing here is locked.
//
// Every control write here is a programmatic one: an edit answers SetWindowText with EN_CHANGE to its parent, and
// the windows take EN_CHANGE for a user's edit (a touched flag and a form-state capture). The writers therefore run
// with the console's capture switch on, and KT_MarkTouched ignores notifications raised while it is on.
#include "trading/hub/presets/strategy_presets.h"

#include <iterator>

#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/tw_controls.h"

namespace {

struct StrategyRow {
    const char* name;
    const char* mm;
    const char* risk;
    const char* drawdown;
    const char* leverage;
    const char* prompt;
};

constexpr const char* kFixedRisk = "Fixed Risk %";
constexpr const char* kVolScaled = "Volatility Scaled";
constexpr const char* kFixedNotional = "Fixed Notional";
constexpr const char* kUserDefined = "User-defined";

// In drop-down order; "User-defined" (all values empty) is the last row.
const StrategyRow kStrategies[] = {
    {"Trend Following", kVolScaled, "0.8", "4.0", "2",
     "Trade with trend; enter on pullbacks; trail stop below recent swing."},
    {"Mean Reversion", kFixedRisk, "0.7", "3.0", "2",
     "Fade stretched moves from mean using RSI/Bollinger; exit near midline."},
    {"Breakout", kVolScaled, "0.9", "3.5", "2",
     "Trade confirmed support/resistance breaks with volume; skip weak fakeouts."},
    {"Scalping", kFixedNotional, "0.4", "2.0", "3", "Take small intraday moves with tight stops; stop after 3 losses."},
    {"Momentum Continuation", kVolScaled, "0.8", "3.5", "2",
     "Join strong momentum after shallow pullback and continuation candle."},
    {"Pullback Continuation", kFixedRisk, "0.8", "3.5", "2",
     "Wait for pullback to trend zone then re-entry in trend direction."},
    {"Support/Resistance Bounce", kFixedRisk, "0.7", "3.0", "2",
     "Trade bounces at validated support/resistance with clear rejection candles."},
    {"Moving Average Crossover 20/50", kFixedRisk, "0.8", "4.0", "2",
     "Enter on 20/50 crossover with slope confirmation; avoid flat ranges."},
    {"EMA Crossover 9/21", kFixedRisk, "0.7", "3.0", "2",
     "Use 9/21 EMA cross plus trend filter; exit on opposite cross."},
    {"MACD Signal Cross", kFixedRisk, "0.7", "3.0", "2",
     "Trade MACD signal cross with histogram expansion and structure confirmation."},
    {"RSI 30/70 Reversal", kFixedRisk, "0.6", "2.5", "2",
     "Look for RSI oversold/overbought reversal with confirmation candle."},
    {"Bollinger Band Reversion", kFixedRisk, "0.6", "2.5", "2",
     "Fade outside band extensions and target middle band mean reversion."},
    {"VWAP Reversion", kFixedRisk, "0.6", "2.5", "2",
     "Trade reversion toward VWAP after extreme deviation and exhaustion."},
    {"VWAP Trend Follow", kVolScaled, "0.8", "3.0", "2",
     "Stay with side of VWAP trend; enter on pullbacks that hold VWAP."},
    {"Opening Range Breakout", kVolScaled, "0.7", "2.5", "2",
     "Define opening range and trade breakout with volume and retest."},
    {"Volatility Squeeze Breakout", kVolScaled, "0.8", "3.0", "2",
     "Wait for low-volatility squeeze then trade expansion breakout direction."},
    {"Donchian Channel Breakout", kVolScaled, "0.9", "4.0", "2",
     "Breakout above/below channel extreme with trend confirmation."},
    {"Range Rotation", kFixedRisk, "0.6", "2.5", "1",
     "Buy range lows and sell range highs while range remains intact."},
    {"Fibonacci Pullback 38/61", kFixedRisk, "0.7", "3.0", "2",
     "In trend, enter at 38.2-61.8 pullback with structure confirmation."},
    {"Volume Spike Reversal", kFixedRisk, "0.6", "2.5", "1",
     "Fade capitulation spike only after reversal signal and failure to continue."},
    {"Volume Confirmed Breakout", kVolScaled, "0.9", "3.5", "2",
     "Trade breakout only when volume is clearly above recent average."},
    {"Divergence Reversal (RSI/MACD)", kFixedRisk, "0.6", "2.5", "1",
     "Use RSI/MACD divergence at key levels for reversal setup."},
    {"Sentiment Fade (Greed/Fear)", kFixedRisk, "0.6", "2.5", "1",
     "When crowd greed is extreme, seek short fade after reversal trigger; do inverse in panic."},
    {"Funding Rate Contrarian", kFixedRisk, "0.6", "2.5", "1",
     "Fade crowded perp positioning when funding is extreme and momentum stalls."},
    {"News Momentum Follow", kVolScaled, "0.5", "2.0", "1",
     "Trade in direction of high-impact news only after first pullback holds."},
    {"News Shock Fade", kFixedRisk, "0.4", "1.8", "1",
     "Fade overreaction only after volatility cools and reversal structure is clear."},
    {"Market Structure Break + Retest", kVolScaled, "0.8", "3.5", "2",
     "Trade break of structure and retest of broken level in new trend direction."},
    {"Pairs Mean Reversion (BTC/ETH)", kFixedNotional, "0.5", "2.0", "1",
     "Trade spread reversion using beta-adjusted BTC/ETH pair relationship."},
    {"Grid Range Trading", kFixedNotional, "0.5", "2.0", "1",
     "Place staggered entries/exits inside stable range; disable when trend starts."},
    {"DCA with Trend Filter", kFixedNotional, "0.4", "2.0", "1",
     "Accumulate in tranches only when higher timeframe trend is aligned."},
    {kUserDefined, "", "", "", "", ""},
};

// What a name outside the table suggests.
const StrategyRow kFallback = {"",    kFixedRisk, "0.8",
                               "4.0", "2",        "Trade only if setup quality is high and reward/risk is >= 2.0."};

const char* const kMoneyPresets[] = {"Soft Martingale",          kFixedRisk,  kVolScaled, kFixedNotional,
                                     "Reduced Neutral Override", kUserDefined};

// The trade console control whose edits set each touched flag.
struct TouchedField {
    int32_t consoleId;
    int32_t KT_ConsoleSettings::*flag;
};

const TouchedField kTouchedFields[] = {
    {5208, &KT_ConsoleSettings::strategy_preset_touched},
    {5209, &KT_ConsoleSettings::mm_preset_touched},
    {5210, &KT_ConsoleSettings::risk_touched},
    {5211, &KT_ConsoleSettings::max_drawdown_touched},
    {5212, &KT_ConsoleSettings::leverage_touched},
    {5213, &KT_ConsoleSettings::custom_prompt_touched},
};

constexpr int32_t kTargetProvider = 5202;

KT_SettingsTargetFn g_targetSource = nullptr;  // window thread

void FillCombo(HWND combo, const char* const* names, size_t count) {
    if (combo == nullptr) {
        return;
    }
    const KT_ProgrammaticWrites quiet;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < count; ++i) {
        KT_ComboAdd(combo, names[i]);
    }
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

void CopyRow(const StrategyRow& row, KT_StrategyPresetParams& out) {
    out.mm_preset = row.mm;
    out.risk_pct = row.risk;
    out.max_drawdown_pct = row.drawdown;
    out.leverage = row.leverage;
    out.prompt = row.prompt;
}

void SetIfGiven(HWND page, int32_t id, const std::string& value) {
    if (!value.empty()) {
        KT_SetCtlText(page, id, value);
    }
}

// The provider named in the auto-suggested prompt; blank when no settings hub target source is installed.
std::string TargetProviderText() {
    if (g_targetSource == nullptr) {
        MCP_Log(kLogDebug, "KT_AutoSuggestStrategy: settings target skipped (not installed); provider left blank");
        return "";
    }
    return KT_GetCtlText(g_targetSource(), kTargetProvider);
}

}  // namespace

void KT_SetStrategySettingsTargetSource(KT_SettingsTargetFn fn) {
    g_targetSource = fn;
}

// Empties the list, adds the 31 strategy presets in table order and selects the first; nothing for a null handle.
void KT_FillStrategyPresetCombo(HWND combo) {
    const char* names[std::size(kStrategies)];
    for (size_t i = 0; i < std::size(kStrategies); ++i) {
        names[i] = kStrategies[i].name;
    }
    FillCombo(combo, names, std::size(names));
}

void KT_FillMoneyMgmtCombo(HWND combo) {
    FillCombo(combo, kMoneyPresets, std::size(kMoneyPresets));
}

// The name is matched trimmed and without regard to ASCII case; a name the table does not hold, the empty name
// included, gets the fallback values.
void KT_GetStrategyPresetParams(const std::string& name, KT_StrategyPresetParams& out) {
    CopyRow(kFallback, out);
    const std::string wanted = plain::Lower(plain::Trim(name));
    for (const StrategyRow& row : kStrategies) {
        if (wanted == plain::Lower(row.name)) {
            CopyRow(row, out);
            return;
        }
    }
}

// Selects the preset and writes its values into the strategy page. Empty values leave their controls as they are,
// so "User-defined" changes only the preset selection. Nothing for a null page.
void KT_ApplyStrategyPresetToDialog(HWND page, const std::string& name) {
    if (page == nullptr) {
        return;
    }
    KT_StrategyPresetParams params;
    KT_GetStrategyPresetParams(name, params);
    const KT_ProgrammaticWrites quiet;
    if (!plain::Trim(name).empty()) {
        KT_SelectComboText(page, kKtPageStrategyPreset, name);
    }
    if (!params.mm_preset.empty()) {
        KT_SelectComboText(page, kKtPageMoneyPreset, params.mm_preset);
    }
    SetIfGiven(page, kKtPageRisk, params.risk_pct);
    SetIfGiven(page, kKtPageDrawdown, params.max_drawdown_pct);
    SetIfGiven(page, kKtPageLeverage, params.leverage);
    SetIfGiven(page, kKtPagePrompt, params.prompt);
}

// Fills the strategy page from the page's preset, or from the venue's preset when the page names none. A field
// whose touched flag is set is never written: the user changed it.
void KT_AutoSuggestStrategy(HWND page) {
    if (page == nullptr) {
        return;
    }
    std::string name = KT_GetCtlText(page, kKtPageStrategyPreset);
    if (name.empty()) {
        name = INT_KT_CurrentVenue() == "kraken" ? "Pullback Continuation" : "Trend Following";
    }
    KT_StrategyPresetParams params;
    KT_GetStrategyPresetParams(name, params);
    const KT_ConsoleSettings& s = KT_Settings();
    std::string prompt;
    if (s.custom_prompt_touched == 0 && !params.prompt.empty()) {
        prompt = params.prompt + " Auto context: venue=" + INT_KT_VenueDisplayName() +
                 ", provider=" + TargetProviderText() + ".";
    }
    const KT_ProgrammaticWrites quiet;
    if (s.strategy_preset_touched == 0) {
        KT_SelectComboText(page, kKtPageStrategyPreset, name);
    }
    if (s.mm_preset_touched == 0 && !params.mm_preset.empty()) {
        KT_SelectComboText(page, kKtPageMoneyPreset, params.mm_preset);
    }
    SetIfGiven(page, kKtPageRisk, s.risk_touched == 0 ? params.risk_pct : "");
    SetIfGiven(page, kKtPageDrawdown, s.max_drawdown_touched == 0 ? params.max_drawdown_pct : "");
    SetIfGiven(page, kKtPageLeverage, s.leverage_touched == 0 ? params.leverage : "");
    SetIfGiven(page, kKtPagePrompt, prompt);
}

// Sets the touched flag of a trade console strategy control (5208 to 5213); other ids do nothing, and so does a
// notification raised by a programmatic write (the capture switch is on).
void KT_MarkTouched(int32_t controlId) {
    KT_ConsoleSettings& s = KT_Settings();
    if (s.capture_suppressed != 0) {
        return;
    }
    for (const TouchedField& field : kTouchedFields) {
        if (field.consoleId == controlId) {
            s.*field.flag = 1;
            return;
        }
    }
}

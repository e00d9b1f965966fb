// Strategy presets and money-management presets of the strategy and risk settings: the two drop-down lists, a
// preset's suggested values written into the strategy page, the venue-driven auto-suggest, and the touched flags
// that keep the user's own edits from being overwritten. Window thread only, like the console settings that hold
// the flags.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The settings hub's "Strategy + Risk" page controls that the presets write.
enum : int32_t {
    kKtPageStrategyPreset = 5901,
    kKtPageMoneyPreset = 5902,
    kKtPageRisk = 5903,
    kKtPageDrawdown = 5904,
    kKtPageLeverage = 5905,
    kKtPagePrompt = 5906,
};

// What a strategy preset suggests, as texts exactly as the table holds them ("0.8", "4.0", "2"); all empty for
// "User-defined".
struct KT_StrategyPresetParams {
    std::string mm_preset;
    std::string risk_pct;
    std::string max_drawdown_pct;
    std::string leverage;
    std::string prompt;
};

void KT_FillStrategyPresetCombo(HWND combo);
void KT_FillMoneyMgmtCombo(HWND combo);
void KT_GetStrategyPresetParams(const std::string& name, KT_StrategyPresetParams& out);
void KT_ApplyStrategyPresetToDialog(HWND page, const std::string& name);
void KT_AutoSuggestStrategy(HWND page);
void KT_MarkTouched(int32_t controlId);

// The window whose provider drop-down (5202) the auto-suggest names in its prompt: the settings hub's current
// target. Null (the start state) means no settings hub is installed; the provider is then left blank.
using KT_SettingsTargetFn = HWND (*)();
void KT_SetStrategySettingsTargetSource(KT_SettingsTargetFn fn);

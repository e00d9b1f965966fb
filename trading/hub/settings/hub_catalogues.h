// Small tables and text rules of the Settings Hub: display names of stored strategy keys, the name of the window
// whose settings the hub edits, the paper-wallet presets and the timer name proposed from a prompt. Texts are
// UTF-8. Window thread of the Settings Hub only; nothing is locked.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

struct SettingsHub_PaperPreset {
    std::string name;
    std::string startingBalance;  // dollars
    int32_t feeBps = 0;
    int32_t slippageBps = 0;
    std::string minimumNotional;  // dollars
    int32_t realisticMarket = 0;
    int32_t bidAskSpread = 0;
    int32_t liquidityLimits = 0;
    int32_t networkLatency = 0;
};

constexpr int32_t kSettingsHubPaperPresetCount = 4;
// Entries 1 to 4 (entry 0 unused), filled by SettingsHub_InitPaperPresets; the count is 0 until then.
extern std::array<SettingsHub_PaperPreset, kSettingsHubPaperPresetCount + 1> SettingsHub_PaperPresets;
extern int32_t SettingsHub_PaperPresetCount;
void SettingsHub_InitPaperPresets();  // fills the table once

std::string SettingsHub_StrategyDisplayName(const std::string& key);
std::string SettingsHub_TimerNameFromPrompt(const std::string& prompt);  // "" for a blank prompt

// The window whose settings the open hub edits, recorded when the hub opens; null for the main application.
HWND SettingsHub_CurrentTarget();
void SettingsHub_RecordTarget(HWND target);
std::string SettingsHub_TargetName();  // of the recorded target, shown after "Target: "

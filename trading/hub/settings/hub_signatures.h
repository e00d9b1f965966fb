// What the Settings Hub has staged for its four sections, and the signatures that tell it whether a section's
// controls still show what was staged: one text built from the live controls, one from the staged values, equal
// exactly when nothing was edited. Texts are UTF-8. Window thread of the Settings Hub only; nothing is locked.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

struct SettingsHub_StagedIQTools {
    std::string pipeline;
    std::string cotSteps;
    std::string critiqueIterations;
    std::string selfQuality;
    std::string multiVoteCount;
    std::string multiVoteMode;
    std::string validationAttempts;
    std::string validationType;
    std::string crossResolveRounds;
    std::string ensembleAspects;
    std::string ensembleMerge;
    std::string debateRounds;
    std::string debateConclusion;
    std::string guardProfile;
    std::string softTimeoutSec;
    int32_t direct = 0;
    int32_t iqTools = 0;
    int32_t delayUntilFree = 0;
    std::string presetKey;   // BetterPrompt preset
    std::string presetText;  // BetterPrompt preset text
};

struct SettingsHub_StagedProvider {
    std::string provider;
    std::string primaryModel;
    std::string secondaryModel;
    int32_t useSecond = 0;
    std::string visionProvider;
    std::string visionModel;
    std::string speechModel;
};

struct SettingsHub_StagedScheduler {
    std::string timerName;
    std::string prompt;
    std::string enabled;      // "false" (any case) turns the timer off; anything else keeps it on
    std::string persistence;  // "permanent" or "true" (any case) make it persistent
    std::string scheduleType;
    std::array<std::string, 4> scheduleFields;
    std::string hourStart;
    std::string hourEnd;
    std::string iqMode;
    int32_t direct = 0;
    int32_t useTools = 0;
};

struct SettingsHub_StagedTrading {
    std::string strategyPreset;
    std::string mmPreset;
    std::string riskPct;
    std::string maxDrawdownPct;
    std::string leverage;
    std::string customPrompt;
    std::string dailyLossPct;
    std::string dailyLossUsd;
    std::string consecutiveLosses;
    std::string tradesPerDay;
    std::string cooldownMinutes;
    int32_t hardStop = 0;
    std::string startingBalance;
    std::string feeBps;
    std::string slippageBps;
    std::string minimumNotional;
    int32_t realisticMarket = 0;
    int32_t bidAskSpread = 0;
    int32_t liquidityLimits = 0;
    int32_t networkLatency = 0;
};

// The staged values of the four sections as last loaded or committed: texts as committed, flags 1 or 0.
struct SettingsHub_StagedValues {
    SettingsHub_StagedIQTools iq;
    SettingsHub_StagedProvider provider;
    SettingsHub_StagedScheduler scheduler;
    SettingsHub_StagedTrading trading;
};
SettingsHub_StagedValues& SettingsHub_Staged();

// "<length in bytes>:<value>|", so that no value can run into the next.
std::string SettingsHub_SigToken(const std::string& value);
// The section's signature from the controls of `window`, or from the staged values when `window` is null.
// Sections: 0 IQTools, 1 Provider + Model, 2 Scheduler (which ends with the signatures of 0 and 1), anything else
// Trading.
std::string SettingsHub_PageSignature(HWND window, int32_t section);
// Records the staged signature of section 0 to 3 as its baseline; another number changes nothing.
void SettingsHub_StoreBaseline(int32_t section);
std::string SettingsHub_Baseline(int32_t section);  // "" for a section without one

// The routes from the trading windows (and the timer, arena and chat windows) into the Settings Hub, the hub's
// provider list and its hand-over of a committed provider to a dialog-arena slot, and the placement of a new
// top-level window over its owner. Window threads only; nothing is locked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Sections of the Settings Hub and the pages these routes open, counted from 0 within their section.
constexpr int32_t kSettingsHubSectionIQTools = 0;
constexpr int32_t kSettingsHubSectionProvider = 1;
constexpr int32_t kSettingsHubSectionScheduler = 2;
constexpr int32_t kSettingsHubSectionTrading = 3;
constexpr int32_t kSettingsHubPagePipeline = 0;           // IQTools
constexpr int32_t kSettingsHubPageTradingAutomation = 6;  // Scheduler
constexpr int32_t kSettingsHubPageStrategyRisk = 1;       // Trading
constexpr int32_t kSettingsHubPageGuardrails = 2;         // Trading
constexpr int32_t kSettingsHubPagePaperWallet = 3;        // Trading

// Opens the Settings Hub (or brings it forward) on a section and page for the target window; a null target lets
// the hub find the settings target from the owner. Installed by the hub's module; while none is installed the
// routes log that the hub is unavailable and open nothing.
using SettingsHub_OpenFn = void (*)(HWND owner, int32_t section, int32_t page, HWND target);
void SettingsHub_SetOpenHook(SettingsHub_OpenFn open);

// --- routes into the hub (no explicit target: the hub works it out from the owner)
void INT_KT_ShowSchedIQDialogEx(HWND owner, bool trading);  // trading: Scheduler/Trading Automation, else IQTools
void INT_KT_ShowSchedIQDialog(HWND owner);
void INT_KT_ShowProviderDialog(HWND owner);
void INT_KT_ShowStrategyDialog(HWND owner);
void INT_KT_ShowGuardrailsDialog(HWND owner);
void INT_KT_ShowPaperDialog(HWND owner);

// --- placement of a new top-level window
void INT_KT_CenterOverOwner(HWND owner,
                            int32_t width,
                            int32_t height,
                            int32_t defaultLeft,
                            int32_t defaultTop,
                            int32_t& left,
                            int32_t& top);
// The same rule over a given work area and owner rectangle (null: no owner).
void KT_PlaceInWorkArea(const RECT& workArea,
                        const RECT* owner,
                        int32_t width,
                        int32_t height,
                        int32_t defaultLeft,
                        int32_t defaultTop,
                        int32_t& left,
                        int32_t& top);

// --- provider list and dialog-arena slots
constexpr int32_t kSettingsHubProviderChangeReason = 2022;

// What the hand-over to an arena slot calls of the dialog arena, which owns the slots. A null entry is a step
// skipped (and logged).
struct SettingsHub_ArenaHooks {
    int32_t (*providerSettingsSlot)() = nullptr;  // the slot (1 to 3) the arena last asked the settings to edit
    void (*setSlotProviderModel)(HWND arena,
                                 int32_t slot,
                                 const std::string& provider,
                                 const std::string& model,
                                 bool resolve) = nullptr;
    void (*refreshAfterProviderChange)(HWND arena, int32_t reason) = nullptr;
    void (*refreshSlotCaptions)(HWND arena) = nullptr;
    void (*updateSummary)(HWND arena) = nullptr;
};
void SettingsHub_SetArenaHooks(const SettingsHub_ArenaHooks& hooks);

void SettingsHub_FillProviderCombo(HWND window, int32_t id, const std::string& currentProvider);
void SettingsHub_ApplyProviderToSlot(HWND target,
                                     const std::string& provider,
                                     const std::string& primaryModel,
                                     const std::string& secondaryModel,
                                     bool useSecondModel);

// Provider and model of a settings target: the window whose AI provider and models the settings hub edits (a timer
// dialog, the trade console, a dialog slot, the chat window or the server's main window). No state of its own
// beyond the hooks; runs on the thread of the window that calls it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "trading/console/kt_models.h"  // ProviderDialog_CleanModelText, the dialog-slot and chat hooks

constexpr int32_t kKtTimerProviderCtlId = 2188;
constexpr int32_t kKtHostProviderListId = 5501;
constexpr int32_t kKtHostPrimaryModelListId = 5503;
constexpr int32_t kKtHostSecondaryModelListId = 5504;
constexpr int32_t kKtHostUseSecondModelId = 5507;
constexpr int32_t kKtHostSecondaryModelLabelId = 5652;

// The main window's model settings as the shell keeps them.
struct KT_MainModelSettings {
    std::string provider;
    std::string primaryModel;
    std::string secondaryModel;
    bool useSecondModel = false;
};

// What these routines read of windows and clients that other modules own. Each left null counts as "no" or empty:
// not that kind of window, no main window, an empty text; a null client preparation is skipped (and logged).
// The dialog-slot and chat-window reads come from the model catalogue's hooks (INT_KT_SetModelCatalogHooks).
struct KT_SettingsTargetHooks {
    bool (*isSchedulerTimerWindow)(HWND window) = nullptr;
    bool (*isTradingConsoleWindow)(HWND window) = nullptr;
    HWND (*mainWindow)() = nullptr;
    KT_MainModelSettings (*mainModelSettings)() = nullptr;
    std::string (*timerCtlText)(HWND window, int32_t id) = nullptr;
    std::string (*timerPrimaryModel)(HWND window) = nullptr;
    std::string (*timerSecondaryModel)(HWND window) = nullptr;
    int32_t (*providerSettingsSlot)() = nullptr;  // the program-wide slot the arena or the chat window last set
    // Set the provider client's key from the configuration; they change process-wide client state, so they must
    // go through the client's own locked setters.
    void (*ensureOpenAIContext)() = nullptr;
    void (*ensureOpenRouterContext)() = nullptr;
};
void KT_SetSettingsTargetHooks(const KT_SettingsTargetHooks& hooks);

std::string ProviderDialog_TargetProvider(HWND target);              // "openai", "openrouter", "agnes" or "lm-studio"
std::string ProviderDialog_TargetModel(HWND target, int32_t which);  // 2 secondary, else primary; "" for none
bool ProviderDialog_TargetUsesSecondModel(HWND target, const std::string& provider, const std::string& secondary);
bool KT_ProviderIsUsable(const std::string& provider);
void ProviderDialog_EnableSecondModel(HWND host);

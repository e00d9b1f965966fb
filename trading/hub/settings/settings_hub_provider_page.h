// The Settings Hub's Provider + Model page: the AI provider, the primary and secondary model, the second-model
// switch and the vision and speech-to-text choices of the target, staged in the hub; the model lists refreshed in
// the background by the trade console's model-list job; and the provider selection that a commit writes. The
// Scheduler's Models sub-page shows the same controls and reuses the staging and the catalogue checks. Window
// thread of the hub.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The provider and models last accepted by the hub (Provider + Model or Scheduler commit). Texts are UTF-8.
struct SettingsHub_ProviderSelection {
    std::string provider;
    std::string primaryModel;
    std::string secondaryModel;
    int32_t useSecondModel = 0;
};
SettingsHub_ProviderSelection& SettingsHub_ProviderSelectionRecord();

// Gives the hub this page's load, staging, refresh, commit, command and model-list completion routines.
void SettingsHub_InstallProviderPage();

// The page's controls into the staged provider values (also the last step of the Scheduler's staging).
void SettingsHub_StageProviderControls(HWND hub);
// The staged vision provider, vision model and speech-to-text model into a timer dialog's fields 2208, 2196, 2198.
void SettingsHub_WriteTimerVisionFields(HWND timer);
// Line 7723: the target kind and the refresh status (shown on this page and the Scheduler's Models sub-page).
void SettingsHub_ShowProviderLine(HWND hub);

// The model names of the latest refresh, separated by character 30; "" until a refresh has completed.
const std::string& SettingsHub_ModelCatalogue();
const std::string& SettingsHub_RefreshStatus();
// The refresh status a completed model-list job gives: its "_Ok" flag and "_Error" text.
std::string SettingsHub_RefreshOutcomeText(bool ok, const std::string& error);

// The catalogue checks of a commit: false with the given message when the catalogue is not empty and lacks the
// staged primary model, or, with the second model on, the staged secondary model.
bool SettingsHub_CheckModelsInCatalogue(const std::string& primaryMessage, const std::string& secondaryMessage);

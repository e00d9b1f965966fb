// The chat window's two model slots (primary and secondary provider and model), the captions of the two slot
// buttons, the hand-off with the provider dialog, the defaults filled in when the controls are built or the
// conversation cleared, and the four getters that other windows read the chat's models through. The slots outlive
// the window. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr size_t kLMChatSlotProviderBytes = 64;
constexpr size_t kLMChatSlotModelBytes = 128;

struct LMChat_ModelSlots {
    std::string primaryProvider, secondaryProvider;  // cut to 64 bytes
    std::string primaryModel, secondaryModel;        // cut to 128 bytes
    int32_t providerKind =
        0;  // of the primary, as last taken from the dialog: 1 LM-Studio, 2 OpenAI, 3 OpenRouter, 4 Agnes-AI
};
LMChat_ModelSlots& LMChat_Slots();
void LMChat_SetSlot(int32_t slot, const std::string& provider, const std::string& model);  // cut to the fields

std::string LMChat_GetPrimaryProvider();
std::string LMChat_GetSecondaryProvider();
std::string LMChat_GetPrimaryModel();
std::string LMChat_GetSecondaryModel();

// The provider dialog's result for the chat window. The dialog fills it on OK (LMChat_AcceptProviderDialog); the
// chat takes it on its own thread within one poll of timer 7098.
struct LMChat_ProviderDialogResult {
    int32_t targetSlot = 1;
    int32_t accepted = 0;
    std::string provider, model, secondModel;
    int32_t useSecondModel = 0;
    HWND dialog = nullptr;
};
LMChat_ProviderDialogResult& LMChat_ProviderDialog();
void LMChat_AcceptProviderDialog(const std::string& provider,
                                 const std::string& model,
                                 const std::string& secondModel,
                                 bool useSecondModel);

int32_t LMChat_SlotButtonId(int32_t slot);
std::string LMChat_SlotCaption(int32_t slot);
void LMChat_UpdateSlotButton(HWND window, int32_t slot);
void LMChat_RefreshModelUIImpl(HWND window);
void LMChat_RefreshModelUI(HWND window);
void LMChat_OpenProviderDialog(HWND window, int32_t slot);
void LMChat_ApplyProviderDialogResult(HWND window);
void LMChat_NormalizeModelSlots();

// Seam for opening the provider dialog: returns the dialog's window, null when it did not open. Null: the settings
// hub's Provider + Model page.
using LMChat_ProviderDialogOpenFn = HWND (*)(HWND owner);
void LMChat_SetProviderDialogOpener(LMChat_ProviderDialogOpenFn fn);

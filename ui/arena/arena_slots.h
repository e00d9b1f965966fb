// The provider and model of the arena's three slots (A, B, C = 1, 2, 3), kept in hidden controls of the arena
// window in canonical form and shown on each slot's caption button; what counts as "no model"; the speaker names
// derived from model ids (kept apart between slots); provider keys; and the provider settings for a slot. Texts
// are UTF-8. Window thread only; the pure model-text tests may run on any thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// --- control ids by slot (0 for a slot other than 1..3)
int32_t DialogForm_ModelStoreId(int32_t slot);
int32_t DialogForm_CaptionId(int32_t slot);
int32_t DialogForm_ProviderStoreId(int32_t slot);
std::string DialogForm_SlotLetter(int32_t slot);

// --- provider and model of a slot
std::string DialogForm_GetSlotProvider(HWND window, int32_t slot);  // "local", "openai", "openrouter" or "agnes"
std::string DialogForm_GetSlotModel(HWND window, int32_t slot);
std::string DialogForm_GetModelText(HWND window, int32_t id);
void DialogForm_SetSlotCaption(HWND window, int32_t slot, const std::string& provider, const std::string& model);
void DialogForm_SetSlotProvider(HWND window, int32_t slot, const std::string& provider);
void DialogForm_SetSlotProviderModel(HWND window,
                                     int32_t slot,
                                     const std::string& provider,
                                     const std::string& model,
                                     bool setName);
void DialogForm_RefreshSlotCaptions(HWND window);
std::string DialogForm_GetSlotCProvider(HWND window);
void DialogForm_SetSlotCProvider(HWND window, const std::string& provider);
void DialogForm_SetSlotCProviderModel(HWND window, const std::string& provider, const std::string& model, bool setName);

// --- provider settings for a slot
void DialogForm_OpenProviderDialog(HWND window, int32_t slot);
void DialogForm_OpenSlotCProviderDialog(HWND window);
int32_t DialogForm_ProviderSettingsSlot();  // the slot last opened, 0 before any

// --- model texts (pure)
bool DialogForm_IsNoModel(const std::string& model);
bool DialogForm_IsCloudModelName(const std::string& model);
std::string DialogForm_ModelShortName(const std::string& model);  // never empty
std::string DialogForm_ModelVariantTag(const std::string& model);
bool DialogForm_IsModelNoiseToken(const std::string& token);

// --- speaker names
std::string DialogForm_UniqueModelName(HWND window, int32_t slot, const std::string& model);
void DialogForm_AutoNameSlot(HWND window, int32_t slot);
bool DialogForm_IsDefaultName(const std::string& name);
void DialogForm_ClearAutoNames();  // the arena's reset

// --- keys
bool DialogForm_HasProviderKey(const std::string& provider);
std::string DialogForm_GetSpeechKey();

// --- per-slot arrays of a discussion: the job arrays belong to the slot workers, which install their maker.
// Null: that step is skipped and logged.
using DialogForm_CreateJobArraysFn = void (*)();
void DialogForm_SetJobArraysMaker(DialogForm_CreateJobArraysFn maker);
void DialogForm_InitSlotArrays();

// The model lists of the trading windows: the models a provider offers (LM Studio, OpenAI, OpenRouter), ordered so
// that the likely choices come first, and the model combos filled from them.
//
// Model ids are UTF-8 texts; the combos are driven through their UTF-16 messages so that any model name survives.
// The synchronous fill and the catalogue apply run on the window thread that owns the combos; the catalogue fetch
// runs on any thread and touches no window. The cloud model cache has its own lock.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kKtProviderComboId = 5202;
constexpr int32_t kKtModelAComboId = 5203;
constexpr int32_t kKtModelBComboId = 5204;

std::string ProviderDialog_CleanModelText(const std::string& text);  // "" for placeholders and loading texts

// --- texts carried by background jobs
int32_t INT_KT_IsLoadingMarker(const std::string& text);
std::string INT_KT_CleanCatalogText(const std::string& text);

// --- ordering
int32_t INT_KT_IsSmallOpenAIModel(const std::string& id);
int32_t INT_KT_IsFreeModel(const std::string& id);
void INT_KT_SortModelsForProvider(std::vector<std::string>& list, const std::string& provider);
void INT_KT_KeepOpenAIChatModels(std::vector<std::string>& list);

// --- the other model slot of the window that opened the provider dialog
// What the catalogue reads of windows it does not own. Each left null counts as "no": no opener, not that kind of
// window, an empty provider or model.
struct KT_ModelCatalogHooks {
    // The window that opened the provider dialog and the model slot (1 or 2) it edits; false when none.
    bool (*providerDialogOpener)(HWND& opener, int32_t& slot) = nullptr;
    bool (*isDialogSlotWindow)(HWND window) = nullptr;
    bool (*isChatWindow)(HWND window) = nullptr;
    std::string (*dialogSlotProvider)(HWND window, int32_t slot) = nullptr;
    std::string (*dialogSlotModel)(HWND window, int32_t slot) = nullptr;
    std::string (*chatProvider)(bool primary) = nullptr;  // the chat window's primary or secondary choice
    std::string (*chatModel)(bool primary) = nullptr;
    // The settings hub's accepted provider and models for the chat window (its provider dialog's OK).
    void (*acceptChatProvider)(const std::string& provider,
                               const std::string& model,
                               const std::string& secondModel,
                               bool useSecondModel) = nullptr;
};
void INT_KT_SetModelCatalogHooks(const KT_ModelCatalogHooks& hooks);
const KT_ModelCatalogHooks& INT_KT_ModelCatalogHooks();  // as last set; window thread only
std::string INT_KT_OtherSlotLocalModel();                // window thread only

// --- combos
std::string INT_KT_ComboItemText(HWND combo, int32_t index);  // trimmed; "" for a null combo or a bad index
void INT_KT_PopulateModelCombosEx(HWND window, int32_t providerId, int32_t modelAId, int32_t modelBId, bool force);
void INT_KT_PopulateModelCombos(HWND window, bool force);
// 1 with the ids joined by record separators when any model was found; else 0 with the placeholder and the
// provider's last error in errorText.
int32_t INT_KT_FetchModelCatalog(const std::string& provider,
                                 const std::string& currentA,
                                 const std::string& currentB,
                                 bool force,
                                 std::string& catalogue,
                                 std::string& errorText);
void INT_KT_ApplyProviderModelCatalogToCombos(HWND window,
                                              int32_t modelAId,
                                              int32_t modelBId,
                                              const std::string& currentA,
                                              const std::string& currentB,
                                              const std::string& catalogue,
                                              const std::string& errorText);

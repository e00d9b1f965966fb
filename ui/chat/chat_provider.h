// The chat window's provider and model rules: the class of a provider text, the "provider:model" selector a chat
// request is routed by, the default model of each cloud provider, the automatic choice of a usable primary model
// (LM Studio first, then the cloud providers that have a key) and the rule that ties the "Use Tools" box to a local
// primary provider. Nothing here talks to a model; only LM Studio's model discovery and the key getters are asked.
// Window thread, except that the automatic choice may run with no window on the chat's worker.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// "openrouter", "openai", "deepseek", "grok", "agnes", "anthropic", "local", or empty.
std::string LMChat_ProviderClass(const std::string& provider);
bool LMChat_IsLocalProvider(const std::string& provider);
bool LMChat_PrimaryIsLocal();
std::string LMChat_GetSlotProvider(int32_t slot);  // 2 the secondary pair, anything else the primary
std::string LMChat_GetSlotModel(int32_t slot);
void LMChat_ClearSecondary();

std::string LMChat_NormalizeModelSelector(const std::string& provider, const std::string& model);
std::string LMChat_BuildModelSelector(const std::string& provider, const std::string& model);
std::string LMChat_DefaultCloudModel(const std::string& providerWord);
bool LMChat_TryCloudProvider(HWND window, const std::string& providerWord);
bool LMChat_AutoSelectModelIfNeeded(HWND window);
void LMChat_RefreshUseToolsBox(HWND window);

// Where the choice learns what LM Studio has loaded and which providers have a key. Each entry left null is the
// real source: LM Studio at its default local address, and the providers' stored keys and environment.
struct LMChat_ModelSources {
    int32_t (*detectLocalModels)() = nullptr;                 // the number of models LM Studio has loaded
    std::string (*loadedLocalModel)(int32_t slot) = nullptr;  // the model key of loaded slot 1 or 2
    std::string (*providerKey)(const std::string& word) = nullptr;
};
void LMChat_SetModelSources(const LMChat_ModelSources& sources);
int32_t LMChat_DetectLocalModels();
std::string LMChat_LoadedLocalModel(int32_t slot);
bool LMChat_ProviderHasKey(const std::string& word);  // a key that is still enciphered counts as none

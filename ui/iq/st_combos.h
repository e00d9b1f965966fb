// The provider, model and vision combos of the IQTools page: filled from the providers' model lists with the saved
// choices restored, read back as provider words and "provider:model" selectors, and the IQ guard profile. Every
// operation takes the window that holds the page's controls; window thread of the page only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t IDC_ST_USE_TOOLS = 2178;  // Use Tools check box

// OpenRouter models shown in a combo; set back to 120 whenever it is below 1.
extern int32_t INT_ST_OpenRouterModelCap;

// --- reading the choices
std::string INT_ST_GetProvider(HWND page);      // "local", "openai", "openrouter", "agnes" or "coingecko"
std::string INT_ST_GetPrimaryModel(HWND page);  // "" for "<auto>" and placeholder items
std::string INT_ST_GetSecondaryModel(HWND page);
std::string INT_ST_GetVisionProviderChoice(HWND page);  // "openai", "openrouter" or "lmstudio"
std::string INT_ST_GetVisionProvider(HWND page);
int32_t INT_ST_ToolsActive(HWND page);
std::string INT_ST_GetGuardProfile(HWND page);

// --- selectors
void INT_ST_SplitProviderModel(const std::string& text, std::string& provider, std::string& model);
std::string INT_ST_BuildModelSelector(HWND page, const std::string& modelText, int32_t slot);
// Always one of "legacy_inproc", "phase2_canary", "phase1_stability".
std::string INT_ST_NormalizeGuardProfile(const std::string& text);

// --- filling the combos
void INT_ST_FillProviderCombo(HWND page, const std::string& provider);
void INT_ST_FillVisionProviderCombo(HWND page, const std::string& provider);
void INT_ST_SelectVisionProvider(HWND page, const std::string& provider);
void PopulateModelCombo(HWND page);
void PopulateVisionModelCombo(HWND page);

// BetterPrompt prompt building: the prompt a wrapper request is about, the preset template filled with it (a
// fixed preset, the user's MANUAL text, or AUTO, where the local model picks the preset), and the legacy meta
// prompt. Texts are UTF-8; line breaks CR LF.
#pragma once

#include <cstdint>
#include <string>

std::string IQBP_StripQuotes(const std::string& text);
std::string IQBP_ExtractPromptFromRequest(const std::string& request);
int32_t IQBP_ReplaceIfPresent(std::string& text, const std::string& placeholder, const std::string& replacement);
std::string IQBP_FillTemplate(const std::string& templateText, const std::string& request);
std::string IQBP_PickPresetFromReply(const std::string& reply);
std::string IQBP_AutoSelectPreset(const std::string& request, std::string& trace, const std::string& model);
// The enhanced prompt; "" with legacy 1 when neither a preset key, a fallback key nor a manual text was given.
std::string IQBP_BuildEnhancedPrompt(const std::string& request,
                                     const std::string& presetKey,
                                     const std::string& fallbackKey,
                                     const std::string& manualText,
                                     std::string& selectedKey,
                                     std::string& trace,
                                     int32_t& legacy,
                                     const std::string& model);
// The same under the name the strategy uses: applied preset, choice reason (the trace) and default-mode flag.
std::string IQBP_BuildPresetPrompt(const std::string& request,
                                   const std::string& presetKey,
                                   const std::string& fallbackKey,
                                   const std::string& manualText,
                                   const std::string& model,
                                   std::string& appliedPreset,
                                   std::string& reason,
                                   int32_t& defaultMode);
std::string IQBP_BuildLegacyImprovePrompt(const std::string& request, const std::string& style);
std::string IQBP_DefaultEnhancePrompt(const std::string& request, const std::string& style);

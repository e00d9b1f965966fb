// Provider words, display names, captions and key presence for the windows that let a user pick a chat provider
// (LM-Studio, OpenAI, OpenRouter, Agnes-AI), so that every window spells providers the same way. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

// "lm-studio", "openai", "openrouter", "agnes", or empty for a text that names none of them.
std::string LMChat_NormalizeProvider(const std::string& provider);
// The provider's key from its module, the configuration or the environment; empty when none (a value the key
// store could not decipher counts as none).
std::string LMChat_ProviderApiKey(const std::string& provider);
bool LMChat_ProviderIsUsable(const std::string& provider);
std::string LMChat_ProviderDisplayName(const std::string& provider);
// "<display name>: <model>" ("(no model)" for a blank model), cut to maxChars with "..." (0 or less: 40).
std::string LMChat_ProviderModelCaption(const std::string& provider, const std::string& model, int32_t maxChars);

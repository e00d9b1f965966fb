// The "provider:model" selector that names an AI service and a model, and the API-key lookup per provider word.
// Texts are UTF-8.
#pragma once

#include <string>

// True when the text is a selector with a known provider word; provider is then its canonical word ("local",
// "openai", "deepseek", "openrouter", "grok", "agnes", "endpoint") and model the trimmed rest. False otherwise:
// provider empty, model the part after the first ":" (or the whole trimmed text when the text is no selector);
// callers then treat the whole text as a local model name.
bool LMS_ParseProviderModel(const std::string& text, std::string& provider, std::string& model);

// The first non-empty key among the provider's stored key and its environment variables; "" for an unknown word.
std::string LMS_GetProviderAPIKey(const std::string& providerWord);

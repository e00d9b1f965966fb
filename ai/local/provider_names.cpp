// Provider names for the windows. No state: every call reads the current module keys, configuration and
// environment, without a lock, as their owners allow; called on the windows' threads.
#include "ai/local/provider_names.h"

#include "ai/local/lms_selector.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openrouter_settings.h"
#include "config/credentials.h"
#include "core/plain_text.h"

namespace {

constexpr int32_t kDefaultCaptionChars = 40;
constexpr char kUndecipheredPrefix[] = "crypted-";

bool INT_LMChat_Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// A value the key store could not decipher is no key; the next source is tried instead of ending the lookup.
std::string INT_LMChat_Usable(const std::string& key) {
    const std::string trimmed = plain::Trim(key);
    return trimmed.compare(0, 8, kUndecipheredPrefix) == 0 ? std::string() : trimmed;
}

}  // namespace

std::string LMChat_NormalizeProvider(const std::string& provider) {
    const std::string word = plain::Lower(plain::Trim(provider));
    if (word.empty()) {
        return word;
    }
    if (INT_LMChat_Contains(word, "openrouter")) {
        return "openrouter";
    }
    if (INT_LMChat_Contains(word, "openai")) {
        return "openai";
    }
    if (INT_LMChat_Contains(word, "agnes")) {
        return "agnes";
    }
    if (INT_LMChat_Contains(word, "lm-studio") || INT_LMChat_Contains(word, "lm studio") ||
        INT_LMChat_Contains(word, "lmstudio") || word == "local" || word.compare(0, 6, "local:") == 0) {
        return "lm-studio";
    }
    return std::string();
}

// Sources in turn: the module's key (OpenAI, OpenRouter), the configuration credential, then the provider's
// stored key and environment variables.
std::string LMChat_ProviderApiKey(const std::string& provider) {
    const std::string word = LMChat_NormalizeProvider(provider);
    std::string key;
    const char* credential = nullptr;
    if (word == "openai") {
        key = plain::Trim(AIU_GetAPI_Key());
        credential = "OpenAIAPIKey";
    } else if (word == "openrouter") {
        key = plain::Trim(AIO_GetAPI_Key());
        credential = "OpenRouterAPIKey";
    } else if (word == "agnes") {
        credential = "AgnesAPIKey";
    }
    key = INT_LMChat_Usable(key);
    if (key.empty() && credential != nullptr) {
        key = INT_LMChat_Usable(LoadRuntimeKeyPlain(credential, credential));
    }
    if (key.empty() && !word.empty()) {
        key = INT_LMChat_Usable(LMS_GetProviderAPIKey(word));
    }
    return key;
}

bool LMChat_ProviderIsUsable(const std::string& provider) {
    const std::string word = LMChat_NormalizeProvider(provider);
    if (word == "lm-studio") {
        return true;
    }
    if (word == "openai" || word == "openrouter" || word == "agnes") {
        return !LMChat_ProviderApiKey(word).empty();
    }
    return false;
}

std::string LMChat_ProviderDisplayName(const std::string& provider) {
    const std::string word = LMChat_NormalizeProvider(provider);
    if (word == "lm-studio") {
        return "LM-Studio";
    }
    if (word == "openai") {
        return "OpenAI";
    }
    if (word == "openrouter") {
        return "OpenRouter";
    }
    if (word == "agnes") {
        return "Agnes-AI";
    }
    return plain::Trim(provider);
}

std::string LMChat_ProviderModelCaption(const std::string& provider, const std::string& model, int32_t maxChars) {
    std::string name = LMChat_ProviderDisplayName(provider);
    if (name.empty()) {
        name = plain::Trim(provider);
    }
    const std::string trimmedModel = plain::Trim(model);
    const std::wstring caption = plain::Wide(name + ": " + (trimmedModel.empty() ? "(no model)" : trimmedModel));
    const size_t limit = static_cast<size_t>(maxChars > 0 ? maxChars : kDefaultCaptionChars);
    if (caption.size() <= limit) {
        return plain::Utf8(caption);
    }
    return plain::Utf8(caption.substr(0, limit >= 3 ? limit - 3 : 0)) + "...";
}

// The provider-model selector and the provider key lookup. No state of its own; the keys are read from the
// provider modules, the configuration and the environment on every call.
#include "ai/local/lms_selector.h"

#include <windows.h>

#include <vector>

#include "ai/providers/deepseek_client.h"
#include "ai/providers/gemini_settings.h"
#include "ai/providers/groq_settings.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openrouter_settings.h"
#include "config/credentials.h"
#include "core/plain_text.h"

namespace {

struct ProviderAlias {
    const char* written;
    const char* canonical;
};

constexpr ProviderAlias kAliases[] = {
    {"lm", "local"},
    {"lms", "local"},
    {"lmstudio", "local"},
    {"local", "local"},
    {"openai", "openai"},
    {"aiu", "openai"},
    {"deepseek", "deepseek"},
    {"aid", "deepseek"},
    {"openrouter", "openrouter"},
    {"aio", "openrouter"},
    {"grok", "grok"},
    {"xai", "grok"},
    {"aix", "grok"},
    {"agnes", "agnes"},
    {"agnes-ai", "agnes"},
    {"agnesai", "agnes"},
    {"endpoint", "endpoint"},
    {"endpointapi", "endpoint"},
    {"api", "endpoint"},
    {"apiprovider", "endpoint"},
    {"api-provider", "endpoint"},
    {"provider", "endpoint"},
    {"openaicompat", "endpoint"},
    {"openai-compat", "endpoint"},
    {"compat", "endpoint"},
};

std::string EnvValue(const char* name) {
    const std::wstring wide = plain::Wide(name);
    const DWORD needed = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (needed == 0) {
        return std::string();
    }
    std::wstring value(needed, L'\0');
    const DWORD got = GetEnvironmentVariableW(wide.c_str(), value.data(), needed);
    value.resize(got < needed ? got : 0);
    return plain::Trim(plain::Utf8(value));
}

std::string ConfigKey(const char* name) {
    return plain::Trim(LoadRuntimeKeyPlain(name, name));
}

std::string FirstOf(const std::string& stored, const std::vector<const char*>& variables) {
    const std::string key = plain::Trim(stored);
    if (!key.empty()) {
        return key;
    }
    for (const char* name : variables) {
        const std::string value = EnvValue(name);
        if (!value.empty()) {
            return value;
        }
    }
    return std::string();
}

}  // namespace

bool LMS_ParseProviderModel(const std::string& text, std::string& provider, std::string& model) {
    provider.clear();
    model = plain::Trim(text);
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    const std::string word = plain::Lower(plain::Trim(text.substr(0, colon)));
    if (word == "http" || word == "https") {
        return false;
    }
    model = plain::Trim(text.substr(colon + 1));
    for (const ProviderAlias& alias : kAliases) {
        if (word == alias.written) {
            provider = alias.canonical;
            return true;
        }
    }
    return false;
}

std::string LMS_GetProviderAPIKey(const std::string& providerWord) {
    const std::string word = plain::Lower(plain::Trim(providerWord));
    if (word == "openai") {
        return FirstOf(AIU_GetAPI_Key(), {"OPENAI_API_KEY"});
    }
    if (word == "anthropic") {
        return FirstOf(ConfigKey("AnthropicAPIKey"), {"ANTHROPIC_API_KEY"});
    }
    if (word == "google" || word == "gemini") {
        return FirstOf(AIG_GetAPI_Key(), {"GOOGLE_API_KEY", "GEMINI_API_KEY"});
    }
    if (word == "deepseek") {
        return FirstOf(AID_GetAPI_Key(), {"DEEPSEEK_API_KEY"});
    }
    if (word == "openrouter") {
        return FirstOf(AIO_GetAPI_Key(), {"OPENROUTER_API_KEY"});
    }
    if (word == "grok" || word == "xai") {
        return FirstOf(AIX_GetAPI_Key(), {"GROK_API_KEY", "GROQ_API_KEY", "XAI_API_KEY"});
    }
    if (word == "agnes" || word == "agnes-ai" || word == "agnesai") {
        return FirstOf(ConfigKey("AgnesAPIKey"), {"AGNES_API_KEY"});
    }
    return std::string();
}

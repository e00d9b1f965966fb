// The provider-model selector and the provider key lookup.
#include <gtest/gtest.h>

#include <windows.h>

#include "ai/local/lms_selector.h"
#include "ai/providers/groq_settings.h"
#include "ai/providers/openrouter_settings.h"

namespace {

TEST(LmsProviderModel, SplitsKnownProvidersAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        bool ok;
        const char* provider;
        const char* model;
    };
    // Aliases map to one name per provider, such as lms to local, xai to grok and aio to
    // openrouter. A known provider splits at the first colon only, so "local:qwen:2" keeps
    // "qwen:2" as its model. Web addresses are refused before any split, whatever their case.
    const Case cases[] = {
        {"OpenAI:gpt-4o", true, "openai", "gpt-4o"},
        {" lms : qwen-7b ", true, "local", "qwen-7b"},
        {"local:qwen:2", true, "local", "qwen:2"},
        {"xai:grok-3", true, "grok", "grok-3"},
        {"api-provider:my-model", true, "endpoint", "my-model"},
        {"agnes-ai:a1", true, "agnes", "a1"},
        {"aio:meta/llama", true, "openrouter", "meta/llama"},
        {"http://127.0.0.1:1234/v1", false, "", "http://127.0.0.1:1234/v1"},
        {"HTTPS://host:1/x", false, "", "HTTPS://host:1/x"},
        {"qwen2.5:7b", false, "", "7b"},  // no provider word: callers use the whole text
        {":qwen", false, "", ":qwen"},
        {"qwen", false, "", "qwen"},
    };
    for (const Case& c : cases) {
        // The provider starts as "x" so that a refusal has to clear it, and not merely leave it
        // alone.
        std::string provider = "x";
        std::string model;
        EXPECT_EQ(c.ok, LMS_ParseProviderModel(c.text, provider, model)) << c.text;
        EXPECT_EQ(c.provider, provider) << c.text;
        EXPECT_EQ(c.model, model) << c.text;
    }
}

class LmsProviderKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        // Environment variables belong to the whole process. A null value deletes the variable, so
        // keys on the developer's machine cannot decide the result.
        for (const wchar_t* name : kVars) {
            SetEnvironmentVariableW(name, nullptr);
        }
        AIX_Initialize();
        // A stored key comes before the environment, so it has to be empty for the variables to be
        // looked at.
        AIX_SetAPI_Key("");
    }
    // The same clearing afterwards keeps the test's keys from reaching later tests.
    void TearDown() override { SetUp(); }
    static constexpr const wchar_t* kVars[] = {L"GROK_API_KEY", L"GROQ_API_KEY", L"XAI_API_KEY", L"DEEPSEEK_API_KEY",
                                               L"AGNES_API_KEY"};
};

TEST_F(LmsProviderKeys, StoredKeyFirstThenEnvironmentInOrder) {
    // The alias XAI is looked up as grok. With GROK_API_KEY absent, GROQ_API_KEY comes before
    // XAI_API_KEY, and its value is trimmed.
    SetEnvironmentVariableW(L"GROQ_API_KEY", L" gsk-groq ");
    SetEnvironmentVariableW(L"XAI_API_KEY", L"xai-key");
    EXPECT_EQ("gsk-groq", LMS_GetProviderAPIKey(" XAI "));
    SetEnvironmentVariableW(L"GROK_API_KEY", L"   ");  // blanks only count as empty
    EXPECT_EQ("gsk-groq", LMS_GetProviderAPIKey("grok"));
    // All three variables are set by now, one of them blank, and the stored key still wins.
    AIX_SetAPI_Key("module-key");
    EXPECT_EQ("module-key", LMS_GetProviderAPIKey("grok"));

    // The variable is set before AIO_Initialize runs, and the key set on the module afterwards
    // replaces it.
    SetEnvironmentVariableW(L"OPENROUTER_API_KEY", L"or-env");
    AIO_Initialize();
    EXPECT_EQ("or-env", LMS_GetProviderAPIKey("openrouter"));
    AIO_SetAPI_Key("or-module");
    EXPECT_EQ("or-module", LMS_GetProviderAPIKey("OpenRouter"));
    AIO_Initialize();

    SetEnvironmentVariableW(L"AGNES_API_KEY", L"agnes-env");
    EXPECT_EQ("agnes-env", LMS_GetProviderAPIKey("agnesai"));
    // Words without keys of their own look nowhere.
    SetEnvironmentVariableW(L"DEEPSEEK_API_KEY", L"ds");
    EXPECT_EQ("", LMS_GetProviderAPIKey("local"));
    EXPECT_EQ("", LMS_GetProviderAPIKey("endpoint"));
    EXPECT_EQ("", LMS_GetProviderAPIKey("aid"));
}

}  // namespace

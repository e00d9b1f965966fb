// Provider words, display names, captions and usability as the windows see them.
#include <gtest/gtest.h>

#include <windows.h>

#include "ai/local/provider_names.h"
#include "ai/providers/openai_client.h"
#include "ai/providers/openrouter_settings.h"
#include "config/credentials.h"
#include "endpoint_fake.h"

namespace {

void SetVariable(const wchar_t* name, const wchar_t* value) {
    SetEnvironmentVariableW(name, value);
}

TEST(ProviderNames, NormalizeFindsTheProviderWord) {
    struct Case {
        const char* text;
        const char* word;
    };
    const Case cases[] = {
        {"LM Studio", "lm-studio"},
        {"lmstudio", "lm-studio"},
        {" Local ", "lm-studio"},
        {"local:qwen", "lm-studio"},
        {"LM-Studio", "lm-studio"},
        {"localhost", ""},
        {"lm", ""},
        {"", ""},
        {"OpenRouter (paid)", "openrouter"},
        {"myopenaiproxy", "openai"},
        {"Agnes-AI", "agnes"},
        {"openrouter/openai", "openrouter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LMChat_NormalizeProvider(c.text), c.word);
    }
}

TEST(ProviderNames, DisplayNamesAndCaptions) {
    EXPECT_EQ(LMChat_ProviderDisplayName("lmstudio"), "LM-Studio");
    EXPECT_EQ(LMChat_ProviderDisplayName("AGNES"), "Agnes-AI");
    EXPECT_EQ(LMChat_ProviderDisplayName("  Mystery  "), "Mystery");
    const std::string kLongModel(60, 'm');
    struct Case {
        const char* provider;
        const char* model;
        int32_t max;
        const char* caption;
    };
    const Case cases[] = {
        {"openai", " gpt-4o-mini ", 0, "OpenAI: gpt-4o-mini"},
        {"openai", "gpt-4o-mini", 10, "OpenAI:..."},
        {"openai", "gpt-4o-mini", 19, "OpenAI: gpt-4o-mini"},  // exactly the maximum is not cut
        {" Mystery ", "", 0, "Mystery: (no model)"},
        {"openrouter", kLongModel.c_str(), -1, "OpenRouter: mmmmmmmmmmmmmmmmmmmmmmmmm..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(LMChat_ProviderModelCaption(c.provider, c.model, c.max), c.caption);
    }
}

class ProviderKeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        epfake::InitJson();
        Clear();
    }
    void TearDown() override { Clear(); }
    static void Clear() {
        AIU_SetAPI_Key("");
        AIO_SetAPI_Key("");
        MCP_Config_ClearProviderKeys();
        for (const wchar_t* name : {L"OPENAI_API_KEY", L"OPENROUTER_API_KEY", L"AGNES_API_KEY"}) {
            SetVariable(name, nullptr);
        }
    }
};

TEST_F(ProviderKeysTest, UsableWhenAKeyIsFoundInAnySource) {
    EXPECT_TRUE(LMChat_ProviderIsUsable("LM Studio"));  // no server and no key needed
    EXPECT_FALSE(LMChat_ProviderIsUsable("openai"));
    EXPECT_FALSE(LMChat_ProviderIsUsable("mystery"));
    EXPECT_FALSE(LMChat_ProviderIsUsable(""));

    AIU_SetAPI_Key(" sk-module ");
    EXPECT_EQ(LMChat_ProviderApiKey("OpenAI"), "sk-module");
    AIO_SetAPI_Key("sk-or");
    EXPECT_EQ(LMChat_ProviderApiKey("openrouter"), "sk-or");
    MCP_Config_SetProviderKey(ProviderKeySlot::kAgnes, "ag-config");
    EXPECT_EQ(LMChat_ProviderApiKey("agnes"), "ag-config");
    MCP_Config_ClearProviderKeys();
    SetVariable(L"AGNES_API_KEY", L"ag-env");
    EXPECT_EQ(LMChat_ProviderApiKey("Agnes-AI"), "ag-env");
    EXPECT_TRUE(LMChat_ProviderIsUsable("agnes"));
}

TEST_F(ProviderKeysTest, UndecipheredValueIsNoKey) {
    MCP_Config_SetProviderKey(ProviderKeySlot::kOpenAI, "crypted-QUJDREVGRw==");
    EXPECT_EQ(LMChat_ProviderApiKey("openai"), "");
    EXPECT_FALSE(LMChat_ProviderIsUsable("openai"));
    // It does not hide a key that a later source holds.
    SetVariable(L"OPENAI_API_KEY", L"sk-env");
    EXPECT_EQ(LMChat_ProviderApiKey("openai"), "sk-env");
}

}  // namespace

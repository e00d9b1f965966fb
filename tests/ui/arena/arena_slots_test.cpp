// Slot provider, model and speaker names on a window holding the slot controls: canonical providers, captions,
// automatic names kept apart between slots, the user's own names, the pure model-id rules, keys (a key that the
// key store could not decipher is none) and the provider settings opened for a slot.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "ai/providers/openai_settings.h"
#include "config/credentials.h"
#include "tests/ui/arena/arena_form_fixture.h"
#include "trading/hub/settings/settings_entry.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_slots.h"

namespace {

std::string Text(const ArenaForm& form, int32_t id) {
    return DialogForm_GetCtlText(form.hwnd(), id);
}

TEST(ArenaSlots, ProviderStoresReadBackCanonical) {
    ArenaForm form;
    form.Slots();
    struct Case {
        const char* stored;
        const char* read;
    };
    const Case cases[] = {
        {"LM Studio", "local"},          {"lmstudio", "local"}, {"local:qwen", "local"},
        {"lm-studio", "local"},          {"mystery", "local"},  {"", "local"},
        {"My OpenRouter", "openrouter"}, {"OPENAI", "openai"},  {" Agnes-AI ", "agnes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        DialogForm_SetCtlText(form.hwnd(), 2232, c.stored);
        EXPECT_EQ(DialogForm_GetSlotProvider(form.hwnd(), 2), c.read);
    }
    EXPECT_EQ(DialogForm_GetSlotProvider(form.hwnd(), 4), "local");
    EXPECT_EQ(DialogForm_GetSlotModel(form.hwnd(), 0), "");

    DialogForm_SetSlotProvider(form.hwnd(), 1, "LM Studio");
    EXPECT_EQ(Text(form, 2231), "local");
    DialogForm_SetSlotCProvider(form.hwnd(), "openrouter");
    EXPECT_EQ(DialogForm_GetSlotCProvider(form.hwnd()), "openrouter");
    EXPECT_EQ(Text(form, 2074), "OpenRouter");  // slot C's model store still holds "None"
}

TEST(ArenaSlots, NoModelShowsTheProviderAloneOnTheCaption) {
    ArenaForm form;
    form.Slots();
    for (const char* model : {"<None>", "NoNe", "   ", "<select a model>"}) {
        SCOPED_TRACE(model);
        EXPECT_TRUE(DialogForm_IsNoModel(model));
        DialogForm_SetSlotProviderModel(form.hwnd(), 1, "local", model, true);
        EXPECT_EQ(Text(form, 2003), "LM-Studio");
        EXPECT_EQ(Text(form, 2043), "");  // no name from no model
    }
    EXPECT_FALSE(DialogForm_IsNoModel("none-such-model"));

    DialogForm_SetSlotProviderModel(form.hwnd(), 2, "openai", " gpt-4o-mini ", false);
    EXPECT_EQ(Text(form, 2235), "gpt-4o-mini");
    EXPECT_EQ(Text(form, 2232), "openai");
    EXPECT_EQ(Text(form, 2004), "OpenAI: gpt-4o-mini");
    EXPECT_EQ(DialogForm_GetModelText(form.hwnd(), 2004), "gpt-4o-mini");  // the store, not the caption

    const std::string longModel(150, 'm');
    DialogForm_SetSlotProviderModel(form.hwnd(), 3, "local", longModel, false);
    const std::string caption = Text(form, 2074);
    EXPECT_EQ(caption.size(), 120u);
    EXPECT_EQ(caption.substr(117), "...");
}

TEST(ArenaSlots, SpeakerNamesAreKeptApartBetweenSlots) {
    ArenaForm form;
    form.Slots();
    DialogForm_ClearAutoNames();
    DialogForm_SetSlotProviderModel(form.hwnd(), 1, "local", "qwen2.5-7b-instruct", true);
    EXPECT_EQ(Text(form, 2043), "Qwen2.5");

    // Same family, another variant: the variant tag tells them apart.
    DialogForm_SetSlotProviderModel(form.hwnd(), 2, "local", "qwen2.5-coder-7b-instruct-q4", true);
    EXPECT_EQ(Text(form, 2044), "Qwen2.5 Coder");
    // The same model id without a tag: the slot letter.
    DialogForm_SetSlotProviderModel(form.hwnd(), 2, "local", "qwen2.5-7b-instruct", true);
    EXPECT_EQ(Text(form, 2044), "Qwen2.5 B");
    EXPECT_EQ(Text(form, 2043), "Qwen2.5");  // slot A keeps its name

    // The automatic name follows the model; a name the user typed stays.
    DialogForm_SetSlotProviderModel(form.hwnd(), 2, "local", "mistral-7b-v0.3", true);
    EXPECT_EQ(Text(form, 2044), "Mistral");
    DialogForm_SetCtlText(form.hwnd(), 2043, "Ada");
    DialogForm_SetSlotProviderModel(form.hwnd(), 1, "openai", "openai/gpt-4o", true);
    EXPECT_EQ(Text(form, 2043), "Ada");

    DialogForm_SetCtlText(form.hwnd(), 2045, "Friend C");  // a default name is not the user's
    DialogForm_SetSlotCProviderModel(form.hwnd(), "local", "llama3:8b", true);
    EXPECT_EQ(Text(form, 2045), "Llama3:");
}

TEST(ArenaSlots, ModelIdRules) {
    struct Short {
        const char* model;
        const char* name;
    };
    const Short shorts[] = {
        {"openai/gpt-4o-mini", "Gpt"},
        {"qwen2.5-7b-instruct-q4", "Qwen2.5"},
        {"mistral", "Mistral"},
        {"llama3:8b", "Llama3:"},  // the size goes, the colon stays
        {"", "Model"},
        {"abcdefghijklmnopqrstu-x", "abcdefghijkl"},  // a candidate of 21 characters: the base's first 12
        {"70b-chat", "70b-chat"},                     // nothing left of the candidate
        {"\xC3\xA9lan-7b", "\xC3\x89lan"},
    };
    for (const Short& c : shorts) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(DialogForm_ModelShortName(c.model), c.name);
    }

    struct Tag {
        const char* model;
        const char* tag;
    };
    const Tag tags[] = {
        {"qwen2.5-coder-7b-instruct", "Coder"},
        {"llama3:8b", ""},                    // only a size after the colon
        {"mistral-7b-instruct-gguf-q8", ""},  // sizes, quantisations and format words only
        {"org/deepseek-r1-distill-llama-8b", "Llama"},
        {"phi--mini", ""},  // an empty field ends the search
        {"", ""},
    };
    for (const Tag& c : tags) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(DialogForm_ModelVariantTag(c.model), c.tag);
    }

    struct Noise {
        const char* token;
        bool noise;
    };
    const Noise tokens[] = {
        {"", true},       {"GGUF", true},   {"q4", true},      {"q8_0", true},   {"r1", true},   {"v", true},
        {"i1234", false}, {"v0.2", false},  {"r1b", false},    {"7b", true},     {"1.5b", true}, {"8x7b", true},
        {"b", true},      {"coder", false}, {"vision", false}, {"qwen2", false},
    };
    for (const Noise& c : tokens) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(DialogForm_IsModelNoiseToken(c.token), c.noise);
    }

    for (const char* cloud : {"openai/gpt-4o", " Anthropic:claude ", "cohere/command", "xai:grok-2"}) {
        EXPECT_TRUE(DialogForm_IsCloudModelName(cloud)) << cloud;
    }
    for (const char* local : {"", "qwen2.5-7b", "meta/llama", "openai"}) {
        EXPECT_FALSE(DialogForm_IsCloudModelName(local)) << local;
    }
}

// Keys are looked up in the OpenAI client, the configuration's key slots and the environment.
class ArenaKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = AIU_GetAPI_Key();
        MCP_Config_ClearProviderKeys();
        AIU_SetAPI_Key("");
        _wputenv(L"OPENAI_API_KEY=");
        _wputenv(L"OPENROUTER_API_KEY=");
    }
    void TearDown() override {
        MCP_Config_ClearProviderKeys();
        AIU_SetAPI_Key(saved_);
    }
    std::string saved_;
};

TEST_F(ArenaKeys, UndecipheredKeysCountAsMissing) {
    EXPECT_TRUE(DialogForm_HasProviderKey("local"));
    EXPECT_TRUE(DialogForm_HasProviderKey("LM Studio"));
    EXPECT_FALSE(DialogForm_HasProviderKey("openai"));
    EXPECT_EQ(DialogForm_GetSpeechKey(), "");

    MCP_Config_SetProviderKey(ProviderKeySlot::kOpenAI, "crypted-QUJDRA==");
    AIU_SetAPI_Key("crypted-QUJDRA==");
    EXPECT_FALSE(DialogForm_HasProviderKey("openai"));
    EXPECT_FALSE(DialogForm_HasProviderKey("somewhere else"));  // names no provider: the OpenAI key decides
    EXPECT_EQ(DialogForm_GetSpeechKey(), "");

    MCP_Config_SetProviderKey(ProviderKeySlot::kOpenAI, " sk-plain ");
    EXPECT_TRUE(DialogForm_HasProviderKey("openai"));
    EXPECT_TRUE(DialogForm_HasProviderKey("somewhere else"));
    EXPECT_FALSE(DialogForm_HasProviderKey("openrouter"));
    EXPECT_EQ(DialogForm_GetSpeechKey(), "sk-plain");
}

HWND g_openedOwner = nullptr;
int32_t g_openedSection = -1;
void RecordOpen(HWND owner, int32_t section, int32_t /*page*/, HWND /*target*/) {
    g_openedOwner = owner;
    g_openedSection = section;
}

TEST(ArenaSlots, ProviderSettingsOpenForTheChosenSlot) {
    ArenaForm form;
    SettingsHub_SetOpenHook(&RecordOpen);
    DialogForm_OpenProviderDialog(nullptr, 2);  // no window: nothing opens
    EXPECT_EQ(g_openedOwner, nullptr);
    DialogForm_OpenProviderDialog(form.hwnd(), 2);
    EXPECT_EQ(g_openedOwner, form.hwnd());
    EXPECT_EQ(g_openedSection, kSettingsHubSectionProvider);
    EXPECT_EQ(DialogForm_ProviderSettingsSlot(), 2);
    DialogForm_OpenSlotCProviderDialog(form.hwnd());
    EXPECT_EQ(DialogForm_ProviderSettingsSlot(), 3);
    SettingsHub_SetOpenHook(nullptr);
}

int g_arraysMade = 0;
void CountArrays() {
    ++g_arraysMade;
}

TEST(ArenaSlots, SlotArraysAreMadeOnceAndStartWithNoAutomaticNames) {
    ArenaForm form;
    form.Slots();
    DialogForm_SetSlotProviderModel(form.hwnd(), 1, "local", "gemma-2b", true);
    ASSERT_EQ(Text(form, 2043), "Gemma");
    DialogForm_SetJobArraysMaker(&CountArrays);
    DialogForm_InitSlotArrays();
    DialogForm_InitSlotArrays();
    EXPECT_EQ(g_arraysMade, 1);
    DialogForm_SetJobArraysMaker(nullptr);
    // The memory no longer knows "Gemma" came from a model: it is now the user's name and stays.
    DialogForm_SetSlotProviderModel(form.hwnd(), 1, "local", "phi-3-mini", true);
    EXPECT_EQ(Text(form, 2043), "Gemma");
}

}  // namespace

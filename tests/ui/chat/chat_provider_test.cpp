// Provider classes, the selector routing table, the automatic model choice with LM Studio and the provider keys
// answered by the test, the default cloud models and the "Use Tools" rule.
#include "ui/chat/chat_provider.h"

#include <gtest/gtest.h>

#include "ai/local/lms_state.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openrouter_settings.h"
#include "chat_core_fixture.h"
#include "core/log.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_layout.h"

namespace {

using chatcore::g_src;

// The class is found by words inside the text, whatever the case: "My OpenAI proxy" gives
// "openai". A text with two provider words shows the precedence, as "openrouter-openai" must give
// "openrouter". LM Studio needs a separator between its two words, so "lmstudio" gives the empty
// class, as an empty text does.
TEST(ChatProvider, ClassOfAProviderText) {
    const std::pair<const char*, const char*> cases[] = {
        {"OpenRouter", "openrouter"},
        {"LM-Studio", "local"},
        {"Agnes-AI", "agnes"},
        {"My OpenAI proxy", "openai"},
        {"lmstudio", ""},
        {"  LM Studio ", "local"},
        {"xAI", "grok"},
        {"Grok", "grok"},
        {"DeepSeek", "deepseek"},
        {"Anthropic", "anthropic"},
        {"local", "local"},
        {"", ""},
        {"openrouter-openai", "openrouter"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LMChat_ProviderClass(c.first), c.second) << c.first;
    }
}

// A chat goes to the provider the user chose: under OpenRouter a vendor-prefixed model stays an OpenRouter model.
TEST(ChatProvider, SelectorRoutingTable) {
    // The usual result is the provider's class, a colon and the model. A colon in the model does
    // not by itself make it a written selector: "qwen:2" still gets "local:" in front, while
    // "openai:gpt-4o" and "endpoint:box" pass unchanged even under OpenRouter. A model of blanks
    // gives an empty selector, and under Anthropic the model comes back without any prefix.
    struct Case {
        const char* provider;
        const char* model;
        const char* selector;
    } cases[] = {
        {"OpenRouter", "meta-llama/llama-3-8b", "openrouter:meta-llama/llama-3-8b"},
        {"OpenRouter", "openai/gpt-4o", "openrouter:openai/gpt-4o"},
        {"OpenRouter", "xai/grok-2", "openrouter:xai/grok-2"},
        {"OpenRouter", "anthropic/claude-3.5-sonnet", "openrouter:anthropic/claude-3.5-sonnet"},
        {"OpenAI", "openai/gpt-4o", "openai:gpt-4o"},         // the chosen provider's own prefix is dropped
        {"OpenAI", "deepseek/chat", "openai:deepseek/chat"},  // never another provider than the chosen one
        {"LM-Studio", "qwen2.5-7b", "local:qwen2.5-7b"},
        {"LM-Studio", "openai/gpt-oss-20b", "local:openai/gpt-oss-20b"},  // an LM Studio model key
        {"LM-Studio", "qwen:2", "local:qwen:2"},                          // a second loaded instance
        {"", "gpt-4o", "gpt-4o"},
        {"", "openai/gpt-4o", "openai:gpt-4o"},  // no provider chosen: the vendor prefix names it
        {"", "xai/grok-2", "grok:grok-2"},
        {"DeepSeek", "deepseek-chat", "deepseek:deepseek-chat"},
        {"OpenRouter", "openai:gpt-4o", "openai:gpt-4o"},  // a written selector stands
        {"OpenRouter", "endpoint:box", "endpoint:box"},
        {"OpenRouter", "  ", ""},
        {"Anthropic", "claude-3", "claude-3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LMChat_BuildModelSelector(c.provider, c.model), c.selector) << c.provider << " / " << c.model;
    }
}

// The models set in the OpenRouter and OpenAI settings come first, and a fixed name is used only
// when the trimmed setting is empty. The expected value is worked out from the same settings, so
// the test holds whatever they contain. Anthropic and LM Studio have no cloud default and give an
// empty text.
TEST(ChatProvider, DefaultCloudModels) {
    const std::string openrouter = plain::Trim(AIO_GetModel());
    const std::string openai = plain::Trim(AIU_GetModel());
    EXPECT_EQ(LMChat_DefaultCloudModel(" OpenRouter "), openrouter.empty() ? "openai/gpt-4o" : openrouter);
    EXPECT_EQ(LMChat_DefaultCloudModel("openai"), openai.empty() ? "gpt-4.1-nano" : openai);
    EXPECT_EQ(LMChat_DefaultCloudModel("agnes"), "agnes-2.5-flash");
    EXPECT_EQ(LMChat_DefaultCloudModel("anthropic"), "");
    EXPECT_EQ(LMChat_DefaultCloudModel("lm-studio"), "");
}

// Checks the automatic choice by writing the chat's model slots directly, running
// LMChat_AutoSelectModelIfNeeded and reading the slots again. Slots() returns a reference to the
// chat's own state, not a copy, so both sides see the same values.
class ChatModelChoice : public chatcore::CoreTest {
  protected:
    static LMChat_ModelSlots& Slots() { return LMChat_Slots(); }
    static void Set(const char* provider, const char* model) {
        // The secondary is filled with the same OpenAI model each time, so a test can tell whether
        // the choice cleared it or left it alone.
        Slots() = LMChat_ModelSlots{provider, "OpenAI", model, "gpt-4o", 0};
    }
};

// A loaded local model wins over a cloud provider, even one with a key. Choosing a new primary
// also empties both secondary fields, so the old pair is not half kept.
TEST_F(ChatModelChoice, EmptyModelTakesTheLoadedLocalModel) {
    g_src.localCount = 1;
    g_src.local1 = "qwen-7b";
    g_src.keys["openai"] = "sk-test";
    Set("", "");
    EXPECT_TRUE(LMChat_AutoSelectModelIfNeeded(nullptr));
    EXPECT_EQ(Slots().primaryProvider, "LM-Studio");
    EXPECT_EQ(Slots().primaryModel, "qwen-7b");
    EXPECT_EQ(Slots().secondaryProvider, "");
    EXPECT_EQ(Slots().secondaryModel, "");
}

// A key is more than a non-empty text: the OpenRouter entry still begins with "crypted-" and is
// passed over, which leaves OpenAI with its default model.
TEST_F(ChatModelChoice, CloudOrderSkipsProvidersWithoutAKey) {
    g_src.keys["openai"] = "sk-test";
    g_src.keys["openrouter"] = "crypted-ABCD";  // could not be deciphered: no key
    Set("", "");
    EXPECT_TRUE(LMChat_AutoSelectModelIfNeeded(nullptr));
    EXPECT_EQ(Slots().primaryProvider, "OpenAI");
    EXPECT_EQ(Slots().primaryModel, LMChat_DefaultCloudModel("openai"));
    EXPECT_EQ(Slots().secondaryModel, "");
}

// The stored primary is kept when it can still be used, and then the secondary is kept too.
// Otherwise it is replaced and the secondary model emptied. For example DeepSeek without a key,
// while OpenRouter has one, becomes OpenRouter with its default model. When nothing usable is
// found the call returns false and the secondary stays.
TEST_F(ChatModelChoice, StoredSelectionsAreKeptOrReplaced) {
    struct Case {
        const char* name;
        // Columns from here: the stored primary, what is available (loaded local models and the
        // one key), then the expected return value, primary and fate of the secondary. The two
        // "local:qwen" rows differ in whether a model is loaded. With one loaded the selector
        // stays and the missing provider is filled in, although the loaded model is called
        // "loaded-1"; a plain "old-model" is swapped for the loaded one.
        const char* provider;
        const char* model;
        int32_t local;
        const char* key;  // the one provider word with a key, "" for none
        bool result;
        const char* provider2;
        const char* model2;
        bool secondaryKept;
    } cases[] = {
        {"cloud with key", "DeepSeek", "deepseek-chat", 0, "deepseek", true, "DeepSeek", "deepseek-chat", true},
        {"cloud without key", "DeepSeek", "deepseek-chat", 0, "openrouter", true, "OpenRouter", "<openrouter default>",
         false},
        {"local selector, nothing loaded", "LM-Studio", "local:qwen", 0, "openai", true, "OpenAI", "<openai default>",
         false},
        {"local selector, a model loaded", "", "local:qwen", 1, "", true, "LM-Studio", "local:qwen", true},
        {"plain key under LM-Studio", "LM-Studio", "old-model", 1, "", true, "LM-Studio", "loaded-1", false},
        {"endpoint kept unchecked", "", "endpoint:box", 0, "", true, "", "endpoint:box", true},
        {"selector with empty model", "OpenAI", "openai:", 0, "", false, "OpenAI", "", true},
        {"nothing usable", "Anthropic", "claude", 0, "", false, "Anthropic", "claude", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row from fresh sources, since a key or model left from the row before would
        // change the choice.
        g_src = chatcore::Sources{};
        g_src.localCount = c.local;
        g_src.local1 = "loaded-1";
        if (*c.key != '\0') {
            g_src.keys[c.key] = "k";
        }
        Set(c.provider, c.model);
        EXPECT_EQ(LMChat_AutoSelectModelIfNeeded(nullptr), c.result);
        EXPECT_EQ(Slots().primaryProvider, c.provider2);
        std::string model = c.model2;
        // The bracketed names stand for defaults that depend on the settings and are known only at
        // run time, so they are looked up here rather than written in the table.
        if (model == "<openrouter default>") {
            model = LMChat_DefaultCloudModel("openrouter");
        } else if (model == "<openai default>") {
            model = LMChat_DefaultCloudModel("openai");
        }
        EXPECT_EQ(Slots().primaryModel, model);
        EXPECT_EQ(Slots().secondaryModel, c.secondaryKept ? "gpt-4o" : "");
    }
}

// The box is usable only when the primary is local and the chat is idle. Going to a cloud primary
// also unticks it, and a running generation disables it even under LM Studio.
TEST_F(ChatModelChoice, UseToolsFollowsALocalPrimaryAndTheIdleStatus) {
    g_src.localCount = 1;
    g_src.local1 = "qwen";
    const HWND window = Open();
    ASSERT_NE(window, nullptr);
    // A ticked box reads as -1 and an unticked one as 0, so comparing with 1 would fail.
    EXPECT_EQ(LMChat_GetCheck(window, kLMChatUseTools), -1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, kLMChatUseTools)));
    LMChat_SetSlot(1, "OpenAI", "gpt-4o");
    LMChat_RefreshUseToolsBox(window);
    EXPECT_EQ(LMChat_GetCheck(window, kLMChatUseTools), 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, kLMChatUseTools)));
    // No explicit refresh follows this slot change, so the box has to come back through the slot
    // and status calls alone.
    LMChat_SetSlot(1, "LM-Studio", "qwen");
    LMChat_SetGenerationStatus(window, kLMChatGenerating);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, kLMChatUseTools)));
    LMChat_SetGenerationStatus(window, kLMChatIdle);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, kLMChatUseTools)));
}

// Looking for local models never moves the LM Studio client away from the server it was set up with.
TEST_F(ChatModelChoice, LocalDiscoveryKeepsTheClientsServer) {
    // An empty set of sources goes in before the lookup, so this test sets no model count of its
    // own in g_src, unlike the tests above.
    LMChat_SetModelSources(LMChat_ModelSources{});
    LMS_Init("http://127.0.0.1:9/v1");
    EXPECT_EQ(LMChat_DetectLocalModels(), 0);
    // The base address must read the same after the lookup as it was given to LMS_Init, even
    // though the lookup found no model.
    EXPECT_EQ(INT_LMS_BaseUrl(), "http://127.0.0.1:9/v1");
    EXPECT_EQ(LMChat_LoadedLocalModel(1), "");
}

}  // namespace

// The Dialog Arena's model selectors from the command line.
#include "shell/cmdline_arena.h"

#include <gtest/gtest.h>

namespace {

TEST(CmdLineArena, ModelSelectorsSplitIntoProviderAndModel) {
    struct Case {
        const char* selector;
        const char* provider;
        const char* model;
    };
    const Case cases[] = {
        {"openai:gpt-4o-mini", "openai", "gpt-4o-mini"},
        {" OpenRouter : meta/llama:free ", "openrouter", "meta/llama:free"},
        {"qwen", "local", "qwen"},
        {"qwen2.5:7b", "local", "qwen2.5:7b"},  // no provider word before the colon: a local model id
        {"openai:", "openai", "openai:"},       // no model part: the whole text stays the model
    };
    for (const Case& c : cases) {
        std::string provider, model;
        INT_CmdLine_SplitArenaModel(c.selector, provider, model);
        EXPECT_EQ(provider, c.provider) << c.selector;
        EXPECT_EQ(model, c.model) << c.selector;
    }
}

}  // namespace

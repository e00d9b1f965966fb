// The IQ model-selector syntax and the pseudo model list.
#include <gtest/gtest.h>

#include "ai/local/endpoint_profile.h"
#include "ai/local/iq_selector.h"
#include "endpoint_fake.h"

namespace {

struct Parsed {
    int32_t result = 0;
    std::string backend, profiles, options, warning;
    int32_t tools = 99;
};

Parsed Parse(const std::string& selector) {
    Parsed p;
    p.result = EndpointProfile_ParseModelSelector(selector, p.backend, p.profiles, p.options, p.warning, p.tools);
    return p;
}

// The flags switched on in an options document, in catalogue order, joined by ",".
std::string OnFlags(const std::string& options) {
    static const char* const kFlags[] = {"chain_of_thought", "multi_vote",      "consensus",   "web_research",
                                         "scanner",          "trading_advisor", "market_data", "technical_analysis",
                                         "risk_manager",     "paper_trading",   "learning",    "memory",
                                         "file_tools",       "decision_menu",   "auto_expert"};
    std::string out;
    for (const char* flag : kFlags) {
        if (epfake::ValueAt(options, flag) == "1") {
            out += (out.empty() ? "" : ",") + std::string(flag);
        }
    }
    return out;
}

class SelectorIqTest : public ::testing::Test {
  protected:
    void SetUp() override {
        epfake::InitJson();
        EndpointProfile_Reset();
    }
};

TEST_F(SelectorIqTest, ProfilesAliasesAndSwitches) {
    const std::string research = "chain_of_thought,multi_vote,consensus,web_research,memory,file_tools";
    const std::string trading =
        "chain_of_thought,multi_vote,consensus,scanner,trading_advisor,market_data,technical_analysis,risk_manager,"
        "paper_trading,learning,memory,decision_menu,auto_expert";
    struct Case {
        const char* selector;
        const char* backend;
        const char* profiles;
        int32_t tools;
        std::string flags;
        const char* warning;
    };
    const Case cases[] = {
        {"iq/research", "", "research", -1, research, ""},
        {"DOVizuro", "qwen/qwen3-coder-30b", "off", -1, "", ""},  // an alias without a model takes the profile's
        {"DOVizuro_Tools", "qwen/qwen3-coder-30b", "off", 1, "", ""},
        {"IQTools_Research+Trading", "qwen/qwen3-coder-30b", "research+trading", -1,
         "chain_of_thought,multi_vote,consensus,web_research,scanner,trading_advisor,market_data,technical_analysis,"
         "risk_manager,paper_trading,learning,memory,file_tools,decision_menu,auto_expert",
         ""},
        {"IQTools_Tools+Trading", "qwen/qwen3-coder-30b", "trading", 1, trading, ""},
        {"iq/minimal:my/model", "my/model", "minimal", -1, "chain_of_thought,memory", ""},
        {"iq/__tools_on", "", "custom", 1, "", "unknown profile '__tools_on', using custom"},
        {"__tools_off", "qwen/qwen3-coder-30b", "off", 0, "", ""},
        {"lmstudio:qwen/q3", "qwen/q3", "off", -1, "", ""},
        {"iq/research+bogus+other", "", "research", -1, research, "unknown profile 'bogus', ignored, other"},
        {"iq/research++", "", "research", -1, research, ""},  // empty elements are skipped in an iq selector
        {"x/iqtools_tools", "qwen/qwen3-coder-30b", "minimal", -1, "chain_of_thought,memory", ""},  // prefixed alias
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        const Parsed p = Parse(c.selector);
        ASSERT_EQ(p.result, 1) << p.warning;
        EXPECT_EQ(p.backend, c.backend);
        EXPECT_EQ(p.profiles, c.profiles);
        EXPECT_EQ(p.tools, c.tools);
        EXPECT_EQ(OnFlags(p.options), c.flags);
        EXPECT_EQ(p.warning, c.warning);
    }
}

TEST_F(SelectorIqTest, OptionsOverrideProfilesWithinTheirRanges) {
    Parsed p = Parse("iq/full:be/model;cot_steps=50;multi_vote_temp=3;scanner_timeframe=h1");
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(p.backend, "be/model");
    EXPECT_EQ(epfake::ValueAt(p.options, "cot_steps"), "20");
    EXPECT_EQ(epfake::ValueAt(p.options, "multi_vote_temp"), "2");
    EXPECT_EQ(epfake::StringAt(p.options, "scanner_timeframe"), "H1");
    EXPECT_EQ(epfake::ValueAt(p.options, "consensus_threshold"), "66");  // untouched default

    p = Parse("iq/research;web_research=off;memory=maybe;novalue;=x;Bogus=1;other=2");
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(OnFlags(p.options), "chain_of_thought,multi_vote,consensus,memory,file_tools");
    EXPECT_EQ(p.warning, "ignored unknown option(s): bogus, other");

    struct Number {
        const char* value;
        const char* expected;
    };
    const Number numbers[] = {{"2.5", "2"}, {"3.5", "4"}, {"abc", "1"}, {"7x", "7"}, {"-4", "1"}};
    for (const Number& n : numbers) {
        SCOPED_TRACE(n.value);
        p = Parse(std::string("iq/custom;cot_steps=") + n.value);
        EXPECT_EQ(epfake::ValueAt(p.options, "cot_steps"), n.expected);
    }
    EXPECT_EQ(epfake::ValueAt(Parse("iq/off").options, "multi_vote_temp"), "0.7");
}

TEST_F(SelectorIqTest, UnusableSelectorsFailWithTheirError) {
    struct Case {
        const char* selector;
        const char* warning;
    };
    const Case cases[] = {
        {"   ", ""},
        {"iq/", "invalid iq model selector syntax"},
        {"iq/:model", "invalid iq model selector syntax"},
        {"research++trading", "invalid iq model selector syntax"},
        {"qwen/qwen3-coder-30b", "unknown profile 'qwen/qwen3-coder-30b'"},  // a plain model id is no selector
        {"lmstudio", "lmstudio model selector is missing model id"},
        {"lmstudio:  ", "lmstudio model selector is missing model id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        const Parsed p = Parse(c.selector);
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(p.warning, c.warning);
        EXPECT_EQ(p.backend + p.profiles + p.options, "");
        EXPECT_EQ(p.tools, -1);
    }
}

TEST_F(SelectorIqTest, PseudoModelListOffersOnlySelectorsThatParse) {
    const std::string list = EndpointProfile_ListModelsJSON();
    const int32_t doc = W_JSON_ParseStringUtf8(list);
    ASSERT_GT(doc, 0) << list;
    EXPECT_EQ(W_JSON_GetStringByPathUtf8(doc, "object"), "list");
    EXPECT_EQ(W_JSON_ArrayGetLength(doc, L"profiles"), 6);
    EXPECT_EQ(W_JSON_ArrayGetLength(doc, L"options"), 26);
    EXPECT_EQ(W_JSON_GetStringByPathUtf8(doc, "options[17].key"), "multi_vote_temp");
    EXPECT_EQ(W_JSON_GetStringByPathUtf8(doc, "options[17].type"), "float");
    EXPECT_EQ(W_JSON_GetStringByPathUtf8(doc, "options[21].type"), "string");
    EXPECT_EQ(W_JSON_GetStringByPathUtf8(doc, "syntax.note"),
              "No API key required. Select IQTool profile/options via model selector. Hidden selectors: "
              "__tools_on, __tools_off, lmstudio:<backend_model>. These are not listed in data[].");
    const int32_t n = W_JSON_ArrayGetLength(doc, L"data");
    EXPECT_EQ(n, 48);
    for (int32_t i = 0; i < n; ++i) {
        const std::string id = W_JSON_GetStringByPathUtf8(doc, "data[" + std::to_string(i) + "].id");
        SCOPED_TRACE(id);
        EXPECT_EQ(W_JSON_GetStringByPathUtf8(doc, "data[" + std::to_string(i) + "].object"), "model");
        const Parsed p = Parse(id);
        EXPECT_EQ(p.result, 1) << p.warning;
        EXPECT_EQ(p.warning, "");
    }
    W_JSON_FreeHandle(doc);
}

}  // namespace

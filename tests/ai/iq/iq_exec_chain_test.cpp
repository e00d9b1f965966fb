// Chain step arguments (members per tool, model routes, the two-model flag and the trade console's multi-persona
// switch), the trading filters read from prompt labels, and the next-run hints of trading results.
#include <gtest/gtest.h>

#include <string>

#include "ai/iq/iq_exec_chain.h"
#include "ai/iq/iq_strategy_fixture.h"
#include "ai/iq/iq_strategy_routing.h"
#include "trading/console/kt_settings.h"

namespace {

using testenv::Canon;  // the builder's JSON is compared member for member, whatever the order

// A step with the default options of an execution request.
std::string Step(const std::string& tool,
                 const std::string& prompt,
                 const std::string& primary,
                 const std::string& secondary,
                 const std::string& preset = "",
                 const std::string& manualTemplate = "") {
    // The fixed numbers come back in the expected JSON of the tests below: 8 as max_steps, 7 as
    // quality_threshold, 5 as vote_count, 4 as aspect_count. Changing one here means changing
    // every case that lists it.
    return IQChain_BuildStepArguments(tool, prompt, primary, secondary, 8, 2, 7, 5, "vote", 3, "logic", 2, 4,
                                      "parallel", 3, "winner", preset, manualTemplate);
}

// The three readers shape their results differently: the symbol comes back in upper case, the
// timeframe and the pairs in lower case, and '-' or '_' between two currencies becomes '/'.
TEST(IqTradingFilters, ReadsLabelledPromptValues) {
    struct Case {
        const char* prompt;
        const char* symbol;
        const char* timeframe;
        const char* pairs;
    };
    // Labels match in any letter case and may stand in the middle of a line. A value ends at a
    // comma, an opening bracket, a full stop or a line break, so "eth-usd (the main pair)" gives
    // ETH/USD. Without a whitelist the pairs fall back to the symbol; with one the whitelist
    // replaces it, which is why xrp/usd is missing from its own pair list. Empty whitelist items
    // are dropped, so ";,\t| ADA-EUR,," leaves just ada/eur.
    const Case cases[] = {
        {"Analyse this.\r\nSymbol: eth-usd (the main pair)\r\nGo", "ETH/USD", "", "eth/usd"},
        {"Primary symbol context: BTC/USDT, with more text\r\ntimeframe: 1H, then more words\r\n", "BTC/USDT", "1h",
         "btc/usdt"},
        {"no labels here", "", "", ""},
        {"SYMBOL:\t  sol_eur.", "SOL/EUR", "", "sol/eur"},
        // a value never runs into the next line, whatever the line break
        {"Symbol: BTC/USDT\nTimeframe: 4h\nRisk 0.5% per trade", "BTC/USDT", "4h", "btc/usdt"},
        {"Symbol: ETH. Timeframe: 15m", "ETH", "15m", "eth"},
        {"Symbol:   ", "", "", ""},
        {"Symbol: xrp-usd\r\nAllowed pairs whitelist (must choose from this list): BTC-USD; ETH_USD | sol/usd\r\n",
         "XRP/USD", "", "btc/usd,eth/usd,sol/usd"},
        {"Allowed pairs whitelist (must choose from this list): ;,\t| ADA-EUR,,", "", "", "ada/eur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        EXPECT_EQ(IQTrading_PrimarySymbol(c.prompt), c.symbol);
        EXPECT_EQ(IQTrading_Timeframe(c.prompt), c.timeframe);
        EXPECT_EQ(IQTrading_AllowedPairs(c.prompt), c.pairs);
    }
    // The general reader keeps the letter case of the value and drops the closing full stop. A
    // blank label matches nothing, so it gives an empty value rather than the start of the text.
    EXPECT_EQ(IQTrading_ValueAfterLabel("Note: keep it short.", "note:"), "keep it short");
    EXPECT_EQ(IQTrading_ValueAfterLabel("Note: x", "  "), "");
}

// Fixture for steps that depend on the arena probe or on the trade console settings, both of which
// live outside the test object and would carry over into the next test.
class IqChainStep : public iqfix::IqTest {
  protected:
    // Puts the probe and the three mp_ settings back before the base class tears down. A probe
    // left installed would let local secondary models through in later tests, and a panel left
    // switched on would change their vote count and mode.
    void TearDown() override {
        IQ_SetArenaSlotBProbe(nullptr);
        KT_Settings().mp_enabled = 0;
        KT_Settings().mp_mode = 0;
        KT_Settings().mp_count = 0;
        IqTest::TearDown();
    }
};

// Cloud routes never touch the local model server, so these run without one.
TEST_F(IqChainStep, BuildsMembersPerTool) {
    // An empty secondary stands for "no second model requested", and the expected JSON then has no
    // member for it at all.
    struct Case {
        const char* tool;
        const char* primary;
        const char* secondary;
        const char* json;
    };
    // Tool names are matched without regard to blanks and letter case, as " selfcritique " shows.
    // Each tool names its second model in its own way: model2 for CrossResolve, model_b for
    // Debate, model_secondary plus model2 for MultiVote and Ensemble. The two flag members carry
    // the same value. Debate sends the prompt as topic, DecisionMenu does not send it at all, and
    // Hybrid gets just the query and the model.
    const Case cases[] = {
        {"ChainOfThought", "openai:gpt-4o", "", R"({"query":"Q","max_steps":8,"model":"openai:gpt-4o"})"},
        {" selfcritique ", "grok:grok-3", "",
         R"({"query":"Q","iterations":2,"quality_threshold":7,"model":"grok:grok-3"})"},
        {"Validate", "openai:gpt-4o", "",
         R"({"query":"Q","max_attempts":3,"validation_type":"logic","model":"openai:gpt-4o"})"},
        {"CrossResolve", "OpenAI:gpt-4o", "deepseek:chat",
         R"({"query":"Q","max_rounds":2,"model":"OpenAI:gpt-4o","model1":"OpenAI:gpt-4o","model2":"deepseek:chat"})"},
        {"MultiVote", "openai:gpt-4o", "",
         R"({"query":"Q","vote_count":5,"mode":"vote","model":"openai:gpt-4o",)"
         R"("use_multiple_models":0,"use_multi_model":0})"},
        {"Ensemble", "openai:gpt-4o", "openrouter:x/y",
         R"({"query":"Q","aspect_count":4,"merge_strategy":"parallel","model":"openai:gpt-4o",)"
         R"("model_secondary":"openrouter:x/y","model2":"openrouter:x/y","use_multiple_models":1,)"
         R"("use_multi_model":1})"},
        {"Debate", "openai:gpt-4o", "deepseek:chat",
         R"({"topic":"Q","rounds":3,"conclusion_type":"winner","model":"openai:gpt-4o","model_a":"openai:gpt-4o",)"
         R"("model_b":"deepseek:chat","use_multiple_models":1,"use_multi_model":1})"},
        // without a primary the debate still gets its second model
        {"Debate", "", "deepseek:chat",
         R"({"topic":"Q","rounds":3,"conclusion_type":"winner","use_multiple_models":1,"use_multi_model":1,)"
         R"("model_b":"deepseek:chat"})"},
        // the same model twice is not two models
        {"MultiVote", "openai:gpt-4o", "OPENAI:GPT-4O",
         R"({"query":"Q","vote_count":5,"mode":"vote","model":"openai:gpt-4o","model_secondary":"OPENAI:GPT-4O",)"
         R"("model2":"OPENAI:GPT-4O","use_multiple_models":0,"use_multi_model":0})"},
        {"TradingAI::DecisionMenu", "coingecko:x", "", R"({"action":"start","multivote":1,"model":"coingecko:x"})"},
        {"Hybrid", "deepseek:chat", "", R"({"query":"Q","model":"deepseek:chat"})"},
    };
    for (const Case& c : cases) {
        // The secondary is part of the trace because MultiVote and Debate each occur twice in the
        // table.
        SCOPED_TRACE(std::string(c.tool) + " / " + c.secondary);
        EXPECT_EQ(Step(c.tool, "Q", c.primary, c.secondary), Canon(c.json));
    }
}

// A secondary that is refused differs from one that was not given: its members are still written,
// but empty, and the two-model flag stays 0.
TEST_F(IqChainStep, KeepsLocalSecondaryOutUnlessArenaSlotBIsEnabled) {
    EXPECT_EQ(Step("MultiVote", "Q", "openai:gpt-4o", "lms:qwen"),
              Canon(R"({"query":"Q","vote_count":5,"mode":"vote","model":"openai:gpt-4o","model_secondary":"",)"
                    R"("model2":"","use_multiple_models":0,"use_multi_model":0})"));
    // A name without a route prefix counts as local, just like "lms:qwen". CrossResolve has no
    // flag member, so the empty model2 is the only sign of the refusal.
    EXPECT_EQ(Step("CrossResolve", "Q", "openai:gpt-4o", "qwen"),
              Canon(R"({"query":"Q","max_rounds":2,"model":"openai:gpt-4o","model1":"openai:gpt-4o","model2":""})"));

    // With the probe answering true, the same call as the first one in this test passes the local
    // model through and the flag turns to 1.
    IQ_SetArenaSlotBProbe([] { return true; });
    EXPECT_EQ(Step("MultiVote", "Q", "openai:gpt-4o", "lms:qwen"),
              Canon(R"({"query":"Q","vote_count":5,"mode":"vote","model":"openai:gpt-4o","model_secondary":"lms:qwen",)"
                    R"("model2":"lms:qwen","use_multiple_models":1,"use_multi_model":1})"));
}

// This step carries the prompt twice, as query and as prompt, and names no model, even though a
// secondary is passed in.
TEST_F(IqChainStep, BetterPromptCarriesPresetOrManualTemplate) {
    struct Case {
        const char* preset;
        const char* manualTemplate;
        const char* json;
    };
    // A preset is trimmed and upper-cased, and blanks and hyphens inside it become underscores: "
    // chain-of thought " gives CHAIN_OF_THOUGHT. A template without a preset makes the preset
    // MANUAL, while a preset that was given, such as auto, is kept beside the template. A template
    // of blanks counts as none, so neither member is written.
    const Case cases[] = {
        {" chain-of thought ", "", R"({"query":"Q","prompt":"Q","preset":"CHAIN_OF_THOUGHT"})"},
        {"", "Fix: [Insert your task here]",
         R"({"query":"Q","prompt":"Q","preset":"MANUAL","manual_template":"Fix: [Insert your task here]"})"},
        {"auto", "T", R"({"query":"Q","prompt":"Q","preset":"AUTO","manual_template":"T"})"},
        {"", "   ", R"({"query":"Q","prompt":"Q"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset);
        EXPECT_EQ(Step("BetterPrompt", "Q", "", "deepseek:chat", c.preset, c.manualTemplate), Canon(c.json));
    }
}

// The scanner gets no query member. The prompt reaches it only through the filters read from the
// labels, next to fixed scan limits.
TEST_F(IqChainStep, ScannerReadsFiltersFromPrompt) {
    const std::string prompt =
        "Scan now.\r\nSymbol: btc-usdt\r\ntimeframe: 4H, fast\r\n"
        "Allowed pairs whitelist (must choose from this list): BTC-USD; ETH_USD | sol/usd\r\n";
    // The whitelist takes the place of the symbol, so btc/usdt does not appear, and "4H, fast" is
    // cut at the comma and lower-cased to 4h.
    EXPECT_EQ(Step("TradingIQ::Scanner", prompt, "openai:gpt-4o", ""),
              Canon(R"({"min_volume_24h":1000000,"max_spread_pct":0.5,"top_n":10,"rsi_filter":0,"use_cache":1,)"
                    R"("whitelist":"btc/usd,eth/usd,sol/usd","timeframe":"4h","model":"openai:gpt-4o"})"));
    // With just a symbol, that symbol becomes a whitelist of one pair. No timeframe label means no
    // timeframe member, not an empty one.
    EXPECT_EQ(Step("TradingIQ::Scanner", "Symbol: eth_eur", "openai:gpt-4o", ""),
              Canon(R"({"min_volume_24h":1000000,"max_spread_pct":0.5,"top_n":10,"rsi_filter":0,"use_cache":1,)"
                    R"("whitelist":"eth/eur","model":"openai:gpt-4o"})"));
    // Without labels both filter members are left out and the fixed limits remain.
    EXPECT_EQ(Step("TradingIQ::Scanner", "anything", "openai:gpt-4o", ""),
              Canon(R"({"min_volume_24h":1000000,"max_spread_pct":0.5,"top_n":10,"rsi_filter":0,"use_cache":1,)"
                    R"("model":"openai:gpt-4o"})"));
}

// Step always asks for 5 votes in mode "vote", so any other value in the result comes from the
// console settings or from the tool's own default.
TEST_F(IqChainStep, TradingVoteFollowsMultiPersonaSettings) {
    struct Case {
        int32_t enabled;
        int32_t mode;
        int32_t count;
        const char* voteCount;
        const char* mode_word;
    };
    // While the panel is on, mode 1 gives "synthesize" and modes 0 and 2 give "vote"; a count from
    // 3 to 7 replaces the requested 5, so 7 is taken and 8 is not. The mode still applies when the
    // count is out of range, as in 1/1/2. With the panel off, its mode and count are both ignored:
    // 0/2/4 gives 5 and "synthesize", not the "vote" of the request.
    const Case cases[] = {
        {1, 1, 7, "7", "synthesize"}, {1, 2, 3, "3", "vote"},
        {1, 0, 8, "5", "vote"},  // a panel outside 3..7 keeps the request's vote count
        {1, 1, 2, "5", "synthesize"}, {0, 2, 4, "5", "synthesize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << "/" << c.mode << "/" << c.count);
        KT_Settings().mp_enabled = c.enabled;
        KT_Settings().mp_mode = c.mode;
        KT_Settings().mp_count = c.count;
        EXPECT_EQ(Step("TradingIQ::MultiVote", "Q", "openai:gpt-4o", ""),
                  Canon(std::string(R"({"query":"Q","vote_count":)") + c.voteCount + R"(,"mode":")" + c.mode_word +
                        R"(","include_context":1,"model":"openai:gpt-4o"})"));
    }
}

// Local routes: the two-model flag depends on what the local model server has loaded.
class IqChainStepLocal : public iqstrat::StrategyTest {
  protected:
    // The tests of this fixture change the probe but not the console settings, so the probe is all
    // that has to be put back here.
    void TearDown() override {
        IQ_SetArenaSlotBProbe(nullptr);
        StrategyTest::TearDown();
    }
    // Passes no secondary model, so a flag of "1" can come only from the models loaded on the
    // local server. The member is read as text, hence the comparisons with "0" and "1".
    static std::string MultiModelFlag(const std::string& tool, const std::string& primary) {
        return iqfix::JsonAt(Step(tool, "Q", primary, ""), "use_multiple_models");
    }
};

TEST_F(IqChainStepLocal, TwoLoadedModelsNeedArenaSlotB) {
    // Two models with one loaded instance each. The first check runs before any probe is
    // installed, so two loaded models alone are not enough for the flag.
    fake().Setup(R"({"models":[{"key":"qwen","type":"llm","instances":[{"id":"qwen"}]},)"
                 R"({"key":"llama","type":"llm","instances":[{"id":"llama"}]}]})");
    EXPECT_EQ(MultiModelFlag("MultiVote", "qwen"), "0");
    EXPECT_EQ(LMS_GetLoadedModelCount(), 2);  // the step refreshed the slots

    // With slot B enabled the flag turns on for a bare local name, for the lms: prefix and for an
    // empty primary alike.
    IQ_SetArenaSlotBProbe([] { return true; });
    EXPECT_EQ(MultiModelFlag("MultiVote", "qwen"), "1");
    EXPECT_EQ(MultiModelFlag("Ensemble", ""), "1");
    EXPECT_EQ(MultiModelFlag("Debate", "lms:qwen"), "1");
    // a cloud primary does not look at the local models
    EXPECT_EQ(MultiModelFlag("MultiVote", "openai:gpt-4o"), "0");
}

TEST_F(IqChainStepLocal, OneLoadedModelIsNeverTwo) {
    // The probe answers true here, yet the call that gave "1" with two loaded models gives "0".
    // The flag needs both conditions: slot B enabled and a second model loaded.
    IQ_SetArenaSlotBProbe([] { return true; });
    EXPECT_EQ(MultiModelFlag("MultiVote", "qwen"), "0");
    // without a primary route the step names no model at all
    EXPECT_EQ(Step("ChainOfThought", "Q", "  ", ""), Canon(R"({"query":"Q","max_steps":8})"));
}

// Fixed start time for the hints, so the expected times do not depend on the clock. Delays are
// added to it, and an absolute time that lies before it is passed over.
constexpr char kReference[] = "2025-03-01 10:00";

TEST_F(IqChainStep, ReadsNextRunHints) {
    struct Case {
        const char* result;
        const char* time;  // "" when no hint is found
        const char* source;
    };
    // Delays are held between 1 minute and 7 days: 20000 minutes become 10080, which moves 1 March
    // 10:00 to 8 March 10:00, and 500 hours become 168. An absolute time in the future wins over
    // minutes, and next_delay_hours wins over sleep_minutes. Numbers in quotes count, but "soon",
    // "1h" and an empty string do not, and the search goes on to the next member. The source names
    // the value after clamping under one uniform name, whichever member supplied it and even if
    // there was no trade_result around it.
    const Case cases[] = {
        {R"({"trade_result":{"next_wake_minutes":20000}})", "2025-03-08 10:00", "trade_result.next_wake_minutes=10080"},
        {R"({"trade_result":{"next_wake_minutes":"20000"}})", "2025-03-08 10:00",
         "trade_result.next_wake_minutes=10080"},
        {R"({"trade_result":{"sleep_minutes":30,"next_delay_hours":2}})", "2025-03-01 12:00",
         "trade_result.next_wake_hours=2"},
        {R"({"trade_result":{"next_run_at":"2025-03-01 09:00","next_schedule":{"after_minutes":15}}})",
         "2025-03-01 10:15", "trade_result.next_wake_minutes=15"},
        {R"({"trade_result":{"next_trade_at":"2025-03-02 08:30","next_wake_minutes":5}})", "2025-03-02 08:30",
         "trade_result.next_run_at"},
        {R"(Decision below. {"next_wake_hours":500} Good luck.)", "2025-03-08 10:00",
         "trade_result.next_wake_hours=168"},
        {R"({"next_wake_minutes":0})", "2025-03-01 10:01", "trade_result.next_wake_minutes=1"},
        {R"({"next_wake_minutes":2.5})", "2025-03-01 10:02", "trade_result.next_wake_minutes=2"},
        {R"({"next_wake_minutes":"soon","next_wake_hours":"1h"})", "", ""},
        {R"({"trade_result":{"next_wake_minutes":"","next_delay_minutes":"45"}})", "2025-03-01 10:45",
         "trade_result.next_wake_minutes=45"},
        {"no json here", "", ""},
        {"   ", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // Both outputs start with junk so that the cases without a hint prove that they are
        // cleared, not just left alone.
        std::string time = "stale";
        std::string source = "stale";
        // The return value must agree with the time: true exactly when the case expects one.
        EXPECT_EQ(IQResult_NextRunHintFromJson(c.result, kReference, time, source), *c.time != '\0');
        EXPECT_EQ(time, c.time);
        EXPECT_EQ(source, c.source);
    }
}

TEST_F(IqChainStep, ExtractsHintFromAnswerTextOrWholeResult) {
    std::string time;
    std::string source;
    // The hint sits in a JSON text that is itself a string inside the content list, so it is found
    // only after the answer text has been unwrapped and parsed again.
    const std::string wrapped =
        R"({"status":"completed","content":[{"type":"text","text":"{\"trade_result\":{\"next_wake_minutes\":45}}"}]})";
    EXPECT_TRUE(IQResult_ExtractNextRunHint(wrapped, kReference, time, source));
    EXPECT_EQ(time, "2025-03-01 10:45");

    // Here the answer text is plain prose without a hint, so the search falls back to the members
    // of the whole result: 10:00 plus 3 hours is 13:00.
    const std::string outer = R"({"final_text":"HOLD and wait for the breakout","next_wake_hours":3})";
    EXPECT_TRUE(IQResult_ExtractNextRunHint(outer, kReference, time, source));
    EXPECT_EQ(time, "2025-03-01 13:00");
    EXPECT_EQ(source, "trade_result.next_wake_hours=3");

    // time still holds 13:00 from the call before, so the empty value shows that a failed search
    // clears it.
    EXPECT_FALSE(IQResult_ExtractNextRunHint(R"({"final_text":"HOLD"})", kReference, time, source));
    EXPECT_EQ(time, "");
}

}  // namespace

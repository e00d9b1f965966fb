// Scores, regime, strategy rules and the signal JSON. The market override drives the rules to their exact
// thresholds; the synthetic market checks the ranges and the automatic strategy choice.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "analysis_fixture.h"
#include "trading/hub/analysis_indicators.h"
#include "trading/hub/analysis_strategy.h"

using aifix::AnalysisTest;

namespace {

const char* const kPairs[] = {"BTC/USDT", "ETH/USDT",  "SOL/EUR",  "DOGE/USD", "ADA/USDT", "XRP/USD",
                              "LTC/EUR",  "AVAX/USDT", "LINK/USD", "TRX/USDT", "XLM/USD",  "ALGO/USD"};

// The members before the reason, and the reason's first sentence.
struct Answer {
    // This runs up to the pair without the closing brace, so signal, confidence and pair can be
    // compared exactly as text.
    std::string head;
    // Holds the entire reason, readings included. Tests compare only its start, because the text
    // ends in an ADX value that the override does not set.
    std::string reason;
    std::string strategy;
};

Answer Parse(const std::string& json) {
    // Static, so the pattern is compiled once. It accepts no quote inside the pair or the reason,
    // so an answer with an escaped quote does not match and has to be checked as raw text.
    static const std::regex shape(
        "^(\\{\"signal\":[1-5],\"confidence\":[0-9]\\.[0-9]{2},\"pair\":\"[^\"]*\"),\"reason\":\"([^\"]*)\","
        "\"strategy\":\"([A-Z_]+)\"\\}$");
    std::smatch m;
    if (!std::regex_match(json, m, shape)) {
        // Records the failure and lets the caller go on with an empty answer, whose comparisons
        // then fail too.
        ADD_FAILURE() << "unexpected answer: " << json;
        return {};
    }
    // The matches point into the JSON text; storing them as strings lets the answer outlive it.
    return {m[1], m[2], m[3]};
}

TEST_F(AnalysisTest, DisabledModuleAnswersTheFixedHold) {
    AI_SetMode(1);
    AI_SetEnabled(0);
    // This answer has no pair member, so Parse would reject it; the whole text is compared
    // instead.
    EXPECT_EQ(AI_GenerateSignal("BTC/USDT", 1),
              "{\"signal\":3,\"confidence\":0.00,\"reason\":\"AI module disabled.\",\"strategy\":\"NONE\"}");
    EXPECT_EQ(AI_GetStateJson(), "{\"state\":\"IDLE\",\"mode\":\"LIVE\",\"enabled\":0,\"strategy\":\"RSI\"}");
}

TEST_F(AnalysisTest, OverrideDrivesTheRulesToTheirThresholds) {
    struct Case {
        double rsi, trend;
        int32_t strategy;
        const char* head;
        const char* reasonStart;
    };
    // All rows use preset 1, with RSI levels 30/70 and the stronger signals 4 and 5 from 20 and
    // 80. RSI 75 earns exactly 0.60 and stays a sell, so the minimum is inclusive. Trend rules
    // start at 0.8 and strengthen at 1.8: 0.79 holds. Only a trade turned into a hold gets the
    // "Confidence below minimum" sentence; plain holds such as 0.30 keep their own reason.
    const Case cases[] = {
        // 1 point under the oversold level: 0.56 is under the minimum, so the buy becomes a hold.
        {29, 0, 1, "{\"signal\":3,\"confidence\":0.56,\"pair\":\"ETH/USDT\"",
         "Confidence below minimum threshold. RSI oversold. rsi=29.0, trend=0.00%, vol=1.00%, adx="},
        {20, 0, 1, "{\"signal\":4,\"confidence\":0.65,\"pair\":\"ETH/USDT\"", "RSI deeply oversold. rsi=20.0"},
        {0, 0, 1, "{\"signal\":4,\"confidence\":0.90,\"pair\":\"ETH/USDT\"", "RSI deeply oversold. rsi=0.0"},
        {80, 0, 1, "{\"signal\":5,\"confidence\":0.65,\"pair\":\"ETH/USDT\"", "RSI deeply overbought."},
        {75, 0, 1, "{\"signal\":2,\"confidence\":0.60,\"pair\":\"ETH/USDT\"", "RSI overbought. rsi=75.0"},
        {50, 0, 1, "{\"signal\":3,\"confidence\":0.30,\"pair\":\"ETH/USDT\"", "RSI neutral. rsi=50.0"},
        {50, 1.8, 6, "{\"signal\":4,\"confidence\":0.67,\"pair\":\"ETH/USDT\"", "Positive trend momentum. "},
        {50, 0.8, 4, "{\"signal\":1,\"confidence\":0.62,\"pair\":\"ETH/USDT\"", "Positive trend momentum. "},
        {50, -1.8, 2, "{\"signal\":5,\"confidence\":0.67,\"pair\":\"ETH/USDT\"", "Negative trend momentum. "},
        {50, 0.79, 6, "{\"signal\":3,\"confidence\":0.33,\"pair\":\"ETH/USDT\"", "Trend not strong enough. "},
        {30, -1.2, 7, "{\"signal\":1,\"confidence\":0.69,\"pair\":\"ETH/USDT\"", "Mean-reversion long setup. "},
        {50, 25, 99, "{\"signal\":3,\"confidence\":0.40,\"pair\":\"ETH/USDT\"",
         "LLM strategy delegated; fallback hold."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.strategy << " rsi " << c.rsi << " trend " << c.trend);
        AI_SetMarketOverride("eth-usdt", c.rsi, c.trend, 1.0, "stamp");
        const Answer a = Parse(AI_GenerateSignal("eth-usdt", c.strategy));
        EXPECT_EQ(a.head, c.head);
        // A search that may only match at position 0 is a prefix test; any other outcome gives
        // npos.
        EXPECT_EQ(a.reason.rfind(c.reasonStart, 0), 0u) << a.reason;
        EXPECT_EQ(a.strategy, AI_StrategyName(c.strategy));
    }
    // A steadily rising pair, whose own readings offer no long setup, for the short side.
    AI_SetMarketOverride("SOL/EUR", 70, 1.2, 1.0, "");
    const Answer a = Parse(AI_GenerateSignal("sol/eur", 3));
    EXPECT_EQ(a.head, "{\"signal\":2,\"confidence\":0.69,\"pair\":\"SOL/EUR\"");
    EXPECT_EQ(a.reason.rfind("Mean-reversion short setup. rsi=70.0, trend=1.20%, vol=1.00%, adx=", 0), 0u) << a.reason;
}

TEST_F(AnalysisTest, OverrideVolatilityChoosesTheBreakoutStrategy) {
    // Trend 12 and volatility 40 lie outside the ranges of the computed scores, 5 and 8 at most,
    // and must come back unchanged.
    AI_SetMarketOverride("SOL/USDT", 50, 12, 40, "");
    EXPECT_EQ(AI_TrendScore("sol-usdt"), 12.0);
    EXPECT_EQ(AI_VolatilityScore("sol-usdt"), 40.0);
    EXPECT_EQ(AI_MarketRegime("SOL/USDT"), 4);
    EXPECT_EQ(AI_RegimeStrategy("SOL/USDT"), 8);
    double confidence = 0;
    std::string reason;
    EXPECT_EQ(AI_EvaluateStrategy("SOL/USDT", 8, confidence, reason), 1);
    EXPECT_EQ(confidence, 0.95);  // 0.56 + 40/15 + ... is capped
    EXPECT_EQ(reason.rfind("Volatility-breakout setup. rsi=50.0, trend=12.00%, vol=40.00%, adx=", 0), 0u) << reason;

    AI_SetMarketOverride("SOL/USDT", 50, -12, 40, "");
    // The sign of the trend picks the side. Volatility alone is not enough: with the trend at 0.9
    // the next call holds.
    EXPECT_EQ(AI_EvaluateStrategy("SOL/USDT", 8, confidence, reason), 2);
    AI_SetMarketOverride("SOL/USDT", 50, 0.9, 40, "");
    EXPECT_EQ(AI_EvaluateStrategy("SOL/USDT", 8, confidence, reason), 3);
    EXPECT_EQ(confidence, 0.35);
    // AI_GenerateSignal replaces an invalid id before evaluating, so the unknown-strategy branch
    // is reached here by a direct call.
    EXPECT_EQ(AI_EvaluateStrategy("SOL/USDT", 42, confidence, reason), 3);
    EXPECT_EQ(confidence, 0.2);
    EXPECT_EQ(reason.rfind("Unknown strategy. rsi=", 0), 0u);
}

TEST_F(AnalysisTest, ScoresAndRegimesStayInTheirRanges) {
    for (int32_t preset : {1, 7, 9, 10, 11}) {
        AI_SetIndicatorPreset(preset);
        for (const char* pair : kPairs) {
            SCOPED_TRACE(testing::Message() << pair << " preset " << preset);
            const double trend = AI_TrendScore(pair);
            const double vol = AI_VolatilityScore(pair);
            EXPECT_GE(trend, -5.0);
            EXPECT_LE(trend, 5.0);
            EXPECT_GE(vol, 0.05);
            EXPECT_LE(vol, 8.0);
            const int32_t regime = AI_MarketRegime(pair);
            // The regime reads ADX over 14 points under every preset, also where the preset uses
            // another RSI period.
            const double adx = AI_GetAdx(pair, 14);
            // The order matters: volatility wins over a trend, and a trend over a quiet market.
            // Volatility 0.5 with ADX 20 and trend 0.4 is regime 1, not 5.
            const int32_t expected =
                vol >= 2.5 ? 4 : (adx >= 14 && std::fabs(trend) >= 0.35 ? (trend > 0 ? 1 : 2) : (vol <= 0.8 ? 5 : 3));
            EXPECT_EQ(regime, expected);
            // Regimes run from 1 to 5; the leading 0 only fills index 0.
            const int32_t strategies[] = {0, 6, 7, 1, 8, 4};
            EXPECT_EQ(AI_RegimeStrategy(pair), strategies[regime]);
        }
    }
}

TEST_F(AnalysisTest, InvalidStrategyFollowsTheAutomaticChoice) {
    for (const char* pair : kPairs) {
        SCOPED_TRACE(pair);
        // The previous pair left the state at paper trading; the reset makes each pass show that
        // generating a signal moves it from idle.
        AI_InitDefaults();
        EXPECT_EQ(Parse(AI_GenerateSignal(pair, 0)).strategy, AI_StrategyName(AI_RegimeStrategy(pair)));
        // The automatic choice affects only the answer. The stored strategy stays RSI, and that is
        // what the calls below fall back to once the choice is off.
        EXPECT_EQ(AI_GetStateJson(),
                  "{\"state\":\"PAPER_TRADING\",\"mode\":\"PAPER\",\"enabled\":1,\"strategy\":\"RSI\"}");
        AI_SetAutoStrategy(0);
        EXPECT_EQ(Parse(AI_GenerateSignal(pair, 0)).strategy, "RSI");
        EXPECT_EQ(Parse(AI_GenerateSignal(pair, 100)).strategy, "RSI");
        AI_SetAutoStrategy(1);
        EXPECT_EQ(Parse(AI_GenerateSignal(pair, 7)).strategy, "MEAN_REVERSION");  // a valid id wins
    }
}

TEST_F(AnalysisTest, SignalsAreRepeatableAndHoldBelowTheMinimum) {
    AI_SetMode(2);
    for (const char* pair : kPairs) {
        SCOPED_TRACE(pair);
        for (int32_t strategy : {1, 2, 3, 8}) {
            const std::string json = AI_GenerateSignal(pair, strategy);
            // Equal text on a second call means that neither a clock nor a random value enters the
            // answer.
            EXPECT_EQ(AI_GenerateSignal(pair, strategy), json);
            const Answer a = Parse(json);
            // 13 is the length of the member name with its quotes and colon; the next 4 characters
            // are the value, such as 0.65.
            const double confidence = std::stod(a.head.substr(a.head.find("\"confidence\":") + 13, 4));
            const bool held = a.head.rfind("{\"signal\":3,", 0) == 0;
            // A hold may carry any confidence, but a trade needs 0.6.
            EXPECT_TRUE(held || confidence >= 0.6) << json;
            EXPECT_LE(confidence, 0.95);
            // The readings must close the reason. RSI and trend may be negative in this pattern,
            // volatility and ADX may not.
            static const std::regex readings(
                ".* rsi=-?[0-9]+\\.[0-9], trend=-?[0-9]+\\.[0-9]{2}%, "
                "vol=[0-9]+\\.[0-9]{2}%, adx=[0-9]+\\.[0-9]\\.$");
            EXPECT_TRUE(std::regex_match(a.reason, readings)) << a.reason;
        }
    }
    EXPECT_EQ(AI_GetStateJson(), "{\"state\":\"ANALYZING\",\"mode\":\"HYBRID\",\"enabled\":1,\"strategy\":\"RSI\"}");
}

TEST_F(AnalysisTest, PairAndReasonAreEscapedInTheAnswer) {
    const std::string json = AI_GenerateSignal("a\"b", 99);
    // Searched in the raw text because Parse cannot match a quote in the pair. The name is raised
    // to A"B first and then escaped.
    EXPECT_NE(json.find("\"pair\":\"A\\\"B\","), std::string::npos) << json;
}

}  // namespace

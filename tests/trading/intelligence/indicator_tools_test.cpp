// The indicator tools: the legacy request text and the named arguments, parameter defaults, the answers as the
// client receives them, and the error answers; candles come from the fake exchange.
#include <gtest/gtest.h>

#include <string>

#include "intel_fixture.h"
#include "trading/intelligence/indicator_tools.h"

using namespace intelfix;

namespace {

// The closes are 100, 101, 102 and so on, so no step is a loss and the last close is 99 + count:
// Rising(61) ends at 160, and FromCloses puts its high at 161.
std::vector<double> Rising(int count) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(100 + i);
    }
    return out;
}

class IndicatorTools : public KrakenTest {
  protected:
    // Returns the response handle; the Answer built around it takes ownership and frees it.
    int32_t Run(const std::string& args) {
        return Call(&FM_TradingAI_CalculateIndicator_Live, "TradingAI::CalculateIndicator", args);
    }
    // Makes one OHLC answer ready for the next Run. The budget is reset each time because the
    // tests that loop over cases send one request per case.
    void Serve(const std::string& code, const std::vector<double>& closes) {
        ResetBudget();
        QueueCandles(code, FromCloses(closes));
    }
};

TEST_F(IndicatorTools, LegacyRequestRunsTheIndicator) {
    Serve("XXBTZUSD", Rising(60));
    // Blanks around the text and a lower-case pair and indicator are accepted, and the empty field
    // after the last bar means the default period of 14.
    Answer a(Run("{\"request\":\" btc/usd|1h|rsi| \"}"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    // Comparing the whole text also pins the order of the members and the two decimals of the
    // value.
    EXPECT_EQ(a.text,
              "{\"indicator\":\"RSI\",\"pair\":\"BTC/USD\",\"period\":14,\"signal\":\"OVERBOUGHT\","
              "\"timeframe\":\"1h\",\"value\":100.00}");
    EXPECT_EQ(OnlyRequest().path, "/0/public/OHLC?pair=XXBTZUSD&interval=60");
}

TEST_F(IndicatorTools, NamedArgumentsAssembleTheRequest) {
    struct Case {
        const char* args;
        const char* path;                   // the OHLC request
        std::vector<std::string> expected;  // "member=value" of the answer
    };
    // A period given beside MACD replaces the fast length and leaves slow and signal at their
    // defaults, and it may be a number or a string. The timeframe is echoed as the client wrote
    // it, so 4H stays 4H while the request asks for 240 minutes. Stochastic: the newest 14 closes
    // run from 147 to 160, the lowest low is 146 and the highest high 161, so %K is 14 / 15 =
    // 93.33.
    const Case cases[] = {
        {"{\"pair\":\"ETH/USD\",\"indicator\":\"macd\"}",
         "/0/public/OHLC?pair=XETHZUSD&interval=60",
         {"indicator=MACD", "timeframe=1h", "fast=12", "slow=26", "signal_period=9"}},
        {"{\"pair\":\"ETH/USD\",\"indicator\":\"RSI\",\"period\":21}",
         "/0/public/OHLC?pair=XETHZUSD&interval=60",
         {"period=21"}},
        {"{\"pair\":\"ETH/USD\",\"indicator\":\"MACD\",\"period\":\"21\"}",
         "/0/public/OHLC?pair=XETHZUSD&interval=60",
         {"fast=21", "slow=26", "signal_period=9"}},
        {"{\"pair\":\"BTC/USD\",\"timeframe\":\"4H\",\"indicator\":\"BB\",\"params\":\"20,2.5\"}",
         "/0/public/OHLC?pair=XXBTZUSD&interval=240",
         {"indicator=Bollinger Bands", "timeframe=4H", "period=20", "stddev=2.50", "position=UPPER_HALF"}},
        {"{\"pair\":\"BTC/USD\",\"indicator\":\"STRUCTURE\",\"params\":\"30,5\"}",
         "/0/public/OHLC?pair=XXBTZUSD&interval=60",
         {"indicator=Market Structure", "lookback=30", "structure=HIGHER_HIGH_HIGHER_LOW", "recent_high=161.00"}},
        {"{\"pair\":\"BTC/USD\",\"indicator\":\"structure\",\"params\":\"5\"}",
         "/0/public/OHLC?pair=XXBTZUSD&interval=60",
         {"lookback=5", "recent_low=140.00"}},  // reported as asked; the newest 20 candles are used
        {"{\"pair\":\"BTC/USD\",\"indicator\":\"STOCH\"}",
         "/0/public/OHLC?pair=XXBTZUSD&interval=60",
         {"indicator=Stochastic", "k_period=14", "d_period=3", "k=93.33"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The std::string makes this a comparison of the characters; two const char pointers would
        // compare addresses.
        Serve(c.path == std::string("/0/public/OHLC?pair=XETHZUSD&interval=60") ? "XETHZUSD" : "XXBTZUSD", Rising(61));
        Answer a(Run(c.args));
        ASSERT_EQ(a.status, "COMPLETED");
        // Error answers have the status COMPLETED too, so the status alone does not show that the
        // indicator ran.
        EXPECT_FALSE(a.Has("error")) << a.text;
        for (const std::string& e : c.expected) {
            const size_t eq = e.find('=');
            // Get returns "" for a missing member, so an absent member fails here like a wrong
            // value.
            EXPECT_EQ(a.Get(e.substr(0, eq)), e.substr(eq + 1)) << a.text;
        }
        EXPECT_EQ(OnlyRequest().path, c.path);
    }
}

TEST_F(IndicatorTools, FibonacciTakesAGivenOrAnAutomaticSwing) {
    // The failing exchange shows that a swing given in the request needs no candles; the current
    // price is then the middle of the swing.
    fake().Queue("/0/public/OHLC", 500, "{}");
    Answer given(Run("{\"request\":\"BTC/USD|1h|FIB|100,200\"}"));
    EXPECT_EQ(given.text,
              "{\"23.6%\":176.40,\"38.2%\":161.80,\"50.0%\":150.00,\"61.8%\":138.20,\"78.6%\":121.40,"
              "\"current_price\":150.00,\"indicator\":\"Fibonacci Retracement\",\"nearest_level\":\"50.0%\","
              "\"pair\":\"BTC/USD\",\"timeframe\":\"1h\"}");
    fake().TakeLog();
    Serve("XXBTZUSD", Rising(61));
    // One number is not a swing, so low and high come from the candles. The 14 does not narrow the
    // search either: the newest 14 candles would start at a low of 146, not 110.
    Answer automatic(Run("{\"request\":\"BTC/USD|1h|FIB|14\"}"));
    // The newest 50 candles reach from a low of 110 to a high of 161. (A key holding "." is no path: read the text.)
    EXPECT_NE(automatic.text.find("\"23.6%\":148.96,"), std::string::npos) << automatic.text;
    // The price is 160, which is 11.04 away from the 23.6% level at 148.96 and further from the
    // other levels, as they lie lower.
    EXPECT_EQ(automatic.Get("nearest_level"), "23.6%");
}

// A client's huge period once overflowed the candle count derived from it, so the indicator failed (or asked for a
// negative number of candles); it is now held at the longest series an indicator keeps.
TEST_F(IndicatorTools, HugePeriodsAreHeldAtTheLongestSeries) {
    // The period arrives by both routes, as request text and as a named argument; 2147483648 is
    // one more than a 32-bit signed integer holds.
    const char* cases[] = {
        "{\"request\":\"BTC/USD|1h|RSI|1e12\"}",
        "{\"pair\":\"BTC/USD\",\"indicator\":\"RSI\",\"period\":2147483648}",
        "{\"pair\":\"BTC/USD\",\"indicator\":\"BB\",\"period\":99999999999}",
    };
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        Serve("XXBTZUSD", Rising(600));
        Answer a(Run(args));
        EXPECT_FALSE(a.Has("error")) << a.text;
        // The answer names the period that was used, not the one the client asked for.
        EXPECT_EQ(a.Get("period"), std::to_string(kTaiMaxCandles));
        EXPECT_EQ(OnlyRequest().path, "/0/public/OHLC?pair=XXBTZUSD&interval=60");
    }
}

TEST_F(IndicatorTools, ErrorsAreAnsweredInsideACompletedResult) {
    Answer noIndicator(Run("{\"request\":\"BTC/USD|1h||14\"}"));
    EXPECT_EQ(noIndicator.status, "COMPLETED");
    EXPECT_EQ(noIndicator.text, "{\"error\":\"Invalid format. Use: PAIR|TF|INDICATOR|PARAMS\"}");
    // A missing pair among the named arguments gets the same message as a malformed request text.
    Answer noPair(Run("{\"indicator\":\"RSI\"}"));
    EXPECT_EQ(noPair.Get("error"), "Invalid format. Use: PAIR|TF|INDICATOR|PARAMS");
    Answer unknown(Run("{\"pair\":\"BTC/USD\",\"indicator\":\"obv\"}"));
    EXPECT_EQ(unknown.text,
              "{\"available\":\"RSI,MACD,BOLLINGER,ADX,VWAP,ATR,STOCHASTIC,ICHIMOKU,PIVOTS,FIBONACCI,"
              "MARKET_STRUCTURE\",\"error\":\"Unknown indicator: OBV\"}");
    // A period of 1 is below what RSI accepts, so the calculation fails without asking for
    // candles; the empty request log below confirms this for all four calls so far.
    Answer tooShort(Run("{\"request\":\"btc/usd|15m|RSI|1\"}"));
    EXPECT_EQ(tooShort.text,
              "{\"error\":\"Indicator calculation failed\",\"indicator\":\"RSI\",\"pair\":\"BTC/USD\","
              "\"timeframe\":\"15m\"}");
    EXPECT_TRUE(fake().TakeLog().empty());
    // A quote in the pair stays inside its string instead of adding members of its own.
    QueueOhlc("{\"error\":[\"EQuery:Unknown asset pair\"]}");
    Answer quoted(Run("{\"request\":\"X\\\",\\\"value\\\":\\\"1|1h|RSI|\"}"));
    EXPECT_EQ(quoted.Get("error"), "Indicator calculation failed");
    // Once decoded, the pair is one string with its quotes inside, in upper case like other pairs.
    EXPECT_EQ(quoted.Get("pair"), "X\",\"VALUE\":\"1");
    EXPECT_FALSE(quoted.Has("value"));
}

}  // namespace

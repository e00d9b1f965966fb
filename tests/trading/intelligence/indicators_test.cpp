// Candle source and indicators: pair codes, timeframes, the candle parse, values checked against an independent
// implementation (peers/indicator_reference.py) through the whole fetch path, and hand-computed edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "intel_fixture.h"
#include "trading/intelligence/indicators.h"

using namespace intelfix;

namespace {

// --- the reference peer's document, computed once per run

std::string ReferenceScriptPath() {
    // The environment variable names the source root when it is set and not empty; otherwise the
    // root is taken as two folders above the test binary.
    const char* source = std::getenv("VARNHOLT_SOURCE");
    const std::wstring root =
        source != nullptr && *source != '\0' ? plain::Wide(source) : testenv::TestBinDir() + L"\\..\\..";
    wchar_t full[MAX_PATH * 2];
    const std::wstring script = root + L"\\tests\\trading\\intelligence\\peers\\indicator_reference.py";
    // GetFullPathNameW resolves the ".." parts. It returns 0 on failure and the size it needs when
    // the buffer is too small, so a result counts only between these; otherwise the unresolved
    // path is used.
    const DWORD n = GetFullPathNameW(script.c_str(), MAX_PATH * 2, full, nullptr);
    return testenv::UnixPath(n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : script);
}

// Runs the peer once and keeps the parsed document for the tests that follow. When the peer does
// not start, doc stays 0 and the next call tries again.
int32_t ReferenceDoc() {
    static int32_t doc = 0;
    if (doc == 0) {
        testenv::PythonPeer peer;
        // The peer is started with program text, so this one line loads the script file and runs
        // it; compile is given the file name so that Python's error messages show it. The path
        // stands in a single-quoted Python string and therefore must not contain a single quote.
        const std::string script =
            "exec(compile(open('" + ReferenceScriptPath() + "').read(), 'indicator_reference.py', 'exec'))\n";
        if (peer.Start(script, 30000)) {
            // The whole JSON document has to come as a single line, because one line is read
            // before the peer goes out of scope.
            doc = W_JSON_ParseStringUtf8(peer.ReadLine(30000));
        }
    }
    return doc;
}

// std::stod throws when the text is no number, so a mistyped path ends the test with an error
// instead of comparing against 0.
double Ref(const std::string& path) {
    return std::stod(HTP_WideToUtf8(W_JSON_GetValueAsString(ReferenceDoc(), plain::Wide(path))));
}

// The peer's rows are [time, open, high, low, close, volume]. They lack the VWAP and count columns
// of a Kraken row, which OhlcAnswer adds when the candles are served.
std::vector<TAI_Candle> RefCandles(const std::string& path) {
    std::vector<TAI_Candle> out;
    const int32_t doc = ReferenceDoc();
    const int32_t n = W_JSON_ArrayGetLength(doc, plain::Wide(path));
    for (int32_t i = 0; i < n; ++i) {
        const std::string at = path + "[" + std::to_string(i) + "]";
        TAI_Candle c;
        c.time = std::llround(Ref(at + "[0]"));
        c.open = Ref(at + "[1]");
        c.high = Ref(at + "[2]");
        c.low = Ref(at + "[3]");
        c.close = Ref(at + "[4]");
        c.volume = Ref(at + "[5]");
        out.push_back(c);
    }
    return out;
}

// The tolerance is relative above 1 and absolute below it: an expected 50000 allows 0.00005, an
// expected 0.3 allows 0.000000001. Candles are served as text with ten significant digits, so the
// reference's prices and volumes must fit into that for such a narrow comparison to hold.
void ExpectClose(double actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

class Indicators : public KrakenTest {
  protected:
    // The base class goes first, as it prepares the fake exchange and the budget. A fatal failure
    // in SetUp makes gtest skip the test body, so no test runs against an empty reference
    // document.
    void SetUp() override {
        KrakenTest::SetUp();
        ASSERT_GT(ReferenceDoc(), 0) << "reference peer gave no values";
    }
    // The reference series answers the next OHLC request for BTC/USD.
    void Serve() {
        ResetBudget();
        QueueCandles("XXBTZUSD", RefCandles("candles"));
    }
};

// Each indicator gets a freshly queued answer. The fixture's tick leaps by 10000 at every reading,
// so the client's cache does not answer in place of the exchange, and every call fetches the full
// series and cuts it to the candles it needs.
TEST_F(Indicators, ValuesMatchTheReferenceOverTheCandlesEachKeeps) {
    std::string word;
    double a = 0, b = 0, c = 0, d = 0, e = 0;
    Serve();
    // The lower-case pair here and the 4h frame of the MACD call send the code and interval
    // mapping through the same path, which the request checks confirm.
    ASSERT_EQ(TAI_Rsi("btc/usd", "1h", 14, a, word), 1);
    ExpectClose(a, Ref("rsi"), "rsi");
    EXPECT_EQ(OnlyRequest().path, "/0/public/OHLC?pair=XXBTZUSD&interval=60");
    Serve();
    ASSERT_EQ(TAI_Macd("BTC/USD", "4h", 12, 26, 9, a, b, c, word), 1);
    ExpectClose(a, Ref("macd[0]"), "macd");
    ExpectClose(b, Ref("macd[1]"), "signal");
    ExpectClose(c, Ref("macd[2]"), "histogram");
    EXPECT_EQ(OnlyRequest().path, "/0/public/OHLC?pair=XXBTZUSD&interval=240");
    Serve();
    ASSERT_EQ(TAI_Stochastic("BTC/USD", "1h", 14, 3, a, b, word), 1);
    ExpectClose(a, Ref("stoch[0]"), "%K");
    ExpectClose(b, Ref("stoch[1]"), "%D");
    Serve();
    // The outputs come as upper, middle, lower, price and percent B. This is why e is compared
    // with the peer's fourth value, while d must be the close of row 199, counted from 0.
    ASSERT_EQ(TAI_Bollinger("BTC/USD", "1h", 20, 2.0, a, b, c, d, e, word), 1);
    ExpectClose(a, Ref("boll[0]"), "upper");
    ExpectClose(b, Ref("boll[1]"), "middle");
    ExpectClose(c, Ref("boll[2]"), "lower");
    ExpectClose(e, Ref("boll[3]"), "percent B");
    ExpectClose(d, Ref("candles[199][4]"), "price");
    Serve();
    ASSERT_EQ(TAI_Atr("BTC/USD", "1h", 14, a, word), 1);
    ExpectClose(a, Ref("atr"), "atr");
    Serve();
    ASSERT_EQ(TAI_Adx("BTC/USD", "1h", 14, a, b, c, word), 1);
    ExpectClose(a, Ref("adx[0]"), "adx");
    ExpectClose(b, Ref("adx[1]"), "+DI");
    ExpectClose(c, Ref("adx[2]"), "-DI");
    Serve();
    ASSERT_EQ(TAI_Vwap("BTC/USD", "1h", a, b, c, d, word), 1);
    ExpectClose(a, Ref("vwap[0]"), "vwap");
    ExpectClose(b, Ref("vwap[1]"), "band 1");
    ExpectClose(c, Ref("vwap[2]"), "band 2");
    ExpectClose(d, Ref("vwap[3]"), "price");
}

TEST_F(Indicators, MacdCrossingUpBelowZeroIsNamed) {
    // This series comes from the peer as a separate one because the word depends on what the two
    // lines do at the newest candle; the general series above is compared by its numbers alone.
    const std::vector<TAI_Candle> cross = RefCandles("cross");
    ASSERT_FALSE(cross.empty());
    QueueCandles("XXBTZUSD", cross);
    double m = 0, s = 0, h = 0;
    std::string word;
    ASSERT_EQ(TAI_Macd("BTC/USD", "1h", 12, 26, 9, m, s, h, word), 1);
    ExpectClose(m, Ref("cross_values[0]"), "macd");
    // The word carries two facts: the direction in which MACD crossed its signal line, and the
    // side of zero on which it happened.
    EXPECT_EQ(word, "BULLISH_CROSSOVER_BELOW_ZERO");
}

TEST_F(Indicators, FailuresLeaveResetOutputs) {
    // The outputs start with values no reset would give, so one left untouched by a failing call
    // would still show 7 or "x".
    double a = 7, b = 7, c = 7;
    std::string word = "x";
    // Parameters below the minimum fail before any request.
    EXPECT_EQ(TAI_Rsi("BTC/USD", "1h", 1, a, word), 0);
    // The fast length has to be below the slow one, so 12 and 12 are refused. MACD resets its word
    // to NEUTRAL, while the RSI failure below leaves an empty word.
    EXPECT_EQ(TAI_Macd("BTC/USD", "1h", 12, 12, 9, a, b, c, word), 0);
    EXPECT_EQ(word, "NEUTRAL");
    // A pair of blanks yields no pair code, so there is nothing to ask the exchange for.
    EXPECT_EQ(TAI_Atr("  ", "1h", 14, a, word), 0);
    EXPECT_TRUE(fake().TakeLog().empty());
    // An error answer, and too few candles.
    QueueOhlc("{\"error\":[\"EQuery:Unknown asset pair\"]}");
    EXPECT_EQ(TAI_Rsi("NOPE/USD", "1h", 14, a, word), 0);
    // An unknown base is passed on with the slash removed; it is the exchange that refuses it.
    EXPECT_EQ(OnlyRequest().path, "/0/public/OHLC?pair=NOPEUSD&interval=60");
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(word, "");
    // Fourteen closes give thirteen changes, one fewer than a period of 14 needs.
    QueueCandles("XXBTZUSD", FromCloses(std::vector<double>(14, 100.0)));
    EXPECT_EQ(TAI_Rsi("BTC/USD", "1h", 14, a, word), 0);
    // ATR of period 500 needs 501 candles; at most 500 are kept.
    QueueCandles("XXBTZUSD", FromCloses(std::vector<double>(600, 100.0)));
    EXPECT_EQ(TAI_Atr("BTC/USD", "1h", 500, a, word), 0);
    // A spent budget ends the same way.
    ASSERT_EQ(KRAKEN_WriteBudgetState(INT_EXCH_LocalDateText(), 10), 1);
    // The budget was just written as 10 used requests instead of the fixture's 0, and no candles
    // are queued, so the failure has to come from the budget check.
    EXPECT_EQ(TAI_Atr("BTC/USD", "1h", 14, a, word), 0);
    fake().TakeLog();
}

TEST_F(Indicators, FibonacciOfAGivenSwingWithoutCandlesTakesItsMiddle) {
    fake().Queue("/0/public/OHLC", 500, "{}");
    double levels[5];
    double price = 0;
    std::string word;
    // The arguments after the timeframe are lookback, low and high. With both ends of the swing
    // given, the failed request does not matter and the lookback has no effect on the levels.
    ASSERT_EQ(TAI_Fibonacci("BTC/USD", "1h", 50, 100, 200, levels, price, word), 1);
    // The levels are measured down from the high: 200 - 0.236 * 100 = 176.4, and at the far end
    // 200 - 0.786 * 100 = 121.4.
    const double expected[5] = {176.4, 161.8, 150.0, 138.2, 121.4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(levels[i], expected[i], 1e-9) << i;
    }
    EXPECT_EQ(price, 150.0);
    EXPECT_EQ(word, "50.0%");
    // Low 0: the swing comes from the newest 50 candles (lookback below 10).
    std::vector<double> closes(60, 100.0);
    // The newest 50 of 60 closes have the indexes 10 to 59. If this peak counted, the swing would
    // be 40 to 500 and its middle 270 instead of 100.
    closes[5] = 500;  // outside the newest 50
    closes[20] = 160;
    closes[30] = 40;
    closes[59] = 88;
    // With a spread of 0 the highs and lows equal the closes, so the swing is exactly 40 to 160.
    QueueCandles("XXBTZUSD", FromCloses(closes, 0.0));
    ASSERT_EQ(TAI_Fibonacci("BTC/USD", "1h", 3, 0, 200, levels, price, word), 1);
    EXPECT_NEAR(levels[2], 100.0, 1e-9);  // the middle of 40..160
    EXPECT_EQ(price, 88.0);
    EXPECT_EQ(word, "61.8%");  // 85.84 is nearest to 88
}

// These cases call the calculating functions directly on a 1-based series and its candle count, so
// they need neither an exchange nor a budget.
TEST(IndicatorMath, HandComputedCases) {
    std::string word;
    double a = 0, b = 0, c = 0, d = 0, e = 0;
    std::vector<double> rising;
    for (int i = 0; i < 30; ++i) {
        rising.push_back(100 + i);
    }
    const TAI_CandleSeries up = Series(FromCloses(rising));
    ASSERT_EQ(TAI_RsiOf(up, 30, 14, a, word), 1);
    EXPECT_EQ(a, 100.0);
    EXPECT_EQ(word, "OVERBOUGHT");
    // No gains, no losses and no range between high and low: the usual formulas would divide zero
    // by zero. Each function has a fixed answer for this, checked below.
    const TAI_CandleSeries flat = Series(FromCloses(std::vector<double>(30, 100.0), 0.0));
    ASSERT_EQ(TAI_RsiOf(flat, 30, 14, a, word), 1);
    EXPECT_EQ(a, 50.0);
    EXPECT_EQ(word, "NEUTRAL");
    // The bands collapse onto the price, so percent B has no width to divide by and is set to 0.5.
    // The word shows where a price exactly on the middle band belongs: to the lower half.
    ASSERT_EQ(TAI_BollingerOf(flat, 30, 20, 2, a, b, c, d, e, word), 1);
    EXPECT_EQ(a, 100.0);
    EXPECT_EQ(b, 100.0);
    EXPECT_EQ(c, 100.0);
    EXPECT_EQ(e, 0.5);
    EXPECT_EQ(word, "LOWER_HALF");
    // The highest high equals the lowest low, so %K is set to 50, and %D, its average, is 50 as
    // well.
    ASSERT_EQ(TAI_StochasticOf(flat, 30, 14, 3, a, b, word), 1);
    EXPECT_EQ(a, 50.0);
    EXPECT_EQ(b, 50.0);
    EXPECT_EQ(word, "NEUTRAL");
    // True range 3 on a close of 100 is 3 %; 2 exactly is 2 %.
    ASSERT_EQ(TAI_AtrOf(Series(FromCloses(std::vector<double>(20, 100.0), 1.5)), 20, 14, a, word), 1);
    EXPECT_DOUBLE_EQ(a, 3.0);
    EXPECT_EQ(word, "MODERATE_VOLATILITY");
    ASSERT_EQ(TAI_AtrOf(Series(FromCloses(std::vector<double>(20, 100.0), 1.0)), 20, 14, a, word), 1);
    // The limit belongs to the lower word: exactly 2 % is still LOW_VOLATILITY.
    EXPECT_EQ(word, "LOW_VOLATILITY");
    // Steadily rising highs and lows: +DI dominates and ADX is 100.
    ASSERT_EQ(TAI_AdxOf(up, 30, 14, a, b, c, word), 1);
    EXPECT_GT(b, c);
    EXPECT_EQ(word, "STRONG_UPTREND");
    // Candles that do not move: no directional movement, ADX 0.
    ASSERT_EQ(TAI_AdxOf(flat, 30, 14, a, b, c, word), 1);
    EXPECT_EQ(word, "NO_TREND");
}

TEST(IndicatorMath, LevelsAndStructureWords) {
    std::string word;
    // Completed candle H 110, L 90, C 100: P 100, R1 110, S1 90, R2 120, S2 80, R3 130, S3 70.
    struct PivotCase {
        double price;
        const char* word;
    };
    // A price exactly on a level belongs to the zone below it: 110 is not yet above R1, 100 still
    // lies under the pivot and 90 already counts as below S1.
    const PivotCase pivots[] = {{111, "ABOVE_R1"}, {110, "PIVOT_TO_R1"}, {100, "S1_TO_PIVOT"}, {90, "BELOW_S1"}};
    for (const PivotCase& p : pivots) {
        // The row order is time, open, high, low, close, volume. The levels come from the first
        // candle, the completed one; the newest candle supplies just the price, and its zero high
        // and low would give quite different levels if they were used.
        TAI_CandleSeries s = Series({{0, 0, 110, 90, 100, 1}, {0, 0, 0, 0, p.price, 1}});
        TAI_Pivots out;
        ASSERT_EQ(TAI_PivotPointsOf(s, 2, out, word), 1);
        EXPECT_EQ(word, p.word) << p.price;
        // R2 is P + (H - L) = 100 + 20, S3 is L - 2 * (H - P) = 90 - 20 and R3 is H + 2 * (P - L)
        // = 110 + 20.
        EXPECT_EQ(out.r2, 120.0);
        EXPECT_EQ(out.s3, 70.0);
        EXPECT_EQ(out.r3, 130.0);
    }
    TAI_Pivots none;
    // A single candle is still the running one, so there is no completed candle to take levels
    // from.
    EXPECT_EQ(TAI_PivotPointsOf(Series({{0, 0, 110, 90, 100, 1}}), 1, none, word), 0);

    // Seven candles: halves 1..3 and 4..7; candle 4 has the highest high and the second half the higher lows.
    TAI_CandleSeries seven = Series({{0, 0, 10, 5, 8, 1},
                                     {0, 0, 11, 5, 8, 1},
                                     {0, 0, 12, 5, 8, 1},
                                     {0, 0, 20, 6, 8, 1},
                                     {0, 0, 9, 7, 8, 1},
                                     {0, 0, 9, 7, 8, 1},
                                     {0, 0, 9, 7, 8, 1}});
    std::string structure, trend;
    double high = 0, low = 0;
    ASSERT_EQ(TAI_MarketStructureOf(seven, 7, structure, trend, high, low), 1);
    // The first half has a high of 12 and a low of 5, the second a high of 20 and a low of 6. With
    // an odd count the middle candle goes to the second half; in the first half it would turn this
    // into a lower high.
    EXPECT_EQ(structure, "HIGHER_HIGH_HIGHER_LOW");
    EXPECT_EQ(trend, "UPTREND");
    EXPECT_EQ(high, 20.0);
    EXPECT_EQ(low, 5.0);
    // The series is 1-based, so index 4 is the candle that had the high of 20. The second half now
    // reaches 11 against 12, while its low of 6 is still above 5.
    seven[4].high = 11;  // a lower high with a higher low: neither pattern, and the closes are equal
    ASSERT_EQ(TAI_MarketStructureOf(seven, 7, structure, trend, high, low), 1);
    EXPECT_EQ(structure, "RANGE");
    EXPECT_EQ(trend, "SIDEWAYS");

    // Ichimoku: 52 flat candles from 90 to 110, cloud 100..100; a close on the edge is inside.
    TAI_CandleSeries cloud = Series(FromCloses(std::vector<double>(52, 100.0), 10.0));
    double t = 0, k = 0, sa = 0, sb = 0, close = 0;
    ASSERT_EQ(TAI_IchimokuOf(cloud, 52, t, k, sa, sb, close, word), 1);
    EXPECT_EQ(sa, 100.0);
    EXPECT_EQ(word, "IN_CLOUD");
    // The longest window spans 52 candles, so one fewer is a failure rather than a value from a
    // shorter window.
    EXPECT_EQ(TAI_IchimokuOf(cloud, 51, t, k, sa, sb, close, word), 0);

    // VWAP of ten candles at typical price 100: 1 % above is ABOVE, 0.5 % exactly AT_VWAP, no volume fails.
    std::vector<TAI_Candle> v(9, TAI_Candle{0, 100, 100, 100, 100, 1});
    // The newest candle has no volume, so its price can be changed below without moving the VWAP,
    // which stays at 100.
    v.push_back(TAI_Candle{0, 100, 100, 100, 100, 0});
    double vw = 0, b1 = 0, b2 = 0, price = 0;
    TAI_CandleSeries vs = Series(v);
    // In the 1-based series index 10 is that newest, weightless candle.
    vs[10].close = 101;
    vs[10].high = vs[10].low = 101;
    ASSERT_EQ(TAI_VwapOf(vs, 10, vw, b1, b2, price, word), 1);
    EXPECT_EQ(vw, 100.0);
    EXPECT_EQ(word, "ABOVE");
    vs[10].close = 100.5;
    ASSERT_EQ(TAI_VwapOf(vs, 10, vw, b1, b2, price, word), 1);
    EXPECT_EQ(word, "AT_VWAP");
    // With a total volume of 0 there is nothing to divide by, so the function reports failure.
    for (TAI_Candle& candle : vs) {
        candle.volume = 0;
    }
    EXPECT_EQ(TAI_VwapOf(vs, 10, vw, b1, b2, price, word), 0);

    double levels[5];
    // A swing whose low equals its high has no range to divide into levels.
    EXPECT_EQ(TAI_FibonacciLevels(200, 200, 200, levels, word), 0);
    // The price of 125 is 3.6 away from the 78.6% level at 121.4 and 13.2 away from the 61.8%
    // level at 138.2.
    ASSERT_EQ(TAI_FibonacciLevels(100, 200, 125, levels, word), 1);
    EXPECT_EQ(word, "78.6%");
}

TEST(CandleSource, PairCodesTimeframesAndResultKeys) {
    // No fixture prepares the JSON library for these tests, so they do it before parsing anything.
    exchfix::InitJson();
    // USDT is treated as USD and DOGE becomes XDG. BTC and ETH against USD or each other take the
    // long codes with X and Z; the other pairs just lose the slash, and a pair written without one
    // stays as it is.
    const std::pair<const char*, const char*> pairs[] = {
        {" btc/usdt", "XXBTZUSD"}, {"eth/btc", "XETHXXBT"}, {"DOGE/USDT", "XDGUSD"},
        {"xdg/usd", "XDGUSD"},     {"dot/eur", "DOTEUR"},   {"BCHUSD", "BCHUSD"},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(TAI_KrakenPairCode(p.first), p.second) << p.first;
    }
    // Case is ignored, so 1M is one minute and not a month. Unknown and empty frames fall back to
    // 60. The 2w frame maps to 21600 minutes, which is Kraken's 15-day interval; two weeks would
    // be 20160.
    const std::pair<const char*, int32_t> frames[] = {{"1H", 60},    {"1M", 1},  {" 4h ", 240}, {"2w", 21600},
                                                      {"1w", 10080}, {"3h", 60}, {"", 60}};
    for (const auto& f : frames) {
        EXPECT_EQ(TAI_TimeframeMinutes(f.first), f.second) << f.first;
    }
    Request own("{\"error\":[],\"result\":{\"XXBTZUSD\":[],\"last\":1}}");
    EXPECT_EQ(TAI_OhlcResultKey(own.doc(), "XXBTZUSD"), "XXBTZUSD");
    // The exchange may answer under another code than the one asked for. The member that is not
    // "last" is then taken, wherever it stands, and its name is returned in upper case.
    Request other("{\"error\":[],\"result\":{\"last\":1,\"xbtusd\":[]}}");
    EXPECT_EQ(TAI_OhlcResultKey(other.doc(), "XXBTZUSD"), "XBTUSD");
    // The cursor is no candle list, so an answer holding nothing else yields no key.
    Request onlyLast("{\"result\":{\"last\":1}}");
    EXPECT_EQ(TAI_OhlcResultKey(onlyLast.doc(), ""), "");
    EXPECT_EQ(TAI_OhlcResultKey(0, "X"), "");
}

TEST(CandleSource, ParseKeepsTheNewestCandles) {
    exchfix::InitJson();
    std::string rows;
    // The row number serves as the time, which makes it visible which rows were kept: the newest
    // 80 of 720 carry the times 640 to 719, with the oldest of them at index 1.
    for (int i = 0; i < 720; ++i) {
        rows += std::string(rows.empty() ? "" : ",") + "[" + std::to_string(i) +
                ",\"1.5\",\"2.5\",\"0.5\",\"2\",\"9\",\"3.25\",4]";
    }
    TAI_CandleSeries s;
    ASSERT_EQ(TAI_ParseCandles("[" + rows + "]", s, 80), 80);
    EXPECT_EQ(s[1].time, 640);
    EXPECT_EQ(s[80].time, 719);
    EXPECT_EQ(s[80].open, 1.5);
    EXPECT_EQ(s[80].high, 2.5);
    EXPECT_EQ(s[80].low, 0.5);
    EXPECT_EQ(s[80].close, 2.0);
    EXPECT_EQ(s[80].volume, 3.25);  // position 6; position 5 is the exchange's VWAP
    // A price that is no number is read as 0 and its row still counts as a candle.
    EXPECT_EQ(TAI_ParseCandles("[[1,\"x\",\"1\",\"1\",\"1\",\"1\",\"1\",1]]", s, 5), 1);
    EXPECT_EQ(s[1].open, 0.0);
    // Blank text, an empty array and malformed JSON all end as a count of 0, not as an error of
    // their own.
    EXPECT_EQ(TAI_ParseCandles("  ", s, 5), 0);
    EXPECT_EQ(TAI_ParseCandles("[]", s, 5), 0);
    EXPECT_EQ(TAI_ParseCandles("{not json", s, 5), 0);
}

}  // namespace

// The consensus trading code against its peers: the fake exchanges (tests/trading/exchanges/peers) answer the
// ticker, candles and balances, the fake LM Studio (tests/ai/local/peers) answers the model calls, and a scratch
// program folder receives the paper trades, run artifacts, learning files and settings.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>

#include "ai/iq/iq_tasks.h"
#include "ai/local/lms_fixture.h"
#include "intel_fixture.h"
#include "config/atomic_file.h"
#include "config/file_utils.h"
#include "support/test_env.h"
#include "tools/system/memory_store.h"
#include "trading/intelligence/tiq_bridge.h"
#include "trading/intelligence/tiq_cycle.h"
#include "trading/intelligence/tiq_decision.h"
#include "trading/intelligence/tiq_execution.h"
#include "trading/intelligence/tiq_micro.h"
#include "trading/intelligence/tiq_multivote.h"
#include "trading/intelligence/tiq_sizing.h"
#include "trading/intelligence/tiq_tools.h"

namespace {

using intelfix::Answer;
using intelfix::Call;

constexpr char kChatPath[] = "/v1/chat/completions";
constexpr char kModel[] = "local:qwen";

// The exchange client's cache clock: still within one test, so that one candle download serves every indicator; it
// starts from the other Kraken tests' leaping clock and leaves that clock ahead of it, so that no cached answer
// crosses from one test into another.
uint64_t& TickBase() {
    static uint64_t t = 1000000;
    return t;
}
// Time stands still until a test changes TickBase(). Tests that need a fresh ticker add 10000 to
// it, which takes them past the answers already cached.
uint64_t SteadyTick() {
    return TickBase();
}

// A failed read is not reported here, so the callers judge by the content they get.
std::string ReadFile(const std::wstring& path) {
    std::string bytes;
    UTL_ReadFileBytesW(path, bytes);
    return bytes;
}

// The ASSERT leaves just this helper. The test is marked as failed but carries on with its next
// statement.
void WriteFile(const std::wstring& path, const std::string& bytes) {
    ASSERT_EQ(UTL_WriteFileBytes(plain::Utf8(path), bytes), 1);
}

// A folder with that name does not count, so a path that was created as a directory by mistake
// would be noticed.
bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The members are passed as raw JSON, so a test can leave out the last price or the opening price
// to reach the bridge's fallbacks.
std::string Ticker(const std::string& code, const std::string& members) {
    return "{\"error\":[],\"result\":{\"" + code + "\":{" + members + "}}}";
}

// Snapshots the bridge hands out while a test installs this source.
IndicatorSnapshot& SeamSnapshot() {
    static IndicatorSnapshot s;
    return s;
}
// Tests set this to false to play a bridge that has no data. SetUp sets it back to true.
bool& SeamWorks() {
    static bool works = true;
    return works;
}
// The snapshot is copied out even when the result is 0. Code that used the values without looking
// at the result would therefore show up as a proper heuristic decision.
int32_t SeamSource(const std::string&, const std::string&, IndicatorSnapshot& snap) {
    snap = SeamSnapshot();
    return SeamWorks() ? 1 : 0;
}

// Joins the fake exchange with the fake model server and gives each test an empty memory tree. The
// snapshot source is left alone by SetUp: a test that does not call UseSeam works with the
// bridge's real indicator reader.
class TiqFlow : public intelfix::KrakenTest {
  protected:
    void SetUp() override {
        intelfix::KrakenTest::SetUp();
        TickBase() = intelfix::LeapingKrakenTick();  // the other tests' cache clock is never ahead of ours
        KRAKEN_SetTickSource(&SteadyTick);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // against a server that is not there.
        ASSERT_TRUE(lmsfix::FakeLmStudio::Get().Start()) << "fake LM Studio did not start";
        lms().Setup(lmsfix::kOneModel);
        lmsfix::SetToken("");
        LMS_Init("http://127.0.0.1:9/unused");  // a different base clears the client's slots and error
        LMS_Init(lms().ApiBase());
        LMS_SetRetryPolicy(3, 1, 350);
        LMS_SetModelTTL(0);
        LMS_SetAutoLoadPolicy(1, 20000, 100);
        INT_LMS_ResetUsageTable();
        INT_LMS_SetSleep(&lmsfix::RecordSleep);
        memory_ = testenv::MakeScratchDir(L"tiqmem");
        MCP_MemorySetFolder(memory_ + L"\\Memory\\");
        MCP_MemoryInitTree();
        INT_IQAsync_ResetForTests();
        // Default settings again, so that sizing limits changed by one test cannot alter the
        // figures another expects.
        KT_SetMicroContractSettings(KT_MicroContractSettingsRec{});
        KT_SetConsoleState("", "", "");
        KT_SetBaselineReadiness("");
        SeamSnapshot() = IndicatorSnapshot{};
        SeamWorks() = true;
    }
    // The loop depends on LeapingKrakenTick() moving forward with its calls, and ends once that
    // clock is at least 10000 ahead of TickBase(). The difference is taken as a signed 32-bit
    // number, so a clock that is still behind gives a negative value and not a huge positive one.
    void TearDown() override {
        TIQIB_SetSnapshotSource(nullptr);
        // Leave the other tests' cache clock beyond every answer cached here, so none of them reads one as fresh.
        while (static_cast<int32_t>(intelfix::LeapingKrakenTick() - TickBase()) < 10000) {
        }
        INT_LMS_SetSleep(nullptr);
        INT_IQAsync_ResetForTests();
        testenv::RemoveTree(memory_);
        intelfix::KrakenTest::TearDown();
    }
    lmsfix::FakeLmStudio& lms() { return lmsfix::FakeLmStudio::Get(); }
    // Queues one model answer. The replies of a test are handed out in the order they were queued,
    // so their order has to follow the order of the calls.
    void Reply(const std::string& content) { lms().Queue(kChatPath, 200, lmsfix::ChatAnswer(content)); }
    // Fills the shared snapshot, then installs the source that hands it out. Fields without a
    // parameter, such as the moving averages, keep the zero SetUp gave them.
    void UseSeam(double price,
                 double rsi,
                 double histogram,
                 const char* trend,
                 double atr,
                 double support,
                 double resistance) {
        IndicatorSnapshot& s = SeamSnapshot();
        s.price = price;
        s.rsi14 = rsi;
        s.macd_histogram = histogram;
        TIQIB_SetWord(s.trend, trend);
        s.atr14 = atr;
        s.support = support;
        s.resistance = resistance;
        TIQIB_SetSnapshotSource(&SeamSource);
    }
    // Takes the whole log, so public requests made so far are dropped along with it. Private paths
    // carry balance and order calls, and an empty result shows that neither reached Kraken.
    std::vector<exchfix::Request> KrakenPrivate() {
        std::vector<exchfix::Request> out;
        for (const exchfix::Request& r : fake().TakeLog()) {
            if (r.path.rfind("/0/private/", 0) == 0) {
                out.push_back(r);
            }
        }
        return out;
    }
    std::wstring memory_;
};

// The object sits between ordinary words, so the reader has to find it inside the text. Its prices
// fit a buy, with the stop at 95 below the entry of 100 and the target at 112 above. Its "ETH/USD"
// must be accepted for the code XETHZUSD that the tests ask about.
const char kValidReply[] =
    R"(Sure. {"consensus_summary":"Momentum turning up","recommendation":"BUY","confidence":80,)"
    R"("selected_pair":"ETH/USD","entry_price":100,"stop_loss":95,"take_profit":112,"request_id":"req-7"} Done.)";

}  // namespace

// --- indicator bridge

TEST_F(TiqFlow, SnapshotGathersPriceAndIndicatorsFromOneCandleDownload) {
    // 260 closes are enough for the 200-candle average. The sine wave gives both rising and
    // falling candles, with a slight upward drift on top.
    std::vector<double> closes;
    for (int i = 0; i < 260; ++i) {
        closes.push_back(100 + 10 * std::sin(i / 7.0) + i * 0.05);
    }
    fake().Queue("/0/public/Ticker", 200, Ticker("XXBTZUSD", R"("c":["110.5","1"],"o":"100.0")"));
    QueueCandles("XXBTZUSD", intelfix::FromCloses(closes, 1.5));
    IndicatorSnapshot s;
    // The timeframe is given with blanks and in capitals on purpose. The request at the end of the
    // test shows that it was understood as one hour, an interval of 60 minutes.
    ASSERT_EQ(TIQIB_GetIndicatorSnapshot("BTC/USD", " 1H ", s), 1);
    EXPECT_DOUBLE_EQ(s.price, 110.5);
    // Measured from the opening price: 110.5 - 100.0 = 10.5. As the opening is 100, the percentage
    // is the same number.
    EXPECT_DOUBLE_EQ(s.change, 10.5);
    EXPECT_DOUBLE_EQ(s.change_pct, 10.5);
    EXPECT_GT(s.rsi14, 0);
    EXPECT_GT(s.sma200, 0);
    EXPECT_GT(s.atr14, 0);
    EXPECT_NE(std::string(s.volatility), "");
    EXPECT_NE(std::string(s.trend), "");
    EXPECT_DOUBLE_EQ(s.dist_sma20_pct, 100 * (s.price - s.sma20) / s.sma20);
    // One ticker and one candle request; the other readers were answered from the client's cache.
    const std::vector<exchfix::Request> log = fake().TakeLog();
    // The check covers the count as well as the paths: a reader that missed the cache would add a
    // third entry.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].path, "/0/public/OHLC?pair=XXBTZUSD&interval=60");
}

TEST_F(TiqFlow, SnapshotOfAYoungPairLeavesTheLongAverageAtZero) {
    fake().Queue("/0/public/Ticker", 200, Ticker("SOLUSD", R"("a":["20.0","1","1"])"));  // no "c": the ask
    // 80 closes are enough for the 50-candle average but not for the 200-candle one.
    std::vector<double> closes;
    for (int i = 0; i < 80; ++i) {
        closes.push_back(20 + (i % 5) * 0.1);
    }
    QueueCandles("SOLUSD", intelfix::FromCloses(closes, 0.2));
    IndicatorSnapshot s;
    ASSERT_EQ(TIQIB_GetIndicatorSnapshot("SOL/USD", "1h", s), 1);
    EXPECT_DOUBLE_EQ(s.price, 20.0);
    EXPECT_DOUBLE_EQ(s.change, 0);  // no opening price
    EXPECT_DOUBLE_EQ(s.sma200, 0);
    // With the average at 0 there is nothing to measure against, so the distance stays 0 as well
    // and no division by zero takes place.
    EXPECT_DOUBLE_EQ(s.dist_sma200_pct, 0);
    EXPECT_GT(s.sma50, 0);
}

TEST_F(TiqFlow, SnapshotFailsOnBadTimeframeOrMissingPrice) {
    IndicatorSnapshot s;
    // An unsupported timeframe is refused before anything is sent, as the empty log shows.
    EXPECT_EQ(TIQIB_GetIndicatorSnapshot("BTC/USD", "3h", s), 0);
    EXPECT_TRUE(fake().TakeLog().empty());
    fake().Queue("/0/public/Ticker", 200, Ticker("XXBTZUSD", R"("o":"5")"));
    // The starting values of -1 make sure that the zeros below were written by the call. The
    // opening comes back as 0 even though the ticker held one, so a failed load gives no
    // half-filled result.
    double price = -1;
    double opening = -1;
    EXPECT_EQ(TIQIB_LoadLivePriceContext("XXBTZUSD", price, opening), 0);
    EXPECT_DOUBLE_EQ(price, 0);
    EXPECT_DOUBLE_EQ(opening, 0);
}

// --- sizing and routing

TEST_F(TiqFlow, PaperBuysAreSizedWithinTheMicroLimits) {
    struct Case {
        const char* pair;
        const char* code;
        const char* price;
        double stop;
        double qty;
        double notional;
    };
    // Without a stop the notional is 1.0, so at a price of 100 the quantity is 0.01. With a stop
    // at 40 the quantity is 0.5 / 60.15, about 0.0083: the 60 down to the stop plus 0.15 for each
    // unit. With the nearer stop of the third case the notional is back at 1.0.
    const Case cases[] = {
        {"XRP/USD", "XXRPZUSD", "100", 0, 0.01, 1.0},
        {"XRP/USD", "XXRPZUSD", "100", 40, 0.5 / 60.15, 100 * 0.5 / 60.15},
        {"XRP/EUR", "XRPEUR", "50000", 49000, 1.0 / 50000, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair);
        // Moves past the cached ticker of the case before. Otherwise the reply queued next would
        // not be fetched, and would be left over for a later case.
        TickBase() += 10000;
        fake().Queue("/0/public/Ticker", 200, Ticker(c.code, std::string("\"c\":[\"") + c.price + "\",\"1\"]"));
        TradeSizing s;
        EXPECT_EQ(TIQC_SizeTrade("paper", c.pair, "buy", 0, c.stop, s), 1);
        EXPECT_EQ(s.status, "ready");
        EXPECT_NEAR(s.qty, c.qty, 1e-12);
        EXPECT_NEAR(s.notional, c.notional, 1e-9);
        EXPECT_DOUBLE_EQ(s.freeCash, 20.0);
    }
    TickBase() += 10000;
    TradeSizing sell;
    // A sell of the same pair comes to 2.0 where the buy without a stop comes to 1.0, so the two
    // sides do not share one limit.
    EXPECT_EQ(TIQC_SizeTrade("paper", "XRP/USD", "SELL", 0, 0, sell), 1);
    EXPECT_NEAR(sell.notional, 2.0, 1e-9);  // default ticker price; a sell has no minimum

    // The clock has to move here too: the price cached a moment ago would hide the failing ticker.
    TickBase() += 10000;
    fake().Queue("/0/public/Ticker", 500, "{}");
    TradeSizing none;
    EXPECT_EQ(TIQC_SizeTrade("paper", "XRP/USD", "BUY", 0, 0, none), 0);
    EXPECT_EQ(none.reason, "price_unavailable");
}

TEST_F(TiqFlow, LiveSizingRefusesIneligiblePairsBeforeAnyBalanceRequest) {
    TradeSizing s;
    // Eligibility comes before the balance. The private log is looked at before the next call, so
    // it speaks for this refusal alone.
    EXPECT_EQ(TIQC_SizeTrade("live", "BTC/USD", "BUY", 0, 0, s), 0);
    EXPECT_EQ(s.reason, "pair_not_live_eligible");
    EXPECT_EQ(s.eligible, 0);
    EXPECT_TRUE(KrakenPrivate().empty());
    EXPECT_EQ(TIQC_SizeTrade("live", "XRP/USD", "BUY", 0, 0, s), 0);
    EXPECT_EQ(s.reason, "balance_unavailable");  // no stored credentials
    EXPECT_GT(s.price, 0);                       // set before the refusal, kept
}

TEST_F(TiqFlow, RoutingGatesInOrderAndLogsPaperTrades) {
    // A fixed time makes the trade id and the timestamp of the record predictable, down to the
    // milliseconds.
    exchfix::SetClock(exchfix::MakeTime(2025, 6, 30, 14, 25, 1, 250));
    struct Case {
        const char* mode;
        const char* exchange;
        int32_t execute;
        int32_t minConfidence;
        const char* pair;
        const char* action;
        const char* status;
        const char* note;
    };
    // The rows follow the order of the gates: the execute flag, the action, the confidence, the
    // pair's eligibility, the balance. The decision's confidence is 70 throughout, so a minimum of
    // 70 lets it through and 71 blocks it. The last row passes every gate, and it alone may write
    // a trade.
    const Case cases[] = {
        {"paper", "", 0, 70, "XRP/USD", "BUY", "analysis_only", "analysis_only"},
        {"paper", "", 1, 70, "XRP/USD", "wait", "no_action", "no_action"},
        {"paper", "", 1, 71, "XRP/USD", "BUY", "blocked", "confidence_below_threshold"},
        {"live", "", 1, 70, "BTC/USD", "BUY", "blocked", "pair_not_live_eligible"},
        {"live", "binance", 1, 70, "XRP/USD", "BUY", "blocked", "balance_unavailable"},  // sizing speaks first
        {"paper", "", 1, 70, "XRP/USD", "BUY", "executed", "paper_trade_logged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.action + " min " + std::to_string(c.minConfidence));
        TiqRouteIn in;
        in.source = "test";
        in.mode = c.mode;
        in.exchange = c.exchange;
        in.execute = c.execute;
        in.minConfidence = c.minConfidence;
        in.pair = c.pair;
        in.action = c.action;
        in.confidence = 70;
        in.entryPrice = 1.0;
        in.decisionJson = R"({"request_id":"r-1","recommendation":"BUY"})";
        TiqRouteOut out;
        // The result is 1 for refused trades as well. It says that the routing ran, while status
        // and note say what came of it.
        EXPECT_EQ(TIQC_RouteExecution(in, out), 1);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.note, c.note);
        EXPECT_EQ(W_JSON_GetValueFromTextUtf8(out.contractJson, "request_id"), "r-1");
        // A run artifact is written for the refusals too, not just for the executed trade.
        EXPECT_TRUE(FileExists(plain::Wide(out.runArtifactPath))) << out.runArtifactPath;
    }
    const std::string trades = ReadFile(program_->Path(L"PaperTrading\\Learning\\open_trades.json"));
    ASSERT_GT(trades.size(), 2u);
    // The first line end found is also the last two bytes of the file, so the five refused cases
    // before it left no record.
    EXPECT_EQ(trades.find("\r\n"), trades.size() - 2);  // exactly one record line
    const std::string record = trades.substr(0, trades.size() - 2);
    // PT stands before paper ids, then come the date and the time. The last group matches the
    // final six digits of the milliseconds since midnight, which are 51901250 at 14:25:01.250.
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(record, "trade_id"), "PT_06-30-2025_142501_901250");
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(record, "timestamp"), "06-30-2025 14:25:01");
    // The decision's own entry price was 1.0. The record holds the price that the sizing read from
    // the ticker, here the fake's default.
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(record, "entry_price"), "37000.1");  // the sizing price
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(record, "status"), "open");
    EXPECT_TRUE(KrakenPrivate().empty());
}

// --- decision generation

TEST_F(TiqFlow, AValidFirstReplyNeedsNoRepair) {
    Reply(kValidReply);
    TiqDecisionOut out;
    ASSERT_EQ(TIQC_GenerateDecisionWithRepair(kModel, "XETHZUSD", "PROMPT", out), 1);
    // Counts the repair rounds and not the model calls, so one good answer leaves it at 0.
    EXPECT_EQ(out.attemptsUsed, 0);
    EXPECT_EQ(out.repairStatus, "not_needed");
    EXPECT_EQ(out.recommendation, "BUY");
    EXPECT_DOUBLE_EQ(out.confidence, 80);
    const std::vector<lmsfix::Request> calls = lms().Take("POST", kChatPath);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(lmsfix::JsonAt(calls[0].body, "max_tokens"), "320");
}

TEST_F(TiqFlow, ARejectedRepairRetriesOnTheGivenPrompt) {
    // One reply for each call in turn: the first answer, the repair of that answer, and the retry
    // after the repair was rejected too. The repair and the retry together make up one attempt.
    Reply("I think you should buy.");
    Reply("too short");
    Reply(kValidReply);
    TiqDecisionOut out;
    ASSERT_EQ(TIQC_GenerateDecisionWithRepair(kModel, "XETHZUSD", " GIVEN PROMPT ", out), 1);
    EXPECT_EQ(out.attemptsUsed, 1);
    EXPECT_EQ(out.repairStatus, "repaired");
    const std::vector<lmsfix::Request> calls = lms().Take("POST", kChatPath);
    ASSERT_EQ(calls.size(), 3u);
    // The repair request quotes the prompt as it was given, blanks included. The retry below trims
    // it before adding the reason for the rejection.
    EXPECT_NE(lmsfix::JsonAt(calls[1].body, "messages[1].content").find("[ORIGINAL PROMPT]\r\n GIVEN PROMPT \r\n"),
              std::string::npos);
    EXPECT_EQ(lmsfix::JsonAt(calls[1].body, "max_tokens"), "700");
    EXPECT_EQ(lmsfix::JsonAt(calls[2].body, "messages[1].content"),
              "GIVEN PROMPT\r\n\r\nPrevious answer failed validation (invalid_json_or_schema).\r\n"
              "Return exactly one JSON object now.\r\nDo not restate the instructions, schema, or previous "
              "answer.\r\nIf no trade is justified, use recommendation HOLD and null price fields.");
}

TEST_F(TiqFlow, FailedRepliesFallBackToTheHeuristicThenToASafeHold) {
    struct Case {
        const char* trend;
        double support, resistance, atr;
        bool snapshot;
        const char* action;
        double confidence, stop, target;
        const char* status;
    };
    // The seam's price is 100. With a support of 97 the stop lies 0.7 below it and the target is
    // the resistance. Without these levels the stop is 1.5 ATR down and the target 2.4 ATR up: an
    // ATR of 2 gives 97 and 104.8, and the substitute ATR of 1.5 gives 97.75 and 103.6. A
    // downtrend turns the same RSI into a hold.
    const Case cases[] = {
        {"UPTREND", 97, 110, 2, true, "BUY", 61, 96.3, 110, "heuristic_fallback"},
        {"UPTREND", 0, 0, 2, true, "BUY", 61, 97, 104.8, "heuristic_fallback"},
        {"UPTREND", 0, 0, 0, true, "BUY", 61, 97.75, 103.6, "heuristic_fallback"},  // ATR 0: 1.5 % of the price
        {"DOWNTREND", 97, 110, 2, true, "HOLD", 55, 0, 0, "heuristic_fallback"},
        {"UPTREND", 97, 110, 2, false, "HOLD", 35, 0, 0, "safe_hold_fallback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.trend) + " " + c.status + " atr " + std::to_string(c.atr));
        // Five replies are the first answer plus a repair and a retry in each of two attempts. The
        // call count below confirms that none is left over for the next case.
        for (int i = 0; i < 5; ++i) {
            Reply("not a decision");
        }
        UseSeam(100, 30, 0, c.trend, c.atr, c.support, c.resistance);
        SeamWorks() = c.snapshot;
        TiqDecisionOut out;
        // The result is 1 even when no reply was usable. Callers learn from repairStatus that the
        // decision did not come from the model.
        ASSERT_EQ(TIQC_GenerateDecisionWithRepair(kModel, "XXRPZUSD", "P", out), 1);
        EXPECT_EQ(out.recommendation, c.action);
        EXPECT_DOUBLE_EQ(out.confidence, c.confidence);
        EXPECT_NEAR(out.stopLoss, c.stop, 1e-9);
        EXPECT_NEAR(out.takeProfit, c.target, 1e-9);
        EXPECT_EQ(out.repairStatus, c.status);
        EXPECT_EQ(out.attemptsUsed, 2);
        EXPECT_EQ(lms().Take("POST", kChatPath).size(), 5u);
        // Without indicators the hold gives its reason in the summary, and the JSON carries the
        // same low confidence as the field.
        if (!c.snapshot) {
            EXPECT_NE(out.consensusSummary.find("unavailable for XXRPZUSD."), std::string::npos);
            EXPECT_EQ(W_JSON_GetValueFromTextUtf8(out.decisionJson, "confidence"), "35");
        }
    }
}

// --- cycle and tools

TEST_F(TiqFlow, ConsensusRunsACycleOnTheDetectedPairAndLogsAPaperTrade) {
    Reply(kValidReply);
    // No pair is given, so it has to be found in the query: "ethereum" leads to XETHZUSD. The mode
    // "auto" is applied as paper trading, and "yes" counts as permission to execute.
    Answer a(Call(&FM_TradingIQ_Consensus, "TradingIQ::Consensus",
                  R"({"query":"Should I buy ethereum now?","execute":"yes","min_confidence":0,"mode":"auto",)"
                  R"("model":"local:qwen"})"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    EXPECT_EQ(a.Get("source"), "tradingiq_consensus");
    EXPECT_EQ(a.Get("mode"), "paper");
    EXPECT_EQ(a.Get("mode_applied"), "paper");
    EXPECT_EQ(a.Get("execution_status"), "executed");
    EXPECT_EQ(a.Get("trade_result.execution_status"), "executed");
    EXPECT_EQ(a.Get("trade_result.action"), "buy");
    EXPECT_EQ(a.Get("request_id"), "req-7");
    EXPECT_EQ(a.Get("trade_result.request_id"), "req-7");
    EXPECT_EQ(a.Get("trade_result.task_id"), "");
    EXPECT_EQ(a.Get("trade_result.scanner_top_rank"), "0");
    EXPECT_EQ(a.Get("notional_usd"), a.Get("notional_quote"));
    EXPECT_EQ(a.Get("repair_status"), "not_needed");
    // A minimum of 0 does not switch the check off, but falls back to 70. The reply's confidence
    // of 80 clears it.
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(a.Get("execution_contract_json"), "min_confidence"), "70");
    const std::vector<lmsfix::Request> calls = lms().Take("POST", kChatPath);
    ASSERT_EQ(calls.size(), 1u);
    const std::string prompt = lmsfix::JsonAt(calls[0].body, "messages[1].content");
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // tests how the prompt begins. The price is the fake's default ticker.
    EXPECT_EQ(prompt.rfind("[MODE: PAPER TRADING - Practice Mode]\r\n[MARKET CONTEXT]\r\nTrading Pair: XETHZUSD\r\n"
                           "Current Price: $37000.10\r\n",
                           0),
              0u)
        << prompt;
    EXPECT_NE(prompt.find("[PAPER TRADING NOTE]\r\nNo learned patterns yet for XETHZUSD."), std::string::npos);

    Answer missing(Call(&FM_TradingIQ_Consensus, "TradingIQ::Consensus", R"({"pair":"XRP/USD"})"));
    EXPECT_EQ(missing.status, "FAILED");
    EXPECT_NE(missing.text.find("(Code: MISSING_PARAM): Required parameter 'query' is missing."), std::string::npos);
}

TEST_F(TiqFlow, AStoredHoldDecisionIsRoutedAsNoAction) {
    std::string result;
    // The decision is written in small letters and carries no confidence. It still ends as
    // "no_action" and not as a confidence refusal, because the action is looked at first.
    ASSERT_EQ(TIQC_ExecuteTradeResultJson("timer_prompt_trade_result", R"({"recommendation":"hold","pair":"XRP/USD"})",
                                          "paper", "", "stored", "", result),
              1);
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(result, "execution_status"), "no_action");
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(result, "pair"), "XRP/USD");
    // The variable still holds the result of the call above. Text without a decision gives 0 and
    // clears it, so a caller cannot mistake an old result for a new one.
    EXPECT_EQ(TIQC_ExecuteTradeResultJson("t", "no decision", "paper", "", "", "", result), 0);
    EXPECT_EQ(result, "");
}

// A stored decision once passed with any confidence; it now meets the user's minimum (70 unless set).
TEST_F(TiqFlow, AStoredDecisionMeetsTheMinimumConfidence) {
    std::string result;
    // Being blocked is a proper outcome with a result of its own, so the call returns 1, unlike
    // the text without a decision in the test above.
    ASSERT_EQ(TIQC_ExecuteTradeResultJson("timer_prompt_trade_result",
                                          R"({"recommendation":"BUY","confidence":40,"pair":"XRP/USD"})", "paper", "",
                                          "stored", "", result),
              1);
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(result, "execution_status"), "blocked");
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(result, "execution_note"), "confidence_below_threshold");
}

// Trades within one millisecond once shared their id, so a later close found the wrong record.
TEST_F(TiqFlow, TradeIdsOfOneMillisecondDiffer) {
    // The clock stands still for all three calls, so the time in the ids cannot tell them apart.
    exchfix::SetClock(exchfix::MakeTime(2025, 6, 30, 14, 25, 1, 250));
    const std::string first = TIQC_NewTradeId("paper");
    const std::string second = TIQC_NewTradeId("paper");
    const std::string third = TIQC_NewTradeId("live");
    EXCH_SetClockSource(nullptr);
    EXPECT_EQ(first, "PT_06-30-2025_142501_901250");
    EXPECT_EQ(second, "PT_06-30-2025_142501_901250_2");
    // The number is added when a whole id repeats. The live id already differs by its prefix, so
    // it gets none.
    EXPECT_EQ(third, "LT_06-30-2025_142501_901250");
}

// A record that never reached the file is no paper trade: it is reported as failed, not as logged.
TEST_F(TiqFlow, PaperTradeThatCannotBeWrittenFails) {
    const std::wstring path = plain::Wide(TIQC_OpenTradesPath());
    // A share mode of 0 keeps others from opening the file while this handle exists, and
    // OPEN_ALWAYS creates it if it is missing. The check after it matters: without the lock the
    // write could succeed and the test would prove nothing.
    HANDLE lock = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    std::string positionId;
    std::string record;
    const int32_t ok = TIQC_ExecutePaperTrade("XRP/USD", "BUY", 0.5, 0, 0, 80, "why", 4, 2, 0.5, positionId, record);
    // Released before the check, so the file is free again for whatever follows, whether or not
    // the check holds.
    CloseHandle(lock);
    EXPECT_EQ(ok, 0);
}

TEST_F(TiqFlow, LearnedPatternsNeedMoreThanTenCharactersUnderTheSizeCap) {
    const std::wstring folder = program_->Path(L"PaperTrading\\Learning\\");
    TIQC_LoadLearnedPatterns("X");  // creates the folder
    struct Case {
        std::string content;
        bool learned;
    };
    // The first text is 14 characters long, but 10 once its blanks are trimmed, which is not more
    // than ten. The second has 12. The last is long enough but reaches the size cap, and it is
    // turned away whole, not shortened.
    const Case cases[] = {{"  0123456789  ", false}, {"patterns: up", true}, {std::string(100000, 'p'), false}};
    for (const Case& c : cases) {
        WriteFile(folder + L"XXBTZUSD_patterns.json", c.content);
        const std::string block = TIQC_LoadLearnedPatterns("XXBTZUSD");
        // Both outcomes return a block of text, so the heading at its start is what tells them
        // apart.
        EXPECT_EQ(block.rfind(c.learned ? "[LEARNED PATTERNS]\r\n" : "[PAPER TRADING NOTE]\r\n", 0), 0u);
    }
    // A pair text that climbs out of the folder reads nothing there.
    WriteFile(program_->Path(L"PaperTrading\\outside_patterns.json"), "patterns from elsewhere");
    // The folder plus this pair name would lead exactly to the file written above, which is long
    // enough to be learned from. The note can therefore come just from refusing the name.
    EXPECT_EQ(TIQC_LoadLearnedPatterns("..\\outside").rfind("[PAPER TRADING NOTE]\r\n", 0), 0u);
}

TEST_F(TiqFlow, LearningReportsGraduationFromThePairsTradesFile) {
    // Without arguments the tool takes the pair XXBTZUSD and writes the report for a reader. The
    // action "stats" used below gives JSON fields.
    Answer empty(Call(&FM_TradingIQ_Learning, "TradingIQ::Learning", "{}"));
    EXPECT_EQ(
        empty.text,
        "[PAPER TRADING GRADUATION REPORT]\r\nPair: XXBTZUSD\r\nTotal Trades: 0\r\nWin Rate: 0.00%\r\n"
        "Profit Factor: 0.00\r\nTotal PnL: $0.00\r\nMax Drawdown: $0.00\r\nGraduation Score: 0/100\r\n"
        "Ready for Live: NO\r\n\r\n\xE2\x9C\x97 Graduation requirements NOT yet met:\r\n  - Need 20 more trades\r\n"
        "  - Win rate below 55%\r\n  - Profit factor below 1.20\r\n  - Not yet profitable\r\n");
    // The third trade's pnl is a JSON number (reads as 0); the element without tradeId ends the list.
    WriteFile(program_->Path(L"PaperTrading\\Learning\\BTC_USD_trades.json"),
              R"([{"tradeId":"a","status":"closed","pnl":"4","wasProfitable":"1"},)"
              R"({"tradeId":"b","status":"closed","pnl":"-1","wasProfitable":"0"},)"
              R"({"tradeId":"c","status":"closed","pnl":50,"wasProfitable":"1"},)"
              R"({"status":"closed","pnl":"9","wasProfitable":"1"},)"
              R"({"tradeId":"e","status":"closed","pnl":"9","wasProfitable":"1"}])");
    Answer stats(Call(&FM_TradingIQ_Learning, "TradingIQ::Learning", R"({"pair":"BTC/USD","action":" STATS "})"));
    // Two of the three counted trades were profitable, which is 66.67 %. The gains of 4 against a
    // loss of 1 make a profit factor of 4 and a total of 3. The third trade counts as a win but
    // adds no money. Three trades are still short of the 20 required, so the pair is not ready in
    // spite of its score.
    const std::pair<const char*, const char*> expected[] = {
        {"pair", "BTC/USD"},    {"total_trades", "3"},      {"winning_trades", "2"},
        {"losing_trades", "1"}, {"win_rate", "66.67"},      {"profit_factor", "4"},
        {"total_pnl", "3"},     {"graduation_score", "83"}, {"ready_for_live", "0"}};
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(stats.Get(key), value) << key;
    }
    // The action holds a quotation mark, so this also checks that the error text is escaped and
    // the answer remains valid JSON.
    Answer odd(Call(&FM_TradingIQ_Learning, "TradingIQ::Learning", R"({"action":"x\"y"})"));
    EXPECT_EQ(odd.Get("error"), "Unknown action: x\"y");
}

TEST_F(TiqFlow, SettingsGetSetAndList) {
    const std::wstring file = program_->Path(L"Settings\\trading_settings.json");
    auto settings = [](const std::string& args) {
        return std::make_unique<Answer>(Call(&INT_Tool_TradingIQ_Settings, "TradingIQ::Settings", args));
    };
    // Listing shows the defaults together with the place where the file would be, but does not
    // create it. The file appears with the first "set".
    auto list = settings(R"({"action":"list"})");
    EXPECT_NE(list->text.find(R"("heuristic.rsi_buy_threshold":38)"), std::string::npos);
    EXPECT_NE(list->text.find(R"("settings_file":")"), std::string::npos);
    EXPECT_FALSE(FileExists(file));

    struct Case {
        const char* value;
        const char* stored;  // as the file holds it under live.x
    };
    // The answer repeats the value as it was given, but the file may hold another form: "TRUE" is
    // stored as "true" in small letters, 2.5 as a bare number, and 40 as quoted text. Quotation
    // marks are escaped on their way into the file.
    const Case cases[] = {{"TRUE", R"("x":"true")"},
                          {"2.5", R"("x":2.5)"},
                          {"40", R"("x":"40")"},
                          {"XRP/USD,ADA/EUR", R"("x":"XRP/USD,ADA/EUR")"},
                          {"say \"hi\"", R"("x":"say \"hi\"")"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto set = settings(std::string(R"({"action":" SET ","key":"live.x","value":")") +
                            W_JSON_EscapeStringUtf8(c.value) + "\"}");
        EXPECT_EQ(set->status, "COMPLETED");
        EXPECT_EQ(set->Get("value"), c.value);
        EXPECT_NE(ReadFile(file).find(c.stored), std::string::npos) << ReadFile(file);
    }
    // Reads what the last case stored, with its quotation marks restored. The trailing blank and
    // the capitals of the action do not matter.
    auto get = settings(R"({"action":"GET ","key":"live.x"})");
    EXPECT_EQ(get->Get("key"), "live.x");
    EXPECT_EQ(get->Get("value"), "say \"hi\"");
    auto bad = settings(R"({"action":"delete"})");
    EXPECT_EQ(bad->status, "FAILED");
    EXPECT_NE(bad->text.find("(Code: INVALID_ACTION): Use get|set|list."), std::string::npos);
    // A missing key has no code of its own: it is reported as a setting that could not be saved.
    auto noKey = settings(R"({"action":"set","value":"1"})");
    EXPECT_NE(noKey->text.find("(Code: SAVE_FAILED): Failed to save setting."), std::string::npos);
}

TEST_F(TiqFlow, MultiVoteRunsItsExpertsAsABackgroundTask) {
    // Installed before the call, because the background task reads the snapshot from the time it
    // starts.
    UseSeam(100, 45, 0.5, "UP", 2, 95, 110);
    // Four buys against two sells, so the majority is clear whichever expert receives which reply.
    // For the same reason the checks below do not tie a vote to a name.
    for (int i = 0; i < 6; ++i) {
        Reply(i < 4 ? "RECOMMENDATION: BUY | CONFIDENCE: 80 | REASONING: fine"
                    : "RECOMMENDATION: SELL | CONFIDENCE: 60");
    }
    Answer started(Call(&FM_TradingIQ_MultiVote, "TradingIQ::MultiVote",
                        R"({"query":"Buy XRP?","pair":"XXRPZUSD","vote_count":"6","include_context":"0",)"
                        R"("model":"local:qwen"})"));
    ASSERT_EQ(started.status, "COMPLETED") << started.text;
    EXPECT_EQ(started.Get("status"), "processing");
    EXPECT_EQ(started.Get("message"), "TradingIQ MultiVote is analyzing with 6 expert perspectives.");
    const std::string taskId = started.Get("task_id");
    const DWORD deadline = GetTickCount() + 20000;
    // Either end state stops the waiting, so a failed task is reported at once with its result.
    // The time limit covers a task that reaches neither.
    while (IQAsync_GetTaskStatus(taskId) != kIQCompleted && IQAsync_GetTaskStatus(taskId) != kIQFailed &&
           GetTickCount() < deadline) {
        Sleep(20);
    }
    ASSERT_EQ(IQAsync_GetTaskStatus(taskId), kIQCompleted) << IQAsync_GetTaskResult(taskId);
    const std::string result = IQAsync_GetTaskResult(taskId);
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(result, "recommendation"), "BUY");
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(result, "expert_count"), "6");
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(result, "experts[5].name"), "Technical Analyst #6");
    // With the context switched off the question is passed on and reported exactly as it was
    // asked.
    EXPECT_EQ(W_JSON_GetValueFromTextUtf8(result, "query"), "Buy XRP?");  // context was left out
    const std::vector<lmsfix::Request> calls = lms().Take("POST", kChatPath);
    ASSERT_EQ(calls.size(), 6u);
    bool sawRiskBlock = false;
    for (const lmsfix::Request& r : calls) {
        const std::string user = lmsfix::JsonAt(r.body, "messages[1].content");
        // The block with price and ATR does not go to a fixed position in the log, so it is enough
        // that one of the calls starts with it. The question itself has to be in all six.
        sawRiskBlock = sawRiskBlock || user.rfind("[RISK DATA]\r\nPrice: $100.00\r\nATR: $2.00\r\n", 0) == 0;
        EXPECT_NE(user.find("[TRADING QUESTION]\r\nBuy XRP?\r\n\r\nAnalyze this question for XXRPZUSD. "),
                  std::string::npos);
    }
    EXPECT_TRUE(sawRiskBlock);

    // A query of blanks is treated like a missing one, and the error comes back at once and not
    // through a task.
    Answer noQuery(Call(&FM_TradingIQ_MultiVote, "TradingIQ::MultiVote", R"({"query":"  "})"));
    EXPECT_NE(noQuery.text.find("(Code: MISSING_PARAM): Required parameter 'query' is missing or empty."),
              std::string::npos);
}

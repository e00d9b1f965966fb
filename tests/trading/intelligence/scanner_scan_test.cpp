// Market scans against the fake exchange: the USD pair universe and its cache, one pair's metrics, whole scans on
// the sequential and the pool path, and the tool in the call and in the background. Indicators come through the
// scanner's indicator seam (the bridge's own candle maths is tested with the bridge); tickers and asset pairs are
// real Kraken requests to the fake.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_task_life.h"
#include "ai/iq/iq_tasks.h"
#include "intel_fixture.h"
#include "tools/system/memory_store.h"
#include "trading/intelligence/scanner_market.h"
#include "trading/intelligence/scanner_pool.h"
#include "trading/intelligence/scanner_run.h"
#include "trading/intelligence/scanner_runtime.h"
#include "trading/intelligence/scanner_tool.h"

using namespace intelfix;

namespace {

// Keyed by exchange code, such as "SOLUSD". A code without an entry stands for a pair whose
// indicators cannot be read, which is how the tests bring about a failed pair. The table outlives
// a test, so SetUp clears it.
std::map<std::string, DEVU_IndicatorValues>& Indicators() {
    static std::map<std::string, DEVU_IndicatorValues> table;
    return table;
}
// Called inside each indicator read, before it answers (the moment an outsider may act during a scan).
void (*g_DuringIndicators)() = nullptr;

// The hook runs before the lookup, so whatever it stores is in place before the scanner gets this
// answer. The timeframe is ignored. A result of 0 leaves out untouched, and 1 means it was filled.
int32_t FakeIndicators(const std::string& code, const std::string&, DEVU_IndicatorValues& out) {
    if (g_DuringIndicators != nullptr) {
        g_DuringIndicators();
    }
    const auto it = Indicators().find(code);
    if (it == Indicators().end()) {
        return 0;
    }
    out = it->second;
    return 1;
}

// The value carries over from test to test, so tests move it forward by an offset and do not rely
// on its absolute value. It is atomic so that a read from another thread is well defined.
std::atomic<uint64_t> g_NowMs{1000000};
uint64_t FakeNow() {
    return g_NowMs.load();
}

// Builds a Kraken ticker answer, in which "v" holds today's volume and then that of the last 24
// hours. The first is fixed at 1, so a reader that took the wrong element would report a volume
// far from baseVolume.
std::string Ticker(const std::string& code, double bid, double ask, double last, double baseVolume) {
    auto n = [](double v) { return std::to_string(v); };
    return "{\"error\":[],\"result\":{\"" + code + "\":{\"a\":[\"" + n(ask) + "\",\"1\",\"1.000\"],\"b\":[\"" + n(bid) +
           "\",\"1\",\"1.000\"],\"c\":[\"" + n(last) + "\",\"0.1\"],\"v\":[\"1\",\"" + n(baseVolume) + "\"]}}}";
}

// The comma goes before a member once the text is no longer empty, so an empty list still gives a
// valid, empty result object.
std::string AssetPairs(const std::vector<std::string>& names) {
    std::string members;
    for (const std::string& name : names) {
        members += (members.empty() ? "" : ",") + std::string("\"") + name + "\":{\"altname\":\"" + name + "\"}";
    }
    return "{\"error\":[],\"result\":{" + members + "}}";
}

std::string At(const std::string& json, const std::string& path) {
    return W_JSON_GetValueFromTextUtf8(json, path);
}

// The cache, the task table, the memory tree and the seams are process-wide, so the fixture resets
// them on both sides of a test. Tests then state just the replies and indicators that matter to
// them.
class Scanner : public KrakenTest {
  protected:
    void SetUp() override {
        KrakenTest::SetUp();
        scratch_ = testenv::MakeScratchDir(L"scan");
        MCP_MemorySetFolder(scratch_ + L"\\Memory\\");
        MCP_MemoryInitTree();
        INT_IQAsync_ResetForTests();
        INT_DEVU_ResetRuntimeForTests();
        DEVU_CacheReset();
        Indicators().clear();
        g_DuringIndicators = nullptr;
        DEVU_SetIndicatorSource(&FakeIndicators);
        // Drops what was logged up to here, so that Paths() in a test reports that test's own
        // requests.
        fake().TakeLog();
    }
    // The clock and the thread starter are put back for every test, although few replace them, so
    // a test that ends early on a failed ASSERT leaves nothing installed. The memory tree is freed
    // before its folder is unset and deleted.
    void TearDown() override {
        DEVU_SetIndicatorSource(nullptr);
        DEVU_SetClock(nullptr);
        DEVU_SetJobThreadStarter(nullptr);
        DEVU_CacheReset();
        INT_IQAsync_ResetForTests();
        MCP_MemoryFreeTree();
        MCP_MemorySetFolder(L"");
        testenv::RemoveTree(scratch_);
        KrakenTest::TearDown();
    }
    // A pair that passes the default screens with this RSI (volatility 2 %, volume 1e8, spread 0.2 %).
    void Liquid(const std::string& code, double rsi, double adx = 30, const std::string& trend = "UPTREND") {
        fake().Queue("/0/public/Ticker", 200, Ticker(code, 99.9, 100.1, 100, 1e6));
        // The members are RSI, ATR, ADX and trend. An ATR of 2.0 at the price of 100 is the 2 %
        // volatility named above.
        Indicators()[code] = DEVU_IndicatorValues{rsi, 2.0, adx, trend};
    }
    // Taking the log also empties it, so a call returns the requests made since the previous one.
    // Tests rely on this to show that a step was answered from the cache.
    std::vector<std::string> Paths() {
        std::vector<std::string> out;
        for (const exchfix::Request& r : fake().TakeLog()) {
            out.push_back(r.path);
        }
        return out;
    }
    std::wstring scratch_;
};

TEST_F(Scanner, UniverseKeepsUsdPairsOnlyAndNeedsFive) {
    fake().Queue("/0/public/AssetPairs", 200,
                 AssetPairs({"XXBTZUSD", "XXBTZUSD.d", "USDTZUSD", "ETHEUR", "ADA_USD", "DOTUSDC"}));
    std::vector<std::string> pairs;
    // Starts at -1 so that the 0 expected below proves that the loader wrote it.
    int32_t count = -1;
    // Too few of the six names remain after filtering, and the loader hands back an empty list
    // with -4, not a short one.
    EXPECT_EQ(DEVU_LoadKrakenUsdPairs(pairs, count, "1d"), -4);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(pairs.empty());
    EXPECT_EQ(Paths(), std::vector<std::string>{"/0/public/AssetPairs"});

    // Asking for the same timeframe again reaches the exchange, so a failed load is not cached.
    // The result tells the failures apart: -3 for an error reported by Kraken, -2 for an answer
    // that is not JSON.
    fake().Queue("/0/public/AssetPairs", 200, "{\"error\":[\"EService:Unavailable\"]}");
    EXPECT_EQ(DEVU_LoadKrakenUsdPairs(pairs, count, "1d"), -3);
    fake().Queue("/0/public/AssetPairs", 200, "not json");
    EXPECT_EQ(DEVU_LoadKrakenUsdPairs(pairs, count, "1d"), -2);
}

TEST_F(Scanner, UniverseIsCachedPerTimeframeForFiveMinutes) {
    DEVU_SetClock(&FakeNow);
    const std::string six = AssetPairs({"XXBTZUSD", "XETHZUSD", "SOLUSD", "ADAUSD", "XXRPZUSD", "DOTUSD"});
    std::vector<std::string> pairs;
    int32_t count = 0;
    fake().Queue("/0/public/AssetPairs", 200, six);
    ASSERT_EQ(DEVU_LoadKrakenUsdPairs(pairs, count, "1d"), 0);
    EXPECT_EQ(count, 6);
    // The list comes back sorted: DOTUSD was the last name in the answer, but stands second after
    // ADAUSD.
    EXPECT_EQ(pairs[1], "DOTUSD");
    EXPECT_EQ(Paths().size(), 1u);

    // An age of exactly 300000 ms still counts as fresh. The step of 300001 further down is the
    // first age that does not.
    g_NowMs += 300000;
    ASSERT_EQ(DEVU_LoadKrakenUsdPairs(pairs, count, " 1D"), 0);  // same key, ignoring case and blanks
    EXPECT_EQ(count, 6);
    EXPECT_TRUE(Paths().empty());

    // The names are the same for both timeframes, yet "4h" needs its own request because the cache
    // entry belongs to the timeframe.
    fake().Queue("/0/public/AssetPairs", 200, six);
    ASSERT_EQ(DEVU_LoadKrakenUsdPairs(pairs, count, "4h"), 0);
    EXPECT_EQ(Paths().size(), 1u);
    g_NowMs += 300001;
    fake().Queue("/0/public/AssetPairs", 200, six);
    ASSERT_EQ(DEVU_LoadKrakenUsdPairs(pairs, count, "4h"), 0);
    EXPECT_EQ(Paths().size(), 1u);  // stale after 300 s
}

TEST_F(Scanner, MetricsComeFromTheTickerAndIndicatorsAndAreCached) {
    // The last price of 100.5 is kept apart from the middle of bid and ask, which is 100, so that
    // the checks can tell which of the two a figure was worked out from.
    fake().Queue("/0/public/Ticker", 200, Ticker("SOLUSD", 99, 101, 100.5, 20000));
    Indicators()["SOLUSD"] = DEVU_IndicatorValues{41.5, 3.25, 27, ""};
    DEVU_PairMetrics r{};
    ASSERT_EQ(DEVU_FetchPairMetrics("SOLUSD", r, "1d", 0, 0, ""), 0);
    EXPECT_EQ(Paths(), std::vector<std::string>{"/0/public/Ticker?pair=SOLUSD"});
    EXPECT_STREQ(r.pair, "SOL/USD");
    EXPECT_DOUBLE_EQ(r.price, 100.5);
    // The exchange gives the volume in units of the base currency. The dollar figure is that
    // volume times the last price, here 100.5 * 20000 = 2010000.
    EXPECT_DOUBLE_EQ(r.volume_24h_usd, 100.5 * 20000);
    // The spread is taken against the middle price: (101 - 99) / 100 is 2 %. Against the last
    // price it would be about 1.99 %.
    EXPECT_DOUBLE_EQ(r.spread_pct, 2.0);
    EXPECT_DOUBLE_EQ(r.rsi_14, 41.5);
    EXPECT_STREQ(r.trend, "");

    // A fresh structure and no queued ticker: the values checked next can have come from nowhere
    // but the cache.
    DEVU_PairMetrics again{};
    ASSERT_EQ(DEVU_FetchPairMetrics("SOLUSD", again, "1d", 0, 0, ""), 0);
    EXPECT_TRUE(Paths().empty());
    EXPECT_DOUBLE_EQ(again.spread_pct, 2.0);
    EXPECT_DOUBLE_EQ(again.atr_14, 3.25);
    EXPECT_STREQ(again.trend, "unknown");  // an empty cached trend

    DEVU_PairMetrics worker{};
    // The cache already holds this pair and timeframe, so the request counted below shows that the
    // worker variant goes past it. That is why a second reply is needed.
    fake().Queue("/0/public/Ticker", 200, Ticker("SOLUSD", 99, 101, 100.5, 20000));
    ASSERT_EQ(DEVU_FetchPairMetricsWorker("SOLUSD", worker, "1d", 0, 0, ""), 0);  // never cached
    EXPECT_EQ(Paths().size(), 1u);

    DEVU_PairMetrics missing{};
    EXPECT_EQ(DEVU_FetchPairMetrics("ADAUSD", missing, "1d", 0, 0, ""), -1);  // no indicators
}

TEST_F(Scanner, WhitelistCodesCannotAddQueryParameters) {
    DEVU_PairMetrics r{};
    // The result is ignored because the request is what matters: "&" and "=" must arrive escaped,
    // so that the whole text remains the value of the pair parameter.
    DEVU_FetchPairMetrics("SOLUSD&since=1", r, "1d", 0, 0, "");
    const std::vector<std::string> paths = Paths();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], "/0/public/Ticker?pair=SOLUSD%26since%3D1");
}

TEST_F(Scanner, ParametersTakeDefaultsAndBounds) {
    struct Case {
        const char* json;
        int32_t topN;
        const char* timeframe;
        double minVolume;
        double maxSpread;
    };
    // A zero counts as not given, so top_n "0" becomes 10 and a zero volume or spread takes its
    // default. 250 is cut to 100, and the timeframe "15m" is replaced by "1d". Halves round to the
    // even neighbour: 2.5 gives 2, while 3.5 gives 4.
    const Case cases[] = {
        {"{}", 10, "1d", 1000000, 0.5},
        {"  ", 10, "1d", 1000000, 0.5},
        {"{\"top_n\":\"0\",\"min_volume_24h\":\"0\",\"max_spread_pct\":\"0\"}", 10, "1d", 1000000, 0.5},
        {"{\"top_n\":\"250\",\"timeframe\":\"15m\"}", 100, "1d", 1000000, 0.5},
        {"{\"top_n\":\"2.5\",\"timeframe\":\"1D\",\"min_volume_24h\":\"5000\"}", 2, "1d", 5000, 0.5},
        {"{\"top_n\":\"3.5\",\"timeframe\":\"4h\",\"max_spread_pct\":\"1.5\"}", 4, "4h", 1000000, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        DEVU_ScanParams p{};
        ASSERT_EQ(DEVU_ReadScanParams(c.json, p), 0);
        EXPECT_EQ(p.top_n, c.topN);
        EXPECT_STREQ(p.timeframe, c.timeframe);
        EXPECT_DOUBLE_EQ(p.min_volume_24h, c.minVolume);
        EXPECT_DOUBLE_EQ(p.max_spread_pct, c.maxSpread);
        // None of the cases sets this value or the next, so both checks hold the defaults in place
        // whatever else was given.
        EXPECT_DOUBLE_EQ(p.min_volatility_pct, 0.5);
        EXPECT_EQ(p.exclude_stablecoins, 1);
    }
    std::string text;
    // Text that is present but broken is an error with its own stage, while the blank text in the
    // table above counts as no parameters.
    EXPECT_EQ(DEVU_RunScan("", "{oops", text, 0, 0, ""), -1);
    EXPECT_EQ(At(text, "stage"), "parse_params");
    EXPECT_EQ(At(text, "message"), "Scanner parameters are not valid JSON.");
}

TEST_F(Scanner, UseCacheZeroEmptiesTheCache) {
    fake().Queue("/0/public/Ticker", 200, Ticker("SOLUSD", 99, 101, 100, 20000));
    Indicators()["SOLUSD"] = DEVU_IndicatorValues{40, 3, 27, "UP"};
    DEVU_PairMetrics r{};
    // Fills the cache for "1d". Without this fetch the freshness checks below would have nothing
    // to find.
    ASSERT_EQ(DEVU_FetchPairMetrics("SOLUSD", r, "1d", 0, 0, ""), 0);
    DEVU_ScanParams p{};
    // Emptying the cache is a side effect of reading the parameters, so no scan is needed to see
    // it. Neither an empty value nor "1" may trigger it.
    for (const char* keep : {"{\"use_cache\":\"\"}", "{\"use_cache\":\"1\"}"}) {
        DEVU_ReadScanParams(keep, p);
        EXPECT_EQ(DEVU_CacheIsFresh("1d", DEVU_NowMs()), 1) << keep;
    }
    DEVU_ReadScanParams("{\"use_cache\":\"0\"}", p);
    EXPECT_EQ(DEVU_CacheIsFresh("1d", DEVU_NowMs()), 0);
}

TEST_F(Scanner, OnePairScansSequentiallyIntoAResult) {
    Liquid("XXBTZUSD", 25);
    std::string text;
    // One whitelist entry keeps the scan off the pool. The name is turned into the exchange code
    // for the request and shown as BTC/USD in the result. The pair universe is not loaded, as the
    // single logged request shows.
    ASSERT_EQ(DEVU_RunScan("XBT/USD", "{}", text, 0, 0, ""), 0) << text;
    EXPECT_EQ(Paths(), std::vector<std::string>{"/0/public/Ticker?pair=XXBTZUSD"});
    EXPECT_EQ(At(text, "opportunities_found"), "1");
    EXPECT_EQ(At(text, "opportunities[0].pair"), "BTC/USD");
    EXPECT_EQ(At(text, "opportunities[0].kraken_pair"), "XXBTZUSD");
    EXPECT_EQ(At(text, "opportunities[0].signal_type"), "OVERSOLD_BOUNCE_CANDIDATE");
}

TEST_F(Scanner, PoolScanCountsRanksAndCutsToTopN) {
    Liquid("AUSD", 50);  // score 35*0.1 + 30 + 20*0.07 + 15*0.6
    Liquid("BUSD", 10);  // oversold: best
    Liquid("CUSD", 85);  // overbought: second
    fake().Queue("/0/public/Ticker", 200, Ticker("DUSD", 99.9, 100.1, 100, 10));  // volume 1000: rejected
    Indicators()["DUSD"] = DEVU_IndicatorValues{50, 2, 30, "UP"};
    fake().Queue("/0/public/Ticker", 200, Ticker("EUSD", 99.9, 100.1, 100, 1e6));  // no indicators: failed
    // Differs from AUSD in its ADX alone, 20 against 30, which is enough to rank it below AUSD and
    // out of the top three.
    Liquid("FUSD", 50, 20);
    Liquid("GUSD", 28);
    std::string text;
    // The entries mix spellings: "a/usd" and "busd" both end up as codes in the form the fake
    // knows. Of the seven pairs one is rejected and one fails, so five pass and top_n cuts them to
    // three.
    ASSERT_EQ(DEVU_RunScan("a/usd,busd,cusd,dusd,eusd,fusd,gusd", "{\"top_n\":\"3\"}", text, 0, 0, ""), 0) << text;
    // The rejected and the failed pair cost a ticker request as well.
    EXPECT_EQ(Paths().size(), 7u);
    EXPECT_EQ(At(text, "opportunities_found"), "3");
    EXPECT_EQ(At(text, "opportunities[0].kraken_pair"), "BUSD");
    EXPECT_EQ(At(text, "opportunities[1].kraken_pair"), "CUSD");
    EXPECT_EQ(At(text, "opportunities[2].kraken_pair"), "AUSD");
    EXPECT_EQ(At(text, "opportunities[2].rank"), "3");
    // The near misses are not simply what the cut removed: CUSD leads them although it also holds
    // the second rank.
    EXPECT_EQ(At(text, "near_miss_candidates[0].kraken_pair"), "CUSD");
    EXPECT_EQ(W_JSON_TextArrayLength(HTP_Utf8ToWide(text), L"near_miss_candidates"), 2);
    const int32_t job = DEVU_PoolClaimJob();  // the scan gave its job slot back
    // Getting the first job shows that none was left claimed. It must be released again, or later
    // scans would find it taken.
    EXPECT_EQ(job, 1);
    DEVU_PoolReleaseJob(job);
}

TEST_F(Scanner, ScanOutcomesWhenNothingPasses) {
    fake().Queue("/0/public/Ticker", 200, Ticker("AUSD", 99, 101, 100, 1e6));
    fake().Queue("/0/public/Ticker", 200, Ticker("BUSD", 99, 101, 100, 1e6));
    std::string text;
    // When no pair could be analysed the scan is a failure, -1. When pairs were analysed and then
    // screened out, as in the second half, it succeeds with "no_results".
    EXPECT_EQ(DEVU_RunScan("ausd,busd", "{}", text, 0, 0, ""), -1);  // no indicators anywhere
    EXPECT_EQ(At(text, "stage"), "pair_analysis_exhausted");
    EXPECT_EQ(At(text, "pairs_considered"), "2");
    EXPECT_EQ(At(text, "opportunities_found"), "0");

    Liquid("AUSD", 50);
    fake().Queue("/0/public/Ticker", 200, Ticker("BUSD", 90, 110, 100, 1e6));  // spread 20 %
    Indicators()["BUSD"] = DEVU_IndicatorValues{50, 2, 30, "UP"};
    // BUSD also has an RSI of 50, yet rejected_rsi stays at 1. A pair is counted under the first
    // screen it fails, and the spread is tested before the RSI.
    ASSERT_EQ(DEVU_RunScan("ausd,busd", "{\"rsi_filter\":\"1\"}", text, 0, 0, ""), 0);
    EXPECT_EQ(At(text, "status"), "no_results");
    EXPECT_EQ(At(text, "whitelist_mode"), "direct");
    EXPECT_EQ(At(text, "allowed_pairs"), "2");
    EXPECT_EQ(At(text, "successful_pairs"), "2");
    EXPECT_EQ(At(text, "rejected_spread"), "1");
    EXPECT_EQ(At(text, "rejected_rsi"), "1");
}

TEST_F(Scanner, MalformedWhitelistFiltersTheUniverse) {
    fake().Queue("/0/public/AssetPairs", 200,
                 AssetPairs({"XXBTZUSD", "XETHZUSD", "SOLUSD", "ADAUSD", "XXRPZUSD", "DOTUSD"}));
    std::string text;
    // Each entry lacks one half of the pair, so no code can be built from it. The whitelist then
    // filters the loaded universe down to nothing. It must not be taken for an empty whitelist,
    // which would scan the whole market.
    ASSERT_EQ(DEVU_RunScan("btc/, /usd", "{}", text, 0, 0, ""), 0);
    EXPECT_EQ(Paths(), std::vector<std::string>{"/0/public/AssetPairs"});
    EXPECT_EQ(At(text, "status"), "no_results");
    EXPECT_EQ(At(text, "whitelist_mode"), "filtered");
    EXPECT_EQ(At(text, "allowed_pairs"), "0");

    // The six pairs loaded above are still cached for the default timeframe. Without the reset
    // they would serve the next scan, and the queued error would stay unread.
    DEVU_CacheReset();
    fake().Queue("/0/public/AssetPairs", 200, "{\"error\":[\"EGeneral:Too many requests\"]}");
    EXPECT_EQ(DEVU_RunScan("", "{}", text, 0, 0, ""), -1);
    EXPECT_EQ(At(text, "stage"), "fetch_pairs");
    EXPECT_EQ(At(text, "message"), "Failed to fetch asset pairs from Kraken.");
}

TEST_F(Scanner, CancelEntryEndsTheScan) {
    // The number in the key is the request id handed to the scan, and the stored text becomes the
    // message of the result. The entry is there before the scan begins, so it ends without a
    // single request and returns 1, the result for a cancelled scan.
    MCP_MemoryStore("DEVU_Request_42_Cancel", L"changed my mind", 0, 0, 0);
    std::string text;
    EXPECT_EQ(DEVU_RunScan("ausd", "{}", text, 42, 0, ""), 1);
    EXPECT_EQ(At(text, "status"), "cancelled");
    EXPECT_EQ(At(text, "stage"), "scan_start");
    EXPECT_EQ(At(text, "message"), "changed my mind");
    EXPECT_TRUE(Paths().empty());
}

// Used as the hook inside the indicator read, which puts the cancellation in the middle of a scan.
// A second call stores the same entry again.
void CancelRequest42() {
    MCP_MemoryStore("DEVU_Request_42_Cancel", L"stop now", 0, 0, 0);
}

TEST_F(Scanner, CancelDuringAPoolFetchEndsTheScanAndFreesTheJob) {
    Liquid("AUSD", 50);
    Liquid("BUSD", 50);
    g_DuringIndicators = &CancelRequest42;
    std::string text;
    // Two pairs are needed here, because a single one would be scanned without the pool.
    EXPECT_EQ(DEVU_RunScan("ausd,busd", "{}", text, 42, 0, ""), 1);
    // The dispatcher sees the cancellation either in the worker's result or at its next tick.
    const std::string stage = At(text, "stage");
    EXPECT_TRUE(stage == "pair_metrics_AUSD" || stage == "worker_pool_tick") << stage;
    EXPECT_EQ(At(text, "status"), "cancelled");
    EXPECT_EQ(At(text, "message"), "stop now");
    // A cancelled scan has to give back its job slot too, just as a finished one does.
    const int32_t job = DEVU_PoolClaimJob();
    EXPECT_EQ(job, 1);
    DEVU_PoolReleaseJob(job);
}

TEST_F(Scanner, SyncToolCallAnswersWithTheScan) {
    Liquid("SOLUSD", 50);
    Answer a(
        Call(&FM_TradingIQ_Scanner, "TradingIQ::Scanner", "{\"whitelist\":\"sol/usd\",\"execution_mode\":\"sync\"}"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    EXPECT_EQ(a.Get("opportunities[0].pair"), "SOL/USD");
    // A zero handle has no request to read, so the tool answers with plain error text and no scan
    // report.
    Answer bad(FM_TradingIQ_Scanner(0));
    EXPECT_EQ(bad.status, "FAILED");
    EXPECT_EQ(bad.text, "Error: Invalid request handle");
}

LPTHREAD_START_ROUTINE g_CapturedProc = nullptr;
LPVOID g_CapturedArg = nullptr;
// Keeps the thread's entry point without running it. The test can then look at the queued task at
// leisure and run the body itself when it is ready.
HANDLE CaptureThread(LPTHREAD_START_ROUTINE proc, LPVOID arg) {
    g_CapturedProc = proc;
    g_CapturedArg = arg;
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);  // any handle the caller may close
}
// A null handle is how CreateThread reports failure, so the tool has to treat this as a thread
// that did not start.
HANDLE NoThread(LPTHREAD_START_ROUTINE, LPVOID) {
    return nullptr;
}

TEST_F(Scanner, BackgroundScanIsTrackedUnderTheArgumentRequestId) {
    DEVU_SetJobThreadStarter(&CaptureThread);
    Liquid("SOLUSD", 50);
    // The envelope's id is "abc" while the arguments carry request_id 42. The checks expect 42 in
    // the memory keys and the task field, so the argument takes precedence.
    Request req(
        "{\"jsonrpc\":\"2.0\",\"id\":\"abc\",\"method\":\"tools/call\",\"params\":{\"name\":"
        "\"TradingIQ::Scanner\",\"arguments\":{\"whitelist\":\"SOL/USD\",\"execution_mode\":\"async\","
        "\"request_id\":42}}}");
    Answer a(FM_TradingIQ_Scanner(req.doc()));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    EXPECT_EQ(a.Get("status"), "processing");
    EXPECT_EQ(a.Get("estimated_time"), "10-60 seconds");
    const std::string taskId = a.Get("task_id");
    ASSERT_FALSE(taskId.empty());
    EXPECT_EQ(HTP_WideToUtf8(MCP_MemoryRecall("DEVU_Request_42_TaskID")), taskId);
    EXPECT_EQ(IQAsync_GetTaskField(taskId, "request_id"), "42");
    EXPECT_EQ(IQAsync_GetTaskField(taskId, "scanner_whitelist"), "sol/usd");
    // Reliable here because the captured body has not run yet. A real thread could have moved the
    // task on by now.
    EXPECT_EQ(IQAsync_GetTaskStatus(taskId), kIQQueued);

    ASSERT_NE(g_CapturedProc, nullptr);
    // Runs the job on the test's own thread, so it has ended when the call returns and no waiting
    // is needed.
    g_CapturedProc(g_CapturedArg);
    EXPECT_EQ(IQAsync_GetTaskStatus(taskId), kIQCompleted) << IQAsync_GetTaskResult(taskId);
    const std::string result = IQAsync_GetTaskResult(taskId);
    EXPECT_EQ(At(result, "opportunities[0].kraken_pair"), "SOLUSD");
    const std::string answer = At(result, "final_answer");  // the menu, so the task completes without a model
    EXPECT_EQ(answer.rfind("[BEG]", 0), 0u) << result;
    EXPECT_NE(answer.find("[1] SOL/USD (Rank #1)"), std::string::npos) << result;
    EXPECT_EQ(IQAsync_GetTaskField(taskId, "finalize_stage"), "task_finalize_done");
    EXPECT_EQ(IQAsync_GetTaskField(taskId, "planned_pairs"), "1");
    EXPECT_EQ(HTP_WideToUtf8(MCP_MemoryRecall("DEVU_Runtime_CleanShutdown")), "1");
    // The entries kept for the request, among them the task id read above, are removed once the
    // job has ended.
    EXPECT_EQ(MCP_MemoryListKeys(0, "DEVU_Request_42_*"), "");
}

TEST_F(Scanner, BackgroundScanStoppedByItsCancelEntry) {
    Liquid("AUSD", 50);
    Liquid("BUSD", 50);
    g_DuringIndicators = &CancelRequest42;
    // No request_id among the arguments this time, so the envelope's id of 42 is used. It has to
    // match the number in the hook's cancel entry. The job runs on a real thread, as no starter is
    // installed.
    Request req(
        "{\"jsonrpc\":\"2.0\",\"id\":42,\"method\":\"tools/call\",\"params\":{\"name\":"
        "\"TradingIQ::Scanner\",\"arguments\":{\"whitelist\":\"ausd,busd\",\"execution_mode\":\"async\"}}}");
    Answer a(FM_TradingIQ_Scanner(req.doc()));
    const std::string taskId = a.Get("task_id");
    ASSERT_FALSE(taskId.empty()) << a.text;
    const ULONGLONG deadline = GetTickCount64() + 20000;
    // Waits for the final stage and not for the status, since the checks below also look at what
    // finalizing leaves behind. The time limit turns a stuck job into a failed test, not an
    // endless one.
    while (IQAsync_GetTaskField(taskId, "finalize_stage") != "task_finalize_done" && GetTickCount64() < deadline) {
        Sleep(10);
    }
    EXPECT_EQ(IQAsync_GetTaskStatus(taskId), kIQCancelled) << IQAsync_GetTaskResult(taskId);
    EXPECT_EQ(IQAsync_GetTaskField(taskId, "cancel_reason"), "stop now");
    EXPECT_EQ(MCP_MemoryListKeys(0, "DEVU_Request_42_*"), "");
}

TEST_F(Scanner, BackgroundThreadThatCannotStartFailsTheTask) {
    DEVU_SetJobThreadStarter(&NoThread);
    // No execution_mode is given and the thread starter is still reached, so the background is the
    // default. The call itself counts as completed, and the failure is told inside its answer.
    Answer a(Call(&FM_TradingIQ_Scanner, "TradingIQ::Scanner", "{\"request_id\":7}"));
    ASSERT_EQ(a.status, "COMPLETED");
    EXPECT_EQ(a.Get("stage"), "start_async_thread");
    EXPECT_EQ(a.Get("error"), "Failed to start scanner background thread.");
    EXPECT_EQ(MCP_MemoryListKeys(0, "DEVU_Request_7_*"), "");
}

}  // namespace

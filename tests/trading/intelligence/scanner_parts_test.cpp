// Market scanner pieces that need no exchange: outcome documents, request tracking and cancellation, pair
// translation, screening, scoring, ranking, the result payload, the worker pool's slots and the tool's argument
// rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "ai/iq/iq_task_fields.h"
#include "ai/iq/iq_task_life.h"
#include "ai/iq/iq_tasks.h"
#include "core/lnvec.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "core/log.h"
#include "support/test_env.h"
#include "tools/registry/registry.h"
#include "tools/system/memory_store.h"
#include "trading/intelligence/scanner_market.h"
#include "trading/intelligence/scanner_pool.h"
#include "trading/intelligence/scanner_result.h"
#include "trading/intelligence/scanner_runtime.h"
#include "trading/intelligence/scanner_screen.h"
#include "trading/intelligence/scanner_tool.h"
#include "trading/intelligence/trading_tool_tables.h"

namespace {

// The plain flag has no lock, so this expects calls from one test thread at a time. Every test
// that touches JSON calls it first, since each may be run alone or in another order.
void InitJson() {
    static bool ready = false;
    if (!ready) {
        W_JSON_Init();
        ready = true;
    }
}

// Member names of a JSON object text, sorted (the JSON library keeps an object's members in key order).
std::string Keys(const std::string& json) {
    // A handle above 0 means the text parsed. On a parse failure the expectation reports the text,
    // an empty string is returned, and there is no handle to free.
    const int32_t doc = W_JSON_ParseStringUtf8(json);
    EXPECT_GT(doc, 0) << json;
    const std::string keys = doc > 0 ? HTP_WideToUtf8(W_JSON_ObjectGetKeys(doc, L"")) : "";
    if (doc > 0) {
        W_JSON_FreeHandle(doc);
    }
    return keys;
}

// The same names of a comma-separated list, sorted.
std::string Sorted(const std::string& list) {
    // Puts an expected list into the order Keys returns, so tests can write names in document
    // order: "status,message,error" becomes "error,message,status".
    std::vector<std::string> names;
    size_t start = 0;
    // The assignment in the loop condition ends the loop at the last comma. The piece after it is
    // added below, so a list without commas still gives one name.
    for (size_t end; (end = list.find(',', start)) != std::string::npos; start = end + 1) {
        names.push_back(list.substr(start, end - start));
    }
    names.push_back(list.substr(start));
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) {
        out += (out.empty() ? "" : ",") + n;
    }
    return out;
}

// The path may mix members and array indexes, as in "opportunities[0].pair" or "[0].rank". Values
// come back as text, so number checks compare the written digits, rounding included.
std::string At(const std::string& json, const std::string& path) {
    return W_JSON_GetValueFromTextUtf8(json, path);
}

// Builds a record from only the figures that the screens, score and signal read. Volatility has no
// argument because it follows from atr and price: atr 2 at price 100 is 2 %. The default trend
// "UPTREND" is not the word "UP" that DEVU_SignalType takes as a long trend.
DEVU_PairMetrics Pair(const std::string& code,
                      double volume,
                      double spread,
                      double price,
                      double atr,
                      double rsi,
                      double adx,
                      const std::string& trend = "UPTREND") {
    // The record is zeroed and then initialised from the pair code before the figures go in, so
    // the caller's values are the last ones written.
    DEVU_PairMetrics r{};
    DEVU_InitPairMetrics(r, code);
    r.volume_24h_usd = volume;
    r.spread_pct = spread;
    r.price = price;
    r.atr_14 = atr;
    r.rsi_14 = rsi;
    r.adx_14 = adx;
    DEVU_CopyText(r.trend, sizeof(r.trend), trend);
    return r;
}

// A record that passes every default screen: volatility 2 %.
DEVU_PairMetrics Good(const std::string& code, double score) {
    DEVU_PairMetrics r = Pair(code, 5e6, 0.1, 100, 2, 50, 30);
    // The score is set by hand, so ranking and result tests do not depend on the scoring formula.
    r.score = score;
    return r;
}

std::mutex g_LogLock;  // guards g_LogText
std::wstring g_LogText;
// Appends under the same lock that SetUp and Logged take, so a line that arrives from another
// thread cannot collide with a reader.
void LogSink(const std::wstring& text) {
    std::lock_guard<std::mutex> hold(g_LogLock);
    g_LogText += text;
}

// Fixture for tests that need stored entries, async tasks or the log. Each test gets its own
// scratch folder, an empty task registry and an empty log text, so keys such as
// DEVU_Request_42_Cancel cannot leak from one test into the next.
class ScannerStore : public ::testing::Test {
  protected:
    void SetUp() override {
        InitJson();
        MCP_Log_Init();
        // Lines still queued from earlier tests are pushed out before the sink is attached;
        // otherwise they would land in this test's text and upset the checks that a message is
        // absent.
        MCP_Log_FlushToWindow();
        {
            std::lock_guard<std::mutex> hold(g_LogLock);
            g_LogText.clear();
        }
        MCP_Log_SetWindowSink(&LogSink);
        scratch_ = testenv::MakeScratchDir(L"scanner");
        // The folder must be set before the tree is initialised, so that the store works in the
        // scratch folder.
        MCP_MemorySetFolder(scratch_ + L"\\Memory\\");
        MCP_MemoryInitTree();
        INT_IQAsync_ResetForTests();
    }
    void TearDown() override {
        // The sink goes first, so cleanup messages are not collected. The store is then freed and
        // pointed away from the scratch folder before that folder is deleted.
        MCP_Log_SetWindowSink(nullptr);
        INT_IQAsync_ResetForTests();
        MCP_MemoryFreeTree();
        MCP_MemorySetFolder(L"");
        testenv::RemoveTree(scratch_);
    }
    static std::string Memory(const std::string& key) { return HTP_WideToUtf8(MCP_MemoryRecall(key)); }
    // Everything logged since the test began.
    static std::string Logged() {
        // Flush before taking the lock: LogSink locks the same non-recursive mutex, so flushing
        // while holding it could deadlock.
        MCP_Log_FlushToWindow();
        std::lock_guard<std::mutex> hold(g_LogLock);
        return HTP_WideToUtf8(g_LogText);
    }
    std::wstring scratch_;
};

TEST(ScannerOutcome, StageDocumentCarriesOnlyWhatWasGiven) {
    InitJson();
    struct Case {
        const char* status;
        const char* stage;
        // A negative count leaves its member out, while 0 is a real count and is written. The rows
        // below cover both for pairs and found.
        int32_t pairs;
        int32_t found;
        const char* keys;
    };
    // A blank stage is dropped just like an empty one. The message is repeated as "error" for
    // failed, cancelled and no_results, but not for completed.
    const Case cases[] = {
        {"failed", "", -1, -1, "status,message,error"},
        {"failed", "  ", -1, -1, "status,message,error"},
        {" Cancelled ", "scan_start", 0, 0, "status,message,stage,pairs_considered,opportunities_found,error"},
        {"no_results", "x", 3, -1, "status,message,stage,pairs_considered,error"},
        {"completed", "x", -1, 2, "status,message,stage,opportunities_found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The quotes in the message check escaping: the value read back must equal the text passed
        // in.
        const std::string doc = DEVU_BuildStageJson(c.status, "Msg \"q\"", c.stage, c.pairs, c.found);
        EXPECT_EQ(Keys(doc), Sorted(c.keys));
        EXPECT_EQ(At(doc, "message"), "Msg \"q\"");
        if (std::string(c.keys).find("error") != std::string::npos) {
            EXPECT_EQ(At(doc, "error"), "Msg \"q\"");
        }
    }
}

TEST(ScannerOutcome, NoResultsDocumentListsCountersAndFilteredPairs) {
    InitJson();
    // Slot i counts rejection code i + 1, the order DEVU_CountRejection uses: volume, spread,
    // volatility, RSI, trending, stablecoin. The 4 in the last slot must therefore appear as
    // rejected_stablecoin.
    const int32_t rejected[6] = {1, 2, 3, 0, 0, 4};
    // The -1 stands for an unknown number of allowed pairs and leaves allowed_pairs out of the
    // expected names. The second document passes 0 there and gets the member, while its empty mode
    // text drops whitelist_mode.
    const std::string doc = DEVU_BuildNoResultsJson(10, 0, 10, 0, -1, "market_universe", rejected);
    EXPECT_EQ(Keys(doc),
              Sorted("status,message,stage,error,pairs_considered,opportunities_found,successful_pairs,failed_pairs,"
                     "filtered_pairs,whitelist_mode,rejected_volume,rejected_spread,rejected_volatility,rejected_rsi,"
                     "rejected_trending,rejected_stablecoin"));
    EXPECT_EQ(At(doc, "status"), "no_results");
    EXPECT_EQ(At(doc, "stage"), "screen_complete");
    EXPECT_EQ(At(doc, "error"), "No pairs passed screening. Review whitelist and screening thresholds.");
    EXPECT_EQ(At(doc, "filtered_pairs"), At(doc, "opportunities_found"));
    EXPECT_EQ(At(doc, "rejected_stablecoin"), "4");
    const std::string filtered = DEVU_BuildNoResultsJson(0, 0, 0, 0, 0, "", rejected);
    EXPECT_EQ(At(filtered, "allowed_pairs"), "0");
    EXPECT_EQ(Keys(filtered).find("whitelist_mode"), std::string::npos);
}

TEST_F(ScannerStore, RequestTrackingIsKeyedByPositiveIdsOnly) {
    EXPECT_EQ(DEVU_RequestCancelKey(0), "");
    EXPECT_EQ(DEVU_RequestTaskKey(-3), "");
    EXPECT_EQ(DEVU_RequestCancelKey(42), "DEVU_Request_42_Cancel");
    // Id 0 means there is no request to track: both calls must leave the store untouched, and
    // clearing must not log either.
    DEVU_TrackRequest(0, "t");
    DEVU_ClearRequestTracking(0);
    EXPECT_EQ(MCP_MemoryListKeys(0, "DEVU_Request_*"), "");
    EXPECT_EQ(Logged().find("request_tracking_cleared"), std::string::npos);

    DEVU_TrackRequest(42, "task-7");
    // The cancel entry is written by hand because tracking stores only the task id and the stamp.
    // Clearing must remove it too, or a later request with the same id would begin already
    // cancelled.
    MCP_MemoryStore("DEVU_Request_42_Cancel", L"stop", 0, 0, 0);
    EXPECT_EQ(Memory("DEVU_Request_42_TaskID"), "task-7");
    EXPECT_EQ(Memory("DEVU_Request_42_Stamp").size(), 19u);  // MM-DD-YYYY HH:MM:SS
    DEVU_ClearRequestTracking(42);
    EXPECT_EQ(MCP_MemoryListKeys(0, "DEVU_Request_*"), "");
    EXPECT_NE(Logged().find("DEVU: request_tracking_cleared requestId=42"), std::string::npos);
}

TEST_F(ScannerStore, CancelEntryStopsTheScanAndCancelsItsTask) {
    std::string reason;
    MCP_MemoryStore("DEVU_Request_42_Cancel", L"   ", 0, 0, 0);
    EXPECT_EQ(DEVU_CheckCancel(42, 0, "", "scan_start", reason), 0);  // blanks count as absent
    EXPECT_EQ(reason, "");
    // An entry exists under the name id 0 would have, yet it is not consulted, because request ids
    // below 1 have no cancel key.
    MCP_MemoryStore("DEVU_Request_0_Cancel", L"ignored", 0, 0, 0);
    EXPECT_EQ(DEVU_CheckCancel(0, 0, "", "scan_start", reason), 0);

    std::string taskId;
    int32_t slot = 0;
    // A real task is needed from here on: the check must not only return the reason but also pass
    // the cancellation to the task behind the slot and id.
    ASSERT_EQ(IQAsync_BeginTask(kScannerToolName, "{}", taskId, slot, 0), 1);
    MCP_MemoryStore("DEVU_Request_42_Cancel", L"user pressed stop", 0, 0, 0);
    EXPECT_EQ(DEVU_CheckCancel(42, slot, taskId, "before_pair_3", reason), 1);
    EXPECT_EQ(reason, "user pressed stop");
    EXPECT_NE(Logged().find("DEVU: Cancellation detected at stage=before_pair_3 requestId=42"), std::string::npos);
    EXPECT_EQ(IQAsync_GetTaskStatus(taskId), kIQCancelled);
    EXPECT_EQ(IQAsync_GetTaskField(taskId, "cancel_reason"), "user pressed stop");
    // Since the check leaves the entry in place, later checks of the same request see it as well.
    // Removal belongs to DEVU_ClearRequestTracking.
    EXPECT_EQ(Memory("DEVU_Request_42_Cancel"), "user pressed stop");  // read, never cleared here
}

TEST_F(ScannerStore, GlobalStopWinsOverTheCancelEntry) {
    std::string taskId;
    int32_t slot = 0;
    ASSERT_EQ(IQAsync_BeginTask(kScannerToolName, "{}", taskId, slot, 0), 1);
    int32_t generation = 0;
    // The stop is raised while the task is running and before the entry is stored, so both causes
    // are present when the check runs.
    IQAsync_StopAll("", 0, generation);
    MCP_MemoryStore("DEVU_Request_9_Cancel", L"entry reason", 0, 0, 0);
    std::string reason;
    EXPECT_EQ(DEVU_CheckCancel(9, slot, taskId, "scan_start", reason), 1);
    const std::string stored = IQAsync_GetTaskField(taskId, "cancel_reason");
    // The reason is the one recorded on the task. If the task has none, a text naming the stage is
    // used, here "Cancelled during scan_start."
    EXPECT_EQ(reason, stored.empty() ? "Cancelled during scan_start." : stored);
    EXPECT_NE(reason, "entry reason");
}

TEST_F(ScannerStore, HeartbeatAndFinalizeMarkTheRecordAndTheTask) {
    INT_DEVU_ResetRuntimeForTests();
    // A heartbeat writes to two places: the stored runtime record, marked as not cleanly shut
    // down, and the fields of the task itself. The record is what the next start reads after a
    // sudden end.
    DEVU_Heartbeat("task-1", 5, "fetch_pair_2");
    EXPECT_EQ(Memory("DEVU_Runtime_CleanShutdown"), "0");
    EXPECT_EQ(Memory("DEVU_Runtime_LastTaskID"), "task-1");
    EXPECT_EQ(Memory("DEVU_Runtime_LastRequestID"), "5");
    EXPECT_EQ(Memory("DEVU_Runtime_LastStage"), "fetch_pair_2");
    EXPECT_EQ(IQAsync_GetTaskField("task-1", "heartbeat_stage"), "fetch_pair_2");
    EXPECT_EQ(IQAsync_GetTaskField("task-1", "request_id"), "5");
    DEVU_MarkFinalize("task-1", 1, "task_finalize_begin");
    EXPECT_EQ(IQAsync_GetTaskField("task-1", "finalizing"), "1");
    // The first argument is the clean-shutdown flag. Only this last mark sets it to 1; a process
    // that ends before it leaves 0 behind, which StartupReportsARecordLeftMidTask treats as ended
    // mid-task.
    DEVU_RuntimeMark(1, "", 0, "task_finalize_done");
    EXPECT_EQ(Memory("DEVU_Runtime_CleanShutdown"), "1");
    EXPECT_EQ(Memory("DEVU_Runtime_LastTaskID"), "task-1");  // an empty task id keeps the last one
}

TEST_F(ScannerStore, StartupReportsARecordLeftMidTask) {
    // These entries imitate what a heartbeat leaves when a process dies during a fetch: the flag
    // at 0 plus the last task and stage.
    MCP_MemoryStore("DEVU_Runtime_CleanShutdown", L"0", 0, 0, 0);
    MCP_MemoryStore("DEVU_Runtime_LastTaskID", L"task-9", 0, 0, 0);
    MCP_MemoryStore("DEVU_Runtime_LastStage", L"fetch_pair_4", 0, 0, 0);
    // Startup runs once per process, so an earlier test could have used it up. The reset makes the
    // first call below do the work.
    INT_DEVU_ResetRuntimeForTests();
    DEVU_RuntimeStartup();
    DEVU_RuntimeStartup();  // once per process
    const std::string log = Logged();
    EXPECT_NE(log.find("DEVU: Previous runtime appears to have ended mid-task task_id=task-9, stage=fetch_pair_4"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Lifecycle diagnostics ready."), std::string::npos);
    // Startup reads the old stage for its report and then overwrites it, so the interrupted run is
    // reported from the stored record just this once. Both stamps come from the same moment.
    EXPECT_EQ(Memory("DEVU_Runtime_LastStage"), "startup");
    EXPECT_EQ(Memory("DEVU_Runtime_StartupStamp"), Memory("DEVU_Runtime_LastStamp"));
}

TEST(ScannerPairs, KrakenCodesAndDisplayPairsTranslate) {
    // Long codes carry X and Z prefixes that are removed, and XBT is shown as BTC. SOLGBP ends in
    // a quote currency the translation does not know, so the whole code is kept as the base and
    // USD is added.
    const std::pair<const char*, const char*> toDisplay[] = {
        {"XXBTZUSD", "BTC/USD"}, {"xbtusd", "BTC/USD"},    {"XETHXXBT", "ETH/BTC"},
        {"XLTCZUSD", "LTC/USD"}, {"SOLUSD", "SOL/USD"},    {"ADAEUR", "ADA/EUR"},
        {"XXRPZUSD", "XRP/USD"}, {"SOLGBP", "SOLGBP/USD"}, {"DOGEUSD", "DOGE/USD"},
    };
    for (const auto& c : toDisplay) {
        EXPECT_EQ(DEVU_KrakenToDisplayPair(c.first), c.second) << c.first;
    }
    // Case and blanks do not matter, and XBT and BTC give the same code. Text without a slash is
    // taken as a code already and only upper-cased. A missing side on either end of the slash
    // gives an empty result, not half a pair.
    const std::pair<const char*, const char*> toKraken[] = {
        {"XBT/USD", "XXBTZUSD"},
        {" btc/usd ", "XXBTZUSD"},
        {"DOGE/USD", "DOGEUSD"},
        {"eth / eur", "XETHZEUR"},
        {"solusd", "SOLUSD"},
        {"BTC/", ""},
        {"/USD", ""},
        {"", ""},
    };
    for (const auto& c : toKraken) {
        EXPECT_EQ(DEVU_DisplayToKrakenPair(c.first), c.second) << c.first;
    }
    EXPECT_EQ(DEVU_IsStablecoinPair(" usdtzusd"), 1);
    EXPECT_EQ(DEVU_IsStablecoinPair("PAXGUSD"), 1);  // the universe filter knows PAX
    EXPECT_EQ(DEVU_IsStablecoinPair("XXBTZUSD"), 0);
    EXPECT_EQ(DEVU_IsStablecoinPair("DOTUSD"), 0);  // "TUSD" inside a pair name is no stablecoin
    // The prefixed form must be recognised as well as the plain one, and so must a stablecoin on
    // the quote side, as in the next line.
    EXPECT_EQ(DEVU_IsStablecoinPair("XDAIZUSD"), 1);
    EXPECT_EQ(DEVU_IsStablecoinPair("BTC/USDC"), 1);
}

TEST(ScannerScreen, ScreensApplyInOrderWithTheirCodes) {
    DEVU_ScanParams p{};
    DEVU_DefaultParams(p);
    struct Case {
        const char* name;
        DEVU_PairMetrics record;
        int32_t rsiFilter;
        int32_t trendingOnly;
        int32_t code;
    };
    // The first failing screen decides the code: "low volume" also has a spread of 9 but reports
    // 1, not 2. Limits sit at the edges: RSI must be strictly below 30 or above 70, while ADX 25
    // already counts as trending. A price of 0 gives code 3, as too much volatility does, and an
    // unknown RSI filter rejects nothing.
    const Case cases[] = {
        {"passes", Pair("SOLUSD", 2e6, 0.2, 100, 2, 50, 20), 0, 0, 0},
        {"low volume", Pair("SOLUSD", 999999, 9, 100, 2, 50, 20), 0, 0, 1},
        {"wide spread", Pair("SOLUSD", 2e6, 0.51, 100, 2, 50, 20), 0, 0, 2},
        {"no price", Pair("SOLUSD", 2e6, 0.2, 0, 2, 50, 20), 0, 0, 3},
        {"too volatile", Pair("SOLUSD", 2e6, 0.2, 100, 11, 50, 20), 0, 0, 3},
        {"rsi 30 not oversold", Pair("SOLUSD", 2e6, 0.2, 100, 2, 30, 20), 1, 0, 4},
        {"rsi 70 not overbought", Pair("SOLUSD", 2e6, 0.2, 100, 2, 70, 20), 2, 0, 4},
        {"unknown rsi filter", Pair("SOLUSD", 2e6, 0.2, 100, 2, 50, 20), 5, 0, 0},
        {"adx 25 trends", Pair("SOLUSD", 2e6, 0.2, 100, 2, 50, 25), 0, 1, 0},
        {"adx below 25", Pair("SOLUSD", 2e6, 0.2, 100, 2, 50, 24.9), 0, 1, 5},
        {"stablecoin", Pair("USDCUSD", 2e6, 0.2, 100, 2, 50, 20), 0, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same parameters serve every row, so both filters are set each time, even to 0;
        // otherwise a row would inherit the filter of the one before it.
        p.rsi_filter = c.rsiFilter;
        p.trending_only = c.trendingOnly;
        // Starting at -1 proves that a passing record has its code written as 0 and not merely
        // left alone.
        int32_t code = -1;
        EXPECT_EQ(DEVU_PassesScreen(c.record, p, code), c.code == 0 ? 1 : 0);
        EXPECT_EQ(code, c.code);
    }
    int32_t counters[6] = {};
    // Code n goes to slot n - 1, so 1, 3, 3 and 6 give 1, 0, 2, 0, 0, 1. Codes outside 1 to 6,
    // here 0 and 7, are ignored and write nothing past the array.
    for (int32_t code : {1, 3, 3, 6, 0, 7}) {
        DEVU_CountRejection(code, counters);
    }
    EXPECT_EQ(std::vector<int32_t>(counters, counters + 6), (std::vector<int32_t>{1, 0, 2, 0, 0, 1}));
}

TEST(ScannerScreen, ScoreFollowsTheSortKey) {
    DEVU_ScanParams p{};
    DEVU_DefaultParams(p);
    const DEVU_PairMetrics r = Pair("SOLUSD", 1000000, 0.25, 100, 3, 25, 50);
    // RSI 25 lies 5 below 30 and brings 35 * 0.1333 = 4.67; with 7 and 7.5 from the other parts
    // the sum is 19.17. A volume of 1,000,000 adds nothing.
    EXPECT_NEAR(DEVU_ScorePair(r, p), 35 * (5.0 / 30 * 0.8) + 20 * 0.35 + 15 * 0.5, 1e-9);  // about 19.17
    const DEVU_PairMetrics rich = Pair("SOLUSD", 1e8, 0, 100, 3, 90, 100);
    // RSI 90 lies 20 above 70 and brings 35 * 0.4 = 14, weighted 0.6 where the oversold side has
    // 0.8. With 30 for volume, 14 and 7.5 the score is 65.5.
    EXPECT_NEAR(DEVU_ScorePair(rich, p), 35 * (20.0 / 30 * 0.6) + 30 + 20 * 0.7 + 15 * 0.5, 1e-9);
    struct Case {
        const char* sortBy;
        double expected;
    };
    // A known sort key replaces the combined score by a single figure. The match is
    // case-sensitive: "Volume" is no known key and falls back to the combined score.
    const Case cases[] = {
        {"volume", 0}, {"Volume", DEVU_ScorePair(r, p)}, {"volatility", 30}, {"trend", 50}, {"rsi", 50},
    };
    for (const Case& c : cases) {
        DEVU_CopyText(p.sort_by, sizeof(p.sort_by), c.sortBy);
        EXPECT_NEAR(DEVU_ScorePair(r, p), c.expected, 1e-9) << c.sortBy;
    }
    DEVU_CopyText(p.sort_by, sizeof(p.sort_by), "volatility");
    EXPECT_EQ(DEVU_ScorePair(Pair("SOLUSD", 1, 0, 0, 3, 50, 0), p), 0);  // no price, no division
}

TEST(ScannerScreen, SignalTypes) {
    struct Case {
        double rsi;
        double adx;
        const char* trend;
        const char* signal;
    };
    // RSI is judged before ADX, so 29 or 71 wins even at ADX 50. ADX 25 is still range-bound here
    // although the trending screen accepts it. The trend must be the whole word UP or DOWN in
    // either case; "UPTREND" counts as neutral.
    const Case cases[] = {
        {29, 50, "UP", "OVERSOLD_BOUNCE_CANDIDATE"},
        {71, 50, "UP", "OVERBOUGHT_PULLBACK_CANDIDATE"},
        {50, 25, "UP", "RANGE_BOUND"},
        {50, 30, "UP", "TRENDING_LONG"},
        {50, 30, "down", "TRENDING_SHORT"},
        {50, 30, "SIDEWAY", "TRENDING_NEUTRAL"},
        {50, 30, "UPTREND", "TRENDING_NEUTRAL"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DEVU_SignalType(Pair("X", 0, 0, 1, 0, c.rsi, c.adx, c.trend)), c.signal) << c.rsi << c.trend;
    }
}

TEST(ScannerScreen, RankingAndNearMisses) {
    InitJson();
    std::vector<DEVU_PairMetrics> records = {Good("AUSD", 10), Good("BUSD", 40), Good("CUSD", 10), Good("DUSD", 30),
                                             Good("EUSD", 5)};
    // Trace: B (40) swaps with A, giving B A C D E; then D (30) swaps with A, giving B D C A E. C
    // and A tie at 10 and are not swapped, so C stays ahead. Ranks are then numbered from 1.
    DEVU_RankResults(records.data(), 5);
    std::vector<std::string> order;
    for (const DEVU_PairMetrics& r : records) {
        order.push_back(std::string(r.kraken_pair) + "#" + std::to_string(r.rank));
    }
    // An exchange sort: AUSD and CUSD tie and end up in the order the swaps leave them.
    EXPECT_EQ(order, (std::vector<std::string>{"BUSD#1", "DUSD#2", "CUSD#3", "AUSD#4", "EUSD#5"}));
    // The leader is left out and the list stops at three, so five records give ranks 2 to 4 and
    // EUSD is missing. The gap is measured from the leader: 40 - 30 = 10.
    const std::string misses = DEVU_BuildNearMissJson(records.data(), 5);
    EXPECT_EQ(W_JSON_TextArrayLength(HTP_Utf8ToWide(misses), L""), 3);
    EXPECT_EQ(At(misses, "[0].rank"), "2");
    EXPECT_EQ(At(misses, "[2].rank"), "4");
    EXPECT_EQ(At(misses, "[0].score_gap_from_top"), "10");
    EXPECT_EQ(At(misses, "[0].primary_rejection_reason"), "below_scanner_leader");
    EXPECT_EQ(At(misses, "[0].primary_rejection_detail"), "score_gap_from_top=10");
    EXPECT_EQ(Keys(HTP_WideToUtf8(W_JSON_ExtractArrayObject(HTP_Utf8ToWide(misses), L"", 0))),
              Sorted("pair,kraken_pair,rank,score,score_gap_from_top,signal_type,trend,primary_rejection_reason,"
                     "primary_rejection_detail"));
    EXPECT_EQ(DEVU_BuildNearMissJson(records.data(), 1), "[]");
}

TEST(ScannerResult, DocumentRoundsNumbersAndWritesTheMenu) {
    InitJson();
    // The figures are chosen so that rounding shows: spread 0.123456 becomes 0.1235 in the
    // document and 0.12 in the menu, and score 41.256 becomes 41.26 and 41.3. RSI 25.04 is below
    // 30, which sets the signal.
    DEVU_PairMetrics r = Pair("XXBTZUSD", 2345678.9, 0.123456, 0.000123, 0.00002, 25.04, 30.06);
    r.score = 41.256;
    r.rank = 1;
    std::string text;
    ASSERT_EQ(DEVU_BuildScanResultJson(&r, 1, text), 0);
    EXPECT_EQ(Keys(text),
              Sorted("scanner_version,scan_time,opportunities_found,menu_type,opportunities,selection_template,"
                     "near_miss_candidates,text_menu"));
    EXPECT_EQ(At(text, "opportunities_found"), "1");
    EXPECT_EQ(At(text, "opportunities[0].pair"), "BTC/USD");
    EXPECT_EQ(At(text, "opportunities[0].volume_24h_usd"), "2345678.9");
    EXPECT_EQ(At(text, "opportunities[0].spread_pct"), "0.1235");
    EXPECT_EQ(At(text, "opportunities[0].price"), "0");
    EXPECT_EQ(At(text, "opportunities[0].score"), "41.26");
    EXPECT_EQ(At(text, "opportunities[0].signal_type"), "OVERSOLD_BOUNCE_CANDIDATE");
    // With a single result there is no second score to compare, so the gap is 0 and the near-miss
    // list is empty. selected_pair stays blank in the template.
    EXPECT_EQ(At(text, "selection_template.scanner_top_score_gap_to_second"), "0");
    EXPECT_EQ(At(text, "selection_template.scanner_top_pair"), "BTC/USD");
    EXPECT_EQ(At(text, "selection_template.selected_pair"), "");
    EXPECT_EQ(W_JSON_TextArrayLength(HTP_Utf8ToWide(text), L"near_miss_candidates"), 0);
    const std::string menu = At(text, "text_menu");
    // rfind with start position 0 can match only at the beginning, so this checks that the menu
    // starts with the heading.
    EXPECT_EQ(menu.rfind("MARKET SCANNER RESULTS\r\n=====================\r\n\r\n", 0), 0u);
    EXPECT_NE(menu.find("-------------------\r\n\r\n[1] BTC/USD (Rank #1)\r\n"
                        "    Price: $0.00 | Volume 24h: $2.3M\r\n"
                        "    RSI: 25.0 | ADX: 30.1 | Spread: 0.12%\r\n"
                        "    Signal: OVERSOLD_BOUNCE_CANDIDATE | Score: 41.3\r\n"),
              std::string::npos)
        << menu;
}

TEST(ScannerResult, PairTextFromAWhitelistCannotBreakTheDocument) {
    InitJson();
    // The quote in the code would end the JSON string early if it were written unescaped. Reading
    // the same text back shows that it survives the round trip.
    DEVU_PairMetrics r = Good("A\"B", 10);
    r.rank = 1;
    std::string text;
    ASSERT_EQ(DEVU_BuildScanResultJson(&r, 1, text), 0);
    EXPECT_EQ(At(text, "opportunities[0].kraken_pair"), "A\"B");
}

TEST(ScannerPool, JobSlotsRunOutAtTwentyAndLateResultsAreDropped) {
    std::vector<int32_t> jobs;
    // Job numbers start at 1, which leaves 0 free to mean that every slot is taken.
    for (int32_t i = 0; i < kScannerPoolJobs; ++i) {
        jobs.push_back(DEVU_PoolClaimJob());
        EXPECT_EQ(jobs.back(), i + 1);
    }
    EXPECT_EQ(DEVU_PoolClaimJob(), 0);
    // The slots belong to the process, not to this test, so they must all be given back before the
    // next claim can succeed.
    for (int32_t job : jobs) {
        DEVU_PoolReleaseJob(job);
    }

    const int32_t job = DEVU_PoolClaimJob();
    ASSERT_GT(job, 0);
    DEVU_WorkerRun(job, 1);  // unassigned: stores nothing
    int32_t status = 9, code = 9, number = 0;
    std::string pair;
    DEVU_PairMetrics record{};
    EXPECT_EQ(DEVU_PoolCollectResult(job, 1, status, code, number, pair, record), 0);

    DEVU_PoolAssignPair(job, 1, 3, "SOLUSD");
    DEVU_PoolJob copy{};
    uint32_t oldTicket = 0;
    // Taking an assignment hands the worker a copy of the job and a ticket. The ticket is what
    // later ties its result to this particular assignment.
    ASSERT_EQ(DEVU_PoolTakeAssignment(job, 1, copy, pair, number, oldTicket), 1);
    EXPECT_EQ(pair, "SOLUSD");
    EXPECT_EQ(number, 3);
    // The scan is cancelled and its slot goes to another scan before the old worker reports.
    DEVU_PoolReleaseJob(job);
    // The same job number comes back, so number and worker alone cannot tell the old scan from the
    // new one.
    ASSERT_EQ(DEVU_PoolClaimJob(), job);
    DEVU_PoolAssignPair(job, 1, 1, "ADAUSD");
    // The slot now holds ADAUSD under a newer ticket, so the late SOLUSD result is refused.
    // Accepting it would give the new scan a record for a pair it never asked for; the collect
    // below confirms that nothing was stored.
    EXPECT_EQ(DEVU_PoolStoreResult(job, 1, 0, 0, Good("SOLUSD", 1), oldTicket), 0);
    EXPECT_EQ(DEVU_PoolCollectResult(job, 1, status, code, number, pair, record), 0);
    uint32_t ticket = 0;
    ASSERT_EQ(DEVU_PoolTakeAssignment(job, 1, copy, pair, number, ticket), 1);
    // With the current ticket the store succeeds, and status 1, code 3 and the record reach the
    // collector unchanged.
    EXPECT_EQ(DEVU_PoolStoreResult(job, 1, 1, 3, Good("ADAUSD", 0), ticket), 1);
    ASSERT_EQ(DEVU_PoolCollectResult(job, 1, status, code, number, pair, record), 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(pair, "ADAUSD");
    EXPECT_EQ(std::string(record.kraken_pair), "ADAUSD");
    DEVU_PoolReleaseJob(job);
}

TEST(ScannerTool, ArgumentRulesAndModes) {
    // Names are trimmed and lower-cased, and empty places between commas are dropped.
    // DEVU_CountPairs skips the same gaps, so a list of only commas and blanks counts 0.
    EXPECT_EQ(DEVU_NormalizePairList(", BTC/USD,,eth/usd "), "btc/usd,eth/usd");
    EXPECT_EQ(DEVU_CountPairs(", BTC/USD,,eth/usd "), 2);
    EXPECT_EQ(DEVU_CountPairs(" , "), 0);
    EXPECT_EQ(DEVU_NormalizeExecMode("AUTO "), "auto");
    // An unknown mode falls back to auto instead of failing the call.
    EXPECT_EQ(DEVU_NormalizeExecMode("fast"), "auto");
    EXPECT_EQ(DEVU_NormalizeExecMode(" Sync"), "sync");
    struct Case {
        const char* whitelist;
        const char* mode;
        int32_t async;
    };
    // In auto mode one to five pairs run directly and six go to the background. An empty whitelist
    // also goes there although it counts 0 pairs. An explicit sync or async overrides the count.
    const Case cases[] = {
        {"", "auto", 1}, {"a,b,c,d,e", "auto", 0}, {"a,b,c,d,e,f", "auto", 1}, {"", "sync", 0}, {"a", "async", 1},
    };
    for (const Case& c : cases) {
        int32_t pairs = -1;
        // The pair count is handed back in every mode, even where the mode alone decides.
        EXPECT_EQ(DEVU_ShouldRunAsync(c.whitelist, c.mode, pairs), c.async) << c.whitelist << " " << c.mode;
        EXPECT_EQ(pairs, DEVU_CountPairs(c.whitelist));
    }
    InitJson();
    const std::string payload = DEVU_BuildTaskPayload("btc/usd", "{\"top_n\":\"3\"}", 42, "async");
    EXPECT_EQ(At(payload, "whitelist"), "btc/usd");
    // The parameters travel as a string inside the payload, not as a nested object, so their
    // quotes are escaped on writing and come back unchanged.
    EXPECT_EQ(At(payload, "params_json"), "{\"top_n\":\"3\"}");
    EXPECT_EQ(At(payload, "request_id"), "42");
    // Request id 0 leaves request_id out, in line with the tracking rule that only positive ids
    // name a request.
    EXPECT_EQ(Keys(DEVU_BuildTaskPayload("", "{}", 0, "auto")), "execution_mode,params_json,whitelist");
}

TEST(ScannerTool, DeclarationListsItsParametersInOrder) {
    InitJson();
    int32_t count = 0;
    // Registration works on global tables, so they are set up fresh here and count starts from
    // nothing. They are freed at the end, which keeps this tool out of later tests.
    INT_InitToolRegistrationState(count);
    // Only the row with the given name is taken from the table. Tools are numbered from 1, so the
    // single registered tool sits at index 1.
    MCP_RegisterToolRow(g_mcp_AllTools, count, INT_TradingIQToolTable(), L"TradingIQ::Scanner");
    ASSERT_EQ(count, 1);
    EXPECT_EQ(MCP_ToolTextUtf8(g_mcp_AllTools[1].nameId), "TradingIQ::Scanner");
    EXPECT_EQ(MCP_ToolTextUtf8(g_mcp_AllTools[1].titleId), "Market Scanner");
    EXPECT_EQ(g_mcp_AllTools[1].enabled, 1);
    std::string line;
    const int32_t params = g_mcp_AllTools[1].params;
    // params is a handle to a list counted from 1, and its entries are parameter numbers that
    // INT_ToolParamAt resolves. Each one adds " name:type:required", so the text below pins order,
    // type and the 0 that marks every argument optional.
    for (int32_t k = 1; k <= LnVecCount(params); ++k) {
        const McpParamDef* p = INT_ToolParamAt(LnVecGet(params, k));
        line +=
            " " + MCP_ToolTextUtf8(p->nameId) + ":" + MCP_ToolTextUtf8(p->typeId) + ":" + std::to_string(p->required);
    }
    EXPECT_EQ(line,
              " whitelist:string:0 min_volume_24h:number:0 max_spread_pct:number:0 top_n:number:0 "
              "rsi_filter:number:0 timeframe:string:0 use_cache:number:0 execution_mode:string:0");
    INT_FreeToolRegistrationState();
}

}  // namespace

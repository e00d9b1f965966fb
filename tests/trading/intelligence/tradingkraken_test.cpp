// TradingKraken public and private tools against the fake exchange, the capability answer with the daily budget,
// the argument readers and the tool declarations.
#include <gtest/gtest.h>

#include <string>

#include "core/lnvec.h"
#include "intel_fixture.h"
#include "trading/intelligence/kraken_paper.h"
#include "trading/intelligence/trading_tool_tables.h"
#include "trading/intelligence/tradingkraken_tools.h"

using namespace intelfix;

namespace {

int32_t Ohlc(const std::string& args) {
    return Call(&FM_TradingKraken_GetOHLC, "TradingKraken::GetOHLC", args);
}

// Cuts the error code out of a failure text. The marker "(Code: " is 7 characters long, so the
// code starts at + 7 and runs to the next closing bracket: "(Code: REQUEST_FAILED)" gives
// "REQUEST_FAILED". A text without the marker, such as a success answer, gives an empty string.
std::string Code(const Answer& a) {
    const size_t at = a.text.find("(Code: ");
    return at == std::string::npos ? "" : a.text.substr(at + 7, a.text.find(')', at) - at - 7);
}

// Adds nothing to the shared fixture and only gives these tests their own suite name.
class TradingKraken : public KrakenTest {};

TEST_F(TradingKraken, OhlcAsksForTheAllowedPairAndPassesTheAnswerOn) {
    const std::string body = OhlcAnswer("XXBTZEUR", FromCloses({100, 101}));
    QueueOhlc(body);
    // The pair is brought to the exchange's spelling before it is compared with the allowed ones:
    // "btc/eur" becomes "XBTEUR", both in the answer and in the request.
    Answer a(Ohlc("{\"pair\":\"btc/eur\",\"interval\":240}"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    // Compares the whole text, so the order of the fields and the types of their values are fixed
    // too. The exchange's body is carried as an escaped string, not as nested JSON.
    EXPECT_EQ(a.text,
              "{\"status\":\"ok\",\"tool\":\"TradingKraken::GetOHLC\",\"pair\":\"XBTEUR\",\"interval\":240,"
              "\"cache_hit\":false,\"raw\":\"" +
                  KPE_JsonEscape(body) + "\"}");
    EXPECT_EQ(a.Get("raw"), body);
    EXPECT_EQ(OnlyRequest().path, "/0/public/OHLC?pair=XBTEUR&interval=240");
    QueueOhlc(body);
    // The interval may also come as text. A given since is appended as the last query parameter;
    // in the request above it is missing altogether, not sent empty.
    Answer since(Ohlc("{\"pair\":\"ETHEUR\",\"interval\":\"60\",\"since\":\"1700000000\"}"));
    EXPECT_EQ(since.Get("pair"), "ETHEUR");
    EXPECT_EQ(OnlyRequest().path, "/0/public/OHLC?pair=ETHEUR&interval=60&since=1700000000");
}

TEST_F(TradingKraken, OhlcArgumentsAreCheckedBeforeAnyRequest) {
    struct Case {
        const char* args;
        const char* code;
    };
    // Each row breaks one rule, except the first, which breaks two and shows which is reported. A
    // slash between the currencies is accepted elsewhere, but a dash is not. A missing interval is
    // refused like a wrong one, since no default is filled in. The since value must consist of
    // digits alone, so a sign, a point or a blank inside it fails.
    const Case cases[] = {
        {"{\"pair\":\"ETH/USD\",\"interval\":15}", "PAIR_NOT_ALLOWED"},  // the pair is looked at first
        {"{\"pair\":\"BTC-EUR\",\"interval\":60}", "PAIR_NOT_ALLOWED"},
        {"{\"pair\":\"XBTEUR\",\"interval\":15}", "INTERVAL_NOT_ALLOWED"},
        {"{\"pair\":\"XBTEUR\"}", "INTERVAL_NOT_ALLOWED"},
        {"{\"pair\":\"XBTEUR\",\"interval\":60,\"since\":\"12a\"}", "INVALID_SINCE"},
        {"{\"pair\":\"XBTEUR\",\"interval\":60,\"since\":\"-5\"}", "INVALID_SINCE"},
        {"{\"pair\":\"XBTEUR\",\"interval\":60,\"since\":\"1.5\"}", "INVALID_SINCE"},
        {"{\"pair\":\"XBTEUR\",\"interval\":60,\"since\":\"1 2\"}", "INVALID_SINCE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Answer a(Ohlc(c.args));
        EXPECT_EQ(a.status, "FAILED");
        EXPECT_EQ(Code(a), c.code) << a.text;
    }
    // Checked once after all rows: none of the refusals may have cost a request.
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(TradingKraken, RepeatedOhlcComesFromTheCacheWithoutSpendingBudget) {
    // Static, so that the lambda below can read it without a capture and it still exists if the
    // tick source is called after the test body has ended.
    static uint64_t now = 5000000;
    KRAKEN_SetTickSource([] { return now; });
    // No other test in this program's suite here uses this since value, so the first call cannot
    // meet an answer cached by one of them.
    const std::string args = "{\"pair\":\"XBTEUR\",\"interval\":60,\"since\":\"424242\"}";
    {
        Answer first(Ohlc(args));
        EXPECT_EQ(first.Get("cache_hit"), "false") << first.text;
    }
    // Moves the tick count on by 2000, which the cached answer must survive.
    now += 2000;
    Answer second(Ohlc(args));
    EXPECT_EQ(second.Get("cache_hit"), "true");
    // Two calls, one request. The budget read below agrees: the answer from the cache spent
    // nothing.
    EXPECT_EQ(fake().TakeLog().size(), 1u);
    Answer caps(Call(&FM_TradingKraken_GetCapabilities, "TradingKraken::GetCapabilities", "{}"));
    EXPECT_EQ(caps.Get("budget_used"), "1");
}

TEST_F(TradingKraken, SpentBudgetBlocksTheRequest) {
    // The daily limit is 10, so writing 10 used requests for today leaves none. The date must be
    // today's, because a count from another day is not held against the budget.
    ASSERT_EQ(KRAKEN_WriteBudgetState(INT_EXCH_LocalDateText(), 10), 1);
    Answer a(Ohlc("{\"pair\":\"XBTEUR\",\"interval\":60}"));
    EXPECT_EQ(a.text,
              "Error executing tool 'TradingKraken::GetOHLC' (Code: KRAKEN_DAILY_BUDGET_EXHAUSTED): Kraken raw "
              "request was blocked by the paper-week budget.");
    EXPECT_TRUE(fake().TakeLog().empty());
    // A request that reached the exchange and failed is not a budget matter.
    ResetBudget();
    // An HTTP failure must be reported under its own code, so that a client can tell it from a
    // spent budget.
    fake().Queue("/0/public/OHLC", 500, "{}");
    Answer failed(Ohlc("{\"pair\":\"XBTEUR\",\"interval\":60}"));
    EXPECT_EQ(Code(failed), "REQUEST_FAILED");
    EXPECT_NE(failed.text.find("Kraken OHLC request failed."), std::string::npos);
}

TEST_F(TradingKraken, CapabilitiesShowTheRulesAndTodaysBudget) {
    // With 3 of 10 used, the answer must show 7 remaining.
    ASSERT_EQ(KRAKEN_WriteBudgetState(INT_EXCH_LocalDateText(), 3), 1);
    Answer a(Call(&FM_TradingKraken_GetCapabilities, "TradingKraken::GetCapabilities", "{}"));
    ASSERT_EQ(a.status, "COMPLETED");
    EXPECT_EQ(a.text,
              "{\"status\":\"ok\",\"paper_only\":true,\"live_order_enabled\":false,"
              "\"private_kraken_enabled\":false,\"pairs\":[\"XBTEUR\",\"ETHEUR\"],\"ohlc_intervals\":[60,240],"
              "\"paper_actions\":[\"open_long\",\"close_long\",\"open_short\",\"close_short\"],"
              "\"budget_timezone\":\"Europe/Berlin\",\"budget_day\":\"" +
                  INT_EXCH_LocalDateText() +
                  "\",\"budget_limit\":10,\"budget_used\":3,\"budget_remaining\":7,\"budget_ready\":true,"
                  "\"budget_state\":\"ready\",\"budget_audit_path\":\"" +
                  KPE_JsonEscape(KRAKEN_AuditCsvPath()) + "\"}");
    // The 9 used requests belong to another day. They are ignored, so the answer shows 0 used and
    // 10 remaining under today's date, and the state says that the stored day has passed.
    ASSERT_EQ(KRAKEN_WriteBudgetState("01-01-2000", 9), 1);
    Answer nextDay(Call(&FM_TradingKraken_GetCapabilities, "TradingKraken::GetCapabilities", "{}"));
    EXPECT_EQ(nextDay.Get("budget_state"), "ready_next_day");
    EXPECT_EQ(nextDay.Get("budget_used"), "0");
    EXPECT_EQ(nextDay.Get("budget_remaining"), "10");
    EXPECT_EQ(nextDay.Get("budget_day"), INT_EXCH_LocalDateText());
    // Overwrites the state file directly, past the writer that would produce a valid one.
    // Unreadable content must be reported as not ready rather than taken for an unused budget.
    ASSERT_TRUE(testenv::WriteBytes(plain::Wide(KRAKEN_BudgetStatePath()), "garbage"));
    Answer corrupt(Call(&FM_TradingKraken_GetCapabilities, "TradingKraken::GetCapabilities", "{}"));
    EXPECT_EQ(corrupt.Get("budget_ready"), "false");
    EXPECT_EQ(corrupt.Get("budget_state"), "corrupt");
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(TradingKraken, PublicToolsPassAnyPairAndTheRawAnswer) {
    // The pair is trimmed and put in capitals but not held against the two pairs allowed for OHLC,
    // so a USD pair goes through.
    Answer ticker(Call(&FM_TradingKraken_GetTicker, "TradingKraken::GetTicker", "{\"pair\":\" xxbtzusd \"}"));
    ASSERT_EQ(ticker.status, "COMPLETED") << ticker.text;
    EXPECT_EQ(ticker.Get("tool"), "TradingKraken::GetTicker");
    EXPECT_EQ(ticker.Get("endpoint"), "Ticker");
    EXPECT_EQ(ticker.Get("raw"), "{\"error\":[],\"result\":{\"XXBTZUSD\":{\"c\":[\"37000.1\",\"0.5\"]}}}");
    EXPECT_EQ(OnlyRequest().path, "/0/public/Ticker?pair=XXBTZUSD");

    struct Depth {
        const char* args;
        const char* path;
    };
    // A missing, zero or negative count falls back to 100, while a positive one such as 7 is
    // passed on unchanged.
    const Depth depths[] = {
        {"{\"pair\":\"XETHZUSD\"}", "/0/public/Depth?pair=XETHZUSD&count=100"},
        {"{\"pair\":\"XETHZUSD\",\"count\":0}", "/0/public/Depth?pair=XETHZUSD&count=100"},
        {"{\"pair\":\"XETHZUSD\",\"count\":-3}", "/0/public/Depth?pair=XETHZUSD&count=100"},
        {"{\"pair\":\"XETHZUSD\",\"count\":7}", "/0/public/Depth?pair=XETHZUSD&count=7"},
    };
    for (const Depth& d : depths) {
        SCOPED_TRACE(d.args);
        Answer a(Call(&FM_TradingKraken_GetOrderBook, "TradingKraken::GetOrderBook", d.args));
        EXPECT_EQ(a.Get("endpoint"), "Depth");
        EXPECT_EQ(OnlyRequest().path, d.path);
    }
    // Without a pair the request carries no query at all and asks for the full list.
    Answer all(Call(&FM_TradingKraken_GetAssetPairs, "TradingKraken::GetAssetPairs", "{}"));
    EXPECT_EQ(all.Get("endpoint"), "AssetPairs");
    EXPECT_EQ(OnlyRequest().path, "/0/public/AssetPairs");

    // A pair of blanks is empty after trimming and counts as missing.
    Answer missing(Call(&FM_TradingKraken_GetTicker, "TradingKraken::GetTicker", "{\"pair\":\"  \"}"));
    EXPECT_EQ(missing.text, "Error executing tool 'TradingKraken::GetTicker' (Code: MISSING_PARAM): pair is required.");
}

// Once answered "ok" with the error document as the raw answer: the budget's refusal (the client's own error
// document) and the exchange's error answer.
TEST_F(TradingKraken, MarketDataThatCameAsAnErrorDocumentIsAFailure) {
    struct Case {
        int32_t (*handler)(int32_t);
        const char* tool;
        const char* args;
        const char* endpoint;
        const char* failure;
    };
    // Every tool that passes on raw market data goes through the same three steps. The endpoint
    // names both the path to queue and the failure text, as in "Kraken Depth request failed."
    const Case cases[] = {
        {&FM_TradingKraken_GetTicker, "TradingKraken::GetTicker", "{\"pair\":\"XXBTZUSD\"}", "Ticker",
         "Kraken Ticker request failed."},
        {&FM_TradingKraken_GetOrderBook, "TradingKraken::GetOrderBook", "{\"pair\":\"XXBTZUSD\"}", "Depth",
         "Kraken Depth request failed."},
        {&FM_TradingKraken_GetAssetPairs, "TradingKraken::GetAssetPairs", "{}", "AssetPairs",
         "Kraken AssetPairs request failed."},
        {&FM_TradingKraken_GetOHLC, "TradingKraken::GetOHLC", "{\"pair\":\"XBTEUR\",\"interval\":60}", "OHLC",
         "Kraken OHLC request failed."},
    };
    const std::string prefix = "Error executing tool '";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // The end of each round fills the budget, so without this reset every round after the
        // first would be blocked at its first call.
        ResetBudget();
        // The HTTP status is 200, so only the error list shows the failure. Its entries starting
        // with E are joined with "; " into the details, and the warning between them, starting
        // with W, is left out.
        fake().Queue(std::string("/0/public/") + c.endpoint, 200,
                     "{\"error\":[\"EQuery:Unknown asset pair\",\"WGeneral:Slow\",\"EGeneral:Too many requests\"]}");
        Answer refused(Call(c.handler, c.tool, c.args));
        EXPECT_EQ(refused.status, "FAILED");
        EXPECT_EQ(refused.text, prefix + c.tool + "' (Code: REQUEST_FAILED): " + c.failure +
                                    " Details: EQuery:Unknown asset pair; EGeneral:Too many requests");
        // A warning beside a result is no failure.
        const std::string warned = "{\"error\":[\"WGeneral:Slow\"],\"result\":{}}";
        fake().Queue(std::string("/0/public/") + c.endpoint, 200, warned);
        Answer usable(Call(c.handler, c.tool, c.args));
        EXPECT_EQ(usable.Get("raw"), warned) << usable.text;
        // Uses up the budget only after two requests got through, so the third call meets the
        // refusal that is made before sending.
        ASSERT_EQ(KRAKEN_WriteBudgetState(INT_EXCH_LocalDateText(), 10), 1);
        Answer blocked(Call(c.handler, c.tool, c.args));
        EXPECT_EQ(blocked.text, prefix + c.tool +
                                    "' (Code: KRAKEN_DAILY_BUDGET_EXHAUSTED): Kraken raw request was blocked by the "
                                    "paper-week budget.");
        EXPECT_EQ(fake().TakeLog().size(), 2u);  // the refused request was never sent
    }
}

TEST_F(TradingKraken, PrivateToolsAreRefusedWithoutARequest) {
    using Handler = int32_t (*)(int32_t);
    const std::pair<const char*, Handler> tools[] = {
        {"TradingKraken::GetAccountState", &FM_TradingKraken_GetAccountState},
        {"TradingKraken::GetOrders", &FM_TradingKraken_GetOrders},
        {"TradingKraken::PlaceOrder", &FM_TradingKraken_PlaceOrder},
        {"TradingKraken::CancelOrder", &FM_TradingKraken_CancelOrder},
    };
    for (const auto& t : tools) {
        // One argument set holds the required parameters of all four tools, among them mode for
        // GetOrders and txid for CancelOrder. The refusal therefore cannot stem from a missing
        // parameter.
        Answer a(Call(t.second, t.first,
                      "{\"pair\":\"XXBTZUSD\",\"side\":\"buy\",\"ordertype\":\"limit\",\"volume\":1,\"price\":10,"
                      "\"txid\":\"T1\",\"mode\":\"open\"}"));
        EXPECT_EQ(a.text, std::string("Error executing tool '") + t.first +
                              "' (Code: LIVE_TRADING_DISABLED_FOR_PAPER_EXPERIMENT): Kraken private and live "
                              "operations are disabled in this paper experiment build.");
    }
    // A refusal made after asking the exchange would give the same text, so the request log is
    // checked as well.
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST(TradingKrakenArgs, ArgumentsAreFoundWhereverClientsPutThem) {
    exchfix::InitJson();
    struct Case {
        const char* doc;
        const char* text;
        double number;
        int32_t integer;
    };
    // The value in params.arguments wins over one directly in params, but an empty text there
    // counts as absent and the search goes on. Numbers are read from the start of the text:
    // "2.5e1x" gives 25, "x12" gives 0, and true gives 0 although its text is "true". The integer
    // is the rounded number, so 59.5 becomes 60 and 0.0015 becomes 0.
    const Case cases[] = {
        {"{\"params\":{\"arguments\":{\"v\":\" XBTEUR \"}}}", "XBTEUR", 0, 0},
        {"{\"params\":{\"arguments\":{\"v\":240}}}", "240", 240, 240},
        {"{\"params\":{\"arguments\":{\"v\":\"first\"},\"v\":\"second\"}}", "first", 0, 0},
        {"{\"params\":{\"arguments\":{\"v\":\"\"},\"v\":\"second\"}}", "second", 0, 0},
        {"{\"arguments\":{\"v\":\"0.0015\"}}", "0.0015", 0.0015, 0},
        {"{\"params\":{\"arguments\":{\"v\":\"2.5e1x\"}}}", "2.5e1x", 25, 25},
        {"{\"params\":{\"arguments\":{\"v\":\"x12\"}}}", "x12", 0, 0},
        {"{\"params\":{\"arguments\":{\"v\":true}}}", "true", 0, 0},
        {"{\"params\":{\"v\":59.5}}", "59.5", 59.5, 60},
        {"{\"params\":{}}", "", 0, 0},
    };
    // Each document is read by all three readers, since they must agree on where the value is
    // found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        Request r(c.doc);
        EXPECT_EQ(TK_ArgText(r.doc(), "v"), c.text);
        EXPECT_DOUBLE_EQ(TK_ArgNumber(r.doc(), "v"), c.number);
        EXPECT_EQ(TK_ArgInt(r.doc(), "v"), c.integer);
    }
    EXPECT_TRUE(TK_IsDigits("0123"));
    // An empty text is not a number, so a caller with an optional value has to handle its absence
    // separately.
    EXPECT_FALSE(TK_IsDigits(""));
    EXPECT_FALSE(TK_IsDigits("+1"));
}

// The declarations as a client sees them in the tool list: names in order, and each tool's parameters.
TEST(TradingDeclarations, ToolsAndParametersAreDeclaredInOrder) {
    exchfix::InitJson();
    int32_t count = 0;
    INT_InitToolRegistrationState(count);
    // Each call appends its rows behind those already there and moves count on. The order of the
    // two calls therefore decides the positions checked below.
    MCP_RegisterToolRows(g_mcp_AllTools, count, INT_TradingAIToolTable());
    MCP_RegisterToolRows(g_mcp_AllTools, count, INT_TradingKrakenToolTable());
    std::vector<std::string> lines;
    // Both the tool array and the parameter list are counted from 1, so the loops run up to and
    // including the count.
    for (int32_t i = 1; i <= count; ++i) {
        std::string line = MCP_ToolTextUtf8(g_mcp_AllTools[i].nameId) + " |";
        const int32_t params = g_mcp_AllTools[i].params;
        for (int32_t k = 1; k <= LnVecCount(params); ++k) {
            const McpParamDef* p = INT_ToolParamAt(LnVecGet(params, k));
            // The declaration holds ids instead of texts, which are looked up here. A required
            // pair becomes "pair:string:1", an optional one ends in 0, and a tool without
            // parameters keeps just its name and the bar.
            line += " " + MCP_ToolTextUtf8(p->nameId) + ":" + MCP_ToolTextUtf8(p->typeId) + ":" +
                    std::to_string(p->required);
        }
        lines.push_back(line);
    }
    const std::vector<std::string> expected = {
        "TradingAI::DecisionMenu | action:string:1 session_id:string:0 choice:string:0 broker:string:0 "
        "multivote:number:0",
        "TradingAI::CalculateIndicator | request:string:0 pair:string:0 timeframe:string:0 indicator:string:0 "
        "params:string:0 period:number:0",
        "TradingAI::CalculateIndicator_Live | request:string:0 pair:string:0 timeframe:string:0 indicator:string:0 "
        "params:string:0 period:number:0",
        "TradingKraken::GetCapabilities |",
        "TradingKraken::GetOHLC | pair:string:1 interval:number:1 since:string:0",
        "TradingKraken::PaperPlaceOrder | pair:string:1 action:string:1 quantity:number:1 price:number:1 "
        "decision_id:string:1 note:string:0",
        "TradingKraken::GetPaperState |",
        "TradingKraken::PaperClosePosition | pair:string:1 side:string:0 price:number:1 decision_id:string:1 "
        "note:string:0",
        "TradingKraken::GetAccountState | asset:string:0",
        "TradingKraken::GetOrders | mode:string:1 txids:string:0",
        "TradingKraken::PlaceOrder | pair:string:1 side:string:1 ordertype:string:1 volume:number:1 price:number:0",
        "TradingKraken::CancelOrder | txid:string:1",
        "TradingKraken::GetTicker | pair:string:1",
        "TradingKraken::GetOrderBook | pair:string:1 count:number:0",
        "TradingKraken::GetAssetPairs | pair:string:0",
    };
    // Comparing the whole lists makes an added, missing or moved tool fail, not only a changed
    // one.
    EXPECT_EQ(lines, expected);
    // Positions 2 and 3 are the two indicator tools. Their parameters are the same, so besides the
    // name the title is what tells a client which one works on live data.
    EXPECT_EQ(MCP_ToolTextUtf8(g_mcp_AllTools[2].titleId), "Calculate Technical Indicator");
    EXPECT_EQ(MCP_ToolTextUtf8(g_mcp_AllTools[3].titleId), "Calculate Technical Indicator (Live OHLCV)");
    // Comes last because the title lookups above still read the registered tools.
    INT_FreeToolRegistrationState();
}

}  // namespace

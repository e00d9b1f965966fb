// Rows of the TradingIQ, TradingAI and TradingKraken tools: the texts a client sees in tools/list and the handler
// of each. Read-only after static initialisation; INT_RegisterTools_IQ registers them in its fixed order, in which
// TradingIQ::Settings follows the TradingAI tools.
#include "trading/intelligence/trading_tool_tables.h"

#include <iterator>

#include "trading/intelligence/indicator_tools.h"
#include "trading/intelligence/scanner_tool.h"
#include "trading/intelligence/tiq_multivote.h"
#include "trading/intelligence/tiq_tools.h"
#include "trading/intelligence/tradingai_menu.h"
#include "trading/intelligence/tradingkraken_tools.h"

namespace {

// Holds the client-facing texts, parameter lists and handler pointers of three tool families as
// constant data. Each family has one array of rows, a ToolTable that ties the array to the family
// name and its length, and an accessor that returns the table by reference. Nothing here checks an
// argument: ranges and defaults such as 3-7 votes or a minimum confidence of 70 are text for the
// client, so a change in a handler needs the matching edit in its row. Within a parameter entry
// the number marks it as required (1) or optional (0).
const ToolRow kTradingIQRows[] = {
    {L"TradingIQ::MultiVote",
     L"Trading Expert Consensus",
     L"Multi-expert trading analysis with configurable specialist perspectives (3-7). Includes auto market data.",
     &FM_TradingIQ_MultiVote,
     {{L"query", L"string", 1, L"The trading question to analyze. E.g., 'Should I buy Bitcoin at current levels?'"},
      {L"pair", L"string", 0, L"Trading pair (e.g., 'BTC/USD', 'ETH/USD'). Auto-detected if not provided."},
      {L"include_context", L"boolean", 0, L"Include market data context (price, trends). Default: true."},
      {L"mode", L"string", 0, L"Consensus mode: 'vote' (pick best) or 'synthesize' (combine). Default: synthesize."},
      {L"vote_count", L"integer", 0, L"Number of expert votes to run in parallel (3-7). Default: 5."},
      {L"model", L"string", 0, L"Model to use for all experts. Auto-detected if not specified."}}},
    {L"TradingIQ::Consensus",
     L"Intelligent Trading Decision",
     L"Complete trading analysis with market data, learned patterns, expert consensus, and optional "
     L"auto-execution.",
     &FM_TradingIQ_Consensus,
     {{L"query", L"string", 1, L"Trading question or scenario to analyze."},
      {L"pair", L"string", 0, L"Trading pair (e.g., 'BTC/USD'). Auto-detected if not provided."},
      {L"mode", L"string", 0,
       L"Trading mode: 'paper' (practice), 'live' (real money), 'auto' (paper until proven). Default: paper."},
      {L"execute", L"boolean", 0,
       L"If true and confidence is high enough, execute the trade. Default: false (analysis only)."},
      {L"min_confidence", L"integer", 0, L"Minimum confidence (0-100) required to execute trade. Default: 70."},
      {L"exchange", L"string", 0,
       L"Certified live exchange: 'Kraken' only. Other values fail explicitly. Default: Kraken."}}},
    {L"TradingIQ::Learning",
     L"Paper Trading Learning Engine",
     L"View paper trading statistics, graduation status, and learned patterns.",
     &FM_TradingIQ_Learning,
     {{L"pair", L"string", 0, L"Trading pair to analyze (e.g., 'BTC/USD'). Default: all pairs."},
      {L"action", L"string", 0,
       L"Action: 'report' (graduation status), 'stats' (raw numbers), 'patterns' (learned). Default: report."},
      {L"model", L"string", 0, L"Optional routed model/provider override for LLM-backed learning analysis."}}},
    {L"TradingIQ::Scanner",
     L"Market Scanner",
     L"Multi-asset market scanner that screens all available trading pairs, ranks opportunities by volume, "
     L"volatility, RSI, and trend strength, and presents an AI-readable menu for pair selection.",
     &FM_TradingIQ_Scanner,
     {{L"whitelist", L"string", 0,
       L"CSV list of allowed pairs (e.g., 'BTC/USD,ETH/USD,SOL/USD'). If empty, scans all available pairs."},
      {L"min_volume_24h", L"number", 0, L"Minimum 24-hour volume in USD (default: 1000000)"},
      {L"max_spread_pct", L"number", 0, L"Maximum bid-ask spread as percentage (default: 0.5)"},
      {L"top_n", L"number", 0, L"Number of top opportunities to return (default: 10)"},
      {L"rsi_filter", L"number", 0, L"RSI filter: 0=any, 1=oversold<30 only, 2=overbought>70 only"},
      {L"timeframe", L"string", 0, L"Chart timeframe: 1h, 4h, 1d, or 1w (default: 1d)"},
      {L"use_cache", L"number", 0, L"Use cached data: 1=yes (default), 0=force refresh"},
      {L"execution_mode", L"string", 0,
       L"Execution mode: auto (default), sync, or async. Auto runs full scans and whitelists above 5 pairs in "
       L"the background."}}},
    {L"TradingIQ::Settings",
     L"TradingIQ Settings",
     L"Get, set, or list runtime trading settings. Keys: heuristic.enabled, heuristic.rsi_buy_threshold, "
     L"whitelist.enabled, whitelist.pairs, whitelist.mcp_bypass, live.min_confidence, live.max_notional_usd, "
     L"promotion.gate_bypass, etc.",
     &INT_Tool_TradingIQ_Settings,
     {{L"action", L"string", 1, L"get|set|list"},
      {L"key", L"string", 0, L"Setting key name"},
      {L"value", L"string", 0, L"New value (for set)"}}},
};

// Both indicator tools are answered by the live handler; they differ only in their titles.
const std::vector<ToolParamSpec> kIndicatorParams = {
    {L"request", L"string", 0, L"Legacy request string: PAIR|TIMEFRAME|INDICATOR|PARAMS"},
    {L"pair", L"string", 0, L"Trading pair (e.g., BTC/USD)"},
    {L"timeframe", L"string", 0, L"1m, 5m, 15m, 1h, 4h, 1d"},
    {L"indicator", L"string", 0,
     L"RSI, MACD, BOLLINGER, ADX, ATR, VWAP, STOCHASTIC, ICHIMOKU, PIVOTS, FIBONACCI, MARKET_STRUCTURE"},
    {L"params", L"string", 0, L"Legacy comma-separated indicator params"},
    {L"period", L"number", 0, L"Indicator period"}};
// Shared by both indicator rows, so an edit changes what clients read for either tool. Static
// storage keeps the text valid for the whole run.
constexpr wchar_t kIndicatorDescription[] = L"Calculate technical indicators using live market data from Kraken.";

// kIndicatorParams must stay above this array: objects in one source file are initialised in the
// order of their definitions, and a list placed lower would not be constructed yet when the rows
// take it. The menu row describes what FM_TradingAI_Menu reads. That handler also takes the action
// words menu and select, accepts the choice fields beside choice as well as inside it, and starts
// the menu when action is empty.
const ToolRow kTradingAIRows[] = {
    {L"TradingAI::DecisionMenu",
     L"AI Trading Decision Menu",
     L"Interactive menu workflow for AI trading actions with paper/live abstraction.",
     &FM_TradingAI_Menu,
     {{L"action", L"string", 1, L"start|show|choose|status"},
      {L"session_id", L"string", 0, L"Session ID for continuity"},
      {L"choice", L"string", 0, L"Choice payload: selectedKey,param,reasoning"},
      {L"broker", L"string", 0, L"KRAKEN or BINANCE"},
      {L"multivote", L"number", 0, L"1 enables multi-expert mode"}}},
    {L"TradingAI::CalculateIndicator", L"Calculate Technical Indicator", kIndicatorDescription,
     &FM_TradingAI_CalculateIndicator_Live, kIndicatorParams},
    {L"TradingAI::CalculateIndicator_Live", L"Calculate Technical Indicator (Live OHLCV)", kIndicatorDescription,
     &FM_TradingAI_CalculateIndicator_Live, kIndicatorParams},
};

// Used by GetOHLC and the two paper order tools, whose texts name EUR pairs in the slash spelling.
// kPairExample shows an exchange code instead, so the two texts are not interchangeable.
constexpr wchar_t kPairWords[] = L"BTC/EUR or ETH/EUR";
// Used by PlaceOrder, GetTicker and GetOrderBook, with the exchange's own code as the example.
// GetAssetPairs has a separate wording because its pair is an optional filter.
constexpr wchar_t kPairExample[] = L"Trading pair, e.g. XXBTZUSD";
// Shared by the opening and closing of paper positions. The price is a required argument in both,
// so the client has to obtain one before it calls.
constexpr wchar_t kObservedPrice[] = L"Positive observed EUR price";
// Describes decision_id, which both paper order tools require. Idempotency means that repeating a
// request has no further effect, so a client keeps the key for a retry and takes a new one for a
// new decision.
constexpr wchar_t kIdempotency[] = L"Unique idempotency key";

// Only names and texts separate simulated from real trading in these rows: PaperPlaceOrder and
// PlaceOrder fill the same handler field, so exchanging their pointers would still compile. Their
// parameters differ as well, with action and quantity for the paper order against side and volume
// for the real one. An empty list, as in GetCapabilities and GetPaperState, declares no arguments.
// GetAccountState and GetOrders each cover several requests, chosen by asset or mode, and txids
// belongs to mode=query alone.
const ToolRow kTradingKrakenRows[] = {
    {L"TradingKraken::GetCapabilities",
     L"Kraken Paper Experiment Capabilities",
     L"Returns the paper-only lock, allowed pairs/actions, raw-request budget, and audit location.",
     &FM_TradingKraken_GetCapabilities,
     {}},
    {L"TradingKraken::GetOHLC",
     L"Kraken OHLC",
     L"Get budgeted Kraken OHLC data for BTC/EUR or ETH/EUR in 60 or 240 minute intervals.",
     &FM_TradingKraken_GetOHLC,
     {{L"pair", L"string", 1, kPairWords},
      {L"interval", L"number", 1, L"60 or 240 minutes"},
      {L"since", L"string", 0, L"Optional numeric Kraken since cursor"}}},
    {L"TradingKraken::PaperPlaceOrder",
     L"Kraken Local Paper Order",
     L"Execute a local-only simulated long or short action. Never contacts a Kraken private endpoint.",
     &FM_TradingKraken_PaperPlaceOrder,
     {{L"pair", L"string", 1, kPairWords},
      {L"action", L"string", 1, L"open_long|close_long|open_short|close_short"},
      {L"quantity", L"number", 1, L"Positive base-asset quantity"},
      {L"price", L"number", 1, kObservedPrice},
      {L"decision_id", L"string", 1, kIdempotency},
      {L"note", L"string", 0, L"Optional decision reason"}}},
    {L"TradingKraken::GetPaperState",
     L"Kraken Local Paper State",
     L"Return the local paper wallet, long/short positions, PnL, and audit paths.",
     &FM_TradingKraken_GetPaperState,
     {}},
    {L"TradingKraken::PaperClosePosition",
     L"Kraken Local Paper Close",
     L"Close one local paper long or short position at an observed price.",
     &FM_TradingKraken_PaperClosePosition,
     {{L"pair", L"string", 1, kPairWords},
      {L"side", L"string", 0, L"Optional long or short; required when both are open"},
      {L"price", L"number", 1, kObservedPrice},
      {L"decision_id", L"string", 1, kIdempotency},
      {L"note", L"string", 0, L"Optional close reason"}}},
    {L"TradingKraken::GetAccountState",
     L"Kraken Account State",
     L"Returns Kraken Balance or TradeBalance. Pass asset (e.g. ZUSD) for TradeBalance; leave empty for "
     L"full Balance.",
     &FM_TradingKraken_GetAccountState,
     {{L"asset", L"string", 0, L"Asset code for TradeBalance, or empty for Balance"}}},
    {L"TradingKraken::GetOrders",
     L"Kraken Orders",
     L"List open orders, closed orders, or query specific order IDs.",
     &FM_TradingKraken_GetOrders,
     {{L"mode", L"string", 1, L"open|closed|query"},
      {L"txids", L"string", 0, L"Comma-separated order IDs for mode=query"}}},
    {L"TradingKraken::PlaceOrder",
     L"Kraken Place Order",
     L"Place a spot order on Kraken. Use ordertype=market|limit|stop-loss|take-profit etc.",
     &FM_TradingKraken_PlaceOrder,
     {{L"pair", L"string", 1, kPairExample},
      {L"side", L"string", 1, L"buy|sell"},
      {L"ordertype", L"string", 1, L"market|limit|stop-loss|take-profit|stop-loss-limit|take-profit-limit"},
      {L"volume", L"number", 1, L"Order volume"},
      {L"price", L"number", 0, L"Limit price (0 for market)"}}},
    {L"TradingKraken::CancelOrder",
     L"Kraken Cancel Order",
     L"Cancel one open order by Kraken txid.",
     &FM_TradingKraken_CancelOrder,
     {{L"txid", L"string", 1, L"Order txid"}}},
    {L"TradingKraken::GetTicker",
     L"Kraken Ticker",
     L"Get Kraken ticker/price for a trading pair.",
     &FM_TradingKraken_GetTicker,
     {{L"pair", L"string", 1, kPairExample}}},
    {L"TradingKraken::GetOrderBook",
     L"Kraken Order Book",
     L"Get order-book depth for a trading pair.",
     &FM_TradingKraken_GetOrderBook,
     {{L"pair", L"string", 1, kPairExample}, {L"count", L"number", 0, L"Number of bids/asks (default 100)"}}},
    {L"TradingKraken::GetAssetPairs",
     L"Kraken Asset Pairs",
     L"List available Kraken trading pairs and lot sizes. Optional pair filter.",
     &FM_TradingKraken_GetAssetPairs,
     {{L"pair", L"string", 0, L"Optional pair filter, e.g. XXBTZUSD"}}},
};

// The length comes from the array type at compile time, so a new row needs no second edit.
// std::size rejects a plain pointer, so rows that have lost their count cannot be passed by
// mistake. The family name equals the part before the double colon in the row names.
const ToolTable kTradingIQTable{"TradingIQ", kTradingIQRows, std::size(kTradingIQRows)};
// The two names for the indicator calculation count as separate rows although they share a
// handler, which makes three with the menu.
const ToolTable kTradingAITable{"TradingAI", kTradingAIRows, std::size(kTradingAIRows)};
const ToolTable kTradingKrakenTable{"TradingKraken", kTradingKrakenRows, std::size(kTradingKrakenRows)};

}  // namespace

// The reference leads to a constant with static storage, so callers may keep it for the whole run
// and must not free it.
const ToolTable& INT_TradingIQToolTable() {
    return kTradingIQTable;
}

// Call it only after static initialisation. kIndicatorParams is a vector built at run time, and
// the order of initialisation across source files is unspecified, so a static object elsewhere
// could see rows without their contents.
const ToolTable& INT_TradingAIToolTable() {
    return kTradingAITable;
}

// Lives as long as the other two tables. No lock is needed, because the data is constant and
// concurrent reads do not conflict.
const ToolTable& INT_TradingKrakenToolTable() {
    return kTradingKrakenTable;
}

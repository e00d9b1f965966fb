// "TradingKraken": public Kraken market data under the exchange client's daily request budget, the local paper
// experiment (kraken_paper.h), and the private account tools, which are declared but always refused. Also the
// budgeted OHLC download of the indicator functions and the argument readers of the handlers.
//
// The tools' rows are in trading_tool_tables.cpp; the IQ families' registration declares them and FM_IQ_Dispatcher
// reaches them. Each handler takes the request document and returns a new client response owned by the caller.
#pragma once

#include <cstdint>
#include <string>

// --- argument readers: the tool's argument, then "params.<name>", "arguments.<name>"; strings first, then any
// value as text; UTF-8, trimmed; empty / 0 when absent
std::string TK_ArgText(int32_t doc, const std::string& name);
double TK_ArgNumber(int32_t doc, const std::string& name);
int32_t TK_ArgInt(int32_t doc, const std::string& name);

// --- helpers
// The exchange's OHLC answer as wide text, or empty; counts against the daily budget unless cached.
std::wstring TK_FetchOHLC(const std::string& pairCode, int32_t intervalMinutes);
std::string TK_RawAnswer(const std::string& tool, const std::string& endpoint, const std::string& raw);
int32_t TK_DisabledAnswer(const std::string& tool);
bool TK_IsDigits(const std::string& text);

// --- handlers
int32_t FM_TradingKraken_GetCapabilities(int32_t doc);
int32_t FM_TradingKraken_GetOHLC(int32_t doc);
int32_t FM_TradingKraken_PaperPlaceOrder(int32_t doc);
int32_t FM_TradingKraken_GetPaperState(int32_t doc);
int32_t FM_TradingKraken_PaperClosePosition(int32_t doc);
int32_t FM_TradingKraken_GetAccountState(int32_t doc);
int32_t FM_TradingKraken_GetOrders(int32_t doc);
int32_t FM_TradingKraken_PlaceOrder(int32_t doc);
int32_t FM_TradingKraken_CancelOrder(int32_t doc);
int32_t FM_TradingKraken_GetTicker(int32_t doc);
int32_t FM_TradingKraken_GetOrderBook(int32_t doc);
int32_t FM_TradingKraken_GetAssetPairs(int32_t doc);

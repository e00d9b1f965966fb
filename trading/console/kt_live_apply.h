// Live application of one trading decision: the trade_result of the answer at hand becomes at most one order on the
// run's venue (Kraken or Binance), through the live-order gate immediately before the order request. Every step is
// a line of the trade console's result console. Window thread of the trade console only.
#pragma once

#include <windows.h>

#include <string>

// Does nothing (no line) for a null window or when the effective form state is not live. The trade_result is taken
// from the result text, else from the answer text; no other run's answer is ever used.
void INT_KT_LiveApplyTradeFromResult(HWND window, const std::string& resultText, const std::string& answerText);

// The quantity of a pair that this console's own live orders bought on a venue and have not sold, with its average
// price, as kept in "LiveTrading\live_positions.json" beside the program; a sell never goes beyond it. Nothing
// (0) when the file is missing or cannot be read.
struct KT_LivePosition {
    double qty = 0;
    double avg_entry = 0;
};
KT_LivePosition INT_KT_LivePosition(const std::string& venue, const std::string& pair);

// True when Kraken took an order: its answer parses, its "error" list is empty or absent and "result.txid" is a
// non-empty array.
bool INT_KT_KrakenOrderAccepted(const std::string& answer);

// --- hooks
// Refreshes the console's positions view after an order was sent; nullptr (the start state) skips the refresh
// with a log line.
using KT_RefreshPositionsFn = void (*)(HWND window);
void INT_KT_SetRefreshPositionsHook(KT_RefreshPositionsFn fn);

// The trade console's balance and positions: the balance label (5258) and positions list (5259) in paper or live
// execution, the live balance with the open orders, the position commands (close all, close the selected row,
// reset the paper wallet) and the Balance button with the formatters of the exchanges' balance answers. Window
// thread, except INT_KT_LiveBalanceAndOrders and INT_KT_FetchBalanceText, which touch no window and run on the
// background job threads too. Every live cancel passes the live-order gate immediately before it is sent; a live
// close cancels open orders and never sells.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Routines of other parts of the console. Each left null is skipped with a log line: credentials count as missing,
// cash as 0, trading is not stopped, the paper balance report is not written. Set them before jobs start.
struct KT_BalancesHooks {
    int32_t (*loadKrakenKeys)(std::string& key, std::string& secret) = nullptr;
    int32_t (*loadBinanceKeys)(std::string& key, std::string& secret) = nullptr;
    double (*krakenCashBalance)() = nullptr;
    double (*binanceCashBalance)() = nullptr;
    void (*quickStop)(HWND console, int32_t live) = nullptr;
    void (*showPaperBalance)(HWND console) = nullptr;
};
void INT_KT_SetBalancesHooks(const KT_BalancesHooks& hooks);

// --- live view
// Always 1. Order lines are joined by the record separator: "KRAKEN|<txid>", "BINANCE|<id>|<symbol>|<side>", or
// one marker line. An empty venue means the console's current venue (window thread only).
int32_t INT_KT_LiveBalanceAndOrders(const std::string& venue, std::string& balance, std::string& lines);
void INT_KT_ShowLiveBalanceAndOrders(HWND window, const std::string& balance, const std::string& lines);
void INT_KT_RefreshLiveViewNow(HWND window);
void INT_KT_RefreshPositionsView(HWND window);  // paper or live after box 5217

// --- position commands
std::string INT_KT_CancelLiveOrderRow(HWND window, const std::string& row);  // one console line; "" for ""
void INT_KT_ClosePositions(HWND window);
void INT_KT_CloseSelectedPosition(HWND window);
// Start values in the wallet, an empty ledger and new guard statistics; false, with nothing reset, when the
// wallet file cannot be written. The window may be null (no console line).
bool INT_KT_PaperResetWallet(HWND window);

// --- balance request
void INT_KT_RequestBalance(HWND window);
// Console lines of the exchange's answer (UTF-8 JSON), joined by CR LF, each after two blanks.
std::string INT_KT_FormatKrakenBalance(const std::string& answer);
std::string INT_KT_FormatBinanceBalance(const std::string& answer);
// 1 when a balance was read; the lines (or the error lines) are joined by the record separator.
int32_t INT_KT_FetchBalanceText(const std::string& venue, std::string& text);

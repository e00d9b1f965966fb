// The console texts about the paper wallet and the small list and label routines that the balance and positions
// views share. Window thread only; every routine does nothing for a null window or a missing control.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kKtExecutionBalanceId = 5233;
constexpr int32_t kKtBalanceLabelId = 5258;
constexpr int32_t kKtPositionsListId = 5259;

void INT_KT_ShowExecutionBalance(HWND window);
void INT_KT_ShowBaselineSummary(HWND window);
// "[Paper Balance]" with the wallet line of the pair box's pair, the ledger path and the baseline summary, then the
// balance label and positions list redrawn.
void INT_KT_ShowPaperBalance(HWND window);

// The broker's quote-currency cash becomes the paper start balance (funding source "broker_balance"); with the reset
// flag and a window the wallet then starts over from it. 1 when the cash was fetched and above 0, else 0 with the
// reason in the console. A null window means the console the settings hub edits, if any.
int32_t INT_KT_PaperFundFromBroker(HWND window, bool reset);
// The open paper wallet page, shown the new start balance (a snapshot text); while none is installed the step is
// skipped and logged.
using KT_PaperDialogRefreshFn = void (*)(const std::string& startBalance);
void INT_KT_SetPaperDialogRefresh(KT_PaperDialogRefreshFn fn);

void INT_KT_SetPositionsRow(HWND window, const std::string& text);  // the one row, or an empty list for ""
void INT_KT_SetBalanceLabel(HWND window, const std::string& text);
std::string INT_KT_ListBoxItemText(HWND listBox, int32_t row);  // "" for a missing handle or row
// Appends the trimmed item, after the record separator (code 30) when the list is not empty; a blank item is skipped.
void INT_KT_AppendListItem(std::string& list, const std::string& item);

// The manual trading platform's market snapshot: its pair list and pair, the available balance, the open position
// and the price of the pair on the trade console's venue; and the platform's control texts and the numbers behind
// them. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// --- control texts (UTF-8; a missing control reads as "" and is not written)
std::string KT_Manual_Text(HWND window, int32_t id);  // trimmed of blanks
void KT_Manual_SetText(HWND window, int32_t id, const std::string& text);

// --- numbers shown in the platform's controls, kept at full precision
// Writes the text and remembers the number it stands for, so that later computations use the number, not the
// rounded text read back.
void KT_Manual_ShowNumber(HWND window, int32_t id, double value, const std::string& text);
// The remembered number while the control still shows the text written with it; otherwise (typed by the user) the
// control's leading number with thousands separators skipped.
double KT_Manual_ReadNumber(HWND window, int32_t id);
void KT_Manual_ForgetNumbers();                 // the platform window is gone
std::string KT_Manual_MoneyText(double value);  // "#,##0.00": 12345.678 -> "12,345.68"
std::string KT_Manual_QtyText(double value);    // "0.00000000"
std::string KT_Manual_PriceText(double value);  // two to eight decimals: "98.50", "0.0823", "0.448875"

// --- the snapshot
void KT_Manual_LoadSnapshot(HWND window);
void KT_Manual_LoadPairs(HWND window, const std::string& pair);
std::string KT_Manual_ComboItemText(HWND combo, int32_t index);  // "" for a null combo or a missing item
void KT_Manual_FetchPrice(HWND window);
double KT_Manual_OrderPrice(HWND window);  // the limit price when Limit is chosen and it is above 0, else the price

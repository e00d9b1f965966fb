// The trading windows' choice lists: the AI providers that can be used now, the current venue's tradable pairs
// (from the exchange's public interface, else a fixed list), the timeframes and the multi-persona vote settings,
// and the current price of one pair. Window routines run on the thread that owns the window; the list and price
// requests run on the calling thread under its own quick HTTP time-outs and touch no window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kKtPairComboId = 5205;
constexpr int32_t kKtTimeframeComboId = 5206;
constexpr int32_t kKtStrategyPresetComboId = 5208;
constexpr int32_t kKtMoneyMgmtComboId = 5209;
constexpr int32_t kKtPersonasComboId = 5713;
constexpr int32_t kKtMinAgreementComboId = 5715;
constexpr int32_t kKtMaxBinancePairs = 300;

void KT_FillProviderCombo(HWND dialog);
// Appends the item trimmed and upper-cased, after a comma, unless it is blank or already in the list.
void INT_KT_CsvAddUnique(std::string& list, const std::string& item);
std::string KT_DefaultPairList();  // of the current venue
std::string KT_KrakenPairList();   // "" when the exchange gives no usable answer
std::string KT_BinancePairList();  // "" when the exchange gives no usable answer; at most 300 pairs counted
std::string KT_VenuePairList();
double KT_GetLivePrice(const std::string& pair);  // full precision; 0 when there is none
void KT_LoadPairCombo(HWND dialog);
void KT_FillTimeframeCombo(HWND dialog);
void KT_FillVoteCombos(HWND dialog);

// The live side's small shared services: exchange credentials from the key store, the exchanges' pair, symbol and
// asset codes for a console pair, one asset's amount in a Kraken balance document, and the quote-currency cash of
// a venue. Requests carry the loaded credentials as the calling thread's own, so the exchange clients' stored key
// and secret never change and requests of other threads are not disturbed. Any thread.
#pragma once

#include <cstdint>
#include <string>

// 1 when both the key and the secret are present and usable, else 0 with both outputs empty. A value still in its
// enciphered form ("crypted-...") counts as missing; a Kraken key must be printable ASCII and its secret Base64.
int32_t INT_KT_LoadKrakenKeys(std::string& key, std::string& secret);
int32_t INT_KT_LoadBinanceKeys(std::string& key, std::string& secret);

std::string INT_KT_KrakenPairCode(const std::string& pair);    // "ETH/XBT" -> "XETHXXBT", "DOT/USDT" -> "DOTUSD"
std::string INT_KT_BinanceSymbol(const std::string& pair);     // "BTC/USD" -> "BTCUSDT"; "" -> "BTCUSDT"
std::string INT_KT_KrakenAssetCode(const std::string& asset);  // "BTC" -> "XXBT", "USD" -> "ZUSD"
// The amount under "result.<code>" (then without its "X"s, then without its "Z"s); 0 when absent or unreadable.
double INT_KT_KrakenBalanceOf(const std::string& balanceJson, const std::string& assetCode);

// Quote-currency cash of the console's current venue; a positive result is remembered, and a venue without a
// balance request answers the last positive cash seen (0 when none).
double INT_KT_BrokerCashBalance();
// The same for a venue key the caller already holds.
double INT_KT_VenueCashBalance(const std::string& venue);
// Stable coins and fiat added at face value, without conversion; 0 without credentials or when the request fails.
double INT_KT_KrakenCashBalance();
double INT_KT_BinanceCashBalance();
double INT_KT_CoinbaseCashBalance();  // always 0: there is no Coinbase client

// Exchange codes of a "BASE/QUOTE" pair text, the last trade price in a Kraken ticker answer, the rule by which the
// trading windows read a number out of a text, and the text a price is shown with. Pure functions; any thread.
#pragma once

#include <string>

std::string KT_KrakenPairCode(const std::string& pair);    // "btc/usdt" -> "XXBTZUSD", "DOGE/USD" -> "DOGEZUSD"
std::string KT_BinanceSymbol(const std::string& pair);     // "BTC/USD" -> "BTCUSDT"; "" -> "BTCUSDT"
double KT_KrakenTickerPrice(const std::wstring& answer);   // 0 when the answer holds no price or an error
double KT_ScanTickerPrice(const std::string& utf8Answer);  // first "c" array's first text, else "a"'s; else 0

// The number at the start of a text: blanks, tabs, CR and LF skipped, then a sign, digits with at most one point
// and an exponent ("E", "e", "D" or "d"); 0 when the text does not start with one. Never infinite or NaN.
double KT_LeadingNumber(const std::string& text);
// A price as shown in the windows: up to eight decimals, trailing zeros dropped, so that KT_LeadingNumber of the
// text gives back the price (a "0.00" mask would turn 0.0823 into 0.08).
std::string KT_PriceText(double price);

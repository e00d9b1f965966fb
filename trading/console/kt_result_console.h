// The trade console's result console (edit control 5224) and the search for a trading decision inside an answer.
// Console operations run on the window thread and do nothing for a window without the control; the search and
// the small text helpers are pure and run on any thread. Texts are UTF-8.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kKtResultConsoleId = 5224;
constexpr int32_t kKtPairBoxId = 5205;

std::string INT_KT_CleanConsoleText(const std::string& text);
void INT_KT_AppendResult(HWND window, const std::string& text);  // one cleaned line; nothing for a blank text
void INT_KT_SetResultText(HWND window, const std::string& text);
// Keeps the last 120000 characters from a line start, behind a note line, once the text passes 200000.
void INT_KT_TrimConsoleEdit(HWND edit);
void INT_KT_CopyResultToClipboard(HWND window);  // as Unicode text; nothing for an empty console

// The trade result document ({"trade_result":{...}}) found in an answer, else "".
std::string INT_KT_ExtractTradeResult(const std::string& text);
std::string INT_KT_ExtractTradeResultAt(const std::string& text, int32_t depth);  // "" from depth 7 on

std::string INT_KT_JsonTextAt(int32_t doc, const std::string& path);  // trimmed string, "" for other types
// The number at the path, else a string there read as a number, else `fallback`.
double INT_KT_JsonNumberAt(int32_t doc, const std::string& path, double fallback);

// The pair the trade result names (result text first, then the answer), pair-normalised; "" when none.
std::string INT_KT_TradeResultPair(const std::string& answer, const std::string& result);
// Puts the override pair or the AI-selected pair into the pair box when the whitelist allows it, else says why.
void INT_KT_ApplyPairSelection(HWND window, const std::string& answer, const std::string& result);

int32_t INT_KT_LastCharPos(const std::string& text, const std::string& character);  // 1-based; 0 when absent
std::string INT_KT_Ellipsize(const std::string& text, int32_t maxLength);
std::string INT_KT_NowText();  // local "mm-dd-yyyy hh:mm:ss"

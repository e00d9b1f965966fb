// The categorised trade log: progress lines of the trading code with a severity level and a category, written to
// an open text file and echoed into the trade console's result view. Off until a caller configures it. Any thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kKtLogError = 1;
constexpr int32_t kKtLogWarn = 2;
constexpr int32_t kKtLogInfo = 3;
constexpr int32_t kKtLogDebug = 4;
constexpr int32_t kKtLogVerbose = 5;

constexpr int32_t kKtLogGeneral = 1;
constexpr int32_t kKtLogAiComm = 2;
constexpr int32_t kKtLogTrade = 3;
constexpr int32_t kKtLogLearn = 4;
constexpr int32_t kKtLogRisk = 5;
constexpr int32_t kKtLogSystem = 6;
constexpr int32_t kKtLogPerf = 7;

// All zero at start: disabled, nothing written. The caller owns the file handle and the window and keeps them
// valid until it configures the log again.
struct KT_TradeLogSettings {
    int32_t enabled = 0;
    int32_t maxLevel = 0;         // a line is written only when its level is not above this
    HANDLE outputFile = nullptr;  // an open text file the lines are appended to (UTF-8, CR LF); null for none
    HWND echoWindow = nullptr;    // the trade console that receives a copy of each line; null for none
};

void KT_TradeLog(int32_t level, int32_t category, const std::string& text);
void KT_TradeLogConfigure(const KT_TradeLogSettings& settings);
KT_TradeLogSettings KT_TradeLogGetSettings();
std::string KT_TradeLogLevelLabel(int32_t level);        // fixed width 5; "" for an unknown level
std::string KT_TradeLogCategoryLabel(int32_t category);  // fixed width 7; "" for an unknown category
// Appends the echo lines that other threads logged to the echo window; call on that window's thread.
void KT_TradeLogFlushEcho();

// --- seam: the local clock of the line's time stamp; nullptr restores GetLocalTime
using KT_TradeLogClockFn = void (*)(SYSTEMTIME* now);
void KT_TradeLogSetClock(KT_TradeLogClockFn fn);

// Applying one trading decision to the paper wallet: the trade_result of the answer at hand is read, bought, sold
// or held on the venue's paper wallet, written to the ledger, counted by the daily guardrails and reported in the
// result console. Window thread only (run once, the start-auto completion and the timer result poll call it).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "trading/console/kt_paper_buy.h"
#include "trading/console/kt_trade_record.h"

// Routines of other parts of the console that the application calls. Each left null is skipped, with a log line:
// no refresh of the positions view.
struct KT_PaperApplyHooks {
    void (*refreshPositions)(HWND window) = nullptr;
};
void INT_KT_SetPaperApplyHooks(const KT_PaperApplyHooks& hooks);

// Nothing happens in live execution. The trade_result is looked for in the final text, then in the result text,
// never in an earlier answer; a trade_result whose ids differ from the run's is refused.
void INT_KT_PaperApplyTradeFromResult(HWND window,
                                      const std::string& result,
                                      const std::string& finalText,
                                      const KT_RunIds& run);
// The run's ids are the console's session id and active timer id as they stand when the call begins.
void INT_KT_PaperApplyTradeFromResult(HWND window, const std::string& result, const std::string& finalText);

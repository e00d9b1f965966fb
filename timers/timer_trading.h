// Structured trading timers: a timer whose record describes a trading job runs one trading cycle of the trading
// intelligence instead of the prompt executors, and answers in the executors' three outputs. Any thread.
#pragma once

#include <cstdint>
#include <string>

// Runs the record's trading cycle; 1 with the wrapped result and the record's model, 0 with an error text (empty
// when the cycle answered with nothing). Orders go only where the cycle's execution routing and the live-order
// gate let them: without an explicit "execute" the cycle only advises.
int32_t TT_RunStructuredTradingTimer(int32_t record, std::string& result, std::string& modelUsed, std::string& error);
// A ClientResponse {"status":"completed","content":[{"type":"text","text":<text>}]}; "" when it cannot be made.
std::string TT_WrapTradingResult(const std::string& text);

// Seam: the trading cycle (TIQC_RunTradingCycle's arguments). nullptr restores the real cycle.
using TimerTradingCycleFn = int32_t (*)(const std::string& source,
                                        const std::string& query,
                                        const std::string& pair,
                                        const std::string& mode,
                                        const std::string& model,
                                        int32_t execute,
                                        int32_t minConfidence,
                                        const std::string& exchange,
                                        std::string& resultJson,
                                        std::string& errorText);
void TT_SetTradingCycle(TimerTradingCycleFn fn);

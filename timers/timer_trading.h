// Structured trading timers and the trading services a timer run uses. A timer whose record describes a trading job
// runs one trading cycle of the trading intelligence instead of the prompt executors and answers in the executors'
// three outputs; a prompt timer whose answer holds a trade decision hands it to the same execution routing.
//
// The trading intelligence sits above the timer store, so its services reach the timers as hooks that the server's
// start-up installs (TT_SetTradingHooks). Until then a trading timer fails with "Trading services are not
// available." and an answer's trade decision is not looked for. Any thread.
#pragma once

#include <cstdint>
#include <string>

struct TimerTradingHooks {
    // TIQC_RunTradingCycle: source, question, pair, mode, model route, execute flag, minimum confidence, exchange;
    // result JSON and error text out.
    int32_t (*runCycle)(const std::string&,
                        const std::string&,
                        const std::string&,
                        const std::string&,
                        const std::string&,
                        int32_t,
                        int32_t,
                        const std::string&,
                        std::string&,
                        std::string&) = nullptr;
    // TIQC_ExecuteTradeResultJson: source, trade result JSON, mode, exchange, analysis, expected id; result JSON out.
    int32_t (*executeTradeResult)(const std::string&,
                                  const std::string&,
                                  const std::string&,
                                  const std::string&,
                                  const std::string&,
                                  const std::string&,
                                  std::string&) = nullptr;
    void (*mergeContractFields)(int32_t, const std::string&) = nullptr;  // TIQC_MergeTradeContractFields
    std::string (*extractTradeResult)(const std::string&) = nullptr;     // INT_KT_ExtractTradeResult
};
void TT_SetTradingHooks(const TimerTradingHooks& hooks);

// Runs the record's trading cycle; 1 with the wrapped result and the record's model, 0 with an error text (empty
// when the cycle answered with nothing). Orders go only where the cycle's execution routing and the live-order
// gate let them: without an explicit "execute" the cycle only advises.
int32_t TT_RunStructuredTradingTimer(int32_t record, std::string& result, std::string& modelUsed, std::string& error);
// A ClientResponse {"status":"completed","content":[{"type":"text","text":<text>}]}; "" when it cannot be made.
std::string TT_WrapTradingResult(const std::string& text);

// --- the other hooks as the runner uses them; each does nothing (or finds nothing) without its hook
std::string TT_ExtractTradeResult(const std::string& text);
void TT_MergeTradeContractFields(int32_t doc, const std::string& jsonText);
int32_t TT_ExecuteTradeResult(const std::string& source,
                              const std::string& tradeResultJson,
                              const std::string& mode,
                              const std::string& exchange,
                              const std::string& analysis,
                              const std::string& expectedId,
                              std::string& resultJson);

// Trade sizing gate: price, quantity and notional of one trade in small amounts of the pair's quote currency, and
// whether it may be placed at all (live pair eligibility, readable balances, no other live position). Any thread.
#pragma once

#include <cstdint>
#include <string>

struct TradeSizing {
    double price = 0;
    double qty = 0;
    double notional = 0;
    double freeCash = 0;
    double riskBudget = 0.5;
    double baseBalance = 0;
    int32_t eligible = 1;
    std::string status;  // "ready" or "blocked"
    std::string reason;  // empty, or the refusal word
};

double TIQC_MaxTradeNotional();
double TIQC_CashFraction();
double TIQC_RiskBudget();
double TIQC_MinNotionalDefault();
double TIQC_MinNotionalForQuote(const std::string& quote);

// 1 when the status is "ready", else 0 with one reason word; outputs set before a refusal keep their values.
int32_t TIQC_SizeTrade(const std::string& mode,
                       const std::string& pair,
                       const std::string& action,
                       double entryPrice,
                       double stopLoss,
                       TradeSizing& out);

// The Kraken paper experiment: a simulated EUR account for XBTEUR and ETHEUR kept in one state file
// ("paper_state.v1") with a ledger of applied orders ("paper_ledger.csv"), both in the paper-week folder beside
// the Kraken client's request budget. Nothing here contacts an exchange. Texts are byte strings (UTF-8 where a
// client supplied them); paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>

struct KrakenPaperState {
    double start_balance_eur = 0;
    double cash_eur = 0;
    double xbt_long_qty = 0;
    double xbt_long_avg = 0;
    double xbt_short_qty = 0;
    double xbt_short_avg = 0;
    double eth_long_qty = 0;
    double eth_long_avg = 0;
    double eth_short_qty = 0;
    double eth_short_avg = 0;
    double realized_pnl_eur = 0;
    double xbt_mark_eur = 0;
    double eth_mark_eur = 0;
    int32_t trade_count = 0;
    std::string last_decision_id;  // at most 96 bytes
};

constexpr double kKpeStartBalance = 10000.0;
constexpr double kKpeSlippage = 0.0005;
constexpr double kKpeFeeRate = 0.004;
constexpr double kKpeDust = 1e-10;
constexpr size_t kKpeDecisionIdKeep = 96;

// Results of the account operations when a file, not the order, is at fault (the order is not applied).
constexpr int32_t kKpeStateUnreadable = -1;        // the state file exists but cannot be read; left untouched
constexpr int32_t kKpeStateWriteFailed = -2;       // the state file could not be written
constexpr int32_t kKpeLedgerUnreadable = -3;       // the ledger exists but cannot be read for the duplicate check
constexpr int32_t kKpeLedgerWriteFailed = -4;      // the ledger line could not be written; the account was restored
constexpr int32_t kKpeLedgerWriteFailedKept = -5;  // as -4, but restoring the account failed too: it holds the order

// --- files
std::string KPE_StateFolder();  // the paper-week folder with a trailing "\", created when missing
std::string KPE_StatePath();
std::string KPE_LedgerPath();

// --- account
void KPE_ResetState(KrakenPaperState& state);  // everything 0 or empty, then start balance and cash 10000
// 1 with a valid account (a missing or empty state file first becomes a new account); 0 for a file of another
// version, a start balance of 0 or less or negative cash, which stays untouched; kKpeStateUnreadable, or
// kKpeStateWriteFailed when the new account could not be saved.
int32_t KPE_LoadState(KrakenPaperState& state);
int32_t KPE_SaveState(const KrakenPaperState& state);            // 1 when the atomic write succeeded, else 0
std::string KPE_StateField(const std::string& line, int32_t n);  // n-th "|" field from 1; empty past the end
double KPE_Equity(const KrakenPaperState& state);
std::string KPE_StateJson(const KrakenPaperState& state);

// --- ledger
// 1 when the id is the last decision or occurs in the third column of a ledger record (the header is none), 0 when
// it does not, kKpeLedgerUnreadable when the ledger exists but cannot be read.
int32_t KPE_LedgerHasDecision(const KrakenPaperState& state, const std::string& decisionId);
// Appends one CR LF line (creating the file with its header first); 1 when the whole line was written, else 0.
int32_t KPE_AppendLedger(const std::string& decisionId,
                         const std::string& pair,
                         const std::string& action,
                         double fillPrice,
                         double quantity,
                         double fee,
                         double cash,
                         double equity,
                         const std::string& note);

// --- orders
// 1 when applied (result: the executed object) or recognised as a duplicate (result: the duplicate object); 0 when
// the order was rejected (result: which check refused it: pair, action, size, price, decision id, account state,
// cash, position or short capacity), or one of the negative kKpe... results when a file failed (result empty).
// Only an applied order changes the account (kKpeLedgerWriteFailedKept excepted).
int32_t KPE_ApplyOrder(const std::string& pair,
                       const std::string& action,
                       double quantity,
                       double price,
                       const std::string& decisionId,
                       const std::string& note,
                       std::string& result);
// The same under the server's request lock, so that orders from other threads cannot interleave.
int32_t KPE_ApplyOrderLocked(const std::string& pair,
                             const std::string& action,
                             double quantity,
                             double price,
                             const std::string& decisionId,
                             const std::string& note,
                             std::string& result);

// --- vocabularies and JSON texts
std::string KPE_NormalizePair(const std::string& text);    // "XBTEUR", "ETHEUR" or empty
std::string KPE_NormalizeAction(const std::string& text);  // open_long, close_long, open_short, close_short or empty
std::string KPE_JsonEscape(const std::string& text);
std::string KPE_JsonNumber(double value);  // mask "0.########", a trailing point completed to ".0"
// The file form of a real: mask "0.########" (a whole number ends with the point).
std::string INT_KPE_NumberText(double value);

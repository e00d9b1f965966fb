// The trade console's paper wallet: one wallet per venue, kept in "paper_state.json" with its CSV ledger
// "ledger.csv" in "PaperTrading\<venue display name>\" beside the program. The files are the state: every
// operation loads the wallet, changes a copy and saves it whole. Other windows and the learning lab read and
// write the same files, so their formats are fixed. Runs on the trading windows' thread; there is no lock: the
// state file is replaced atomically, the ledger is opened, appended and closed per line.
#pragma once

#include <cstdint>
#include <string>

struct PaperWalletState {
    double start_balance = 0;
    double cash_balance = 0;
    double asset_qty = 0;      // the one long position; 0 when flat
    std::string asset_symbol;  // base asset of the position; empty when flat
    double avg_entry = 0;
    double last_price = 0;
    double realized_pnl = 0;
    double equity = 0;  // cash + position at the mark price
    int32_t trade_count = 0;
};

std::string INT_KT_PaperFolder();  // of the current venue; created with its parents
std::string INT_KT_PaperStatePath();
std::string INT_KT_PaperLedgerPath();

// Flat scanner of compact JSON: the value after "key": (a string up to the next quote, else up to "," or "}").
std::string INT_KT_JsonScanText(const std::string& text, const std::string& key);
double INT_KT_JsonScanNumber(const std::string& text, const std::string& key, double fallback);

bool INT_KT_PaperEnsureStateFile();
bool INT_KT_PaperLoadState(PaperWalletState& wallet);
bool INT_KT_PaperSaveState(const PaperWalletState& wallet);
// The largest quantity whose cost at the fill price plus the fee fits in the cash; 0 when nothing fits.
double INT_KT_PaperAffordableQty(double cash, double fillPrice, double feeBps);

struct KT_LedgerRow {
    std::string action, pair;
    double price = 0, qty = 0, notional = 0, fee = 0, slippage = 0, cash = 0, equity = 0;
    std::string session_id, active_timer_id, note;
};
bool INT_KT_PaperAppendLedger(const KT_LedgerRow& row);
std::string INT_KT_LedgerField(const std::string& text);  // one ledger column: no CR, LF or ","

// Sells the whole position at the last price (the average entry when there is none) and writes its ledger row
// ("sell", note "close_all") for the pair. 1 when closed, 0 when flat, -1 when the wallet could not be read or saved.
int32_t INT_KT_PaperCloseAll(const std::string& pair);
// Start values in the state file and an empty ledger (no header: the next row follows directly).
bool INT_KT_PaperResetWalletFiles();

std::string INT_KT_PairBase(const std::string& pair);  // "BTC/USD" -> "BTC"; a text without an inner "/" as is
std::string INT_KT_PaperWalletSummary(const std::string& pair);
std::string INT_KT_PaperFundingSummary();

// The paper wallet and its ledger (see kt_paper.h for who shares the files).
//
// Two rules keep the user's paper money safe: a state file that exists but cannot be read (locked, damaged,
// truncated) is reported and never replaced by the start values, and no wallet with negative cash is stored: a
// buy is sized to the cash it can pay, whatever the leverage setting.
#include "trading/console/kt_paper.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "config/atomic_file.h"
#include "config/config_file.h"
#include "config/file_utils.h"
#include "core/plain_text.h"
#include "json/json_doc.h"
#include "json/conveniences.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_vocab.h"
#include "trading/intelligence/tiq_common.h"

namespace {

constexpr char kLedgerHeader[] =
    "ts,action,pair,price,qty,notional,fee,slippage,cash,equity,session_id,active_timer_id,note";

bool PathIsMissing(const std::string& path) {
    if (GetFileAttributesW(plain::Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const DWORD err = GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
}

PaperWalletState StartValues() {
    PaperWalletState wallet;
    wallet.start_balance = wallet.cash_balance = wallet.equity = KT_Settings().paper_start_balance;
    return wallet;
}

// The compact state text; the three settings members record what the wallet was traded with.
std::string StateText(const PaperWalletState& w) {
    const KT_ConsoleSettings& s = KT_Settings();
    const JsonDoc doc(W_JSON_NewObjectDoc());
    if (!doc) {
        return std::string();
    }
    TIQ_SetNum(doc.get(), "start_balance", w.start_balance);
    TIQ_SetNum(doc.get(), "cash_balance", w.cash_balance);
    TIQ_SetNum(doc.get(), "asset_qty", w.asset_qty);
    TIQ_SetStr(doc.get(), "asset_symbol", w.asset_symbol);
    TIQ_SetNum(doc.get(), "avg_entry", w.avg_entry);
    TIQ_SetNum(doc.get(), "last_price", w.last_price);
    TIQ_SetNum(doc.get(), "realized_pnl", w.realized_pnl);
    TIQ_SetNum(doc.get(), "equity", w.equity);
    TIQ_SetNum(doc.get(), "trade_count", w.trade_count);
    TIQ_SetStr(doc.get(), "last_update", INT_KT_NowText());
    TIQ_SetNum(doc.get(), "fee_bps", s.paper_fee_bps);
    TIQ_SetNum(doc.get(), "slippage_bps", s.paper_slippage_bps);
    TIQ_SetNum(doc.get(), "min_notional", s.paper_min_notional);
    return TIQ_DocText(doc.get());
}

void ReadWallet(const std::string& text, PaperWalletState& w) {
    w.start_balance = INT_KT_JsonScanNumber(text, "start_balance", w.start_balance);
    w.cash_balance = INT_KT_JsonScanNumber(text, "cash_balance", w.cash_balance);
    w.asset_qty = INT_KT_JsonScanNumber(text, "asset_qty", w.asset_qty);
    w.asset_symbol = plain::Trim(INT_KT_JsonScanText(text, "asset_symbol"));
    w.avg_entry = INT_KT_JsonScanNumber(text, "avg_entry", w.avg_entry);
    w.last_price = INT_KT_JsonScanNumber(text, "last_price", w.last_price);
    w.realized_pnl = INT_KT_JsonScanNumber(text, "realized_pnl", w.realized_pnl);
    w.equity = INT_KT_JsonScanNumber(text, "equity", w.equity);
    w.trade_count = static_cast<int32_t>(std::lround(INT_KT_JsonScanNumber(text, "trade_count", 0)));
}

void RepairWallet(PaperWalletState& w) {
    if (w.start_balance <= 0) {
        w.start_balance = KT_Settings().paper_start_balance;
    }
    if (w.cash_balance < 0) {
        w.cash_balance = 0;
    }
    if (w.equity <= 0) {
        w.equity = w.last_price * w.asset_qty + w.cash_balance;
    }
}

bool WriteAll(HANDLE file, const std::string& data) {
    DWORD written = 0;
    return WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) != 0 &&
           written == data.size();
}

// Creates the ledger with its header line; an existing file, even an empty one after a reset, is left as it is.
bool EnsureLedgerHeader(const std::string& path) {
    HANDLE file =
        CreateFileW(plain::Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        return err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS;
    }
    const bool ok = WriteAll(file, std::string(kLedgerHeader) + "\r\n");
    CloseHandle(file);
    return ok;
}

std::string LedgerLine(const KT_LedgerRow& r) {
    const std::string fields[] = {
        INT_KT_NowText(),
        INT_KT_LedgerField(plain::Lower(plain::Trim(r.action))),
        INT_KT_LedgerField(r.pair),
        TIQ_Fixed(r.price, 8),
        TIQ_Fixed(r.qty, 8),
        TIQ_Fixed(r.notional, 2),
        TIQ_Fixed(r.fee, 2),
        TIQ_Fixed(r.slippage, 2),
        TIQ_Fixed(r.cash, 2),
        TIQ_Fixed(r.equity, 2),
        INT_KT_LedgerField(plain::Trim(r.session_id)),
        INT_KT_LedgerField(plain::Trim(r.active_timer_id)),
        INT_KT_LedgerField(r.note),
    };
    std::string line;
    for (const std::string& field : fields) {
        line += (line.empty() ? "" : ",") + field;
    }
    return line + "\r\n";
}

}  // namespace

std::string INT_KT_PaperFolder() {
    const std::string folder =
        plain::Utf8(UTL_GetProgramFolder()) + "PaperTrading\\" + INT_KT_VenueDisplayName() + "\\";
    UTL_MakeAllDirs(folder);
    return folder;
}

std::string INT_KT_PaperStatePath() {
    return INT_KT_PaperFolder() + "paper_state.json";
}

std::string INT_KT_PaperLedgerPath() {
    return INT_KT_PaperFolder() + "ledger.csv";
}

// Only compact text is understood: the needle is "key": with no blank before the colon. Escapes in strings are
// not interpreted.
std::string INT_KT_JsonScanText(const std::string& text, const std::string& key) {
    const std::string body = plain::Trim(text);
    const std::string name = plain::Trim(key);
    if (body.empty() || name.empty()) {
        return std::string();
    }
    const size_t at = body.find("\"" + name + "\":");
    if (at == std::string::npos) {
        return std::string();
    }
    const size_t start = body.find_first_not_of(" \t\r\n", at + name.size() + 3);
    if (start == std::string::npos) {
        return std::string();
    }
    if (body[start] == '"') {
        const size_t end = body.find('"', start + 1);
        return body.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }
    const size_t end = body.find_first_of(",}", start);
    return plain::Trim(body.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

double INT_KT_JsonScanNumber(const std::string& text, const std::string& key, double fallback) {
    const std::string value = INT_KT_JsonScanText(text, key);
    return value.empty() ? fallback : TIQ_LeadingNumber(value);
}

// True when the state file exists afterwards. An existing file is never overwritten, whatever it holds.
bool INT_KT_PaperEnsureStateFile() {
    INT_KT_EnsureStateDefaults();
    const std::string path = INT_KT_PaperStatePath();
    if (!PathIsMissing(path)) {
        return true;
    }
    const std::string text = StateText(StartValues());
    if (text.empty()) {
        return false;
    }
    // overwrite 0: a file another window created meanwhile stays.
    return UTL_AtomicReplaceFile(plain::Wide(path), text, 0) != 0 || !PathIsMissing(path);
}

// Fills the wallet from the state file of the current venue: the start values when the file is new or empty,
// missing keys keep their start value. False when the file exists but cannot be read or is not a JSON object:
// the wallet then holds the start values only for display, and the caller must not save it over the file.
bool INT_KT_PaperLoadState(PaperWalletState& wallet) {
    INT_KT_PaperEnsureStateFile();
    wallet = StartValues();
    const std::string path = INT_KT_PaperStatePath();
    std::string bytes;
    if (UTL_ReadFileBytesW(plain::Wide(path), bytes) == 0) {
        plain::Log(1, "INT_KT_PaperLoadState: cannot read " + path);
        return false;
    }
    const std::string text = plain::TrimWhite(bytes);
    if (text.empty()) {
        return true;
    }
    if (text.front() != '{' || text.back() != '}') {
        plain::Log(1, "INT_KT_PaperLoadState: not a wallet: " + path);
        return false;
    }
    ReadWallet(text, wallet);
    RepairWallet(wallet);
    return true;
}

// Replaces the state file atomically. Refuses (false, file untouched) a wallet with negative cash: the paper
// wallet never lends, so such a state is a sizing error upstream, not a balance to keep.
bool INT_KT_PaperSaveState(const PaperWalletState& wallet) {
    if (wallet.cash_balance < 0 || !std::isfinite(wallet.cash_balance)) {
        plain::Log(1, "INT_KT_PaperSaveState: refused negative cash " + TIQ_Fixed(wallet.cash_balance, 2));
        return false;
    }
    const std::string text = StateText(wallet);
    if (text.empty()) {
        return false;
    }
    if (UTL_AtomicWriteFileW(plain::Wide(INT_KT_PaperStatePath()), text) == 0) {
        plain::Log(1, "INT_KT_PaperSaveState: cannot write " + INT_KT_PaperStatePath());
        return false;
    }
    return true;
}

double INT_KT_PaperAffordableQty(double cash, double fillPrice, double feeBps) {
    if (cash <= 0 || fillPrice <= 0) {
        return 0;
    }
    const double costPerUnit = fillPrice * (1.0 + std::max(feeBps, 0.0) / 10000.0);
    // Cut below the exact ratio so that rounding cannot leave the cash a fraction of a cent negative.
    return std::floor(cash / costPerUnit * 1e8) / 1e8;
}

// Commas would split columns and line breaks rows; a comma becomes ";", as the ledger's readers expect.
std::string INT_KT_LedgerField(const std::string& text) {
    std::string field = plain::ReplaceAll(text, ",", ";");
    field = plain::ReplaceAll(field, "\r\n", " ");
    field = plain::ReplaceAll(field, "\r", " ");
    return plain::ReplaceAll(field, "\n", " ");
}

// Appends one row (the header first when the file is new). False, with the row lost, when the file cannot be
// opened or written.
bool INT_KT_PaperAppendLedger(const KT_LedgerRow& row) {
    const std::string path = INT_KT_PaperLedgerPath();
    if (!EnsureLedgerHeader(path)) {
        plain::Log(1, "INT_KT_PaperAppendLedger: cannot create " + path);
        return false;
    }
    HANDLE file = CreateFileW(plain::Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        plain::Log(1, "INT_KT_PaperAppendLedger: CreateFileW failed, code " + std::to_string(err));
        return false;
    }
    const bool ok = WriteAll(file, LedgerLine(row));
    CloseHandle(file);
    return ok;
}

int32_t INT_KT_PaperCloseAll(const std::string& pair) {
    PaperWalletState w;
    if (!INT_KT_PaperLoadState(w)) {
        return -1;
    }
    if (w.asset_qty <= 0) {
        return 0;
    }
    const double price = w.last_price > 0 ? w.last_price : w.avg_entry;
    const double qty = w.asset_qty;
    const double pnl = w.avg_entry > 0 ? qty * (price - w.avg_entry) : 0;
    w.realized_pnl += pnl;
    w.cash_balance += price * qty;
    w.asset_qty = w.avg_entry = w.last_price = 0;
    w.asset_symbol.clear();
    w.equity = w.cash_balance;
    if (!INT_KT_PaperSaveState(w)) {
        return -1;
    }
    KT_LedgerRow row;
    row.action = "sell";
    row.pair = pair;
    row.price = price;
    row.qty = qty;
    row.notional = price * qty;
    row.cash = w.cash_balance;
    row.equity = w.equity;
    row.session_id = KT_Settings().session_id;
    row.active_timer_id = KT_Settings().active_timer_id;
    row.note = "close_all";
    INT_KT_PaperAppendLedger(row);  // the wallet is already closed; a lost row is logged by the append
    return 1;
}

// A ledger that exists is emptied atomically; a missing one stays missing, to get its header on the next row.
bool INT_KT_PaperResetWalletFiles() {
    INT_KT_EnsureStateDefaults();
    if (!INT_KT_PaperSaveState(StartValues())) {
        return false;
    }
    const std::string ledger = INT_KT_PaperLedgerPath();
    return PathIsMissing(ledger) || UTL_AtomicWriteFileW(plain::Wide(ledger), std::string()) != 0;
}

std::string INT_KT_PairBase(const std::string& pair) {
    const std::string text = plain::Trim(pair);
    const size_t slash = text.find('/');
    return slash != std::string::npos && slash > 0 ? text.substr(0, slash) : text;
}

std::string INT_KT_PaperWalletSummary(const std::string& pair) {
    PaperWalletState w;
    INT_KT_PaperLoadState(w);
    const std::string symbol = w.asset_symbol.empty() ? INT_KT_PairBase(pair) : w.asset_symbol;
    return "Paper wallet: start=$" + TIQ_Fixed(w.start_balance, 2) + ", cash=$" + TIQ_Fixed(w.cash_balance, 2) +
           ", pos=" + TIQ_Fixed(w.asset_qty, 8) + " " + symbol + ", equity=$" + TIQ_Fixed(w.equity, 2) +
           ", realized=$" + TIQ_Fixed(w.realized_pnl, 2) + ", trades=" + std::to_string(w.trade_count);
}

std::string INT_KT_PaperFundingSummary() {
    const KT_ConsoleSettings& s = KT_Settings();
    std::string line = plain::Lower(plain::Trim(s.paper_funding_source)) == "broker_balance"
                           ? "Paper funding: broker balance"
                           : "Paper funding: manual amount";
    const std::string snapshot = plain::Trim(s.paper_funding_snapshot);
    if (!snapshot.empty()) {
        line += " | snapshot=$" + snapshot;
    }
    return line;
}

// The paper wallet file, its ledger and the wallet texts, in a scratch program folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/atomic_file.h"
#include "core/plain_text.h"
#include "trading/console/kt_fixture.h"
#include "trading/console/kt_paper.h"

namespace {

// Drives the paper wallet, ledger and text routines against real files in a scratch program
// folder. A test changes the wallet or the shared settings, calls a routine, and then loads the
// wallet back or reads the raw bytes, so both the values and the exact file form are checked. The
// first load creates the wallet file from the settings in force, so a start balance has to be set
// before it. The ledger checks split the file with Lines and then Columns. Failure tests keep the
// earlier bytes and compare them after the failed call.
std::string ReadAll(const std::string& path) {
    std::string bytes;
    // Binary mode keeps CR LF as two bytes; text mode would turn it into LF and Lines would find
    // no line ends. A file that cannot be opened gives an empty string, the same as an empty file.
    FILE* file = _wfopen(plain::Wide(path).c_str(), L"rb");
    if (file != nullptr) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) {
            bytes.append(buffer, n);
        }
        fclose(file);
    }
    return bytes;
}

// Replaces the whole file, as "wb" truncates it. _wfopen creates no folders, so the target's
// folder must exist by then. ASSERT_NE needs a void function and leaves only this helper, so the
// calling test runs on after a failure.
void WriteAll(const std::string& path, const std::string& body) {
    FILE* file = _wfopen(plain::Wide(path).c_str(), L"wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(body.data(), 1, body.size(), file);
    fclose(file);
}

// Splits on CR LF and expects the text to end with one: "a\r\nb\r\n" gives a and b, with start
// ending at 6, the text's size. A tail without CR LF fails the test and is not returned. A lone LF
// stays inside its line, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

// Splits on each comma without regard to quotes, so 12 commas give 13 columns. The piece after the
// last comma is added even when empty, which keeps a row with an empty note at 13.
std::vector<std::string> Columns(const std::string& line) {
    std::vector<std::string> columns;
    size_t start = 0;
    for (size_t end; (end = line.find(',', start)) != std::string::npos; start = end + 1) {
        columns.push_back(line.substr(start, end - start));
    }
    columns.push_back(line.substr(start));
    return columns;
}

class KtPaper : public ktfix::ConsoleTest {
  protected:
    ktfix::ScratchProgramFolder folder_{L"ktpaper"};
    void SetUp() override { ConsoleTest::SetUp(); }
    // Returns by value, so it can only use EXPECT_TRUE; the ASSERT macros need a void function.
    // After a failed load the test goes on with whatever the wallet holds.
    PaperWalletState Load() {
        PaperWalletState wallet;
        EXPECT_TRUE(INT_KT_PaperLoadState(wallet));
        return wallet;
    }
};

TEST_F(KtPaper, NewWalletIsCreatedCompactWithStartValuesPerVenue) {
    // Set before the first Load, because that call creates the file and takes the start balance
    // from here.
    KT_Settings().paper_start_balance = 2500;
    const PaperWalletState wallet = Load();
    EXPECT_EQ(wallet.start_balance, 2500);
    EXPECT_EQ(wallet.cash_balance, 2500);
    EXPECT_EQ(wallet.equity, 2500);
    EXPECT_EQ(wallet.trade_count, 0);
    const std::string krakenPath = INT_KT_PaperStatePath();
    EXPECT_EQ(krakenPath, plain::Utf8(folder_.path()) + "PaperTrading\\Kraken\\paper_state.json");
    const std::string text = ReadAll(krakenPath);
    // The search text has no blank after the colon, which checks the compact form, and its closing
    // comma makes sure the number is exactly 2500 and not the start of 25000.
    EXPECT_NE(text.find("\"cash_balance\":2500,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"asset_symbol\":\"\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"fee_bps\":10,"), std::string::npos) << text;  // the settings' default

    INT_KT_SetCurrentVenue("binance");
    PaperWalletState binance = Load();
    // An amount unlike 2500: if both venues shared one file, the last load of this test would
    // return 1.
    binance.cash_balance = 1;
    ASSERT_TRUE(INT_KT_PaperSaveState(binance));
    EXPECT_EQ(INT_KT_PaperStatePath(), plain::Utf8(folder_.path()) + "PaperTrading\\Binance\\paper_state.json");
    INT_KT_SetCurrentVenue("kraken");
    EXPECT_EQ(Load().cash_balance, 2500);  // each venue keeps its own wallet
}

TEST_F(KtPaper, SavedWalletLoadsBack) {
    PaperWalletState wallet = Load();
    // These amounts are sums of powers of two (0.5625 is 9/16), so a double holds them exactly and
    // the loaded values can be compared with plain equality.
    wallet.cash_balance = 1234.5625;
    wallet.asset_qty = 0.125;
    wallet.asset_symbol = "ETH";
    wallet.avg_entry = 3000.25;
    wallet.last_price = 3100;
    wallet.realized_pnl = -12.75;
    // Equity is cash plus the position at the last price: 0.125 * 3100 = 387.5.
    wallet.equity = 1234.5625 + 387.5;
    wallet.trade_count = 7;
    ASSERT_TRUE(INT_KT_PaperSaveState(wallet));
    const PaperWalletState back = Load();
    EXPECT_EQ(back.cash_balance, wallet.cash_balance);
    EXPECT_EQ(back.asset_qty, wallet.asset_qty);
    EXPECT_EQ(back.asset_symbol, "ETH");
    EXPECT_EQ(back.avg_entry, wallet.avg_entry);
    EXPECT_EQ(back.realized_pnl, wallet.realized_pnl);
    EXPECT_EQ(back.equity, wallet.equity);
    EXPECT_EQ(back.trade_count, 7);
}

TEST_F(KtPaper, LoaderPresetsAndRepairs) {
    struct Case {
        const char* file;
        double cash, equity;
        int32_t trades;
    };
    // Missing keys keep the start values, so cash 40 without an equity key still gives equity
    // 10000. A stored equity of 0 is worked out again from the repaired cash: -3 becomes 0, and 0
    // + 2 * 100 = 200; with cash 40 it is 240. A trade count of 2.6 rounds to 3. The start balance
    // is 10000 in each row, also where the file stores 0.
    const Case cases[] = {
        {"{\"cash_balance\" :50,\"trade_count\" :4}", 10000, 10000, 0},  // a blank before the colon is not read
        {"{\"cash_balance\":-3,\"equity\":0,\"asset_qty\":2,\"last_price\":100}", 0, 200, 0},
        {"{\"cash_balance\":40,\"equity\":0,\"asset_qty\":2,\"last_price\":100}", 40, 240, 0},
        {"{\"cash_balance\":40,\"trade_count\":2.6}", 40, 10000, 3},
        {"{\"cash_balance\":\"x\",\"start_balance\":0}", 0, 10000, 0},  // non-numeric reads as 0
        {"", 10000, 10000, 0},                                          // empty file: start values
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteAll(INT_KT_PaperStatePath(), c.file);
        const PaperWalletState wallet = Load();
        EXPECT_EQ(wallet.cash_balance, c.cash);
        EXPECT_EQ(wallet.equity, c.equity);
        EXPECT_EQ(wallet.trade_count, c.trades);
        EXPECT_EQ(wallet.start_balance, 10000);
    }
}

TEST_F(KtPaper, UnreadableWalletIsReportedAndNeverReplaced) {
    const std::string path = INT_KT_PaperStatePath();
    // The first body has a readable cash value but no closing brace, and that alone makes the load
    // fail. An empty file is different: it loads as start values.
    for (const char* body : {"{\"cash_balance\":77", "garbage"}) {  // truncated, not a wallet
        SCOPED_TRACE(body);
        WriteAll(path, body);
        PaperWalletState wallet;
        EXPECT_FALSE(INT_KT_PaperLoadState(wallet));
        EXPECT_EQ(ReadAll(path), body);
    }
    WriteAll(path, "{\"cash_balance\":77}");
    // Share mode 0 makes other attempts to open the file fail while this handle is open. The
    // content is a valid wallet, so the failed load below comes from the lock alone.
    HANDLE lock = CreateFileW(plain::Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    PaperWalletState wallet;
    EXPECT_FALSE(INT_KT_PaperLoadState(wallet));
    EXPECT_TRUE(INT_KT_PaperEnsureStateFile());  // it exists: nothing is created over it
    // Must come before ReadAll, which could not open the locked file and would return an empty
    // string.
    CloseHandle(lock);
    EXPECT_EQ(ReadAll(path), "{\"cash_balance\":77}");
    EXPECT_EQ(Load().cash_balance, 77);
}

// Reports failure and touches no file, so the new content never reaches the wallet's path.
int32_t FailSwap(const wchar_t*, const wchar_t*) {
    return 0;
}
// Really writes the first half of the data before it reports failure, as a write that breaks off
// midway would.
int32_t WriteHalfAndFail(void* file, const void* data, uint32_t size) {
    DWORD written = 0;
    WriteFile(file, data, size / 2, &written, nullptr);
    return 0;
}

TEST_F(KtPaper, InterruptedSaveLeavesTheWalletWhole) {
    PaperWalletState wallet = Load();
    const std::string before = ReadAll(INT_KT_PaperStatePath());
    wallet.cash_balance = 5;
    // The first set fails at the swap, the second during the write. Null entries leave the
    // ordinary call in place, as the empty set below does.
    for (const AtomicFileCalls& calls :
         {AtomicFileCalls{nullptr, &FailSwap, &FailSwap}, AtomicFileCalls{&WriteHalfAndFail, nullptr, nullptr}}) {
        UTL_SetAtomicFileCalls(calls);
        EXPECT_FALSE(INT_KT_PaperSaveState(wallet));
        // The replacement calls stay in force until they are set again, so they are taken out
        // before the checks; otherwise later saves would fail too.
        UTL_SetAtomicFileCalls({});
        EXPECT_EQ(ReadAll(INT_KT_PaperStatePath()), before);
    }
    // The same wallet now saves, so nothing left behind by the two failed attempts blocks a later
    // save.
    ASSERT_TRUE(INT_KT_PaperSaveState(wallet));
    EXPECT_EQ(Load().cash_balance, 5);
}

TEST_F(KtPaper, NegativeCashIsNeverStoredAndBuysFitTheCash) {
    PaperWalletState wallet = Load();
    const std::string before = ReadAll(INT_KT_PaperStatePath());
    // A 3x leveraged buy of 30000 on 10000 cash would leave the cash at -20000.
    wallet.cash_balance = -20000;
    EXPECT_FALSE(INT_KT_PaperSaveState(wallet));
    EXPECT_EQ(ReadAll(INT_KT_PaperStatePath()), before);

    struct Case {
        double cash, price, feeBps;
    };
    // Quantities include the fee: at price 100 and 10 basis points a unit costs 100.1, so 10000
    // buys about 99.9001 units.
    for (const Case& c : {Case{10000, 100, 10}, Case{10000, 33.33, 10}, Case{0.01, 60000, 0}, Case{500, 7, 25}}) {
        SCOPED_TRACE(testing::Message() << c.cash << " @ " << c.price);
        const double qty = INT_KT_PaperAffordableQty(c.cash, c.price, c.feeBps);
        const double cost = qty * c.price * (1 + c.feeBps / 10000);
        // No tolerance here: a quantity rounded up would push the cash below zero, and the save
        // refuses such a wallet.
        EXPECT_GE(c.cash - cost, 0);
        // The allowed rest grows with the price. At 60000 it is about 0.006, so a quantity of 0,
        // which would leave the full 0.01, fails.
        EXPECT_LT(c.cash - cost, c.price * 1e-7 + 1e-9);  // all but a rounding step is used
    }
    EXPECT_EQ(INT_KT_PaperAffordableQty(-5, 100, 10), 0);
}

TEST_F(KtPaper, LedgerHeaderOnceAndColumnsThatCannotSplit) {
    KT_LedgerRow row;
    row.action = " BUY ";
    row.pair = "BTC/USD";
    row.price = 65000.123456789;
    row.qty = 0.5;
    row.notional = 32500.06;
    row.fee = 32.5;
    row.cash = 100.256;
    row.equity = 9967.5;
    row.session_id = " s,1 ";
    row.active_timer_id = "t1";
    // A comma becomes a semicolon, and CR LF or a lone LF becomes one blank, so the note cannot
    // add a column or a line. The pair of the second row is treated the same way.
    row.note = "a|b, c\r\nsecond line\nthird";
    ASSERT_TRUE(INT_KT_PaperAppendLedger(row));
    row.action = "hold";
    row.pair = "ETH/USD\r\nx,y";
    row.note = "";
    ASSERT_TRUE(INT_KT_PaperAppendLedger(row));

    const std::vector<std::string> lines = Lines(ReadAll(INT_KT_PaperLedgerPath()));
    // One header and two rows: the second append finds the file there and writes no header.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ts,action,pair,price,qty,notional,fee,slippage,cash,equity,session_id,active_timer_id,note");
    const std::vector<std::string> first = Columns(lines[1]);
    ASSERT_EQ(first.size(), 13u) << lines[1];
    EXPECT_EQ(first[0].size(), 19u);  // mm-dd-yyyy hh:mm:ss
    // Action and session id are trimmed and the action is put in lower case. Price and quantity
    // get eight decimals, money two, so 100.256 becomes 100.26. Slippage was not set and shows as
    // 0.00.
    const std::vector<std::string> expected = {
        "buy",  "BTC/USD", "65000.12345679", "0.50000000", "32500.06", "32.50",
        "0.00", "100.26",  "9967.50",        "s;1",        "t1",       "a|b; c second line third"};
    for (size_t i = 0; i < expected.size(); ++i) {
        // Column 0 is the time, so expected[i] belongs to index i + 1; the message counts columns
        // from 1 and therefore says i + 2.
        EXPECT_EQ(first[i + 1], expected[i]) << "column " << i + 2;
    }
    const std::vector<std::string> second = Columns(lines[2]);
    ASSERT_EQ(second.size(), 13u) << lines[2];
    EXPECT_EQ(second[2], "ETH/USD x;y");
}

// The header depends on the file being absent, not on its being empty. A reset leaves an empty
// ledger, so the rows after it start at the first line.
TEST_F(KtPaper, LedgerEmptiedByResetGetsNoHeader) {
    WriteAll(INT_KT_PaperLedgerPath(), "");
    KT_LedgerRow row;
    row.action = "sell";
    ASSERT_TRUE(INT_KT_PaperAppendLedger(row));
    const std::vector<std::string> lines = Lines(ReadAll(INT_KT_PaperLedgerPath()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Columns(lines[0])[1], "sell");
}

TEST_F(KtPaper, CloseAllSellsThePositionWithItsLedgerRow) {
    EXPECT_EQ(INT_KT_PaperCloseAll("BTC/USD"), 0);  // flat: nothing to close, nothing written
    PaperWalletState wallet = Load();
    wallet.cash_balance = 9800;
    wallet.asset_qty = 2;
    wallet.asset_symbol = "BTC";
    wallet.avg_entry = 100;
    wallet.last_price = 110;
    wallet.trade_count = 1;
    ASSERT_TRUE(INT_KT_PaperSaveState(wallet));
    KT_Settings().session_id = "S1";
    ASSERT_EQ(INT_KT_PaperCloseAll("BTC/USD"), 1);

    const PaperWalletState closed = Load();
    // Selling 2 at the last price of 110 adds 220 to 9800, and the gain over the entry is 2 * (110
    // - 100) = 20. With no position left, equity equals cash. The trade count stays at 1.
    EXPECT_EQ(closed.cash_balance, 10020);
    EXPECT_EQ(closed.realized_pnl, 20);
    EXPECT_EQ(closed.asset_qty, 0);
    EXPECT_EQ(closed.asset_symbol, "");
    EXPECT_EQ(closed.equity, 10020);
    EXPECT_EQ(closed.trade_count, 1);
    const std::vector<std::string> lines = Lines(ReadAll(INT_KT_PaperLedgerPath()));
    // Header and one row, which also shows that the flat call at the start added no row.
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> row = Columns(lines[1]);
    ASSERT_EQ(row.size(), 13u);
    const std::vector<std::string> expected = {"sell", "BTC/USD",  "110.00000000", "2.00000000", "220.00", "0.00",
                                               "0.00", "10020.00", "10020.00",     "S1",         "",       "close_all"};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(row[i + 1], expected[i]) << "column " << i + 2;
    }

    WriteAll(INT_KT_PaperStatePath(), "{\"asset_qty\":3");  // unreadable: neither closed nor replaced
    // The result tells three outcomes apart: 1 for a closed position, 0 for nothing to close, -1
    // for a wallet that cannot be read.
    EXPECT_EQ(INT_KT_PaperCloseAll("BTC/USD"), -1);
    EXPECT_EQ(ReadAll(INT_KT_PaperStatePath()), "{\"asset_qty\":3");
}

TEST_F(KtPaper, ResetRestoresStartValuesAndEmptiesTheLedger) {
    KT_LedgerRow row;
    row.action = "buy";
    ASSERT_TRUE(INT_KT_PaperAppendLedger(row));
    PaperWalletState wallet = Load();
    wallet.cash_balance = 3;
    wallet.trade_count = 9;
    ASSERT_TRUE(INT_KT_PaperSaveState(wallet));
    // Changed after the wallet was created, so 750 below shows that a reset takes the present
    // setting and not the start balance stored in the file.
    KT_Settings().paper_start_balance = 750;
    ASSERT_TRUE(INT_KT_PaperResetWalletFiles());
    EXPECT_EQ(ReadAll(INT_KT_PaperLedgerPath()), "");
    const PaperWalletState reset = Load();
    EXPECT_EQ(reset.cash_balance, 750);
    EXPECT_EQ(reset.start_balance, 750);
    EXPECT_EQ(reset.trade_count, 0);
}

TEST_F(KtPaper, WalletAndFundingTexts) {
    // The wallet has no asset symbol while flat, so the unit of the position comes from the pair's
    // base.
    EXPECT_EQ(INT_KT_PaperWalletSummary("BTC/USD"),
              "Paper wallet: start=$10000.00, cash=$10000.00, pos=0.00000000 BTC, equity=$10000.00, realized=$0.00, "
              "trades=0");
    EXPECT_NE(INT_KT_PaperWalletSummary(" ETH/USD ").find("pos=0.00000000 ETH,"), std::string::npos);

    // The base is the text before the first slash. Without a slash, or with nothing before it, the
    // whole trimmed text comes back.
    const std::pair<const char*, const char*> bases[] = {
        {"BTC/USD", "BTC"}, {" XBTUSD ", "XBTUSD"}, {"/USD", "/USD"}, {"ETH/USD/X", "ETH"}};
    for (const auto& [pair, base] : bases) {
        EXPECT_EQ(INT_KT_PairBase(pair), base) << pair;
    }

    struct Case {
        const char *source, *snapshot, *line;
    };
    // Only the full word broker_balance selects the broker, whatever its case and outer blanks;
    // "broker" counts as manual. The snapshot is trimmed and left out when empty.
    const Case cases[] = {
        {" Broker_Balance ", "", "Paper funding: broker balance"},
        {"broker", "", "Paper funding: manual amount"},
        {"", " 1520.40 ", "Paper funding: manual amount | snapshot=$1520.40"},
    };
    for (const Case& c : cases) {
        KT_Settings().paper_funding_source = c.source;
        KT_Settings().paper_funding_snapshot = c.snapshot;
        EXPECT_EQ(INT_KT_PaperFundingSummary(), c.line) << c.source;
    }
}

TEST_F(KtPaper, FlatScanner) {
    // Has no closing brace, which the scanner accepts; it is the wallet load that refuses cut-off
    // text. The comma inside "x,y" does not end the value, and 12.5e1 between blanks reads as 125.
    const std::string text = "{\"a\":\"x,y\",\"b\": 12.5e1 ,\"c\":\"open";
    EXPECT_EQ(INT_KT_JsonScanText(text, "a"), "x,y");
    EXPECT_EQ(INT_KT_JsonScanNumber(text, "b", 0), 125);
    EXPECT_EQ(INT_KT_JsonScanText(text, "c"), "open");  // an unclosed string runs to the end
    EXPECT_EQ(INT_KT_JsonScanNumber(text, "missing", 4), 4);
    EXPECT_EQ(INT_KT_JsonScanText(text, " "), "");
}

}  // namespace

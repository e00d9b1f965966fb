// Balance and positions of the trade console: the exchanges' balance answers as console lines, the paper view and
// the paper position commands on a scratch wallet, and the live view and live commands against the fake exchanges,
// where every cancel must pass the live-order gate and a close must never place an order.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "kt_fixture.h"
#include "tools/system/memory_store.h"
#include "trading/console/kt_balances.h"
#include "trading/console/kt_guard.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_paper_view.h"
#include "trading/console/kt_result_console.h"
#include "trading/exchanges/exch_fixture.h"

namespace {

// The record separator as a string, so that it can be joined with row texts by plus.
const std::string kRs(1, kKtRecordSeparator);

// The file is opened with shared reading and writing, so another open handle with ordinary access
// does not block the test. A file that cannot be opened gives an empty string, the same answer as
// an empty file.
std::string ReadAll(const std::string& path) {
    std::string text;
    HANDLE file = CreateFileW(plain::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return text;
    }
    char buffer[4096];
    DWORD read = 0;
    // Reading ends at zero bytes, which marks the end of the file, or on a failed read; in that
    // case the text collected so far is returned.
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        text.append(buffer, read);
    }
    CloseHandle(file);
    return text;
}

// Reads the rows back from the list box itself, so the tests compare what the window shows. A
// count of zero or an error value below zero gives no rows.
std::vector<std::string> Rows(HWND window) {
    std::vector<std::string> rows;
    const HWND list = GetDlgItem(window, kKtPositionsListId);
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (int32_t i = 0; i < count; ++i) {
        rows.push_back(INT_KT_ListBoxItemText(list, i));
    }
    return rows;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Errors take precedence over balances: the answer with both shows the joined, trimmed error texts
// and drops ZUSD. A missing result and a result with nothing to list share one line, and text that
// is not JSON gets its own.
TEST(KtBalanceFormat, KrakenAnswers) {
    struct Case {
        const char* answer;
        const char* lines;
    };
    const Case cases[] = {
        // A zero written with a decimal point is listed; a key with a dot is read as one member. Members come in
        // the document's key order.
        {R"({"error":[],"result":{"XXBT":"0.0000000000","ZUSD":"12.5","ETH.F":"3"}})",
         "  ETH.F: 3\r\n  XXBT: 0.0000000000\r\n  ZUSD: 12.5"},
        {R"({"error":[],"result":{"ZUSD":"0"}})", "  (No balance data or all zero balances)"},
        {R"({"error":[]})", "  (No balance data or all zero balances)"},
        {R"({"error":["EAPI:Invalid key"," EGeneral:Busy "],"result":{"ZUSD":"5.0"}})",
         "API Errors: EAPI:Invalid key, EGeneral:Busy"},
        {"not json {", "[Balance] Failed to parse response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(INT_KT_FormatKrakenBalance(c.answer), c.lines);
    }
}

TEST(KtBalanceFormat, BinanceAnswers) {
    // Four entries cover the filter: BTC has a free amount, ETH is zero in both, the third has no
    // asset name and USDT has a locked amount alone. One non-zero amount is enough, so BTC and
    // USDT remain, written with eight decimals.
    const std::string items =
        R"([{"asset":"BTC","free":"0.1","locked":"0"},{"asset":"ETH","free":"0","locked":"0.00000000"},)"
        R"({"free":"5","locked":"0"},{"asset":"USDT","free":"0","locked":"2.5"}])";
    const std::string lines = "  BTC: free=0.10000000, locked=0.00000000\r\n  USDT: free=0.00000000, locked=2.50000000";
    EXPECT_EQ(INT_KT_FormatBinanceBalance(items), lines);
    // The list is accepted bare, as above, or as the balances member of a whole account answer,
    // with the same lines as the result.
    EXPECT_EQ(INT_KT_FormatBinanceBalance(R"({"makerCommission":10,"balances":)" + items + "}"), lines);
    EXPECT_EQ(INT_KT_FormatBinanceBalance(R"({"balances":[{"asset":"BTC","free":"0","locked":"0"}]})"),
              "  (No non-zero balances)");
    EXPECT_EQ(INT_KT_FormatBinanceBalance("<html>"), "[Balance] Failed to parse response");
}

// --- paper execution
int g_quickStops = 0;
bool g_quickStopLive = false;
void CountQuickStop(HWND, int32_t live) {
    ++g_quickStops;
    g_quickStopLive = live != 0;
}
int g_paperReports = 0;
void CountPaperReport(HWND) {
    ++g_paperReports;
}

class KtPositionsPaper : public ktfix::ConsoleTest {
  protected:
    // The counters are globals and outlive a test, so they go back to zero here. The memory store
    // is set up just when it is not ready, so a store that is already in use is left in place.
    void SetUp() override {
        ConsoleTest::SetUp();
        if (MCP_MemoryTreeReady() == 0) {
            MCP_MemoryInitTree();
        }
        g_quickStops = 0;
        g_paperReports = 0;
        KT_BalancesHooks hooks;
        hooks.quickStop = &CountQuickStop;
        hooks.showPaperBalance = &CountPaperReport;
        INT_KT_SetBalancesHooks(hooks);
        // The pair box supplies the base currency when the wallet has no symbol of its own; BTC in
        // the first position row comes from here.
        console_.SetText(kKtPairBoxId, "BTC/USD");
    }
    void TearDown() override { INT_KT_SetBalancesHooks({}); }
    // The wallet is loaded before it is changed, so fields not named here keep their values.
    // Equity is set to zero so that the balance label has to fall back to the cash of 9800. A
    // failed assertion leaves this helper but not the calling test.
    void Position(double qty, double avg, double last, const char* symbol) {
        PaperWalletState w;
        ASSERT_TRUE(INT_KT_PaperLoadState(w));
        w.asset_qty = qty;
        w.avg_entry = avg;
        w.last_price = last;
        w.asset_symbol = symbol;
        w.cash_balance = 9800;
        w.equity = 0;
        ASSERT_TRUE(INT_KT_PaperSaveState(w));
    }
    // Members are built in this order and destroyed in reverse, so the scratch folder exists
    // before the window and is still there while the window goes away.
    ktfix::ScratchProgramFolder folder_{L"ktbalances"};
    ktfix::ConsoleWindow console_;
};

// A fresh wallet shows the start balance of 10000 and one placeholder row. The open profit is
// quantity times the distance from the entry: 2 at 100 with a last price of 110 gives $20.00.
TEST_F(KtPositionsPaper, ViewShowsTheWalletsPosition) {
    const HWND w = console_.hwnd();
    INT_KT_RefreshPositionsView(w);
    EXPECT_EQ(console_.Text(kKtBalanceLabelId), "$10000.00");
    EXPECT_EQ(Rows(w), std::vector<std::string>{"No positions loaded"});

    Position(0.5, 100, 0, "");  // no last price: the entry stands in; no symbol: the pair's base
    INT_KT_RefreshPositionsView(w);
    EXPECT_EQ(console_.Text(kKtBalanceLabelId), "$9800.00");  // no equity: the cash
    EXPECT_EQ(Rows(w), std::vector<std::string>{"Paper BTC qty=0.50000000 avg=100.00 last=100.00 uPnL=$0.00"});

    Position(2, 100, 110, "ETH");
    INT_KT_RefreshPositionsView(w);
    EXPECT_EQ(Rows(w), std::vector<std::string>{"Paper ETH qty=2.00000000 avg=100.00 last=110.00 uPnL=$20.00"});
}

// The position is sold at the last price: 2 times 110 adds 220 to the cash of 9800, and 2 times
// (110 - 100) is the realized 20. No fee is taken off in this sum. Trading is stopped as part of
// the same command, through the quick stop for paper.
TEST_F(KtPositionsPaper, CloseAllStopsTradingAndSellsTheWalletPositionWithItsLedgerRow) {
    const HWND w = console_.hwnd();
    Position(2, 100, 110, "BTC");
    INT_KT_ClosePositions(w);
    EXPECT_EQ(g_quickStops, 1);
    EXPECT_FALSE(g_quickStopLive);
    PaperWalletState after;
    ASSERT_TRUE(INT_KT_PaperLoadState(after));
    EXPECT_EQ(after.asset_qty, 0);
    EXPECT_DOUBLE_EQ(after.realized_pnl, 20);
    EXPECT_DOUBLE_EQ(after.cash_balance, 9800 + 220);
    EXPECT_TRUE(Has(ReadAll(INT_KT_PaperLedgerPath()), "close_all"));
    EXPECT_TRUE(Has(console_.Text(5224), "[Positions] Paper positions closed; trading stopped."));
    EXPECT_EQ(Rows(w), std::vector<std::string>{"No positions loaded"});  // refreshed at once in paper

    // The wallet is flat by now, so a second close finds nothing to sell and says so.
    INT_KT_ClosePositions(w);
    EXPECT_TRUE(Has(console_.Text(5224), "[Positions] No paper positions to close."));
    // Paper has one wallet position and no order rows to pick from, so this command just answers
    // with a message.
    INT_KT_CloseSelectedPosition(w);
    EXPECT_TRUE(Has(console_.Text(5224), "[Positions] Close-selected is available for live trading only."));
}

TEST_F(KtPositionsPaper, ResetRestoresTheStartWithOrWithoutAWindow) {
    // The start balance comes from the settings. 2500.5 has an exact binary form, so the cash can
    // be compared with plain equality after being saved and loaded.
    KT_Settings().paper_start_balance = 2500.5;
    Position(1, 100, 100, "BTC");
    KT_LedgerRow buy;
    buy.action = "buy";
    buy.price = buy.qty = 1;
    // A row is written first so that the empty ledger after the reset shows a removal and not a
    // file that had nothing in it.
    ASSERT_TRUE(INT_KT_PaperAppendLedger(buy));
    KT_Guard().trades_today = 4;
    // A null window is allowed: the wallet, the ledger and today's trade count are still reset,
    // and nothing is written to the open console.
    ASSERT_TRUE(INT_KT_PaperResetWallet(nullptr));
    PaperWalletState w;
    ASSERT_TRUE(INT_KT_PaperLoadState(w));
    EXPECT_EQ(w.asset_qty, 0);
    EXPECT_EQ(w.cash_balance, 2500.5);
    EXPECT_EQ(ReadAll(INT_KT_PaperLedgerPath()), "");
    EXPECT_EQ(KT_Guard().trades_today, 0);
    EXPECT_EQ(console_.Text(5224), "");

    ASSERT_TRUE(INT_KT_PaperResetWallet(console_.hwnd()));
    EXPECT_TRUE(Has(console_.Text(5224), "[Paper] Wallet reset to start balance $2500.50"));
}

// In paper mode the button goes to the report hook. The busy flag and the absence of KT_ASYNC_
// keys in the memory store together show that no background request was begun.
TEST_F(KtPositionsPaper, BalanceButtonInPaperShowsTheWalletAndStartsNoJob) {
    INT_KT_RequestBalance(console_.hwnd());
    EXPECT_EQ(g_paperReports, 1);
    EXPECT_FALSE(INT_KT_BalanceBusy());
    EXPECT_EQ(MCP_MemoryListKeys(0, "KT_ASYNC_*"), "");
}

// --- live execution against the fake exchanges
using exchfix::kKey;
using exchfix::kKrakenSecret;

bool g_keysStored = true;
int32_t FakeKeys(std::string& key, std::string& secret) {
    key = g_keysStored ? kKey : "";
    secret = g_keysStored ? kKrakenSecret : "";
    return g_keysStored ? 1 : 0;
}
double FakeCash() {
    return 42.5;
}

class KtPositionsLive : public exchfix::FakeExchangeTest {
  protected:
    // This fixture does not derive from ConsoleTest, so it resets the settings and the guard
    // itself, as both are shared by the whole process.
    void SetUp() override {
        FakeExchangeTest::SetUp();
        fake().Setup(kKrakenSecret);
        KT_Settings() = KT_ConsoleSettings();
        KT_Guard() = KT_GuardState();
        if (MCP_MemoryTreeReady() == 0) {
            MCP_MemoryInitTree();
        }
        // The configuration permits live trading on both venues. A cancel that is refused in these
        // tests is therefore stopped by the missing arming and not by a disabled venue.
        exchfix::UseConfig(
            std::string(R"({"KrakenAPIKey":"k","live_trading":{"enabled":true,"venues":["kraken","binance"],)") +
            R"("max_order_notional":5}})");
        // An arming left from elsewhere would let the first cancels through, so the fixture starts
        // disarmed and a test arms the venue it needs.
        KT_LiveGateDisarm();
        g_keysStored = true;
        g_quickStops = 0;
        KT_BalancesHooks hooks;
        hooks.loadKrakenKeys = &FakeKeys;
        hooks.loadBinanceKeys = &FakeKeys;
        hooks.krakenCashBalance = &FakeCash;
        hooks.binanceCashBalance = &FakeCash;
        hooks.quickStop = &CountQuickStop;
        INT_KT_SetBalancesHooks(hooks);
        INT_KT_SetCurrentVenue("kraken");
        // The ticked live box sends the balance and position commands down their live path.
        console_.Check(5217, true);
    }
    void TearDown() override {
        // Background jobs use the hooks and the fake exchange. They have to finish before either
        // is taken away below; otherwise a late job would run against settings that are already
        // gone.
        EXPECT_TRUE(ktfix::PumpJobsUntil([] { return !INT_KT_BalanceBusy() && !INT_KT_LivePosBusy(); }));
        INT_KT_SetBalancesHooks({});
        exchfix::DisarmLiveTrading();
        exchfix::UseConfig("");
        FakeExchangeTest::TearDown();
    }
    void SetRows(std::initializer_list<const char*> rows) {
        const HWND list = GetDlgItem(console_.hwnd(), kKtPositionsListId);
        // Old rows are cleared first, so the list holds exactly the given rows, in the given
        // order.
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        for (const char* row : rows) {
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
        }
    }
    // Taking the log also empties it, so a later call sees just the requests made since. New
    // orders and cancels are picked out, while balance and open-order queries are passed over:
    // /api/v3/openOrders does not contain /api/v3/order.
    std::vector<std::string> OrderRequests() {
        std::vector<std::string> orders;
        for (const exchfix::Request& r : fake().TakeLog()) {
            if (Has(r.path, "/0/private/AddOrder") || Has(r.path, "/0/private/Cancel") ||
                Has(r.path, "/api/v3/order")) {
                orders.push_back(r.method + " " + r.path);
            }
        }
        return orders;
    }
    ktfix::ScratchProgramFolder folder_{L"ktlivepos"};
    ktfix::ConsoleWindow console_;
};

// A row holds the venue, the order id and, for Binance, the symbol and side, parted by bars; this
// is the form in which the cancel command later reads it. When there are no orders, no keys or no
// support for the venue, one marker row takes their place.
TEST_F(KtPositionsLive, LiveViewListsOpenOrdersOrOneMarkerRow) {
    std::string balance;
    std::string lines;
    // The id is padded on purpose. It must come out trimmed, since the row text is what a cancel
    // would send back to the exchange.
    fake().Queue("/0/private/OpenOrders", 200, R"({"error":[],"result":{"open":{" OABC-1 ":{},"OXYZ-2":{}}}})");
    INT_KT_LiveBalanceAndOrders("Kraken ", balance, lines);
    EXPECT_EQ(balance, "$42.50");
    EXPECT_EQ(lines, "KRAKEN|OABC-1" + kRs + "KRAKEN|OXYZ-2");

    fake().Queue("/api/v3/openOrders", 200,
                 R"([{"orderId":7,"symbol":"XRPUSDT","side":"SELL"},{"symbol":"ETHUSDT","side":"BUY"}])");
    INT_KT_LiveBalanceAndOrders("binance", balance, lines);
    EXPECT_EQ(lines, "BINANCE|7|XRPUSDT|SELL");  // the element without an order id adds no row

    fake().Queue("/0/private/OpenOrders", 200, R"({"error":[],"result":{"open":{}}})");
    INT_KT_LiveBalanceAndOrders("kraken", balance, lines);
    EXPECT_EQ(lines, "No live open orders");
    INT_KT_LiveBalanceAndOrders("bitget", balance, lines);
    EXPECT_EQ(balance, "Live balance: n/a");
    EXPECT_EQ(lines, "Live positions not loaded for this venue");
    g_keysStored = false;
    INT_KT_LiveBalanceAndOrders("binance", balance, lines);
    EXPECT_EQ(lines, "BINANCE|CREDENTIALS_MISSING");

    // Rows are split at line breaks and at the record separator alike, and empty pieces are
    // dropped, so this mixed text gives three rows. An empty balance shows the n/a text.
    INT_KT_ShowLiveBalanceAndOrders(console_.hwnd(), "", "A|1\r\n\r\nB|2\nC|3\r" + kRs + kRs);
    EXPECT_EQ(console_.Text(kKtBalanceLabelId), "Live balance: n/a");
    EXPECT_EQ(Rows(console_.hwnd()), (std::vector<std::string>{"A|1", "B|2", "C|3"}));
    // Text made of nothing but line breaks counts as having no orders, so the list gets the marker
    // row instead of staying blank.
    INT_KT_ShowLiveBalanceAndOrders(console_.hwnd(), "$1.00", "\r\n");
    EXPECT_EQ(Rows(console_.hwnd()), std::vector<std::string>{"No live open orders"});
}

// A cancel is a live order: nothing reaches the exchange unless the gate passes right before it.
TEST_F(KtPositionsLive, CancelsPassTheGateFirst) {
    const HWND w = console_.hwnd();
    // Nothing has been armed yet, so both exchanges must refuse. The answer carries the gate's
    // reason, and the request log below proves that the refusal came before any order request was
    // sent.
    const std::string krakenRefused = INT_KT_CancelLiveOrderRow(w, "KRAKEN|OABC");
    const std::string binanceRefused = INT_KT_CancelLiveOrderRow(w, "binance|7|XRPUSDT|SELL");
    EXPECT_TRUE(Has(krakenRefused, "[Positions] Kraken cancel refused: LIVE_PROMOTION_NOT_CONFIRMED")) << krakenRefused;
    EXPECT_TRUE(Has(binanceRefused, "[Positions] Binance cancel refused:")) << binanceRefused;
    EXPECT_EQ(OrderRequests(), std::vector<std::string>{});

    exchfix::ArmLiveTrading("kraken");
    // Blanks around the row's parts are ignored: the request body below carries txid=OABC without
    // them.
    const std::string kraken = INT_KT_CancelLiveOrderRow(w, " KRAKEN | OABC ");
    EXPECT_TRUE(Has(kraken, "[Positions] Kraken cancel: {")) << kraken;
    std::vector<exchfix::Request> log = fake().TakeLog();
    // Exactly one request is expected, so the cancel is neither repeated nor accompanied by
    // another call. The earlier take emptied the log, so the refused attempts cannot blur the
    // count.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, "/0/private/CancelOrder");
    EXPECT_TRUE(Has(log[0].body, "txid=OABC")) << log[0].body;

    // Arming is done for one venue at a time, so Binance gets its own before its cancel can pass.
    exchfix::ArmLiveTrading("binance");
    const std::string binance = INT_KT_CancelLiveOrderRow(w, "BINANCE|7|XRPUSDT|SELL");
    EXPECT_TRUE(Has(binance, "[Positions] Binance cancel: {")) << binance;
    log = fake().TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "DELETE");
    EXPECT_TRUE(Has(log[0].path, "symbol=XRPUSDT") && Has(log[0].path, "orderId=7")) << log[0].path;

    struct Case {
        const char* row;
        const char* line;
    };
    // These rows must end in a message without a request. The marker CREDENTIALS_MISSING sits
    // where an order id would be but is not taken for one, and a Binance row needs its symbol as
    // well as the id. Binance is armed at this point, so BINANCE|7 fails on the missing symbol and
    // not on the gate. A blank row gives a blank answer.
    const Case cases[] = {
        {"No live open orders", "[Positions] Selected row has no order id."},
        {"KRAKEN|CREDENTIALS_MISSING", "[Positions] Selected row has no order id."},
        {"BINANCE|7", "[Positions] Binance cancel requires symbol in selected row."},
        {"OKX|9|X", "[Positions] Unsupported live venue row: OKX|9|X"},
        {"  ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(INT_KT_CancelLiveOrderRow(w, c.row), c.line);
    }
    EXPECT_EQ(OrderRequests(), std::vector<std::string>{});
}

// Closing live positions means cancelling the listed orders after a quick stop for live trading.
// The two rows must give two cancels and nothing else; a new order would appear in the same
// collected list and break the comparison.
TEST_F(KtPositionsLive, CloseAllCancelsEveryOrderAndPlacesNone) {
    const HWND w = console_.hwnd();
    exchfix::ArmLiveTrading("kraken");
    SetRows({"KRAKEN|OA", "KRAKEN|OB"});
    INT_KT_SetLivePosBusy(w, true);  // a live sync is running: the command waits and stops nothing
    INT_KT_ClosePositions(w);
    INT_KT_CloseSelectedPosition(w);
    INT_KT_SetLivePosBusy(w, false);
    // The busy check comes before the quick stop, so a command that has to wait leaves trading
    // running instead of doing half of its work.
    EXPECT_EQ(g_quickStops, 0);
    EXPECT_TRUE(Has(console_.Text(5224), "[Positions] Wait for the current live sync/balance request to finish."));
    EXPECT_EQ(OrderRequests(), std::vector<std::string>{});

    INT_KT_ClosePositions(w);
    EXPECT_EQ(g_quickStops, 1);
    EXPECT_TRUE(g_quickStopLive);
    const std::vector<std::string> orders = OrderRequests();
    EXPECT_EQ(orders, (std::vector<std::string>{"POST /0/private/CancelOrder", "POST /0/private/CancelOrder"}));
    EXPECT_TRUE(INT_KT_LivePosBusy());  // the positions refresh runs in the background
    // The refresh ends through the message queue of this thread, so the test has to pump it;
    // simply sleeping would leave the busy flag set.
    ASSERT_TRUE(ktfix::PumpJobsUntil([] { return !INT_KT_LivePosBusy(); }));
    EXPECT_EQ(Rows(w), std::vector<std::string>{"No live open orders"});
    EXPECT_EQ(console_.Text(kKtBalanceLabelId), "$42.50");

    INT_KT_CloseSelectedPosition(w);
    EXPECT_TRUE(Has(console_.Text(5224), "[Positions] No position selected."));
    // The refreshed list holds just the marker row. Selecting it gets past the check for a
    // selection and reaches the one for an order id.
    SendDlgItemMessageW(w, kKtPositionsListId, LB_SETCURSEL, 0, 0);
    INT_KT_CloseSelectedPosition(w);
    EXPECT_TRUE(Has(console_.Text(5224), "[Positions] Selected row has no order id."));
    // A refresh that may still be running is awaited here, so the test ends with no live-position
    // work open.
    ASSERT_TRUE(ktfix::PumpJobsUntil([] { return !INT_KT_LivePosBusy(); }));
}

// The request returns at once with the busy flag set; the exchange's answer reaches the console
// when the job's completion is pumped. The two venues differ in the keys they load and in the text
// shown when those are missing.
TEST_F(KtPositionsLive, BalanceButtonFetchesInTheBackground) {
    const HWND w = console_.hwnd();
    fake().Queue("/0/private/Balance", 200, R"({"error":[],"result":{"ZUSD":"12.5","XXBT":"0"}})");
    INT_KT_RequestBalance(w);
    EXPECT_TRUE(INT_KT_BalanceBusy());
    ASSERT_TRUE(ktfix::PumpJobsUntil([] { return !INT_KT_BalanceBusy(); }));
    const std::string console = console_.Text(5224);
    EXPECT_TRUE(Has(console, "Fetching account balance in background...")) << console;
    // The account line follows its heading without the two blanks that the formatter puts before
    // it, so the expected text has none. The XXBT balance of "0" is left out.
    EXPECT_TRUE(Has(console, "[Balance] Account Balance:\r\nZUSD: 12.5")) << console;
    EXPECT_FALSE(Has(console, "XXBT")) << console;

    console_.SetText(5224, "");
    INT_KT_SetCurrentVenue("binance");
    // Missing keys are reported through the same background path, so the busy flag has to clear
    // after this failure as well.
    g_keysStored = false;
    INT_KT_RequestBalance(w);
    ASSERT_TRUE(ktfix::PumpJobsUntil([] { return !INT_KT_BalanceBusy(); }));
    EXPECT_TRUE(Has(console_.Text(5224),
                    "[Balance] ERROR: Binance API key/secret not configured.\r\n[Balance] Please set BinanceAPIKey "
                    "and BinanceAPISecret in Cloud Settings (Settings button)."))
        << console_.Text(5224);

    // A live sync blocks the balance request too, although the request has a busy flag of its own.
    // The refused call must leave that flag clear, or later requests would wait for a job that was
    // not started.
    INT_KT_SetLivePosBusy(w, true);
    INT_KT_RequestBalance(w);
    INT_KT_SetLivePosBusy(w, false);
    EXPECT_TRUE(Has(console_.Text(5224), "[Balance] Wait for the current operation to finish."));
    EXPECT_FALSE(INT_KT_BalanceBusy());
}

}  // namespace

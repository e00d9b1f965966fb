// The Kraken paper experiment: the account file, the ledger, order arithmetic and its limits, and the paper tools
// (GetPaperState, PaperPlaceOrder, PaperClosePosition) that drive it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "config/atomic_file.h"
#include "intel_fixture.h"
#include "trading/intelligence/kraken_paper.h"
#include "trading/intelligence/tradingai_menu.h"
#include "trading/intelligence/tradingkraken_tools.h"

using namespace intelfix;

namespace {

// The text in front of each refusal; the tests append the expected reason and compare the whole
// answer.
constexpr char kRejected[] = "Error executing tool 'TradingKraken::PaperPlaceOrder' (Code: PAPER_ORDER_REJECTED): ";

// These tests need no fake exchange, because the price of an order comes from the caller. gtest
// builds a new fixture object per test, so every test starts with its own scratch folder, without
// a state file or a ledger.
class KrakenPaper : public ::testing::Test {
  protected:
    void SetUp() override {
        exchfix::InitJson();
        // The clock stands still at this time, which is what makes the date and time columns of
        // the ledger predictable.
        exchfix::SetClock(exchfix::MakeTime(2026, 6, 15, 9, 30, 0, 0));
    }
    void TearDown() override { EXCH_SetClockSource(nullptr); }

    static std::string Read(const std::string& path) { return testenv::ReadBytes(plain::Wide(path)); }
    // Writes the account line as given. Its fields, split by bars: format version, start balance,
    // cash, then quantity and average price of the XBT long, XBT short, ETH long and ETH short,
    // then realised profit, last XBT price, last ETH price, trade count and last decision id.
    static void WriteState(const std::string& line) {
        ASSERT_TRUE(testenv::WriteBytes(plain::Wide(KPE_StatePath()), line));
    }
    // PaperPlaceOrder with the usual arguments.
    static int32_t Place(const std::string& pair,
                         const std::string& action,
                         const std::string& qty,
                         const std::string& price,
                         const std::string& id,
                         const std::string& note = "") {
        // The texts go into the JSON unescaped, and quantity and price without quotes. A caller
        // that wants a line break in an id or a note therefore has to pass the JSON escape,
        // written with a double backslash in C++.
        return Call(&FM_TradingKraken_PaperPlaceOrder, "TradingKraken::PaperPlaceOrder",
                    "{\"pair\":\"" + pair + "\",\"action\":\"" + action + "\",\"quantity\":" + qty +
                        ",\"price\":" + price + ",\"decision_id\":\"" + id + "\",\"note\":\"" + note + "\"}");
    }
    static int32_t Close(const std::string& argsJson) {
        return Call(&FM_TradingKraken_PaperClosePosition, "TradingKraken::PaperClosePosition", argsJson);
    }
    // EXPECT is used because gtest's ASSERT macros need a function returning void; after a failed
    // load the state is still returned and the test goes on.
    static KrakenPaperState Loaded() {
        KrakenPaperState s;
        EXPECT_EQ(KPE_LoadState(s), 1);
        return s;
    }
    exchfix::ScratchProgram program_;
};

TEST_F(KrakenPaper, FirstStateCallCreatesTheAccount) {
    Answer a(Call(&FM_TradingKraken_GetPaperState, "TradingKraken::GetPaperState", "{}"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    // The comparison stops before the paths, which depend on the scratch folder and are checked on
    // their own below.
    EXPECT_EQ(a.text.substr(0, a.text.find(",\"state_path\"")),
              "{\"status\":\"ok\",\"mode\":\"paper\",\"start_balance_eur\":10000.0,\"cash_eur\":10000.0,"
              "\"equity_eur\":10000.0,\"realized_pnl_eur\":0.0,\"trade_count\":0,\"xbt_long_qty\":0.0,"
              "\"xbt_long_avg\":0.0,\"xbt_short_qty\":0.0,\"xbt_short_avg\":0.0,\"eth_long_qty\":0.0,"
              "\"eth_long_avg\":0.0,\"eth_short_qty\":0.0,\"eth_short_avg\":0.0");
    EXPECT_EQ(a.Get("state_path"), KPE_StatePath());
    EXPECT_EQ(a.Get("ledger_path"), KPE_LedgerPath());
    // The file writes numbers differently from the answer: 10000. here, 10000.0 in the JSON. The
    // trailing bar ends the trade count, with an empty last decision id after it.
    EXPECT_EQ(Read(KPE_StatePath()), "1|10000.|10000.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0|");
}

TEST_F(KrakenPaper, BuyFillsWithSlippageAndFeeAndIsRecorded) {
    // A buy fills above the price by the slippage: 100 * 1.0005 = 100.05. The fee is 0.4 % of
    // that, 0.4002, so the cash falls to 10000 - 100.05 - 0.4002 = 9899.5498. The equity adds the
    // position at the price given, not at the fill: 9899.5498 + 100 = 9999.5498.
    Answer a(Place("btc/eur", "buy", "1", "100", "d1", "why, because"));
    ASSERT_EQ(a.status, "COMPLETED") << a.text;
    EXPECT_EQ(a.text,
              "{\"status\":\"executed\",\"mode\":\"paper\",\"decision_id\":\"d1\",\"pair\":\"XBTEUR\",\"action\":"
              "\"open_long\",\"fill_price\":100.05,\"quantity\":1.0,\"fee_eur\":0.4002,\"equity_eur\":9999.5498}");
    // The fee of the opening order is booked as a realised loss at once, and the price stored for
    // later valuation is 100, before slippage.
    EXPECT_EQ(Read(KPE_StatePath()), "1|10000.|9899.5498|1.|100.05|0.|0.|0.|0.|0.|0.|-0.4002|100.|0.|1|d1");
    // The comma in the note becomes a semicolon, because a comma would start a new column in the
    // ledger.
    EXPECT_EQ(Read(KPE_LedgerPath()),
              "local_date,local_time,decision_id,pair,action,price,qty,fee_eur,cash_eur,equity_eur,note\r\n"
              "06-15-2026,09:30:00,d1,XBTEUR,open_long,100.05,1.,0.4002,9899.5498,9999.5498,why; because\r\n");
}

// A control character in a client's decision id once went into the answer raw, which strict JSON readers refuse.
TEST_F(KrakenPaper, ControlCharactersOfADecisionIdAreEscapedInTheAnswer) {
    // The id as the tool receives it, with the real control byte; the requests below carry it as a
    // JSON escape.
    const std::string id = std::string("a") + '\x01' + "b";
    Answer executed(Place("XBTEUR", "buy", "0.1", "100", "a\\u0001b"));
    Answer duplicate(Place("XBTEUR", "buy", "0.1", "100", "a\\u0001b"));
    // The executed and the duplicate answer both repeat the id, so both are checked: escaped in
    // the text, no raw byte, and the original id again after decoding.
    for (const Answer* a : {&executed, &duplicate}) {
        EXPECT_NE(a->text.find("\"decision_id\":\"a\\u0001b\""), std::string::npos) << a->text;
        EXPECT_EQ(a->text.find('\x01'), std::string::npos);
        EXPECT_EQ(a->Get("decision_id"), id);
    }
    EXPECT_EQ(duplicate.Get("status"), "duplicate");
}

TEST_F(KrakenPaper, RepeatedDecisionIsAnsweredAsDuplicateAndChangesNothing) {
    { Answer first(Place("XBTEUR", "open_long", "0.5", "100", "same")); }
    const std::string state = Read(KPE_StatePath());
    const std::string ledger = Read(KPE_LedgerPath());
    // Blanks around the id are removed before it is compared, so this is the same decision as
    // before.
    Answer again(Place("XBTEUR", "open_long", "0.5", "100", " same "));
    EXPECT_EQ(again.status, "COMPLETED");
    EXPECT_EQ(again.text, "{\"status\":\"duplicate\",\"decision_id\":\"same\"}");
    // Both files are compared byte for byte, so a second ledger row or a changed trade count would
    // show.
    EXPECT_EQ(Read(KPE_StatePath()), state);
    EXPECT_EQ(Read(KPE_LedgerPath()), ledger);
    // The header line is no record: its column name is a decision id like any other (once taken for a duplicate).
    Answer header(Place("XBTEUR", "open_long", "0.5", "100", "decision_id"));
    EXPECT_EQ(header.Get("status"), "executed") << header.text;
}

TEST_F(KrakenPaper, LongDecisionIdIsCutInTheStateButFoundAgainInTheLedger) {
    const std::string id(120, 'a');
    { Answer a(Place("XBTEUR", "buy", "0.1", "100", id)); }
    // The account line keeps the first 96 characters of an id.
    EXPECT_EQ(Loaded().last_decision_id, std::string(96, 'a'));
    { Answer other(Place("XBTEUR", "buy", "0.1", "100", "other")); }
    // The order in between has replaced the last id in the state, so this repeat can be recognised
    // just by the ledger, where the id must stand at its full 120 characters.
    Answer repeat(Place("XBTEUR", "buy", "0.1", "100", id));
    EXPECT_EQ(repeat.Get("status"), "duplicate");
    // Two orders were carried out; the repeat was not counted.
    EXPECT_EQ(Loaded().trade_count, 2);
}

// Every refusal once answered one text listing all possible causes; each now names the check that refused it.
TEST_F(KrakenPaper, RejectedOrdersNameTheCheckThatRefusedThem) {
    struct Case {
        const char* pair;
        const char* action;
        const char* qty;
        const char* price;
        const char* id;
        const char* message;
    };
    // The bar separates the fields of the state line, the comma separates the columns of the
    // ledger and a line break ends a ledger row, so an id holding one of them could not be read
    // back.
    const char* kBadId = "Invalid decision_id: it is required and may not hold '|', ',' or line breaks.";
    // Each row breaks one rule and keeps the rest valid, so the message must come from the check
    // that is meant. The ids with line breaks use JSON escapes, which the parser turns into the
    // real characters, and an id of blanks counts as missing.
    const Case cases[] = {
        {"XBTEUR", "buy", "0", "100", "q0", "Invalid size: quantity must be a number above 0."},
        {"XBTEUR", "hodl", "1", "100", "act",
         "Unknown action 'hodl': use buy, sell, short or cover (open_long, close_long, open_short, close_short)."},
        {"BTC/USD", "buy", "1", "100", "pair",
         "Unknown pair 'BTC/USD': paper orders trade XBTEUR (BTC/EUR) and ETHEUR only."},
        {"BTC-EUR", "buy", "1", "100", "dash",
         "Unknown pair 'BTC-EUR': paper orders trade XBTEUR (BTC/EUR) and ETHEUR only."},
        {"XBTEUR", "buy", "1", "0", "price", "Invalid price: price must be a number above 0."},
        {"XBTEUR", "buy", "1", "100", "a,b", kBadId},
        {"XBTEUR", "buy", "1", "100", "a|b", kBadId},
        {"XBTEUR", "buy", "1", "100", "a\\nb", kBadId},
        {"XBTEUR", "buy", "1", "100", "a\\rb", kBadId},
        {"XBTEUR", "buy", "1", "100", "   ", kBadId},
        // 1 at 100000: fill 100050, fee 400.2
        {"XBTEUR", "buy", "1", "100000", "too-much",
         "Insufficient cash: the buy needs 100450.2 EUR with its fee, the account holds 10000.0 EUR."},
        {"XBTEUR", "sell", "1", "100", "no-long",
         "Position too small: selling 1.0 XBTEUR exceeds the open long position of 0.0."},
        {"ETHEUR", "cover", "2", "100", "no-short",
         "Position too small: covering 2.0 ETHEUR exceeds the open short position of 0.0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Answer a(Place(c.pair, c.action, c.qty, c.price, c.id));
        EXPECT_EQ(a.status, "FAILED");
        EXPECT_EQ(a.text, kRejected + std::string(c.message));
    }
    // A refused order leaves no trace: the trade count is still 0, and not even the header line of
    // a ledger has been written.
    EXPECT_EQ(Loaded().trade_count, 0);
    EXPECT_EQ(UTL_FileExistsW(plain::Wide(KPE_LedgerPath())), 0);
}

TEST_F(KrakenPaper, OrderUsingExactlyAllCashIsAccepted) {
    // 1 at 2000: fill 2001, fee 8.004; the guard keeps the case honest about floating point.
    const double fill = 2000 * (1 + kKpeSlippage);
    // Checks that the cost worked out in doubles equals the parsed decimal exactly. Without that,
    // the test below could fail, or pass, because of a difference in the last bit.
    ASSERT_EQ(fill * 1 + kKpeFeeRate * fill, std::stod("2009.004"));
    WriteState("1|10000.|2009.004|0.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0|");
    {
        // Cash equal to the cost is enough, so the limit itself is allowed and the account ends at
        // exactly 0.
        Answer a(Place("ETHEUR", "buy", "1", "2000", "all-in"));
        EXPECT_EQ(a.Get("status"), "executed") << a.text;
    }
    EXPECT_EQ(Loaded().cash_eur, 0.0);
    // The cash is now 0.00001 EUR below the cost of 2009.004. That is refused as well, so the
    // comparison has no tolerance of that size.
    WriteState("1|10000.|2009.00399|0.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0|");
    Answer short_(Place("ETHEUR", "buy", "1", "2000", "one-cent-short"));
    EXPECT_EQ(short_.status, "FAILED");
}

TEST_F(KrakenPaper, ClosingALongRealisesItsProfit) {
    { Answer open(Place("XBTEUR", "buy", "2", "100", "o1")); }
    {
        // 2.1 is more than the 2 held. The sale is refused as a whole instead of being cut down to
        // the open quantity.
        Answer tooMuch(Place("XBTEUR", "sell", "2.1", "110", "c0"));
        EXPECT_EQ(tooMuch.status, "FAILED");
    }
    {
        Answer half(Place("XBTEUR", "sell", "1", "110", "c1"));
        ASSERT_EQ(half.Get("status"), "executed");
        // A sale slips downwards: 110 * 0.9995 = 109.945.
        EXPECT_EQ(half.Get("fill_price"), "109.945");
    }
    KrakenPaperState s = Loaded();
    EXPECT_EQ(s.xbt_long_qty, 1.0);
    EXPECT_DOUBLE_EQ(s.xbt_long_avg, 100.05);  // a partial close keeps the average
    // Opening: fee 0.8004 on 200.1; closing 1 at 109.945: fee 0.43978, gain 9.895.
    EXPECT_NEAR(s.realized_pnl_eur, -0.8004 + 9.895 - 0.43978, 1e-9);
    // Each order moves the cash by its fill and its fee: 200.1 and 0.8004 go out for the opening,
    // 109.945 comes in and 0.43978 goes out for the closing.
    EXPECT_NEAR(s.cash_eur, 10000 - 200.1 - 0.8004 + 109.945 - 0.43978, 1e-9);
    { Answer rest(Place("XBTEUR", "close_long", "1", "110", "c2")); }
    s = Loaded();
    EXPECT_EQ(s.xbt_long_qty, 0.0);
    // When the position is gone its average is reset too, so a later opening does not start from
    // an old price.
    EXPECT_EQ(s.xbt_long_avg, 0.0);
}

TEST_F(KrakenPaper, ShortsAreLimitedByTheStartCapitalAndCoveredFromCash) {
    // An XBT short of 1 entered at 5000, last seen at 6000, counts 6000 against the 10000 capital.
    WriteState("1|10000.|50000.|0.|0.|1.|5000.|0.|0.|0.|0.|0.|6000.|0.|1|s0");
    {
        // The limit is the start capital, not the 50000 of cash. The open XBT short counts at its
        // last price: 4007.995 + 6000 passes 10000, while its entry price of 5000 would have let
        // the order through with 9007.995.
        Answer over(Place("ETHEUR", "short", "1", "4010", "s1"));  // fill 4007.995 + 6000 > 10000
        EXPECT_EQ(over.text, kRejected + std::string("Short capacity exceeded: this short of 4007.995 EUR and the "
                                                     "open shorts of 6000.0 EUR would pass the start capital of "
                                                     "10000.0 EUR."));
    }
    {
        // The fill is 3000 * 0.9995 = 2998.5, and together with the open 6000 this stays below
        // 10000.
        Answer fits(Place("ETHEUR", "short", "1", "3000", "s2"));
        ASSERT_EQ(fits.Get("status"), "executed") << fits.text;
        EXPECT_EQ(fits.Get("fill_price"), "2998.5");
    }
    KrakenPaperState s = Loaded();
    EXPECT_EQ(s.eth_short_qty, 1.0);
    // Opening a short pays its proceeds into the cash and takes the fee of 0.4 % out, here 11.994.
    EXPECT_DOUBLE_EQ(s.cash_eur, 50000 + 2998.5 - 0.004 * 2998.5);
    // Buying back more than the cash allows is refused.
    WriteState("1|10000.|100.|0.|0.|1.|5000.|0.|0.|0.|0.|0.|6000.|0.|1|s0");
    // Covering buys, so it slips upwards: 5000 * 1.0005 = 5002.5, plus a fee of 20.01, makes
    // 5022.51. Unlike a new short, it is paid from the cash.
    Answer cover(Place("XBTEUR", "cover", "1", "5000", "s3"));
    EXPECT_EQ(cover.text, kRejected + std::string("Insufficient cash: the cover needs 5022.51 EUR with its fee, "
                                                  "the account holds 100.0 EUR."));
}

TEST_F(KrakenPaper, EquityValuesLongsAndShortsAtTheMark) {
    struct Case {
        const char* line;
        double equity;
    };
    const Case cases[] = {
        // a long and a short of XBT at once, marked at 120: 1000 + 2*120 - 1*120
        {"1|10000.|1000.|2.|100.|1.|130.|0.|0.|0.|0.|0.|120.|0.|3|x", 1120},
        // no mark: the long average stands in
        {"1|10000.|1000.|0.|0.|0.|0.|1.|50.|0.|0.|0.|0.|0.|1|x", 1050},
        // no mark and no long: the short average
        {"1|10000.|1000.|0.|0.|0.|0.|0.|0.|2.|40.|0.|0.|0.|1|x", 920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        WriteState(c.line);
        // A short is subtracted at its current value because its proceeds are already part of the
        // cash. In the last case this gives 1000 - 2 * 40 = 920.
        EXPECT_DOUBLE_EQ(KPE_Equity(Loaded()), c.equity);
    }
}

TEST_F(KrakenPaper, UnusableStateBlocksEveryOrderAndIsLeftAlone) {
    // The three lines are broken in one field each: an unknown format version, a start balance of
    // 0 and a negative cash amount.
    const char* lines[] = {"2|10000.|10000.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0|",
                           "1|0.|10000.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0|",
                           "1|10000.|-1.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0.|0|"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        WriteState(line);
        Answer order(Place("XBTEUR", "buy", "1", "100", "x1"));
        EXPECT_EQ(order.text, kRejected + std::string("Paper state is missing or invalid."));
        Answer state(Call(&FM_TradingKraken_GetPaperState, "TradingKraken::GetPaperState", "{}"));
        EXPECT_NE(state.text.find("(Code: PAPER_STATE_INVALID): Paper state is missing or invalid."),
                  std::string::npos);
        // The file must still hold the same bytes. Replacing it with a new account would destroy
        // whatever could be recovered from it.
        EXPECT_EQ(Read(KPE_StatePath()), line);
    }
}

// Holds a file open with the given share mode (tests run as root, so permissions cannot lock anything out).
class FileLock {
  public:
    // A share mode of 0 keeps everyone else from opening the file until the handle is closed,
    // while FILE_SHARE_READ still admits readers. OPEN_EXISTING creates nothing, so the file has
    // to exist first; the tests therefore write a state line or place an order before locking.
    FileLock(const std::string& path, DWORD share)
        : h_(CreateFileW(plain::Wide(path).c_str(),
                         GENERIC_READ,
                         share,
                         nullptr,
                         OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL,
                         nullptr)) {}
    ~FileLock() { Release(); }
    // Two copies would close the same handle twice.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return h_ != INVALID_HANDLE_VALUE; }
    // Can be called more than once: the handle is marked invalid after closing, so the destructor
    // does nothing after an early release.
    void Release() {
        if (h_ != INVALID_HANDLE_VALUE) {
            CloseHandle(h_);
            h_ = INVALID_HANDLE_VALUE;
        }
    }

  private:
    HANDLE h_;
};

// Returns the text between "(Code: ", which is 7 characters long, and the next closing bracket, or
// "" when the answer has no code.
std::string Code(const Answer& a) {
    const size_t at = a.text.find("(Code: ");
    return at == std::string::npos ? "" : a.text.substr(at + 7, a.text.find(')', at) - at - 7);
}

// Once answered as a duplicate, which told the client the decision had run.
TEST_F(KrakenPaper, UnreadableLedgerIsAFailureNotADuplicate) {
    { Answer first(Place("XBTEUR", "buy", "0.1", "100", "first")); }
    const std::string state = Read(KPE_StatePath());
    // With the ledger closed to readers it cannot be known whether the id was used before, so the
    // order must fail without touching the account.
    FileLock lock(KPE_LedgerPath(), 0);
    ASSERT_TRUE(lock.held());
    Answer blocked(Place("XBTEUR", "buy", "0.1", "100", "second"));
    EXPECT_EQ(blocked.status, "FAILED");
    EXPECT_EQ(Code(blocked), "PAPER_LEDGER_UNREADABLE") << blocked.text;
    lock.Release();
    EXPECT_EQ(Read(KPE_StatePath()), state);
    // The failed attempt left no record of its id, so the client can repeat the same decision once
    // the ledger is readable.
    Answer retried(Place("XBTEUR", "buy", "0.1", "100", "second"));
    EXPECT_EQ(retried.Get("status"), "executed") << retried.text;
}

// Once reported "executed" with the order in the account but not in the ledger.
TEST_F(KrakenPaper, LedgerThatCannotBeWrittenUndoesTheOrder) {
    { Answer first(Place("XBTEUR", "buy", "0.1", "100", "first")); }
    const std::string state = Read(KPE_StatePath());
    const std::string ledger = Read(KPE_LedgerPath());
    FileLock readersOnly(KPE_LedgerPath(), FILE_SHARE_READ);  // the duplicate check reads, the append cannot write
    ASSERT_TRUE(readersOnly.held());
    Answer failed(Place("XBTEUR", "buy", "0.1", "100", "second"));
    EXPECT_EQ(failed.status, "FAILED");
    EXPECT_EQ(Code(failed), "PAPER_LEDGER_WRITE_FAILED") << failed.text;
    EXPECT_NE(failed.text.find("the order was not applied"), std::string::npos);
    readersOnly.Release();
    // The account must be back at its earlier bytes; otherwise it would hold a position that the
    // ledger does not know.
    EXPECT_EQ(Read(KPE_StatePath()), state);
    EXPECT_EQ(Read(KPE_LedgerPath()), ledger);
    // The same id is executed now, which shows that the undone order was not remembered as a
    // decision either.
    Answer retried(Place("XBTEUR", "buy", "0.1", "100", "second"));
    EXPECT_EQ(retried.Get("status"), "executed") << retried.text;
}

// Stands in for the write step of the atomic file save and reports failure by returning 0.
int32_t FailingWrite(void*, const void*, uint32_t) {
    return 0;
}

// Once reported "executed" (the old file was still there, so the save counted as done) while the order was lost.
TEST_F(KrakenPaper, StateThatCannotBeWrittenIsAFailure) {
    { Answer first(Place("XBTEUR", "buy", "0.1", "100", "first")); }
    const std::string state = Read(KPE_StatePath());
    const std::string ledger = Read(KPE_LedgerPath());
    // Just the write call is replaced; the other calls keep their defaults.
    AtomicFileCalls failing;
    failing.write = &FailingWrite;
    UTL_SetAtomicFileCalls(failing);
    Answer order(Place("XBTEUR", "buy", "0.1", "100", "second"));
    Answer close(Close("{\"pair\":\"XBTEUR\",\"price\":100,\"decision_id\":\"third\"}"));
    // Puts the default calls back before anything is checked. The replacement is global, so it
    // would otherwise also reach the later saves and the tests after this one.
    UTL_SetAtomicFileCalls({});
    for (const Answer* a : {&order, &close}) {
        EXPECT_EQ(a->status, "FAILED");
        EXPECT_EQ(Code(*a), "PAPER_STATE_WRITE_FAILED") << a->text;
    }
    EXPECT_EQ(Read(KPE_StatePath()), state);
    // An order whose state was not saved must not appear in the ledger either.
    EXPECT_EQ(Read(KPE_LedgerPath()), ledger);
    // A new account that cannot be saved is not shown as if it existed.
    ASSERT_TRUE(DeleteFileW(plain::Wide(KPE_StatePath()).c_str()));
    UTL_SetAtomicFileCalls(failing);
    // Without a state file this call would create the account, and that save fails as well, so the
    // answer is an error instead of a balance.
    Answer fresh(Call(&FM_TradingKraken_GetPaperState, "TradingKraken::GetPaperState", "{}"));
    UTL_SetAtomicFileCalls({});
    EXPECT_EQ(Code(fresh), "PAPER_STATE_WRITE_FAILED") << fresh.text;
}

// Once taken for a missing file: a fresh 10000 EUR account was written over the account that held the positions.
TEST_F(KrakenPaper, UnreadableStateIsReportedAndNeverReplaced) {
    // An account with an open position, so a replacement by a fresh one would be visible in the
    // final comparison.
    const std::string line = "1|10000.|5000.|1.|100.|0.|0.|0.|0.|0.|0.|0.|100.|0.|2|x";
    WriteState(line);
    FileLock lock(KPE_StatePath(), 0);
    ASSERT_TRUE(lock.held());
    Answer state(Call(&FM_TradingKraken_GetPaperState, "TradingKraken::GetPaperState", "{}"));
    Answer order(Place("XBTEUR", "buy", "0.1", "100", "o1"));
    Answer close(Close("{\"pair\":\"XBTEUR\",\"price\":100,\"decision_id\":\"c1\"}"));
    // The lock has to go before the file is read back below, because it shuts out the test's own
    // reading too.
    lock.Release();
    for (const Answer* a : {&state, &order, &close}) {
        EXPECT_EQ(a->status, "FAILED");
        EXPECT_EQ(Code(*a), "PAPER_STATE_UNREADABLE") << a->text;
    }
    EXPECT_EQ(Read(KPE_StatePath()), line);
    EXPECT_EQ(UTL_FileExistsW(plain::Wide(KPE_LedgerPath())), 0);
}

TEST_F(KrakenPaper, LineBreakInANoteStaysOnOneLedgerLine) {
    { Answer a(Place("XBTEUR", "buy", "0.1", "100", "n1", "first\\r\\nsecond")); }
    const std::string ledger = Read(KPE_LedgerPath());
    // Carriage return and line feed each become a blank, hence the two blanks between the words.
    EXPECT_NE(ledger.find(",first  second\r\n"), std::string::npos) << ledger;
    // The search starts behind the header's line end, finds the next one and requires it to be the
    // end of the file: one header and one record.
    EXPECT_EQ(ledger.find("\r\n", ledger.find("\r\n") + 2) + 2, ledger.size());
}

TEST_F(KrakenPaper, CloseFindsTheSideOrAsksForIt) {
    // The account holds an XBT long of 1 and an XBT short of 2 at once, and no ETH.
    WriteState("1|10000.|5000.|1.|100.|2.|90.|0.|0.|0.|0.|0.|100.|0.|2|x");
    struct Case {
        const char* args;
        const char* code;
    };
    // The first three requests are well formed but do not point to one open position: no side
    // while both are open, a side that is neither long nor short, and a pair without a position.
    // The last three are refused for the request itself, with a code of their own: a blank id, a
    // pair that is not traded and a price of 0.
    const Case refusals[] = {
        {"{\"pair\":\"XBTEUR\",\"price\":100,\"decision_id\":\"c1\"}", "NO_UNAMBIGUOUS_POSITION"},
        {"{\"pair\":\"XBTEUR\",\"side\":\"buy\",\"price\":100,\"decision_id\":\"c1\"}", "NO_UNAMBIGUOUS_POSITION"},
        {"{\"pair\":\"ETHEUR\",\"price\":100,\"decision_id\":\"c1\"}", "NO_UNAMBIGUOUS_POSITION"},
        {"{\"pair\":\"XBTEUR\",\"side\":\"long\",\"price\":100,\"decision_id\":\"   \"}", "INVALID_CLOSE_REQUEST"},
        {"{\"pair\":\"XBTUSD\",\"side\":\"long\",\"price\":100,\"decision_id\":\"c1\"}", "INVALID_CLOSE_REQUEST"},
        {"{\"pair\":\"XBTEUR\",\"side\":\"long\",\"price\":0,\"decision_id\":\"c1\"}", "INVALID_CLOSE_REQUEST"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.args);
        Answer a(Close(c.args));
        EXPECT_EQ(a.status, "FAILED");
        EXPECT_NE(a.text.find(std::string("(Code: ") + c.code + ")"), std::string::npos) << a.text;
    }
    // The request names no quantity; the whole position is closed. The other spelling of the pair
    // and the upper-case side are understood.
    Answer closeLong(Close("{\"pair\":\"BTC/EUR\",\"side\":\"LONG\",\"price\":110,\"decision_id\":\"c2\"}"));
    EXPECT_EQ(closeLong.Get("action"), "close_long") << closeLong.text;
    EXPECT_EQ(closeLong.Get("quantity"), "1.0");
    // Only the short is left now: no side is needed.
    Answer closeShort(Close("{\"pair\":\"XBTEUR\",\"price\":80,\"decision_id\":\"c3\"}"));
    EXPECT_EQ(closeShort.Get("action"), "close_short") << closeShort.text;
    EXPECT_EQ(closeShort.Get("quantity"), "2.0");
    const KrakenPaperState s = Loaded();
    EXPECT_EQ(s.xbt_long_qty, 0.0);
    EXPECT_EQ(s.xbt_short_qty, 0.0);
}

TEST(KrakenPaperWords, PairsActionsAndJsonTexts) {
    EXPECT_EQ(KPE_NormalizePair(" btc/eur "), "XBTEUR");
    EXPECT_EQ(KPE_NormalizePair("XXBTZEUR"), "XBTEUR");
    EXPECT_EQ(KPE_NormalizePair("xeth/zeur"), "ETHEUR");
    // A slash between the currencies is dropped but a hyphen is not, so this spelling stays
    // unknown; an empty result means the pair is not traded.
    EXPECT_EQ(KPE_NormalizePair("ETH-EUR"), "");
    EXPECT_EQ(KPE_NormalizePair("ETHUSD"), "");
    // Trading words and position words lead to the same four actions, regardless of case and outer
    // blanks; an unknown word gives "".
    const std::pair<const char*, const char*> actions[] = {
        {"Buy", "open_long"},     {"long", "open_long"},          {"SELL", "close_long"}, {" short ", "open_short"},
        {"cover", "close_short"}, {"close_short", "close_short"}, {"exit", ""},
    };
    for (const auto& a : actions) {
        EXPECT_EQ(KPE_NormalizeAction(a.first), a.second) << a.first;
    }
    // A CR LF pair becomes a single \n, and a lone CR becomes \n as well.
    EXPECT_EQ(KPE_JsonEscape("a\\b\"c\r\nd\re\nf\tg"), "a\\\\b\\\"c\\nd\\ne\\nf\\tg");
    // Every control character is escaped (they once went out raw, which is not JSON); a lone CR keeps each
    // caller's own form, and bytes from 0x20 up stay as they are.
    const std::string controls = std::string("\x01\b\f\x1f\x7f", 5) + std::string(1, '\0') + "\xC3\xA9";
    // The zero byte is appended separately with a length, since a plain C string would end at it.
    EXPECT_EQ(KPE_JsonEscape(controls), "\\u0001\\b\\f\\u001F\x7f\\u0000\xC3\xA9");
    // This function writes a lone CR as \r, where KPE_JsonEscape turns it into \n.
    EXPECT_EQ(TAI_JsonEscape(controls + "\r"), "\\u0001\\b\\f\\u001F\x7f\\u0000\xC3\xA9\\r");
    // Whole numbers get a ".0", and fractions are rounded to eight decimals, as the third of 1
    // shows below.
    EXPECT_EQ(KPE_JsonNumber(10000), "10000.0");
    EXPECT_EQ(KPE_JsonNumber(0.25), "0.25");
    EXPECT_EQ(KPE_JsonNumber(-0.4002), "-0.4002");
    EXPECT_EQ(KPE_JsonNumber(1.0 / 3), "0.33333333");
    // Fields are counted from 1, and a number past the last field gives "".
    EXPECT_EQ(KPE_StateField("1|2|3", 3), "3");
    EXPECT_EQ(KPE_StateField("1|2|3", 4), "");
}

}  // namespace

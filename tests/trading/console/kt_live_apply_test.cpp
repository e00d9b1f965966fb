// Live application of a decision against the fake exchanges: nothing reaches an order endpoint unless every
// condition holds, and then exactly one order with the capped quantity; the decision's side, pair, ids and venue
// come from the answer at hand and the run; the credentials, codes and cash the live side shares.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kt_fixture.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_guard.h"
#include "trading/console/kt_live_apply.h"
#include "trading/hub/learning/learning_files.h"
#include "trading/console/kt_live_keys.h"
#include "trading/console/kt_paper_view.h"
#include "trading/exchanges/exch_fixture.h"
#include "trading/intelligence/tiq_micro.h"
#include "tools/system/memory_store.h"
#include "config/atomic_file.h"
#include "config/file_utils.h"
#include "core/text_encoding.h"

using namespace exchfix;

namespace {

// Control ids in the test window. The box is ticked in SetUp because a live run needs it as well
// as a live form state; the console is where the code under test writes its lines.
constexpr int kLiveBox = 5217;
constexpr int kConsole = 5224;
constexpr char kAddOrder[] = "/0/private/AddOrder";
constexpr char kBalance[] = "/0/private/Balance";
// The smallest answer that counts as a placed order: an empty error list together with a
// transaction id. The table of Kraken answers further down shows that neither of the two is enough
// alone.
constexpr char kAccepted[] = R"({"error":[],"result":{"descr":{"order":"buy"},"txid":["OQCLML-BW3P3-BUCMWZ"]}})";

// The user's settings: live trading on for both venues, one order worth at most 5, four whitelisted pairs.
std::string Config(const std::string& keys, bool enabled) {
    // `keys` is pasted directly in front of "live_trading", so it must be empty or end with a
    // comma, as Keys() does. The cap of 5 is in quote currency: at the stored price of 0.5 it
    // allows 10 units, and the quantities in the tests are chosen around that figure.
    return "{" + keys + R"("live_trading":{"enabled":)" + (enabled ? "true" : "false") +
           R"(,"venues":["kraken","binance"],"max_order_notional":5,)"
           R"("pair_whitelist":["XRP/USD","ADA/USD","DOGE/USD","XRPUSDT"]}})";
}
// Both venues get the same key and secret, so a single fake set up with that secret can check the
// signed requests of either.
std::string Keys() {
    return std::string("\"KrakenAPIKey\":\"") + kKey + "\",\"KrakenAPISecret\":\"" + kKrakenSecret +
           "\",\"BinanceAPIKey\":\"" + kKey + "\",\"BinanceAPISecret\":\"" + kKrakenSecret + "\",";
}

// The prose before the brace makes the code find the JSON object inside a longer answer. The
// members are inserted unchecked, so a caller can also build a broken record, for instance by
// ending them with a comma.
std::string Decision(const std::string& members) {
    return R"(Here is my call. {"trade_result":{)" + members + "}}";
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One parameter of a form body or query ("" when absent), as a number.
double Param(const std::string& form, const std::string& name) {
    // The added separators let the first and the last parameter match the same "&name=" pattern as
    // the others, and keep a name from matching the tail of a longer one. For "volume=10" the
    // wrapped text is "&volume=10&": the match is at 0, the value starts at 0 + 6 + 2 = 8 and ends
    // before the separator at 10.
    const std::string wrapped = "&" + form + "&";
    const size_t at = wrapped.find("&" + name + "=");
    if (at == std::string::npos) {
        // An absent parameter gives -1, which lets a table expect "no price" with the same
        // comparison it uses for a real price.
        return -1;
    }
    const size_t start = at + name.size() + 2;
    return std::strtod(wrapped.substr(start, wrapped.find('&', start) - start).c_str(), nullptr);
}

// The Kraken client's cache clock stands still, so the stored tickers stay fresh through a test.
uint64_t StillTick() {
    return 5000000;
}

// The hook is a plain function, so its count has to live outside the fixture. SetUp puts it back
// to zero; a test then reads how often the positions view was asked to refresh.
int g_refreshes = 0;
void CountRefresh(HWND) {
    ++g_refreshes;
}

class LiveApply : public FakeExchangeTest {
  protected:
    // Settings, guard, hooks and tick source belong to the whole process, so they are replaced
    // here before each test. Otherwise one test's trade count or venue would decide the outcome of
    // the next.
    void SetUp() override {
        FakeExchangeTest::SetUp();
        fake().Setup(kKrakenSecret);
        KT_Settings() = KT_ConsoleSettings();
        KT_Guard() = KT_GuardState();
        UseConfig(Config(Keys(), true));
        KT_SetConsoleState("S1", "T1", "");
        console_.Check(kLiveBox, true);
        g_refreshes = 0;
        INT_KT_SetRefreshPositionsHook(&CountRefresh);
        KRAKEN_SetTickSource(&StillTick);
        // Each of the three pairs gets a last price of 0.5 in the client's public cache, so
        // pricing an order needs no ticker request. The tick source is replaced first, which puts
        // storing and reading under the same standing clock.
        for (const char* code : {"XXRPZUSD", "ADAUSD", "XDGUSD"}) {
            KRAKEN_PublicCacheStore(std::string("TICKER|pair=") + code,
                                    std::string(R"({"error":[],"result":{")") + code + R"(":{"c":["0.5","1"]}}})");
        }
    }
    // Undoes SetUp in the process-wide places: hook, clock, arming and configuration. The base
    // class comes last because its own teardown should find nothing of this fixture still in
    // force.
    void TearDown() override {
        INT_KT_SetRefreshPositionsHook(nullptr);
        KRAKEN_SetTickSource(nullptr);
        DisarmLiveTrading();
        UseConfig("");
        FakeExchangeTest::TearDown();
    }

    // The run as run once commits it: live on the venue, request "req-1" of session "S1".
    static KT_FormState LiveForm(const char* venue) {
        KT_FormState f;
        f.venue_key = venue;
        f.execution_mode = "live";
        f.live = 1;
        f.schedule_mode = "interval";
        f.interval_minutes = 15;
        f.decision_mode = "auto";
        f.pair_mode = "manual";
        f.pair = "XRP/USD";
        f.session_id = "S1";
        f.request_id = "req-1";
        // This is the run's own whitelist, not the user's one in Config. ETH/USD is in this list
        // and missing from the other, which lets a test pass the first check and be stopped by the
        // second; ETH/BTC is in neither.
        f.pair_whitelist = "xrp/usd,ada/usd,doge/usd,eth/usd,xrp/usdt";
        return f;
    }
    // The armed venue is a separate argument so that a test can arm one venue and commit a run for
    // another. The form is committed last, so the run starts with the gate already in its final
    // state.
    void StartRun(const KT_FormState& form, const char* armedVenue) {
        ArmLiveTrading(armedVenue);
        INT_KT_CommitFormState(form, "ui:runonce");
    }
    // Kraken's account holds this much USD; the next order is answered with `orderAnswer`.
    void KrakenAnswers(const std::string& usd, const std::string& orderAnswer) {
        // A buy reads the account's cash before it is sized, so the balance must be queued along
        // with the order answer and before Apply is called.
        fake().Queue(kBalance, 200, R"({"error":[],"result":{"ZUSD":")" + usd + R"("}})", 5);
        fake().Queue(kAddOrder, 200, orderAnswer);
    }
    std::string Apply(const std::string& answer) {
        // The console is emptied first, so the returned text holds the lines of this one call. The
        // middle argument stays empty; the decision travels in the answer alone.
        console_.SetText(kConsole, "");
        INT_KT_LiveApplyTradeFromResult(console_.hwnd(), "", answer);
        return console_.Text(kConsole);
    }
    // The order requests the fake received since the last look.
    std::vector<Request> Orders() {
        // Taking the log also empties it, so a second call sees new requests only. Balance
        // requests are dropped on the way, which is why tests that must prove complete silence
        // look at the fake's log directly.
        std::vector<Request> orders;
        for (const Request& r : fake().TakeLog()) {
            if (plain::StartsWith(r.path, kAddOrder) || plain::StartsWith(r.path, "/api/v3/order")) {
                orders.push_back(r);
            }
        }
        return orders;
    }

    // Members are built in this order and destroyed in reverse, so the scratch program folder is
    // there before the window and outlasts it. The file of live positions lies under that folder,
    // which gives every test an empty position book.
    ScratchProgram program_;
    ktfix::ConsoleWindow console_;
};

// Follows one accepted buy through all its effects: order request, console lines, stored position,
// guard count and view refresh. The 100 USD of cash would pay for all 20 XRP, so the order cap
// alone reduces the quantity, to 5 / 0.5 = 10.
TEST_F(LiveApply, EveryConditionMetSendsOneOrderWithTheCappedQuantity) {
    StartRun(LiveForm("kraken"), "kraken");
    KrakenAnswers("100.0", kAccepted);
    // 20 XRP at the market price 0.5 is worth 10, over the user's cap of 5 for one order.
    const std::string text = Apply(Decision(R"("decision":"buy","pair":"XRP/USD","qty":20,"request_id":"req-1")"));
    const std::vector<Request> orders = Orders();
    ASSERT_EQ(orders.size(), 1u) << text;
    EXPECT_TRUE(Has(orders[0].body, "pair=XXRPZUSD&type=buy&ordertype=market&")) << orders[0].body;
    EXPECT_DOUBLE_EQ(Param(orders[0].body, "volume"), 10) << orders[0].body;
    EXPECT_TRUE(Has(text, "[Live] Quantity capped for XRP/USD: 20.00000000 -> 10.00000000 (max_order_notional)"))
        << text;
    EXPECT_TRUE(Has(text, std::string("[Live] Kraken order submitted: ") + kAccepted)) << text;
    // The position is booked with the capped quantity, not the 20 the decision asked for. A later
    // sell is limited by this figure, so booking the wrong one would allow selling more than was
    // bought.
    EXPECT_DOUBLE_EQ(INT_KT_LivePosition("kraken", "XRP/USD").qty, 10);
    EXPECT_EQ(KT_Guard().trades_today, 1);  // a live fill counts for the guardrails
    EXPECT_EQ(g_refreshes, 1);
    EXPECT_EQ(KT_Settings().request_id, "req-1");
}

TEST_F(LiveApply, QuantityAndOrderTypeFollowTheDecision) {
    struct Case {
        const char* members;
        const char* orderType;
        double volume;
        double price;  // -1: the order carries none
    };
    // Every order here is worth at most 2 and so stays under the cap of 5; the expected volumes
    // are the plain results of the sizing: 2 / 0.5 = 4 and 1.5 / 0.5 = 3. The upper-case LIMIT
    // shows that the order type is read without regard to case.
    const Case cases[] = {
        {R"("notional_usd":2,"entry_price":0.5)", "market", 4, -1},            // notional / entry price
        {R"("notional_usd":1.5)", "market", 3, -1},                            // notional at the market price
        {R"("qty":3,"order_type":"limit","entry_price":0)", "market", 3, -1},  // a limit without a price
        {R"("qty":3,"order_type":"LIMIT","entry_price":0.4)", "limit", 3, 0.4},
    };
    StartRun(LiveForm("kraken"), "kraken");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        // The fake is set up anew for each case, so that a balance or order answer left over from
        // the case before cannot serve this one.
        fake().Setup(kKrakenSecret);
        KrakenAnswers("100.0", kAccepted);
        const std::string text =
            Apply(Decision(std::string(R"("decision":"buy","pair":"XRP/USD","request_id":"req-1",)") + c.members));
        const std::vector<Request> orders = Orders();
        ASSERT_EQ(orders.size(), 1u) << text;
        EXPECT_TRUE(Has(orders[0].body, std::string("&ordertype=") + c.orderType + "&")) << orders[0].body;
        EXPECT_DOUBLE_EQ(Param(orders[0].body, "volume"), c.volume) << orders[0].body;
        EXPECT_DOUBLE_EQ(Param(orders[0].body, "price"), c.price) << orders[0].body;
    }
}

TEST_F(LiveApply, ABuyIsCutToTheQuoteCashAfterTheFee) {
    StartRun(LiveForm("kraken"), "kraken");
    // The live cash limit takes its fee from the paper fee setting. 100 basis points make the
    // divisor 1.01, so 2.02 of cash leaves 2 to spend, and 2 / 0.5 = 4. The 8 XRP asked for are
    // worth 4, below the order cap, so the cash is what limits this buy.
    KT_Settings().paper_fee_bps = 100;  // 1 %
    KrakenAnswers("2.02", kAccepted);
    const std::string text = Apply(Decision(R"("decision":"buy","pair":"XRP/USD","qty":8,"request_id":"req-1")"));
    const std::vector<Request> orders = Orders();
    ASSERT_EQ(orders.size(), 1u) << text;
    EXPECT_DOUBLE_EQ(Param(orders[0].body, "volume"), 4) << orders[0].body;  // 2.02 / 1.01 / 0.5
    EXPECT_TRUE(Has(text, "(cash_limit)")) << text;
}

// A learned policy caps one position at its share of the quote cash, as it does for a paper buy.
TEST_F(LiveApply, ALearnedPositionCapCutsABuy) {
    // The learned cap applies when learning is switched on and a policy file gives the percentage,
    // so the test provides both before the run starts.
    KT_LearningSettings learning;
    learning.enabled = 1;
    KT_Learning_SetSettings(learning);
    ASSERT_TRUE(KT_Learning_WriteTextFile(KT_Learning_PolicyPath(), R"({"risk_limits":{"max_position_pct":6}})"));
    StartRun(LiveForm("kraken"), "kraken");
    KrakenAnswers("10.0", kAccepted);
    // 8 XRP at 0.5 cost 4, which is within both the order cap of 5 and the 10 USD of cash. The
    // learned limit is therefore the one that cuts: 6 % of 10 is 0.6, and 0.6 / 0.5 = 1.2.
    const std::string text = Apply(Decision(R"("decision":"buy","pair":"XRP/USD","qty":8,"request_id":"req-1")"));
    // The default settings go back before the assertions that follow, since a failed ASSERT leaves
    // the function at once and would carry the enabled learning into later tests.
    KT_Learning_SetSettings(KT_LearningSettings());
    const std::vector<Request> orders = Orders();
    ASSERT_EQ(orders.size(), 1u) << text;
    EXPECT_DOUBLE_EQ(Param(orders[0].body, "volume"), 1.2) << orders[0].body;  // 6 % of 10 at 0.5
    EXPECT_TRUE(Has(text, "(learned_position_cap)")) << text;
}

// A whole live cycle: what the engine bought is what a sell may sell, whatever the decision or the account says.
TEST_F(LiveApply, ASellSellsAtMostThePositionTheEngineBought) {
    StartRun(LiveForm("kraken"), "kraken");
    // The buy comes first because a sell can draw only on a position the engine itself has
    // recorded. 6 ADA at 0.5 are worth 3, so no limit changes the quantity.
    KrakenAnswers("100.0", kAccepted);
    Apply(Decision(R"("decision":"open_trade","pair":"ADA/USD","qty":6,"request_id":"req-1")"));
    // Reading the orders also empties the log, so the check on the sell below sees the sell's
    // requests alone.
    ASSERT_EQ(Orders().size(), 1u);
    ASSERT_DOUBLE_EQ(INT_KT_LivePosition("kraken", "ADA/USD").qty, 6);

    // Overwrites the stored ticker, so that the sale is priced above the purchase. The gain is 6 *
    // (0.6 - 0.5) = 0.6 before the fee, which is why the check below asks for more than 0.5 and
    // not for an exact sum.
    KRAKEN_PublicCacheStore("TICKER|pair=ADAUSD", R"({"error":[],"result":{"ADAUSD":{"c":["0.6","1"]}}})");
    // The account claims 5000 ADA and the decision asks for 500, while the engine holds 6. At 0.6
    // the order cap alone would still let 5 / 0.6 = 8.33 through, so a volume of 6 can come only
    // from the recorded position.
    fake().Queue(kBalance, 200, R"({"error":[],"result":{"ADA":"5000","ZUSD":"100"}})", 5);
    fake().Queue(kAddOrder, 200, kAccepted);
    const std::string text = Apply(Decision(R"("decision":"exit","pair":"ADA/USD","qty":500,"request_id":"req-1")"));
    std::vector<Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 1u) << text;  // the order alone: no balance is read to size a sell
    EXPECT_TRUE(Has(log[0].body, "pair=ADAUSD&type=sell&ordertype=market&")) << log[0].body;
    EXPECT_DOUBLE_EQ(Param(log[0].body, "volume"), 6) << log[0].body;
    EXPECT_DOUBLE_EQ(INT_KT_LivePosition("kraken", "ADA/USD").qty, 0);
    // The buy and the sell count as one trade each; closing a position is not exempt from the
    // daily count.
    EXPECT_EQ(KT_Guard().trades_today, 2);
    EXPECT_GT(KT_Guard().realized_pnl_today, 0.5);  // 6 bought at 0.5, sold at 0.6, less the fee

    // Flat again: a sell without a quantity has nothing to sell.
    const std::string flat = Apply(Decision(R"("decision":"sell","pair":"ADA/USD","request_id":"req-1")"));
    EXPECT_TRUE(Orders().empty()) << flat;
    EXPECT_TRUE(Has(flat, "[Live] No executable quantity for ADA/USD.")) << flat;
}

// The engine's positions live in a file, so a position bought before a restart can still be sold; a file that
// cannot be read stops live orders and stays as it is.
TEST_F(LiveApply, ThePositionFileOutlivesTheProcessAndIsNeverReplacedWhenUnreadable) {
    StartRun(LiveForm("kraken"), "kraken");
    const std::wstring path = program_.Path(L"LiveTrading\\live_positions.json");
    // The file is written here before the engine has stored any position, so its folder has to be
    // created first.
    ASSERT_EQ(UTL_MakeAllDirs(plain::Utf8(program_.Path(L"LiveTrading\\"))), 1);
    // The same pair is listed under two venues with different quantities. A position is identified
    // by venue and pair together: a lookup by pair alone could sell 7, or 10, in place of Kraken's
    // 3.
    ASSERT_EQ(UTL_AtomicWriteFileW(path, R"({"positions":[{"venue":"kraken","pair":"XRP/USD","qty":3,"avg_entry":0.4},)"
                                         R"({"venue":"binance","pair":"XRP/USD","qty":7,"avg_entry":0.4}]})"),
              1);
    KrakenAnswers("100.0", kAccepted);
    // The decision names no quantity, so the sell takes the whole recorded position of 3.
    const std::string text = Apply(Decision(R"("decision":"sell","pair":"XRP/USD","request_id":"req-1")"));
    const std::vector<Request> orders = Orders();
    ASSERT_EQ(orders.size(), 1u) << text;
    EXPECT_DOUBLE_EQ(Param(orders[0].body, "volume"), 3) << orders[0].body;
    std::string stored;
    ASSERT_EQ(UTL_ReadFileBytesW(path, stored), 1);
    // The sold position disappears from the file and is not kept with a quantity of zero, and the
    // Binance entry stays. The comparison covers the exact text, so a changed member order or
    // number format fails here too.
    EXPECT_EQ(stored, R"({"positions":[{"venue":"binance","pair":"XRP/USD","qty":7,"avg_entry":0.4}]})");

    // Cut off in the middle of a record, as the JSON lacks its closing brackets. Reading this as
    // "no positions" would let the next fill overwrite what the file still tells about the
    // holdings.
    const std::string truncated = R"({"positions":[{"venue":"kraken","pair":"XRP/USD","qty":3)";
    ASSERT_EQ(UTL_AtomicWriteFileW(path, truncated), 1);
    KrakenAnswers("100.0", kAccepted);
    // Apart from the file, this buy meets every condition: 2 XRP at 0.5 are worth 1, with 100 USD
    // of cash. The refusal can therefore come only from the unreadable positions.
    const std::string refused = Apply(Decision(R"("decision":"buy","pair":"XRP/USD","qty":2,"request_id":"req-1")"));
    EXPECT_TRUE(Orders().empty()) << refused;
    EXPECT_TRUE(Has(refused, "[Live] Live positions file cannot be read: ")) << refused;
    ASSERT_EQ(UTL_ReadFileBytesW(path, stored), 1);
    EXPECT_EQ(stored, truncated);
}

TEST_F(LiveApply, TheSideComesFromTheClosedVocabularyOnly) {
    struct Case {
        const char* decision;
        const char* line;
    };
    // The first three words contain "buy" or "close" but are not in the vocabulary, so a search
    // for part of a word would wrongly trade on them. "close_long" is known: it gets as far as
    // sizing and fails there because no DOGE is held, whereas a buy of 2 would have gone through.
    const Case cases[] = {
        {"no_buy", "[Live] HOLD/NO-TRADE decision received."},
        {"long_close", "[Live] HOLD/NO-TRADE decision received."},
        {"buy_maybe", "[Live] HOLD/NO-TRADE decision received."},
        {"close_long", "[Live] No executable quantity for DOGE/USD."},  // a sell, and nothing is held
    };
    StartRun(LiveForm("kraken"), "kraken");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decision);
        KrakenAnswers("100.0", kAccepted);
        const std::string text = Apply(Decision(std::string(R"("decision":")") + c.decision +
                                                R"(","pair":"DOGE/USD","qty":2,"request_id":"req-1")"));
        EXPECT_TRUE(Orders().empty()) << text;
        EXPECT_TRUE(Has(text, c.line)) << text;
        fake().Setup(kKrakenSecret);
    }
}

TEST_F(LiveApply, NothingIsSentWhileTheGateIsClosed) {
    struct Case {
        const char* name;
        bool switchOn;
        bool armed;
        const char* members;
        const char* line;
    };
    // Each case breaks one condition and keeps the others, so the expected line names the check
    // that stopped it. The last case brings its own entry price because no ETH ticker is stored;
    // its order is worth 2, so neither price nor cap gets in the way.
    const Case cases[] = {
        // With the switch off not even the account can be read, so there is no cash to buy with.
        {"switch off", false, true, R"("decision":"buy","qty":2,"request_id":"req-1")",
         "[Live] No executable quantity for XRP/USD."},
        {"never armed", true, false, R"("decision":"buy","qty":2,"request_id":"req-1")",
         "[Live] Live order gate refused: LIVE_PROMOTION_NOT_CONFIRMED"},
        {"another run's decision", true, true, R"("decision":"buy","qty":2,"request_id":"req-0")",
         "[Live] Live order gate refused: LIVE_DECISION_NOT_CURRENT"},
        {"decision without ids", true, true, R"("decision":"buy","qty":2)",
         "[Live] Live order gate refused: LIVE_DECISION_NOT_CURRENT"},
        {"pair outside the user's live whitelist", true, true,
         R"("decision":"buy","qty":2,"request_id":"req-1","pair":"ETH/USD","entry_price":1,"order_type":"limit")",
         "[Live] Live order gate refused: LIVE_PAIR_NOT_WHITELISTED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().Setup(kKrakenSecret);
        UseConfig(Config(Keys(), c.switchOn));
        // The gate is closed before each case, or the arming of the case before would still hold
        // in the one that must run unarmed.
        KT_LiveGateDisarm();
        if (c.armed) {
            ArmLiveTrading("kraken");
        } else {
            // The unarmed case still gets the promotion state that allows live trading. Without it
            // the run would be stopped by the promotion check, and the gate's own demand for a
            // confirmation would not be reached.
            KT_MicroSetCurrentPromotionState("live_enabled");
        }
        INT_KT_CommitFormState(LiveForm("kraken"), "ui:runonce");
        KrakenAnswers("100.0", kAccepted);
        // The pair goes in front of the case's members. The last case names a second one, and its
        // refusal for a pair off the whitelist shows that the later ETH/USD counts, because
        // XRP/USD is on the user's list.
        const std::string text = Apply(Decision(std::string(R"("pair":"XRP/USD",)") + c.members));
        EXPECT_TRUE(Orders().empty()) << text;
        EXPECT_TRUE(Has(text, c.line)) << text;
        // A refused order must leave no trace: it uses up none of the day's trades and triggers no
        // refresh of the positions.
        EXPECT_EQ(KT_Guard().trades_today, 0);
        EXPECT_EQ(g_refreshes, 0);
    }
}

TEST_F(LiveApply, OnlyTheAnswerAtHandIsApplied) {
    StartRun(LiveForm("kraken"), "kraken");
    KrakenAnswers("100.0", kAccepted);
    // Another run's answer waits in the timer tools' last result; it must never be taken up.
    const std::wstring memory = testenv::MakeScratchDir(L"live-memory");
    // The memory store is pointed at a scratch folder for this test, so the planted answer does
    // not land among other stored entries. The folder is removed again at the end.
    MCP_MemorySetFolder(memory + L"\\Memory\\");
    MCP_MemoryInitTree();
    // The planted decision is valid in every respect, including the current request id. If the
    // code fell back to it, an order would go out, so the empty order list below is real proof.
    ASSERT_EQ(
        MCP_MemoryStore("Timer::LastResult",
                        HTP_Utf8ToWide(Decision(R"("decision":"buy","pair":"XRP/USD","qty":2,"request_id":"req-1")")),
                        0, 0, 0),
        1);
    const std::string text = Apply("The model answered without a decision.");
    EXPECT_TRUE(Orders().empty()) << text;
    EXPECT_TRUE(Has(text, "[Live] No trade_result JSON found. No live order executed.")) << text;
    MCP_MemorySetFolder(L"");
    testenv::RemoveTree(memory);
}

TEST_F(LiveApply, KrakenAnswersCountAsSubmittedOnlyWithATransactionId) {
    // 300 characters push the whole answer over the 240 that the console line may show, so the
    // second case tests the cut and a successful submission at once.
    const std::string longText(300, 'x');
    struct Case {
        std::string answer;
        bool submitted;
    };
    // Success needs both an empty error list and a transaction id in the list. The fifth case has
    // an id next to an error and is still rejected; the last two show that an unexpected result
    // shape or a page that is not JSON is rejected as well.
    const Case cases[] = {
        {kAccepted, true},
        {R"({"error":[],"result":{"descr":{"order":")" + longText + R"("},"txid":["O1"]}})", true},
        {R"({"error":[],"result":{"descr":{"order":"buy"}}})", false},  // no transaction id
        {R"({"error":[],"result":{"txid":[]}})", false},
        {R"({"error":["EOrder:Insufficient funds"],"result":{"txid":["O1"]}})", false},
        {R"({"error":["EGeneral:Internal error"],"result":[]})", false},  // an empty list elsewhere is no success
        {"<html>busy</html>", false},
    };
    StartRun(LiveForm("kraken"), "kraken");
    int trades = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        fake().Setup(kKrakenSecret);
        KrakenAnswers("100.0", c.answer);
        const std::string text = Apply(Decision(R"("decision":"buy","pair":"XRP/USD","qty":2,"request_id":"req-1")"));
        // In every case one order does reach the exchange. The answers differ only in how they are
        // counted afterwards, so a rejection must not lead to a second attempt.
        EXPECT_EQ(Orders().size(), 1u) << text;
        const std::string line =
            std::string(c.submitted ? "[Live] Kraken order submitted: " : "[Live] Kraken order rejected: ") +
            c.answer.substr(0, 240);
        EXPECT_TRUE(Has(text, line)) << text;
        // For a long answer the first 241 characters must not appear. For a short one substr
        // returns the entire answer, which rightly does appear, so the length condition keeps that
        // from counting as a failure.
        EXPECT_FALSE(Has(text, c.answer.substr(0, 241)) && c.answer.size() > 240) << "not cut at 240";
        // The guard is not reset between cases, so the expected count is a running total: it goes
        // 1, 2 and then stays at 2 through the five rejections.
        trades += c.submitted ? 1 : 0;
        EXPECT_EQ(KT_Guard().trades_today, trades);
    }
}

TEST_F(LiveApply, BinanceOrdersGoThroughTheSameGate) {
    // No balance is queued here: the fake Binance account has USDT of its own, enough for an order
    // worth 2 * 0.5 = 1.
    StartRun(LiveForm("binance"), "binance");
    const std::string text = Apply(Decision(R"("decision":"buy","pair":"XRP/USDT","qty":2,"entry_price":0.5,)"
                                            R"("order_type":"limit","request_id":"req-1")"));
    const std::vector<Request> orders = Orders();
    ASSERT_EQ(orders.size(), 1u) << text;
    EXPECT_EQ(orders[0].method, "POST");
    // Query and body are joined, so the checks hold wherever the client puts the parameters.
    // Without a question mark, npos + 1 wraps to 0 and the whole path is taken, which does no harm
    // to the search.
    const std::string params = orders[0].path.substr(orders[0].path.find('?') + 1) + "&" + orders[0].body;
    EXPECT_TRUE(Has(params, "symbol=XRPUSDT&side=BUY&type=LIMIT&")) << params;
    EXPECT_DOUBLE_EQ(Param(params, "quantity"), 2) << params;
    EXPECT_DOUBLE_EQ(Param(params, "price"), 0.5) << params;
    EXPECT_EQ(orders[0].verdict, "ok");
    EXPECT_TRUE(Has(text, "[Live] Binance order submitted: {")) << text;

    // The next order gets an error status with Binance's own code. The request is still sent once,
    // but the count stays at the 1 of the first order because a failed order is no trade.
    fake().Queue("/api/v3/order", 400, R"({"code":-2010,"msg":"Account has insufficient balance."})");
    const std::string refused = Apply(Decision(R"("decision":"buy","pair":"XRP/USDT","qty":2,"entry_price":0.5,)"
                                               R"("order_type":"limit","request_id":"req-1")"));
    EXPECT_EQ(Orders().size(), 1u);
    EXPECT_TRUE(Has(refused, "[Live] Binance order failed: ")) << refused;
    EXPECT_EQ(KT_Guard().trades_today, 1);
}

TEST_F(LiveApply, TheWhitelistAndTheOverrideBindTheOrder) {
    struct Case {
        const char* override;
        const char* pair;
        const char* line;
    };
    // The three cases end in three different lines: a decision pair outside the run's whitelist,
    // an override outside it, and an override that is allowed but differs from the pair decided.
    // In the last case both pairs are whitelisted, so only the mismatch can stop the order.
    const Case cases[] = {
        {"", "ETH/BTC", "[Live] Pair not in whitelist: ETH/BTC. No live order executed."},
        {"ETH/BTC", "ETH/BTC", "[Live] Override pair not in whitelist: ETH/BTC. No live order executed."},
        {"ADA/USD", "XRP/USD",
         "[Live] Decision pair XRP/USD is not the override pair ADA/USD. No live order executed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        KT_FormState form = LiveForm("kraken");
        form.pair_override = c.override;
        StartRun(form, "kraken");
        KrakenAnswers("100.0", kAccepted);
        const std::string text =
            Apply(Decision(std::string(R"("decision":"buy","qty":2,"request_id":"req-1","pair":")") + c.pair + "\""));
        EXPECT_TRUE(Orders().empty()) << text;
        EXPECT_TRUE(Has(text, c.line)) << text;
        fake().Setup(kKrakenSecret);
    }
}

// The run's venue is the one its form state was committed with: switching the console to another venue while the
// decision is awaited changes nothing about where the order goes.
TEST_F(LiveApply, TheVenueIsReadOnceForTheRun) {
    StartRun(LiveForm("kraken"), "kraken");
    // The console's venue changes after the commit and before the answer is applied. If the venue
    // were read again at that point, the order would go to Binance with a pair chosen for Kraken.
    INT_KT_SetCurrentVenue("binance");
    KrakenAnswers("100.0", kAccepted);
    const std::string text = Apply(Decision(R"("decision":"buy","pair":"XRP/USD","qty":2,"request_id":"req-1")"));
    const std::vector<Request> orders = Orders();
    ASSERT_EQ(orders.size(), 1u) << text;
    EXPECT_TRUE(plain::StartsWith(orders[0].path, kAddOrder));
    EXPECT_TRUE(Has(text, "[Live] Kraken order submitted: ")) << text;
}

// Live is what the effective form state says, not what the settings or a leftover flag say.
TEST_F(LiveApply, APaperRunNeverTradesLiveWhateverTheSettingsSay) {
    KT_FormState form = LiveForm("kraken");
    form.execution_mode = "paper";
    form.live = 0;
    StartRun(form, "kraken");
    // Set after the commit so that it contradicts the paper run. The gate is armed for Kraken too,
    // which leaves the committed form state as the one thing that keeps this decision from
    // trading.
    KT_Settings().execution_mode = "live";
    KrakenAnswers("100.0", kAccepted);
    const std::string answer = Decision(R"("decision":"buy","pair":"XRP/USD","qty":2,"request_id":"req-1")");
    // Called directly and not through Apply, which would empty the console before the second call.
    // The two checks at the end cover both calls: not even a balance request, and not one console
    // line.
    INT_KT_LiveApplyTradeFromResult(console_.hwnd(), "", answer);
    // A committed live run whose live box has been unticked since is paper too.
    console_.Check(kLiveBox, false);
    // The box is cleared before this commit, so the form asks for live while the window says
    // otherwise. Live needs both.
    INT_KT_CommitFormState(LiveForm("kraken"), "ui:runonce");
    INT_KT_LiveApplyTradeFromResult(console_.hwnd(), "", answer);
    EXPECT_TRUE(fake().TakeLog().empty());
    EXPECT_EQ(console_.Text(kConsole), "");
}

TEST_F(LiveApply, RefusalsBeforeTheOrderSendNothing) {
    struct Case {
        const char* name;
        const char* members;
        const char* line;
    };
    // No answers are queued, because neither case may get as far as a request. The first gives
    // neither a quantity nor a notional value; the second leaves a comma before the closing brace,
    // so the record is not valid JSON and counts as missing.
    const Case cases[] = {
        {"nothing to size", R"("decision":"buy","pair":"XRP/USD","request_id":"req-1")",
         "[Live] No executable quantity for XRP/USD."},
        {"unparsable record", R"("decision":"buy",)", "[Live] No trade_result JSON found."},
    };
    StartRun(LiveForm("kraken"), "kraken");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = Apply(Decision(c.members));
        EXPECT_TRUE(fake().TakeLog().empty()) << text;
        EXPECT_TRUE(Has(text, c.line)) << text;
    }

    // The daily guardrails stop a live order as they stop a paper one.
    KT_Guard().max_trades_per_day = 1;
    KT_Guard().day_key = INT_KT_TodayKey();
    KT_Guard().trades_today = 1;
    KrakenAnswers("100.0", kAccepted);
    const std::string blocked = Apply(Decision(R"("decision":"buy","pair":"XRP/USD","qty":2,"request_id":"req-1")"));
    EXPECT_TRUE(Orders().empty()) << blocked;
    EXPECT_TRUE(Has(blocked, "[Guardrails] Live order blocked: daily trades 1 reached limit 1")) << blocked;
}

TEST_F(LiveApply, VenueAndPromotionGatesSetTheWarningState) {
    // The gate is armed for Kraken while the run names a venue without live orders. The message
    // shows the display name, and the warning state is left in the settings for the console to
    // show.
    KT_FormState form = LiveForm("okx");
    form.venue_display = "OKX";
    StartRun(form, "kraken");
    const std::string answer = Decision(R"("decision":"buy","pair":"XRP/USD","qty":2,"request_id":"req-1")");
    EXPECT_TRUE(Has(Apply(answer), "[Live] Venue does not support live orders: OKX"));
    EXPECT_EQ(KT_Settings().live_warning_state, "blocked_venue_unsupported");

    // A new run on a supported venue gets past the first check. The promotion state is changed
    // after StartRun, because arming comes earlier and the state that matters is the one in force
    // when the answer is applied.
    StartRun(LiveForm("kraken"), "kraken");
    KT_MicroSetCurrentPromotionState("live_review_required");
    EXPECT_TRUE(Has(Apply(answer), "[Live] Promotion state blocks live execution: live_review_required"));
    EXPECT_EQ(KT_Settings().live_warning_state, "blocked_promotion_state");
    EXPECT_TRUE(fake().TakeLog().empty());
}

TEST_F(LiveApply, MissingCredentialsSendNothing) {
    StartRun(LiveForm("kraken"), "kraken");
    // The keys are changed after the run has started, so they are read when the order is due. The
    // marked key alone makes the pair unusable, and the line about credentials shows that this is
    // noticed before sizing, which would otherwise report that there is no executable quantity.
    UseConfig(Config("\"KrakenAPIKey\":\"crypted-abc\",\"KrakenAPISecret\":\"c2HzcnT7UQxpPGpioh==\",", true));
    const std::string text = Apply(Decision(R"("decision":"buy","pair":"XRP/USD","qty":2,"request_id":"req-1")"));
    EXPECT_TRUE(Orders().empty()) << text;
    EXPECT_TRUE(Has(text, "[Live] Kraken credentials missing.")) << text;
}

// --- the shared services

TEST(KtLiveKeys, PairSymbolAndAssetCodes) {
    struct Case {
        const char* pair;
        const char* kraken;
        const char* binance;
    };
    // Kraken's older assets carry an X or Z prefix and newer ones such as DOT and SOL do not;
    // beside those the dollar stays a plain USD. A USDT quote becomes the dollar on Kraken, and a
    // USD quote becomes USDT on Binance. A pair without a slash passes through unchanged, and an
    // empty one gives Binance's default symbol but no Kraken code.
    const Case cases[] = {
        {"ETH/XBT", "XETHXXBT", "ETHXBT"},
        {"eth/usd", "XETHZUSD", "ETHUSDT"},
        {"XBT/USDT", "XXBTZUSD", "XBTUSDT"},
        {"DOT/USDT", "DOTUSD", "DOTUSDT"},
        {"DOTUSDT", "DOTUSDT", "DOTUSDT"},
        {" sol/usd ", "SOLUSD", "SOLUSDT"},
        {"", "", "BTCUSDT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair);
        EXPECT_EQ(INT_KT_KrakenPairCode(c.pair), c.kraken);
        EXPECT_EQ(INT_KT_BinanceSymbol(c.pair), c.binance);
    }
    EXPECT_EQ(INT_KT_KrakenAssetCode(" btc"), "XXBT");
    EXPECT_EQ(INT_KT_KrakenAssetCode("usd"), "ZUSD");
    EXPECT_EQ(INT_KT_KrakenAssetCode("dot"), "DOT");
}

TEST(KtLiveKeys, BalanceOfAnAsset) {
    testenv::InitJson();
    // A balance is looked up under the code asked for and, for currencies with a Z prefix, under
    // the plain name too: ZUSD finds "USD". An asset that is not listed, a truncated answer and a
    // blank text all give 0, so a caller cannot tell these cases apart from an empty account.
    EXPECT_DOUBLE_EQ(INT_KT_KrakenBalanceOf(R"({"result":{"XXBT":"0.5"}})", "XXBT"), 0.5);
    EXPECT_DOUBLE_EQ(INT_KT_KrakenBalanceOf(R"({"result":{"USD":"10"}})", "ZUSD"), 10);
    EXPECT_DOUBLE_EQ(INT_KT_KrakenBalanceOf(R"({"result":{"EUR":"3"}})", "ZEUR"), 3);
    EXPECT_DOUBLE_EQ(INT_KT_KrakenBalanceOf(R"({"result":{"XXBT":"0.5"}})", "XETH"), 0);
    EXPECT_DOUBLE_EQ(INT_KT_KrakenBalanceOf("{\"result\":", "XXBT"), 0);
    EXPECT_DOUBLE_EQ(INT_KT_KrakenBalanceOf("  ", "XXBT"), 0);
}

TEST(KtLiveKeys, CredentialsThatCannotBeUsedCountAsMissing) {
    testenv::InitJson();
    struct Case {
        const char* name;
        std::string keys;
        int32_t kraken;
        int32_t binance;
    };
    // One bad half spoils a pair: in the second case Kraken's key carries the cipher mark and
    // Binance's secret does. "YWJj" is valid Base64 but holds only three bytes, so length is
    // checked as well as form. The last secret uses the URL alphabet without padding and is
    // accepted. Where no Binance entries are given, the expected result there is 0.
    const Case cases[] = {
        {"usable", Keys(), 1, 1},
        {"still enciphered",
         R"("KrakenAPIKey":"crypted-0a1b","KrakenAPISecret":"c2VjcmV0LWtyYWtlbg==","BinanceAPIKey":"k",)"
         R"("BinanceAPISecret":"crypted-77",)",
         0, 0},
        {"secret not Base64", R"("KrakenAPIKey":"k1","KrakenAPISecret":"not*base64*at*all",)", 0, 0},
        {"secret too short", R"("KrakenAPIKey":"k1","KrakenAPISecret":"YWJj",)", 0, 0},
        {"key not printable", "\"KrakenAPIKey\":\"k\\u00e91\",\"KrakenAPISecret\":\"c2HzcnT7UQxpPGpioh==\",", 0, 0},
        {"URL-safe secret", R"("KrakenAPIKey":"k1","KrakenAPISecret":"c2VjcmV0-_2tyYWtlbg",)", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Live trading is switched off throughout, which shows that loading the credentials does
        // not depend on that switch.
        UseConfig(Config(c.keys, false));
        // The outputs start with old text, so the checks prove that a failed load empties them. A
        // caller that ignored the result would otherwise go on with the keys of an earlier load.
        std::string key = "stale";
        std::string secret = "stale";
        EXPECT_EQ(INT_KT_LoadKrakenKeys(key, secret), c.kraken);
        EXPECT_EQ(key.empty(), c.kraken == 0);
        EXPECT_EQ(secret.empty(), c.kraken == 0);
        key = "stale";
        EXPECT_EQ(INT_KT_LoadBinanceKeys(key, secret), c.binance);
        EXPECT_EQ(key.empty(), c.binance == 0);
    }
    UseConfig("");
}

class LiveCash : public LiveApply {};

TEST_F(LiveCash, QuoteCashIsSummedAndTheLastPositiveValueKept) {
    // The dollar, tether and euro entries are added at face value, without conversion: 100 + 20.5
    // + 0 + 3 = 123.5. The 9 XXBT are no quote cash and are left out.
    fake().Queue(kBalance, 200,
                 R"({"error":[],"result":{"ZUSD":"100","USDT":"20.5","ZEUR":"0","EUR":"3","XXBT":"9"}})");
    EXPECT_DOUBLE_EQ(INT_KT_KrakenCashBalance(), 123.5);
    EXPECT_DOUBLE_EQ(INT_KT_BinanceCashBalance(), 1000.5);  // the fake account's USDT
    INT_KT_SetCurrentVenue("binance");
    EXPECT_DOUBLE_EQ(INT_KT_BrokerCashBalance(), 1000.5);
    // Two positive readings came before, 123.5 from Kraken and 1000.5 from Binance. The later one
    // is returned, so the remembered value is shared by the venues and not kept for each.
    INT_KT_SetCurrentVenue("okx");  // no balance request there: the last positive cash seen
    EXPECT_DOUBLE_EQ(INT_KT_BrokerCashBalance(), 1000.5);
    fake().Queue(kBalance, 200, R"({"error":["EAPI:Invalid key"]})");
    // Asking Kraken directly reports the failure as 0. The remembered cash is a matter for
    // INT_KT_BrokerCashBalance alone.
    EXPECT_DOUBLE_EQ(INT_KT_KrakenCashBalance(), 0);
}

TEST_F(LiveCash, BrokerCashBecomesThePaperStartOnlyWhenItWasFetched) {
    KT_Settings().paper_start_balance = 10000;
    INT_KT_SetCurrentVenue("kraken");
    fake().Queue(kBalance, 200, R"({"error":[],"result":{"ZUSD":"250.456"}})");
    console_.SetText(kConsole, "");
    EXPECT_EQ(INT_KT_PaperFundFromBroker(console_.hwnd(), false), 1);
    // The setting keeps the balance to its last digit, while the snapshot and the console line are
    // rounded to two decimals.
    EXPECT_DOUBLE_EQ(KT_Settings().paper_start_balance, 250.456);
    EXPECT_EQ(KT_Settings().paper_funding_source, "broker_balance");
    EXPECT_EQ(KT_Settings().paper_funding_snapshot, "250.46");
    EXPECT_NE(console_.Text(kConsole).find("[Paper] Real account balance fetched: $250.46"), std::string::npos);
    EXPECT_NE(console_.Text(kConsole).find("[Paper] Paper start balance updated to live funds."), std::string::npos);

    // Cash that cannot be fetched keeps everything as it was, and says so.
    KT_Settings().paper_start_balance = 500;
    // The console is emptied so that the line about the failed fetch must come from the second
    // call. The balance of 500 differs from both the 10000 and the fetched 250.456, so any
    // overwriting would show.
    console_.SetText(kConsole, "");
    UseConfig(Config("", true));  // no credentials: nothing can be fetched
    EXPECT_EQ(INT_KT_PaperFundFromBroker(console_.hwnd(), true), 0);
    EXPECT_DOUBLE_EQ(KT_Settings().paper_start_balance, 500);
    EXPECT_NE(console_.Text(kConsole).find("[Paper] Could not fetch real balance. Check API connection."),
              std::string::npos);
}

}  // namespace

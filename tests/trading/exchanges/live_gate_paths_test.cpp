// Every road to a real order passes the live-order gate. With the user's live-trading switch off nothing at all
// reaches the fake exchange; with every condition met exactly one order request does; each condition that fails
// refuses with its own code and sends no order. Also the private endpoints that are never sent, and the exchange
// clients' own refusal of an order request without the gate's permit.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "exch_fixture.h"
#include "trading/exchanges/cloud_tools.h"
#include "trading/intelligence/tiq_cycle.h"
#include "trading/intelligence/tiq_execution.h"
#include "trading/intelligence/tiq_micro.h"
#include "trading/intelligence/tiq_vocab.h"
#include "trading/intelligence/tradingai_menu.h"

using namespace exchfix;

namespace {

// The tests send orders through the cloud tools, the decision menu, the trading cycle and the
// exchange clients, and judge them by the fake's log as well as by the answer. Small helpers wrap
// the arguments in a request document, call the dispatcher and return the answer's text. Two
// things decide whether an order may leave: the settings loaded by UseConfig and the arming done
// by ArmLiveTrading. Both are process-wide, so the fixture and the table loop reset them.
// EntryPoints holds the roads in one list, so the same calls run with the switch off and on.
constexpr char kSession[] = "gate-session";

// The user's settings: live trading on for both venues, a cap of 5 and two whitelisted pairs, unless a test
// replaces a member. The stored exchange keys are the fake's.
std::string Config(const std::string& liveTrading) {
    // The liveTrading text is inserted as it stands, so it must be a complete JSON value. Both
    // keys are the ones the fake accepts.
    return std::string("{\"CloudToolsEnabled\":true,\"CloudToolsKrakenTradingEnabled\":true,\"KrakenAPIKey\":\"") +
           kKey + "\",\"KrakenAPISecret\":\"" + kKrakenSecret + "\",\"live_trading\":" + liveTrading + "}";
}
// Each venue's pair is listed in its own spelling. The orders that should pass are worth 2 x 0.5 =
// 1, well under the cap of 5.
const char kLiveOn[] =
    "{\"enabled\":true,\"venues\":[\"kraken\",\"binance\"],\"max_order_notional\":5,"
    "\"pair_whitelist\":[\"XRP/USD\",\"XRPUSDT\"]}";
// Differs from kLiveOn only in the switch, so a refusal under it cannot come from the venue, the
// cap or the pair list.
const char kLiveOff[] =
    "{\"enabled\":false,\"venues\":[\"kraken\",\"binance\"],\"max_order_notional\":5,"
    "\"pair_whitelist\":[\"XRP/USD\",\"XRPUSDT\"]}";

// Takes over the result handle and frees it, so callers must not use it again. A result of 0 or
// less gives empty text.
std::string Text(int32_t result) {
    std::string text = result > 0 ? W_JSON_GetStringByPathUtf8(result, "content[0].text") : std::string();
    if (result > 0) {
        W_JSON_FreeHandle(result);
    }
    return text;
}

// The arguments are raw JSON and go in unescaped. The request document stays owned here and is
// freed only after the dispatcher has returned; the answer is a separate handle, which Text frees.
std::string Cloud(const std::string& tool, const std::string& arguments) {
    const int32_t doc =
        W_JSON_ParseStringUtf8("{\"params\":{\"name\":\"" + tool + "\",\"arguments\":" + arguments + "}}");
    const std::string text = Text(FM_CloudTools_Dispatcher(doc));
    W_JSON_FreeHandle(doc);
    return text;
}

std::string Menu(const std::string& arguments) {
    const int32_t doc =
        W_JSON_ParseStringUtf8("{\"params\":{\"name\":\"TradingAI::DecisionMenu\",\"arguments\":" + arguments + "}}");
    const std::string text = Text(FM_TradingAI_Menu(doc));
    W_JSON_FreeHandle(doc);
    return text;
}

// The params text lands inside a JSON string without escaping, so it must hold no quotes or
// backslashes.
std::string KrakenCall(const std::string& endpoint, const std::string& params) {
    return Cloud("CloudTools::KrakenRequest", "{\"endpoint\":\"private/" + endpoint + "\",\"params\":\"" + params +
                                                  "\",\"api_key\":\"" + kKey + "\",\"api_secret\":\"" + kKrakenSecret +
                                                  "\"}");
}

// The caller's members come first and a comma follows them, so moreArguments must hold at least
// one member and no trailing comma. The secret is the Kraken one because the fake accepts a single
// secret at a time and this fixture sets that one.
std::string BinanceCall(const std::string& moreArguments) {
    return Cloud("CloudTools::BinanceRequest", "{" + moreArguments + ",\"symbol\":\"XRPUSDT\",\"api_key\":\"" + kKey +
                                                   "\",\"api_secret\":\"" + kKrakenSecret + "\"}");
}

// The menu is always started for kSession, while the choice goes to the session passed in. A
// different session therefore yields a choice that does not belong to the menu just started.
std::string MenuChoice(const std::string& key, const std::string& param, const std::string& session) {
    Menu(std::string("{\"action\":\"start\",\"session_id\":\"") + kSession + "\"}");
    return Menu("{\"action\":\"choose\",\"session_id\":\"" + session + "\",\"choice\":{\"selectedKey\":\"" + key +
                "\",\"param\":\"" + param + "\"}}");
}

// The trading cycle's router with a model's BUY of XRP/USD in live mode; the ticker answer is in the client's
// cache, so the route itself asks the exchange only for the balance and the order.
TiqRouteOut Route(const std::string& decisionId, const std::string& expectedId) {
    // The key must match the one the client builds for a ticker request, with the endpoint in
    // upper case and the pair encoded. Otherwise the route would miss the entry and ask the
    // exchange for the price.
    const std::string code = TIQC_KrakenPairCode("XRP/USD");
    KRAKEN_PublicCacheStore("TICKER|pair=" + KRAKEN_UrlEncode(code),
                            "{\"error\":[],\"result\":{\"" + code + "\":{\"c\":[\"0.5\",\"1\"],\"o\":\"0.5\"}}}");
    TiqRouteIn in;
    in.source = "test";
    in.mode = "live";
    in.exchange = "Kraken";
    // The values are chosen so that the route itself has no reason to hold back: live mode,
    // execution on, and a confidence of 80 against a minimum of 70.
    in.execute = 1;
    in.minConfidence = 70;
    in.pair = "XRP/USD";
    in.action = "BUY";
    in.entryPrice = 0.5;
    in.confidence = 80;
    in.decisionJson = "{}";
    // Equal ids mark the decision as the one this run made; different ids stand for a stored
    // result of another run, which the route must refuse.
    in.decisionId = decisionId;
    in.expectedDecisionId = expectedId;
    TiqRouteOut out;
    TIQC_RouteExecution(in, out);
    return out;
}

// Paths are compared by their beginning because the log keeps the query with them. Binance uses
// one path for placing, cancelling and reading an order, so there the method decides and a GET
// does not count.
bool IsOrderRequest(const Request& r) {
    return plain::StartsWith(r.path, "/0/private/AddOrder") || plain::StartsWith(r.path, "/0/private/Cancel") ||
           (plain::StartsWith(r.path, "/api/v3/order") && (r.method == "POST" || r.method == "DELETE"));
}

struct EntryPoint {
    const char* name;
    const char* venue;  // the venue the user arms
    std::function<std::string()> call;
};

// Every order here is within the cap and names a whitelisted pair, so only the switch and the
// arming decide its fate. The menu's trade text is pair, side, type, volume and price, separated
// by bars.
std::vector<EntryPoint> EntryPoints() {
    return {
        {"CloudTools Kraken AddOrder", "kraken",
         [] { return KrakenCall("AddOrder", "pair=XRPUSD&type=buy&ordertype=limit&volume=2&price=0.5"); }},
        {"CloudTools Kraken CancelOrder", "kraken", [] { return KrakenCall("CancelOrder", "txid=OABC"); }},
        {"CloudTools Binance placeorder", "binance",
         [] {
             return BinanceCall("\"action\":\"placeorder\",\"type\":\"LIMIT\",\"quantity\":\"2\",\"price\":\"0.5\"");
         }},
        {"CloudTools Binance cancelorder", "binance",
         [] { return BinanceCall("\"action\":\"cancelorder\",\"orderId\":\"7\""); }},
        {"DecisionMenu execute trade", "kraken", [] { return MenuChoice("9", "XRPUSD|buy|limit|2|0.5", kSession); }},
        {"DecisionMenu close trade", "kraken", [] { return MenuChoice("10", "OABC", kSession); }},
        {"trading cycle live route", "kraken",
         [] {
             // The ids match, so the decision counts as current. Status, note and adapter text are
             // joined only to explain a failed check.
             const TiqRouteOut out = Route("req-1", "req-1");
             return out.status + "/" + out.note + " " + out.adapterText;
         }},
    };
}

class LiveGatePaths : public FakeExchangeTest {
  protected:
    void SetUp() override {
        FakeExchangeTest::SetUp();
        // Replaces the secret set by the base fixture: Kraken's signer decodes its secret from
        // Base64, and the calls here sign with this one.
        fake().Setup(kKrakenSecret);
        KT_SetConsoleState("S1", "T1", "");
        KT_LiveGateDisarm();
    }
    void TearDown() override {
        // Arming and settings would outlast the test, so both are undone before the base fixture
        // puts back the clocks.
        DisarmLiveTrading();
        UseConfig("");
        FakeExchangeTest::TearDown();
    }
    ScratchProgram program_;
};

TEST_F(LiveGatePaths, SwitchOffSendsNothingOnAnyRoad) {
    UseConfig(Config(kLiveOff));
    for (const EntryPoint& e : EntryPoints()) {
        SCOPED_TRACE(e.name);
        KT_LiveGateDisarm();
        ArmLiveTrading("kraken");  // even an armed console moves nothing while the switch is off
        const std::string answer = e.call();
        // The whole log must be empty, not just free of orders: with the switch off, not even a
        // balance request may go out.
        EXPECT_TRUE(fake().TakeLog().empty()) << answer;
    }
}

TEST_F(LiveGatePaths, EveryConditionMetSendsExactlyOneOrder) {
    UseConfig(Config(kLiveOn));
    for (const EntryPoint& e : EntryPoints()) {
        SCOPED_TRACE(e.name);
        fake().Setup(kKrakenSecret);  // the tool's and the client's nonces are counted apart
        ArmLiveTrading(e.venue);
        const std::string answer = e.call();
        // Only order requests are counted, because a road may also read from the exchange first,
        // as the trading cycle does with the balance.
        std::vector<Request> orders;
        for (const Request& r : fake().TakeLog()) {
            if (IsOrderRequest(r)) {
                orders.push_back(r);
            }
        }
        ASSERT_EQ(orders.size(), 1u) << answer;
        // The verdict is the fake's own check of the request, so the order was not merely sent but
        // also correctly signed.
        EXPECT_EQ(orders[0].verdict, "ok") << answer;
    }
}

TEST_F(LiveGatePaths, EachFailedConditionHasItsOwnCode) {
    const std::string limitOrder = "pair=XRPUSD&type=buy&ordertype=limit&volume=2&price=0.5";
    struct Case {
        const char* name;
        std::string liveTrading;
        std::function<void()> arrange;
        std::function<std::string()> call;
        const char* code;
    };
    // Each row gives the settings, a step that arranges the console, the call and the code
    // expected in the answer. The numbers isolate one condition: 20 x 0.5 = 10 is over the cap of
    // 5, and so is 2 x 0.5 with a leverage of 10. The XBT order is worth 0.0001 x 30000 = 3, under
    // the cap, so only the pair list can refuse it. A setting without a cap permits no order
    // value, rather than any value.
    const Case cases[] = {
        {"switch off", kLiveOff, [] { ArmLiveTrading("kraken"); }, [&] { return KrakenCall("AddOrder", limitOrder); },
         "LIVE_TRADING_DISABLED"},
        {"switch given as text", R"({"enabled":"true","max_order_notional":5,"pair_whitelist":["XRP/USD"]})",
         [] { ArmLiveTrading("kraken"); }, [&] { return KrakenCall("AddOrder", limitOrder); }, "LIVE_TRADING_DISABLED"},
        {"venue not named", R"({"enabled":true,"max_order_notional":5,"pair_whitelist":["XRPUSDT"]})", [] {},
         [] {
             // Nothing is armed in this row either, so the code also shows that the venue is
             // checked before the arming. Leaving out the venue list shuts out Binance but not
             // Kraken: the "no cap set" row has no list either and gets as far as the cap.
             return BinanceCall("\"action\":\"placeorder\",\"type\":\"LIMIT\",\"quantity\":\"2\",\"price\":\"0.5\"");
         },
         "LIVE_VENUE_NOT_CERTIFIED"},
        {"never armed", kLiveOn, [] {}, [&] { return KrakenCall("AddOrder", limitOrder); },
         "LIVE_PROMOTION_NOT_CONFIRMED"},
        // What a profile or report file says never counts: only the user's answer in this process does.
        {"stored state without arming", kLiveOn,
         [] {
             KT_MicroSetCurrentPromotionState("live_enabled");
             KT_SetConsoleState("S1", "T1", "acknowledged");
         },
         [&] { return KrakenCall("AddOrder", limitOrder); }, "LIVE_PROMOTION_NOT_CONFIRMED"},
        {"stage lowered after arming", kLiveOn,
         [] {
             // The arming itself succeeds here. The refusal shows that the gate looks at the stage
             // again for each order instead of relying on what it was when the user answered.
             ArmLiveTrading("kraken");
             KT_MicroSetCurrentPromotionState("paper_candidate");
         },
         [&] { return KrakenCall("AddOrder", limitOrder); }, "LIVE_PROMOTION_NOT_CONFIRMED"},
        {"warning state replaced after arming", kLiveOn,
         [] {
             // The stage stays live in this row and only the warning's state changes, which is why
             // the code differs from that of the lowered stage.
             ArmLiveTrading("kraken");
             KT_SetConsoleState("S1", "T1", "declined");
         },
         [&] { return KrakenCall("AddOrder", limitOrder); }, "LIVE_WARNING_NOT_ACKNOWLEDGED"},
        {"armed for the other venue", kLiveOn, [] { ArmLiveTrading("binance"); },
         [&] { return KrakenCall("AddOrder", limitOrder); }, "LIVE_WARNING_NOT_ACKNOWLEDGED"},
        {"pair not whitelisted", kLiveOn, [] { ArmLiveTrading("kraken"); },
         [] { return KrakenCall("AddOrder", "pair=XBTUSD&type=buy&ordertype=limit&volume=0.0001&price=30000"); },
         "LIVE_PAIR_NOT_WHITELISTED"},
        {"a repeated pair key", kLiveOn, [] { ArmLiveTrading("kraken"); },
         [] { return KrakenCall("AddOrder", "pair=XRPUSD&pair=XBTUSD&type=buy&ordertype=limit&volume=2&price=0.5"); },
         "LIVE_PAIR_NOT_WHITELISTED"},
        {"over the cap", kLiveOn, [] { ArmLiveTrading("kraken"); },
         [] { return KrakenCall("AddOrder", "pair=XRPUSD&type=buy&ordertype=limit&volume=20&price=0.5"); },
         "LIVE_NOTIONAL_OVER_CAP"},
        {"leverage counts", kLiveOn, [] { ArmLiveTrading("kraken"); },
         [] { return KrakenCall("AddOrder", "pair=XRPUSD&type=buy&ordertype=limit&volume=2&price=0.5&leverage=10"); },
         "LIVE_NOTIONAL_OVER_CAP"},
        {"no cap set", R"({"enabled":true,"pair_whitelist":["XRP/USD"]})", [] { ArmLiveTrading("kraken"); },
         [&] { return KrakenCall("AddOrder", limitOrder); }, "LIVE_NOTIONAL_OVER_CAP"},
        {"value unknown", kLiveOn, [] { ArmLiveTrading("kraken"); },
         [] { return KrakenCall("AddOrder", "pair=XRPUSD&type=buy&ordertype=limit"); }, "LIVE_NOTIONAL_UNKNOWN"},
        {"menu choice of another session", kLiveOn, [] { ArmLiveTrading("kraken"); },
         [] { return MenuChoice("9", "XRPUSD|buy|limit|2|0.5", "other-session"); }, "LIVE_DECISION_NOT_CURRENT"},
        {"stored trade result of another run", kLiveOn, [] { ArmLiveTrading("kraken"); },
         [] { return Route("req-old", "req-new").note; }, "live_decision_not_current"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts disarmed, with a blank warning state, at the paper stage and with its
        // own settings. The arrange step must come last, since the resets before it would undo its
        // arming.
        KT_LiveGateDisarm();
        KT_SetConsoleState("S1", "T1", "");
        KT_MicroSetCurrentPromotionState("paper_only");
        UseConfig(Config(c.liveTrading));
        c.arrange();
        const std::string answer = c.call();
        // The code is searched for within the answer because each road wraps it in a text of its
        // own. The trading cycle reports it in lower case.
        EXPECT_NE(answer.find(c.code), std::string::npos) << answer;
        // Other requests may appear in the log, but none that places or cancels an order.
        for (const Request& r : fake().TakeLog()) {
            EXPECT_FALSE(IsOrderRequest(r)) << r.path;
        }
    }
}

TEST_F(LiveGatePaths, FundingAndUnknownEndpointsAreNeverSent) {
    // The switch is on and Kraken is armed, so the refusals below come from the endpoint checks
    // and not from the settings.
    UseConfig(Config(kLiveOn));
    ArmLiveTrading("kraken");
    // The last two begin with the name of a harmless read, so they show that a matching start is
    // not enough to let an endpoint through.
    for (const char* endpoint : {"Withdraw", "WalletTransfer", "WithdrawCancel", "DepositAddresses",
                                 "GetWebSocketsToken", "Balance%2F..", "Balance/../Withdraw"}) {
        SCOPED_TRACE(endpoint);
        const std::string answer = KrakenCall(endpoint, "asset=XBT&key=mine&amount=1");
        EXPECT_NE(answer.find("(Code: ENDPOINT_NOT_ALLOWED)"), std::string::npos) << answer;
    }
    // The signed POST itself reads the endpoint from the URL, so no caller can get past the lists or the gate.
    std::string response;
    // Starts at a value no reply would give; the check for 0 further down shows that a refusal
    // sets it as well. AddOrder is refused with another code than Withdraw: it is a known endpoint
    // that lacks a permit, because no gate was passed before this direct call.
    int32_t status = -5;
    EXPECT_EQ(KRAKEN_PrivatePost(KRAKEN_GetBaseUrl() + "/0/private/Withdraw", "nonce=1", kKey, "sig", response, status),
              -1);
    EXPECT_EQ(response, "{\"error\":[\"KRAKEN_ENDPOINT_NOT_ALLOWED\"]}");
    EXPECT_EQ(KRAKEN_PrivatePost(KRAKEN_GetBaseUrl() + "/0/private/AddOrder", "nonce=1", kKey, "sig", response, status),
              -1);
    EXPECT_EQ(response, "{\"error\":[\"LIVE_ORDER_NOT_PERMITTED\"]}");
    EXPECT_EQ(status, 0);
    // The Binance client sends an order only with the permit, and nothing outside the spot account at all.
    BINANCE_SetRequestCredentials(kKey, kKrakenSecret);
    EXPECT_TRUE(BINANCE_MarketBuy("XRPUSDT", 1).empty());
    EXPECT_TRUE(Contains(plain::Utf8(BINANCE_GetLastMessage()), "live-order gate"))
        << plain::Utf8(BINANCE_GetLastMessage());
    EXPECT_EQ(BINANCE_PrivateRequest("POST", "/sapi/v1/capital/withdraw/apply", "coin=BTC&amount=1", response), 0);
    // Covers every call in this test, the tool calls at the top included.
    EXPECT_TRUE(fake().TakeLog().empty());
}

// A permit belongs to the thread whose gate passed, and to one request.
TEST_F(LiveGatePaths, PermitIsOneShotAndStaysOnItsThread) {
    UseConfig(Config(kLiveOn));
    ArmLiveTrading("kraken");
    // A cancel is described by venue and kind alone; it has no pair or value for the gate to
    // judge.
    KtLiveOrder order;
    order.venue = "kraken";
    order.kind = KtLiveOrderKind::Cancel;
    KtLiveGateVerdict verdict;
    ASSERT_EQ(KT_LiveGate(order, verdict), 1) << verdict.code;
    const KtLiveOrderKind cancel = KtLiveOrderKind::Cancel;
    bool otherThread = true;
    // The flag starts as true, so the false checked below must have come from the other thread.
    // Joining before the check makes it fine to write through the reference.
    std::thread([&otherThread, cancel] { otherThread = KT_LiveGateTakePermit("kraken", cancel); }).join();
    EXPECT_FALSE(otherThread);
    EXPECT_FALSE(KT_LiveGateTakePermit("binance", cancel));  // taking it for another venue spends it
    // The failed attempt used up the permit, so the gate is passed again before the next check.
    // Without that, the next refusal would only show that no permit was left.
    ASSERT_EQ(KT_LiveGate(order, verdict), 1);
    EXPECT_FALSE(KT_LiveGateTakePermit("kraken", KtLiveOrderKind::Place));  // a cancel's permit places nothing
    ASSERT_EQ(KT_LiveGate(order, verdict), 1);
    EXPECT_TRUE(KT_LiveGateTakePermit("kraken", cancel));
    EXPECT_FALSE(KT_LiveGateTakePermit("kraken", cancel));
}

// The client's own private requests: off with the switch, and signed with the calling thread's credentials, so
// that trading threads never swap each other's keys.
TEST_F(LiveGatePaths, ClientPrivateRequestsFollowTheSwitchAndTheThreadsCredentials) {
    std::string answer;
    UseConfig(Config(kLiveOff));
    {
        // The credentials apply to this thread for as long as the object lives, so the block sets
        // how long they are in use.
        KrakenCallCredentials call(kKey, kKrakenSecret);
        EXPECT_EQ(KRAKEN_Balance(answer), 0);
    }
    EXPECT_EQ(answer, "{\"error\":[\"KRAKEN_PRIVATE_DISABLED_FOR_PAPER_EXPERIMENT\"]}");
    EXPECT_TRUE(fake().TakeLog().empty());

    UseConfig(Config(kLiveOn));
    KRAKEN_SetApiKey("process-key");
    KRAKEN_SetApiSecret(kKrakenSecret);
    std::string wrong;
    // Started before this thread sets its own credentials, so the two requests may overlap. The
    // secret is valid and only the key is unknown, so the fake's "Invalid key" shows that this
    // thread's own key was sent.
    std::thread other([&wrong] {
        KrakenCallCredentials call("someone-else", kKrakenSecret);
        KRAKEN_Balance(wrong);
    });
    {
        KrakenCallCredentials call(kKey, kKrakenSecret);
        EXPECT_EQ(KRAKEN_Balance(answer), 1);
    }
    other.join();
    EXPECT_TRUE(Contains(answer, "\"endpoint\":\"Balance\"")) << answer;
    EXPECT_TRUE(Contains(wrong, "EAPI:Invalid key")) << wrong;
    // The per-call credentials must leave the process-wide key as it was set.
    EXPECT_EQ(KRAKEN_GetApiKey(), "process-key");
    // The process-wide credentials would stay in place for later tests, so they are cleared, and
    // the log is emptied of the requests made here.
    KRAKEN_SetApiKey("");
    KRAKEN_SetApiSecret("");
    fake().TakeLog();
}

}  // namespace

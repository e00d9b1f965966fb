// The decision menu: its one shared session, the choices and their counter, the account keys with and without the
// account services, the order parameter, and the texts placed into the answer.
#include <gtest/gtest.h>

#include <string>

#include "config/config_file.h"
#include "config/credentials.h"
#include "intel_fixture.h"
#include "trading/intelligence/tiq_vocab.h"
#include "trading/intelligence/tradingai_menu.h"

using namespace intelfix;

namespace {

// Runs the menu handler through the fixture's Call under the tool name it answers with. The number
// it returns goes straight into an Answer, which every test here reads by field path.
int32_t Menu(const std::string& args) {
    return Call(&FM_TradingAI_Menu, "TradingAI::DecisionMenu", args);
}

// Reads the shared counter through the "status" action, which does not count itself, so a test can
// take it before and after a choice. std::stoi throws when the field is not a number, so a failed
// status call ends the test instead of passing as 0.
int32_t ActionCount() {
    Answer a(Menu("{\"action\":\"status\"}"));
    return std::stoi(a.Get("action_result.action_count"));
}

// Stand-ins for the trading cycle's account services: stored credentials, and the two account requests made
// through the Kraken client as that module makes them.
int32_t StoredKeys(std::string& key, std::string& secret) {
    key = "stored-key";
    secret = "c3ZfspUkYLLyY4JjlS==";
    return 1;
}
int32_t Balance(std::string& answer) {
    return KRAKEN_Balance(answer);
}
int32_t OpenOrders(std::string& answer) {
    answer = HTP_WideToUtf8(KRAKEN_OpenOrders());
    // An error document is not empty either, so it also counts as 1 here. Whether the exchange
    // refused has to be told from the text, not from this result.
    return answer.empty() ? 0 : 1;
}

class DecisionMenu : public ::testing::Test {
  protected:
    // The menu runs on its own account services (the trading cycle's) with no stored credentials unless a test
    // stores some or replaces the services.
    void SetUp() override {
        exchfix::InitJson();
        exchfix::SetClock(exchfix::MakeTime(2026, 6, 15, 9, 30, 0, 123));
    }
    void TearDown() override {
        // The services are set for the whole program. Without this reset, tests that run after a
        // replacement would get its fixed credentials and no longer answer as unconfigured.
        TAI_SetKrakenAccountServices(
            {&TIQC_LoadKrakenCredentials, &TIQC_KrakenBalanceJson, &TIQC_KrakenOpenOrdersJson});
        StoreConfig("");
        EXCH_SetClockSource(nullptr);
    }
    // Replaces the global configuration document. The old handle is released before the new one is
    // stored, and an empty text leaves 0, meaning no document.
    static void StoreConfig(const std::string& json) {
        if (MCP_ConfigDoc > 0)
            W_JSON_FreeHandle(MCP_ConfigDoc);
        MCP_ConfigDoc = json.empty() ? 0 : W_JSON_ParseStringUtf8(json);
        // Runs for handle 0 too, so that the snapshot does not keep the keys of the document just
        // released.
        MCP_Config_RefreshRuntimeSnapshot(MCP_ConfigDoc);
    }
};

// Runs first in this program: the session is empty until the first call.
TEST_F(DecisionMenu, FirstCallStartsTheSessionAndShowsTheMenu) {
    Answer a(Menu("{}"));
    ASSERT_EQ(a.status, "COMPLETED");
    EXPECT_EQ(a.Get("tool"), "TradingAI::DecisionMenu");
    // 9.5 hours are 34200 seconds, so the value is 34200 * 1000 + 123 = 34200123, padded with a
    // leading zero to ten digits.
    EXPECT_EQ(a.Get("session_id"), "0034200123");  // 09:30:00.123 in milliseconds since midnight
    EXPECT_EQ(a.Get("broker"), "KRAKEN");
    EXPECT_EQ(a.Get("multivote"), "0");
    EXPECT_EQ(a.Get("action_result.status"), "menu_ready");
    EXPECT_EQ(a.Get("action_result.message"), "Select next action key.");
    EXPECT_EQ(a.Get("next_menu.title"), "TradingAI Decision Menu");
    EXPECT_EQ(a.Get("next_menu.session_id"), "0034200123");
    // The options are indexed from 0 but their keys start at 1, so options[8] is the choice made
    // with key "9" and options[11] carries key "12".
    EXPECT_EQ(a.Get("next_menu.options[8].label"), "EXECUTE TRADE");
    EXPECT_EQ(a.Get("next_menu.options[8].param_hint"), "PAIR|SIDE|TYPE|QTY|PRICE");
    EXPECT_FALSE(a.Has("next_menu.options[0].param_hint"));
    EXPECT_EQ(a.Get("next_menu.options[11].key"), "12");
    EXPECT_FALSE(a.Has("next_menu.options[12]"));
}

TEST_F(DecisionMenu, SessionIsSharedAndReplacedByAnyCaller) {
    { Answer set(Menu("{\"action\":\"SHOW\",\"session_id\":\"s-1\",\"broker\":\"binance\",\"multivote\":1}")); }
    // The counter lives as long as the program and depends on the tests before this one, so only
    // its difference is compared.
    const int32_t before = ActionCount();
    {
        // Gives neither session_id, broker nor multivote, so all three must come from the call
        // before. The broker sent as "binance" is held in capitals.
        Answer keep(Menu("{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"11\"}}"));
        EXPECT_EQ(keep.Get("session_id"), "s-1");
        EXPECT_EQ(keep.Get("broker"), "BINANCE");
        EXPECT_EQ(keep.Get("multivote"), "1");  // kept while no multivote is given
    }
    // An explicit 0 switches multivote off, whereas leaving the field out keeps the old value.
    Answer other(Menu("{\"action\":\"status\",\"session_id\":\"s-2\",\"multivote\":0}"));
    EXPECT_EQ(other.Get("action_result.session_id"), "s-2");
    EXPECT_EQ(other.Get("action_result.multivote"), "0");
    // Only the choice in between was counted. Changing the session id does not restart the
    // counter.
    EXPECT_EQ(other.Get("action_result.action_count"), std::to_string(before + 1));
    Answer unknown(Menu("{\"action\":\"open\"}"));
    EXPECT_EQ(unknown.Get("action_result.message"), "Unknown action. Use start/show/choose/status.");
}

TEST_F(DecisionMenu, ChoicesAreRecordedAndCounted) {
    struct Case {
        const char* args;
        const char* status;
        const char* action;
        int32_t counted;
    };
    // A key is compared as a whole, so "3x" is not read as 3. Unknown keys answer an error yet
    // still count, while a call without any key is refused before counting. The key may stand
    // inside choice or, as in the second row, beside the action.
    const Case cases[] = {
        {"{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"3\",\"param\":\"btc news\"}}", "ok", "web_research", 1},
        {"{\"action\":\"select\",\"selectedKey\":\"12\"}", "ok", "end_session", 1},
        {"{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"13\"}}", "error", "invalid", 1},
        {"{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"3x\"}}", "error", "invalid", 1},
        {"{\"action\":\"choose\"}", "error", "", 0},
        {"{\"action\":\"choose\",\"choice\":\"3,x,y\"}", "error", "", 0},  // a choice text is not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const int32_t before = ActionCount();
        Answer a(Menu(c.args));
        EXPECT_EQ(a.Get("action_result.status"), c.status);
        EXPECT_EQ(a.Get("action_result.action"), c.action);
        if (c.counted != 0) {
            EXPECT_EQ(a.Get("action_result.action_count"), std::to_string(before + 1));
        } else {
            EXPECT_EQ(a.Get("action_result.message"), "choice.selectedKey is required");
        }
        // Asks again through a separate call, which shows that the stored counter moved and not
        // only the number in the answer.
        EXPECT_EQ(ActionCount(), before + c.counted);
    }
}

TEST_F(DecisionMenu, ClientTextsAreCleanedAndEscaped) {
    Answer a(
        Menu("{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"2\",\"param\":\" XBTUSD \","
             "\"reasoning\":\"he said \\\"buy\\\"\\r\\nnow\"}}"));
    // Double quotes become single ones, and the pair \r\n becomes one space, not two.
    EXPECT_EQ(a.Get("action_result.reasoning"), "he said 'buy' now");
    EXPECT_EQ(a.Get("action_result.param"), "XBTUSD");
    // A backslash once made the answer invalid JSON, after an order key had already reached the exchange.
    Answer backslash(Menu("{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"2\",\"reasoning\":\"C:\\\\\"}}"));
    // Four backslashes in the C++ literal are two in the JSON and one in the text. That single
    // backslash must come back, so the answer has to escape it again.
    EXPECT_EQ(backslash.Get("action_result.reasoning"), "C:\\") << backslash.text;
}

TEST_F(DecisionMenu, AccountKeysWithoutStoredCredentialsAnswerAsUnconfigured) {
    Answer balance(Menu("{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"6\"}}"));
    EXPECT_EQ(balance.Get("action_result.message"), "Kraken credentials not configured or balance request failed.");
    Answer orders(Menu("{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"5\"}}"));
    EXPECT_EQ(orders.Get("action_result.message"), "Kraken credentials not configured or open orders request failed.");
    // A market order may leave the price empty: this parameter passes the check and only then
    // stops at the credentials.
    Answer trade(Menu("{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"9\",\"param\":\"XBTUSD|buy|market|1|\"}}"));
    EXPECT_EQ(trade.Get("action_result.message"), "Kraken credentials not configured.");
    // The quantity 0 is refused with the parameter message although no credentials exist either,
    // so the parameter is checked before the credentials.
    Answer badParam(
        Menu("{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"9\",\"param\":\"XBTUSD|buy|limit|0|5\"}}"));
    EXPECT_EQ(badParam.Get("action_result.message"), "Param must be PAIR|SIDE|TYPE|QTY|PRICE");
    Answer noTxid(Menu("{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"10\",\"param\":\"  \"}}"));
    EXPECT_EQ(noTxid.Get("action_result.message"), "Order txid is required.");
}

// The menu's own services read the configuration's Kraken keys and ask the Kraken client, which answers its
// refusal while the user's live-trading switch is off; a refusal is an error, not "ok".
TEST_F(DecisionMenu, StoredCredentialsReachTheKrakenClientThroughTheTradingCycle) {
    StoreConfig(R"({"KrakenAPIKey":"stored-key","KrakenAPISecret":"c3RvcmVkLXNlY3JldA=="})");
    Answer orders(Menu("{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"5\"}}"));
    EXPECT_EQ(orders.Get("action_result.status"), "error") << orders.text;
    EXPECT_EQ(orders.Get("action_result.account_state.broker"), "KRAKEN");
    EXPECT_EQ(orders.Get("action_result.account_state.open_orders_raw"),
              "{\"error\":[\"Open orders request failed\"],\"result\":{\"open\":{}}}");
}

TEST_F(DecisionMenu, AccountKeysReachTheKrakenClientAndOrderKeysTheLiveGate) {
    TAI_SetKrakenAccountServices({&StoredKeys, &Balance, &OpenOrders});
    // These differ from the stored keys on purpose of the check at the end: after the menu's calls
    // the client must still hold its own pair.
    KRAKEN_SetApiKey("own-key");
    KRAKEN_SetApiSecret("own-secret");
    Answer balance(Menu("{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"6\"}}"));
    EXPECT_EQ(balance.Get("action_result.status"), "error");  // private requests are off with the live switch
    Answer orders(Menu("{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"5\"}}"));
    EXPECT_EQ(orders.Get("action_result.status"), "error");
    EXPECT_EQ(orders.Get("action_result.account_state.open_orders_raw"),
              "{\"error\":[\"Open orders request failed\"],\"result\":{\"open\":{}}}");
    // Mixed case and a sixth field do not fail the parameter check. The order gets as far as the
    // live gate, which the code in the answer shows.
    Answer trade(
        Menu("{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"9\",\"param\":\"xbtusd|BUY|Limit|0.5|"
             "30000|extra\"}}"));
    EXPECT_EQ(trade.Get("action_result.status"), "error") << trade.text;
    EXPECT_EQ(trade.Get("action_result.code"), "LIVE_TRADING_DISABLED") << trade.text;
    Answer cancel(Menu("{\"action\":\"choose\",\"choice\":{\"selectedKey\":\"10\",\"param\":\"ALL\"}}"));
    EXPECT_EQ(cancel.Get("action_result.code"), "LIVE_TRADING_DISABLED") << cancel.text;
    EXPECT_EQ(KRAKEN_GetApiKey(), "own-key");
    EXPECT_EQ(KRAKEN_GetApiSecret(), "own-secret");
    // The client's keys outlive the test, so they are emptied for those that follow.
    KRAKEN_SetApiKey("");
    KRAKEN_SetApiSecret("");
}

TEST(DecisionMenuTexts, KeysAndEscapes) {
    EXPECT_EQ(TAI_MenuKeyToAction("1"), "scan_markets");
    EXPECT_EQ(TAI_MenuKeyToAction("10"), "close_trade");
    // The key is not trimmed: a leading blank makes it invalid.
    EXPECT_EQ(TAI_MenuKeyToAction(" 1"), "invalid");
    EXPECT_EQ(TAI_MenuText("  a\"b\r\nc\rd\ne  "), "a'b c d e");
    // Here \r\n is written as one \n, while the lone \r after it keeps its own escape. The
    // backslash and the quote are each escaped once.
    EXPECT_EQ(TAI_JsonEscape("a\\\"\r\n\r\t"), "a\\\\\\\"\\n\\r\\t");
}

}  // namespace

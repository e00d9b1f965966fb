// Reading a trade_result document into the decision record (keys tried in order, case treatments, numbers that
// move on to the next key), and the closed vocabulary that turns a decision word into a side.
#include <gtest/gtest.h>

#include <string>

#include "json/json_doc.h"
#include "json/load.h"
#include "trading/console/kt_trade_record.h"

namespace {

// Checks the reader that turns a trade_result document into a KT_TradeResultRecord, and the
// function that turns a decision word into a side. This helper parses the text, passes the
// document's handle to the reader and returns the filled record. The document lives only inside
// the helper, so the tests compare a record that must hold its own copies of the text.
KT_TradeResultRecord Read(const std::string& json) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(json));
    EXPECT_TRUE(doc) << json;
    KT_TradeResultRecord record;
    EXPECT_EQ(INT_KT_ReadTradeResult(doc.get(), record), 1);
    return record;
}

TEST(KtTradeRecord, DecisionTakesItsFirstKeyAndItsFixedRewrites) {
    struct Case {
        const char* json;
        const char* decision;
    };
    // Keys are tried in turn until one holds more than blanks, so a decision of " " gives way to
    // "side". Two words are rewritten: open_trade becomes buy, and close_trade becomes close, not
    // sell. With no usable key the decision is hold, so an incomplete document does not trade.
    const Case cases[] = {
        {R"({"trade_result":{"action":"BUY"}})", "buy"},  // no "decision": the next key
        {R"({"trade_result":{"decision":" ","side":"Sell"}})", "sell"},
        {R"({"trade_result":{"intent":"open_trade"}})", "buy"},
        {R"({"trade_result":{"decision":"close_trade"}})", "close"},
        {R"({"trade_result":{"decision":"Close_Long"}})", "close_long"},  // other words stay as read
        {R"({"trade_result":{}})", "hold"},
        {R"({"decision":"buy"})", "hold"},  // the decision is never read from the root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Read(c.json).decision.str(), c.decision);
    }
}

TEST(KtTradeRecord, FieldsReadTheirKeysInOrderWithTheirTreatment) {
    // Several members are there to be passed over: zeros in the nested object must give way to the
    // root, as contract_version 0 does to 2 and mm_loss_streak 0 to 3.
    const KT_TradeResultRecord r = Read(R"({
        "trade_result":{"decision":"buy","symbol":"eth-usd","pair":"btc_eur","type":"LIMIT",
            "entry":0,"entry_price":105,"qty":-1,"quantity":0.5,"size_usd":"250",
            "expected_edge_bps":0,"regime":"Trend_Up","scanner_top_pair":"sol-usd",
            "scanner_top_signal_type":"breakout","contract_version":0,"neutral_override_used":1.6,
            "mm_loss_streak":0},
        "expected_edge_bps":40,"session_id":"S-1","active_timer_id":"","contract_version":2,"mm_loss_streak":3,
        "why_no_trade":"Low_Edge"})");
    // Pairs are put in upper case with a slash, whether they were written with a dash or an
    // underscore.
    EXPECT_EQ(r.pair.str(), "BTC/EUR");  // "pair" comes before "symbol"
    EXPECT_EQ(r.order_type.str(), "limit");
    EXPECT_DOUBLE_EQ(r.entry_price, 105);  // "entry" 0 moves on to "entry_price"
    EXPECT_DOUBLE_EQ(r.qty, 0.5);          // a negative quantity moves on too
    // A number written as text, here "250", is read as a number.
    EXPECT_DOUBLE_EQ(r.notional_usd, 250);
    EXPECT_DOUBLE_EQ(r.expected_edge_bps, 40);  // nested 0, then the root member
    EXPECT_EQ(r.regime.str(), "trend_up");
    EXPECT_EQ(r.scanner_top_pair.str(), "SOL/USD");
    EXPECT_EQ(r.scanner_top_signal_type.str(), "BREAKOUT");
    // This member stands only at the root, which is read when the nested object lacks it.
    EXPECT_EQ(r.why_no_trade.str(), "low_edge");
    EXPECT_EQ(r.session_id.str(), "S-1");
    EXPECT_EQ(r.active_timer_id.str(), "");
    EXPECT_EQ(r.contract_version, 2);
    // Whole-number fields round: 1.6 becomes 2 and is not cut to 1.
    EXPECT_EQ(r.neutral_override_used, 2);
    EXPECT_EQ(r.mm_loss_streak, 3);
}

TEST(KtTradeRecord, DefaultsAndWidthsOfAnAlmostEmptyDocument) {
    const KT_TradeResultRecord r = Read(R"({"trade_result":{"request_id":"R-0123456789012345678901234567890123"}})");
    EXPECT_EQ(r.order_type.str(), "market");
    EXPECT_EQ(r.pair.str(), "");
    // The id given has 36 characters, "R-" and 34 digits; 32 are kept, "R-" and the first 30
    // digits. Longer text is cut without failing the read.
    EXPECT_EQ(r.request_id.str(), "R-012345678901234567890123456789");  // the first 32 characters
    EXPECT_DOUBLE_EQ(r.entry_price, 0);
    EXPECT_DOUBLE_EQ(r.confidence, 0);
}

TEST(KtTradeRecord, NoDocumentLeavesTheRecordAlone) {
    KT_TradeResultRecord record;
    // A value other than the default "hold", so that a reader which reset the record before
    // checking the handle would be noticed.
    record.decision = "sell";
    EXPECT_EQ(INT_KT_ReadTradeResult(0, record), 0);
    // A negative handle counts as no document, just like 0.
    EXPECT_EQ(INT_KT_ReadTradeResult(-3, record), 0);
    EXPECT_EQ(record.decision.str(), "sell");
}

TEST(KtTradeRecord, SideComesFromAClosedVocabulary) {
    struct Case {
        const char* decision;
        const char* side;
    };
    // The whole word has to match, once case and outer blanks are set aside. "no_buy",
    // "buy_blocked" and "buy now" contain buy and still hold, and "long" holds although
    // "OPEN_LONG" buys. An unknown word thus leads to no trade, not to a guess.
    const Case cases[] = {
        {"buy", "buy"},   {"open_trade", "buy"}, {"OPEN_LONG", "buy"},     {" Buy ", "buy"},
        {"sell", "sell"}, {"close", "sell"},     {"close_trade", "sell"},  {"close_long", "sell"},
        {"exit", "sell"}, {"EXIT", "sell"},      {"no_buy", "hold"},       {"buy_blocked", "hold"},
        {"long", "hold"}, {"short", "hold"},     {"sell_ignored", "hold"}, {"hold", "hold"},
        {"", "hold"},     {"buy now", "hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decision);
        EXPECT_EQ(INT_KT_DecisionSide(c.decision), c.side);
    }
}

}  // namespace

// Pair codes, the Kraken ticker price, the number rule of the trading windows and the price text.
#include <gtest/gtest.h>

#include <string>

#include "support/fake_service.h"
#include "trading/hub/pairs/pair_codes.h"

namespace {

TEST(PairCodes, KrakenCodeByTableThenByRule) {
    struct Case {
        const char* pair;
        const char* code;
    };
    const Case cases[] = {
        {"btc/usdt", "XXBTZUSD"},
        {"  xbt/usd  ", "XXBTZUSD"},
        {"XBT/USDT", "XXBTZUSD"},
        {"ETH/XBT", "XETHXXBT"},
        {"eth/btc", "XETHXXBT"},
        {"MATIC/USDT", "MATICUSD"},
        {"dot/usd", "DOTUSD"},
        {"LINK/USDT", "LINKUSD"},
        {"DOGE/USD", "DOGEZUSD"},  // not in the table: the "ZUSD" rule
        {"TRX/USD", "TRXZUSD"},
        {"AVAX/USDT", "AVAXZUSD"},
        {"ETH/EUR", "ETHEUR"},
        {"XDGUSD", "XDGUSD"},
        {"trxusd", "TRXUSD"},  // no "/": an exchange code passes through
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair);
        EXPECT_EQ(KT_KrakenPairCode(c.pair), c.code);
    }
}

TEST(PairCodes, BinanceSymbol) {
    struct Case {
        const char* pair;
        const char* symbol;
    };
    const Case cases[] = {{"btc/usdt", "BTCUSDT"}, {" btc/usd ", "BTCUSDT"}, {"ETH/BTC", "ETHBTC"},
                          {"", "BTCUSDT"},         {"USD", "USDT"},          {"eth/eur", "ETHEUR"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pair);
        EXPECT_EQ(KT_BinanceSymbol(c.pair), c.symbol);
    }
}

TEST(PairCodes, LeadingNumberRule) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"0.5 XRP", 0.5}, {"$12", 0}, {"1,234.56", 1},    {" \t\r\n42", 42}, {"-3.5e2x", -350}, {"1.5D3", 1500},
        {"2d-1", 0.2},    {"+7.", 7}, {".25", 0.25},      {"1.2.3", 1.2},    {"", 0},           {"abc", 0},
        {"-", 0},         {"5e", 5},  {"0.0823", 0.0823}, {"1E400", 0},  // out of range: never infinite
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(KT_LeadingNumber(c.text), c.value);
    }
}

TEST(PairCodes, TickerPriceByPathThenByScan) {
    testenv::InitJson();
    struct Case {
        const char* name;
        const wchar_t* answer;
        double price;
    };
    const Case cases[] = {
        {"known code by path", LR"({"error":[],"result":{"XETHZUSD":{"a":["1","1"],"c":["2417.31","0.1"]}}})", 2417.31},
        {"other code by scan", LR"({"error":[],"result":{"ADAUSD":{"a":["0.45","1"],"c":["0.4512","3"]}}})", 0.4512},
        {"empty last trade, ask follows", LR"({"error":[],"result":{"ADAUSD":{"a":["0.45","1"],"c":[]}}})", 0.45},
        {"empty last trade, member follows", LR"({"error":[],"result":{"ADAUSD":{"c":[],"v":["1"]}}})", 0},
        {"error wins over a result", LR"({"error":["EQuery:Unknown asset pair"],"result":{"XXBTZUSD":{"c":["5"]}}})",
         0},
        {"not JSON", L"Price request failed", 0},
        {"no price at all", LR"({"error":[],"result":{}})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KT_KrakenTickerPrice(c.answer), c.price);
    }
}

// A price shown in a box and read back is the same number: a two-decimal mask would give 0.08 for 0.0823.
TEST(PairCodes, PriceTextKeepsThePrice) {
    struct Case {
        double price;
        const char* text;
    };
    const Case cases[] = {{0.0823, "0.0823"}, {37000.1, "37000.1"}, {0.00001234, "0.00001234"}, {2, "2"}, {0, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KT_PriceText(c.price), c.text);
        EXPECT_EQ(KT_LeadingNumber(KT_PriceText(c.price)), c.price);
    }
}

}  // namespace

// The venue pair lists, the live price and the console's choice lists, against the fake exchanges speaking
// Kraken's and Binance's own answer formats.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ai/providers/openai_settings.h"
#include "ai/providers/openrouter_settings.h"
#include "config/credentials.h"
#include "core/log.h"
#include "trading/console/kt_models.h"
#include "trading/console/kt_settings.h"
#include "trading/exchanges/exch_fixture.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/pairs/pair_codes.h"
#include "trading/hub/pairs/pair_lists.h"

namespace {

using exchfix::FakeExchangeTest;
using exchfix::ScratchProgram;

// Every reading leaps past the Kraken client's 3-second cache, so each request reaches the fake.
uint64_t LeapingKrakenTick() {
    static uint64_t t = 1ull << 41;
    t += 10000;
    return t;
}

std::vector<std::wstring> g_logLines;
void CaptureLog(const std::wstring& text) {
    g_logLines.push_back(text);
}

// A Kraken asset-pairs answer holding these wsname values, in the exchange's layout.
std::string KrakenAssetPairs(const std::vector<std::string>& wsnames) {
    std::string result;
    for (size_t i = 0; i < wsnames.size(); ++i) {
        result += std::string(i == 0 ? "" : ",") + "\"P" + std::to_string(i) + "\":{\"altname\":\"P" +
                  std::to_string(i) + "\",\"wsname\": \"" + wsnames[i] + "\",\"base\":\"X\",\"quote\":\"Y\"}";
    }
    return "{\"error\":[],\"result\":{" + result + "}}";
}

std::string BinanceSymbol(const std::string& base, const std::string& quote, const char* status) {
    std::string out = "{\"symbol\":\"" + base + quote + "\",";
    if (status != nullptr) {
        out += "\"status\":\"" + std::string(status) + "\",";
    }
    return out + "\"baseAsset\":\"" + base + "\",\"quoteAsset\":\"" + quote + "\",\"filters\":[]}";
}

std::string BinanceExchangeInfo(const std::vector<std::string>& symbols) {
    std::string list;
    for (const std::string& s : symbols) {
        list += (list.empty() ? "" : ",") + s;
    }
    return "{\"timezone\":\"UTC\",\"serverTime\":1700000000000,\"symbols\":[" + list + "]}";
}

class PairLists : public FakeExchangeTest {
  protected:
    void SetUp() override {
        FakeExchangeTest::SetUp();
        KRAKEN_SetTickSource(&LeapingKrakenTick);
        INT_KT_SetCurrentVenue("kraken");
        KT_Settings().pair_mode = "manual";
        MCP_Log_Init();
        MCP_Log_SetWindowSink(&CaptureLog);
        g_logLines.clear();
        window_ = CreateWindowExA(0, "STATIC", "console", WS_POPUP, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(window_);
        MCP_Log_SetWindowSink(nullptr);
        MCP_Log_Finalize();
        KRAKEN_SetTickSource(nullptr);
        INT_KT_SetCurrentVenue("kraken");
        FakeExchangeTest::TearDown();
    }
    HWND Combo(int32_t id, DWORD style = CBS_DROPDOWNLIST) {
        const HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VSCROLL | style, 0, 0, 150, 200, window_,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        EXPECT_NE(combo, nullptr);
        return combo;
    }
    std::vector<std::string> Items(int32_t id) {
        const HWND combo = GetDlgItem(window_, id);
        std::vector<std::string> items;
        const LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
        for (int32_t i = 0; i < n; ++i) {
            items.push_back(INT_KT_ComboItemText(combo, i));
        }
        return items;
    }
    LRESULT Selected(int32_t id) { return SendMessageA(GetDlgItem(window_, id), CB_GETCURSEL, 0, 0); }
    std::vector<std::wstring> LogLines() {
        MCP_Log_FlushToWindow();
        return g_logLines;
    }
    ScratchProgram program_;  // a fresh daily request budget for Kraken
    HWND window_ = nullptr;
};

TEST(PairCsv, AddUniqueFramesItemsByCommas) {
    std::string list;
    for (const char* item : {" btc/usd ", "", "   ", "BTC/USD", "BTC/USDT", "btc/usdt", "C/USD", "BTC/US"}) {
        INT_KT_CsvAddUnique(list, item);
    }
    EXPECT_EQ(list, "BTC/USD,BTC/USDT,C/USD,BTC/US");  // a prefix or suffix of a listed pair is another pair
}

TEST_F(PairLists, KrakenListKeepsAcceptedQuotesOnceInOrder) {
    fake().Queue("/0/public/AssetPairs", 200,
                 KrakenAssetPairs({"XBT/USD", "eth/eur", "XBT/USD", "ETH2.S/ETH", "ETH/XBT", "USDC/USD", "/USD",
                                   "ADA/USDT", "BTC/USD:X", "SOL/JPY", "DOT/USDC"}));
    EXPECT_EQ(KT_KrakenPairList(), "BTC/USD,ETH/EUR,USDC/USD,ADA/USDT,DOT/USDC");
    EXPECT_EQ(OnlyRequest().path, "/0/public/AssetPairs");  // all pairs: no filter
}

TEST_F(PairLists, KrakenFailureGivesAnEmptyList) {
    fake().Drop("/0/public/AssetPairs", 1);
    EXPECT_EQ(KT_KrakenPairList(), "");
    fake().Queue("/0/public/AssetPairs", 200, "{\"error\":[\"EService:Unavailable\"]}");
    EXPECT_EQ(KT_KrakenPairList(), "");
}

TEST_F(PairLists, BinanceListFiltersStatusAndQuoteAndStopsAt300) {
    std::vector<std::string> symbols = {
        BinanceSymbol("BTC", "USDT", "TRADING"), BinanceSymbol("ETH", "USDT", nullptr),  // no status: taken
        BinanceSymbol("LUNA", "USDT", "BREAK"),  BinanceSymbol("ETH", "BTC", "TRADING"),
        BinanceSymbol("", "USDT", "TRADING"),    BinanceSymbol("btc", "usdt", "trading"),  // a repeat still counts
        BinanceSymbol("SOL", "EUR", "TRADING"),  BinanceSymbol("ADA", "USDC", "TRADING")};
    for (int i = 0; i < 500; ++i) {
        symbols.push_back(BinanceSymbol("T" + std::to_string(i), "USD", "TRADING"));
    }
    fake().Queue("/api/v3/exchangeInfo", 200, BinanceExchangeInfo(symbols));
    const std::string list = KT_BinancePairList();
    EXPECT_EQ(list.substr(0, 45), "BTC/USDT,ETH/USDT,SOL/EUR,ADA/USDC,T0/USD,T1/");
    // Five accepted symbols before the T pairs (one a repeat), so 295 of them: T0 ... T294.
    EXPECT_NE(list.find(",T294/USD"), std::string::npos);
    EXPECT_EQ(list.find("T295/"), std::string::npos);
    EXPECT_EQ(OnlyRequest().path, "/api/v3/exchangeInfo");
}

TEST_F(PairLists, BinanceUnusableAnswersGiveAnEmptyList) {
    for (const char* body : {"not json", "{\"symbols\":[]}", "{\"timezone\":\"UTC\"}"}) {
        SCOPED_TRACE(body);
        fake().Queue("/api/v3/exchangeInfo", 200, body);
        EXPECT_EQ(KT_BinancePairList(), "");
    }
    fake().Queue("/api/v3/exchangeInfo", 500, BinanceExchangeInfo({BinanceSymbol("BTC", "USDT", "TRADING")}));
    EXPECT_EQ(KT_BinancePairList(), "");
}

// Lists come from the venue's exchange; a venue without a list of its own still asks Kraken.
TEST_F(PairLists, VenueListAndDefaults) {
    struct Case {
        const char* venue;
        const char* path;
        const char* defaults;
    };
    const Case cases[] = {
        {"binance", "/api/v3/exchangeInfo", "BTC/USDT,ETH/USDT,SOL/USDT,XRP/USDT,BNB/USDT,DOGE/USDT,ADA/USDT"},
        {"kraken", "/0/public/AssetPairs", "BTC/USD,ETH/USD,SOL/USD,XRP/USD,DOGE/USD,ADA/USD,LINK/USD"},
        {"okx", "/0/public/AssetPairs", "BTC/USD,ETH/USD,SOL/USD,XRP/USD,DOGE/USD,ADA/USD,LINK/USD"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.venue);
        INT_KT_SetCurrentVenue(c.venue);
        EXPECT_EQ(KT_DefaultPairList(), c.defaults);
        KT_VenuePairList();
        EXPECT_EQ(OnlyRequest().path, c.path);
    }
}

TEST_F(PairLists, LivePriceKeepsFullPrecision) {
    struct Case {
        const char* venue;
        const char* pair;
        const char* queuePath;
        std::string answer;
        const char* sentPath;
        double price;
    };
    const Case cases[] = {
        {"kraken", " ada/usdt ", "/0/public/Ticker",
         "{\"error\":[],\"result\":{\"ADAUSD\":{\"a\":[\"0.0824\",\"1\",\"1.000\"],\"c\":[\"0.0823\",\"12\"]}}}",
         "/0/public/Ticker?pair=ADAUSD", 0.0823},
        {"kraken", "BTC/USD", "/0/public/Ticker", "{\"error\":[\"EService:Busy\"]}", "/0/public/Ticker?pair=XXBTZUSD",
         0},
        {"binance", "xrp/usd", "/api/v3/ticker/price", "{\"symbol\":\"XRPUSDT\",\"price\":\"0.08230000\"}",
         "/api/v3/ticker/price?symbol=XRPUSDT", 0.0823},
        {"binance", "ETH/BTC", "/api/v3/ticker/price", "{\"symbol\":\"ETHBTC\",\"price\":\"-1.5\"}",
         "/api/v3/ticker/price?symbol=ETHBTC", 0},  // a negative price is no price
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.venue << " " << c.pair);
        INT_KT_SetCurrentVenue(c.venue);
        fake().Queue(c.queuePath, 200, c.answer);
        const double price = KT_GetLivePrice(c.pair);
        EXPECT_EQ(price, c.price);
        EXPECT_EQ(KT_LeadingNumber(KT_PriceText(price)), c.price);  // shown and read back unchanged
        EXPECT_EQ(OnlyRequest().path, c.sentPath);
    }
}

TEST_F(PairLists, LivePriceAsksNothingForABlankPairOrAnotherVenue) {
    EXPECT_EQ(KT_GetLivePrice("   "), 0);
    INT_KT_SetCurrentVenue("coinbase");
    EXPECT_EQ(KT_GetLivePrice("BTC/USD"), 0);
    EXPECT_TRUE(fake().TakeLog().empty());
}

// What the form capture flag was when the pair combo's text was written.
WNDPROC g_comboProc = nullptr;
int32_t g_suppressedAtWrite = -1;
LRESULT CALLBACK RecordingComboProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SETTEXT) {
        g_suppressedAtWrite = KT_Settings().capture_suppressed;
    }
    return CallWindowProcA(g_comboProc, hwnd, msg, wp, lp);
}

TEST_F(PairLists, PairComboFromTheExchangeShowsTheCurrentPair) {
    const HWND combo = Combo(kKtPairComboId, CBS_DROPDOWN);
    g_comboProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(combo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingComboProc)));
    g_suppressedAtWrite = -1;
    KT_Settings().capture_suppressed = 0;
    fake().Queue("/0/public/AssetPairs", 200, KrakenAssetPairs({"ETH/USD", "XBT/EUR"}));
    KT_LoadPairCombo(window_);
    EXPECT_EQ(Items(kKtPairComboId), (std::vector<std::string>{"ETH/USD", "BTC/EUR"}));
    EXPECT_EQ(KT_GetCtlText(window_, kKtPairComboId), "BTC/USD");  // the venue's default pair, not in the list
    EXPECT_EQ(g_suppressedAtWrite, 1);  // a programmatic write is no user edit: no form capture
    EXPECT_EQ(KT_Settings().capture_suppressed, 0);
    const std::vector<std::wstring> log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find(L"[TradeUI] Pair dropdown loaded 2 pairs for KRAKEN"), std::wstring::npos);
}

TEST_F(PairLists, UnreachableExchangeFillsTheDefaultList) {
    Combo(kKtPairComboId, CBS_DROPDOWN);
    fake().Drop("/0/public/AssetPairs", 1);
    KT_LoadPairCombo(window_);
    EXPECT_EQ(Items(kKtPairComboId), (std::vector<std::string>{"BTC/USD", "ETH/USD", "SOL/USD", "XRP/USD", "DOGE/USD",
                                                               "ADA/USD", "LINK/USD"}));
    EXPECT_EQ(KT_GetCtlText(window_, kKtPairComboId), "BTC/USD");
    const std::vector<std::wstring> log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find(L"Pair dropdown loaded 7 pairs for KRAKEN"), std::wstring::npos);
}

TEST_F(PairLists, TimeframeAndVoteCombos) {
    Combo(kKtPairComboId, CBS_DROPDOWN);
    Combo(kKtTimeframeComboId);
    Combo(kKtStrategyPresetComboId);  // the money-management list has no control here
    Combo(kKtPersonasComboId);
    Combo(kKtMinAgreementComboId);
    SendMessageA(GetDlgItem(window_, kKtTimeframeComboId), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));
    KT_FillTimeframeCombo(window_);
    KT_FillVoteCombos(window_);
    EXPECT_EQ(Items(kKtTimeframeComboId), (std::vector<std::string>{"1m", "5m", "15m", "1h", "4h", "1d"}));
    EXPECT_EQ(Selected(kKtTimeframeComboId), 2);
    EXPECT_FALSE(Items(kKtStrategyPresetComboId).empty());
    EXPECT_FALSE(Items(kKtPairComboId).empty());  // the pair list is loaded first
    EXPECT_EQ(Items(kKtPersonasComboId), (std::vector<std::string>{"3", "4", "5", "6", "7"}));
    EXPECT_EQ(Selected(kKtPersonasComboId), 2);
    EXPECT_EQ(Items(kKtMinAgreementComboId), (std::vector<std::string>{"50%", "60%", "70%", "80%"}));
    EXPECT_EQ(Selected(kKtMinAgreementComboId), 1);
    KT_FillVoteCombos(nullptr);  // nothing to fill, no failure
}

class ProviderCombo : public PairLists {
  protected:
    void SetUp() override {
        PairLists::SetUp();
        Clear();
    }
    void TearDown() override {
        Clear();
        PairLists::TearDown();
    }
    static void Clear() {
        AIU_SetAPI_Key("");
        AIO_SetAPI_Key("");
        MCP_Config_ClearProviderKeys();
        for (const wchar_t* name : {L"OPENAI_API_KEY", L"OPENROUTER_API_KEY"}) {
            SetEnvironmentVariableW(name, nullptr);
        }
    }
};

TEST_F(ProviderCombo, OffersCloudProvidersOnlyWithAKey) {
    Combo(kKtProviderComboId);
    KT_FillProviderCombo(window_);
    EXPECT_EQ(Items(kKtProviderComboId), (std::vector<std::string>{"LM-Studio"}));
    EXPECT_EQ(Selected(kKtProviderComboId), 0);
    AIO_SetAPI_Key("sk-or-test");
    KT_FillProviderCombo(window_);
    EXPECT_EQ(Items(kKtProviderComboId), (std::vector<std::string>{"LM-Studio", "OpenRouter"}));
    AIU_SetAPI_Key("sk-test");
    KT_FillProviderCombo(window_);
    EXPECT_EQ(Items(kKtProviderComboId), (std::vector<std::string>{"LM-Studio", "OpenAI", "OpenRouter"}));
    EXPECT_EQ(Selected(kKtProviderComboId), 0);
}

}  // namespace

// What the Settings and Learning tools make of a client's arguments: argument names that "set" does not read,
// pair texts that may not become file names, and the model argument, which must not reach the process-wide IQ
// model. Files live in a scratch program folder; no peers.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ai/iq/iq_model.h"
#include "intel_fixture.h"
#include "trading/intelligence/tiq_tools.h"

using namespace intelfix;

namespace {

class TiqTools : public ::testing::Test {
  protected:
    void SetUp() override { exchfix::InitJson(); }
    static std::vector<std::string> List(const Answer& a, const std::string& member) {
        std::vector<std::string> items;
        for (size_t i = 0; a.Has(member + "[" + std::to_string(i) + "]"); ++i) {
            items.push_back(a.Get(member + "[" + std::to_string(i) + "]"));
        }
        return items;
    }
    exchfix::ScratchProgram program_;
};

std::string Code(const Answer& a) {
    const size_t at = a.text.find("(Code: ");
    return at == std::string::npos ? "" : a.text.substr(at + 7, a.text.find(')', at) - at - 7);
}

// "set" once answered a bare "ok" while it dropped every other setting the client passed.
TEST_F(TiqTools, SetNamesTheKeyItAppliedAndTheArgumentsItIgnored) {
    struct Case {
        const char* args;
        std::vector<std::string> ignored;
    };
    const Case cases[] = {
        {R"({"action":"set","key":"live.min_confidence","value":"80"})", {}},
        {R"({"action":"set","key":"live.min_confidence","value":"80","whitelist.enabled":"false","scope":1})",
         {"scope", "whitelist.enabled"}},
        // the arguments nested once more are read as well; only their unread names are reported
        {R"({"arguments":{"action":"set","key":"live.min_confidence","value":"80","live.cash_pct_cap":"0.1"}})",
         {"live.cash_pct_cap"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Answer a(Call(&INT_Tool_TradingIQ_Settings, "TradingIQ::Settings", c.args));
        ASSERT_EQ(a.status, "COMPLETED") << a.text;
        EXPECT_EQ(a.Get("status"), "ok");
        EXPECT_EQ(a.Get("key"), "live.min_confidence");
        EXPECT_EQ(a.Get("value"), "80");
        EXPECT_EQ(List(a, "applied"), std::vector<std::string>{"live.min_confidence"});
        ASSERT_TRUE(a.Has("ignored")) << a.text;
        EXPECT_EQ(List(a, "ignored"), c.ignored);
    }
    const std::string file = testenv::ReadBytes(program_.Path(L"Settings\\trading_settings.json"));
    EXPECT_EQ(file.find("scope"), std::string::npos) << file;
    EXPECT_EQ(file.find("\"cash_pct_cap\""), std::string::npos) << file;
}

// The pair once went into the trades file's name as given, so "..\" and the like read files elsewhere.
TEST_F(TiqTools, LearningRefusesPairsThatAreNoFileName) {
    ASSERT_TRUE(CreateDirectoryW(program_.Path(L"PaperTrading").c_str(), nullptr));
    ASSERT_TRUE(testenv::WriteBytes(program_.Path(L"PaperTrading\\secret_trades.json"),
                                    R"([{"tradeId":"s","status":"closed","pnl":"5","wasProfitable":"1"}])"));
    const char* refused[] = {"../secret",
                             "..\\secret",
                             "C:secret",
                             "BTC:USD",
                             "BTC USD",
                             "BTC-USD",
                             "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"};  // 32 characters, one more than a pair may have
    for (const char* pair : refused) {
        SCOPED_TRACE(pair);
        Answer a(Call(&FM_TradingIQ_Learning, "TradingIQ::Learning",
                      std::string(R"({"action":"stats","pair":")") + W_JSON_EscapeStringUtf8(pair) + "\"}"));
        EXPECT_EQ(a.status, "FAILED");
        EXPECT_EQ(Code(a), "INVALID_PAIR") << a.text;
        EXPECT_EQ(TIQL_TradesFilePath(pair), "");
    }
    Answer fine(Call(&FM_TradingIQ_Learning, "TradingIQ::Learning", R"({"action":"stats","pair":"eth/usd2"})"));
    EXPECT_EQ(fine.Get("pair"), "eth/usd2") << fine.text;
    EXPECT_EQ(fine.Get("total_trades"), "0");
}

// The model argument once became the IQ model of the whole process, under the feet of running IQ tasks.
TEST_F(TiqTools, LearningModelArgumentLeavesTheIqModelAlone) {
    const std::string before = IQAPI_GetModel();
    IQAPI_SetModel("local:kept");
    Answer a(Call(&FM_TradingIQ_Learning, "TradingIQ::Learning", R"({"action":"report","model":"openai:other"})"));
    const std::string after = IQAPI_GetModel();
    IQAPI_SetModel(before);
    EXPECT_EQ(a.status, "COMPLETED");
    EXPECT_EQ(after, "local:kept");
}

}  // namespace

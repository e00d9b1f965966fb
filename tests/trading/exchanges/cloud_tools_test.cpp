// CloudTools: the category gate and registration, the dispatcher, and the speech, Kraken and Binance handlers
// (the exchange requests go to the fake, which checks their signatures).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/providers/openai_settings.h"
#include "core/lnvec.h"
#include "exch_fixture.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_states.h"
#include "tools/registry/tools_list.h"
#include "trading/exchanges/cloud_tools.h"

using namespace exchfix;

namespace {

// SetUp empties the family slots from 2 upwards and then puts CloudTools into this one. Slot 1 is
// left alone.
constexpr int32_t kCloudFamilySlot = 3;

// The configuration document of a test, replaced for its duration.
class ConfigScope {
  public:
    // The old handle is saved before the global is replaced and is not freed, so it is still valid
    // when the scope ends. Scopes must end in the reverse order of their start, which local
    // variables do.
    explicit ConfigScope(const std::string& json) : saved_(MCP_ConfigDoc) {
        MCP_ConfigDoc = W_JSON_ParseStringUtf8(json);
    }
    ~ConfigScope() {
        // The scope frees only the document it parsed itself. The check skips a handle that is not
        // positive, since there is then no document to free.
        if (MCP_ConfigDoc > 0) {
            W_JSON_FreeHandle(MCP_ConfigDoc);
        }
        MCP_ConfigDoc = saved_;
    }

  private:
    int32_t saved_;
};

// The text of a client response, or the JSON of an error payload.
std::string ResultText(int32_t result) {
    // A fatal check cannot be used in a function that returns a value, so the failure is recorded
    // here and the early return below keeps a bad handle from being read.
    EXPECT_GT(result, 0);
    if (result <= 0) {
        return "";
    }
    std::string text = W_JSON_GetStringByPathUtf8(result, "content[0].text");
    // An answer without content[0].text, such as an error payload, is returned as its whole JSON,
    // so the tests can search either kind as text.
    if (text.empty()) {
        text = plain::Utf8(W_JSON_ToString(result, 0, 0));
    }
    // The handle is used up here, so a caller must not touch the result again. Tests that ignore
    // the text still call this function to check and free an answer.
    W_JSON_FreeHandle(result);
    return text;
}

// Wraps the tool name and arguments in the request form the dispatcher reads. The arguments are
// pasted in as they are, so they must already be valid JSON. The request is freed here, and the
// answer belongs to the caller, who normally passes it to ResultText.
int32_t Call(const std::string& tool, const std::string& arguments) {
    const int32_t doc =
        W_JSON_ParseStringUtf8("{\"params\":{\"name\":\"" + tool + "\",\"arguments\":" + arguments + "}}");
    const int32_t result = FM_CloudTools_Dispatcher(doc);
    W_JSON_FreeHandle(doc);
    return result;
}

std::vector<std::string> RegisteredCloudTools() {
    std::vector<std::string> out;
    // The registry counts from 1. Names are collected in registry order, so the tests that compare
    // whole lists check the order of registration too.
    for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
        const std::string name = MCP_ToolNameUtf8(i);
        if (name.rfind("CloudTools::", 0) == 0) {
            out.push_back(name);
        }
    }
    return out;
}

// Writes a tool's parameters as name:type:required, parted by single spaces, for example
// "endpoint:string:1 private:boolean:0". One string comparison then covers names, types, order and
// the required flag.
std::string ParamList(const std::string& tool) {
    for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
        if (MCP_ToolNameUtf8(i) != tool) {
            continue;
        }
        std::string out;
        const int32_t params = g_mcp_AllTools[i].params;
        // The list holds parameter ids, not the definitions themselves, and it counts from 1. Name
        // and type are ids as well and have to be looked up as text.
        for (int32_t k = 1; k <= LnVecCount(params); ++k) {
            const McpParamDef* p = INT_ToolParamAt(LnVecGet(params, k));
            out += (out.empty() ? "" : " ") + MCP_ToolTextUtf8(p->nameId) + ":" + MCP_ToolTextUtf8(p->typeId) + ":" +
                   std::to_string(p->required);
        }
        return out;
    }
    // A marker instead of an empty string, because a registered tool without parameters would also
    // give an empty string.
    return "<not registered>";
}

// A registry holding the assistant and CloudTools only; the family slots are restored after.
class CloudRegistry : public ::testing::Test {
  protected:
    void SetUp() override {
        InitJson();
        for (int32_t order = 2; order <= kToolFamilySlots; ++order) {
            // Setting a slot returns the function it held before. The loop starts at slot 2, so
            // slot 2 is saved at index 0, and TearDown finds it again with order - 2.
            saved_.push_back(MCP_SetToolFamilyRegistration(order, nullptr));
        }
        // This must follow the loop, which empties slot 3 along with the others.
        MCP_SetToolFamilyRegistration(kCloudFamilySlot, &INT_RegisterTools_Cloud);
        // The keys start empty because credentials decide which tools are registered. A test sets
        // the ones it needs before it calls Build.
        KRAKEN_SetApiKey("");
        KRAKEN_SetApiSecret("");
        AIU_SetAPI_Key("");
    }
    void TearDown() override {
        for (int32_t order = 2; order <= kToolFamilySlots; ++order) {
            MCP_SetToolFamilyRegistration(order, saved_[order - 2]);
        }
        KRAKEN_SetApiKey("");
        KRAKEN_SetApiSecret("");
        AIU_SetAPI_Key("");
    }
    // Rebuilds the registry from the state of the moment. Configuration, keys and service flags
    // must be in place before this call, since registration goes by them.
    void Build() {
        INT_InitRegCategoryTable();
        MCP_GetDefaultToolPatternList();
        INT_SetShortRegistrationFlag(0);
        MCP_InitToolRegistry();
        // The cached tool list still describes the registry from before the rebuild, so it is
        // marked as out of date.
        MCP_ToolsListCache_MarkDirty();
    }
    std::vector<ToolFamilyRegisterFn> saved_;
};

TEST_F(CloudRegistry, SwitchedOffFamilyRegistersNothingWhateverTheCredentials) {
    // The family switch is off while the Binance flag and the Kraken keys are both present, so an
    // empty result shows that the switch outranks them.
    ConfigScope config("{\"CloudToolsEnabled\":false,\"featureFlags\":{\"CloudTools::BinanceRequest\":1}}");
    KRAKEN_SetApiKey(kKey);
    KRAKEN_SetApiSecret(kKrakenSecret);
    EXPECT_EQ(INT_CloudTools_IsCategoryEnabled(), 0);
    Build();
    EXPECT_TRUE(RegisteredCloudTools().empty());
}

TEST_F(CloudRegistry, CredentialsAndFlagsChooseTheTools) {
    // Each tool has its own condition: Kraken comes in through its credentials, Binance through
    // its feature flag, and the image tools stay out through their switch.
    ConfigScope config(
        "{\"CloudToolsEnabled\":true,\"OpenAIImageToolEnabled\":false,"
        "\"featureFlags\":{\"CloudTools::BinanceRequest\":1}}");
    KRAKEN_SetApiKey(kKey);
    KRAKEN_SetApiSecret(kKrakenSecret);
    AIU_SetAPI_Key("crypted-AAAA");  // still protected: counts as no key
    Build();
    EXPECT_EQ(RegisteredCloudTools(),
              (std::vector<std::string>{"CloudTools::KrakenRequest", "CloudTools::BinanceRequest"}));
    EXPECT_EQ(ParamList("CloudTools::KrakenRequest"),
              "endpoint:string:1 private:boolean:0 params:string:0 api_key:string:0 api_secret:string:0");
    EXPECT_EQ(ParamList("CloudTools::BinanceRequest"),
              "action:string:1 symbol:string:0 side:string:0 type:string:0 quantity:number:0 price:number:0 "
              "stopPrice:number:0 timeInForce:string:0 orderId:string:0 params:string:0 api_key:string:0 "
              "api_secret:string:0");
}

TEST_F(CloudRegistry, ImageToolsNeedKeyAndSwitch) {
    ConfigScope config(
        "{\"CloudToolsEnabled\":true,\"OpenAIImageToolEnabled\":true,"
        "\"featureFlags\":{\"CloudTools::BinanceRequest\":0}}");
    AIU_SetAPI_Key("sk-test-image");
    // The fourth flag is the speech service. It is off here, so the OpenAI key does not bring the
    // speech tool into the list.
    AIU_SetServiceFlags(1, 1, 1, 0);
    Build();
    EXPECT_EQ(RegisteredCloudTools(),
              (std::vector<std::string>{"CloudTools::GenerateImage", "CloudTools::PictureEdit"}));
    const std::string edit = ParamList("CloudTools::PictureEdit");
    EXPECT_EQ(edit.rfind("prompt:string:1 source:string:0 source_file:string:0 source_memory_key:string:0 model:", 0),
              0u);
    // Only the generating tool takes a destination_path. The editing tool names its target by
    // target or target_file.
    EXPECT_FALSE(Contains(edit, "destination_path"));
    EXPECT_TRUE(Contains(ParamList("CloudTools::GenerateImage"), "target_file:string:0 destination_path:string:0"));
}

// The two image tools share their image and output options; each keeps its own leading and target parameters.
TEST_F(CloudRegistry, ImageToolsDeclareEveryParameterInOrder) {
    ConfigScope config(
        "{\"CloudToolsEnabled\":true,\"OpenAIImageToolEnabled\":true,"
        "\"featureFlags\":{\"CloudTools::BinanceRequest\":0}}");
    AIU_SetAPI_Key("sk-test-image");
    AIU_SetServiceFlags(1, 1, 1, 0);
    Build();
    // The trailing space here and the leading space of the next string are needed: ParamList parts
    // entries by one space, and the pieces are joined with nothing between them.
    const std::string image =
        "model:string:0 size:string:0 image_size:string:0 quality:string:0 format:string:0 output_format:string:0 "
        "background:string:0 output_compression:integer:0 ";
    const std::string output =
        " output_memory_key:string:0 persistence:string:0 to_clipboard:boolean:0 resize_width:integer:0 "
        "resize_height:integer:0 resize_mode:string:0";
    EXPECT_EQ(ParamList("CloudTools::GenerateImage"),
              "prompt:string:1 " + image + "target:string:0 target_file:string:0 destination_path:string:0" + output);
    EXPECT_EQ(ParamList("CloudTools::PictureEdit"),
              "prompt:string:1 source:string:0 source_file:string:0 source_memory_key:string:0 " + image +
                  "target:string:0 target_file:string:0" + output);
}

TEST_F(CloudRegistry, DispatcherMatchesTheWordInAnyCase) {
    ConfigScope config("{\"CloudToolsEnabled\":true,\"featureFlags\":{\"CloudTools::BinanceRequest\":1}}");
    Build();
    // The complaint about the missing endpoint comes from the Kraken handler itself, which proves
    // that the word in capitals reached it.
    EXPECT_TRUE(Contains(ResultText(Call("CloudTools::KRAKENREQUEST", "{}")),
                         "(Code: MISSING_PARAM): Required parameter 'endpoint' is missing."));
    // The start of a tool's name is not enough, the whole word must match. The message shows the
    // word in lower case, as the dispatcher compares it.
    const std::string unknown = ResultText(Call("CloudTools::Kraken", "{}"));
    EXPECT_TRUE(Contains(unknown, "\"error_code\":\"UNKNOWN_FUNCTION\"")) << unknown;
    EXPECT_TRUE(Contains(unknown, "The function 'kraken' is not a valid function in the 'CloudTools' category."))
        << unknown;
}

// Both fakes return a new document for each call, which ResultText frees. They have no
// content[0].text, so the tests see the whole JSON and can tell by its word which handler
// answered.
int32_t FakeGenerate(int32_t) {
    return W_JSON_ParseStringUtf8("{\"answered_by\":\"generate\"}");
}
int32_t FakeEdit(int32_t) {
    return W_JSON_ParseStringUtf8("{\"answered_by\":\"edit\"}");
}

TEST(CloudDispatch, PictureWordsReachTheirOwnHandlerOrAreNotAvailable) {
    InitJson();
    // With no handlers set, the words are still known: the answer is NOT_AVAILABLE with the tool's
    // name, not UNKNOWN_FUNCTION.
    INT_CloudTools_SetPictureHandlers(nullptr, nullptr);
    for (const char* tool : {"CloudTools::GenerateImage", "CloudTools::PictureEdit"}) {
        const std::string answer = ResultText(Call(tool, "{}"));
        EXPECT_TRUE(Contains(answer, "NOT_AVAILABLE")) << answer;
        EXPECT_TRUE(Contains(answer, tool)) << answer;
    }
    // The generating handler comes first and the editing one second. The two have the same type,
    // so the compiler would not notice a swap, but the distinct answers do.
    INT_CloudTools_SetPictureHandlers(&FakeGenerate, &FakeEdit);
    EXPECT_TRUE(Contains(ResultText(Call("CloudTools::generateimage", "{}")), "\"generate\""));
    EXPECT_TRUE(Contains(ResultText(Call("CloudTools::PictureEdit", "{}")), "\"edit\""));
    // The handlers are process-wide, so the fakes are removed before another test runs.
    INT_CloudTools_SetPictureHandlers(nullptr, nullptr);
}

// The default stands in for a missing argument only. A null counts as given and reads as empty
// text, so "alloy" is not used for it. A number is turned into its text, here "2.5".
TEST(CloudArgs, NullArgumentReadsAsEmptyNotTheDefault) {
    InitJson();
    const int32_t doc = W_JSON_ParseStringUtf8("{\"params\":{\"arguments\":{\"voice\":null,\"n\":2.5}}}");
    EXPECT_EQ(INT_CloudTools_ArgText(doc, "params.arguments.voice", "alloy"), "");
    EXPECT_EQ(INT_CloudTools_ArgText(doc, "params.arguments.n", ""), "2.5");
    EXPECT_EQ(INT_CloudTools_ArgText(doc, "params.arguments.missing", "dflt"), "dflt");
    W_JSON_FreeHandle(doc);
}

TEST(CloudSpeech, SwitchedOffServiceFailsFirst) {
    InitJson();
    // The request below also lacks its text, so two errors are possible. DISABLED must win, which
    // shows that the service is checked before the parameters.
    AIU_SetServiceFlags(1, 1, 1, 0);
    EXPECT_TRUE(Contains(ResultText(Call("CloudTools::OpenAITextToSpeech", "{}")),
                         "(Code: DISABLED): OpenAI TTS service is disabled in settings."));
    AIU_SetServiceFlags(1, 1, 1, 1);
    // With the service on, a text of spaces alone is treated like a missing one.
    EXPECT_TRUE(Contains(ResultText(Call("CloudTools::OpenAITextToSpeech", "{\"text\":\"  \"}")),
                         "(Code: MISSING_PARAM): Required parameter 'text' is missing."));
}

TEST(CloudSpeech, DefaultPathLiesInANewCapturesFolder) {
    ScratchProgram program;
    // The file name is built from this time: 05:14:58 on December 14 gives "12-14-2026_051458".
    SetClock(MakeTime(2026, 12, 14, 5, 14, 58, 0));
    EXPECT_EQ(INT_CloudTools_DefaultSpeechPath(),
              plain::Utf8(program.Path(L"Captures\\Cloud_TTS_12-14-2026_051458.mp3")));
    // Asking for the default path also creates the Captures folder, so a caller can write the file
    // straight away.
    EXPECT_NE(GetFileAttributesW(program.Path(L"Captures").c_str()), INVALID_FILE_ATTRIBUTES);
    EXCH_SetClockSource(nullptr);
}

// --- handlers against the fake

class CloudHandlers : public FakeExchangeTest {
  protected:
    void SetUp() override {
        // The base has to set up the fake before its secret is replaced. Requests are then checked
        // with the Kraken secret, and the Binance tests call Setup again with their own.
        FakeExchangeTest::SetUp();
        fake().Setup(kKrakenSecret);
    }
};

// A "private/" or "public/" prefix is cut off the endpoint, in any case, and decides the route. It
// outranks the private argument, as the second call shows. Without a prefix or flag the call is
// public.
TEST_F(CloudHandlers, KrakenPrefixesChooseTheRoute) {
    ConfigScope config("{}");
    const std::string privateCall =
        ResultText(Call("CloudTools::KrakenRequest", std::string("{\"endpoint\":\"private/Balance\",\"api_key\":\"") +
                                                         kKey + "\",\"api_secret\":\"" + kKrakenSecret + "\"}"));
    // The JSON library writes members sorted by name.
    EXPECT_TRUE(Contains(privateCall, "{\"endpoint\":\"Balance\",\"http_status\":200,\"private\":true,\"raw\":"))
        << privateCall;
    const std::string publicCall =
        ResultText(Call("CloudTools::KrakenRequest", "{\"endpoint\":\"PUBLIC/Time\",\"private\":true}"));
    EXPECT_TRUE(Contains(publicCall, "{\"endpoint\":\"Time\",\"http_status\":200,\"private\":false")) << publicCall;
    ResultText(Call("CloudTools::KrakenRequest", "{\"endpoint\":\"AssetPairs\",\"params\":\"pair=XBT%2FUSD\"}"));
    const std::vector<Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/0/private/Balance");
    EXPECT_EQ(log[0].verdict, "ok");
    EXPECT_EQ(log[0].Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(log[1].method, "GET");
    EXPECT_EQ(log[1].path, "/0/public/Time");
    // The params text goes into the query unchanged. The %2F must not be encoded a second time
    // into %252F.
    EXPECT_EQ(log[2].path, "/0/public/AssetPairs?pair=XBT%2FUSD");
}

TEST_F(CloudHandlers, KrakenPrivateFlagLaterPathWins) {
    ConfigScope config("{}");
    // This request is built by hand because Call has no place for a member beside name and
    // arguments. The flag is true at the outer level and false among the arguments, and the outer
    // one, read later, decides.
    const int32_t doc = W_JSON_ParseStringUtf8(std::string("{\"params\":{\"name\":\"CloudTools::KrakenRequest\","
                                                           "\"isPrivate\":true,\"arguments\":{\"endpoint\":\"Balance\","
                                                           "\"private\":false,\"api_key\":\"") +
                                               kKey + "\",\"api_secret\":\"" + kKrakenSecret + "\"}}}");
    EXPECT_TRUE(Contains(ResultText(FM_CloudTools_Dispatcher(doc)), "\"private\":true"));
    W_JSON_FreeHandle(doc);
    EXPECT_EQ(OnlyRequest().verdict, "ok");
}

TEST_F(CloudHandlers, KrakenNoncesGrowWithinOneMillisecond) {
    ConfigScope config("{}");
    // The clock stands still, so both calls see the same millisecond.
    SetClock(MakeTime(2030, 1, 1, 0, 0, 0, 0));  // later than any nonce of the run so far
    const std::string args = std::string("{\"endpoint\":\"Balance\",\"private\":true,\"api_key\":\"") + kKey +
                             "\",\"api_secret\":\"" + kKrakenSecret + "\"}";
    ResultText(Call("CloudTools::KrakenRequest", args));
    ResultText(Call("CloudTools::KrakenRequest", args));
    EXCH_SetClockSource(nullptr);
    const std::vector<Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 2u);
    // The nonce is the date, the time and three digits of milliseconds, 17 digits in all. The
    // second call finds the same time and takes the last nonce plus one, since Kraken refuses a
    // nonce that does not grow.
    EXPECT_EQ(log[0].body, "nonce=20300101000000000");
    EXPECT_EQ(log[1].body, "nonce=20300101000000001");
    EXPECT_EQ(log[1].verdict, "ok");
}

TEST_F(CloudHandlers, KrakenRefusalsAndFailures) {
    // The order endpoint is refused although it is written in lower case. No keys are passed
    // either, so TRADING_DISABLED shows that the trading switch is looked at before the
    // credentials.
    ConfigScope config("{\"CloudToolsKrakenTradingEnabled\":false}");
    EXPECT_TRUE(Contains(ResultText(Call("CloudTools::KrakenRequest", "{\"endpoint\":\"private/addorder\"}")),
                         "(Code: TRADING_DISABLED): Kraken trading endpoints are disabled in Cloud settings."));
    EXPECT_TRUE(Contains(ResultText(Call("CloudTools::KrakenRequest", "{\"endpoint\":\"private/Balance\"}")),
                         "(Code: MISSING_KEY): Private Kraken call requires api_key and api_secret."));
    // The queued answer replaces the fake's normal one for this path, which turns a plain public
    // call into an HTTP failure.
    fake().Queue("/0/public/Time", 500, "{\"error\":[]}");
    EXPECT_TRUE(Contains(ResultText(Call("CloudTools::KrakenRequest", "{\"endpoint\":\"Time\"}")),
                         "(Code: HTTP_FAILED): Kraken request failed with HTTP status 0."));
    // An exchange error inside a 200 answer is passed on.
    const std::string wrongKey = ResultText(
        Call("CloudTools::KrakenRequest", std::string("{\"endpoint\":\"private/Balance\",\"api_key\":\"other\","
                                                      "\"api_secret\":\"") +
                                              kKrakenSecret + "\"}"));
    EXPECT_TRUE(Contains(wrongKey, "\"status\":\"ok\"")) << wrongKey;
    EXPECT_TRUE(Contains(wrongKey, "EAPI:Invalid key")) << wrongKey;
}

TEST_F(CloudHandlers, BinanceActions) {
    ConfigScope config("{}");
    // The fixture prepared the fake for Kraken's secret, so it is set up again for Binance before
    // anything is signed.
    fake().Setup(kSecret);
    EXPECT_TRUE(
        Contains(ResultText(Call("CloudTools::BinanceRequest", "{\"action\":\"PRICE\",\"symbol\":\"ETHUSDT\"}")),
                 "{\"price\":\"37000.10000000\",\"status\":\"ok\",\"symbol\":\"ETHUSDT\"}"));
    // An unknown action is refused with the list of valid ones. "depth" is the word in the
    // exchange's own path, but the tool calls it "orderbook".
    const std::string depth = ResultText(Call("CloudTools::BinanceRequest", "{\"action\":\"depth\"}"));
    EXPECT_TRUE(Contains(depth,
                         "(Code: INVALID_ACTION): Unknown action: depth. Valid actions: time, ticker, price, "
                         "orderbook, klines, account, balance, openorders, placeorder, cancelorder, orderstatus"))
        << depth;
    // A quantity that cannot be read as a number gets the same refusal as one that is not above
    // zero.
    EXPECT_TRUE(Contains(ResultText(Call("CloudTools::BinanceRequest",
                                         "{\"action\":\"placeorder\",\"symbol\":\"BTCUSDT\",\"quantity\":\"lots\"}")),
                         "(Code: MISSING_PARAM): placeorder requires numeric quantity > 0."));
    // order_id is read as the order id; the cancellation itself waits for the user's live-trading settings.
    const std::string cancel = ResultText(
        Call("CloudTools::BinanceRequest", "{\"action\":\"cancelorder\",\"symbol\":\"BTCUSDT\",\"order_id\":\"77\"}"));
    EXPECT_TRUE(Contains(cancel, "(Code: LIVE_TRADING_DISABLED)")) << cancel;
    const std::string status = ResultText(
        Call("CloudTools::BinanceRequest", "{\"action\":\"orderstatus\",\"symbol\":\"BTCUSDT\",\"order_id\":\"77\"}"));
    EXPECT_TRUE(Contains(status, "\"action\":\"orderstatus\"")) << status;
    const std::vector<Request> log = fake().TakeLog();
    // Five calls were made but two requests arrived: the price and the order status. The unknown
    // action, the bad quantity and the refused cancellation stopped before the network.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].method, "GET");
    // The order_id argument arrives as orderId, the name the exchange uses.
    EXPECT_TRUE(Contains(log[1].path, "&symbol=BTCUSDT&orderId=77&signature="));
    EXPECT_EQ(log[1].verdict, "ok");
}

TEST_F(CloudHandlers, BinanceOverrideAppliesToOneRequestOnly) {
    ConfigScope config("{}");
    fake().Setup(kSecret);
    // The process-wide pair is wrong on purpose: the first call can pass only with the credentials
    // in its arguments, and the second, without them, must fail.
    BINANCE_SetApiKey("process-key");
    BINANCE_SetApiSecret("process-secret");
    const std::string account =
        ResultText(Call("CloudTools::BinanceRequest", std::string("{\"action\":\"account\",\"api_key\":\"") + kKey +
                                                          "\",\"api_secret\":\"" + kSecret + "\"}"));
    // The exchange's answer is carried as a string inside the JSON, so its quotes are escaped.
    EXPECT_TRUE(Contains(account, "{\"raw\":\"{\\\"makerCommission\\\"")) << account;
    EXPECT_TRUE(Contains(account, "\"status\":\"ok\"}")) << account;
    // The override must leave the process-wide values untouched, otherwise the next caller would
    // trade on someone else's account.
    EXPECT_EQ(BINANCE_GetApiKey(), "process-key");
    EXPECT_EQ(BINANCE_GetApiSecret(), "process-secret");
    const std::string failed = ResultText(Call("CloudTools::BinanceRequest", "{\"action\":\"account\"}"));
    // The reason reaches the client without the log's time stamp.
    EXPECT_TRUE(Contains(failed, "(Code: API_ERROR): HTTP request failed: ")) << failed;
    EXPECT_TRUE(Contains(failed, "HTTP status code 401")) << failed;
    EXPECT_FALSE(Contains(failed, "[12-")) << failed;
    const std::vector<Request> log = fake().TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].verdict, "ok");
    // The second request went out with the process-wide key again, so nothing of the first call's
    // override was left behind.
    EXPECT_EQ(log[1].verdict, "bad key");
}

}  // namespace

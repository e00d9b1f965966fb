#include <iterator>
#include <string>

#include "ai/iq/iq_bridge.h"
#include "ai/iq/iq_exec.h"
#include "ai/iq/iq_dispatch.h"
#include "ai/iq/iq_fixture.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_model_tools.h"
#include "ai/iq/iq_register.h"
#include "ai/iq/iq_result_tools.h"
#include "ai/iq/iq_strategy_fixture.h"
#include "ai/local/lms_fixture.h"
#include "net/loopback.h"
#include "core/plain_text.h"
#include "core/lnvec.h"
#include "support/fake_service.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_confirm.h"
#include "tools/registry/tool_states.h"
#include "trading/intelligence/trading_tool_tables.h"

using iqfix::IqTest;
using iqfix::JsonAt;
using iqfix::Memory;
using iqfix::TakeText;

namespace {

int32_t Dispatch(const std::string& name, const std::string& args) {
    const int32_t req = IqTest::Request(name, args);
    const int32_t out = FM_IQ_Dispatcher(req);
    W_JSON_FreeHandle(req);
    return out;
}

std::string Field(int32_t doc, const char* path) {
    const std::string v = W_JSON_GetStringByPathUtf8(doc, path);
    return v;
}

bool MarkedError(int32_t doc) {
    return W_JSON_GetTypeByPathUtf8(doc, "isError") == kJsonTypeBoolean &&
           W_JSON_GetBooleanByPathUtf8(doc, "isError") != 0;
}

// The error code of a bridge reply: the error payload inside a FAILED reply's text.
std::string ErrorCodeOf(const std::string& reply) {
    return JsonAt(JsonAt(reply, "content[0].text"), "error_code");
}

// The user at the confirmation box: answers as told and remembers what was asked.
int32_t g_answer = kToolConfirmNo;
int32_t g_asked = 0;
std::string g_askedTool;
int32_t AnswerBox(const std::string& tool, const std::string&, int32_t) {
    ++g_asked;
    g_askedTool = tool;
    return g_answer;
}

// The bridge with the registry of the IQ families, and the user at the confirmation box.
class IqBridgeTest : public iqfix::IqRegistryTest {
  protected:
    void SetUp() override {
        IqRegistryTest::SetUp();
        savedBox_ = MCP_SetToolConfirmationHandler(&AnswerBox);
        g_answer = kToolConfirmNo;
        g_asked = 0;
        g_askedTool.clear();
    }
    void TearDown() override {
        MCP_SetToolConfirmationHandler(savedBox_);
        IqRegistryTest::TearDown();
    }
    ToolConfirmationFn savedBox_ = nullptr;
};

}  // namespace

TEST_F(IqTest, DispatcherRoutesByMethodWord) {
    const std::string id = Begin();
    nettest::LogCapture log(true);
    for (const char* name : {"IQTools::GetResult", "  iqtools::getresult ", "GetResult", "TradingKraken::GetResult"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(JsonAt(TakeText(Dispatch(name, "{\"task_id\":\"" + id + "\"}")), "status"), "pending");
    }
    EXPECT_TRUE(log.Has("FM_IQ_Dispatcher: Routing to FM_IQ_GetResult"));

    // Unknown words answer UNKNOWN_FUNCTION under the IQTools category, also under another family.
    const int32_t unknown = Dispatch("TradingKraken::Bogus", "{}");
    EXPECT_EQ(Field(unknown, "error_code"), "UNKNOWN_FUNCTION");
    EXPECT_EQ(Field(unknown, "error_message")
                  .find("The function 'BOGUS' is not a valid function in the 'IQTools' "
                        "category."),
              0u);
    W_JSON_FreeHandle(unknown);
    const int32_t dotted = Dispatch("IQTools.GetResult", "{}");
    EXPECT_EQ(Field(dotted, "error_code"), "UNKNOWN_FUNCTION");
    W_JSON_FreeHandle(dotted);

    // A numeric name is a parse error; a missing one an unknown function ''.
    const int32_t numeric = W_JSON_ParseStringUtf8("{\"params\":{\"name\":5}}");
    const int32_t parse = FM_IQ_Dispatcher(numeric);
    EXPECT_EQ(Field(parse, "error_code"), "PARSE_ERROR");
    W_JSON_FreeHandle(parse);
    W_JSON_FreeHandle(numeric);
    const int32_t empty = W_JSON_ParseStringUtf8("{}");
    const int32_t none = FM_IQ_Dispatcher(empty);
    EXPECT_NE(Field(none, "error_message").find("'' is not a valid"), std::string::npos);
    W_JSON_FreeHandle(none);
    W_JSON_FreeHandle(empty);

    // The query alias is filled before the handler runs (here the research, which then refuses the provider).
    const int32_t req = Request("IQTools::Research", "{\"prompt\":\"p\",\"provider\":\"nowhere\"}");
    const int32_t refused = FM_IQ_Dispatcher(req);
    EXPECT_EQ(Field(refused, "error_code"), "INVALID_ARGUMENT");
    W_JSON_FreeHandle(refused);
    EXPECT_EQ(W_JSON_GetStringByPathUtf8(req, "params.arguments.query"), "p");
    W_JSON_FreeHandle(req);
}

// The TradingKraken handlers place and cancel orders: only their own family's names reach them, never a bare word
// or a word under another family.
TEST_F(IqTest, DispatcherKeepsTradingKrakenToItsFamily) {
    for (const char* name : {"PlaceOrder", "IQTools::PlaceOrder", "iqtools::cancelorder", "PaperPlaceOrder",
                             "TradingIQ::PlaceOrder", "IQTools::TradingKraken::PlaceOrder"}) {
        SCOPED_TRACE(name);
        const int32_t out = Dispatch(name, "{}");
        EXPECT_EQ(Field(out, "error_code"), "UNKNOWN_FUNCTION");
        W_JSON_FreeHandle(out);
    }
    for (const char* name : {"TradingKraken::PlaceOrder", " tradingkraken::placeorder ", "TradingKraken_CancelOrder",
                             "TRADINGKRAKEN.PLACEORDER"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(TakeText(Dispatch(name, "{}")).find("LIVE_TRADING_DISABLED_FOR_PAPER_EXPERIMENT"), std::string::npos);
    }
}

// Which row each spelling of a name reaches, and whether the routing line names its handler (nullptr: no line).
TEST(IqRoutes, NamesReachTheirRowsByFamilyPrefixOrToolWord) {
    struct Case {
        const char* name;
        const char* row;  // "" when no row is reached
        const char* target;
    };
    const Case cases[] = {
        {"IQTools::ChainOfThought", "IQTools::ChainOfThought", "FM_IQ_ChainOfThought"},
        {"  iqtools::chainofthought ", "IQTools::ChainOfThought", "FM_IQ_ChainOfThought"},
        {"ChainOfThought", "IQTools::ChainOfThought", "FM_IQ_ChainOfThought"},
        {"TradingKraken::GetResult", "IQTools::GetResult", "FM_IQ_GetResult"},  // the tool word, under any family
        {"IQTools.GetResult", "", nullptr},  // no "::": the whole name is the tool word
        {"IQTools.SetTimer", "IQTools::SetTimer", "FM_IQ_SetTimer"},
        {"X::iqtools_settimer", "IQTools::SetTimer", "FM_IQ_SetTimer"},
        {"TradingIQ::MultiVote", "TradingIQ::MultiVote", nullptr},  // a whole trading name reaches its row silently
        {"TradingIQ_Consensus", "TradingIQ::Consensus", nullptr},
        {"tradingiq.learning", "TradingIQ::Learning", nullptr},
        {"IQTools::TradingIQ::MultiVote", "TradingIQ::MultiVote", "FM_TradingIQ_MultiVote"},
        {"MultiVote", "IQTools::MultiVote", "FM_IQ_MultiVote"},
        {"Consensus", "", nullptr},  // of the TradingIQ words, only Scanner and Settings stand alone
        {"IQTools::Scanner", "TradingIQ::Scanner", "FM_TradingIQ_Scanner"},
        {"TradingIQ::Settings", "TradingIQ::Settings", "INT_Tool_TradingIQ_Settings"},
        {"TradingKraken::Settings", "TradingIQ::Settings", "INT_Tool_TradingIQ_Settings"},
        {"TradingAI::CalculateIndicator", "TradingAI::CalculateIndicator", nullptr},
        {"TradingAI_CalculateIndicator_Live", "TradingAI::CalculateIndicator_Live", nullptr},
        {"DecisionMenu", "TradingAI::DecisionMenu", "FM_TradingAI_Menu"},
        {"TradingKraken::GetOHLC", "TradingKraken::GetOHLC", nullptr},
        {"TradingKraken.PlaceOrder", "TradingKraken::PlaceOrder", "FM_TradingKraken_PlaceOrder"},
        {"IQTools::TradingKraken::PlaceOrder", "", nullptr},
        {"PlaceOrder", "", nullptr},
        {"IQTools::Research", "IQTools::Research", "FM_IQ_Research"},
        {"hybrid", "IQTools::Hybrid", "FM_IQ_Hybrid"},
        {"TradingIQ::Bogus", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IqToolRoute route = INT_IQ_RouteTool(c.name);
        EXPECT_EQ(route.row != nullptr ? plain::Utf8(route.row->name) : "", c.row);
        EXPECT_EQ(route.target != nullptr ? route.target : "(none)", std::string(c.target ? c.target : "(none)"));
    }
    // Every row of the four tables is reached by its own name.
    for (const ToolTable* table :
         {&INT_IQToolTable(), &INT_TradingIQToolTable(), &INT_TradingAIToolTable(), &INT_TradingKrakenToolTable()}) {
        for (size_t i = 0; i < table->count; ++i) {
            EXPECT_EQ(INT_IQ_RouteTool(plain::Utf8(table->rows[i].name)).row, &table->rows[i]) << table->family << i;
        }
    }
}

TEST_F(IqTest, GetResultFormsAndMemoryFallback) {
    const std::string id = Begin();
    IQAsync_SetCompleted(slot_, id, "{\"final_answer\":\"[BEG]\\r\\nForty two.\\r\\n[END]\",\"status\":\"completed\"}");
    const int32_t text = Dispatch("IQTools::GetResult", "{\"task_id\":\"" + id + "\"}");
    EXPECT_EQ(Field(text, "task_status"), "completed");
    EXPECT_EQ(TakeText(text), "[BEG]\r\nForty two.\r\n[END]");
    for (const char* args : {",\"response_mode\":\"RAW\"", ",\"content_only\":false", ",\"content_only\":\"false\""}) {
        SCOPED_TRACE(args);
        const std::string json = TakeText(Dispatch("GetResult", "{\"task_id\":\"" + id + "\"" + args + "}"));
        EXPECT_EQ(JsonAt(json, "status"), "completed");
        EXPECT_EQ(JsonAt(json, "result.status"), "completed");
    }

    // After a release, the memory copies answer; a non-JSON stored result stays valid JSON.
    const std::string failed = Begin();
    IQAsync_FinishFromReply(slot_, "X", failed, "not json", "boom", 0);
    IQAsync_ReleaseAll();
    const std::string fromMemory = TakeText(Dispatch("GetResult", "{\"id\":\"" + failed + "\"}"));
    EXPECT_EQ(JsonAt(fromMemory, "source"), "memory_task_keys");
    EXPECT_EQ(JsonAt(fromMemory, "result"), "not json");
    const std::string gone = TakeText(Dispatch("GetResult", "{\"task_id\":\"IQ05_\\\"x\"}"));
    EXPECT_EQ(JsonAt(gone, "status"), "not_found");
    EXPECT_EQ(JsonAt(gone, "task_id"), "IQ05_\"x");

    const int32_t missing = Dispatch("GetResult", "{}");
    EXPECT_EQ(Field(missing, "status"), "FAILED");
    EXPECT_NE(TakeText(missing).find("MISSING_PARAMETER"), std::string::npos);
}

TEST_F(IqTest, GetResultReportsFinalizingAndExpiry) {
    const std::string id = Begin();
    IQAsync_SetTaskField(id, "finalizing", "1");
    IQAsync_SetCompleted(slot_, id, "{\"final_answer\":\"x\"}");
    const std::string running = TakeText(Dispatch("GetResult", "{\"task_id\":\"" + id + "\"}"));
    EXPECT_EQ(JsonAt(running, "status"), "running");
    EXPECT_EQ(JsonAt(running, "stage"), "task_finalize_begin");
    IQAsync_SetTaskField(id, "done_tick_ms", std::to_string(iqfix::ClockMs()));
    iqfix::ClockMs() += 900000;
    EXPECT_EQ(JsonAt(TakeText(Dispatch("GetResult", "{\"task_id\":\"" + id + "\"}")), "message"),
              "Task result expired (15 minutes).");
}

// A failed or unknown task is an error to an MCP client; the answer keeps its status and its task record.
TEST_F(IqTest, GetResultMarksFailedAndUnknownTasksAsErrors) {
    const std::string failed = Begin();
    IQAsync_FailTask(slot_, "ChainOfThought", failed, "boom", 0);
    const std::string queued = Begin();
    const std::string done = Begin();
    IQAsync_SetCompleted(slot_, done, "{\"final_answer\":\"x\"}");
    const std::string cancelled = Begin();
    IQAsync_CancelSlot(slot_, cancelled, "stop");
    struct Case {
        std::string taskId;
        const char* status;
        bool error;
    };
    const Case held[] = {{failed, "failed", true},
                         {"IQ09_1_1", "not_found", true},
                         {queued, "pending", false},
                         {done, "completed", false},
                         {cancelled, "cancelled", false}};
    for (const Case& c : held) {
        SCOPED_TRACE(c.taskId);
        const int32_t doc = Dispatch("IQTools::GetResult", "{\"task_id\":\"" + c.taskId + "\",\"content_only\":false}");
        EXPECT_EQ(MarkedError(doc), c.error);
        EXPECT_EQ(Field(doc, "status"), "COMPLETED");
        const std::string text = TakeText(doc);
        EXPECT_EQ(JsonAt(text, "status"), c.status);
        EXPECT_EQ(JsonAt(text, "task_id"), c.taskId);
    }
    EXPECT_EQ(IQAsync_GetTaskStatus(failed), kIQFailed);

    // The memory copies of a released task, and a result past its time to live, answer the same way.
    IQAsync_ReleaseAll();
    const int32_t fromMemory = Dispatch("GetResult", "{\"task_id\":\"" + failed + "\"}");
    EXPECT_TRUE(MarkedError(fromMemory));
    const std::string memoryText = TakeText(fromMemory);
    EXPECT_EQ(JsonAt(memoryText, "source"), "memory_task_keys");
    EXPECT_EQ(JsonAt(memoryText, "result.error"), "boom");
    IQAsync_SetTaskField(done, "done_tick_ms", std::to_string(iqfix::ClockMs()));
    iqfix::ClockMs() += 900000;
    const int32_t expired = Dispatch("GetResult", "{\"task_id\":\"" + done + "\"}");
    EXPECT_TRUE(MarkedError(expired));
    EXPECT_EQ(JsonAt(TakeText(expired), "message"), "Task result expired (15 minutes).");
}

TEST_F(IqTest, CancelTaskAnswers) {
    const std::string id = Begin();
    const std::string first = TakeText(Dispatch("CancelTask", "{\"task_id\":\"" + id + "\",\"reason\":\"enough\"}"));
    EXPECT_EQ(JsonAt(first, "status"), "cancelled");
    EXPECT_EQ(JsonAt(first, "result.message"), "enough");
    EXPECT_EQ(JsonAt(TakeText(Dispatch("CancelTask", "{\"taskId\":\"" + id + "\"}")), "message"),
              "Task was already cancelled.");
    const std::string done = Begin();
    IQAsync_SetCompleted(slot_, done, "{\"final_answer\":\"x\"}");
    EXPECT_NE(TakeText(Dispatch("CancelTask", "{\"task_id\":\"" + done + "\"}")).find("ALREADY_TERMINAL"),
              std::string::npos);
    EXPECT_NE(TakeText(Dispatch("CancelTask", "{\"task_id\":\"IQ07_1_1\"}")).find("TASK_NOT_FOUND"), std::string::npos);
}

TEST_F(IqTest, ArgumentReaders) {
    const int32_t doc = W_JSON_ParseStringUtf8(
        "{\"arguments\":{\"arguments\":{\"prompt\":\"\\\"quoted\\\"\"}},\"task_id\":17,\"topic\":\"t\"}");
    EXPECT_EQ(IQ_GetQueryArg(doc), "quoted");
    EXPECT_EQ(IQ_GetTaskIdArg(doc), "17");
    W_JSON_FreeHandle(doc);
    EXPECT_EQ(IQ_ParseBool("2", 0), 1);
    EXPECT_EQ(IQ_ParseBool(" off ", 1), 0);
    EXPECT_EQ(IQ_ParseBool("maybe", 1), 1);
    EXPECT_EQ(IQ_FirstArgOfList("{\"model_a\":\"m\"}", "model, ,model_a"), "m");
    EXPECT_EQ(IQ_FirstArgOfList("model", "model"), "");
    const std::string reply = IQAsync_BuildProcessingReply("IQ01_1_1", "msg", "1 min", "Check every 15 seconds");
    EXPECT_EQ(JsonAt(reply, "polling_interval"), "Check after 40 seconds");
    EXPECT_EQ(JsonAt(reply, "first_poll_after_sec"), "40");
}

// In-process callers reach no tool that an MCP client could not call: names resolve through the registry, and a
// tool's state and its confirmation are checked as for a tools/call.
TEST_F(IqBridgeTest, CallsMeetTheToolCallChecks) {
    // A bare word names an IQTools tool, and no IQTools tool places orders.
    const std::string bare = MCP_IQ_InvokeToolJson("PlaceOrder", "{\"pair\":\"XBTUSD\"}");
    EXPECT_EQ(ErrorCodeOf(bare), "UNKNOWN_TOOL") << bare;
    EXPECT_EQ(bare.find("LIVE_TRADING_DISABLED"), std::string::npos) << bare;

    // A disabled tool does not run.
    const std::string id = Begin();
    ASSERT_EQ(MCP_Tool_SetState("IQTools::CancelTask", 0), 1);
    const std::string disabled = MCP_IQ_CancelTask("{\"task_id\":\"" + id + "\"}");
    EXPECT_EQ(ErrorCodeOf(disabled), "TOOL_DISABLED") << disabled;
    EXPECT_EQ(IQAsync_GetTaskStatus(id), kIQQueued);

    // An order tool needs the user's Yes.
    const std::string kOrder = R"({"pair":"XBTUSD","side":"buy","ordertype":"market","volume":1})";
    const std::string refused = MCP_IQ_InvokeToolJson("TradingKraken::PlaceOrder", kOrder);
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(g_askedTool, "TradingKraken::PlaceOrder");
    EXPECT_EQ(ErrorCodeOf(refused), "CONFIRMATION_DENIED") << refused;
    g_answer = kToolConfirmYes;
    const std::string confirmed = MCP_IQ_InvokeToolJson("TradingKraken::PlaceOrder", kOrder);
    EXPECT_EQ(g_asked, 2);
    EXPECT_NE(confirmed.find("LIVE_TRADING_DISABLED_FOR_PAPER_EXPERIMENT"), std::string::npos) << confirmed;
}

TEST_F(IqBridgeTest, BridgeReadsAndWaits) {
    std::string id;
    std::string status;
    EXPECT_EQ(
        MCP_IQ_ParseTaskReply("{\"status\":\"COMPLETED\",\"content\":[{\"type\":\"text\",\"text\":\"{\\\"status\\\":"
                              "\\\"running\\\",\\\"task_id\\\":\\\"IQ01_x\\\"}\"}]}",
                              id, status),
        1);
    EXPECT_EQ(id, "IQ01_x");
    EXPECT_EQ(status, "running");
    EXPECT_EQ(MCP_IQ_ResultMessage(std::string(300, 'm')), std::string(240, 'm'));
    EXPECT_EQ(INT_EscapeControlChars("a\r\nb\nc\"\\"), "a\\r\\nb\\nc\\\"\\\\");
    EXPECT_EQ(MCP_IQ_InvokeToolJson(" ", "{}"), "{\"status\":\"FAILED\",\"error\":\"Missing tool name\"}");
    // The execution words reach the facade start-up links in; its refusal comes back as the failure.
    const IQExecFacadeFn linked = MCP_IQ_SetExecFacade(&IQExec_ParseRequestJson);
    EXPECT_EQ(MCP_IQ_InvokeToolJson("EXECUTE", "{}"), "{\"status\":\"FAILED\",\"error\":\"Prompt is empty.\"}");
    MCP_IQ_SetExecFacade(linked);
    EXPECT_EQ(ErrorCodeOf(MCP_IQ_InvokeToolJson("Bogus", "{}")), "UNKNOWN_TOOL");

    // Waiting on a queued task: wait_timeout_seconds 10 allows five polls.
    static int pauses = 0;
    pauses = 0;
    MCP_IQ_SetWaitPump([](int32_t ms) {
        EXPECT_EQ(ms, 2000);
        ++pauses;
    });
    const std::string task = Begin();
    const std::string last = MCP_IQ_WaitForTaskResult(task, 10);
    EXPECT_EQ(pauses, 4);
    EXPECT_EQ(JsonAt(JsonAt(last, "content[0].text"), "status"), "pending");
    pauses = 0;
    IQAsync_SetCompleted(slot_, task, "{\"final_answer\":\"done\"}");
    MCP_IQ_WaitForTaskResult(task, 0);
    EXPECT_EQ(pauses, 0) << "a completed task ends the wait at the first poll";
    const std::string cancelled = Begin();
    IQAsync_CancelSlot(slot_, cancelled, "stop");
    const std::string cancelledReply = MCP_IQ_WaitForTaskResult(cancelled, 60);
    EXPECT_EQ(pauses, 0) << "a cancelled task is final: no polling to the limit";
    EXPECT_NE(cancelledReply.find("cancelled"), std::string::npos) << cancelledReply;
    MCP_IQ_SetWaitPump(nullptr);

    const std::string stop = MCP_IQ_StopAllOperations(0);
    EXPECT_EQ(JsonAt(stop, "paused_timer_count"), "0");
    EXPECT_EQ(JsonAt(stop, "status"), "ok");
}

TEST(IqRegister, TaskAndModelToolDefinitions) {
    W_JSON_Init();
    int32_t count = 0;
    INT_InitToolRegistrationState(count);
    INT_RegisterTools_IQ(g_mcp_AllTools, count);
    // The strategies first, then the task and model tools, then the trading tools of this build in the family's
    // order.
    const char* const expected[] = {
        "IQTools::ChainOfThought",
        "IQTools::SelfCritique",
        "IQTools::MultiVote",
        "IQTools::Validate",
        "IQTools::CrossResolve",
        "IQTools::BetterPrompt",
        "IQTools::GetResult",
        "IQTools::CancelTask",
        "IQTools::GetModel",
        "IQTools::SelectModel",
        "IQTools::SetTimer",
        "IQTools::Research",
        "IQTools::Ensemble",
        "IQTools::Debate",
        "IQTools::Iterate",
        "IQTools::TreeOfThought",
        "IQTools::ExpertPanel",
        "IQTools::RedTeam",
        "IQTools::MetaReason",
        "IQTools::Socratic",
        "IQTools::Hybrid",
        "TradingIQ::MultiVote",
        "TradingIQ::Consensus",
        "TradingIQ::Learning",
        "TradingIQ::Scanner",
        "TradingAI::DecisionMenu",
        "TradingAI::CalculateIndicator",
        "TradingAI::CalculateIndicator_Live",
        "TradingIQ::Settings",
        "TradingKraken::GetCapabilities",
    };
    ASSERT_EQ(count, 41);
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(expected)); ++i) {
        EXPECT_EQ(MCP_ToolNameUtf8(i + 1), expected[i]) << i;
    }
    const ToolFullDef& getResult = g_mcp_AllTools[7];
    ASSERT_EQ(LnVecCount(getResult.params), 5);
    int32_t required = 0;
    for (int32_t i = 1; i <= LnVecCount(getResult.params); ++i) {
        required += INT_ToolParamAt(LnVecGet(getResult.params, i))->required;
    }
    EXPECT_EQ(required, 0);  // task_id may also come as taskId, so no one name is required
    EXPECT_EQ(INT_ToolParamAt(LnVecGet(g_mcp_AllTools[9].params, 1))->required, 0);
    INT_FreeToolRegistrationState();
}

class IqModelToolsTest : public IqTest {
  protected:
    void SetUp() override {
        IqTest::SetUp();
        // A model list cached by an earlier test under the strategy tests' advancing clock would still look fresh
        // to the real clock; the advancing clock makes every earlier entry stale.
        INT_HTP_SetCacheClock(&iqstrat::AdvancingClock);
        ASSERT_TRUE(lmsfix::FakeLmStudio::Get().Start());
        lmsfix::FakeLmStudio::Get().Setup(R"({"models":[{"key":"alpha","type":"llm","instances":[{"id":"alpha"}]},)"
                                          R"({"key":"beta","type":"llm","instances":[{"id":"beta"}]}]})");
        LMS_Init("http://127.0.0.1:9/unused");
        LMS_Init(lmsfix::FakeLmStudio::Get().ApiBase());
        INT_IQ_ResetSelectedModel();
    }
    void TearDown() override {
        INT_HTP_SetCacheClock(nullptr);
        IqTest::TearDown();
    }
};

TEST_F(IqModelToolsTest, GetModelAndSelectModel) {
    const std::string all = TakeText(Dispatch("GetModel", "{}"));
    EXPECT_EQ(JsonAt(all, "count"), "2");
    EXPECT_EQ(JsonAt(all, "model_2"), "beta");
    EXPECT_EQ(TakeText(Dispatch("GetModel", "{\"index\":2}")), TakeText(Dispatch("GetModel", "{\"index\":\"2\"}")));
    EXPECT_NE(TakeText(Dispatch("GetModel", "{\"index\":\"3\"}")).find("INVALID_INDEX"), std::string::npos);

    EXPECT_EQ(IQ_GetSelectedModel(), "alpha");
    const std::string chosen = TakeText(Dispatch("SelectModel", "{\"model\":\"BETA\"}"));
    EXPECT_EQ(JsonAt(chosen, "status"), "selected");
    EXPECT_EQ(JsonAt(chosen, "selected_model"), "beta");
    EXPECT_EQ(Memory("IQ_SelectedModel"), "beta");
    EXPECT_EQ(JsonAt(TakeText(Dispatch("SelectModel", "{}")), "status"), "view");
    EXPECT_NE(TakeText(Dispatch("SelectModel", "{\"model\":\"gamma\"}")).find("Available: alpha, beta"),
              std::string::npos);

    // The model layer takes the selection in the client's own address (not LM Studio's default port).
    EXPECT_EQ(IQAPI_Init(), 2);
    EXPECT_EQ(IQAPI_GetModel(), "beta");
}

// A new user's first IQ call with no model reachable: the task fails with a text that names the address the model
// layer tried and the IQ model, and GetResult reports the failure as an error.
class IqUnreachableModelTest : public iqstrat::StrategyTest {};

TEST_F(IqUnreachableModelTest, FailedTaskNamesTheEndpointAndTheModel) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(testenv::ClosedPort()) + "/v1";
    const std::pair<const char*, const char*> selections[] = {{"", " (no IQ model selected)"},
                                                              {"qwen", " (IQ model 'qwen')"}};
    for (const auto& [selection, note] : selections) {
        SCOPED_TRACE(selection);
        LMS_Init(fake().ApiBase());
        INT_IQ_ResetSelectedModel();
        if (*selection != '\0') {
            std::string none;
            EXPECT_EQ(JsonAt(Start("IQTools::SelectModel", "{\"model\":\"qwen\"}", none), "status"), "selected");
        }
        IQAPI_SetModel("");
        LMS_Init(closed);
        std::string id;
        Start("IQTools::ChainOfThought", R"({"prompt":"How many apples?"})", id);
        ASSERT_EQ(IQAsync_GetTaskStatus(id), kIQFailed);
        const int32_t doc = Dispatch("IQTools::GetResult", "{\"task_id\":\"" + id + "\"}");
        EXPECT_TRUE(MarkedError(doc));
        EXPECT_EQ(JsonAt(TakeText(doc), "result.error"),
                  "Failed to initialize IQAPI. LM Studio server not reachable at " + closed + note +
                      ". Ensure LM Studio is running with a model loaded.");
    }
}

#include <iterator>
#include <string>

#include "ai/iq/iq_bridge.h"
#include "ai/iq/iq_dispatch.h"
#include "ai/iq/iq_fixture.h"
#include "ai/iq/iq_model.h"
#include "ai/iq/iq_model_tools.h"
#include "ai/iq/iq_register.h"
#include "ai/iq/iq_result_tools.h"
#include "ai/local/lms_fixture.h"
#include "net/loopback.h"
#include "core/lnvec.h"
#include "tools/registry/registry.h"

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

    // Handlers of other subsystems that are not built answer nothing, after the query alias was filled.
    const int32_t req = Request("IQTools::Research", "{\"prompt\":\"p\"}");
    EXPECT_EQ(FM_IQ_Dispatcher(req), 0);
    EXPECT_EQ(W_JSON_GetStringByPathUtf8(req, "params.arguments.query"), "p");
    W_JSON_FreeHandle(req);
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

TEST_F(IqTest, BridgeReadsAndWaits) {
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
    EXPECT_EQ(MCP_IQ_InvokeToolJson("EXECUTE", "{}"), "{\"status\":\"FAILED\",\"error\":\"Execution failed.\"}");
    EXPECT_EQ(MCP_IQ_InvokeToolJson("Research", "{}"),
              "{\"status\":\"FAILED\",\"error\":\"IQ dispatcher returned empty payload\"}");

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
        "IQTools::Ensemble",
        "IQTools::Debate",
        "IQTools::Iterate",
        "IQTools::TreeOfThought",
        "IQTools::ExpertPanel",
        "IQTools::RedTeam",
        "IQTools::MetaReason",
        "IQTools::Socratic",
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
    ASSERT_EQ(count, 39);
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(expected)); ++i) {
        EXPECT_EQ(MCP_ToolNameUtf8(i + 1), expected[i]) << i;
    }
    const ToolFullDef& getResult = g_mcp_AllTools[7];
    ASSERT_EQ(LnVecCount(getResult.params), 5);
    int32_t required = 0;
    for (int32_t i = 1; i <= LnVecCount(getResult.params); ++i) {
        required += INT_ToolParamAt(LnVecGet(getResult.params, i))->required;
    }
    EXPECT_EQ(required, 1);
    EXPECT_EQ(INT_ToolParamAt(LnVecGet(g_mcp_AllTools[9].params, 1))->required, 0);
    INT_FreeToolRegistrationState();
}

class IqModelToolsTest : public IqTest {
  protected:
    void SetUp() override {
        IqTest::SetUp();
        ASSERT_TRUE(lmsfix::FakeLmStudio::Get().Start());
        lmsfix::FakeLmStudio::Get().Setup(R"({"models":[{"key":"alpha","type":"llm","instances":[{"id":"alpha"}]},)"
                                          R"({"key":"beta","type":"llm","instances":[{"id":"beta"}]}]})");
        LMS_Init("http://127.0.0.1:9/unused");
        LMS_Init(lmsfix::FakeLmStudio::Get().ApiBase());
        INT_IQ_ResetSelectedModel();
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

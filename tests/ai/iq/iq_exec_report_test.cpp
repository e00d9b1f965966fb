// The shared IQ executor report: chain output and report lines read from the executor's replies (result documents,
// plain replies, failures), and the facade run that hands the records to the prompt executors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/iq/iq_exec_report.h"
#include "json/json.h"
#include "support/fake_service.h"

namespace {

// The executor hook is shared by the whole process, so each test starts with none installed and
// puts the earlier one back at the end.
class IqExecReport : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testenv::InitJson(); }
    void TearDown() override { IQExec_SetExecutors(saved_); }
    // gtest builds a new fixture object for every test, so this initialiser runs before each one:
    // it removes the current executors and keeps them for TearDown.
    IQExecutorsFn saved_ = IQExec_SetExecutors(nullptr);
};

TEST_F(IqExecReport, ReadsTheResultDocumentIntoOutputAndReportLines) {
    const std::string doc =
        R"({"status":"completed","response_text":"Die Antwort: \u00e4 \u0416 \u6f22","final_text":"other",)"
        R"("iq_exec_mode_applied":"fanout","execution_order":"betterprompt>validate","iq_flow_note":"two stages",)"
        R"("execution_count":2,"success_count":1})";
    const IQExecReport r = IQExec_ReadReport(1, doc, "local:qwen", "", "auto");
    EXPECT_EQ(r.output, "Die Antwort: \xC3\xA4 \xD0\x96 \xE6\xBC\xA2");
    // The whole text is compared, so the order of the lines and their \r\n endings are part of
    // what callers can rely on.
    EXPECT_EQ(r.text,
              "Shared IQ executor: ON\r\n"
              "Requested IQ mode: auto\r\n"
              "Applied IQ mode: fanout\r\n"
              "Execution order: betterprompt>validate\r\n"
              "Executions: 2, Success: 1\r\n"
              "Flow note: two stages\r\n"
              "Result status: completed\r\n"
              "IQ model used: local:qwen\r\n");
    EXPECT_TRUE(IQExec_ReportSucceeded(r));
    EXPECT_EQ(IQExec_ReportLogFields(r),
              "req_mode=auto, applied_mode=fanout, order=betterprompt>validate, exec_count=2, success=1");
}

TEST_F(IqExecReport, ModesCountsAndFailures) {
    struct Case {
        const char* name;
        int32_t ok;
        std::string result, error, requested;
        std::string output;
        bool succeeded;
        std::vector<std::string> present, absent;
    };
    // An empty requested mode is shown as auto, and a result that names no applied mode shows the
    // requested one. Zero executions leave out the line with the counts. A failed run turns the
    // error into the output, so the caller has text to show, yet it does not count as success.
    // Neither does a blank output, even though ok is 1.
    const Case cases[] = {
        {"no applied mode and zero executions",
         1,
         R"({"status":"completed","final_text":"done","execution_count":0})",
         "",
         "",
         "done",
         true,
         {"Requested IQ mode: auto\r\n", "Applied IQ mode: auto\r\n"},
         {"Executions:", "Execution order:"}},
        {"plain reply",
         1,
         "Just text",
         "",
         "pipeline",
         "Just text",
         true,
         {"Requested IQ mode: pipeline\r\n", "Applied IQ mode: pipeline\r\n"},
         {"Flow note:", "Shared IQ error:"}},
        {"failure carries the error as output and in the report",
         0,
         "",
         "IQ executor is not available.",
         "fanout",
         "IQ executor is not available.",
         false,
         {"Applied IQ mode: fanout\r\n", "Shared IQ error: IQ executor is not available.\r\n"},
         {}},
        {"blank output is no success", 1, " ", "", "auto", "", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IQExecReport r = IQExec_ReadReport(c.ok, c.result, "", c.error, c.requested);
        EXPECT_EQ(r.output, c.output);
        EXPECT_EQ(IQExec_ReportSucceeded(r), c.succeeded);
        // Only parts of the report are checked here; its full layout is covered by the test above.
        for (const std::string& line : c.present)
            EXPECT_NE(r.text.find(line), std::string::npos) << r.text;
        for (const std::string& line : c.absent)
            EXPECT_EQ(r.text.find(line), std::string::npos) << r.text;
    }
}

// Copy of the last arguments the fake received, kept here so the test can check them after the run
// has returned.
PromptExecArgs g_args;

// Stands in for the real executors. It hands the model back, so the report has one to name, and it
// claims the mode pipeline, which differs from the fanout that the test requests.
int32_t FakeExecutors(const PromptExecArgs& args, std::string& result, std::string& modelUsed, std::string&) {
    g_args = args;
    result = R"({"status":"completed","response_text":"chain says hi","iq_exec_mode_applied":"pipeline"})";
    modelUsed = args.model;
    return 1;
}

TEST_F(IqExecReport, RunHandsTheRecordsToTheExecutorsAndReadsTheirReply) {
    IQExec_SetExecutors(&FakeExecutors);
    IQExecPrompt p;
    IQExecRequest r;
    // Both records are filled with defined values before single fields are set, so the run does
    // not depend on leftover contents.
    IQExec_ClearPrompt(p);
    IQExec_DefaultRequest(r);
    IQExec_Store(p.prompt, "Q");
    IQExec_Store(p.model, "openrouter:openai/gpt-4o");
    IQExec_Store(r.iq_chain, "validate");
    IQExec_Store(r.iq_exec_mode, "fanout");
    r.use_tools = 1;
    p.wait_sync = 1;
    // The requested mode must come from the request and the applied mode from the reply, so fanout
    // and pipeline may not be mixed up.
    const IQExecReport got = IQExec_RunReported(p, r);
    EXPECT_EQ(g_args.prompt, "Q");
    EXPECT_EQ(g_args.model, "openrouter:openai/gpt-4o");
    EXPECT_EQ(got.output, "chain says hi");
    EXPECT_EQ(got.requestedMode, "fanout");
    EXPECT_EQ(got.appliedMode, "pipeline");
    EXPECT_NE(got.text.find("IQ model used: openrouter:openai/gpt-4o\r\n"), std::string::npos) << got.text;
}

}  // namespace

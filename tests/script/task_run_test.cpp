#include "script/task_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "config/command_whitelist.h"
#include "core/wsarr.h"
#include "json/json.h"
#include "core/text_encoding.h"
#include "script/command_queue.h"
#include "script/jobs.h"
#include "script/jobs_internal.h"
#include "script_test_support.h"
#include "server/lifecycle.h"
#include "server/listener.h"
#include "tools/registry/registry.h"

namespace {

std::string Str(int32_t doc, const wchar_t* path) {
    return HTP_WideToUtf8(W_JSON_GetValueAsString(doc, path));
}

// Reads a "$$XYZ=<number>" setting from a script; `fallback` when absent.
int SettingOf(const std::string& script, const char* var, int fallback) {
    const size_t at = script.find(var);
    return at == std::string::npos ? fallback : static_cast<int>(std::strtol(script.c_str() + at + 6, nullptr, 10));
}

// Stands in for the host program: takes RUNSCR commands, starts a robot child per job, registers it with PID and
// CUN, and reports a result when the child ends on its own with exit code 0. Script settings: $$SLP=<ms> the
// child's run time, $$EXC=<code> its exit code; a script containing NOSTART is taken but never started.
class FakeHost {
  public:
    void Start() {
        stop_ = false;
        thread_ = std::thread([this] { Run(); });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    std::vector<std::string> payloads;  // in the order taken (read after Stop)

  private:
    void Run() {
        while (!stop_) {
            std::vector<std::string> texts;
            const std::string packed = MCP_GetNextCommandPacked();
            if (packed.empty()) {
                Sleep(10);
                continue;
            }
            if (!scripttest::UnpackTextList(packed, texts) || texts.size() != 3 || texts[1] != "RUNSCR") {
                ADD_FAILURE() << "host got a malformed command";
                continue;
            }
            payloads.push_back(texts[2]);
            if (texts[2].find("NOSTART") != std::string::npos)
                continue;
            Serve(std::stoi(texts[0]), texts[2]);
        }
    }
    void Serve(int32_t jobId, const std::string& script) {
        const int sleepMs = SettingOf(script, "$$SLP=", 100);
        PROCESS_INFORMATION child = scripttest::StartChild(sleepMs, SettingOf(script, "$$EXC=", 0));
        if (!child.hProcess) {
            ADD_FAILURE() << "could not start the robot child";
            return;
        }
        const int32_t pid = static_cast<int32_t>(child.dwProcessId);
        MCP_RegisterJobPIDAndCUN(jobId, pid, 1);
        const DWORD started = GetTickCount();
        while (WaitForSingleObject(child.hProcess, 20) == WAIT_TIMEOUT) {
            if (stop_) {
                TerminateProcess(child.hProcess, 1);
            }
        }
        DWORD code = 1;
        GetExitCodeProcess(child.hProcess, &code);
        if (code == 0 && GetTickCount() - started >= static_cast<DWORD>(sleepMs)) {
            // The task wrapper's last line hands back the end marker with the robot's PID in place of its token.
            const bool wrapper = script.find(kTaskEndMarker) != std::string::npos;
            MCP_CompleteJobByPID(
                pid, wrapper ? kTaskEndMarker + std::to_string(pid) : "ran: " + script.substr(0, script.find("\r\n")));
        }
        scripttest::CloseChild(child);
    }
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// What the stand-in validator answers.
std::string g_ValidatorReply;
std::string CannedValidator(const std::vector<std::string>&) {
    return g_ValidatorReply;
}

class TaskRunTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        MCP_InitCoreResources();
        W_JSON_Init();
    }
    void SetUp() override {
        MCP_ResetCommandQueue();
        MCP_ServerStopFlag.store(0);
        MCP_SetScriptBlacklist("");
        MCP_SetCommandWhitelist("");
        MCP_SetCommandWhitelistEnabled(0);
    }
    void TearDown() override {
        MCP_SetScriptValidator(nullptr);
        host.Stop();
        MCP_ServerStopFlag.store(0);
        MCP_SetScriptBlacklist("");
        MCP_SetCommandWhitelistEnabled(0);
        // Every watchdog must end by itself (at the latest after its registration time).
        const DWORD start = GetTickCount();
        while (INT_LiveWatchdogCount() > 0 && GetTickCount() - start < 8000)
            Sleep(20);
        EXPECT_EQ(INT_LiveWatchdogCount(), 0);
    }
    FakeHost host;
};

TEST_F(TaskRunTest, ForeignLanguagesAreRecognised) {
    const std::string example = "\r\n\r\nCorrect ZOL Example:\r\nCAL.$$RES=My Answer\r\nMCP.ReturnResult|$$RES";
    struct Case {
        std::vector<std::string> lines;
        std::string refusalStart;  // "" = no refusal
    };
    const Case cases[] = {
        {{"print(\"hi\")"}, "The provided code appears to be Python"},
        {{"  ", "MBX.a", "x = 1;", "print(1)"}, "The provided code appears to be Java"},  // first match wins
        {{"import os"}, "The provided code appears to be Python"},
        {{"MBX.Note:"}, "The provided code appears to be Python"},
        {{"Public class X"}, "The provided code appears to be Java"},
        {{"let x = 1"}, "The provided code appears to be JavaScript"},
        {{"var"}, "The provided code appears to be JavaScript"},
        {{"echo hi"}, "The provided code appears to be a Batch script"},
        {{"VAR.$$ABC=1", "x == 1"}, "The provided code contains operators"},
        {{"VIC.$$ABC", "MBX.a+=b"}, "The provided code contains operators"},
        {{"VAR.$$ABC=1", "SET.x", "FOR.$$I=1", "' print(x)", ":Label"}, ""},
        {{"' comment", "MBX.Hello"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.back());
        const std::string text = INT_DetectForeignLanguage(c.lines);
        if (c.refusalStart.empty()) {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_EQ(text.rfind(c.refusalStart, 0), 0u) << text;
        }
    }
    EXPECT_EQ(INT_DetectForeignLanguage({"print(1)"}),
              "The provided code appears to be Python, not an ZOL script. ZOL uses a command-based syntax." + example);
}

TEST_F(TaskRunTest, CommandListsRefuseTheFirstListedOrUnlistedCommand) {
    std::string command;
    MCP_SetScriptBlacklist("DEL, run");
    EXPECT_EQ(INT_CheckCommandBlacklist("MBX.a\r\n  del.C:\\temp\\x", command),
              "Error executing tool 'task_execute' (Code: SECURITY_BLACKLIST): Execution blocked: Forbidden command "
              "'DEL.' found in script.");
    EXPECT_EQ(command, "DEL.");
    struct Case {
        const char* script;
        const char* command;  // "" = passes
    };
    const Case blacklistCases[] = {
        {"' del.x", ""},          {":del.x", ""}, {"DELETE.x", ""},         {"MBX.a\r\nRUN.x", "RUN."},
        {"# run.x", ""},          {"nodot", ""},  {"MBX.a\nDEL.x", "DEL."},  // a bare LF still breaks lines
        {"MBX.a\rRun.x", "RUN."},
    };
    for (const Case& c : blacklistCases) {
        SCOPED_TRACE(c.script);
        const std::string refusal = INT_CheckCommandBlacklist(c.script, command);
        EXPECT_EQ(command, c.command);
        EXPECT_EQ(refusal.empty(), std::string(c.command).empty());
    }

    MCP_SetCommandWhitelist("VAR.,MBX.");
    EXPECT_EQ(INT_CheckCommandWhitelist("CAL.$$ABC=1", command), "");  // disabled: everything passes
    MCP_SetCommandWhitelistEnabled(1);
    EXPECT_EQ(INT_CheckCommandWhitelist("VAR.$$ABC=1\r\nCAL.$$ABC=1\r\nRUN.x", command),
              "Error executing tool 'task_execute' (Code: SECURITY_WHITELIST): Execution blocked: Command 'CAL.' is "
              "not on the approved list (whitelist).");
    EXPECT_EQ(command, "CAL.");
    const Case whitelistCases[] = {
        {"  mbx.Hi", ""}, {"$$ABC=1", ""}, {"' CAL.x", ""}, {"% CAL.x", ""}, {"VAR.a\nKEY.b", "KEY."},
    };
    for (const Case& c : whitelistCases) {
        SCOPED_TRACE(c.script);
        INT_CheckCommandWhitelist(c.script, command);
        EXPECT_EQ(command, c.command);
    }
    MCP_SetCommandWhitelist("");  // enabled and empty: every command line is refused
    INT_CheckCommandWhitelist("MBX.a", command);
    EXPECT_EQ(command, "MBX.");
}

TEST_F(TaskRunTest, RefusalsComeBeforeAnyJob) {
    MCP_SetScriptBlacklist("DEL");
    const int32_t jobsBefore = INT_JobTable_Count();
    struct Case {
        const char* script;
        const char* status;
        const char* textStart;
    };
    const Case cases[] = {
        {"print(1)", "FAILED", "The provided code appears to be Python"},
        {"EIF.", "ERRORS", "{\"messages\":[{\"line_content\":\"EIF.\""},
        {"MBX.ok\r\nDEL.x", "FAILED", "Error executing tool 'task_execute' (Code: SECURITY_BLACKLIST)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const int32_t doc = ExecuteAndManageScript(c.script, 1, 1000, 1000);
        ASSERT_GT(doc, 0);
        EXPECT_EQ(Str(doc, L"status"), c.status);
        EXPECT_EQ(Str(doc, L"content[0].text").rfind(c.textStart, 0), 0u) << Str(doc, L"content[0].text");
        W_JSON_FreeHandle(doc);
    }
    EXPECT_EQ(INT_JobTable_Count(), jobsBefore);
    EXPECT_EQ(MCP_GetQueuedCommandCount(), 0);
    EXPECT_EQ(ValidateAndSecureScript("MBX.Hello 'a warning only"), 0);
}

TEST_F(TaskRunTest, OnlyACleanValidatorReportLetsTheScriptRun) {
    struct Case {
        const char* label;
        std::string reply;
        bool runs;
    };
    const Case cases[] = {
        {"validator failed itself",
         R"({"content":[{"text":"Error: Could not initialize memory for validation.","type":"text"}],)"
         R"("status":"FAILED"})",
         false},
        {"validator's fixed failure text",
         R"({"status":"FAILED", "content":[{"type":"text","text":"Internal JSON builder error"}]})", false},
        {"no answer at all", "", false},
        {"not JSON", "garbage", false},
        {"valid", R"({"content":[{"text":"{\"messages\":[],\"status\":\"VALID\"}","type":"text"}],"status":"VALID"})",
         true},
        {"warnings only", R"({"content":[{"text":"{}","type":"text"}],"status":"WARNINGS"})", true},
        {"skipped by the pragma", R"({"content":[{"text":"skipped","type":"text"}],"status":"SKIPPED"})", true},
    };
    MCP_SetScriptValidator(&CannedValidator);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        g_ValidatorReply = c.reply;
        const int32_t doc = ValidateAndSecureScript("MBX.ok");
        if (c.runs) {
            EXPECT_EQ(doc, 0);
            EXPECT_EQ(INT_QuickCheckScript("MBX.ok"), "");
            continue;
        }
        ASSERT_GT(doc, 0);
        EXPECT_EQ(Str(doc, L"status"), "FAILED");
        EXPECT_EQ(Str(doc, L"content[0].text").rfind("Error: The script could not be validated.", 0), 0u)
            << Str(doc, L"content[0].text");
        W_JSON_FreeHandle(doc);
        EXPECT_EQ(INT_QuickCheckScript("MBX.ok").rfind("Error: The script could not be validated.", 0), 0u);
    }
}

TEST_F(TaskRunTest, AJobWhoseCommandCannotBeQueuedIsFailed) {
    int32_t refusal = 0;
    HANDLE watchdog = nullptr;
    EXPECT_EQ(QueueAndMonitorJob(std::string(kMaxCommandPayloadBytes + 1, 'x'), 1000, refusal, watchdog), 0);
    EXPECT_EQ(watchdog, nullptr);
    ASSERT_GT(refusal, 0);
    EXPECT_EQ(Str(refusal, L"status"), "FAILED");
    EXPECT_EQ(Str(refusal, L"content[0].text"), "Error: Command queue is full or failed.");
    W_JSON_FreeHandle(refusal);
    ScriptJob job;
    ASSERT_TRUE(INT_JobTable_Get(INT_JobTable_Count(), job));  // the newest record
    EXPECT_EQ(job.state, kJobStateFailed);
    EXPECT_EQ(INT_JobResultText(job.resultTextId), "Error: Command queue is full or failed.");
    std::string state, result;
    INT_TakeJobFinalState(INT_JobTable_Count(), state, result);
    EXPECT_EQ(MCP_GetQueuedCommandCount(), 0);
    // The same script through the front end is stopped by the script size limit before a job exists.
    const int32_t before = INT_JobTable_Count();
    const int32_t doc = ExecuteAndManageScript(std::string(kMaxScriptBytes + 1, 'x'), 0, 1000, 1000);
    EXPECT_EQ(Str(doc, L"status"), "FAILED");
    W_JSON_FreeHandle(doc);
    EXPECT_EQ(INT_JobTable_Count(), before);
}

TEST_F(TaskRunTest, SynchronousRunsEndAsTheJobDoes) {
    host.Start();
    const int32_t jobsBefore = INT_JobTable_Count();
    struct Case {
        std::string script;
        int32_t timeLimitMs;
        const char* status;
        std::string textStart;
    };
    const Case cases[] = {
        {"VAR.$$SLP=200\r\nVAR.$$RES=x", 5000, "COMPLETED", "ran: VAR.$$SLP=200"},
        {"VAR.$$SLP=100\r\nVAR.$$EXC=3", 5000, "FAILED", "Error: Monitored process PID="},
        {"VAR.$$SLP=30000", 400, "TIMED_OUT", "Error: Process PID="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const DWORD start = GetTickCount();
        const int32_t doc = ExecuteAndManageScript(c.script, 1, c.timeLimitMs, 20000);
        ASSERT_GT(doc, 0);
        EXPECT_EQ(Str(doc, L"status"), c.status);
        const std::string text = Str(doc, L"content[0].text");
        EXPECT_EQ(text.rfind(c.textStart, 0), 0u) << text;
        EXPECT_LT(GetTickCount() - start, 15000u);
        W_JSON_FreeHandle(doc);
    }
    EXPECT_EQ(INT_JobTable_Count(), jobsBefore);  // each synchronous run took its job out of the table
}

TEST_F(TaskRunTest, SynchronousWaitTimesOutForAJobThatNeverStarts) {
    const int32_t jobsBefore = INT_JobTable_Count();
    const DWORD start = GetTickCount();
    const int32_t doc = ExecuteAndManageScript("MBX.NOSTART", 1, 5000, 100);
    const DWORD waited = GetTickCount() - start;
    ASSERT_GT(doc, 0);
    EXPECT_EQ(Str(doc, L"status"), "TIMED_OUT");
    EXPECT_EQ(Str(doc, L"content[0].text"), "Synchronous wait timed out in parent.");
    EXPECT_GE(waited, 100u);
    EXPECT_LT(waited, 1500u);
    EXPECT_EQ(INT_JobTable_Count(), jobsBefore);
    W_JSON_FreeHandle(doc);
    // The command stays queued for a host that never came.
    EXPECT_EQ(MCP_GetQueuedCommandCount(), 1);
}

TEST_F(TaskRunTest, StopFlagEndsAWatchedRun) {
    host.Start();
    std::thread stopper([] {
        Sleep(600);
        MCP_ServerStopFlag.store(1);
    });
    const int32_t doc = ExecuteAndManageScript("VAR.$$SLP=30000", 1, 0, 20000);
    stopper.join();
    ASSERT_GT(doc, 0);
    EXPECT_EQ(Str(doc, L"status"), "FAILED");
    EXPECT_EQ(Str(doc, L"content[0].text"), "Shutdown while monitoring job.");
    W_JSON_FreeHandle(doc);
}

TEST_F(TaskRunTest, AsynchronousRunAnswersPendingWithGuidance) {
    host.Start();
    struct Case {
        const char* script;
        bool quick;
    };
    const Case cases[] = {{"MBX.Hello", false},
                          {"VAR.$$ABC=1", true},
                          {"VAR.$$ABC=1\r\n\r\n  \r\n", true},
                          {"VAR.$$ABC=1\r\n  exe.x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const int32_t doc = ExecuteAndManageScript(c.script, 0, 5000, 5000);
        ASSERT_GT(doc, 0);
        EXPECT_EQ(Str(doc, L"status"), "PENDING");
        const int32_t jobId = static_cast<int32_t>(std::stol(Str(doc, L"job_id")));
        EXPECT_GT(INT_JobTable_FindByJobId(jobId), 0);
        EXPECT_EQ(Str(doc, L"guidance")
                      .rfind(c.quick ? "This script appears to be a quick, non-blocking task. For "
                                       "faster results, you can call this tool again"
                                     : "The script has been started asynchronously.",
                             0),
                  0u);
        W_JSON_FreeHandle(doc);
        // The host runs it; the result is then there to be taken.
        const DWORD start = GetTickCount();
        ScriptJob job;
        while (INT_JobTable_Get(INT_JobTable_FindByJobId(jobId), job) && job.state <= kJobStateRunning &&
               GetTickCount() - start < 10000) {
            Sleep(20);
        }
        EXPECT_EQ(job.state, kJobStateCompleted);
        std::vector<std::string> texts;
        ASSERT_TRUE(scripttest::UnpackTextList(MCP_GetJobStatusPacked(jobId, "JobID", 1), texts));
        EXPECT_EQ(texts[1], "ran: " + std::string(c.script).substr(0, std::string(c.script).find("\r\n")));
    }
}

TEST_F(TaskRunTest, TaskRunWrapperCallsTheFile) {
    const int32_t req = W_JSON_ParseString(
        L"{\"params\":{\"arguments\":{\"task_name\":\"  C:\\\\s\\\\a.tvs \",\"parameters\":{\"x\":\"1\",\"y\":2}}}}");
    ASSERT_GT(req, 0);
    EXPECT_EQ(INT_BuildTaskRunScript(req, "C:\\s\\a.tvs"),
              "VAR.$$P01=1\r\nVAR.$$P02=2\r\nVAR.$$FIL=C:\\s\\a.tvs\r\nIEF.$$FIL\r\n  JNF.$$FIL\r\n"
              "  HTP.MCP_ReturnResult|??MCP_TASK_ENDED_PROPERLY##PID:#LPI#\r\n"
              "ELS.\r\n  VAR.$$ERR=File not found: C:\\s\\a.tvs\r\n  HTP.MCP_ReturnResult|$$ERR\r\nEIF.\r\n");

    host.Start();
    W_JSON_SetStringByPath(req, L"params.arguments.wait_for_result", L"true");
    int32_t doc = HandleTaskRun(req);
    ASSERT_GT(doc, 0);
    EXPECT_EQ(Str(doc, L"status"), "COMPLETED");
    EXPECT_EQ(Str(doc, L"content[0].text").rfind("??MCP_TASK_ENDED_PROPERLY##PID:", 0), 0u);
    W_JSON_FreeHandle(doc);
    host.Stop();
    ASSERT_EQ(host.payloads.size(), 1u);
    EXPECT_NE(host.payloads[0].find("VAR.$$FIL=C:\\s\\a.tvs\r\n"), std::string::npos);  // the trimmed name
    W_JSON_FreeHandle(req);
}

TEST_F(TaskRunTest, TaskRunRefusalsAndAsynchronousGuidance) {
    struct Case {
        const wchar_t* request;
        const char* status;
        const char* textStart;
    };
    const Case cases[] = {
        {L"{\"params\":{\"arguments\":{\"task_name\":\"   \"}}}", "FAILED",
         "Error: Missing required argument 'task_name'."},
        {L"{\"params\":{\"arguments\":{\"task_name\":\"a.tvs\\r\\nDEL.x\"}}}", "FAILED",
         "Error: The argument 'task_name' must not contain line breaks."},
        {L"{\"params\":{\"arguments\":{\"task_name\":\"a.tvs\",\"parameters\":{\"p\":\"1\\nRUN.x\"}}}}", "FAILED",
         "Error: The value of parameter 'p' must not contain line breaks."},
    };
    for (const Case& c : cases) {
        const int32_t req = W_JSON_ParseString(c.request);
        const int32_t doc = HandleTaskRun(req);
        ASSERT_GT(doc, 0);
        EXPECT_EQ(Str(doc, L"status"), c.status);
        EXPECT_EQ(Str(doc, L"content[0].text"), c.textStart);
        W_JSON_FreeHandle(doc);
        W_JSON_FreeHandle(req);
    }
    const int32_t req = W_JSON_ParseString(L"{\"params\":{\"arguments\":{\"task_name\":\"C:\\\\NOSTART.tvs\"}}}");
    MCP_SetScriptBlacklist("JNF");  // the wrapper itself is refused: the refusal comes back, not PENDING
    int32_t doc = HandleTaskRun(req);
    EXPECT_EQ(Str(doc, L"status"), "FAILED");
    W_JSON_FreeHandle(doc);
    MCP_SetScriptBlacklist("");
    doc = HandleTaskRun(req);
    EXPECT_EQ(Str(doc, L"status"), "PENDING");
    EXPECT_NE(Str(doc, L"guidance").find("call 'task_run' again with the 'wait_for_result'"), std::string::npos);
    W_JSON_FreeHandle(doc);
    W_JSON_FreeHandle(req);
}

TEST_F(TaskRunTest, ScriptLinesFromAJsonArray) {
    const int32_t doc = W_JSON_ParseString(L"{\"a\":[\"MBX.x\",1.5,true,null,{\"k\":1},[2]],\"e\":[],\"s\":\"text\"}");
    const int32_t arr = INT_JsonArrayToLines(doc, L"a");
    ASSERT_GT(arr, 0);
    ASSERT_EQ(WsArrCount(arr), 6);
    const wchar_t* expected[] = {L"MBX.x", L"1.5", L"true", L"null", L"{\"k\":1}", L"[2]"};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(WsArrGet(arr, i), expected[i]);
    }
    WsArrFree(arr);
    EXPECT_EQ(INT_JsonArrayToLines(doc, L"e"), 0);
    EXPECT_EQ(INT_JsonArrayToLines(doc, L"s"), 0);
    EXPECT_EQ(INT_JsonArrayToLines(doc, L"missing"), 0);
    EXPECT_EQ(INT_JsonArrayToLines(doc, L""), 0);
    EXPECT_EQ(INT_JsonArrayToLines(0, L"a"), 0);
    W_JSON_FreeHandle(doc);
}

TEST_F(TaskRunTest, ToolNamesOnTheFirstLine) {
    if (MCP_ToolCount() == 0) {
        MCP_InitToolRegistry();
    }
    ASSERT_GT(MCP_ToolCount(), 0);
    std::string name;
    EXPECT_TRUE(INT_DetectToolNameInScript("  please run TaskTools::RunCodeSync now\r\nMBX.x", name));
    EXPECT_EQ(name, "tasktools::runcodesync");
    EXPECT_TRUE(INT_DetectToolNameInScript("Zol_Server_Assistant", name));
    EXPECT_EQ(name, "zol_server_assistant");
    EXPECT_FALSE(INT_DetectToolNameInScript("MBX.x\r\nTaskTools::CheckResult", name));  // only the first line
    EXPECT_EQ(name, "");
    EXPECT_FALSE(INT_DetectToolNameInScript("   ", name));
}

TEST_F(TaskRunTest, QuickCheckGivesTheFirstReason) {
    MCP_SetScriptBlacklist("DEL");
    struct Case {
        const char* script;
        const char* reason;
    };
    const Case cases[] = {
        {"", "The 'script_code' parameter cannot be empty."},
        {"DEL.x",
         "Error executing tool 'task_execute' (Code: SECURITY_BLACKLIST): Execution blocked: Forbidden "
         "command 'DEL.' found in script."},
        {"MBX.a\r\nprint x",
         "The provided code appears to be a Python script, not an ZOL script. Please provide "
         "valid ZOL commands."},
        {"dir",
         "The provided code appears to be a Batch script, not an ZOL script. Please provide valid ZOL "
         "commands."},
        {"hello world",
         "The provided code does not contain any recognizable ZOL commands. All commands must be in "
         "the format 'CMD.'. Please refer to the documentation by calling the assistant with the "
         "action 'get_golden_rules'."},
        {"MBX.a\r\nEIF.",
         "Script failed validation. Mismatched 'EIF.'. No open 'IF' block was found for this "
         "'EIF.'."},
        {"MBX.a 'note", ""},
        {"VAR.$$ABC=1\r\nMBX.$$ABC", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(INT_QuickCheckScript(c.script), c.reason);
    }
    std::string message;
    EXPECT_TRUE(INT_CheckScriptPlausible("\r\nhello", message));  // an empty line counts as recognised
    EXPECT_EQ(message, "");
}

}  // namespace

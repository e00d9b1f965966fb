// Script task handlers: reading the script, the refusals, the user's confirmation before a script runs, and the
// result check over every job state.
#include "server/task_handlers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "config/command_whitelist.h"
#include "config/text_utils.h"
#include "core/base_files.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "script/command_queue.h"
#include "script/jobs.h"
#include "script/jobs_internal.h"
#include "../script/script_test_support.h"
#include "server/lifecycle.h"
#include "server/listener.h"
#include "server_test_util.h"
#include "tools/registry/registry.h"

namespace {

// The time the job table reads, in seconds. Tests add to it, so a start-up time or a time limit
// passes at once.
double g_clockSeconds = 1000.0;
double FakeJobClock() {
    return g_clockSeconds;
}

// The button that FakePrompt reports. A test may change it between calls while the pump thread is
// running.
std::atomic<int> g_promptChoice{IDYES};
// Counts the questions put to the user, so a test can show that a refused script never got that
// far.
std::atomic<int> g_promptCount{0};
std::atomic<int32_t> g_promptWarning{-1};
std::wstring g_promptQuestion;  // written by the pump thread; read once it has stopped

int FakePrompt(const std::wstring& question, int32_t warning) {
    ++g_promptCount;
    g_promptQuestion = question;
    g_promptWarning = warning;
    return g_promptChoice.load();
}

// Stands in for the listener thread: works off the signal queue until it goes out of scope.
class SignalPump {
  public:
    // The handlers under test block until their question is answered, so the queue has to be
    // worked off in a second thread.
    SignalPump()
        : thread_([this] {
              while (!stop_) {
                  INT_ProcessSignals();
                  Sleep(5);
              }
          }) {}
    // The join guarantees that no prompt is running afterwards, which makes g_promptQuestion fit
    // to read.
    ~SignalPump() {
        stop_ = true;
        thread_.join();
    }

  private:
    // Declared before thread_, because members are initialized in this order and the thread reads
    // the flag as soon as it starts.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Answer {
    std::string status;
    std::string text;
};

// Reads and frees a ClientResponse document.
Answer Take(int32_t doc) {
    EXPECT_GT(doc, 0);
    // Both texts are copied out before the document is freed, since its handle is of no use
    // afterwards.
    Answer a{HTP_WideToUtf8(W_JSON_GetValueAsString(doc, L"status")),
             HTP_WideToUtf8(W_JSON_GetValueAsString(doc, L"content[0].text"))};
    W_JSON_FreeHandle(doc);
    return a;
}

// Wraps the arguments in the params.arguments level of a tool call. The returned JsonDoc has to
// stay alive for as long as the number from get() is in use.
JsonDoc Request(const std::string& argumentsJson) {
    JsonDoc doc(W_JSON_ParseStringUtf8("{\"params\":{\"arguments\":" + argumentsJson + "}}"));
    EXPECT_TRUE(doc) << argumentsJson;
    return doc;
}

Answer Check(const std::string& argumentsJson) {
    const JsonDoc request = Request(argumentsJson);
    return Take(INT_HandleTaskCheckResult(request.get()));
}

// The payload of the one queued command (the script a host would hand the robot); "" when none is queued.
std::string TakeQueuedScript() {
    std::vector<std::string> texts;
    // A queued command unpacks to three texts and the script is the last. Any other count is
    // treated as an empty queue.
    if (!scripttest::UnpackTextList(MCP_GetNextCommandPacked(), texts) || texts.size() != 3)
        return "";
    return texts[2];
}

// The result -99 stands for a job that is no longer in the table, so a comparison with an expected
// state fails instead of reading an unset record.
int32_t JobState(int32_t jobId) {
    ScriptJob job;
    return INT_JobTable_Get(INT_JobTable_FindByJobId(jobId), job) ? job.state : -99;
}

// Jobs, command queue, signal queue, clock, prompt and stop flag are shared by the whole process,
// so SetUp gives each test an empty, known state.
class TaskHandlers : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        MCP_InitCoreResources();
        servertest::EnsureJson();
    }
    void SetUp() override {
        MCP_ResetScriptJobs();
        MCP_ResetCommandQueue();
        INT_ResetSignalQueue();
        // With the whitelist off and the blacklist empty, neither list can refuse a script here;
        // the tests deal with the remaining checks.
        MCP_SetCommandWhitelistEnabled(0);
        MCP_SetScriptBlacklist("");
        MCP_SetJobClock(&FakeJobClock);
        g_clockSeconds = 1000.0;
        MCP_SetSecurityPrompt(&FakePrompt);
        g_promptChoice = IDYES;
        g_promptCount = 0;
        MCP_ServerStopFlag.store(0);
    }
    void TearDown() override {
        // The watchdogs of started jobs end at once on the stop flag.
        MCP_ServerStopFlag.store(1);
        // The difference of two unsigned tick counts stays right even when GetTickCount wraps
        // around to 0 during the wait.
        const DWORD start = GetTickCount();
        while (INT_LiveWatchdogCount() > 0 && GetTickCount() - start < 8000)
            Sleep(20);
        EXPECT_EQ(INT_LiveWatchdogCount(), 0);
        MCP_ServerStopFlag.store(0);
        // Clock, prompt and tables are reset only after the wait for the watchdogs, so that none
        // of them is still at work on a job while these change.
        MCP_SetJobClock(nullptr);
        MCP_SetSecurityPrompt(nullptr);
        MCP_ResetScriptJobs();
        MCP_ResetCommandQueue();
        INT_ResetSignalQueue();
    }
};

TEST_F(TaskHandlers, ScriptIsReadFromEachArgumentForm) {
    struct Case {
        const char* arguments;
        int32_t found;
        const char* script;
    };
    // The sources are tried in the order script_code, script, Run, and one that is empty or of the
    // wrong type is passed over. An array line ends in exactly one CR LF, so "MBX.c" gets a break
    // it did not have. A plain text has its breaks turned into CR LF but gains none at its end.
    const Case cases[] = {
        {R"({"script_code":["VAR.$$A=1\r\n","MBX.a\r","MBX.b\n","MBX.c"]})", 1,
         "VAR.$$A=1\r\nMBX.a\r\nMBX.b\r\nMBX.c\r\n"},
        {R"({"script_code":["MBX.a\r\n\r\n"]})", 1, "MBX.a\r\n"},          // every trailing break goes, one CR LF comes
        {R"({"script_code":["MBX.a\nMBX.b"]})", 1, "MBX.a\r\nMBX.b\r\n"},  // a break inside a line is a break too
        {R"({"script_code":["MBX.\u00e4"]})", 1, "MBX.\xC3\xA4\r\n"},
        {R"({"script_code":"MBX.a\nMBX.b\rMBX.c\r\nMBX.d"})", 1, "MBX.a\r\nMBX.b\r\nMBX.c\r\nMBX.d"},
        {R"({"script":"MBX.a\n"})", 1, "MBX.a\r\n"},
        {R"({"Run":"MBX.a"})", 1, "MBX.a"},
        {R"({"script_code":["MBX.array"],"script":"MBX.text"})", 1, "MBX.array\r\n"},
        {R"({"script_code":"","script":"MBX.b","Run":"MBX.c"})", 1, "MBX.b"},
        {R"({"script_code":[],"Run":"MBX.c"})", 1, "MBX.c"},
        {R"({"script_code":{"a":1},"script":7,"Run":"MBX.c"})", 1, "MBX.c"},  // only texts count
        {R"({"script_code":["",""]})", 0, "\r\n\r\n"},
        {R"({"script":" \r\n\t"})", 0, " \r\n\t"},
        {R"({"job_id":3})", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const JsonDoc request = Request(c.arguments);
        // The old content shows that the output is replaced even when no script is found. A script
        // of nothing but blanks and breaks returns 0 and still hands those characters over.
        std::string script = "stale";
        EXPECT_EQ(INT_ReadScriptCode(request.get(), script), c.found);
        EXPECT_EQ(script, c.script);
    }
}

TEST_F(TaskHandlers, WithoutAScriptTheAnswerShowsAValidExample) {
    // A line holding only blanks counts as no script, so the request is refused just as if the
    // argument were missing.
    const JsonDoc request = Request(R"({"script_code":["  "],"wait_for_result":true})");
    const Answer a = Take(INT_HandleTaskExecute(request.get(), 1));
    EXPECT_EQ(a.status, "FAILED");
    EXPECT_EQ(a.text,
              "ERROR: Missing or invalid 'script_code' argument.\r\n\r\n"
              "The 'script_code' parameter is required and MUST be an array of strings, where each string is one "
              "line of the script.\r\n\r\n"
              "SOLUTION: Please provide the 'script_code' argument. Here is a valid SYNCHRONOUS example:\r\n\r\n"
              "```json\r\n{\r\n  \"tool_name\": \"task_execute\",\r\n  \"arguments\": {\r\n"
              "    \"wait_for_result\": true,\r\n    \"script_code\": [\r\n      \"VAR.$$MSG=Success!\",\r\n"
              "      \"MCP.ReturnResult|$$MSG\"\r\n    ]\r\n  }\r\n}\r\n```");
    // The example itself is a request the handler accepts.
    const size_t open = a.text.find("{\r\n");
    // Cuts from the first brace that is followed by a line break to the last closing brace,
    // inclusive, which leaves out the Markdown fence around the example.
    const JsonDoc example(W_JSON_ParseStringUtf8(a.text.substr(open, a.text.rfind("}") + 1 - open)));
    ASSERT_TRUE(example);
    EXPECT_EQ(W_JSON_GetValueAsString(example.get(), L"arguments.script_code[1]"), L"MCP.ReturnResult|$$MSG");
    EXPECT_EQ(INT_JobTable_Count(), 0);
    EXPECT_EQ(g_promptCount.load(), 0);
}

TEST_F(TaskHandlers, AScriptNamingAToolIsRefusedWithoutAJob) {
    // The refusal depends on the known tool names, so the registry must be filled. The count keeps
    // it from being filled twice in one process.
    if (MCP_ToolCount() == 0)
        MCP_InitToolRegistry();
    const JsonDoc request = Request(R"({"script_code":["run TaskTools::CheckResult please","MBX.a"]})");
    // No question is expected. The pump runs all the same, so that an unexpected one would be
    // answered and counted instead of holding up the test.
    SignalPump pump;
    const Answer a = Take(INT_HandleTaskExecute(request.get(), 0));
    EXPECT_EQ(a.status, "FAILED");
    EXPECT_EQ(a.text,
              "ERROR: Architectural Mismatch. The command 'tasktools::checkresult' is a high-level 'Tool' and cannot "
              "be run inside a script with 'Run.CodeSync'.\r\n\r\n"
              "SOLUTION: To execute this function, you must call it directly as a tool.\r\n\r\n"
              "Correct Example:\r\n```json\r\n{\r\n  \"method\": \"tools/call\",\r\n  \"params\": {\r\n"
              "    \"name\": \"tasktools::checkresult\",\r\n    \"arguments\": {\r\n      ...\r\n    }\r\n  }\r\n}\r\n"
              "```");
    EXPECT_EQ(INT_JobTable_Count(), 0);
    EXPECT_EQ(MCP_GetQueuedCommandCount(), 0);
    EXPECT_EQ(g_promptCount.load(), 0);
}

TEST_F(TaskHandlers, AnAllowedScriptRunsWithTheTimeLimitKeptInRange) {
    const int32_t execBefore = MCP_GetScriptExecTimeout();
    const int32_t syncBefore = MCP_GetSyncWaitTimeout();
    // The script limit of 45000 is what a request without timeout_ms should get. It lies above the
    // synchronous wait of 20000, so it is kept as given.
    MCP_SetTimeouts(45000, 20000, -2, -2);
    struct Case {
        const char* timeout;  // "" = not given
        int32_t timeLimitMs;
    };
    // Limits are held between 100 and 600000 ms: 50 is raised, 900000 is cut and 2500 passes
    // unchanged. A number given as text, "3000", is accepted too.
    const Case cases[] = {{"50", 100}, {"900000", 600000}, {"2500", 2500}, {"\"3000\"", 3000}, {"", 45000}};
    SignalPump pump;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        std::string arguments = R"({"script_code":["VAR.$$ABC=1","MBX.Hello \u00e4"])";
        if (*c.timeout != '\0')
            arguments += std::string(",\"timeout_ms\":") + c.timeout;
        const JsonDoc request = Request(arguments + "}");
        const int32_t reply = INT_HandleTaskExecute(request.get(), 0);
        ASSERT_GT(reply, 0);
        const std::string status = HTP_WideToUtf8(W_JSON_GetValueAsString(reply, L"status"));
        const int32_t jobId = UTL_JsonGetLongByPath(reply, L"job_id", 0);
        W_JSON_FreeHandle(reply);
        EXPECT_EQ(status, "PENDING");
        ScriptJob job;
        ASSERT_TRUE(INT_JobTable_Get(INT_JobTable_FindByJobId(jobId), job));
        EXPECT_EQ(job.timeLimitMs, c.timeLimitMs);
        // This also takes the command off the queue, so the next case finds its own script there
        // and not this one.
        EXPECT_EQ(TakeQueuedScript(), "VAR.$$ABC=1\r\nMBX.Hello \xC3\xA4\r\n");
    }
    // The timeouts are process-wide and not covered by the fixture, so the test puts them back
    // itself.
    MCP_SetTimeouts(execBefore, syncBefore, -2, -2);
    // One question for each of the five cases: an earlier Yes does not carry over to the same
    // script.
    EXPECT_EQ(g_promptCount.load(), 5);
    EXPECT_EQ(g_promptWarning.load(), 0);
    EXPECT_NE(g_promptQuestion.find(L"VAR.$$ABC=1\r\nMBX.Hello \u00e4"), std::wstring::npos);
}

TEST_F(TaskHandlers, AScriptTheUserDoesNotAllowStartsNoJob) {
    const JsonDoc request = Request(R"({"script_code":["MBX.Hello"]})");
    SignalPump pump;
    // Cancelling counts as a refusal, with the same answer text as No.
    for (const int choice : {IDNO, IDCANCEL}) {
        SCOPED_TRACE(choice);
        g_promptChoice = choice;
        const Answer a = Take(INT_HandleTaskExecute(request.get(), 1));
        EXPECT_EQ(a.status, "FAILED");
        EXPECT_EQ(a.text,
                  "Error: The user did not allow this script to run (declined, or gave no answer within 5 minutes). "
                  "No job was started.");
    }
    EXPECT_EQ(g_promptCount.load(), 2);
    EXPECT_EQ(INT_JobTable_Count(), 0);
    EXPECT_EQ(MCP_GetQueuedCommandCount(), 0);
}

TEST_F(TaskHandlers, AScriptTheChecksRefuseIsNotPutToTheUser) {
    const JsonDoc request = Request(R"j({"script":"print(1)"})j");
    SignalPump pump;
    const Answer a = Take(INT_HandleTaskExecute(request.get(), 1));
    EXPECT_EQ(a.status, "FAILED");
    // A search limited to position 0 tests whether the text starts with this sentence; the rest of
    // the message is left open.
    EXPECT_EQ(a.text.rfind("The provided code appears to be Python", 0), 0u) << a.text;
    // The script was turned down by the checks that come before the question, so the user is not
    // bothered with it.
    EXPECT_EQ(g_promptCount.load(), 0);
    EXPECT_EQ(INT_JobTable_Count(), 0);
}

TEST_F(TaskHandlers, UserConfirmationGivesTheAnswerDigit) {
    struct Case {
        int32_t mode;
        int choice;
        int32_t answer;
    };
    // The same button gives a different digit in each mode, so an answer can only be read by a
    // caller that knows the mode it asked with. In mode 1, Yes is 2 and No is 1. Cancelling gives
    // 0, which is neither.
    const Case cases[] = {
        {0, IDYES, kUserConfirmedYes}, {0, IDNO, kUserConfirmedNo}, {0, IDCANCEL, 0}, {1, IDYES, 2}, {1, IDNO, 1},
    };
    {
        // The pump lives in a block of its own. Once it is gone the last question can be read, and
        // nothing empties the queue that is filled further down.
        SignalPump pump;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.mode << " " << c.choice);
            g_promptChoice = c.choice;
            EXPECT_EQ(INT_RequestUserConfirmation("Allow \xC3\xA4?", c.mode), c.answer);
            EXPECT_EQ(g_promptWarning.load(), c.mode);
        }
    }
    EXPECT_EQ(g_promptQuestion, L"Allow \u00e4?");
    // With every slot of the queue taken the question cannot be asked: 0 at once, without waiting for an answer.
    for (int i = 0; i < kSignalQueueSlots; ++i)
        ASSERT_GE(MCP_PostSignal("NOOP", "", nullptr), 0);
    const DWORD start = GetTickCount();
    EXPECT_EQ(INT_RequestUserConfirmation("q", 0), 0);
    // No pump is running, so a handler that waited for an answer would take far longer than this
    // second.
    EXPECT_LT(GetTickCount() - start, 1000u);
}

TEST_F(TaskHandlers, CheckWithoutJobIdTakesTheOnlyJob) {
    // A missing, zero or negative id all mean that no job was named.
    for (const char* arguments : {"{}", R"({"job_id":0})", R"({"job_id":-4})"}) {
        SCOPED_TRACE(arguments);
        MCP_ResetScriptJobs();
        const Answer none = Check(arguments);
        EXPECT_EQ(none.status, "NOT_FOUND");
        EXPECT_EQ(none.text, "Error: There are no active jobs to check.");

        MCP_FinalizeJob(MCP_RegisterJob(0), kJobStateCompleted, "done");
        const Answer one = Check(arguments);
        EXPECT_EQ(one.status, "COMPLETED");
        EXPECT_EQ(one.text, "done");
        // The check that delivers a final result also removes the job, so the next step starts
        // from an empty table.
        EXPECT_EQ(INT_JobTable_Count(), 0);

        MCP_RegisterJob(0);
        MCP_RegisterJob(0);
        const Answer several = Check(arguments);
        EXPECT_EQ(several.status, "AMBIGUOUS_REQUEST");
        EXPECT_EQ(several.text, "Error: Multiple jobs are active. Please specify the 'job_id' you want to check.");
        // An ambiguous request changes nothing, so both jobs are still there to be asked for by
        // id.
        EXPECT_EQ(INT_JobTable_Count(), 2);
    }
    // The id may come as text. The two jobs left from the loop are not used in place of the
    // unknown one: a named id is never guessed.
    const Answer unknown = Check(R"({"job_id":"77"})");
    EXPECT_EQ(unknown.status, "NOT_FOUND");
    EXPECT_EQ(unknown.text,
              "Error: Job with ID  77 was not found. It may have already been completed and cleaned up, or the ID is "
              "invalid.");
}

TEST_F(TaskHandlers, CheckReportsAFinalJobOnceAndRemovesIt) {
    struct Case {
        int32_t state;
        const char* result;
        const char* status;
    };
    // The first result holds a character outside ASCII, which has to come back as the same UTF-8
    // bytes. The second is empty and is still reported as completed.
    const Case cases[] = {
        {kJobStateCompleted, "ran \xC3\xA4", "COMPLETED"},
        {kJobStateCompleted, "", "COMPLETED"},
        {kJobStateFailed, "bad", "FAILED"},
        {kJobStateTimedOut, "slow", "TIMED_OUT"},
    };
    const int32_t other = MCP_RegisterJob(0);  // stays pending, so job 0 would be ambiguous
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const int32_t jobId = MCP_RegisterJob(0);
        MCP_FinalizeJob(jobId, c.state, c.result);
        const std::string arguments = "{\"job_id\":" + std::to_string(jobId) + "}";
        const Answer first = Check(arguments);
        EXPECT_EQ(first.status, c.status);
        EXPECT_EQ(first.text, c.result);
        // Asking again finds nothing, so a client has to keep the result from its first check.
        EXPECT_EQ(Check(arguments).status, "NOT_FOUND");
    }
    EXPECT_EQ(INT_JobTable_Count(), 1);
    EXPECT_EQ(JobState(other), kJobStatePending);
}

TEST_F(TaskHandlers, APendingJobFailsOnceTheStartUpTimeHasPassed) {
    // No process id is ever registered for this job, so it stays pending. Its own limit of 5000 ms
    // plays no part; the start-up time decides.
    const int32_t jobId = MCP_RegisterJob(5000);
    const std::string arguments = "{\"job_id\":" + std::to_string(jobId) + "}";
    const double startupSeconds = MCP_GetStartupTimeout() / 1000.0;
    // The two checks lie 0.01 s before and 0.01 s after the limit. With a start-up time of 9000
    // ms, the clock would read 1008.99 and then 1009.01.
    g_clockSeconds += startupSeconds - 0.01;
    const Answer young = Check(arguments);
    EXPECT_EQ(young.status, "PENDING");
    EXPECT_EQ(young.text, "The script is pending execution by the robot. Please check again in 5 seconds.");
    EXPECT_EQ(JobState(jobId), kJobStatePending);

    g_clockSeconds += 0.02;
    const Answer old = Check(arguments);
    EXPECT_EQ(old.status, "FAILED");
    EXPECT_EQ(old.text, "Error: Robot failed to start the script process within the time limit.");
    // The failed job is still in the table: this check stored the failure but did not remove the
    // job.
    EXPECT_EQ(JobState(jobId), kJobStateFailed);
    // The next check reports the stored text and takes the job out of the table.
    const Answer again = Check(arguments);
    EXPECT_EQ(again.status, "FAILED");
    EXPECT_EQ(again.text, old.text);
    EXPECT_EQ(INT_JobTable_Count(), 0);
}

TEST_F(TaskHandlers, ARunningJobIsCheckedAgainstItsProcessAndTimeLimit) {
    // Real child processes are used because the check looks up the process id in the system: one
    // child keeps running, the other ends at once.
    PROCESS_INFORMATION alive = scripttest::StartChild(60000, 0);
    ASSERT_NE(alive.hProcess, nullptr);
    PROCESS_INFORMATION ended = scripttest::StartChild(0, 0);
    ASSERT_NE(ended.hProcess, nullptr);
    WaitForSingleObject(ended.hProcess, 10000);
    const int32_t endedPid = static_cast<int32_t>(ended.dwProcessId);
    scripttest::CloseChild(ended);  // nothing holds the ended process any more
    // The platform may keep an ended process openable for a moment after its last handle closed.
    for (int i = 0; i < 100 && BAS_ProcessExists(static_cast<uint32_t>(endedPid)) != 0; ++i)
        Sleep(50);
    // If the id still counted as existing, the "process gone" case below would test a live
    // process, so the test stops here.
    ASSERT_EQ(BAS_ProcessExists(static_cast<uint32_t>(endedPid)), 0);

    struct Case {
        const char* label;
        int32_t timeLimitMs;
        double ageSeconds;
        bool processAlive;
        const char* status;
        const char* text;
        int32_t stateAfter;
    };
    // The time-out case has to be last, because it ends the child that the cases before it need
    // alive. The limit itself already counts as exceeded: with 5000 ms, an age of 4.9 s is still
    // running and 5.0 s is not. A limit of 0 sets none, even after an hour.
    const Case cases[] = {
        {"no limit", 0, 3600, true, "RUNNING",
         "The script is still running. Please check again for the result in 2 seconds.", kJobStateRunning},
        {"within its limit", 5000, 4.9, true, "RUNNING",
         "The script is still running. Please check again for the result in 2 seconds.", kJobStateRunning},
        {"process gone", 5000, 1, false, "FAILED",
         "Error: The script terminated unexpectedly without returning a result.", kJobStateFailed},
        {"past its limit", 5000, 5.0, true, "TIMED_OUT",
         "Error: The script was terminated because it exceeded the  5000 ms execution timeout.", kJobStateTimedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MCP_ResetScriptJobs();
        g_clockSeconds = 1000.0;
        const int32_t jobId = MCP_RegisterJob(c.timeLimitMs);
        // Registering a process id is what moves the job from pending to running.
        ASSERT_EQ(MCP_RegisterJobPID(jobId, c.processAlive ? static_cast<int32_t>(alive.dwProcessId) : endedPid), 1);
        g_clockSeconds += c.ageSeconds;
        // The table was just reset and holds a single job, so the check finds it without an id.
        const Answer a = Check("{}");
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.text, c.text);
        ScriptJob job;
        // Rows count from 1, so the first job after a reset is in row 1. It is still there,
        // because the check that discovers a failure or time-out does not remove the job.
        ASSERT_TRUE(INT_JobTable_Get(1, job));
        EXPECT_EQ(job.state, c.stateAfter);
        if (c.stateAfter != kJobStateRunning) {
            // The text is stored with the job, so a later check can report the same words.
            EXPECT_EQ(INT_JobResultText(job.resultTextId), c.text);
        }
    }
    // The time-out ended the robot's process.
    EXPECT_EQ(WaitForSingleObject(alive.hProcess, 10000), WAIT_OBJECT_0);
    scripttest::CloseChild(alive);

    std::string status, message;
    // The table holds one job, so row 7 does not exist. The handler reports that through its two
    // output texts.
    INT_HandleRunningJobState(7, status, message);
    EXPECT_EQ(status, "ERROR");
    EXPECT_EQ(message, "Invalid job index provided to state handler.");
}

}  // namespace

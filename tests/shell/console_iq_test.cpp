// The console IQ mode: the request built from the timer and IQ options, the choice between a stored timer and an
// immediate test prompt, the exit code from the timer tools' answer, and the output file.
#include "shell/console_iq.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "config/atomic_file.h"
#include "core/base_msg.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/log.h"
#include "shell/cmdline.h"
#include "support/test_env.h"

namespace {

// What the fake timer tools were given and how they answer.
struct TimerFake {
    std::vector<std::string> setTimer;  // requests stored as timers
    std::vector<std::string> testPrompt;
    // One answer serves both fakes; the two request lists tell which of them was called.
    std::string reply;
};
// The fakes are installed as plain functions and carry no state of their own, so what they record
// has to live at namespace scope.
TimerFake g_timers;

std::string FakeSetTimer(const std::string& request) {
    g_timers.setTimer.push_back(request);
    return g_timers.reply;
}
std::string FakeTestPrompt(const std::string& request) {
    g_timers.testPrompt.push_back(request);
    return g_timers.reply;
}

std::vector<std::string> g_printed;
// Opening and closing the console are ignored, so the size of g_printed is the number of writes.
void RecordConsole(BasConsoleAction action, const std::string& bytes) {
    if (action == BasConsoleAction::kWrite) {
        g_printed.push_back(bytes);
    }
}

std::mutex g_logLock;
std::wstring g_log;
void RecordLog(const std::wstring& text) {
    const std::lock_guard<std::mutex> hold(g_logLock);
    g_log += text;
}

// Writes half of the data, then fails: a disk that fills up in the middle of the write.
int32_t HalfWrite(void* file, const void* data, uint32_t size) {
    DWORD written = 0;
    // Half of the bytes really reach the file before the zero result reports failure, so there is
    // partial content that the caller has to deal with.
    WriteFile(static_cast<HANDLE>(file), data, size / 2, &written, nullptr);
    return 0;
}

// Each test runs with the timer tools, the console and the log redirected to the recorders above,
// and with its own scratch folder.
class ConsoleIq : public testing::Test {
  protected:
    static void SetUpTestSuite() { W_JSON_Init(); }

    void SetUp() override {
        INT_CmdLine_SetDefaults();
        // Drops the requests and the reply of the test before; a test that needs an answer sets
        // the reply itself.
        g_timers = TimerFake{};
        g_printed.clear();
        BAS_SetConsoleSink(&RecordConsole);
        INT_IqCli_SetTimerCalls({&FakeSetTimer, &FakeTestPrompt});
        MCP_Log_Init();
        g_log.clear();
        MCP_Log_SetWindowSink(&RecordLog);
        dir_ = testenv::MakeScratchDir(L"consoleiq");
    }
    // The hooks are process-wide and must not outlive the test. TearDown also runs after a fatal
    // assertion, when the rest of the test body is skipped.
    void TearDown() override {
        INT_IqCli_SetTimerCalls({});
        BAS_SetConsoleSink(nullptr);
        MCP_Log_SetWindowSink(nullptr);
        UTL_SetAtomicFileCalls({});
        testenv::RemoveTree(dir_);
    }

    static CmdLineOptions& Options() { return INT_CmdLine_Record(); }
    // Flushes before taking the lock: RecordLog takes the same non-recursive mutex, so flushing
    // with it held could block forever.
    static std::string LogText() {
        MCP_Log_FlushToWindow();
        const std::lock_guard<std::mutex> hold(g_logLock);
        return plain::Utf8(g_log);
    }
    std::string Utf8(const std::wstring& path) { return plain::Utf8(path); }

    std::wstring dir_;
};

TEST_F(ConsoleIq, RequestWithoutTimerOptionsIsAnImmediateRunWithTheDefaults) {
    Options().Prompt = "  Why is the sky blue?  ";
    // Zero asks for an immediate run. The prompt loses its outer blanks, and the wait limit is 90
    // seconds when no soft timeout is given. The text is compared as a whole, so the alphabetical
    // order of the members counts too.
    EXPECT_EQ(INT_IqCli_BuildRequest(0),
              R"({"iq_exec_mode":"auto","prompt":"Why is the sky blue?","use_direct_lm":1,"use_tools":0,)"
              R"("wait_sync":1,"wait_timeout_seconds":90})");
}

TEST_F(ConsoleIq, RequestMembersFollowTheOptions) {
    struct Case {
        const char* name;
        void (*set)(CmdLineOptions&);
        int32_t scheduled;
        const char* request;
    };
    // The second argument of the builder, here the row's third value, decides whether schedule
    // members appear. The lambdas capture nothing, which lets them convert to the plain function
    // pointer in Case.
    const Case cases[] = {
        {"hour start alone makes an hourly window",
         [](CmdLineOptions& o) {
             // The hour start brings in the hourly window, an interval of 60 minutes and the name
             // "IQTools CLI". A stored timer gets no default wait limit, unlike an immediate run.
             o.TimerPrompt = "p";
             o.TimerHourStart = 8;
         },
         1,
         R"({"every_minutes":60,"hour_start":8,"iq_exec_mode":"auto","prompt":"p",)"
         R"("schedule_type":"hourly_window","timer_name":"IQTools CLI","use_direct_lm":1,"use_tools":0,)"
         R"("wait_sync":1})"},
        {"the explicit schedule wins and run_at is still written",
         [](CmdLineOptions& o) {
             // "Weekly" decides the schedule type even with a run time present. The 30 seconds
             // appear twice, as the soft timeout and as the wait limit. Schedule, weekdays and
             // persistence are lower-cased, and the name is trimmed.
             o.TimerPrompt = "p";
             o.TimerSchedule = "Weekly";
             o.TimerRunAt = "2027-01-02 08:00";
             o.TimerWeekdays = "MON,FRI";
             o.TimerName = " nightly ";
             o.TimerEnabled = 0;
             o.TimerPersistence = "Memory";
             o.TimerSoftTimeoutSeconds = 30;
         },
         1,
         R"({"enabled":0,"iq_exec_mode":"auto","persistence":"memory","prompt":"p","run_at":"2027-01-02 08:00",)"
         R"("schedule_type":"weekly","soft_timeout_seconds":30,"timer_name":"nightly","use_direct_lm":1,)"
         R"("use_tools":0,"wait_sync":1,"wait_timeout_seconds":30,"weekdays":"mon,fri"})"},
        {"an IQ mode word names its strategy and switches tools on",
         [](CmdLineOptions& o) {
             // "MV" becomes multivote and raises use_tools to 1. The first model takes its
             // provider from TimerProvider, giving local:qwen2, while the second names its own
             // before the slash and keeps it.
             o.Prompt = "p";
             o.IQMode = "MV";
             o.ModelA = "qwen2";
             o.TimerProvider = "LM Studio";
             o.ModelB = "openrouter/mistral-7b";
         },
         0,
         R"({"iq_exec_mode":"auto","iq_tools":"multivote","model":"local:qwen2",)"
         R"("model_secondary":"openrouter:mistral-7b","prompt":"p","use_direct_lm":1,"use_tools":1,)"
         R"("wait_sync":1,"wait_timeout_seconds":90})"},
        {"a strategy list keeps its words and loses its blanks; settings pass through",
         [](CmdLineOptions& o) {
             // TimerPrompt wins over Prompt, and the tool list wins over IQMode. Naming strategies
             // does not switch tools on when TimerUseTools is explicitly 0, and a step limit of 0
             // counts as given, so it is written.
             o.TimerPrompt = "p";
             o.Prompt = "ignored";
             o.TimerIQTools = "Cot, Validate";
             o.IQMode = "debate";
             o.TimerIQFlow = " FanOut ";
             o.TimerUseDirectLM = 0;
             o.TimerUseTools = 0;
             o.TimerDelayUntilFree = 1;
             o.CotMaxSteps = 0;
             o.MvMode = " vote ";
             o.DebRounds = 2;
         },
         0,
         R"({"cot_max_steps":0,"deb_rounds":2,"delay_until_free":1,"iq_exec_mode":"fanout",)"
         R"("iq_tools":"cot,validate","mv_mode":"vote","prompt":"p","use_direct_lm":0,"use_tools":0,)"
         R"("wait_sync":1,"wait_timeout_seconds":90})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, not per row, so each row needs its own reset or it would
        // inherit the options of the row before.
        INT_CmdLine_SetDefaults();
        c.set(Options());
        EXPECT_EQ(INT_IqCli_BuildRequest(c.scheduled), c.request);
    }
}

TEST_F(ConsoleIq, ModelsAreQualifiedByProvider) {
    struct Case {
        const char* provider;
        const char* model;
        const char* qualified;
    };
    // A provider named inside the model wins over the separate one: "openai" with "lmstudio:qwen2"
    // gives local:qwen2. Aliases map to one prefix, as "xai" does to grok. An unknown provider
    // adds no prefix, and a blank model stays empty whatever the provider.
    const Case cases[] = {
        {"LM Studio", "qwen2", "local:qwen2"},
        {"", "openrouter/mistral-7b", "openrouter:mistral-7b"},
        {"xai", "gpt-4o", "grok:gpt-4o"},
        {"", " openai:gpt-4o ", "openai:gpt-4o"},  // a selector keeps its own provider
        {"openai", "lmstudio:qwen2", "local:qwen2"},
        {"", "meta/llama-3", "meta/llama-3"},  // a vendor that is no service stays part of the local name
        {"someone", "qwen2", "qwen2"},
        {"openai", "  ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.provider) + " / " + c.model);
        EXPECT_EQ(INT_IqCli_QualifyModel(c.provider, c.model), c.qualified);
    }
}

TEST_F(ConsoleIq, IqToolWordsNameStrategies) {
    struct Case {
        const char* word;
        const char* strategy;
    };
    // Words are trimmed and matched in any case. "Off" and "direct" mean no strategy and give an
    // empty text. A list is returned as it is, so "cot,mv" is not expanded word by word, and an
    // unknown word also passes through.
    const Case cases[] = {
        {" COT ", "chainofthought"},
        {"critique", "selfcritique"},
        {"vote", "multivote"},
        {"validation", "validate"},
        {"cross", "crossresolve"},
        {"ens", "ensemble"},
        {"better", "betterprompt"},
        {"experts", "expertpanel"},
        {"Off", ""},
        {"direct", ""},
        {"cot,mv", "cot,mv"},
        {"socratic", "socratic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(INT_IqCli_NormalizeIqTool(c.word), c.strategy);
    }
}

TEST_F(ConsoleIq, ScheduleOptionsStoreATimerUnlessTestNowAsksForARun) {
    g_timers.reply = R"({"status":"scheduled","timer_id":"t1"})";
    Options().TimerPrompt = "p";
    // The daily time alone is enough: the request gets the schedule type "daily" without any
    // schedule word.
    Options().TimerDailyTime = "07:30";
    EXPECT_EQ(INT_RunConsoleIqRequest(), 0);
    ASSERT_EQ(g_timers.setTimer.size(), 1u);
    EXPECT_NE(g_timers.setTimer[0].find(R"("daily_time":"07:30")"), std::string::npos);
    EXPECT_NE(g_timers.setTimer[0].find(R"("schedule_type":"daily")"), std::string::npos);
    EXPECT_TRUE(g_timers.testPrompt.empty());

    // The daily time is still in the record, so this shows that TestNow outranks it: the request
    // goes to the test prompt and leaves the schedule type out.
    Options().TestNow = 1;
    g_timers.reply = R"({"status":"completed","result_text":"done"})";
    EXPECT_EQ(INT_RunConsoleIqRequest(), 0);
    ASSERT_EQ(g_timers.testPrompt.size(), 1u);
    EXPECT_EQ(g_timers.testPrompt[0].find("schedule_type"), std::string::npos);
    EXPECT_NE(LogText().find("IQCLI result text=done"), std::string::npos);
}

TEST_F(ConsoleIq, AutoStartWithoutScheduleWarnsAndRunsNow) {
    g_timers.reply = R"({"status":"completed"})";
    // AutoStart by itself names no time to run, so no timer can be stored from it; the run happens
    // at once and the log says why.
    Options().AutoStart = 1;
    Options().TimerPrompt = "p";
    EXPECT_EQ(INT_RunConsoleIqRequest(), 0);
    EXPECT_EQ(g_timers.testPrompt.size(), 1u);
    EXPECT_TRUE(g_timers.setTimer.empty());
    EXPECT_NE(LogText().find("Console IQTools mode requested /AUTOSTART without schedule fields; running immediate "
                             "test instead."),
              std::string::npos);
}

TEST_F(ConsoleIq, ExitCodeFollowsTheAnswerAndTheOutputFileHoldsIt) {
    struct Case {
        const char* reply;
        int32_t exitCode;
        const char* printed;  // nullptr: the reply itself
    };
    // Completed, running and pending give 0, a question back to the user gives 2, and the failures
    // give 1. A status nested in the content text outranks the outer one: "COMPLETED" around an
    // inner "failed" gives 1.
    const Case cases[] = {
        {R"({"status":"completed","result_text":"ok"})", 0, nullptr},
        {R"({"status":"running","task_id":"t-1"})", 0, nullptr},
        {R"({"status":"pending"})", 0, nullptr},
        {R"({"status":"failed","error":"IQ executor is not available."})", 1, nullptr},
        {R"({"status":"COMPLETED","content":[{"type":"text","text":"{\"status\":\"failed\"}"}]})", 1, nullptr},
        {R"({"status":"timeout"})", 1, nullptr},
        {R"({"status":"not_found"})", 1, nullptr},
        {R"({"status":"needs_input","question":"Which one?"})", 2, nullptr},
        // An error payload names no status, yet the run failed.
        {R"({"error_code":"MISSING_PARAM","error_message":"prompt missing"})", 1, nullptr},
        // The timer tools answered nothing.
        {"  ", 1, R"({"status":"failed","error":"Empty IQCLI result"})"},
    };
    const std::wstring out = dir_ + L"\\result.json";
    Options().OutputFile = Utf8(out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        g_timers.reply = c.reply;
        g_printed.clear();
        EXPECT_EQ(INT_RunConsoleIqRequest(), c.exitCode);
        // A blank reply is replaced by the failure text of its row, and the file and the console
        // must both show that text. Only the console line gets a CR LF; the file holds the bare
        // answer.
        const std::string expected = c.printed != nullptr ? c.printed : c.reply;
        EXPECT_EQ(testenv::ReadBytes(out), expected);
        ASSERT_EQ(g_printed.size(), 1u);
        EXPECT_EQ(g_printed[0], expected + "\r\n");
    }
}

TEST_F(ConsoleIq, OutputFileThatCannotBeWrittenGivesThreeAndLeavesNoPartialFile) {
    // This answer alone would give 1, so the 3 below shows that the failed write decides the exit
    // code.
    g_timers.reply = R"({"status":"failed"})";
    Options().OutputFile = Utf8(dir_ + L"\\no\\such\\folder\\r.json");
    EXPECT_EQ(INT_RunConsoleIqRequest(), 3);
    EXPECT_EQ(g_printed.size(), 1u);  // the result is still printed
    EXPECT_NE(LogText().find("IQCLI failed to write output file: "), std::string::npos);

    // A write that stops half-way leaves the earlier file as it was.
    const std::wstring out = dir_ + L"\\kept.json";
    ASSERT_TRUE(testenv::WriteBytes(out, "earlier"));
    Options().OutputFile = Utf8(out);
    g_timers.reply = R"({"status":"completed","result_text":"a longer answer than before"})";
    AtomicFileCalls calls;
    // Only the write step is replaced; the other steps keep the defaults of AtomicFileCalls.
    calls.write = &HalfWrite;
    UTL_SetAtomicFileCalls(calls);
    EXPECT_EQ(INT_RunConsoleIqRequest(), 3);
    UTL_SetAtomicFileCalls({});
    // HalfWrite does put bytes on the disk, so the old content survives only if the new answer is
    // not written straight into the target.
    EXPECT_EQ(testenv::ReadBytes(out), "earlier");
    std::vector<std::wstring> left;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((dir_ + L"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // Lists the plain files and skips directories, among them the "." and ".." entries. Finding
    // kept.json alone proves that the half-written data left no extra file behind.
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            left.push_back(found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(left, std::vector<std::wstring>{L"kept.json"});
}

}  // namespace

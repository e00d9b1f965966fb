// The IQ worker bridge against a loopback peer that speaks the worker's JSON-RPC: the request it sends, how it reads
// answers and failures, the configuration file it writes, the environment switch and the circuit breaker.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ai/iq/iq_exec_worker.h"
#include "ai/iq/iq_result_text.h"
#include "config/config_file.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "support/fake_service.h"
#include "support/test_env.h"

namespace {

// Clock handed to the worker bridge in place of the system tick, in milliseconds. It moves only
// when a test adds to it, so a test can step across the breaker's one-minute open period without
// sleeping.
uint32_t g_now = 1000;
uint32_t FakeTick() {
    return g_now;
}

// Stands in for the program folder. It has to be a global because the seam takes a plain function
// pointer, which cannot capture the fixture. The value ends in a backslash, so file names are
// appended to it directly.
std::wstring g_folder;
std::wstring ScratchFolder() {
    return g_folder;
}

// One fake peer shared by the tests, created on first use. Answers queued by one test could
// therefore still be waiting in the next, which is why StartWorker calls Setup each time.
testenv::FakeService& Worker() {
    static testenv::FakeService fake("tests/ai/iq/peers/fake_worker.py");
    return fake;
}

int32_t PortOf(const std::string& baseUrl) {
    return std::stoi(baseUrl.substr(baseUrl.rfind(':') + 1));
}

std::string Read(const std::wstring& path) {
    return testenv::ReadBytes(path);
}

std::string JsonAt(const std::string& json, const std::string& path) {
    return W_JSON_GetValueFromTextUtf8(json, path);
}

std::string FolderText() {
    return plain::Utf8(g_folder);
}

// A launcher that starts nothing: it counts the launches and returns once the test has brought the fake worker up.
std::atomic<int32_t> g_launches{0};
// Event the launcher blocks on. OneCallerAtATimeStartsTheWorker creates it before installing the
// launcher and closes it only after both threads have joined.
HANDLE g_workerUp = nullptr;
// Runs on a caller's thread, hence the atomic counter. The 10 s bound keeps a broken test from
// hanging, and the return value of 1 reports a successful launch even though no process was
// started.
int32_t CountingLauncher(const std::string&, std::string&) {
    ++g_launches;
    WaitForSingleObject(g_workerUp, 10000);
    return 1;
}

// The clock, program folder, launcher, port and breaker are process-wide state of the bridge, so
// each test starts from known values and puts them back afterwards.
class IqWorker : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testenv::InitJson(); }
    void SetUp() override {
        g_now = 1000;
        IQWorker_SetTickSource(&FakeTick);
        // Recording a success closes the breaker and clears its failure count; failures left by an
        // earlier test would otherwise block the calls of this one.
        IQWorker_RecordSuccess();
        g_folder = testenv::MakeScratchDir(L"iqworker") + L"\\";
        UTL_SetProgramFolderSource(&ScratchFolder);
    }
    void TearDown() override {
        IQWorker_SetLauncher(nullptr);
        UTL_SetProgramFolderSource(nullptr);
        IQWorker_SetTickSource(nullptr);
        IQWorker_RecordSuccess();
        IQWorker_SetPort(5565);
        // The trailing backslash added in SetUp is cut off again before the tree is removed.
        testenv::RemoveTree(g_folder.substr(0, g_folder.size() - 1));
    }
    // Returns the port of the running fake, or 0 on failure. ASSERT macros need a void function,
    // so this one uses ADD_FAILURE, and callers check the port themselves where they need to stop.
    int32_t StartWorker() {
        if (!Worker().Start()) {
            ADD_FAILURE() << "fake worker did not start";
            return 0;
        }
        Worker().Setup();
        return PortOf(Worker().BaseUrl());
    }
};

TEST_F(IqWorker, PostsOneJsonRpcToolCallAndReturnsThePayload) {
    const int32_t port = StartWorker();
    ASSERT_GT(port, 0);
    std::string result;
    std::string error;
    ASSERT_EQ(IQWorker_PostToolCall("IQTools::ChainOfThought", R"({"query":"q","n":2})", port, result, error), 1)
        << error;
    EXPECT_EQ(testenv::Canon(result),
              testenv::Canon(R"({"status":"ok","tool":"IQTools::ChainOfThought","arguments":{"query":"q","n":2}})"));
    EXPECT_EQ(IQWorker_PostToolCall("X::Y", "not json", port, result, error), 1);  // sent as an empty object
    const auto log = Worker().TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/mcp");
    EXPECT_EQ(log[0].contentType, "application/json");
    // The wanted tool is not the outer tools/call name. The bridge always calls
    // ToolCatalog.CallTool here and nests the real name and its arguments one level deeper.
    EXPECT_EQ(
        testenv::Canon(log[0].body),
        testenv::Canon(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"ToolCatalog.CallTool",)"
                       R"("arguments":{"tool_name":"IQTools::ChainOfThought","arguments":{"query":"q","n":2}}}})"));
    EXPECT_NE(log[1].body.find("\"arguments\":{}"), std::string::npos) << log[1].body;
}

TEST_F(IqWorker, ReportsEachKindOfFailedAnswer) {
    const int32_t port = StartWorker();
    ASSERT_GT(port, 0);
    struct Case {
        int32_t status;
        std::string body;
        int32_t ok;
        std::string result;
        std::string error;
    };
    // HTTP 200 alone is not success: an error at the top level or inside "result" fails the call.
    // A doubly nested result is unwrapped down to its text ("deep"), and a body that is not JSON
    // passes through as the payload.
    const Case cases[] = {
        {200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"Server busy"}})", 0, "",
         "Worker RPC error: Server busy"},
        {200, R"({"jsonrpc":"2.0","id":1,"result":{"error":"tool refused"}})", 0, "", "Worker RPC error: tool refused"},
        {200, R"({"jsonrpc":"2.0","id":1,"result":{"result":{"content":[{"type":"text","text":"deep"}]}}})", 1, "deep",
         ""},
        {200, "", 0, "", "Worker returned empty tool payload."},
        {200, "plain words from a worker", 1, "plain words from a worker", ""},
        {500, R"({"error":"x"})", 0, "", "Worker HTTP failed with status 500."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Worker().Queue("/mcp", c.status, c.body);
        // Both outputs start with old text, so the checks also prove that each call overwrites
        // them: a failure empties the result and a success empties the error.
        std::string result = "stale";
        std::string error = "stale";
        EXPECT_EQ(IQWorker_PostToolCall("IQTools::GetResult", "{}", port, result, error), c.ok);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error, c.error);
    }
    std::string result;
    std::string error;
    EXPECT_EQ(IQWorker_PostToolCall("  ", "{}", port, result, error), 0);
    EXPECT_EQ(error, "Worker call has empty tool name.");
    EXPECT_EQ(IQWorker_PostToolCall("IQTools::GetResult", "{}", testenv::ClosedPort(), result, error), 0);
    // With no listener there is no HTTP answer, so the status reads 0. Only the beginning is
    // compared, because the text after it describes the connection failure.
    EXPECT_EQ(error.rfind("Worker HTTP failed with status 0. ", 0), 0u) << error;
}

TEST_F(IqWorker, WritesItsConfigurationFromTheBaseFile) {
    std::string path;
    std::string error;
    const std::string base = FolderText() + "mcp_config.json";
    EXPECT_EQ(IQWorker_WriteConfig(80, path, error), 0);
    EXPECT_EQ(error, "Could not read base config: " + base);
    ASSERT_TRUE(testenv::WriteBytes(g_folder + L"mcp_config.json", "{ not json"));
    EXPECT_EQ(IQWorker_WriteConfig(80, path, error), 0);
    EXPECT_EQ(error, "Base config JSON is invalid.");

    // The base file starts with a UTF-8 byte order mark, which must not make the JSON invalid.
    // Port, local_only and log_level are set by the writer, while an unrelated key such as "keep"
    // is carried over. The requested port 80 is written as 5565.
    ASSERT_TRUE(testenv::WriteBytes(g_folder + L"mcp_config.json",
                                    "\xEF\xBB\xBF{\"port\": 5555, \"local_only\": false, \"keep\": \"me\"}"));
    EXPECT_EQ(IQWorker_WriteConfig(80, path, error), 1) << error;
    EXPECT_EQ(path, IQWorker_ConfigPath());
    EXPECT_EQ(path, FolderText() + "cert_tmp\\iq_worker_config.json");
    EXPECT_EQ(testenv::Canon(Read(g_folder + L"cert_tmp\\iq_worker_config.json")),
              testenv::Canon(R"({"port":5565,"local_only":1,"keep":"me","log_level":2})"));
}

TEST_F(IqWorker, PortOfAtMost1024ReadsAs5565) {
    IQWorker_SetPort(80);
    EXPECT_EQ(IQWorker_GetPort(), 5565);
    EXPECT_EQ(IQWorker_GetStatus().port, 5565);
    IQWorker_SetPort(6100);
    EXPECT_EQ(IQWorker_GetPort(), 6100);
}

TEST_F(IqWorker, ParsesTheEnvironmentSwitch) {
    struct Case {
        const char* text;
        bool fallback;
        bool expected;
    };
    // Case and surrounding blanks are ignored. A word that is not recognised returns the fallback,
    // which is why "maybe" appears with both; "0.0" does not count as off.
    const Case cases[] = {{"", true, true},        {" YES ", false, true}, {"t", false, true},
                          {"off", true, false},    {"2", false, true},     {"0.0", true, true},
                          {"maybe", false, false}, {"maybe", true, true},  {"F", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IQWorker_ParseEnvBool(c.text, c.fallback), c.expected);
    }
    struct EnvCase {
        const wchar_t* first;
        const wchar_t* second;
        bool enabled;
    };
    // The first variable wins whenever it holds text, so "off" beats a "yes" in the second. An
    // empty first value lets the second decide. An unrecognised word, or neither variable set,
    // means disabled.
    const EnvCase env[] = {{L"", L"yes", true},
                           {L"off", L"yes", false},
                           {L"2", nullptr, true},
                           {L"whatever", nullptr, false},
                           {nullptr, nullptr, false}};
    for (const EnvCase& e : env) {
        SetEnvironmentVariableW(L"MCP_IQ_WORKER_ENABLED", e.first);
        SetEnvironmentVariableW(L"TT_IQ_WORKER_ENABLED", e.second);
        EXPECT_EQ(IQWorker_IsEnabled(), e.enabled);
        // The switch only matters for the "canary" mode; "legacy" stays away from the worker even
        // when it is on.
        EXPECT_EQ(IQWorker_ShouldUse("canary"), e.enabled);
        EXPECT_FALSE(IQWorker_ShouldUse("legacy"));
    }
    // Environment variables belong to the whole process, so they are deleted to keep them out of
    // later tests.
    SetEnvironmentVariableW(L"MCP_IQ_WORKER_ENABLED", nullptr);
    SetEnvironmentVariableW(L"TT_IQ_WORKER_ENABLED", nullptr);
}

TEST_F(IqWorker, BreakerOpensAfterThreeFailedLaunchesAndClosesOnSuccess) {
    ASSERT_TRUE(testenv::WriteBytes(g_folder + L"mcp_config.json", "{\"port\": 5555}"));
    // Nothing listens on this port and the scratch folder holds no program, so with a base config
    // present each attempt gets as far as the missing executable.
    IQWorker_SetPort(testenv::ClosedPort());
    const std::string missing = "Worker executable not found: " + FolderText() + "Kestrane 01.exe";
    std::string result;
    std::string error;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(IQWorker_InvokeTool("ChainOfThought", "{}", result, error), 0);
        EXPECT_EQ(error, missing);
        EXPECT_EQ(JsonAt(result, "error"), "IQ worker unavailable. " + missing);
        EXPECT_EQ(JsonAt(result, "status"), "failed");
    }
    EXPECT_TRUE(IQWorker_IsBreakerOpen());
    EXPECT_EQ(IQWorker_GetStatus().failCount, 3);
    EXPECT_EQ(IQWorker_GetStatus().lastError, missing);
    EXPECT_FALSE(IQWorker_ShouldUse("canary"));

    // The third failure opened the breaker at tick 1000, for 60000 ms. This call comes at 60999,
    // still inside the period, and is refused without a launch attempt.
    g_now += 59999;
    EXPECT_EQ(IQWorker_InvokeTool("ChainOfThought", "{}", result, error), 0);
    EXPECT_EQ(error, "IQ worker circuit breaker is open.");
    EXPECT_EQ(JsonAt(result, "error"), "IQ worker unavailable. IQ worker circuit breaker is open.");
    EXPECT_EQ(IQWorker_GetStatus().failCount, 3) << "an open breaker is not counted";

    // Tick 61001 is past the end of the period. Closing by time does not reset the count of 3, so
    // a single further failure opens the breaker again at once.
    g_now += 2;
    EXPECT_FALSE(IQWorker_IsBreakerOpen());
    IQWorker_RecordFailure("  ");
    EXPECT_TRUE(IQWorker_IsBreakerOpen()) << "the count survives the open period";
    EXPECT_EQ(IQWorker_GetStatus().lastError, missing) << "a blank error keeps the last one";

    // The breaker reopened at 61001, so 121002 is just past its second period and the next call
    // may reach the worker.
    g_now += 60001;
    IQWorker_SetPort(StartWorker());
    // The tool name is trimmed and given its "IQTools::" prefix before it is sent. The success
    // also resets the failure count and the last error.
    EXPECT_EQ(IQWorker_InvokeTool(" GetResult ", R"({"task_id":"t1"})", result, error), 1) << error;
    EXPECT_EQ(JsonAt(result, "tool"), "IQTools::GetResult");
    EXPECT_EQ(IQWorker_GetStatus().failCount, 0);
    EXPECT_EQ(IQWorker_GetStatus().lastError, "");
    const auto log = Worker().TakeLog();
    ASSERT_EQ(log.size(), 2u);  // the ping, then the call
    EXPECT_EQ(JsonAt(log[0].body, "params.arguments.tool_name"), "SystemTools::GetBaseDir");

    EXPECT_EQ(IQWorker_InvokeTool("  ", "{}", result, error), 0);
    EXPECT_EQ(error, "Worker invoke received empty IQ tool name.");
    EXPECT_EQ(IQWorker_GetStatus().failCount, 0) << "an empty name is not counted";
}

TEST_F(IqWorker, PingTrustsOnlyTheWorkersOwnReply) {
    const int32_t port = StartWorker();
    ASSERT_GT(port, 0);
    const std::string notOurs = "Worker ping answer is not a JSON-RPC 2.0 reply to request 1.";
    struct Case {
        std::string body;
        int32_t ok;
        std::string error;
    };
    // A reply counts only with "jsonrpc" 2.0 and the number 1 as its id; the string "1" is
    // refused. After that the text must look like a folder: a network path passes, "ok" does not.
    const Case cases[] = {
        // Another program on the worker's port: a web page, a reply to another request, a body without JSON-RPC.
        {"<html>It works</html>", 0, notOurs},
        {R"({"jsonrpc":"2.0","id":7,"result":{"content":[{"type":"text","text":"C:\\Varnholt\\"}]}})", 0, notOurs},
        {R"({"id":1,"result":{"content":[{"type":"text","text":"C:\\Varnholt\\"}]}})", 0, notOurs},
        {R"({"jsonrpc":"2.0","id":"1","result":{"content":[{"type":"text","text":"C:\\Varnholt\\"}]}})", 0, notOurs},
        // A worker whose tool failed, or an answer that names no folder.
        {R"({"jsonrpc":"2.0","id":1,"result":{"status":"FAILED","isError":true,)"
         R"("content":[{"type":"text","text":"Could not resolve BaseDir."}]}})",
         0, "Worker ping failed: Could not resolve BaseDir."},
        {R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"ok"}]}})", 0,
         "Worker ping answer names no base folder: ok"},
        {R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":" "}]}})", 0,
         "Worker ping returned empty payload."},
        {R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"Server busy"}})", 0,
         "Worker RPC error: Server busy"},
        {R"({"jsonrpc":"2.0","id":1,"result":{"status":"COMPLETED",)"
         R"("content":[{"type":"text","text":"\\\\host\\share\\Varnholt\\"}]}})",
         1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Worker().Queue("/mcp", 200, c.body);
        std::string error = "stale";
        EXPECT_EQ(IQWorker_Ping(port, error), c.ok);
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    EXPECT_EQ(IQWorker_Ping(port, error), 1) << error;  // the worker's own answer
    // The log also holds the pings from the loop above, so the last entry is the one to check.
    const auto log = Worker().TakeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(JsonAt(log.back().body, "params.arguments.tool_name"), "SystemTools::GetBaseDir");
}

TEST_F(IqWorker, OneCallerAtATimeStartsTheWorker) {
    ASSERT_TRUE(testenv::WriteBytes(g_folder + L"mcp_config.json", "{\"port\": 5555}"));
    IQWorker_SetPort(StartWorker());
    // Twenty failures are queued, more than two callers should use up, so that no ping succeeds
    // before the launch.
    Worker().Queue("/mcp", 503, "{}", 20);  // down until "launched"
    // The restart count is compared as a difference, since it may already be above zero from
    // earlier tests.
    const int32_t launchedBefore = IQWorker_GetStatus().restartCount;
    g_launches = 0;
    // A manual-reset event stays signalled, so a second launcher call would be released too and
    // show up as a wrong count instead of a timeout.
    g_workerUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    IQWorker_SetLauncher(&CountingLauncher);
    int32_t ready[2] = {0, 0};
    std::string errors[2];
    std::thread first([&] { ready[0] = IQWorker_EnsureReady(errors[0]); });
    std::thread second([&] { ready[1] = IQWorker_EnsureReady(errors[1]); });
    // Both callers have found no worker; give a second launch time to begin before the worker comes up.
    size_t pings = 0;
    for (const DWORD start = GetTickCount(); pings < 2 && GetTickCount() - start < 10000; Sleep(10)) {
        // TakeLog empties the log, so the sizes are added up over the rounds. The loop gives up
        // after 10 s.
        pings += Worker().TakeLog().size();
    }
    EXPECT_GE(pings, 2u);
    Sleep(300);
    // Must come before SetEvent: a released caller pings straight away and would otherwise still
    // receive a queued 503.
    Worker().Setup();  // drops the queued failures: the worker answers from now on
    SetEvent(g_workerUp);
    first.join();
    second.join();
    CloseHandle(g_workerUp);
    // One launch but two ready callers: the second one waited and then used the worker the first
    // had started.
    EXPECT_EQ(g_launches.load(), 1);
    EXPECT_EQ(ready[0], 1) << errors[0];
    EXPECT_EQ(ready[1], 1) << errors[1];
    EXPECT_EQ(IQWorker_GetStatus().restartCount - launchedBefore, 1);
}

}  // namespace

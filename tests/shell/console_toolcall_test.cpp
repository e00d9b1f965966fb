// The console tool-call mode: argument sources, in-process runs through the dispatcher (fixture families answer
// as a test tells them), exit codes and the output file, the wait for an IQ task, and the brokered call to a
// running server (a Python fake that records the request it got).
#include "shell/console_toolcall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_loader.h"
#include "config/tool_result.h"
#include "core/base_msg.h"
#include "json/json.h"
#include "core/log.h"
#include "shell/cmdline.h"
#include "shell/console_reply.h"
#include "support/peer_process.h"
#include "support/test_env.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"
#include "tools/registry/tools_list.h"

namespace {

constexpr int32_t kFileSlot = 6;
constexpr int32_t kIqSlot = 9;
constexpr const char* kFileRoute = "FILETOOLS";
constexpr const char* kIqRoute = "IQTOOLS";

// What the fixture families saw and how they answer.
struct Fixture {
    std::string arguments;           // "params.arguments" of the last FileTools call, compact
    std::string nextReply;           // the FileTools answer as JSON text; empty: no document
    std::vector<std::string> polls;  // IQTools::GetResult answers, one per poll (the last one repeats)
    int32_t pollCount = 0;
};
Fixture g_fix;

std::string Compact(int32_t doc, const std::wstring& path) {
    const int32_t node = W_JSON_FindNodeByPath(doc, path);
    return node > 0 ? W_JSON_WStringToUtf8(W_JSON_Node_ToString(node, 0, 0)) : std::string();
}

int32_t FileFamily(int32_t doc) {
    g_fix.arguments = Compact(doc, L"params.arguments");
    return g_fix.nextReply.empty() ? 0 : W_JSON_ParseStringUtf8(g_fix.nextReply);
}

int32_t IqFamily(int32_t doc) {
    const std::string name = W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, L"params.name"));
    if (_stricmp(name.c_str(), "IQTools::GetResult") == 0) {  // the dispatcher hands the name on lower-cased
        const size_t n = static_cast<size_t>(g_fix.pollCount++);
        const std::string& reply = g_fix.polls[n < g_fix.polls.size() ? n : g_fix.polls.size() - 1];
        return W_JSON_ParseStringUtf8(reply);
    }
    // An asynchronous start: the task reply stands inside the text item.
    return UTL_BuildClientResponseUtf8("COMPLETED", R"({"task_id":"t-42","status":"running"})");
}

void RegisterFileTools(ToolFullDefArray& table, int32_t& count) {
    MCP_Registry_AddTool(table, count, L"FileTools::Probe", L"Probe", L"Answers as the test says.");
}

void RegisterIqTools(ToolFullDefArray& table, int32_t& count) {
    MCP_Registry_AddTool(table, count, L"IQTools::ChainOfThought", L"CoT", L"Starts a task.");
    MCP_Registry_AddTool(table, count, L"IQTools::GetResult", L"Result", L"Polls a task.");
}

std::vector<std::string> g_printed;

void RecordConsole(BasConsoleAction action, const std::string& bytes) {
    if (action == BasConsoleAction::kWrite) {
        g_printed.push_back(bytes);
    }
}

class ConsoleToolCall : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        W_JSON_Init();
        savedFile_ = MCP_SetToolFamilyRegistration(kFileSlot, &RegisterFileTools);
        savedIq_ = MCP_SetToolFamilyRegistration(kIqSlot, &RegisterIqTools);
        INT_InitRegCategoryTable();
        INT_SetShortRegistrationFlag(0);
        MCP_InitToolRegistry();
        MCP_ToolsListCache_MarkDirty();
    }
    static void TearDownTestSuite() {
        MCP_SetToolFamilyRegistration(kFileSlot, savedFile_);
        MCP_SetToolFamilyRegistration(kIqSlot, savedIq_);
    }

    void SetUp() override {
        fileDispatcher_ = MCP_SetRouteDispatcher(kFileRoute, &FileFamily);
        iqDispatcher_ = MCP_SetRouteDispatcher(kIqRoute, &IqFamily);
        g_fix = Fixture{};
        g_printed.clear();
        BAS_SetConsoleSink(&RecordConsole);
        INT_CmdLine_SetDefaults();
        dir_ = testenv::MakeScratchDir(L"toolcall");
        savedPort_ = MCP_ServerPort.load();
    }
    void TearDown() override {
        MCP_SetRouteDispatcher(kFileRoute, fileDispatcher_);
        MCP_SetRouteDispatcher(kIqRoute, iqDispatcher_);
        BAS_SetConsoleSink(nullptr);
        MCP_ServerPort.store(savedPort_);
        testenv::RemoveTree(dir_);
    }

    // Scans `tail` (the console-mode options) and runs the call.
    int32_t Run(const std::wstring& tail) {
        INT_CmdLine_SetDefaults();
        INT_CmdLine_ParseTail(tail);
        return INT_RunConsoleToolCall();
    }

    static ToolFamilyRegisterFn savedFile_;
    static ToolFamilyRegisterFn savedIq_;
    ToolDispatcherFn fileDispatcher_ = nullptr;
    ToolDispatcherFn iqDispatcher_ = nullptr;
    std::wstring dir_;
    int32_t savedPort_ = 0;
};
ToolFamilyRegisterFn ConsoleToolCall::savedFile_ = nullptr;
ToolFamilyRegisterFn ConsoleToolCall::savedIq_ = nullptr;

TEST_F(ConsoleToolCall, ExitCodeFollowsTheResultStatusAndTheOutputFileHoldsTheResult) {
    struct Case {
        const char* reply;
        int32_t exitCode;
    };
    const Case cases[] = {
        {R"({"status":"COMPLETED","content":[{"type":"text","text":"done"}]})", 0},
        {R"({"status":"FAILED","content":[{"type":"text","text":"no"}]})", 1},
        {R"({"status":"error","message":"x"})", 1},
        {R"({"status":"not_found"})", 1},
        {R"({"status":"needs_input","question":"Which file?"})", 2},
        {R"({"status":"awaiting_input"})", 2},
        {R"({"status":"COMPLETED","content":[{"type":"text","text":"{\"status\":\"requires_input\"}"}]})", 2},
        {R"({"status":"partial"})", 0},
        {R"({"status":"scheduled"})", 0},
        {R"({"note":"no status at all"})", 0},
        // An error payload has no status word, yet it reports a failure.
        {R"({"error_code":"UNKNOWN_TOOL","error_message":"not found"})", 1},
    };
    const std::wstring out = dir_ + L"\\result.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        g_fix.nextReply = c.reply;
        g_printed.clear();
        EXPECT_EQ(Run(L"/TOOLCALL /TOOL:FileTools::Probe /OUTPUT:" + out), c.exitCode);
        // The result text is the tool's answer as compact JSON; printed once and written whole.
        const std::string written = testenv::ReadBytes(out);
        const int32_t doc = W_JSON_ParseStringUtf8(written);
        ASSERT_GT(doc, 0) << written;
        const int32_t reply = W_JSON_ParseStringUtf8(c.reply);
        EXPECT_EQ(W_JSON_GetStringByPath(doc, L"status"), W_JSON_GetStringByPath(reply, L"status"));
        W_JSON_FreeHandle(reply);
        W_JSON_FreeHandle(doc);
        ASSERT_EQ(g_printed.size(), 1u);
        EXPECT_EQ(g_printed[0], written + "\r\n");
    }
}

TEST_F(ConsoleToolCall, UnwritableOutputFileGivesThreeOverOtherCodes) {
    const std::wstring missingFolder = dir_ + L"\\no\\such\\folder\\r.json";
    g_fix.nextReply = R"({"status":"FAILED"})";
    EXPECT_EQ(Run(L"/TOOLCALL /TOOL:FileTools::Probe /OUTPUT:" + missingFolder), 3);
    g_fix.nextReply = R"({"status":"needs_input"})";
    EXPECT_EQ(Run(L"/TOOLCALL /TOOL:FileTools::Probe /OUTPUT:" + missingFolder), 3);
    g_fix.nextReply = R"({"status":"completed"})";
    EXPECT_EQ(Run(L"/TOOLCALL /TOOL:FileTools::Probe /OUTPUT:" + missingFolder), 3);
    // An existing, longer file is shortened to the new result.
    const std::wstring out = dir_ + L"\\long.json";
    ASSERT_TRUE(testenv::WriteBytes(out, std::string(500, 'x')));
    EXPECT_EQ(Run(L"/TOOLCALL /TOOL:FileTools::Probe /OUTPUT:" + out), 0);
    EXPECT_EQ(testenv::ReadBytes(out), R"({"status":"completed"})");
}

TEST_F(ConsoleToolCall, ArgumentsComeFromTheOptionOrTheFile) {
    g_fix.nextReply = R"({"status":"completed"})";
    const std::wstring args = dir_ + L"\\args.json";
    ASSERT_TRUE(testenv::WriteBytes(args, "  {\"path\": \"C:\\\\x.txt\"}  \r\n"));

    EXPECT_EQ(Run(L"/TOOL:FileTools::Probe /TOOLARGSFILE:" + args), 0);
    EXPECT_EQ(g_fix.arguments, R"({"path":"C:\\x.txt"})");
    // Given both, the option wins and the file is not read.
    EXPECT_EQ(Run(L"/TOOL:FileTools::Probe /TOOLARGSJSON:{\"n\":1} /TOOLARGSFILE:" + dir_ + L"\\missing.json"), 0);
    EXPECT_EQ(g_fix.arguments, R"({"n":1})");
    // No arguments at all: an empty object. An array is valid JSON but no arguments object: the call is refused
    // before the tool runs.
    EXPECT_EQ(Run(L"/TOOLCALL /TOOL:FileTools::Probe"), 0);
    EXPECT_EQ(g_fix.arguments, "{}");
    g_fix.arguments.clear();
    EXPECT_EQ(Run(L"/TOOL:FileTools::Probe /ARGSJSON:[1,2]"), 1);
    EXPECT_EQ(g_fix.arguments, "");
    // A value beyond ASCII ("caf" + e acute) reaches the tool as the same character.
    EXPECT_EQ(Run(L"/TOOL:FileTools::Probe /TOOLARGSJSON:{\"w\":\"caf\u00e9\"}"), 0);
    EXPECT_EQ(g_fix.arguments, "{\"w\":\"caf\\u00E9\"}");
}

TEST_F(ConsoleToolCall, InputProblemsEndWithOneAndNeitherPrintNorWrite) {
    const std::wstring out = dir_ + L"\\never.json";
    const std::wstring empty = dir_ + L"\\empty.json";
    ASSERT_TRUE(testenv::WriteBytes(empty, "   "));
    const std::wstring cases[] = {
        L"/TOOL:FileTools::Probe /TOOLARGSFILE:" + dir_ + L"\\missing.json /OUTPUT:" + out,
        L"/TOOL:FileTools::Probe /TOOLARGSFILE:" + empty + L" /OUTPUT:" + out,
        L"/TOOLCALL /OUTPUT:" + out,  // no tool name
        L"/TOOL:FileTools::Probe /TOOLARGSJSON:{broken /OUTPUT:" + out,
    };
    g_fix.nextReply = R"({"status":"completed"})";
    for (const std::wstring& tail : cases) {
        SCOPED_TRACE(testing::Message() << tail);
        g_printed.clear();
        EXPECT_EQ(Run(tail), 1);
        EXPECT_TRUE(g_printed.empty());
        EXPECT_EQ(GetFileAttributesW(out.c_str()), INVALID_FILE_ATTRIBUTES);
    }
}

TEST_F(ConsoleToolCall, UnknownToolAndEmptyDispatchFail) {
    const std::wstring out = dir_ + L"\\r.json";
    EXPECT_EQ(Run(L"/TOOL:NoSuch::Tool /OUTPUT:" + out), 1);
    EXPECT_NE(testenv::ReadBytes(out).find("FAILED"), std::string::npos);
    g_fix.nextReply.clear();  // the family produces nothing
    EXPECT_EQ(Run(L"/TOOL:FileTools::Probe /OUTPUT:" + out), 1);
    EXPECT_NE(testenv::ReadBytes(out).find("FAILED"), std::string::npos);
}

TEST_F(ConsoleToolCall, IqToolNames) {
    struct Case {
        const char* name;
        int32_t iq;
    };
    const Case cases[] = {
        {"IQTools::ChainOfThought", 1},
        {" iqtools::hybrid ", 1},
        {"chainofthought", 1},
        {"BetterPrompt", 1},
        {"IQTools_ChainOfThought", 0},
        {"IQTools.ChainOfThought", 0},
        {"IQTools::GetResult", 0},
        {"FileTools::ReadFile", 0},
        {"", 0},
        {"TradingIQ::MultiVote", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(INT_IsIqToolName(c.name), c.iq);
    }
}

TEST_F(ConsoleToolCall, WaitingForAnIqTaskInThisProcess) {
    const std::wstring out = dir_ + L"\\iq.json";
    // The task finishes at the second poll: its final reply is the result.
    g_fix.polls = {R"({"task_id":"t-42","status":"running"})",
                   R"({"task_id":"t-42","status":"completed","response_text":"forty-two"})"};
    EXPECT_EQ(Run(L"/TOOL:IQTools::ChainOfThought /WAITRESULT:true /WAITMAX:20 /OUTPUT:" + out), 0);
    EXPECT_EQ(g_fix.pollCount, 2);
    EXPECT_EQ(testenv::ReadBytes(out), R"({"response_text":"forty-two","status":"completed","task_id":"t-42"})");

    // Still running when the wait ends: the time-out text with the task id, exit code 1.
    g_fix = Fixture{};
    g_fix.polls = {R"({"task_id":"t-42","status":"running"})"};
    EXPECT_EQ(Run(L"/TOOL:IQTools::ChainOfThought /WAITRESULT:yes /WAITMAX:2 /OUTPUT:" + out), 1);
    EXPECT_EQ(g_fix.pollCount, 1);
    EXPECT_EQ(testenv::ReadBytes(out),
              R"({"status":"timeout","task_id":"t-42","message":"TOOLCALL wait_timeout exceeded before terminal IQ )"
              R"(result."})");
}

// --- the broker

// Answers POST /mcp by the "scenario" inside the call's arguments and announces every request body it got.
constexpr char kBrokerScript[] = R"PY(
import http.server,json,socketserver,threading
REPLIES={
 'ok':(200,{'jsonrpc':'2.0','id':1,'result':{'content':[{'type':'text','text':'{"status":"completed","response_text":"fine"}'}]}}),
 'input':(200,{'jsonrpc':'2.0','id':1,'result':{'content':[{'type':'text','text':'{"status":"needs_input","question":"Which one?"}'}]}}),
 'nested':(200,{'jsonrpc':'2.0','id':1,'result':{'result':{'content':[{'type':'text','text':'{"status":"partial"}'}]}}}),
 'rpcerror':(200,{'jsonrpc':'2.0','id':1,'error':{'code':-32000,'message':'Server busy'}}),
 'http500':(500,{'error':'boom'}),
 'bare':(200,{'jsonrpc':'2.0','id':1,'result':{}}),
 'blank':(200,None),
}
class H(http.server.BaseHTTPRequestHandler):
    protocol_version='HTTP/1.1'
    def log_message(self,*a): pass
    def handle_expect_100(self):
        return True  # no interim answer: the platform's HTTP client fails on it
    def do_POST(self):
        body=self.rfile.read(int(self.headers.get('Content-Length') or 0))
        announce(json.dumps({'path':self.path,'type':self.headers.get('Content-Type'),'body':body.decode('utf-8')}))
        scenario=json.loads(body)['params']['arguments']['arguments'].get('scenario','ok')
        code,doc=REPLIES[scenario]
        data=json.dumps(doc).encode() if doc is not None else b'  '

        self.send_response(code); self.send_header('Content-Type','application/json')
        self.send_header('Content-Length',str(len(data))); self.end_headers(); self.wfile.write(data)
class S(socketserver.ThreadingMixIn,http.server.HTTPServer):
    daemon_threads=True
srv=S(('127.0.0.1',0),H)
threading.Thread(target=srv.serve_forever,daemon=True).start()
announce(srv.server_address[1])
threading.Event().wait()
)PY";

TEST_F(ConsoleToolCall, BrokerSendsOneCatalogCallAndReadsTheAnswer) {
    testenv::PythonPeer peer;
    ASSERT_TRUE(peer.Start(kBrokerScript));
    const int port = peer.ReadPort();
    ASSERT_GT(port, 0);
    MCP_ServerPort.store(port);

    struct Case {
        const char* scenario;
        int32_t ok;
        const char* payload;
        std::string error;
    };
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/mcp";
    const Case cases[] = {
        {"ok", 1, R"({"status":"completed","response_text":"fine"})", ""},
        {"nested", 1, R"({"status":"partial"})", ""},
        {"rpcerror", 0, "", "Broker RPC error: Server busy"},
        {"http500", 0, "", "Async IQ tool broker unavailable on " + url + " (HTTP 500)."},
        // Without a text item the best text of the whole answer stands for the payload.
        {"bare", 1, R"({"jsonrpc": "2.0", "id": 1, "result": {}})", ""},
        {"blank", 0, "", "Broker returned empty tool payload."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        std::string payload = "stale";
        std::string error = "stale";
        const std::string args = std::string(R"({"scenario":")") + c.scenario + R"(","q":"caf)" + "\xC3\xA9" + "\"}";
        EXPECT_EQ(INT_CallToolThroughBroker("  IQTools::ChainOfThought ", args, payload, error), c.ok);
        EXPECT_EQ(payload, c.payload);
        EXPECT_EQ(error, c.error);
        const std::string seen = peer.ReadLine();
        const int32_t doc = W_JSON_ParseStringUtf8(seen);
        ASSERT_GT(doc, 0) << seen;
        EXPECT_EQ(W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, L"path")), "/mcp");
        EXPECT_EQ(W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, L"type")), "application/json");
        // The exact body: members in order, the arguments inserted as a JSON value.
        EXPECT_EQ(W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, L"body")),
                  R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"ToolCatalog.CallTool",)"
                  R"("arguments":{"tool_name":"IQTools::ChainOfThought","arguments":{"q":"caf\u00E9","scenario":")" +
                      std::string(c.scenario) + R"("}}}})");
        W_JSON_FreeHandle(doc);
    }

    // Arguments that are no JSON go as an empty object; an empty tool name is refused before sending.
    std::string payload;
    std::string error;
    EXPECT_EQ(INT_CallToolThroughBroker("IQTools::Debate", "not json", payload, error), 1);
    EXPECT_NE(peer.ReadLine().find(R"(\"arguments\":{}}})"), std::string::npos);
    EXPECT_EQ(INT_CallToolThroughBroker("  ", "{}", payload, error), 0);
    EXPECT_EQ(error, "Brokered call has empty tool name.");
}

TEST_F(ConsoleToolCall, IqToolWithoutWaitRunsInTheServerInstance) {
    testenv::PythonPeer peer;
    ASSERT_TRUE(peer.Start(kBrokerScript));
    const int port = peer.ReadPort();
    ASSERT_GT(port, 0);
    MCP_ServerPort.store(port);
    const std::wstring out = dir_ + L"\\broker.json";

    EXPECT_EQ(Run(L"/TOOL:IQTools::ChainOfThought /TOOLARGSJSON:{\"scenario\":\"input\"} /OUTPUT:" + out), 2);
    EXPECT_EQ(testenv::ReadBytes(out), R"({"status":"needs_input","question":"Which one?"})");
    EXPECT_FALSE(peer.ReadLine().empty());
    EXPECT_EQ(g_fix.pollCount, 0);  // nothing ran in this process

    EXPECT_EQ(Run(L"/TOOL:chainofthought /TOOLARGSJSON:{\"scenario\":\"ok\"} /OUTPUT:" + out), 0);
    EXPECT_EQ(testenv::ReadBytes(out), R"({"status":"completed","response_text":"fine"})");
    EXPECT_FALSE(peer.ReadLine().empty());

    EXPECT_EQ(Run(L"/TOOL:IQTools::ChainOfThought /TOOLARGSJSON:{\"scenario\":\"rpcerror\"} /OUTPUT:" + out), 1);
    EXPECT_EQ(testenv::ReadBytes(out),
              R"({"status":"failed","error_code":"BROKER_UNAVAILABLE","error":"Broker RPC error: Server busy"})");
}

TEST_F(ConsoleToolCall, NoServerGivesTheBrokerFailureText) {
    // A port that was free a moment ago: nobody answers there.
    testenv::PythonPeer peer;
    ASSERT_TRUE(
        peer.Start("import socket\ns=socket.socket()\ns.bind(('127.0.0.1',0))\nannounce(s.getsockname()[1])\n"
                   "s.close()\n"));
    const int port = peer.ReadPort();
    ASSERT_GT(port, 0);
    MCP_ServerPort.store(port);
    const std::wstring out = dir_ + L"\\down.json";
    EXPECT_EQ(Run(L"/TOOL:IQTools::ChainOfThought /OUTPUT:" + out), 1);
    const std::string result = testenv::ReadBytes(out);
    const std::string prefix = R"({"status":"failed","error_code":"BROKER_UNAVAILABLE","error":"Async IQ tool broker )"
                               R"(unavailable on http://127.0.0.1:)" +
                               std::to_string(port) + R"(/mcp (HTTP 0). )";
    EXPECT_EQ(result.rfind(prefix, 0), 0u) << result;
    EXPECT_GT(result.size(), prefix.size() + 3) << "the HTTP client's reason follows";
}

}  // namespace

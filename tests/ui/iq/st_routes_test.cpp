// Result routes against the real memory store: configuration switches, route matching and its reasons, payloads
// and templates, the recorded outcomes (a failed sink is retried, a sent one is not), the chain depth a run
// carries, the switch that keeps file and command sinks off, protected paths, and programs started with result
// text as separate arguments.
#include <gtest/gtest.h>

#include <windows.h>

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "config/config_file.h"
#include "config/config_loader.h"
#include "core/plain_text.h"
#include "st_form_fixture.h"
#include "support/test_env.h"
#include "ui/iq/st_history.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_routes.h"
#include "ui/iq/st_run.h"

namespace {

std::string NoModel(const std::string&) {
    return R"({"status":"completed","result":"ok"})";
}

class StRoutes : public stfix::FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        MCP_ResultRoutesAllowCommandFileSinks = 0;
        INT_ST_SetTestPromptBridge(&NoModel);
    }
    void TearDown() override {
        MCP_ResultRoutesAllowCommandFileSinks = 0;
        if (INT_ST_BusyModelRun != 0) {
            for (int i = 0; i < 500; ++i) {
                MSG msg{};
                if (PeekMessageW(&msg, form_, WM_ST_RUN_DONE, WM_ST_RUN_DONE, PM_REMOVE)) {
                    break;
                }
                Sleep(10);
            }
            INT_ST_TakeFinishedRun();
        }
        INT_ST_SetTestPromptBridge(nullptr);
        FormTest::TearDown();
    }
    static void Config(const std::string& json) { MCP_MemoryStore(kStDispatchConfigKey, plain::Wide(json), 1, 0, 0); }
    static std::string Key(const std::string& key) { return INT_ST_RecallUtf8(key); }
    static std::string State() { return Key("IQTools::Dispatch::LastState"); }
    static std::string Detail() { return Key("IQTools::Dispatch::LastDetail"); }
    // A finished answer in the page's history; its id.
    static std::string Answer(const std::string& id, const std::string& text, int depth = -1) {
        return INT_ST_RememberResult(R"({"result_id":")" + id + R"(","status":"completed","kind":"answer",)" +
                                         R"("display_text":")" + text + "\"}",
                                     depth);
    }
    std::string Scratch(const std::string& name) const { return plain::Utf8(scratch_) + "\\" + name; }
    static std::string Esc(const std::string& path) { return plain::ReplaceAll(path, "\\", "\\\\"); }
};

TEST_F(StRoutes, SwitchMembersAndTheirDefaults) {
    const stfix::Doc doc(R"({"a":true,"b":false,"c":1,"d":0,"e":"1","f":"true","g":"  ","h":null,"i":2.5,"j":"yes"})");
    const struct {
        const char* path;
        bool defaultValue, expected;
    } cases[] = {{"a", false, true}, {"b", true, false},      {"c", false, true}, {"d", true, false},
                 {"e", false, true}, {"f", true, false},      {"g", true, true},  {"h", true, false},
                 {"i", false, true}, {"missing", true, true}, {"j", true, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(INT_ST_JsonFlag(doc.get(), c.path, c.defaultValue), c.expected) << c.path;
    }
}

TEST_F(StRoutes, DispatcherSwitches) {
    const std::string id = Answer("rt-switch-1", "hello");
    Config(R"({"routes":[{"sink_type":"memory","memory_key":"Out"}]})");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, id, 1), 1);
    EXPECT_EQ(State(), "sent");
    EXPECT_EQ(Key("Out"), "hello");
    EXPECT_EQ(Key("Out::ResultID"), id);
    EXPECT_EQ(Key("IQTools::Dispatch::rt-switch-1::route_1::Processed"), "1");
    int32_t permanent = -1, exists = 0;
    MCP_MemoryKeyStatus("IQTools::Dispatch::rt-switch-1::State", permanent, exists);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(permanent, 0);  // per-result keys have a retention
    MCP_MemoryKeyStatus("IQTools::Dispatch::LastState", permanent, exists);
    EXPECT_EQ(permanent, 1);

    const std::string other = Answer("rt-switch-2", "x");
    Config(R"({"enabled":"true","routes":[{"sink_type":"memory","memory_key":"Out"}]})");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, other, 1), 0);
    EXPECT_EQ(Detail(), "Dispatcher is disabled.");
    Config(R"({"enabled":1,"auto_dispatch_on_append":0,"routes":[{"sink_type":"memory","memory_key":"Out"}]})");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, other, 1), 0);
    EXPECT_EQ(Detail(), "auto_dispatch_on_append=0");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, other, 0), 1);  // not automatic: routed

    MCP_MemoryDeletePattern(kStDispatchConfigKey);
    EXPECT_EQ(INT_ST_DispatchResultById(form_, Answer("rt-switch-3", "y"), 1), 0);
    EXPECT_EQ(State(), "no_config");
    EXPECT_EQ(Key("IQTools::Dispatch::LastResultID"), "rt-switch-3");
}

TEST_F(StRoutes, ChainDepthLimit) {
    const stfix::Doc envelope(R"({"result_id":"d","can_forward":1,"forward_payload":"p"})");
    const struct {
        const char* config;
        int allowedBelow;
    } cases[] = {{R"({"max_chain_depth":0,"routes":[{}]})", 3},
                 {R"({"max_chain_depth":-2,"routes":[{}]})", 3},
                 {R"({"routes":[{}]})", 3},
                 {R"({"max_chain_depth":2.4,"routes":[{}]})", 2},
                 {R"({"max_chain_depth":"9","routes":[{}]})", 3},
                 // stored depths stop at kStMaxChainDepth, so a higher limit is that one: chains still end
                 {R"({"max_chain_depth":1000000,"routes":[{}]})", kStMaxChainDepth},
                 {R"({"max_chain_depth":24,"routes":[{}]})", 24}};
    for (const auto& c : cases) {
        const stfix::Doc config(c.config);
        for (int depth : {0, 1, 2, 3, 4, kStMaxChainDepth - 1, kStMaxChainDepth}) {
            int index = -1;
            std::string reason;
            const bool matched = INT_ST_MatchRoute(config.get(), envelope.get(), depth, index, reason);
            EXPECT_EQ(matched, depth < c.allowedBelow) << c.config << " depth " << depth;
            EXPECT_EQ(reason, matched ? "no_route" : "blocked_depth") << c.config << " depth " << depth;
        }
    }
    // A prompt route under a limit far above what is stored: a result whose chain is as deep as depths go is not
    // sent on to yet another run.
    Config(R"({"max_chain_depth":1e9,"routes":[{"sink_type":"iq_prompt"}]})");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, Answer("rt-depth-1", "again", 1000), 1), 0);
    EXPECT_EQ(State(), "blocked_depth");
    EXPECT_EQ(INT_ST_BusyModelRun, 0);
}

TEST_F(StRoutes, MatchingRulesAndReasons) {
    const struct {
        const char* envelope;
        const char* routes;
        int index;
        const char* reason;
    } cases[] = {
        // the first of two matching routes wins
        {R"({"kind":"answer","forward_payload":"p"})", R"([{"name":"a"},{"name":"b"}])", 0, "no_route"},
        // an element after ", " begins with the blank
        {R"({"kind":"answer","forward_payload":"p"})", R"([{"kind_csv":"answer, completed"}])", 0, "no_route"},
        {R"({"kind":"completed","forward_payload":"p"})", R"([{"kind_csv":"answer, completed"}])", -1, "no_route"},
        {R"({"can_forward":0,"requires_resume":1})", R"([{"require_can_forward":1},{}])", -1,
         "blocked_requires_resume"},
        {R"({"can_forward":0,"forward_payload":""})", R"([{"allow_requires_resume":1}])", -1, "blocked_unforwardable"},
        {R"({"status":"FAILED","forward_payload":"p"})", R"([{"enabled":0},{"status_csv":"failed"}])", 1, "no_route"},
        {R"({"forward_content_type":"text/plain","forward_payload":"p"})",
         R"([{"content_type_csv":"application/json"}])", -1, "no_route"},
        {R"({"forward_payload":"p"})", R"([])", -1, "no_route"},
    };
    for (const auto& c : cases) {
        const stfix::Doc envelope(c.envelope);
        const stfix::Doc config(std::string(R"({"routes":)") + c.routes + "}");
        int index = -9;
        std::string reason;
        INT_ST_MatchRoute(config.get(), envelope.get(), 0, index, reason);
        EXPECT_EQ(index, c.index) << c.envelope << " " << c.routes;
        EXPECT_EQ(reason, c.reason) << c.envelope << " " << c.routes;
    }
}

TEST_F(StRoutes, PayloadsAndTemplates) {
    const std::string canonical = R"({"result_id":"c1","display_text":"shown","machine_text":"mt","kind":"answer"})";
    const std::string envelopeText =
        R"({"result_id":"c1","status":"completed","forward_payload":"fp {{status}}","question":"",)"
        R"("forward_content_type":"text/plain"})";
    const stfix::Doc envelope(envelopeText);
    EXPECT_EQ(INT_ST_SelectDispatchPayload(envelope.get(), canonical, envelopeText, "forward_payload"),
              "fp {{status}}");
    EXPECT_EQ(INT_ST_SelectDispatchPayload(envelope.get(), canonical, envelopeText, "question"), "fp {{status}}");
    EXPECT_EQ(INT_ST_SelectDispatchPayload(envelope.get(), canonical, envelopeText, "display_text"), "shown");
    EXPECT_EQ(INT_ST_SelectDispatchPayload(envelope.get(), canonical, envelopeText, "machine_text"), "mt");
    EXPECT_EQ(INT_ST_SelectDispatchPayload(envelope.get(), canonical, envelopeText, "envelope"), envelopeText);
    EXPECT_EQ(INT_ST_SelectDispatchPayload(envelope.get(), canonical, envelopeText, "other"), "");

    const std::string expanded = INT_ST_ExpandDispatchTemplate(
        "{{result_id}}/{{result_id}} {{payload}} {{kind}} {{content_type}} [{{temp_file}}]", envelope.get(), canonical,
        envelopeText, "pay {{status}}", "");
    // the kind comes from the canonical record; a placeholder inside an inserted value stays as it was
    EXPECT_EQ(expanded, "c1/c1 pay {{status}} answer text/plain []");

    // An answer made of placeholders was once expanded again at every later step, each {{envelope}} or
    // {{forward_payload}} inserting the whole text anew: it must come out exactly as it went in.
    std::string flood;
    for (int i = 0; i < 20; ++i) {
        flood += "{{envelope}}{{forward_payload}}{{canonical}}{{status}}";
    }
    const std::string floodEnvelopeText =
        R"({"result_id":"c2","status":"completed","forward_payload":")" + flood + R"("})";
    const stfix::Doc floodEnvelope(floodEnvelopeText);
    EXPECT_EQ(INT_ST_ExpandDispatchTemplate("<{{payload}}>", floodEnvelope.get(), "", floodEnvelopeText, flood, ""),
              "<" + flood + ">");
    EXPECT_EQ(INT_ST_ExpandDispatchTemplate("{{forward_payload}}|{{envelope}}", floodEnvelope.get(), "",
                                            floodEnvelopeText, flood, ""),
              flood + "|" + floodEnvelopeText);
}

TEST_F(StRoutes, TempFileNamesAreSafe) {
    const std::string path = INT_ST_DispatchTempPath("a:b/c d", "JSON");
    const std::string name = path.substr(path.rfind('\\') + 1);
    EXPECT_EQ(name.rfind("iqtools_dispatch_a_b_c_d_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 5), ".json");
    EXPECT_NE(INT_ST_DispatchTempPath("", "").find("iqtools_dispatch_result_"), std::string::npos);
}

TEST_F(StRoutes, OutcomesAndRetries) {
    EXPECT_EQ(INT_ST_DispatchResult(form_, "   ", "", 1), 0);
    EXPECT_EQ(State(), "");  // an empty envelope records nothing

    MCP_ResultRoutesAllowCommandFileSinks = 1;
    const std::string id = Answer("rt-retry-1", "text");
    Config(R"({"routes":[{"sink_type":"file"},{"sink_type":"memory","memory_key":"Never"}]})");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, id, 1), 0);
    EXPECT_EQ(State(), "error");
    EXPECT_EQ(Detail(), "Missing file_path.");
    EXPECT_EQ(Key("IQTools::Dispatch::rt-retry-1::Route"), "route_1");
    EXPECT_EQ(Key("Never"), "");  // a failing route ends the dispatch
    EXPECT_FALSE(INT_ST_IsRouteProcessed(id, "route_1"));
    EXPECT_EQ(INT_ST_DispatchResultById(form_, id, 1), 0);
    EXPECT_EQ(State(), "error");  // tried again, not skipped

    Config(R"({"routes":[{"name":"keep","sink_type":"memory","memory_key":"Kept"}]})");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, id, 1), 1);
    EXPECT_EQ(INT_ST_DispatchResultById(form_, id, 1), 0);
    EXPECT_EQ(State(), "duplicate_skip");
    EXPECT_EQ(Key("IQTools::Dispatch::LastRoute"), "keep");

    Config(R"({"routes":[{"sink_type":"fax"}]})");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, Answer("rt-retry-2", "t"), 1), 0);
    EXPECT_EQ(Detail(), "Unknown sink_type: fax");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, "rt-never-kept", 1), 0);
    EXPECT_EQ(Detail(), "Missing forward envelope for result.");
}

TEST_F(StRoutes, FileSinkNeedsTheSwitchAndKeepsOutOfProtectedPaths) {
    const std::string id = Answer("rt-file-1", "line one");
    const std::string target = Scratch("out.txt");
    Config(R"({"routes":[{"sink_type":"file","file_mode":"append","file_path":")" + Esc(target) + "\"}]}");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, id, 1), 0);
    EXPECT_EQ(State(), "sink_disabled");
    EXPECT_EQ(GetFileAttributesW(plain::Wide(target).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(INT_ST_IsRouteProcessed(id, "route_1"));

    MCP_ResultRoutesAllowCommandFileSinks = 1;
    EXPECT_EQ(INT_ST_DispatchResultById(form_, id, 1), 1) << Detail();
    EXPECT_EQ(testenv::ReadBytes(plain::Wide(target)), "line one\r\n");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, Answer("rt-file-2", "line two"), 1), 1);
    EXPECT_EQ(testenv::ReadBytes(plain::Wide(target)), "line one\r\nline two\r\n");

    Config(R"({"routes":[{"sink_type":"file","file_path":"C:\\Windows\\System32\\drivers\\etc\\hosts"}]})");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, Answer("rt-file-3", "evil"), 1), 0);
    EXPECT_EQ(State(), "error");
    EXPECT_EQ(Detail().rfind("File path is protected: ", 0), 0u) << Detail();
}

std::wstring KnownFolder(const KNOWNFOLDERID& id) {
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
    const std::wstring folder = SUCCEEDED(hr) && path != nullptr ? std::wstring(path) : std::wstring();
    CoTaskMemFree(path);
    return folder;
}

std::wstring ShortForm(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(buffer, n) : path;
}

std::wstring Slashed(std::wstring path) {
    for (wchar_t& c : path) {
        c = c == L'\\' ? L'/' : c;
    }
    return plain::Upper(path);
}

// Each place is refused in whatever spelling reaches it: ".." steps, forward slashes, other letter case, short
// names. A refused write leaves no file behind and the route open.
TEST_F(StRoutes, FileSinkRefusesProtectedPlacesInAnySpelling) {
    MCP_ResultRoutesAllowCommandFileSinks = 1;
    const std::wstring startup = KnownFolder(FOLDERID_Startup);
    const std::wstring commonStartup = KnownFolder(FOLDERID_CommonStartup);
    ASSERT_FALSE(startup.empty());
    ASSERT_FALSE(commonStartup.empty());
    const std::wstring program = UTL_GetProgramFolder();  // ends in a backslash
    const std::wstring savedConfig = MCP_ConfigFilePath;
    MCP_ConfigFilePath = scratch_ + L"\\mcp_config.json";
    const struct {
        std::wstring path;
        const char* refusal;
    } cases[] = {
        {startup + L"\\run.bat", "File path is inside a Startup folder: "},
        {Slashed(startup) + L"/x\\..\\run.bat", "File path is inside a Startup folder: "},
        {commonStartup + L"\\run.bat", "File path is "},  // under the protected program data as well
        {program + L"sub\\..\\routed.txt", "File path is inside the program's folder: "},
        {Slashed(program) + L"routed.txt", "File path is inside the program's folder: "},
        {ShortForm(program) + L"routed.txt", "File path is inside the program's folder: "},
        {L"C:\\Windows\\..\\WINDOWS\\win.ini", "File path is protected: "},
        {L"c:/windows/system32/evil.dll", "File path is protected: "},
        {scratch_ + L"\\x\\..\\MCP_CONFIG.JSON", "File path is the configuration file: "},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(plain::Utf8(c.path));
        const std::string id = Answer("rt-refuse-" + std::to_string(++n), "payload");
        Config(R"({"routes":[{"sink_type":"file","file_path":")" + Esc(plain::Utf8(c.path)) + "\"}]}");
        EXPECT_EQ(INT_ST_DispatchResultById(form_, id, 1), 0);
        EXPECT_EQ(State(), "error");
        EXPECT_EQ(Detail().rfind(c.refusal, 0), 0u) << Detail();
        EXPECT_FALSE(INT_ST_IsRouteProcessed(id, "route_1"));
    }
    EXPECT_EQ(GetFileAttributesW((startup + L"\\run.bat").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((program + L"routed.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(MCP_ConfigFilePath.c_str()), INVALID_FILE_ATTRIBUTES);
    MCP_ConfigFilePath = savedConfig;

    // the same spellings elsewhere are written, to the one canonical place
    Config(R"({"routes":[{"sink_type":"file","file_path":")" + Esc(plain::Utf8(Slashed(scratch_))) +
           R"(/sub/../Routed.txt"}]})");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, Answer("rt-refuse-ok", "fine"), 1), 1) << Detail();
    EXPECT_EQ(testenv::ReadBytes(scratch_ + L"\\routed.txt"), "fine");
}

class StCommandRoutes : public StRoutes {
  protected:
    void SetUp() override {
        StRoutes::SetUp();
        MCP_ResultRoutesAllowCommandFileSinks = 1;
        child_ = Esc(plain::Utf8(testenv::HelperExe(L"st_route_child")));
        out_ = Scratch("args.txt");
    }
    void Route(const std::string& arguments, const std::string& extra = "") {
        Config(R"({"routes":[{"sink_type":"command","command_line_template":"\")" + child_ + R"(\" \")" + Esc(out_) +
               "\\\" " + arguments + "\"" + extra + "}]}");
    }
    std::string child_, out_;
};

TEST_F(StCommandRoutes, ResultTextReachesTheProgramAsOneArgument) {
    const std::string hostile = "a & del x %PATH% !x! \\\\\\\" | > y ^";
    const std::string id = INT_ST_RememberResult(R"({"result_id":"rt-cmd-1","status":"completed","kind":"answer",)"
                                                 R"("display_text":")" +
                                                 hostile + "\"}");
    Route("0 {{payload}} {{result_id}} \\\"{{temp_file}}\\\"");
    ASSERT_EQ(INT_ST_DispatchResultById(form_, id, 1), 1) << Detail();
    const std::string received = testenv::ReadBytes(plain::Wide(out_));
    const std::string payload = "a & del x %PATH% !x! \\\" | > y ^";
    ASSERT_EQ(received.substr(0, payload.size() + 1), payload + "\n") << received;
    const std::string rest = received.substr(payload.size() + 1);
    EXPECT_EQ(rest.substr(0, 9), "rt-cmd-1\n");
    const std::string tempFile = rest.substr(9, rest.size() - 10);
    EXPECT_EQ(testenv::ReadBytes(plain::Wide(tempFile)), payload);  // the whole text, through the file
}

TEST_F(StCommandRoutes, FailingProgramsAreErrorsAndRetried) {
    const std::string id = Answer("rt-cmd-2", "x");
    Route("7");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, id, 1), 0);
    EXPECT_EQ(State(), "error");
    EXPECT_EQ(Detail(), "Command exited with code 7.");
    EXPECT_FALSE(INT_ST_IsRouteProcessed(id, "route_1"));

    Route("0", R"(,"working_dir":"Z:\\no\\such\\folder")");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, id, 1), 0);
    EXPECT_EQ(Detail().rfind("Could not start the command", 0), 0u) << Detail();

    Config(R"({"routes":[{"sink_type":"command","command_line_template":"{{payload}} --x"}]})");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, id, 1), 0);
    EXPECT_NE(Detail().find("without placeholders"), std::string::npos) << Detail();

    for (const char* interpreter :
         {"cmd.exe /c echo {{payload}}", "powershell.exe -Command {{payload}}", "wscript.exe {{temp_file}}",
          "cscript //E:jscript {{temp_file}}", "mshta.exe {{payload}}", "rundll32.exe url.dll,FileProtocolHandler x",
          "regsvr32 /s /i:{{payload}} scrobj.dll", "C:\\\\Windows\\\\System32\\\\..\\\\System32\\\\WScript.EXE x"}) {
        Config(R"({"routes":[{"sink_type":"command","command_line_template":")" + std::string(interpreter) + "\"}]}");
        EXPECT_EQ(INT_ST_DispatchResultById(form_, id, 1), 0) << interpreter;
        EXPECT_NE(Detail().find("command interpreter"), std::string::npos) << Detail();
    }

    MCP_ResultRoutesAllowCommandFileSinks = 0;
    Route("0");
    EXPECT_EQ(INT_ST_DispatchResultById(form_, id, 1), 0);
    EXPECT_EQ(State(), "sink_disabled");
}

TEST_F(StCommandRoutes, SplittingAndQuotingRoundTrip) {
    const std::vector<std::string> parts = INT_ST_SplitCommandTemplate(R"(prog "a b" c\"d "e\\" f)");
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[1], "a b");
    EXPECT_EQ(parts[2], "c\"d");
    EXPECT_EQ(parts[3], "e\\");
    for (const std::wstring value : {L"", L"plain", L"two words", L"end\\", L"q\"uote", L"\\\\\"x"}) {
        int count = 0;
        LPWSTR* argv = CommandLineToArgvW((L"p " + INT_ST_QuoteArgument(value)).c_str(), &count);
        ASSERT_EQ(count, 2) << plain::Utf8(value);
        EXPECT_EQ(std::wstring(argv[1]), value);
        LocalFree(argv);
    }
}

TEST_F(StRoutes, PromptRoutesCarryTheChainDepth) {
    const std::string id = Answer("rt-chain-1", "first", 1);
    Config(R"({"routes":[{"sink_type":"iq_prompt","prompt_template":"Go on: {{payload}}"}]})");
    INT_ST_BusyModelRun = 1;
    EXPECT_EQ(INT_ST_DispatchResultById(form_, id, 1), 0);
    INT_ST_BusyModelRun = 0;
    EXPECT_EQ(State(), "busy");
    EXPECT_FALSE(INT_ST_IsRouteProcessed(id, "route_1"));

    ASSERT_EQ(INT_ST_DispatchResultById(form_, id, 1), 1) << Detail();
    EXPECT_EQ(INT_ST_RunParentId(), id);
    EXPECT_EQ(INT_ST_RunChainDepth(), 2);
    EXPECT_EQ(INT_ST_RunSlotLabel(), "Auto dispatch");

    // a result whose carried depth reached the limit is not routed, whatever the history still holds
    const std::string deep = Answer("rt-chain-2", "deep", 3);
    EXPECT_EQ(INT_ST_DispatchResultById(nullptr, deep, 1), 0);
    EXPECT_EQ(State(), "blocked_depth");
    EXPECT_EQ(INT_ST_DispatchResultById(nullptr, Answer("rt-chain-3", "x", 0), 1), 0);
    EXPECT_EQ(State(), "no_window");
}

}  // namespace

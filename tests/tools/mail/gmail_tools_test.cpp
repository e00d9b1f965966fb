// The GMail family: registration (credentials, login test, feature flags), the dispatcher's refusals and argument
// checks, and every tool end to end against the fake Google peer.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "config/config_file.h"
#include "config/hmac_base64.h"
#include "core/lnvec.h"
#include "gmail_fixture.h"
#include "core/log.h"
#include "tools/mail/gmail_client.h"
#include "tools/mail/gmail_tools.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/registry.h"

using gfix::Contains;
using gfix::Doc;

namespace {

std::mutex g_logLock;
std::wstring g_logText;

void CaptureLog(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(g_logLock);
    g_logText += text;
}

// The log lines written since the last call.
std::string TakeLogLines() {
    MCP_Log_FlushToWindow();
    std::lock_guard<std::mutex> lock(g_logLock);
    const std::string out = plain::Utf8(g_logText);
    g_logText.clear();
    return out;
}

struct ToolResult {
    std::string status;  // COMPLETED or FAILED
    std::string text;
};

std::string Request(const std::string& name, const std::string& arguments) {
    return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + name + R"(","arguments":)" +
           arguments + "}}";
}

ToolResult Call(const std::string& name, const std::string& arguments = "{}") {
    Doc request(Request(name, arguments));
    EXPECT_TRUE(request.ok()) << arguments;
    Doc result(FM_GMail_Dispatcher(request.get()));
    EXPECT_TRUE(result.ok());
    return {result.Str("status"), result.Str("content[0].text")};
}

}  // namespace

class GMailTools : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        gfix::InitJson();
        MCP_Log_Init();
        MCP_Log_SetWindowSink(&CaptureLog);
        fake_ = new gfix::FakeGoogle();
        ready_ = fake_->Start();
    }
    static void TearDownTestSuite() {
        MCP_Log_SetWindowSink(nullptr);
        INT_FreeToolRegistrationState();
        delete fake_;
        fake_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(ready_) << "the fake Google peer did not start";
        savedConfig_ = MCP_ConfigDoc;
        MCP_ConfigDoc = 0;
        fake_->Setup();
        env_.Enter(*fake_);
        env_.StoreCredentials();
        fake_->TakeLog();
        TakeLogLines();
    }
    void TearDown() override {
        SetConfig("");
        MCP_ConfigDoc = savedConfig_;
        env_.Leave();
    }

    void SetConfig(const std::string& json) {
        if (ownConfig_ > 0) {
            W_JSON_FreeHandle(ownConfig_);
        }
        ownConfig_ = json.empty() ? 0 : W_JSON_ParseStringUtf8(json);
        MCP_ConfigDoc = ownConfig_;
    }
    // A fresh tool table filled by the family alone; the names it registered, in order.
    std::vector<std::string> Register(const std::string& configJson = "{}") {
        SetConfig(configJson);
        int32_t count = 0;
        INT_InitToolRegistrationState(count);
        INT_RegisterTools_GMail(g_mcp_AllTools, count);
        std::vector<std::string> names;
        for (int32_t i = 1; i <= count; ++i) {
            names.push_back(MCP_ToolTextUtf8(g_mcp_AllTools[static_cast<size_t>(i)].nameId));
        }
        return names;
    }
    // Registration with every tool on (feature state 2).
    void RegisterAll() {
        const auto names =
            Register(R"({"featureFlags":{"GMail::SendMessage":2,"GMail::TrashMessage":2,"GMail::ModifyLabels":2}})");
        ASSERT_EQ(names.size(), 7u);
        fake_->TakeLog();
        TakeLogLines();
    }
    // The path of the last request the fake received.
    static std::string LastPath() {
        Doc log(fake_->TakeLog());
        const int32_t n = log.Len("");
        return n > 0 ? log.Str("[" + std::to_string(n - 1) + "].path") : std::string();
    }

    static gfix::FakeGoogle* fake_;
    static bool ready_;
    gfix::GmailEnvironment env_;
    int32_t savedConfig_ = 0;
    int32_t ownConfig_ = 0;
};
gfix::FakeGoogle* GMailTools::fake_ = nullptr;
bool GMailTools::ready_ = false;

TEST_F(GMailTools, FeatureFlagsChooseTheToolsAndTheLogCountsThem) {
    const std::vector<std::string> reading = {"GMail::ListMessages", "GMail::Search", "GMail::GetMessage",
                                              "GMail::GetLabels"};
    struct Case {
        const char* config;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"{}", reading},
        {R"({"featureFlags":{"GMail::SendMessage":1}})", reading},
        {R"({"featureFlags":{"GMail::SendMessage":2}})",
         {"GMail::ListMessages", "GMail::Search", "GMail::GetMessage", "GMail::GetLabels", "GMail::SendMessage"}},
        {R"({"featureFlags":{"GMail::ListMessages":0,"GMail::TrashMessage":"2","GMail::ModifyLabels":9}})",
         {"GMail::Search", "GMail::GetMessage", "GMail::GetLabels", "GMail::TrashMessage", "GMail::ModifyLabels"}},
        // The editor's essential mark (+4) is no state: 4 is off, 5 is on without confirmation, 6 is with it.
        {R"({"featureFlags":{"GMail::GetLabels":4,"GMail::SendMessage":5,"GMail::TrashMessage":6}})",
         {"GMail::ListMessages", "GMail::Search", "GMail::GetMessage", "GMail::TrashMessage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        EXPECT_EQ(Register(c.config), c.names);
        const std::string log = TakeLogLines();
        EXPECT_TRUE(Contains(log, "GMailTools: Login test passed.")) << log;
        EXPECT_TRUE(Contains(log, "GMailTools: Registering tools...")) << log;
        EXPECT_TRUE(Contains(log, "GMailTools: Registered " + std::to_string(c.names.size()) + " tools (enabled=1)."))
            << log;
        EXPECT_TRUE(GMAIL_ToolsEnabled());
        EXPECT_EQ(GMAIL_GetLoginTestMessage(), "Gmail OAuth test successful.");
    }

    // The parameters of one tool, in order, with their types and required flags.
    Register(R"({"featureFlags":{"GMail::SendMessage":2}})");
    const ToolFullDef& send = g_mcp_AllTools[5];
    EXPECT_EQ(MCP_ToolTextUtf8(send.titleId), "Send Gmail Message");
    ASSERT_EQ(LnVecCount(send.params), 4);
    const char* expected[][3] = {
        {"to", "string", "1"}, {"subject", "string", "0"}, {"body", "string", "0"}, {"from", "string", "0"}};
    for (int32_t i = 0; i < 4; ++i) {
        const McpParamDef* p = INT_ToolParamAt(LnVecGet(send.params, i + 1));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MCP_ToolTextUtf8(p->nameId), expected[i][0]);
        EXPECT_EQ(MCP_ToolTextUtf8(p->typeId), expected[i][1]);
        EXPECT_EQ(p->required, expected[i][2][0] - '0');
    }
    EXPECT_EQ(LnVecCount(g_mcp_AllTools[4].params), 0);  // GetLabels
}

TEST_F(GMailTools, RegistrationNeedsCredentialsAndAPassedLoginTest) {
    GMAIL_DeleteCredentials();
    EXPECT_TRUE(Register().empty());
    EXPECT_TRUE(Contains(TakeLogLines(), "GMailTools: Not registered (credentials unavailable)."));
    EXPECT_EQ(fake_->TakeLog(), "[]");
    // Credentials arriving later do not enable a family that did not register.
    env_.StoreCredentials();
    ToolResult r = Call("GMail::GetLabels");
    EXPECT_EQ(r.status, "FAILED");
    EXPECT_TRUE(Contains(r.text,
                         "(Code: NOT_ENABLED): Gmail tools are not enabled. Check credentials and OAuth "
                         "login test in server logs."))
        << r.text;

    // The endpoint refuses the stored refresh token.
    ASSERT_TRUE(GMAIL_SaveRefreshToken("1//revoked"));
    EXPECT_TRUE(Register().empty());
    const std::string log = TakeLogLines();
    EXPECT_TRUE(
        Contains(log, "GMailTools: Login test failed. OAuth refresh failed: Token has been expired or revoked."))
        << log;
    EXPECT_TRUE(Contains(log, "GMailTools: Not registered (OAuth login test failed)."));
    EXPECT_FALSE(Contains(log, "1//revoked"));
    EXPECT_FALSE(Contains(log, gfix::kClientSecret));
    EXPECT_FALSE(GMAIL_ToolsEnabled());
    EXPECT_EQ(GMAIL_GetLoginTestMessage(), "OAuth refresh failed: Token has been expired or revoked.");

    // The test runs once between resets.
    fake_->TakeLog();
    ASSERT_TRUE(GMAIL_SaveRefreshToken(gfix::kRefreshToken));
    EXPECT_FALSE(GMAIL_RunLoginTest());
    EXPECT_EQ(fake_->TakeLog(), "[]");
    EXPECT_TRUE(GMAIL_ResetLoginTest());
    EXPECT_TRUE(GMAIL_RunLoginTest());
    EXPECT_EQ(Doc(fake_->TakeLog()).Len(""), 1);

    // Registered, then the credentials go away: every call is refused as not configured.
    RegisterAll();
    GMAIL_DeleteCredentials();
    r = Call("GMail::ListMessages");
    EXPECT_EQ(r.status, "FAILED");
    EXPECT_TRUE(Contains(r.text,
                         "Error executing tool 'GMail' (Code: NOT_CONFIGURED): Gmail credentials not "
                         "configured. Please set GmailClientId, GmailClientSecret, and GmailRefreshToken in "
                         "config."))
        << r.text;
}

TEST_F(GMailTools, DispatcherRoutesByMethodAndChecksArgumentsFirst) {
    RegisterAll();
    struct Case {
        const char* name;
        const char* arguments;
        const char* status;
        const char* text;  // the whole text for COMPLETED, a part of it for FAILED
    };
    const Case cases[] = {
        {"GMail::Foo", "{}", "FAILED", "(Code: UNKNOWN_METHOD): Unknown GMail tool: foo"},
        {"GMail::", "{}", "FAILED", "Unknown GMail tool: tools/call"},  // no method part: the request's "method"
        {"GMail::Search", R"({"query":"  "})", "COMPLETED",
         R"({"success":false,"tool":"GMail::Search","code":"MISSING_QUERY","error":"Search query is required"})"},
        {"gmail::GETMESSAGE", "{}", "COMPLETED",
         R"({"success":false,"tool":"GMail::GetMessage","code":"MISSING_ID","error":"Message ID is required"})"},
        {"GMail::SendMessage", R"({"subject":"s","body":"b"})", "COMPLETED",
         R"({"success":false,"tool":"GMail::SendMessage","code":"MISSING_TO","error":"Recipient (to) is required"})"},
        {"GMail::SendMessage", R"({"to":"a@example.test","subject":" ","body":""})", "COMPLETED",
         R"({"success":false,"tool":"GMail::SendMessage","code":"EMPTY_MESSAGE","error":"Subject or body is required"})"},
        {"GMail::SendMessage", R"({"to":"a@example.test\r\nBcc: spy@example.test","body":"b"})", "COMPLETED",
         R"({"success":false,"tool":"GMail::SendMessage","code":"INVALID_HEADER","error":"Recipient, sender and subject must not contain line breaks"})"},
        {"GMail::SendMessage", R"({"to":"a@example.test","subject":"hi\nBcc: spy@example.test"})", "COMPLETED",
         R"({"success":false,"tool":"GMail::SendMessage","code":"INVALID_HEADER","error":"Recipient, sender and subject must not contain line breaks"})"},
        {"GMail::SendMessage", R"({"to":"a@example.test","from":"x\r@example.test","body":"b"})", "COMPLETED",
         R"({"success":false,"tool":"GMail::SendMessage","code":"INVALID_HEADER","error":"Recipient, sender and subject must not contain line breaks"})"},
        {"GMail::TrashMessage", R"({"message_id":""})", "COMPLETED",
         R"({"success":false,"tool":"GMail::TrashMessage","code":"MISSING_ID","error":"Message ID is required"})"},
        {"GMail::ModifyLabels", R"({"add_labels":"X"})", "COMPLETED",
         R"({"success":false,"tool":"GMail::ModifyLabels","code":"MISSING_ID","error":"Message ID is required"})"},
        {"GMail::ModifyLabels", R"({"message_id":"18c1"})", "COMPLETED",
         R"({"success":false,"tool":"GMail::ModifyLabels","code":"NO_CHANGES","error":"At least one label to add or remove is required"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.arguments);
        const ToolResult r = Call(c.name, c.arguments);
        EXPECT_EQ(r.status, c.status);
        if (r.status == "COMPLETED") {
            EXPECT_EQ(r.text, c.text);
        } else {
            EXPECT_TRUE(Contains(r.text, c.text)) << r.text;
        }
    }
    EXPECT_EQ(fake_->TakeLog(), "[]");  // no check let anything through to Google

    // Letter case of the method does not matter.
    for (const char* name : {"GMail::listmessages", "GMAIL::LISTMESSAGES", "GMail::ListMessages::extra"}) {
        SCOPED_TRACE(name);
        const ToolResult r = Call(name);
        EXPECT_EQ(r.status, "COMPLETED");
        EXPECT_EQ(r.text.rfind(R"({"success":true,"tool":"GMail::ListMessages","data":{)", 0), 0u) << r.text;
        EXPECT_EQ(LastPath(), "/gmail/v1/users/me/messages?maxResults=10");
    }

    // The router's GMail row reaches this dispatcher.
    Doc request(Request("GMail::GetLabels", "{}"));
    Doc routed(INT_DispatchCategorizedTool("GMail::GetLabels", request.get()));
    EXPECT_EQ(routed.Str("status"), "COMPLETED");
    EXPECT_TRUE(Contains(routed.Str("content[0].text"), R"("tool":"GMail::GetLabels")"));

    // The shared method reader.
    struct NameCase {
        const char* json;
        const char* method;
    };
    const NameCase names[] = {
        {R"({"params":{"name":" GMail::ListMessages "}})", "ListMessages"},
        {R"({"params":{"name":"M365::A::B"}})", "A::B"},
        {R"({"params":{"name":""},"tool":"Office::Open"})", "Open"},
        {R"({"method":"plain"})", "plain"},
    };
    for (const NameCase& n : names) {
        Doc doc(std::string(n.json));
        EXPECT_EQ(INT_GetToolMethodName(doc.get()), n.method) << n.json;
    }
}

TEST_F(GMailTools, ListAndSearchEndToEnd) {
    RegisterAll();
    struct Case {
        const char* maxResults;
        int32_t sent;
    };
    const Case cases[] = {{"25", 25},       {R"("25")", 25}, {"0", 10}, {"-3", 10},
                          {R"("abc")", 10}, {"900", 500},    {"2.6", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxResults);
        const ToolResult r = Call("GMail::ListMessages", std::string(R"({"max_results":)") + c.maxResults + "}");
        EXPECT_EQ(r.status, "COMPLETED");
        EXPECT_EQ(LastPath(), "/gmail/v1/users/me/messages?maxResults=" + std::to_string(c.sent));
    }

    ToolResult r = Call("GMail::ListMessages", R"({"label_ids":"INBOX,UNREAD","query":"Quarterly"})");
    EXPECT_EQ(LastPath(), "/gmail/v1/users/me/messages?maxResults=10&labelIds=INBOX&labelIds=UNREAD&q=Quarterly");
    Doc list(r.text);
    ASSERT_TRUE(list.ok()) << r.text;
    EXPECT_EQ(list.Str("data.messages[0].id"), "18c1");
    EXPECT_EQ(list.Len("data.messages"), 1);

    r = Call("GMail::Search", R"({"query":"from:bob@example.test","max_results":1,"page_token":"0"})");
    EXPECT_EQ(LastPath(), "/gmail/v1/users/me/messages?maxResults=1&q=from%3Abob%40example.test&pageToken=0");
    Doc found(r.text);
    EXPECT_EQ(found.Str("success"), "true") << r.text;
    EXPECT_EQ(found.Str("data.messages[0].id"), "18c2");
    EXPECT_FALSE(Contains(r.text, "ya29"));
}

TEST_F(GMailTools, GetMessageEndToEnd) {
    RegisterAll();
    ToolResult r = Call("GMail::GetMessage", R"({"message_id":"18c1"})");
    EXPECT_EQ(LastPath(), "/gmail/v1/users/me/messages/18c1?format=full");
    Doc full(r.text);
    ASSERT_TRUE(full.ok()) << r.text;
    // Non-ASCII text of the reply survives the envelope.
    EXPECT_EQ(full.Str("data.snippet"), "Hello from the fake.\r\nSecond line \xC3\xA4\xC3\xB6\xC3\xBC.\r\n");

    struct Case {
        const char* format;
        const char* sent;
    };
    const Case cases[] = {
        {"Raw", "Raw"}, {" metadata ", "metadata"}, {"MINIMAL", "MINIMAL"}, {"bogus", "full"}, {"", "full"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        Call("GMail::GetMessage", std::string(R"({"message_id":"a/b","format":")") + c.format + "\"}");
        EXPECT_EQ(LastPath(), std::string("/gmail/v1/users/me/messages/a%2Fb?format=") + c.sent);
    }

    r = Call("GMail::GetMessage", R"({"message_id":"nope"})");
    EXPECT_EQ(r.status, "COMPLETED");
    EXPECT_EQ(r.text,
              R"({"success":false,"tool":"GMail::GetMessage","code":"404","error":"Gmail API error: HTTP 404"})");
}

TEST_F(GMailTools, SendMessageEndToEnd) {
    RegisterAll();
    // The body is chosen so that standard Base64 of the message holds "+" and "/" and needs padding.
    const std::string to = "dest@example.test";
    const std::string subject =
        "Gr\xC3\xBC\xC3\x9F"
        "e";
    const std::string body = "~~~>>>???\xC3\xBF\xC3\xBF\xC3\xBF line";
    const std::string message = "To: " + to + "\r\nFrom: me@example.test\r\nSubject: " + subject +
                                "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
    const std::string standard = UTL_Base64Encode(message);
    ASSERT_TRUE(Contains(standard, "+") && Contains(standard, "/") && Contains(standard, "=")) << standard;

    ToolResult r = Call("GMail::SendMessage", R"({"to":"dest@example.test","subject":"Gr\u00fc\u00dfe","body":")" +
                                                  std::string("~~~>>>???\\u00ff\\u00ff\\u00ff line") +
                                                  R"(","from":"me@example.test"})");
    EXPECT_EQ(
        r.text,
        R"({"success":true,"tool":"GMail::SendMessage","data":{"id": "sent1", "threadId": "sent1", "labelIds": ["SENT"]}})");
    Doc log(fake_->TakeLog());
    const int32_t n = log.Len("");
    ASSERT_GE(n, 1);
    const std::string at = "[" + std::to_string(n - 1) + "].";
    EXPECT_EQ(log.Str(at + "path"), "/gmail/v1/users/me/messages/send");
    Doc sentBody(log.Str(at + "body"));
    const std::string raw = sentBody.Str("raw");
    EXPECT_EQ(raw.find_first_of("+/="), std::string::npos) << raw;

    // What Google read out of it.
    Doc sent(fake_->Sent());
    ASSERT_EQ(sent.Len(""), 1) << fake_->Sent();
    EXPECT_EQ(sent.Str("[0].raw_text"), message);
    EXPECT_EQ(sent.Str("[0].body"), body);

    // No subject: an empty Subject line; no sender: no From line.
    r = Call("GMail::SendMessage", R"({"to":"dest@example.test","body":"only a body"})");
    EXPECT_TRUE(Contains(r.text, R"("success":true)")) << r.text;
    Doc second(fake_->Sent());
    EXPECT_EQ(second.Str("[1].raw_text"),
              "To: dest@example.test\r\nSubject: \r\nContent-Type: text/plain; charset=utf-8\r\n\r\nonly a body");
}

TEST_F(GMailTools, TrashLabelsAndModifyEndToEnd) {
    RegisterAll();
    ToolResult r = Call("GMail::TrashMessage", R"({"message_id":"18c2"})");
    EXPECT_EQ(LastPath(), "/gmail/v1/users/me/messages/18c2/trash");
    Doc trashed(r.text);
    EXPECT_EQ(trashed.Str("data.labelIds[0]"), "TRASH") << r.text;

    r = Call("GMail::GetLabels", R"({"ignored":1})");
    EXPECT_EQ(LastPath(), "/gmail/v1/users/me/labels");
    EXPECT_EQ(Doc(r.text).Len("data.labels"), 6) << r.text;

    r = Call("GMail::ModifyLabels", R"({"message_id":"18c1","remove_labels":"UNREAD"})");
    Doc modified(r.text);
    EXPECT_EQ(modified.Str("success"), "true") << r.text;
    EXPECT_EQ(modified.Len("data.labelIds"), 1);
    EXPECT_EQ(modified.Str("data.labelIds[0]"), "INBOX");

    // Google refuses a label that does not exist.
    r = Call("GMail::ModifyLabels", R"({"message_id":"18c1","add_labels":"NoSuchLabel"})");
    EXPECT_EQ(r.text,
              R"({"success":false,"tool":"GMail::ModifyLabels","code":"400","error":"Gmail API error: HTTP 400"})");

    // An empty reply on success: the envelope has no data.
    fake_->Queue("/gmail/v1/users/me/labels", 200, "");
    r = Call("GMail::GetLabels");
    EXPECT_EQ(r.text, R"({"success":true,"tool":"GMail::GetLabels"})");

    // A token failure reaches the envelope with its status.
    GMAIL_ClearToken();
    fake_->Queue("/token", 400,
                 R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})");
    r = Call("GMail::GetLabels");
    EXPECT_EQ(
        r.text,
        R"({"success":false,"tool":"GMail::GetLabels","code":"400","error":"OAuth refresh failed: Token has been expired or revoked."})");
}

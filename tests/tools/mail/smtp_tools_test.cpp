// SMTPTools: registration by feature state with its log lines, the dispatcher's routing, and the five tools end to
// end against the aiosmtpd and dovecot peers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "core/log.h"
#include "tests/tools/mail/mail_fixture.h"
#include "tools/mail/smtp_settings.h"
#include "tools/mail/smtp_tools.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_states.h"

using mailfix::Contains;
using mailfix::Doc;

namespace {

// Shared by the whole suite: the window sink appends here and TakeLog empties it. Text that one
// step leaves behind would otherwise satisfy or spoil the log checks of the next.
std::wstring g_logText;
void CaptureLog(const std::wstring& text) {
    g_logText += text;
}

// The log lines written since the last call.
std::string TakeLog() {
    // The flush runs a fixed 20 times with no check for leftovers, so text not delivered by then
    // would turn up in a later call's result.
    for (int i = 0; i < 20; ++i) {
        MCP_Log_FlushToWindow();
    }
    const std::string out = plain::Utf8(g_logText);
    g_logText.clear();
    return out;
}

// The order matters twice: BuildRegistry pairs states[i] with kTools[i], and the registration test
// compares the registry's own order with this one. The first two are covered by the "SMTP tools"
// log lines, the last three by the "IMAP tools" lines.
const char* const kTools[] = {"SMTPTools::GetStatus", "SMTPTools::Send", "SMTPTools::ListMessages",
                              "SMTPTools::GetMessage", "SMTPTools::DeleteMessage"};

// Builds the real registry with the five tools at the given feature states.
void BuildRegistry(const std::vector<int>& states) {
    mailfix::InitJson();
    std::string flags = "{\"featureFlags\":{";
    // Reads states[0] to states[4] without a bounds check, so callers must pass five values. {1,
    // 0, 0, 2, 0} turns GetStatus on with 1 and GetMessage on with 2, and writes the other three
    // as 0.
    for (size_t i = 0; i < 5; ++i) {
        flags += std::string(i ? "," : "") + "\"" + kTools[i] + "\":" + std::to_string(states[i]);
    }
    // Frees the document of the previous build. The handle that was in place before the suite is
    // not at risk, because SetUpTestSuite sets it aside and stores 0 here.
    if (MCP_ConfigDoc > 0) {
        W_JSON_FreeHandle(MCP_ConfigDoc);
    }
    // The new flags must be in place before the registry calls below, since the tests expect the
    // rebuilt registry to follow them.
    MCP_ConfigDoc = W_JSON_ParseString(plain::Wide(flags + "}}"));
    INT_InitRegCategoryTable();
    MCP_GetDefaultToolPatternList();
    INT_SetShortRegistrationFlag(0);
    MCP_InitToolRegistry();
}

std::vector<std::string> RegisteredSmtpTools() {
    std::vector<std::string> names;
    // Tool ids start at 1 and run up to and including the count.
    for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
        const std::string name = MCP_ToolNameUtf8(i);
        // rfind with start position 0 can match only at the beginning, so this is a prefix test
        // that also keeps the registry's order.
        if (name.rfind("SMTPTools::", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

// A tools/call request; `arguments` and `outside` are JSON member lists (without braces).
int32_t Request(const std::string& tool, const std::string& arguments, const std::string& outside = "") {
    // Nothing is escaped here, so callers pass valid JSON text. Tool "T", arguments "a":1 and
    // outside "b":2 give {"params":{"name":"T","arguments":{"a":1},"b":2}}.
    const std::string text = "{\"params\":{\"name\":\"" + tool + "\",\"arguments\":{" + arguments + "}" +
                             (outside.empty() ? "" : "," + outside) + "}}";
    return W_JSON_ParseString(plain::Wide(text));
}

// Calls through the dispatcher; the response document, or 0.
int32_t Call(const std::string& tool, const std::string& arguments = "", const std::string& outside = "") {
    Doc request(Request(tool, arguments, outside));
    // A fatal ASSERT cannot be used in a function that returns a value, so a request that failed
    // to parse is reported and still passed on.
    EXPECT_GT(request.get(), 0);
    return FM_SMTP_Dispatcher(request.get());
}

// The result document inside a COMPLETED response (owned by the caller).
int32_t Payload(const Doc& response) {
    // The tool's result is JSON text held in a string of the response, hence the second parse. The
    // status check is not fatal, so after a FAILED response the caller's own checks run as well.
    EXPECT_EQ(response.Str(L"status"), "COMPLETED") << response.Json();
    return W_JSON_ParseString(W_JSON_GetStringByPath(response.get(), L"content[0].text"));
}

// For responses that failed as a whole: the text is a plain message with an error code, so it is
// returned unparsed.
std::string FailedText(const Doc& response) {
    EXPECT_EQ(response.Str(L"status"), "FAILED") << response.Json();
    return response.Str(L"content[0].text");
}

// Runs one SMTP peer for the whole suite. Mail settings, registry and saved messages carry over
// from test to test, so each test sets the settings it depends on, rebuilds the registry and
// counts saved messages relative to a starting value.
class SmtpToolsFamily : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Sets the process's configuration aside and leaves 0, so that BuildRegistry does not free
        // it. TearDownTestSuite frees the last test document before putting this one back.
        savedConfig_ = MCP_ConfigDoc;
        MCP_ConfigDoc = 0;
        MCP_Log_Init();
        MCP_Log_SetWindowSink(&CaptureLog);
        smtp_ = new mailfix::SmtpPeer();
        // The result is kept instead of asserted; SetUp checks it, so a peer that did not start
        // fails each test before its body runs.
        smtpReady_ = smtp_->Start();
    }
    static void TearDownTestSuite() {
        delete smtp_;
        smtp_ = nullptr;
        MCP_Log_SetWindowSink(nullptr);
        if (MCP_ConfigDoc > 0) {
            W_JSON_FreeHandle(MCP_ConfigDoc);
        }
        MCP_ConfigDoc = savedConfig_;
    }
    void SetUp() override {
        ASSERT_TRUE(smtpReady_);
        // Drops lines left over from suite start or an earlier test, so that the log checks, above
        // all the EXPECT_FALSE ones, see only this test's output.
        TakeLog();
    }

    // Static because GoogleTest creates a new fixture object for each test, while the peer has to
    // outlive them all.
    static mailfix::SmtpPeer* smtp_;
    static bool smtpReady_;
    static int32_t savedConfig_;
};
int32_t SmtpToolsFamily::savedConfig_ = 0;
mailfix::SmtpPeer* SmtpToolsFamily::smtp_ = nullptr;
bool SmtpToolsFamily::smtpReady_ = false;

}  // namespace

TEST_F(SmtpToolsFamily, RegistrationFollowsFeatureStates) {
    // Not ready: a host is missing. Every tool on.
    SMTP_ResetSettings();
    SMTP_SetKeyStoreName(mailfix::kKeyName);
    // Send gets state 2 and must still be registered: here 2 counts as on, just like 1.
    BuildRegistry({1, 2, 1, 1, 1});
    EXPECT_EQ(RegisteredSmtpTools(), std::vector<std::string>(std::begin(kTools), std::end(kTools)));
    std::string log = TakeLog();
    EXPECT_TRUE(Contains(log, "SMTPTools: SMTP tools registered without configured credentials.")) << log;
    EXPECT_TRUE(Contains(log, "SMTPTools: IMAP tools registered without configured IMAP host.")) << log;
    // Without complete settings there is nothing to log in with, so registration must not attempt
    // the login test. The status document below confirms it with login_test_checked 0.
    EXPECT_FALSE(Contains(log, "Login test"));
    {
        Doc status(Call("SMTPTools::GetStatus"));
        Doc p(Payload(status));
        // GetStatus reports missing credentials inside a COMPLETED response, whereas Send answers
        // the same condition with a FAILED one.
        EXPECT_EQ(p.Str(L"status"), "error");
        EXPECT_EQ(p.Str(L"error_code"), "CREDENTIALS_MISSING");
        EXPECT_EQ(p.Value(L"credentials_ready"), "0");
        EXPECT_EQ(p.Value(L"login_test_checked"), "0");
        EXPECT_EQ(p.Value(L"tool_enabled"), "1");
        EXPECT_EQ(p.Value(L"smtp_port"), "587");
    }

    // Everything off: nothing registered, the dispatcher answers nothing.
    BuildRegistry({0, 0, 0, 0, 0});
    EXPECT_TRUE(RegisteredSmtpTools().empty());
    log = TakeLog();
    EXPECT_TRUE(Contains(log, "SMTPTools: SMTP tools disabled by feature flags.")) << log;
    EXPECT_TRUE(Contains(log, "SMTPTools: IMAP tools disabled by feature flags.")) << log;
    // A disabled tool yields no document at all, which is different from the UNKNOWN_FUNCTION
    // response for a misspelt name.
    EXPECT_EQ(Call("SMTPTools::GetStatus"), 0);

    // Ready against the peer, GetStatus on and Send off: the login test runs once and is reported.
    mailfix::ConfigureSmtp(smtp_->implicit, 2, 2);
    // Names under .test are reserved and do not resolve, so the "IMAP tools registered." line
    // below shows that registration needs a host to be set, not a reachable server.
    SMTP_SetImapHost("imap.example.test");
    BuildRegistry({1, 0, 0, 2, 0});
    EXPECT_EQ(RegisteredSmtpTools(), (std::vector<std::string>{"SMTPTools::GetStatus", "SMTPTools::GetMessage"}));
    log = TakeLog();
    EXPECT_TRUE(Contains(log, "SMTPTools: Login test passed.")) << log;
    EXPECT_TRUE(Contains(log, "SMTPTools: SMTP tools registered with verified credentials.")) << log;
    EXPECT_TRUE(Contains(log, "SMTPTools: IMAP tools registered.")) << log;
    {
        Doc status(Call("SMTPTools::GetStatus"));
        Doc p(Payload(status));
        EXPECT_EQ(p.Str(L"status"), "ok");
        EXPECT_EQ(p.Value(L"has_password"), "1");
        EXPECT_EQ(p.Value(L"login_test_checked"), "1");
        EXPECT_EQ(p.Value(L"login_test_ok"), "1");
        EXPECT_TRUE(Contains(p.Str(L"login_test_detail"), "250")) << p.Json();
        EXPECT_FALSE(Contains(p.Json(), mailfix::kKeyName)) << "no key-store name in the report";
    }

    // A wrong password: registered anyway, the failure is logged without the password.
    ASSERT_EQ(SMTP_SavePassword("Wr0ngSecret", 0), 1);
    BuildRegistry({1, 1, 0, 0, 0});
    EXPECT_EQ(RegisteredSmtpTools().size(), 2u);
    log = TakeLog();
    EXPECT_TRUE(Contains(log, "SMTPTools: Login test failed. AUTH LOGIN password phase failed: 535")) << log;
    EXPECT_TRUE(Contains(log, "SMTPTools: SMTP tools registered but login test failed.")) << log;
    EXPECT_TRUE(Contains(log, "SMTPTools: IMAP tools disabled by feature flags.")) << log;
    EXPECT_FALSE(Contains(log, "Wr0ngSecret"));
}

TEST_F(SmtpToolsFamily, DispatcherRoutesByMethodWord) {
    SMTP_ResetSettings();  // not ready: Send answers CREDENTIALS_MISSING without any network
    BuildRegistry({1, 1, 1, 1, 1});
    struct Case {
        const char* name;
        const char* expect;  // a part of the response's JSON
    };
    // Covers names in any letter case, a further "::" part that is ignored, and longer words that
    // must not match Send by prefix. The GetStatus text has backslashes before its quotes because
    // the payload is a JSON string inside the response's JSON.
    const Case cases[] = {
        {"SMTPTools::SEND", "(Code: CREDENTIALS_MISSING)"},
        {"smtptools::send", "(Code: CREDENTIALS_MISSING)"},
        {"SMTPTools::getStatus", "\\\"tool\\\":\\\"SMTPTools::GetStatus\\\""},
        {"SMTPTools::GetMessage::extra", "UID parameter is required"},
        {"SMTPTools::Sendmail", "The function 'sendmail' is not a valid function in the 'SMTPTools' category."},
        {"SMTPTools::Sendd", "The function 'sendd' is not a valid function in the 'SMTPTools' category. Did you mean"},
        {"SMTPTools", "The function '' is not a valid function in the 'SMTPTools' category."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc response(Call(c.name));
        ASSERT_GT(response.get(), 0);
        EXPECT_TRUE(Contains(response.Json(), c.expect)) << response.Json();
    }
    Doc unknown(Call("SMTPTools::Sendd"));
    EXPECT_EQ(unknown.Str(L"error_code"), "UNKNOWN_FUNCTION");
    EXPECT_TRUE(Contains(unknown.Str(L"error_message"), "'send'")) << unknown.Str(L"error_message");
}

TEST_F(SmtpToolsFamily, SendDeliversWithOverridesAndFallbacks) {
    mailfix::ConfigureSmtp(smtp_->notls, 0, 2);
    SMTP_SetToAddress("default-rcpt@example.test");
    SMTP_SetSubject("Configured subject");
    SMTP_SetBody("configured body");
    // A value unlike the per-call ones (30000 and 500), so the checks after each send can tell a
    // restored time-out from one that stuck.
    SMTP_SetTimeoutMs(20000);
    BuildRegistry({1, 1, 0, 0, 0});
    const std::wstring dir = testenv::MakeScratchDir(L"tools_send");
    ASSERT_TRUE(testenv::WriteBytes(dir + L"\\one.txt", "1"));
    ASSERT_TRUE(testenv::WriteBytes(dir + L"\\two.txt", "22"));
    const std::string list = plain::Utf8(dir) + "\\one.txt|" + plain::Utf8(dir) + "\\two.txt";

    // "to" outside the arguments, "body" in place of "body_text", a numeric-text time-out.
    const int before = smtp_->SavedCount();
    Doc sent(Call("SMTPTools::Send",
                  "\"subject\":\"Tools test\",\"body\":\"  Grüße body  \",\"timeout_ms\":\"30000\","
                  "\"attachment_list\":" +
                      mailfix::JsonQuote(list),
                  "\"to\":\"outside@example.test\""));
    Doc p(Payload(sent));
    EXPECT_EQ(p.Str(L"status"), "ok") << p.Json();
    EXPECT_EQ(p.Str(L"to"), "outside@example.test");
    EXPECT_EQ(p.Str(L"from"), "sender@example.test");
    EXPECT_EQ(p.Str(L"subject"), "Tools test");
    // G, r and e take one byte each, ü and ß two each, which makes 7; the space and "body" add 5.
    EXPECT_EQ(p.Value(L"body_length"), "12");  // "Grüße body": trimmed, counted in UTF-8 bytes
    EXPECT_EQ(p.Value(L"attachment_count"), "2");
    EXPECT_TRUE(Contains(p.Str(L"server_reply"), "250 2.0.0 Saved as message")) << p.Json();
    EXPECT_EQ(SMTP_GetTimeoutMs(), 20000) << "the per-call time-out is undone";
    ASSERT_EQ(smtp_->SavedCount(), before + 1);
    const std::string saved = smtp_->Message(before + 1);
    // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
    // and the "e" of "Grüße" would become part of it.
    EXPECT_TRUE(Contains(saved,
                         "\r\n\r\nGr\xC3\xBC\xC3\x9F"
                         "e body\r\n"))
        << saved;
    EXPECT_TRUE(Contains(saved, "filename=\"two.txt\""));
    EXPECT_TRUE(Contains(smtp_->Meta(before + 1), "\"rcpts\": [\"outside@example.test\"]"));

    // Nothing given: the configured recipient, subject and body.
    Doc fallback(Call("SMTPTools::Send", "\"timeout_ms\":500"));
    Doc f(Payload(fallback));
    EXPECT_EQ(f.Str(L"to"), "default-rcpt@example.test");
    EXPECT_EQ(f.Str(L"subject"), "Configured subject");
    EXPECT_EQ(f.Value(L"attachment_count"), "0");
    EXPECT_EQ(SMTP_GetTimeoutMs(), 20000);
    EXPECT_TRUE(Contains(smtp_->Message(before + 2), "\r\n\r\nconfigured body"));

    struct Failure {
        const char* name;
        std::string arguments;
        const char* text;
    };
    // Each backslash of the path is written four times: C++ halves them to two and the JSON parser
    // to one. The \\r\\n in the last subject reaches the tool as a real line break, which would
    // start a new header line, so the whole send has to be refused.
    const Failure failures[] = {
        {"missing attachment", "\"attachment_list\":\"Z:\\\\no\\\\such\\\\file.bin\"",
         "(Code: SMTP_SEND_FAILED): Attachment file not found: Z:\\no\\such\\file.bin"},
        {"rejected recipient", "\"to\":\"reject@example.test\"",
         "(Code: SMTP_SEND_FAILED): RCPT TO rejected: 550 5.1.1 No such user here"},
        {"header injection", "\"subject\":\"Hi\\r\\nBcc: victim@example.test\"", "(Code: SMTP_SEND_FAILED)"},
    };
    for (const Failure& c : failures) {
        SCOPED_TRACE(c.name);
        Doc response(Call("SMTPTools::Send", c.arguments));
        EXPECT_TRUE(Contains(FailedText(response), c.text)) << response.Json();
    }
    // Still the two messages sent above: none of the refused sends may leave one behind.
    EXPECT_EQ(smtp_->SavedCount(), before + 2);

    // Removes the fallback while the password is still stored, so the missing recipient is the
    // only reason to fail. The password goes next, with a recipient given, to isolate the other
    // error.
    SMTP_SetToAddress("");
    Doc noRecipient(Call("SMTPTools::Send"));
    EXPECT_TRUE(Contains(FailedText(noRecipient), "(Code: MISSING_PARAMETER): Missing recipient address."));
    SMTP_DeletePassword();
    Doc notReady(Call("SMTPTools::Send", "\"to\":\"x@example.test\""));
    EXPECT_TRUE(Contains(FailedText(notReady), "(Code: CREDENTIALS_MISSING)"));
    testenv::RemoveTree(dir);
}

TEST_F(SmtpToolsFamily, ImapToolsListFetchAndDelete) {
    mailfix::ImapPeer imap;
    ASSERT_TRUE(imap.Start({"Subject: alpha\r\n\r\nfirst\r\n", "Subject: beta report\r\n\r\nsecond\r\n",
                            "Subject: gamma\r\n\r\nthird\r\n"}));
    mailfix::ConfigureSmtp(smtp_->plain, 1, 2);
    SMTP_SetImapHost("127.0.0.1");
    SMTP_SetImapPort(imap.port);
    BuildRegistry({1, 1, 1, 1, 1});

    // The payload is parsed into a document of its own, so it can be returned although the
    // response goes out of scope here. IMAP tool errors also pass through this helper, since they
    // arrive in a COMPLETED response.
    auto payloadOf = [](const std::string& tool, const std::string& args) {
        Doc response(Call(tool, args));
        return Payload(response);
    };
    {
        Doc all(payloadOf("SMTPTools::ListMessages", ""));
        EXPECT_EQ(all.Str(L"status"), "success") << all.Json();
        EXPECT_EQ(all.Str(L"mailbox"), "INBOX");
        EXPECT_EQ(all.Str(L"message_uids"), "1 2 3");
        EXPECT_EQ(all.Value(L"count"), "3");
        Doc filtered(payloadOf("SMTPTools::ListMessages", "\"subject_filter\":\"report\""));
        EXPECT_EQ(filtered.Str(L"message_uids"), "2");
        // A filter without a match is a success with an empty list, not an error.
        Doc none(payloadOf("SMTPTools::ListMessages", "\"subject_filter\":\"nothing like this\""));
        EXPECT_EQ(none.Str(L"status"), "success");
        EXPECT_EQ(none.Str(L"message_uids"), "");
        EXPECT_EQ(none.Value(L"count"), "0");
    }
    {
        Doc got(payloadOf("SMTPTools::GetMessage", "\"uid\":\"2\""));
        EXPECT_EQ(got.Str(L"status"), "success") << got.Json();
        EXPECT_EQ(got.Str(L"uid"), "2");
        EXPECT_TRUE(Contains(got.Str(L"content"), "Subject: beta report\r\n\r\nsecond")) << got.Json();
        // A blank uid counts as missing and is refused by name.
        Doc noUid(payloadOf("SMTPTools::GetMessage", "\"uid\":\" \""));
        EXPECT_EQ(noUid.Str(L"status"), "error");
        EXPECT_EQ(noUid.Str(L"error"), "UID parameter is required");
        Doc badBox(payloadOf("SMTPTools::GetMessage", "\"uid\":\"1\",\"mailbox\":\"Archive\""));
        EXPECT_TRUE(Contains(badBox.Str(L"error"), "IMAP SELECT failed: ")) << badBox.Json();
    }
    {
        Doc deleted(payloadOf("SMTPTools::DeleteMessage", "\"uid\":\"1\""));
        EXPECT_EQ(deleted.Str(L"status"), "success") << deleted.Json();
        EXPECT_EQ(deleted.Str(L"message"), "Message marked as deleted and expunged");
        Doc all(payloadOf("SMTPTools::ListMessages", ""));
        // UIDs are not renumbered after an expunge, so the remaining messages keep 2 and 3. The
        // Maildir count checks the same result on the server's side, independently of the tool's
        // answer.
        EXPECT_EQ(all.Str(L"message_uids"), "2 3");
        EXPECT_EQ(all.Value(L"count"), "2");
        EXPECT_EQ(imap.MaildirCount(), 2);
        // IMAP ignores UIDs that do not exist without reporting an error, so a repeated delete has
        // to be recognised by the tool itself.
        Doc gone(payloadOf("SMTPTools::DeleteMessage", "\"uid\":\"1\""));
        EXPECT_EQ(gone.Str(L"error"), "IMAP message not found: UID 1") << gone.Json();
        // In IMAP "1:*" names every message from 1 to the last, so the tool must accept a single
        // id only.
        Doc wide(payloadOf("SMTPTools::DeleteMessage", "\"uid\":\"1:*\""));
        EXPECT_EQ(wide.Str(L"status"), "error");
        EXPECT_EQ(imap.MaildirCount(), 2) << "a sequence set must not delete the mailbox";
    }
    // The credential cases come last because the steps above need a working login. First the
    // server refuses a wrong password, then the tool stops for lack of any; neither may change the
    // mailbox.
    ASSERT_EQ(SMTP_SavePassword("wrong", 0), 1);
    Doc badLogin(payloadOf("SMTPTools::ListMessages", ""));
    EXPECT_EQ(badLogin.Str(L"error").rfind("IMAP LOGIN failed: ", 0), 0u) << badLogin.Json();
    SMTP_DeletePassword();
    Doc noPassword(payloadOf("SMTPTools::DeleteMessage", "\"uid\":\"1\""));
    EXPECT_EQ(noPassword.Str(L"error"), "Credentials not available");
    EXPECT_EQ(imap.MaildirCount(), 2);
}

// Another mail program expunges the first message between the listing and the delete: the ids of the listing
// still name the same messages, so deleting "beta" deletes beta and not the message that moved into its place.
TEST_F(SmtpToolsFamily, DeleteByListedIdSurvivesAnExpungeByAnotherClient) {
    mailfix::ImapPeer imap;
    ASSERT_TRUE(imap.Start(
        {"Subject: alpha\r\n\r\nfirst\r\n", "Subject: beta\r\n\r\nsecond\r\n", "Subject: gamma\r\n\r\nthird\r\n"}));
    mailfix::ConfigureSmtp(smtp_->plain, 1, 2);
    SMTP_SetImapHost("127.0.0.1");
    SMTP_SetImapPort(imap.port);
    BuildRegistry({1, 1, 1, 1, 1});
    auto payloadOf = [](const std::string& tool, const std::string& args) {
        Doc response(Call(tool, args));
        return Payload(response);
    };
    Doc listed(payloadOf("SMTPTools::ListMessages", "\"subject_filter\":\"beta\""));
    const std::string beta = listed.Str(L"message_uids");
    ASSERT_EQ(beta, "2");

    // With alpha gone, beta has sequence number 1 and gamma 2, while their UIDs stay 2 and 3.
    // Deleting "2" as a sequence number would therefore remove gamma; as a UID it removes beta.
    ASSERT_TRUE(imap.ExpungeByOtherClient("1"));
    Doc deleted(payloadOf("SMTPTools::DeleteMessage", "\"uid\":\"" + beta + "\""));
    EXPECT_EQ(deleted.Str(L"status"), "success") << deleted.Json();

    Doc rest(payloadOf("SMTPTools::ListMessages", ""));
    // Fatal, because the next call passes message_uids on as one uid, which works only if exactly
    // one message is left.
    ASSERT_EQ(rest.Value(L"count"), "1") << rest.Json();
    Doc left(payloadOf("SMTPTools::GetMessage", "\"uid\":\"" + rest.Str(L"message_uids") + "\""));
    EXPECT_TRUE(Contains(left.Str(L"content"), "Subject: gamma")) << left.Json();
}

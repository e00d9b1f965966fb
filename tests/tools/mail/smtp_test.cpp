// The SMTP dialogue and the message builder, end to end against the aiosmtpd peer (messages are checked as the
// peer saved them), plus the transport's errors against misbehaving raw servers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "config/hmac_base64.h"
#include "tests/tools/mail/mail_fixture.h"
#include "tools/mail/mail_channel.h"
#include "tools/mail/mime_builder.h"
#include "tools/mail/smtp_client.h"
#include "tools/mail/smtp_settings.h"

using mailfix::Contains;

namespace {

class Smtp : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        peer_ = new mailfix::SmtpPeer();
        ready_ = peer_->Start();
    }
    static void TearDownTestSuite() {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(ready_) << "the aiosmtpd peer did not start"; }

    // Sends one message; returns the saved message text (empty when nothing new was saved).
    std::string SendAndRead(const std::string& subject,
                            const std::string& body,
                            const std::string& attachments = "",
                            const std::string& to = "rcpt@example.test") {
        const int before = peer_->SavedCount();
        std::string reply;
        EXPECT_EQ(SMTP_SendMail("", to, subject, body, attachments, reply), 1) << SMTP_GetLastError();
        EXPECT_TRUE(Contains(reply, "250 2.0.0 Saved as message")) << reply;
        return peer_->SavedCount() == before + 1 ? peer_->Message(before + 1) : std::string();
    }

    static mailfix::SmtpPeer* peer_;
    static bool ready_;
};
mailfix::SmtpPeer* Smtp::peer_ = nullptr;
bool Smtp::ready_ = false;

// The header block of a saved message (up to the first empty line).
std::string Headers(const std::string& message) {
    return message.substr(0, message.find("\r\n\r\n") + 2);
}

// Every line of the text is at most `limit` bytes long (CR LF not counted).
bool LinesWithin(const std::string& text, size_t limit) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end - start > limit) {
            return false;
        }
        start = end + 2;
    }
    return true;
}

std::wstring WriteFixture(const std::wstring& dir, const std::wstring& name, const std::string& bytes) {
    const std::wstring path = dir + L"\\" + name;
    EXPECT_TRUE(testenv::WriteBytes(path, bytes));
    return path;
}

}  // namespace

TEST(MimeBuilder, HelpersFollowTheMailFormat) {
    SMTP_ResetSettings();
    EXPECT_EQ(SMTP_DotStuff(".a\r\n.\r\nb.\r\n..c"), "..a\r\n..\r\nb.\r\n...c");
    EXPECT_EQ(SMTP_DotStuff("x\n.y"), "x\n.y");  // only CR LF starts a line on the wire
    struct LineEnds {
        const char* in;
        const char* out;
    };
    const LineEnds ends[] = {
        {"a\nb", "a\r\nb"},       {"a\rb", "a\r\nb"},         {"a\r\nb", "a\r\nb"},
        {"a\n\r\n", "a\r\n\r\n"}, {"a\r\r\nb", "a\r\n\r\nb"}, {"\n.\r", "\r\n.\r\n"},
    };
    for (const LineEnds& e : ends) {
        SCOPED_TRACE(e.in);
        EXPECT_EQ(SMTP_CrLfLineEnds(e.in), e.out);
    }
    SMTP_SetDotStuffing(0);
    EXPECT_EQ(SMTP_DotStuff(".a"), ".a");
    SMTP_SetDotStuffing(1);

    EXPECT_EQ(SMTP_FileNameOfPath(" C:\\dir/sub\\file.txt "), "file.txt");
    EXPECT_EQ(SMTP_FileNameOfPath("C:\\dir\\"), "");
    EXPECT_EQ(SMTP_FileNameOfPath("plain.bin"), "plain.bin");

    const std::string wrapped = SMTP_WrapBase64(UTL_Base64Encode(std::string(300, '\x7f')));
    EXPECT_EQ(wrapped.size(), 400u + 5 * 2);  // 400 characters: five lines of 76 and one of 20
    EXPECT_EQ(wrapped.substr(wrapped.rfind("\r\n") + 2).size(), 20u);
    EXPECT_EQ(SMTP_WrapBase64(""), "");
}

TEST(MimeBuilder, RefusesLineBreaksInHeaderValues) {
    SMTP_ResetSettings();
    std::string message;
    const char* const bad[] = {"a@b\r\nBcc: victim@x", "a@b\nX: y", "a@b\rX: y"};
    for (const char* value : bad) {
        SCOPED_TRACE(value);
        EXPECT_EQ(SMTP_BuildMessage(value, "to@x", "s", "b", "", message), 0);
        EXPECT_EQ(SMTP_BuildMessage("f@x", value, "s", "b", "", message), 0);
        EXPECT_EQ(SMTP_BuildMessage("f@x", "to@x", value, "b", "", message), 0);
        EXPECT_EQ(message, "");
        EXPECT_TRUE(Contains(SMTP_GetLastError(), "line break")) << SMTP_GetLastError();
    }
    // The same refusal in the send, before any connection (no server is configured at all).
    std::string reply;
    EXPECT_EQ(SMTP_SendMail("f@x", "to@x", "Hi\r\nBcc: victim@x", "b", "", reply), 0);
    EXPECT_TRUE(Contains(SMTP_GetLastError(), "line break"));
}

TEST(MimeBuilder, AttachmentErrorsEndTheBuild) {
    SMTP_ResetSettings();
    const std::wstring dir = testenv::MakeScratchDir(L"mime_att");
    const std::string a = plain::Utf8(WriteFixture(dir, L"a.txt", "A"));
    std::string message;
    const std::string missing = plain::Utf8(dir) + "\\missing.bin";
    EXPECT_EQ(SMTP_BuildMessage("f@x", "t@x", "s", "b", a + "|" + missing, message), 0);
    EXPECT_EQ(SMTP_GetLastError(), "Attachment file not found: " + missing);
    EXPECT_EQ(SMTP_ReadAttachmentFile("  ", message), 0);
    EXPECT_EQ(SMTP_GetLastError(), "Attachment path is empty");
    testenv::RemoveTree(dir);
}

TEST_F(Smtp, PlainMessageWithDotStuffingAndEncodedSubject) {
    mailfix::ConfigureSmtp(peer_->notls, 0, 0);
    const std::string subject = "Grüße \xE2\x9C\x93 from the test";
    const std::string body = "line one\r\n.\r\n.leading dot\r\nQUIT\r\nlast";
    const std::string saved = SendAndRead(subject, body);
    ASSERT_FALSE(saved.empty());
    const std::string head = Headers(saved);
    EXPECT_TRUE(Contains(head, "From: sender@example.test\r\nTo: rcpt@example.test\r\n")) << head;
    EXPECT_TRUE(Contains(head, "Subject: =?UTF-8?B?" + UTL_Base64Encode(subject) + "?=\r\n")) << head;
    EXPECT_TRUE(Contains(head,
                         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                         "Content-Transfer-Encoding: 8bit\r\n"));
    // The peer undoes the dot-stuffing: the body arrives whole, the "." line did not end the data early.
    EXPECT_EQ(saved.substr(saved.find("\r\n\r\n") + 4), body + "\r\n");
    const std::string meta = peer_->Meta(peer_->SavedCount());
    EXPECT_TRUE(Contains(meta, "\"from\": \"sender@example.test\"")) << meta;
    EXPECT_TRUE(Contains(meta, "\"tls\": false")) << meta;
    EXPECT_TRUE(Contains(meta, "\"auth\": \"\"")) << meta;
}

// Lines that end in a bare LF or CR travel as CR LF lines, so a lone "." among them is stuffed like any other and
// cannot end the data early ("\n.\r\n" must not pass for the end of the message).
TEST_F(Smtp, BareLineEndsAreSentAsCrLfAndStuffed) {
    mailfix::ConfigureSmtp(peer_->notls, 0, 0);
    const int before = peer_->SavedCount();
    const std::string saved = SendAndRead("bare line ends", "top\n.\nmiddle\n.\r\nRSET\rbottom");
    EXPECT_EQ(peer_->SavedCount(), before + 1);
    EXPECT_EQ(saved.substr(saved.find("\r\n\r\n") + 4), "top\r\n.\r\nmiddle\r\n.\r\nRSET\r\nbottom\r\n");
}

TEST_F(Smtp, AsciiSubjectIsWrittenAsGiven) {
    mailfix::ConfigureSmtp(peer_->notls, 0, 0);
    const std::string saved = SendAndRead("Plain subject", "x");
    EXPECT_TRUE(Contains(saved, "\r\nSubject: Plain subject\r\n")) << saved;
}

TEST_F(Smtp, AttachmentsInBase64WithShortLines) {
    mailfix::ConfigureSmtp(peer_->plain, 1, 2);
    const std::wstring dir = testenv::MakeScratchDir(L"smtp_att");
    std::string binary;
    for (int i = 0; i < 300; ++i) {
        binary.push_back(static_cast<char>(i * 7));
    }
    const std::string a = plain::Utf8(WriteFixture(dir, L"data.bin", binary));
    const std::string b = plain::Utf8(WriteFixture(dir, L"note.txt", "hello\r\n"));
    std::string large(40000, 'z');  // its Base64 spans several TLS records
    large[20000] = '!';
    const std::string c = plain::Utf8(WriteFixture(dir, L"large.dat", large));
    const std::string saved = SendAndRead("With files", "see attached", a + "| |" + b + "|" + c);
    ASSERT_FALSE(saved.empty());
    const size_t bpos = saved.find("boundary=\"MCP_SMTP_BOUNDARY_");
    ASSERT_NE(bpos, std::string::npos) << saved;
    const std::string boundary = saved.substr(bpos + 10, saved.find('"', bpos + 10) - bpos - 10);
    EXPECT_TRUE(Contains(saved, "--" + boundary +
                                    "\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                    "Content-Transfer-Encoding: 8bit\r\n\r\nsee attached\r\n"));
    EXPECT_TRUE(Contains(saved, "--" + boundary +
                                    "\r\nContent-Type: application/octet-stream; name=\"data.bin\"\r\n"
                                    "Content-Transfer-Encoding: base64\r\n"
                                    "Content-Disposition: attachment; filename=\"data.bin\"\r\n\r\n" +
                                    SMTP_WrapBase64(UTL_Base64Encode(binary)) + "\r\n"));
    EXPECT_TRUE(Contains(saved, "filename=\"note.txt\"\r\n\r\n" + UTL_Base64Encode("hello\r\n") + "\r\n"));
    EXPECT_TRUE(Contains(saved, "filename=\"large.dat\"\r\n\r\n" + SMTP_WrapBase64(UTL_Base64Encode(large)) + "\r\n"));
    EXPECT_TRUE(Contains(saved, "\r\n--" + boundary + "--"));
    EXPECT_TRUE(LinesWithin(saved, 76 + 40)) << "no line of an attachment is longer than 76";
    const std::string meta = peer_->Meta(peer_->SavedCount());
    EXPECT_TRUE(Contains(meta, "\"tls\": true")) << meta;  // STARTTLS ran
    EXPECT_TRUE(Contains(meta, "\"auth\": \"LOGIN:tester\"")) << meta;
    testenv::RemoveTree(dir);
}

TEST_F(Smtp, BodyWithOverlongLineTravelsInBase64) {
    // The peer refuses a data line over 1000 bytes ("500 Line too long"); the builder must not send one.
    mailfix::ConfigureSmtp(peer_->notls, 0, 0);
    const std::string body = "short\r\n" + std::string(1500, 'L') + "\r\nend";
    const std::string saved = SendAndRead("Long line", body);
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(Contains(Headers(saved), "Content-Transfer-Encoding: base64\r\n"));
    std::string encoded = saved.substr(saved.find("\r\n\r\n") + 4);
    EXPECT_TRUE(LinesWithin(encoded, 76));
    EXPECT_EQ(UTL_Base64Decode(encoded), body);
}

TEST_F(Smtp, EveryTlsModeAndAuthMethodDelivers) {
    struct Case {
        const char* name;
        int port;
        int32_t tlsMode;
        int32_t authMode;
        const char* tls;
        const char* auth;
    };
    const Case cases[] = {
        {"plain, AUTH PLAIN", peer_->plain, 0, 1, "false", "PLAIN:tester"},
        {"plain, AUTH LOGIN", peer_->plain, 0, 2, "false", "LOGIN:tester"},
        {"STARTTLS, AUTH PLAIN", peer_->plain, 1, 1, "true", "PLAIN:tester"},
        {"implicit TLS, AUTH LOGIN", peer_->implicit, 2, 2, "true", "LOGIN:tester"},
        {"implicit TLS, no AUTH", peer_->implicit, 2, 0, "true", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mailfix::ConfigureSmtp(c.port, c.tlsMode, c.authMode);
        const std::string saved = SendAndRead(c.name, "body of " + std::string(c.name));
        EXPECT_TRUE(Contains(saved, "body of " + std::string(c.name)));
        const std::string meta = peer_->Meta(peer_->SavedCount());
        EXPECT_TRUE(Contains(meta, std::string("\"tls\": ") + c.tls)) << meta;
        EXPECT_TRUE(Contains(meta, std::string("\"auth\": \"") + c.auth + "\"")) << meta;
        EXPECT_FALSE(SMTP_TlsIsActive()) << "the session closed its channel";
    }
}

// Without TLS the password would travel readable: it is sent only to a server on this computer. The seam makes the
// loopback peer count as a remote one.
TEST_F(Smtp, PasswordIsNotSentInClearToARemoteServer) {
    SMTP_SetPeerIsLoopbackSeam([](int32_t) { return 0; });
    const int before = peer_->SavedCount();
    for (int32_t authMode : {1, 2}) {
        SCOPED_TRACE(authMode);
        mailfix::ConfigureSmtp(peer_->plain, 0, authMode);
        std::string reply;
        EXPECT_EQ(SMTP_SendMail("", "rcpt@example.test", "s", "b", "", reply), 0);
        EXPECT_EQ(SMTP_GetLastError().rfind("SMTP AUTH refused: the connection is not encrypted", 0), 0u)
            << SMTP_GetLastError();
        std::string detail;
        EXPECT_EQ(SMTP_TestLogin(detail), 0);
        EXPECT_EQ(detail, SMTP_GetLastError());
    }
    EXPECT_EQ(peer_->SavedCount(), before);
    // With STARTTLS the same server gets the login.
    mailfix::ConfigureSmtp(peer_->plain, 1, 1);
    SendAndRead("over TLS", "x");
    EXPECT_TRUE(Contains(peer_->Meta(peer_->SavedCount()), "\"auth\": \"PLAIN:tester\"")) << peer_->Meta(before + 1);
    SMTP_SetPeerIsLoopbackSeam(nullptr);
}

// 503 (bad sequence) is a refusal like any code but 235; it never counts as a login.
TEST_F(Smtp, OnlyReply235IsASuccessfulLogin) {
    for (int32_t authMode : {1, 2}) {
        SCOPED_TRACE(authMode);
        mailfix::ConfigureSmtp(peer_->auth503, 0, authMode);
        std::string detail;
        EXPECT_EQ(SMTP_TestLogin(detail), 0);
        const std::string prefix = authMode == 1 ? "AUTH PLAIN failed: 503" : "AUTH LOGIN password phase failed: 503";
        EXPECT_EQ(detail.rfind(prefix, 0), 0u) << detail;
    }
}

TEST_F(Smtp, AuthDisabledSendsNoAuthEvenWithAPassword) {
    mailfix::ConfigureSmtp(peer_->plain, 1, 2);
    SMTP_SetAuthEnabled(0);
    SendAndRead("no auth", "x");
    EXPECT_TRUE(Contains(peer_->Meta(peer_->SavedCount()), "\"auth\": \"\""));
}

TEST_F(Smtp, LoginTestReportsTheNoopReplyOrTheFailure) {
    mailfix::ConfigureSmtp(peer_->implicit, 2, 1);
    std::string detail;
    EXPECT_EQ(SMTP_TestLogin(detail), 1) << detail;
    EXPECT_TRUE(Contains(detail, "250")) << detail;

    ASSERT_EQ(SMTP_SavePassword("wrong-password", 0), 1);
    for (int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        SMTP_SetAuthMode(mode);
        EXPECT_EQ(SMTP_TestLogin(detail), 0);
        const std::string prefix = mode == 2 ? "AUTH LOGIN password phase failed: 535" : "AUTH PLAIN failed: 535";
        EXPECT_EQ(detail.rfind(prefix, 0), 0u) << detail;
        EXPECT_EQ(detail, SMTP_GetLastError());
        EXPECT_FALSE(Contains(detail, "wrong-password"));
    }
    std::string reply;
    EXPECT_EQ(SMTP_SendMail("", "rcpt@example.test", "s", "b", "", reply), 0);
    EXPECT_EQ(SMTP_GetLastError().rfind("AUTH LOGIN password phase failed: 535", 0), 0u);
    EXPECT_EQ(reply, "");

    SMTP_SetUser("");
    EXPECT_EQ(SMTP_TestLogin(detail), 0);
    EXPECT_EQ(detail, "SMTP username missing for AUTH");
    SMTP_SetUser(mailfix::kUser);
    SMTP_DeletePassword();
    EXPECT_EQ(SMTP_TestLogin(detail), 0);
    EXPECT_EQ(detail, "SMTP password missing in key store");
}

TEST_F(Smtp, RecipientReplies) {
    mailfix::ConfigureSmtp(peer_->notls, 0, 0);
    const std::string forwarded = SendAndRead("fwd", "x", "", "forward@example.test");
    EXPECT_FALSE(forwarded.empty()) << "251 goes on to DATA";
    const int before = peer_->SavedCount();
    std::string reply;
    EXPECT_EQ(SMTP_SendMail("", "reject@example.test", "s", "b", "", reply), 0);
    EXPECT_EQ(SMTP_GetLastError(), "RCPT TO rejected: 550 5.1.1 No such user here");
    EXPECT_EQ(peer_->SavedCount(), before);
    EXPECT_EQ(SMTP_SendMail(" ", "", "s", "b", "", reply), 0);
    EXPECT_EQ(SMTP_GetLastError(), "Recipient address missing");
    SMTP_SetFromAddress("");
    EXPECT_EQ(SMTP_SendMail("", "x@y", "s", "b", "", reply), 0);
    EXPECT_EQ(SMTP_GetLastError(), "From address missing");
}

TEST_F(Smtp, SessionFailuresCarryTheirMessages) {
    struct Case {
        const char* name;
        int port;
        int32_t tlsMode;
        const char* errorPrefix;
    };
    const Case cases[] = {
        {"greeting 554", peer_->greet554, 0, "SMTP reply mismatch. Expected 220, got 554. 554 5.3.2 Service"},
        {"STARTTLS refused", peer_->notls, 1, "SMTP reply mismatch. Expected 220, got 454."},
        {"peer closes in the handshake", peer_->dropper, 2, "TLS handshake received no bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mailfix::ConfigureSmtp(c.port, c.tlsMode, 0);
        int32_t handle = 0;
        std::string greeting;
        EXPECT_EQ(SMTP_OpenSession(handle, greeting), 0);
        EXPECT_EQ(handle, 0);
        EXPECT_EQ(SMTP_GetLastError().rfind(c.errorPrefix, 0), 0u) << SMTP_GetLastError();
        EXPECT_FALSE(SMTP_TlsIsActive());
    }
    // Nobody listens on a port that was just closed.
    mailfix::ConfigureSmtp(1, 0, 0);
    int32_t handle = 0;
    std::string greeting;
    EXPECT_EQ(SMTP_OpenSession(handle, greeting), 0);
    EXPECT_EQ(SMTP_GetLastError(), "TCP OPEN failed. ERR=57");
}

TEST_F(Smtp, ReplyOfManyLinesEndsAfterTheLimit) {
    mailfix::ConfigureSmtp(peer_->longreply, 0, 0);
    int32_t handle = 0;
    ASSERT_EQ(SMTP_TcpOpen("127.0.0.1", peer_->longreply, handle), 1) << SMTP_GetLastError();
    int32_t code = 0;
    std::string text;
    ASSERT_EQ(SMTP_ReadReply(handle, code, text), 1);
    EXPECT_EQ(code, 220);
    EXPECT_TRUE(Contains(text, "220-continued line 41")) << "41 lines make one reply";
    EXPECT_FALSE(Contains(text, "line 42"));
    ASSERT_EQ(SMTP_ReadReply(handle, code, text), 1);
    EXPECT_EQ(text, "220-continued line 42\r\n220-continued line 43\r\n220-continued line 44\r\n220 last line");
    EXPECT_EQ(SMTP_TcpClose(handle), 1);
}

TEST_F(Smtp, LineReadsTimeOutOrEndAtClose) {
    SMTP_ResetSettings();
    SMTP_SetTimeoutMs(1000);
    int32_t handle = 0;
    ASSERT_EQ(SMTP_TcpOpen("127.0.0.1", peer_->greet554, handle), 1) << SMTP_GetLastError();
    std::string line;
    ASSERT_EQ(SMTP_TcpLineInput(handle, line), 1);
    EXPECT_EQ(line, "554 5.3.2 Service not available");  // CR dropped, LF not returned
    EXPECT_EQ(SMTP_TcpLineInput(handle, line), 0);       // the server says nothing more
    EXPECT_EQ(SMTP_GetLastError(), "TCP LINE INPUT failed. ERR=24");
    EXPECT_EQ(SMTP_TcpClose(handle), 1);

    ASSERT_EQ(SMTP_TcpOpen("127.0.0.1", peer_->dropper, handle), 1);
    ASSERT_EQ(SMTP_TcpSend(handle, "partial"), 1);  // the dropper closes once it has read something
    EXPECT_EQ(SMTP_TcpLineInput(handle, line), 1);
    EXPECT_EQ(line, "");
    std::string chunk = "stale";
    EXPECT_EQ(SMTP_TcpRecvChunk(handle, 100, chunk), 1);
    EXPECT_EQ(chunk, "");
    EXPECT_EQ(SMTP_TcpClose(handle), 1);
}

// The peer's certificate is self-signed for "localhost" and the client connects to "127.0.0.1": Windows refuses
// the handshake (unknown root, wrong name); Wine's Schannel checks neither and completes it.
TEST_F(Smtp, ServerCertificateCheckDependsOnThePlatform) {
    mailfix::ConfigureSmtp(peer_->implicit, 2, 0);
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    int32_t handle = 0;
    std::string greeting;
    const int32_t opened = SMTP_OpenSession(handle, greeting);
    if (wine) {
        EXPECT_EQ(opened, 1) << SMTP_GetLastError();
        SMTP_Quit(handle);
    } else {
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(SMTP_GetLastError().rfind("InitializeSecurityContext failed. STATUS=", 0), 0u);
    }
}

TEST(MailTransport, ArgumentErrors) {
    SMTP_ResetSettings();
    int32_t handle = 0;
    std::string out;
    struct Case {
        const char* error;
        std::function<int32_t()> call;
    };
    const Case cases[] = {
        {"SMTP host not configured", [&] { return SMTP_TcpOpen(" ", 25, handle); }},
        {"SMTP port not configured", [&] { return SMTP_TcpOpen("127.0.0.1", 0, handle); }},
        {"TCP SEND LINE invalid handle", [&] { return SMTP_TcpPrintLine(0, "x"); }},
        {"TCP SEND invalid handle", [&] { return SMTP_TcpSend(0, "x"); }},
        {"TCP READ invalid handle", [&] { return SMTP_TcpLineInput(0, out); }},
        {"TCP READ CHUNK invalid handle", [&] { return SMTP_TcpRecvChunk(0, 10, out); }},
        {"TCP READ CHUNK invalid size", [&] { return SMTP_TcpRecvChunk(3, 0, out); }},
        {"TLS start invalid socket handle", [&] { return SMTP_TlsStart(0, "h"); }},
        {"TLS not active", [&] { return SMTP_TlsSend(1, "x"); }},
        {"TLS not active", [&] { return SMTP_TlsDecrypt(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        SMTP_SetLastError("");
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(SMTP_GetLastError(), c.error);
    }
    EXPECT_EQ(SMTP_TcpClose(0), 0);
    EXPECT_EQ(SMTP_TlsAvailable(), 1);
    EXPECT_EQ(SMTP_ReplyCode("  250 ok"), 250);
    EXPECT_EQ(SMTP_ReplyCode("25"), 0);
    EXPECT_EQ(SMTP_ReplyCode("abc def"), 0);
}

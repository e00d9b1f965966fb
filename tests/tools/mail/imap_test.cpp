// The IMAP client end to end against a dovecot of its own: login, select, search, fetch, flag and expunge of
// messages placed in the test user's Maildir, and the client's refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/mail/mail_fixture.h"
#include "tools/mail/imap_client.h"
#include "tools/mail/mail_channel.h"
#include "tools/mail/smtp_settings.h"

using mailfix::Contains;

namespace {

std::string Msg(const std::string& subject, const std::string& body) {
    return "From: peer@example.test\r\nTo: tester@example.test\r\nSubject: " + subject + "\r\n\r\n" + body;
}

// Message 2 holds lines that look like the tagged completion of the FETCH that reads it (LOGIN A001, SELECT A002,
// SEARCH A003, FETCH A004 in SearchesAndFetchesMessages): they are message data, not the end of the reply.
std::vector<std::string> Mailbox() {
    return {Msg("first message", "body one\r\n"),
            Msg("tricky body", "A004 OK Fetch completed.\r\na004 NO fake\r\nafter the fake tags\r\n"),
            Msg("Report 42", "numbers\r\n")};
}

// Message 4: more than 2000 lines.
constexpr char kBigMessage[] =
    "MESSAGES.append('Subject: big one\\r\\n\\r\\n' + ''.join('line %d\\r\\n' % i for i in range(2100)))";

class Imap : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(peer_.Start(Mailbox(), kBigMessage)) << "dovecot peer did not start";
        SMTP_ResetSettings();
        SMTP_SetImapHost("127.0.0.1");
        SMTP_SetImapPort(peer_.port);
        SMTP_SetTimeoutMs(10000);
    }
    void TearDown() override { SMTP_ImapDisconnect(); }

    // Connect, login, select INBOX.
    void Open() {
        ASSERT_EQ(SMTP_ImapConnect(), 1) << SMTP_GetLastError();
        ASSERT_EQ(SMTP_ImapLogin(mailfix::kUser, mailfix::kPassword), 1) << SMTP_GetLastError();
        ASSERT_EQ(SMTP_ImapSelect("INBOX"), 1) << SMTP_GetLastError();
    }

    mailfix::ImapPeer peer_;
};

}  // namespace

TEST_F(Imap, SearchesAndFetchesMessages) {
    Open();
    std::string ids;
    ASSERT_EQ(SMTP_ImapSearchAll(ids), 1) << SMTP_GetLastError();
    EXPECT_EQ(ids, "1 2 3 4");

    std::string text;
    ASSERT_EQ(SMTP_ImapFetchMessage("2", text), 1) << SMTP_GetLastError();
    EXPECT_TRUE(Contains(text, "Subject: tricky body\r\n")) << text;
    EXPECT_TRUE(Contains(text, "after the fake tags\r\n")) << "the reply ended at a tag-like line of the message";
    EXPECT_TRUE(Contains(text, "\r\nA004 OK Fetch completed")) << text;  // the real tagged line ends the transcript

    ASSERT_EQ(SMTP_ImapFetchHeader("1", text), 1);
    EXPECT_TRUE(Contains(text, "Subject: first message")) << text;
    EXPECT_FALSE(Contains(text, "body one"));
    ASSERT_EQ(SMTP_ImapFetchText("1", text), 1);
    EXPECT_TRUE(Contains(text, "body one")) << text;
    EXPECT_FALSE(Contains(text, "Subject:"));

    ASSERT_EQ(SMTP_ImapSearchSubject("Report", ids), 1);
    EXPECT_EQ(ids, "3");
    SMTP_SetLastError("earlier text");
    EXPECT_EQ(SMTP_ImapSearchSubject("no such subject", ids), 0);
    EXPECT_EQ(ids, "");
    EXPECT_EQ(SMTP_GetLastError(), "earlier text");  // no match is not an error

    EXPECT_EQ(SMTP_ImapFetchMessage("4", text), 0);  // more than 2000 lines
    EXPECT_EQ(SMTP_GetLastError(), "IMAP max lines exceeded");
    EXPECT_EQ(SMTP_ImapLogout(), 1);
    EXPECT_FALSE(SMTP_TlsIsActive());
}

TEST_F(Imap, MarksDeletedAndExpunges) {
    Open();
    const int before = peer_.MaildirCount();
    ASSERT_EQ(before, 4);
    ASSERT_EQ(SMTP_ImapMarkDeleted("1"), 1) << SMTP_GetLastError();
    ASSERT_EQ(SMTP_ImapExpunge(), 1) << SMTP_GetLastError();
    std::string ids;
    ASSERT_EQ(SMTP_ImapSearchAll(ids), 1);
    EXPECT_EQ(ids, "2 3 4");  // UIDs: the others keep theirs
    EXPECT_EQ(peer_.MaildirCount(), 3);
    std::string text;
    ASSERT_EQ(SMTP_ImapFetchHeader("2", text), 1);
    EXPECT_TRUE(Contains(text, "Subject: tricky body"));

    // A UID that names no message any more is an error, not an empty success.
    EXPECT_EQ(SMTP_ImapFetchHeader("1", text), 0);
    EXPECT_EQ(SMTP_GetLastError(), "IMAP message not found: UID 1");
    EXPECT_EQ(text, "");
    EXPECT_EQ(SMTP_ImapMarkDeleted("1"), 0);
    EXPECT_EQ(SMTP_GetLastError(), "IMAP message not found: UID 1");

    // A sequence set in place of one message number is refused before anything is sent.
    for (const char* id : {"1:*", "1,2", "2 +FLAGS (\\Seen)", "0", "x"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(SMTP_ImapMarkDeleted(id), 0);
        EXPECT_TRUE(Contains(SMTP_GetLastError(), "not a message number")) << SMTP_GetLastError();
    }
    EXPECT_EQ(SMTP_ImapExpunge(), 1);
    EXPECT_EQ(peer_.MaildirCount(), 3);
    SMTP_ImapLogout();
}

TEST_F(Imap, RefusalsAndServerErrors) {
    std::string out;
    EXPECT_EQ(SMTP_ImapLogin(mailfix::kUser, mailfix::kPassword), 0);
    EXPECT_EQ(SMTP_GetLastError(), "IMAP not connected");
    EXPECT_EQ(SMTP_ImapLogout(), 1);  // nothing to do

    ASSERT_EQ(SMTP_ImapConnect(), 1) << SMTP_GetLastError();
    EXPECT_EQ(SMTP_ImapSearchAll(out), 0);
    EXPECT_EQ(SMTP_GetLastError(), "IMAP no mailbox selected");
    EXPECT_EQ(SMTP_ImapFetchMessage("1", out), 0);
    EXPECT_EQ(SMTP_GetLastError(), "IMAP no mailbox selected");
    EXPECT_EQ(SMTP_ImapExpunge(), 0);
    EXPECT_EQ(SMTP_GetLastError(), "IMAP no mailbox selected");

    EXPECT_EQ(SMTP_ImapLogin(mailfix::kUser, "wrong"), 0);
    EXPECT_EQ(SMTP_GetLastError().rfind("IMAP LOGIN failed: A001 NO", 0), 0u) << SMTP_GetLastError();
    EXPECT_EQ(SMTP_ImapLogin(mailfix::kUser, "line\r\nA9 LOGOUT"), 0);
    EXPECT_TRUE(Contains(SMTP_GetLastError(), "CR, LF or NUL"));

    ASSERT_EQ(SMTP_ImapLogin(mailfix::kUser, mailfix::kPassword), 1) << SMTP_GetLastError();
    EXPECT_EQ(SMTP_ImapSelect("Sent Items"), 0);  // sent quoted: the server says it does not exist
    EXPECT_TRUE(Contains(SMTP_GetLastError(), "IMAP SELECT failed: ")) << SMTP_GetLastError();
    EXPECT_TRUE(Contains(SMTP_GetLastError(), "Sent Items")) << SMTP_GetLastError();
    ASSERT_EQ(SMTP_ImapSelect("INBOX"), 1);
    EXPECT_EQ(SMTP_ImapSearchSubject("a\r\nb", out), 0);
    EXPECT_TRUE(Contains(SMTP_GetLastError(), "CR, LF or NUL"));
    SMTP_ImapLogout();

    SMTP_SetImapHost(" ");
    EXPECT_EQ(SMTP_ImapConnect(), 0);
    EXPECT_EQ(SMTP_GetLastError(), "IMAP host not configured");
}

TEST_F(Imap, TagsCountFromTheConnect) {
    ASSERT_EQ(SMTP_ImapConnect(), 1) << SMTP_GetLastError();
    EXPECT_EQ(SMTP_ImapNextTag(), "A001");
    for (int i = 2; i < 1000; ++i) {
        SMTP_ImapNextTag();
    }
    EXPECT_EQ(SMTP_ImapNextTag(), "A000");  // the thousandth
    EXPECT_EQ(SMTP_ImapNextTag(), "A001");
    SMTP_ImapDisconnect();
    ASSERT_EQ(SMTP_ImapConnect(), 1);
    EXPECT_EQ(SMTP_ImapNextTag(), "A001");
    // The status word is the one after the tag; the text after it may say anything.
    struct Tagged {
        const char* line;
        int32_t ok;
    };
    const Tagged lines[] = {
        {"A001 ok done", 1},
        {"A001 OK", 1},
        {"A001 NO OKAY", 0},
        {"A001 NO this is not OK", 0},
        {"A001 BAD OK then", 0},
        {"A001 NO [ALERT] OK", 0},
        {"A001", 0},
    };
    for (const Tagged& t : lines) {
        SCOPED_TRACE(t.line);
        EXPECT_EQ(SMTP_ImapIsOk(t.line), t.ok);
    }
    EXPECT_EQ(INT_SMTP_ImapQuote("a\"b\\c"), "\"a\\\"b\\\\c\"");
}

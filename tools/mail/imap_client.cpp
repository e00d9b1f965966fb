// A minimal IMAP4rev1 client: one session per process over the mail transport, TLS from the first byte. Messages
// are named by UID (UID SEARCH, UID FETCH, UID STORE).
//
// State: g_Imap (SmtpImapSession), process-wide and unlocked (one mail operation at a time). Replies are read line
// by line up to the tagged completion line; a line ending in a literal announcement "{n}" is followed by n bytes
// of message data, which are read as data and never taken for a tagged line, so a message line that happens to
// begin with the tag cannot end a FETCH early.
#include "tools/mail/imap_client.h"

#include <cstdio>

#include "core/plain_text.h"
#include "tools/mail/mail_channel.h"
#include "tools/mail/smtp_settings.h"

namespace {

constexpr int32_t kFetchHeaderLines = 500;
constexpr int32_t kFetchTextLines = 1000;
constexpr int32_t kFetchMessageLines = 2000;
constexpr int32_t kDefaultMaxLines = 100;
constexpr size_t kMaxIdDigits = 10;
constexpr size_t kMaxTranscriptBytes = 32u * 1024 * 1024;  // one command's reply (lines are cut at 64 KiB each)

struct SmtpImapSession {
    int32_t handle = 0;
    int32_t connected = 0;
    int32_t selected = 0;
    int32_t tagCounter = 0;
};

SmtpImapSession g_Imap;

int32_t Fail(const std::string& message) {
    SMTP_SetLastError(message);
    return 0;
}

bool HasUnsafeByte(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// The literal length announced at the end of a line ("{123}" or "{123+}"), or -1.
int64_t LiteralLength(const std::string& line) {
    if (line.size() < 3 || line.back() != '}') {
        return -1;
    }
    size_t end = line.size() - 1;
    if (end > 0 && line[end - 1] == '+') {
        --end;
    }
    size_t start = end;
    while (start > 0 && line[start - 1] >= '0' && line[start - 1] <= '9') {
        --start;
    }
    if (start == end || start == 0 || line[start - 1] != '{' || end - start > 12) {
        return -1;
    }
    int64_t n = 0;
    for (size_t i = start; i < end; ++i) {
        n = n * 10 + (line[i] - '0');
    }
    return n;
}

bool StartsWithTag(const std::string& line, const std::string& tag) {
    if (line.size() < tag.size()) {
        return false;
    }
    for (size_t i = 0; i < tag.size(); ++i) {
        char a = line[i];
        char b = tag[i];
        a = (a >= 'a' && a <= 'z') ? static_cast<char>(a - 32) : a;
        b = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : b;
        if (a != b) {
            return false;
        }
    }
    return true;
}

// Reads lines up to the tagged one, at most maxLines; literal data is never taken for the tagged line.
int32_t ReadTagged(int32_t handle,
                   const std::string& tag,
                   std::string& transcript,
                   std::string& tagged,
                   int32_t maxLines,
                   const std::string& timeoutText,
                   const std::string& maxText) {
    transcript.clear();
    tagged.clear();
    int64_t literalLeft = 0;
    for (int32_t n = 0; n < maxLines; ++n) {
        std::string line;
        if (SMTP_ReadLine(handle, line) == 0) {
            return Fail(timeoutText);
        }
        if (transcript.size() + line.size() + 2 > kMaxTranscriptBytes) {
            return Fail(maxText);
        }
        transcript += line + "\r\n";
        if (literalLeft > 0) {
            literalLeft -= static_cast<int64_t>(line.size()) + 2;
            if (literalLeft >= 0) {
                continue;  // the whole line was literal data
            }
            literalLeft = 0;  // the literal ended inside this line; what follows is protocol text
        } else if (StartsWithTag(line, tag)) {
            tagged = line;
            return 1;
        }
        literalLeft = std::max<int64_t>(0, LiteralLength(line));
    }
    return Fail(maxText);
}

// Message ids are UIDs, which name one message for good; sequence numbers shift when any client expunges, so a
// number listed earlier could name another message by the time it is fetched or deleted. Only a plain number is
// sent, so an argument such as "1:*" cannot widen a delete to the whole mailbox.
bool IsMessageId(const std::string& id) {
    if (id.empty() || id.size() > kMaxIdDigits || id[0] == '0') {
        return false;
    }
    for (char c : id) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool IsAtomChar(unsigned char c) {
    return c > 0x20 && c < 0x7F && c != '(' && c != ')' && c != '{' && c != '%' && c != '*' && c != '"' && c != '\\' &&
           c != ']';
}

// A mailbox name as an atom when it is one, else as a quoted string ("Sent Items" needs the quotes).
std::string MailboxArg(const std::string& mailbox) {
    bool atom = !mailbox.empty();
    for (unsigned char c : mailbox) {
        atom = atom && IsAtomChar(c);
    }
    return atom ? mailbox : INT_SMTP_ImapQuote(mailbox);
}

// Sends one tagged command and reads to its tag; 1 with the tagged line OK. failText prefixes a NO/BAD line.
int32_t Command(const std::string& command,
                const std::string& failText,
                std::string& transcript,
                int32_t maxLines = 0) {
    const std::string tag = SMTP_ImapNextTag();
    if (SMTP_SendLine(g_Imap.handle, tag + " " + command) == 0) {
        return 0;
    }
    std::string tagged;
    const int32_t r = maxLines > 0 ? SMTP_ImapReadTaggedMax(g_Imap.handle, tag, transcript, tagged, maxLines)
                                   : SMTP_ImapReadTagged(g_Imap.handle, tag, transcript, tagged);
    if (r == 0) {
        return 0;
    }
    if (SMTP_ImapIsOk(tagged) == 0) {
        return Fail(failText + tagged);
    }
    return 1;
}

int32_t NeedConnected() {
    return g_Imap.connected != 0 ? 1 : Fail("IMAP not connected");
}

int32_t NeedSelected() {
    return g_Imap.selected != 0 ? 1 : Fail("IMAP no mailbox selected");
}

int32_t RefuseArgument() {
    return Fail("IMAP argument contains CR, LF or NUL");
}

// The ids of the first "* SEARCH" line with ids; false when there is none.
bool SearchIds(const std::string& transcript, std::string& ids) {
    size_t start = 0;
    while (start < transcript.size()) {
        size_t end = transcript.find("\r\n", start);
        if (end == std::string::npos) {
            end = transcript.size();
        }
        const std::string line = transcript.substr(start, end - start);
        start = end + 2;
        if (line.size() >= 8) {
            std::string head = line.substr(0, 8);
            for (char& c : head) {
                c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            }
            const std::string rest = plain::Trim(line.substr(8));
            if (head == "* SEARCH" && !rest.empty()) {
                ids = rest;
                return true;
            }
        }
    }
    return false;
}

int32_t Search(const std::string& criteria, std::string& ids, bool emptyIsOk) {
    ids.clear();
    if (NeedSelected() == 0) {
        return 0;
    }
    std::string transcript;
    if (Command("UID SEARCH " + criteria, "IMAP SEARCH failed: ", transcript) == 0) {
        return 0;
    }
    return SearchIds(transcript, ids) || emptyIsOk ? 1 : 0;
}

// 1 when a UID argument may be sent; 0 with the reason otherwise.
int32_t CheckUid(const std::string& id) {
    if (HasUnsafeByte(id)) {
        return RefuseArgument();
    }
    return IsMessageId(id) ? 1 : Fail("IMAP message id is not a message number: " + id);
}

// A UID command names no message that is not there: the server answers OK with no data. An untagged FETCH
// line ("* <n> FETCH") is what shows that the message exists.
bool HasFetchData(const std::string& transcript) {
    size_t start = 0;
    while (start < transcript.size()) {
        size_t end = transcript.find("\r\n", start);
        if (end == std::string::npos) {
            end = transcript.size();
        }
        const std::string line = transcript.substr(start, end - start);
        start = end + 2;
        if (line.rfind("* ", 0) != 0) {
            continue;
        }
        std::string upper = line;
        for (char& c : upper) {
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        }
        const size_t number = upper.find_first_not_of("0123456789", 2);
        if (number != 2 && number != std::string::npos && upper.compare(number, 7, " FETCH ") == 0) {
            return true;
        }
    }
    return false;
}

int32_t Fetch(const std::string& id, const char* item, int32_t maxLines, std::string& text) {
    text.clear();
    if (NeedSelected() == 0 || CheckUid(id) == 0) {
        return 0;
    }
    std::string transcript;
    if (Command("UID FETCH " + id + " (" + item + ")", "IMAP FETCH failed: ", transcript, maxLines) == 0) {
        return 0;
    }
    if (!HasFetchData(transcript)) {
        return Fail("IMAP message not found: UID " + id);
    }
    text = transcript;
    return 1;
}

}  // namespace

std::string INT_SMTP_ImapQuote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out + "\"";
}

// "A" + the last three digits of the session's command count (A001 first; A000 after A999).
std::string SMTP_ImapNextTag() {
    ++g_Imap.tagCounter;
    char tag[8];
    std::snprintf(tag, sizeof(tag), "A%03d", g_Imap.tagCounter % 1000);
    return tag;
}

// The status word of a tagged line is the word right after the tag; the text after it is free and may well say
// "OK" in a refusal ("A001 NO this is not OK").
int32_t SMTP_ImapIsOk(const std::string& line) {
    const size_t tagEnd = line.find(' ');
    if (tagEnd == std::string::npos) {
        return 0;
    }
    const size_t start = line.find_first_not_of(' ', tagEnd);
    if (start == std::string::npos) {
        return 0;
    }
    const size_t end = line.find(' ', start);
    std::string word = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (char& c : word) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    return word == "OK" ? 1 : 0;
}

int32_t SMTP_ImapReadTagged(int32_t handle, const std::string& tag, std::string& transcript, std::string& tagged) {
    return ReadTagged(handle, tag, transcript, tagged, kImapMaxTaggedLines, "IMAP read timeout waiting for tag " + tag,
                      "IMAP max lines exceeded waiting for tag " + tag);
}

int32_t SMTP_ImapReadTaggedMax(int32_t handle,
                               const std::string& tag,
                               std::string& transcript,
                               std::string& tagged,
                               int32_t maxLines) {
    return ReadTagged(handle, tag, transcript, tagged, maxLines > 0 ? maxLines : kDefaultMaxLines, "IMAP read timeout",
                      "IMAP max lines exceeded");
}

// Connects to the IMAP host and port, starts TLS (always) and reads the greeting.
int32_t SMTP_ImapConnect() {
    const std::string host = plain::Trim(SMTP_GetImapHost());
    if (host.empty()) {
        return Fail("IMAP host not configured");
    }
    int32_t handle = 0;
    if (SMTP_TcpOpen(host, SMTP_GetImapPort(), handle) == 0) {
        return 0;
    }
    if (SMTP_TlsStart(handle, host) == 0) {
        const std::string why = SMTP_GetLastError();
        SMTP_TcpClose(handle);
        return Fail(why);
    }
    std::string greeting;
    if (SMTP_ReadLine(handle, greeting) == 0) {
        SMTP_TcpClose(handle);
        return Fail("IMAP greeting read failed");
    }
    g_Imap.handle = handle;
    g_Imap.connected = 1;
    g_Imap.selected = 0;
    g_Imap.tagCounter = 0;
    return 1;
}

void SMTP_ImapDisconnect() {
    if (g_Imap.handle > 0) {
        SMTP_TcpClose(g_Imap.handle);
        g_Imap.handle = 0;
    }
    g_Imap.connected = 0;
    g_Imap.selected = 0;
}

// LOGIN with both arguments quoted; the password is never part of a message.
int32_t SMTP_ImapLogin(std::string user, std::string password) {
    if (NeedConnected() == 0) {
        return 0;
    }
    if (HasUnsafeByte(user) || HasUnsafeByte(password)) {
        return RefuseArgument();
    }
    std::string transcript;
    return Command("LOGIN " + INT_SMTP_ImapQuote(user) + " " + INT_SMTP_ImapQuote(password),
                   "IMAP LOGIN failed: ", transcript);
}

int32_t SMTP_ImapSelect(std::string mailbox) {
    if (NeedConnected() == 0) {
        return 0;
    }
    if (HasUnsafeByte(mailbox)) {
        return RefuseArgument();
    }
    std::string transcript;
    if (Command("SELECT " + MailboxArg(mailbox), "IMAP SELECT failed: ", transcript) == 0) {
        return 0;
    }
    g_Imap.selected = 1;
    return 1;
}

// 1 with the ids; 0 with an empty list (last error untouched) when nothing matched.
int32_t SMTP_ImapSearchSubject(std::string subject, std::string& ids) {
    ids.clear();
    if (HasUnsafeByte(subject)) {
        return NeedSelected() == 0 ? 0 : RefuseArgument();
    }
    return Search("SUBJECT " + INT_SMTP_ImapQuote(subject), ids, false);
}

int32_t SMTP_ImapSearchAll(std::string& ids) {
    return Search("ALL", ids, true);
}

int32_t SMTP_ImapFetchHeader(std::string id, std::string& text) {
    return Fetch(id, "RFC822.HEADER", kFetchHeaderLines, text);
}

int32_t SMTP_ImapFetchText(std::string id, std::string& text) {
    return Fetch(id, "RFC822.TEXT", kFetchTextLines, text);
}

int32_t SMTP_ImapFetchMessage(std::string id, std::string& text) {
    return Fetch(id, "RFC822", kFetchMessageLines, text);
}

// The message is looked up by its UID first: UID STORE of a message that is gone answers OK and changes
// nothing, which must not read as a deletion.
int32_t SMTP_ImapMarkDeleted(std::string id) {
    if (NeedSelected() == 0 || CheckUid(id) == 0) {
        return 0;
    }
    std::string found;
    if (Search("UID " + id, found, true) == 0) {
        return 0;
    }
    if (found != id) {
        return Fail("IMAP message not found: UID " + id);
    }
    std::string transcript;
    return Command("UID STORE " + id + " +FLAGS (\\Deleted)", "IMAP STORE failed: ", transcript);
}

int32_t SMTP_ImapExpunge() {
    if (NeedSelected() == 0) {
        return 0;
    }
    std::string transcript;
    return Command("EXPUNGE", "IMAP EXPUNGE failed: ", transcript);
}

// LOGOUT when connected (outcome ignored), then disconnect. Always 1.
int32_t SMTP_ImapLogout() {
    if (g_Imap.connected != 0) {
        const std::string tag = SMTP_ImapNextTag();
        if (SMTP_SendLine(g_Imap.handle, tag + " LOGOUT") == 1) {
            std::string transcript;
            std::string tagged;
            SMTP_ImapReadTagged(g_Imap.handle, tag, transcript, tagged);
        }
        SMTP_ImapDisconnect();
    }
    return 1;
}

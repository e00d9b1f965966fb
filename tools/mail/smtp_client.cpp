// The SMTP dialogue over the line transport of mail_channel.cpp. Each operation opens its own session and closes
// it before it returns; no connection outlives a call. No state of its own; no lock (one operation at a time).
#include "tools/mail/smtp_client.h"

#include "config/hmac_base64.h"
#include "core/plain_text.h"
#include "tools/mail/mail_channel.h"
#include "tools/mail/mime_builder.h"
#include "tools/mail/smtp_settings.h"

namespace {

// The one reply that means the login succeeded; 503 (bad sequence) and every other code are failures.
constexpr int32_t kAuthAccepted = 235;

int32_t Fail(const std::string& message) {
    SMTP_SetLastError(message);
    return 0;
}

bool EndsWithCrLf(const std::string& text) {
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

// Sends a line and reads the reply; 0 when either failed (the transport's message stays).
int32_t Exchange(int32_t handle, const std::string& line, int32_t& code, std::string& text) {
    code = 0;
    text.clear();
    if (SMTP_SendLine(handle, line) == 0) {
        return 0;
    }
    return SMTP_ReadReply(handle, code, text);
}

}  // namespace

int32_t SMTP_ReplyCode(const std::string& line) {
    const std::string t = plain::Trim(line);
    if (t.size() < 3) {
        return 0;
    }
    int32_t code = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (t[i] < '0' || t[i] > '9') {
            return 0;
        }
        code = code * 10 + (t[i] - '0');
    }
    return code;
}

// One reply of up to kSmtpMaxReplyLines lines ("-" as fourth character continues it). 1 when the last line's code
// is positive; 0 on a read failure (the transport's message stays) or an unreadable code (no message of its own).
int32_t SMTP_ReadReply(int32_t handle, int32_t& code, std::string& text) {
    text.clear();
    code = 0;
    for (int32_t lines = 1;; ++lines) {
        std::string line;
        if (SMTP_ReadLine(handle, line) == 0) {
            return 0;
        }
        if (lines > 1) {
            text += "\r\n";
        }
        text += line;
        code = SMTP_ReplyCode(line);
        if (!(line.size() >= 4 && line[3] == '-') || lines >= kSmtpMaxReplyLines) {
            break;
        }
    }
    return code > 0 ? 1 : 0;
}

int32_t SMTP_ExpectReply(int32_t handle, int32_t expected, std::string& text) {
    int32_t code = 0;
    if (SMTP_ReadReply(handle, code, text) == 0) {
        return 0;
    }
    if (code != expected) {
        return Fail("SMTP reply mismatch. Expected " + std::to_string(expected) + ", got " + std::to_string(code) +
                    ". " + text);
    }
    return 1;
}

// Connects, reads the greeting, sends EHLO and, in TLS mode 1, STARTTLS and EHLO again. On failure the connection
// is closed and the failing step's message stays.
int32_t SMTP_OpenSession(int32_t& handle, std::string& greeting) {
    handle = 0;
    greeting.clear();
    const std::string host = plain::Trim(SMTP_GetHost());
    if (SMTP_TcpOpen(host, SMTP_GetEffectivePort(), handle) == 0) {
        handle = 0;
        return 0;
    }
    std::string name = plain::Trim(SMTP_GetHeloName());
    if (name.empty()) {
        name = "localhost";
    }
    const int32_t mode = SMTP_GetTlsMode();
    std::string reply;
    bool ok = (mode != 2 || SMTP_TlsStart(handle, host) == 1) && SMTP_ExpectReply(handle, 220, greeting) == 1 &&
              SMTP_SendLine(handle, "EHLO " + name) == 1 && SMTP_ExpectReply(handle, 250, reply) == 1;
    if (ok && mode == 1) {
        ok = SMTP_SendLine(handle, "STARTTLS") == 1 && SMTP_ExpectReply(handle, 220, reply) == 1 &&
             SMTP_TlsStart(handle, host) == 1 && SMTP_SendLine(handle, "EHLO " + name) == 1 &&
             SMTP_ExpectReply(handle, 250, reply) == 1;
    }
    if (!ok) {
        const std::string why = SMTP_GetLastError();
        SMTP_TcpClose(handle);
        SMTP_SetLastError(why);
        handle = 0;
        return 0;
    }
    SMTP_SetLastError("");
    return 1;
}

// AUTH by the settings; succeeds at once when authentication is off. The password is loaded for the exchange
// only and never placed in a message. PLAIN and LOGIN carry the password readable by anyone on the path, so
// without TLS they are used only towards a loopback address (a local relay); nothing is sent otherwise.
int32_t SMTP_Authenticate(int32_t handle) {
    if (SMTP_GetAuthEnabled() == 0 || SMTP_GetAuthMode() == 0) {
        return 1;
    }
    if (SMTP_TlsIsActive() == 0 && SMTP_TcpPeerIsLoopback(handle) == 0) {
        return Fail(
            "SMTP AUTH refused: the connection is not encrypted and the server is not on this computer. "
            "Use STARTTLS or implicit TLS.");
    }
    const std::string user = plain::Trim(SMTP_GetUser());
    if (user.empty()) {
        return Fail("SMTP username missing for AUTH");
    }
    std::string password;
    if (SMTP_LoadPassword(password) == 0 || password.empty()) {
        return Fail("SMTP password missing in key store");
    }
    return SMTP_GetAuthMode() == 2 ? SMTP_AuthLogin(handle, user, password) : SMTP_AuthPlain(handle, user, password);
}

int32_t SMTP_AuthLogin(int32_t handle, std::string user, std::string password) {
    int32_t code = 0;
    std::string text;
    if (Exchange(handle, "AUTH LOGIN", code, text) == 0) {
        return 0;
    }
    if (code != 334) {
        return Fail("AUTH LOGIN rejected: " + text);
    }
    if (Exchange(handle, UTL_Base64Encode(user), code, text) == 0) {
        return 0;
    }
    if (code != 334) {
        return Fail("AUTH LOGIN username phase failed: " + text);
    }
    if (Exchange(handle, UTL_Base64Encode(password), code, text) == 0) {
        return 0;
    }
    if (code != kAuthAccepted) {
        return Fail("AUTH LOGIN password phase failed: " + text);
    }
    return 1;
}

int32_t SMTP_AuthPlain(int32_t handle, std::string user, std::string password) {
    int32_t code = 0;
    std::string text;
    const std::string token = std::string(1, '\0') + user + std::string(1, '\0') + password;
    if (Exchange(handle, "AUTH PLAIN " + UTL_Base64Encode(token), code, text) == 0) {
        return 0;
    }
    if (code != kAuthAccepted) {
        return Fail("AUTH PLAIN failed: " + text);
    }
    return 1;
}

// QUIT (reply ignored) and close; the caller ignores the result. Keeps the last error of the step that failed.
int32_t SMTP_Quit(int32_t handle) {
    if (handle <= 0) {
        return 0;
    }
    const std::string why = SMTP_GetLastError();
    int32_t code = 0;
    std::string text;
    Exchange(handle, "QUIT", code, text);
    SMTP_TcpClose(handle);
    SMTP_SetLastError(why);
    return 1;
}

// Session, authentication and NOOP. The detail is the NOOP reply on success, the failure's text otherwise.
int32_t SMTP_TestLogin(std::string& detail) {
    SMTP_SetLastError("");
    detail.clear();
    int32_t handle = 0;
    std::string greeting;
    std::string reply;
    bool ok = SMTP_OpenSession(handle, greeting) == 1;
    const bool opened = ok;
    ok = ok && SMTP_Authenticate(handle) == 1 && SMTP_SendLine(handle, "NOOP") == 1 &&
         SMTP_ExpectReply(handle, 250, reply) == 1;
    if (opened) {
        SMTP_Quit(handle);
    }
    if (ok) {
        detail = plain::Trim(reply).empty() ? "SMTP login successful." : reply;
        return 1;
    }
    detail = plain::Trim(SMTP_GetLastError());
    if (detail.empty()) {
        detail = "SMTP login test failed.";
    }
    return 0;
}

// Builds and sends one message to one recipient. 1 with the server's final reply; 0 with the reason.
int32_t SMTP_SendMail(std::string from,
                      std::string to,
                      std::string subject,
                      std::string body,
                      std::string attachments,
                      std::string& reply) {
    reply.clear();
    from = plain::Trim(from);
    if (from.empty()) {
        from = SMTP_GetFromAddress();
    }
    if (from.empty()) {
        return Fail("From address missing");
    }
    to = plain::Trim(to);
    if (to.empty()) {
        to = SMTP_GetToAddress();
    }
    if (to.empty()) {
        return Fail("Recipient address missing");
    }
    subject = plain::Trim(subject);
    if (subject.empty()) {
        subject = SMTP_GetSubject();
    }
    if (body.empty()) {
        body = SMTP_GetBody();
    }
    if (INT_SMTP_HasLineBreak(from) || INT_SMTP_HasLineBreak(to) || INT_SMTP_HasLineBreak(subject)) {
        return Fail("Header value contains a line break (CR or LF)");
    }
    std::string message;
    if (SMTP_BuildMessage(from, to, subject, body, attachments, message) == 0) {
        return 0;
    }
    int32_t handle = 0;
    std::string text;
    if (SMTP_OpenSession(handle, text) == 0) {
        return 0;
    }
    int32_t code = 0;
    bool ok = SMTP_Authenticate(handle) == 1 && SMTP_SendLine(handle, "MAIL FROM:<" + from + ">") == 1 &&
              SMTP_ExpectReply(handle, 250, text) == 1 && Exchange(handle, "RCPT TO:<" + to + ">", code, text) == 1;
    if (ok && code != 250 && code != 251) {
        Fail("RCPT TO rejected: " + text);
        ok = false;
    }
    if (ok) {
        std::string data = SMTP_DotStuff(SMTP_CrLfLineEnds(message));
        if (!EndsWithCrLf(data)) {
            data += "\r\n";
        }
        data += ".\r\n";
        ok = SMTP_SendLine(handle, "DATA") == 1 && SMTP_ExpectReply(handle, 354, text) == 1 &&
             SMTP_SendRaw(handle, data) == 1 && SMTP_ExpectReply(handle, 250, text) == 1;
    }
    if (ok) {
        reply = text;
    }
    SMTP_Quit(handle);
    return ok ? 1 : 0;
}

int32_t SMTP_SendTextMail(std::string from, std::string to, std::string subject, std::string body, std::string& reply) {
    return SMTP_SendMail(std::move(from), std::move(to), std::move(subject), std::move(body), "", reply);
}

int32_t SMTP_SendConfiguredMail(std::string& reply) {
    return SMTP_SendMail(SMTP_GetFromAddress(), SMTP_GetToAddress(), SMTP_GetSubject(), SMTP_GetBody(),
                         SMTP_GetAttachments(), reply);
}

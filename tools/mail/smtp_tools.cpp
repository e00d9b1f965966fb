// SMTPTools: registration, dispatcher and the five handlers over the mail client.
//
// State: g_Family (enabled flag and the cached start-up login test), written only by INT_RegisterTools_SMTP (one
// thread, before any listener exists) and read afterwards. g_CallLock serialises whole tool calls: the mail client
// keeps one process-wide connection, TLS channel and settings record, and Send changes the module's time-out for
// the length of a call, so two calls must never use it at the same time; a second call waits for the first.
#include "tools/mail/smtp_tools.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "config/tool_result.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/log.h"
#include "tools/mail/imap_client.h"
#include "tools/mail/smtp_client.h"
#include "tools/mail/smtp_settings.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_flags.h"
#include "tools/registry/tool_table.h"

namespace {

struct SmtpToolsState {
    int32_t enabled = 0;
    int32_t loginTestDone = 0;
    int32_t loginTestOk = 0;
    std::string loginTestDetail;
};

SmtpToolsState g_Family;
std::mutex g_CallLock;  // held for the whole of one tool call (see the file comment)

constexpr char kCategory[] = "SMTPTools";
constexpr const wchar_t* kMailboxDesc = L"Mailbox folder (default: INBOX).";

// Registered side by side under conditions (see INT_RegisterTools_SMTP), so rows are registered one by one.
const ToolRow kRows[] = {
    {L"SMTPTools::GetStatus",
     L"SMTP status",
     L"Returns SMTP credential and runtime readiness state (without secrets).",
     &FM_SMTP_GetStatus,
     {}},
    {L"SMTPTools::Send",
     L"Send E-Mail via SMTP",
     L"Sends an email using configured SMTP credentials and optional per-call overrides.",
     &FM_SMTP_Send,
     {{L"to", L"string", 0, L"Recipient email address. Falls back to configured ToAddress."},
      {L"subject", L"string", 0, L"Mail subject. Falls back to configured mail subject."},
      {L"body_text", L"string", 0, L"Mail body text. Falls back to configured mail text."},
      {L"from", L"string", 0, L"Optional sender override. Falls back to configured from address."},
      {L"attachment_list", L"string", 0, L"Optional attachment path list separated by |."},
      {L"timeout_ms", L"number", 0, L"Optional timeout override in milliseconds."}}},
    {L"SMTPTools::ListMessages",
     L"List IMAP Messages",
     L"Lists message UIDs from IMAP inbox. Supports optional subject filter.",
     &FM_SMTP_ListMessages,
     {{L"subject_filter", L"string", 0, L"Optional subject text to filter messages."},
      {L"mailbox", L"string", 0, L"Mailbox folder to list (default: INBOX)."}}},
    {L"SMTPTools::GetMessage",
     L"Get IMAP Message",
     L"Retrieves full message content (headers + body) by UID from IMAP server.",
     &FM_SMTP_GetMessage,
     {{L"uid", L"string", 1, L"Message UID to retrieve."}, {L"mailbox", L"string", 0, kMailboxDesc}}},
    {L"SMTPTools::DeleteMessage",
     L"Delete IMAP Message",
     L"Marks message as deleted by UID and expunges from IMAP server.",
     &FM_SMTP_DeleteMessage,
     {{L"uid", L"string", 1, L"Message UID to delete."}, {L"mailbox", L"string", 0, kMailboxDesc}}},
};

const ToolTable kTable{kCategory, kRows, sizeof(kRows) / sizeof(kRows[0])};

// Registers the row when its tool is on (feature state above 0); true when on, even if the tool table was full.
bool RegisterIfOn(ToolFullDefArray& tools, int32_t& count, const wchar_t* name) {
    if (MCP_GetToolFeatureState(plain::Utf8(name)) <= 0) {
        return false;
    }
    MCP_RegisterToolRow(tools, count, kTable, name);
    return true;
}

bool RegisterSmtpSide(ToolFullDefArray& tools, int32_t& count) {
    bool any = RegisterIfOn(tools, count, L"SMTPTools::GetStatus");
    any |= RegisterIfOn(tools, count, L"SMTPTools::Send");
    return any;
}

bool RegisterImapSide(ToolFullDefArray& tools, int32_t& count) {
    bool any = RegisterIfOn(tools, count, L"SMTPTools::ListMessages");
    any |= RegisterIfOn(tools, count, L"SMTPTools::GetMessage");
    any |= RegisterIfOn(tools, count, L"SMTPTools::DeleteMessage");
    return any;
}

void SetText(const ToolPayload& result, const wchar_t* member, const std::string& utf8) {
    result.SetText(member, plain::Wide(utf8));
}

int32_t BuildFailed(const char* tool) {
    return MCP_IO_FailedResponse(tool, "JSON_BUILD_FAILED", "Could not create response document.");
}

// The IMAP error document of a tool: {"tool", "status": "error", "error"}.
int32_t ImapError(const char* tool, const std::string& error) {
    const ToolPayload result;
    if (!result) {
        return BuildFailed(tool);
    }
    SetText(result, L"tool", tool);
    SetText(result, L"status", "error");
    SetText(result, L"error", error);
    return result.Respond();
}

std::string ImapLoginName() {
    const std::string user = plain::Trim(SMTP_GetUser());
    return user.empty() ? plain::Trim(SMTP_GetFromAddress()) : user;
}

// Connect, login and select, closing what was opened on a failure. Empty on success, else the error text.
std::string ImapOpen(const std::string& mailbox) {
    std::string password;
    if (SMTP_LoadPassword(password) == 0) {
        return "Credentials not available";
    }
    if (SMTP_ImapConnect() == 0) {
        return SMTP_GetLastError();
    }
    if (SMTP_ImapLogin(ImapLoginName(), password) == 0) {
        const std::string why = SMTP_GetLastError();
        SMTP_ImapDisconnect();
        return why;
    }
    if (SMTP_ImapSelect(mailbox) == 0) {
        const std::string why = SMTP_GetLastError();
        SMTP_ImapLogout();
        return why;
    }
    return std::string();
}

// LOGOUT after a failed operation, keeping the operation's error text.
std::string ImapAbort() {
    const std::string why = SMTP_GetLastError();
    SMTP_ImapLogout();
    return why;
}

// The number of entries of a blank-separated id list. (The ids are UIDs, so the last one says nothing about how
// many there are.)
int32_t IdCount(const std::string& ids) {
    int32_t count = 0;
    bool inId = false;
    for (char c : ids) {
        count += !inId && c != ' ' ? 1 : 0;
        inId = c != ' ';
    }
    return count;
}

// Entries of a "|"-separated list that name a file (empty entries are skipped by the message builder).
int32_t AttachmentEntries(const std::string& list) {
    int32_t count = 0;
    size_t start = 0;
    while (start <= list.size()) {
        size_t bar = list.find('|', start);
        if (bar == std::string::npos) {
            bar = list.size();
        }
        count += plain::Trim(list.substr(start, bar - start)).empty() ? 0 : 1;
        start = bar + 1;
    }
    return count;
}

// A string argument, trimmed; the default when it is missing, not a string, or blank.
std::string ArgText(const ToolArgs& args, const char* name, const std::string& defaultValue) {
    const std::string value = plain::Trim(args.String(name));
    return value.empty() ? defaultValue : value;
}

// The first of the names given as an argument or, for older clients, as "params.<name>"; else the fallback.
std::string FirstArg(const ToolArgs& args, std::initializer_list<const char*> names, const std::string& fallback) {
    for (const char* name : names) {
        std::string value = ArgText(args, name, "");
        if (value.empty()) {
            value = INT_SMTPTools_ArgText(args.doc(), L"params." + plain::Wide(name), "");
        }
        if (!value.empty()) {
            return value;
        }
    }
    return fallback;
}

}  // namespace

// --- readers of request paths outside the arguments (older clients send some values there)

std::string INT_SMTPTools_ArgText(int32_t doc, const std::wstring& path, const std::string& defaultValue) {
    if (W_JSON_GetTypeByPath(doc, path) != kJsonTypeString) {
        return defaultValue;
    }
    const std::string value = plain::Trim(plain::Utf8(W_JSON_GetStringByPath(doc, path)));
    return value.empty() ? defaultValue : value;
}

// A JSON number or numeric text at the path, rounded, when greater than 0; otherwise the default.
int32_t INT_SMTPTools_ArgLong(int32_t doc, const std::wstring& path, int32_t defaultValue) {
    const int32_t type = W_JSON_GetTypeByPath(doc, path);
    if (type != kJsonTypeString && type != kJsonTypeNumber) {
        return defaultValue;
    }
    const std::string text = plain::Trim(plain::Utf8(W_JSON_GetValueAsString(doc, path)));
    if (text.empty()) {
        return defaultValue;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || plain::Trim(end).size() != 0 || !(value >= 0.5 && value < 2147483647.0)) {
        return defaultValue;
    }
    return static_cast<int32_t>(std::lround(value));
}

// --- readiness and the start-up login test

bool INT_SMTPTools_CredentialsReady() {
    if (plain::Trim(SMTP_GetHost()).empty()) {
        return false;
    }
    if (plain::Trim(SMTP_GetUser()).empty() && plain::Trim(SMTP_GetFromAddress()).empty()) {
        return false;
    }
    return SMTP_GetAuthEnabled() == 0 || SMTP_HasPassword() == 1;
}

// Runs the login test once per registration pass and caches its result; later calls cost no network traffic.
bool INT_SMTPTools_LoginTest() {
    if (g_Family.loginTestDone != 0) {
        return g_Family.loginTestOk != 0;
    }
    std::string detail;
    g_Family.loginTestOk = SMTP_TestLogin(detail) == 1 ? 1 : 0;
    g_Family.loginTestDetail = plain::Trim(detail);
    g_Family.loginTestDone = 1;
    if (g_Family.loginTestOk != 0) {
        if (g_Family.loginTestDetail.empty()) {
            g_Family.loginTestDetail = "SMTP login test successful.";
        }
        MCP_Log(kLogInfo, "SMTPTools: Login test passed.");
    } else {
        if (g_Family.loginTestDetail.empty()) {
            g_Family.loginTestDetail = plain::Trim(SMTP_GetLastError());
        }
        if (g_Family.loginTestDetail.empty()) {
            g_Family.loginTestDetail = "SMTP login test failed.";
        }
        plain::Log(kLogWarn, "SMTPTools: Login test failed. " + g_Family.loginTestDetail);
    }
    return g_Family.loginTestOk != 0;
}

// --- registration and dispatch

void INT_RegisterTools_SMTP(ToolFullDefArray& tools, int32_t& count) {
    g_Family = SmtpToolsState{};
    const bool smtpOn = RegisterSmtpSide(tools, count);
    if (smtpOn) {
        if (!INT_SMTPTools_CredentialsReady()) {
            MCP_Log(kLogInfo, "SMTPTools: SMTP tools registered without configured credentials.");
        } else if (!INT_SMTPTools_LoginTest()) {
            MCP_Log(kLogWarn, "SMTPTools: SMTP tools registered but login test failed.");
        } else {
            MCP_Log(kLogInfo, "SMTPTools: SMTP tools registered with verified credentials.");
        }
    } else {
        MCP_Log(kLogInfo, "SMTPTools: SMTP tools disabled by feature flags.");
    }
    const bool imapOn = RegisterImapSide(tools, count);
    if (imapOn) {
        MCP_Log(kLogInfo, plain::Trim(SMTP_GetImapHost()).empty()
                              ? "SMTPTools: IMAP tools registered without configured IMAP host."
                              : "SMTPTools: IMAP tools registered.");
    } else {
        MCP_Log(kLogInfo, "SMTPTools: IMAP tools disabled by feature flags.");
    }
    g_Family.enabled = smtpOn || imapOn ? 1 : 0;
}

const ToolTable& INT_SMTPToolTable() {
    return kTable;
}

// Routes by the word after "::" (any letter case). 0 while the family is not enabled.
int32_t FM_SMTP_Dispatcher(int32_t doc) {
    if (g_Family.enabled == 0) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(g_CallLock);
    return MCP_DispatchToolRow(kTable, doc);
}

// --- handlers

int32_t FM_SMTP_GetStatus(int32_t) {
    const char* tool = "SMTPTools::GetStatus";
    const bool ready = INT_SMTPTools_CredentialsReady();
    const ToolPayload result;
    if (!result) {
        return BuildFailed(tool);
    }
    SetText(result, L"status", ready ? "ok" : "error");
    result.SetNumber(L"ok", ready ? 1 : 0);
    SetText(result, L"error_code", ready ? "" : "CREDENTIALS_MISSING");
    SetText(result, L"error_message", ready ? "" : "SMTP credentials are not fully available.");
    SetText(result, L"tool", tool);
    result.SetNumber(L"credentials_ready", ready ? 1 : 0);
    SetText(result, L"smtp_host", SMTP_GetHost());
    result.SetNumber(L"smtp_port", SMTP_GetPort());
    result.SetNumber(L"smtp_tls_mode", SMTP_GetTlsMode());
    result.SetNumber(L"smtp_auth_mode", SMTP_GetAuthMode());
    SetText(result, L"user_name", SMTP_GetUser());
    SetText(result, L"from_address", SMTP_GetFromAddress());
    SetText(result, L"to_address", SMTP_GetToAddress());
    result.SetNumber(L"has_password", SMTP_HasPassword());
    result.SetNumber(L"login_test_checked", g_Family.loginTestDone);
    result.SetNumber(L"login_test_ok", g_Family.loginTestOk);
    SetText(result, L"login_test_detail", g_Family.loginTestDetail);
    result.SetNumber(L"tool_enabled", g_Family.enabled);
    SetText(result, L"next_action", "SMTPTools::Send");
    return result.Respond();
}

namespace {

// A message to send: each part from the arguments, else from the configured defaults.
struct SendArgs {
    std::string to, subject, body, from, attachments;
    int32_t timeoutMs = 0;  // 0 keeps the module's time-out
};

SendArgs ReadSendArgs(const ToolArgs& args) {
    SendArgs m;
    m.to = FirstArg(args, {"to"}, SMTP_GetToAddress());
    m.subject = FirstArg(args, {"subject"}, SMTP_GetSubject());
    if (m.subject.empty()) {
        m.subject = "SMTPTools message";
    }
    m.body = FirstArg(args, {"body_text", "body"}, SMTP_GetBody());
    m.from = FirstArg(args, {"from"}, SMTP_GetFromAddress());
    if (m.from.empty()) {
        m.from = SMTP_GetUser();
    }
    m.attachments = FirstArg(args, {"attachment_list"}, SMTP_GetAttachments());
    m.timeoutMs = INT_SMTPTools_ArgLong(args.doc(), ToolArgs::WidePath("timeout_ms"), 0);
    if (m.timeoutMs <= 0) {
        m.timeoutMs = INT_SMTPTools_ArgLong(args.doc(), L"params.timeout_ms", 0);
    }
    return m;
}

// Sends with the call's time-out in force, then restores the module's own. 0 when the send failed.
int32_t SendWithTimeout(const SendArgs& m, std::string& reply) {
    const int32_t savedTimeout = SMTP_GetTimeoutMs();
    if (m.timeoutMs > 0) {
        SMTP_SetTimeoutMs(m.timeoutMs);
    }
    const int32_t ok = SMTP_SendMail(m.from, m.to, m.subject, m.body, m.attachments, reply);
    if (m.timeoutMs > 0) {
        SMTP_SetTimeoutMs(savedTimeout);
    }
    return ok;
}

int32_t AnswerSent(const char* tool, const SendArgs& m, const std::string& reply) {
    const ToolPayload result;
    if (!result) {
        return BuildFailed(tool);
    }
    SetText(result, L"status", "ok");
    result.SetNumber(L"ok", 1);
    SetText(result, L"tool", tool);
    SetText(result, L"provider_id", "SMTP");
    SetText(result, L"profile_id", "runtime");
    SetText(result, L"error_code", "");
    SetText(result, L"error_message", "");
    SetText(result, L"next_action", "");
    SetText(result, L"from", m.from);
    SetText(result, L"to", m.to);
    SetText(result, L"subject", m.subject);
    result.SetNumber(L"body_length", static_cast<double>(m.body.size()));
    result.SetNumber(L"attachment_count", AttachmentEntries(m.attachments));
    SetText(result, L"server_reply", reply);
    return result.Respond();
}

// The head of an IMAP tool's success answer: {"tool", "status": "success", "mailbox"}.
void SetImapSuccess(const ToolPayload& result, const char* tool, const std::string& mailbox) {
    SetText(result, L"tool", tool);
    SetText(result, L"status", "success");
    SetText(result, L"mailbox", mailbox);
}

}  // namespace

int32_t FM_SMTP_Send(int32_t doc) {
    const char* tool = "SMTPTools::Send";
    if (!INT_SMTPTools_CredentialsReady()) {
        return MCP_IO_FailedResponse(tool, "CREDENTIALS_MISSING",
                                     "SMTP credentials are unavailable. Tool is not active without credentials.");
    }
    const SendArgs m = ReadSendArgs(ToolArgs(doc));
    if (plain::Trim(m.to).empty()) {
        return MCP_IO_FailedResponse(tool, "MISSING_PARAMETER",
                                     "Missing recipient address. Set 'to' or configure default ToAddress.");
    }
    if (plain::Trim(m.from).empty()) {
        return MCP_IO_FailedResponse(tool, "MISSING_PARAMETER",
                                     "Missing sender address. Set 'from' or configure default FromAddress.");
    }
    std::string reply;
    if (SendWithTimeout(m, reply) == 0) {
        const std::string why = SMTP_GetLastError();
        return MCP_IO_FailedResponse(tool, "SMTP_SEND_FAILED", why.empty() ? "SMTP send failed." : why);
    }
    return AnswerSent(tool, m, reply);
}

int32_t FM_SMTP_ListMessages(int32_t doc) {
    const char* tool = "SMTPTools::ListMessages";
    const ToolArgs args(doc);
    const std::string mailbox = ArgText(args, "mailbox", "INBOX");
    const std::string filter = ArgText(args, "subject_filter", "");
    const std::string openError = ImapOpen(mailbox);
    if (!openError.empty()) {
        return ImapError(tool, openError);
    }
    std::string ids;
    if ((filter.empty() ? SMTP_ImapSearchAll(ids) : SMTP_ImapSearchSubject(filter, ids)) == 0) {
        ids.clear();  // a failed search lists nothing
    }
    SMTP_ImapLogout();
    const ToolPayload result;
    if (!result) {
        return BuildFailed(tool);
    }
    SetImapSuccess(result, tool, mailbox);
    SetText(result, L"message_uids", ids);
    result.SetNumber(L"count", IdCount(ids));
    return result.Respond();
}

int32_t FM_SMTP_GetMessage(int32_t doc) {
    const char* tool = "SMTPTools::GetMessage";
    const ToolArgs args(doc);
    const std::string mailbox = ArgText(args, "mailbox", "INBOX");
    const std::string uid = ArgText(args, "uid", "");
    if (uid.empty()) {
        return ImapError(tool, "UID parameter is required");
    }
    const std::string openError = ImapOpen(mailbox);
    if (!openError.empty()) {
        return ImapError(tool, openError);
    }
    std::string content;
    if (SMTP_ImapFetchMessage(uid, content) == 0) {
        return ImapError(tool, ImapAbort());
    }
    SMTP_ImapLogout();
    const ToolPayload result;
    if (!result) {
        return BuildFailed(tool);
    }
    SetImapSuccess(result, tool, mailbox);
    SetText(result, L"uid", uid);
    SetText(result, L"content", content);
    return result.Respond();
}

int32_t FM_SMTP_DeleteMessage(int32_t doc) {
    const char* tool = "SMTPTools::DeleteMessage";
    const ToolArgs args(doc);
    const std::string mailbox = ArgText(args, "mailbox", "INBOX");
    const std::string uid = ArgText(args, "uid", "");
    if (uid.empty()) {
        return ImapError(tool, "UID parameter is required");
    }
    const std::string openError = ImapOpen(mailbox);
    if (!openError.empty()) {
        return ImapError(tool, openError);
    }
    if (SMTP_ImapMarkDeleted(uid) == 0 || SMTP_ImapExpunge() == 0) {
        return ImapError(tool, ImapAbort());
    }
    SMTP_ImapLogout();
    const ToolPayload result;
    if (!result) {
        return BuildFailed(tool);
    }
    SetImapSuccess(result, tool, mailbox);
    SetText(result, L"uid", uid);
    SetText(result, L"message", "Message marked as deleted and expunged");
    return result.Respond();
}

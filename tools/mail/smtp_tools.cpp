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

#include "core/plain_text.h"
#include "json/json.h"
#include "server/log.h"
#include "tools/mail/imap_client.h"
#include "tools/mail/smtp_client.h"
#include "tools/mail/smtp_settings.h"
#include "tools/registry/outcome.h"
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

// A new result document "{}", or 0.
int32_t NewResult() {
    return W_JSON_ParseString(L"{}");
}

void SetText(int32_t doc, const wchar_t* member, const std::string& utf8) {
    W_JSON_SetStringByPath(doc, member, plain::Wide(utf8));
}

void SetNumber(int32_t doc, const wchar_t* member, double value) {
    W_JSON_ObjectSetNumberByPath(doc, member, value);
}

int32_t BuildFailed(const char* tool) {
    return MCP_IO_FailedResponse(tool, "JSON_BUILD_FAILED", "Could not create response document.");
}

// The IMAP error document of a tool: {"tool", "status": "error", "error"}.
int32_t ImapError(const char* tool, const std::string& error) {
    const int32_t doc = NewResult();
    if (doc <= 0) {
        return BuildFailed(tool);
    }
    SetText(doc, L"tool", tool);
    SetText(doc, L"status", "error");
    SetText(doc, L"error", error);
    return INT_SMTPTools_Complete(doc);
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

// First non-empty argument of the given paths, else the fallback.
std::string FirstArg(int32_t doc, std::initializer_list<const wchar_t*> paths, const std::string& fallback) {
    for (const wchar_t* path : paths) {
        const std::string value = INT_SMTPTools_ArgText(doc, path, "");
        if (!value.empty()) {
            return value;
        }
    }
    return fallback;
}

}  // namespace

// --- argument readers and the result wrapper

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

// Serialises the result document compactly, frees it, and returns the COMPLETED response holding the text.
int32_t INT_SMTPTools_Complete(int32_t resultDoc) {
    const std::wstring text = W_JSON_ToString(resultDoc, 0, 0);
    W_JSON_FreeHandle(resultDoc);
    return MCP_IO_CompletedResponseW(text);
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
    const int32_t doc = NewResult();
    if (doc <= 0) {
        return BuildFailed(tool);
    }
    SetText(doc, L"status", ready ? "ok" : "error");
    SetNumber(doc, L"ok", ready ? 1 : 0);
    SetText(doc, L"error_code", ready ? "" : "CREDENTIALS_MISSING");
    SetText(doc, L"error_message", ready ? "" : "SMTP credentials are not fully available.");
    SetText(doc, L"tool", tool);
    SetNumber(doc, L"credentials_ready", ready ? 1 : 0);
    SetText(doc, L"smtp_host", SMTP_GetHost());
    SetNumber(doc, L"smtp_port", SMTP_GetPort());
    SetNumber(doc, L"smtp_tls_mode", SMTP_GetTlsMode());
    SetNumber(doc, L"smtp_auth_mode", SMTP_GetAuthMode());
    SetText(doc, L"user_name", SMTP_GetUser());
    SetText(doc, L"from_address", SMTP_GetFromAddress());
    SetText(doc, L"to_address", SMTP_GetToAddress());
    SetNumber(doc, L"has_password", SMTP_HasPassword());
    SetNumber(doc, L"login_test_checked", g_Family.loginTestDone);
    SetNumber(doc, L"login_test_ok", g_Family.loginTestOk);
    SetText(doc, L"login_test_detail", g_Family.loginTestDetail);
    SetNumber(doc, L"tool_enabled", g_Family.enabled);
    SetText(doc, L"next_action", "SMTPTools::Send");
    return INT_SMTPTools_Complete(doc);
}

int32_t FM_SMTP_Send(int32_t doc) {
    const char* tool = "SMTPTools::Send";
    if (!INT_SMTPTools_CredentialsReady()) {
        return MCP_IO_FailedResponse(tool, "CREDENTIALS_MISSING",
                                     "SMTP credentials are unavailable. Tool is not active without credentials.");
    }
    const std::string to = FirstArg(doc, {L"params.arguments.to", L"params.to"}, SMTP_GetToAddress());
    std::string subject = FirstArg(doc, {L"params.arguments.subject", L"params.subject"}, SMTP_GetSubject());
    if (subject.empty()) {
        subject = "SMTPTools message";
    }
    const std::string body =
        FirstArg(doc, {L"params.arguments.body_text", L"params.body_text", L"params.arguments.body", L"params.body"},
                 SMTP_GetBody());
    std::string from = FirstArg(doc, {L"params.arguments.from", L"params.from"}, SMTP_GetFromAddress());
    if (from.empty()) {
        from = SMTP_GetUser();
    }
    const std::string attachments =
        FirstArg(doc, {L"params.arguments.attachment_list", L"params.attachment_list"}, SMTP_GetAttachments());
    if (plain::Trim(to).empty()) {
        return MCP_IO_FailedResponse(tool, "MISSING_PARAMETER",
                                     "Missing recipient address. Set 'to' or configure default ToAddress.");
    }
    if (plain::Trim(from).empty()) {
        return MCP_IO_FailedResponse(tool, "MISSING_PARAMETER",
                                     "Missing sender address. Set 'from' or configure default FromAddress.");
    }
    const int32_t savedTimeout = SMTP_GetTimeoutMs();
    int32_t timeout = INT_SMTPTools_ArgLong(doc, L"params.arguments.timeout_ms", 0);
    if (timeout <= 0) {
        timeout = INT_SMTPTools_ArgLong(doc, L"params.timeout_ms", 0);
    }
    if (timeout > 0) {
        SMTP_SetTimeoutMs(timeout);
    }
    std::string reply;
    const int32_t ok = SMTP_SendMail(from, to, subject, body, attachments, reply);
    if (timeout > 0) {
        SMTP_SetTimeoutMs(savedTimeout);
    }
    if (ok == 0) {
        const std::string why = SMTP_GetLastError();
        return MCP_IO_FailedResponse(tool, "SMTP_SEND_FAILED", why.empty() ? "SMTP send failed." : why);
    }
    const int32_t result = NewResult();
    if (result <= 0) {
        return BuildFailed(tool);
    }
    SetText(result, L"status", "ok");
    SetNumber(result, L"ok", 1);
    SetText(result, L"tool", tool);
    SetText(result, L"provider_id", "SMTP");
    SetText(result, L"profile_id", "runtime");
    SetText(result, L"error_code", "");
    SetText(result, L"error_message", "");
    SetText(result, L"next_action", "");
    SetText(result, L"from", from);
    SetText(result, L"to", to);
    SetText(result, L"subject", subject);
    SetNumber(result, L"body_length", static_cast<double>(body.size()));
    SetNumber(result, L"attachment_count", AttachmentEntries(attachments));
    SetText(result, L"server_reply", reply);
    return INT_SMTPTools_Complete(result);
}

int32_t FM_SMTP_ListMessages(int32_t doc) {
    const char* tool = "SMTPTools::ListMessages";
    const std::string mailbox = INT_SMTPTools_ArgText(doc, L"params.arguments.mailbox", "INBOX");
    const std::string filter = INT_SMTPTools_ArgText(doc, L"params.arguments.subject_filter", "");
    const std::string openError = ImapOpen(mailbox);
    if (!openError.empty()) {
        return ImapError(tool, openError);
    }
    std::string ids;
    if ((filter.empty() ? SMTP_ImapSearchAll(ids) : SMTP_ImapSearchSubject(filter, ids)) == 0) {
        ids.clear();  // a failed search lists nothing
    }
    SMTP_ImapLogout();
    const int32_t result = NewResult();
    if (result <= 0) {
        return BuildFailed(tool);
    }
    SetText(result, L"tool", tool);
    SetText(result, L"status", "success");
    SetText(result, L"mailbox", mailbox);
    SetText(result, L"message_uids", ids);
    SetNumber(result, L"count", IdCount(ids));
    return INT_SMTPTools_Complete(result);
}

int32_t FM_SMTP_GetMessage(int32_t doc) {
    const char* tool = "SMTPTools::GetMessage";
    const std::string mailbox = INT_SMTPTools_ArgText(doc, L"params.arguments.mailbox", "INBOX");
    const std::string uid = INT_SMTPTools_ArgText(doc, L"params.arguments.uid", "");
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
    const int32_t result = NewResult();
    if (result <= 0) {
        return BuildFailed(tool);
    }
    SetText(result, L"tool", tool);
    SetText(result, L"status", "success");
    SetText(result, L"mailbox", mailbox);
    SetText(result, L"uid", uid);
    SetText(result, L"content", content);
    return INT_SMTPTools_Complete(result);
}

int32_t FM_SMTP_DeleteMessage(int32_t doc) {
    const char* tool = "SMTPTools::DeleteMessage";
    const std::string mailbox = INT_SMTPTools_ArgText(doc, L"params.arguments.mailbox", "INBOX");
    const std::string uid = INT_SMTPTools_ArgText(doc, L"params.arguments.uid", "");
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
    const int32_t result = NewResult();
    if (result <= 0) {
        return BuildFailed(tool);
    }
    SetText(result, L"tool", tool);
    SetText(result, L"status", "success");
    SetText(result, L"mailbox", mailbox);
    SetText(result, L"uid", uid);
    SetText(result, L"message", "Message marked as deleted and expunged");
    return INT_SMTPTools_Complete(result);
}

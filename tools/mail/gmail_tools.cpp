// GMail: registration (credential check and a one-time OAuth login test), the dispatcher and the seven handlers.
// Every handler answers a COMPLETED response whose text is a compact JSON envelope: {"success":true,"tool",
// "data"} with the API's reply as it is, or {"success":false,"tool","code","error"}. Only the dispatcher's own
// refusals are FAILED responses.
//
// State: g_Family (enabled, tested, passed, login message), guarded by g_FamilyLock. Registration writes it on the
// start-up thread; the login test may run again after GMAIL_ResetLoginTest. The lock is never held across the
// network test itself. Envelopes never carry a credential or a token.
#include "tools/mail/gmail_tools.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "config/config_file.h"
#include "config/hmac_base64.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "json/json.h"
#include "core/log.h"
#include "tools/mail/gmail_client.h"
#include "tools/mail/mail_tool_table.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_flags.h"
#include "tools/registry/tool_io_args.h"

namespace {

using plain::Lower;
using plain::Trim;
using plain::Upper;

struct GMailFamilyState {
    bool enabled = false;
    bool tested = false;
    bool passed = false;
    std::string loginMessage;
};

std::mutex g_FamilyLock;  // guards g_Family
GMailFamilyState g_Family;

constexpr char kFamily[] = "GMail";

// The tools in registration order; SendMessage, TrashMessage and ModifyLabels need feature state 2 (see
// INT_RegisterTools_GMail).
const ToolRow kRows[] = {
    {L"GMail::ListMessages",
     L"List Gmail Messages",
     L"List messages in Gmail inbox with optional filtering by labels and search query.",
     &FM_GMail_ListMessages,
     {{L"max_results", L"number", 0, L"Maximum number of messages to return (1-500, default 10)"},
      {L"label_ids", L"string", 0, L"Filter by label IDs (comma-separated, e.g., INBOX,UNREAD)"},
      {L"query", L"string", 0, L"Gmail search query (same syntax as Gmail web)"},
      {L"page_token", L"string", 0, L"Page token for pagination"}}},
    {L"GMail::Search",
     L"Search Gmail",
     L"Search Gmail using Gmail search syntax.",
     &FM_GMail_Search,
     {{L"query", L"string", 1, L"Gmail search query (required)"},
      {L"max_results", L"number", 0, L"Maximum results (1-500, default 10)"},
      {L"page_token", L"string", 0, L"Page token for pagination"}}},
    {L"GMail::GetMessage",
     L"Get Gmail Message",
     L"Get full details of a specific Gmail message by ID.",
     &FM_GMail_GetMessage,
     {{L"message_id", L"string", 1, L"Gmail message ID (required)"},
      {L"format", L"string", 0, L"Format: minimal, full, raw, metadata (default: full)"}}},
    {L"GMail::GetLabels", L"Get Gmail Labels", L"List all labels in the Gmail account.", &FM_GMail_GetLabels, {}},
    {L"GMail::SendMessage",
     L"Send Gmail Message",
     L"Send an email via Gmail. Requires user confirmation.",
     &FM_GMail_SendMessage,
     {{L"to", L"string", 1, L"Recipient email address (required)"},
      {L"subject", L"string", 0, L"Email subject"},
      {L"body", L"string", 0, L"Email body text"},
      {L"from", L"string", 0, L"Sender email (if different from default)"}}},
    {L"GMail::TrashMessage",
     L"Trash Gmail Message",
     L"Move a Gmail message to trash. Requires user confirmation.",
     &FM_GMail_TrashMessage,
     {{L"message_id", L"string", 1, L"Gmail message ID to trash (required)"}}},
    {L"GMail::ModifyLabels",
     L"Modify Gmail Labels",
     L"Add or remove labels from a Gmail message. Requires user confirmation.",
     &FM_GMail_ModifyLabels,
     {{L"message_id", L"string", 1, L"Gmail message ID (required)"},
      {L"add_labels", L"string", 0, L"Label IDs to add (comma-separated)"},
      {L"remove_labels", L"string", 0, L"Label IDs to remove (comma-separated)"}}},
};

const ToolTable kTable{kFamily, kRows, sizeof(kRows) / sizeof(kRows[0])};

bool IsSuccess(int32_t status) {
    return status >= 200 && status <= 299;
}

// 0 off, 1 on, 2 on with confirmation; 1 when the configuration has no flag for the tool. The essential mark (+4)
// that the editor adds is not part of the state: 4 is an essential tool switched off, not one switched on.
int32_t INT_GMailTools_FeatureFlag(const std::string& toolName) {
    if (MCP_ConfigDoc <= 0) {
        return 1;
    }
    const std::wstring path = L"featureFlags." + plain::Wide(Trim(toolName));
    if (W_JSON_FindNodeByPath(MCP_ConfigDoc, path) <= 0) {
        return 1;
    }
    int32_t value = INT_ParseFeatureFlagValue(W_JSON_GetValueAsString(MCP_ConfigDoc, path));  // 0..6
    if (value >= kFlagEssentialBit) {
        value -= kFlagEssentialBit;
    }
    return value > 2 ? 2 : (value < 0 ? 0 : value);
}

bool INT_GMailTools_HasCredentials() {
    return GMAIL_CredentialsComplete();
}

void INT_GMailTools_ResetLoginState() {
    std::lock_guard<std::mutex> lock(g_FamilyLock);
    g_Family.tested = false;
    g_Family.passed = false;
    g_Family.loginMessage.clear();
}

// Runs the OAuth test once between two resets and returns its result.
bool INT_GMailTools_LoginTest() {
    {
        std::lock_guard<std::mutex> lock(g_FamilyLock);
        if (g_Family.tested) {
            return g_Family.passed;
        }
    }
    const int32_t status = GMAIL_TestConnection();
    bool passed = IsSuccess(status);
    std::string message;
    if (passed) {
        message = "Gmail OAuth test successful.";
        MCP_Log(kLogInfo, L"GMailTools: Login test passed.");
    } else {
        message = Trim(GMAIL_GetLastError());
        if (message.empty()) {
            message = "Gmail OAuth test failed (HTTP " + std::to_string(status) + ")";
        }
        plain::Log(kLogWarn, "GMailTools: Login test failed. " + message);
    }
    std::lock_guard<std::mutex> lock(g_FamilyLock);
    g_Family.tested = true;
    g_Family.passed = passed;
    g_Family.loginMessage = message;
    return passed;
}

bool INT_GMailTools_Enabled() {
    std::lock_guard<std::mutex> lock(g_FamilyLock);
    return g_Family.enabled;
}

// The argument as UTF-8 text (a number as its decimal text), trimmed; the default when missing or empty.
std::string INT_GMailTools_ArgText(int32_t doc, const std::string& name, const std::string& defaultValue) {
    std::string text;
    if (!INT_IO_ReadJsonAsText(doc, ToolArgs::Path(name), text, 1)) {
        return defaultValue;
    }
    text = Trim(text);
    return text.empty() ? defaultValue : text;
}

// The argument rounded to an integer when it is a number (or a text holding one) greater than 0; else the default.
int32_t INT_GMailTools_ArgLong(int32_t doc, const std::string& name, int32_t defaultValue) {
    const std::string text = INT_GMailTools_ArgText(doc, name, std::string());
    if (text.empty()) {
        return defaultValue;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) {
        return defaultValue;
    }
    const double rounded = std::round(value);
    if (rounded <= 0) {
        return defaultValue;
    }
    return rounded > 2147483647.0 ? 2147483647 : static_cast<int32_t>(rounded);
}

int32_t INT_GMailTools_Complete(const std::string& envelope) {
    return MCP_IO_CompletedResponseW(plain::Wide(envelope));
}

int32_t INT_GMailTools_Success(const std::string& tool, const std::string& reply) {
    std::string envelope = "{\"success\":true,\"tool\":" + UTL_JsonQuote(tool);
    if (reply.find_first_not_of(" \t\r\n") != std::string::npos) {
        envelope += ",\"data\":" + reply;
    }
    return INT_GMailTools_Complete(envelope + "}");
}

int32_t INT_GMailTools_Failure(const std::string& tool, const std::string& code, const std::string& text) {
    return INT_GMailTools_Complete("{\"success\":false,\"tool\":" + UTL_JsonQuote(tool) +
                                   ",\"code\":" + UTL_JsonQuote(code) + ",\"error\":" + UTL_JsonQuote(text) + "}");
}

// The envelope of one module call: the reply on success, else the status and the module's last error.
int32_t INT_GMailTools_Answer(const std::string& tool, int32_t status, const std::string& reply) {
    if (IsSuccess(status)) {
        return INT_GMailTools_Success(tool, reply);
    }
    return INT_GMailTools_Failure(tool, std::to_string(status), GMAIL_GetLastError());
}

bool INT_GMailTools_HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

int32_t INT_GMailTools_MaxResults(int32_t doc) {
    const int32_t max = INT_GMailTools_ArgLong(doc, "max_results", kGmailDefaultMaxResults);
    return max > kGmailMaxResultsCap ? kGmailMaxResultsCap : max;
}

}  // namespace

// --- registration

void INT_RegisterTools_GMail(ToolFullDefArray& tools, int32_t& count) {
    {
        std::lock_guard<std::mutex> lock(g_FamilyLock);
        g_Family = GMailFamilyState{};
    }
    if (!INT_GMailTools_HasCredentials()) {
        MCP_Log(kLogInfo, L"GMailTools: Not registered (credentials unavailable).");
        return;
    }
    if (!INT_GMailTools_LoginTest()) {
        MCP_Log(kLogWarn, L"GMailTools: Not registered (OAuth login test failed).");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_FamilyLock);
        g_Family.enabled = true;
    }
    MCP_Log(kLogInfo, L"GMailTools: Registering tools...");
    const int32_t registered =
        INT_MailTools_RegisterRows(tools, count, kTable, &INT_GMailTools_FeatureFlag,
                                   {L"GMail::SendMessage", L"GMail::TrashMessage", L"GMail::ModifyLabels"});
    plain::Log(kLogInfo, "GMailTools: Registered " + std::to_string(registered) + " tools (enabled=1).");
}

const ToolTable& INT_GMailToolTable() {
    return kTable;
}

// --- dispatcher

std::string INT_GetToolMethodName(int32_t doc) {
    std::string name;
    for (const char* path : {"params.name", "tool", "method"}) {
        std::string text;
        if (INT_IO_ReadJsonAsText(doc, path, text, 1)) {
            name = Trim(text);
        }
        if (!name.empty()) {
            break;
        }
    }
    const size_t sep = name.find("::");
    return sep == std::string::npos ? name : name.substr(sep + 2);
}

// Refuses every call while the family is not enabled or its credentials are incomplete; otherwise routes by the
// second "::" field of "params.name", or the request's "method" member when that is empty, to the row of that word
// (any letter case).
int32_t FM_GMail_Dispatcher(int32_t doc) {
    if (!INT_GMailTools_Enabled()) {
        return MCP_IO_FailedResponse(
            kFamily, "NOT_ENABLED",
            "Gmail tools are not enabled. Check credentials and OAuth login test in server logs.");
    }
    if (!INT_GMailTools_HasCredentials()) {
        return MCP_IO_FailedResponse(kFamily, "NOT_CONFIGURED",
                                     "Gmail credentials not configured. Please set GmailClientId, "
                                     "GmailClientSecret, and GmailRefreshToken in config.");
    }
    std::string nameText;
    INT_IO_ReadJsonAsText(doc, "params.name", nameText, 1);
    std::string method = MCP_ToolFunctionWord(nameText);
    if (method.empty()) {
        std::string member;
        INT_IO_ReadJsonAsText(doc, "method", member, 1);
        method = Lower(Trim(member));
    }
    return INT_MailTools_DispatchMethod(kTable, doc, method, MailMethodMatch::kFunctionWord);
}

// --- handlers

int32_t FM_GMail_ListMessages(int32_t doc) {
    const int32_t max = INT_GMailTools_MaxResults(doc);
    std::string reply;
    const int32_t status =
        GMAIL_ListMessages(max, INT_GMailTools_ArgText(doc, "label_ids", ""), INT_GMailTools_ArgText(doc, "query", ""),
                           INT_GMailTools_ArgText(doc, "page_token", ""), reply);
    return INT_GMailTools_Answer("GMail::ListMessages", status, reply);
}

int32_t FM_GMail_Search(int32_t doc) {
    const char* tool = "GMail::Search";
    const int32_t max = INT_GMailTools_MaxResults(doc);
    const std::string query = INT_GMailTools_ArgText(doc, "query", "");
    if (query.empty()) {
        return INT_GMailTools_Failure(tool, "MISSING_QUERY", "Search query is required");
    }
    std::string reply;
    const int32_t status = GMAIL_ListMessages(max, "", query, INT_GMailTools_ArgText(doc, "page_token", ""), reply);
    return INT_GMailTools_Answer(tool, status, reply);
}

int32_t FM_GMail_GetMessage(int32_t doc) {
    const char* tool = "GMail::GetMessage";
    const std::string id = INT_GMailTools_ArgText(doc, "message_id", "");
    if (id.empty()) {
        return INT_GMailTools_Failure(tool, "MISSING_ID", "Message ID is required");
    }
    std::string format = INT_GMailTools_ArgText(doc, "format", "full");
    const std::string upper = Upper(format);
    if (upper != "MINIMAL" && upper != "FULL" && upper != "RAW" && upper != "METADATA") {
        format = "full";
    }
    std::string reply;
    const int32_t status = GMAIL_GetMessage(id, format, reply);
    return INT_GMailTools_Answer(tool, status, reply);
}

// Builds "To:", optional "From:", "Subject:" and a text/plain UTF-8 body, sent as base64url without padding. A
// line break in a header value would start a header of its own (a hidden Bcc, say), so it is refused.
int32_t FM_GMail_SendMessage(int32_t doc) {
    const char* tool = "GMail::SendMessage";
    const std::string to = INT_GMailTools_ArgText(doc, "to", "");
    const std::string subject = INT_GMailTools_ArgText(doc, "subject", "");
    const std::string body = INT_GMailTools_ArgText(doc, "body", "");
    const std::string from = INT_GMailTools_ArgText(doc, "from", "");
    if (to.empty()) {
        return INT_GMailTools_Failure(tool, "MISSING_TO", "Recipient (to) is required");
    }
    if (subject.empty() && body.empty()) {
        return INT_GMailTools_Failure(tool, "EMPTY_MESSAGE", "Subject or body is required");
    }
    if (INT_GMailTools_HasLineBreak(to) || INT_GMailTools_HasLineBreak(subject) || INT_GMailTools_HasLineBreak(from)) {
        return INT_GMailTools_Failure(tool, "INVALID_HEADER",
                                      "Recipient, sender and subject must not contain line breaks");
    }
    std::string message = "To: " + to + "\r\n";
    if (!from.empty()) {
        message += "From: " + from + "\r\n";
    }
    message += "Subject: " + subject + "\r\n";
    message += "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    message += body;
    std::string raw = UTL_Base64Encode(message);
    raw = plain::ReplaceAll(std::move(raw), "+", "-");
    raw = plain::ReplaceAll(std::move(raw), "/", "_");
    raw = plain::ReplaceAll(std::move(raw), "=", "");
    std::string reply;
    const int32_t status = GMAIL_SendRawMessage(raw, reply);
    return INT_GMailTools_Answer(tool, status, reply);
}

int32_t FM_GMail_TrashMessage(int32_t doc) {
    const char* tool = "GMail::TrashMessage";
    const std::string id = INT_GMailTools_ArgText(doc, "message_id", "");
    if (id.empty()) {
        return INT_GMailTools_Failure(tool, "MISSING_ID", "Message ID is required");
    }
    std::string reply;
    const int32_t status = GMAIL_TrashMessage(id, reply);
    return INT_GMailTools_Answer(tool, status, reply);
}

int32_t FM_GMail_GetLabels(int32_t /*doc*/) {
    std::string reply;
    const int32_t status = GMAIL_GetLabels(reply);
    return INT_GMailTools_Answer("GMail::GetLabels", status, reply);
}

int32_t FM_GMail_ModifyLabels(int32_t doc) {
    const char* tool = "GMail::ModifyLabels";
    const std::string id = INT_GMailTools_ArgText(doc, "message_id", "");
    const std::string add = INT_GMailTools_ArgText(doc, "add_labels", "");
    const std::string remove = INT_GMailTools_ArgText(doc, "remove_labels", "");
    if (id.empty()) {
        return INT_GMailTools_Failure(tool, "MISSING_ID", "Message ID is required");
    }
    if (add.empty() && remove.empty()) {
        return INT_GMailTools_Failure(tool, "NO_CHANGES", "At least one label to add or remove is required");
    }
    std::string reply;
    const int32_t status = GMAIL_ModifyLabels(id, add, remove, reply);
    return INT_GMailTools_Answer(tool, status, reply);
}

// --- family state for other modules

bool GMAIL_ToolsEnabled() {
    return INT_GMailTools_Enabled();
}

std::string GMAIL_GetLoginTestMessage() {
    std::lock_guard<std::mutex> lock(g_FamilyLock);
    return g_Family.loginMessage;
}

bool GMAIL_ResetLoginTest() {
    INT_GMailTools_ResetLoginState();
    return true;
}

bool GMAIL_RunLoginTest() {
    return INT_GMailTools_LoginTest();
}

// M365Tools: registration of the six "M365::" tools, their dispatcher and handlers. The family keeps no state:
// whether it works is decided on every call by the three credentials in the key store. Handlers never log.
#include "tools/mail/m365_tools.h"

#include <cmath>
#include <string>

#include "core/plain_text.h"
#include "json/json.h"
#include "core/log.h"
#include "tools/mail/gmail_tools.h"
#include "tools/mail/m365_client.h"
#include "tools/mail/m365_internal.h"
#include "tools/mail/mail_tool_table.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_flags.h"

using plain::Trim;
using plain::Upper;
using plain::Utf8;
using plain::Wide;

namespace {

constexpr const char* kM365Route = "M365";  // the router's M365 route, whose credential check this family supplies

// The tools in registration order; SendMessage and DeleteMessage need feature state 2 (see INT_RegisterTools_M365).
const ToolRow kRows[] = {
    {L"M365::ListMessages",
     L"List Outlook Messages",
     L"List messages from Microsoft 365 Outlook inbox with optional filtering.",
     &FM_M365_ListMessages,
     {{L"max_results", L"number", 0, L"Maximum number of messages to return (1-50, default 10)"},
      {L"filter", L"string", 0, L"Filter query (e.g., 'unread' for unread messages only)"},
      {L"orderby", L"string", 0, L"Sort order (e.g., 'receivedDateTime desc')"}}},
    {L"M365::GetMessage",
     L"Get Outlook Message",
     L"Get full details of a specific Outlook message by ID.",
     &FM_M365_GetMessage,
     {{L"message_id", L"string", 1, L"Message ID (required)"},
      {L"format", L"string", 0, L"Body format: 'text' or 'html' (default: text)"}}},
    {L"M365::GetFolders",
     L"Get Outlook Folders",
     L"List all mail folders in the Microsoft 365 mailbox.",
     &FM_M365_GetFolders,
     {}},
    {L"M365::SetReadState",
     L"Set Message Read State",
     L"Mark an Outlook message as read or unread.",
     &FM_M365_SetReadState,
     {{L"message_id", L"string", 1, L"Message ID (required)"},
      {L"is_read", L"boolean", 0, L"Read state: 1 for read, 0 for unread (default: 1)"}}},
    {L"M365::SendMessage",
     L"Send Outlook Message",
     L"Send an email via Microsoft 365 Outlook. Requires user confirmation.",
     &FM_M365_SendMessage,
     {{L"to", L"string", 1, L"Recipient email address(es), comma-separated (required)"},
      {L"subject", L"string", 0, L"Email subject"},
      {L"body", L"string", 0, L"Email body text"},
      {L"body_type", L"string", 0, L"Body format: 'text' or 'html' (default: text)"}}},
    {L"M365::DeleteMessage",
     L"Delete Outlook Message",
     L"Permanently delete an Outlook message. Requires user confirmation.",
     &FM_M365_DeleteMessage,
     {{L"message_id", L"string", 1, L"Message ID to delete (required)"}}},
};

const ToolTable kTable{"M365", kRows, sizeof(kRows) / sizeof(kRows[0])};

int32_t INT_M365_CredentialCheck() {
    return M365_HasCredentials() ? 1 : 0;
}

// The argument as text (a string as it stands, a number as its decimal text), trimmed; the default when it is
// missing or empty.
std::string INT_M365Tools_ArgText(int32_t doc, const std::string& name, const std::string& defaultValue) {
    const std::wstring path = ToolArgs::WidePath(name);
    const int32_t type = W_JSON_GetTypeByPath(doc, path);
    if (type != kJsonTypeString && type != kJsonTypeNumber) {
        return defaultValue;
    }
    const std::string value = Trim(Utf8(W_JSON_GetValueAsString(doc, path)));
    return value.empty() ? defaultValue : value;
}

// The argument read as a number (a JSON number or a numeric text) and rounded; the default unless it is above 0.
int32_t INT_M365Tools_ArgLong(int32_t doc, const std::string& name, int32_t defaultValue) {
    const std::string text = INT_M365Tools_ArgText(doc, name, "");
    if (text.empty()) {
        return defaultValue;
    }
    size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (...) {
        return defaultValue;
    }
    if (!std::isfinite(value)) {
        return defaultValue;
    }
    const double rounded = std::round(value);
    if (rounded <= 0) {
        return defaultValue;
    }
    return rounded > 2147483647.0 ? 2147483647 : static_cast<int32_t>(rounded);
}

int32_t INT_M365Tools_Success(const std::string& tool, const std::string& data) {
    std::string envelope = "{\"success\":true,\"tool\":\"" + INT_M365_JsonEscape(tool) + "\"";
    if (!data.empty()) {
        envelope += ",\"data\":" + data;
    }
    return MCP_IO_CompletedResponseW(Wide(envelope + "}"));
}

int32_t INT_M365Tools_Failure(const std::string& tool, const std::string& code, const std::string& error) {
    const std::string envelope = "{\"success\":false,\"tool\":\"" + INT_M365_JsonEscape(tool) + "\",\"code\":\"" +
                                 INT_M365_JsonEscape(code) + "\",\"error\":\"" + INT_M365_JsonEscape(error) + "\"}";
    return MCP_IO_CompletedResponseW(Wide(envelope));
}

int32_t INT_RequestFailed(const std::string& tool, int32_t status) {
    return INT_M365Tools_Failure(tool, std::to_string(status), M365_GetLastError());
}

bool INT_Ok(int32_t status) {
    return status >= 200 && status <= 299;
}

// "unread" and "read" (any case, anywhere in the text) select Graph's read-state filter; other texts send none.
std::string INT_MapFilter(const std::string& filter) {
    if (filter.empty()) {
        return std::string();
    }
    const std::string upper = Upper(filter);
    if (upper.find("UNREAD") != std::string::npos) {
        return "isRead eq false";
    }
    if (upper.find("READ") != std::string::npos) {
        return "isRead eq true";
    }
    return std::string();
}

}  // namespace

void INT_RegisterTools_M365(ToolFullDefArray& tools, int32_t& count) {
    // The router refuses M365 calls by this check, whether or not the tools get registered below.
    MCP_SetRouteCredentialCheck(kM365Route, &INT_M365_CredentialCheck);
    if (!M365_HasCredentials()) {
        MCP_Log(kLogInfo, "M365Tools: Not registered (credentials unavailable).");
        return;
    }
    MCP_Log(kLogInfo, "M365Tools: Registering tools...");
    const int32_t added = INT_MailTools_RegisterRows(tools, count, kTable, &MCP_GetToolFeatureState,
                                                     {L"M365::SendMessage", L"M365::DeleteMessage"});
    MCP_Log(kLogInfo, "M365Tools: Registered " + std::to_string(added) + " tools.");
}

const ToolTable& INT_M365ToolTable() {
    return kTable;
}

// Refuses calls once the credentials are gone; otherwise the method (the text after the first "::") must be a row's,
// letter case included.
int32_t FM_M365_Dispatcher(int32_t doc) {
    if (!M365_HasCredentials()) {
        return MCP_IO_FailedResponse("M365", "NOT_CONFIGURED",
                                     "Microsoft 365 credentials not configured. Please set M365_Primary_ClientId, "
                                     "M365_Primary_ClientSecret, and M365_Primary_RefreshToken in config.");
    }
    return INT_MailTools_DispatchMethod(kTable, doc, INT_GetToolMethodName(doc), MailMethodMatch::kWholeMethod);
}

int32_t FM_M365_ListMessages(int32_t doc) {
    const char* tool = "M365::ListMessages";
    std::string response;
    const int32_t status = M365_ListMessages(INT_M365Tools_ArgLong(doc, "max_results", kM365DefaultTop),
                                             INT_MapFilter(INT_M365Tools_ArgText(doc, "filter", "")),
                                             INT_M365Tools_ArgText(doc, "select", ""),
                                             INT_M365Tools_ArgText(doc, "orderby", ""), response);
    return INT_Ok(status) ? INT_M365Tools_Success(tool, response) : INT_RequestFailed(tool, status);
}

int32_t FM_M365_GetMessage(int32_t doc) {
    const char* tool = "M365::GetMessage";
    const std::string id = INT_M365Tools_ArgText(doc, "message_id", "");
    if (id.empty()) {
        return INT_M365Tools_Failure(tool, "MISSING_ID", "Message ID is required");
    }
    std::string response;
    const int32_t status = M365_GetMessage(id, INT_M365Tools_ArgText(doc, "format", ""), response);
    return INT_Ok(status) ? INT_M365Tools_Success(tool, response) : INT_RequestFailed(tool, status);
}

int32_t FM_M365_SendMessage(int32_t doc) {
    const char* tool = "M365::SendMessage";
    const std::string to = INT_M365Tools_ArgText(doc, "to", "");
    const std::string subject = INT_M365Tools_ArgText(doc, "subject", "");
    const std::string body = INT_M365Tools_ArgText(doc, "body", "");
    const std::string bodyType = INT_M365Tools_ArgText(doc, "body_type", "text");
    if (to.empty()) {
        return INT_M365Tools_Failure(tool, "MISSING_TO", "Recipient (to) is required");
    }
    if (subject.empty() && body.empty()) {
        return INT_M365Tools_Failure(tool, "EMPTY_MESSAGE", "Subject or body is required");
    }
    std::string response;
    const int32_t status = M365_SendMail(INT_M365_BuildMessageJson(to, subject, body, bodyType), response);
    return INT_Ok(status) ? INT_M365Tools_Success(tool, "{\"sent\":true}") : INT_RequestFailed(tool, status);
}

int32_t FM_M365_DeleteMessage(int32_t doc) {
    const char* tool = "M365::DeleteMessage";
    const std::string id = INT_M365Tools_ArgText(doc, "message_id", "");
    if (id.empty()) {
        return INT_M365Tools_Failure(tool, "MISSING_ID", "Message ID is required");
    }
    std::string response;
    const int32_t status = M365_DeleteMessage(id, response);
    return INT_Ok(status) ? INT_M365Tools_Success(tool, "{\"deleted\":true}") : INT_RequestFailed(tool, status);
}

int32_t FM_M365_GetFolders(int32_t) {
    const char* tool = "M365::GetFolders";
    std::string response;
    const int32_t status = M365_GetFolders(response);
    return INT_Ok(status) ? INT_M365Tools_Success(tool, response) : INT_RequestFailed(tool, status);
}

int32_t FM_M365_SetReadState(int32_t doc) {
    const char* tool = "M365::SetReadState";
    const std::string id = INT_M365Tools_ArgText(doc, "message_id", "");
    if (id.empty()) {
        return INT_M365Tools_Failure(tool, "MISSING_ID", "Message ID is required");
    }
    const bool isRead = ToolArgs(doc).Flag("is_read", true);
    std::string response;
    const int32_t status = M365_SetReadState(id, isRead ? 1 : 0, response);
    return INT_Ok(status) ? INT_M365Tools_Success(tool, response) : INT_RequestFailed(tool, status);
}

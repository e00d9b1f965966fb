// TeamsTools: registration of the fifteen "Teams::" tools, their dispatcher and handlers.
//
// State: g_family (enabled flag and the start-up login test), written only by registration, which runs on the
// initialising thread before calls are served; handlers only read the enabled flag. Handlers share the Teams
// module's state (tools/mail/teams_client.cpp), which guards itself.
#include "tools/mail/teams_tools.h"

#include <cmath>

#include "core/plain_text.h"
#include "json/json.h"
#include "core/log.h"
#include "tools/mail/mail_tool_table.h"
#include "tools/mail/teams_client.h"
#include "tools/mail/teams_internal.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_flags.h"

using plain::Trim;
using plain::Utf8;
using plain::Wide;

namespace {

constexpr const char* kTeamsRoute = "TEAMS";  // the router's Teams route, whose credential check this family supplies

struct LoginTestState {
    bool enabled = false;
    bool tested = false;
    bool result = false;
    std::string message;
};
LoginTestState g_family;  // see the file comment

// The tools in registration order; the ones that send, create, change or delete need feature state 2 (see
// INT_RegisterTools_Teams).
const ToolRow kRows[] = {
    {L"Teams::ListChats",
     L"List Teams Chats",
     L"List all chat conversations for the authenticated user.",
     &FM_Teams_ListChats,
     {{L"max_results", L"number", 0, L"Maximum number of chats to return (1-50, default 20)"}}},
    {L"Teams::ListChatMessages",
     L"Get Chat Messages",
     L"Get messages from a specific Teams chat.",
     &FM_Teams_ListChatMessages,
     {{L"chat_id", L"string", 1, L"Chat ID (required)"},
      {L"max_results", L"number", 0, L"Maximum messages to return (1-50, default 20)"}}},
    {L"Teams::SendChatMessage",
     L"Send Chat Message",
     L"Send a message to a Teams chat. Requires user confirmation.",
     &FM_Teams_SendChatMessage,
     {{L"chat_id", L"string", 1, L"Chat ID (required)"}, {L"message", L"string", 1, L"Message content (required)"}}},
    {L"Teams::ListTeams", L"List Teams", L"List all Microsoft Teams the user is a member of.", &FM_Teams_ListTeams, {}},
    {L"Teams::ListChannels",
     L"List Team Channels",
     L"List all channels in a specific Microsoft Team.",
     &FM_Teams_ListChannels,
     {{L"team_id", L"string", 1, L"Team ID (required)"}}},
    {L"Teams::ListChannelMessages",
     L"Get Channel Messages",
     L"Get messages from a Teams channel.",
     &FM_Teams_ListChannelMessages,
     {{L"team_id", L"string", 1, L"Team ID (required)"},
      {L"channel_id", L"string", 1, L"Channel ID (required)"},
      {L"max_results", L"number", 0, L"Maximum messages to return (1-50, default 20)"}}},
    {L"Teams::SendChannelMessage",
     L"Send Channel Message",
     L"Send a message to a Teams channel. Requires user confirmation.",
     &FM_Teams_SendChannelMessage,
     {{L"team_id", L"string", 1, L"Team ID (required)"},
      {L"channel_id", L"string", 1, L"Channel ID (required)"},
      {L"message", L"string", 1, L"Message content (required)"}}},
    {L"Teams::CreateMeeting",
     L"Create Teams Meeting",
     L"Create an online Teams meeting. Requires user confirmation.",
     &FM_Teams_CreateMeeting,
     {{L"subject", L"string", 0, L"Meeting subject (default: 'MCP Meeting')"},
      {L"start_time", L"string", 1, L"Start time in ISO 8601 format (required)"},
      {L"end_time", L"string", 1, L"End time in ISO 8601 format (required)"}}},
    {L"Teams::GetMeeting",
     L"Get Teams Meeting",
     L"Get details for an existing online Teams meeting.",
     &FM_Teams_GetMeeting,
     {{L"meeting_id", L"string", 1, L"Meeting ID (required)"}}},
    {L"Teams::ListContacts",
     L"List Contacts",
     L"List user's Outlook contacts with optional search.",
     &FM_Teams_ListContacts,
     {{L"max_results", L"number", 0, L"Maximum contacts to return (1-100, default 50)"},
      {L"search", L"string", 0, L"Search filter (name or email prefix)"}}},
    {L"Teams::GetContact",
     L"Get Contact Details",
     L"Get full details of a specific contact by ID.",
     &FM_Teams_GetContact,
     {{L"contact_id", L"string", 1, L"Contact ID (required)"}}},
    {L"Teams::ListRelevantPeople",
     L"List Relevant People",
     L"Get AI-ranked list of people you communicate with most.",
     &FM_Teams_ListRelevantPeople,
     {{L"max_results", L"number", 0, L"Maximum people to return (1-50, default 20)"},
      {L"search", L"string", 0, L"Search query for people"}}},
    {L"Teams::CreateContact",
     L"Create Contact",
     L"Add a new contact to Outlook. Requires confirmation.",
     &FM_Teams_CreateContact,
     {{L"given_name", L"string", 1, L"First name (required)"},
      {L"surname", L"string", 0, L"Last name"},
      {L"email", L"string", 0, L"Email address"},
      {L"mobile_phone", L"string", 0, L"Mobile phone number"}}},
    {L"Teams::UpdateContact",
     L"Update Contact",
     L"Update an existing contact. Requires confirmation.",
     &FM_Teams_UpdateContact,
     {{L"contact_id", L"string", 1, L"Contact ID (required)"},
      {L"given_name", L"string", 0, L"First name"},
      {L"surname", L"string", 0, L"Last name"},
      {L"email", L"string", 0, L"Email address"},
      {L"mobile_phone", L"string", 0, L"Mobile phone number"}}},
    {L"Teams::DeleteContact",
     L"Delete Contact",
     L"Permanently delete a contact. Requires confirmation.",
     &FM_Teams_DeleteContact,
     {{L"contact_id", L"string", 1, L"Contact ID (required)"}}},
};

const ToolTable kTable{"Teams", kRows, sizeof(kRows) / sizeof(kRows[0])};

int32_t INT_Teams_CredentialCheck() {
    return TEAMS_HasCredentials() ? 1 : 0;
}

// The value at `path` as text (a string as it stands, "null" for null, objects serialised), trimmed.
std::string INT_ValueAt(int32_t doc, const std::string& path) {
    return Trim(Utf8(W_JSON_GetValueAsString(doc, Wide(path))));
}

// The leading decimal number of a text (sign, digits, one fraction), 0 when it has none.
double INT_LeadingNumber(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    double value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1e12; ++i, any = true) {
        value = value * 10 + (text[i] - '0');
    }
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10, any = true) {
            value += (text[i] - '0') * scale;
        }
    }
    return any ? (negative ? -value : value) : 0;
}

std::string INT_Teams_GetArgText(int32_t doc, const std::string& name, const std::string& defaultValue) {
    std::string value = INT_ValueAt(doc, name);
    if (value.empty() && name.find('.') == std::string::npos) {
        // The places of an argument after the name itself, in order of preference.
        for (const std::string& path : {ToolArgs::Path(name), "arguments." + name, "params." + name}) {
            value = INT_ValueAt(doc, path);
            if (!value.empty()) {
                break;
            }
        }
    }
    return value.empty() ? defaultValue : value;
}

int32_t INT_Teams_GetArgInt(int32_t doc, const std::string& name, int32_t defaultValue) {
    const std::string text = INT_Teams_GetArgText(doc, name, "");
    if (text.empty()) {
        return defaultValue;
    }
    const double rounded = std::round(INT_LeadingNumber(text));
    return rounded > 2147483647.0 ? 2147483647 : (rounded < -2147483648.0 ? INT32_MIN : static_cast<int32_t>(rounded));
}

// Graph's reply is inserted as it stands; an empty reply becomes null so that the envelope stays JSON.
int32_t INT_Teams_SuccessResult(const std::string& tool, const std::string& data) {
    const std::string envelope = "{ \"tool\": \"" + INT_Teams_JsonEscape(tool) + "\", \"status\": \"success\", " +
                                 "\"data\": " + (Trim(data).empty() ? std::string("null") : data) + " }";
    return MCP_IO_CompletedResponseW(Wide(envelope));
}

int32_t INT_Teams_ErrorResult(const std::string& tool, const std::string& code, const std::string& message) {
    const std::string envelope = "{ \"tool\": \"" + INT_Teams_JsonEscape(tool) +
                                 "\", \"status\": \"error\", \"code\": \"" + INT_Teams_JsonEscape(code) +
                                 "\", \"message\": \"" + INT_Teams_JsonEscape(message) + "\" }";
    return MCP_IO_CompletedResponseW(Wide(envelope));
}

int32_t INT_Teams_Finish(const std::string& tool, int32_t status, const std::string& response) {
    if (status >= 200 && status <= 299) {
        return INT_Teams_SuccessResult(tool, response);
    }
    return INT_Teams_ErrorResult(tool, std::to_string(status), TEAMS_GetLastError());
}

int32_t INT_Missing(const std::string& tool, const std::string& message) {
    return INT_Teams_ErrorResult(tool, "MISSING_PARAM", message);
}

std::string INT_Teams_GetToolMethodName(int32_t doc) {
    std::string name;
    for (const char* path : {"params.name", "tool", "method"}) {
        name = INT_ValueAt(doc, path);
        if (!name.empty()) {
            break;
        }
    }
    const size_t sep = name.find("::");
    return sep == std::string::npos ? name : name.substr(sep + 2);
}

}  // namespace

// --- family state

bool TEAMS_ResetLoginTest() {
    g_family = LoginTestState{};
    return true;
}

// Runs the live grant once per registration; later calls return the stored result.
bool TEAMS_RunLoginTest() {
    if (g_family.tested) {
        return g_family.result;
    }
    g_family.result = TEAMS_TestConnection();
    g_family.tested = true;
    if (g_family.result) {
        g_family.message = "Microsoft Teams OAuth test successful.";
        MCP_Log(kLogInfo, "TeamsTools: Login test passed.");
    } else {
        g_family.message = Trim(TEAMS_GetLastError());
        if (g_family.message.empty()) {
            g_family.message = "Microsoft Teams OAuth test failed.";
        }
        plain::Log(kLogWarn, "TeamsTools: Login test failed. " + g_family.message);
    }
    return g_family.result;
}

bool TEAMS_IsEnabled() {
    return g_family.enabled;
}

std::string TEAMS_GetLoginTestMessage() {
    return g_family.message;
}

// --- registration and dispatch

void INT_RegisterTools_Teams(ToolFullDefArray& tools, int32_t& count) {
    // The router refuses Teams calls by this check, whether or not the tools get registered below.
    MCP_SetRouteCredentialCheck(kTeamsRoute, &INT_Teams_CredentialCheck);
    TEAMS_ResetLoginTest();
    if (!TEAMS_HasCredentials()) {
        MCP_Log(kLogInfo, "TeamsTools: Not registered (credentials unavailable).");
        return;
    }
    if (!TEAMS_RunLoginTest()) {
        MCP_Log(kLogWarn, "TeamsTools: Not registered (OAuth login test failed).");
        return;
    }
    g_family.enabled = true;
    MCP_Log(kLogInfo, "TeamsTools: Registering tools...");
    const int32_t added =
        INT_MailTools_RegisterRows(tools, count, kTable, &MCP_GetToolFeatureState,
                                   {L"Teams::SendChatMessage", L"Teams::SendChannelMessage", L"Teams::CreateMeeting",
                                    L"Teams::CreateContact", L"Teams::UpdateContact", L"Teams::DeleteContact"});
    MCP_Log(kLogInfo, "TeamsTools: Registered " + std::to_string(added) + " tools (enabled=1).");
}

const ToolTable& INT_TeamsToolTable() {
    return kTable;
}

// Refuses calls while the family is not enabled or its credentials are gone; otherwise the method (the text after
// the first "::") must be a row's, letter case included.
int32_t FM_Teams_Dispatcher(int32_t doc) {
    if (!g_family.enabled) {
        return MCP_IO_FailedResponse(
            "Teams", "NOT_ENABLED",
            "Microsoft Teams tools are not enabled. Check credentials and OAuth login test in server logs.");
    }
    if (!TEAMS_HasCredentials()) {
        return MCP_IO_FailedResponse("Teams", "NOT_CONFIGURED",
                                     "Microsoft Teams credentials not configured. Please set Teams_Primary_ClientId "
                                     "and Teams_Primary_RefreshToken in config.");
    }
    return INT_MailTools_DispatchMethod(kTable, doc, INT_Teams_GetToolMethodName(doc), MailMethodMatch::kWholeMethod);
}

// --- handlers

int32_t FM_Teams_ListChats(int32_t doc) {
    std::string response;
    const int32_t status = TEAMS_ListChats(INT_Teams_GetArgInt(doc, "max_results", 20), response);
    return INT_Teams_Finish("Teams::ListChats", status, response);
}

int32_t FM_Teams_ListChatMessages(int32_t doc) {
    const char* tool = "Teams::ListChatMessages";
    const std::string chatId = INT_Teams_GetArgText(doc, "chat_id", "");
    if (chatId.empty()) {
        return INT_Missing(tool, "chat_id is required");
    }
    std::string response;
    const int32_t status = TEAMS_ListChatMessages(chatId, INT_Teams_GetArgInt(doc, "max_results", 20), response);
    return INT_Teams_Finish(tool, status, response);
}

int32_t FM_Teams_SendChatMessage(int32_t doc) {
    const char* tool = "Teams::SendChatMessage";
    const std::string chatId = INT_Teams_GetArgText(doc, "chat_id", "");
    const std::string message = INT_Teams_GetArgText(doc, "message", "");
    if (chatId.empty()) {
        return INT_Missing(tool, "chat_id is required");
    }
    if (message.empty()) {
        return INT_Missing(tool, "message is required");
    }
    std::string response;
    const int32_t status = TEAMS_SendChatMessage(chatId, message, response);
    return INT_Teams_Finish(tool, status, response);
}

int32_t FM_Teams_ListTeams(int32_t) {
    std::string response;
    const int32_t status = TEAMS_ListJoinedTeams(response);
    return INT_Teams_Finish("Teams::ListTeams", status, response);
}

int32_t FM_Teams_ListChannels(int32_t doc) {
    const char* tool = "Teams::ListChannels";
    const std::string teamId = INT_Teams_GetArgText(doc, "team_id", "");
    if (teamId.empty()) {
        return INT_Missing(tool, "team_id is required");
    }
    std::string response;
    const int32_t status = TEAMS_ListChannels(teamId, response);
    return INT_Teams_Finish(tool, status, response);
}

int32_t FM_Teams_ListChannelMessages(int32_t doc) {
    const char* tool = "Teams::ListChannelMessages";
    const std::string teamId = INT_Teams_GetArgText(doc, "team_id", "");
    const std::string channelId = INT_Teams_GetArgText(doc, "channel_id", "");
    if (teamId.empty()) {
        return INT_Missing(tool, "team_id is required");
    }
    if (channelId.empty()) {
        return INT_Missing(tool, "channel_id is required");
    }
    std::string response;
    const int32_t status =
        TEAMS_ListChannelMessages(teamId, channelId, INT_Teams_GetArgInt(doc, "max_results", 20), response);
    return INT_Teams_Finish(tool, status, response);
}

int32_t FM_Teams_SendChannelMessage(int32_t doc) {
    const char* tool = "Teams::SendChannelMessage";
    const std::string teamId = INT_Teams_GetArgText(doc, "team_id", "");
    const std::string channelId = INT_Teams_GetArgText(doc, "channel_id", "");
    const std::string message = INT_Teams_GetArgText(doc, "message", "");
    if (teamId.empty()) {
        return INT_Missing(tool, "team_id is required");
    }
    if (channelId.empty()) {
        return INT_Missing(tool, "channel_id is required");
    }
    if (message.empty()) {
        return INT_Missing(tool, "message is required");
    }
    std::string response;
    const int32_t status = TEAMS_SendChannelMessage(teamId, channelId, message, response);
    return INT_Teams_Finish(tool, status, response);
}

int32_t FM_Teams_CreateMeeting(int32_t doc) {
    const char* tool = "Teams::CreateMeeting";
    const std::string subject = INT_Teams_GetArgText(doc, "subject", "MCP Meeting");
    const std::string start = INT_Teams_GetArgText(doc, "start_time", "");
    const std::string end = INT_Teams_GetArgText(doc, "end_time", "");
    if (start.empty()) {
        return INT_Missing(tool, "start_time is required (ISO 8601 format)");
    }
    if (end.empty()) {
        return INT_Missing(tool, "end_time is required (ISO 8601 format)");
    }
    std::string response;
    const int32_t status = TEAMS_CreateOnlineMeeting(subject, start, end, response);
    return INT_Teams_Finish(tool, status, response);
}

int32_t FM_Teams_GetMeeting(int32_t doc) {
    const char* tool = "Teams::GetMeeting";
    const std::string meetingId = INT_Teams_GetArgText(doc, "meeting_id", "");
    if (meetingId.empty()) {
        return INT_Missing(tool, "meeting_id is required");
    }
    std::string response;
    const int32_t status = TEAMS_GetOnlineMeeting(meetingId, response);
    return INT_Teams_Finish(tool, status, response);
}

int32_t FM_Teams_ListContacts(int32_t doc) {
    std::string response;
    const int32_t status = TEAMS_ListContacts(INT_Teams_GetArgInt(doc, "max_results", 50),
                                              INT_Teams_GetArgText(doc, "search", ""), response);
    return INT_Teams_Finish("Teams::ListContacts", status, response);
}

int32_t FM_Teams_GetContact(int32_t doc) {
    const char* tool = "Teams::GetContact";
    const std::string contactId = INT_Teams_GetArgText(doc, "contact_id", "");
    if (contactId.empty()) {
        return INT_Missing(tool, "contact_id is required");
    }
    std::string response;
    const int32_t status = TEAMS_GetContact(contactId, response);
    return INT_Teams_Finish(tool, status, response);
}

int32_t FM_Teams_ListRelevantPeople(int32_t doc) {
    std::string response;
    const int32_t status = TEAMS_ListRelevantPeople(INT_Teams_GetArgInt(doc, "max_results", 20),
                                                    INT_Teams_GetArgText(doc, "search", ""), response);
    return INT_Teams_Finish("Teams::ListRelevantPeople", status, response);
}

int32_t FM_Teams_CreateContact(int32_t doc) {
    const char* tool = "Teams::CreateContact";
    const std::string givenName = INT_Teams_GetArgText(doc, "given_name", "");
    if (givenName.empty()) {
        return INT_Missing(tool, "given_name is required");
    }
    std::string response;
    const int32_t status =
        TEAMS_CreateContact(givenName, INT_Teams_GetArgText(doc, "surname", ""), INT_Teams_GetArgText(doc, "email", ""),
                            INT_Teams_GetArgText(doc, "mobile_phone", ""), response);
    return INT_Teams_Finish(tool, status, response);
}

int32_t FM_Teams_UpdateContact(int32_t doc) {
    const char* tool = "Teams::UpdateContact";
    const std::string contactId = INT_Teams_GetArgText(doc, "contact_id", "");
    if (contactId.empty()) {
        return INT_Missing(tool, "contact_id is required");
    }
    const std::string givenName = INT_Teams_GetArgText(doc, "given_name", "");
    const std::string surname = INT_Teams_GetArgText(doc, "surname", "");
    const std::string email = INT_Teams_GetArgText(doc, "email", "");
    const std::string mobile = INT_Teams_GetArgText(doc, "mobile_phone", "");
    if ((givenName + surname + email + mobile).empty()) {
        return INT_Missing(tool, "At least one field (given_name, surname, email, mobile_phone) must be provided");
    }
    std::string response;
    const int32_t status = TEAMS_UpdateContact(contactId, givenName, surname, email, mobile, response);
    return INT_Teams_Finish(tool, status, response);
}

int32_t FM_Teams_DeleteContact(int32_t doc) {
    const char* tool = "Teams::DeleteContact";
    const std::string contactId = INT_Teams_GetArgText(doc, "contact_id", "");
    if (contactId.empty()) {
        return INT_Missing(tool, "contact_id is required");
    }
    std::string response;
    const int32_t status = TEAMS_DeleteContact(contactId, response);
    if (status >= 200 && status <= 299) {
        return INT_Teams_SuccessResult(tool, "{ \"deleted\": true }");
    }
    return INT_Teams_Finish(tool, status, response);
}

// The Teams module's Graph requests: each builds a path, an optional query and an optional one-line JSON body and
// hands them to TEAMS_GraphRequest. Ids become one percent-encoded path segment, so an id from a client can never
// change the request's path or query; body texts are JSON-escaped. No state of its own.
#include <string>

#include "core/plain_text.h"
#include "tools/mail/teams_client.h"
#include "tools/mail/teams_internal.h"

using plain::Trim;

namespace {

constexpr int32_t kMaxChatCount = 50;
constexpr int32_t kMaxContactCount = 100;
constexpr int32_t kMaxPeopleCount = 50;

int32_t INT_Clamp(int32_t count, int32_t maxCount) {
    return count < 0 ? 0 : (count > maxCount ? maxCount : count);
}

// "?$top=N" (or "&$top=N" when the path already carries a query); nothing for 0.
std::string INT_AppendTop(const std::string& path, int32_t count) {
    if (count <= 0) {
        return path;
    }
    return path + (path.find('?') != std::string::npos ? "&$top=" : "?$top=") + std::to_string(count);
}

std::string INT_Seg(const std::string& id) {
    return INT_Teams_UrlEncodeTrimmed(id);
}

std::string INT_Quoted(const std::string& text) {
    return "\"" + INT_Teams_JsonEscape(text) + "\"";
}

std::string INT_MessageBody(const std::string& text) {
    return "{ \"body\": { \"contentType\": \"text\", \"content\": " + INT_Quoted(text) + " } }";
}

// The OData way of writing an apostrophe inside a quoted string literal.
std::string INT_DoubleApostrophes(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out;
}

}  // namespace

int32_t TEAMS_ListChats(int32_t count, std::string& response) {
    return TEAMS_GraphRequest("GET", INT_AppendTop("/me/chats", INT_Clamp(count, kMaxChatCount)), "", response);
}

int32_t TEAMS_ListChatMessages(const std::string& chatId, int32_t count, std::string& response) {
    const std::string path = "/me/chats/" + INT_Seg(chatId) + "/messages";
    return TEAMS_GraphRequest("GET", INT_AppendTop(path, INT_Clamp(count, kMaxChatCount)), "", response);
}

int32_t TEAMS_SendChatMessage(const std::string& chatId, const std::string& text, std::string& response) {
    return TEAMS_GraphRequest("POST", "/me/chats/" + INT_Seg(chatId) + "/messages", INT_MessageBody(text), response);
}

int32_t TEAMS_ListJoinedTeams(std::string& response) {
    return TEAMS_GraphRequest("GET", "/me/joinedTeams", "", response);
}

int32_t TEAMS_ListChannels(const std::string& teamId, std::string& response) {
    return TEAMS_GraphRequest("GET", "/teams/" + INT_Seg(teamId) + "/channels", "", response);
}

int32_t TEAMS_ListChannelMessages(const std::string& teamId,
                                  const std::string& channelId,
                                  int32_t count,
                                  std::string& response) {
    const std::string path = "/teams/" + INT_Seg(teamId) + "/channels/" + INT_Seg(channelId) + "/messages";
    return TEAMS_GraphRequest("GET", INT_AppendTop(path, INT_Clamp(count, kMaxChatCount)), "", response);
}

int32_t TEAMS_SendChannelMessage(const std::string& teamId,
                                 const std::string& channelId,
                                 const std::string& text,
                                 std::string& response) {
    const std::string path = "/teams/" + INT_Seg(teamId) + "/channels/" + INT_Seg(channelId) + "/messages";
    return TEAMS_GraphRequest("POST", path, INT_MessageBody(text), response);
}

int32_t TEAMS_CreateOnlineMeeting(const std::string& subject,
                                  const std::string& startTime,
                                  const std::string& endTime,
                                  std::string& response) {
    const std::string body = "{ \"subject\": " + INT_Quoted(subject) + ", \"startDateTime\": " + INT_Quoted(startTime) +
                             ", \"endDateTime\": " + INT_Quoted(endTime) + " }";
    return TEAMS_GraphRequest("POST", "/me/onlineMeetings", body, response);
}

int32_t TEAMS_GetOnlineMeeting(const std::string& meetingId, std::string& response) {
    return TEAMS_GraphRequest("GET", "/me/onlineMeetings/" + INT_Seg(meetingId), "", response);
}

int32_t TEAMS_ListContacts(int32_t count, const std::string& search, std::string& response) {
    std::string path = "/me/contacts";
    const std::string term = Trim(search);
    if (!term.empty()) {
        const std::string quoted = INT_DoubleApostrophes(term);
        const std::string filter =
            "startswith(displayName,'" + quoted + "') or startswith(emailAddresses/any(a:a/address),'" + quoted + "')";
        path += "?$filter=" + INT_Teams_UrlEncode(filter);
    }
    return TEAMS_GraphRequest("GET", INT_AppendTop(path, INT_Clamp(count, kMaxContactCount)), "", response);
}

int32_t TEAMS_GetContact(const std::string& contactId, std::string& response) {
    return TEAMS_GraphRequest("GET", "/me/contacts/" + INT_Seg(contactId), "", response);
}

int32_t TEAMS_ListRelevantPeople(int32_t count, const std::string& search, std::string& response) {
    std::string path = "/me/people";
    const std::string term = Trim(search);
    if (!term.empty()) {
        path += "?$search=" + INT_Teams_UrlEncode(term);
    }
    return TEAMS_GraphRequest("GET", INT_AppendTop(path, INT_Clamp(count, kMaxPeopleCount)), "", response);
}

int32_t TEAMS_CreateContact(const std::string& givenName,
                            const std::string& surname,
                            const std::string& email,
                            const std::string& mobilePhone,
                            std::string& response) {
    std::string emails = "[]";
    if (!Trim(email).empty()) {
        emails = "[{ \"address\": " + INT_Quoted(email) + ", \"name\": \"" + INT_Teams_JsonEscape(givenName) + " " +
                 INT_Teams_JsonEscape(surname) + "\" }]";
    }
    std::string body = "{ \"givenName\": " + INT_Quoted(givenName) + ", \"surname\": " + INT_Quoted(surname) +
                       ", \"emailAddresses\": " + emails;
    if (!Trim(mobilePhone).empty()) {
        body += ", \"mobilePhone\": " + INT_Quoted(mobilePhone);
    }
    body += " }";
    return TEAMS_GraphRequest("POST", "/me/contacts", body, response);
}

int32_t TEAMS_UpdateContact(const std::string& contactId,
                            const std::string& givenName,
                            const std::string& surname,
                            const std::string& email,
                            const std::string& mobilePhone,
                            std::string& response) {
    std::string members;
    auto add = [&members](const std::string& member) { members += (members.empty() ? "" : ", ") + member; };
    if (!Trim(givenName).empty()) {
        add("\"givenName\": " + INT_Quoted(givenName));
    }
    if (!Trim(surname).empty()) {
        add("\"surname\": " + INT_Quoted(surname));
    }
    if (!Trim(email).empty()) {
        add("\"emailAddresses\": [{ \"address\": " + INT_Quoted(email) + " }]");
    }
    if (!Trim(mobilePhone).empty()) {
        add("\"mobilePhone\": " + INT_Quoted(mobilePhone));
    }
    return TEAMS_GraphRequest("PATCH", "/me/contacts/" + INT_Seg(contactId), "{ " + members + " }", response);
}

int32_t TEAMS_DeleteContact(const std::string& contactId, std::string& response) {
    return TEAMS_GraphRequest("DELETE", "/me/contacts/" + INT_Seg(contactId), "", response);
}

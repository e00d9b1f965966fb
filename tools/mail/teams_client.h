// The Teams module: one process-wide settings record, the OAuth2 credentials of one profile in the key store, the
// cached Microsoft Graph access token (renewed by the refresh-token grant, a rotated refresh token saved back) and
// the Graph requests of the Teams tools. Texts are UTF-8 byte strings; replies are the bytes received.
//
// Statuses of the requests: the HTTP status of Graph's reply; 401 when no access token could be had; 0 when no
// request object could be made, the method is unknown or no reply arrived. The module's last-error text says why;
// no credential or token is ever placed in it.
#pragma once

#include <cstdint>
#include <string>

constexpr char kTeamsDefaultProfile[] = "Teams_Primary";
constexpr char kTeamsDefaultTenant[] = "common";
constexpr int32_t kTeamsDefaultTimeoutMs = 30000;
constexpr int32_t kTeamsMinTimeoutMs = 5000;
constexpr int32_t kTeamsMaxTimeoutMs = 120000;

// --- settings and last error
bool TEAMS_ResetSettings();
bool TEAMS_SetProfile(const std::string& profile);
std::string TEAMS_GetProfile();
bool TEAMS_SetTenantId(const std::string& tenantId);
std::string TEAMS_GetTenantId();
bool TEAMS_SetUserEmail(const std::string& email);
std::string TEAMS_GetUserEmail();
bool TEAMS_SetTimeout(int32_t ms);
int32_t TEAMS_GetTimeout();
bool TEAMS_SetScopes(const std::string& scopes);
std::string TEAMS_GetScopes();
bool TEAMS_ClearToken();
std::string TEAMS_GetCachedAccessToken();
std::string TEAMS_GetLastError();

// Where the module sends its requests: the Graph v1.0 base (".../v1.0") and the identity platform's root (the
// token path "/<tenant>/oauth2/v2.0/token" is appended). Empty texts restore the real service addresses.
// Process-wide; not touched by TEAMS_ResetSettings.
void TEAMS_SetServiceUrls(const std::string& graphBase, const std::string& identityRoot);
std::string TEAMS_GetGraphBaseUrl();
std::string TEAMS_GetIdentityRootUrl();

// --- credentials (key store, names "<profile>_ClientId", "_ClientSecret", "_RefreshToken")
bool TEAMS_SaveClientId(const std::string& value);
bool TEAMS_LoadClientId(std::string& value);
bool TEAMS_SaveClientSecret(const std::string& value);
bool TEAMS_LoadClientSecret(std::string& value);  // always true: the secret is optional here
bool TEAMS_SaveRefreshToken(const std::string& value);
bool TEAMS_LoadRefreshToken(std::string& value);
bool TEAMS_LoadCredentials(std::string& clientId, std::string& clientSecret, std::string& refreshToken);
bool TEAMS_DeleteCredentials();
bool TEAMS_HasCredentials();
bool TEAMS_ConfigureCredentials(const std::string& clientId,
                                const std::string& clientSecret,
                                const std::string& refreshToken,
                                const std::string& profile);

// --- access token and the request routine
int32_t TEAMS_GetAccessToken(std::string& token);
int32_t TEAMS_ForceTokenRefresh();
bool TEAMS_TestConnection();
// pathOrUrl: a path below the Graph v1.0 base ("/me/chats"), or a whole address beginning with "http".
int32_t TEAMS_GraphRequest(const std::string& method,
                           const std::string& pathOrUrl,
                           const std::string& body,
                           std::string& response);

// --- Graph requests (ids trimmed and percent-encoded as one path segment; counts clamped, 0 sends no $top)
int32_t TEAMS_ListChats(int32_t count, std::string& response);
int32_t TEAMS_ListChatMessages(const std::string& chatId, int32_t count, std::string& response);
int32_t TEAMS_SendChatMessage(const std::string& chatId, const std::string& text, std::string& response);
int32_t TEAMS_ListJoinedTeams(std::string& response);
int32_t TEAMS_ListChannels(const std::string& teamId, std::string& response);
int32_t TEAMS_ListChannelMessages(const std::string& teamId,
                                  const std::string& channelId,
                                  int32_t count,
                                  std::string& response);
int32_t TEAMS_SendChannelMessage(const std::string& teamId,
                                 const std::string& channelId,
                                 const std::string& text,
                                 std::string& response);
int32_t TEAMS_CreateOnlineMeeting(const std::string& subject,
                                  const std::string& startTime,
                                  const std::string& endTime,
                                  std::string& response);
int32_t TEAMS_GetOnlineMeeting(const std::string& meetingId, std::string& response);
int32_t TEAMS_ListContacts(int32_t count, const std::string& search, std::string& response);
int32_t TEAMS_GetContact(const std::string& contactId, std::string& response);
int32_t TEAMS_ListRelevantPeople(int32_t count, const std::string& search, std::string& response);
int32_t TEAMS_CreateContact(const std::string& givenName,
                            const std::string& surname,
                            const std::string& email,
                            const std::string& mobilePhone,
                            std::string& response);
int32_t TEAMS_UpdateContact(const std::string& contactId,
                            const std::string& givenName,
                            const std::string& surname,
                            const std::string& email,
                            const std::string& mobilePhone,
                            std::string& response);
int32_t TEAMS_DeleteContact(const std::string& contactId, std::string& response);

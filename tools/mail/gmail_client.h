// The Gmail module: one process-wide settings record, the OAuth2 credentials of one profile in the key store, the
// cached access token and the Gmail REST v1 requests of the GMail tools. Texts are UTF-8 byte strings; replies are
// the bytes received. Statuses: 200..299 success (the HTTP status), -4 missing input or credential, -3 empty access
// token, -1 no request object or transport failure, any other value the HTTP status or the HTTP client's error
// code. The module's last-error text says why; no secret is ever placed in it.
#pragma once

#include <cstdint>
#include <string>

constexpr char kGmailDefaultProfile[] = "Gmail_Primary";
constexpr int32_t kGmailDefaultTimeoutMs = 30000;
constexpr int32_t kGmailMinTimeoutMs = 1000;
constexpr int32_t kGmailMaxTimeoutMs = 300000;
constexpr int32_t kGmailDefaultMaxResults = 10;
constexpr int32_t kGmailMaxResultsCap = 500;

// --- settings
bool GMAIL_ResetSettings();
std::string GMAIL_GetLastError();
void GMAIL_SetProfile(const std::string& profile);
std::string GMAIL_GetProfile();
void GMAIL_SetUserEmail(const std::string& email);
std::string GMAIL_GetUserEmail();
bool GMAIL_SetTimeout(int32_t ms);
int32_t GMAIL_GetTimeout();
void GMAIL_SetScope(const std::string& scope);
std::string GMAIL_GetScope();
bool GMAIL_ClearToken();

// Where the module sends its requests: the API base (".../gmail/v1") and the token endpoint. Empty texts restore
// the real service addresses. Process-wide; not touched by GMAIL_ResetSettings.
void GMAIL_SetServiceUrls(const std::string& apiBase, const std::string& tokenUrl);
std::string GMAIL_GetApiBaseUrl();
std::string GMAIL_GetTokenUrl();

// --- credentials (key store, machine-bound, names "<profile>_ClientId" and so on)
bool GMAIL_SaveClientId(const std::string& value);
bool GMAIL_LoadClientId(std::string& value);
bool GMAIL_SaveClientSecret(const std::string& value);
bool GMAIL_LoadClientSecret(std::string& value);
bool GMAIL_SaveRefreshToken(const std::string& value);
bool GMAIL_LoadRefreshToken(std::string& value);
bool GMAIL_DeleteCredentials();
bool GMAIL_HasCredentials();
bool GMAIL_CredentialsComplete();
// True when all three loads succeed (the values are not tested for emptiness).
bool GMAIL_LoadCredentials(std::string& clientId, std::string& clientSecret, std::string& refreshToken);
// Resets the settings, sets the profile (empty: the default) and saves each non-empty credential; false at the
// first save that fails.
bool GMAIL_ConfigureCredentials(const std::string& clientId,
                                const std::string& clientSecret,
                                const std::string& refreshToken,
                                const std::string& profile);

// --- access token
int32_t GMAIL_GetAccessToken(std::string& token);
std::string GMAIL_GetCachedAccessToken();
bool GMAIL_InvalidateToken();
int32_t GMAIL_TestConnection();

// --- requests (reply: the body as received, also for a status outside 200..299)
int32_t GMAIL_ListMessages(int32_t maxResults,
                           const std::string& labelIds,
                           const std::string& query,
                           const std::string& pageToken,
                           std::string& reply);
int32_t GMAIL_GetMessage(const std::string& messageId, const std::string& format, std::string& reply);
int32_t GMAIL_SendRawMessage(const std::string& rawMessage, std::string& reply);
int32_t GMAIL_TrashMessage(const std::string& messageId, std::string& reply);
int32_t GMAIL_GetLabels(std::string& reply);
int32_t GMAIL_ModifyLabels(const std::string& messageId,
                           const std::string& addLabels,
                           const std::string& removeLabels,
                           std::string& reply);

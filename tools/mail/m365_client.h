// The Microsoft 365 mail module: one process-wide settings record (defaults applied on first use), the three
// OAuth2 credentials of one profile in the key store, the cached Graph access token and the Graph mail requests of
// the M365 tools. Texts are UTF-8 byte strings; replies are the bytes received.
//
// Statuses: 200..299 success (sendMail's 202 reads as 200); 400 for a missing id, body or destination (no request
// sent); -4 for a credential that is missing or empty; otherwise the grant's result or Graph's HTTP status (0 when
// no reply arrived). The module's last-error text says why; it writes no log lines and never places a credential or
// token in a text.
#pragma once

#include <cstdint>
#include <string>

constexpr char kM365DefaultProfile[] = "M365_Primary";
constexpr char kM365DefaultTenant[] = "common";
constexpr int32_t kM365DefaultTimeoutMs = 30000;
constexpr int32_t kM365MinTimeoutMs = 1000;
constexpr int32_t kM365MaxTimeoutMs = 300000;
constexpr int32_t kM365DefaultTop = 10;
constexpr int32_t kM365MaxTop = 50;

// --- settings (public entry points of the family; forwards to the module)
bool M365_ResetSettings();
std::string M365_GetLastError();
bool M365_SetProfile(const std::string& profile);
std::string M365_GetProfile();
bool M365_SetTenantId(const std::string& tenantId);
std::string M365_GetTenantId();
bool M365_SetUserEmail(const std::string& email);
std::string M365_GetUserEmail();
bool M365_SetTimeout(int32_t ms);  // false (value kept) outside kM365MinTimeoutMs..kM365MaxTimeoutMs
int32_t M365_GetTimeout();
bool M365_SetScopes(const std::string& scopes);
std::string M365_GetScopes();
bool M365_ClearToken();

// Where the module sends its requests: the Graph v1.0 base (".../v1.0") and the identity platform's root (the
// token path "/<tenant>/oauth2/v2.0/token" is appended). Empty texts restore the real service addresses.
// Process-wide; not touched by M365_ResetSettings.
void M365_SetServiceUrls(const std::string& graphBase, const std::string& identityRoot);
std::string M365_GetGraphBaseUrl();
std::string M365_GetIdentityRootUrl();

// --- credentials
bool M365_SaveClientId(const std::string& value);
bool M365_LoadClientId(std::string& value);
bool M365_SaveClientSecret(const std::string& value);
bool M365_LoadClientSecret(std::string& value);
bool M365_SaveRefreshToken(const std::string& value);
bool M365_LoadRefreshToken(std::string& value);
bool M365_DeleteCredentials();
bool M365_AnyCredentialPresent();
bool M365_CredentialsComplete();
bool M365_HasCredentials();  // all three load and none is empty
std::string M365_CredentialToConfigValue(const std::string& value);
bool M365_LoadCredentials(std::string& clientId, std::string& clientSecret, std::string& refreshToken);
// Resets the settings, sets the profile (empty: the default) and saves each non-empty credential; false at the
// first save that fails.
bool M365_ConfigureCredentials(const std::string& clientId,
                               const std::string& clientSecret,
                               const std::string& refreshToken,
                               const std::string& profile);

// --- access token
int32_t M365_GetAccessToken(std::string& token);
std::string M365_GetCachedAccessToken();
bool M365_InvalidateToken();
bool M365_TestConnection();

// --- Graph mail requests (ids trimmed and percent-encoded as one path segment)
int32_t M365_ListMessages(int32_t top,
                          const std::string& filter,
                          const std::string& select,
                          const std::string& orderby,
                          std::string& response);
int32_t M365_GetMessage(const std::string& messageId, const std::string& format, std::string& response);
int32_t M365_SendMail(const std::string& messageJson, std::string& response);
int32_t M365_DeleteMessage(const std::string& messageId, std::string& response);
int32_t M365_MoveMessage(const std::string& messageId, const std::string& destinationId, std::string& response);
int32_t M365_GetFolders(std::string& response);
int32_t M365_SetReadState(const std::string& messageId, int32_t isRead, std::string& response);

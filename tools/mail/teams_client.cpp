// The Teams module: settings, credentials in the key store, the cached Graph access token and the one request
// routine every Teams Graph request goes through.
//
// State: g_settings (one record per process) and the two service addresses. Tool calls may arrive on several
// request threads, so g_lock guards every read and write of g_settings and the addresses; it is held only for
// those copies, never across a key-store access, a grant or a Graph request. Two calls that both find the token
// stale may therefore both refresh; the later one's token wins, which is harmless.
#include "tools/mail/teams_client.h"

#include <mutex>

#include "config/key_files.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_state.h"
#include "net/request_registry.h"
#include "core/text_encoding.h"
#include "net/url.h"
#include "core/log.h"
#include "tools/mail/oauth2_refresh.h"
#include "tools/mail/teams_internal.h"

using plain::Trim;
using plain::Upper;

namespace {

constexpr char kRealGraphBase[] = "https://graph.microsoft.com/v1.0";
constexpr char kRealIdentityRoot[] = "https://login.microsoftonline.com";
constexpr char kTokenPathTail[] = "/oauth2/v2.0/token";
// Key-store item that records which refresh token the configuration handed over last (as a digest).
constexpr char kRefreshTokenSource[] = "RefreshTokenSource";
constexpr char kDefaultScopes[] =
    "https://graph.microsoft.com/Chat.ReadWrite https://graph.microsoft.com/Team.ReadBasic.All "
    "https://graph.microsoft.com/ChannelSettings.Read.All https://graph.microsoft.com/OnlineMeetings.ReadWrite "
    "https://graph.microsoft.com/Contacts.ReadWrite https://graph.microsoft.com/People.Read";

struct TeamsSettings {
    std::string profile;
    std::string tenantId;
    std::string userEmail;
    int32_t timeoutMs = 0;
    std::string scopes;
    std::string accessToken;
    double timeObtained = 0;  // OAUTH_ClockSeconds when the token arrived; 0 = no token
    int32_t lifetime = 0;     // seconds, as the grant gave it
    std::string lastError;
};

std::mutex g_lock;         // guards g_settings, g_graphBase and g_identityRoot
TeamsSettings g_settings;  // every text empty and every number 0 until the first reset
std::string g_graphBase = kRealGraphBase;
std::string g_identityRoot = kRealIdentityRoot;

enum class Item { kClientId, kClientSecret, kRefreshToken };

const char* INT_ItemName(Item item) {
    switch (item) {
        case Item::kClientId:
            return "ClientId";
        case Item::kClientSecret:
            return "ClientSecret";
        default:
            return "RefreshToken";
    }
}

std::string INT_Teams_KeyName(const std::string& item) {
    std::string profile;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        profile = Trim(g_settings.profile);
    }
    if (profile.empty()) {
        profile = kTeamsDefaultProfile;
    }
    return profile + "_" + Trim(item);
}

bool INT_Teams_KeyExists(const std::string& item) {
    return MCP_KeyStore_Exists(INT_Teams_KeyName(item));
}

bool INT_SaveItem(Item item, const std::string& value) {
    static const char* const kEmpty[] = {"Teams Client ID is empty", "Teams Client Secret is empty",
                                         "Teams Refresh Token is empty"};
    if (Trim(value).empty()) {
        INT_Teams_SetLastError(kEmpty[static_cast<int>(item)]);
        return false;
    }
    if (!MCP_KeyStore_Save(INT_Teams_KeyName(INT_ItemName(item)), value)) {
        INT_Teams_SetLastError(std::string("MCP_KeyStore_Save failed for ") + INT_ItemName(item));
        return false;
    }
    INT_Teams_SetLastError("");
    return true;
}

bool INT_LoadItem(Item item, std::string& value) {
    value.clear();
    const bool loaded = MCP_KeyStore_Load(INT_Teams_KeyName(INT_ItemName(item)), value);
    if (item == Item::kClientSecret) {
        // The client secret is optional for this module: a missing entry reads as an empty secret.
        if (!loaded) {
            value.clear();
        }
        INT_Teams_SetLastError("");
        return true;
    }
    if (!loaded) {
        INT_Teams_SetLastError(std::string("MCP_KeyStore_Load failed for ") + INT_ItemName(item));
        return false;
    }
    INT_Teams_SetLastError("");
    return true;
}

bool INT_Teams_TokenNeedsRefresh() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_settings.accessToken.empty()) {
        return true;
    }
    return OAUTH_IsTokenExpired(g_settings.timeObtained, g_settings.lifetime);
}

// The one-line error text handed back as the response of a request that got no Graph reply.
std::string INT_ErrorText(const std::string& message) {
    return "{ \"error\": \"" + message + "\" }";
}

}  // namespace

// --- internals shared with the request file

void INT_Teams_SetLastError(const std::string& text) {
    const std::string trimmed = Trim(text);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_settings.lastError = trimmed;
    }
    if (!trimmed.empty()) {
        plain::Log(kLogError, "Teams: " + trimmed);
    }
}

std::string INT_Teams_JsonEscape(const std::string& text) {
    return HTP_WideToUtf8(W_JSON_EscapeString(HTP_Utf8ToWide(text), false));
}

std::string INT_Teams_UrlEncode(const std::string& text) {
    return HTP_UrlEncode(HTP_Utf8ToWide(text));
}

std::string INT_Teams_UrlEncodeTrimmed(const std::string& text) {
    return INT_Teams_UrlEncode(Trim(text));
}

// --- settings

bool TEAMS_ResetSettings() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_settings = TeamsSettings{};
    g_settings.profile = kTeamsDefaultProfile;
    g_settings.tenantId = kTeamsDefaultTenant;
    g_settings.timeoutMs = kTeamsDefaultTimeoutMs;
    g_settings.scopes = kDefaultScopes;
    return true;
}

bool TEAMS_SetProfile(const std::string& profile) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_settings.profile = Trim(profile);
    return true;
}

std::string TEAMS_GetProfile() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_settings.profile;
}

bool TEAMS_SetTenantId(const std::string& tenantId) {
    const std::string trimmed = Trim(tenantId);
    std::lock_guard<std::mutex> lock(g_lock);
    g_settings.tenantId = trimmed.empty() ? kTeamsDefaultTenant : trimmed;
    return true;
}

std::string TEAMS_GetTenantId() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_settings.tenantId;
}

bool TEAMS_SetUserEmail(const std::string& email) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_settings.userEmail = Trim(email);
    return true;
}

std::string TEAMS_GetUserEmail() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_settings.userEmail;
}

bool TEAMS_SetTimeout(int32_t ms) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_settings.timeoutMs =
        ms < kTeamsMinTimeoutMs ? kTeamsMinTimeoutMs : (ms > kTeamsMaxTimeoutMs ? kTeamsMaxTimeoutMs : ms);
    return true;
}

int32_t TEAMS_GetTimeout() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_settings.timeoutMs;
}

bool TEAMS_SetScopes(const std::string& scopes) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_settings.scopes = Trim(scopes);
    return true;
}

std::string TEAMS_GetScopes() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_settings.scopes;
}

bool TEAMS_ClearToken() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_settings.accessToken.clear();
    g_settings.timeObtained = 0;
    g_settings.lifetime = 0;
    return true;
}

std::string TEAMS_GetCachedAccessToken() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_settings.accessToken;
}

std::string TEAMS_GetLastError() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_settings.lastError;
}

void TEAMS_SetServiceUrls(const std::string& graphBase, const std::string& identityRoot) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_graphBase = Trim(graphBase).empty() ? kRealGraphBase : Trim(graphBase);
    g_identityRoot = Trim(identityRoot).empty() ? kRealIdentityRoot : Trim(identityRoot);
}

std::string TEAMS_GetGraphBaseUrl() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_graphBase;
}

std::string TEAMS_GetIdentityRootUrl() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_identityRoot;
}

// --- credentials

bool TEAMS_SaveClientId(const std::string& value) {
    return INT_SaveItem(Item::kClientId, value);
}

bool TEAMS_LoadClientId(std::string& value) {
    return INT_LoadItem(Item::kClientId, value);
}

bool TEAMS_SaveClientSecret(const std::string& value) {
    return INT_SaveItem(Item::kClientSecret, value);
}

bool TEAMS_LoadClientSecret(std::string& value) {
    return INT_LoadItem(Item::kClientSecret, value);
}

bool TEAMS_SaveRefreshToken(const std::string& value) {
    return INT_SaveItem(Item::kRefreshToken, value);
}

bool TEAMS_LoadRefreshToken(std::string& value) {
    return INT_LoadItem(Item::kRefreshToken, value);
}

// True when the client id and the refresh token load; the secret may be empty.
bool TEAMS_LoadCredentials(std::string& clientId, std::string& clientSecret, std::string& refreshToken) {
    const bool haveId = TEAMS_LoadClientId(clientId);
    TEAMS_LoadClientSecret(clientSecret);
    const bool haveToken = TEAMS_LoadRefreshToken(refreshToken);
    return haveId && haveToken;
}

bool TEAMS_DeleteCredentials() {
    MCP_KeyStore_Delete(INT_Teams_KeyName("ClientId"));
    MCP_KeyStore_Delete(INT_Teams_KeyName("ClientSecret"));
    MCP_KeyStore_Delete(INT_Teams_KeyName("RefreshToken"));
    TEAMS_ClearToken();
    INT_Teams_SetLastError("");
    return true;
}

// Presence of the two required entries only; nothing is deciphered.
bool TEAMS_HasCredentials() {
    return INT_Teams_KeyExists("ClientId") && INT_Teams_KeyExists("RefreshToken");
}

// Empty values are skipped (their entries stay as they were); false at the first save that fails. A refresh token
// the configuration has handed over before is not stored again over the newer one the module keeps after a
// rotation.
bool TEAMS_ConfigureCredentials(const std::string& clientId,
                                const std::string& clientSecret,
                                const std::string& refreshToken,
                                const std::string& profile) {
    TEAMS_ResetSettings();
    TEAMS_SetProfile(Trim(profile).empty() ? std::string(kTeamsDefaultProfile) : profile);
    if (!Trim(clientId).empty() && !TEAMS_SaveClientId(clientId)) {
        return false;
    }
    if (!Trim(clientSecret).empty() && !TEAMS_SaveClientSecret(clientSecret)) {
        return false;
    }
    const std::string tokenEntry = INT_Teams_KeyName("RefreshToken");
    const std::string sourceEntry = INT_Teams_KeyName(kRefreshTokenSource);
    if (!Trim(refreshToken).empty() &&
        OAUTH_TakesConfiguredRefreshToken(tokenEntry, sourceEntry, refreshToken, kKeyFileFollowMode)) {
        if (!TEAMS_SaveRefreshToken(refreshToken)) {
            return false;
        }
        OAUTH_NoteConfiguredRefreshToken(sourceEntry, refreshToken);
    }
    return true;
}

// --- access token

// 200 with the cached or a fresh token; -4 for a missing credential; otherwise the grant's result. A failed
// refresh leaves the previous cached values in place.
int32_t TEAMS_GetAccessToken(std::string& token) {
    token.clear();
    if (!INT_Teams_TokenNeedsRefresh()) {
        token = TEAMS_GetCachedAccessToken();
        return 200;
    }
    MCP_Log(kLogDebug, "Teams: Token refresh needed");
    std::string clientId;
    std::string clientSecret;
    std::string refreshToken;
    if (!TEAMS_LoadClientId(clientId)) {
        INT_Teams_SetLastError("Teams Client ID not configured");
        return -4;
    }
    TEAMS_LoadClientSecret(clientSecret);
    if (!TEAMS_LoadRefreshToken(refreshToken)) {
        INT_Teams_SetLastError("Teams Refresh Token not configured");
        return -4;
    }
    std::string tenant = Trim(TEAMS_GetTenantId());
    if (tenant.empty()) {
        tenant = kTeamsDefaultTenant;
    }
    // The tenant is one path segment of the token address; encoding keeps a configured value from changing it.
    const std::string endpoint = TEAMS_GetIdentityRootUrl() + "/" + INT_Teams_UrlEncode(tenant) + kTokenPathTail;
    OAuthToken reply;
    const int32_t status =
        OAUTH_RefreshAccessToken(endpoint, clientId, clientSecret, refreshToken, TEAMS_GetScopes(), reply);
    if (status < 200 || status > 299) {
        std::string message = "Token refresh failed: HTTP " + std::to_string(status);
        if (!Trim(reply.error_description).empty()) {
            message += " - " + reply.error_description;
        }
        INT_Teams_SetLastError(message);
        return status;
    }
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_settings.accessToken = reply.access_token;
        g_settings.timeObtained = OAUTH_ClockSeconds();
        g_settings.lifetime = reply.expires_in;
    }
    if (!Trim(reply.refresh_token).empty() && reply.refresh_token != refreshToken) {
        if (TEAMS_SaveRefreshToken(reply.refresh_token)) {
            MCP_Log(kLogInfo, "Teams: Refresh token rotated and saved");
        }
    }
    token = TEAMS_GetCachedAccessToken();
    MCP_Log(kLogDebug, "Teams: Token refreshed successfully");
    return 200;
}

int32_t TEAMS_ForceTokenRefresh() {
    TEAMS_ClearToken();
    std::string token;
    return TEAMS_GetAccessToken(token);
}

bool TEAMS_TestConnection() {
    return TEAMS_ForceTokenRefresh() == 200;
}

// --- the request routine

namespace {

// One Graph request with the cached or a fresh token. `sent` tells whether it reached Graph: a token that could not
// be obtained gives 401 with nothing sent.
int32_t INT_Teams_GraphRequestOnce(const std::string& method,
                                   const std::string& pathOrUrl,
                                   const std::string& body,
                                   std::string& response,
                                   bool& sent) {
    response.clear();
    sent = false;
    std::string token;
    const int32_t tokenStatus = TEAMS_GetAccessToken(token);
    if (tokenStatus != 200) {
        INT_Teams_SetLastError("Failed to get access token: " + std::to_string(tokenStatus));
        response = INT_ErrorText("Authentication failed");
        return 401;
    }
    const std::string url = pathOrUrl.compare(0, 4, "http") == 0 ? pathOrUrl : TEAMS_GetGraphBaseUrl() + pathOrUrl;
    const int32_t request = HTP_NewRequest();
    if (request == 0) {
        INT_Teams_SetLastError("Failed to initialize HTTP request");
        response = INT_ErrorText("HTTP init failed");
        return 0;
    }
    const std::string verb = Upper(Trim(method));
    if (verb != "GET" && verb != "POST" && verb != "PATCH" && verb != "DELETE") {
        HTP_FreeRequest(request);
        INT_Teams_SetLastError("Unknown HTTP method: " + method);
        return 0;
    }
    HTP_SetRequestMethod(request, verb);
    HTP_SetRequestUrl(request, url);
    HTP_AddRequestHeader(request, "Authorization", "Bearer " + token);
    HTP_AddRequestHeader(request, "Accept", "application/json");
    if (verb != "GET") {
        HTP_AddRequestHeader(request, "Content-Type", "application/json");
        HTP_SetRequestBody(request, body);
    }
    sent = true;
    if (!HTP_ExecuteRequest(request)) {
        INT_Teams_SetLastError("HTTP request failed: " + HTP_GetLastErrorText());
        response = INT_ErrorText("HTTP request failed");
        HTP_FreeRequest(request);
        return 0;
    }
    const int32_t status = HTP_GetRequestStatus(request);
    response = HTP_GetResult();
    HTP_FreeRequest(request);
    return status;
}

}  // namespace

// Graph answers 401 to a token it no longer takes (revoked, or expired before its lifetime ran out): the token is
// dropped and the request made once more with a fresh one. A 401 was not acted on, so sending again is safe.
int32_t TEAMS_GraphRequest(const std::string& method,
                           const std::string& pathOrUrl,
                           const std::string& body,
                           std::string& response) {
    bool sent = false;
    const int32_t status = INT_Teams_GraphRequestOnce(method, pathOrUrl, body, response, sent);
    if (status != 401 || !sent) {
        return status;
    }
    TEAMS_ClearToken();
    return INT_Teams_GraphRequestOnce(method, pathOrUrl, body, response, sent);
}

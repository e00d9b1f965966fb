// The Microsoft 365 mail module: settings (defaults on first use), credentials in the key store, the cached Graph
// access token and the Graph mail requests. The module writes no log lines; it reports through its results and its
// last-error text.
//
// State: g_settings and the two service addresses. g_lock guards them; it is held only while they are copied,
// never across a key-store access, a grant or a Graph request.
#include "tools/mail/m365_client.h"

#include <mutex>

#include "config/key_store.h"
#include "config/key_files.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_front_door.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "core/text_encoding.h"
#include "net/url.h"
#include "tools/mail/m365_internal.h"
#include "tools/mail/oauth2_refresh.h"

using plain::Trim;
using plain::Upper;

namespace {

constexpr char kRealGraphBase[] = "https://graph.microsoft.com/v1.0";
constexpr char kRealIdentityRoot[] = "https://login.microsoftonline.com";
constexpr char kTokenPathTail[] = "/oauth2/v2.0/token";
// Key-store item that records which refresh token the configuration handed over last (as a digest).
constexpr char kRefreshTokenSource[] = "RefreshTokenSource";
constexpr char kDefaultScopes[] =
    "https://graph.microsoft.com/Mail.Read https://graph.microsoft.com/Mail.Send https://graph.microsoft.com/User.Read "
    "offline_access";
constexpr int32_t kDefaultLifetimeSeconds = 3600;

struct M365Settings {
    std::string profile;
    std::string userEmail;
    std::string tenantId;
    int32_t timeoutMs = 0;
    std::string scopes;
    std::string lastError;
    std::string accessToken;
    double timeObtained = 0;  // OAUTH_ClockSeconds when the token arrived; 0 = no token
    int32_t lifetime = 0;
    bool initialised = false;
};

std::mutex g_lock;  // guards g_settings, g_graphBase and g_identityRoot
M365Settings g_settings;
std::string g_graphBase = kRealGraphBase;
std::string g_identityRoot = kRealIdentityRoot;

void INT_M365_ApplyDefaultsLocked() {
    g_settings = M365Settings{};
    g_settings.profile = kM365DefaultProfile;
    g_settings.tenantId = kM365DefaultTenant;
    g_settings.timeoutMs = kM365DefaultTimeoutMs;
    g_settings.scopes = kDefaultScopes;
    g_settings.initialised = true;
}

void INT_M365_EnsureInitLocked() {
    if (!g_settings.initialised) {
        INT_M365_ApplyDefaultsLocked();
    }
}

void INT_M365_SetLastError(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_settings.lastError = Trim(text);
}

void INT_M365_DropTokenLocked() {
    g_settings.accessToken.clear();
    g_settings.timeObtained = 0;
    g_settings.lifetime = 0;
}

std::string INT_M365_KeyName(const std::string& item) {
    std::string profile;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        INT_M365_EnsureInitLocked();
        profile = g_settings.profile;
    }
    if (Trim(profile).empty()) {
        profile = kM365DefaultProfile;
    }
    return profile + "_" + Trim(item);
}

enum class Item { kClientId, kClientSecret, kRefreshToken };
const char* const kItemNames[] = {"ClientId", "ClientSecret", "RefreshToken"};

bool INT_SaveItem(Item item, const std::string& value) {
    static const char* const kEmpty[] = {"M365 Client ID is empty", "M365 Client Secret is empty",
                                         "M365 Refresh Token is empty"};
    const char* name = kItemNames[static_cast<int>(item)];
    if (Trim(value).empty()) {
        INT_M365_SetLastError(kEmpty[static_cast<int>(item)]);
        return false;
    }
    if (!MCP_KeyStore_Save(INT_M365_KeyName(name), value)) {
        INT_M365_SetLastError(std::string("MCP_KeyStore_Save failed for ") + name);
        return false;
    }
    INT_M365_SetLastError("");
    return true;
}

bool INT_LoadItem(Item item, std::string& value) {
    const char* name = kItemNames[static_cast<int>(item)];
    value.clear();
    if (!MCP_KeyStore_Load(INT_M365_KeyName(name), value)) {
        value.clear();
        INT_M365_SetLastError(std::string("MCP_KeyStore_Load failed for ") + name);
        return false;
    }
    INT_M365_SetLastError("");
    return true;
}

// The three loads in order, stopping at the first failure; true when all load. `nonEmpty` counts the values that
// are not empty.
bool INT_LoadAll(int& nonEmpty) {
    nonEmpty = 0;
    std::string value;
    for (Item item : {Item::kClientId, Item::kClientSecret, Item::kRefreshToken}) {
        if (!INT_LoadItem(item, value)) {
            return false;
        }
        nonEmpty += Trim(value).empty() ? 0 : 1;
    }
    return true;
}

// Status of a mail request; a failure replaces the last error with the text the tools report.
int32_t INT_Finish(int32_t status) {
    if (status < 200 || status > 299) {
        INT_M365_SetLastError("M365 API error: HTTP " + std::to_string(status));
    }
    return status;
}

// One path segment from a client's id: nothing it holds can end the segment or start a query.
std::string INT_Segment(const std::string& id) {
    return HTP_UrlEncode(HTP_Utf8ToWide(Trim(id)));
}

// A query value from a client: encoded so that it cannot add parameters or end the query.
std::string INT_QueryValue(const std::string& value) {
    return HTP_UrlEncode(HTP_Utf8ToWide(value));
}

HTP_HeaderEntry INT_Header(const std::wstring& name, const std::wstring& value) {
    HTP_HeaderEntry entry{};
    name.copy(entry.name, kHtpHeaderNameUnits - 1);
    value.copy(entry.value, kHtpHeaderValueUnits - 1);
    return entry;
}

}  // namespace

// --- internals shared with the tools

std::string INT_M365_JsonEscape(const std::string& text) {
    return HTP_WideToUtf8(W_JSON_EscapeString(HTP_Utf8ToWide(text), false));
}

std::string INT_M365_BuildMessageJson(const std::string& recipients,
                                      const std::string& subject,
                                      const std::string& body,
                                      const std::string& bodyType) {
    const std::string contentType = Upper(Trim(bodyType)) == "HTML" ? "HTML" : "Text";
    std::string list;
    const std::string all = Trim(recipients);
    size_t start = 0;
    while (start <= all.size()) {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos) {
            comma = all.size();
        }
        const std::string address = Trim(all.substr(start, comma - start));
        if (!address.empty()) {
            list += (list.empty() ? "" : ",") + std::string("{\"emailAddress\":{\"address\":\"") +
                    INT_M365_JsonEscape(address) + "\"}}";
        }
        start = comma + 1;
    }
    return "{\"message\":{\"subject\":\"" + INT_M365_JsonEscape(subject) + "\",\"body\":{\"contentType\":\"" +
           contentType + "\",\"content\":\"" + INT_M365_JsonEscape(body) + "\"},\"toRecipients\":[" + list + "]}}";
}

// --- settings

bool M365_ResetSettings() {
    std::lock_guard<std::mutex> lock(g_lock);
    INT_M365_ApplyDefaultsLocked();
    return true;
}

std::string M365_GetLastError() {
    std::lock_guard<std::mutex> lock(g_lock);
    INT_M365_EnsureInitLocked();
    return g_settings.lastError;
}

bool M365_SetProfile(const std::string& profile) {
    std::lock_guard<std::mutex> lock(g_lock);
    INT_M365_EnsureInitLocked();
    g_settings.profile = Trim(profile).empty() ? kM365DefaultProfile : Trim(profile);
    return true;
}

std::string M365_GetProfile() {
    std::lock_guard<std::mutex> lock(g_lock);
    INT_M365_EnsureInitLocked();
    return g_settings.profile;
}

bool M365_SetTenantId(const std::string& tenantId) {
    std::lock_guard<std::mutex> lock(g_lock);
    INT_M365_EnsureInitLocked();
    g_settings.tenantId = Trim(tenantId).empty() ? kM365DefaultTenant : Trim(tenantId);
    return true;
}

std::string M365_GetTenantId() {
    std::lock_guard<std::mutex> lock(g_lock);
    INT_M365_EnsureInitLocked();
    return g_settings.tenantId;
}

bool M365_SetUserEmail(const std::string& email) {
    std::lock_guard<std::mutex> lock(g_lock);
    INT_M365_EnsureInitLocked();
    g_settings.userEmail = Trim(email);
    return true;
}

std::string M365_GetUserEmail() {
    std::lock_guard<std::mutex> lock(g_lock);
    INT_M365_EnsureInitLocked();
    return g_settings.userEmail;
}

bool M365_SetTimeout(int32_t ms) {
    std::lock_guard<std::mutex> lock(g_lock);
    INT_M365_EnsureInitLocked();
    if (ms < kM365MinTimeoutMs || ms > kM365MaxTimeoutMs) {
        g_settings.lastError = "M365 timeout must be between 1000 and 300000 ms";
        return false;
    }
    g_settings.timeoutMs = ms;
    return true;
}

int32_t M365_GetTimeout() {
    std::lock_guard<std::mutex> lock(g_lock);
    INT_M365_EnsureInitLocked();
    return g_settings.timeoutMs;
}

bool M365_SetScopes(const std::string& scopes) {
    std::lock_guard<std::mutex> lock(g_lock);
    INT_M365_EnsureInitLocked();
    g_settings.scopes = Trim(scopes).empty() ? kDefaultScopes : Trim(scopes);
    return true;
}

std::string M365_GetScopes() {
    std::lock_guard<std::mutex> lock(g_lock);
    INT_M365_EnsureInitLocked();
    return g_settings.scopes;
}

bool M365_ClearToken() {
    std::lock_guard<std::mutex> lock(g_lock);
    INT_M365_EnsureInitLocked();
    INT_M365_DropTokenLocked();
    return true;
}

void M365_SetServiceUrls(const std::string& graphBase, const std::string& identityRoot) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_graphBase = Trim(graphBase).empty() ? kRealGraphBase : Trim(graphBase);
    g_identityRoot = Trim(identityRoot).empty() ? kRealIdentityRoot : Trim(identityRoot);
}

std::string M365_GetGraphBaseUrl() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_graphBase;
}

std::string M365_GetIdentityRootUrl() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_identityRoot;
}

// --- credentials

bool M365_SaveClientId(const std::string& value) {
    return INT_SaveItem(Item::kClientId, value);
}

bool M365_LoadClientId(std::string& value) {
    return INT_LoadItem(Item::kClientId, value);
}

bool M365_SaveClientSecret(const std::string& value) {
    return INT_SaveItem(Item::kClientSecret, value);
}

bool M365_LoadClientSecret(std::string& value) {
    return INT_LoadItem(Item::kClientSecret, value);
}

bool M365_SaveRefreshToken(const std::string& value) {
    return INT_SaveItem(Item::kRefreshToken, value);
}

bool M365_LoadRefreshToken(std::string& value) {
    return INT_LoadItem(Item::kRefreshToken, value);
}

// Deletes the three entries; the cached token stays.
bool M365_DeleteCredentials() {
    for (const char* name : kItemNames) {
        MCP_KeyStore_Delete(INT_M365_KeyName(name));
    }
    INT_M365_SetLastError("");
    return true;
}

bool M365_AnyCredentialPresent() {
    int nonEmpty = 0;
    return INT_LoadAll(nonEmpty) && nonEmpty > 0;
}

bool M365_CredentialsComplete() {
    int nonEmpty = 0;
    return INT_LoadAll(nonEmpty) && nonEmpty == 3;
}

bool M365_HasCredentials() {
    return M365_CredentialsComplete();
}

std::string M365_CredentialToConfigValue(const std::string& value) {
    if (Trim(value).empty()) {
        return std::string();
    }
    return MCP_KeyStore_PlainToConfigValue(kM365DefaultProfile, value);
}

// All three loads are attempted; true when all succeed.
bool M365_LoadCredentials(std::string& clientId, std::string& clientSecret, std::string& refreshToken) {
    const bool a = M365_LoadClientId(clientId);
    const bool b = M365_LoadClientSecret(clientSecret);
    const bool c = M365_LoadRefreshToken(refreshToken);
    return a && b && c;
}

// Stores the credentials the configuration hands over; empty values are skipped. A refresh token the
// configuration has handed over before is not stored again over the newer one the module keeps after a rotation.
bool M365_ConfigureCredentials(const std::string& clientId,
                               const std::string& clientSecret,
                               const std::string& refreshToken,
                               const std::string& profile) {
    M365_ResetSettings();
    M365_SetProfile(profile);
    if (!Trim(clientId).empty() && !M365_SaveClientId(clientId)) {
        return false;
    }
    if (!Trim(clientSecret).empty() && !M365_SaveClientSecret(clientSecret)) {
        return false;
    }
    const std::string tokenEntry = INT_M365_KeyName("RefreshToken");
    const std::string sourceEntry = INT_M365_KeyName(kRefreshTokenSource);
    if (!Trim(refreshToken).empty() &&
        OAUTH_TakesConfiguredRefreshToken(tokenEntry, sourceEntry, refreshToken, kKeyFileFollowMode)) {
        if (!M365_SaveRefreshToken(refreshToken)) {
            return false;
        }
        OAUTH_NoteConfiguredRefreshToken(sourceEntry, refreshToken);
    }
    return true;
}

// --- access token

// 200 with the cached or a fresh token; -4 for a credential that is missing or empty; otherwise the grant's
// result (the cached token is then dropped). A refresh token the endpoint rotated to replaces the stored one at
// once: the old one may stop working.
int32_t M365_GetAccessToken(std::string& token) {
    token.clear();
    std::string tenant;
    std::string scopes;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (!g_settings.accessToken.empty() && !OAUTH_IsTokenExpired(g_settings.timeObtained, g_settings.lifetime)) {
            token = g_settings.accessToken;
            return 200;
        }
        INT_M365_EnsureInitLocked();
        tenant = Trim(g_settings.tenantId);
        scopes = g_settings.scopes;
    }
    std::string clientId;
    std::string clientSecret;
    std::string refreshToken;
    if (!M365_LoadClientId(clientId)) {
        INT_M365_SetLastError("M365 Client ID not configured");
        return -4;
    }
    if (!M365_LoadClientSecret(clientSecret)) {
        INT_M365_SetLastError("M365 Client Secret not configured");
        return -4;
    }
    if (!M365_LoadRefreshToken(refreshToken)) {
        INT_M365_SetLastError("M365 Refresh Token not configured");
        return -4;
    }
    if (Trim(clientId).empty() || Trim(clientSecret).empty() || Trim(refreshToken).empty()) {
        INT_M365_SetLastError("M365 OAuth credentials incomplete");
        return -4;
    }
    if (tenant.empty()) {
        tenant = kM365DefaultTenant;
    }
    const std::string endpoint =
        M365_GetIdentityRootUrl() + "/" + HTP_UrlEncode(HTP_Utf8ToWide(tenant)) + kTokenPathTail;
    OAuthToken reply;
    const int32_t status = OAUTH_RefreshAccessToken(endpoint, clientId, clientSecret, refreshToken, scopes, reply);
    if (status < 200 || status > 299) {
        {
            std::lock_guard<std::mutex> lock(g_lock);
            INT_M365_DropTokenLocked();
        }
        INT_M365_SetLastError(status == 401 ? std::string("M365 OAuth authentication failed (401)")
                                            : "M365 OAuth token refresh failed (HTTP " + std::to_string(status) + ")");
        return status;
    }
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_settings.accessToken = Trim(reply.access_token);
        g_settings.timeObtained = OAUTH_ClockSeconds();
        g_settings.lifetime = reply.expires_in != 0 ? reply.expires_in : kDefaultLifetimeSeconds;
        g_settings.lastError.clear();
        token = g_settings.accessToken;
    }
    if (!Trim(reply.refresh_token).empty() && Trim(reply.refresh_token) != Trim(refreshToken)) {
        // A failed save keeps the old token stored; the access token just obtained is used all the same.
        M365_SaveRefreshToken(reply.refresh_token);
        INT_M365_SetLastError("");
    }
    return 200;
}

std::string M365_GetCachedAccessToken() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_settings.accessToken;
}

bool M365_InvalidateToken() {
    std::lock_guard<std::mutex> lock(g_lock);
    INT_M365_DropTokenLocked();
    return true;
}

bool M365_TestConnection() {
    std::string token;
    const int32_t status = M365_GetAccessToken(token);
    return status >= 200 && status <= 299;
}

// --- the request routine

namespace {

// One Graph request with the cached or a fresh token. `sent` tells whether it reached Graph (a token that could
// not be obtained returns its status without sending anything).
int32_t INT_M365_GraphRequestOnce(const std::string& method,
                                  const std::string& path,
                                  const std::string& body,
                                  std::string& response,
                                  bool& sent) {
    response.clear();
    sent = false;
    std::string token;
    const int32_t tokenStatus = M365_GetAccessToken(token);
    if (tokenStatus < 200 || tokenStatus > 299) {
        INT_M365_SetLastError("Failed to obtain M365 access token (HTTP " + std::to_string(tokenStatus) + ")");
        return tokenStatus;
    }
    if (Trim(token).empty()) {
        INT_M365_SetLastError("M365 access token is empty");
        return 401;
    }
    const std::string url = M365_GetGraphBaseUrl() + path;
    std::string verb = Upper(Trim(method));
    if (verb.empty()) {
        verb = "GET";
    }
    HTP_HeaderArray headers;
    headers.push_back(INT_Header(L"Authorization", L"Bearer " + HTP_Utf8ToWide(token)));
    headers.push_back(INT_Header(L"Content-Type", L"application/json; charset=utf-8"));
    headers.push_back(INT_Header(L"Accept", L"application/json"));
    const HTP_TimeoutScope timeouts(M365_GetTimeout());
    sent = true;
    const int32_t result = HTP_RequestWithCache(verb, url, body.empty() ? nullptr : body.data(), body.size(), 0,
                                                HTP_GetUserAgentPreset(), headers, response);
    // The front door returns 0 for every status outside 2xx; the thread's last status holds the one received
    // (0 when no reply arrived).
    return result != 0 ? result : HTP_GetLastStatusCode();
}

// Graph answers 401 to a token it no longer takes (revoked, or expired before its lifetime ran out): the token is
// dropped and the request made once more with a fresh one. A 401 was not acted on, so sending again is safe.
int32_t INT_M365_GraphRequest(const std::string& method,
                              const std::string& path,
                              const std::string& body,
                              std::string& response) {
    bool sent = false;
    const int32_t status = INT_M365_GraphRequestOnce(method, path, body, response, sent);
    if (status != 401 || !sent) {
        return status;
    }
    M365_InvalidateToken();
    return INT_M365_GraphRequestOnce(method, path, body, response, sent);
}

}  // namespace

// --- mail requests

int32_t M365_ListMessages(int32_t top,
                          const std::string& filter,
                          const std::string& select,
                          const std::string& orderby,
                          std::string& response) {
    if (top <= 0) {
        top = kM365DefaultTop;
    } else if (top > kM365MaxTop) {
        top = kM365MaxTop;
    }
    std::string query = "?$top=" + std::to_string(top);
    if (!Trim(filter).empty()) {
        query += "&$filter=" + INT_QueryValue(filter);
    }
    query += "&$select=" + INT_QueryValue(Trim(select).empty() ? "id,subject,from,receivedDateTime,isRead" : select);
    query += "&$orderby=" + INT_QueryValue(Trim(orderby).empty() ? "receivedDateTime desc" : orderby);
    return INT_Finish(INT_M365_GraphRequest("GET", "/me/messages" + query, "", response));
}

// The format ("text" or "html") is accepted but asks for no body conversion.
int32_t M365_GetMessage(const std::string& messageId, const std::string&, std::string& response) {
    response.clear();
    if (Trim(messageId).empty()) {
        INT_M365_SetLastError("Message ID is required");
        return 400;
    }
    const std::string path = "/me/messages/" + INT_Segment(messageId) +
                             "?$select=id,subject,from,toRecipients,ccRecipients,bccRecipients,receivedDateTime,"
                             "sentDateTime,isRead,bodyPreview,body,importance,conversationId";
    return INT_Finish(INT_M365_GraphRequest("GET", path, "", response));
}

int32_t M365_SendMail(const std::string& messageJson, std::string& response) {
    response.clear();
    if (Trim(messageJson).empty()) {
        INT_M365_SetLastError("Message body is required");
        return 400;
    }
    const int32_t status = INT_M365_GraphRequest("POST", "/me/sendMail", messageJson, response);
    return INT_Finish(status == 202 ? 200 : status);
}

int32_t M365_DeleteMessage(const std::string& messageId, std::string& response) {
    response.clear();
    if (Trim(messageId).empty()) {
        INT_M365_SetLastError("Message ID is required");
        return 400;
    }
    return INT_Finish(INT_M365_GraphRequest("DELETE", "/me/messages/" + INT_Segment(messageId), "", response));
}

int32_t M365_MoveMessage(const std::string& messageId, const std::string& destinationId, std::string& response) {
    response.clear();
    if (Trim(messageId).empty()) {
        INT_M365_SetLastError("Message ID is required");
        return 400;
    }
    if (Trim(destinationId).empty()) {
        INT_M365_SetLastError("Destination folder ID is required");
        return 400;
    }
    const std::string body = "{\"destinationId\":\"" + INT_M365_JsonEscape(destinationId) + "\"}";
    return INT_Finish(
        INT_M365_GraphRequest("POST", "/me/messages/" + INT_Segment(messageId) + "/move", body, response));
}

int32_t M365_GetFolders(std::string& response) {
    return INT_Finish(INT_M365_GraphRequest(
        "GET", "/me/mailFolders?$select=id,displayName,parentFolderId,childFolderCount,unreadItemCount,totalItemCount",
        "", response));
}

int32_t M365_SetReadState(const std::string& messageId, int32_t isRead, std::string& response) {
    response.clear();
    if (Trim(messageId).empty()) {
        INT_M365_SetLastError("Message ID is required");
        return 400;
    }
    const std::string body = isRead != 0 ? "{\"isRead\":true}" : "{\"isRead\":false}";
    return INT_Finish(INT_M365_GraphRequest("PATCH", "/me/messages/" + INT_Segment(messageId), body, response));
}

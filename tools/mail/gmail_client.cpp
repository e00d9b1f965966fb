// The Gmail module: settings, key-store credentials, the cached access token and the six Gmail REST requests.
//
// State: g_Settings (every field) and the two service addresses, guarded by g_Lock. The lock is held only to read
// or write fields, never across key-store work or a network request, so tool calls on several threads may refresh
// the token at the same time (the last grant's token wins) without tearing a text. The last-error text is shared
// by all callers: a caller reads it right after the call that failed. The module writes no log lines.
#include "tools/mail/gmail_client.h"

#include <mutex>
#include <vector>

#include "config/key_files.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "net/http_state.h"
#include "net/request_registry.h"
#include "net/url.h"
#include "tools/mail/oauth2_refresh.h"

namespace {

constexpr char kRealApiBase[] = "https://gmail.googleapis.com/gmail/v1";
constexpr char kRealTokenUrl[] = "https://oauth2.googleapis.com/token";
constexpr char kFullAccessScope[] = "https://mail.google.com/";
constexpr int32_t kDefaultLifetime = 3600;
constexpr int32_t kStatusUnauthorized = 401;
constexpr int32_t kKeyBindingMachine = 0;  // binding wish of MCP_KeyStore_Save/Load: machine-bound
// Key-store item that records which refresh token the configuration handed over last (as a digest).
constexpr char kRefreshTokenSource[] = "RefreshTokenSource";

struct GmailSettings {
    std::string profile;
    std::string userEmail;
    int32_t timeoutMs = kGmailDefaultTimeoutMs;
    std::string scope;
    std::string lastError;
    std::string accessToken;
    double timeObtained = 0;  // OAUTH_ClockSeconds when the token arrived; 0 = no token
    int32_t lifetime = 0;     // seconds
    bool initialised = false;
};

std::mutex g_Lock;  // guards g_Settings, g_ApiBase and g_TokenUrl
GmailSettings g_Settings;
std::string g_ApiBase = kRealApiBase;
std::string g_TokenUrl = kRealTokenUrl;

using plain::Trim;

bool IsSuccess(int32_t status) {
    return status >= 200 && status <= 299;
}

// Callers hold g_Lock.
void INT_GMAIL_ApplyDefaultsLocked() {
    g_Settings = GmailSettings{};
    g_Settings.profile = kGmailDefaultProfile;
    g_Settings.scope = kFullAccessScope;
    g_Settings.initialised = true;
}

void INT_GMAIL_EnsureInitLocked() {
    if (!g_Settings.initialised) {
        INT_GMAIL_ApplyDefaultsLocked();
    }
}

void INT_GMAIL_SetLastError(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_Lock);
    INT_GMAIL_EnsureInitLocked();
    g_Settings.lastError = Trim(text);
}

void INT_GMAIL_DropTokenLocked() {
    g_Settings.accessToken.clear();
    g_Settings.timeObtained = 0;
    g_Settings.lifetime = 0;
}

// "<profile>_<name>", the profile being the default when empty.
std::string INT_GMAIL_KeyName(const std::string& name) {
    std::string profile;
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        INT_GMAIL_EnsureInitLocked();
        profile = g_Settings.profile;
    }
    if (Trim(profile).empty()) {
        profile = kGmailDefaultProfile;
    }
    return profile + "_" + Trim(name);
}

// One credential: `what` is "ClientId", "ClientSecret" or "RefreshToken"; `label` its words in messages.
bool INT_GMAIL_SaveCredential(const char* what, const char* label, const std::string& value) {
    if (Trim(value).empty()) {
        INT_GMAIL_SetLastError(std::string("Gmail ") + label + " is empty");
        return false;
    }
    const bool ok = MCP_KeyStore_Save(INT_GMAIL_KeyName(what), value, kKeyBindingMachine);
    INT_GMAIL_SetLastError(ok ? std::string() : std::string("MCP_KeyStore_Save failed for ") + what);
    return ok;
}

bool INT_GMAIL_LoadCredential(const char* what, std::string& value) {
    value.clear();
    const bool ok = MCP_KeyStore_Load(INT_GMAIL_KeyName(what), value, kKeyBindingMachine);
    INT_GMAIL_SetLastError(ok ? std::string() : std::string("MCP_KeyStore_Load failed for ") + what);
    return ok;
}

bool INT_GMAIL_CredentialsComplete() {
    std::string id;
    std::string secret;
    std::string refresh;
    return INT_GMAIL_LoadCredential("ClientId", id) && INT_GMAIL_LoadCredential("ClientSecret", secret) &&
           INT_GMAIL_LoadCredential("RefreshToken", refresh) && !Trim(id).empty() && !Trim(secret).empty() &&
           !Trim(refresh).empty();
}

// The cached token when it is still usable; empty otherwise.
std::string INT_GMAIL_UsableCachedToken() {
    std::lock_guard<std::mutex> lock(g_Lock);
    INT_GMAIL_EnsureInitLocked();
    if (g_Settings.accessToken.empty() || OAUTH_IsTokenExpired(g_Settings.timeObtained, g_Settings.lifetime)) {
        return std::string();
    }
    return g_Settings.accessToken;
}

int32_t INT_GMAIL_GetAccessToken(std::string& token) {
    token.clear();
    token = INT_GMAIL_UsableCachedToken();
    if (!token.empty()) {
        return 200;
    }
    std::string id;
    std::string secret;
    std::string refresh;
    if (!INT_GMAIL_LoadCredential("ClientId", id)) {
        INT_GMAIL_SetLastError("Gmail Client ID not configured");
        return -4;
    }
    if (!INT_GMAIL_LoadCredential("ClientSecret", secret)) {
        INT_GMAIL_SetLastError("Gmail Client Secret not configured");
        return -4;
    }
    if (!INT_GMAIL_LoadCredential("RefreshToken", refresh)) {
        INT_GMAIL_SetLastError("Gmail Refresh Token not configured");
        return -4;
    }
    if (Trim(id).empty() || Trim(secret).empty() || Trim(refresh).empty()) {
        INT_GMAIL_SetLastError("Gmail OAuth credentials incomplete");
        return -4;
    }
    std::string tokenUrl;
    std::string scope;
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        tokenUrl = g_TokenUrl;
        scope = g_Settings.scope;
    }
    OAuthToken grant;
    const int32_t status = OAUTH_RefreshAccessToken(tokenUrl, id, secret, refresh, scope, grant);
    if (!IsSuccess(status)) {
        std::lock_guard<std::mutex> lock(g_Lock);
        INT_GMAIL_DropTokenLocked();
        g_Settings.lastError = Trim("OAuth refresh failed: " + grant.error_description);
        return status;
    }
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        g_Settings.accessToken = grant.access_token;
        g_Settings.timeObtained = OAUTH_ClockSeconds();
        g_Settings.lifetime = grant.expires_in > 0 ? grant.expires_in : kDefaultLifetime;
    }
    if (!Trim(grant.refresh_token).empty() && Trim(grant.refresh_token) != Trim(refresh)) {
        // The endpoint rotated the refresh token: the old one may stop working, so the new one is kept at once.
        // A failed save leaves the old one stored; the access token just obtained is used all the same.
        INT_GMAIL_SaveCredential("RefreshToken", "Refresh Token", grant.refresh_token);
    }
    INT_GMAIL_SetLastError(std::string());
    token = grant.access_token;
    return status;
}

int32_t INT_GMAIL_RequireAccessToken(std::string& token) {
    const int32_t status = INT_GMAIL_GetAccessToken(token);
    if (!IsSuccess(status)) {
        if (GMAIL_GetLastError().empty()) {
            INT_GMAIL_SetLastError("Failed to obtain Gmail access token (HTTP " + std::to_string(status) + ")");
        }
        return status;
    }
    if (token.empty()) {
        INT_GMAIL_SetLastError("Gmail access token is empty");
        return -3;
    }
    return 200;
}

int32_t INT_GMAIL_NewApiRequest(int32_t& handle) {
    handle = 0;
    std::string token;
    const int32_t status = INT_GMAIL_RequireAccessToken(token);
    if (status != 200) {
        return status;
    }
    const int32_t request = HTP_NewRequest();
    if (request == 0) {
        INT_GMAIL_SetLastError("Failed to create HTTP request");
        return -1;
    }
    HTP_AddRequestHeader(request, "Authorization", "Bearer " + token);
    HTP_AddRequestHeader(request, "Accept", "application/json");
    handle = request;
    return 200;
}

// One API request: `path` follows the API base; a non-null `jsonBody` is sent with Content-Type
// application/json. The reply is the body as received, whatever the status.
int32_t INT_GMAIL_Perform(const char* method,
                          const std::string& path,
                          const std::string* jsonBody,
                          std::string& reply) {
    reply.clear();
    int32_t request = 0;
    const int32_t prepared = INT_GMAIL_NewApiRequest(request);
    if (prepared != 200) {
        return prepared;
    }
    std::string base;
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        base = g_ApiBase;
    }
    HTP_SetRequestMethod(request, method);
    HTP_SetRequestUrl(request, base + path);
    if (jsonBody != nullptr) {
        HTP_AddRequestHeader(request, "Content-Type", "application/json");
        HTP_SetRequestBody(request, *jsonBody);
    }
    int32_t status = -1;
    if (!HTP_ExecuteRequest(request)) {
        INT_GMAIL_SetLastError("HTTP request failed: " + HTP_GetLastErrorText());
    } else {
        status = HTP_GetRequestStatus(request);
        reply = HTP_GetResult();
        if (!IsSuccess(status)) {
            INT_GMAIL_SetLastError("Gmail API error: HTTP " + std::to_string(status));
        }
        if (status == kStatusUnauthorized) {
            // The server no longer takes the cached token (revoked or expired early): the next call fetches a new
            // one instead of failing until the cached lifetime runs out.
            std::lock_guard<std::mutex> lock(g_Lock);
            INT_GMAIL_DropTokenLocked();
        }
    }
    HTP_FreeRequest(request);
    return status;
}

// The message id as one percent-encoded path segment; empty when the id is blank.
std::string INT_GMAIL_IdSegment(const std::string& messageId) {
    return HTP_UrlEncode(plain::Wide(Trim(messageId)));
}

// The comma-separated label ids of a tool argument, trimmed, blanks dropped.
std::vector<std::string> INT_GMAIL_SplitLabels(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        const std::string one = Trim(text.substr(start, comma - start));
        if (!one.empty()) {
            out.push_back(one);
        }
        start = comma + 1;
    }
    return out;
}

std::string INT_GMAIL_JsonStringArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i > 0 ? "," : "") + UTL_JsonQuote(items[i]);
    }
    return out + "]";
}

}  // namespace

// --- settings

bool GMAIL_ResetSettings() {
    std::lock_guard<std::mutex> lock(g_Lock);
    INT_GMAIL_ApplyDefaultsLocked();
    return true;
}

std::string GMAIL_GetLastError() {
    std::lock_guard<std::mutex> lock(g_Lock);
    INT_GMAIL_EnsureInitLocked();
    return g_Settings.lastError;
}

void GMAIL_SetProfile(const std::string& profile) {
    std::lock_guard<std::mutex> lock(g_Lock);
    INT_GMAIL_EnsureInitLocked();
    g_Settings.profile = Trim(profile).empty() ? std::string(kGmailDefaultProfile) : Trim(profile);
}

std::string GMAIL_GetProfile() {
    std::lock_guard<std::mutex> lock(g_Lock);
    INT_GMAIL_EnsureInitLocked();
    return g_Settings.profile;
}

void GMAIL_SetUserEmail(const std::string& email) {
    std::lock_guard<std::mutex> lock(g_Lock);
    INT_GMAIL_EnsureInitLocked();
    g_Settings.userEmail = Trim(email);
}

std::string GMAIL_GetUserEmail() {
    std::lock_guard<std::mutex> lock(g_Lock);
    INT_GMAIL_EnsureInitLocked();
    return g_Settings.userEmail;
}

// Accepts kGmailMinTimeoutMs..kGmailMaxTimeoutMs; any other value keeps the setting and fails.
bool GMAIL_SetTimeout(int32_t ms) {
    std::lock_guard<std::mutex> lock(g_Lock);
    INT_GMAIL_EnsureInitLocked();
    if (ms < kGmailMinTimeoutMs || ms > kGmailMaxTimeoutMs) {
        g_Settings.lastError = "Gmail timeout must be between 1000 and 300000 ms";
        return false;
    }
    g_Settings.timeoutMs = ms;
    return true;
}

int32_t GMAIL_GetTimeout() {
    std::lock_guard<std::mutex> lock(g_Lock);
    INT_GMAIL_EnsureInitLocked();
    return g_Settings.timeoutMs;
}

void GMAIL_SetScope(const std::string& scope) {
    std::lock_guard<std::mutex> lock(g_Lock);
    INT_GMAIL_EnsureInitLocked();
    g_Settings.scope = Trim(scope).empty() ? std::string(kFullAccessScope) : Trim(scope);
}

std::string GMAIL_GetScope() {
    std::lock_guard<std::mutex> lock(g_Lock);
    INT_GMAIL_EnsureInitLocked();
    return g_Settings.scope;
}

bool GMAIL_ClearToken() {
    std::lock_guard<std::mutex> lock(g_Lock);
    INT_GMAIL_EnsureInitLocked();
    INT_GMAIL_DropTokenLocked();
    return true;
}

void GMAIL_SetServiceUrls(const std::string& apiBase, const std::string& tokenUrl) {
    std::lock_guard<std::mutex> lock(g_Lock);
    g_ApiBase = Trim(apiBase).empty() ? std::string(kRealApiBase) : Trim(apiBase);
    g_TokenUrl = Trim(tokenUrl).empty() ? std::string(kRealTokenUrl) : Trim(tokenUrl);
}

std::string GMAIL_GetApiBaseUrl() {
    std::lock_guard<std::mutex> lock(g_Lock);
    return g_ApiBase;
}

std::string GMAIL_GetTokenUrl() {
    std::lock_guard<std::mutex> lock(g_Lock);
    return g_TokenUrl;
}

// --- credentials

bool GMAIL_SaveClientId(const std::string& value) {
    return INT_GMAIL_SaveCredential("ClientId", "Client ID", value);
}

bool GMAIL_LoadClientId(std::string& value) {
    return INT_GMAIL_LoadCredential("ClientId", value);
}

bool GMAIL_SaveClientSecret(const std::string& value) {
    return INT_GMAIL_SaveCredential("ClientSecret", "Client Secret", value);
}

bool GMAIL_LoadClientSecret(std::string& value) {
    return INT_GMAIL_LoadCredential("ClientSecret", value);
}

bool GMAIL_SaveRefreshToken(const std::string& value) {
    return INT_GMAIL_SaveCredential("RefreshToken", "Refresh Token", value);
}

bool GMAIL_LoadRefreshToken(std::string& value) {
    return INT_GMAIL_LoadCredential("RefreshToken", value);
}

// Deletes the three key files (their results are ignored), drops the cached token and clears the last error.
bool GMAIL_DeleteCredentials() {
    for (const char* what : {"ClientId", "ClientSecret", "RefreshToken"}) {
        MCP_KeyStore_Delete(INT_GMAIL_KeyName(what));
    }
    std::lock_guard<std::mutex> lock(g_Lock);
    INT_GMAIL_DropTokenLocked();
    g_Settings.lastError.clear();
    return true;
}

bool GMAIL_HasCredentials() {
    return INT_GMAIL_CredentialsComplete();
}

bool GMAIL_CredentialsComplete() {
    return INT_GMAIL_CredentialsComplete();
}

bool GMAIL_LoadCredentials(std::string& clientId, std::string& clientSecret, std::string& refreshToken) {
    const bool id = GMAIL_LoadClientId(clientId);
    const bool secret = GMAIL_LoadClientSecret(clientSecret);
    const bool refresh = GMAIL_LoadRefreshToken(refreshToken);
    return id && secret && refresh;
}

// Stores the credentials the configuration hands over; empty values are skipped. A refresh token the
// configuration has handed over before is not stored again over the newer one the module keeps after a rotation.
bool GMAIL_ConfigureCredentials(const std::string& clientId,
                                const std::string& clientSecret,
                                const std::string& refreshToken,
                                const std::string& profile) {
    GMAIL_ResetSettings();
    GMAIL_SetProfile(profile);
    if (!Trim(clientId).empty() && !GMAIL_SaveClientId(clientId)) {
        return false;
    }
    if (!Trim(clientSecret).empty() && !GMAIL_SaveClientSecret(clientSecret)) {
        return false;
    }
    const std::string tokenEntry = INT_GMAIL_KeyName("RefreshToken");
    const std::string sourceEntry = INT_GMAIL_KeyName(kRefreshTokenSource);
    if (!Trim(refreshToken).empty() &&
        OAUTH_TakesConfiguredRefreshToken(tokenEntry, sourceEntry, refreshToken, kKeyBindingMachine)) {
        if (!GMAIL_SaveRefreshToken(refreshToken)) {
            return false;
        }
        OAUTH_NoteConfiguredRefreshToken(sourceEntry, refreshToken);
    }
    return true;
}

// --- access token

int32_t GMAIL_GetAccessToken(std::string& token) {
    return INT_GMAIL_GetAccessToken(token);
}

std::string GMAIL_GetCachedAccessToken() {
    std::lock_guard<std::mutex> lock(g_Lock);
    return g_Settings.accessToken;
}

// Drops the cached token (the lifetime stays) and clears the last error.
bool GMAIL_InvalidateToken() {
    std::lock_guard<std::mutex> lock(g_Lock);
    INT_GMAIL_EnsureInitLocked();
    g_Settings.timeObtained = 0;
    g_Settings.accessToken.clear();
    g_Settings.lastError.clear();
    return true;
}

// A fresh grant whatever is cached; on success the last error ends empty.
int32_t GMAIL_TestConnection() {
    GMAIL_InvalidateToken();
    std::string token;
    const int32_t status = INT_GMAIL_GetAccessToken(token);
    if (IsSuccess(status)) {
        INT_GMAIL_SetLastError(std::string());
    }
    return status;
}

// --- requests

// maxResults <= 0 reads as 10, above 500 as 500. Each comma-separated label id goes as a labelIds parameter of its
// own; query and page token as one value each; every value form-encoded.
int32_t GMAIL_ListMessages(int32_t maxResults,
                           const std::string& labelIds,
                           const std::string& query,
                           const std::string& pageToken,
                           std::string& reply) {
    int32_t max = maxResults <= 0 ? kGmailDefaultMaxResults : maxResults;
    max = max > kGmailMaxResultsCap ? kGmailMaxResultsCap : max;
    std::string path = "/users/me/messages?maxResults=" + std::to_string(max);
    for (const std::string& label : INT_GMAIL_SplitLabels(labelIds)) {
        path += "&labelIds=" + OAUTH_FormEncode(label);
    }
    if (!Trim(query).empty()) {
        path += "&q=" + OAUTH_FormEncode(Trim(query));
    }
    if (!Trim(pageToken).empty()) {
        path += "&pageToken=" + OAUTH_FormEncode(Trim(pageToken));
    }
    return INT_GMAIL_Perform("GET", path, nullptr, reply);
}

int32_t GMAIL_GetMessage(const std::string& messageId, const std::string& format, std::string& reply) {
    reply.clear();
    if (Trim(messageId).empty()) {
        INT_GMAIL_SetLastError("Message ID is required");
        return -4;
    }
    const std::string trimmedFormat = Trim(format).empty() ? std::string("full") : Trim(format);
    return INT_GMAIL_Perform(
        "GET", "/users/me/messages/" + INT_GMAIL_IdSegment(messageId) + "?format=" + OAUTH_FormEncode(trimmedFormat),
        nullptr, reply);
}

int32_t GMAIL_SendRawMessage(const std::string& rawMessage, std::string& reply) {
    reply.clear();
    if (Trim(rawMessage).empty()) {
        INT_GMAIL_SetLastError("Message content is required");
        return -4;
    }
    const std::string body = "{\"raw\":" + UTL_JsonQuote(Trim(rawMessage)) + "}";
    return INT_GMAIL_Perform("POST", "/users/me/messages/send", &body, reply);
}

int32_t GMAIL_TrashMessage(const std::string& messageId, std::string& reply) {
    reply.clear();
    if (Trim(messageId).empty()) {
        INT_GMAIL_SetLastError("Message ID is required");
        return -4;
    }
    return INT_GMAIL_Perform("POST", "/users/me/messages/" + INT_GMAIL_IdSegment(messageId) + "/trash", nullptr, reply);
}

int32_t GMAIL_GetLabels(std::string& reply) {
    return INT_GMAIL_Perform("GET", "/users/me/labels", nullptr, reply);
}

// Body {"addLabelIds":[..],"removeLabelIds":[..]}, each member only when it has a label; {} when neither has.
int32_t GMAIL_ModifyLabels(const std::string& messageId,
                           const std::string& addLabels,
                           const std::string& removeLabels,
                           std::string& reply) {
    reply.clear();
    if (Trim(messageId).empty()) {
        INT_GMAIL_SetLastError("Message ID is required");
        return -4;
    }
    const std::vector<std::string> add = INT_GMAIL_SplitLabels(addLabels);
    const std::vector<std::string> remove = INT_GMAIL_SplitLabels(removeLabels);
    std::string body = "{";
    if (!add.empty()) {
        body += "\"addLabelIds\":" + INT_GMAIL_JsonStringArray(add);
    }
    if (!remove.empty()) {
        body += std::string(add.empty() ? "" : ",") + "\"removeLabelIds\":" + INT_GMAIL_JsonStringArray(remove);
    }
    body += "}";
    return INT_GMAIL_Perform("POST", "/users/me/messages/" + INT_GMAIL_IdSegment(messageId) + "/modify", &body, reply);
}

// OAuth2 refresh-token grant, expiry test, form encoding and the plain reply-field reader.
//
// No module state except the clock seam (g_Clock), which tests set before they run requests; every grant builds
// and frees its own request object and reads the reply on the calling thread (the HTTP client keeps the last
// response per thread). The grant never logs and never places a secret in a message.
#include "tools/mail/oauth2_refresh.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "net/http_state.h"
#include "net/request_registry.h"

namespace {

constexpr int32_t kDefaultLifetime = 3600;  // seconds, when a token's lifetime is unknown
constexpr int32_t kEarlyExpiry = 300;       // a token is given up this many seconds before the server's expiry
constexpr double kSecondsPerDay = 86400.0;

std::atomic<OAuthClockFn> g_Clock{nullptr};

double INT_OAUTH_WallClock() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now.wHour * 3600.0 + now.wMinute * 60.0 + now.wSecond + now.wMilliseconds / 1000.0;
}

std::string INT_OAUTH_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The text cut to at most `width` bytes, never inside a UTF-8 sequence.
std::string INT_OAUTH_Cut(const std::string& text, size_t width) {
    if (text.size() <= width) {
        return text;
    }
    size_t end = width;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

int32_t INT_OAUTH_RoundSeconds(const std::string& text) {
    const double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value)) {
        return 0;
    }
    const double rounded = std::round(value);
    if (rounded > 2147483647.0) {
        return 2147483647;
    }
    if (rounded < -2147483648.0) {
        return -2147483647 - 1;
    }
    return static_cast<int32_t>(rounded);
}

void INT_OAUTH_Clear(OAuthToken& token) {
    token = OAuthToken{};
}

// Fills the record from a 2xx reply. `sentRefreshToken` is already trimmed.
void INT_OAUTH_ReadSuccess(const std::string& reply, const std::string& sentRefreshToken, OAuthToken& token) {
    token.access_token = INT_OAUTH_Cut(OAUTH_JsonValue(reply, "access_token"), kOAuthMaxAccessToken);
    token.refresh_token = INT_OAUTH_Cut(OAUTH_JsonValue(reply, "refresh_token"), kOAuthMaxRefreshToken);
    token.token_type = INT_OAUTH_Cut(OAUTH_JsonValue(reply, "token_type"), kOAuthMaxTokenType);
    token.scope = INT_OAUTH_Cut(OAUTH_JsonValue(reply, "scope"), kOAuthMaxScope);
    const std::string expires = OAUTH_JsonValue(reply, "expires_in");
    if (!expires.empty()) {
        token.expires_in = INT_OAUTH_RoundSeconds(expires);
    }
    if (token.refresh_token.empty()) {
        token.refresh_token = INT_OAUTH_Cut(sentRefreshToken, kOAuthMaxRefreshToken);
    }
}

void INT_OAUTH_ReadRefusal(const std::string& reply, int32_t status, OAuthToken& token) {
    token.error = INT_OAUTH_Cut(OAUTH_JsonValue(reply, "error"), kOAuthMaxError);
    token.error_description = OAUTH_JsonValue(reply, "error_description");
    if (token.error_description.empty()) {
        token.error_description = "HTTP Error " + std::to_string(status);
    }
    token.error_description = INT_OAUTH_Cut(token.error_description, kOAuthMaxErrorDescription);
}

}  // namespace

double OAUTH_TimeOfDaySeconds() {
    const OAuthClockFn clock = g_Clock.load();
    return clock != nullptr ? clock() : INT_OAUTH_WallClock();
}

void OAUTH_SetClockSource(OAuthClockFn fn) {
    g_Clock.store(fn);
}

// See the header for the results. The body is "grant_type=refresh_token&client_id=..&client_secret=..
// &refresh_token=..[&scope=..]", every value trimmed and form-encoded; the request runs under the calling thread's
// current HTTP time-outs.
int32_t OAUTH_RefreshAccessToken(const std::string& tokenUrl,
                                 const std::string& clientId,
                                 const std::string& clientSecret,
                                 const std::string& refreshToken,
                                 const std::string& scope,
                                 OAuthToken& token) {
    INT_OAUTH_Clear(token);
    const std::string url = INT_OAUTH_Trim(tokenUrl);
    if (url.empty()) {
        token.error_description = "Token endpoint URL is empty";
        return -4;
    }
    const std::string id = INT_OAUTH_Trim(clientId);
    const std::string secret = INT_OAUTH_Trim(clientSecret);
    const std::string refresh = INT_OAUTH_Trim(refreshToken);
    if (id.empty() || secret.empty() || refresh.empty()) {
        token.error_description = "Client ID, Client Secret, and Refresh Token are required";
        return -4;
    }
    std::string body = "grant_type=refresh_token&client_id=" + OAUTH_FormEncode(id) +
                       "&client_secret=" + OAUTH_FormEncode(secret) + "&refresh_token=" + OAUTH_FormEncode(refresh);
    const std::string trimmedScope = INT_OAUTH_Trim(scope);
    if (!trimmedScope.empty()) {
        body += "&scope=" + OAUTH_FormEncode(trimmedScope);
    }

    const int32_t request = HTP_NewRequest();
    if (request == 0) {
        token.error_description = "Failed to create HTTP request handle";
        return -1;
    }
    HTP_SetRequestMethod(request, "POST");
    HTP_SetRequestUrl(request, url);
    HTP_AddRequestHeader(request, "Content-Type", "application/x-www-form-urlencoded");
    HTP_AddRequestHeader(request, "Accept", "application/json");
    HTP_SetRequestBody(request, body);

    int32_t result = 0;
    if (!HTP_ExecuteRequest(request)) {
        const int32_t code = HTP_GetLastErrorCode();
        token.error_description =
            INT_OAUTH_Cut("HTTP request failed: " + HTP_GetLastErrorText(), kOAuthMaxErrorDescription);
        result = code != 0 ? code : -1;
    } else {
        result = HTP_GetRequestStatus(request);
        const std::string reply = HTP_GetResult();
        if (result < 200 || result > 299) {
            INT_OAUTH_ReadRefusal(reply, result, token);
        } else {
            INT_OAUTH_ReadSuccess(reply, refresh, token);
        }
    }
    HTP_FreeRequest(request);
    return result;
}

bool OAUTH_IsTokenExpired(double timeObtained, int32_t lifetime) {
    if (timeObtained <= 0) {
        return true;
    }
    const int32_t seconds = lifetime > 0 ? lifetime : kDefaultLifetime;
    const double limit = static_cast<double>(seconds) - kEarlyExpiry;
    const double now = OAUTH_TimeOfDaySeconds();
    // A time obtained after "now" means midnight has passed since then.
    const double elapsed = timeObtained <= now ? now - timeObtained : now + kSecondsPerDay - timeObtained;
    return elapsed >= limit;
}

std::string OAUTH_FormEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const unsigned char c : text) {
        const bool plainChar = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                               c == '.' || c == '_' || c == '~';
        if (plainChar) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// First "key": anywhere in the text (else its escaped form \"key\":), then blanks skipped; a quoted value runs to
// the next double quote (escapes are not decoded), any other value to the next "," or "}" or the end.
std::string OAUTH_JsonValue(const std::string& json, const std::string& key) {
    size_t at = std::string::npos;
    std::string marker = "\"" + key + "\":";
    size_t found = json.find(marker);
    if (found == std::string::npos) {
        marker = "\\\"" + key + "\\\":";
        found = json.find(marker);
    }
    if (found == std::string::npos) {
        return std::string();
    }
    at = found + marker.size();
    while (at < json.size() && json[at] == ' ') {
        ++at;
    }
    if (at >= json.size()) {
        return std::string();
    }
    if (json[at] == '"') {
        const size_t close = json.find('"', at + 1);
        return close == std::string::npos ? std::string() : json.substr(at + 1, close - at - 1);
    }
    const size_t end = json.find_first_of(",}", at);
    return json.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

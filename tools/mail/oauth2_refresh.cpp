// OAuth2 refresh-token grant, expiry test, form encoding, the reply-field reader, and the record of which refresh
// token the configuration handed over.
//
// No module state except the clock seam (g_Clock), which tests set before they run requests; every grant builds
// and frees its own request object and reads the reply on the calling thread (the HTTP client keeps the last
// response per thread). The grant never logs and never places a secret in a message.
#include "tools/mail/oauth2_refresh.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "config/hmac_base64.h"
#include "config/key_files.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "net/http_state.h"
#include "net/request_registry.h"

namespace {

constexpr int32_t kDefaultLifetime = 3600;  // seconds, when a token's lifetime is unknown
constexpr int32_t kEarlyExpiry = 300;       // a token is given up this many seconds before the server's expiry
// Key of the digest that stands for a configured refresh token in the key store (never the token itself).
constexpr char kSourceDigestKey[] = "oauth2-configured-refresh-token";

std::atomic<OAuthClockFn> g_Clock{nullptr};

// Seconds since the system started: steady across midnight, daylight-saving changes and clock adjustments, which
// a token's age must not follow. Never 0 once the system has run a millisecond.
double INT_OAUTH_MonotonicClock() {
    return static_cast<double>(GetTickCount64()) / 1000.0;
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

double OAUTH_ClockSeconds() {
    const OAuthClockFn clock = g_Clock.load();
    return clock != nullptr ? clock() : INT_OAUTH_MonotonicClock();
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
    const std::string url = plain::Trim(tokenUrl);
    if (url.empty()) {
        token.error_description = "Token endpoint URL is empty";
        return -4;
    }
    const std::string id = plain::Trim(clientId);
    const std::string secret = plain::Trim(clientSecret);
    const std::string refresh = plain::Trim(refreshToken);
    if (id.empty() || secret.empty() || refresh.empty()) {
        token.error_description = "Client ID, Client Secret, and Refresh Token are required";
        return -4;
    }
    std::string body = "grant_type=refresh_token&client_id=" + OAUTH_FormEncode(id) +
                       "&client_secret=" + OAUTH_FormEncode(secret) + "&refresh_token=" + OAUTH_FormEncode(refresh);
    const std::string trimmedScope = plain::Trim(scope);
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
    const double elapsed = OAUTH_ClockSeconds() - timeObtained;
    // The clock never runs back; a time obtained "later" than now is not one of this clock's and is not trusted.
    return elapsed < 0 || elapsed >= limit;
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

// The top-level member `key` of a JSON reply read with the JSON library, so that escapes ("\/", "\u00e9") are
// decoded and a key inside a string or a nested object is never taken for the member. Strings come back decoded,
// numbers, true, false and null as their text; an object, an array, a missing member or a reply that is not JSON
// give empty text. `key` is a plain member name (no path syntax).
std::string OAUTH_JsonValue(const std::string& json, const std::string& key) {
    const JsonDoc doc(W_JSON_ParseStringUtf8(json));
    if (!doc) {
        return std::string();
    }
    const int32_t root = W_JSON_Node_GetRootNode(doc.get());
    const int32_t member =
        W_JSON_Node_GetType(root) == kJsonTypeObject ? W_JSON_Node_FindChildByName(root, HTP_Utf8ToWide(key)) : 0;
    const int32_t type = member > 0 ? W_JSON_Node_GetType(member) : 0;
    if (type == kJsonTypeString) {
        return HTP_WideToUtf8(W_JSON_GetStringByNode(member));
    }
    if (type == kJsonTypeNumber || type == kJsonTypeBoolean || type == kJsonTypeNull) {
        return HTP_WideToUtf8(JSON_Node_GetValue(member));
    }
    return std::string();
}

// See the header. The digest is keyed, so the key-store entry tells nothing about the token but whether it is
// the same one.
bool OAUTH_TakesConfiguredRefreshToken(const std::string& tokenEntry,
                                       const std::string& sourceEntry,
                                       const std::string& configured,
                                       int32_t binding) {
    std::string stored;
    if (!MCP_KeyStore_Load(tokenEntry, stored, binding) || plain::Trim(stored).empty()) {
        return true;
    }
    std::string source;
    if (!MCP_KeyStore_Load(sourceEntry, source)) {
        return true;
    }
    const std::string digest = UTL_HmacSha256Hex(kSourceDigestKey, plain::Trim(configured));
    return digest.empty() || source != digest;
}

bool OAUTH_NoteConfiguredRefreshToken(const std::string& sourceEntry, const std::string& configured) {
    const std::string digest = UTL_HmacSha256Hex(kSourceDigestKey, plain::Trim(configured));
    return !digest.empty() && MCP_KeyStore_Save(sourceEntry, digest);
}

// OAuth2 refresh-token grant (RFC 6749, section 6) against a token endpoint the caller names, the expiry test of a
// cached access token, and the two small text routines of the grant. No state of its own: every caller owns its
// cached token and its OAuthToken record.
#pragma once

#include <cstdint>
#include <string>

// Field widths of OAuthToken (bytes); a longer reply value is cut to its field.
constexpr size_t kOAuthMaxAccessToken = 2048;
constexpr size_t kOAuthMaxRefreshToken = 512;
constexpr size_t kOAuthMaxTokenType = 16;
constexpr size_t kOAuthMaxScope = 256;
constexpr size_t kOAuthMaxError = 64;
constexpr size_t kOAuthMaxErrorDescription = 256;

// The result of one grant (texts UTF-8).
struct OAuthToken {
    std::string access_token;
    std::string refresh_token;  // the reply's, else the one that was sent
    std::string token_type;
    int32_t expires_in = 0;  // seconds; 0 when the reply has none
    std::string scope;
    std::string error;
    std::string error_description;
};

// 200..299 on success (the HTTP status); another HTTP status when the endpoint refused; -4 for a missing input;
// -1 when no request object was made or the transport failed without an error code; else the HTTP client's
// error code. `token` is cleared first, so after a failure its access_token is empty.
int32_t OAUTH_RefreshAccessToken(const std::string& tokenUrl,
                                 const std::string& clientId,
                                 const std::string& clientSecret,
                                 const std::string& refreshToken,
                                 const std::string& scope,
                                 OAuthToken& token);
// True when a token obtained at `timeObtained` (OAUTH_ClockSeconds when it arrived, 0 = none) with `lifetime`
// seconds (<= 0 reads as 3600) must not be used any more; tokens are given up 300 s before they expire.
bool OAUTH_IsTokenExpired(double timeObtained, int32_t lifetime);
// application/x-www-form-urlencoded form of the bytes (blank as "+", others outside A-Za-z0-9-._~ as %XX).
std::string OAUTH_FormEncode(const std::string& text);
// The value of the top-level member `key` of a JSON reply, decoded; empty when absent or not JSON.
std::string OAUTH_JsonValue(const std::string& json, const std::string& key);

// The clock of the expiry test and of every cached token: seconds on a steady clock (the time since the system
// started), which midnight and daylight-saving changes do not move.
double OAUTH_ClockSeconds();
// Clock seam: nullptr restores the steady clock.
using OAuthClockFn = double (*)();
void OAUTH_SetClockSource(OAuthClockFn fn);

// The configuration hands each module its refresh token at every load, while the identity platform may have
// rotated that token since and the module stored the newer one. True when `configured` is to be stored under
// `tokenEntry` (read with `binding`): the entry holds no token, or `configured` is not the value the
// configuration handed over last (recorded under `sourceEntry`), so the user has entered a new one. False keeps
// the stored token, which is then the newest. After storing, the caller records the value with
// OAUTH_NoteConfiguredRefreshToken.
bool OAUTH_TakesConfiguredRefreshToken(const std::string& tokenEntry,
                                       const std::string& sourceEntry,
                                       const std::string& configured,
                                       int32_t binding);
bool OAUTH_NoteConfiguredRefreshToken(const std::string& sourceEntry, const std::string& configured);

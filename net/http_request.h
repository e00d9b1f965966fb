// One outgoing HTTP or HTTPS request through WinHTTP (HTP_Request), the steps it chains (also chained by the
// download and upload functions, the web tools' header fetch and the streaming chat client), the inputs that shape
// a request (method codes, user-agent presets, option flags) and the calling thread's time-outs and proxy.
// Every call opens and closes its own session, connection and request; the outcome is left on the calling thread's
// record (status, error code and text).
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <cstdint>
#include <string>

#include "net/http_headers.h"
#include "net/url.h"

// --- request-option flags (a bit set; other bits have no effect)
constexpr int32_t kHtpFlagHeadOnly = 2;      // the verb is HEAD whatever the method
constexpr int32_t kHtpFlagNoRedirect = 4;    // redirects are not followed
constexpr int32_t kHtpFlagVerifyServer = 8;  // accepted for callers that pass it; the certificate is always checked
constexpr int32_t kHtpFlagLegacyTls = 16;    // HTTPS: TLS 1.0, 1.1 and 1.2
// HTTPS: an unknown authority, a certificate out of its dates, for another host or of the wrong usage is accepted.
// Only for a host that the user named as running with a self-signed certificate.
constexpr int32_t kHtpFlagIgnoreCertErrors = 32;

// --- method codes
constexpr int32_t kHtpMethodUnknown = -1;
int32_t INT_HTP_MethodCode(const std::string& method);  // 0 GET .. 5 HEAD, -1 for any other name
std::string INT_HTP_MethodName(int32_t code);           // "GET" for every code outside 0..5

// --- user-agent presets (0..30; outside the range counts as 0)
constexpr int32_t kHtpUserAgentPresetCount = 31;
std::string HTP_GetUserAgentText(int32_t preset);
// The three addresses that appear inside presets 8, 9 and 20 (two crawler information pages and the product's web
// domain). Process-wide; set at start-up, before requests are sent.
void HTP_SetUserAgentAddresses(const std::string& googleBotPage,
                               const std::string& bingBotPage,
                               const std::string& productDomain);

// --- the request
// Returns the status when it lies in 200..299, else 0. The thread's last HTTP status holds the status received
// (also for a non-2xx answer, whose whole body stays in responseBody); the last error code and text describe the
// failure. body/bodyLength are dropped for GET, HEAD and DELETE; userAgentPreset -1 takes the thread's default.
int32_t HTP_Request(const std::string& method,
                    const std::string& url,
                    const void* body,
                    size_t bodyLength,
                    int32_t flags,
                    int32_t userAgentPreset,
                    const HTP_HeaderArray& headers,
                    std::string& responseBody,
                    std::string& contentType);

// --- steps (each records its own failure and returns false)
bool INT_InitializeSession(int32_t userAgentPreset, HINTERNET& session);
bool INT_ConfigureSession(HINTERNET session);
bool INT_ConnectToServer(HINTERNET session, const HTP_UrlParts& parts, HINTERNET& connection);
bool INT_CreateRequest(HINTERNET connection,
                       const std::string& method,
                       const HTP_UrlParts& parts,
                       int32_t flags,
                       HINTERNET& request);
bool INT_SetRequestTimeouts(HINTERNET request);
// session: the request's own session, where options that the request handle refuses are set instead (may be null).
bool INT_SetRequestOptions(HINTERNET request, const HTP_UrlParts& parts, int32_t flags, HINTERNET session = nullptr);
bool INT_AddRequestHeaders(HINTERNET request, const HTP_HeaderArray& headers);
bool INT_SendRequest(HINTERNET request, const void* body, size_t bodyLength);
bool INT_FinalizeSentRequest(HINTERNET request);

// --- response readers
int32_t INT_QueryStatusCode(HINTERNET request);                                   // 0 after recording a failure
std::wstring INT_QueryHeaderString(HINTERNET request, const std::wstring& name);  // empty when absent
bool INT_ReadResponseBody(HINTERNET request, std::string& body);

// Closes the handles that are open (request, then connection, then session) and sets them to nullptr.
void INT_HTP_CloseHandles(HINTERNET& request, HINTERNET& connection, HINTERNET& session);
// "hRequest=&H" + the handle in upper-case hexadecimal, the detail of the handle-level failures.
std::string INT_HTP_HandleDetail(HINTERNET handle);
// Writes one trace line to the debug console when the calling thread's debug trace is on.
void INT_HTP_Trace(const std::string& line);

// --- the calling thread's time-outs (ms; -1 stores 0 = no limit, other values <= 0 store the default) and proxy
void HTP_SetResolveTimeout(int32_t ms);
void HTP_SetConnectTimeout(int32_t ms);
void HTP_SetSendTimeout(int32_t ms);
void HTP_SetReceiveTimeout(int32_t ms);
void HTP_SetAllTimeouts(int32_t ms);
void HTP_SetTimeouts(int32_t resolveMs, int32_t connectMs, int32_t sendMs, int32_t receiveMs);
int32_t HTP_GetResolveTimeout();
int32_t HTP_GetConnectTimeout();
int32_t HTP_GetSendTimeout();
int32_t HTP_GetReceiveTimeout();
void HTP_SetProxy(const std::wstring& server, const std::wstring& bypass);
void HTP_SetProxyEnabled(int32_t on);
std::wstring HTP_GetProxyServer();
std::wstring HTP_GetProxyBypass();
int32_t INT_HTP_QueryReceiveTimeout(HINTERNET handle);

// The calling thread's four time-outs set to `ms` (when above 0) for the life of the scope, then put back as they were.
class HTP_TimeoutScope {
  public:
    explicit HTP_TimeoutScope(int32_t ms);
    ~HTP_TimeoutScope();
    HTP_TimeoutScope(const HTP_TimeoutScope&) = delete;
    HTP_TimeoutScope& operator=(const HTP_TimeoutScope&) = delete;

  private:
    int32_t resolve_, connect_, send_, receive_;
};

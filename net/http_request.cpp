// The WinHTTP request pipeline: one self-contained request per call, built from steps that each record their own
// failure on the calling thread. No shared state except the user-agent addresses (written at start-up, read under
// g_agentLock); everything else lives on the calling thread's HTP_ThreadState and the call's own handles.
// No step lowers WinHTTP's server-certificate checks: an HTTPS request succeeds only against a certificate that the
// platform trusts for the host name.
#include "net/http_request.h"

#include <winsock2.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/base_msg.h"
#include "net/http_internal.h"
#include "net/http_state.h"
#include "core/plain_text.h"

namespace {

constexpr size_t kHtpMaxAgentChars = 1023;
constexpr size_t kHtpMaxVerbChars = 15;
constexpr size_t kHtpMaxObjectChars = 7167;
constexpr size_t kHtpMaxHeaderLineChars = 8447;
constexpr size_t kHtpMaxCustomHeaderNameChars = 255;
constexpr size_t kHtpTraceUrlChars = 220;
constexpr size_t kHtpStatusBodyExcerpt = 240;
constexpr DWORD kHtpReadPieceBytes = 65536;
constexpr size_t kHtpMaxResponseBytes = size_t{1} << 30;  // a body held in memory; files go through the download

// Guards the three user-agent addresses; written at start-up, read by every session set-up.
std::mutex g_agentLock;
std::string g_googleBotPage = "http://www.google.com/bot.html";
std::string g_bingBotPage = "http://www.bing.com/bingbot.htm";
std::string g_productDomain = "quorvant.example";

const char* const kMethodNames[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"};

int32_t INT_TimeoutRule(int32_t ms, int32_t fallback) {
    if (ms == -1) {
        return 0;
    }
    return ms <= 0 ? fallback : ms;
}

std::string INT_Dec(int64_t value) {
    return std::to_string(value);
}

// Some WinHTTP builds report an expired wait with the socket code; callers test for the WinHTTP one.
DWORD INT_WinHttpCode(DWORD err) {
    return err == WSAETIMEDOUT ? ERROR_WINHTTP_TIMEOUT : err;
}

// Records the failure of a WinHTTP call; err is GetLastError() taken right after that call.
bool INT_Fail(const std::string& tag, DWORD err, const std::string& detail = "", const std::string& context = "") {
    INT_HTP_RecordError(tag, INT_WinHttpCode(err), detail, context);
    return false;
}

}  // namespace

int32_t INT_HTP_MethodCode(const std::string& method) {
    const std::string name = plain::Upper(plain::Trim(method));
    for (int32_t i = 0; i < 6; ++i) {
        if (name == kMethodNames[i]) {
            return i;
        }
    }
    return kHtpMethodUnknown;
}

std::string INT_HTP_MethodName(int32_t code) {
    return (code >= 0 && code < 6) ? kMethodNames[code] : "GET";
}

void HTP_SetUserAgentAddresses(const std::string& googleBotPage,
                               const std::string& bingBotPage,
                               const std::string& productDomain) {
    std::lock_guard<std::mutex> lock(g_agentLock);
    g_googleBotPage = googleBotPage;
    g_bingBotPage = bingBotPage;
    g_productDomain = productDomain;
}

std::string HTP_GetUserAgentText(int32_t preset) {
    switch (preset) {
        case 1:
            return "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
        case 2:
            return "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:120.0) Gecko/20100101 Firefox/120.0";
        case 3:
            return "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36";
        case 4:
            return "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36";
        case 5:
            return "Mozilla/5.0 (iPhone; CPU iPhone OS 16_0 like Mac OS X) AppleWebKit/605.1.15";
        case 6:
            return "Mozilla/5.0 (iPad; CPU OS 16_0 like Mac OS X) AppleWebKit/605.1.15";
        case 7:
            return "Mozilla/5.0 (Android 13; Mobile; rv:120.0) Gecko/120.0 Firefox/120.0";
        case 8: {
            std::lock_guard<std::mutex> lock(g_agentLock);
            return "Mozilla/5.0 (compatible; Googlebot/2.1; +" + g_googleBotPage + ")";
        }
        case 9: {
            std::lock_guard<std::mutex> lock(g_agentLock);
            return "Mozilla/5.0 (compatible; Bingbot/2.0; +" + g_bingBotPage + ")";
        }
        case 10:
            return "curl/8.0.1";
        case 11:
            return "Wget/1.21.3";
        case 12:
            return "PostmanRuntime/7.35.0";
        case 13:
            return "python-requests/2.31.0";
        case 14:
            return "Node.js/20.0.0";
        case 15:
            return "Java/17.0.0";
        case 16:
            return "Go-http-client/1.1";
        case 17:
            return "Rust/1.70.0";
        case 18:
            return "HTTPie/3.2.0";
        case 19:
            return "Insomnia/2023.5";
        case 20: {
            std::lock_guard<std::mutex> lock(g_agentLock);
            return "Quorvant (Win); " + g_productDomain;
        }
        default:  // 0, 21..30 and everything outside 0..30
            return "HTP_Lib/2.0 (Windows; Tallowmere)";
    }
}

std::string INT_HTP_HandleDetail(HINTERNET handle) {
    char text[40];
    snprintf(text, sizeof(text), "hRequest=&H%llX",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
    return text;
}

void INT_HTP_Trace(const std::string& line) {
    if (INT_HTP_State().debugTrace == 1) {
        BAS_ConsoleDebugPrint(line, "");
    }
}

void INT_HTP_CloseHandles(HINTERNET& request, HINTERNET& connection, HINTERNET& session) {
    if (request != nullptr) {
        WinHttpCloseHandle(request);
        request = nullptr;
    }
    if (connection != nullptr) {
        WinHttpCloseHandle(connection);
        connection = nullptr;
    }
    if (session != nullptr) {
        WinHttpCloseHandle(session);
        session = nullptr;
    }
}

// The system's proxy configuration is never used: either the thread's named proxy or none.
bool INT_InitializeSession(int32_t userAgentPreset, HINTERNET& session) {
    session = nullptr;
    std::wstring agent = plain::AnsiToWide(HTP_GetUserAgentText(userAgentPreset));
    agent.resize(std::min(agent.size(), kHtpMaxAgentChars));
    const HTP_ThreadState& st = INT_HTP_State();
    if (st.proxyOn != 0) {
        const std::wstring proxy = st.proxyServer;
        const std::wstring bypass = st.proxyBypass;
        const bool hasBypass = !plain::TrimControls(bypass).empty();
        session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                              hasBypass ? bypass.c_str() : WINHTTP_NO_PROXY_BYPASS, 0);
    } else {
        session =
            WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (session == nullptr) {
        return INT_Fail("WinHttpOpen", GetLastError());
    }
    return true;
}

// A time-out of 0 leaves WinHTTP's own value on the session.
bool INT_ConfigureSession(HINTERNET session) {
    const HTP_ThreadState& st = INT_HTP_State();
    if (st.resolveTimeoutMs > 0) {
        DWORD value = static_cast<DWORD>(st.resolveTimeoutMs);
        if (!WinHttpSetOption(session, WINHTTP_OPTION_RESOLVE_TIMEOUT, &value, sizeof(value))) {
            return INT_Fail("WinHttpSetOption (Resolve Timeout)", GetLastError());
        }
    }
    if (st.connectTimeoutMs > 0) {
        DWORD value = static_cast<DWORD>(st.connectTimeoutMs);
        if (!WinHttpSetOption(session, WINHTTP_OPTION_CONNECT_TIMEOUT, &value, sizeof(value))) {
            return INT_Fail("WinHttpSetOption (Connect Timeout)", GetLastError());
        }
    }
    return true;
}

bool INT_ConnectToServer(HINTERNET session, const HTP_UrlParts& parts, HINTERNET& connection) {
    connection = WinHttpConnect(session, parts.host, parts.components.nPort, 0);
    if (connection == nullptr) {
        const DWORD err = GetLastError();
        return INT_Fail("WinHttpConnect", err, plain::WideToAnsi(parts.host));
    }
    return true;
}

bool INT_CreateRequest(HINTERNET connection,
                       const std::string& method,
                       const HTP_UrlParts& parts,
                       int32_t flags,
                       HINTERNET& request) {
    std::string verb = (flags & kHtpFlagHeadOnly) != 0 ? "HEAD" : INT_HTP_MethodName(INT_HTP_MethodCode(method));
    verb.resize(std::min(verb.size(), kHtpMaxVerbChars));
    std::wstring object(parts.path, parts.components.dwUrlPathLength);
    if (object.empty()) {
        object = L"/";
    }
    object.resize(std::min(object.size(), kHtpMaxObjectChars));
    const std::wstring wideVerb = plain::AnsiToWide(verb);
    const DWORD secure = parts.components.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    request = WinHttpOpenRequest(connection, wideVerb.c_str(), object.c_str(), L"HTTP/1.1", WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, secure);
    if (request == nullptr) {
        const DWORD err = GetLastError();
        return INT_Fail("WinHttpOpenRequest", err, plain::WideToAnsi(object), verb);
    }
    return true;
}

bool INT_SetRequestTimeouts(HINTERNET request) {
    const HTP_ThreadState& st = INT_HTP_State();
    INT_HTP_Trace("[HTP] SetTimeouts resolve=" + INT_Dec(st.resolveTimeoutMs) +
                  ", connect=" + INT_Dec(st.connectTimeoutMs) + ", send=" + INT_Dec(st.sendTimeoutMs) +
                  ", receive=" + INT_Dec(st.receiveTimeoutMs));
    if (!WinHttpSetTimeouts(request, st.resolveTimeoutMs, st.connectTimeoutMs, st.sendTimeoutMs, st.receiveTimeoutMs)) {
        const DWORD err = GetLastError();
        return INT_Fail("WinHttpSetTimeouts", err, INT_HTP_HandleDetail(request));
    }
    // The wait for the response head is bounded by the receive time-out too. Windows does this with the value of
    // WinHttpSetTimeouts; some WinHTTP builds keep a separate response time-out with no limit, which would let a
    // silent server hold the request for ever.
    if (st.receiveTimeoutMs > 0) {
        DWORD value = static_cast<DWORD>(st.receiveTimeoutMs);
        if (!WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &value, sizeof(value))) {
            return INT_Fail("WinHttpSetOption (Receive Response Timeout)", GetLastError(),
                            INT_HTP_HandleDetail(request));
        }
    }
    return true;
}

bool INT_SetRequestOptions(HINTERNET request, const HTP_UrlParts& parts, int32_t flags, HINTERNET session) {
    if ((flags & kHtpFlagNoRedirect) != 0) {
        DWORD feature = WINHTTP_DISABLE_REDIRECTS;
        if (!WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof(feature))) {
            return INT_Fail("WinHttpSetOption (NoRedirect)", GetLastError());
        }
    }
    if (parts.components.nScheme == INTERNET_SCHEME_HTTPS && (flags & kHtpFlagLegacyTls) != 0) {
        DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 |
                          WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
        if (!WinHttpSetOption(request, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols))) {
            const DWORD err = GetLastError();
            // Not every WinHTTP takes this option on a request handle. The session belongs to this request alone
            // and the protocols are chosen when the connection is made, so setting them there has the same effect.
            if (session == nullptr ||
                !WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols))) {
                return INT_Fail("WinHttpSetOption (WeakSSL)", session != nullptr ? GetLastError() : err);
            }
        }
    }
    if (parts.components.nScheme == INTERNET_SCHEME_HTTPS && (flags & kHtpFlagIgnoreCertErrors) != 0) {
        DWORD security = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                         SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
        if (!WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &security, sizeof(security))) {
            return INT_Fail("WinHttpSetOption (SecurityFlags)", GetLastError());
        }
    }
    return true;
}

bool INT_AddRequestHeaders(HINTERNET request, const HTP_HeaderArray& headers) {
    for (const HTP_HeaderEntry& entry : headers) {
        const std::wstring name = plain::Trim(std::wstring(entry.name));
        if (name.empty()) {
            continue;
        }
        std::wstring line = name + L": " + plain::Trim(std::wstring(entry.value));
        line.resize(std::min(line.size(), kHtpMaxHeaderLineChars));
        if (!WinHttpAddRequestHeaders(request, line.c_str(), static_cast<DWORD>(-1L), WINHTTP_ADDREQ_FLAG_ADD)) {
            const DWORD err = GetLastError();
            return INT_Fail("WinHttpAddRequestHeaders", err, plain::WideToAnsi(line));
        }
    }
    return true;
}

bool INT_SendRequest(HINTERNET request, const void* body, size_t bodyLength) {
    if (bodyLength > MAXDWORD) {
        return INT_Fail("WinHttpSendRequest", ERROR_INVALID_PARAMETER, "Request body larger than 4294967295 bytes");
    }
    const DWORD length = body != nullptr ? static_cast<DWORD>(bodyLength) : 0;
    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, const_cast<void*>(body), length, length, 0)) {
        return INT_Fail("WinHttpSendRequest", GetLastError());
    }
    return true;
}

bool INT_FinalizeSentRequest(HINTERNET request) {
    if (WinHttpReceiveResponse(request, nullptr)) {
        return true;
    }
    const DWORD err = INT_WinHttpCode(GetLastError());
    std::string detail = "WinHttpReceiveResponse (Finalizing Send): Error (" + INT_Dec(err) + ")";
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) &&
        status != 0) {
        detail += ", HTTP Status: " + INT_Dec(status);
    }
    return INT_Fail("WinHttpReceiveResponse (Finalizing Send)", err, detail);
}

int32_t INT_QueryStatusCode(HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        INT_Fail("WinHttpQueryHeadersNum (Status Code)", GetLastError(), INT_HTP_HandleDetail(request));
        return 0;
    }
    return static_cast<int32_t>(status);
}

// A missing header is no error; other query failures are recorded.
std::wstring INT_QueryHeaderString(HINTERNET request, const std::wstring& name) {
    std::wstring header = name.substr(0, kHtpMaxCustomHeaderNameChars);
    DWORD size = 0;
    DWORD index = 0;
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, header.c_str(), WINHTTP_NO_OUTPUT_BUFFER, &size, &index)) {
        return std::wstring();  // nothing to copy
    }
    const DWORD err = GetLastError();
    if (err != ERROR_INSUFFICIENT_BUFFER) {
        if (err != ERROR_WINHTTP_HEADER_NOT_FOUND) {
            INT_Fail("WinHttpQueryHeadersStr (Size Custom)", err, plain::WideToAnsi(header));
        }
        return std::wstring();
    }
    if (size == 0) {
        return std::wstring();
    }
    std::wstring value(size / 2 + 2, L'\0');
    index = 0;
    DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CUSTOM, header.c_str(), value.data(), &bytes, &index)) {
        INT_Fail("WinHttpQueryHeadersStr (Get Custom)", GetLastError(), plain::WideToAnsi(header));
        return std::wstring();
    }
    value.resize(std::min<size_t>(bytes / 2, size / 2));
    return value;
}

bool INT_ReadResponseBody(HINTERNET request, std::string& body) {
    body.clear();
    std::string piece(kHtpReadPieceBytes, '\0');
    const size_t cut = INT_HTP_State().responseCutBytes;
    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(request, &available)) {
            return INT_Fail("WinHttpQueryDataAvailable", GetLastError(), INT_HTP_HandleDetail(request));
        }
        if (available == 0) {
            return true;
        }
        DWORD read = 0;
        if (!WinHttpReadData(request, piece.data(), std::min(available, kHtpReadPieceBytes), &read)) {
            return INT_Fail("WinHttpReadData", GetLastError(), INT_HTP_HandleDetail(request));
        }
        if (read == 0) {
            return true;
        }
        if (cut != 0 && body.size() + read >= cut) {
            body.append(piece.data(), cut - body.size());
            return true;  // the caller asked for no more; closing the request drops the rest
        }
        if (body.size() + read > kHtpMaxResponseBytes) {
            return INT_Fail("WinHttpReadData", ERROR_NOT_ENOUGH_MEMORY,
                            INT_HTP_HandleDetail(request) + " (body larger than 1073741824 bytes)");
        }
        body.append(piece.data(), read);
    }
}

int32_t HTP_Request(const std::string& method,
                    const std::string& url,
                    const void* body,
                    size_t bodyLength,
                    int32_t flags,
                    int32_t userAgentPreset,
                    const HTP_HeaderArray& headers,
                    std::string& responseBody,
                    std::string& contentType) {
    responseBody.clear();
    contentType.clear();
    HTP_ThreadState& st = INT_HTP_State();
    HTP_ClearErrors(0);
    const std::string trimmedUrl = plain::Trim(url);
    if (trimmedUrl.empty()) {
        INT_HTP_RecordError("HTP_Request", ERROR_WINHTTP_INVALID_URL, "URL is empty", method);
        return 0;
    }
    const std::string verb = plain::Upper(plain::Trim(method));
    const int32_t code = INT_HTP_MethodCode(verb);
    if (code == kHtpMethodUnknown) {
        INT_HTP_RecordError("HTP_Request", ERROR_WINHTTP_UNRECOGNIZED_SCHEME, "Invalid Request Type", method);
        return 0;
    }
    INT_HTP_Trace("[HTP] -> " + verb + " " + trimmedUrl.substr(0, kHtpTraceUrlChars));
    if (verb == "GET" || verb == "HEAD" || verb == "DELETE") {
        body = nullptr;
        bodyLength = 0;
    }
    if (body == nullptr) {
        bodyLength = 0;
    }
    if (userAgentPreset == -1) {
        userAgentPreset = st.defaultUserAgentPreset;
    }

    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    HTP_UrlParts parts;
    std::string failedStep;
    if (!INT_ParseURL(url, parts)) {
        failedStep = "INT_ParseURL";
    } else if (!INT_InitializeSession(userAgentPreset, session)) {
        failedStep = "INT_InitializeSession";
    } else if (!INT_ConfigureSession(session)) {
        failedStep = "INT_ConfigureSession";
    } else if (!INT_ConnectToServer(session, parts, connection)) {
        failedStep = "INT_ConnectToServer";
    } else if (!INT_CreateRequest(connection, verb, parts, flags, request)) {
        failedStep = "INT_CreateRequest";
    } else if (!INT_SetRequestTimeouts(request)) {
        failedStep = "INT_SetRequestTimeouts";
    } else if (!INT_SetRequestOptions(request, parts, flags, session)) {
        failedStep = "INT_SetRequestOptions";
    } else if (!INT_AddRequestHeaders(request, headers)) {
        failedStep = "INT_AddRequestHeaders";
    } else if (!INT_SendRequest(request, body, bodyLength)) {
        failedStep = "INT_SendRequest";
    } else if (!INT_FinalizeSentRequest(request)) {
        failedStep = "INT_FinalizeSentRequest";
    }

    bool failed = !failedStep.empty();
    int32_t status = 0;
    if (!failed) {
        status = INT_QueryStatusCode(request);
        st.lastHttpStatus = status;
        if (status != 0 || st.lastErrorCode == 0) {
            contentType = plain::WideToAnsi(INT_QueryHeaderString(request, L"Content-Type"));
        }
        failed = status == 0 && st.lastErrorCode != 0;
    }
    if (!failed && verb != "HEAD") {
        std::string read;
        INT_ReadResponseBody(request, read);  // a failed read is recorded; what arrived is kept
        responseBody.swap(read);
    }

    int32_t result = 0;
    if (failed) {
        INT_HTP_Trace("[HTP] !! step failed: " + failedStep + " err=" + INT_Dec(st.lastErrorCode) +
                      " msg=" + HTP_GetLastErrorText().substr(0, kHtpTraceUrlChars));
    } else if (status >= 200 && status <= 299) {
        if (st.lastErrorCode == ERROR_WINHTTP_INCORRECT_HANDLE_STATE) {
            // A late handle-state error of the body read does not spoil a good answer; the status stays readable.
            INT_HTP_RecordError("HTP_Request", 0, "", "");
        }
        result = status;
    } else {
        std::string excerpt = responseBody.substr(0, kHtpStatusBodyExcerpt);
        std::string flat;
        for (size_t i = 0; i < excerpt.size(); ++i) {
            if (excerpt[i] == '\r' || excerpt[i] == '\n') {
                if (excerpt[i] == '\r' && i + 1 < excerpt.size() && excerpt[i + 1] == '\n') {
                    ++i;
                }
                flat += ' ';
            } else {
                flat += excerpt[i];
            }
        }
        if (st.lastErrorCode == 0 || st.lastErrorCode == status) {
            std::string context = method + " HTTP Status Error: " + INT_Dec(status);
            if (!plain::Trim(flat).empty()) {
                context += " | Body: " + flat;
            }
            INT_HTP_RecordError("HTP_Request", static_cast<uint32_t>(status), url, context);
        }
    }
    INT_HTP_Trace("[HTP] <- rawStatus=" + INT_Dec(st.lastHttpStatus) + " return=" + INT_Dec(result) +
                  " bodyLen=" + INT_Dec(static_cast<int64_t>(responseBody.size())));
    INT_HTP_CloseHandles(request, connection, session);
    return result;
}

void HTP_SetResolveTimeout(int32_t ms) {
    INT_HTP_State().resolveTimeoutMs = INT_TimeoutRule(ms, kHtpDefaultResolveTimeoutMs);
}

void HTP_SetConnectTimeout(int32_t ms) {
    INT_HTP_State().connectTimeoutMs = INT_TimeoutRule(ms, kHtpDefaultConnectTimeoutMs);
}

void HTP_SetSendTimeout(int32_t ms) {
    INT_HTP_State().sendTimeoutMs = INT_TimeoutRule(ms, kHtpDefaultSendTimeoutMs);
}

void HTP_SetReceiveTimeout(int32_t ms) {
    INT_HTP_State().receiveTimeoutMs = INT_TimeoutRule(ms, kHtpDefaultReceiveTimeoutMs);
}

void HTP_SetAllTimeouts(int32_t ms) {
    HTP_SetTimeouts(ms, ms, ms, ms);
}

void HTP_SetTimeouts(int32_t resolveMs, int32_t connectMs, int32_t sendMs, int32_t receiveMs) {
    HTP_SetResolveTimeout(resolveMs);
    HTP_SetConnectTimeout(connectMs);
    HTP_SetSendTimeout(sendMs);
    HTP_SetReceiveTimeout(receiveMs);
}

int32_t HTP_GetResolveTimeout() {
    return INT_HTP_State().resolveTimeoutMs;
}

int32_t HTP_GetConnectTimeout() {
    return INT_HTP_State().connectTimeoutMs;
}

int32_t HTP_GetSendTimeout() {
    return INT_HTP_State().sendTimeoutMs;
}

int32_t HTP_GetReceiveTimeout() {
    return INT_HTP_State().receiveTimeoutMs;
}

void HTP_SetProxy(const std::wstring& server, const std::wstring& bypass) {
    HTP_ThreadState& st = INT_HTP_State();
    st.proxyServer = plain::Trim(server).substr(0, kHtpMaxProxyTextUnits);
    st.proxyBypass = plain::Trim(bypass).substr(0, kHtpMaxProxyTextUnits);
    st.proxyOn = 1;
}

void HTP_SetProxyEnabled(int32_t on) {
    INT_HTP_State().proxyOn = on != 0 ? 1 : 0;
}

std::wstring HTP_GetProxyServer() {
    return plain::TrimControls(INT_HTP_State().proxyServer);
}

std::wstring HTP_GetProxyBypass() {
    return plain::TrimControls(INT_HTP_State().proxyBypass);
}

int32_t INT_HTP_QueryReceiveTimeout(HINTERNET handle) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (!WinHttpQueryOption(handle, WINHTTP_OPTION_RECEIVE_TIMEOUT, &value, &size)) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

HTP_TimeoutScope::HTP_TimeoutScope(int32_t ms)
    : resolve_(HTP_GetResolveTimeout()),
      connect_(HTP_GetConnectTimeout()),
      send_(HTP_GetSendTimeout()),
      receive_(HTP_GetReceiveTimeout()) {
    if (ms > 0) {
        HTP_SetAllTimeouts(ms);
    }
}

// A stored 0 means "no limit", which the setters take as -1 (their 0 would store the default).
HTP_TimeoutScope::~HTP_TimeoutScope() {
    auto arg = [](int32_t stored) { return stored == 0 ? -1 : stored; };
    HTP_SetTimeouts(arg(resolve_), arg(connect_), arg(send_), arg(receive_));
}

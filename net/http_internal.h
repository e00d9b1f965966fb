// Internals of the HTTP library shared between its files (and the few modules that record HTTP errors).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The set-up values of the time-outs. Every thread's record starts with them, not only the set-up thread's, so that
// no worker thread sends a request that may wait for ever on a silent server.
constexpr int32_t kHtpDefaultResolveTimeoutMs = 5000;
constexpr int32_t kHtpDefaultConnectTimeoutMs = 10000;
constexpr int32_t kHtpDefaultSendTimeoutMs = 15000;
constexpr int32_t kHtpDefaultReceiveTimeoutMs = 720000;

// The outgoing client's record of one thread, made on the thread's first access: the time-outs and the proxy fields
// hold the set-up values, everything else is zero or empty.
struct HTP_ThreadState {
    int32_t resolveTimeoutMs = kHtpDefaultResolveTimeoutMs;
    int32_t connectTimeoutMs = kHtpDefaultConnectTimeoutMs;
    int32_t sendTimeoutMs = kHtpDefaultSendTimeoutMs;
    int32_t receiveTimeoutMs = kHtpDefaultReceiveTimeoutMs;
    uint8_t proxyOn = 0;
    std::wstring proxyServer;               // at most kHtpMaxProxyTextUnits units
    std::wstring proxyBypass = L"<local>";  // at most kHtpMaxProxyTextUnits units
    std::wstring lastBodyText;
    std::string lastBodyBytes;
    std::string errorLog;
    int32_t lastErrorCode = 0;
    std::string lastErrorText;
    int32_t lastHttpStatus = 0;
    uint8_t debugTrace = 0;
    std::string lastContentType;
    int32_t defaultUserAgentPreset = 0;
    int32_t defaultRequestFlags = 0;
    std::string defaultApiKey;
    size_t responseCutBytes = 0;  // 0: whole bodies; else a body is cut to this many bytes and the rest not read
};

constexpr size_t kHtpMaxProxyTextUnits = 256;
// The error log is cut back to its last kHtpErrorLogKeepChars characters once it passes kHtpErrorLogMaxChars.
constexpr size_t kHtpErrorLogMaxChars = 16384;
constexpr size_t kHtpErrorLogKeepChars = 8192;

// The calling thread's record.
HTP_ThreadState& INT_HTP_State();

// Records one error on the calling thread; code 0 only clears the last error text.
void INT_HTP_RecordError(const std::string& functionTag,
                         uint32_t code,
                         const std::string& detail,
                         const std::string& context);
std::string INT_HTP_ErrorText(uint32_t code);

struct HTP_HeaderEntry;
// Fills both fields of a header entry, each cut to its field and zero-padded.
void INT_HTP_FillHeaderEntry(HTP_HeaderEntry& entry, const std::wstring& name, const std::wstring& value);

// The request-object registry's lock, created by the set-up; nullptr before it (or after the server's finalisation
// deleted it).
CRITICAL_SECTION* INT_HTP_RegistryLock();
// Deletes the registry lock (the server's finalisation, before HTP_ResetInitFlags).
void INT_HTP_DeleteRegistryLock();

// Per-thread record of the outgoing HTTP client and its error recording.
// Each thread owns its HTP_ThreadState (made with the set-up time-outs on first access, freed when the thread ends);
// no lock guards it.
// Process-wide: the set-up done flag and guard (atomics) and the request-object registry's critical section,
// which only the set-up creates and only the server's finalisation deletes.
#include "net/http_state.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "core/plain_text.h"
#include "core/thread_slot.h"
#include "json/error.h"
#include "net/clipboard.h"
#include "net/http_internal.h"
#include "core/text_encoding.h"

namespace {

ThreadSlot<HTP_ThreadState> g_threadStates;  // each thread's record, owned by that thread

std::atomic<int32_t> g_initDone{0};   // 1 once HTP_Initialize has completed
std::atomic<int32_t> g_initGuard{0};  // 1 while one thread runs the set-up

// Created by the set-up; deleted by INT_HTP_DeleteRegistryLock. g_registryLockValid is read without a lock by the
// registry, which is only used between the server's start-up and finalisation.
CRITICAL_SECTION g_registryLock;
std::atomic<bool> g_registryLockValid{false};

constexpr int32_t kHtpMaxUserAgentPreset = 30;
constexpr size_t kHtpErrorDetailChars = 80;
constexpr DWORD kHtpSystemMessageUnits = 512;  // 511 characters and the NUL

// "[MM-DD-YYYY HH:MM:SS] " in local time.
std::string INT_ErrorStamp() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[32];
    snprintf(stamp, sizeof(stamp), "[%02u-%02u-%04u %02u:%02u:%02u] ", now.wMonth, now.wDay, now.wYear, now.wHour,
             now.wMinute, now.wSecond);
    return stamp;
}

std::string INT_SystemMessage(uint32_t code, bool& found) {
    wchar_t buffer[kHtpSystemMessageUnits] = {};
    DWORD units = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, kHtpSystemMessageUnits, nullptr);
    found = units > 0;
    if (!found) {
        return std::string();
    }
    int bytes = WideCharToMultiByte(CP_ACP, 0, buffer, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        found = false;
        return std::string();
    }
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, buffer, static_cast<int>(units), text.data(), bytes, nullptr, nullptr);
    return text;
}

struct CodeText {
    uint32_t code;
    const char* text;
};

// Tested in this order after the HTTP status range; the first match wins.
constexpr CodeText kKnownCodes[] = {
    {12002, "Request timed out"},
    {12029, "Cannot connect to server"},
    {12007, "Server name could not be resolved"},
    {12030, "Connection aborted"},
    {12031, "Connection reset"},
    {12005, "Invalid URL format"},
    {12037, "SSL certificate date invalid"},
    {12038, "SSL certificate common name mismatch"},
    {12057, "SSL certificate revocation check failed"},
    {12170, "SSL certificate revoked"},
    {12179, "SSL certificate uses weak signature"},
    {12157, "Security channel error"},
    {12164, "Server unreachable"},
    {12015, "Login failed"},
    {12172, "WinHTTP not initialized"},
    {12166, "Proxy server unreachable"},
    {12169, "Redirect requires protocol change"},
    {12163, "Internet connection unavailable"},
    {12019, "Incorrect handle state"},
    {12018, "Incorrect handle type"},
    {12017, "Operation cancelled"},
    {12032, "Request must be resent"},
    {12175, "Secure connection failed"},
    {12012, "WinHTTP is shutting down"},
    {12006, "URL scheme not recognized"},
    {122, "Insufficient buffer"},
    {12150, "Header not found"},
    {0, "OK"},
};

// Steps 4 to 6 of the set-up; false when the registry lock cannot be created.
bool INT_RunSetUp() {
    if (!InitializeCriticalSectionAndSpinCount(&g_registryLock, 0)) {
        return false;
    }
    g_registryLockValid = true;

    HTP_ThreadState& st = INT_HTP_State();
    if (st.connectTimeoutMs == 0) {
        st.resolveTimeoutMs = kHtpDefaultResolveTimeoutMs;
        st.connectTimeoutMs = kHtpDefaultConnectTimeoutMs;
        st.sendTimeoutMs = kHtpDefaultSendTimeoutMs;
        if (st.receiveTimeoutMs == 0) {
            st.receiveTimeoutMs = kHtpDefaultReceiveTimeoutMs;
        }
        st.proxyOn = 0;
        st.proxyServer.clear();
        st.proxyBypass = L"<local>";
    }
    st.errorLog.clear();
    st.lastErrorCode = 0;
    st.lastErrorText.clear();
    st.lastHttpStatus = 0;
    st.debugTrace = 0;
    st.defaultUserAgentPreset = 0;
    st.defaultApiKey.clear();
    st.lastBodyText.clear();
    st.lastBodyBytes.clear();
    st.defaultRequestFlags = 0;
    return true;
}

}  // namespace

HTP_ThreadState& INT_HTP_State() {
    return g_threadStates.Get();
}

// Exactly one of any number of concurrent callers runs the set-up; only that thread's record gets the set-up values.
// Waiters spin (1 ms steps) until the running thread is done.
void HTP_Initialize() {
    if (g_initDone.load() == 1) {
        return;
    }
    for (;;) {
        int32_t expected = 0;
        if (g_initGuard.compare_exchange_strong(expected, 1)) {
            break;
        }
        if (g_initDone.load() == 1) {
            return;
        }
        Sleep(1);
    }
    if (g_initDone.load() == 1) {
        g_initGuard.exchange(0);
        return;
    }
    bool ok = false;
    try {
        ok = INT_RunSetUp();
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        if (g_registryLockValid.exchange(false)) {
            DeleteCriticalSection(&g_registryLock);
        }
        g_initGuard.exchange(0);
        return;
    }
    g_initDone.exchange(1);
    g_initGuard.exchange(0);
}

void HTP_EnsureInitialized() {
    if (g_initDone.load() == 0) {
        HTP_Initialize();
    }
}

void HTP_ResetInitFlags() {
    g_initDone.exchange(0);
    g_initGuard.exchange(0);
}

CRITICAL_SECTION* INT_HTP_RegistryLock() {
    return g_registryLockValid.load() ? &g_registryLock : nullptr;
}

void INT_HTP_DeleteRegistryLock() {
    if (g_registryLockValid.exchange(false)) {
        DeleteCriticalSection(&g_registryLock);
    }
}

void HTP_SetApiKey(const std::string& key) {
    INT_HTP_State().defaultApiKey = plain::Trim(key);
}

std::string HTP_GetApiKey() {
    return INT_HTP_State().defaultApiKey;
}

void HTP_SetDefaultFlags(int32_t flags) {
    INT_HTP_State().defaultRequestFlags = flags;
}

int32_t HTP_GetDefaultFlags() {
    return INT_HTP_State().defaultRequestFlags;
}

void HTP_SetResponseCut(size_t bytes) {
    INT_HTP_State().responseCutBytes = bytes;
}

size_t HTP_GetResponseCut() {
    return INT_HTP_State().responseCutBytes;
}

void HTP_SetUserAgentPreset(int32_t index) {
    INT_HTP_State().defaultUserAgentPreset = (index < 0 || index > kHtpMaxUserAgentPreset) ? 0 : index;
}

int32_t HTP_GetUserAgentPreset() {
    return INT_HTP_State().defaultUserAgentPreset;
}

void HTP_SetDebugTrace(int32_t on) {
    INT_HTP_State().debugTrace = on != 0 ? 1 : 0;
}

uint8_t HTP_GetDebugTrace() {
    return INT_HTP_State().debugTrace;
}

int32_t HTP_GetLastErrorCode() {
    return INT_HTP_State().lastErrorCode;
}

int32_t HTP_GetLastStatusCode() {
    return INT_HTP_State().lastHttpStatus;
}

// Never empty: with no error recorded it says so.
std::string HTP_GetLastErrorText() {
    if (INT_HTP_State().lastErrorText.empty()) {
        return "No errors recorded.";
    }
    return INT_HTP_State().lastErrorText;
}

std::string HTP_GetErrorLog() {
    return INT_HTP_State().errorLog;
}

void HTP_InstallJsonHooks() {
    JsonOutsideOps ops;
    ops.lastHttpReply = &HTP_GetWResult;
    ops.setClipboard = &HTP_SetClipboard;
    W_JSON_SetOutsideOps(ops);
}

void HTP_InstallTextHooks() {
    HTP_SetTextErrorSink([](const std::string& functionTag, uint32_t code, const std::string& detail) {
        INT_HTP_RecordError(functionTag, code, detail, "");
    });
}

std::wstring HTP_GetWResult() {
    return INT_HTP_State().lastBodyText;
}

std::string HTP_GetResult() {
    return INT_HTP_State().lastBodyBytes;
}

std::string HTP_GetLastContentType() {
    return INT_HTP_State().lastContentType;
}

// Clears the last error and status; the error log only when clearLog is exactly 1.
void HTP_ClearErrors(uint8_t clearLog) {
    HTP_ThreadState& st = INT_HTP_State();
    st.lastErrorText.clear();
    st.lastErrorCode = 0;
    st.lastHttpStatus = 0;
    if (clearLog == 1) {
        st.errorLog.clear();
    }
}

void INT_HTP_RecordError(const std::string& functionTag,
                         uint32_t code,
                         const std::string& detail,
                         const std::string& context) {
    HTP_ThreadState& st = INT_HTP_State();
    st.lastErrorCode = static_cast<int32_t>(code);
    if (code == 0) {
        st.lastErrorText.clear();
        return;
    }
    std::string line = INT_ErrorStamp() + functionTag;
    if (!detail.empty()) {
        line += " (URL: " + detail.substr(0, kHtpErrorDetailChars) + ")";
    }
    if (!context.empty()) {
        line += " (Type: " + context + ")";
    }
    line += ": Error ( " + std::to_string(code) + "): " + plain::Trim(INT_HTP_ErrorText(code));
    st.lastErrorText = line;
    st.errorLog += line;
    st.errorLog += "\r\n";
    if (st.errorLog.size() > kHtpErrorLogMaxChars) {
        st.errorLog.erase(0, st.errorLog.size() - kHtpErrorLogKeepChars);
    }
}

// Short English text for an HTTP status, a WinHTTP code or a Win32 code.
std::string INT_HTP_ErrorText(uint32_t code) {
    if (code >= 100 && code <= 599) {
        return "HTTP status code " + std::to_string(code);
    }
    for (const CodeText& known : kKnownCodes) {
        if (known.code == code) {
            return known.text;
        }
    }
    bool found = false;
    std::string message = INT_SystemMessage(code, found);
    if (found) {
        return message;
    }
    char hex[16];
    snprintf(hex, sizeof(hex), "%X", code);
    return "Unknown error: " + std::to_string(code) + " (Hex: " + hex + ")";
}

// The LM Studio client's process-wide state and the pieces its operations share.
//
// Ownership and locks:
// - g_textLock guards every text of the state (base URL, error text, slot texts, last reasoning, response id,
//   integrations) only for the instant a whole value is copied in or out, so that a reader on another thread never
//   sees a half-replaced std::string; it is never held across any other call.
// - The slot texts are additionally read and written under the re-entrant slot lock, which the discovery and the
//   usage records take around their own read-modify-write sequences.
// - Numbers (error code, policies, response kind, counter) are atomics written whole.
// - LMS_Init, INT_LMS_BeginChat and INT_LMS_EndChat each admit one thread at a time (an interlocked flag, waited for
//   by yielding).
#include "ai/local/lms_state.h"

#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include "ai/local/lms_op_guard.h"
#include "config/endpoint_settings.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/charset.h"
#include "net/http_front_door.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "core/log.h"

namespace {

struct LMSClientTexts {
    std::string baseUrl;
    std::string errorText;
    std::string slotKey[2];
    std::string slotInstance[2];
    std::string lastReasoning;
    std::string lastResponseId;
    std::string lastIntegrations;
};

std::mutex g_textLock;
LMSClientTexts g_texts;  // guarded by g_textLock

std::atomic<int32_t> g_initialised{0};
std::atomic<int32_t> g_defaultsSet{0};
std::atomic<int32_t> g_errorCode{0};
std::atomic<int32_t> g_retryCount{0};
std::atomic<int32_t> g_fallbackSwitch{0};
std::atomic<int32_t> g_retryDelayMs{0};
std::atomic<int32_t> g_modelTtl{0};
std::atomic<int32_t> g_autoLoad{0};
std::atomic<int32_t> g_loadTimeoutMs{0};
std::atomic<int32_t> g_pollIntervalMs{0};
std::atomic<int32_t> g_lastResponseKind{0};
std::atomic<int32_t> g_inFlight{0};

lmsguard::OpFlag g_initGuard;
lmsguard::OpFlag g_beginGuard;
lmsguard::OpFlag g_endGuard;

std::atomic<int32_t> g_externalWord{0};

// Re-entrant slot lock: the owner's thread id and its depth beside the exclusion word.
std::atomic<int32_t> g_slotWord{0};
std::atomic<DWORD> g_slotOwner{0};
int32_t g_slotDepth = 0;  // touched only by the owning thread

std::string Get(std::string LMSClientTexts::*field) {
    std::lock_guard<std::mutex> hold(g_textLock);
    return g_texts.*field;
}

void Put(std::string LMSClientTexts::*field, const std::string& value) {
    std::lock_guard<std::mutex> hold(g_textLock);
    g_texts.*field = value;
}

int32_t Clamp(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

// --- text helpers

bool INT_LMS_SameText(const std::string& a, const std::string& b) {
    return plain::Lower(plain::Trim(a)) == plain::Lower(plain::Trim(b));
}

void INT_LMS_Log(int32_t level, const std::string& utf8) {
    plain::Log(level, utf8);
}

std::string INT_LMS_ToUtf8(const std::wstring& text) {
    return W_JSON_WStringToUtf8(text);
}

std::wstring INT_LMS_ToWide(const std::string& utf8) {
    return W_JSON_Utf8ToWString(utf8);
}

// --- initialisation and policies

// Stores the base URL. The slots and the error state belong to one server, so a new base URL clears them; the
// policies and last-reply facts are set once per process and survive later calls.
void LMS_Init(const std::string& baseUrl) {
    lmsguard::OpGuard guard(g_initGuard);
    std::string base = plain::Trim(baseUrl);
    if (base.empty()) {
        base = kLmsDefaultBaseUrl;
    }
    if (g_initialised.load() != 0 && INT_LMS_SameText(base, Get(&LMSClientTexts::baseUrl))) {
        return;
    }
    HTP_Initialize();
    {
        std::lock_guard<std::mutex> hold(g_textLock);
        g_texts.baseUrl = base;
        g_texts.errorText.clear();
        for (int i = 0; i < 2; ++i) {
            g_texts.slotKey[i].clear();
            g_texts.slotInstance[i].clear();
        }
    }
    g_errorCode.store(0);
    g_initialised.store(1);
    if (g_defaultsSet.exchange(1) == 0) {
        g_retryCount.store(3);
        g_fallbackSwitch.store(1);
        g_retryDelayMs.store(350);
        g_modelTtl.store(0);
        g_autoLoad.store(1);
        g_loadTimeoutMs.store(20000);
        g_pollIntervalMs.store(500);
        g_lastResponseKind.store(0);
        std::lock_guard<std::mutex> hold(g_textLock);
        g_texts.lastReasoning.clear();
        g_texts.lastResponseId.clear();
        g_texts.lastIntegrations.clear();
    }
}

void INT_LMS_EnsureInit() {
    if (g_initialised.load() == 0) {
        LMS_Init("");
    }
}

bool INT_LMS_IsInitialised() {
    return g_initialised.load() != 0;
}

std::string INT_LMS_BaseUrl() {
    return Get(&LMSClientTexts::baseUrl);
}

void LMS_SetRetryPolicy(int32_t retries, int32_t fallbackSwitch, int32_t delayMs) {
    g_retryCount.store(retries <= 0 ? 1 : (retries > 10 ? 10 : retries));
    g_fallbackSwitch.store(fallbackSwitch != 0 ? 1 : 0);
    g_retryDelayMs.store(delayMs < 50 ? 350 : (delayMs > 5000 ? 5000 : delayMs));
}

void LMS_SetModelTTL(int32_t seconds) {
    g_modelTtl.store(Clamp(seconds, 0, 86400));
}

void LMS_SetAutoLoadPolicy(int32_t enabled, int32_t loadTimeoutMs, int32_t pollIntervalMs) {
    g_autoLoad.store(enabled != 0 ? 1 : 0);
    if (loadTimeoutMs > 0) {
        g_loadTimeoutMs.store(Clamp(loadTimeoutMs, 1000, 120000));
    }
    if (pollIntervalMs > 0) {
        g_pollIntervalMs.store(Clamp(pollIntervalMs, 100, 5000));
    }
}

int32_t LMS_GetAutoLoadEnabled() {
    return g_autoLoad.load();
}

int32_t INT_LMS_RetryCount() {
    return g_retryCount.load();
}

int32_t INT_LMS_FallbackSwitch() {
    return g_fallbackSwitch.load();
}

int32_t INT_LMS_RetryDelayMs() {
    return g_retryDelayMs.load();
}

int32_t INT_LMS_ModelTTL() {
    return g_modelTtl.load();
}

int32_t INT_LMS_LoadTimeoutMs() {
    return g_loadTimeoutMs.load();
}

int32_t INT_LMS_PollIntervalMs() {
    return g_pollIntervalMs.load();
}

// --- error state and last-reply facts

void INT_LMS_SetError(int32_t code, const std::string& text) {
    g_errorCode.store(code);
    Put(&LMSClientTexts::errorText, text);
}

void INT_LMS_SetErrorCode(int32_t code) {
    g_errorCode.store(code);
}

void INT_LMS_SetErrorText(const std::string& text) {
    Put(&LMSClientTexts::errorText, text);
}

void INT_LMS_ClearError() {
    INT_LMS_SetError(0, "");
}

int32_t LMS_GetLastErrorCode() {
    return g_errorCode.load();
}

std::string LMS_GetLastError() {
    return Get(&LMSClientTexts::errorText);
}

void INT_LMS_SetLastReasoning(const std::string& text) {
    Put(&LMSClientTexts::lastReasoning, text);
}

std::string LMS_GetLastReasoning() {
    return Get(&LMSClientTexts::lastReasoning);
}

void INT_LMS_SetLastResponseId(const std::string& id) {
    Put(&LMSClientTexts::lastResponseId, id);
}

std::string LMS_GetLastResponseId() {
    return Get(&LMSClientTexts::lastResponseId);
}

void INT_LMS_SetLastResponseKind(int32_t kind) {
    g_lastResponseKind.store(kind);
}

int32_t LMS_GetLastResponseKind() {
    return g_lastResponseKind.load();
}

void INT_LMS_SetLastIntegrations(const std::string& names) {
    Put(&LMSClientTexts::lastIntegrations, names);
}

std::string INT_LMS_GetLastIntegrations() {
    return Get(&LMSClientTexts::lastIntegrations);
}

// --- slot texts

std::string INT_LMS_SlotKey(int32_t slot) {
    if (slot != 1 && slot != 2) {
        return std::string();
    }
    INT_LMS_SlotLock();
    std::string out;
    {
        std::lock_guard<std::mutex> hold(g_textLock);
        out = g_texts.slotKey[slot - 1];
    }
    INT_LMS_SlotUnlock();
    return out;
}

std::string INT_LMS_SlotInstance(int32_t slot) {
    if (slot != 1 && slot != 2) {
        return std::string();
    }
    INT_LMS_SlotLock();
    std::string out;
    {
        std::lock_guard<std::mutex> hold(g_textLock);
        out = g_texts.slotInstance[slot - 1];
    }
    INT_LMS_SlotUnlock();
    return out;
}

void INT_LMS_SetSlots(const std::string& key1,
                      const std::string& instance1,
                      const std::string& key2,
                      const std::string& instance2) {
    INT_LMS_SlotLock();
    {
        std::lock_guard<std::mutex> hold(g_textLock);
        g_texts.slotKey[0] = key1;
        g_texts.slotInstance[0] = instance1;
        g_texts.slotKey[1] = key2;
        g_texts.slotInstance[1] = instance2;
    }
    INT_LMS_SlotUnlock();
}

// --- in-flight chats

void INT_LMS_BeginChat() {
    lmsguard::OpGuard guard(g_beginGuard);
    g_inFlight.fetch_add(1);
}

void INT_LMS_EndChat() {
    lmsguard::OpGuard guard(g_endGuard);
    int32_t current = g_inFlight.load();
    while (current > 0 && !g_inFlight.compare_exchange_weak(current, current - 1)) {
    }
}

bool LMS_IsChatInFlight() {
    return g_inFlight.load() > 0;
}

int32_t INT_LMS_InFlightCount() {
    return g_inFlight.load();
}

// --- locks

void INT_LMS_ExternalCallLock() {
    int32_t expected = 0;
    while (!g_externalWord.compare_exchange_strong(expected, 1)) {
        expected = 0;
        Sleep(5);
    }
}

void INT_LMS_ExternalCallUnlock() {
    g_externalWord.store(0);
}

void INT_LMS_SlotLock() {
    const DWORD self = GetCurrentThreadId();
    if (g_slotOwner.load() == self) {
        ++g_slotDepth;
        return;
    }
    int32_t expected = 0;
    while (!g_slotWord.compare_exchange_strong(expected, 1)) {
        expected = 0;
        Sleep(1);
    }
    g_slotOwner.store(self);
    g_slotDepth = 1;
}

void INT_LMS_SlotUnlock() {
    if (g_slotOwner.load() != GetCurrentThreadId()) {
        return;  // not ours: releasing would let two threads in
    }
    if (g_slotDepth > 1) {
        --g_slotDepth;
        return;
    }
    g_slotDepth = 0;
    g_slotOwner.store(0);
    g_slotWord.store(0);
}

// --- server and URLs

std::string INT_LMS_Token() {
    return plain::Trim(MCP_Endpoint_GetSettings().lmStudio.token);
}

void INT_LMS_BearerRequest(const std::string& method,
                           const std::string& url,
                           const std::string& body,
                           int32_t& status,
                           std::string& text) {
    // HTP_Simple falls back to the thread's default key when given none; that key belongs to some other service
    // and must never reach LM Studio, so it is set aside for this one request.
    const std::string savedKey = HTP_GetApiKey();
    HTP_SetApiKey("");
    std::wstring wide;
    HTP_Simple(method, url, status, wide, body, INT_LMS_Token());
    HTP_SetApiKey(savedKey);
    text = plain::Utf8(wide);
}

bool LMS_IsServerRunning() {
    INT_LMS_EnsureInit();
    const std::string base = INT_LMS_BaseUrl();
    int32_t status = 0;
    std::string text;
    INT_LMS_BearerRequest("GET", base + "/models", "", status, text);
    if (status == 200) {
        INT_LMS_SetErrorCode(0);
        return true;
    }
    INT_LMS_SetError(kLmsErrUnreachable, "Cannot connect to LM Studio at " + base);
    return false;
}

std::string INT_LMS_ServerRoot() {
    std::string root = plain::Trim(INT_LMS_BaseUrl());
    if (root.empty()) {
        root = kLmsDefaultBaseUrl;
    }
    if (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    if (root.size() > 2 && plain::Upper(root.substr(root.size() - 3)) == "/V1") {
        root.resize(root.size() - 3);
    }
    if (!root.empty() && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

std::string INT_LMS_RuntimeModelsUrl() {
    return INT_LMS_ServerRoot() + "/api/v0/models";
}

std::string INT_LMS_ManagedModelsUrl() {
    return INT_LMS_ServerRoot() + "/api/v1/models";
}

std::string INT_LMS_LoadUrl() {
    return INT_LMS_ServerRoot() + "/api/v1/models/load";
}

std::string INT_LMS_UnloadUrl() {
    return INT_LMS_ServerRoot() + "/api/v1/models/unload";
}

std::string INT_LMS_NativeChatUrl() {
    return INT_LMS_ServerRoot() + "/api/v1/chat";
}

// --- requests

int32_t INT_LMS_JsonRequest(const std::string& method,
                            const std::string& url,
                            const std::string& body,
                            std::string& response) {
    response.clear();
    const std::string verb = plain::Upper(plain::Trim(method));
    HTP_HeaderArray headers;
    if (verb == "POST" || verb == "PUT" || verb == "PATCH") {
        HTP_BuildJsonAuthHeaders(headers, "", "application/json; charset=utf-8");
    }
    std::string raw;
    const int32_t ok = HTP_RequestWithCache(method, url, body.empty() ? nullptr : body.data(), body.size(), 0,
                                            HTP_GetUserAgentPreset(), headers, raw);
    if (!raw.empty()) {
        response = plain::Utf8(HTP_DecodeBody(raw, HTP_GetLastContentType()));
    }
    // The front door gives 0 for a failure status; the caller reports the status the server actually sent.
    return ok > 0 ? ok : HTP_GetLastStatusCode();
}

void INT_LMS_SaveAndSetChatTimeouts(int32_t& resolveMs, int32_t& connectMs, int32_t& sendMs, int32_t& receiveMs) {
    resolveMs = HTP_GetResolveTimeout();
    connectMs = HTP_GetConnectTimeout();
    sendMs = HTP_GetSendTimeout();
    receiveMs = HTP_GetReceiveTimeout();
    HTP_SetConnectTimeout(30000);
    HTP_SetSendTimeout(120000);
    HTP_SetReceiveTimeout(-1);
}

void INT_LMS_RestoreTimeouts(int32_t resolveMs, int32_t connectMs, int32_t sendMs, int32_t receiveMs) {
    HTP_SetTimeouts(resolveMs, connectMs, sendMs, receiveMs);
}

// --- JSON helpers

std::string INT_LMS_FirstStringAtPaths(int32_t doc, const std::string& paths) {
    size_t start = 0;
    while (start <= paths.size()) {
        size_t bar = paths.find('|', start);
        if (bar == std::string::npos) {
            bar = paths.size();
        }
        const std::string path = plain::Trim(paths.substr(start, bar - start));
        if (!path.empty()) {
            const std::string value = plain::Trim(W_JSON_GetStringByPathUtf8(doc, path));
            if (!value.empty()) {
                return value;
            }
        }
        start = bar + 1;
    }
    return std::string();
}

std::string INT_LMS_FormatTemperature(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", std::round(value * 1000.0) / 1000.0);
    std::string text = buffer;
    const size_t dot = text.find('.');
    if (dot != std::string::npos) {
        while (text.size() > dot + 2 && text.back() == '0') {
            text.pop_back();
        }
    }
    for (char& c : text) {
        c = c == ',' ? '.' : c;
    }
    return text == "-0.0" ? "0.0" : text;
}

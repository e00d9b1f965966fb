// The LM Studio client's one process-wide state: base URL, last error, the two loaded-model slot texts, the
// retry, time-to-live and auto-load policies, the facts about the last local reply, the in-flight chat counter,
// and the pieces every LM Studio operation shares (initialisation, locks, native-API URLs, the plain native JSON
// request, the chat time-out profile, the first-non-empty JSON reader and the server probe).
//
// Texts are UTF-8. The error state is process-wide: the last writer wins, on any thread.
#pragma once

#include <cstdint>
#include <string>

// --- error codes of the client
constexpr int32_t kLmsErrUnreachable = 702;  // the server or a model list could not be reached
constexpr int32_t kLmsErrRequest = 703;      // a request was answered with a failure, or a cloud provider failed
constexpr int32_t kLmsErrBuildParse = 704;   // a request could not be built or an answer not parsed
constexpr int32_t kLmsErrNoModel = 705;      // no usable model
constexpr int32_t kLmsErrEmpty = 706;        // an answer or input held nothing usable
constexpr int32_t kLmsErrMaxRounds = 707;    // the tool-call loop ran out of rounds
constexpr int32_t kLmsErrUnsupported = 708;  // the request names something this path does not support

constexpr char kLmsDefaultBaseUrl[] = "http://127.0.0.1:1234/v1";

// --- initialisation and policies
void LMS_Init(const std::string& baseUrl);
void INT_LMS_EnsureInit();  // LMS_Init("") while the client is not initialised yet
bool INT_LMS_IsInitialised();
std::string INT_LMS_BaseUrl();
void LMS_SetRetryPolicy(int32_t retries, int32_t fallbackSwitch, int32_t delayMs);
void LMS_SetModelTTL(int32_t seconds);
void LMS_SetAutoLoadPolicy(int32_t enabled, int32_t loadTimeoutMs, int32_t pollIntervalMs);
int32_t LMS_GetAutoLoadEnabled();
int32_t INT_LMS_RetryCount();
int32_t INT_LMS_FallbackSwitch();
int32_t INT_LMS_RetryDelayMs();
int32_t INT_LMS_ModelTTL();
int32_t INT_LMS_LoadTimeoutMs();
int32_t INT_LMS_PollIntervalMs();

// --- error state and last-reply facts
void INT_LMS_SetError(int32_t code, const std::string& text);
void INT_LMS_SetErrorCode(int32_t code);
void INT_LMS_SetErrorText(const std::string& text);
void INT_LMS_ClearError();
int32_t LMS_GetLastErrorCode();
std::string LMS_GetLastError();
void INT_LMS_SetLastReasoning(const std::string& text);
std::string LMS_GetLastReasoning();
void INT_LMS_SetLastResponseId(const std::string& id);
std::string LMS_GetLastResponseId();
void INT_LMS_SetLastResponseKind(int32_t kind);  // 0 failed, 1 /chat/completions, 2 /api/v1/chat, 3 /responses
int32_t LMS_GetLastResponseKind();
void INT_LMS_SetLastIntegrations(const std::string& names);
std::string INT_LMS_GetLastIntegrations();

// --- slot texts (read and written under the slot lock; index 1 or 2)
std::string INT_LMS_SlotKey(int32_t slot);
std::string INT_LMS_SlotInstance(int32_t slot);
void INT_LMS_SetSlots(const std::string& key1,
                      const std::string& instance1,
                      const std::string& key2,
                      const std::string& instance2);

// --- in-flight chats
void INT_LMS_BeginChat();
void INT_LMS_EndChat();  // stops at 0
bool LMS_IsChatInFlight();
int32_t INT_LMS_InFlightCount();

// --- locks
// External-call lock: held for the whole of a routed call to a module-backed cloud provider.
void INT_LMS_ExternalCallLock();
void INT_LMS_ExternalCallUnlock();
// Slot lock: re-entrant per thread; guards the slot texts and the slot usage records. No HTTP request is made
// while it is held.
void INT_LMS_SlotLock();
void INT_LMS_SlotUnlock();

// --- server and URLs
bool LMS_IsServerRunning();
std::string INT_LMS_ServerRoot();
std::string INT_LMS_RuntimeModelsUrl();
std::string INT_LMS_ManagedModelsUrl();
std::string INT_LMS_LoadUrl();
std::string INT_LMS_UnloadUrl();
std::string INT_LMS_NativeChatUrl();

// --- requests
// The configured LM Studio token, trimmed ("" when none).
std::string INT_LMS_Token();
// A JSON request to the native API without any Authorization header. Returns the HTTP status received (also for a
// failure status), 0 or less when no answer came; response holds the body as UTF-8.
int32_t INT_LMS_JsonRequest(const std::string& method,
                            const std::string& url,
                            const std::string& body,
                            std::string& response);
// A JSON request that carries the LM Studio token as bearer key when one is configured and no Authorization header
// otherwise (never another key held by the HTTP layer). status: 200..299, else 0; text: the decoded body as UTF-8,
// also after a failure.
void INT_LMS_BearerRequest(const std::string& method,
                           const std::string& url,
                           const std::string& body,
                           int32_t& status,
                           std::string& text);
// Chat requests wait for long generations: connect 30 s, send 120 s, no receive limit. The pair saves and
// restores the calling thread's four time-outs.
void INT_LMS_SaveAndSetChatTimeouts(int32_t& resolveMs, int32_t& connectMs, int32_t& sendMs, int32_t& receiveMs);
void INT_LMS_RestoreTimeouts(int32_t resolveMs, int32_t connectMs, int32_t sendMs, int32_t receiveMs);

// --- JSON helpers
// The first string among the "|"-separated paths whose value, trimmed, is not empty (trimmed); "" when none.
std::string INT_LMS_FirstStringAtPaths(int32_t doc, const std::string& paths);
// The temperature as the client sends it: rounded to at most three decimals, at least one ("0.0##"), "." as the
// decimal point.
std::string INT_LMS_FormatTemperature(double value);

// --- text helpers shared by the client's files
bool INT_LMS_SameText(const std::string& a, const std::string& b);  // trimmed, ASCII case folded
void INT_LMS_Log(int32_t level, const std::string& utf8);
// UTF-8 and UTF-16 conversions without a size cap: request texts carry Base64 images of up to about 16 MB, past
// what the HTTP layer's converters accept.
std::string INT_LMS_ToUtf8(const std::wstring& text);
std::wstring INT_LMS_ToWide(const std::string& utf8);

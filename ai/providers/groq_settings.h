// Settings and per-thread call state of the client for OpenAI-compatible chat-completions services (Groq by
// default; xAI and any other service with the same wire format once its URL is set as the endpoint).
// The settings are one set per process, written by the configuration loader and read by the request builders
// (the chat router configures per-call settings); every setter trims and checks its argument and stores a
// default or an empty value for anything it refuses. Texts are byte texts (UTF-8). Codes 400..408 and 499
// (ai_frame.h offsets from kAiCodeBaseGroq); the log keeps the newest 100 lines.
#pragma once

#include <cstdint>
#include <string>

#include "ai/providers/ai_frame.h"

constexpr int32_t kAixErrInput = kAiCodeBaseGroq + kAiErrInput;          // 400
constexpr int32_t kAixErrNoKey = kAiCodeBaseGroq + kAiErrNoKey;          // 401
constexpr int32_t kAixErrNoModel = kAiCodeBaseGroq + kAiErrNoModel;      // 402
constexpr int32_t kAixErrBuild = kAiCodeBaseGroq + kAiErrBuild;          // 403
constexpr int32_t kAixErrHttp = kAiCodeBaseGroq + kAiErrHttp;            // 404
constexpr int32_t kAixErrDecode = kAiCodeBaseGroq + kAiErrDecode;        // 405
constexpr int32_t kAixErrJson = kAiCodeBaseGroq + kAiErrJson;            // 406
constexpr int32_t kAixErrFields = kAiCodeBaseGroq + kAiErrFields;        // 407
constexpr int32_t kAixErrService = kAiCodeBaseGroq + kAiErrService;      // 408
constexpr int32_t kAixErrThread = kAiCodeBaseGroq + 10;                  // 410: the stream thread did not start
constexpr int32_t kAixErrClipboard = kAiCodeBaseGroq + kAiErrClipboard;  // 499
constexpr int32_t kAixLogLineCap = 100;

// The default endpoint's host; the endpoint is a setting, so a caller may point it at another compatible service.
constexpr char kAixDefaultHost[] = "https://api.groq.com";
constexpr char kAixDefaultModel[] = "llama3-8b-8192";
constexpr uint32_t kAixDefaultMaxTokens = 4096;
constexpr uint32_t kAixMaxTokensCap = 128000;

// --- settings
// Settings for one call: from AIX_BeginCallSettings until AIX_EndCallSettings every setter and getter (and
// AIX_Initialize and the requests made on this thread) works on the thread's own copy of the settings, taken at
// the begin, so a caller can configure the module for its own request while every other caller keeps the shared
// settings.
void AIX_BeginCallSettings();
void AIX_EndCallSettings();
void AIX_SetAPI_Key(const std::string& key);  // trimmed; empty allowed
std::string AIX_GetAPI_Key();
void AIX_SetModel(const std::string& model);  // trimmed; empty gives the default model
std::string AIX_GetModel();
void AIX_SetEndpoint(const std::string& url);  // trimmed; empty gives the default endpoint
std::string AIX_GetEndpoint();
// 1..128000 kept; 0 and anything above 128000 (a negative value passed in counts as a large one) give 4096.
void AIX_SetMaxTokens(uint32_t tokens);
uint32_t AIX_GetMaxTokens();
// Numeric texts within their ranges (ends included) are kept as cleaned by the numeric test; anything else stores
// empty, and an empty option is not sent.
void AIX_SetTemperature(const std::string& value);  // 0 .. 2
std::string AIX_GetTemperature();
void AIX_SetTopP(const std::string& value);  // 0 .. 1
std::string AIX_GetTopP();
void AIX_SetPresencePenalty(const std::string& value);  // -2 .. 2
std::string AIX_GetPresencePenalty();
void AIX_SetFrequencyPenalty(const std::string& value);  // -2 .. 2
std::string AIX_GetFrequencyPenalty();
void AIX_SetStream(int32_t on);  // -1 and 0 give 0, anything else 1
int32_t AIX_GetStream();
// Comma list: only the first four pieces are looked at; each is trimmed and empty ones are dropped.
void AIX_SetStop(const std::string& list);
std::string AIX_GetStop();
void AIX_SetSeed(int32_t seed);  // -1 gives 0 (not sent)
int32_t AIX_GetSeed();
void AIX_SetUser(const std::string& user);  // trimmed
std::string AIX_GetUser();
void AIX_SetResponseFormat(const std::string& format);  // trimmed, lower-cased; text or json_object, else text
std::string AIX_GetResponseFormat();
void AIX_SetSystemPrompt(const std::string& prompt);  // trimmed
std::string AIX_GetSystemPrompt();
void AIX_SetClipboardCopy(int32_t on);  // 0 and -1 give off (0), anything else on (1)
int32_t AIX_GetClipboardCopy();

// --- the calling thread's call state
int32_t AIX_GetLastErrorCode();
std::wstring AIX_GetLastError();  // the whole log line of the last logged error; empty after a reset
std::string AIX_GetLog();
std::wstring AIX_GetLastContent();
std::string AIX_GetLastContentAnsi();
std::wstring AIX_GetFinishReason();
int32_t AIX_GetTotalTokens();
int32_t AIX_GetPromptTokens();
int32_t AIX_GetCompletionTokens();
int32_t AIX_GetWordCount();
// Code 0 and an empty last error text; the log is cleared only when clearLog is exactly 1.
void INT_AIX_ResetCallState(uint8_t clearLog);
// "[MM-DD-YYYY hh:mm:ss] [AIX:<function>] Error (<code>): <message>" (or "...]: OK." for code 0) becomes the
// thread's last error and is appended to its log. function and message: UTF-8.
void INT_AIX_Log(const std::string& function, const std::string& message, int32_t code);

// --- life cycle
// Clears the calling thread's HTTP error state (history included) and call state (log included), puts every
// setting back to its default (the API key included), clears the thread's results, resets the stream state and
// marks the module initialised.
void AIX_Initialize();
// Asks an active stream to stop, waits 250 ms when one was active, then AIX_Initialize.
void AIX_Reset();
// Once per process: the defaults through the setters, the thread's results cleared, and the calling thread's HTTP
// time-outs (5000, 10000, 15000, 360000 ms), default request flags 0 and user-agent preset 0.
void INT_AIX_LazyDefaults();
// AIX_Initialize when it has never run in this process; settings set before the first call are then replaced,
// afterwards they are left alone.
void INT_AIX_EnsureInitialized();

// The calling thread's record and the clearing of its reader results, for the module's own readers.
AIModuleCallState& INT_AIX_State();
void INT_AIX_ClearResults();

// The DeepSeek chat client (prefix AID_, log tag "AID", codes 800..808): its process-wide settings, the calling
// thread's record of the last call, the request body, the call, the answer reader and the one-prompt chat.
// Texts of settings are UTF-8; prompts and answers are UTF-16.
#pragma once

#include <cstdint>
#include <string>

#include "ai/providers/ai_frame.h"

constexpr int32_t kAidErrInput = kAiCodeBaseDeepSeek + kAiErrInput;      // 800
constexpr int32_t kAidErrNoKey = kAiCodeBaseDeepSeek + kAiErrNoKey;      // 801
constexpr int32_t kAidErrNoModel = kAiCodeBaseDeepSeek + kAiErrNoModel;  // 802 model or endpoint
constexpr int32_t kAidErrBuild = kAiCodeBaseDeepSeek + kAiErrBuild;      // 803
constexpr int32_t kAidErrHttp = kAiCodeBaseDeepSeek + kAiErrHttp;        // 804
constexpr int32_t kAidErrDecode = kAiCodeBaseDeepSeek + kAiErrDecode;    // 805
constexpr int32_t kAidErrJson = kAiCodeBaseDeepSeek + kAiErrJson;        // 806
constexpr int32_t kAidErrFields = kAiCodeBaseDeepSeek + kAiErrFields;    // 807
constexpr int32_t kAidErrService = kAiCodeBaseDeepSeek + kAiErrService;  // 808
// The log holds at most this many lines; a longer one loses its oldest lines.
constexpr int32_t kAidLogMaxLines = 101;

constexpr char kAidDefaultEndpoint[] = "https://api.deepseek.com/v1/chat/completions";
constexpr char kAidDefaultModel[] = "deepseek-chat";
constexpr char kAidDefaultTemperature[] = "0.7";
constexpr uint32_t kAidDefaultMaxTokens = 1024;
constexpr int32_t kAidDebugRequestFlag = 32;
// Largest answer body the client decodes (a chat answer is at most a few megabytes).
constexpr size_t kAidMaxAnswerBytes = 32u * 1024u * 1024u;

// --- settings (process-wide)
// Settings for one call: from AID_BeginCallSettings until AID_EndCallSettings every setter and getter (and
// AID_Initialize and the requests) called on this thread works on the thread's own copy of the settings, taken at
// the begin, so a caller can configure the module for its own request while every other caller keeps the shared
// settings.
void AID_BeginCallSettings();
void AID_EndCallSettings();
void AID_SetAPI_Key(const std::string& key);  // trimmed
std::string AID_GetAPI_Key();
void AID_SetModel(const std::string& model);  // trimmed; blank gives the default
std::string AID_GetModel();
void AID_SetEndpoint(const std::string& url);  // trimmed, trailing "/" removed; blank gives the default
std::string AID_GetEndpoint();
void AID_SetMaxTokens(uint32_t tokens);  // 0 gives 1024
uint32_t AID_GetMaxTokens();
// Decimal comma accepted; a blank text keeps "0.7" silently, a text that is not numeric or lies outside 0.0..2.0
// keeps "0.7" and logs 800.
void AID_SetTemperature(const std::string& value);
std::string AID_GetTemperature();
void AID_SetResponseFormat(const std::string& format);  // "json" (any case) or "text"
std::string AID_GetResponseFormat();
void AID_SetSystemPrompt(const std::string& prompt);  // trimmed
std::string AID_GetSystemPrompt();
void AID_SetClipboardCopy(int32_t on);  // 0 or 1
int32_t AID_GetClipboardCopy();

// --- the calling thread's call state
int32_t AID_GetLastErrorCode();
std::wstring AID_GetLastError();  // the last log line
std::string AID_GetLog();
std::string AID_GetLastRawResponse();    // the answer body as received
std::wstring AID_GetLastResponseText();  // the decoded answer body
std::wstring AID_GetLastContent();
std::string AID_GetLastFinishReason();
int32_t AID_GetLastTotalTokens();  // -1 when unknown
int32_t AID_GetLastWordCount();
void INT_AID_ResetCallState(uint8_t clearLog);  // exactly 1 also clears the log
void INT_AID_Log(const std::string& function, const std::string& message, int32_t code);

// --- requests
// Every setting to its default (the key empty), the thread's state and log cleared, one "OK" line logged.
void AID_Initialize();
// Once per process: AID_Initialize, temperature "0.7" and the calling thread's HTTP timeouts.
void INT_AID_EnsureInit();
std::string AID_CreatePayload(const std::wstring& prompt);  // UTF-8 body, "" on failure
int32_t AID_CallAPI(const std::wstring& prompt);            // 0 or the error code
int32_t AID_AnalyzeResponse();                              // reads the thread's last response text
std::wstring AID_ChatCompletion(const std::wstring& prompt);

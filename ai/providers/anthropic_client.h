// The Anthropic messages client (prefix AIK2_, log tag "AIK", codes 300..308, 399 and 209): its settings, the
// calling thread's record of the last call, the request body, the HTTP call with retries, the answer reader and
// the one-prompt operations.
//
// The API key is one process-wide text; every other setting lives per thread and is empty (numbers 0) on a thread
// until AIK2_Initialize or a setter runs there. Texts of settings are UTF-8; prompts are UTF-16.
#pragma once

#include <cstdint>
#include <string>

#include "ai/providers/ai_frame.h"

constexpr int32_t kAik2ErrInput = kAiCodeBaseAnthropic + kAiErrInput;          // 300 empty answer text
constexpr int32_t kAik2ErrNoKey = kAiCodeBaseAnthropic + kAiErrNoKey;          // 301
constexpr int32_t kAik2ErrNoModel = kAiCodeBaseAnthropic + kAiErrNoModel;      // 302 endpoint or model
constexpr int32_t kAik2ErrBuild = kAiCodeBaseAnthropic + kAiErrBuild;          // 303
constexpr int32_t kAik2ErrHttp = kAiCodeBaseAnthropic + kAiErrHttp;            // 304 transport, after retries
constexpr int32_t kAik2ErrDecode = kAiCodeBaseAnthropic + kAiErrDecode;        // 305
constexpr int32_t kAik2ErrJson = kAiCodeBaseAnthropic + kAiErrJson;            // 306
constexpr int32_t kAik2ErrFields = kAiCodeBaseAnthropic + kAiErrFields;        // 307
constexpr int32_t kAik2ErrService = kAiCodeBaseAnthropic + kAiErrService;      // 308 status or error object
constexpr int32_t kAik2ErrClipboard = kAiCodeBaseAnthropic + kAiErrClipboard;  // 399
constexpr int32_t kAik2ErrSaveFile = 209;                                      // answer not saved to the file
constexpr int32_t kAik2LogLineCap = 100;

constexpr char kAik2DefaultEndpoint[] = "https://api.anthropic.com/v1/messages";
constexpr char kAik2DefaultModel[] = "claude-3-sonnet-20240229";
constexpr char kAik2DefaultSystemPrompt[] = "You are Claude, a helpful AI assistant created by Anthropic.";
constexpr char kAik2ApiVersion[] = "2023-06-01";
constexpr int32_t kAik2DefaultMaxTokens = 1024;
constexpr int32_t kAik2MaxMaxTokens = 8192;
constexpr int32_t kAik2DefaultRetries = 3;
constexpr int32_t kAik2MaxRetries = 10;
constexpr uint32_t kAik2FirstPauseMs = 500;  // doubled before every further attempt
// Largest answer body the reader decodes (a messages answer is at most a few megabytes).
constexpr size_t kAik2MaxAnswerBytes = 32u * 1024u * 1024u;

// --- settings
void AIK2_Initialize();
void AIK2_SetAPI_Key(const std::string& key);  // process-wide, trimmed
std::string AIK2_GetAPI_Key();
void AIK2_SetModel(const std::string& model);  // trimmed; empty gives the default
std::string AIK2_GetModel();
void AIK2_SetEndpoint(const std::string& url);  // trimmed; empty gives the default
std::string AIK2_GetEndpoint();
void AIK2_SetMaxTokens(int32_t tokens);  // <= 0 or > 8192 gives 1024
int32_t AIK2_GetMaxTokens();
void AIK2_SetSystemPrompt(const std::string& prompt);  // trimmed; empty gives the default
std::string AIK2_GetSystemPrompt();
void AIK2_SetMaxRetries(int32_t retries);  // < 0 or > 10 gives 3
int32_t AIK2_GetMaxRetries();
void AIK2_SetClipboardCopy(int32_t on);  // 0 and -1 off, anything else on
int32_t AIK2_GetClipboardCopy();
void AIK2_SetSaveFile(const std::string& path);  // trimmed; empty: no saving
std::string AIK2_GetSaveFile();

// --- the calling thread's call state
int32_t AIK2_GetLastErrorCode();
std::wstring AIK2_GetLastError();  // the last log line
std::string AIK2_GetLog();
std::wstring AIK2_GetContent();
std::string AIK2_GetContentAnsi();
std::wstring AIK2_GetStopReason();
int32_t AIK2_GetInputTokens();
int32_t AIK2_GetOutputTokens();
int32_t AIK2_GetBlankCount();
int32_t AIK2_GetToolUseFlag();
void INT_AIK2_ResetCallState(uint8_t clearLog);  // exactly 1 also clears the log
void INT_AIK2_Log(const std::string& function, const std::string& message, int32_t code);

// --- requests
// The body as UTF-8 JSON; empty on failure (303).
std::string AIK2_CreateAnthropicJSONPayload(const std::wstring& prompt,
                                            const std::string& systemPrompt,
                                            const std::string& model,
                                            int32_t maxTokens);
// Posts the prompt with up to retries + 1 attempts. endpoint, model and key replace the settings when not blank,
// maxTokens when above 0, retries when 0 or more. answer receives the raw body (kept for a non-2xx status, cleared
// on a transport failure). The outcome is the thread's last error code.
void AIK2_CallAnthropicAPI(const std::wstring& prompt,
                           const std::string& endpoint,
                           const std::string& model,
                           int32_t maxTokens,
                           const std::string& apiKey,
                           int32_t flags,
                           int32_t retries,
                           std::string& answer);
// Reads an answer into the result fields. clipboardMode: 0 off, 1 on, anything else the setting.
void AnalyzeAnthropicResponse(const std::wstring& answer, int32_t clipboardMode);
void INT_AIK2_AnalyzeResponse(const std::wstring& answer);
// One prompt with the thread's settings; the answer text, empty on failure.
std::wstring AIK2_ChatCompletion(const std::wstring& prompt);
// As AIK2_ChatCompletion with systemPrompt for this one call (a blank one gives the default).
std::wstring AIK2_ComputerUse(const std::string& systemPrompt, const std::wstring& prompt);

// Seam for the pause between attempts; nullptr restores Sleep.
using AIK2_SleepFn = void (*)(uint32_t ms);
void INT_AIK2_SetSleepFn(AIK2_SleepFn fn);

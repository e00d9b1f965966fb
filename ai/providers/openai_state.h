// The OpenAI module's per-thread call state (its last error, log and the results its answer readers extract),
// its logger, and the module's full reset. Codes 100..110 and 199 (ai_frame.h offsets from kAiCodeBaseOpenAI).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ai/providers/ai_frame.h"

constexpr int32_t kAiuErrInput = kAiCodeBaseOpenAI + kAiErrInput;          // 100
constexpr int32_t kAiuErrNoKey = kAiCodeBaseOpenAI + kAiErrNoKey;          // 101
constexpr int32_t kAiuErrNoModel = kAiCodeBaseOpenAI + kAiErrNoModel;      // 102
constexpr int32_t kAiuErrBuild = kAiCodeBaseOpenAI + kAiErrBuild;          // 103
constexpr int32_t kAiuErrHttp = kAiCodeBaseOpenAI + kAiErrHttp;            // 104
constexpr int32_t kAiuErrDecode = kAiCodeBaseOpenAI + kAiErrDecode;        // 105
constexpr int32_t kAiuErrJson = kAiCodeBaseOpenAI + kAiErrJson;            // 106
constexpr int32_t kAiuErrFields = kAiCodeBaseOpenAI + kAiErrFields;        // 107
constexpr int32_t kAiuErrService = kAiCodeBaseOpenAI + kAiErrService;      // 108
constexpr int32_t kAiuErrClipboard = kAiCodeBaseOpenAI + kAiErrClipboard;  // 199
// Codes of the OpenAI module alone: a file the module writes (image, speech) could not be written; Base64 image
// data could not be decoded.
constexpr int32_t kAiuErrFileWrite = kAiCodeBaseOpenAI + 9;   // 109
constexpr int32_t kAiuErrImageData = kAiCodeBaseOpenAI + 10;  // 110
constexpr int32_t kAiuLogLineCap = 50;

// Formats "[MM-DD-YYYY hh:mm:ss] [AIU:<function>] Error (<code>): <message>" (or "...]: OK." for code 0), sets
// the thread's last error code and text and appends the line to the thread's log. function and message: UTF-8.
void INT_AIU_Log(const std::string& function, const std::string& message, int32_t code);
int32_t AIU_GetLastErrorCode();
std::wstring AIU_GetLastError();
std::string AIU_GetLog();
// Code 0 and empty last error text; the log is cleared only when clearLog is exactly 1.
void INT_AIU_ResetCallState(uint8_t clearLog);
// Full reset of the calling thread's call state and of the shared settings (keeps the API key).
void AIU_Initialize();

// --- results of the calling thread's last answer reading
std::wstring AIU_GetLastRawResponse();
void INT_AIU_SetLastRawResponse(const std::wstring& text);
std::wstring AIU_GetLastContent();
std::string AIU_GetLastContentA();
std::wstring AIU_GetLastToolCallsJSON();
int32_t AIU_GetLastWordCount();
std::wstring AIU_GetLastFinishReason();
int32_t AIU_GetLastPromptTokens();
int32_t AIU_GetLastCompletionTokens();
int32_t AIU_GetLastTotalTokens();
int32_t AIU_GetLastHasToolCalls();
// Replaces values with a copy of the last embedding vector; returns the number of values (0 and an empty list
// when there is none).
int32_t AIU_GetLastEmbedding(std::vector<long double>& values);

// The calling thread's record, for the module's own readers.
AIModuleCallState& INT_AIU_State();

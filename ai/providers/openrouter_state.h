// The OpenRouter module's per-thread call state: the frame's last error code, last error line and log, and the
// results its answer readers leave (response texts, content, tool calls, token counts, result text). Codes 700..712
// and 799 (the provider frame's offsets from base 700).
#pragma once

#include <cstdint>
#include <string>

#include "ai/providers/ai_frame.h"

constexpr int32_t kAioCodeBase = 700;
constexpr int32_t kAioErrInput = kAioCodeBase + 0;         // argument or setting refused (also warnings)
constexpr int32_t kAioErrNoKey = kAioCodeBase + 1;         // API key not set
constexpr int32_t kAioErrNoModel = kAioCodeBase + 2;       // model or endpoint not set
constexpr int32_t kAioErrBuild = kAioCodeBase + 3;         // request body could not be built
constexpr int32_t kAioErrHttp = kAioCodeBase + 4;          // transport failure or error status after all attempts
constexpr int32_t kAioErrDecode = kAioCodeBase + 5;        // answer body could not be decoded
constexpr int32_t kAioErrJson = kAioCodeBase + 6;          // answer is not a JSON object
constexpr int32_t kAioErrFields = kAioCodeBase + 7;        // expected content missing from the answer
constexpr int32_t kAioErrService = kAioCodeBase + 8;       // the service answered with an error
constexpr int32_t kAioErrFile = kAioCodeBase + 9;          // reading or writing a file failed
constexpr int32_t kAioErrBase64 = kAioCodeBase + 10;       // Base64 decoding failed
constexpr int32_t kAioErrNoId = kAioCodeBase + 11;         // a required identifier is missing
constexpr int32_t kAioErrUnsupported = kAioCodeBase + 12;  // operation not supported
constexpr int32_t kAioErrOther = kAioCodeBase + 99;        // any other failure
constexpr int32_t kAioLogMaxLines = 100;

// Writes "[MM-DD-YYYY hh:mm:ss] [AIO:<function>] Error (<code>): <message>" (or "...]: OK." for code 0) as the
// thread's last error and appends it to the thread's log (at most kAioLogMaxLines lines, then the frame's
// character cut). function and message: UTF-8.
void INT_AIO_Log(const std::string& function, const std::string& message, int32_t code);
int32_t AIO_GetLastErrorCode();
std::wstring AIO_GetLastError();
std::string AIO_GetLog();
// Code 0 and an empty last error; whole = 1 also empties the log.
void AIO_ClearCallState(int32_t whole);

// --- results of the calling thread's last call
std::wstring AIO_GetLastResponseJSON();
std::string AIO_GetLastRawResponse();
std::wstring AIO_GetLastContent();
std::wstring AIO_GetLastToolCalls();
int32_t AIO_GetLastWordCount();
std::wstring AIO_GetLastFinishReason();
int32_t AIO_GetLastPromptTokens();
int32_t AIO_GetLastCompletionTokens();
int32_t AIO_GetLastTotalTokens();  // -1: unknown
int32_t AIO_GetLastHasToolCalls();
std::wstring AIO_GetLastResultText();
std::string AIO_GetLastResultTextUtf8();

// The module's own readers and writers of the calling thread's record.
struct AIOResults {
    std::wstring responseText;  // the answer JSON the last reader was given (or the decoded error body)
    std::string rawResponse;    // bytes as received
    std::wstring resultText;
    std::string resultTextUtf8;
};
AIModuleCallState& INT_AIO_State();
AIOResults& INT_AIO_Results();
// Content, tool calls, finish reason and result texts empty; counts 0; total tokens -1.
void INT_AIO_ResetResults();
// Sets the result text in both encodings.
void INT_AIO_SetResultText(const std::wstring& text);

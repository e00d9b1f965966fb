// Pieces shared by the chat, streaming and vision exchanges of the OpenAI-compatible chat client; not for other
// folders.
#pragma once

#include <cstdint>
#include <string>

#include "net/http_headers.h"

constexpr char kAixJsonContentType[] = "application/json; charset=utf-8";

// The chat body for prompt with the given model and max tokens; stream true adds "stream": true whatever the
// setting. Errors are logged under function; empty on failure.
std::string INT_AIX_BuildChatBody(const char* function,
                                  const std::wstring& prompt,
                                  const std::string& model,
                                  uint32_t maxTokens,
                                  bool stream);
// "Content-Type: application/json; charset=utf-8" and the Bearer key.
void INT_AIX_Headers(const std::string& key, HTP_HeaderArray& headers);

// The outcome of a POST with retries.
struct AIXPostOutcome {
    int32_t status = 0;      // the status of the last attempt, 0 when none arrived
    int32_t attempts = 0;    // attempts made
    bool transport = false;  // the last attempt failed below HTTP (the HTTP library holds the error)
};
// Posts body up to retries + 1 times: no further attempt after a transport success with a 2xx status or a 4xx
// status other than 429; waits of 500 x 2^i ms between attempts. raw holds the last attempt's body.
AIXPostOutcome INT_AIX_PostWithRetries(const std::string& url,
                                       const std::string& body,
                                       const std::string& key,
                                       int32_t flags,
                                       int32_t retries,
                                       std::string& raw);
// Seam for the waits between attempts; nullptr restores Sleep.
using AIXSleepFn = void (*)(uint32_t ms);
void INT_AIX_SetSleepFn(AIXSleepFn fn);

// The JSON library's last error text as UTF-8.
std::string INT_AIX_JsonError();

// Chat completions of the OpenRouter module: request body, the POST with retries that every request kind shares,
// the answer reader and the one-call chat. Results and errors land in the calling thread's call state.
#pragma once

#include <cstdint>
#include <string>

// The chat body (UTF-8) for one prompt, or the messages setting in its place; empty on failure.
std::string AIO_CreateJSONPayload(const std::wstring& prompt);

// Posts payload to endpoint with the key given (empty: the module's key). retries -1 takes the retries setting;
// at most retries + 1 attempts, waiting 500 * 2^i ms after attempt i when it got 429, a status of 500 or more or
// no answer. response receives the raw body of the last answer (emptied after a transport failure).
void AIO_CallAPI(const std::string& payload,
                 const std::string& endpoint,
                 const std::string& key,
                 int32_t flags,
                 int32_t retries,
                 std::string& response);

// Reads a decoded chat answer into the call state. clipboardMode 0 never copies, 1 copies, anything else follows
// the copy-to-clipboard setting.
void AIO_AnalyzeResponse(const std::wstring& jsonText, int32_t clipboardMode);

// The assistant text, "[Tool Call Requested]", an error marker ("\"Error:" + message + "\""), or empty after a
// failure that AIO_GetLastErrorCode / AIO_GetLastError describe.
std::wstring AIO_ChatCompletion(const std::wstring& prompt);

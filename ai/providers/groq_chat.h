// Chat completions of the OpenAI-compatible chat client: request body, HTTP call with retries, answer reader and
// the one-prompt chat.
#pragma once

#include <cstdint>
#include <string>

// Answers larger than this are refused before decoding; a chat answer is a few megabytes at most.
constexpr size_t kAixMaxAnswerBytes = 32u * 1024u * 1024u;
// Longest content the reader copies to the clipboard, in bytes of UTF-16.
constexpr size_t kAixClipboardMaxBytes = 1048576;
constexpr int32_t kAixDefaultRetries = 3;

// The chat request body for one prompt, built from the settings; empty on failure (the error in the call state).
std::string AIX_CreateGrokJSONPayload(const std::wstring& prompt);
// Posts the chat body for prompt. Overrides that are empty (or max tokens <= 0) take the settings; flags 0 take the
// thread's default request flags; retries < 0 means 3. response receives the raw answer body (kept for an HTTP
// error status, cleared for a transport failure). The outcome is AIX_GetLastErrorCode (0 = success).
void AIX_CallGrokAPI(const std::wstring& prompt,
                     const std::string& endpointOverride,
                     const std::string& modelOverride,
                     int32_t maxTokensOverride,
                     const std::string& apiKeyOverride,
                     int32_t requestFlags,
                     int32_t retries,
                     std::string& response);
// Reads a chat answer into the call state. clipboardMode: 0 never copy, 1 copy, anything else the setting.
void AnalyzeGrokResponse(const std::wstring& answer, int32_t clipboardMode);
// One prompt in, the assistant's text out; empty on any failure (the error in the call state).
std::wstring AIX_ChatCompletion(const std::wstring& prompt);

// Streamed chat of the OpenAI-compatible chat client: the same request with "stream": true, answered as
// server-sent events. A synchronous form hands every received piece to a callback; an asynchronous form runs one
// background thread that publishes the answer deltas through a shared stream state that a consumer polls
// (HasNewData -> GetText -> AckData). Only one stream runs at a time.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <cstdint>
#include <string>

#include "net/http_headers.h"

// Receives one decoded piece of the answer as it arrived (raw "data:" lines) and the caller's value;
// 0 = go on, anything else = abort.
using AIX_StreamCallback = int32_t (*)(const std::wstring& piece, int32_t userValue);

constexpr size_t kAixStreamPromptChars = 65536;
constexpr size_t kAixStreamEndpointBytes = 2048;
constexpr size_t kAixStreamKeyBytes = 512;
constexpr DWORD kAixReadPieceBytes = 65536;
constexpr size_t kAixErrorBodyBytes = 4096;
constexpr SIZE_T kAixStreamStackBytes = 1048576;
// Text the stream thread holds for a consumer that is not reading; past it the stream ends (final status 499).
constexpr size_t kAixMaxPendingChars = 16u * 1024u * 1024u;
// A single event line longer than this is not waited for across reads any more.
constexpr size_t kAixMaxSseLineChars = 4u * 1024u * 1024u;

// What the start operation hands to the stream thread; the thread owns it and frees it after copying it.
struct AIXStreamParams {
    wchar_t prompt[kAixStreamPromptChars];   // zero-padded; a full field has no terminator
    char endpoint[kAixStreamEndpointBytes];  // zero-padded; longer URLs are cut
    char apiKey[kAixStreamKeyBytes];         // zero-padded; longer keys are cut
    int32_t requestFlags;
};

// 0 on success, else the module error code (also in the call state).
int32_t AIX_ChatCompletion_Streamed(const std::wstring& prompt, AIX_StreamCallback callback, int32_t userValue);
// Starts the stream thread; 0 when it runs, else the module error code. When threadHandle is given it receives a
// handle of the thread that the caller owns and closes (the module keeps and closes its own).
int32_t AIX_ChatCompletion_StreamStart(const std::wstring& prompt, HANDLE* threadHandle = nullptr);
// The thread procedure; its argument is a new-allocated AIXStreamParams. Exit code 0 finished or cancelled,
// 1 failed or no record, 499 finished but the last text could not be published.
DWORD WINAPI AIX_StreamThread(LPVOID params);
// Posts body to url and passes every decoded piece to callback. The status (200..299) when the whole answer was
// passed on, else 0.
int32_t INT_CallGrokAPI_Streamed_Internal(const std::string& url,
                                          const std::string& body,
                                          const HTP_HeaderArray& headers,
                                          int32_t requestFlags,
                                          AIX_StreamCallback callback,
                                          int32_t userValue);
// The concatenated "choices[0].delta.content" texts of the "data:" lines in block.
std::wstring INT_AIX_ParseSseDeltas(const std::wstring& block);

// --- consumer side; each takes the stream lock for its read or write
int32_t AIX_Stream_IsActive();
int32_t AIX_Stream_HasNewData();
std::wstring AIX_Stream_GetText();  // a copy; the text and the flag stay
void AIX_Stream_AckData();
void AIX_Stream_Cancel();  // only while a stream is active
int32_t AIX_Stream_GetFinalStatus();
std::wstring AIX_Stream_GetFinalError();

// Puts the stream state back to idle (AIX_Initialize); a running thread is not touched.
void INT_AIX_ResetStreamState();
// Sets cancel when a stream is active; true when one was.
bool INT_AIX_CancelActiveStream();

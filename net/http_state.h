// Per-thread state of the outgoing HTTP client: one-time set-up, simple getters and setters, and the error record
// (last error code and text, error log, last status, last body) that every HTP_ function leaves behind.
#pragma once

#include <cstdint>
#include <string>

// --- set-up
void HTP_Initialize();
void HTP_EnsureInitialized();
void HTP_ResetInitFlags();
// Gives the JSON library this thread's last reply text (W_JSON_ParseString()) and the clipboard. The program calls
// it once at start-up, before any other thread runs.
void HTP_InstallJsonHooks();
// Records the text conversions' failures in the failing thread's error state (HTP_SetTextErrorSink). Called with
// HTP_InstallJsonHooks.
void HTP_InstallTextHooks();

// --- per-thread settings
void HTP_SetApiKey(const std::string& key);
std::string HTP_GetApiKey();
void HTP_SetDefaultFlags(int32_t flags);
int32_t HTP_GetDefaultFlags();
// Bodies of this thread's requests are kept up to `bytes` and the rest is not read (a 2xx answer with a cut body
// still succeeds); 0 reads whole bodies.
void HTP_SetResponseCut(size_t bytes);
size_t HTP_GetResponseCut();
void HTP_SetUserAgentPreset(int32_t index);
int32_t HTP_GetUserAgentPreset();
void HTP_SetDebugTrace(int32_t on);
uint8_t HTP_GetDebugTrace();

// --- per-thread outcome of the last request
int32_t HTP_GetLastErrorCode();
int32_t HTP_GetLastStatusCode();
std::string HTP_GetLastErrorText();
std::string HTP_GetErrorLog();
std::wstring HTP_GetWResult();
std::string HTP_GetResult();
std::string HTP_GetLastContentType();

// --- errors
void HTP_ClearErrors(uint8_t clearLog);

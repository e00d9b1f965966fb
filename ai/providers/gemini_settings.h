// The Gemini/Imagen client module (prefix AIG_): its settings, its per-thread call state and logger.
// The API key, token limit, sampling values, stop list and safety list are process-wide; model, base URL, method,
// system instruction, thinking, response format, image path and clipboard switch are kept per thread.
// Codes 200..210 (ai_frame.h offsets from kAiCodeBaseGemini, plus the module's own 209 and 210).
#pragma once

#include <cstdint>
#include <string>

#include "ai/providers/ai_frame.h"

constexpr int32_t kAigErrInput = kAiCodeBaseGemini + kAiErrInput;      // 200
constexpr int32_t kAigErrNoKey = kAiCodeBaseGemini + kAiErrNoKey;      // 201
constexpr int32_t kAigErrBuild = kAiCodeBaseGemini + kAiErrBuild;      // 203
constexpr int32_t kAigErrHttp = kAiCodeBaseGemini + kAiErrHttp;        // 204
constexpr int32_t kAigErrDecode = kAiCodeBaseGemini + kAiErrDecode;    // 205
constexpr int32_t kAigErrJson = kAiCodeBaseGemini + kAiErrJson;        // 206
constexpr int32_t kAigErrFields = kAiCodeBaseGemini + kAiErrFields;    // 207
constexpr int32_t kAigErrService = kAiCodeBaseGemini + kAiErrService;  // 208
constexpr int32_t kAigErrFileWrite = kAiCodeBaseGemini + 9;            // 209
constexpr int32_t kAigErrBase64 = kAiCodeBaseGemini + 10;              // 210

// Replaceable default host of the service, and the defaults built on it.
constexpr char kAigDefaultHost[] = "https://generativelanguage.googleapis.com";
constexpr char kAigDefaultModel[] = "gemini-2.5-flash";
constexpr char kAigDefaultMethod[] = ":generateContent";
constexpr uint32_t kAigDefaultMaxTokens = 8192;
std::string INT_AIG_V1Url();  // kAigDefaultHost + "/v1/models"

// --- logger and call state of the calling thread
// "[MM-DD-YYYY hh:mm:ss] [AIG:<function>] Error (<code>): <message>" (or "...]: OK." for code 0); no line cap,
// only the 16384/8192-character cut. The API key, should a message carry it, is masked before the line is kept.
void INT_AIG_Log(const std::string& function, const std::string& message, int32_t code);
void INT_AIG_ResetCallState(uint8_t clearLog);  // the log only when clearLog is exactly 1
int32_t AIG_GetLastErrorCode();
std::wstring AIG_GetLastError();
std::string AIG_GetLog();
std::wstring AIG_GetLastResponse();    // decoded answer body of the last call
std::wstring AIG_GetLastContent();     // answer text, or the written image path
std::string AIG_GetLastContentUtf8();  // the same as UTF-8
int32_t AIG_GetBlankCount();           // blanks in the UTF-8 answer
std::wstring AIG_GetFinishReason();
int32_t AIG_GetTotalTokens();
int32_t AIG_HasFunctionCalls();
std::wstring AIG_GetFunctionCallsJSON();  // "[...]" of the answer's functionCall objects, empty when none

// Process-wide fields to their defaults (key empty), the calling thread's fields to their defaults, its results
// cleared, its HTTP error state and its call state (with the log) reset.
void AIG_Initialize();

// --- process-wide settings
void AIG_SetAPI_Key(const std::string& key);
std::string AIG_GetAPI_Key();
void AIG_SetMaxTokens(uint32_t maxTokens);
uint32_t AIG_GetMaxTokens();
void AIG_SetTemperature(float temperature);
float AIG_GetTemperature();
void AIG_SetTopP(float topP);
float AIG_GetTopP();
void AIG_SetStopSequences(const std::string& commaList);
std::string AIG_GetStopSequences();
void AIG_SetSafetySettings(const std::string& objectsWithoutBrackets);
std::string AIG_GetSafetySettings();
std::string INT_AIG_DefaultSafetySettings();

// --- per-thread settings
void AIG_SetBaseURL(const std::string& url);
std::string AIG_GetBaseURL();  // the v1 URL when empty
void AIG_SetAPIVersion(const std::string& version);
void AIG_SetModel(const std::string& model);
std::string AIG_GetModel();
void AIG_SetMethod(const std::string& method);
std::string AIG_GetMethod();  // ":generateContent" when empty
void AIG_SetSystemInstruction(const std::string& instruction);
std::string AIG_GetSystemInstruction();
void AIG_SetThinking(int32_t includeThoughts, int32_t budget);
int32_t AIG_GetThinkingBudget();
std::string INT_AIG_GetThinkingInclude();
void AIG_SetResponseFormat(const std::string& format);
std::string AIG_GetResponseMimeType();
void AIG_SetImageOutputPath(const std::string& path);
std::string AIG_GetImageOutputPath();
void AIG_SetClipboardCopy(int32_t on);
int32_t AIG_GetClipboardCopy();
// Stored and returned only; no request reads them.
void AIG_SetTools(const std::string& tools);
std::string AIG_GetTools();
void AIG_SetToolChoice(const std::string& choice);  // empty gives "auto"
std::string AIG_GetToolChoice();
void AIG_SetCandidateCount(int32_t count);  // -1 gives 0
int32_t AIG_GetCandidateCount();
void AIG_SetUser(const std::string& user);
std::string AIG_GetUser();

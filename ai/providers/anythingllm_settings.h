// The AnythingLLM client module (prefix AIN_): its process-wide settings, the calling thread's call state with the
// result fields that its operations fill, and the module logger. Codes 900..912 and 999.
#pragma once

#include <cstdint>
#include <string>

#include "ai/providers/ai_frame.h"

constexpr int32_t kAiCodeBaseAnythingLLM = 900;
constexpr int32_t kAinErrInput = kAiCodeBaseAnythingLLM + kAiErrInput;      // 900
constexpr int32_t kAinErrNoKey = kAiCodeBaseAnythingLLM + kAiErrNoKey;      // 901
constexpr int32_t kAinErrNoUrl = kAiCodeBaseAnythingLLM + kAiErrNoModel;    // 902
constexpr int32_t kAinErrBuild = kAiCodeBaseAnythingLLM + kAiErrBuild;      // 903
constexpr int32_t kAinErrHttp = kAiCodeBaseAnythingLLM + kAiErrHttp;        // 904
constexpr int32_t kAinErrDecode = kAiCodeBaseAnythingLLM + kAiErrDecode;    // 905
constexpr int32_t kAinErrJson = kAiCodeBaseAnythingLLM + kAiErrJson;        // 906
constexpr int32_t kAinErrFields = kAiCodeBaseAnythingLLM + kAiErrFields;    // 907
constexpr int32_t kAinErrService = kAiCodeBaseAnythingLLM + kAiErrService;  // 908
constexpr int32_t kAinErrGated = kAiCodeBaseAnythingLLM + 12;               // 912
constexpr int32_t kAinErrOther = kAiCodeBaseAnythingLLM + kAiErrClipboard;  // 999
constexpr int32_t kAinLogMaxLines = 100;

constexpr char kAinDefaultBaseUrl[] = "http://localhost:3001";
constexpr uint32_t kAinDefaultMaxTokens = 4096;
constexpr char kAinDefaultTemperature[] = "0.7";
constexpr char kAinDefaultImageSize[] = "1024x1024";

// --- frame
int32_t AIN_GetLastErrorCode();
std::wstring AIN_GetLastError();
std::string AIN_GetLog();
void AIN_ClearCallState(int32_t whole);
// Defaults for every setting; the calling thread's call state, log and result fields emptied (total tokens -1),
// its image options "url" and "1024x1024". The HTTP client's error state is left alone.
void AIN_Initialize();

// --- settings (process-wide; texts are UTF-8)
void AIN_SetAPI_Key(const std::string& key);
std::string AIN_GetAPI_Key();
void AIN_SetModel(const std::string& model);
std::string AIN_GetModel();
void AIN_SetBaseURL(const std::string& url);
std::string AIN_GetBaseURL();
void AIN_SetMaxTokens(uint32_t count);
uint32_t AIN_GetMaxTokens();
void AIN_SetTemperature(const std::string& text);
std::string AIN_GetTemperature();
void AIN_SetResponseFormat(const std::string& format);
std::string AIN_GetResponseFormat();
void AIN_SetCopyToClipboard(int32_t on);
int32_t AIN_GetCopyToClipboard();
// Per thread: only the calling thread's image requests see them.
void AIN_SetImageSize(const std::string& size);
std::string AIN_GetImageSize();
void AIN_SetImageResponseFormat(const std::string& format);
std::string AIN_GetImageResponseFormat();

// --- results of the calling thread's last operations
std::wstring AIN_GetLastResponse();
std::wstring AIN_GetLastResponseText();
std::string AIN_GetLastResponseUtf8();
std::wstring AIN_GetContent();
int32_t AIN_GetWordCount();
int32_t AIN_GetTotalTokens();
std::string AIN_GetFinishReason();
int32_t AIN_GetAuthenticated();
std::string AIN_GetChatId();
std::string AIN_GetWorkspaceSlug();
std::string AIN_GetThreadId();
std::string AIN_GetDocumentLocation();
std::string AIN_GetDocumentName();
std::string AIN_GetDocumentTitle();
std::string AIN_GetDocumentAuthor();
std::string AIN_GetDocumentSource();
std::string AIN_GetDocumentChunkSource();
int32_t AIN_GetDocumentWordCount();
int32_t AIN_GetDocumentTokenCount();
std::wstring AIN_GetEmbedding();
std::wstring AIN_GetImageResult();

// The Gemini/Imagen client's exchanges: the HTTP call, the answer readers, chat, image generation, model list.
#pragma once

#include <cstdint>
#include <string>

// Largest answer body the module reads (an image answer carries a few megabytes of Base64).
constexpr size_t kAigMaxAnswerBytes = 64u * 1024u * 1024u;
// Receive timeouts below this are raised to it for one call (0, no limit, stays).
constexpr int32_t kAigMinReceiveTimeoutMs = 180000;

// 0 when an HTTP status arrived (any status), 204 on a transport failure, 205 for a body above kAigMaxAnswerBytes.
int32_t AIG_CallAPI(const std::string& method, const std::string& url, const std::string& body);
// clipboardMode: 0 never, -1 the thread's switch, anything else copy.
void AIG_AnalyzeGoogleResponse(const std::wstring& answer, int32_t clipboardMode);
void AIG_AnalyzeImagenResponse(const std::wstring& answer);
std::wstring AIG_ChatCompletion(const std::wstring& prompt,
                                const std::string& imageBase64,
                                const std::string& imageMimeType);
// The written file's path, empty on failure.
std::wstring AIG_GenerateImage(const std::wstring& prompt, const std::string& aspectRatio, int32_t count);
// Readable model list, or a text starting "Error: " (or "API Error: " for the service's own error).
std::wstring AIG_ListModels();

std::wstring INT_AIG_FormatModelEntry(int32_t doc, const std::wstring& path);
std::wstring INT_AIG_JoinStringArray(const std::wstring& arrayJson);
std::string INT_AIG_UniqueFileName(const std::string& path);

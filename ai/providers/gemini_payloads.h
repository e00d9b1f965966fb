// Request bodies of the Gemini/Imagen client and the model URL, built from the calling thread's settings.
#pragma once

#include <cstdint>
#include <string>

// Base URL + "/" + model + method suffix of the calling thread (an empty base URL is first set to the v1 URL).
std::string INT_AIG_BuildModelURL();
// The generateContent body (UTF-8); empty with 203 on failure. Image data and MIME type may be empty.
std::string AIG_CreateGoogleJSONPayload(const std::wstring& prompt,
                                        const std::string& imageBase64,
                                        const std::string& imageMimeType);
// The Imagen predict body; aspect ratio "1:1" when empty, count clamped to 1..4.
std::string AIG_CreateImagenJSONPayload(const std::wstring& prompt, const std::string& aspectRatio, int32_t count);
// The generateContent body for Gemini image models; the count is not used.
std::string INT_CreateGeminiImagePayload(const std::wstring& prompt, const std::string& aspectRatio, int32_t count);

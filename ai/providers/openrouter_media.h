// Vision, embeddings and image generation of the OpenRouter module, sent through AIO_CallAPI and read into the
// calling thread's call state. Paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>

// As AIO_ChatCompletion, for a question about one image file; an empty imageMimeType lets the extension decide
// (png, jpg, jpeg, webp, gif, bmp).
std::wstring AIO_VisionFromFile(const std::wstring& prompt,
                                const std::string& imagePath,
                                const std::string& imageMimeType);
std::wstring AIO_VisionCompletion(const std::wstring& prompt,
                                  const std::string& imageBase64,
                                  const std::string& mimeType);
std::string AIO_CreateVisionJSONPayload(const std::wstring& prompt,
                                        const std::string& imageBase64,
                                        const std::string& mimeType);

std::string AIO_CreateEmbeddingsJSONPayload(const std::wstring& input);
// The embedding vector as JSON array text, or empty.
std::wstring AIO_GenerateEmbeddings(const std::wstring& input);
void AIO_AnalyzeEmbeddingsResponse(const std::wstring& jsonText);

std::string AIO_CreateImagesJSONPayload(const std::wstring& prompt);
// The image URL (or the Base64 data when the answer carries only that), or empty. Leaves the image response
// format setting at "url".
std::wstring AIO_GenerateImageURL(const std::wstring& prompt);
// Writes the generated image to filePath and returns the trimmed path; the path also comes back after a failed
// request, so callers judge by AIO_GetLastErrorCode. Leaves the image response format at "b64_json".
std::string AIO_GenerateImageToFile(const std::wstring& prompt, const std::string& filePath);
void AIO_AnalyzeImagesResponse(const std::wstring& jsonText);

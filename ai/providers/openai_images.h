// Image generation and editing of the OpenAI client module: the generation body and call, the edit upload, the
// answer reader (an image URL or Base64 data) and the operations that write the decoded image to a file. They take
// the key, the two image endpoints and the image options from the module settings and report through the calling
// thread's call state (openai_state.h).
#pragma once

#include <cstdint>
#include <string>

// The generation body as compact UTF-8 JSON for the current image settings; empty on failure.
std::string AIU_CreateOpenAIImagesJSONPayload(const std::wstring& prompt);
// POSTs the generation body; answer is the decoded body whatever the status (an error answer is handed on for
// reading), empty on failure. requestFlags not 0 sends flag 32.
void AIU_CallOpenAIImages(const std::wstring& prompt, int32_t requestFlags, std::wstring& answer);
// The URL image edits go to: the image-edits endpoint, else one derived from the images endpoint.
std::string INT_AIU_GetImageEditsEndpoint();
// Uploads sourcePath as a multipart image edit; blank model, size or quality take the settings. answer is the
// decoded body of a 2xx answer, else empty with the thread's error set.
void AIU_CallOpenAIImageEdit(const std::wstring& sourcePath,
                             const std::wstring& prompt,
                             std::wstring& answer,
                             const std::string& model,
                             const std::string& size,
                             const std::string& quality);
// Reads an images answer: the content becomes data[0].url or data[0].b64_json (by the response-format setting).
void AnalyzeOpenAIImagesResponse(const std::wstring& answer);

// The image URL, empty on failure; leaves the response format at "url".
std::wstring AIU_GenerateImageURL(const std::wstring& prompt);
// The same with options for this call only (a blank option keeps its setting).
std::wstring AIU_GenerateImageURLWithOptions(const std::wstring& prompt,
                                             const std::string& model,
                                             const std::string& size,
                                             const std::string& quality);
// Generates into outputPath (created or replaced); the trimmed path, empty on failure. Leaves the response format
// at "b64_json".
std::wstring AIU_GenerateImageToFile(const std::wstring& prompt, const std::wstring& outputPath);
std::wstring AIU_GenerateImageToFileWithOptions(const std::wstring& prompt,
                                                const std::wstring& outputPath,
                                                const std::string& model,
                                                const std::string& size,
                                                const std::string& quality,
                                                const std::string& background,
                                                const std::string& outputFormat,
                                                const std::string& outputCompression);
// Edits sourcePath into outputPath with options for this call only; the trimmed output path, empty on failure.
std::wstring AIU_EditImageToFileEx(const std::wstring& sourcePath,
                                   const std::wstring& prompt,
                                   const std::wstring& outputPath,
                                   const std::string& model,
                                   const std::string& size,
                                   const std::string& quality,
                                   const std::string& background,
                                   const std::string& outputFormat,
                                   const std::string& outputCompression);

// The AnythingLLM module's OpenAI-compatible operations (chat completion, embeddings, image generation), their
// request body builders and answer readers. Keys, models, slugs and base URL overrides are UTF-8; an empty key
// means the module key, an empty override the module base URL. Results stay in the calling thread's call state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One user message; the reply through AIN_GetContent. 0 on success, else the code reported.
int32_t AIN_Chat(const std::wstring& prompt,
                 const std::string& key,
                 const std::string& model,
                 uint32_t maxTokens,
                 const std::string& temperature,
                 const std::string& workspaceSlug);
// The first embedding of the answer through AIN_GetEmbedding (JSON text). 0 on success, else the code reported.
int32_t AIN_Embeddings(const std::vector<std::string>& inputs, const std::string& key, const std::string& baseOverride);
// The image URL or Base64 text, or empty after a failure.
std::wstring AIN_GenerateImage(const std::wstring& prompt,
                               const std::string& key,
                               const std::string& baseOverride,
                               int32_t count,
                               const std::string& size);

// --- request bodies: compact JSON (UTF-8), or empty after a report
std::string AIN_BuildChatPayload(const std::wstring& prompt,
                                 const std::string& model,
                                 uint32_t maxTokens,
                                 const std::string& temperature,
                                 const std::string& workspaceSlug);
std::string AIN_BuildEmbeddingsPayload(const std::vector<std::string>& inputs);
std::string AIN_BuildImageGenPayload(const std::wstring& prompt, int32_t count, const std::string& size);

// --- answer readers over the thread's last response: 0, or the code reported
int32_t AIN_AnalyzeChatResponse();
int32_t AIN_AnalyzeEmbeddingsResponse();
int32_t AIN_AnalyzeImageResponse();

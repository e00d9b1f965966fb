// The Responses and embeddings exchanges of the OpenAI client module: body builders, calls, answer readers and
// one-call operations. Both report through the module's per-thread call state (openai_state.h).
#pragma once

#include <cstdint>
#include <string>

// --- Responses
std::string AIU_CreateOpenAIResponsesJSONPayload(const std::wstring& input, const std::string& imageBase64);
// answer: the decoded body whatever the status (an error answer is handed on for reading); empty on failure.
void AIU_CallOpenAIResponses(const std::wstring& input,
                             int32_t requestFlags,
                             std::wstring& answer,
                             const std::string& imageBase64);
void AnalyzeOpenAIResponsesResponse(const std::wstring& answer, int32_t clipboardMode);
std::wstring AIU_ResponsesCompletion(const std::wstring& input, const std::string& imageBase64);

// --- embeddings
std::string AIU_CreateOpenAIEmbeddingsJSONPayload(const std::wstring& input);
void AIU_CallOpenAIEmbeddings(const std::wstring& input, int32_t requestFlags, std::wstring& answer);
void AnalyzeOpenAIEmbeddingsResponse(const std::wstring& answer);
// The embedding array as JSON text, empty on any failure; the values through AIU_GetLastEmbedding.
std::wstring AIU_CreateEmbedding(const std::wstring& input);

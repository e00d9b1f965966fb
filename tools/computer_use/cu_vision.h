// Vision requests of the computer-use tools: the client's "vision_provider" and "model" arguments resolved to one
// of three back-ends (the OpenAI module, the OpenRouter module, the LM Studio client) and one question about one
// image file sent to it.
//
// Nothing is kept here but the back-end addresses below. A request configures the chosen module's process-wide
// settings (endpoint, model, token limit, temperature; for OpenRouter also the key) and leaves them so; the
// modules swap each setting whole under their own locks, and the tools that call this run one request at a time
// under the server's request lock. Nothing is logged here: the modules log their own failures.
//
// Texts are UTF-8 byte texts except the prompt and the answer, which are UTF-16.
#pragma once

#include <cstdint>
#include <string>

// Where the back-ends are reached. An empty text means the service's own address: the OpenAI and OpenRouter
// chat-completions endpoints, and the LM Studio client's default local server.
struct CuVisionEndpoints {
    std::string openaiChat;
    std::string openrouterChat;
    std::string lmstudioBase;
};
void CU_SetVisionEndpoints(const CuVisionEndpoints& endpoints);

// Always 1; provider becomes "openai", "openrouter" or "lmstudio", model the id without a recognised prefix.
int32_t CU_ResolveVisionProvider(const std::string& modelText,
                                 const std::string& providerWord,
                                 std::string& provider,
                                 std::string& model);

// Temperature as the cloud modules receive it: one to four decimals ("0.0", "0.25").
std::string CU_FormatTemperature(float temperature);

std::wstring CU_VisionRequest(const std::string& modelText,
                              const std::string& providerWord,
                              const std::wstring& prompt,
                              const std::string& imagePath,
                              float temperature,
                              int32_t maxTokens,
                              std::string& provider,
                              std::string& model,
                              std::string& error);

// One chat with the OpenAI-compatible endpoint of the endpoint profile: request body from a messages array,
// chat-completions URL, headers, a synchronous POST on the calling thread and the reply in the profile's JSON
// reply form ("status" "ok" with "text", or "fail" with "error" and "error_hint"). Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

// 1 and the compact body, or 0 with "{}" and the profile's last error set. messagesJson: a JSON array of message
// objects, copied in order; maxTokens below 1 takes the profile's.
int32_t EndpointProfile_BuildChatPayload(const std::string& messagesJson,
                                         int32_t maxTokens,
                                         double temperature,
                                         const std::string& systemPrompt,
                                         std::string& payload);
// 1 when the reply (always a full reply document) has status "ok", else 0.
int32_t EndpointProfile_SendChatPayload(const std::string& payload, std::string& reply);
int32_t EndpointProfile_Chat(const std::string& messagesJson,
                             int32_t maxTokens,
                             double temperature,
                             std::string& reply);

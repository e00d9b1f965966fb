// Routing of a one-shot chat to a cloud provider module or to the endpoint profile, for the LM Studio client's
// chats whose provider-model selection names a provider other than the local server. Failures are reported
// through the LM Studio client's process-wide last error (codes 703, 706, 708). Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

// The reply text, empty on failure. provider: "openai", "deepseek", "openrouter", "grok", "agnes" or "endpoint"
// (trimmed, any case). One attempt; the OpenAI route tries the Responses API once after an empty chat answer.
std::string LMS_CallExternalProvider(const std::string& provider,
                                     const std::string& model,
                                     const std::string& systemText,
                                     const std::string& userText,
                                     float temperature,
                                     int32_t maxTokens,
                                     int32_t useTools);

// The API host ("https://host[:port]") a route sends to: the chat and Responses paths of the OpenAI and Agnes
// routes are fixed below it; for DeepSeek, Groq/xAI and OpenRouter a host that is set replaces the host of the
// module's default chat endpoint. An empty host restores the route's default.
void LMS_SetProviderRouteHost(const std::string& provider, const std::string& host);
std::string LMS_GetProviderRouteHost(const std::string& provider);

// --- pieces of the routed chat that the LM Studio client's other chats share
// "System:", CR LF, system, CR LF CR LF, "User:", CR LF, user; either text alone when the other is blank.
std::string INT_LMS_JoinSystemUser(const std::string& systemText, const std::string& userText);
// The chat messages array (system, then user) as compact JSON text; false when it comes out empty.
bool INT_LMS_BuildMessagesJson(const std::string& systemText, const std::string& userText, std::string& messages);
// The text of the first message output part ("output_text" or "text") of a Responses answer; empty when none.
std::string INT_LMS_ReadResponsesOutputText(const std::string& answer);

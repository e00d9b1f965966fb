// The built-in chat API's upstream: the endpoint profile and model selector, the LM Studio client's chats, and the IQ
// execution facade, as the API's handlers use them. One wiring file reaches those layers so the handlers need not.
// Texts are UTF-8; the clients behind these calls guard their own state.
#pragma once

#include <cstdint>
#include <string>

#include "server/chat_api_internal.h"

// 1 when the endpoint profile and the LM Studio upstream are both enabled.
bool INT_Api_UpstreamEnabled();
ApiModelSelector INT_Api_ParseSelector(const std::string& model);
// The pseudo model list of the endpoint profile; "" when there is none.
std::string INT_Api_PseudoModelList();
// Points the LM Studio client at the configured base address (and clears its last error).
void INT_Api_PointClientAtUpstream();
// The instance loaded in the first LM Studio slot, else the second; "" when none.
std::string INT_Api_LoadedInstance();
// The one-shot chat with retries and recovery, as the API asks for it (no tools); "" on failure.
std::string INT_Api_DirectChat(const std::string& model,
                               const std::string& systemText,
                               const std::string& prompt,
                               float temperature,
                               int32_t maxTokens);
// The upstream's whole chat-completion answer for the caller's messages and tools; "" on failure.
std::string INT_Api_ChatWithTools(const std::string& model,
                                  const std::string& messagesJson,
                                  float temperature,
                                  int32_t maxTokens,
                                  const std::string& toolsJson);
// LM Studio's native chat with its own MCP integrations; the answer text, "" on failure.
std::string INT_Api_NativeMcpChat(const std::string& model,
                                  const std::string& input,
                                  float temperature,
                                  int32_t maxTokens);
std::string INT_Api_UpstreamLastError();
// The LM Studio client's last error, or the fixed empty-answer text.
std::string INT_Api_UpstreamErrorText();

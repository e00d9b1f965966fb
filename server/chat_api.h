// Built-in chat API: the connection side (route table, the thread routine of one API connection, the stream writers)
// and the two families behind it, OpenAI-style chat completions and models, Anthropic-style messages. Request and
// answer texts are UTF-8. Every request is served on its own connection thread without the MCP request lock.
#pragma once

#include <cstdint>
#include <string>

#include "net/server_request.h"

// --- route table (paths compared after INT_NormalizeRequestPath, settings read anew on every call)
int32_t BuiltInApi_HasRoute(const std::string& path);
int32_t BuiltInApi_IsChatRoute(const std::string& path);
int32_t BuiltInApi_IsModelsRoute(const std::string& path);
int32_t BuiltInApi_IsMessagesRoute(const std::string& path);

// Serves one request on an accepted API connection and closes it. 0 after a normal end, -1 after an unexpected
// failure.
int32_t INT_ApiClientHandler(HTP_ConnHandle conn);

// --- event-stream writers of the streamed chat answer
bool BuiltInApi_SendStreamHead(HTP_ConnHandle conn);
bool BuiltInApi_SendStreamData(HTP_ConnHandle conn, const std::string& text);

// --- OpenAI family (each handler writes exactly one response; 1 when the answer was sent)
int32_t BuiltInApi_Models(HTP_ConnHandle conn);
int32_t BuiltInApi_ChatCompletions(HTP_ConnHandle conn, const std::string& body);
std::string BuiltInApi_ChatCompletionJson(const std::string& id,
                                          int32_t created,
                                          const std::string& model,
                                          const std::string& content,
                                          const std::string& toolCallsJson,
                                          const std::string& iqProfile,
                                          const std::string& iqWarning);
std::string BuiltInApi_ChatChunkJson(const std::string& id,
                                     int32_t created,
                                     const std::string& model,
                                     const std::string& role,
                                     const std::string& content,
                                     const std::string& toolCallsJson,
                                     const std::string& finishReason);
std::string BuiltInApi_OpenAIError(const std::string& message, const std::string& type, const std::string& code);

// --- Anthropic family
int32_t BuiltInApi_Messages(HTP_ConnHandle conn, const std::string& body);
std::string BuiltInApi_AnthropicMessageJson(const std::string& model,
                                            const std::string& text,
                                            int32_t inputTokens,
                                            int32_t outputTokens);
std::string BuiltInApi_AnthropicError(const std::string& message, const std::string& type);
// The text of the message at `path` ("messages[2]"): its string content, else the text of its first content block,
// else its "text" member.
std::string BuiltInApi_MessageText(int32_t doc, const std::string& path);

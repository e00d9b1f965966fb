// Chats in which LM Studio itself calls MCP servers: the native chat over "/api/v1/chat" naming every server of
// LM Studio's mcp.json as an integration, and the remote MCP chat over "/v1/responses" with MCP tool entries given
// by label and URL. Texts are UTF-8; neither retries nor counts as an in-flight chat.
#pragma once

#include <cstdint>
#include <string>

constexpr char kLmsDefaultRemoteLabel[] = "kestrane-mcp";
constexpr char kLmsDefaultRemoteUrl[] = "http://127.0.0.1:5555/mcp";

// maxTokens is accepted and not sent. rawInput not 0: the input text is JSON (a messages array) sent as it is.
std::string LMS_NativeMcpChatCompletion(const std::string& selection,
                                        const std::string& input,
                                        float temperature,
                                        int32_t maxTokens,
                                        const std::string& previousResponseId,
                                        int32_t rawInput);
std::string LMS_RemoteMcpChatCompletion(const std::string& selection,
                                        const std::string& inputJson,
                                        float temperature,
                                        int32_t maxTokens,
                                        const std::string& serverLabel,
                                        const std::string& serverUrl,
                                        const std::string& allowedToolsJson);

std::string INT_LMS_BuildIntegrationsJson(std::string& names);
std::string INT_LMS_BuildNativeChatRequest(const std::string& model,
                                           const std::string& input,
                                           float temperature,
                                           int32_t maxTokens,
                                           const std::string& integrationsJson,
                                           const std::string& previousResponseId,
                                           int32_t store,
                                           int32_t rawInput);
std::string INT_LMS_BuildResponsesRequest(const std::string& model,
                                          const std::string& input,
                                          float temperature,
                                          int32_t maxTokens,
                                          const std::string& toolsJson,
                                          int32_t rawInput);
bool INT_LMS_PostNativeChat(const std::string& request, int32_t& status, std::string& response);
bool INT_LMS_PostResponses(const std::string& request, int32_t& status, std::string& response);
std::string INT_LMS_ReadNativeChatText(const std::string& response);
std::string INT_LMS_ReadResponseId(const std::string& response);
std::string INT_LMS_RemoteServerLabel(const std::string& label);
std::string INT_LMS_NormalizeRemoteMcpUrl(const std::string& url);
bool INT_LMS_CheckRemoteMcpUrl(const std::string& url);
int32_t INT_LMS_AddRemoteMcpTool(int32_t toolsDoc,
                                 int32_t nextIndex,
                                 const std::string& label,
                                 const std::string& url,
                                 std::string& seen,
                                 const std::string& allowedToolsJson);
std::string INT_LMS_BuildRemoteMcpToolsJson(const std::string& label,
                                            const std::string& url,
                                            const std::string& allowedToolsJson);

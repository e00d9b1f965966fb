// Advanced chat modes of the LM Studio client: a chat over a message history with a choice of how tools are
// reached (none, the local tool-call loop, LM Studio's own MCP abilities, or one then the other), and the advanced
// vision chats built on it. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

// Tool modes: 0 none, 1 local_only, 2 remote_only, 3 prefer_local_then_remote, 4 prefer_remote_then_local.
std::string LMS_ChatWithHistoryAdvanced(const std::string& selection,
                                        const std::string& messagesJson,
                                        float temperature,
                                        int32_t maxTokens,
                                        int32_t toolMode,
                                        int32_t attempts,
                                        int32_t fallbackSwitch,
                                        const std::string& serverLabel,
                                        const std::string& serverUrl,
                                        const std::string& allowedToolsJson);
std::string LMS_ChatAdvanced(const std::string& selection,
                             const std::string& systemText,
                             const std::string& userText,
                             float temperature,
                             int32_t maxTokens,
                             int32_t toolMode,
                             int32_t attempts,
                             int32_t fallbackSwitch,
                             const std::string& serverLabel,
                             const std::string& serverUrl,
                             const std::string& allowedToolsJson);
std::string LMS_VisionChatAdvanced(const std::string& selection,
                                   const std::string& systemText,
                                   const std::string& prompt,
                                   const std::string& imageBase64,
                                   const std::string& mimeType,
                                   float temperature,
                                   int32_t maxTokens,
                                   int32_t attempts,
                                   int32_t fallbackSwitch,
                                   const std::string& detail,
                                   const std::string& outputMode);
std::string LMS_VisionChatAdvancedFromFile(const std::string& selection,
                                           const std::string& systemText,
                                           const std::string& prompt,
                                           const std::string& imageFilePath,
                                           float temperature,
                                           int32_t maxTokens,
                                           int32_t attempts,
                                           int32_t fallbackSwitch,
                                           const std::string& detail,
                                           const std::string& outputMode);

std::string INT_LMS_ToolModeName(int32_t mode);
std::string INT_LMS_RunToolMode(int32_t mode,
                                const std::string& model,
                                const std::string& messagesJson,
                                float temperature,
                                int32_t maxTokens,
                                const std::string& label,
                                const std::string& url,
                                const std::string& allowedToolsJson);
std::string INT_LMS_RunToolModeWithFallback(int32_t mode,
                                            const std::string& model,
                                            const std::string& messagesJson,
                                            float temperature,
                                            int32_t maxTokens,
                                            const std::string& label,
                                            const std::string& url,
                                            const std::string& allowedToolsJson);
std::string INT_LMS_SystemUserMessagesText(const std::string& systemText, const std::string& userText);
// "" when the Base64 text is blank.
std::string INT_LMS_BuildVisionMessagesJson(const std::string& systemText,
                                            const std::string& prompt,
                                            const std::string& imageBase64,
                                            const std::string& mimeType,
                                            const std::string& detail);

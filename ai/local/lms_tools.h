// The LM Studio client's tool-call loop (the server's own tools offered to the loaded model, each requested call
// run through the internal tools/call dispatcher) and its vision chat (one image as a Base64 data URL). Texts are
// UTF-8; file paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One request with the caller's tools; the whole answer document as text, "" on failure.
std::string LMS_ChatWithTools(const std::string& selection,
                              const std::string& messagesJson,
                              float temperature,
                              int32_t maxTokens,
                              const std::string& toolsJson);
std::string INT_LMS_RunToolLoop(const std::string& selection,
                                const std::string& messagesJson,
                                float temperature,
                                int32_t maxTokens,
                                int32_t maxRounds);
std::string LMS_ChatToolLoop(const std::string& selection,
                             const std::string& systemText,
                             const std::string& userText,
                             float temperature,
                             int32_t maxTokens,
                             int32_t maxRounds);

// -1 when the answer is not JSON, 0 without tool calls, else the number of calls; each entry "id|name|arguments".
// content: the answer's assistant text in every parsed case.
int32_t INT_LMS_ReadToolCalls(const std::string& answer, std::vector<std::string>& entries, std::string& content);
// Splits at the first two "|"; false without a name.
bool INT_LMS_SplitToolCallEntry(const std::string& entry, std::string& id, std::string& name, std::string& arguments);
std::string INT_LMS_ExecuteToolCall(const std::string& toolName, const std::string& argumentsJson);
// The tools offered to the model: the assistant tool, then every registered tool that tools/list would list now.
std::string INT_LMS_BuildToolsJson();
void INT_LMS_AppendToolFunction(int32_t toolsArrayDoc, int32_t toolDefinitionDoc);

// --- vision
std::string INT_LMS_VisionChatBase64(const std::string& selection,
                                     const std::string& prompt,
                                     const std::string& imageBase64,
                                     const std::string& mimeType,
                                     float temperature,
                                     int32_t maxTokens);
int64_t INT_LMS_FileSize(const std::string& path);
std::string LMS_VisionChatFromFile(const std::string& selection,
                                   const std::string& prompt,
                                   const std::string& imageFilePath,
                                   float temperature,
                                   int32_t maxTokens);
// The checks and the encoding shared by the file-based vision chats: the file (converted to a temporary PNG when it
// is not PNG or JPEG) as Base64 with its MIME type. False with code 706 and the message set. tempPng names a
// converted file the caller deletes (INT_LMS_DeleteTempPng), also after a failure.
constexpr int64_t kLmsMaxVisionFileBytes = 12582912;
bool INT_LMS_PrepareVisionFile(const std::string& imageFilePath,
                               std::string& base64,
                               std::string& mimeType,
                               std::string& tempPng);
void INT_LMS_DeleteTempPng(const std::string& tempPng);

// Plain entry points into the LM Studio client for code outside the program's own callers: one per public
// operation, each forwarding to the LMS_ operation of the same meaning (lms_client.h) and returning its result.
// The server, the windows and the tools call the client directly. No state; the client takes its own locks.
//
// Texts: model keys, instance identifiers and JSON are UTF-8; prompts, replies and the error text are UTF-16.
#pragma once

#include <cstdint>
#include <string>

void MCP_LMS_Init(const std::string& baseUrl);
int32_t MCP_LMS_IsServerRunning();
int32_t MCP_LMS_DetectModels();
std::wstring MCP_LMS_SimpleChat(const std::string& model,
                                const std::wstring& systemPrompt,
                                const std::wstring& userPrompt,
                                float temperature,
                                int32_t maxTokens);
std::wstring MCP_LMS_Chat(const std::string& model,
                          const std::wstring& systemPrompt,
                          const std::wstring& userPrompt,
                          float temperature,
                          int32_t maxTokens,
                          int32_t attempts,
                          int32_t rewriteOnRetry);
std::wstring MCP_LMS_ChatEx(const std::string& model,
                            const std::wstring& systemPrompt,
                            const std::wstring& userPrompt,
                            float temperature,
                            int32_t maxTokens,
                            int32_t attempts,
                            int32_t rewriteOnRetry,
                            int32_t useTools);
std::wstring MCP_LMS_ChatWithTools(const std::string& model,
                                   const std::wstring& systemPrompt,
                                   const std::wstring& userPrompt,
                                   float temperature,
                                   int32_t maxTokens,
                                   int32_t maxToolRounds);
int32_t MCP_LMS_GetLastErrorCode();
std::wstring MCP_LMS_GetLastError();
int32_t MCP_LMS_GetLoadedModelCount();
std::string MCP_LMS_GetLoadedModel(int32_t slot);
void MCP_LMS_SetModelTTL(int32_t seconds);
void MCP_LMS_SetRetryPolicy(int32_t attempts, int32_t rewriteOnRetry, int32_t delayMs);
void MCP_LMS_SetAutoLoadPolicy(int32_t enabled, int32_t loadTimeoutMs, int32_t pollIntervalMs);
int32_t MCP_LMS_GetAutoLoadEnabled();
std::string MCP_LMS_GetManagedModelsJSON();
int32_t MCP_LMS_CountModelInstances(const std::string& modelKey);
std::string MCP_LMS_ListModelInstanceIds(const std::string& modelKey, int32_t ordinal);
std::string MCP_LMS_GetLoadedModelInstance(int32_t slot);
std::string MCP_LMS_GetLoadedModelKey(int32_t slot);
int32_t MCP_LMS_SameModelSelection(const std::string& a, const std::string& b);
std::string MCP_LMS_LoadModelInstance(const std::string& modelKey,
                                      const std::string& instanceId,
                                      int32_t contextLength);
int32_t MCP_LMS_UnloadModelInstance(const std::string& instanceId);
int32_t MCP_LMS_EnsureModelInstanceCount(const std::string& modelKey,
                                         int32_t count,
                                         int32_t loadTimeoutMs,
                                         int32_t pollIntervalMs);

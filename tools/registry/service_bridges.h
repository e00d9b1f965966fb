// Plain entry points into the timer tools and the LM Studio client for code that wants their services without
// building MCP requests: the in-process interface to those two services. The server, the windows and the tools
// reach them directly; these entries hold no state and run on the caller's thread, under the locks the services
// take themselves.
//
// Texts: JSON, model keys and instance identifiers are UTF-8; prompts, replies and the error text are UTF-16.
#pragma once

#include <cstdint>
#include <string>

// Runs the TimerTools tool `toolName` ("SetTimer", "ListTimers", ...) through the family's dispatcher with the
// JSON arguments (not JSON or empty: {}); the result document as compact JSON, or a fixed FAILED text.
std::string MCP_Timer_DispatchToolJson(const std::string& toolName, const std::string& argumentsJson);

// --- LM Studio client: each forwards to the LMS_ operation of the same meaning (ai/local/lms_client.h)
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

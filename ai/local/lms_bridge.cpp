// The in-process entry points into the LM Studio client (see lms_bridge.h). No state.
#include "ai/local/lms_bridge.h"

#include "ai/local/lms_client.h"
#include "core/plain_text.h"

void MCP_LMS_Init(const std::string& baseUrl) {
    LMS_Init(baseUrl);
}

int32_t MCP_LMS_IsServerRunning() {
    return LMS_IsServerRunning() ? 1 : 0;
}

int32_t MCP_LMS_DetectModels() {
    return LMS_DetectModels();
}

std::wstring MCP_LMS_SimpleChat(const std::string& model,
                                const std::wstring& systemPrompt,
                                const std::wstring& userPrompt,
                                float temperature,
                                int32_t maxTokens) {
    return plain::Wide(
        LMS_SimpleChat(model, plain::Utf8(systemPrompt), plain::Utf8(userPrompt), temperature, maxTokens));
}

std::wstring MCP_LMS_Chat(const std::string& model,
                          const std::wstring& systemPrompt,
                          const std::wstring& userPrompt,
                          float temperature,
                          int32_t maxTokens,
                          int32_t attempts,
                          int32_t rewriteOnRetry) {
    return MCP_LMS_ChatEx(model, systemPrompt, userPrompt, temperature, maxTokens, attempts, rewriteOnRetry, 0);
}

std::wstring MCP_LMS_ChatEx(const std::string& model,
                            const std::wstring& systemPrompt,
                            const std::wstring& userPrompt,
                            float temperature,
                            int32_t maxTokens,
                            int32_t attempts,
                            int32_t rewriteOnRetry,
                            int32_t useTools) {
    return plain::Wide(LMS_ChatWithRecovery(model, plain::Utf8(systemPrompt), plain::Utf8(userPrompt), temperature,
                                            maxTokens, attempts, rewriteOnRetry, useTools));
}

std::wstring MCP_LMS_ChatWithTools(const std::string& model,
                                   const std::wstring& systemPrompt,
                                   const std::wstring& userPrompt,
                                   float temperature,
                                   int32_t maxTokens,
                                   int32_t maxToolRounds) {
    return plain::Wide(LMS_ChatToolLoop(model, plain::Utf8(systemPrompt), plain::Utf8(userPrompt), temperature,
                                        maxTokens, maxToolRounds));
}

int32_t MCP_LMS_GetLastErrorCode() {
    return LMS_GetLastErrorCode();
}

std::wstring MCP_LMS_GetLastError() {
    return plain::Wide(LMS_GetLastError());
}

int32_t MCP_LMS_GetLoadedModelCount() {
    return LMS_GetLoadedModelCount();
}

std::string MCP_LMS_GetLoadedModel(int32_t slot) {
    return LMS_GetLoadedModel(slot);
}

void MCP_LMS_SetModelTTL(int32_t seconds) {
    LMS_SetModelTTL(seconds);
}

void MCP_LMS_SetRetryPolicy(int32_t attempts, int32_t rewriteOnRetry, int32_t delayMs) {
    LMS_SetRetryPolicy(attempts, rewriteOnRetry, delayMs);
}

void MCP_LMS_SetAutoLoadPolicy(int32_t enabled, int32_t loadTimeoutMs, int32_t pollIntervalMs) {
    LMS_SetAutoLoadPolicy(enabled, loadTimeoutMs, pollIntervalMs);
}

int32_t MCP_LMS_GetAutoLoadEnabled() {
    return LMS_GetAutoLoadEnabled();
}

std::string MCP_LMS_GetManagedModelsJSON() {
    return LMS_GetManagedModelsJSON();
}

int32_t MCP_LMS_CountModelInstances(const std::string& modelKey) {
    return LMS_CountModelInstances(modelKey);
}

std::string MCP_LMS_ListModelInstanceIds(const std::string& modelKey, int32_t ordinal) {
    return LMS_ListModelInstanceIds(modelKey, ordinal);
}

std::string MCP_LMS_GetLoadedModelInstance(int32_t slot) {
    return LMS_GetLoadedModelInstance(slot);
}

std::string MCP_LMS_GetLoadedModelKey(int32_t slot) {
    return LMS_GetLoadedModelKey(slot);
}

int32_t MCP_LMS_SameModelSelection(const std::string& a, const std::string& b) {
    return LMS_SameModelSelection(a, b) ? 1 : 0;
}

std::string MCP_LMS_LoadModelInstance(const std::string& modelKey,
                                      const std::string& instanceId,
                                      int32_t contextLength) {
    return LMS_LoadModelInstance(modelKey, instanceId, contextLength);
}

int32_t MCP_LMS_UnloadModelInstance(const std::string& instanceId) {
    return LMS_UnloadModelInstance(instanceId) ? 1 : 0;
}

int32_t MCP_LMS_EnsureModelInstanceCount(const std::string& modelKey,
                                         int32_t count,
                                         int32_t loadTimeoutMs,
                                         int32_t pollIntervalMs) {
    return LMS_EnsureModelInstanceCount(modelKey, count, loadTimeoutMs, pollIntervalMs);
}

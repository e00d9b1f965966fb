// The AnythingLLM module's native and administrative operations (workspaces, threads, workspace chat, key check,
// model list, document upload). The module's gate holds every one of them back: each reports 912 under its own name
// and returns the value noted, sending nothing. Their body builders and answer readers work on their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

int32_t AIN_VerifyAuth(const std::string& key, const std::string& baseOverride);  // 912
// -1 with an emptied list
int32_t AIN_GetOpenAIModels(const std::string& key,
                            const std::string& baseOverride,
                            std::vector<std::string>& modelIds);
int32_t AIN_ListWorkspaces(const std::string& key, const std::string& baseOverride, std::vector<std::string>& slugs);
std::wstring AIN_GetWorkspaceDetails(const std::string& slug, const std::string& key, const std::string& baseOverride);
std::string AIN_CreateWorkspace(const std::string& name,
                                const std::string& key,
                                const std::string& baseOverride,
                                const std::string& documentMode,
                                const std::string& systemPrompt,
                                int32_t maxTokens,
                                float temperature);                                                             // empty
int32_t AIN_DeleteWorkspace(const std::string& slug, const std::string& key, const std::string& baseOverride);  // 912
int32_t AIN_CreateThread(const std::string& workspaceSlug,
                         const std::string& userId,
                         const std::string& threadSlug,
                         const std::string& threadName,
                         const std::string& key,
                         const std::string& baseOverride);                                                     // 0
int32_t AIN_DeleteThread(const std::string& thread, const std::string& key, const std::string& baseOverride);  // 912
std::wstring AIN_GetThreadChats(const std::string& workspaceSlug,
                                const std::string& threadSlug,
                                const std::string& key,
                                const std::string& baseOverride);
std::wstring AIN_ExecuteChat(const std::string& workspaceSlug,
                             const std::wstring& message,
                             const std::string& mode,
                             const std::string& key,
                             const std::string& baseOverride);
int32_t AIN_UploadDocument(const std::string& path, const std::string& key, const std::string& baseOverride);  // 912

// --- request bodies: compact JSON (UTF-8), or empty after a report
std::string AIN_BuildCreateWorkspacePayload(const std::string& name,
                                            const std::string& documentMode,
                                            const std::string& systemPrompt,
                                            int32_t maxTokens,
                                            float temperature);
std::string AIN_BuildCreateThreadPayload(const std::string& userId,
                                         const std::string& threadSlug,
                                         const std::string& threadName);
std::string AIN_BuildExecuteChatPayload(const std::wstring& message,
                                        const std::string& mode,
                                        const std::string& workspaceSlug);
std::string AIN_BuildExecuteThreadChatPayload(const std::string& threadId,
                                              const std::wstring& message,
                                              const std::string& mode);

// --- answer readers over the thread's last response: 0, or the code reported
int32_t AIN_AnalyzeAuthResponse();
int32_t AIN_AnalyzeCreateWorkspaceResponse();
int32_t AIN_AnalyzeCreateThreadResponse();
int32_t AIN_AnalyzeDeleteResponse();
int32_t AIN_AnalyzeGetWorkspaceResponse();
int32_t AIN_AnalyzeGetThreadChatsResponse();
int32_t AIN_AnalyzeExecuteChatResponse();
int32_t AIN_AnalyzeUploadDocumentResponse();
int32_t AIN_AnalyzeListWorkspacesResponse();
int32_t AIN_AnalyzeOpenAIModelsResponse();

// Local chat of the LM Studio client over its OpenAI-compatible "/chat/completions": the request builder, one
// exchange, the answer readers, prompt recovery and the one-shot chat with retries. A "provider:model" selection
// that names a cloud provider goes to the external provider routing instead. Texts are UTF-8; every failure is an
// empty reply with the client's last error set.
#pragma once

#include <cstdint>
#include <string>

// --- request and exchange
// Compact request JSON; "" when the messages text is not JSON or the document cannot be made. A tools text that
// is not JSON is left out together with "tool_choice".
std::string INT_LMS_BuildChatRequest(const std::string& model,
                                     const std::string& messagesJson,
                                     float temperature,
                                     int32_t maxTokens,
                                     const std::string& toolsJson);
// POST base URL + "/chat/completions" with the LM Studio token (if any) and the chat time-outs; true for 2xx.
bool INT_LMS_PostChatCompletion(const std::string& request, int32_t& status, std::string& response);
// The same for any chat URL of the server; status 200..299, else 0; response is the body, also after a failure.
bool INT_LMS_PostChatJson(const std::string& url, const std::string& request, int32_t& status, std::string& response);
std::string INT_LMS_ChatOnce(const std::string& selection,
                             const std::string& messagesJson,
                             float temperature,
                             int32_t maxTokens);
std::string INT_LMS_ChatSystemUser(const std::string& model,
                                   const std::string& systemText,
                                   const std::string& userText,
                                   float temperature,
                                   int32_t maxTokens);
// [{"role":"system",...},{"role":"user",...}], the system object only when the system text is not blank.
std::string INT_LMS_SystemUserMessages(const std::string& systemText, const std::string& userText);

// --- answer readers
std::string INT_LMS_ExtractAssistantText(const std::string& answer);
std::string INT_LMS_ReadAssistantContent(int32_t doc);
std::string INT_LMS_ExtractReasoning(const std::string& answer);
std::string INT_LMS_AnswerFromReasoning(const std::string& reasoning);

// --- recovery
std::string INT_LMS_RewritePrompt(const std::string& model, const std::string& systemText, const std::string& userText);
std::string INT_LMS_FallbackRecoveryPrompt(const std::string& systemText, const std::string& userText);

// --- one-shot chats
std::string LMS_ChatWithRecovery(const std::string& selection,
                                 const std::string& systemText,
                                 const std::string& userText,
                                 float temperature,
                                 int32_t maxTokens,
                                 int32_t attempts,
                                 int32_t fallbackSwitch,
                                 int32_t useTools);
// One thread at a time; the stored retry count and fallback switch, no tools.
std::string LMS_SimpleChat(const std::string& selection,
                           const std::string& systemText,
                           const std::string& userText,
                           float temperature,
                           int32_t maxTokens);

// The pause of the retry loops: the stored retry delay, under 50 ms taken as 350 ms, at most 5000 ms.
int32_t INT_LMS_PauseUnitMs();
// Sleeps between attempts; replaceable so that tests of the retry loops need not wait (nullptr restores Sleep).
using LMS_SleepFn = void (*)(int32_t ms);
void INT_LMS_SetSleep(LMS_SleepFn fn);
void INT_LMS_Sleep(int32_t ms);

// The OpenRouter module's per-thread call state and its logger. Each thread owns its records (thread_local), so
// nothing here takes a lock.
#include "ai/providers/openrouter_state.h"

namespace {

constexpr char kTag[] = "AIO";

thread_local AIModuleCallState t_state{};
thread_local AIOResults t_results{};

}  // namespace

AIModuleCallState& INT_AIO_State() {
    return t_state;
}
AIOResults& INT_AIO_Results() {
    return t_results;
}

void INT_AIO_Log(const std::string& function, const std::string& message, int32_t code) {
    INT_AI_LogIntoMaxLines(t_state, kTag, kAioLogMaxLines, function, message, code);
}

int32_t AIO_GetLastErrorCode() {
    return t_state.lastErrorCode;
}
std::wstring AIO_GetLastError() {
    return t_state.lastErrorText;
}
std::string AIO_GetLog() {
    return t_state.log;
}
void AIO_ClearCallState(int32_t whole) {
    INT_AI_ResetCallState(t_state, whole == 1 ? 1 : 0);
}

void INT_AIO_ResetResults() {
    t_state.content.clear();
    t_state.contentNarrow.clear();
    t_state.toolCallsJson.clear();
    t_state.finishReason.clear();
    t_state.wordCount = 0;
    t_state.promptTokens = 0;
    t_state.completionTokens = 0;
    t_state.totalTokens = -1;
    t_state.hasToolCalls = 0;
    t_results.resultText.clear();
    t_results.resultTextUtf8.clear();
}

void INT_AIO_SetResultText(const std::wstring& text) {
    t_results.resultText = text;
    t_results.resultTextUtf8 = aitext::WideToUtf8(text);
}

std::wstring AIO_GetLastResponseJSON() {
    return t_results.responseText;
}
std::string AIO_GetLastRawResponse() {
    return t_results.rawResponse;
}
std::wstring AIO_GetLastContent() {
    return t_state.content;
}
std::wstring AIO_GetLastToolCalls() {
    return t_state.toolCallsJson;
}
int32_t AIO_GetLastWordCount() {
    return t_state.wordCount;
}
std::wstring AIO_GetLastFinishReason() {
    return t_state.finishReason;
}
int32_t AIO_GetLastPromptTokens() {
    return t_state.promptTokens;
}
int32_t AIO_GetLastCompletionTokens() {
    return t_state.completionTokens;
}
int32_t AIO_GetLastTotalTokens() {
    return t_state.totalTokens;
}
int32_t AIO_GetLastHasToolCalls() {
    return t_state.hasToolCalls;
}
std::wstring AIO_GetLastResultText() {
    return t_results.resultText;
}
std::string AIO_GetLastResultTextUtf8() {
    return t_results.resultTextUtf8;
}

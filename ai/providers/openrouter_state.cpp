// The OpenRouter module's per-thread call state and its logger. Each thread owns its records (a ThreadSlot each), so
// nothing here takes a lock.
#include "ai/providers/openrouter_state.h"

#include "core/thread_slot.h"

namespace {

constexpr char kTag[] = "AIO";

ThreadSlot<AIModuleCallState> g_states;
AIModuleCallState& CallState() {
    return g_states.Get();
}
ThreadSlot<AIOResults> g_results;
AIOResults& CallResults() {
    return g_results.Get();
}

}  // namespace

AIModuleCallState& INT_AIO_State() {
    return CallState();
}
AIOResults& INT_AIO_Results() {
    return CallResults();
}

void INT_AIO_Log(const std::string& function, const std::string& message, int32_t code) {
    INT_AI_LogIntoMaxLines(CallState(), kTag, kAioLogMaxLines, function, message, code);
}

int32_t AIO_GetLastErrorCode() {
    return CallState().lastErrorCode;
}
std::wstring AIO_GetLastError() {
    return CallState().lastErrorText;
}
std::string AIO_GetLog() {
    return CallState().log;
}
void AIO_ClearCallState(int32_t whole) {
    INT_AI_ResetCallState(CallState(), whole == 1 ? 1 : 0);
}

void INT_AIO_ResetResults() {
    CallState().content.clear();
    CallState().contentNarrow.clear();
    CallState().toolCallsJson.clear();
    CallState().finishReason.clear();
    CallState().wordCount = 0;
    CallState().promptTokens = 0;
    CallState().completionTokens = 0;
    CallState().totalTokens = -1;
    CallState().hasToolCalls = 0;
    CallResults().resultText.clear();
    CallResults().resultTextUtf8.clear();
}

void INT_AIO_SetResultText(const std::wstring& text) {
    CallResults().resultText = text;
    CallResults().resultTextUtf8 = plain::Utf8Replacing(text);
}

std::wstring AIO_GetLastResponseJSON() {
    return CallResults().responseText;
}
std::string AIO_GetLastRawResponse() {
    return CallResults().rawResponse;
}
std::wstring AIO_GetLastContent() {
    return CallState().content;
}
std::wstring AIO_GetLastToolCalls() {
    return CallState().toolCallsJson;
}
int32_t AIO_GetLastWordCount() {
    return CallState().wordCount;
}
std::wstring AIO_GetLastFinishReason() {
    return CallState().finishReason;
}
int32_t AIO_GetLastPromptTokens() {
    return CallState().promptTokens;
}
int32_t AIO_GetLastCompletionTokens() {
    return CallState().completionTokens;
}
int32_t AIO_GetLastTotalTokens() {
    return CallState().totalTokens;
}
int32_t AIO_GetLastHasToolCalls() {
    return CallState().hasToolCalls;
}
std::wstring AIO_GetLastResultText() {
    return CallResults().resultText;
}
std::string AIO_GetLastResultTextUtf8() {
    return CallResults().resultTextUtf8;
}

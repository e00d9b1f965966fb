// The OpenAI module's per-thread call state, its logger and its full reset.
#include "ai/providers/openai_state.h"

#include "ai/providers/openai_settings.h"
#include "core/thread_slot.h"
#include "net/http_state.h"

namespace {

constexpr char kTag[] = "AIU";

// Each thread owns its record; no other thread reads it, so it needs no lock.
ThreadSlot<AIModuleCallState> g_states;
AIModuleCallState& CallState() {
    return g_states.Get();
}

void INT_ClearResults(AIModuleCallState& st) {
    st.lastRawResponse.clear();
    st.content.clear();
    st.contentNarrow.clear();
    st.toolCallsJson.clear();
    st.finishReason.clear();
    st.wordCount = 0;
    st.hasToolCalls = 0;
    st.promptTokens = -1;
    st.completionTokens = -1;
    st.totalTokens = -1;
    st.embedding.clear();
}

}  // namespace

AIModuleCallState& INT_AIU_State() {
    return CallState();
}

void INT_AIU_Log(const std::string& function, const std::string& message, int32_t code) {
    INT_AI_LogInto(CallState(), kTag, kAiuLogLineCap, function, message, code);
}

int32_t AIU_GetLastErrorCode() {
    return CallState().lastErrorCode;
}
std::wstring AIU_GetLastError() {
    return CallState().lastErrorText;
}
std::string AIU_GetLog() {
    return CallState().log;
}

void INT_AIU_ResetCallState(uint8_t clearLog) {
    INT_AI_ResetCallState(CallState(), clearLog);
}

void AIU_Initialize() {
    HTP_ClearErrors(1);
    INT_AIU_ResetCallState(1);
    INT_AIU_ApplyDefaults(1);
    INT_AIU_ResetOptions();
    INT_ClearResults(CallState());
}

std::wstring AIU_GetLastRawResponse() {
    return CallState().lastRawResponse;
}
void INT_AIU_SetLastRawResponse(const std::wstring& text) {
    CallState().lastRawResponse = text;
}
std::wstring AIU_GetLastContent() {
    return CallState().content;
}
std::string AIU_GetLastContentA() {
    return CallState().contentNarrow;
}
std::wstring AIU_GetLastToolCallsJSON() {
    return CallState().toolCallsJson;
}
int32_t AIU_GetLastWordCount() {
    return CallState().wordCount;
}
std::wstring AIU_GetLastFinishReason() {
    return CallState().finishReason;
}
int32_t AIU_GetLastPromptTokens() {
    return CallState().promptTokens;
}
int32_t AIU_GetLastCompletionTokens() {
    return CallState().completionTokens;
}
int32_t AIU_GetLastTotalTokens() {
    return CallState().totalTokens;
}
int32_t AIU_GetLastHasToolCalls() {
    return CallState().hasToolCalls;
}
int32_t AIU_GetLastEmbedding(std::vector<long double>& values) {
    values = CallState().embedding;
    return static_cast<int32_t>(values.size());
}

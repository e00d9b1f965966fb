// The OpenAI module's per-thread call state, its logger and its full reset.
#include "ai/providers/openai_state.h"

#include "ai/providers/openai_settings.h"
#include "net/http_state.h"

namespace {

constexpr char kTag[] = "AIU";

// Each thread owns its record; no other thread reads it, so it needs no lock.
thread_local AIModuleCallState t_state{};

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
    return t_state;
}

void INT_AIU_Log(const std::string& function, const std::string& message, int32_t code) {
    INT_AI_LogInto(t_state, kTag, kAiuLogLineCap, function, message, code);
}

int32_t AIU_GetLastErrorCode() {
    return t_state.lastErrorCode;
}
std::wstring AIU_GetLastError() {
    return t_state.lastErrorText;
}
std::string AIU_GetLog() {
    return t_state.log;
}

void INT_AIU_ResetCallState(uint8_t clearLog) {
    INT_AI_ResetCallState(t_state, clearLog);
}

void AIU_Initialize() {
    HTP_ClearErrors(1);
    INT_AIU_ResetCallState(1);
    INT_AIU_ApplyDefaults(1);
    INT_AIU_ResetOptions();
    INT_ClearResults(t_state);
}

std::wstring AIU_GetLastRawResponse() {
    return t_state.lastRawResponse;
}
void INT_AIU_SetLastRawResponse(const std::wstring& text) {
    t_state.lastRawResponse = text;
}
std::wstring AIU_GetLastContent() {
    return t_state.content;
}
std::string AIU_GetLastContentA() {
    return t_state.contentNarrow;
}
std::wstring AIU_GetLastToolCallsJSON() {
    return t_state.toolCallsJson;
}
int32_t AIU_GetLastWordCount() {
    return t_state.wordCount;
}
std::wstring AIU_GetLastFinishReason() {
    return t_state.finishReason;
}
int32_t AIU_GetLastPromptTokens() {
    return t_state.promptTokens;
}
int32_t AIU_GetLastCompletionTokens() {
    return t_state.completionTokens;
}
int32_t AIU_GetLastTotalTokens() {
    return t_state.totalTokens;
}
int32_t AIU_GetLastHasToolCalls() {
    return t_state.hasToolCalls;
}
int32_t AIU_GetLastEmbedding(std::vector<long double>& values) {
    values = t_state.embedding;
    return static_cast<int32_t>(values.size());
}

// Chat over a message history and the loaded-model accessors.
//
// No state of its own; runs on the caller's thread. The client state is process-wide (lms_state.cpp): the last
// writer wins for the error fields and the last-reply facts.
#include "ai/local/lms_history.h"

#include "ai/local/lms_chat.h"
#include "ai/local/lms_instances.h"
#include "ai/local/lms_models.h"
#include "ai/local/lms_routing.h"
#include "ai/local/lms_selector.h"
#include "ai/local/lms_state.h"
#include "ai/local/lms_tools.h"
#include "core/plain_text.h"

namespace {

constexpr int32_t kToolRounds = 6;

std::string AskInstance(const std::string& instance,
                        const std::string& messages,
                        float temperature,
                        int32_t maxTokens,
                        bool useTools) {
    const int64_t start = INT_LMS_NowMs();
    INT_LMS_MarkRequestStart(instance);
    const std::string reply = useTools ? INT_LMS_RunToolLoop(instance, messages, temperature, maxTokens, kToolRounds)
                                       : INT_LMS_ChatOnce(instance, messages, temperature, maxTokens);
    INT_LMS_MarkRequestEnd(instance, static_cast<double>(INT_LMS_ElapsedMs(start)));
    return reply;
}

}  // namespace

int32_t INT_LMS_HistoryAttempts(int32_t attempts) {
    int32_t tries = attempts > 0 ? attempts : INT_LMS_RetryCount();
    tries = tries > 0 ? tries : 3;
    return tries > 10 ? 10 : tries;
}

std::string LMS_ChatWithHistory(const std::string& selection,
                                const std::string& messagesJson,
                                float temperature,
                                int32_t maxTokens,
                                int32_t attempts,
                                int32_t fallbackSwitch,
                                int32_t useTools) {
    const int32_t tries = INT_LMS_HistoryAttempts(attempts);
    const int32_t pause = INT_LMS_PauseUnitMs();
    std::string model = plain::Trim(selection);
    std::string provider;
    std::string part;
    if (LMS_ParseProviderModel(model, provider, part)) {
        if (provider != "local") {
            // Cloud routes never run the tool loop: the use-tools wish is not passed on.
            return LMS_CallExternalProvider(provider, part, "", messagesJson, temperature, maxTokens, 0);
        }
        model = part;
    }
    INT_LMS_BeginChat();
    std::string primary;
    std::string fallback;
    LMS_ResolveModelSelection(model, fallbackSwitch != 0 ? 1 : 0, primary, fallback);
    if (plain::Trim(primary).empty()) {
        INT_LMS_SetErrorCode(kLmsErrNoModel);
        if (LMS_GetLastError().empty()) {
            INT_LMS_SetErrorText("No currently loaded model available.");
        }
        INT_LMS_EndChat();
        return std::string();
    }
    std::string reply;
    for (int32_t i = 1; i <= tries; ++i) {
        reply = AskInstance(primary, messagesJson, temperature, maxTokens, useTools != 0);
        if (!plain::Trim(reply).empty()) {
            break;
        }
        if (!fallback.empty()) {
            reply = AskInstance(fallback, messagesJson, temperature, maxTokens, useTools != 0);
            if (!plain::Trim(reply).empty()) {
                break;
            }
        }
        reply.clear();
        INT_LMS_Sleep(i * pause);
    }
    INT_LMS_EndChat();
    return reply;
}

std::string LMS_GetLoadedModel(int32_t slot) {
    return LMS_GetLoadedModelKey(slot);
}

int32_t LMS_GetLoadedModelCount() {
    INT_LMS_SlotLock();
    const int32_t count = (LMS_GetLoadedModelKey(1).empty() ? 0 : 1) + (LMS_GetLoadedModelKey(2).empty() ? 0 : 1);
    INT_LMS_SlotUnlock();
    return count;
}

// One chat turn: the user text answered by LM Studio, a cloud provider or the IQ chain of the turn's IQ settings,
// with image analysis for an attached picture, the LM Studio model checks, the secondary model as fallback and an
// execution trace. A blocking call for a worker thread: it touches no window and reads only the inputs that the
// window's thread captured before the worker started (never the live conversation). Texts are UTF-8.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/chat/chat_iq.h"

constexpr size_t kLMChatExecAnswerBytes = 65536;
constexpr int32_t kLMChatModelWaitMs = 30000;
constexpr int32_t kLMChatModelWaitStepMs = 1000;

// One turn of the conversation as the request history sees it.
struct LMChat_HistoryTurn {
    int32_t id = 0;
    std::string userText;
    std::string answer;
};

struct LMChat_ExecAttachment {
    bool active = false;
    bool isImage = false;
    std::string path;
    std::string pngPath;  // a converted copy of the picture, when one was made
    std::string name;
};

// What one execution reads of the chat window, captured on the window's thread.
struct LMChat_ExecInputs {
    std::string providerA, modelA, providerB, modelB;
    int32_t iqSoftTimeoutSec = 0;
    int32_t maxTokens = 0;  // the MaxTokens setting, normalised by the call
    LMChat_ExecAttachment attachment;
    std::vector<LMChat_HistoryTurn> history;  // the conversation in list order
    const volatile LONG* running = nullptr;   // the window's running flag; null counts as set
    // Selector building and provider class of the model choice; null: the IQ runtime's route rules.
    std::string (*buildSelector)(const std::string& provider, const std::string& model) = nullptr;
    std::string (*providerClass)(const std::string& provider) = nullptr;
};

// The window's inputs of the moment: models, settings, attachment and the conversation (window thread).
LMChat_ExecInputs LMChat_CaptureExecInputs(HWND window);

// The primary and secondary routes of a turn, resolved from the inputs.
struct LMChat_ExecRoute {
    std::string primary, secondary;
    bool primaryLocal = true;
    bool secondaryLocal = false;
    bool anthropic = false;       // the primary is an Anthropic model, which the chat does not serve
    std::string primaryProvider;  // the trimmed, lower-cased provider text
};
LMChat_ExecRoute LMChat_ResolveRoute(const LMChat_ExecInputs& in);

// The messages array of a request: the system turn, the history and, when not blank, one more user turn.
std::string LMChat_MessagesFromHistory(const std::vector<LMChat_HistoryTurn>& history, const std::string& newTurn);

// One chat request for one selector; the answer or "" on failure.
std::string LMChat_ChatRoute(const std::string& selector,
                             const std::string& messagesJson,
                             int32_t maxTokens,
                             std::string& note);

// True when an answer was produced. `settings.softTimeoutSec` is raised in place to the IQSoftTimeoutSec input
// (120 when then not positive).
bool LMChat_ExecuteWithIQTools(const std::string& userText,
                               LMChat_IQSettings& settings,
                               const LMChat_ExecInputs& in,
                               std::string& answer,
                               std::string& trace);

// Seam for the one-second pause of the model wait; null: Sleep.
using LMChat_ExecSleepFn = void (*)(int32_t ms);
void LMChat_SetExecSleep(LMChat_ExecSleepFn fn);

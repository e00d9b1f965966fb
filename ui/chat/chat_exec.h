// One chat turn: the user text answered by LM Studio, a cloud provider or the IQ chain of the turn's IQ settings,
// with image analysis for an attached picture, the LM Studio model checks, the secondary model as fallback and an
// execution trace. A blocking call for a worker thread: it touches no window and reads only the inputs that the
// window's thread captured before the worker started (never the live conversation). Texts are UTF-8.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "ui/chat/chat_iq.h"

constexpr size_t kLMChatExecAnswerBytes = 65536;
constexpr int32_t kLMChatModelWaitMs = 30000;
constexpr int32_t kLMChatModelWaitStepMs = 1000;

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
    int32_t maxTokens = 0;  // the output-token limit of the model calls
    LMChat_ExecAttachment attachment;
    std::string historyJson;                 // the messages array of the conversation, without a new turn
    const volatile LONG* running = nullptr;  // the window's running flag; null counts as set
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

// The messages array of a request: the captured history and, when not blank, one more user turn.
std::string LMChat_MessagesWithTurn(const std::string& historyJson, const std::string& newTurn);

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

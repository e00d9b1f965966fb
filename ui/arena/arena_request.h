// The model request of one arena participant: the slot's IQ option string turned into an IQ execution request,
// run through the shared IQ executor (MCP_IQExec_RunConfig) on the calling thread, and its raw result turned into
// the reply, an error text and the model's thinking. Runs on a slot's worker thread (or the arena window's thread
// when no worker could start) and touches no window. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "ai/iq/iq_exec.h"

// --- links to the IQ option string routines of the arena's slots
// Set once at start-up. A missing reader is logged at each request: the option string's keys then keep their
// defaults, and a legacy mode text is taken trimmed and lower-cased as it stands.
struct DialogRequestHooks {
    // The value of one key of an option string, or the default when the key is absent or empty (IQCFG_GetValue).
    std::string (*optionValue)(const std::string& options,
                               const std::string& key,
                               const std::string& defaultValue) = nullptr;
    // The legacy IQ mode word of a text (DialogForm_NormalizeIqModeText).
    std::string (*modeWord)(const std::string& text) = nullptr;
};
void DialogForm_SetRequestHooks(const DialogRequestHooks& hooks);

// Seam for the executor a request is handed to; nullptr restores MCP_IQExec_RunConfig.
using DialogExecutorFn = int32_t (*)(const IQExecPrompt& prompt,
                                     const IQExecRequest& request,
                                     std::string& result,
                                     std::string& modelUsed,
                                     std::string& error);
void DialogForm_SetExecutor(DialogExecutorFn fn);

// --- the request
// The reply; never throws. A failure is a reply beginning "[failed] " or "[error] ", or an empty reply with the
// error text. tokenLimit 512 or less means the provider's default.
std::string DialogForm_RunModelRequest(const std::string& model,
                                       const std::string& provider,
                                       const std::string& iqOptions,
                                       bool toolsAllowed,
                                       const std::string& prompt,
                                       int32_t tokenLimit,
                                       std::string& error,
                                       std::string& thinking);

// True as soon as no local LM Studio chat is in flight (at once when not enabled); false after `seconds` (240
// when not positive) while the calling thread's messages keep flowing.
bool DialogForm_WaitLmStudioFree(bool enabled, int32_t seconds);

// --- the length hint
int32_t DialogForm_ReplyCharBudget(int32_t tokenLimit);  // half the limit (2048 when not positive), at least 64
std::string DialogForm_AppendLengthHint(const std::string& prompt, int32_t tokenLimit);

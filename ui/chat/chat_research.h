// One-shot research from the chat: a standalone research query derived from the conversation (and rejected when it
// drifts away from the latest message), one run of the research tool (retried once with the user's own words when
// the derived query found nothing), the findings condensed into a dossier and turned into one evaluated answer by
// the message's IQ chain or, failing that, the plain model. Runs on a worker thread from inputs that the window's
// thread captured; touches no window when none is given. Texts are UTF-8.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ui/chat/chat_exec.h"
#include "ui/chat/chat_iq.h"

constexpr int32_t kLMChatResearchMinBudgetSec = 60;
constexpr int32_t kLMChatResearchDefaultBudgetSec = 900;
constexpr int32_t kLMChatResearchMaxBudgetSec = 7200;
constexpr int32_t kLMChatResearchDefaultDepth = 6;
constexpr int32_t kLMChatResearchMaxDepth = 300;
constexpr size_t kLMChatTranscriptTailChars = 12000;
constexpr size_t kLMChatSynthesisPromptChars = 8192;
constexpr size_t kLMChatResearchQueryChars = 1024;

// What a research run reads of the chat, captured on the window's thread.
struct LMChat_ResearchContext {
    LMChat_ExecInputs exec;         // models, settings and conversation for the synthesis
    int32_t conversationCount = 0;  // turns in the conversation
    std::string transcript;         // the conversation as plain text
    int32_t researchIQSoftTimeoutSec = 0;
    const volatile LONG* cancel = nullptr;  // the research cancel flag; null: never cancelled
};
LMChat_ResearchContext LMChat_CaptureResearchContext(HWND window);

bool LMChatResearchExec(HWND window,
                        const std::string& prompt,
                        std::string& answer,
                        std::string& thinking,
                        int32_t timeBudgetSec,
                        int32_t depth,
                        int32_t includeSources,
                        const LMChat_IQSettings& iq,
                        const LMChat_ResearchContext& ctx);

// --- the steps, for the run and its tests
bool LMChatResearchDerive(HWND window,
                          const std::string& prompt,
                          const LMChat_ResearchContext& ctx,
                          std::string& query,
                          std::string& note);
std::string LMChat_CleanResearchQuery(const std::string& text);
std::string LMChat_NormalizeWords(const std::string& text);
bool LMChat_IsStopWord(const std::string& word);
bool LMChat_QueryKeepsPromptWords(const std::string& prompt, const std::string& derivedQuery);
int32_t LMChat_RunWebResearch(HWND window,
                              const std::string& query,
                              int32_t timeBudgetSec,
                              int32_t depth,
                              int32_t includeSources,
                              const std::string& provider);
// The research engine run on a "tools/call" request document; the tool's payload document or 0. The caller frees it.
int32_t LMChat_DispatchResearch(int32_t requestDoc);
std::string LMChat_BuildSynthesisPrompt(const std::string& prompt, const std::string& dossier, bool includeSources);
bool LMChat_PrepareResearchIQ(const LMChat_IQSettings& snapshot,
                              int32_t researchSoftTimeoutSec,
                              LMChat_IQSettings& out,
                              std::string& chain);
void LMChat_PrepareDirectSynthesis(const LMChat_IQSettings& snapshot,
                                   int32_t researchSoftTimeoutSec,
                                   LMChat_IQSettings& out);
int32_t LMChat_ClampResearchBudget(int32_t seconds);
int32_t LMChat_ClampResearchDepth(int32_t depth);

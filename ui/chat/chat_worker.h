// The chat's background worker: the one job record that the window fills before the worker starts (a new turn, a
// turn inserted after another, a research run, or the recalculation of a turn and all after it), the worker thread,
// the window's handling of its completion message, the progress text, the composer's send action with its one-slot
// queue, Stop and the Regen card command.
//
// The window's thread fills a run record (prompt, IQ settings and a snapshot of the models, settings and
// conversation) and hands it to the worker, which owns it until it ends: the worker never reads the live
// conversation, and the window reads the run's results only after the completion message. A run whose window is
// gone when it ends is dropped.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_iq.h"
#include "ui/chat/chat_queue.h"

constexpr size_t kLMChatJobPromptBytes = 8192;
constexpr size_t kLMChatResearchPromptBytes = 16383;
constexpr size_t kLMChatJobDetailBytes = 32768;
constexpr int32_t kLMChatMaxRecalcTurns = 1000;
constexpr UINT kLMChatJobProgressMs = 250;

// --- the composer's and the cards' commands (window thread)
void LMChat_Send(HWND window);
void LMChat_SendQueued(HWND window);
void LMChat_OnRegenerate(HWND window, int32_t nodeId);
void LMChat_Stop(HWND window);

// --- jobs (window thread)
bool LMChat_StartGenerationJob(HWND window,
                               int32_t kind,
                               int32_t insertAfterId,
                               const std::string& text,
                               const LMChat_IQSettings& settings);
bool LMChat_StartResearchJob(HWND window,
                             int32_t kind,
                             int32_t targetId,
                             int32_t insertAfterId,
                             const std::string& text);
bool LMChat_StartRecalculationJob(HWND window, int32_t kind, int32_t targetId, const LMChat_IQSettings& settings);
void LMChat_OnWorkerDone(HWND window, WPARAM kind);
void LMChat_UpdateJobStatusText(HWND window);
void LMChat_ResetJob();
bool LMChat_JobActive();

// Puts the worker's, queue's and message commands' routines into the chat's part hooks; the install adds them to
// the hooks already set (start-up, before any chat window exists).
void LMChat_FillWorkerHooks(LMChat_PartHooks& hooks);
void LMChat_InstallWorkerHooks();

// Seams for a test: the generation and research runs the worker calls (null: LMChat_ExecuteWithIQTools and
// LMChatResearchExec).
struct LMChat_ExecInputs;
struct LMChat_ResearchContext;
using LMChat_GenerateFn = bool (*)(const std::string& text,
                                   LMChat_IQSettings& settings,
                                   const LMChat_ExecInputs& inputs,
                                   std::string& answer,
                                   std::string& detail);
using LMChat_ResearchFn = bool (*)(const std::string& text,
                                   int32_t timeBudgetSec,
                                   int32_t depth,
                                   int32_t includeSources,
                                   const LMChat_IQSettings& settings,
                                   const LMChat_ResearchContext& context,
                                   std::string& answer,
                                   std::string& detail);
void LMChat_SetJobRunners(LMChat_GenerateFn generate, LMChat_ResearchFn research);

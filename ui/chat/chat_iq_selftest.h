// The chat window's command-line IQ self-test: on the real chat window (opened hidden when none is open) the chat
// IQ settings go to the shared IQ options, through the Settings Hub's IQTools page (filled and saved, then reopened)
// and back, and a chat message run through the shared IQ executors must show running IQ tasks, one at a time in
// the pipeline flow and at least two at once in the fan-out flow. Reports through the log and its result; runs on
// the thread that owns the chat window, with one worker thread for the execution.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ui/chat/chat_iq.h"

bool LMChatIQDiag(HWND parent);

// --- the steps, for the test and its tests
bool LMChatIQDiagDialog(HWND chat);
bool LMChatIQDiagDialogReload(HWND chat,
                              const std::string& chain,
                              const std::string& execMode,
                              const std::string& preset);
bool LMChatIQDiagExec(const LMChat_IQSettings& settings,
                      const std::string& prompt,
                      int32_t expectedParallel,
                      std::string& answer,
                      std::string& thinking,
                      std::string& tools,
                      int32_t& peak);
bool LMChatIQDiagProgress(int32_t expected, int32_t timeoutMs, std::string& tools, int32_t& peak);
void LMChatIQDiag_LogShared(const std::string& tag, HWND window);

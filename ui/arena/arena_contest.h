// The arena's ready-made contest: the default standpoints, topic and contest brief, the reset of the whole window
// to its defaults (at once, or deferred to the end of a running discussion), and the commands of the thinking
// views: copy the conversation, copy or export a slot's thinking. Window thread only. Texts are UTF-8.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// --- default texts (lines joined with CR LF)
std::string DialogForm_DefaultContestBrief();
std::string DialogForm_DefaultTopic();
std::string DialogForm_DefaultStandpointA();
std::string DialogForm_DefaultStandpointB();

// --- reset
void DialogForm_ResetToDefaults(HWND window);
void DialogForm_ModeratorReset(HWND window);  // the Reset button
bool DialogForm_ResetPending();
// The end of a discussion run: a pending reset clears the stop and reset flags and resets the window (true).
bool DialogForm_ApplyPendingReset(HWND window);

// --- conversation and thinking views
void DialogForm_CopyConversation(HWND window);
int32_t DialogForm_ThinkingViewSlot(HWND window);  // 1..3
std::string DialogForm_ThinkingLabel(int32_t slot);
std::string DialogForm_ThinkingText(HWND window, int32_t slot);
void DialogForm_CopyThinking(HWND window);
void DialogForm_ExportThinking(HWND window);
std::string DialogForm_ThinkingExportPath(HWND window, int32_t slot);
// The five lines of an export file (written as UTF-8, replacing a file of the same name); false when not written.
bool DialogForm_WriteThinkingExport(const std::string& path, const std::string& label, const std::string& text);

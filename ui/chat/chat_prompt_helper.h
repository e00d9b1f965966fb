// The prompt helper of the chat composer: "Improve Prompt" rewrites the draft into a clearer prompt, "Suggest
// Next" proposes the next user message for an empty input box, both by one request to the primary model on a
// worker thread that reports with message 0x819A; "Undo" restores the draft an improvement replaced. One request
// at a time. Window thread, except the worker.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kLMChatHelperImprove = 1;
constexpr int32_t kLMChatHelperSuggest = 2;
constexpr size_t kLMChatUndoChars = 8191;

void LMChat_ImprovePrompt(HWND window);
void LMChat_SuggestNext(HWND window);
void LMChat_UndoImprove(HWND window);
void LMChat_RefreshUndoButton(HWND window);
void LMChat_OnHelperDone(HWND window, WPARAM mode);
void LMChat_ResetPromptHelper(HWND window);
bool LMChat_PromptHelperBusy();
bool LMChat_UndoAvailable();
DWORD WINAPI LMChat_EnhancerThread(LPVOID param);

// The request texts, with the draft put in.
std::string LMChat_ImproveRequest(const std::string& draft);
std::string LMChat_SuggestRequest();

// Dictation in the chat window: the "Dictate" button records speech (chat_dictation_recorder.h), a worker thread
// has it transcribed by the OpenAI transcription service, and the transcript lands in the input box at the caret.
// Everything but the worker runs on the chat window's thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Posted by the transcription worker to the chat window (WM_APP + 411), whose procedure calls
// LMChat_OnTranscriptionDone.
constexpr UINT kLMChatDictationDoneMsg = 0x819B;
constexpr int kLMChatDictateButtonId = 7052;
constexpr char kLMChatDictationModel[] = "gpt-4o-mini-transcribe";
constexpr uint64_t kLMChatMaxUploadBytes = 24ull * 1024 * 1024;  // a larger recording is not uploaded
constexpr uint32_t kLMChatWorkerStackBytes = 1024 * 1024;

// What dictation needs of the chat window (texts UTF-8, as the window's own routines take them). A null member
// skips its step, which is logged.
struct LMChat_DictationHooks {
    HWND (*chatWindow)();  // the open chat window, 0 when none
    // Inserts the text into the input box at the caret and gives the box the focus.
    void (*insertAtCaret)(HWND window, const std::string& text);
    void (*setStatus)(HWND window, const std::string& text);  // the status line
    void (*setGenerationStatus)(HWND window, int32_t status);
    void (*setGenerationStatusText)(HWND window, int32_t status, const std::string& text);
    bool (*isClosePending)(HWND window);
    void (*closeIfPending)(HWND window);
};
void LMChat_SetDictationHooks(const LMChat_DictationHooks& hooks);

// Message boxes of the dictation; the default is MessageBoxW.
using LMChat_DictationBoxFn = int (*)(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style);
void LMChat_SetDictationMessageBox(LMChat_DictationBoxFn fn);  // null: the real box

void LMChat_Dictate(HWND window);
void LMChat_RefreshDictateButton();
void LMChat_ShowDictateButton(HWND window);
std::string LMChat_DictationKey();
bool LMChat_HasDictationKey();
int32_t LMChat_RecordAndTranscribe(HWND window);
std::wstring LMChat_DictationError();
void LMChat_OnTranscriptionDone(HWND window);
bool LMChat_IsTranscribing();
void LMChat_DetachDictation(HWND window);

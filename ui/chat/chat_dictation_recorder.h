// The dictation's recorder: MCI commands to the recording device "recsound", the temporary recording file, and the
// modal recording dialog "Dictate - Voice Input". Chat window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr uint32_t kLMChatRecordLimitMs = 120000;
constexpr UINT_PTR kLMChatRecordTimerId = 7108;
constexpr uint32_t kLMChatRecordTimerMs = 250;
constexpr wchar_t kLMChatRecordDialogClass[] = L"LMChat_RecordDialog";

// Control ids of the recording dialog.
enum LMChat_RecordDialogId : int {
    kLMChatRecStatus = 7101,
    kLMChatRecElapsed = 7102,
    kLMChatRecHint = 7103,
    kLMChatRecPause = 7104,
    kLMChatRecRestart = 7105,
    kLMChatRecStop = 7106,
    kLMChatRecCancel = 7107,
};

// The MCI command-string interface; the default sends the command with mciSendStringW (no reply kept).
using LMChat_MciFn = uint32_t (*)(const std::wstring& command);
void LMChat_SetMciSeam(LMChat_MciFn fn);  // null: the real call
// Milliseconds of the dialog's clock; the default is GetTickCount.
using LMChat_TickFn = uint32_t (*)();
void LMChat_SetDictationClock(LMChat_TickFn fn);  // null: the real clock

uint32_t LMChat_Mci(const std::wstring& command);
std::wstring LMChat_MciErrorText(uint32_t code);
uint32_t LMChat_MciOpenRecorder();
void LMChat_MciConfigureRecorder();
uint32_t LMChat_MciStartRecording();
uint64_t LMChat_RecordingSize(const std::wstring& path);
void LMChat_DeleteRecording(const std::wstring& path);
std::wstring LMChat_DictationTempPath();
std::wstring LMChat_FormatElapsed(uint32_t milliseconds);
int32_t LMChat_RunRecordDialog(HWND owner, const std::wstring& recordingPath);

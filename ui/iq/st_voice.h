// Spoken prompts: TranscribePrompt records the microphone in the recording dialog the chat's dictation uses, saves
// the recording in the temporary folder and has a worker thread send it to the OpenAI speech-to-text service. The
// worker posts WM_ST_TRANSCRIBE_DONE to the window that asked (else to the IQTools page's host window), whose
// handler takes the result with INT_ST_TakeTranscription. One job at a time; each job owns its own record, so a
// late worker never writes into a newer job. Everything but the worker runs on the calling window's thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr UINT kSTTranscribeDoneMsg = 32919;  // WM_ST_TRANSCRIBE_DONE, no parameters
constexpr int32_t kSTSttModelCombo = 2198;
constexpr char kSTDefaultSttModel[] = "gpt-4o-mini-transcribe";
constexpr uint64_t kSTMaxUploadBytes = 25165824;  // a larger recording is deleted, not sent
constexpr uint32_t kSTWorkerStackBytes = 1048576;

// The finished job as its window's handler receives it.
struct STTranscription {
    std::string transcript;  // UTF-8, trimmed; empty when none
    std::string error;       // empty on success
};

// Seams: the recording itself (result 1 when a WAV file was saved at `path`, 0 when cancelled or failed after a
// message box) and the upload (transcript or error). Null restores the real recorder or the OpenAI client.
using ST_RecorderFn = int32_t (*)(HWND window, const std::wstring& path);
using ST_UploaderFn = void (*)(const std::wstring& path, const std::string& model, STTranscription& out);
void INT_ST_SetRecorder(ST_RecorderFn fn);
void INT_ST_SetUploader(ST_UploaderFn fn);

// 1 when the worker has been started, else 0. Returns after the recording dialog has closed.
int32_t TranscribePrompt(HWND window);

// The handler's side of WM_ST_TRANSCRIBE_DONE: true and the result when `window` is the job's receiver; the job
// ends here (busy flag cleared, recording deleted). False for a message meant for another window.
bool INT_ST_TakeTranscription(HWND window, STTranscription& out);
// A window that goes away while its upload runs: its result goes to the host window, or, with none, the worker
// ends the job itself. The job keeps running and stays busy until then.
void INT_ST_ForgetTranscriptionWindow(HWND window);
bool INT_ST_TranscriptionRunning();

// --- pieces (pure or nearly so)
std::wstring INT_ST_TranscribeTempPath();  // <TEMP>\iq_transcribe_MM-DD-YYYY_HHMMSS.wav
std::string INT_ST_ChooseSttModel(const std::string& boxText);

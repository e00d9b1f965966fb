// Dictation of the chat window: key lookup, the Dictate action, the recording run and the transcription worker.
//
// Each transcription is a job record that the worker shares with the module: the window's thread fills it and
// starts the worker; from then on the worker alone writes its transcript and error and owns the recording file,
// which it deletes when the upload is over, whatever happened (the chat window may be gone by then). g_lock guards
// g_running, g_finished and the window member of every job: the worker takes its job off g_running when it ends,
// so a dictation is never busy for longer than its worker runs, and hands it to the window's thread through
// g_finished before it posts 0x819B. A job whose window was destroyed (or detached) reports nowhere and its result
// is dropped. The worker works on its own copy of the OpenAI client's settings (key and transcription model), so
// the process-wide settings stay as the user set them.
//
// g_error, the hooks and the message-box seam belong to the chat window's thread.
#include "ui/chat/chat_dictation.h"

#include <objbase.h>

#include <memory>
#include <mutex>
#include <utility>

#include "ai/local/lms_selector.h"
#include "ai/providers/openai_client.h"
#include "config/credentials.h"
#include "config/key_store.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "ui/chat/chat_dictation_recorder.h"

namespace {

constexpr int kPostTries = 20;  // a full message queue refuses a post for a moment; the window waits on it
constexpr DWORD kPostRetryMs = 50;

struct TranscriptionJob {
    std::wstring path;        // the recording; the worker deletes it
    HWND window = nullptr;    // where the result goes; 0 once the window is gone (g_lock)
    std::wstring transcript;  // written by the worker, read after it finished
    std::wstring error;
};

std::mutex g_lock;
std::shared_ptr<TranscriptionJob> g_running;   // the job whose worker runs (g_lock)
std::shared_ptr<TranscriptionJob> g_finished;  // the last job's result, waiting for its window (g_lock)

std::wstring g_error;  // error of the last recording run; empty for none or a cancel (window thread)
LMChat_DictationHooks g_hooks = {};

int RealMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style) {
    return MessageBoxW(owner, text.c_str(), caption.c_str(), style);
}
LMChat_DictationBoxFn g_box = RealMessageBox;

void NoHook(const char* name) {
    plain::Log(kLogWarn,
               std::string("LMChat_Dictation: the chat window's ") + name + " is not connected; step skipped");
}

// Calls the hook when the chat window has connected it; otherwise logs the skipped step.
template <typename Fn, typename... Args>
void CallHook(Fn* hook, const char* what, Args&&... args) {
    if (hook != nullptr) {
        hook(std::forward<Args>(args)...);
    } else {
        NoHook(what);
    }
}

void SetStatus(HWND window, const std::wstring& text) {
    CallHook(g_hooks.setStatus, "status line", window, plain::Utf8(text));
}

void SetGenerationStatus(HWND window, int32_t status) {
    CallHook(g_hooks.setGenerationStatus, "generation status", window, status);
}

// The trimmed key, empty when it is still protected ("crypted-").
std::string Usable(const std::string& key) {
    const std::string trimmed = plain::Trim(key);
    return MCP_KeyStore_IsCryptedValue(trimmed) ? std::string() : trimmed;
}

// Begins the calling thread's own copy of the OpenAI client's settings; ends it when the scope ends.
struct CallSettingsScope {
    CallSettingsScope() { AIU_BeginCallSettings(); }
    ~CallSettingsScope() { AIU_EndCallSettings(); }
    CallSettingsScope(const CallSettingsScope&) = delete;
    CallSettingsScope& operator=(const CallSettingsScope&) = delete;
};

void Transcribe(TranscriptionJob& job) {
    const std::string key = LMChat_DictationKey();
    if (key.empty()) {
        job.error = L"OpenAI API key missing";
        return;
    }
    const CallSettingsScope scope;
    AIU_SetAPI_Key(key);
    AIU_SetSTTModel(kLMChatDictationModel);
    const std::wstring text = plain::TrimWhite(AIU_SpeechToText(job.path, "", L""));
    if (!text.empty()) {
        job.transcript = text;
        return;
    }
    const std::wstring error = plain::TrimWhite(AIU_GetLastError());
    job.error = error.empty() ? L"Transcription failed" : error;
}

// Ends the job's busy time and hands its result on; the window to tell, 0 when there is none any more.
HWND FinishJob(const std::shared_ptr<TranscriptionJob>& job) {
    const std::lock_guard<std::mutex> lock(g_lock);
    if (g_running == job) {
        g_running.reset();
    }
    if (job->window != nullptr) {
        g_finished = job;
    }
    return job->window;
}

void Report(const std::shared_ptr<TranscriptionJob>& job, HWND window) {
    for (int i = 0; i < kPostTries && IsWindow(window); ++i) {
        if (PostMessageW(window, kLMChatDictationDoneMsg, 0, 0)) {
            return;
        }
        Sleep(kPostRetryMs);
    }
    const std::lock_guard<std::mutex> lock(g_lock);
    if (g_finished == job) {
        g_finished.reset();  // nobody will come for it
    }
}

DWORD WINAPI LMChat_TranscribeThread(LPVOID param) {
    const std::unique_ptr<std::shared_ptr<TranscriptionJob>> owned(
        static_cast<std::shared_ptr<TranscriptionJob>*>(param));
    const std::shared_ptr<TranscriptionJob> job = *owned;
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    try {
        Transcribe(*job);
    } catch (...) {
        job->error = L"Transcription failed";
    }
    LMChat_DeleteRecording(job->path);
    const HWND window = FinishJob(job);
    if (window != nullptr) {
        Report(job, window);
    }
    if (com) {
        CoUninitialize();
    }
    return 0;
}

// Steps 2 to 7 of a recording run: open, configure and start the device, run the dialog, save and close. True when
// the user stopped the recording and it was saved; otherwise the recording is gone and g_error says why (empty
// for a cancel).
bool Record(HWND window, const std::wstring& path) {
    LMChat_Mci(L"close recsound");
    uint32_t code = LMChat_MciOpenRecorder();
    if (code != 0) {
        g_error = L"Could not access microphone (" + std::to_wstring(code) + L").\r\nMCI: " + LMChat_MciErrorText(code);
        return false;
    }
    LMChat_MciConfigureRecorder();
    code = LMChat_MciStartRecording();
    if (code != 0) {
        LMChat_Mci(L"close recsound");
        g_error = L"Could not start recording (" + std::to_wstring(code) + L").\r\nMCI: " + LMChat_MciErrorText(code);
        return false;
    }
    const int32_t result = LMChat_RunRecordDialog(window, path);
    LMChat_Mci(L"stop recsound");
    if (result == 1) {
        code = LMChat_Mci(L"save recsound \"" + path + L"\"");
        if (code != 0) {
            LMChat_Mci(L"close recsound");
            LMChat_DeleteRecording(path);
            g_error = L"Could not save recording (" + std::to_wstring(code) + L").";
            return false;
        }
    }
    LMChat_Mci(L"close recsound");
    if (result != 1 || !IsWindow(window)) {  // cancelled, or the chat window went away meanwhile
        LMChat_DeleteRecording(path);
        return false;
    }
    return true;
}

int32_t StartTranscription(HWND window, const std::wstring& path) {
    if (LMChat_RecordingSize(path) > kLMChatMaxUploadBytes) {
        LMChat_DeleteRecording(path);
        g_error = L"Recording is too large for upload. Please keep recordings under 2 minutes.";
        return 0;
    }
    auto job = std::make_shared<TranscriptionJob>();
    job->path = path;
    job->window = window;
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        g_running = job;
    }
    CallHook(g_hooks.setGenerationStatusText, "generation status", window, 2, std::string("Transcribing audio..."));
    auto* param = new std::shared_ptr<TranscriptionJob>(job);
    HANDLE thread = CreateThread(nullptr, kLMChatWorkerStackBytes, LMChat_TranscribeThread, param,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        const DWORD err = GetLastError();
        delete param;
        {
            const std::lock_guard<std::mutex> lock(g_lock);
            g_running.reset();
        }
        LMChat_DeleteRecording(path);
        g_error = L"Could not start transcription worker thread";
        plain::Log(kLogError, "LMChat_RecordAndTranscribe: CreateThread failed, code " + std::to_string(err));
        return 0;
    }
    CloseHandle(thread);
    return 1;
}

// The transcript into the input box, or the outcome on the status line and, for a failure, in a message box.
void ShowOutcome(HWND window, const TranscriptionJob& job) {
    if (!job.transcript.empty()) {
        CallHook(g_hooks.insertAtCaret, "input box", window, plain::Utf8(job.transcript));
        SetStatus(window, L"Dictation inserted into the message box.");
    } else if (job.error.empty()) {
        SetStatus(window, L"Dictation cancelled.");
    } else {
        SetStatus(window, L"Dictation failed.");
        g_box(window, L"Transcription failed:\r\n" + job.error, L"Dictate Error", MB_OK | MB_ICONWARNING);
    }
}

}  // namespace

void LMChat_SetDictationHooks(const LMChat_DictationHooks& hooks) {
    g_hooks = hooks;
}

void LMChat_SetDictationMessageBox(LMChat_DictationBoxFn fn) {
    g_box = fn != nullptr ? fn : RealMessageBox;
}

// The OpenAI key for transcription: the client's key, else the configuration's "OpenAIAPIKey", else the provider
// lookup (stored key or environment); a value still protected ("crypted-") counts as none at each step.
std::string LMChat_DictationKey() {
    std::string key = Usable(AIU_GetAPI_Key());
    if (key.empty()) {
        key = Usable(LoadRuntimeKeyPlain("OpenAIAPIKey", "OpenAIAPIKey"));
    }
    if (key.empty()) {
        key = Usable(LMS_GetProviderAPIKey("openai"));
    }
    return key;
}

bool LMChat_HasDictationKey() {
    return !LMChat_DictationKey().empty();
}

// The action of the Dictate button.
void LMChat_Dictate(HWND window) {
    if (!LMChat_HasDictationKey()) {
        SetStatus(window, L"Dictate requires a valid OpenAI API key.");
        g_box(window, L"OpenAI API key not configured.\r\nPlease configure your OpenAI API key in settings.",
              L"Dictate", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (LMChat_IsTranscribing()) {
        g_box(window, L"Transcription is already in progress.", L"Dictate", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (LMChat_RecordAndTranscribe(window) == 1) {
        return;
    }
    SetGenerationStatus(window, 0);
    if (g_error.empty()) {
        SetStatus(window, L"Dictation cancelled.");
    } else {
        g_box(window, L"Transcription failed:\r\n" + g_error, L"Dictate Error", MB_OK | MB_ICONWARNING);
    }
}

// Records and starts the worker: 1 when the worker runs; 0 otherwise, with LMChat_DictationError saying why
// (empty for a cancel). No recording file is left behind on any path that returns 0.
int32_t LMChat_RecordAndTranscribe(HWND window) {
    g_error.clear();
    const std::wstring path = LMChat_DictationTempPath();
    if (path.empty()) {
        g_error = L"Could not create temp recording path";
        return 0;
    }
    return Record(window, path) ? StartTranscription(window, path) : 0;
}

std::wstring LMChat_DictationError() {
    return g_error;
}

// Message 0x819B: the finished job of this window, if any, reaches the input box or the status line. A message
// without a finished job of this window (a late one) changes nothing.
void LMChat_OnTranscriptionDone(HWND window) {
    std::shared_ptr<TranscriptionJob> job;
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        if (g_finished != nullptr && g_finished->window == window) {
            job = std::move(g_finished);
        }
    }
    if (job == nullptr) {
        return;
    }
    SetGenerationStatus(window, 0);
    const bool closePending = g_hooks.isClosePending != nullptr && g_hooks.isClosePending(window);
    if (!closePending) {
        ShowOutcome(window, *job);
    }
    CallHook(g_hooks.closeIfPending, "pending close", window);
}

// True while a transcription worker runs.
bool LMChat_IsTranscribing() {
    const std::lock_guard<std::mutex> lock(g_lock);
    return g_running != nullptr;
}

// The chat window is being destroyed: a running transcription reports to it no more and a waiting result is
// dropped. The worker still ends and deletes its recording.
void LMChat_DetachDictation(HWND window) {
    const std::lock_guard<std::mutex> lock(g_lock);
    if (g_running != nullptr && g_running->window == window) {
        g_running->window = nullptr;
    }
    if (g_finished != nullptr && g_finished->window == window) {
        g_finished.reset();
    }
}

void LMChat_RefreshDictateButton() {
    if (g_hooks.chatWindow == nullptr) {
        NoHook("window lookup");
        return;
    }
    const HWND window = g_hooks.chatWindow();
    if (window != nullptr && IsWindow(window)) {
        LMChat_ShowDictateButton(window);
    }
}

// Shows and enables the Dictate button with its caption.
void LMChat_ShowDictateButton(HWND window) {
    const HWND button = GetDlgItem(window, kLMChatDictateButtonId);
    if (button == nullptr) {
        return;
    }
    ShowWindow(button, SW_SHOW);
    EnableWindow(button, TRUE);
    SetWindowTextW(button, L"Dictate");
}

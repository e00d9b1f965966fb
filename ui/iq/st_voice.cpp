// Spoken prompts. The recording goes through the chat dictation's recorder (one MCI alias "recsound" and one
// recording dialog for the whole program, so two recordings can never run at once); the upload runs on a worker
// thread under its own call settings of the OpenAI client, so the process-wide client keeps its configuration.
// Each job is a record of its own, shared by the window thread and its worker through a shared pointer; the
// current job's pointer and the page's busy flag are changed under one lock.
#include "ui/iq/st_voice.h"

#include <objbase.h>

#include <memory>
#include <mutex>

#include "ai/local/lms_selector.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openai_speech.h"
#include "ai/providers/openai_state.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "tools/system/memory_store.h"
#include "ui/chat/chat_dictation_recorder.h"
#include "ui/iq/st_models.h"
#include "ui/iq/st_page.h"

namespace {

constexpr char kCaption[] = "Transcribe";
constexpr char kTag[] = "[Transcribe] ";

// The window thread fills wavPath and sttModel before the thread starts and nobody changes them
// afterwards, so both threads read them without the lock. The worker's own shared pointer keeps
// the record alive after g_job lets go of it.
struct TranscriptionState {
    std::wstring wavPath;
    std::string sttModel;
    HWND targetWindow = nullptr;  // the window thread changes it under g_lock; the worker reads it under g_lock
    STTranscription result;       // written by the worker before it posts
    // Set in the same locked section that picks the receiver. Until then the result cannot be
    // taken; afterwards the worker no longer looks for another window.
    bool finished = false;
};

// Guards g_job and each record's result, finished and targetWindow. It is not recursive: code that
// holds it must not call INT_ST_TranscriptionRunning or another function that locks it.
std::mutex g_lock;
std::shared_ptr<TranscriptionState> g_job;  // the running or finished job whose handler has not run yet

void Log(const std::string& text) {
    MCP_Log(kLogInfo, kTag + text);
}

void Box(const std::string& text, UINT icon) {
    INT_ST_MessageBox(nullptr, text, kCaption, MB_OK | icon);
}

std::string Utf8(const std::wstring& text) {
    return plain::Utf8(text);
}

// With lead "Could not start recording" and code 266 the box reads "Could not start recording
// (266)." and, on the next line, "MCI: " with the text for that code.
std::string MciFailure(const std::string& lead, uint32_t code) {
    return lead + " (" + std::to_string(code) + ").\r\nMCI: " + Utf8(LMChat_MciErrorText(code));
}

// Records into path with the shared recorder; 1 when the file was saved.
int32_t RealRecorder(HWND window, const std::wstring& path) {
    uint32_t code = LMChat_MciOpenRecorder();
    if (code != 0) {
        Box(MciFailure("Could not access microphone recorder", code) +
                "\r\nCheck Windows microphone privacy permission and close apps that are recording audio.",
            MB_ICONWARNING);
        return 0;
    }
    LMChat_MciConfigureRecorder();
    code = LMChat_MciStartRecording();
    if (code != 0) {
        // The device is open from here on, so each way out closes the alias; MCI refuses to open a
        // second device under an alias still in use.
        LMChat_Mci(L"close recsound");
        Box(MciFailure("Could not start recording", code), MB_ICONWARNING);
        return 0;
    }
    Log("Calling RunRecordDialog...");
    // Recording goes on while the dialog is up. A negative result means the dialog could not open,
    // 0 that the recording is dropped, 1 that it is to be saved.
    const int32_t accepted = LMChat_RunRecordDialog(window, path);
    Log("RunRecordDialog returned: " + std::to_string(accepted));
    LMChat_Mci(L"stop recsound");
    if (accepted < 0) {
        LMChat_Mci(L"close recsound");
        Box("Could not open transcribe window (WinErr " + std::to_string(GetLastError()) + ").", MB_ICONWARNING);
        return 0;
    }
    if (accepted == 1) {
        // The quotes keep a path with spaces together as one MCI argument. Saving has to come
        // before the close, which discards the recorded data.
        code = LMChat_Mci(L"save recsound \"" + path + L"\"");
        if (code != 0) {
            LMChat_Mci(L"close recsound");
            Box(MciFailure("Could not save recording", code), MB_ICONWARNING);
            return 0;
        }
    }
    LMChat_Mci(L"close recsound");
    if (accepted == 0) {
        LMChat_DeleteRecording(path);
    }
    return accepted;
}

// Fills either the transcript or the error, so the handler can tell success by an empty error. A
// missing key returns before the call settings begin and therefore needs no matching end.
void RealUploader(const std::wstring& path, const std::string& model, STTranscription& out) {
    const std::string key = plain::Trim(LMS_GetProviderAPIKey("openai"));
    if (key.empty()) {
        out.error = "OpenAI API key missing. Configure OpenAI first.";
        return;
    }
    AIU_BeginCallSettings();
    AIU_SetAPI_Key(key);
    // A blank model sets nothing, which leaves the choice to the client's settings.
    if (!plain::Trim(model).empty()) {
        AIU_SetSTTModel(model);
    }
    const std::string text = plain::Trim(Utf8(AIU_SpeechToText(path, "", L"")));
    const std::string error = plain::Trim(Utf8(AIU_GetLastError()));
    AIU_EndCallSettings();
    // Text decides: when a transcript came back, whatever the client reports as its last error is
    // ignored.
    if (!text.empty()) {
        out.transcript = text;
        return;
    }
    out.error = error.empty() ? "Transcription failed." : error;
}

ST_RecorderFn g_recorder = RealRecorder;
ST_UploaderFn g_uploader = RealUploader;

// The window to tell, or null; a job nobody can receive ends here (flag clear, file gone).
HWND FinishOnWorker(const std::shared_ptr<TranscriptionState>& job) {
    // Marking the job finished and choosing its receiver are one step under the lock. A window
    // that says goodbye earlier is already replaced here; one that does so later finds the job
    // finished and ends it itself.
    const std::lock_guard<std::mutex> lock(g_lock);
    job->finished = true;
    HWND receiver = IsWindow(job->targetWindow) ? job->targetWindow : nullptr;
    if (receiver == nullptr && IsWindow(INT_ST_HostWindow)) {
        receiver = INT_ST_HostWindow;
        // The record must name the new receiver, because INT_ST_TakeTranscription hands the result
        // only to the window stored here.
        job->targetWindow = receiver;
    }
    // The comparison keeps a worker whose record is no longer current from ending a newer job.
    if (receiver == nullptr && g_job == job) {
        LMChat_DeleteRecording(job->wavPath);
        g_job.reset();
        MCP_Log(kLogWarn, std::string(kTag) + "no window left for the transcript; job ended");
    }
    return receiver;
}

DWORD WINAPI INT_ST_TranscribeThread(LPVOID argument) {
    // Takes over the heap copy made by StartWorker, so it is freed however this function ends.
    const std::unique_ptr<std::shared_ptr<TranscriptionState>> owned(
        static_cast<std::shared_ptr<TranscriptionState>*>(argument));
    const std::shared_ptr<TranscriptionState> job = *owned;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    STTranscription result;
    // Runs without the lock, since the window thread would otherwise block on it for the whole
    // upload.
    g_uploader(job->wavPath, job->sttModel, result);
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        job->result = result;
    }
    const HWND receiver = FinishOnWorker(job);
    // The null test matters: PostMessageW with a null window succeeds by posting to the calling
    // thread's own queue, where nobody would read it.
    if (receiver != nullptr && !PostMessageW(receiver, kSTTranscribeDoneMsg, 0, 0)) {
        MCP_Log(kLogError, std::string(kTag) + "could not post the result, code " + std::to_string(GetLastError()));
    }
    // Each successful CoInitializeEx, S_FALSE included, needs its CoUninitialize; a failed one
    // must have none.
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return 1;
}

bool StartWorker(HWND window, const std::wstring& path, const std::string& model) {
    auto job = std::make_shared<TranscriptionState>();
    job->wavPath = path;
    job->sttModel = model;
    job->targetWindow = window;
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        // Published before the thread exists, so that even a very quick worker finds its own
        // record in g_job.
        g_job = job;
        INT_ST_BusyTranscribe = 1;
    }
    // CreateThread passes only a raw pointer, hence a shared pointer on the heap. The thread owns
    // it once it has started; if creation fails it is deleted here.
    auto* argument = new std::shared_ptr<TranscriptionState>(job);
    HANDLE thread = CreateThread(nullptr, kSTWorkerStackBytes, INT_ST_TranscribeThread, argument,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread != nullptr) {
        // Closing the handle does not stop the thread; nobody waits for it.
        CloseHandle(thread);
        return true;
    }
    MCP_Log(kLogError, std::string(kTag) + "CreateThread failed, code " + std::to_string(GetLastError()));
    delete argument;
    const std::lock_guard<std::mutex> lock(g_lock);
    g_job.reset();
    INT_ST_BusyTranscribe = 0;
    return false;
}

}  // namespace

void INT_ST_SetRecorder(ST_RecorderFn fn) {
    g_recorder = fn != nullptr ? fn : RealRecorder;
}

void INT_ST_SetUploader(ST_UploaderFn fn) {
    g_uploader = fn != nullptr ? fn : RealUploader;
}

bool INT_ST_TranscriptionRunning() {
    const std::lock_guard<std::mutex> lock(g_lock);
    // Derives the flag afresh from g_job, which also brings it up to date after the worker has
    // ended a job by resetting only the pointer.
    INT_ST_BusyTranscribe = g_job != nullptr ? 1 : 0;
    return g_job != nullptr;
}

std::wstring INT_ST_TranscribeTempPath() {
    const std::wstring dictation = LMChat_DictationTempPath();  // same folder and stamp, the chat's file name
    const std::wstring chatPrefix = L"lmchat_dictate_";
    // Searches from the end, so a folder containing the same text is left alone:
    // "lmchat_dictate_X.wav" becomes "iq_transcribe_X.wav" in the same folder. Without the prefix
    // the path is returned unchanged, even when empty.
    const size_t at = dictation.rfind(chatPrefix);
    if (at == std::wstring::npos) {
        return dictation;
    }
    return dictation.substr(0, at) + L"iq_transcribe_" + dictation.substr(at + chatPrefix.size());
}

// " GPT-4o-Mini-Transcribe " is trimmed and lowercased before the check; an empty or unrecognised
// name gives the default model.
std::string INT_ST_ChooseSttModel(const std::string& boxText) {
    const std::string model = plain::Lower(plain::Trim(boxText));
    return !model.empty() && INT_ST_IsSTTModel(model) ? model : kSTDefaultSttModel;
}

int32_t TranscribePrompt(HWND window) {
    Log("TranscribePrompt called, hWnd=" + std::to_string(reinterpret_cast<uintptr_t>(window)));
    if (INT_ST_TranscriptionRunning()) {
        Log("Busy check failed - transcription already running");
        Box("Transcription is already running.", MB_ICONINFORMATION);
        return 0;
    }
    const std::wstring path = INT_ST_TranscribeTempPath();
    Log("Recording file path: " + Utf8(path));
    // An empty path never reaches the recorder. Any result but 1 ends here silently, because the
    // recorder has shown its own message where one was due.
    if (path.empty() || g_recorder(window, path) != 1) {
        return 0;
    }
    const uint64_t size = LMChat_RecordingSize(path);
    // The limit is 24 MiB (24 * 1048576), and a file of exactly that size still goes out.
    if (size > kSTMaxUploadBytes) {
        LMChat_DeleteRecording(path);
        Box("Recording file is too large for upload (" + std::to_string(size) +
                " bytes).\r\nPlease keep recordings shorter (max about 2 minutes).",
            MB_ICONWARNING);
        return 0;
    }
    const HWND box = window != nullptr ? GetDlgItem(window, kSTSttModelCombo) : nullptr;
    const std::string model = INT_ST_ChooseSttModel(box != nullptr ? INT_ST_GetCtlText(window, kSTSttModelCombo) : "");
    // A failed store is only logged: the job carries its own copy of the model.
    if (MCP_MemoryStore("IQ_STT_Model", plain::Wide(model), 1, 0, 0) != 1) {
        MCP_Log(kLogWarn, std::string(kTag) + "IQ_STT_Model could not be stored");
    }
    if (!StartWorker(window, path, model)) {
        LMChat_DeleteRecording(path);
        Box("Could not start transcription worker thread.", MB_ICONWARNING);
        return 0;
    }
    if (window != nullptr && window == INT_ST_HostWindow) {
        INT_ST_SetCtlText(window, IDC_ST_STATUS, "Transcribing audio in background...");
    }
    return 1;
}

bool INT_ST_TakeTranscription(HWND window, STTranscription& out) {
    std::shared_ptr<TranscriptionState> job;
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        if (g_job == nullptr || !g_job->finished || g_job->targetWindow != window) {
            return false;
        }
        // The local pointer keeps the record alive past the reset, so the file can be deleted
        // after the lock is released.
        job = g_job;
        g_job.reset();
        INT_ST_BusyTranscribe = 0;
        out = job->result;
    }
    LMChat_DeleteRecording(job->wavPath);
    return true;
}

void INT_ST_ForgetTranscriptionWindow(HWND window) {
    const std::lock_guard<std::mutex> lock(g_lock);
    if (g_job == nullptr || g_job->targetWindow != window) {
        return;
    }
    // With no target, FinishOnWorker turns to the host window when the upload ends.
    g_job->targetWindow = nullptr;
    if (g_job->finished) {
        // Its message went to a window that is going away: nobody else will come for it.
        LMChat_DeleteRecording(g_job->wavPath);
        g_job.reset();
        INT_ST_BusyTranscribe = 0;
    }
}

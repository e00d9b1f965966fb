// Learning run control: at most one learning cycle at a time, on a worker thread of its own, started from the
// Learning Lab or automatically after a paper decision run of the trade console. The run state is program-wide and
// guarded by the learning lock (KT_Learning_Lock), which is held only to copy and set fields: never across a window
// call, a message post, a file access or a model request. Runs are told apart by their id, so that reports of a
// run that is no longer the current one change nothing. The worker reports by posted messages only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr UINT WM_KT_LEARNING_PROGRESS = 32949;  // wParam: run id or 0; the status text changed
constexpr UINT WM_KT_LEARNING_DONE = 32950;      // wParam: run id; result, message and appendix are stored

// A copy of the run state.
struct KT_LearningRunState {
    int32_t run_id = 0;  // id of the latest run; 0 when none was ever started
    int32_t running = 0;
    int32_t stop_requested = 0;
    HWND owner = nullptr;   // started the run; second recipient of the done message
    HWND notify = nullptr;  // receives progress and done messages (the Learning Lab while it is open)
    std::string status;
    int32_t result = 0;  // 1 completed and saved, 0 not
    std::string message;
    std::string appendix;
};

// --- run state
bool KT_Learning_BeginRun(HWND owner, HWND notify, int32_t& runId);
void KT_Learning_RequestStop(HWND window);
bool KT_Learning_IsStopRequested(int32_t runId);
int32_t KT_Learning_CurrentRunId();
KT_LearningRunState KT_Learning_GetRunState();
// --- the Learning Lab's view of the run (each a single step under the learning lock)
// Makes the window the run's notify window while a run is active; true when one is.
bool KT_Learning_AttachNotify(HWND window);
// Stops sending the run's reports to the window when it is the notify window; true when a run is active.
bool KT_Learning_DetachNotify(HWND window);
void KT_Learning_SetStatusText(const std::string& text);
// The finished run's record, taken by the window that handles its done message: the owner is cleared (the message
// is handled) and the window becomes the notify window.
KT_LearningRunState KT_Learning_TakeDone(HWND window);
// Puts a run whose worker could not be started back to idle with the status text; false for a stale id.
bool KT_Learning_RollBackRun(int32_t runId, const std::string& status);

// --- the cycle's reports
void KT_Learning_SetProgress(int32_t runId, HWND window, const std::string& text);
bool KT_Learning_CheckCancel(int32_t runId, HWND window, std::string& message);

// --- the worker
unsigned __stdcall KT_Learning_WorkerThread(void* runIdParam);  // 1 when it ran the cycle, 0 for a stale id
bool KT_Learning_StartWorker(int32_t runId);                    // 1 MB stack; false when no thread was made
bool KT_Learning_LaunchWorker(int32_t runId);  // KT_Learning_StartWorker, or the thread-start seam when one is set
void KT_Learning_StartAuto(HWND console);
void KT_Learning_HandleWorkerDone(HWND window);

// --- seams (a null member restores the real call)
using KT_LearningCycleFn = int32_t (*)(int32_t runId,
                                       HWND owner,
                                       std::string& appendix,
                                       std::string& message,
                                       HWND notify,
                                       const std::string& strategy,
                                       int32_t lookback,
                                       int32_t rounds,
                                       int32_t useIq,
                                       const std::string& iqChain);
struct KT_LearningRunSeams {
    KT_LearningCycleFn runCycle = nullptr;         // KT_Learning_RunCycle
    bool (*startThread)(int32_t runId) = nullptr;  // a 1 MB-stack thread running KT_Learning_WorkerThread
};
void KT_Learning_SetRunSeams(const KT_LearningRunSeams& seams);

// What the run control takes from the Learning Lab window. A null member skips its step with a log line: labWindow
// gives the open lab (stop requests without a window go there), refreshView redraws it after a background run.
struct KT_LearningLabHooks {
    HWND (*labWindow)() = nullptr;
    void (*refreshView)(HWND lab) = nullptr;
};
void KT_Learning_SetLabHooks(const KT_LearningLabHooks& hooks);

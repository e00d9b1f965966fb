// Learning run control.
//
// g_run is the program-wide run record; KT_Learning_Lock guards it (and the learning records of learning_files).
// Every routine copies what it needs under the lock and leaves it before it posts a message, touches a window, reads
// a file or runs the cycle. The running flag is set only by KT_Learning_BeginRun and cleared only by the worker's
// end and by the roll-back of a worker that could not be started; the worker clears it on every way out of the
// cycle, a failure included, so that a run never stays "running" after its worker has gone.
#include "trading/hub/learning/learning_run.h"

#include <objbase.h>
#include <process.h>

#include <exception>
#include <mutex>

#include "core/plain_text.h"
#include "trading/console/kt_result_console.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/learning/learning_cycle.h"
#include "trading/hub/learning/learning_files.h"

namespace {

constexpr unsigned kWorkerStackBytes = 1024 * 1024;
constexpr int32_t kLiveExecutionCheckId = 5217;  // the trade console's "Execution Mode: Live" box
constexpr char kStartedStatus[] = "Learning cycle started...";
constexpr char kStoppingStatus[] = "Stopping after current learning step...";
constexpr char kCancelMessage[] = "[Learning] Cancelled by user; previous policy kept.";

// The run's settings, copied when it starts; the cycle uses nothing else.
struct Snapshot {
    std::string strategy;
    int32_t lookback = 0;
    int32_t rounds = 0;
    int32_t useIq = 0;
    std::string iqChain;
};

struct RunRecord {
    KT_LearningRunState state;
    Snapshot snapshot;
};

RunRecord g_run;  // guarded by KT_Learning_Lock

// Written by start-up or a test before any run starts; read by the window and worker threads.
KT_LearningRunSeams g_seams;
KT_LearningLabHooks g_labHooks;

std::unique_lock<std::mutex> Hold() {
    return std::unique_lock<std::mutex>(KT_Learning_Lock());
}

void Post(HWND target, UINT message, int32_t runId) {
    if (KT_IsLiveWindow(target)) {
        PostMessageW(target, message, static_cast<WPARAM>(runId), 0);
    }
}

HWND LabWindow() {
    if (g_labHooks.labWindow == nullptr) {
        plain::Log(3, "KT_Learning: no Learning Lab window source; the lab is not asked");
        return nullptr;
    }
    return g_labHooks.labWindow();
}

// The cycle's result; a failure inside the cycle ends the run like any other end.
int32_t RunCycleGuarded(int32_t runId,
                        HWND owner,
                        HWND notify,
                        const Snapshot& s,
                        std::string& appendix,
                        std::string& message) {
    const KT_LearningCycleFn cycle = g_seams.runCycle != nullptr ? g_seams.runCycle : &KT_Learning_RunCycle;
    try {
        return cycle(runId, owner, appendix, message, notify, s.strategy, s.lookback, s.rounds, s.useIq, s.iqChain);
    } catch (const std::exception& e) {
        message = std::string("[Learning] Learning cycle failed: ") + e.what();
    } catch (...) {
        message = "[Learning] Learning cycle failed.";
    }
    plain::Log(1, "KT_Learning_WorkerThread: " + message);
    appendix.clear();
    return 0;
}

unsigned RunWorker(int32_t runId) {
    HWND owner = nullptr;
    HWND notify = nullptr;
    Snapshot snapshot;
    {
        const auto hold = Hold();
        if (runId != g_run.state.run_id || g_run.state.running == 0) {
            return 0;
        }
        owner = g_run.state.owner;
        notify = g_run.state.notify;
        snapshot = g_run.snapshot;
    }
    std::string appendix;
    std::string message;
    const int32_t result = RunCycleGuarded(runId, owner, notify, snapshot, appendix, message);
    {
        const auto hold = Hold();
        if (runId != g_run.state.run_id) {
            return 1;  // a newer run owns the record; this late result is dropped
        }
        g_run.state.result = result;
        g_run.state.message = message;
        g_run.state.appendix = appendix;
        g_run.state.running = 0;
        notify = g_run.state.notify;
        owner = g_run.state.owner;
    }
    Post(KT_IsLiveWindow(notify) ? notify : owner, WM_KT_LEARNING_DONE, runId);
    return 1;
}

}  // namespace

// --- run state

// Claims the run for a new id. False, with nothing changed, while a run is active.
bool KT_Learning_BeginRun(HWND owner, HWND notify, int32_t& runId) {
    const KT_LearningSettings settings = KT_Learning_GetSettings();
    const auto hold = Hold();
    if (g_run.state.running != 0) {
        return false;
    }
    KT_LearningRunState& s = g_run.state;
    runId = ++s.run_id;
    s.stop_requested = 0;
    s.running = 1;
    s.owner = owner;
    s.notify = notify;
    s.result = 0;
    s.status = kStartedStatus;
    s.message.clear();
    s.appendix.clear();
    g_run.snapshot =
        Snapshot{settings.strategy, settings.lookback_trades, settings.rounds, settings.use_iq, settings.iq_chain};
    return true;
}

// Asks the active run to stop at its next cancellation point. The window (or the open Learning Lab) is told by a
// progress message with the run's id, or 0 when no run is active.
void KT_Learning_RequestStop(HWND window) {
    int32_t runId = 0;
    {
        const auto hold = Hold();
        if (g_run.state.running != 0) {
            g_run.state.stop_requested = 1;
            g_run.state.status = kStoppingStatus;
            runId = g_run.state.run_id;
        }
    }
    Post(window != nullptr ? window : LabWindow(), WM_KT_LEARNING_PROGRESS, runId);
}

bool KT_Learning_IsStopRequested(int32_t runId) {
    const auto hold = Hold();
    return g_run.state.running != 0 && runId == g_run.state.run_id && g_run.state.stop_requested != 0;
}

int32_t KT_Learning_CurrentRunId() {
    const auto hold = Hold();
    return g_run.state.run_id;
}

KT_LearningRunState KT_Learning_GetRunState() {
    const auto hold = Hold();
    return g_run.state;
}

bool KT_Learning_RollBackRun(int32_t runId, const std::string& status) {
    const auto hold = Hold();
    if (runId != g_run.state.run_id) {
        return false;
    }
    g_run.state.running = 0;
    g_run.state.owner = nullptr;
    g_run.state.notify = nullptr;
    g_run.state.status = status;
    return true;
}

bool KT_Learning_AttachNotify(HWND window) {
    const auto hold = Hold();
    if (g_run.state.running != 0) {
        g_run.state.notify = window;
    }
    return g_run.state.running != 0;
}

bool KT_Learning_DetachNotify(HWND window) {
    const auto hold = Hold();
    if (g_run.state.notify == window) {
        g_run.state.notify = nullptr;
    }
    return g_run.state.running != 0;
}

void KT_Learning_SetStatusText(const std::string& text) {
    const auto hold = Hold();
    g_run.state.status = text;
}

KT_LearningRunState KT_Learning_TakeDone(HWND window) {
    const auto hold = Hold();
    g_run.state.owner = nullptr;
    g_run.state.notify = window;
    return g_run.state;
}

// --- the cycle's reports

// Records a new status text of the active run and tells the window (or the run's notify window) when it changed.
// A report of any other run id changes nothing.
void KT_Learning_SetProgress(int32_t runId, HWND window, const std::string& text) {
    HWND target = nullptr;
    {
        const auto hold = Hold();
        if (g_run.state.running == 0 || runId != g_run.state.run_id || g_run.state.status == text) {
            return;
        }
        g_run.state.status = text;
        target = window != nullptr ? window : g_run.state.notify;
    }
    Post(target, WM_KT_LEARNING_PROGRESS, runId);
}

// The cycle's cancellation point: true, with the cancel message, when a stop was asked for this run.
bool KT_Learning_CheckCancel(int32_t runId, HWND window, std::string& message) {
    if (!KT_Learning_IsStopRequested(runId)) {
        return false;
    }
    message = kCancelMessage;
    KT_Learning_SetProgress(runId, window, "Cancelled by user.");
    return true;
}

// --- the worker

unsigned __stdcall KT_Learning_WorkerThread(void* runIdParam) {
    const int32_t runId = static_cast<int32_t>(reinterpret_cast<intptr_t>(runIdParam));
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const unsigned ran = RunWorker(runId);
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return ran;
}

bool KT_Learning_StartWorker(int32_t runId) {
    const uintptr_t thread = _beginthreadex(nullptr, kWorkerStackBytes, &KT_Learning_WorkerThread,
                                            reinterpret_cast<void*>(static_cast<intptr_t>(runId)),
                                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0) {
        plain::Log(1, "KT_Learning_StartWorker: the worker thread could not be created");
        return false;
    }
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return true;
}

bool KT_Learning_LaunchWorker(int32_t runId) {
    if (g_seams.startThread != nullptr) {
        return g_seams.startThread(runId);
    }
    return KT_Learning_StartWorker(runId);
}

// Starts a learning cycle after a decision run of the console, when learning and its automatic start are switched
// on and the console is in paper execution.
void KT_Learning_StartAuto(HWND console) {
    const KT_LearningSettings settings = KT_Learning_GetSettings();
    if (settings.enabled == 0 || settings.auto_after_run_once == 0 || KT_GetCheck(console, kLiveExecutionCheckId)) {
        return;
    }
    int32_t runId = 0;
    if (!KT_Learning_BeginRun(console, nullptr, runId)) {
        INT_KT_AppendResult(console,
                            "[Learning] Skipped auto-learning because another learning run is already active.");
        return;
    }
    INT_KT_AppendResult(console, "[Learning] Auto-learning cycle started...");
    if (KT_Learning_LaunchWorker(runId)) {
        return;
    }
    KT_Learning_RollBackRun(runId, "Auto-learning worker could not be started.");
    INT_KT_AppendResult(console, "[Learning] Could not start auto-learning worker thread.");
}

// The done message reached a window other than the Learning Lab: the run's closing text goes to its result log.
void KT_Learning_HandleWorkerDone(HWND window) {
    std::string message;
    std::string appendix;
    int32_t result = 0;
    {
        const auto hold = Hold();
        message = g_run.state.message;
        appendix = g_run.state.appendix;
        result = g_run.state.result;
        g_run.state.owner = nullptr;
    }
    INT_KT_AppendResult(window, plain::TrimWhite(message).empty()
                                    ? "[Learning] Background learning run finished without log output."
                                    : message);
    if (result != 0 && !plain::TrimWhite(appendix).empty()) {
        INT_KT_AppendResult(window, "[Learning Policy] " + appendix);
    }
    const HWND lab = LabWindow();
    if (!KT_IsLiveWindow(lab)) {
        return;
    }
    if (g_labHooks.refreshView == nullptr) {
        plain::Log(3, "KT_Learning_HandleWorkerDone: no Learning Lab view to refresh");
        return;
    }
    g_labHooks.refreshView(lab);
}

void KT_Learning_SetRunSeams(const KT_LearningRunSeams& seams) {
    g_seams = seams;
}

void KT_Learning_SetLabHooks(const KT_LearningLabHooks& hooks) {
    g_labHooks = hooks;
}

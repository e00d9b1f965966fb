// One trading decision now (run once), the console's run state that the timer and start-auto routines consult,
// the session state words with the automatic-run status label, and the busy lock of the console's controls.
// Window thread only, except where a field says otherwise.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "trading/console/kt_settings.h"

constexpr int32_t kKtAutoStatusLabelId = 5255;
constexpr int32_t kKtMultiPersonaLabelId = 5716;

// The run state of the console. The current timer id lives in KT_Settings().current_timer_id.
struct KT_AutoRunStateRec {
    int32_t run_once_busy = 0;
    std::string last_applied_result_key;  // the timer result applied last; a result is applied once
    std::string cached_timer_detail;      // the last non-empty timer detail answer
    int32_t detail_fetch_busy = 0;
    int32_t start_auto_counter = 0;
};
KT_AutoRunStateRec& KT_AutoRunState();

// The pending background start of automated trading. The start-auto worker reads the cancel flag and the request
// id, and clears the busy flag of its own start when its window has gone; every other field is the window thread's.
struct KT_StartAutoPendingRec {
    std::atomic<int32_t> busy{0};
    std::atomic<int32_t> cancel_requested{0};
    int32_t live = 0;
    int32_t removed = 0;
    HWND window = nullptr;
    std::string request, result, timer_name;
    std::atomic<int32_t> request_id{0};
};
KT_StartAutoPendingRec& KT_StartAutoPending();

// Routines of other parts of the program that run once and the start and stop of automated trading call. Each
// left null is skipped with a debug log line, or replaced as its comment says.
struct KT_RunHooks {
    void (*learningStartAuto)(HWND window) = nullptr;  // the learning cycle after a decision
    // The multi-persona analysis's own one-line summary; null shows the consensus and its confidence instead.
    std::string (*multiPersonaSummary)() = nullptr;
};
void INT_KT_SetRunHooks(const KT_RunHooks& hooks);
bool INT_KT_BackgroundJobBusy();  // the console's models, balance or live positions job is running
bool INT_KT_RunOnceBusy();
bool INT_KT_StartAutoIsPending();
void INT_KT_LearningStartAuto(HWND window);

void INT_KT_RunOnce(HWND window);
void INT_KT_SetSessionState(HWND window, const std::string& state, const std::string& mode);
void INT_KT_LockControls(HWND window, int32_t busy);
bool INT_KT_IsAutoDecision(const KT_FormState& form);

// A new request id for one run of the console ("KTR_" + tick + "_" + sequence); the trade decision of the run must
// carry it back to be applied live.
std::string INT_KT_NewRunRequestId();

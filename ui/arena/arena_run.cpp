// The discussion run of the Dialog Arena.
#include "ui/arena/arena_run.h"

#include <algorithm>

#include "ai/local/lms_models.h"
#include "ai/local/lms_state.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "timers/timer_store.h"
#include "ui/arena/arena_contest.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_ids.h"
#include "ui/arena/arena_jobs.h"
#include "ui/arena/arena_models.h"
#include "ui/arena/arena_speech.h"
#include "ui/arena/arena_transcript.h"

namespace {

// Steps 1 to 12 of the start: the participants and the run values; false after a refusal (its box was shown).
bool PrepareRun(HWND window, DialogDiscussion& run) {
    if (!DialogForm_GetCheck(window, IDC_DA_ENABLE)) {
        DialogForm_MessageBox(window, "Dialog feature is disabled.", "Dialog", MB_OK | MB_ICONWARNING);
        return false;
    }
    // Anything but 1 is a refusal and ends the start before the model detection below.
    if (DialogForm_ReadPartyPrompts(window, run) != 1) {
        return false;
    }
    INT_LMS_EnsureInit();  // keeps a configured server; only an unset client gets the local default
    LMS_DetectModels();
    // The third slot takes part only while the slot C flag is set; without it the loop ends at
    // slot 2, whatever that slot's controls say.
    const int32_t lastSlot = DialogForm_SlotCKeyFlag() ? 3 : 2;
    for (int32_t slot = 1; slot <= lastSlot; ++slot) {
        // Only a negative result refuses the run. A slot that is merely not in use does not stop
        // the loop, which is why an empty list is checked afterwards.
        if (DialogForm_AddParticipant(window, slot, run) < 0) {
            return false;
        }
    }
    if (run.participants.empty()) {
        DialogForm_MessageBox(window, "Enable and select at least one model.", "Dialog", MB_OK | MB_ICONWARNING);
        return false;
    }
    DialogForm_DuplicateSingleParticipant(run);
    DialogForm_RefreshParticipantFlags(window, run);
    run.maxTurns = DialogForm_ParseMaxTurns(DialogForm_GetCtlText(window, IDC_DA_MAX_TURNS));
    run.toolsAllowed = DialogForm_GetCheck(window, IDC_DA_USE_TOOLS);
    run.repetitionGuard = DialogForm_GetCheck(window, IDC_DA_STOP_ON_REPEAT);
    run.topicLock = DialogForm_GetCheck(window, IDC_DA_TOPIC_LOCK);
    // Looks at the list as the duplication step above left it. The box is cleared along with the
    // run value, so that the window shows what the run will do.
    if (run.participants.size() > 1 && run.toolsAllowed) {
        run.toolsAllowed = false;
        DialogForm_SetCheck(window, IDC_DA_USE_TOOLS, 0);
        DialogForm_SetCtlText(window, IDC_DA_STATUS, "Tools disabled for multi-model run.");
    }
    run.singleWorker = DialogForm_NeedsSingleWorker(run);
    return true;
}

void OpenRun(HWND window, DialogDiscussion& run) {
    // Both prompts are already held in the run, so the input fields can be emptied below without
    // losing them.
    DialogForm_AppendTranscriptEntry(window, "Party A prompt: " + run.standpointA);
    DialogForm_AppendTranscriptEntry(window, "Party B prompt: " + run.standpointB);
    DialogForm_ShowRound(window, 0, run.maxTurns);
    for (const int32_t id : {IDC_DA_STANDPOINT_A, IDC_DA_STANDPOINT_B, IDC_DA_ME_INPUT}) {
        DialogForm_SetCtlText(window, id, "");
    }
    DialogForm_ResetTalkStates(window);
}

// One pass; false when the loop is to end.
bool Pass(HWND window, DialogDiscussion& run, int32_t& idlePasses) {
    // Workers are started before the poll, so that one started in this pass is already seen by it.
    // The end conditions follow the poll directly, and no new pass begins once the turn limit is
    // reached.
    DialogForm_RefreshParticipantFlags(window, run);
    const int32_t started = DialogForm_StartNextWorkers(window, run);
    int32_t running = 0;
    const int32_t delivered = DialogForm_PollWorkers(window, run, running);
    if (DialogForm_StopRequested() || run.turn >= run.maxTurns || !IsWindow(window)) {
        return false;
    }
    if (!DialogForm_PumpMessages()) {
        DialogForm_SetStopRequested(true);  // the program is shutting down
        return false;
    }
    // Asked a second time because the messages just handled may have destroyed the window, and the
    // calls below still use it.
    if (!IsWindow(window)) {
        return false;
    }
    DialogForm_RefreshIqProgress(window);
    if (!DialogForm_HasPendingWork(run)) {
        return false;
    }
    // A worker still busy counts as progress, so a slow model does not use up the limit. Only
    // passes in a row count: two idle ones followed by a delivery start again from 0.
    if (started == 0 && delivered == 0 && running == 0) {
        if (++idlePasses >= kDialogIdlePassLimit) {
            DialogForm_AppendTranscriptEntry(window,
                                             "Moderator says: Discussion stopped after repeated no-progress rounds.");
            // The pass still returns true; the loop in DialogForm_RunDiscussion sees the request
            // and ends before another pass.
            DialogForm_SetStopRequested(true);
        }
    } else {
        idlePasses = 0;
    }
    Sleep(kDialogPassSleepMs);
    return true;
}

void CloseRun(HWND window, DialogDiscussion& run, int32_t previousExclusive) {
    // The handles, the exclusive setting and the running flag do not depend on the window, so they
    // are dealt with before the window check; otherwise a destroyed window would leave the flag
    // set and block later runs.
    DialogForm_CloseWorkerHandles(run);
    TT_SetExclusiveExecutor(previousExclusive);
    DialogForm_SetRunning(false);
    if (!IsWindow(window)) {
        return;  // destroyed during the run: the window's own clean-up has run
    }
    DialogForm_ResetTalkStates(window);
    DialogForm_SetRunButtons(window, false);
    DialogForm_ShowRound(window, run.turn, run.maxTurns);
    DialogForm_ApplyPendingReset(window);
}

}  // namespace

int32_t DialogForm_ParseMaxTurns(const std::string& text) {
    const std::string t = plain::Trim(text);
    int64_t value = 0;
    // Stops at the first character that is no digit, so "12abc" gives 12 and "-5" gives 0, raised
    // to 1. It also stops once the value passes 2000, which keeps a long row of digits from
    // overflowing: "99999999" ends at 9999 and is clamped to 2000.
    for (size_t i = 0; i < t.size() && t[i] >= '0' && t[i] <= '9' && value <= kDialogMaxTurns; ++i) {
        value = value * 10 + (t[i] - '0');
    }
    return static_cast<int32_t>(std::clamp<int64_t>(value, 1, kDialogMaxTurns));
}

int32_t DialogForm_RunDiscussion(HWND window) {
    // The loop below handles window messages, so a second Start command can arrive while a run is
    // going on.
    if (DialogForm_IsRunning()) {
        return 0;  // a run is already on the stack
    }
    DialogDiscussion run;
    if (!PrepareRun(window, run)) {
        return 0;
    }
    OpenRun(window, run);
    // Read before it is changed, so that CloseRun can put back the earlier value and not simply 0.
    const int32_t previousExclusive = TT_GetExclusiveExecutor();
    TT_SetExclusiveExecutor(1);
    DialogForm_SetRunning(true);
    // Clears a request left over from an earlier run, which would end the loop before its first
    // pass.
    DialogForm_SetStopRequested(false);
    DialogForm_StartSpeech(window);
    DialogForm_SpeechQueueClear();
    DialogForm_SetRunButtons(window, true);
    DialogForm_RefreshIqProgress(window);
    run.turn = 0;
    DialogForm_SeedOpenings(run);
    MCP_Log(kLogInfo, "Dialog discussion started with " + std::to_string(run.participants.size()) +
                          " parties, turn limit " + std::to_string(run.maxTurns));
    int32_t idlePasses = 0;
    while (!DialogForm_StopRequested() && Pass(window, run, idlePasses)) {
    }
    CloseRun(window, run, previousExclusive);
    MCP_Log(kLogInfo, "Dialog discussion ended after " + std::to_string(run.turn) + " replies");
    return 1;
}

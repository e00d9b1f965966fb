// Background jobs. Each kind (a MODELS target, BALANCE, LIVEPOS) has a busy flag and the id of its current job:
// atomics written by the window thread, and by a worker only when its window has gone. A completion is shown only
// for the kind's current job: a late result of an earlier job, or of a job whose window has gone, is dropped and
// its record deleted. A worker never touches a window; it posts one message. When that message is lost the job
// still ends: the worker marks its record done with a tick count, and the window's timer (INT_KT_CheckAsyncJobs)
// completes a done job after a grace period, or ends the state of a job whose record has expired.
#include "trading/console/kt_jobs.h"

#include <objbase.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "ai/local/provider_names.h"
#include "core/plain_text.h"
#include "tools/system/memory_store.h"
#include "trading/console/kt_balances.h"
#include "trading/console/kt_paper_view.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/tw_controls.h"

namespace {

// Every field is stored as an entry of its own with this lifetime, counted from its own write. The
// fields written at the start can therefore expire while a slow fetch is still running, and
// CheckSlot then ends the job.
constexpr int32_t kRecordTtlSeconds = 300;
constexpr SIZE_T kWorkerStackBytes = 1024 * 1024;
constexpr DWORD kLostCompletionMs = 3000;  // a posted message normally arrives well within this
constexpr int32_t kLiveBoxId = 5217;
constexpr int32_t kQuickStartStatusId = 6115;
constexpr int32_t kDebug = 3;

// The two atomics answer different questions: busy refuses new starts and greys the controls,
// while current says whose completion counts. Atomics cannot be copied, so slots are handed around
// by reference or pointer.
struct JobSlot {
    const char* kind;
    std::initializer_list<int32_t> controls;  // disabled while busy
    std::atomic<int32_t> busy{0};
    std::atomic<int32_t> current{0};
};

// Indexes 0..2 are the MODELS targets 1..3.
constexpr int32_t kBalanceSlot = 3;
constexpr int32_t kLivePosSlot = 4;
// The order is part of the code: ModelsSlot maps target 1 to index 0, CompleteModels turns the
// position back into the target, and the two index constants name the last rows. BALANCE and
// LIVEPOS hold the same three controls, which works because LiveJobRefused keeps them from
// overlapping, so the end of one cannot re-enable what the other still holds.
JobSlot g_slots[] = {
    {"MODELS", {5202, 5203, 5204, 5226, 5218, 5228, 5219, 5251, 5253}},
    {"MODELS", {5202, 5203, 5226, 6111, 6112}},
    {"MODELS", {5501, 5503, 5504, 5507, 5502, 5505}},
    {"BALANCE", {5233, 5260, 5261}},
    {"LIVEPOS", {5260, 5261, 5233}},
};
constexpr int32_t kSlotCount = static_cast<int32_t>(sizeof(g_slots) / sizeof(g_slots[0]));

std::atomic<int32_t> g_lastId{0};
KT_JobsHooks g_hooks;                       // set before jobs start; read by every thread
DWORD (*g_tick)() = nullptr;                // nullptr: GetTickCount
constexpr char kDoneField[] = "_DoneTick";  // written last by the worker

DWORD Now() {
    return g_tick != nullptr ? g_tick() : GetTickCount();
}

// Target 1 gives g_slots[0] and target 3 gives g_slots[2]; any other number gives nullptr, which
// callers must test.
JobSlot* ModelsSlot(int32_t target) {
    return target >= 1 && target <= 3 ? &g_slots[target - 1] : nullptr;
}

// The slot of a record's kind; nullptr for an unknown kind or target.
JobSlot* SlotOfRecord(int32_t id) {
    // A record that has expired or was deleted yields an empty kind and so nullptr. In the same
    // way a MODELS record without its target parses as 0, which ModelsSlot refuses.
    const std::string kind = plain::Upper(INT_KT_AsyncGet(id, "_Kind"));
    if (kind == "MODELS") {
        return ModelsSlot(static_cast<int32_t>(std::strtol(INT_KT_AsyncGet(id, "_Target").c_str(), nullptr, 10)));
    }
    if (kind == "BALANCE") {
        return &g_slots[kBalanceSlot];
    }
    return kind == "LIVEPOS" ? &g_slots[kLivePosSlot] : nullptr;
}

// Changes the controls only, never the flags, so the completion steps can call it after
// EndIfCurrent has already cleared the slot. Ids the window lacks are passed over.
void ShowBusy(HWND window, const JobSlot& slot, bool busy) {
    for (const int32_t id : slot.controls) {
        const HWND control = GetDlgItem(window, id);
        if (control != nullptr) {
            EnableWindow(control, busy ? FALSE : TRUE);
        }
    }
}

// Leaves current alone: the Start functions set it themselves just before this call. A null window
// changes nothing, not even the flag.
void SetBusy(HWND window, JobSlot& slot, bool busy) {
    if (window == nullptr) {
        return;
    }
    slot.busy = busy ? 1 : 0;
    ShowBusy(window, slot, busy);
}

// Ends the slot's state when `id` is still its current job; false when another job (or none) is current.
bool EndIfCurrent(JobSlot& slot, int32_t id) {
    int32_t expected = id;
    // The window thread and a worker may both try to end a job; the exchange lets one of them
    // succeed. With job 7 current, a late job 6 fails here and leaves 7 running. The strong form
    // is used because there is no retry, and a spurious failure would drop a valid completion.
    if (id <= 0 || !slot.current.compare_exchange_strong(expected, 0)) {
        return false;
    }
    // Cleared after current: between the two steps busy is still 1, so the Start functions refuse
    // a new job of this kind.
    slot.busy = 0;
    return true;
}

void UpdateReadiness(HWND console) {
    if (g_hooks.updateReadiness != nullptr) {
        g_hooks.updateReadiness(console);
    } else {
        plain::Log(kDebug, "INT_KT_UpdateReadiness: not installed; readiness line not redrawn.");
    }
}

std::string HandleText(HWND window) {
    // Written as decimal digits because record fields are text; RecordWindow parses them back. A
    // missing field parses as 0 there and gives a null window.
    return std::to_string(reinterpret_cast<uintptr_t>(window));
}

HWND RecordWindow(int32_t id) {
    return reinterpret_cast<HWND>(
        static_cast<uintptr_t>(std::strtoull(INT_KT_AsyncGet(id, "_Hwnd").c_str(), nullptr, 10)));
}

DWORD WINAPI WorkerThread(LPVOID param) {
    // The job id itself travels in the thread parameter, so no memory has to be allocated for the
    // thread or freed by it. Everything else the worker needs it reads from the record.
    return static_cast<DWORD>(INT_KT_AsyncWorker(static_cast<int32_t>(reinterpret_cast<intptr_t>(param))));
}

bool StartWorker(int32_t id) {
    // With the reservation flag the size is address space to reserve. Without it, the same number
    // would be the amount committed up front.
    const HANDLE thread =
        CreateThread(nullptr, kWorkerStackBytes, &WorkerThread, reinterpret_cast<LPVOID>(static_cast<intptr_t>(id)),
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        // Read before the log text is built, as later calls may overwrite the thread's last error.
        const DWORD err = GetLastError();
        plain::Log(1, "INT_KT_AsyncWorker: CreateThread failed, code " + std::to_string(err));
        return false;
    }
    // Closing the handle does not end the thread. Nothing waits for a worker; it reports through
    // its record and its message.
    CloseHandle(thread);
    return true;
}

// Starts the worker of a job already made current and busy; on failure nothing of the job is left.
int32_t LaunchOrUndo(HWND window, JobSlot& slot, int32_t id) {
    if (StartWorker(id)) {
        return 1;
    }
    // Undoes the two things done before the launch, the current id and the busy state, and the
    // record goes after them. The caller's 0 then means that the kind is free for another start.
    if (EndIfCurrent(slot, id)) {
        ShowBusy(window, slot, false);
    }
    INT_KT_AsyncDelete(id);
    return 0;
}

// A job that cannot write its record would never report back; it is not started.
bool RecordWritten(int32_t id) {
    return !INT_KT_AsyncGet(id, "_Kind").empty();
}

// Tells the two Start functions to refuse, and tells INT_KT_RefreshPositions why a start gave 0. A
// running MODELS job is not among the reasons.
bool LiveJobRefused(HWND window) {
    return window == nullptr || INT_KT_BalanceBusy() || INT_KT_LivePosBusy() || INT_KT_ConsoleRunBusy();
}

// --- worker steps
void RunModels(int32_t id) {
    std::string catalogue;
    std::string error;
    int32_t ok = 0;
    // The inputs come from the record, filled on the window thread at the start, so the worker has
    // no need to read a control.
    if (g_hooks.fetchModelCatalog != nullptr) {
        ok = g_hooks.fetchModelCatalog(INT_KT_AsyncGet(id, "_Provider"), INT_KT_AsyncGet(id, "_CurA"),
                                       INT_KT_AsyncGet(id, "_CurB"), INT_KT_AsyncGet(id, "_Force") == "1", catalogue,
                                       error);
    } else {
        plain::Log(kDebug, "INT_KT_FetchModelCatalog: not installed; no model list fetched.");
    }
    // Stored even when nothing was fetched, so that the completion still runs and the window
    // leaves its busy state; without the hook that means empty texts and an _Ok of 0.
    INT_KT_AsyncSet(id, "_Text", catalogue);
    INT_KT_AsyncSet(id, "_Error", error);
    INT_KT_AsyncSet(id, "_Ok", std::to_string(ok));
}

void RunBalance(int32_t id) {
    std::string text;
    const int32_t ok = INT_KT_FetchBalanceText(INT_KT_AsyncGet(id, "_Venue"), text);
    INT_KT_AsyncSet(id, "_Text", text);
    INT_KT_AsyncSet(id, "_Ok", std::to_string(ok));
}

// Two texts come back here, so they go into _Balance and _List rather than the _Text field that
// the other kinds use. CompleteLivePositions reads the same two names.
void RunLivePositions(int32_t id) {
    std::string balance;
    std::string lines;
    const int32_t ok = INT_KT_LiveBalanceAndOrders(INT_KT_AsyncGet(id, "_Venue"), balance, lines);
    INT_KT_AsyncSet(id, "_Balance", balance);
    INT_KT_AsyncSet(id, "_List", lines);
    INT_KT_AsyncSet(id, "_Ok", std::to_string(ok));
}

// --- completion steps (window thread)
void CompleteModels(HWND window, int32_t id, JobSlot& slot) {
    // The slot's position gives the target: &g_slots[2] is 2 places from the start, so target 3.
    const int32_t target = static_cast<int32_t>(&slot - g_slots) + 1;
    const int32_t modelA = static_cast<int32_t>(std::strtol(INT_KT_AsyncGet(id, "_CtlModelA").c_str(), nullptr, 10));
    const int32_t modelB = static_cast<int32_t>(std::strtol(INT_KT_AsyncGet(id, "_CtlModelB").c_str(), nullptr, 10));
    if (g_hooks.applyModelCatalog != nullptr) {
        g_hooks.applyModelCatalog(window, modelA, modelB, INT_KT_AsyncGet(id, "_CurA"), INT_KT_AsyncGet(id, "_CurB"),
                                  INT_KT_AsyncGet(id, "_Text"), INT_KT_AsyncGet(id, "_Error"));
    } else {
        plain::Log(kDebug, "INT_KT_ApplyProviderModelCatalogToCombos: not installed; combos not filled.");
    }
    // Enables every control of the slot, the second model combo included where listed, so it must
    // come before the hooks below, which may set a finer state.
    ShowBusy(window, slot, false);
    if (target == kKtModelsTargetProviderPage && g_hooks.enableSecondModel != nullptr) {
        g_hooks.enableSecondModel(window);
    } else if (target == kKtModelsTargetConsole) {
        UpdateReadiness(window);
    } else if (target == kKtModelsTargetQuickStart) {
        if (g_hooks.updateQuickStartSummary != nullptr) {
            g_hooks.updateQuickStartSummary(window);
        }
        KT_SetCtlText(window, kQuickStartStatusId, "Models ready.");
    }
}

void CompleteBalance(HWND window, int32_t id, JobSlot& slot) {
    ShowBusy(window, slot, false);
    std::string text = INT_KT_AsyncGet(id, "_Text");
    // An answer of blanks alone would append no line at all and leave the request without a
    // visible end, so a fixed line stands in for it.
    if (plain::Trim(text).empty()) {
        text = "[Balance] Request finished without a balance payload.";
    }
    INT_KT_AppendResultLines(window, text);
    UpdateReadiness(window);
}

void CompleteLivePositions(HWND window, int32_t id, JobSlot& slot) {
    ShowBusy(window, slot, false);
    // The box is read at completion, not taken from the start, because the user can change it
    // while the fetch runs.
    if (!KT_GetCheck(window, kLiveBoxId)) {
        INT_KT_RefreshPositionsView(window);  // the user went back to paper meanwhile
        return;
    }
    INT_KT_ShowLiveBalanceAndOrders(window, INT_KT_AsyncGet(id, "_Balance"), INT_KT_AsyncGet(id, "_List"));
    UpdateReadiness(window);
}

// The current job of a slot, checked from the window's timer.
void CheckSlot(HWND window, JobSlot& slot) {
    // Loaded once, so the checks below speak of one job. If that job ends meanwhile, EndIfCurrent
    // finds another value and returns false.
    const int32_t id = slot.current.load();
    if (id <= 0) {
        return;
    }
    if (!RecordWritten(id)) {  // expired or deleted: the job can no longer report
        if (EndIfCurrent(slot, id)) {
            plain::Log(1, "INT_KT_CheckAsyncJobs: job " + std::to_string(id) + " lost its record; ended.");
            ShowBusy(window, slot, false);
        }
        return;
    }
    const HWND owner = RecordWindow(id);
    // A job of another window that still exists is left to that window's own handling. It is ended
    // from here only when its window is gone, since no message or timer of that window can do so
    // any more.
    if (owner != window) {
        if (!IsWindow(owner) && EndIfCurrent(slot, id)) {
            plain::Log(1, "INT_KT_CheckAsyncJobs: the window of job " + std::to_string(id) + " has gone; ended.");
            INT_KT_AsyncDelete(id);  // a worker still running finds it not current and deletes again
        }
        return;
    }
    const std::string doneAt = INT_KT_AsyncGet(id, kDoneField);
    // The unsigned difference stays right when the tick counter wraps. Done at 4294966296 and
    // checked at 2000, it is 1000 + 2000 = 3000 ms, which just reaches the grace period.
    if (!doneAt.empty() && Now() - static_cast<DWORD>(std::strtoul(doneAt.c_str(), nullptr, 10)) >= kLostCompletionMs) {
        plain::Log(1, "INT_KT_CheckAsyncJobs: completion of job " + std::to_string(id) + " never came; completing.");
        // Takes the same path as the posted message. Should that message still arrive, the record
        // is gone, no slot is found for it and it is dropped.
        INT_KT_HandleAsyncDone(window, id);
    }
}

}  // namespace

void INT_KT_SetJobsHooks(const KT_JobsHooks& hooks) {
    g_hooks = hooks;
}

void INT_KT_SetAsyncTickSource(DWORD (*tick)()) {
    g_tick = tick;
}

int32_t INT_KT_NextAsyncId() {
    int32_t last = g_lastId.load();
    int32_t next = 0;
    do {
        // Ids run from 1 to INT_MAX and then start again at 1, so 0 stays free to mean no job.
        // When another thread takes the number first, the failed exchange reloads last and the
        // loop computes again.
        next = last <= 0 || last == INT_MAX ? 1 : last + 1;
    } while (!g_lastId.compare_exchange_weak(last, next));
    return next;
}

std::string INT_KT_AsyncKey(int32_t id) {
    const std::string digits = std::to_string(id);
    // Pads to ten digits, the length of INT_MAX: id 42 gives KT_ASYNC_0000000042. Field names
    // begin with an underscore and are appended directly.
    return "KT_ASYNC_" + std::string(digits.size() < 10 ? 10 - digits.size() : 0, '0') + digits;
}

void INT_KT_AsyncSet(int32_t id, const std::string& field, const std::string& value) {
    if (id <= 0) {
        return;
    }
    // A failed store is logged and not returned. The Start functions find out by reading _Kind
    // back through RecordWritten before they mark anything busy.
    if (MCP_MemoryStore(INT_KT_AsyncKey(id) + field, plain::Wide(value), 0, kRecordTtlSeconds, 0) != 1) {
        plain::Log(1, "INT_KT_AsyncSet: cannot store " + INT_KT_AsyncKey(id) + field);
    }
}

// The found flag is not passed on, so callers work from the text alone, and RecordWritten takes an
// empty _Kind as no record. Values come back trimmed, so blanks at the ends of a stored text do
// not survive.
std::string INT_KT_AsyncGet(int32_t id, const std::string& field) {
    if (id <= 0) {
        return std::string();
    }
    int32_t found = 0;
    int32_t isTemp = 0;
    std::string type;
    return plain::Trim(MCP_MemoryRecallEx(INT_KT_AsyncKey(id) + field, found, isTemp, type));
}

void INT_KT_AsyncDelete(int32_t id) {
    if (id > 0) {
        // Relies on every field name starting with an underscore; a field named otherwise would be
        // left behind.
        MCP_MemoryDeletePattern(INT_KT_AsyncKey(id) + "_*");
    }
}

bool INT_KT_ModelsBusy(int32_t target) {
    const JobSlot* slot = ModelsSlot(target);
    return slot != nullptr && slot->busy.load() != 0;
}

bool INT_KT_BalanceBusy() {
    return g_slots[kBalanceSlot].busy.load() != 0;
}

bool INT_KT_LivePosBusy() {
    return g_slots[kLivePosSlot].busy.load() != 0;
}

// A hook that is not installed counts as not busy.
bool INT_KT_ConsoleRunBusy() {
    return (g_hooks.runOnceBusy != nullptr && g_hooks.runOnceBusy()) ||
           (g_hooks.startAutoPending != nullptr && g_hooks.startAutoPending());
}

// Sets the flag and the controls without a current job. CheckSlot passes over a slot whose current
// is 0, so the timer does not end such a state and the caller must clear it with a second call.
void INT_KT_SetModelsBusy(HWND window, int32_t target, bool busy) {
    JobSlot* slot = ModelsSlot(target);
    if (slot != nullptr) {
        SetBusy(window, *slot, busy);
    }
}

void INT_KT_SetBalanceBusy(HWND window, bool busy) {
    SetBusy(window, g_slots[kBalanceSlot], busy);
}

void INT_KT_SetLivePosBusy(HWND window, bool busy) {
    SetBusy(window, g_slots[kLivePosSlot], busy);
}

// MODELS jobs of different targets may run together; BALANCE, LIVEPOS and the console's runs exclude them.
int32_t INT_KT_StartModelsRefresh(HWND window,
                                  int32_t providerId,
                                  int32_t modelAId,
                                  int32_t modelBId,
                                  bool force,
                                  int32_t target) {
    JobSlot* slot = ModelsSlot(target);
    // Everything that can refuse is tested before a record is written or a control changed, so a 0
    // from here leaves no trace.
    if (window == nullptr || slot == nullptr || INT_KT_ConsoleRunBusy() || INT_KT_BalanceBusy() ||
        INT_KT_LivePosBusy() || slot->busy.load() != 0) {
        return 0;
    }
    std::string provider = LMChat_NormalizeProvider(KT_GetCtlText(window, providerId));
    if (provider.empty()) {
        provider = "lm-studio";
    }
    // A modelBId of 0 means that there is no second model combo; its recorded choice is then
    // empty.
    const std::string currentB = modelBId != 0 ? plain::Trim(KT_GetCtlText(window, modelBId)) : std::string();
    const int32_t id = INT_KT_NextAsyncId();
    INT_KT_AsyncSet(id, "_Kind", "MODELS");
    INT_KT_AsyncSet(id, "_Hwnd", HandleText(window));
    INT_KT_AsyncSet(id, "_Target", std::to_string(target));
    INT_KT_AsyncSet(id, "_CtlProvider", std::to_string(providerId));
    INT_KT_AsyncSet(id, "_CtlModelA", std::to_string(modelAId));
    INT_KT_AsyncSet(id, "_CtlModelB", std::to_string(modelBId));
    INT_KT_AsyncSet(id, "_Provider", provider);
    // The present choices must be recorded before the combos are overwritten with "Loading
    // models..." below. CompleteModels hands them to the catalogue hook along with the new list.
    INT_KT_AsyncSet(id, "_CurA", plain::Trim(KT_GetCtlText(window, modelAId)));
    INT_KT_AsyncSet(id, "_CurB", currentB);
    INT_KT_AsyncSet(id, "_Force", force ? "1" : "0");
    if (!RecordWritten(id)) {
        INT_KT_AsyncDelete(id);
        return 0;
    }
    // Must be set before the thread starts. A fast worker's completion would otherwise find its id
    // not current and be dropped, leaving the kind busy.
    slot->current = id;
    SetBusy(window, *slot, true);
    INT_KT_SetModelCombosText(window, modelAId, modelBId, "Loading models...");
    if (target == kKtModelsTargetQuickStart) {
        KT_SetCtlText(window, kQuickStartStatusId, "Loading provider models...");
    } else if (target == kKtModelsTargetConsole) {
        UpdateReadiness(window);
    }
    return LaunchOrUndo(window, *slot, id);
}

int32_t INT_KT_StartBalanceJob(HWND console) {
    if (LiveJobRefused(console)) {
        return 0;
    }
    // The venue is fixed in the record here, so a change of venue during the fetch does not alter
    // which one the worker asks.
    const std::string venue = INT_KT_CurrentVenue();
    if (venue.empty()) {
        return 0;
    }
    const int32_t id = INT_KT_NextAsyncId();
    INT_KT_AsyncSet(id, "_Kind", "BALANCE");
    INT_KT_AsyncSet(id, "_Hwnd", HandleText(console));
    INT_KT_AsyncSet(id, "_Venue", venue);
    if (!RecordWritten(id)) {
        INT_KT_AsyncDelete(id);
        return 0;
    }
    JobSlot& slot = g_slots[kBalanceSlot];
    slot.current = id;
    SetBusy(console, slot, true);
    INT_KT_AppendResult(console, "[Balance] " + INT_KT_NowText() + " Fetching account balance in background...");
    UpdateReadiness(console);
    return LaunchOrUndo(console, slot, id);
}

int32_t INT_KT_StartLivePosJob(HWND console) {
    if (LiveJobRefused(console)) {
        return 0;
    }
    const std::string venue = INT_KT_CurrentVenue();
    if (venue.empty()) {
        return 0;
    }
    const int32_t id = INT_KT_NextAsyncId();
    INT_KT_AsyncSet(id, "_Kind", "LIVEPOS");
    INT_KT_AsyncSet(id, "_Hwnd", HandleText(console));
    INT_KT_AsyncSet(id, "_Venue", venue);
    if (!RecordWritten(id)) {
        INT_KT_AsyncDelete(id);
        return 0;
    }
    JobSlot& slot = g_slots[kLivePosSlot];
    slot.current = id;
    SetBusy(console, slot, true);
    // Placeholders until CompleteLivePositions, or the view refresh it runs when the live box is
    // no longer ticked, writes over them.
    INT_KT_SetBalanceLabel(console, "Loading live balance...");
    INT_KT_SetPositionsRow(console, "Loading live positions...");
    UpdateReadiness(console);
    return LaunchOrUndo(console, slot, id);
}

void INT_KT_RefreshPositions(HWND console) {
    if (console == nullptr) {
        return;
    }
    if (!KT_GetCheck(console, kLiveBoxId)) {
        INT_KT_RefreshPositionsView(console);
        return;
    }
    // The order matters: the start is tried first, and the refusal test then sorts out its 0. A 0
    // with nothing busy means that there was no venue, or that the record or the thread could not
    // be made, and the view is refreshed below instead.
    if (INT_KT_StartLivePosJob(console) == 1 || LiveJobRefused(console)) {
        return;  // started, or a running operation will show its own result
    }
    INT_KT_RefreshPositionsView(console);
}

// Forgets the jobs without stopping their threads. A worker that finishes later finds its id not
// current, so its result is dropped and its record deleted. No control is re-enabled, and the
// slots of the other two MODELS targets are left alone.
void INT_KT_DropConsoleJobs() {
    for (JobSlot* slot : {ModelsSlot(kKtModelsTargetConsole), &g_slots[kBalanceSlot], &g_slots[kLivePosSlot]}) {
        slot->current = 0;
        slot->busy = 0;
    }
}

int32_t INT_KT_AsyncWorker(int32_t id) {
    // COM is set up per thread, and each job has a thread of its own. S_FALSE also counts as
    // success and needs the matching CoUninitialize at the end, while a failure must not be
    // balanced.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::string kind = plain::Upper(INT_KT_AsyncGet(id, "_Kind"));
    const HWND window = RecordWindow(id);
    JobSlot* slot = SlotOfRecord(id);  // read now: the record may be gone when the fetch returns
    if (kind == "MODELS") {
        RunModels(id);
    } else if (kind == "BALANCE") {
        RunBalance(id);
    } else if (kind == "LIVEPOS") {
        RunLivePositions(id);
    }
    // Stored after the results, so a timer that sees the tick finds them in place, and before the
    // post, because the window thread may delete the record as soon as the message arrives; a
    // later write would leave a stray field.
    INT_KT_AsyncSet(id, kDoneField, std::to_string(Now()));
    // With the window gone there is nobody to receive the message, so the worker ends the job's
    // state and deletes the record itself.
    if (!IsWindow(window)) {
        if (slot != nullptr) {
            EndIfCurrent(*slot, id);  // only this job's own state: a newer job of the kind keeps running
        }
        INT_KT_AsyncDelete(id);
    } else if (PostMessageW(window, kKtAsyncDoneMessage, static_cast<WPARAM>(id), 0) == 0) {
        const DWORD err = GetLastError();
        plain::Log(1, "INT_KT_AsyncWorker: PostMessageW failed, code " + std::to_string(err) +
                          "; the window's timer completes job " + std::to_string(id));
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return 1;
}

// Only the kind's current job, finished for this window, is shown; every record handed in is deleted.
void INT_KT_HandleAsyncDone(HWND window, int32_t id) {
    if (window == nullptr || id <= 0) {
        return;
    }
    JobSlot* slot = SlotOfRecord(id);
    const bool mine = RecordWindow(id) == window;
    // EndIfCurrent stands last because it changes state: a message that reached the wrong window
    // must not end the job. Once it returns true, a second completion of the same id fails here,
    // so a result is shown once.
    if (slot != nullptr && mine && EndIfCurrent(*slot, id)) {
        if (slot == &g_slots[kBalanceSlot]) {
            CompleteBalance(window, id, *slot);
        } else if (slot == &g_slots[kLivePosSlot]) {
            CompleteLivePositions(window, id, *slot);
        } else {
            CompleteModels(window, id, *slot);
        }
    } else {
        plain::Log(kDebug, "INT_KT_HandleAsyncDone: job " + std::to_string(id) + " is not current; dropped.");
    }
    // Comes after the completion steps, which read their texts from the record.
    INT_KT_AsyncDelete(id);
}

void INT_KT_CheckAsyncJobs(HWND window) {
    if (window == nullptr) {
        return;
    }
    // Visits the slots of all kinds whatever the window is; CheckSlot sorts out the jobs that
    // belong to other windows.
    for (JobSlot& slot : g_slots) {
        CheckSlot(window, slot);
    }
}

std::string INT_KT_ToRecordSeparated(const std::string& text) {
    const std::string separator(1, kKtRecordSeparator);
    // Pairs go first, so that a Windows line end becomes one separator instead of two. With | for
    // the separator, "a\r\n\r\nb\n" becomes "a||b|", then "a|b|", and finally "a|b".
    std::string out = plain::ReplaceAll(text, "\r\n", separator);
    out = plain::ReplaceAll(out, "\n", separator);
    out = plain::ReplaceAll(out, "\r", separator);
    const std::string twice = separator + separator;
    // Repeated because one pass only halves a run: four separators become two, and the second pass
    // leaves one.
    while (out.find(twice) != std::string::npos) {
        out = plain::ReplaceAll(out, twice, separator);
    }
    // Runs are already down to one separator, so removing a single character at each end is
    // enough.
    if (!out.empty() && out.front() == kKtRecordSeparator) {
        out.erase(0, 1);
    }
    if (!out.empty() && out.back() == kKtRecordSeparator) {
        out.pop_back();
    }
    return out;
}

std::vector<std::string> INT_KT_RecordItems(const std::string& text) {
    const std::string items = INT_KT_ToRecordSeparated(text);
    std::vector<std::string> out;
    size_t start = 0;
    // The test includes the end position so that a last item without a separator after it is
    // taken. For "a|b", of size 3, start goes 0, 2, 4 and the loop ends. An empty text makes one
    // round, whose empty item is dropped.
    while (start <= items.size()) {
        size_t end = items.find(kKtRecordSeparator, start);
        if (end == std::string::npos) {
            end = items.size();
        }
        const std::string item = plain::Trim(items.substr(start, end - start));
        if (!item.empty()) {
            out.push_back(item);
        }
        start = end + 1;
    }
    return out;
}

void INT_KT_AppendResultLines(HWND window, const std::string& text) {
    for (const std::string& line : INT_KT_RecordItems(text)) {
        INT_KT_AppendResult(window, line);
    }
}

void INT_KT_SetModelCombosText(HWND window, int32_t modelAId, int32_t modelBId, const std::string& text) {
    if (window == nullptr) {
        return;
    }
    // When both ids are the same, the second turns into 0 and is skipped, so one combo is not
    // reset and filled twice.
    for (const int32_t id : {modelAId, modelBId != modelAId ? modelBId : 0}) {
        const HWND combo = id != 0 ? GetDlgItem(window, id) : nullptr;
        if (combo != nullptr) {
            // Clears the old list and its selection, so the message added next is the only row and
            // has index 0.
            SendMessageW(combo, CB_RESETCONTENT, 0, 0);
            KT_ComboAdd(combo, text);
            SendMessageW(combo, CB_SETCURSEL, 0, 0);
        }
    }
}

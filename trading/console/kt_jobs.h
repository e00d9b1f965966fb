// Background jobs of the trading windows: the model list of a provider (MODELS, one job per target window kind),
// the account balance (BALANCE) and the live balance with the open orders (LIVEPOS). A window thread starts a job;
// its inputs and outputs travel through temporary memory-store entries "KT_ASYNC_" + 10-digit id + field name
// (300 s); one worker thread per job posts WM_APP + 242 (wParam = job id) to the window, which hands it back to
// INT_KT_HandleAsyncDone. Only the window thread touches the window's controls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr UINT kKtAsyncDoneMessage = WM_APP + 242;
constexpr char kKtRecordSeparator = '\x1e';
constexpr int32_t kKtModelsTargetConsole = 1;
constexpr int32_t kKtModelsTargetQuickStart = 2;
constexpr int32_t kKtModelsTargetProviderPage = 3;

// Routines of other parts of the trading windows that the jobs call. Each left null counts as "not busy" or is
// skipped with a log line. Set them before the first job starts: workers read them without a lock.
struct KT_JobsHooks {
    bool (*runOnceBusy)() = nullptr;
    bool (*startAutoPending)() = nullptr;  // a background start of automated trading is under way
    // 1 with the models joined by record separators, else 0 with the placeholder and the provider's error.
    int32_t (*fetchModelCatalog)(const std::string& provider,
                                 const std::string& currentA,
                                 const std::string& currentB,
                                 bool force,
                                 std::string& catalogue,
                                 std::string& errorText) = nullptr;
    void (*applyModelCatalog)(HWND window,
                              int32_t modelAId,
                              int32_t modelBId,
                              const std::string& currentA,
                              const std::string& currentB,
                              const std::string& catalogue,
                              const std::string& errorText) = nullptr;
    void (*updateReadiness)(HWND console) = nullptr;
    void (*enableSecondModel)(HWND providerPage) = nullptr;  // after "Use 2nd model"
    void (*updateQuickStartSummary)(HWND quickStart) = nullptr;
};
void INT_KT_SetJobsHooks(const KT_JobsHooks& hooks);
// Seam for the millisecond tick count that dates a finished job; nullptr restores GetTickCount.
void INT_KT_SetAsyncTickSource(DWORD (*tick)());

// --- job records
int32_t INT_KT_NextAsyncId();  // 1, 2, ...; after 2147483647 comes 1 again
std::string INT_KT_AsyncKey(int32_t id);
void INT_KT_AsyncSet(int32_t id, const std::string& field, const std::string& value);
std::string INT_KT_AsyncGet(int32_t id, const std::string& field);  // trimmed; "" when missing
void INT_KT_AsyncDelete(int32_t id);

// --- busy state of the kinds
bool INT_KT_ModelsBusy(int32_t target);
bool INT_KT_BalanceBusy();
bool INT_KT_LivePosBusy();
bool INT_KT_ConsoleRunBusy();  // run once in progress or a start of automated trading pending
void INT_KT_SetModelsBusy(HWND window, int32_t target, bool busy);
void INT_KT_SetBalanceBusy(HWND window, bool busy);
void INT_KT_SetLivePosBusy(HWND window, bool busy);

// --- starting and finishing jobs (window thread)
int32_t INT_KT_StartModelsRefresh(HWND window,
                                  int32_t providerId,
                                  int32_t modelAId,
                                  int32_t modelBId,
                                  bool force,
                                  int32_t target);
int32_t INT_KT_StartBalanceJob(HWND console);
int32_t INT_KT_StartLivePosJob(HWND console);
void INT_KT_RefreshPositions(HWND console);
void INT_KT_HandleAsyncDone(HWND window, int32_t id);
// Called from the window's timer: completes a finished job of this window whose message never came, and ends the
// state of a job whose record expired or whose window has gone.
void INT_KT_CheckAsyncJobs(HWND window);
// Forgets the trade console's running model-list, balance and live-positions jobs (a closing console): their
// completion messages then find no current job and change nothing.
void INT_KT_DropConsoleJobs();
int32_t INT_KT_AsyncWorker(int32_t id);  // the body of every job's thread; 1

// --- texts
// CR LF, LF and CR become the record separator; runs collapse to one; one leading and one trailing one go.
std::string INT_KT_ToRecordSeparated(const std::string& text);
// The items of INT_KT_ToRecordSeparated(text), trimmed, blank ones left out.
std::vector<std::string> INT_KT_RecordItems(const std::string& text);
void INT_KT_AppendResultLines(HWND window, const std::string& text);  // one console line per non-blank item
void INT_KT_SetModelCombosText(HWND window, int32_t modelAId, int32_t modelBId, const std::string& text);

// The turn engine of the dialog arena: the participants of one discussion run, the job records through which a
// participant's request reaches its worker thread, the composed participant prompts, the start, polling and
// collection of the workers, who speaks next, and the repetition guard. The arena window's run loop calls these on
// its own thread; only DialogForm_WorkerThread runs elsewhere. Texts are UTF-8.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int32_t kDialogJobEntries = 6;  // participant numbers 1..6; discussions use 1..3
constexpr int32_t kDialogWorkerStackBytes = 1048576;

// One request of one participant. A start makes a new record; the worker shares it until it ends, so a worker of
// an ended run only ever writes into its own record, which no later run reads.
struct DialogSlotJob {
    int32_t number = 0;  // the participant number it was started for
    std::string model;
    std::string provider;
    std::string iqOptions;
    std::string prompt;
    int32_t tokenLimit = 0;
    bool toolsAllowed = false;
    // Written by the worker; read by the window thread only once the worker's exit code shows it has ended.
    std::string reply;
    std::string error;
    std::string thinking;
};

// One participant of a discussion run (window thread only).
struct DialogParticipant {
    std::string name;
    std::string model;
    std::string provider;
    std::string iqOptions;
    int32_t useBox = 0, seedBox = 0, outBox = 0, inBox = 0;
    bool use = false, seed = false, out = false, in = false;  // the boxes, read again before every pass
    std::string inbox;                                        // lines heard since its last prompt, CR LF joined
    std::string lastFingerprint;
    int32_t repeatCount = 0;
    bool opener = false;
    int32_t runState = 0;  // 0 idle, 1 worker running, 2 reply waiting
    HANDLE thread = nullptr;
};

// One discussion run: made when it starts, discarded when it ends.
struct DialogDiscussion {
    std::vector<DialogParticipant> participants;  // participant k is participants[k - 1]
    std::string standpointA, standpointB, primaryPrompt, topic, rules;
    bool toolsAllowed = false;
    bool topicLock = false;
    bool repetitionGuard = false;
    bool singleWorker = false;
    int32_t maxTurns = 0;
    int32_t turn = 0;
};

// --- links to the transcript view and the model population of the arena; set once at start-up.
// A missing link is logged where it is needed and that step is skipped.
struct DialogEngineHooks {
    void (*appendTranscript)(HWND window, const std::string& entry) = nullptr;  // DialogForm_AppendTranscript
    void (*setRoundLabel)(HWND window, int32_t turn, int32_t maximum) = nullptr;
    void (*setThinking)(int32_t pane, const std::string& text) = nullptr;  // thinking text of pane 1 A, 2 B, 3 C
    void (*clearTranscript)() = nullptr;                                   // the seven transcript texts emptied
    void (*refreshTranscriptView)(HWND window) = nullptr;
    void (*setFindStatus)(HWND window, const std::string& text) = nullptr;
    int32_t (*tokenLimit)(int32_t row) = nullptr;  // MaxTok of row 1 (A) or 2 (B); 0 when unset
    void (*refreshModelLists)(HWND window) = nullptr;
    void (*refreshCloudState)(HWND window) = nullptr;
    void (*ensureOneSlotUsed)(HWND window, int32_t useBox) = nullptr;
};
void DialogForm_SetEngineHooks(const DialogEngineHooks& hooks);
const DialogEngineHooks& DialogForm_EngineHooks();
void DialogForm_AppendTranscriptEntry(HWND window, const std::string& entry);  // through the link, logged when none
void DialogForm_ShowRound(HWND window, int32_t turn, int32_t maximum);

// Modal boxes of the arena's engine; nullptr restores MessageBoxW. Returns the button pressed.
using DialogForm_MessageBoxFn = int (*)(HWND owner, const std::string& text, const std::string& title, UINT style);
void DialogForm_SetMessageBox(DialogForm_MessageBoxFn fn);
int DialogForm_MessageBox(HWND owner, const std::string& text, const std::string& title, UINT style);

// Seam for starting a worker thread (stack size, routine, argument); nullptr restores CreateThread.
using DialogForm_ThreadStarterFn = HANDLE (*)(DWORD stackBytes, LPTHREAD_START_ROUTINE routine, void* argument);
void DialogForm_SetThreadStarter(DialogForm_ThreadStarterFn fn);

// --- the arena's stop request (read by the speech worker as well)
void DialogForm_SetStopRequested(bool on);
bool DialogForm_StopRequested();

// --- the job table (window thread)
void DialogForm_CreateJobTable();
std::shared_ptr<DialogSlotJob> DialogForm_SlotJob(int32_t number);  // the latest record of the number, or null
// Connects the job table maker and the speech worker's stop link. Called once at start-up.
void DialogForm_InstallSlotJobs();

// --- set-up
int32_t DialogForm_ReadPartyPrompts(HWND window, DialogDiscussion& run);  // 1, or 0 after a message box
// 1 added, 0 not taking part, -1 refused with a message box. `slot` is 1..3 (A, B, C).
int32_t DialogForm_AddParticipant(HWND window, int32_t slot, DialogDiscussion& run);
void DialogForm_DuplicateSingleParticipant(DialogDiscussion& run);
void DialogForm_RefreshParticipantFlags(HWND window, DialogDiscussion& run);
bool DialogForm_NeedsSingleWorker(const DialogDiscussion& run);
void DialogForm_SeedOpenings(DialogDiscussion& run);

// --- turns
int32_t DialogForm_FirstOpener(const DialogDiscussion& run);  // 0 when none is left
int32_t DialogForm_StartNextWorkers(HWND window, DialogDiscussion& run);
bool DialogForm_StartSlotWorker(HWND window, int32_t number, DialogDiscussion& run);
std::string DialogForm_ComposePrompt(const DialogDiscussion& run, int32_t number);
int32_t DialogForm_PollWorkers(HWND window, DialogDiscussion& run, int32_t& runningCount);
void DialogForm_CollectReply(HWND window, int32_t number, DialogDiscussion& run);
bool DialogForm_HasPendingWork(const DialogDiscussion& run);
void DialogForm_CloseWorkerHandles(DialogDiscussion& run);
void DialogForm_SetRunButtons(HWND window, bool running);
std::string DialogForm_ReplyFingerprint(const std::string& text);

// The thread routine of one request; its argument is the record made by DialogForm_StartSlotWorker.
DWORD WINAPI DialogForm_WorkerThread(LPVOID job);

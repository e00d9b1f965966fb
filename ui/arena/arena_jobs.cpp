// The turn engine of the dialog arena.
//
// State: the job table (the latest request record of each participant number) and the links, written and read on
// the arena window's thread; the stop request, an atomic the speech worker reads as well. A discussion's
// participants live in the run loop's DialogDiscussion, which only the window thread touches.
//
// A worker shares its record with the table through a reference of its own. The next start of the same number
// gives the table a new record, so a worker that outlived its run (stop request, turn limit) finishes into a record
// nobody collects any more: its late result is discarded, and it never writes into a later run's request.
#include "ui/arena/arena_jobs.h"

#include <array>
#include <atomic>

#include "ai/local/lms_instances.h"
#include "core/com_apartment.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_iqcfg.h"
#include "ui/arena/arena_models.h"
#include "ui/arena/arena_reply.h"
#include "ui/arena/arena_request.h"
#include "ui/arena/arena_rules.h"
#include "ui/arena/arena_slots.h"
#include "ui/arena/arena_speech.h"
#include "ui/arena/arena_transcript.h"

using plain::Trim;

namespace {

constexpr int32_t kStandpointA = 2083;
constexpr int32_t kStandpointB = 2084;
constexpr int32_t kTopic = 2105;
constexpr int32_t kRules = 2041;
constexpr int32_t kStartButton = 2027;
constexpr int32_t kRefreshButton = 2028;
constexpr int32_t kStopButton = 2055;
constexpr int32_t kOtherTokenLimit = 65536;
constexpr int32_t kUnsetTokenLimit = 2048;
constexpr size_t kFingerprintChars = 280;
// Put into an inbox so that it is not blank: DialogForm_StartSlotWorker starts nobody whose inbox
// is blank.
constexpr char kOpeningLine[] = "[Discussion begins. Respond based on your assigned standpoint.]";

// Control ids of one slot, filled by position in kSlots. The iq id has to be one of the buttons in
// kIqSlots of arena_iqcfg.cpp, else the slot has no store for its IQ string.
struct SlotControls {
    int32_t use, name, iq, seed, out, in;
    const char* defaultName;
};
constexpr SlotControls kSlots[] = {
    {2020, 2043, 2024, 2046, 2049, 2052, "Friend A"},
    {2021, 2044, 2025, 2047, 2050, 2053, "Friend B"},
    {2022, 2045, 2026, 2048, 2051, 2054, "Friend C"},
};

// Indexed by participant number, hence one entry more than there are numbers. The pointers have no
// lock and belong to the window thread; a worker reaches its record through its own copy and never
// through this array.
std::array<std::shared_ptr<DialogSlotJob>, kDialogJobEntries + 1> g_jobs;  // entry 0 unused
DialogEngineHooks g_hooks;
DialogForm_MessageBoxFn g_messageBox = nullptr;
DialogForm_ThreadStarterFn g_threadStarter = nullptr;
std::atomic<bool> g_stopRequested{false};

bool INT_ValidNumber(int32_t number) {
    return number >= 1 && number <= kDialogJobEntries;
}

DialogParticipant* INT_Participant(DialogDiscussion& run, int32_t number) {
    return number >= 1 && static_cast<size_t>(number) <= run.participants.size() ? &run.participants[number - 1]
                                                                                 : nullptr;
}

bool INT_Speaks(const DialogParticipant& p) {
    return p.use && p.out;
}

bool INT_IsLocal(const std::string& provider) {
    const std::string word = plain::Lower(Trim(provider));
    return word == "local" || word == "lm-studio";
}

bool INT_SameIgnoringCase(const std::string& a, const std::string& b) {
    return plain::UpperUnicode(plain::Trim(plain::Wide(a))) == plain::UpperUnicode(plain::Trim(plain::Wide(b)));
}

std::string INT_DecodedTrimmed(HWND window, int32_t id) {
    return Trim(DialogForm_DecodeReplyText(DialogForm_GetCtlText(window, id)));
}

void INT_MissingLink(const char* link) {
    MCP_Log(kLogDebug, std::string("DialogForm_EngineHooks: ") + link + " not linked; step skipped.");
}

// Participants other than 1 and 2 get the fixed kOtherTokenLimit. Those two get the linked
// setting, or kUnsetTokenLimit when the link is missing or returns 0 or less.
int32_t INT_TokenLimit(int32_t number) {
    if (number != 1 && number != 2) {
        return kOtherTokenLimit;
    }
    if (g_hooks.tokenLimit == nullptr) {
        INT_MissingLink("tokenLimit");
        return kUnsetTokenLimit;
    }
    const int32_t limit = g_hooks.tokenLimit(number);
    return limit > 0 ? limit : kUnsetTokenLimit;
}

void INT_SetThinking(int32_t number, const std::string& text) {
    if (g_hooks.setThinking == nullptr) {
        INT_MissingLink("setThinking");
        return;
    }
    g_hooks.setThinking(number == 1 || number == 2 ? number : 3, text);
}

int INT_RealMessageBox(HWND owner, const std::string& text, const std::string& title, UINT style) {
    return MessageBoxW(owner, plain::Wide(text).c_str(), plain::Wide(title).c_str(), style);
}

HANDLE INT_RealThreadStart(DWORD stackBytes, LPTHREAD_START_ROUTINE routine, void* argument) {
    return CreateThread(nullptr, stackBytes, routine, argument, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
}

// Runs on a worker or on the window thread and touches nothing but the record it is given. The
// window thread reads the results only once DialogForm_PollWorkers takes the request as ended, so
// the record has no lock.
void INT_RunRequest(DialogSlotJob& job) {
    job.reply.clear();
    job.error.clear();
    job.thinking.clear();
    job.reply = DialogForm_RunModelRequest(job.model, job.provider, job.iqOptions, job.toolsAllowed, job.prompt,
                                           job.tokenLimit, job.error, job.thinking);
}

// Cut to a number of UTF-16 units, never half a surrogate pair.
std::wstring INT_Head(const std::wstring& text, size_t count) {
    if (text.size() <= count) {
        return text;
    }
    // With count = 280 and a high surrogate in text[279] the cut falls at 279. The count must be
    // at least 1, since text[count - 1] is read.
    return text.substr(0, IS_HIGH_SURROGATE(text[count - 1]) ? count - 1 : count);
}

// The repetition guard of a posted line (steps of the collection that depend on the guard being on).
void INT_GuardRepetition(HWND window, DialogParticipant& p, const std::string& display) {
    const std::string fingerprint = DialogForm_ReplyFingerprint(display);
    // A reply of nothing but punctuation or quotes leaves no fingerprint; the count then stays as
    // it was.
    if (fingerprint.empty()) {
        return;
    }
    // Compared before lastFingerprint is overwritten. The first reply gives 0, a second like it 1
    // and a third 2, which stops the run; a different reply in between sets the count back to 0.
    // The count is kept per participant, so lines of the others do not interrupt it.
    p.repeatCount = fingerprint == p.lastFingerprint ? p.repeatCount + 1 : 0;
    p.lastFingerprint = fingerprint;
    if (p.repeatCount > 1) {
        DialogForm_AppendTranscriptEntry(
            window,
            "Moderator says: Repetition guard stopped the discussion after repeated near-identical replies "
            "from " +
                p.name + ".");
        // Only the flag is set here; DialogForm_CollectReply goes on, counts the turn and still
        // delivers the line to the others.
        DialogForm_SetStopRequested(true);
    }
}

void INT_TakeThinking(int32_t number, const DialogSlotJob& job) {
    if (!Trim(job.thinking).empty()) {
        INT_SetThinking(number, job.thinking);
    }
    const DialogThinkingSplit split = DialogForm_SplitThinking(Trim(job.reply));
    if (split.count > 0 && !split.thinking.empty()) {
        INT_SetThinking(number, split.thinking);
    }
}

}  // namespace

// --- links and seams

void DialogForm_SetEngineHooks(const DialogEngineHooks& hooks) {
    g_hooks = hooks;
}

const DialogEngineHooks& DialogForm_EngineHooks() {
    return g_hooks;
}

void DialogForm_AppendTranscriptEntry(HWND window, const std::string& entry) {
    if (g_hooks.appendTranscript == nullptr) {
        MCP_Log(kLogInfo, "DialogForm_AppendTranscript: not linked; entry not shown: " + entry);
        return;
    }
    g_hooks.appendTranscript(window, entry);
}

void DialogForm_ShowRound(HWND window, int32_t turn, int32_t maximum) {
    if (g_hooks.setRoundLabel == nullptr) {
        INT_MissingLink("setRoundLabel");
        return;
    }
    g_hooks.setRoundLabel(window, turn, maximum);
}

void DialogForm_SetMessageBox(DialogForm_MessageBoxFn fn) {
    g_messageBox = fn;
}

int DialogForm_MessageBox(HWND owner, const std::string& text, const std::string& title, UINT style) {
    return (g_messageBox != nullptr ? g_messageBox : &INT_RealMessageBox)(owner, text, title, style);
}

void DialogForm_SetThreadStarter(DialogForm_ThreadStarterFn fn) {
    g_threadStarter = fn;
}

void DialogForm_SetStopRequested(bool on) {
    g_stopRequested.store(on);
}

bool DialogForm_StopRequested() {
    return g_stopRequested.load();
}

// --- the job table

// Entries that exist already are kept: a worker of an earlier run may still hold one.
void DialogForm_CreateJobTable() {
    for (int32_t number = 1; number <= kDialogJobEntries; ++number) {
        if (g_jobs[number] == nullptr) {
            g_jobs[number] = std::make_shared<DialogSlotJob>();
            g_jobs[number]->number = number;
        }
    }
}

std::shared_ptr<DialogSlotJob> DialogForm_SlotJob(int32_t number) {
    return INT_ValidNumber(number) ? g_jobs[number] : nullptr;
}

void DialogForm_InstallSlotJobs() {
    DialogForm_SetJobArraysMaker(&DialogForm_CreateJobTable);
    DialogForm_SetSpeechHooks({&DialogForm_SetTalkState, &DialogForm_GetSpeechKey, &DialogForm_StopRequested});
    DialogEngineHooks engine;
    engine.appendTranscript = &DialogForm_AppendTranscript;
    engine.setRoundLabel = &DialogForm_SetRoundLabel;
    engine.setThinking = &DialogForm_SetThinkingText;
    engine.clearTranscript = &DialogForm_ClearTranscriptTexts;
    engine.refreshTranscriptView = &DialogForm_RefreshTranscriptView;
    engine.setFindStatus = &DialogForm_SetFindStatus;
    engine.tokenLimit = &DialogForm_SlotTokenLimit;
    engine.refreshModelLists = &DialogForm_RefreshModelLists;
    engine.refreshCloudState = &DialogForm_RefreshCloudState;
    engine.ensureOneSlotUsed = &DialogForm_EnsureOneSlotUsed;
    DialogForm_SetEngineHooks(engine);
}

// --- set-up

int32_t DialogForm_ReadPartyPrompts(HWND window, DialogDiscussion& run) {
    std::string a = INT_DecodedTrimmed(window, kStandpointA);
    std::string b = INT_DecodedTrimmed(window, kStandpointB);
    if (a.empty() && b.empty()) {
        DialogForm_MessageBox(window, "Enter a prompt for at least one party (Party A or Party B).", "Dialog",
                              MB_OK | MB_ICONWARNING);
        return 0;
    }
    // With just one prompt given both parties argue from it, and a topic built below takes its
    // "Human says:" form because the two compare equal.
    if (a.empty()) {
        a = b;
    } else if (b.empty()) {
        b = a;
    }
    run.standpointA = a;
    run.standpointB = b;
    run.primaryPrompt = a;
    run.topic = INT_DecodedTrimmed(window, kTopic);
    // A topic is built only when the field is blank, and then shown in the control. "Tax" and
    // "tax" count as equal and give "Human says: Tax"; different prompts are listed as two
    // requests.
    if (run.topic.empty()) {
        run.topic =
            INT_SameIgnoringCase(a, b) ? "Human says: " + a : "Party A request: " + a + "\r\nParty B request: " + b;
        DialogForm_SetCtlText(window, kTopic, run.topic);
    }
    run.rules = Trim(DialogForm_GetCtlText(window, kRules));
    if (run.rules.empty()) {
        run.rules = DialogForm_DefaultRules();
        DialogForm_SetCtlText(window, kRules, run.rules);
    }
    return 1;
}

// Returns 1 when the slot was added, 0 when it is off or has no model, and -1 after the warning
// about a cloud model on a local provider. The use, seed, out and in flags are not stored here, so
// DialogForm_RefreshParticipantFlags has to run before DialogForm_NeedsSingleWorker,
// DialogForm_SeedOpenings and the first start.
int32_t DialogForm_AddParticipant(HWND window, int32_t slot, DialogDiscussion& run) {
    if (slot < 1 || slot > 3) {
        return 0;
    }
    const SlotControls& ids = kSlots[slot - 1];
    const std::string model = DialogForm_GetSlotModel(window, slot);
    if (!DialogForm_GetCheck(window, ids.use) || DialogForm_IsNoModel(model)) {
        return 0;
    }
    const std::string provider = DialogForm_GetSlotProvider(window, slot);
    if (INT_IsLocal(provider) && DialogForm_IsCloudModelName(model) && !LMS_IsModelLoaded(model)) {
        const std::string letter = DialogForm_SlotLetter(slot);
        DialogForm_MessageBox(window,
                              "Model " + letter + " is set to '" + model + "', which looks like a cloud model ID.\r\n" +
                                  "This slot is configured for local LM Studio execution.\r\n" +
                                  "Select a loaded local model or switch the slot provider.",
                              "Dialog", MB_OK | MB_ICONWARNING);
        return -1;
    }
    DialogParticipant p;
    p.name = Trim(DialogForm_GetCtlText(window, ids.name));
    if (p.name.empty()) {
        p.name = ids.defaultName;
    }
    p.model = model;
    p.provider = provider;
    p.iqOptions = DialogForm_GetSlotIQConfig(window, ids.iq);
    p.useBox = ids.use;
    p.seedBox = ids.seed;
    p.outBox = ids.out;
    p.inBox = ids.in;
    // The position in the vector becomes the participant's number, which may differ from the slot:
    // with slot A off and slot B added first, B is number 1 and speaks from standpointA.
    run.participants.push_back(p);
    return 1;
}

// The model then discusses with itself.
void DialogForm_DuplicateSingleParticipant(DialogDiscussion& run) {
    if (run.participants.size() != 1) {
        return;
    }
    // A copy by value, so that the name can change without touching the first one. It keeps the
    // control ids, so the same checkboxes steer both; "Friend A" is joined by "Friend A 2".
    DialogParticipant copy = run.participants[0];
    copy.name += " 2";
    run.participants.push_back(copy);
}

void DialogForm_RefreshParticipantFlags(HWND window, DialogDiscussion& run) {
    for (DialogParticipant& p : run.participants) {
        p.use = DialogForm_GetCheck(window, p.useBox);
        p.seed = DialogForm_GetCheck(window, p.seedBox);
        p.out = DialogForm_GetCheck(window, p.outBox);
        p.in = DialogForm_GetCheck(window, p.inBox);
    }
}

// Cloud providers and IQ chains may not run side by side; only plain local requests do.
bool DialogForm_NeedsSingleWorker(const DialogDiscussion& run) {
    for (const DialogParticipant& p : run.participants) {
        if (!p.use) {
            continue;
        }
        if (!INT_IsLocal(p.provider)) {
            return true;
        }
        const std::string options = Trim(p.iqOptions);
        if (options.empty()) {
            continue;
        }
        // The prefix alone decides: an IQCFG string counts as a chain even with direct=1 and
        // tools=0. A text without the prefix allows parallel work just when it normalises to
        // "direct".
        if (plain::StartsWith(plain::Upper(options), "IQCFG|") || DialogForm_NormalizeIqModeText(options) != "direct") {
            return true;
        }
    }
    return false;
}

void DialogForm_SeedOpenings(DialogDiscussion& run) {
    bool anyOpening = false;
    for (size_t i = 0; i < run.participants.size(); ++i) {
        DialogParticipant& p = run.participants[i];
        p.repeatCount = 0;
        p.lastFingerprint.clear();
        if (p.seed && p.in) {
            // The prompts of participants 1 and 2 carry a standpoint, so the opening line is
            // enough for them; a later one has no standpoint and gets the human request instead.
            DialogForm_JoinLine(p.inbox, i < 2 ? std::string(kOpeningLine) : "Human says: " + run.primaryPrompt);
            p.opener = true;
            anyOpening = true;
        }
    }
    // Without a seeded participant nobody would have anything to answer, so the first two open,
    // whatever their seed and in flags say.
    for (size_t i = 0; !anyOpening && i < 2 && i < run.participants.size(); ++i) {
        DialogForm_JoinLine(run.participants[i].inbox, kOpeningLine);
        run.participants[i].opener = true;
    }
}

// --- turns

int32_t DialogForm_FirstOpener(const DialogDiscussion& run) {
    for (size_t i = 0; i < run.participants.size(); ++i) {
        const DialogParticipant& p = run.participants[i];
        if (p.opener && INT_Speaks(p)) {
            return static_cast<int32_t>(i + 1);
        }
    }
    return 0;
}

// The openers speak one after another; then everyone with unread lines at once (one at a time in single-worker
// mode).
int32_t DialogForm_StartNextWorkers(HWND window, DialogDiscussion& run) {
    if (run.singleWorker) {
        // State 2 blocks as well: a finished request has to be collected, and its line delivered,
        // before the next one starts.
        for (const DialogParticipant& p : run.participants) {
            if (p.runState != 0) {
                return 0;
            }
        }
    }
    // An opener keeps its flag until its reply is posted. While it works it is therefore still
    // found here, DialogForm_StartSlotWorker refuses it because its runState is not 0, and nobody
    // else starts; the next opener gets its turn after the collection.
    const int32_t opener = DialogForm_FirstOpener(run);
    if (opener != 0) {
        return DialogForm_StartSlotWorker(window, opener, run) ? 1 : 0;
    }
    int32_t started = 0;
    for (int32_t number = 1; number <= static_cast<int32_t>(run.participants.size()); ++number) {
        if (DialogForm_StartSlotWorker(window, number, run)) {
            ++started;
            if (run.singleWorker) {
                break;
            }
        }
    }
    return started;
}

std::string DialogForm_ComposePrompt(const DialogDiscussion& run, int32_t number) {
    const DialogParticipant& p = run.participants[static_cast<size_t>(number - 1)];
    // Mixing the members with a temporary makes the conditional yield a copy, and binding that to
    // the const reference keeps it alive to the end of the function. The caller must pass a valid
    // number; it is not checked here.
    const std::string& standpoint = number == 1 ? run.standpointA : number == 2 ? run.standpointB : std::string();
    std::string prompt = "You are '" + p.name + "' in a debate/discussion.";
    if (!standpoint.empty()) {
        prompt += " Your initial standpoint is: " + standpoint;
    }
    // The inbox holds just the lines that came since the participant's last request, because
    // DialogForm_StartSlotWorker empties it each time; the participant's own earlier replies are
    // not in it.
    prompt += "\r\nDiscussion rules:\r\n" + run.rules + "\r\n\r\nConversation so far:\r\n" + p.inbox +
              "\r\n\r\nReply with your next contribution only.\r\n"
              "Output only the exact words you want to say to the other participants.\r\n"
              "Do not output your thinking process, analysis, chain-of-thought, markdown headings, bullet lists, or "
              "labels like 'Thinking Process:' or 'Final Answer:'.";
    if (run.topicLock) {
        prompt +=
            "\r\n\r\nTopic lock (strict): Stay focused on the original human request. Do not drift into generic "
            "scheduling or unrelated side discussions.\r\nLocked topic context:\r\n" +
            run.topic;
    }
    return prompt;
}

// True when a request of the participant was started (on a worker, or run at once when no thread could start).
bool DialogForm_StartSlotWorker(HWND window, int32_t number, DialogDiscussion& run) {
    DialogParticipant* p = INT_Participant(run, number);
    if (p == nullptr || !INT_ValidNumber(number) || p->runState != 0 || !INT_Speaks(*p) || Trim(p->inbox).empty()) {
        return false;
    }
    auto job = std::make_shared<DialogSlotJob>();
    job->number = number;
    job->model = p->model;
    job->provider = p->provider;
    job->iqOptions = p->iqOptions;
    job->prompt = DialogForm_ComposePrompt(run, number);
    job->toolsAllowed = run.toolsAllowed;
    job->tokenLimit = INT_TokenLimit(number);
    g_jobs[number] = job;
    // Emptied only after the prompt was composed from it. Lines the others post while this request
    // runs collect here for the next one.
    p->inbox.clear();
    p->thread = nullptr;

    // The thread routine takes a plain pointer, so a shared_ptr on the heap carries the reference
    // across. A started thread owns and frees it; if none started, it is deleted below.
    auto* handedOver = new std::shared_ptr<DialogSlotJob>(job);
    const HANDLE thread = (g_threadStarter != nullptr ? g_threadStarter : &INT_RealThreadStart)(
        kDialogWorkerStackBytes, &DialogForm_WorkerThread, handedOver);
    if (thread != nullptr) {
        p->thread = thread;
        p->runState = 1;
    } else {
        delete handedOver;
        MCP_Log(kLogWarn, "DialogForm_StartSlotWorker: no worker thread for participant " + std::to_string(number) +
                              "; the request runs on the window thread.");
        // Blocks the window thread until the request is done. State 2 makes the next
        // DialogForm_PollWorkers collect the result just like a worker's.
        INT_RunRequest(*job);
        p->runState = 2;
    }
    DialogForm_SetTalkState(window, number, 1);
    return true;
}

DWORD WINAPI DialogForm_WorkerThread(LPVOID param) {
    // Frees the heap holder on each way out, and with it the worker's reference; the record lives
    // on while the table still has it.
    const std::unique_ptr<std::shared_ptr<DialogSlotJob>> held(static_cast<std::shared_ptr<DialogSlotJob>*>(param));
    if (held == nullptr || *held == nullptr || !INT_ValidNumber((*held)->number)) {
        return 0;
    }
    COM_EnsureThreadApartment();
    INT_RunRequest(**held);
    COM_LeaveThreadApartment();
    // Must not be STILL_ACTIVE (259), which DialogForm_PollWorkers would take for a running
    // thread.
    return 1;
}

// Reads exit codes only; never waits on a worker.
int32_t DialogForm_PollWorkers(HWND window, DialogDiscussion& run, int32_t& runningCount) {
    int32_t collected = 0;
    for (int32_t number = 1; number <= static_cast<int32_t>(run.participants.size()); ++number) {
        DialogParticipant& p = run.participants[number - 1];
        if (p.runState == 1) {
            ++runningCount;
            DWORD code = STILL_ACTIVE;
            // A handle that is missing or cannot be queried counts as finished, so the participant
            // does not stay in state 1 for ever.
            if (p.thread == nullptr || !GetExitCodeThread(p.thread, &code) || code != STILL_ACTIVE) {
                if (p.thread != nullptr) {
                    CloseHandle(p.thread);
                }
                p.thread = nullptr;
                p.runState = 2;
            }
        }
        // Not an else branch: a worker that ended just above is collected in the same pass, as is
        // a request that ran on the window thread.
        if (p.runState == 2) {
            DialogForm_CollectReply(window, number, run);
            ++collected;
        }
    }
    return collected;
}

void DialogForm_CollectReply(HWND window, int32_t number, DialogDiscussion& run) {
    DialogParticipant* p = INT_Participant(run, number);
    if (p == nullptr) {
        return;
    }
    // Set before the reply can be dropped below, so a silenced participant can be started again
    // later.
    p->runState = 0;
    const std::shared_ptr<DialogSlotJob> job = DialogForm_SlotJob(number);
    const DialogSlotJob empty;
    const DialogSlotJob& result = job != nullptr ? *job : empty;
    INT_TakeThinking(number, result);
    const std::string display = DialogForm_CleanReply(Trim(result.reply), Trim(result.error));
    if (!INT_Speaks(*p)) {
        return;  // the participant was silenced while it worked: the reply is dropped
    }
    const std::string line = p->name + " says: " + display;
    p->opener = false;
    DialogForm_AppendTranscriptEntry(window, line);
    DialogForm_SpeakModelLine(window, number, line);
    if (run.repetitionGuard) {
        INT_GuardRepetition(window, *p, display);
    }
    // Counts posted replies, not rounds of everyone: three participants who each speak once make 3
    // turns.
    ++run.turn;
    DialogForm_ShowRound(window, run.turn, run.maxTurns);
    for (int32_t other = 1; other <= static_cast<int32_t>(run.participants.size()); ++other) {
        DialogParticipant& listener = run.participants[other - 1];
        // The speaker does not get its own line back. A listener whose in flag is off misses the
        // line for good, as nothing is kept for it.
        if (other != number && listener.use && listener.in) {
            DialogForm_JoinLine(listener.inbox, line);
        }
    }
}

bool DialogForm_HasPendingWork(const DialogDiscussion& run) {
    for (const DialogParticipant& p : run.participants) {
        // Asks the same as a start does, so unread lines of a silenced participant do not keep the
        // discussion going.
        if (p.runState != 0 || (INT_Speaks(p) && !Trim(p.inbox).empty())) {
            return true;
        }
    }
    return false;
}

// A worker still running goes on to its end and writes only into its own record.
void DialogForm_CloseWorkerHandles(DialogDiscussion& run) {
    for (DialogParticipant& p : run.participants) {
        if (p.thread != nullptr) {
            // Closing a handle does not end its thread; the null keeps a second call from closing
            // the same handle again.
            CloseHandle(p.thread);
            p.thread = nullptr;
        }
    }
}

void DialogForm_SetRunButtons(HWND window, bool running) {
    DialogForm_EnableCtl(window, kStartButton, running ? 0 : 1);
    DialogForm_EnableCtl(window, kRefreshButton, running ? 0 : 1);
    DialogForm_EnableCtl(window, kStopButton, running ? 1 : 0);
}

std::string DialogForm_ReplyFingerprint(const std::string& text) {
    std::wstring t = plain::LowerUnicode(plain::Trim(plain::Wide(DialogForm_DecodeReplyText(text))));
    if (t.empty()) {
        return std::string();
    }
    std::wstring out;
    for (const wchar_t c : t) {
        // Quotes vanish without leaving a blank, so "don't" and "dont" agree.
        if (c == L'"' || c == L'\'') {
            continue;
        }
        const bool blank = wcschr(L"\r\n\t.,;:!?()[]{} ", c) != nullptr;
        if (blank) {
            if (!out.empty() && out.back() != L' ') {
                out += L' ';
            }
            continue;
        }
        out += c;
    }
    // Only the first 280 units count, so long replies that differ later on are taken as repeats.
    return plain::Utf8(INT_Head(plain::Trim(out), kFingerprintChars));
}

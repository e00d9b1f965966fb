// The chat's job record, worker thread, completion and progress, the send action with its queue, Stop and Regen.
// The job record and the queue belong to the window's thread; a run record is shared with the worker (shared
// ownership, so neither side frees it under the other) and its result fields are the worker's until it posts the
// completion message.
#include "ui/chat/chat_worker.h"

#include <objbase.h>

#include <atomic>
#include <memory>
#include <vector>

#include "ai/local/lms_state.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_cards.h"
#include "ui/chat/chat_conversation.h"
#include "ui/chat/chat_dossier.h"
#include "ui/chat/chat_exec.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_research.h"
#include "ui/chat/chat_settings.h"
#include "ui/chat/chat_transcript.h"
#include "ui/chat/chat_window.h"

using plain::Trim;
using plain::TrimWhite;

namespace {

constexpr uint32_t kWorkerStackBytes = 1024 * 1024;
constexpr char kNoModelText[] = "No model available. Load LM Studio model or configure OpenRouter/OpenAI key.";
constexpr char kBusyText[] = "Another task is already running.";

struct TurnInput {
    int32_t nodeId = 0;
    std::string userText;
};

struct TurnResult {
    int32_t nodeId = 0;
    bool success = false;
    std::string answer, detail, responseId;
    int32_t responseKind = 0;
};

// One run: what the window's thread gave the worker, and what the worker gives back.
struct JobRun {
    HWND window = nullptr;
    int32_t kind = 0;
    std::string userText;
    LMChat_IQSettings iq;
    LMChat_ExecInputs exec;
    LMChat_ResearchContext research;
    int32_t timeBudget = 0, depth = 0, includeSources = 0;
    std::vector<TurnInput> turns;  // kind 5: the target node and every node after it
    // results, the worker's until the completion message
    std::string answer, detail, responseId;
    int32_t responseKind = 0;
    bool success = false;
    bool cancelled = false;
    std::atomic<int32_t> progress{0};
    std::vector<TurnResult> results;
};

struct Job {
    bool active = false;
    HWND window = nullptr;
    int32_t kind = 0;
    DWORD startTick = 0;
    int32_t targetId = 0;
    int32_t insertAfterId = 0;
    int32_t total = 0;
    int32_t depth = 0;
    std::shared_ptr<JobRun> run;
};

Job g_job;                               // window thread
std::atomic<bool> g_workerAlive{false};  // set before a worker starts, cleared as its last act
std::atomic<LMChat_GenerateFn> g_generate{nullptr};
std::atomic<LMChat_ResearchFn> g_research{nullptr};

bool INT_Generate(JobRun& run, const std::string& text, std::string& answer, std::string& detail) {
    LMChat_IQSettings settings = run.iq;
    const LMChat_GenerateFn fn = g_generate.load();
    return fn != nullptr ? fn(text, settings, run.exec, answer, detail)
                         : LMChat_ExecuteWithIQTools(text, settings, run.exec, answer, detail);
}

bool INT_Research(JobRun& run, std::string& answer, std::string& detail) {
    const LMChat_ResearchFn fn = g_research.load();
    if (fn != nullptr)
        return fn(run.userText, run.timeBudget, run.depth, run.includeSources, run.iq, run.research, answer, detail);
    return LMChatResearchExec(nullptr, run.userText, answer, detail, run.timeBudget, run.depth, run.includeSources,
                              run.iq, run.research);
}

bool INT_StillRunning() {
    return LMChat_State().running != 0;
}

void INT_RunGeneration(JobRun& run) {
    std::string answer, detail;
    run.success = INT_Generate(run, run.userText, answer, detail);
    run.answer = LMChat_CutText(answer, kLMChatAnswerBytes);
    run.detail = LMChat_CutText(detail, kLMChatJobDetailBytes);
    run.responseId = LMChat_CutText(Trim(LMS_GetLastResponseId()), kLMChatResponseIdBytes);
    run.responseKind = LMS_GetLastResponseKind();
    if (!run.success && !INT_StillRunning())
        run.cancelled = true;
}

void INT_RunResearch(JobRun& run) {
    std::string answer, detail;
    run.success = INT_Research(run, answer, detail);
    const bool cancelRequested = LMChat_State().cancelRequested != 0;
    if (cancelRequested && Trim(detail).empty())
        detail = "Research cancelled.";
    run.answer = LMChat_CutText(answer, kLMChatAnswerBytes);
    run.detail = LMChat_CutText(detail, kLMChatJobDetailBytes);
    if (!run.success && (cancelRequested || !INT_StillRunning()))
        run.cancelled = true;
}

void INT_RunRecalculation(JobRun& run) {
    int32_t done = 0;
    for (const TurnInput& turn : run.turns) {
        if (done >= kLMChatMaxRecalcTurns)
            break;
        TurnResult r;
        r.nodeId = turn.nodeId;
        std::string answer, detail;
        r.success = INT_Generate(run, Trim(turn.userText), answer, detail);
        if (r.success) {
            r.answer = LMChat_CutText(answer, kLMChatAnswerBytes);
            r.responseId = LMChat_CutText(Trim(LMS_GetLastResponseId()), kLMChatResponseIdBytes);
            r.responseKind = LMS_GetLastResponseKind();
        }
        r.detail = LMChat_CutText(detail, kLMChatJobDetailBytes);
        run.results.push_back(r);
        run.progress.store(++done);
        if (!INT_StillRunning()) {
            run.cancelled = true;
            break;
        }
    }
    run.success = done > 0;
}

DWORD WINAPI INT_WorkerThread(LPVOID param) {
    std::unique_ptr<std::shared_ptr<JobRun>> hold(static_cast<std::shared_ptr<JobRun>*>(param));
    JobRun& run = **hold;
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    if (run.kind == kLMChatJobRecalculate)
        INT_RunRecalculation(run);
    else if (LMChat_IsResearchKind(run.kind))
        INT_RunResearch(run);
    else
        INT_RunGeneration(run);
    if (com)
        CoUninitialize();
    // Cleared before the completion is posted: the completion may start the queued message at once. Until it has
    // been handled the job stays active through its record on the window's thread.
    g_workerAlive.store(false);
    if (run.window == nullptr || !IsWindow(run.window) ||
        !PostMessageW(run.window, kLMChatMsgWorkerDone, static_cast<WPARAM>(run.kind), 0)) {
        MCP_Log(kLogWarn, "LMChat_WorkerThread: the chat window is gone; the result of job kind " +
                              std::to_string(run.kind) + " is dropped.");
    }
    return 0;
}

void INT_Status(HWND window, const std::string& text) {
    LMChat_SetCtlText(window, kLMChatStatusLine, text);
}

bool INT_RefuseWhenBusy(HWND window) {
    if (!LMChat_IsBusy())
        return false;
    INT_Status(window, kBusyText);
    return true;
}

void INT_WriteProgress(HWND window) {
    LMChat_UpdateJobStatusText(window);
}

bool INT_StartWorker(HWND window, int32_t kind, const std::shared_ptr<JobRun>& run) {
    if (window == nullptr || LMChat_State().closePending != 0)
        return false;
    if (INT_RefuseWhenBusy(window))
        return false;
    run->window = window;
    run->kind = kind;
    g_job.window = window;
    g_job.kind = kind;
    g_job.active = true;
    g_job.startTick = GetTickCount();
    g_job.run = run;
    LMChat_State().cancelRequested = 0;
    LMChat_SetBusy(window, true);
    g_workerAlive.store(true);
    auto* param = new std::shared_ptr<JobRun>(run);
    HANDLE thread =
        CreateThread(nullptr, kWorkerStackBytes, INT_WorkerThread, param, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        const DWORD err = GetLastError();
        delete param;
        g_workerAlive.store(false);
        MCP_Log(kLogError, "LMChat_StartWorker: CreateThread failed, code " + std::to_string(err));
        g_job = Job{};
        LMChat_SetBusy(window, false);
        INT_Status(window, "Could not start background worker thread.");
        return false;
    }
    CloseHandle(thread);
    SetTimer(window, kLMChatTimerJobProgress, kLMChatJobProgressMs, nullptr);
    INT_WriteProgress(window);
    return true;
}

std::shared_ptr<JobRun> INT_NewRun(HWND window, const LMChat_IQSettings& settings) {
    auto run = std::make_shared<JobRun>();
    run->iq = settings;
    run->exec = LMChat_CaptureExecInputs(window);
    return run;
}

// --- completion

void INT_ShowFailure(HWND window, const std::string& status, const std::string& caption, const std::string& detail) {
    INT_Status(window, status);
    if (LMChat_State().closePending != 0)
        return;
    LMChat_ShowMessageBox(window, LMChat_FriendlyRequestError(detail), caption, MB_OK | MB_ICONERROR);
}

void INT_ShowNewAnswer(HWND window, int32_t nodeId) {
    LMCHAT_CALL_HOOK("LMChat_OnWorkerDone", clearAttachment);
    LMCHAT_CALL_HOOK("LMChat_OnWorkerDone", rebuildMessageList, window);
    LMChat_ScrollListToEnd(window);
    LMCHAT_CALL_HOOK("LMChat_OnWorkerDone", markChanged, window);
    if (LMChat_State().closePending == 0)
        LMChat_MaybeShowThinking(window, nodeId);
}

void INT_FinishFailure(HWND window, int32_t kind, JobRun& run) {
    const bool research = LMChat_IsResearchKind(kind);
    if (run.cancelled) {
        INT_Status(window, research ? "Research stopped." : "Generation stopped.");
        return;
    }
    std::string detail = Trim(run.detail);
    if (detail.empty() && !research)
        detail = Trim(LMS_GetLastError());
    if (detail.empty())
        detail = research ? "Failed to complete research." : "Failed to generate response.";
    if (research)
        INT_ShowFailure(window, "Research failed.", "Research failed", detail);
    else
        INT_ShowFailure(window, "Generation failed.", "Generation failed", detail);
}

void INT_FinishAdd(HWND window, int32_t kind, JobRun& run) {
    if (!(run.success && !TrimWhite(run.answer).empty())) {
        INT_FinishFailure(window, kind, run);
        return;
    }
    const bool insert = kind == kLMChatJobInsert || kind == kLMChatJobInsertResearch;
    // The insert-after node may have been deleted while the job ran; the answer then joins the end.
    int32_t after = insert ? g_job.insertAfterId : 0;
    if (after != 0 && !LMChat_NodeExists(after))
        after = 0;
    const int32_t id = LMChat_AddMessage(run.userText, run.answer, run.detail, after, run.responseId, run.responseKind);
    if (id == 0) {
        const std::string text = insert ? "Failed to add message." : "Failed to add message to conversation.";
        INT_Status(window, text);
        if (LMChat_State().closePending == 0)
            LMChat_ShowMessageBox(window, text, "Error", MB_OK | MB_ICONERROR);
        return;
    }
    if (insert)
        LMCHAT_CALL_HOOK("LMChat_OnWorkerDone", cancelEdit, window);
    LMChat_SetCtlText(window, kLMChatInput, "");
    INT_ShowNewAnswer(window, id);
}

void INT_FinishEditResearch(HWND window, JobRun& run) {
    if (run.success && !TrimWhite(run.answer).empty() && LMChat_NodeExists(g_job.targetId)) {
        LMChat_SetNodeResult(g_job.targetId, run.answer, run.detail, std::string(), 0);
        LMCHAT_CALL_HOOK("LMChat_OnWorkerDone", cancelEdit, window);
        INT_ShowNewAnswer(window, g_job.targetId);
        return;
    }
    INT_FinishFailure(window, kLMChatJobEditResearch, run);
}

void INT_FinishRecalculation(HWND window, JobRun& run, bool cancelled) {
    int32_t updated = 0;
    int32_t kept = 0;
    for (const TurnResult& r : run.results) {
        if (!LMChat_SetNodeIQSettings(r.nodeId, run.iq))
            continue;
        if (r.success && LMChat_SetNodeResult(r.nodeId, r.answer, r.detail, r.responseId, r.responseKind))
            ++updated;
        else
            ++kept;
    }
    LMCHAT_CALL_HOOK("LMChat_OnWorkerDone", rebuildMessageList, window);
    LMCHAT_CALL_HOOK("LMChat_OnWorkerDone", markChanged, window);
    const std::string summary = LMChat_RecalcSummary(cancelled, run.progress.load(), g_job.total, updated, kept);
    if (!summary.empty())
        INT_Status(window, summary);
}

bool INT_NeedModel(HWND window) {
    const LMChat_PartHooks& hooks = LMChat_Hooks();
    const auto primaryModel = [&hooks] {
        return hooks.currentModels != nullptr ? Trim(hooks.currentModels().modelA) : std::string();
    };
    if (!primaryModel().empty())
        return false;
    LMCHAT_CALL_HOOK("LMChat_Send", autoSelectModelIfNeeded, window);
    if (!primaryModel().empty())
        return false;
    INT_Status(window, kNoModelText);
    MessageBeep(MB_ICONWARNING);
    return true;
}

void INT_AfterConversationChange(HWND window, bool scroll) {
    LMCHAT_CALL_HOOK("LMChat_Send", rebuildMessageList, window);
    if (scroll)
        LMChat_ScrollListToEnd(window);
    LMCHAT_CALL_HOOK("LMChat_Send", markChanged, window);
}

bool INT_StartForMode(HWND window, const std::string& text, bool research) {
    // The prompt helper or a transcription may hold the window busy: an edit or a cut of later turns must not change
    // the conversation for a start that is then refused.
    if (INT_RefuseWhenBusy(window))
        return false;
    const LMChat_EditState edit = LMChat_Edit();
    const int32_t kind = LMChat_SendKind(edit.mode, research);
    const LMChat_IQSettings& iq = LMChat_CurrentIQ();
    switch (kind) {
        case kLMChatJobGenerate:
            return LMChat_StartGenerationJob(window, kind, 0, text, iq);
        case kLMChatJobResearch:
            return LMChat_StartResearchJob(window, kind, 0, 0, text);
        case kLMChatJobInsert:
        case kLMChatJobInsertResearch:
            LMChat_TruncateAfter(edit.targetId);
            INT_AfterConversationChange(window, true);
            return kind == kLMChatJobInsert ? LMChat_StartGenerationJob(window, kind, edit.targetId, text, iq)
                                            : LMChat_StartResearchJob(window, kind, 0, edit.targetId, text);
        default:
            break;
    }
    if (!LMChat_EditMessage(edit.targetId, text)) {
        LMChat_ShowMessageBox(window, "Failed to update message.", "Error", MB_OK | MB_ICONERROR);
        return true;  // nothing started, and no beep: the box said why
    }
    if (kind == kLMChatJobRecalculate) {
        LMCHAT_CALL_HOOK("LMChat_Send", cancelEdit, window);
        INT_AfterConversationChange(window, false);
        return LMChat_StartRecalculationJob(window, kind, edit.targetId, iq);
    }
    LMChat_TruncateAfter(edit.targetId);
    INT_AfterConversationChange(window, true);
    return LMChat_StartResearchJob(window, kind, edit.targetId, 0, text);
}

}  // namespace

// --- seams

void LMChat_SetJobRunners(LMChat_GenerateFn generate, LMChat_ResearchFn research) {
    g_generate.store(generate);
    g_research.store(research);
}

// --- job record

void LMChat_ResetJob() {
    g_job = Job{};
}

// A job counts until its worker has ended and its completion has been handled (or its window is gone).
bool LMChat_JobActive() {
    return g_workerAlive.load() || (g_job.active && g_job.window != nullptr && IsWindow(g_job.window));
}

bool LMChat_StartGenerationJob(HWND window,
                               int32_t kind,
                               int32_t insertAfterId,
                               const std::string& text,
                               const LMChat_IQSettings& settings) {
    if (INT_RefuseWhenBusy(window))
        return false;
    LMChat_ResetJob();
    auto run = INT_NewRun(window, settings);
    run->userText = LMChat_CutText(Trim(text), kLMChatJobPromptBytes);
    g_job.insertAfterId = insertAfterId;
    return INT_StartWorker(window, kind, run);
}

bool LMChat_StartResearchJob(HWND window,
                             int32_t kind,
                             int32_t targetId,
                             int32_t insertAfterId,
                             const std::string& text) {
    if (INT_RefuseWhenBusy(window))
        return false;
    LMChat_ReadResearchControls(window);
    // The topic derivation needs a model; it is chosen here, on the window's thread, never by the worker.
    const LMChat_PartHooks& hooks = LMChat_Hooks();
    if (hooks.currentModels != nullptr && Trim(hooks.currentModels().modelA).empty())
        LMCHAT_CALL_HOOK("LMChat_StartResearchJob", autoSelectModelIfNeeded, window);
    const LMChat_SettingsRecord& s = LMChat_Settings();
    LMChat_ResetJob();
    auto run = INT_NewRun(window, LMChat_CurrentIQ());
    run->research = LMChat_CaptureResearchContext(window);
    run->research.exec = run->exec;
    run->timeBudget = LMChat_ClampResearchBudget(s.ResearchTimeBudgetSec);
    run->depth = LMChat_ClampResearchDepth(s.ResearchMaxDepth);
    run->includeSources = LMChat_WantsSources(text) || s.ResearchIncludeSources != 0 ? 1 : 0;
    run->userText = LMChat_CutText(Trim(text), kLMChatResearchPromptBytes);
    g_job.targetId = targetId;
    g_job.insertAfterId = insertAfterId;
    g_job.depth = run->depth;
    return INT_StartWorker(window, kind, run);
}

bool LMChat_StartRecalculationJob(HWND window, int32_t kind, int32_t targetId, const LMChat_IQSettings& settings) {
    if (INT_RefuseWhenBusy(window))
        return false;
    if (!LMChat_NodeExists(targetId) || LMChat_CountFromHere(targetId) == 0)
        return false;
    LMChat_ResetJob();
    auto run = INT_NewRun(window, settings);
    for (int32_t id = targetId; id != 0 && run->turns.size() < static_cast<size_t>(kLMChatMaxRecalcTurns);) {
        const LMChat_MessageNode* node = LMChat_Node(id);
        if (node == nullptr)
            break;
        run->turns.push_back(TurnInput{id, node->userText});
        id = node->nextId;
    }
    g_job.targetId = targetId;
    g_job.total = static_cast<int32_t>(run->turns.size());
    return INT_StartWorker(window, kind, run);
}

void LMChat_OnWorkerDone(HWND window, WPARAM kindParam) {
    KillTimer(window, kLMChatTimerJobProgress);
    const std::shared_ptr<JobRun> run = g_job.run;
    const int32_t kind = kindParam != 0 ? static_cast<int32_t>(kindParam) : g_job.kind;
    if (run == nullptr || run->kind != kind) {
        MCP_Log(kLogWarn, "LMChat_OnWorkerDone: no job of kind " + std::to_string(kind) + " waits for completion.");
        return;
    }
    const bool cancelled = run->cancelled || LMChat_GetGenerationStatus() == kLMChatStopRequested;
    run->cancelled = cancelled;
    g_job.active = false;
    LMChat_SetGenerationStatus(window, kLMChatIdle);
    switch (kind) {
        case kLMChatJobRecalculate:
            INT_FinishRecalculation(window, *run, cancelled);
            break;
        case kLMChatJobEditResearch:
            INT_FinishEditResearch(window, *run);
            break;
        default:
            INT_FinishAdd(window, kind, *run);
            break;
    }
    LMChat_ResetJob();
    LMChat_SendQueued(window);
    LMChat_CloseIfPending(window);
}

void LMChat_UpdateJobStatusText(HWND window) {
    if (!g_job.active || g_job.run == nullptr)
        return;
    const LMChat_WindowState& state = LMChat_State();
    LMChat_JobProgress p;
    p.kind = g_job.kind;
    p.elapsedSec = LMChat_ElapsedSeconds(g_job.startTick, GetTickCount());
    p.stopRequested = state.cancelRequested != 0;
    p.closePending = state.closePending != 0;
    p.depth = g_job.depth;
    p.progress = g_job.run->progress.load();
    p.total = g_job.total;
    LMChat_SetGenerationStatusText(window, p.stopRequested ? kLMChatStopRequested : kLMChatGenerating,
                                   LMChat_JobStatusText(p));
}

// --- commands

void LMChat_Send(HWND window) {
    const std::string text = Trim(LMChat_GetCtlText(window, kLMChatInput));
    if (text.empty()) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    const int32_t status = LMChat_GetGenerationStatus();
    if (LMChat_State().running != 0 || status == kLMChatGenerating || status == kLMChatStopRequested) {
        const bool research = LMChat_GetCheck(window, kLMChatResearchOnce) != 0;
        const std::string queued = LMChat_QueueMessage(text, research);
        if (research)
            LMChat_SetCheck(window, kLMChatResearchOnce, 0);
        INT_Status(window, queued);
        return;
    }
    const bool research = LMChat_GetCheck(window, kLMChatResearchOnce) != 0;
    if (research)
        LMChat_SetCheck(window, kLMChatResearchOnce, 0);
    if (!research && INT_NeedModel(window))
        return;
    if (!INT_StartForMode(window, text, research) && LMChat_State().closePending == 0)
        MessageBeep(MB_ICONWARNING);
}

void LMChat_SendQueued(HWND window) {
    LMChat_QueuedMessage message;
    if (!LMChat_TakeQueued(LMChat_State().closePending != 0, LMChat_State().running != 0, message))
        return;
    if (message.research)
        LMChat_SetCheck(window, kLMChatResearchOnce, 1);
    if (Trim(message.text).empty())
        return;
    LMChat_SetCtlText(window, kLMChatInput, message.text);
    INT_Status(window, "Sending queued message...");
    LMChat_Send(window);
}

void LMChat_OnRegenerate(HWND window, int32_t nodeId) {
    MCP_Log(kLogInfo, "LMChat_OnRegenerate: MsgID=" + std::to_string(nodeId));
    if (!LMChat_NodeExists(nodeId)) {
        MCP_Log(kLogWarn, "LMChat_OnRegenerate: Invalid node ID");
        return;
    }
    if (INT_NeedModel(window))
        return;
    MCP_Log(kLogInfo, "LMChat_OnRegenerate: Recalculating from MsgID=" + std::to_string(nodeId));
    LMChat_RecalculateFrom(window, nodeId, LMChat_CurrentIQ());
    LMCHAT_CALL_HOOK("LMChat_OnRegenerate", markChanged, window);
    LMChat_SendQueued(window);
}

void LMChat_Stop(HWND window) {
    LMChat_RequestStop(window);
}

void LMChat_FillWorkerHooks(LMChat_PartHooks& hooks) {
    hooks.send = &LMChat_Send;
    hooks.stop = &LMChat_Stop;
    hooks.onRegenerate = &LMChat_OnRegenerate;
    hooks.startRecalculationJob = &LMChat_StartRecalculationJob;
    hooks.onWorkerDone = &LMChat_OnWorkerDone;
    hooks.updateJobStatusText = &LMChat_UpdateJobStatusText;
    hooks.jobActive = &LMChat_JobActive;
    hooks.dropQueuedMessage = &LMChat_DropQueuedMessage;
    hooks.resetJob = &LMChat_ResetJob;
}

void LMChat_InstallWorkerHooks() {
    LMChat_PartHooks hooks = LMChat_Hooks();
    LMChat_FillWorkerHooks(hooks);
    LMChat_SetPartHooks(hooks);
}

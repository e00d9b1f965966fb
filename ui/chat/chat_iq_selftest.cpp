// The chat window's IQ self-test. It changes the live chat state (the current chat IQ settings end as the Settings
// Hub applied them) and is meant for a program run that does nothing else.
//
// The Settings Hub's IQTools page is the page the chat window's "Configure IQTools..." opens. It has no control for
// the execution flow (its commit leaves the shared flow alone), so the round trip checks that the seeded flow comes
// back unchanged; the two flows of the execution step are set on the execution records themselves.
//
// State: g_job, the latest execution job. The window thread creates it and replaces it; the execution's worker
// holds a reference of its own until it ends, so a worker that outlives its wait never writes into freed memory.
// Of the job the worker writes answer, thinking and rc before it clears workerRunning (release); the window thread
// reads them only after it saw workerRunning cleared (acquire).
#include "ui/chat/chat_iq_selftest.h"

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/iq/iq_bridge.h"
#include "ai/iq/iq_tasks.h"
#include "config/config_loader.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_iq_options.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/settings/hub_fields.h"
#include "trading/hub/settings/preset_selector.h"
#include "trading/hub/settings/settings_entry.h"
#include "trading/hub/settings/settings_hub_iq_page.h"
#include "trading/hub/settings/settings_hub_layout.h"
#include "trading/hub/settings/settings_hub_window.h"
#include "ui/chat/chat_exec.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_provider.h"
#include "ui/chat/chat_selftest.h"
#include "ui/chat/chat_window.h"

namespace {

constexpr int32_t kDialogWaitMs = 2500;
constexpr int32_t kHubPollMs = 25;
constexpr int32_t kCloseWaitMs = 200;
constexpr int32_t kSettleMs = 100;
constexpr int32_t kProgressTimeoutMs = 30000;
constexpr int32_t kProgressPollMs = 75;
constexpr DWORD kAfterWorkerMs = 1500;  // how long running tasks may still show up once the worker ended
constexpr int32_t kWorkerWaitMs = 15000;
constexpr int32_t kWorkerPollMs = 50;
constexpr uint32_t kWorkerStackBytes = 1024 * 1024;
constexpr int32_t kMinRuntimeSec = 900;

constexpr char kSeedChain[] = "multivote,betterprompt";
constexpr char kSeedExecMode[] = "auto";
constexpr char kDialogChain[] = "scanner,betterprompt,validate";
constexpr char kDialogPreset[] = "MANUAL";
constexpr char kDialogSoftTimeout[] = "45";
constexpr char kDialogTemplate[] = "Manual diag template: improve the prompt but preserve numeric constraints.";
constexpr char kTemplateMark[] = "MANUAL DIAG TEMPLATE";
constexpr char kExecChain[] = "betterprompt,validate,selfcritique";
constexpr int32_t kExecSoftTimeoutSec = 8;
constexpr char kExecPrompt[] =
    "Rewrite this request more clearly while preserving all numeric constraints: calculate 2+2.";

// Controls of the hub's IQTools page.
constexpr int32_t kDirectBox = 5422;
constexpr int32_t kToolsBox = 5423;
constexpr int32_t kSoftTimeoutBox = 5465;
constexpr int32_t kDelayBox = 5466;
constexpr int32_t kTemplateBox = 5458;

struct PageField {
    int32_t id;
    const char* text;
};
// ChainOfThought steps, SelfCritique iterations, SelfCritique quality, MultiVote votes, validate attempts,
// CrossResolve rounds, Ensemble aspects, Debate rounds.
constexpr PageField kDialogNumbers[] = {{5424, "4"}, {5425, "3"}, {2168, "85"}, {5427, "5"},
                                        {5428, "4"}, {2165, "2"}, {2166, "4"},  {2167, "3"}};
// Guard profile, MultiVote mode, validate type, Ensemble merge, Debate conclusion.
constexpr PageField kDialogWords[] = {{5459, "legacy_inproc"},
                                      {2163, "synthesize"},
                                      {2169, "logic"},
                                      {2170, "parallel"},
                                      {2171, "synthesis"}};

struct LMChatIQDiagJob {
    LMChat_IQSettings settings;
    LMChat_ExecInputs inputs;  // the window's, captured on its thread before the worker starts
    std::string prompt, answer, thinking;
    int32_t rc = 0;
    std::atomic<int32_t> workerRunning{0};
};
std::shared_ptr<LMChatIQDiagJob> g_job;

// Texts are UTF-8; the wide log call keeps them whole.
void INT_Info(const std::string& text) {
    MCP_Log(kLogInfo, plain::WideReplacing(text));
}

void INT_Warn(const std::string& text) {
    MCP_Log(kLogWarn, plain::WideReplacing(text));
}

std::string INT_Flag(bool on) {
    return on ? "1" : "0";
}

std::string INT_Handle(HWND window) {
    return std::to_string(reinterpret_cast<uintptr_t>(window));
}

std::string INT_Folded(const std::string& text) {
    return plain::Lower(plain::Trim(text));
}

LMChat_IQSettings INT_SeedSettings() {
    LMChat_IQSettings s;
    s.chainCsv = kSeedChain;
    s.execMode = kSeedExecMode;
    s.useDirect = 1;
    s.useTools = 1;
    s.cotSteps = 3;
    s.mvVotes = 3;
    s.selfIters = 2;
    s.selfQuality = 75;
    s.valAttempts = 2;
    s.crossRounds = 2;
    s.ensAspects = 3;
    s.debRounds = 2;
    s.guardProfile = "legacy_inproc";
    s.mvMode = "synthesize";
    s.valType = "all";
    s.ensMerge = "sequential";
    s.debConclusion = "both";
    s.softTimeoutSec = 60;
    s.betterPromptPreset = "AUTO";
    return s;
}

// The shared values the chat window hands over, so that the reload must bring every one of them back.
void INT_EmptySharedIq() {
    KT_ConsoleSettings& s = KT_Settings();
    s.iq_chain.clear();
    s.iq_exec_mode.clear();
    s.use_direct = s.use_iqtools = 0;
    s.cot_max_steps = s.mv_vote_count = s.self_iterations = s.self_quality_threshold = 0;
    s.val_max_attempts = s.cross_max_rounds = s.ens_aspect_count = s.deb_rounds = 0;
    s.iq_guard_profile.clear();
    s.mv_mode.clear();
    s.val_validation_type.clear();
    s.ens_merge_strategy.clear();
    s.deb_conclusion_type.clear();
    s.soft_timeout_seconds = 0;
    s.delay_until_free = 0;
    s.betterprompt_preset_key.clear();
    s.betterprompt_manual_template.clear();
}

// The open hub once it has its OK button, which commits the active page and closes the hub; null after the
// time-out.
HWND INT_WaitForHub(int32_t timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        const HWND hub = SettingsHub_Window();
        if (hub != nullptr && IsWindow(hub) && GetDlgItem(hub, kHubOk) != nullptr)
            return hub;
        if (GetTickCount() - start > static_cast<DWORD>(timeoutMs))
            return nullptr;
        LMChatDiag_PumpFor(kHubPollMs);
    }
}

// The dependent controls are refreshed by the page's own routines before the template goes in: only a MANUAL
// preset makes the template box editable.
void INT_FillPage(HWND hub) {
    KT_IqDlg_SetChain(hub, kDialogChain);
    KT_SetCheck(hub, kDirectBox, 0);
    KT_SetCheck(hub, kToolsBox, 1);
    for (const PageField& f : kDialogNumbers)
        SettingsHub_SetText(hub, f.id, f.text);
    for (const PageField& f : kDialogWords)
        SettingsHub_ComboSelectText(hub, f.id, f.text);
    SettingsHub_SetText(hub, kSoftTimeoutBox, kDialogSoftTimeout);
    KT_SetCheck(hub, kDelayBox, 1);
    KT_IqDlg_FillPresetCombo(hub, kDialogPreset);
    KT_IqDlg_ClearSteps(hub);
    KT_IqDlg_UpdatePresetMode(hub);
    KT_IqDlg_UpdateParamControls(hub);
    SettingsHub_SetText(hub, kTemplateBox, kDialogTemplate);
}

// The page has no flow control: the flow shown is the one its target handed to the shared options.
std::string INT_PageLine(const std::string& label, HWND hub, const std::string& chain, const std::string& preset) {
    return label + ": chain=" + chain + ", exec=" + INT_Folded(KT_Settings().iq_exec_mode) +
           ", direct=" + INT_Flag(KT_GetCheck(hub, kDirectBox)) + ", tools=" + INT_Flag(KT_GetCheck(hub, kToolsBox)) +
           ", bp=" + preset;
}

// Step 6: what the chat record and the reloaded shared options hold after the round trip.
bool INT_AppliedValuesHold() {
    const LMChat_IQSettings& s = LMChat_CurrentIQ();
    const KT_ConsoleSettings& shared = KT_Settings();
    bool pass = true;
    const auto check = [&pass](bool holds, const std::string& warning) {
        if (!holds) {
            INT_Warn(warning);
            pass = false;
        }
    };
    const std::string chain = plain::Lower(LMChat_FixedText(s.chainCsv));
    check(chain == kDialogChain, "LMChatIQDiag: apply chain mismatch -> " + chain);
    const std::string sharedChain = INT_Folded(shared.iq_chain);
    check(sharedChain == kDialogChain, "LMChatIQDiag: reload chain mismatch -> " + sharedChain);
    const std::string mode = plain::Lower(LMChat_FixedText(s.execMode));
    check(mode == kSeedExecMode, "LMChatIQDiag: apply exec mismatch -> " + mode);
    check(s.useDirect == 0 && shared.use_direct == 0, "LMChatIQDiag: direct LM state mismatch after apply/reload.");
    const std::string preset = IQBP_NormalizeKey(shared.betterprompt_preset_key);
    check(preset == kDialogPreset, "LMChatIQDiag: preset mismatch -> " + preset);
    check(plain::Upper(shared.betterprompt_manual_template).find(kTemplateMark) != std::string::npos,
          "LMChatIQDiag: manual template missing after reload.");
    return pass;
}

// Steps 2 to 6: seed, save through the page, empty the shared options, reload, reopen and check.
bool INT_RoundTrip(HWND window) {
    LMChat_CurrentIQ() = INT_SeedSettings();
    LMChat_IQ_LogSettings("DiagSeed", LMChat_CurrentIQ());
    LoadShared();
    LMChatIQDiag_LogShared("loaded", window);
    bool pass = LMChatIQDiagDialog(window);
    LMChat_IQ_LogSettings("DiagAfterDialogSave", LMChat_CurrentIQ());
    INT_EmptySharedIq();
    LoadShared();
    LMChatIQDiag_LogShared("reloaded", window);
    if (!LMChatIQDiagDialogReload(window, kDialogChain, kSeedExecMode, kDialogPreset)) {
        INT_Warn("LMChatIQDiag: shared IQ dialog reload mismatch.");
        pass = false;
    }
    return INT_AppliedValuesHold() && pass;
}

// One execution of the record in the given flow; true when the expected running tasks were seen.
bool INT_RunFlow(const LMChat_IQSettings& base,
                 const std::string& mode,
                 int32_t expected,
                 int32_t& peak,
                 std::string& tools) {
    LMChat_IQSettings s = base;
    s.execMode = mode;
    InterlockedExchange(&LMChat_State().running, 1);
    std::string answer, thinking;
    const bool rc = LMChatIQDiagExec(s, kExecPrompt, expected, answer, thinking, tools, peak);
    INT_Info("LMChatIQDiagExec[" + mode + "]: rc=" + INT_Flag(rc) + ", peak_running=" + std::to_string(peak) +
             ", resp_len=" + std::to_string(answer.size()) + ", tools=" + tools);
    return rc;
}

// Step 7. The window's running flag and the IQ runtime limit are raised for the runs and put back afterwards.
bool INT_RunExecutions(HWND window) {
    if (!LMChat_AutoSelectModelIfNeeded(window)) {
        INT_Warn("LMChatIQDiagExec: skipped because no model/provider route is available.");
        return true;
    }
    LMChat_IQSettings exec = LMChat_CurrentIQ();
    exec.chainCsv = kExecChain;
    LMChat_SetChainFlags(exec, exec.chainCsv);
    exec.softTimeoutSec = kExecSoftTimeoutSec;
    exec.useDirect = 0;
    exec.useTools = 1;
    const LONG savedRunning = LMChat_State().running;
    const int32_t savedRuntime = MCP_IQAsyncMaxRuntimeSec.load();
    MCP_IQAsyncMaxRuntimeSec.store(std::max(savedRuntime, kMinRuntimeSec));
    int32_t peak = 0;
    std::string tools;
    bool pass = INT_RunFlow(exec, "pipeline", 1, peak, tools);
    if (peak < 1 || tools.empty()) {
        INT_Warn("LMChatIQDiagExec[pipeline]: shared execution did not expose active IQAsync progress.");
        pass = false;
    }
    pass = INT_RunFlow(exec, "fanout", 2, peak, tools) && pass;
    InterlockedExchange(&LMChat_State().running, savedRunning);
    MCP_IQAsyncMaxRuntimeSec.store(savedRuntime);
    if (peak < 2) {
        INT_Warn("LMChatIQDiagExec[fanout]: shared fanout execution did not expose parallel IQAsync progress.");
        pass = false;
    }
    return pass;
}

// The worker owns its reference to the job (handed over on the heap) and drops it when it ends.
DWORD WINAPI LMChatIQDiag_Worker(LPVOID param) {
    const std::unique_ptr<std::shared_ptr<LMChatIQDiagJob>> own(static_cast<std::shared_ptr<LMChatIQDiagJob>*>(param));
    LMChatIQDiagJob& job = **own;
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    std::string answer, thinking;
    const bool rc = LMChat_ExecuteWithIQTools(job.prompt, job.settings, job.inputs, answer, thinking);
    job.answer = answer;
    job.thinking = thinking;
    job.rc = rc ? 1 : 0;
    if (com)
        CoUninitialize();
    job.workerRunning.store(0, std::memory_order_release);
    return 0;
}

HANDLE INT_StartWorker(const std::shared_ptr<LMChatIQDiagJob>& job) {
    auto* reference = new std::shared_ptr<LMChatIQDiagJob>(job);
    const HANDLE thread = CreateThread(nullptr, kWorkerStackBytes, &LMChatIQDiag_Worker, reference,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        const DWORD err = GetLastError();
        delete reference;
        INT_Warn("LMChatIQDiagExec: could not start execution worker.");
        MCP_Log(kLogDebug, "LMChatIQDiagExec: CreateThread failed, code " + std::to_string(err));
    }
    return thread;
}

bool INT_WaitForWorker(const LMChatIQDiagJob& job, int32_t timeoutMs) {
    const DWORD start = GetTickCount();
    while (job.workerRunning.load(std::memory_order_acquire) != 0) {
        if (GetTickCount() - start > static_cast<DWORD>(timeoutMs))
            return false;
        LMChatDiag_PumpFor(kWorkerPollMs);
    }
    return true;
}

// The tasks queued or running now; every task's tool (trimmed, lower case) joins the list once.
int32_t INT_RunningTasks(std::string& tools, int32_t& count) {
    std::vector<std::string> ids, names, progress, previews;
    std::vector<int32_t> statuses, elapsed;
    count = 0;
    IQAsync_Snapshot(ids, names, statuses, elapsed, progress, previews, count);
    int32_t running = 0;
    for (int32_t i = 1; i <= count; ++i) {
        if (statuses[i] == kIQQueued || statuses[i] == kIQRunning)
            ++running;
        const std::string tool = INT_Folded(names[i]);
        if (!tool.empty() && !LMChat_CsvContains(tools, tool))
            tools += (tools.empty() ? "" : ",") + tool;
    }
    return running;
}

std::string INT_SharedLine(const std::string& tag, HWND window) {
    const KT_ConsoleSettings& s = KT_Settings();
    const auto n = [](int32_t v) { return std::to_string(v); };
    return "LMChatIQDiag[" + tag + "]: target=" + INT_Flag(INT_KT_IsChatWindow(window)) + ", chain=" + s.iq_chain +
           ", exec=" + s.iq_exec_mode + ", direct=" + n(s.use_direct) + ", tools=" + n(s.use_iqtools) +
           ", cot=" + n(s.cot_max_steps) + ", mv=" + n(s.mv_vote_count) + ":" + s.mv_mode +
           ", val=" + n(s.val_max_attempts) + ":" + s.val_validation_type + ", cross=" + n(s.cross_max_rounds) +
           ", ens=" + n(s.ens_aspect_count) + ":" + s.ens_merge_strategy + ", deb=" + n(s.deb_rounds) + ":" +
           s.deb_conclusion_type + ", timeout=" + n(s.soft_timeout_seconds) + ", delayfree=" + n(s.delay_until_free) +
           ", bp=" + s.betterprompt_preset_key +
           ", manual_len=" + std::to_string(plain::Trim(s.betterprompt_manual_template).size());
}

}  // namespace

void LMChatIQDiag_LogShared(const std::string& tag, HWND window) {
    INT_Info(INT_SharedLine(tag, window));
}

// True only when the hub opened, took the values and closed itself on OK; a hub that stays open (its commit
// refused, or the close held back) is left open and fails the step.
bool LMChatIQDiagDialog(HWND chat) {
    INT_KT_ShowSchedIQDialogEx(chat, false);
    const HWND hub = INT_WaitForHub(kDialogWaitMs);
    if (hub == nullptr) {
        INT_Warn("LMChatIQDiagDialog: shared IQ dialog did not open.");
        return false;
    }
    ShowWindow(hub, SW_HIDE);
    INT_Info("LMChatIQDiagDialog: opened hwnd=" + INT_Handle(hub));
    INT_FillPage(hub);
    INT_Info(INT_PageLine("LMChatIQDiagDialog[before_save]", hub, KT_IqDlg_ChainFromList(hub),
                          KT_IqDlg_SelectedPresetKey(hub)));
    SendMessageW(GetDlgItem(hub, kHubOk), BM_CLICK, 0, 0);
    if (LMChatDiag_WaitForControl(hub, 0, kCloseWaitMs) != 0)
        LMChatDiag_PumpFor(kSettleMs);
    if (IsWindow(hub)) {
        INT_Warn("LMChatIQDiagDialog: shared IQ dialog did not close after Save.");
        return false;
    }
    return true;
}

// The reopened hub is destroyed again whatever it showed.
bool LMChatIQDiagDialogReload(HWND chat,
                              const std::string& chain,
                              const std::string& execMode,
                              const std::string& preset) {
    INT_KT_ShowSchedIQDialogEx(chat, false);
    const HWND hub = INT_WaitForHub(kDialogWaitMs);
    if (hub == nullptr) {
        INT_Warn("LMChatIQDiagDialogReload: shared IQ dialog did not reopen.");
        return false;
    }
    ShowWindow(hub, SW_HIDE);
    const std::string shownChain = INT_Folded(KT_IqDlg_ChainFromList(hub));
    const std::string shownPreset = IQBP_NormalizeKey(KT_IqDlg_SelectedPresetKey(hub));
    const std::string shownTemplate = SettingsHub_GetText(hub, kTemplateBox);
    INT_Info(INT_PageLine("LMChatIQDiagDialog[reopen]", hub, shownChain, shownPreset) +
             ", manual_len=" + std::to_string(shownTemplate.size()));
    const bool shown = shownChain == INT_Folded(chain) &&
                       INT_Folded(KT_Settings().iq_exec_mode) == INT_Folded(execMode) &&
                       shownPreset == IQBP_NormalizeKey(preset) &&
                       plain::Upper(shownTemplate).find(kTemplateMark) != std::string::npos;
    DestroyWindow(hub);
    LMChatDiag_PumpFor(kSettleMs);
    return shown;
}

bool LMChatIQDiagProgress(int32_t expected, int32_t timeoutMs, std::string& tools, int32_t& peak) {
    tools.clear();
    peak = 0;
    const std::shared_ptr<LMChatIQDiagJob> job = g_job;
    const DWORD start = GetTickCount();
    DWORD endedAt = 0;
    bool ended = false;
    int32_t loggedCount = -1, loggedRunning = -1;
    for (;;) {
        int32_t count = 0;
        const int32_t running = INT_RunningTasks(tools, count);
        peak = std::max(peak, running);
        if (count != loggedCount || running != loggedRunning) {
            INT_Info("LMChatIQDiagProgress: snapshot_count=" + std::to_string(count) + ", running_now=" +
                     std::to_string(running) + ", peak_running=" + std::to_string(peak) + ", tools=" + tools);
            loggedCount = count;
            loggedRunning = running;
        }
        if (peak >= expected)
            return true;
        const DWORD now = GetTickCount();
        if (!ended && (job == nullptr || job->workerRunning.load(std::memory_order_acquire) == 0)) {
            ended = true;
            endedAt = now;
        }
        if ((ended && now - endedAt >= kAfterWorkerMs) || now - start >= static_cast<DWORD>(timeoutMs))
            break;
        LMChatDiag_PumpFor(kProgressPollMs);
    }
    INT_Warn("LMChatIQDiagProgress: peak_running=" + std::to_string(peak) + ", expected>=" + std::to_string(expected) +
             ", tools=" + tools);
    return false;
}

// Once the expected tasks were seen the run is not waited out: the window's running flag is cleared and every IQ
// task stopped, which ends the execution early.
bool LMChatIQDiagExec(const LMChat_IQSettings& settings,
                      const std::string& prompt,
                      int32_t expectedParallel,
                      std::string& answer,
                      std::string& thinking,
                      std::string& tools,
                      int32_t& peak) {
    answer.clear();
    thinking.clear();
    tools.clear();
    peak = 0;
    const auto job = std::make_shared<LMChatIQDiagJob>();
    job->settings = settings;
    job->prompt = prompt;
    job->inputs = LMChat_CaptureExecInputs(LMChat_GetWindow());
    job->workerRunning.store(1);
    g_job = job;
    IQAsync_ReleaseAll();
    const HANDLE thread = INT_StartWorker(job);
    if (thread == nullptr) {
        job->workerRunning.store(0);
        return false;
    }
    const bool seen = LMChatIQDiagProgress(expectedParallel, kProgressTimeoutMs, tools, peak);
    if (seen) {
        InterlockedExchange(&LMChat_State().running, 0);
        MCP_IQ_StopAllOperations(0);
    }
    const bool ended = INT_WaitForWorker(*job, kWorkerWaitMs);
    CloseHandle(thread);
    if (!ended) {
        INT_Warn("LMChatIQDiagExec: worker did not finish after async reset.");
        return false;
    }
    MCP_Log(kLogDebug, "LMChatIQDiagExec: execution ended, rc=" + std::to_string(job->rc));
    answer = job->answer;
    thinking = job->thinking;
    return seen;
}

bool LMChatIQDiag(HWND parent) {
    INT_Info("LMChatIQDiag: START");
    bool opened = false;
    const HWND window = LMChatDiag_GetWindow(parent, kLMChatConfigureIQ, 0, opened);
    if (window == nullptr) {
        INT_Warn("LMChatIQDiag: LMChat window could not be created.");
        return false;
    }
    ShowWindow(window, SW_HIDE);
    const bool detected = INT_KT_IsChatWindow(window);
    INT_Info("LMChatIQDiag: LMChat hwnd=" + INT_Handle(window) + ", target_detect=" + INT_Flag(detected));
    bool pass = detected;
    if (!detected)
        INT_Warn("LMChatIQDiag: shared IQ target detection failed for LMChat.");
    pass = INT_RoundTrip(window) && pass;
    pass = INT_RunExecutions(window) && pass;
    if (opened && IsWindow(window))
        DestroyWindow(window);
    INT_Info(std::string("LMChatIQDiag: END result=") + (pass ? "PASS" : "FAIL"));
    return pass;
}

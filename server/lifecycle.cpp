#include "server/lifecycle.h"

#include <atomic>
#include <exception>
#include <mutex>

#include "ai/iq/iq_bridge.h"
#include "ai/iq/iq_exec.h"
#include "ai/iq/iq_task_life.h"
#include "ai/providers/anthropic_client.h"
#include "ai/providers/deepseek_client.h"
#include "ai/providers/gemini_settings.h"
#include "ai/providers/groq_settings.h"
#include "ai/providers/openai_config.h"
#include "ai/providers/openai_settings.h"
#include "ai/providers/openrouter_settings.h"
#include "ai/local/endpoint_profile.h"
#include "config/command_whitelist.h"
#include "config/config_file.h"
#include "config/config_loader.h"
#include "config/config_verify.h"
#include "config/credentials.h"
#include "tools/registry/tool_flags.h"
#include "config/file_utils.h"
#include "config/path_resolve.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_front_door.h"
#include "net/http_internal.h"
#include "net/http_state.h"
#include "net/server_ops.h"
#include "core/text_encoding.h"
#include "script/command_queue.h"
#include "script/jobs.h"
#include "script/knowledge_base.h"
#include "script/recipes.h"
#include "server/activity.h"
#include "server/jsonrpc.h"
#include "server/lifecycle_internal.h"
#include "server/listener.h"
#include "server/methods.h"
#include "core/log.h"
#include "server/sessions.h"
#include "shell/client_workers.h"
#include "timers/timer_executors.h"
#include "timers/timer_ops.h"
#include "timers/timer_trading.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_iq_options.h"
#include "trading/console/kt_wiring.h"
#include "trading/intelligence/tiq_contract.h"
#include "trading/intelligence/tiq_cycle.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_iqcfg.h"
#include "ui/arena/arena_jobs.h"
#include "ui/arena/arena_request.h"
#include "shell/main_window.h"
#include "tools/computer_use/cu_region.h"
#include "tools/mail/mail_config.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/tool_io_memory.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_states.h"
#include "tools/registry/tools_list.h"
#include "tools/system/memory_store.h"
#include "trading/hub/settings/settings_hub_scheduler_page.h"
#include "trading/hub/settings/settings_hub_window.h"
#include "ui/chat/chat_iq.h"
#include "ui/chat/chat_wiring.h"
#include "ui/chat/chat_worker.h"
#include "ui/iq/st_history.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_run.h"
#include "ui/iq/st_save.h"
#include "ui/iq/st_schedule.h"
#include "ui/iq/st_timer_commands.h"
#include "ui/iq/st_timer_list.h"
#include "ui/iq/st_voice.h"
#include "ui/iq/st_trace.h"
#include "ui/cloud/cred_registry.h"
#include "json/json_doc.h"

std::atomic<int32_t> MCP_ServerStopFlag{0};
std::atomic<int32_t> MCP_ShutdownRequestFlag{0};
std::atomic<uint8_t> MCP_ForceEndFlag{0};
std::atomic<uint8_t> MCP_ListenerRunningFlag{0};
std::atomic<uint8_t> MCP_ListenerFailedFlag{0};

namespace {

constexpr DWORD kListenerStackBytes = 1048576;
constexpr DWORD kStopSettleMs = 250;
constexpr DWORD kListenerJoinMs = 5000;

// Lifecycle state: written by the lifecycle operations on the main thread, read by any thread.
std::atomic<int32_t> g_initialized{0};
std::atomic<int32_t> g_locksCreated{0};
std::atomic<HANDLE> g_listenerThread{nullptr};

std::atomic<int32_t> g_execTimeoutMs{60000};
std::atomic<int32_t> g_syncWaitTimeoutMs{60000};
std::atomic<int32_t> g_handshakeTimeoutMs{15000};
std::atomic<int32_t> g_startupTimeoutMs{9000};
std::atomic<int32_t> g_jobRetentionSec{300};
std::atomic<int32_t> g_hexDump{0};
std::atomic<int32_t> g_queueMode{0};

// g_pathLock guards the folder texts below.
std::mutex g_pathLock;
std::wstring g_configPath;
std::wstring g_configFolder;
std::wstring g_memoryFolder;

// Number as the standard number-to-text conversion writes it: a blank before a value that is not negative.
std::string INT_NumText(int64_t v) {
    return (v >= 0 ? " " : "") + std::to_string(v);
}

void INT_InitServerLocks() {
    if (g_locksCreated.load())
        return;
    MCP_Log_Init();
    INT_InitClientWorkerTable();
    g_locksCreated.store(1);
}

void INT_ResetServerTables() {
    MCP_ResetScriptJobs();
    MCP_ResetCommandQueue();
    INT_ClearUserRecipes();
    INT_KbInitTables();
    MCP_MemoryInitTree();
    INT_InitRegCategoryTable();
    INT_SetShortRegistrationFlag(0);
}

// A client's cancellation of a request cancels the IQ task the request started; its record is not kept for good.
void INT_CancelIqTaskOfRequest(const std::string& taskId, const std::string& reason) {
    IQAsync_CancelOnNotification(taskId, reason, 0);
}

// The chat window's copies of the shared IQ options: read before the Schedule + IQ page shows them, written back
// when the page is saved for the chat window.
void INT_InstallChatSharedIqHooks() {
    KT_SharedIqHooks shared = INT_KT_GetSharedIqHooks();  // the arena's entries stay
    shared.loadShared = &LoadShared;
    shared.applyShared = &ApplyShared;
    INT_KT_SetSharedIqHooks(shared);
}

// The timer dialog code the settings hub's Scheduler page drives on the hub window (the timed results and the trace
// view come from the page's own installation).
void INT_InstallSettingsHubTimerHooks() {
    SettingsHub_TimerDialogHooks dialog = SettingsHub_TimerDialog();
    dialog.canClose = &INT_ST_CanClose;
    dialog.initTimerListView = &INT_ST_InitTimerListView;
    SettingsHub_SetTimerDialogHooks(dialog);
    SettingsHub_SchedulerHooks scheduler = SettingsHub_GetSchedulerHooks();
    scheduler.setScheduleType = &INT_ST_SetScheduleType;
    scheduler.validateSchedule = &INT_ST_ValidateSchedule;
    scheduler.scheduleSummary = &INT_ST_ScheduleSummary;
    scheduler.saveDialog = [](HWND hub) { return INT_ST_SaveDialog(hub) != 0; };
    scheduler.testPromptNow = [](HWND hub) { return INT_ST_TestPromptNow(hub) != 0; };
    scheduler.transcribePrompt = [](HWND hub) { TranscribePrompt(hub); };
    scheduler.sendFollowUp = [](HWND hub) { INT_ST_SendFollowUp(hub); };
    scheduler.stopAllIq = [](HWND hub) { StopAllIQ(hub); };
    scheduler.timerLoadSelected = [](HWND hub, const std::string& id) {
        return INT_ST_TimerLoadSelected(hub, id) != 0;
    };
    scheduler.timerToggleSelected = [](HWND hub) { INT_ST_TimerToggleSelected(hub); };
    scheduler.timerDeleteSelected = [](HWND hub) { TimerDeleteSelected(hub); };
    scheduler.timerDeleteAll = [](HWND hub) { INT_ST_TimerDeleteAll(hub); };
    scheduler.timerListRefresh = &TimerListRefresh;
    scheduler.selectedTimerId = &INT_ST_GetSelectedTimerId;
    scheduler.setCurrentTimerId = [](const std::string& id) { INT_ST_CurrentTimerId = id; };
    scheduler.copyResultToClipboard = &INT_ST_CopyResultToClipboard;
    scheduler.clearResult = [](HWND) {
        INT_ST_LastResultText.clear();
        INT_ST_ClearFollowContext();
        INT_ST_ClearTraceData();
    };
    SettingsHub_SetSchedulerHooks(scheduler);
}

}  // namespace

std::string INT_FillToolsListCache(const std::string& failureLine) {
    std::string text;
    const JsonDoc payload(MCP_BuildToolsListPayload());
    if (payload) {
        text = W_JSON_ToUtf8View(payload.get(), 0, 0);
    } else if (!failureLine.empty()) {
        MCP_Log(kLogError, failureLine);
    }
    MCP_ToolsListCache_Store(text, MCP_IsShortRegistrationMode());
    return text;
}

std::recursive_mutex& MCP_SharedLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& MCP_CommandQueueLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& MCP_PatternListLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& MCP_FunctionKeyPolicyLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_timed_mutex& MCP_RequestLock() {
    static std::recursive_timed_mutex lock;
    return lock;
}

namespace {

bool INT_ServerStopRequested() {
    return MCP_ServerStopFlag.load() != 0;
}

void INT_ResetToolTables() {
    MCP_GetDefaultToolPatternList();
    INT_InitRegCategoryTable();
}

}  // namespace

void MCP_InstallNetHooks() {
    NW_ServerOps ops;
    ops.stopRequested = &INT_ServerStopRequested;
    ops.setHexDumpInLogs = &MCP_SetHexDumpInLogs;
    ops.answerMcpPost = &INT_AnswerMcpPost;
    NW_SetServerOps(ops);
}

void MCP_InstallConfigAppliers() {
    ConfigAppliers appliers;
    appliers.resetToolTables = &INT_ResetToolTables;
    appliers.setShortRegistration = &INT_SetShortRegistrationFlag;
    appliers.loadRegistrationCategories = &MCP_RegCategory_LoadFromConfig;
    appliers.setOpenAIKey = &AIU_SetAPI_Key;
    appliers.applyOpenAISettings = &AIU_ApplyConfig;
    appliers.resetOpenAI = &AIU_ApplyFactoryDefaults;
    appliers.applyMailAccounts = &MAIL_ApplyConfig;
    appliers.setAnthropicKey = &AIK2_SetAPI_Key;
    appliers.setGoogleKey = &AIG_SetAPI_Key;
    appliers.setDeepSeekKey = &AID_SetAPI_Key;
    appliers.setOpenRouterKey = &AIO_SetAPI_Key;
    appliers.setGrokKey = &AIX_SetAPI_Key;
    MCP_Config_SetAppliers(appliers);
}

int32_t MCP_InitCoreResources() {
    HTP_InstallJsonHooks();
    HTP_InstallTextHooks();
    MCP_InstallNetHooks();
    INT_InitServerLocks();
    INT_ResetServerTables();
    INT_ResetSignalQueue();
    INT_HTP_InitGetCache();
    MCP_LogLevel.store(2);  // the log's own set-up has switched the console flag on
    MCP_SetCommandWhitelistEnabled(0);
    return 1;
}

int32_t MCP_Init(const std::wstring& configPath) {
    if (g_initialized.load())
        return 1;
    if (!g_locksCreated.load()) {
        INT_InitServerLocks();
        MCP_SetLogLevel(2);
        INT_ResetServerTables();
        INT_ResetSignalQueue();
        MCP_SetCommandWhitelistEnabled(0);
    }
    HTP_InstallJsonHooks();
    HTP_InstallTextHooks();
    MCP_InstallNetHooks();
    EndpointProfile_InstallConfigHook();
    MCP_InstallConfigAppliers();
    MCPV_InstallCredentialTests();  // before the configuration's keys are verified
    Halvermoor_InitActivityTracker();
    MCP_MemoryInstallHooks();
    MCP_ToolsListCache_MarkDirty();
    W_JSON_Init();

    const std::wstring path = MCP_ConfigIO_ResolvePath(configPath, L"mcp_config.json");
    std::wstring folder = path;
    const size_t slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/' || folder.back() == L' ')) {
        folder.pop_back();
    }
    folder += L"\\";
    const std::wstring memory = UTL_GetProgramFolder() + L"Memory\\";
    {
        std::lock_guard<std::mutex> lock(g_pathLock);
        g_configPath = path;
        g_configFolder = folder;
        g_memoryFolder = memory;
    }
    MCP_MemorySetFolder(memory);  // creates it with every missing parent
    UTL_GetBaseDir();

    MCP_Log(kLogInfo, L"Config File: " + plain::TrimWhite(path));
    // Reset before the configuration is applied: the loader hands the LM Studio server to the profile, and a reset
    // after it would throw that away.
    EndpointProfile_Reset();
    MCP_IQ_SetTimerPause(&TT_PauseAllTimersForGlobalStop);    // a global IQ stop pauses the timers that need it
    MCP_SetCancelledTaskHandler(&INT_CancelIqTaskOfRequest);  // notifications/cancelled reaches the request's IQ task
    MCP_IQ_SetExecFacade(&IQExec_ParseRequestJson);           // the bridge's EXECUTE / RUNCONFIG / RUNPROMPT words
    IQExec_SetExecutors(&TT_RunPromptExecutors);              // the facade's runs (timers, bridge, chat API)
    TT_SetTradingHooks({&TIQC_RunTradingCycle, &TIQC_ExecuteTradeResultJson, &TIQC_MergeTradeContractFields,
                        &INT_KT_ExtractTradeResult});  // trading timers and trade decisions in timer answers
    KT_InstallConsoleHooks();                          // the trade console's parts reach each other through these
    DialogForm_InstallSettingsHooks();             // the arena's slots in the shared IQ settings and provider hand-over
    DialogForm_SetGuiFontSource(&INT_GetGuiFont);  // the arena's controls take the main window's GUI font
    DialogForm_SetRequestHooks({&IQCFG_GetValue, &DialogForm_NormalizeIqModeText});  // slot options into requests
    DialogForm_InstallSlotJobs();        // the arena's job table and the speech worker's links (talk state, key, stop)
    INT_InstallChatSharedIqHooks();      // the chat window's IQ settings in the shared Schedule + IQ options
    LMChat_InstallCoreHooks();           // the chat window's cards, model slots, files, settings and autosave
    INT_InstallSettingsHubTimerHooks();  // the timer code behind the settings hub's Scheduler commands
    LMChat_InstallWorkerHooks();         // the chat's send, queue, worker and Regen
    if (MCP_Config_LoadOrCreate(path) == 0) {
        MCP_Log(kLogError, std::string("MCP_Init: CRITICAL - Failed to load/create configuration."));
    }
    INT_Config_CheckAltEditorConfig(path);
    INT_LoadKnowledgeBase();  // the result is ignored: the server runs with whatever was loaded
    LoadUserRecipes();
    MCP_InitToolRegistry();
    MCP_Config_ApplyFeatureFlags();
    ConfigVerify(MCP_ConfigDoc);
    CU_SetLenientRegionParse(1);  // computer-use region texts are read leniently from here on

    g_listenerThread.store(nullptr);
    g_initialized.store(1);
    g_execTimeoutMs.store(60000);
    g_syncWaitTimeoutMs.store(60000);
    g_handshakeTimeoutMs.store(15000);
    g_startupTimeoutMs.store(9000);
    g_jobRetentionSec.store(300);
    MCP_SetScriptBlacklist(std::string());
    MCP_SetToolState("zol_server_assistant", "ENABLED");
    return 1;
}

HANDLE MCP_ServerStart(HWND ownerWindow) {
    MCP_ServerStopFlag.store(0);
    MCP_ListenerRunningFlag.store(0);
    MCP_ListenerFailedFlag.store(0);
    const HANDLE existing = g_listenerThread.load();
    if (existing != nullptr) {
        MCP_Log(kLogInfo, std::string("Server is already running."));
        return existing;
    }
    if (!g_initialized.load()) {
        MCP_Log(kLogError, std::string("FATAL: MCP_ServerStart called before MCP_Init. Aborting."));
        return nullptr;
    }
    try {
        INT_FillToolsListCache("MCP_ServerStart: Failed to build tool cache document handle.");
        MCP_SetOwnerWindowHandle(ownerWindow);
        const HANDLE thread = CreateThread(nullptr, kListenerStackBytes, &MCP_MainThread, nullptr,
                                           STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (thread == nullptr) {
            const DWORD err = GetLastError();
            MCP_Log(kLogError, "FATAL: Failed to create main server thread. Win32 Error: " + std::to_string(err));
            return nullptr;
        }
        g_listenerThread.store(thread);
        return thread;
    } catch (const std::exception& e) {
        MCP_Log(kLogError, std::string("MCP_ServerStart: An unexpected error occurred. Code: 0 ") + e.what());
        return nullptr;
    }
}

void MCP_ServerStop() {
    const HANDLE thread = g_listenerThread.load();
    if (!g_initialized.load() || thread == nullptr)
        return;
    MCP_ServerStopFlag.store(1);
    MCP_Log(kLogInfo, std::string("Initiating server stop..."));
    MCP_SignalEnd();
    Sleep(kStopSettleMs);
    if (WaitForSingleObject(thread, kListenerJoinMs) != WAIT_OBJECT_0) {
        MCP_Log(kLogError, std::string("SERVER_STOP_TIMEOUT_ACTIVE_LISTENER: listener still owns server state."));
        return;
    }
    CloseHandle(thread);
    g_listenerThread.store(nullptr);
    INT_ReapClientWorkers(1);
    if (INT_ClientWorkerCount() > 0) {
        MCP_Log(kLogError, std::string("SERVER_STOP_TIMEOUT_ACTIVE_WORKERS: client workers remain tracked."));
    } else {
        MCP_Log(kLogInfo, std::string("Server thread has been stopped."));
    }
}

void MCP_Finalize() {
    if (!g_initialized.load())
        return;
    MCP_ServerStop();
    INT_ReapClientWorkers(1);
    if (g_listenerThread.load() != nullptr || INT_ClientWorkerCount() > 0) {
        MCP_Log(kLogError, std::string("FINALIZE_BLOCKED_ACTIVE_LISTENER_OR_WORKERS: resources remain owned."));
        return;
    }
    MCP_Log(kLogInfo, std::string("Finalizing all resources..."));
    INT_KbFreeTables();
    INT_ClearUserRecipes();
    MCP_MemoryFreeTree();  // permanent files stay
    MCP_Log(kLogInfo, std::string("Freeing all Memory resources..."));
    MCP_ResetScriptJobs();
    MCP_ResetCommandQueue();
    MCP_ToolsListCache_Store(std::string(), -1);
    MCP_ToolsListCache_MarkDirty();
    MCP_SetScriptBlacklist(std::string());
    MCP_Session_Clear();
    MCP_Log(kLogInfo, std::string("Finalizing all CS resources..."));
    INT_FreeClientWorkerTable();
    INT_HTP_DeleteRegistryLock();
    HTP_ResetInitFlags();
    MCP_Log_Finalize();
    g_locksCreated.store(0);
    g_initialized.store(0);
}

void MCP_SetTimeouts(int32_t execMs, int32_t syncWaitMs, int32_t handshakeMs, int32_t startupMs) {
    if (execMs != -2)
        g_execTimeoutMs.store(execMs < 5000 ? 5000 : execMs);
    if (syncWaitMs != -2)
        g_syncWaitTimeoutMs.store(syncWaitMs < 10000 ? 10000 : syncWaitMs);
    if (handshakeMs != -2)
        g_handshakeTimeoutMs.store(handshakeMs < 5000 ? 5000 : handshakeMs);
    if (startupMs != -2)
        g_startupTimeoutMs.store(startupMs < 3000 ? 3000 : startupMs);
    if (g_execTimeoutMs.load() < g_syncWaitTimeoutMs.load()) {
        MCP_Log(kLogDebug, "Timeout-Hierarchie angepasst: ScriptExecTimeout wurde auf " +
                               INT_NumText(g_syncWaitTimeoutMs.load()) +
                               "ms erh???ht, um SyncWaitTimeout zu entsprechen.");
        g_execTimeoutMs.store(g_syncWaitTimeoutMs.load());
    }
    MCP_Log(kLogDebug, "Timeouts konfiguriert: Exec=" + INT_NumText(g_execTimeoutMs.load()) +
                           ", SyncWait=" + INT_NumText(g_syncWaitTimeoutMs.load()) +
                           ", Handshake=" + INT_NumText(g_handshakeTimeoutMs.load()) +
                           ", Startup=" + INT_NumText(g_startupTimeoutMs.load()));
}

int32_t MCP_GetScriptExecTimeout() {
    return g_execTimeoutMs.load();
}

int32_t MCP_GetSyncWaitTimeout() {
    return g_syncWaitTimeoutMs.load();
}

int32_t MCP_GetHandshakeTimeout() {
    return g_handshakeTimeoutMs.load();
}

int32_t MCP_GetStartupTimeout() {
    return g_startupTimeoutMs.load();
}

void MCP_SetJobRetentionSeconds(int32_t seconds) {
    if (seconds < 0)
        seconds = 0;
    g_jobRetentionSec.store(seconds);
    MCP_Log(kLogInfo, "Job retention time set to " + INT_NumText(seconds) + " seconds.");
}

int32_t MCP_GetJobRetentionSeconds() {
    return g_jobRetentionSec.load();
}

void MCP_SetHexDumpInLogs(int32_t on) {
    g_hexDump.store(on != 0 ? 1 : 0);
    MCP_Log(kLogDebug, std::string("Hex dump in debug logs has been ") + (on != 0 ? "ENABLED" : "DISABLED") + ".");
}

int32_t MCP_GetHexDumpInLogs() {
    return g_hexDump.load();
}

void MCP_SetForceEnd(uint8_t value) {
    MCP_ForceEndFlag.store(value);
}

uint8_t MCP_GetForceEnd() {
    return MCP_ForceEndFlag.load();
}

void MCP_SetQueueMode(const std::string& mode) {
    std::string m;
    for (char c : mode) {
        if (c != ' ' && c != '\t')
            m += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    g_queueMode.store(m == "STACK" || m == "LIFO" ? 1 : 0);
}

std::string MCP_GetQueueMode() {
    return g_queueMode.load() == 1 ? "STACK" : "QUEUE";
}

void MCP_MarkToolCacheDirty() {
    MCP_ToolsListCache_MarkDirty();
    MCP_Log(kLogInfo, std::string("Tool cache has been marked as dirty due to a runtime configuration change."));
}

uint8_t MCP_GetListenerState() {
    if (MCP_ListenerFailedFlag.load())
        return 255;
    return MCP_ListenerRunningFlag.load() ? 1 : 0;
}

int32_t MCP_IsServerRunning() {
    const HANDLE thread = g_listenerThread.load();
    if (!g_initialized.load() || thread == nullptr)
        return 0;
    DWORD code = 0;
    return GetExitCodeThread(thread, &code) && code == STILL_ACTIVE ? 1 : 0;
}

std::string MCP_ReadMemoryResource(const std::string& uri) {
    const size_t slash = uri.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    int32_t found = 0;
    int32_t fromMemory = 0;
    std::string type;
    return INT_IO_MemoryRecallEx(uri.substr(slash + 1), found, fromMemory, type);
}

int32_t MCP_IsInitialized() {
    return g_initialized.load();
}

std::wstring MCP_GetConfigFilePath() {
    std::lock_guard<std::mutex> lock(g_pathLock);
    return g_configPath;
}

std::wstring MCP_GetConfigFolder() {
    std::lock_guard<std::mutex> lock(g_pathLock);
    return g_configFolder;
}

std::wstring MCP_GetMemoryFolder() {
    std::lock_guard<std::mutex> lock(g_pathLock);
    return g_memoryFolder;
}

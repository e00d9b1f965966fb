// Varnholt's program main: reads the command line, ends older instances, sets up the log and the server, runs the
// server road with its main message loop, and stops and finalises the server on every road after the
// configuration stage. Main thread only.
#include "shell/program_main.h"

#include <windows.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ai/local/endpoint_profile.h"
#include "calendar/planner_window.h"
#include "config/config_loader.h"
#include "core/plain_text.h"
#include "core/base_msg.h"
#include "server/lifecycle.h"
#include "server/listener.h"
#include "core/log.h"
#include "shell/cmdline.h"
#include "shell/cmdline_arena.h"
#include "shell/cmdline_lmchat.h"
#include "shell/cmdline_settimer.h"
#include "shell/cmdline_trading.h"
#include "shell/console_iq.h"
#include "shell/console_toolcall.h"
#include "shell/iq_diag.h"
#include "shell/kill_server.h"
#include "shell/main_window.h"
#include "shell/main_window_internal.h"
#include "shell/ready_wait.h"
#include "shell/reg_filters.h"
#include "shell/theme.h"
#include "trading/console/kt_provider_diag.h"
#include "trading/console/window/kt_window.h"
#include "trading/hub/controls/model_access.h"
#include "trading/hub/learning/learning_lab_window.h"
#include "trading/hub/settings/settings_entry.h"
#include "trading/hub/settings/settings_hub_window.h"
#include "trading/hub/venues/hub_window.h"
#include "ui/arena/arena_controls.h"
#include "ui/chat/chat_iq_selftest.h"
#include "ui/chat/chat_selftest.h"
#include "ui/chat/chat_window.h"
#include "ui/cloud/cloud_settings.h"
#include "ui/iq/iq_progress.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_wndproc.h"

namespace {

// The program's executable file name without folder and extension.
std::string INT_ExeBaseName() {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(MAX_PATH * 4));
    std::wstring name(path, length);
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        name.erase(0, slash + 1);
    }
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) {
        name.resize(dot);
    }
    return plain::WideToAnsi(name);
}

// The hidden owner of every dialog the program opens; never shown.
HWND INT_CreateOwnerWindow(HINSTANCE instance) {
    return CreateWindowExW(0, L"STATIC", L"Dummy ZOL Window", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance,
                           nullptr);
}

void INT_LogRequests(const CmdLineOptions& o) {
    struct Request {
        int32_t set;
        const char* text;
    };
    const Request requests[] = {
        {o.OpenDialog, "Auto-open Dialog form requested"},
        {o.OpenConfigEditor, "Auto-open Config Editor requested"},
        {o.OpenCloudSettings, "Auto-open Cloud/OpenAI settings requested"},
        {o.OpenProviderDialog, "Auto-open Provider + Models dialog requested"},
        {o.OpenRegFilters, "Auto-open Registration Filters requested"},
        {o.OpenIQProgress, "Auto-open IQ Progress requested"},
        {o.OpenTradingHub, "Auto-open Trading Hub requested"},
        {o.OpenCalendar, "Auto-open CalendarTools requested"},
        {o.OpenAbout, "Auto-open Kestrane About requested"},
        {o.DiagProviderDialog, "Provider dialog diagnostics requested"},
        {o.DiagCloudSettings, "Cloud/OpenAI settings diagnostics requested"},
        {o.DiagLMChatIQ, "LMChat IQ diagnostics requested"},
        {o.DiagIQAsync, "Direct IQ tool async diagnostics requested"},
        {o.DiagIQFull, "Full IQTools playout diagnostics requested"},
    };
    for (const Request& r : requests) {
        if (r.set != 0) {
            MCP_Log(kLogInfo, r.text);
        }
    }
    if (o.ToolCallMode != 0) {
        plain::Log(kLogInfo, "Direct tool call requested for: " + o.ToolName);
    }
    if (o.ApiProviderOverride == 0 || o.ApiProviderOverride == 1) {
        MCP_Log(kLogInfo, std::string("API-Provider endpoint override requested: ") +
                              (o.ApiProviderOverride == 1 ? "enable" : "disable"));
    }
    if (o.ClockModeOverride == 0 || o.ClockModeOverride == 1) {
        MCP_Log(kLogInfo,
                std::string("Clock mode override requested: ") + (o.ClockModeOverride == 1 ? "UTC" : "local"));
    }
    if (!o.ConfigFile.empty()) {
        plain::Log(kLogInfo, "Alternative config file: " + o.ConfigFile);
    }
}

// The first self-test the command line asks for, in the order they are tested; nullptr when none. A test whose
// subsystem this build does not contain has no function.
struct SelfTest {
    const char* name;
    const char* runningLine;
    int32_t (*run)();
};

// The cloud settings self-test builds its hidden window under an owner of its own.
int32_t INT_RunCloudSettingsDiag() {
    HWND owner = INT_CreateOwnerWindow(GetModuleHandleW(nullptr));
    const int32_t result = CloudSettingsDiag(owner);
    if (owner != nullptr)
        DestroyWindow(owner);
    return result;
}

// The chat's research self-test with the command line's prompt, report file and chat options.
int32_t INT_RunChatResearchDiag() {
    const CmdLineOptions& o = INT_CmdLine_Record();
    LMChat_DiagOptions d;
    d.prompt = o.Prompt;
    d.outputFile = o.OutputFile;
    d.applyCommandLine = &INT_CmdLine_ApplyLMChat;
    return LMChatResearchDiag(nullptr, d) ? 1 : 0;
}

int32_t INT_RunChatIqDiag() {
    return LMChatIQDiag(nullptr) ? 1 : 0;
}

const SelfTest* INT_RequestedSelfTest(const CmdLineOptions& o) {
    static const SelfTest kCloud{"Cloud/OpenAI settings diagnostics", "Running Cloud/OpenAI settings diagnostics...",
                                 &INT_RunCloudSettingsDiag};
    static const SelfTest kLmChatIq{"LMChat IQ diagnostics", "Running LMChat IQ diagnostics...", &INT_RunChatIqDiag};
    static const SelfTest kLmChatResearch{"LMChat one-shot research diagnostics",
                                          "Running LMChat one-shot research diagnostics...", &INT_RunChatResearchDiag};
    static const SelfTest kIqAsync{"Direct IQ tool async diagnostics", "Running direct IQ tool async diagnostics...",
                                   &IQAsyncDiag};
    static const SelfTest kIqFull{"Full IQTools playout diagnostics", "Running full IQTools playout diagnostics...",
                                  &IQFullDiag};
    const std::pair<int32_t, const SelfTest*> order[] = {
        {o.DiagCloudSettings, &kCloud}, {o.DiagLMChatIQ, &kLmChatIq}, {o.DiagLMChatResearch, &kLmChatResearch},
        {o.DiagIQAsync, &kIqAsync},     {o.DiagIQFull, &kIqFull},
    };
    for (const auto& [requested, test] : order) {
        if (requested != 0) {
            return test;
        }
    }
    return nullptr;
}

// Exit code 0 when the test passed, 1 when it failed; a test that cannot run in this build has not passed.
int32_t INT_RunSelfTest(const SelfTest& test) {
    if (test.run == nullptr) {
        MCP_Log(kLogError, std::string(test.name) + " is not available in this build.");
        return 1;
    }
    MCP_Log(kLogInfo, test.runningLine);
    return test.run() != 0 ? 0 : 1;
}

// The hub and the chat take the program's theme colours; neither can reach the shell itself.
LMChat_Palette INT_ThemeChatPalette() {
    return {INT_Theme_WindowBackColor(), INT_Theme_LabelText()};
}

TradingHub_Palette INT_ThemeHubPalette() {
    return {INT_Theme_WindowBackColor(), INT_Theme_LabelText(), INT_Theme_EditText()};
}

constexpr int32_t kProviderDialogWaitMs = 1200;

// The windows open now whose provider and models the dialog could edit.
ProviderDialogCandidates INT_ProviderDialogCandidates(HWND owner) {
    ProviderDialogCandidates c;
    c.chat = LMChat_IsOpen() != 0 ? LMChat_GetWindow() : nullptr;
    c.console = KT_TradeConsoleWindow();
    c.timerForm = INT_CmdLine_SetTimerForm();
    c.arena = DialogForm_ArenaWindow();
    c.owner = owner;
    return c;
}

// Waits, dispatching messages, until the dialog's provider list exists; false when it did not come in time.
bool INT_WaitForProviderList() {
    return INT_WaitUntilReady(kProviderDialogWaitMs, [] {
        const HWND hub = SettingsHub_Window();
        return hub != nullptr && GetDlgItem(hub, kKtHostProviderListId) != nullptr;
    });
}

void INT_AutoOpenProviderDialog(const CmdLineOptions& o, HWND owner) {
    std::string name;
    const HWND target = INT_ChooseProviderDialogTarget(INT_ProviderDialogCandidates(owner), name);
    MCP_Log(kLogInfo, "Auto-opening Provider + Models dialog... target=" + name +
                          ", hwnd=" + std::to_string(reinterpret_cast<uintptr_t>(target)));
    INT_KT_ShowProviderDialog(target);
    if (SettingsHub_Window() == nullptr) {
        MCP_Log(kLogWarn, "Provider + Models dialog did not open (window handle is zero).");
        return;
    }
    if (INT_WaitForProviderList() && o.DiagProviderDialog != 0) {
        MCP_Log(kLogInfo, "Running Provider + Models diagnostics...");
        ProviderDialogDiag(SettingsHub_Window());
    }
}

// The windows the command line asks for, in their fixed order.
void INT_OpenRequestedWindows(const CmdLineOptions& o, HWND owner) {
    if (o.OpenDialog != 0) {
        INT_CmdLine_OpenDialogArena(owner);
    }
    if (o.OpenRegFilters != 0) {
        MCP_Log(kLogInfo, "Auto-opening Registration Filters form...");
        if (INT_ShowRegFiltersDialog(owner) == nullptr) {
            MCP_Log(kLogWarn, "Registration Filters form did not open (window handle is zero).");
        }
    }
    if (o.OpenIQProgress != 0) {
        MCP_Log(kLogInfo, "Auto-opening IQ Progress form...");
        IQProgress_Open(owner);
        if (g_hIQProgress == nullptr) {
            MCP_Log(kLogWarn, "IQ Progress form did not open (window handle is zero).");
        }
    }
    if (o.OpenTradingHub != 0) {
        MCP_Log(kLogInfo, "Auto-opening Trading Hub form...");
        TradingHub_Open(owner);
        if (TradingHub_Window() == nullptr) {
            MCP_Log(kLogWarn, "Trading Hub form did not open (window handle is zero).");
        }
    }
    if (o.OpenCalendar != 0) {
        MCP_Log(kLogInfo, "Auto-opening CalendarTools planner...");
        CalendarTools_ShowStandalone(owner);
        if (CAL_PlannerWindow() == nullptr) {
            MCP_Log(kLogWarn, "CalendarTools planner did not open (window handle is zero).");
        }
    }
    if (o.OpenSetTimer != 0) {
        INT_CmdLine_OpenSetTimer(o, owner);
    }
    if (o.OpenKrakenBeginner != 0) {
        INT_CmdLine_OpenKrakenBeginner(owner);
    }
    if (o.OpenKraken != 0) {
        INT_CmdLine_OpenKraken(owner);
    }
    if (o.OpenLMChat != 0) {
        INT_CmdLine_OpenLMChat(o, owner);
    }
    if (o.OpenProviderDialog != 0) {
        INT_AutoOpenProviderDialog(o, owner);
    }
    if (o.OpenCloudSettings != 0) {
        MCP_Log(kLogInfo, "Auto-opening Cloud/OpenAI settings form...");
        CSet_ShowCloudSettings(owner);
        if (CSet_WindowHandle() == nullptr) {
            MCP_Log(kLogWarn, "Cloud/OpenAI settings form did not open (window handle is zero).");
        }
    }
    if (o.OpenAbout != 0) {
        MCP_Log(kLogInfo, "Auto-opening Kestrane About dialog...");
        INT_ShellMessageBox(nullptr, INT_BuildAboutText(INT_RegistrationModeText()), L"About Kestrane",
                            MB_OK | MB_ICONINFORMATION);
    }
    if (o.OpenConfigEditor != 0) {
        MCP_Log(kLogInfo, "Auto-opening Config Editor...");  // the editor is a program of its own; nothing starts
    }
}

bool INT_ListenerFailed() {
    return MCP_ListenerFailedFlag.load() != 0;
}

// A program started from a command line or a script has a standard error handle (a Windows GUI program started
// from Explorer has none): the reason goes there too, so that the caller does not have to find a box on a screen.
void INT_WriteStdErr(const std::string& line) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Tells the user why the server does not listen: the log line, standard error and a box naming the address, the
// port and the reason. Without a listener the program has nothing to serve, so it ends (kExitListenerFailed).
int32_t INT_ReportListenerFailure() {
    std::string reason = MCP_GetListenerFailure();
    if (reason.empty()) {
        reason = "The MCP listener could not be started.";
    }
    MCP_Log(kLogError, "FATAL: " + reason + " The server ends.");
    INT_WriteStdErr("Varnholt: " + reason + " The server ends.\r\n");
    INT_ShellMessageBox(nullptr, plain::AnsiToWide(reason + "\r\n\r\nThe server ends."), L"Kestrane MCP Server",
                        MB_OK | MB_ICONERROR);
    return kExitListenerFailed;
}

// Runs until WM_QUIT reaches the main thread, the server asks for a shutdown or the listener failed to start.
void INT_RunMainMessageLoop() {
    bool done = false;
    while (!done) {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                MCP_Log(kLogInfo, "WM_QUIT received, shutting down...");
                done = true;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done) {
            break;
        }
        if (MCP_Get_Shutdown_Request() == 1) {
            MCP_Log(kLogInfo, "Shutdown requested via MCP_Get_Shutdown_Request()");
            done = true;
        }
        if (INT_ListenerFailed()) {
            done = true;
        }
        INT_CmdLine_ManualFormTick();
        BAS_SleepPumping(kMainLoopSleepMs);
    }
}

}  // namespace

void INT_ApplyStartupOverrides(const CmdLineOptions& o) {
    if (o.ApiProviderOverride == 0 || o.ApiProviderOverride == 1) {
        const bool enable = o.ApiProviderOverride == 1;
        EndpointProfile_SetEnabled(enable ? 1 : 0);
        // An enabled endpoint needs a provider word for the router to pick it.
        if (enable && plain::Trim(EndpointProfile_GetProvider()).empty()) {
            EndpointProfile_SetProvider("endpoint");
        }
        MCP_Log(kLogInfo, enable ? "API-Provider endpoint forced ENABLED by command-line."
                                 : "API-Provider endpoint forced DISABLED by command-line.");
    }
    if (o.ClockModeOverride == 0 || o.ClockModeOverride == 1) {
        // In memory only; the configuration file keeps its own value.
        MCP_GuiShowUtc.store(o.ClockModeOverride);
        MCP_Log(kLogInfo,
                std::string("Clock mode forced ") + (o.ClockModeOverride == 1 ? "UTC" : "local") + " by command-line.");
    }
}

HWND INT_ChooseProviderDialogTarget(const ProviderDialogCandidates& c, std::string& name) {
    if (c.chat != nullptr) {
        name = "lmchat";
        return c.chat;
    }
    const std::pair<HWND, const char*> windows[] = {
        {c.console, "kraken"}, {c.timerForm, "settimer"}, {c.arena, "dialog"}};
    for (const auto& [window, word] : windows) {
        if (window != nullptr && IsWindow(window)) {
            name = word;
            return window;
        }
    }
    name = "dummy";
    return c.owner;
}

int32_t INT_ProgramMain(HINSTANCE instance, int32_t showCommand) {
    (void)showCommand;
    INT_CmdLine_SetDefaults();
    INT_CmdLine_Parse();
    INT_ApplyThemeFromCommandLine();
    TradingHub_SetPaletteSource(&INT_ThemeHubPalette);
    KT_Learning_SetLabFontSource(&INT_GetGuiFont);
    INT_ST_SetGuiFontSource(&INT_GetGuiFont);
    INT_ST_InstallHubHooks();  // the hub passes its timer and the page workers' completions to the page
    INT_CmdLine_InstallTradingAnswers();
    LMChat_SetPaletteSource(&INT_ThemeChatPalette);
    CSet_SetShellHooks({&INT_UpdateClockLabel, &INT_UpdateRegPayloadLabel});
    DialogForm_SetPaletteSource(&INT_Theme_ArenaPalette);
    const CmdLineOptions& o = INT_CmdLine_Record();
    INT_KT_SetProviderDiagFlag(o.DiagProviderDialog != 0);
    if (o.ShowHelp != 0) {
        // Nothing else runs: no older instance is ended, no window or log is set up, the server is not touched.
        INT_CmdLine_ShowUsage();
        return 0;
    }

    const bool console = o.IQCliMode != 0 || o.ToolCallMode != 0;
    int32_t killed = 0;
    HWND owner = nullptr;
    if (!console) {
        // A running console call is left alone: only the server and self-test roads end older instances.
        killed = KillServer();
        INT_StartDesktopEarly();
    }

    MCP_InitCoreResources();
    MCP_SetForceEnd(0);
    MCP_SetLogLevel(1);
    MCP_SetFileLogging(0, std::string());
    MCP_SetHexDumpInLogs(0);
    MCP_SetConsoleLogging(1);

    MCP_Log(kLogInfo, "ZOL-MCP Server Pre-Init Complete. Starting Core Init...");
    if (!console) {
        MCP_Log(kLogInfo, "Killed old server instances before startup: " + std::to_string(killed) + " (" +
                              INT_ExeBaseName() + ")");
    } else {
        MCP_Log(kLogInfo, "Headless CLI mode active: pre-start process cleanup skipped.");
    }
    MCP_Log(kLogInfo, "Command-line options parsed; raw argument values omitted.");
    INT_LogRequests(o);

    int32_t exitCode = 0;
    if (MCP_Init(plain::Wide(o.ConfigFile)) == 0) {
        MCP_Log(kLogError, "Failed to initialize MCP subsystem.");
    } else {
        INT_ApplyStartupOverrides(o);
        INT_ChooseStartupRegistrationMode();
        MCP_Log(kLogInfo, "ZOL-MCP Server Initialized Successfully.");
        MCP_Log(kLogInfo, "Press Shutdown in GUI to shut down the Server.");
        if (o.ToolCallMode != 0) {
            exitCode = INT_RunConsoleToolCall();
        } else if (o.IQCliMode != 0) {
            exitCode = INT_RunConsoleIqRequest();
        } else if (const SelfTest* test = INT_RequestedSelfTest(o)) {
            exitCode = INT_RunSelfTest(*test);
        } else if (MCP_ServerStart(nullptr) == nullptr) {
            MCP_Log(kLogError, "Failed to start MCP server.");
        } else {
            BAS_SleepPumping(kStartupSettleMs);
            // Created once the listener thread runs: the port need not wait for Wine's desktop.
            INT_AwaitDesktop();
            owner = INT_CreateOwnerWindow(instance);
            MCP_SetOwnerWindowHandle(owner);
            if (!INT_ListenerFailed()) {
                INT_OpenRequestedWindows(o, owner);
                MCP_Log(kLogInfo, "Entering main message loop...");
                INT_RunMainMessageLoop();
            }
            if (INT_ListenerFailed()) {
                exitCode = INT_ReportListenerFailure();
            } else {
                MCP_Log(kLogInfo, "shutdownRequested became TRUE, exiting loop...");
                MCP_Log(kLogInfo, "Shutting down MCP server...");
            }
        }
    }

    MCP_ServerStop();
    MCP_Finalize();
    INT_EndDesktopStart();
    if (owner != nullptr && IsWindow(owner)) {
        DestroyWindow(owner);
    }
    return exitCode;
}

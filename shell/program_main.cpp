// Varnholt's program main: reads the command line, ends older instances, sets up the log and the server, runs the
// server road with its main message loop, and stops and finalises the server on every road after the
// configuration stage. Main thread only.
#include "shell/program_main.h"

#include <windows.h>

#include <string>
#include <vector>

#include "config/config_loader.h"
#include "core/base_msg.h"
#include "server/lifecycle.h"
#include "server/listener.h"
#include "server/log.h"
#include "shell/cmdline.h"
#include "shell/kill_server.h"
#include "shell/theme.h"

namespace {

std::wstring INT_AnsiToWide(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), n);
    }
    return result;
}

std::string INT_WideToAnsi(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    const int n =
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), result.data(), n, nullptr, nullptr);
    }
    return result;
}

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
    return INT_WideToAnsi(name);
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
        MCP_Log(kLogInfo, "Direct tool call requested for: " + o.ToolName);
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
        MCP_Log(kLogInfo, "Alternative config file: " + o.ConfigFile);
    }
}

void INT_ApplyOverrides(const CmdLineOptions& o) {
    if (o.ClockModeOverride == 0 || o.ClockModeOverride == 1) {
        // In memory only; the configuration file keeps its own value.
        MCP_GuiShowUtc.store(o.ClockModeOverride);
        MCP_Log(kLogInfo,
                std::string("Clock mode forced ") + (o.ClockModeOverride == 1 ? "UTC" : "local") + " by command-line.");
    }
}

// Runs until WM_QUIT reaches the main thread or the server asks for a shutdown.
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
        BAS_SleepPumping(kMainLoopSleepMs);
    }
}

}  // namespace

int32_t INT_ProgramMain(HINSTANCE instance, int32_t showCommand) {
    (void)showCommand;
    INT_CmdLine_SetDefaults();
    INT_CmdLine_Parse();
    INT_ApplyThemeFromCommandLine();
    const CmdLineOptions& o = INT_CmdLine_Record();

    const bool console = o.IQCliMode != 0 || o.ToolCallMode != 0;
    int32_t killed = 0;
    HWND owner = nullptr;
    if (!console) {
        // A running console call is left alone: only the server and self-test roads end older instances.
        killed = KillServer();
        owner = INT_CreateOwnerWindow(instance);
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
    if (MCP_Init(INT_AnsiToWide(o.ConfigFile)) == 0) {
        MCP_Log(kLogError, "Failed to initialize MCP subsystem.");
    } else {
        INT_ApplyOverrides(o);
        INT_ChooseStartupRegistrationMode();
        MCP_Log(kLogInfo, "ZOL-MCP Server Initialized Successfully.");
        MCP_Log(kLogInfo, "Press Shutdown in GUI to shut down the Server.");
        if (MCP_ServerStart(owner) == nullptr) {
            MCP_Log(kLogError, "Failed to start MCP server.");
        } else {
            BAS_SleepPumping(kStartupSettleMs);
            MCP_Log(kLogInfo, "Entering main message loop...");
            INT_RunMainMessageLoop();
            MCP_Log(kLogInfo, "shutdownRequested became TRUE, exiting loop...");
            MCP_Log(kLogInfo, "Shutting down MCP server...");
        }
    }

    MCP_ServerStop();
    MCP_Finalize();
    if (owner != nullptr && IsWindow(owner)) {
        DestroyWindow(owner);
    }
    return exitCode;
}

#include "tools/system/system_services.h"

#include <windows.h>

#include <atomic>
#include <vector>

#include "config/text_split.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "core/base_files.h"
#include "json/json.h"
#include "core/log.h"
#include "server/tools_call.h"
#include "tools/registry/tool_args.h"
#include "tools/system/system_text.h"

using systext::Hex;
using systext::NumB;
using systext::Trim;
using systext::Upper;

namespace {

std::atomic<SysElevationFn> g_ElevationCheck{nullptr};  // nullptr: the token test

// The thread's last error for an answer: its number (hexadecimal or decimal, as each message has it) and the
// system's words for it.
std::string LastHex() {
    const DWORD err = GetLastError();
    return Hex(err) + systext::Win32Words(err);
}

std::string LastDec() {
    const DWORD err = GetLastError();
    return std::to_string(err) + systext::Win32Words(err);
}

std::string Ansi(const std::string& utf8) {
    return systext::ToAnsi(utf8);
}

std::string Utf(const char* ansi) {
    return ansi != nullptr ? systext::FromAnsi(ansi) : std::string();
}

// Both handles or neither; the service handle is closed first.
struct ServiceHandles {
    SC_HANDLE manager = nullptr;
    SC_HANDLE service = nullptr;
    ~ServiceHandles() {
        if (service != nullptr) {
            CloseServiceHandle(service);
        }
        if (manager != nullptr) {
            CloseServiceHandle(manager);
        }
    }
};

bool OpenServiceHandles(const std::string& name, DWORD access, ServiceHandles& h, std::string& error) {
    h.manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (h.manager == nullptr) {
        error = "Failed to connect to SCM. Error: " + LastHex();
        return false;
    }
    h.service = OpenServiceA(h.manager, Ansi(Trim(name)).c_str(), access);
    if (h.service == nullptr) {
        error = "Failed to open service '" + name + "'. Error: " + LastHex();
        CloseServiceHandle(h.manager);
        h.manager = nullptr;
        return false;
    }
    return true;
}

bool WaitForServiceState(SC_HANDLE service, DWORD target, int32_t timeoutMs, std::string& message) {
    const DWORD start = GetTickCount();
    for (;;) {
        Sleep(kServicePollMs);
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service, &status)) {
            message = "Query status failed. Error: " + LastHex();
            return false;
        }
        if (status.dwCurrentState == target) {
            return true;
        }
        if (target == SERVICE_RUNNING && status.dwCurrentState != SERVICE_START_PENDING &&
            status.dwCurrentState != SERVICE_CONTINUE_PENDING) {
            message = "Unexpected state during start: " + NumB(status.dwCurrentState);
            return false;
        }
        if (target == SERVICE_STOPPED && status.dwCurrentState != SERVICE_STOP_PENDING &&
            status.dwCurrentState != SERVICE_PAUSE_PENDING) {
            message = "Unexpected state during stop: " + NumB(status.dwCurrentState);
            return false;
        }
        const DWORD elapsed = GetTickCount() - start;
        if (timeoutMs <= 0 || elapsed >= static_cast<DWORD>(timeoutMs)) {
            message = "Timeout after " + NumB(timeoutMs) + " ms.";
            return false;
        }
    }
}

bool StartServiceAndWait(SC_HANDLE service, int32_t timeoutMs, std::string& message) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) {
        message = "Failed to query initial status. Error: " + LastHex();
        return false;
    }
    if (status.dwCurrentState == SERVICE_RUNNING) {
        message = "Service is already running.";
        return true;
    }
    if (status.dwCurrentState != SERVICE_STOPPED) {
        message = "Service is in state " + NumB(status.dwCurrentState) + " and cannot be started.";
        return false;
    }
    if (!StartServiceA(service, 0, nullptr)) {
        message = "Start command failed. Error: " + LastHex();
        return false;
    }
    if (!WaitForServiceState(service, SERVICE_RUNNING, timeoutMs, message)) {
        return false;
    }
    message = "Service started successfully.";
    return true;
}

bool StopServiceAndWait(SC_HANDLE service, int32_t timeoutMs, std::string& message) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) {
        message = "Failed to query initial status. Error: " + LastHex();
        return false;
    }
    if (status.dwCurrentState == SERVICE_STOPPED) {
        message = "Service is already stopped.";
        return true;
    }
    if (status.dwCurrentState == SERVICE_RUNNING || status.dwCurrentState == SERVICE_PAUSED) {
        if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) {
            message = "Stop control failed. Error: " + LastHex();
            return false;
        }
    }
    if (!WaitForServiceState(service, SERVICE_STOPPED, timeoutMs, message)) {
        return false;
    }
    message = "Service stopped successfully.";
    return true;
}

std::string ServiceTypeName(DWORD type) {
    switch (type) {
        case SERVICE_WIN32_OWN_PROCESS:
            return "Win32 Own Process";
        case SERVICE_WIN32_SHARE_PROCESS:
            return "Win32 Share Process";
        case SERVICE_KERNEL_DRIVER:
            return "Kernel Driver";
        case SERVICE_FILE_SYSTEM_DRIVER:
            return "File System Driver";
        default:
            return "Unknown Type (" + NumB(type) + ")";
    }
}

std::string DetailStartTypeName(DWORD startType) {
    return startType <= 4 ? INT_ServiceStartTypeName(startType) : "Unknown (" + NumB(startType) + ")";
}

std::string ServiceNameArg(int32_t doc) {
    return systext::Utf8(ToolArgs(doc).WideText("service_name"));
}

int32_t TextResult(const std::string& text) {
    return systext::TextContentResult(systext::Wide(text), "INTERNAL_ERROR", "Failed to create response object.");
}

// The answer of a tool that changes a service. Every success text of the change routines begins "Service '";
// anything else (a refusal, a failed step) is a failure and carries "isError", so clients do not take it for done.
int32_t ChangeResult(const std::string& text) {
    const int32_t result = TextResult(text);
    if (result > 0 && !systext::StartsWith(text, "Service '")) {
        W_JSON_SetBooleanByPath(result, L"isError", 1);
    }
    return result;
}

bool Elevated() {
    const SysElevationFn fn = g_ElevationCheck.load();
    return (fn != nullptr ? fn() : INT_IsProcessElevated()) != 0;
}

std::string FirstFilter(int32_t doc) {
    const ToolArgs args(doc);
    for (const char* name : {"filter_pattern", "name", "options"}) {
        std::string text = args.Text(name);
        if (!text.empty()) {
            return text;
        }
    }
    return std::string();
}

}  // namespace

std::string INT_ServiceStateName(uint32_t state) {
    static const char* const kNames[] = {"Unknown", "Stopped",          "Start Pending", "Stop Pending",
                                         "Running", "Continue Pending", "Pause Pending", "Paused"};
    return state >= 1 && state <= 7 ? kNames[state] : "Unknown";
}

std::string INT_ServiceStartTypeName(uint32_t startType) {
    static const char* const kNames[] = {"Boot", "System", "Auto", "Manual", "Disabled"};
    return startType <= 4 ? kNames[startType] : "Unknown";
}

int32_t INT_IsProcessElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return 0;
    }
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const BOOL ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
    CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0 ? 1 : 0;
}

SysElevationFn INT_SetElevationCheck(SysElevationFn fn) {
    return g_ElevationCheck.exchange(fn);
}

int32_t INT_Make_Service_List(SysItemList& list, const std::string& filter) {
    list.assign(1, std::string());
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (manager == nullptr) {
        return 0;
    }
    DWORD needed = 0, count = 0, resume = 0;
    if (EnumServicesStatusExA(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed,
                              &count, &resume, nullptr) ||
        GetLastError() != ERROR_MORE_DATA || needed == 0) {
        CloseServiceHandle(manager);
        return 0;
    }
    std::vector<unsigned char> buffer(needed);
    resume = 0;
    if (!EnumServicesStatusExA(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, buffer.data(), needed,
                               &needed, &count, &resume, nullptr)) {
        CloseServiceHandle(manager);
        return 0;
    }
    const std::string pattern = Upper(Trim(Ansi(filter)));
    const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSA*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        const std::string name = entries[i].lpServiceName != nullptr ? entries[i].lpServiceName : "";
        const std::string display = entries[i].lpDisplayName != nullptr ? entries[i].lpDisplayName : "";
        std::string startType = "Unknown";
        SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_CONFIG);
        if (service != nullptr) {
            DWORD size = 0;
            QueryServiceConfigA(service, nullptr, 0, &size);
            if (size > 0) {
                std::vector<unsigned char> config(size);
                auto* cfg = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(config.data());
                if (QueryServiceConfigA(service, cfg, size, &size)) {
                    startType = INT_ServiceStartTypeName(cfg->dwStartType);
                }
            }
            CloseServiceHandle(service);
        }
        if (!pattern.empty() && ISLIKE(Upper(name), pattern) == 0 && ISLIKE(Upper(display), pattern) == 0) {
            continue;
        }
        list.push_back("Name: " + name + ", DisplayName: " + display +
                       ", Status: " + INT_ServiceStateName(entries[i].ServiceStatusProcess.dwCurrentState) +
                       ", StartType: " + startType);
    }
    CloseServiceHandle(manager);
    return static_cast<int32_t>(list.size() - 1);
}

std::string INT_StartServiceByName(const std::string& name, int32_t timeoutMs) {
    ServiceHandles h;
    std::string error;
    if (!OpenServiceHandles(name, SERVICE_START | SERVICE_QUERY_STATUS, h, error)) {
        return error;
    }
    std::string message;
    if (StartServiceAndWait(h.service, timeoutMs, message)) {
        return "Service '" + name + "' started successfully. " + message;
    }
    return "Failed to start service '" + name + "'. " + message;
}

std::string INT_StopServiceByName(const std::string& name, int32_t timeoutMs) {
    ServiceHandles h;
    std::string error;
    if (!OpenServiceHandles(name, SERVICE_STOP | SERVICE_QUERY_STATUS, h, error)) {
        return error;
    }
    std::string message;
    if (StopServiceAndWait(h.service, timeoutMs, message)) {
        return "Service '" + name + "' was stopped successfully. " + message;
    }
    return "Failed to stop service '" + name + "'. " + message;
}

std::string INT_RestartServiceByName(const std::string& name, int32_t stopTimeoutMs, int32_t startTimeoutMs) {
    ServiceHandles h;
    std::string error;
    if (!OpenServiceHandles(name, SERVICE_STOP | SERVICE_START | SERVICE_QUERY_STATUS, h, error)) {
        return error;
    }
    std::string message;
    if (!StopServiceAndWait(h.service, stopTimeoutMs, message)) {
        return "Failed to stop service '" + name + "' during restart. " + message;
    }
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(h.service, &status)) {
        return "Restart failed for service '" + name + "'. " +
               "Failed to query status before start after stop. Error: " + LastHex();
    }
    if (status.dwCurrentState == SERVICE_RUNNING) {
        return "Service '" + name + "' is already running after stop attempt (possibly auto-restarted).";
    }
    if (status.dwCurrentState != SERVICE_STOPPED) {
        return "Restart failed for service '" + name + "'. " + "Service '" + name + "' is in unexpected state (" +
               NumB(status.dwCurrentState) + ") after stop attempt.";
    }
    if (StartServiceAndWait(h.service, startTimeoutMs, message)) {
        return "Service '" + name + "' restarted successfully. " + message;
    }
    return "Failed to start service '" + name + "' during restart. " + message;
}

std::string INT_BuildServiceDetails(const std::string& name) {
    std::string display = "N/A", description = "N/A", startName = "N/A", binary = "N/A";
    std::string statusName = "Unknown", typeName = "Unknown", startType = "Unknown";
    DWORD pid = 0;
    ServiceHandles h;
    h.manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (h.manager == nullptr) {
        return std::string();
    }
    h.service = OpenServiceA(h.manager, Ansi(name).c_str(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS);
    if (h.service == nullptr) {
        return std::string();
    }
    SERVICE_STATUS_PROCESS ssp{};
    DWORD size = 0;
    if (QueryServiceStatusEx(h.service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&ssp), sizeof(ssp), &size)) {
        statusName = INT_ServiceStateName(ssp.dwCurrentState);
        typeName = ServiceTypeName(ssp.dwServiceType);
        pid = ssp.dwProcessId;
    } else {
        SERVICE_STATUS status{};
        if (QueryServiceStatus(h.service, &status)) {
            statusName = INT_ServiceStateName(status.dwCurrentState);
        }
    }
    size = 0;
    if (!QueryServiceConfig2A(h.service, SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &size) &&
        GetLastError() == ERROR_INSUFFICIENT_BUFFER && size > 0) {
        std::vector<unsigned char> buffer(size);
        if (QueryServiceConfig2A(h.service, SERVICE_CONFIG_DESCRIPTION, buffer.data(), size, &size)) {
            const auto* d = reinterpret_cast<const SERVICE_DESCRIPTIONA*>(buffer.data());
            if (d->lpDescription != nullptr) {
                description = Utf(d->lpDescription);
            }
        }
    }
    size = 0;
    if (!QueryServiceConfigA(h.service, nullptr, 0, &size) && GetLastError() == ERROR_INSUFFICIENT_BUFFER && size > 0) {
        std::vector<unsigned char> buffer(size);
        auto* cfg = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
        if (QueryServiceConfigA(h.service, cfg, size, &size)) {
            startType = DetailStartTypeName(cfg->dwStartType);
            if (cfg->lpBinaryPathName != nullptr) {
                binary = Utf(cfg->lpBinaryPathName);
            }
            if (cfg->lpServiceStartName != nullptr) {
                startName = Utf(cfg->lpServiceStartName);
            }
            if (cfg->lpDisplayName != nullptr) {
                display = Utf(cfg->lpDisplayName);
            }
        }
    }
    return "Service Details for '" + name + "':\r\n\r\nDisplay Name: " + display + "\r\nDescription: " + description +
           "\r\nStatus: " + statusName + "\r\nService Type: " + typeName + "\r\nStart Type: " + startType +
           "\r\nRunning PID: " + std::to_string(pid) + "\r\nStart Name: " + startName + "\r\nBinary Path: " + binary +
           "\r\n";
}

std::string INT_ConfigureService(const std::string& nameIn,
                                 const std::string& startTypeIn,
                                 const std::string& descriptionIn,
                                 const std::string& displayNameIn) {
    const std::string name = Trim(nameIn), startType = Trim(startTypeIn);
    const std::string description = Trim(descriptionIn), displayName = Trim(displayNameIn);
    ServiceHandles h;
    h.manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (h.manager == nullptr) {
        return "Failed to open Service Control Manager. Error: " + LastDec();
    }
    h.service = OpenServiceA(h.manager, Ansi(name).c_str(), SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG);
    if (h.service == nullptr) {
        return "Failed to open service '" + name + "'. Error: " + LastDec();
    }
    if (!startType.empty()) {
        const std::string word = systext::Lower(startType);
        DWORD type = 0;
        if (word == "auto" || word == "automatic") {
            type = SERVICE_AUTO_START;
        } else if (word == "manual" || word == "demand") {
            type = SERVICE_DEMAND_START;
        } else if (word == "disabled") {
            type = SERVICE_DISABLED;
        } else if (word == "boot") {
            type = SERVICE_BOOT_START;
        } else if (word == "system") {
            type = SERVICE_SYSTEM_START;
        } else {
            return "Invalid start_type: '" + startType + "'. Valid: auto, manual, disabled, boot, system.";
        }
        if (!ChangeServiceConfigA(h.service, SERVICE_NO_CHANGE, type, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr)) {
            return "Failed to change start type. Error: " + LastDec();
        }
    }
    // Display name and description are cut to what the 260-byte buffers hold (259 bytes, ANSI code page).
    if (!displayName.empty()) {
        const std::string text = Ansi(displayName).substr(0, kServiceTextBufferBytes - 1);
        if (!ChangeServiceConfigA(h.service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, text.c_str())) {
            return "Failed to change display name. Error: " + LastDec();
        }
    }
    if (!description.empty()) {
        std::string text = Ansi(description).substr(0, kServiceTextBufferBytes - 1);
        SERVICE_DESCRIPTIONA d{};
        d.lpDescription = text.data();
        if (!ChangeServiceConfig2A(h.service, SERVICE_CONFIG_DESCRIPTION, &d)) {
            return "Failed to change description. Error: " + LastDec();
        }
    }
    std::string text = "Service '" + name + "' configuration updated successfully.";
    if (!startType.empty()) {
        text += " Start type: " + startType + ".";
    }
    if (!displayName.empty()) {
        text += " Display name updated.";
    }
    if (!description.empty()) {
        text += " Description updated.";
    }
    return text;
}

std::string INT_UninstallServiceByName(const std::string& nameIn, int32_t stopFirst, int32_t timeoutMs) {
    const std::string name = Trim(nameIn);
    ServiceHandles h;
    h.manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (h.manager == nullptr) {
        return "Failed to open Service Control Manager. Error: " + LastDec();
    }
    const DWORD access = DELETE | (stopFirst != 0 ? SERVICE_STOP | SERVICE_QUERY_STATUS : 0);
    h.service = OpenServiceA(h.manager, Ansi(name).c_str(), access);
    if (h.service == nullptr) {
        return "Failed to open service '" + name + "'. Error: " + LastDec();
    }
    if (stopFirst != 0) {
        std::string message;
        if (!StopServiceAndWait(h.service, timeoutMs, message)) {
            return "Failed to stop service before uninstalling. " + message;
        }
    }
    if (!DeleteService(h.service)) {
        const DWORD err = GetLastError();
        if (err == ERROR_SERVICE_MARKED_FOR_DELETE) {
            return "Service '" + name + "' is already marked for deletion.";
        }
        return "Failed to delete service. Error: " + std::to_string(err) + systext::Win32Words(err);
    }
    return "Service '" + name + "' uninstalled successfully.";
}

int32_t FM_System_ListServices(int32_t doc) {
    SysItemList list;
    const int32_t n = INT_Make_Service_List(list, FirstFilter(doc));
    const std::wstring text =
        n > 0 ? MCP_FormatItemList(list, L"Service List:") : L"No services found matching the criteria.";
    return DEBUG_UTL_BuildClientResponse("COMPLETED", text);
}

int32_t FM_System_GetServiceDetails(int32_t doc) {
    const std::string name = ServiceNameArg(doc);
    if (Trim(name).empty()) {
        return MCP_BuildErrorPayload("MISSING_PARAMETER", "The required 'service_name' parameter was not provided.");
    }
    const std::string details = INT_BuildServiceDetails(name);
    if (details.empty()) {
        return MCP_BuildErrorPayload("SERVICE_QUERY_ERROR", "Failed to query details for service: " + name);
    }
    return TextResult(details);
}

int32_t FM_System_SetServiceDetails(int32_t doc) {
    const std::string name = ServiceNameArg(doc);
    if (Trim(name).empty()) {
        return MCP_BuildErrorPayload("MISSING_PARAMETER", "The 'service_name' parameter is required.");
    }
    const ToolArgs args(doc);
    const std::string startType = args.String("start_type");
    const std::string description = args.String("description");
    const std::string displayName = args.String("display_name");
    if (Trim(startType).empty() && Trim(description).empty() && Trim(displayName).empty()) {
        return MCP_BuildErrorPayload(
            "MISSING_PARAMETER", "At least one of 'start_type', 'description', or 'display_name' must be provided.");
    }
    if (!Elevated()) {
        return ChangeResult("Error: Administrator privileges required to modify service configuration.");
    }
    return ChangeResult(INT_ConfigureService(name, startType, description, displayName));
}

namespace {

// Start and Stop: the service name, an optional time limit, and the elevation check before the change.
int32_t ControlService(int32_t doc, std::string (*change)(const std::string& name, int32_t timeoutMs)) {
    const std::string name = ServiceNameArg(doc);
    if (name.empty()) {
        return MCP_BuildErrorPayload("MISSING_PARAMETER", "The 'service_name' parameter is required.");
    }
    const int32_t timeoutMs = UTL_JsonGetLongByPath(doc, ToolArgs::WidePath("timeout_ms"), kDefaultServiceTimeoutMs);
    if (!Elevated()) {
        return ChangeResult("Error: Administrator privileges required to control services.");
    }
    return ChangeResult(change(name, timeoutMs));
}

}  // namespace

int32_t FM_System_StartService(int32_t doc) {
    return ControlService(doc, &INT_StartServiceByName);
}

int32_t FM_System_StopService(int32_t doc) {
    return ControlService(doc, &INT_StopServiceByName);
}

int32_t FM_System_RestartService(int32_t doc) {
    const std::string name = ServiceNameArg(doc);
    if (name.empty()) {
        return MCP_BuildErrorPayload("MISSING_PARAMETER", "The 'service_name' parameter is required.");
    }
    const int32_t stopMs = UTL_JsonGetLongByPath(doc, ToolArgs::WidePath("stop_timeout_ms"), kDefaultServiceTimeoutMs);
    const int32_t startMs =
        UTL_JsonGetLongByPath(doc, ToolArgs::WidePath("start_timeout_ms"), kDefaultServiceTimeoutMs);
    if (!Elevated()) {
        return ChangeResult("Error: Administrator privileges required to control services.");
    }
    return ChangeResult(INT_RestartServiceByName(name, stopMs, startMs));
}

int32_t FM_System_UninstallService(int32_t doc) {
    const std::string name = ServiceNameArg(doc);
    if (Trim(name).empty()) {
        return MCP_BuildErrorPayload("MISSING_PARAMETER", "The 'service_name' parameter is required.");
    }
    // Texts other than true/1/yes/on read as false; null, arrays and objects keep the default.
    const int32_t stopFirst = UTL_JsonGetBoolByPath(doc, ToolArgs::WidePath("stop_first"), 1);
    const int32_t timeoutMs = UTL_JsonGetLongByPath(doc, ToolArgs::WidePath("timeout_ms"), kDefaultServiceTimeoutMs);
    if (!Elevated()) {
        return ChangeResult("Error: Administrator privileges required to uninstall services.");
    }
    return ChangeResult(INT_UninstallServiceByName(name, stopFirst, timeoutMs));
}

#include "tools/system/system_dispatch.h"

#include "core/plain_text.h"
#include "config/text_utils.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/log.h"
#include "server/tools_call.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/tool_table.h"
#include "tools/system/system_commands.h"
#include "tools/system/system_environment.h"
#include "tools/system/system_processes.h"
#include "tools/system/system_registry.h"
#include "tools/system/system_services.h"
#include "tools/system/system_text.h"

using systext::Lower;
using systext::NumB;

namespace {

constexpr const wchar_t* kServiceNameDesc = L"Required. Internal service name (e.g., 'Spooler').";
constexpr const wchar_t* kViewDesc = L"Optional. DEFAULT, 32BIT, 64BIT (default DEFAULT).";

// MCP clients show a tool result's "content" and tell failures by "isError": a bare error payload would reach
// them as an empty answer. Every failed result therefore gets its message as text content and "isError"; the
// payload's own members stay for callers that read them.
int32_t INT_System_CompleteFailure(int32_t result) {
    if (result <= 0) {
        return result;
    }
    const std::wstring code = UTL_JsonGetStringOrDefault(result, L"error_code", L"");
    if (!code.empty() && W_JSON_GetTypeByPath(result, L"content") == 0) {
        const std::wstring message = UTL_JsonGetStringOrDefault(result, L"error_message", L"");
        W_JSON_SetStringByPath(result, L"content[0].type", L"text");
        W_JSON_SetStringByPath(result, L"content[0].text", message.empty() ? code : code + L": " + message);
    }
    MCP_MarkErrorResult(result);
    return result;
}

// ConfirmOperation stays registered for clients that know it, but is answered here: the stability guard holds it.
int32_t ConfirmOperationDisabled(int32_t) {
    return MCP_BuildErrorPayload("TEMP_DISABLED",
                                 "SystemTools::ConfirmOperation temporarily disabled by stability guard.");
}

const ToolRow kRows[] = {
    {L"SystemTools::GetBaseDir",
     L"Get BaseDir",
     L"Returns the current BaseDir path used for relative path resolution. "
     L"No arguments required. Equivalent to MemoryTools::Recall with key=\"BaseDir\".",
     &FM_System_GetBaseDir,
     {}},
    {L"SystemTools::GetEnvironmentVariable",
     L"Get Environment Variable",
     L"Retrieves the value of an environment variable from the server OS. The values of variables whose names "
     L"mark secrets (keys, tokens, passwords) are withheld: the answer then says only that the variable is set.",
     &FM_System_GetEnvironmentVariable,
     {{L"variable_name", L"string", 1, L"Required. The environment variable name (e.g., 'PATH', 'TEMP')."}}},
    {L"SystemTools::ExecuteCommand",
     L"Execute Shell Command",
     L"Executes a command-line program. Captures StdOut/StdErr; supports timeouts and encoding. Default uses "
     L"'cmd /c' for shell built-ins.",
     &FM_System_ExecuteCommand,
     {{L"command", L"string", 1, L"Required. Command line to execute."},
      {L"timeout_ms", L"integer", 0, L"Optional. Max time to wait in ms (default 60000)."},
      {L"hide_window", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If true (default), hides console window."},
      {L"use_shell", L"string", 0,
       L"Optional. Boolean flag. Accepts: true/false/1/0/'yes'/'no'. If true (default), prepends 'cmd /c'."},
      {L"initial_input", L"string", 0, L"Optional. Text to send to stdin immediately after start."}}},
    {L"SystemTools::RunPowerShell",
     L"Run PowerShell",
     L"Runs PowerShell code and returns combined output.",
     &FM_System_RunPowerShell,
     {{L"script_content", L"string", 0,
       L"Required. The PowerShell code to execute (as a string). Aliases accepted at runtime: code, script, "
       L"command, text, input."},
      {L"code", L"string", 0, L"Optional alias for script_content."},
      {L"timeout_ms", L"integer", 0, L"Optional. Max time to wait in ms."}}},
    {L"SystemTools::RunBatchFile",
     L"Run Batch File",
     L"Runs a .bat/.cmd file with optional args and returns combined output.",
     &FM_System_RunBatchFile,
     {{L"batch_path", L"string", 1, L"Required. Full path to .bat/.cmd file."},
      {L"arguments", L"string", 0, L"Optional. Arguments appended to the batch file."},
      {L"timeout_ms", L"integer", 0, L"Optional. Max time to wait in ms."}}},
    {L"SystemTools::ListProcesses",
     L"List Running Processes",
     L"Returns a list of running processes, optionally filtered by wildcard.",
     &FM_System_ListProcesses,
     {{L"filter_pattern", L"string", 0, L"Optional. Wildcard filter (e.g., 'chrome*')."}}},
    {L"SystemTools::ListServices",
     L"List System Services",
     L"Returns a list of services and status, optionally filtered by wildcard.",
     &FM_System_ListServices,
     {{L"filter_pattern", L"string", 0, L"Optional. Wildcard filter for display names (e.g., 'Windows*')."}}},
    {L"SystemTools::StartService",
     L"Start Service",
     L"Starts a Windows service and optionally waits for RUNNING.",
     &FM_System_StartService,
     {{L"service_name", L"string", 1, kServiceNameDesc},
      {L"timeout_ms", L"integer", 0, L"Optional. Max wait for RUNNING in ms (default 30000)."}}},
    {L"SystemTools::StopService",
     L"Stop Service",
     L"Stops a Windows service and optionally waits for STOPPED.",
     &FM_System_StopService,
     {{L"service_name", L"string", 1, kServiceNameDesc},
      {L"timeout_ms", L"integer", 0, L"Optional. Max wait for STOPPED in ms (default 30000)."}}},
    {L"SystemTools::RestartService",
     L"Restart Service",
     L"Stops and starts a Windows service (separate stop/start timeouts).",
     &FM_System_RestartService,
     {{L"service_name", L"string", 1, kServiceNameDesc},
      {L"stop_timeout_ms", L"integer", 0, L"Optional. Max wait for STOPPED in ms (default 30000)."},
      {L"start_timeout_ms", L"integer", 0, L"Optional. Max wait for RUNNING in ms (default 30000)."}}},
    {L"SystemTools::GetServiceDetails",
     L"Get Service Details",
     L"Gets service details: status, start type, PID (if running), start name, binary path, description.",
     &FM_System_GetServiceDetails,
     {{L"service_name", L"string", 1, kServiceNameDesc}}},
    {L"SystemTools::SetServiceDetails",
     L"Set Service Details",
     L"Configures a Windows service: start type (auto/manual/disabled), description, or display name. "
     L"Requires admin rights.",
     &FM_System_SetServiceDetails,
     {{L"service_name", L"string", 1, kServiceNameDesc},
      {L"start_type", L"string", 0, L"Optional. New start type: 'auto', 'manual', 'disabled', 'boot', 'system'."},
      {L"description", L"string", 0, L"Optional. New service description text."},
      {L"display_name", L"string", 0, L"Optional. New display name for the service."}}},
    {L"SystemTools::UninstallService",
     L"Uninstall Service",
     L"Uninstalls (deletes) a Windows service from the system. Optionally stops the service first. Requires "
     L"admin rights.",
     &FM_System_UninstallService,
     {{L"service_name", L"string", 1, L"Required. Internal service name (e.g., 'MyService')."},
      {L"stop_first", L"boolean", 0, L"Optional. If true, stops the service before uninstalling (default: true)."},
      {L"timeout_ms", L"integer", 0, L"Optional. Max wait for service to stop in ms (default 30000)."}}},
    {L"SystemTools::IdentifySvchostService",
     L"Identify Svchost Service",
     L"Identifies which service(s) run inside a given svchost.exe instance.",
     &FM_System_IdentifySvchostService,
     {{L"pid", L"integer", 0, L"Optional. PID of svchost.exe. If set, process_name is ignored."},
      {L"process_name", L"string", 0, L"Optional. Process name (e.g., 'svchost.exe') if pid not provided."}}},
    {L"SystemTools::IdentifyConhostParent",
     L"Identify Conhost Parent",
     L"Finds the parent process that created a given conhost.exe (by PID).",
     &FM_System_IdentifyConhostParent,
     {{L"pid", L"integer", 1, L"Required. PID of conhost.exe."}}},
    {L"SystemTools::ListRegistrySubKeys",
     L"List Registry SubKeys",
     L"Lists subkeys within a registry key. Supports view selection (DEFAULT/32BIT/64BIT).",
     &FM_System_ListRegistryKeys,
     {{L"root_key", L"string", 1, L"Required. Root key (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, etc.)."},
      {L"subkey_path", L"string", 1, L"Required. Path under root (e.g., 'SOFTWARE\\\\Microsoft')."},
      {L"filter", L"string", 0, L"Optional. Wildcard filter (e.g., 'Windows*')."},
      {L"view", L"string", 0, kViewDesc}}},
    {L"SystemTools::ListRegistryValues",
     L"List Registry Values",
     L"Lists values within a registry key. Supports view selection (DEFAULT/32BIT/64BIT).",
     &FM_System_ListRegistryValues,
     {{L"root_key", L"string", 1, L"Required. Root key (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, etc.)."},
      {L"subkey_path", L"string", 1, L"Required. Path under root."},
      {L"filter", L"string", 0, L"Optional. Wildcard filter for value names."},
      {L"view", L"string", 0, kViewDesc}}},
    {L"SystemTools::CreateRegistryKey",
     L"Create Registry Key",
     L"Creates a registry key (or opens existing). High-risk: disabled by default.",
     &FM_System_CreateRegistryKey,
     {{L"root_key", L"string", 1, L"Required. Root key."},
      {L"subkey_path", L"string", 1, L"Required. Key path under root."},
      {L"view", L"string", 0, kViewDesc}}},
    {L"SystemTools::DeleteRegistryValue",
     L"Delete Registry Value",
     L"Deletes a registry value. High-risk: disabled by default.",
     &FM_System_DeleteRegistryValue,
     {{L"root_key", L"string", 1, L"Required. Root key."},
      {L"subkey_path", L"string", 1, L"Required. Key path under root."},
      {L"value_name", L"string", 1, L"Required. Name of value to delete."},
      {L"view", L"string", 0, kViewDesc}}},
    {L"SystemTools::DeleteRegistryKey",
     L"Delete Registry Key",
     L"Deletes a registry key tree. High-risk: disabled by default.",
     &FM_System_DeleteRegistryKey,
     {{L"root_key", L"string", 1, L"Required. Root key."},
      {L"subkey_path", L"string", 1, L"Required. Key path under root."},
      {L"view", L"string", 0, kViewDesc}}},
    {L"SystemTools::WriteRegistryValue",
     L"Write Registry Value",
     L"Writes a value to the registry. High-risk: disabled by default.",
     &FM_System_WriteRegistryValue,
     {{L"root_key", L"string", 1, L"Required. Root key."},
      {L"subkey_path", L"string", 1, L"Required. Key path under root."},
      {L"value_name", L"string", 1, L"Required. Value name."},
      {L"data", L"string", 1, L"Required. Data to write. REG_BINARY as hex; REG_MULTI_SZ as CRLF-separated lines."},
      {L"data_type", L"string", 0,
       L"Optional. REG_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_MULTI_SZ (default REG_SZ)."},
      {L"view", L"string", 0, kViewDesc}}},
    {L"SystemTools::ConfirmOperation",
     L"Confirm System Operation",
     L"Human-in-the-Loop confirmation for sensitive system operations. "
     L"Displays a dialog to the human operator to get explicit permission before proceeding.",
     &ConfirmOperationDisabled,
     {{L"message", L"string", 1, L"The message text to display in the confirmation dialog."},
      {L"confirmation_token", L"string", 1, L"The one-time token returned by a command that requires confirmation."},
      {L"allow_always", L"string", 0, L"Optional. If true, this operation type will be permanently enabled."}}},
    {L"SystemTools::GetInstallPath",
     L"Get Install Path",
     L"Finds an application's installation path by reading Windows Registry. Searches app-specific keys and "
     L"Uninstall registry locations.",
     &FM_System_GetInstallPath,
     {{L"app_name", L"string", 1,
       L"Required. The application name to search for (e.g., 'Google Chrome', 'Notepad++', 'GitHub "
       L"Desktop')."}}},
};

const ToolTable kTable{"SystemTools", kRows, sizeof(kRows) / sizeof(kRows[0])};

}  // namespace

void INT_RegisterTools_System(ToolFullDefArray& tools, int32_t& count) {
    MCP_Log(kLogInfo, "INT_RegisterTools_System: START");
    MCP_RegisterToolRows(tools, count, kTable);
}

const ToolTable& INT_SystemToolTable() {
    return kTable;
}

int32_t FM_System_Dispatcher(int32_t doc) {
    return INT_System_CompleteFailure(MCP_DispatchToolRow(kTable, doc));
}

std::wstring MCP_FormatItemList(const SysItemList& items, const std::wstring& header) {
    std::wstring out;
    if (!header.empty()) {
        out = header + L"\r\n";
    }
    if (items.size() <= 1) {
        out += L"No items found.\r\n";
        return out;
    }
    for (size_t i = 1; i < items.size(); ++i) {
        if (!items[i].empty()) {
            out += plain::AnsiToWide(items[i]) + L"\r\n";
        }
    }
    return out;
}

int32_t MCP_WrapToolResultAsContentText(int32_t doc) {
    if (doc <= 0) {
        return 0;
    }
    const std::wstring text = UTL_JsonGetStringOrDefault(doc, L"text", L"");
    JsonDoc result(W_JSON_ParseString(L"{}"));
    if (!result) {
        return 0;
    }
    const bool built = W_JSON_SetStringByPath(result.get(), L"content[0].type", L"text") == 0 &&
                       W_JSON_SetStringByPath(result.get(), L"content[0].text", text) == 0;
    const std::wstring json = built ? W_JSON_ToString(result.get(), 0, 0) : std::wstring();
    if (!built || json.find(L"\"content\":") == std::wstring::npos ||
        json.find(L"\"type\":\"text\"") == std::wstring::npos) {
        return 0;
    }
    return result.release();
}

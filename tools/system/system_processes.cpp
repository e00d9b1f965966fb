#include "tools/system/system_processes.h"

#include <windows.h>
#include <tlhelp32.h>

#include <vector>

#include "config/file_utils.h"
#include "core/plain_text.h"
#include "config/tool_result.h"
#include "core/base_files.h"
#include "json/json.h"
#include "core/log.h"
#include "server/tools_call.h"
#include "tools/registry/tool_args.h"
#include "tools/system/system_text.h"

using systext::Hex;
using systext::Lower;
using systext::NumB;
using systext::Trim;

namespace {

constexpr size_t kProcessListInitialRoom = 1000;
constexpr size_t kProcessListGrowth = 100;

std::string ExeNameAnsi(const PROCESSENTRY32W& entry) {
    return plain::WideToAnsi(entry.szExeFile);
}

// Walks a fresh snapshot until `visit` returns true. `who` prefixes the log lines of a failed snapshot; false
// when the snapshot could not be taken or read.
template <typename Visit>
bool WalkSnapshot(const char* who, Visit visit) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == nullptr || snap == INVALID_HANDLE_VALUE) {
        MCP_Log(kLogError, std::string(who) + ": Failed to create process snapshot. Error: " + Hex(GetLastError()));
        return false;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    if (!Process32FirstW(snap, &entry)) {
        MCP_Log(kLogError, std::string(who) + ": Process32First failed. Error: " + Hex(GetLastError()));
        CloseHandle(snap);
        return false;
    }
    do {
        if (visit(entry)) {
            break;
        }
        entry.dwSize = sizeof(entry);
    } while (Process32NextW(snap, &entry));
    CloseHandle(snap);
    return true;
}

std::wstring W(const std::string& utf8) {
    return systext::Wide(utf8);
}

// The process id of the first list item "PID:  <id>, Name: ...", 0 when it cannot be read.
uint32_t PidFromItem(const std::string& item) {
    const size_t start = item.find("PID: ");
    const size_t end = item.find(", Name:");
    if (start == std::string::npos || end == std::string::npos || end < start) {
        return 0;
    }
    std::string digits;
    for (char c : item.substr(start + 5, end - start - 5)) {
        if (c != ' ') {
            digits.push_back(c);
        }
    }
    uint32_t pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9' || pid > 429496729u) {
            return 0;
        }
        pid = pid * 10 + static_cast<uint32_t>(c - '0');
    }
    return pid;
}

}  // namespace

std::string INT_ParseProcessFilter(const std::string& filter) {
    std::string f = Trim(filter);
    if (Lower(f.substr(0, 2)) == "/i") {
        f = Trim(f.substr(2));
    }
    if (f.size() > 1 && f.front() == '"' && f.back() == '"') {
        f = f.substr(1, f.size() - 2);
    }
    f = Trim(f);
    if (f.empty()) {
        return "*";
    }
    if (f.find_first_of("*?") != std::string::npos) {
        return f;
    }
    if (systext::EndsWithNoCase(f, ".exe")) {
        f.resize(f.size() - 4);
    }
    if (systext::EndsWithNoCase(f, ".dll")) {
        f.resize(f.size() - 4);
    }
    return f + ".*";
}

int32_t INT_Make_Process_List(SysItemList& list, const std::string& filter) {
    const std::string pattern = INT_ParseProcessFilter(systext::ToAnsi(filter));
    list.assign(1, std::string());
    list.reserve(kProcessListInitialRoom + 1);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == nullptr || snap == INVALID_HANDLE_VALUE) {
        MCP_Log(kLogError, "INT_Make_Process_List: Failed to create process snapshot");
        return 0;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    if (!Process32FirstW(snap, &entry)) {
        CloseHandle(snap);
        return 0;
    }
    do {
        const std::string name = ExeNameAnsi(entry);
        if (pattern == "*" || ISLIKE(name, pattern) != 0) {
            if (list.size() == list.capacity()) {
                list.reserve(list.size() + kProcessListGrowth);
            }
            list.push_back("PID: " + NumB(entry.th32ProcessID) + ", Name: " + name);
        }
        entry.dwSize = sizeof(entry);
    } while (static_cast<int32_t>(list.size() - 1) < kMaxProcessListItems && Process32NextW(snap, &entry));
    CloseHandle(snap);
    const int32_t n = static_cast<int32_t>(list.size() - 1);
    if (n == 0) {
        list.assign(1, std::string());
    }
    return n;
}

int32_t INT_GetProcessNameByPID_ToolHelp(uint32_t processId, std::string& name) {
    name.clear();
    bool found = false;
    WalkSnapshot("INT_GetProcessNameByPID_ToolHelp", [&](const PROCESSENTRY32W& e) {
        if (e.th32ProcessID != processId) {
            return false;
        }
        name = ExeNameAnsi(e);
        found = true;
        return true;
    });
    return found ? 1 : 0;
}

int32_t INT_GetParentPIDByPID_ToolHelp(uint32_t processId, uint32_t& parentId) {
    parentId = 0;
    bool found = false;
    WalkSnapshot("INT_GetParentPIDByPID_ToolHelp", [&](const PROCESSENTRY32W& e) {
        if (e.th32ProcessID != processId) {
            return false;
        }
        parentId = e.th32ParentProcessID;
        found = true;
        return true;
    });
    return found ? 1 : 0;
}

int32_t INT_ValidatePIDAndCheckProcessName(uint32_t processId, std::wstring& message) {
    message.clear();
    std::string name;
    if (INT_GetProcessNameByPID_ToolHelp(processId, name) == 0) {
        message = L"Error: Process with PID " + W(NumB(processId)) + L" does not exist.\r\n";
        return 0;
    }
    const std::string file = UTL_FileNameFromPath(name);
    if (Lower(file) != "svchost.exe") {
        message = L"Error: Process with PID " + W(NumB(processId)) + L" is not a svchost.exe process (it's '" +
                  plain::AnsiToWide(file) + L"').\r\n";
        return 0;
    }
    return 1;
}

namespace {

std::wstring FindServiceDetailsByPID(SC_HANDLE manager,
                                     const ENUM_SERVICE_STATUS_PROCESSA* entries,
                                     DWORD count,
                                     uint32_t processId) {
    for (DWORD i = 0; i < count; ++i) {
        const ENUM_SERVICE_STATUS_PROCESSA& e = entries[i];
        if (e.ServiceStatusProcess.dwProcessId != processId) {
            continue;
        }
        const std::string serviceName = e.lpServiceName != nullptr ? e.lpServiceName : "";
        if (serviceName.empty()) {
            MCP_Log(kLogWarn, "INT_FindServiceDetailsByPID: Service entry without a name skipped");
            continue;
        }
        SC_HANDLE service = OpenServiceA(manager, serviceName.c_str(), SERVICE_QUERY_CONFIG);
        if (service == nullptr) {
            MCP_Log(kLogError, "INT_FindServiceDetailsByPID: OpenService failed for '" + serviceName +
                                   "'. Error: " + Hex(GetLastError()));
            continue;
        }
        DWORD needed = 0;
        QueryServiceConfigA(service, nullptr, 0, &needed);
        if (needed == 0) {
            MCP_Log(kLogWarn, "INT_FindServiceDetailsByPID: Configuration size 0 for '" + serviceName + "'");
            CloseServiceHandle(service);
            continue;
        }
        std::vector<unsigned char> buffer(needed);
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
        if (!QueryServiceConfigA(service, config, needed, &needed)) {
            MCP_Log(kLogError, "INT_FindServiceDetailsByPID: QueryServiceConfig failed for '" + serviceName +
                                   "'. Error: " + Hex(GetLastError()));
            CloseServiceHandle(service);
            continue;
        }
        CloseServiceHandle(service);
        const std::string image = config->lpBinaryPathName != nullptr ? config->lpBinaryPathName : "";
        if (Lower(image).find("svchost.exe -k ") == std::string::npos) {
            MCP_Log(kLogWarn, "INT_FindServiceDetailsByPID: Image path is not a svchost group: " + image);
            continue;
        }
        std::string rest = image.substr(image.find(" -k ") + 4);
        const size_t first = rest.find_first_not_of(' ');
        rest = first == std::string::npos ? std::string() : rest.substr(first);
        const std::string group = Trim(rest.substr(0, rest.find(' ')));
        return L"Service '" + W(systext::FromAnsi(serviceName)) + L"' is running inside svchost.exe (PID " +
               std::to_wstring(processId) + L") under group '-k " + W(systext::FromAnsi(group)) + L"'.\r\n";
    }
    return std::wstring();
}

}  // namespace

std::wstring INT_IdentifySvchostServiceByPID_SCMLogic(uint32_t processId) {
    std::wstring result = L"No matching service found for PID " + std::to_wstring(processId) + L".\r\n";
    const char* kPrefix = "INT_IdentifySvchostServiceByPID_SCMLogic: ";
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (manager == nullptr) {
        const std::string text = "Failed to connect to Service Control Manager. Error: " + Hex(GetLastError());
        MCP_Log(kLogError, kPrefix + text);
        return W(text) + L"\r\n";
    }
    DWORD needed = 0, count = 0, resume = 0;
    const BOOL sized = EnumServicesStatusExA(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr,
                                             0, &needed, &count, &resume, nullptr);
    const DWORD sizeErr = GetLastError();
    if (sized || sizeErr != ERROR_MORE_DATA || needed == 0) {
        const std::string text = "Failed to query service list size. Error: " + Hex(sized ? 0 : sizeErr);
        MCP_Log(kLogError, kPrefix + text);
        CloseServiceHandle(manager);
        return W(text) + L"\r\n";
    }
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(needed);
    } catch (...) {
        MCP_Log(kLogError, std::string(kPrefix) + "Failed to allocate memory for service enumeration.");
        CloseServiceHandle(manager);
        return L"Failed to allocate memory for service enumeration.\r\n";
    }
    resume = 0;
    if (!EnumServicesStatusExA(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, buffer.data(), needed,
                               &needed, &count, &resume, nullptr)) {
        const std::string text = "Failed to enumerate services (second call). Error: " + Hex(GetLastError());
        MCP_Log(kLogError, kPrefix + text);
        CloseServiceHandle(manager);
        return W(text) + L"\r\n";
    }
    const std::wstring found = FindServiceDetailsByPID(
        manager, reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSA*>(buffer.data()), count, processId);
    if (!found.empty()) {
        result = found;
    }
    CloseServiceHandle(manager);
    return result;
}

std::wstring INT_IdentifySvchostServiceByPID(uint32_t processId) {
    std::wstring message;
    if (INT_ValidatePIDAndCheckProcessName(processId, message) == 0) {
        return message;
    }
    return INT_IdentifySvchostServiceByPID_SCMLogic(processId);
}

std::wstring INT_IdentifyConhostParentByPID(uint32_t processId) {
    std::string name;
    if (INT_GetProcessNameByPID_ToolHelp(processId, name) == 0) {
        return L"Error: Process with PID " + W(NumB(processId)) + L" does not exist.\r\n";
    }
    const std::string file = UTL_FileNameFromPath(name);
    if (Lower(file) != "conhost.exe") {
        return L"Error: Process with PID " + W(NumB(processId)) + L" is not a conhost.exe process (it's '" +
               plain::AnsiToWide(file) + L"').\r\n";
    }
    uint32_t parent = 0;
    if (INT_GetParentPIDByPID_ToolHelp(processId, parent) == 0) {
        return L"Error: Could not determine parent PID for conhost.exe PID " + W(NumB(processId)) + L".\r\n";
    }
    std::string parentName;
    if (INT_GetProcessNameByPID_ToolHelp(parent, parentName) == 0) {
        return L"conhost.exe (PID " + std::to_wstring(processId) + L") is hosted by process with Parent PID " +
               std::to_wstring(parent) + L" (name could not be resolved).\r\n";
    }
    return L"conhost.exe (PID " + std::to_wstring(processId) + L") is hosted by " +
           plain::AnsiToWide(UTL_FileNameFromPath(parentName)) + L" (PID " + std::to_wstring(parent) + L").\r\n";
}

int32_t FM_System_ListProcesses(int32_t doc) {
    const ToolArgs args(doc);
    std::string filter;
    for (const char* name : {"filter_pattern", "name", "options"}) {
        filter = args.Text(name);
        if (!filter.empty()) {
            break;
        }
    }
    if (filter.empty()) {
        filter = "*";
    }
    SysItemList list;
    const int32_t n = INT_Make_Process_List(list, filter);
    const std::wstring text =
        n > 0 ? MCP_FormatItemList(list, L"Process List:") : L"No processes found matching the criteria.";
    return DEBUG_UTL_BuildClientResponse("COMPLETED", text);
}

int32_t FM_System_IdentifyConhostParent(int32_t doc) {
    int32_t pid = 0;
    if (!ToolArgs(doc).ReadInt("pid", 0, INT32_MAX, pid)) {
        return MCP_BuildErrorPayload("MISSING_PARAMETER",
                                     "The 'pid' parameter (of a conhost.exe process) must be provided.");
    }
    pid = pid < 0 ? 0 : pid;
    const std::wstring text = INT_IdentifyConhostParentByPID(static_cast<uint32_t>(pid));
    if (text.rfind(L"Error:", 0) == 0) {
        return MCP_BuildErrorPayload("PARENT_IDENTIFICATION_ERROR", systext::Utf8(text));
    }
    return systext::TextContentResult(text, "INTERNAL_ERROR", "Failed to create response object.");
}

int32_t FM_System_IdentifySvchostService(int32_t doc) {
    const ToolArgs args(doc);
    const std::string processName = args.Text("process_name");
    int32_t pid = 0;
    if (!args.ReadInt("pid", 0, INT32_MAX, pid) || pid < 0) {
        pid = 0;
    }
    if (pid == 0 && processName.empty()) {
        return MCP_BuildErrorPayload("MISSING_PARAMETER",
                                     "Either 'pid' or 'process_name' (e.g., 'svchost.exe') must be provided.");
    }
    if (pid == 0) {
        SysItemList list;
        if (INT_Make_Process_List(list, processName) == 0) {
            return MCP_BuildErrorPayload("PROCESS_NOT_FOUND", "No process found matching name: " + processName);
        }
        pid = static_cast<int32_t>(PidFromItem(list[1]));
        if (pid == 0) {
            return MCP_BuildErrorPayload("PROCESS_NOT_FOUND",
                                         "Could not parse PID from process list for: " + processName);
        }
    }
    const std::wstring text = INT_IdentifySvchostServiceByPID(static_cast<uint32_t>(pid));
    return systext::TextContentResult(text, "INTERNAL_ERROR", "Failed to create response object.");
}

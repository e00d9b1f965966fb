// Ending older instances: one process snapshot, walked twice (count, then terminate). Runs on the main thread before
// any other thread of the program exists; keeps no state.
#include "shell/kill_server.h"

#include <windows.h>

#include <tlhelp32.h>

#include <iterator>
#include <string>

#include "core/plain_text.h"
#include "core/log.h"

namespace {

std::wstring INT_WithoutExe(std::wstring upper) {
    if (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, L".EXE") == 0) {
        upper.resize(upper.size() - 4);
    }
    return upper;
}

// The entry's executable name as compared: trailing blanks removed, upper-cased, a final ".EXE" removed.
std::wstring INT_CompareName(const PROCESSENTRY32W& entry, std::wstring& shown) {
    std::wstring name(entry.szExeFile);
    const size_t last = name.find_last_not_of(L' ');
    name.resize(last == std::wstring::npos ? 0 : last + 1);
    shown = plain::UpperUnicode(name);
    return INT_WithoutExe(shown);
}

// This program's file name without folder and extension.
std::wstring INT_OwnBaseName() {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    std::wstring name(path, length);
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        name.erase(0, slash + 1);
    }
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) {
        name.resize(dot);
    }
    return name;
}

// Terminates one matching process; true when TerminateProcess succeeded.
bool INT_TerminateOne(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (process == nullptr) {
        const DWORD err = GetLastError();
        MCP_Log(kLogError,
                "KillServer: OpenProcess failed for pid=" + std::to_string(pid) + ", error=" + std::to_string(err));
        return false;
    }
    bool terminated = false;
    if (TerminateProcess(process, 1)) {
        terminated = true;
        WaitForSingleObject(process, kKillWaitMs);  // a process still alive afterwards counts all the same
        MCP_Log(kLogInfo, "KillServer: terminated pid=" + std::to_string(pid));
    } else {
        const DWORD err = GetLastError();
        MCP_Log(kLogError, "KillServer: TerminateProcess failed for pid=" + std::to_string(pid) +
                               ", error=" + std::to_string(err));
    }
    CloseHandle(process);
    return terminated;
}

}  // namespace

int32_t INT_KillProcessesNamed(const std::wstring& exeName, DWORD keepPid) {
    const std::wstring target = INT_WithoutExe(plain::UpperUnicode(plain::Trim(exeName)));
    if (target.empty()) {
        MCP_Log(kLogError, "KillServer: target executable name is empty; skipping pre-start cleanup.");
        return 0;
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        MCP_Log(kLogError, "KillServer: CreateToolhelp32Snapshot failed with error=" + std::to_string(err));
        return 0;
    }
    int32_t matches = 0;
    DWORD highest = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    std::wstring shown;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (INT_CompareName(entry, shown) == target) {
            ++matches;
            MCP_Log(kLogDebug, "KillServer: candidate found during scan pid=" + std::to_string(entry.th32ProcessID) +
                                   ", exe=" + plain::WideToAnsi(shown));
            highest = entry.th32ProcessID > highest ? entry.th32ProcessID : highest;
        }
    }
    MCP_Log(kLogDebug, "KillServer: scan finished. raw matches=" + std::to_string(matches) +
                           ", highestPid=" + std::to_string(highest));
    const DWORD kept = keepPid >= 1 ? keepPid : highest;
    MCP_Log(kLogDebug, "KillServer: keeping pid=" + std::to_string(kept));
    if (matches <= 1 || kept == 0) {
        MCP_Log(kLogDebug, "KillServer: no old server process to terminate.");
        CloseHandle(snapshot);
        return 0;
    }
    int32_t terminated = 0;
    entry = PROCESSENTRY32W{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (INT_CompareName(entry, shown) != target) {
            continue;
        }
        const DWORD pid = entry.th32ProcessID;
        if (pid == kept) {
            MCP_Log(kLogDebug, "KillServer: keeping current pid=" + std::to_string(pid));
            continue;
        }
        MCP_Log(kLogDebug, "KillServer: terminating pid=" + std::to_string(pid) + ", exe=" + plain::WideToAnsi(shown));
        if (INT_TerminateOne(pid)) {
            ++terminated;
        }
    }
    if (terminated == 0) {
        MCP_Log(kLogError, "KillServer: no processes could be terminated. check permissions or race conditions.");
    }
    CloseHandle(snapshot);
    return terminated;
}

int32_t KillServer() {
    const std::wstring base = INT_OwnBaseName();
    const DWORD own = GetCurrentProcessId();
    MCP_Log(kLogDebug, "KillServer: starting cleanup check. exeName=" +
                           plain::WideToAnsi(INT_WithoutExe(plain::UpperUnicode(plain::Trim(base)))) +
                           " (pid=" + std::to_string(own) + ")");
    return INT_KillProcessesNamed(base, own);
}

// The archive back-end's process runner: the trusted PowerShell in a job object, both output pipes drained while
// it runs, a time-out that ends the whole job.
#include <windows.h>

#include <algorithm>

#include "config/hmac_base64.h"
#include "tools/files/archive.h"

namespace {

constexpr DWORD kPollSliceMs = 50;
constexpr size_t kMaxCommandLine = 32000;
constexpr size_t kMaxStreamBytes = 1048576;
constexpr DWORD kPipeReadBytes = 8192;
constexpr int kReadsPerSlice = 8;
constexpr DWORD kEndWaitMs = 5000;
constexpr UINT kSystemFolderBuffer = 1024;

// Appends what the pipe holds now, within the stream cap; bytes past the cap are read and dropped so the child
// never blocks on a full pipe.
void INT_Archive_DrainPipe(HANDLE pipe, std::string& text) {
    char buffer[kPipeReadBytes];
    for (int i = 0; i < kReadsPerSlice; ++i) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0)
            return;
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, available < kPipeReadBytes ? available : kPipeReadBytes, &got, nullptr) || got == 0)
            return;
        if (text.size() < kMaxStreamBytes)
            text.append(buffer, std::min<size_t>(got, kMaxStreamBytes - text.size()));
    }
}

// The handles of one run; every one that was opened is closed, the job first so that nothing it holds survives.
struct ProcessRun {
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    HANDLE job = nullptr;
    PROCESS_INFORMATION pi{};

    ~ProcessRun() {
        if (pi.hThread != nullptr)
            CloseHandle(pi.hThread);
        if (job != nullptr)
            CloseHandle(job);
        if (pi.hProcess != nullptr) {
            WaitForSingleObject(pi.hProcess, kEndWaitMs);
            CloseHandle(pi.hProcess);
        }
        for (HANDLE h : {outRead, outWrite, errRead, errWrite}) {
            if (h != nullptr)
                CloseHandle(h);
        }
    }
    void CloseWriteEnds() {
        CloseHandle(outWrite);
        CloseHandle(errWrite);
        outWrite = errWrite = nullptr;
    }
};

bool INT_Archive_MakePipe(HANDLE& readEnd, HANDLE& writeEnd) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0))
        return false;
    return SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0) != 0;
}

bool INT_Archive_MakeKillOnCloseJob(HANDLE& job) {
    job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr)
        return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits)) != 0;
}

bool INT_Archive_FileExists(const std::wstring& path) {
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

std::wstring INT_Archive_TrustedPowerShellPath() {
    wchar_t folder[kSystemFolderBuffer];
    const UINT n = GetSystemDirectoryW(folder, kSystemFolderBuffer);
    if (n == 0 || n >= kSystemFolderBuffer)
        return std::wstring();
    return std::wstring(folder, n) + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
}

bool INT_Archive_RunProcess(const std::wstring& commandLine,
                            uint32_t timeoutMs,
                            uint32_t& exitCode,
                            std::string& output,
                            std::string& errorText) {
    exitCode = static_cast<uint32_t>(-1);
    output.clear();
    errorText.clear();
    const std::wstring exe = INT_Archive_TrustedPowerShellPath();
    ProcessRun run;
    if (!INT_Archive_FileExists(exe) || !INT_Archive_MakePipe(run.outRead, run.outWrite) ||
        !INT_Archive_MakePipe(run.errRead, run.errWrite) || !INT_Archive_MakeKillOnCloseJob(run.job))
        return false;

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = run.outWrite;
    si.hStdError = run.errWrite;
    std::wstring line = commandLine;
    // The application name fixes the program started, whatever the command line's first word says.
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &si,
                        &run.pi)) {
        run.pi = PROCESS_INFORMATION{};
        return false;
    }
    if (!AssignProcessToJobObject(run.job, run.pi.hProcess) || ResumeThread(run.pi.hThread) == static_cast<DWORD>(-1)) {
        TerminateProcess(run.pi.hProcess, kArchiveExitTimedOut);
        WaitForSingleObject(run.pi.hProcess, kEndWaitMs);
        return false;
    }
    run.CloseWriteEnds();

    const char* stopped = nullptr;  // "timed out" or "wait failed"
    uint32_t left = timeoutMs;
    for (;;) {
        const DWORD wait = WaitForSingleObject(run.pi.hProcess, kPollSliceMs);
        INT_Archive_DrainPipe(run.outRead, output);
        INT_Archive_DrainPipe(run.errRead, errorText);
        if (wait == WAIT_OBJECT_0)
            break;
        if (wait != WAIT_TIMEOUT) {
            stopped = "Archive process wait failed.";
            break;
        }
        if (timeoutMs == INFINITE)
            continue;
        if (left < kPollSliceMs) {
            stopped = "Archive process timed out.";
            break;
        }
        left -= kPollSliceMs;
    }
    if (stopped != nullptr) {
        if (!TerminateProcess(run.pi.hProcess, kArchiveExitTimedOut) ||
            WaitForSingleObject(run.pi.hProcess, kEndWaitMs) != WAIT_OBJECT_0)
            return false;
        INT_Archive_DrainPipe(run.outRead, output);
        INT_Archive_DrainPipe(run.errRead, errorText);
        exitCode = kArchiveExitTimedOut;
        errorText = stopped;
        return true;
    }
    INT_Archive_DrainPipe(run.outRead, output);
    INT_Archive_DrainPipe(run.errRead, errorText);
    DWORD code = 0;
    if (!GetExitCodeProcess(run.pi.hProcess, &code) || code == STILL_ACTIVE)
        return false;
    exitCode = code;
    return true;
}

bool INT_Archive_RunPowerShell(const std::wstring& script,
                               uint32_t timeoutMs,
                               uint32_t& exitCode,
                               std::string& output,
                               std::string& errorText) {
    exitCode = static_cast<uint32_t>(-1);
    output.clear();
    errorText.clear();
    if (script.empty())
        return false;
    const std::string bytes(reinterpret_cast<const char*>(script.data()), script.size() * sizeof(wchar_t));
    const std::string encoded = UTL_Base64Encode(bytes);
    const std::wstring exe = INT_Archive_TrustedPowerShellPath();
    if (!INT_Archive_FileExists(exe)) {
        exitCode = kArchiveExitNoPowerShell;
        errorText = "Trusted PowerShell executable was not found.";
        return false;
    }
    const std::wstring line = L"\"" + exe + L"\" -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand " +
                              std::wstring(encoded.begin(), encoded.end());
    if (line.size() > kMaxCommandLine) {
        exitCode = kArchiveExitCommandTooLong;
        errorText = "Encoded command is too long.";
        return false;
    }
    return INT_Archive_RunProcess(line, timeoutMs, exitCode, output, errorText);
}

#include "tools/system/system_commands.h"

#include <mutex>
#include <vector>

#include "config/file_utils.h"
#include "core/plain_text.h"
#include "config/text_files.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "config/error_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/log.h"
#include "server/tools_call.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_io_args.h"
#include "tools/system/system_dispatch.h"
#include "tools/system/system_text.h"

using systext::NumB;
using systext::Trim;

namespace {

constexpr DWORD kErrBufferOverflow = 111;
constexpr DWORD kErrBrokenPipe = 109;
constexpr DWORD kStillActive = 259;
constexpr DWORD kIdlePauseMs = 10;
constexpr DWORD kFinalWaitMs = 5000;
constexpr DWORD kInputWriterGraceMs = 1000;   // after collection, before the stdin writer is cancelled
constexpr DWORD kInputWriterCancelMs = 2000;  // after the cancel, before the writer is left to end by itself
constexpr DWORD kInputChunkBytes = 65536;

// Guards g_ScriptFolder (set by tests; read by the runners).
std::mutex g_ScriptFolderLock;
std::string g_ScriptFolder;  // empty: the program's folder

void LogLastError(const char* what, DWORD err) {
    MCP_Log(kLogError, std::string("StartProcess: ") + what + ", err: " + NumB(err));
}

void CloseIf(HANDLE& h) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
    }
    h = nullptr;
}

// Creates a pipe whose parent end is not inherited. On failure logs and leaves both ends null.
bool MakePipe(HANDLE& read, HANDLE& write, bool parentReads, const char* createText, const char* infoText) {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof(sa);
    sa.bInheritHandle = TRUE;
    if (!CreatePipe(&read, &write, &sa, 0)) {
        const DWORD err = GetLastError();
        read = write = nullptr;
        LogLastError(createText, err);
        SetLastError(err);
        return false;
    }
    if (!SetHandleInformation(parentReads ? read : write, HANDLE_FLAG_INHERIT, 0)) {
        const DWORD err = GetLastError();
        CloseIf(read);
        CloseIf(write);
        LogLastError(infoText, err);
        SetLastError(err);
        return false;
    }
    return true;
}

// Owned by the writer thread, which closes the pipe and frees the record when it ends: the collector never has to
// wait for a write that something still holding the child's input blocks.
struct InputWriter {
    HANDLE pipe = nullptr;
    std::string data;
};

// Sends the initial input and closes the pipe so that the child reads end of file. Ends early when the readers
// go away (broken pipe) or when the collector cancels the write.
DWORD WINAPI InputWriterThread(void* arg) {
    InputWriter* w = static_cast<InputWriter*>(arg);
    size_t offset = 0;
    while (offset < w->data.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(kInputChunkBytes, w->data.size() - offset));
        DWORD written = 0;
        if (!WriteFile(w->pipe, w->data.data() + offset, chunk, &written, nullptr) || written == 0) {
            break;
        }
        offset += written;
    }
    CloseIf(w->pipe);
    delete w;
    return 0;
}

// Reads what one pipe holds (at most kMaxPipeReadBytes). Returns false when a read failed (the loop ends).
// `hadData` tells whether the pipe reported waiting bytes.
bool DrainOnce(HANDLE pipe,
               int32_t bit,
               int32_t& closedMask,
               std::string& buffer,
               size_t& dropped,
               bool& hadData,
               const char* failText) {
    DWORD avail = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr)) {
        closedMask |= bit;
        return true;
    }
    if (avail == 0) {
        return true;
    }
    hadData = true;
    char chunk[kMaxPipeReadBytes];
    DWORD got = 0;
    if (!ReadFile(pipe, chunk, std::min<DWORD>(avail, static_cast<DWORD>(sizeof(chunk))), &got, nullptr)) {
        const DWORD err = GetLastError();
        if (err == kErrBrokenPipe) {
            closedMask |= bit;
        } else {
            MCP_Log(kLogError, std::string("INT_ExecuteCommand: ") + failText + NumB(err));
        }
        return false;
    }
    if (got == 0) {
        closedMask |= bit;
        return true;
    }
    // Beyond the cap the pipe is still drained, so the child never blocks on a full pipe; the excess is counted.
    const size_t room = buffer.size() < kMaxCollectedStreamBytes ? kMaxCollectedStreamBytes - buffer.size() : 0;
    const size_t keep = std::min<size_t>(room, got);
    buffer.append(chunk, keep);
    dropped += got - keep;
    return true;
}

// Output of a program that writes UTF-16 (its byte-order mark, or the zero high bytes of mostly Latin text) rather
// than bytes of a code page.
bool LooksLikeUtf16(const std::string& bytes) {
    if (bytes.size() < 2 || bytes.size() % 2 != 0) {
        return false;
    }
    if (static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        return true;
    }
    size_t evenZeros = 0, oddZeros = 0;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        evenZeros += bytes[i] == '\0' ? 1 : 0;
        oddZeros += bytes[i + 1] == '\0' ? 1 : 0;
    }
    return oddZeros * 4 >= bytes.size() / 2 && evenZeros * 4 < oddZeros;
}

// Decodes what a child wrote: UTF-16 when it wrote wide text, UTF-8 when the bytes are valid UTF-8 (which plain
// ASCII always is), else the console output code page that console programs use for pipes (the OEM code page when
// this process has no console).
std::wstring DecodeChildOutput(const std::string& bytes, bool truncated) {
    if (LooksLikeUtf16(bytes)) {
        const size_t skip =
            static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE ? 2 : 0;
        return UTL_BytesToWide(bytes.substr(skip));
    }
    if (bytes.empty()) {
        return std::wstring();
    }
    // A stream cut at the collection cap may end inside a character: up to three bytes of it are left out.
    const size_t maxCut = truncated ? 3 : 0;
    for (size_t cut = 0; cut <= maxCut && cut < bytes.size(); ++cut) {
        const std::wstring utf8 = plain::CodePageToWideStrict(bytes.substr(0, bytes.size() - cut), CP_UTF8);
        if (!utf8.empty()) {
            return utf8;
        }
        if (static_cast<unsigned char>(bytes[bytes.size() - 1 - cut]) < 0x80) {
            break;  // an ASCII byte ends no partial character: the text is simply not UTF-8
        }
    }
    const UINT consoleCp = GetConsoleOutputCP();
    return plain::CodePageToWide(bytes, consoleCp != 0 ? consoleCp : CP_OEMCP);
}

std::wstring StreamText(const std::string& bytes, size_t dropped) {
    std::wstring text = DecodeChildOutput(bytes, dropped > 0);
    if (dropped > 0) {
        text += L"\r\n[Output truncated: " + std::to_wstring(dropped) + L" further bytes were discarded]";
    }
    return text;
}

std::string ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            return std::string();
        }
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return systext::Utf8(slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1));
}

std::wstring RunScript(const std::string& script,
                       int32_t timeoutMs,
                       const char* nameTemplate,
                       const char* extension,
                       const std::string& prefix,
                       const wchar_t* writeFailure,
                       CommandEnd& end) {
    end = CommandEnd::kNotRun;
    if (timeoutMs == 0) {
        timeoutMs = kDefaultCommandTimeoutMs;
    }
    std::string path = UTL_MakeUniqueTempName(INT_GetScriptFolder() + nameTemplate);
    if (path.size() < 4) {
        return writeFailure;
    }
    path = path.substr(0, path.size() - 4) + extension;
    if (!UTL_WriteFile_Text(path, script, false)) {
        DeleteFileW(systext::Wide(path).c_str());  // a partly written file is not left behind
        return writeFailure;
    }
    const std::wstring result =
        INT_ExecuteCommandEx(prefix + "\"" + path + "\"", timeoutMs, std::string(), kDefaultPriorityClass, 1, 1, end);
    DeleteFileW(systext::Wide(path).c_str());
    return result;
}

std::wstring RunBatchScript(const std::string& script, int32_t timeoutMs, CommandEnd& end) {
    return RunScript(script, timeoutMs, "mcp_bat_script.tmp", ".bat", "cmd.exe /c ",
                     L"Error: Failed to write temporary Batch script to disk.", end);
}

std::wstring RunPowerShellScript(const std::string& script, int32_t timeoutMs, CommandEnd& end) {
    return RunScript(script, timeoutMs, "mcp_ps_script.tmp", ".ps1",
                     "powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -File ",
                     L"Error: Failed to write temporary PowerShell script to disk.", end);
}

// The content result of a run, or 0 when it cannot be built (`built` then holds what the {"text"} builder
// returned). A run that the time-out ended or that never started is a failure: its text says why and the result
// carries "isError", so that clients do not take it for the command's own outcome.
int32_t RunResult(const std::wstring& text, CommandEnd end, int32_t& built) {
    const JsonDoc textDoc(UTL_BuildTextResultJson(text));
    built = textDoc.get();
    if (!textDoc) {
        return 0;
    }
    const int32_t result = MCP_WrapToolResultAsContentText(textDoc.get());
    if (result > 0 && end != CommandEnd::kFinished) {
        W_JSON_SetBooleanByPath(result, L"isError", 1);
    }
    return result;
}

// The parent's and the child's ends of the child's three standard streams.
struct ChildPipes {
    HANDLE inRead = nullptr, inWrite = nullptr;
    HANDLE outRead = nullptr, outWrite = nullptr;
    HANDLE errRead = nullptr, errWrite = nullptr;

    void CloseChildEnds() {
        CloseIf(inRead);
        CloseIf(outWrite);
        CloseIf(errWrite);
    }
    void CloseParentEnds() {
        CloseIf(outRead);
        CloseIf(errRead);
        CloseIf(inWrite);
    }
};

// Creates the stdout, stderr and stdin pipes; on failure closes what was made, keeps the failing call's error and
// returns false.
bool MakeChildPipes(ChildPipes& p) {
    const bool made = MakePipe(p.outRead, p.outWrite, true, "Stdout pipe fail", "SetInfo stdout read fail") &&
                      MakePipe(p.errRead, p.errWrite, true, "Stderr pipe fail", "SetInfo stderr read fail") &&
                      MakePipe(p.inRead, p.inWrite, false, "Stdin pipe fail", "SetInfo stdin write fail");
    if (!made) {
        const DWORD err = GetLastError();
        p.CloseChildEnds();
        p.CloseParentEnds();
        SetLastError(err);
    }
    return made;
}

// Only a priority class goes into the creation flags: any other bit (suspended, debugged, a new console, leaving
// the job) would change how the child runs, so such a value falls back to the normal class.
DWORD CreationFlags(uint32_t priorityClass, int32_t hide, HANDLE job) {
    switch (priorityClass) {
        case IDLE_PRIORITY_CLASS:
        case BELOW_NORMAL_PRIORITY_CLASS:
        case NORMAL_PRIORITY_CLASS:
        case ABOVE_NORMAL_PRIORITY_CLASS:
        case HIGH_PRIORITY_CLASS:
        case REALTIME_PRIORITY_CLASS:
            break;
        default:
            priorityClass = NORMAL_PRIORITY_CLASS;
    }
    return priorityClass | (hide != 0 ? CREATE_NO_WINDOW : 0) | (job != nullptr ? CREATE_SUSPENDED : 0);
}

// Only the three child ends are inherited: a pipe end of a concurrent call must not leak into this child (it
// would keep that call's streams open). Without the attribute list every inheritable handle goes along. The list
// lives in `buffer` and names `inherit`, which both must outlive CreateProcessW.
void InheritOnly(HANDLE (&inherit)[3], STARTUPINFOEXW& si, std::vector<char>& buffer, DWORD& flags) {
    SIZE_T attrSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
    if (attrSize == 0) {
        return;
    }
    buffer.resize(attrSize);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer.data());
    if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize)) {
        return;
    }
    if (UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit, sizeof(inherit), nullptr,
                                  nullptr)) {
        si.lpAttributeList = attrs;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    } else {
        DeleteProcThreadAttributeList(attrs);
    }
}

// Writes the initial input into the child's stdin at once; false (logged, the error kept) when the write fails.
bool WriteInitialInput(HANDLE pipe, const std::string& input) {
    DWORD written = 0;
    if (WriteFile(pipe, input.data(), static_cast<DWORD>(input.size()), &written, nullptr)) {
        return true;
    }
    const DWORD err = GetLastError();
    LogLastError("Write stdin fail", err);
    SetLastError(err);
    return false;
}

// What a run collected from the child's streams, and how it ended.
struct RunOutput {
    std::string out, err;
    size_t outDropped = 0, errDropped = 0;
    DWORD exitCode = kStillActive;
    bool timedOut = false;
    std::string timeoutNote = "; it was ended";
};

// The initial input goes through a writer thread: a child that does not read it cannot hold the run beyond the
// time-out, whatever the input's size. Returns the thread (nullptr when there is none); the pipe is the writer's
// or closed.
HANDLE StartInputWriter(HANDLE& inWrite, const std::string& input) {
    if (input.empty()) {
        CloseIf(inWrite);
        return nullptr;
    }
    auto* state = new InputWriter{inWrite, input};
    HANDLE writer = CreateThread(nullptr, 0, &InputWriterThread, state, 0, nullptr);
    if (writer == nullptr) {
        CloseIf(state->pipe);
        delete state;
    }
    return writer;
}

// Ends the process tree of a run that exceeded its time-out (the job when the child is in it).
void EndTimedOutRun(HANDLE process, HANDLE job, RunOutput& run) {
    BOOL inJob = FALSE;
    if (job != nullptr && !IsProcessInJob(process, job, &inJob)) {
        inJob = FALSE;
    }
    const BOOL killed = inJob ? TerminateJobObject(job, 1) : TerminateProcess(process, 1);
    run.timedOut = true;
    if (killed) {
        MCP_Log(kLogWarn, "INT_ExecuteCommand: Timeout, terminated");
        run.exitCode = 0xFFFFFFFFu;
    } else {
        const DWORD killErr = GetLastError();
        MCP_Log(kLogError, "INT_ExecuteCommand: Terminate fail, err: " + NumB(killErr));
        run.timeoutNote = "; it could not be ended: " + UTL_Win32ErrorText(killErr);
    }
}

// Reads both streams until the child has ended and both are closed, a read fails, or the time-out (0: none)
// passes, which ends the run.
void CollectUntilExit(HANDLE process,
                      HANDLE job,
                      HANDLE outRead,
                      HANDLE errRead,
                      DWORD start,
                      int32_t timeoutMs,
                      RunOutput& run) {
    int32_t closedMask = 0;
    for (;;) {
        bool hadData = false;
        if (!DrainOnce(outRead, 1, closedMask, run.out, run.outDropped, hadData, "Read stdout fail, err: ")) {
            break;
        }
        if (!DrainOnce(errRead, 2, closedMask, run.err, run.errDropped, hadData, "Read stderr fail, err: ")) {
            break;
        }
        if (!hadData) {
            if (!GetExitCodeProcess(process, &run.exitCode)) {
                MCP_Log(kLogError, "INT_ExecuteCommand: GetExitCode fail, err: " + NumB(GetLastError()));
                break;
            }
            // Also paused after the child ended while something it started still holds the pipes: the loop
            // then waits for those holders without spinning.
            if (run.exitCode == kStillActive || closedMask != 3) {
                Sleep(kIdlePauseMs);
            }
        }
        if (timeoutMs > 0 && GetTickCount() - start > static_cast<DWORD>(timeoutMs)) {
            EndTimedOutRun(process, job, run);
            break;
        }
        if (run.exitCode != kStillActive && closedMask == 3) {
            break;
        }
    }
}

// What the terminated processes wrote before they ended is still in the pipes.
void DrainAfterTimeout(HANDLE outRead, HANDLE errRead, RunOutput& run) {
    bool ignored = false;
    int32_t mask = 0;
    for (int i = 0; i < 64 && mask != 3; ++i) {
        ignored = false;
        DrainOnce(outRead, 1, mask, run.out, run.outDropped, ignored, "Read stdout fail, err: ");
        DrainOnce(errRead, 2, mask, run.err, run.errDropped, ignored, "Read stderr fail, err: ");
        if (!ignored) {
            break;
        }
    }
}

void StopInputWriter(HANDLE writer) {
    if (writer == nullptr) {
        return;
    }
    if (WaitForSingleObject(writer, kInputWriterGraceMs) != WAIT_OBJECT_0) {
        CancelSynchronousIo(writer);
        WaitForSingleObject(writer, kInputWriterCancelMs);
    }
    CloseHandle(writer);
}

std::wstring RunSummary(const std::string& command, uint32_t pid, int32_t timeoutMs, const RunOutput& run) {
    std::wstring summary = L"Command Execution Summary:\r\n";
    summary += L"Command: " + systext::Wide(command) + L"\r\n";
    summary += L"Process ID: " + systext::Wide(NumB(pid)) + L"\r\n";
    summary += L"Exit Code: " + systext::Wide(NumB(static_cast<int64_t>(run.exitCode))) + L"\r\n";
    if (run.timedOut) {
        summary += systext::Wide("Timeout: the command did not finish within " + std::to_string(timeoutMs) + " ms" +
                                 run.timeoutNote + ". The output below is what it wrote until then.") +
                   L"\r\n";
    }
    summary += L"Standard Output:\r\n" + StreamText(run.out, run.outDropped) + L"\r\n";
    summary += L"Standard Error:\r\n" + StreamText(run.err, run.errDropped);
    return summary;
}

// Characters that the command interpreter treats as command separators, redirections, escapes or variable
// references. Batch arguments that hold one could run more than the batch file, so they are refused.
bool HasShellControl(const std::string& text) {
    return text.find_first_of("&|<>^%!\r\n") != std::string::npos;
}

}  // namespace

HANDLE StartProcess(const std::string& command,
                    int32_t hide,
                    uint32_t priorityClass,
                    int32_t useShell,
                    const std::string& input,
                    HANDLE& stdinWrite,
                    HANDLE& stdoutRead,
                    HANDLE& stderrRead,
                    uint32_t& processId,
                    HANDLE job) {
    stdinWrite = stdoutRead = stderrRead = nullptr;
    processId = 0;
    if (command.size() > kMaxCommandBytes) {
        MCP_Log(kLogError, "StartProcess: Cmd too long, err: " + NumB(kErrBufferOverflow));
        SetLastError(kErrBufferOverflow);
        return nullptr;
    }
    // The command's UTF-8 text is handed over as UTF-16, so names outside the ANSI code page reach the child intact.
    std::wstring cmdLine = systext::Wide((useShell != 0 ? "cmd /c " : "") + command);
    cmdLine.push_back(L'\0');

    ChildPipes pipes;
    if (!MakeChildPipes(pipes)) {
        return nullptr;
    }
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof(si);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = pipes.inRead;
    si.StartupInfo.hStdOutput = pipes.outWrite;
    si.StartupInfo.hStdError = pipes.errWrite;
    if (hide != 0) {
        si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
        si.StartupInfo.wShowWindow = SW_HIDE;
    }
    DWORD flags = CreationFlags(priorityClass, hide, job);
    HANDLE inherit[3] = {pipes.inRead, pipes.outWrite, pipes.errWrite};
    std::vector<char> attrBuffer;
    InheritOnly(inherit, si, attrBuffer, flags);

    PROCESS_INFORMATION pi{};
    const BOOL created =
        CreateProcessW(nullptr, cmdLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &si.StartupInfo, &pi);
    const DWORD createErr = GetLastError();
    if (si.lpAttributeList != nullptr) {
        DeleteProcThreadAttributeList(si.lpAttributeList);
    }
    pipes.CloseChildEnds();
    if (!created) {
        pipes.CloseParentEnds();
        LogLastError("CreateProcess fail", createErr);
        SetLastError(createErr);
        return nullptr;
    }
    if (job != nullptr) {
        if (!AssignProcessToJobObject(job, pi.hProcess)) {
            MCP_Log(kLogWarn, "StartProcess: AssignProcessToJobObject fail, err: " + NumB(GetLastError()) +
                                  "; a time-out ends only the direct child");
        }
        ResumeThread(pi.hThread);
    }
    CloseHandle(pi.hThread);

    if (!input.empty() && !WriteInitialInput(pipes.inWrite, input)) {
        // The child already runs; it is not stopped, but the caller learns of the failure.
        const DWORD err = GetLastError();
        pipes.CloseParentEnds();
        CloseHandle(pi.hProcess);
        SetLastError(err);
        return nullptr;
    }
    stdinWrite = pipes.inWrite;
    stdoutRead = pipes.outRead;
    stderrRead = pipes.errRead;
    processId = pi.dwProcessId;
    return pi.hProcess;
}

std::wstring INT_ExecuteCommand(const std::string& command,
                                int32_t timeoutMs,
                                const std::string& input,
                                uint32_t priorityClass,
                                int32_t hide,
                                int32_t useShell) {
    CommandEnd end = CommandEnd::kFinished;
    return INT_ExecuteCommandEx(command, timeoutMs, input, priorityClass, hide, useShell, end);
}

std::wstring INT_ExecuteCommandEx(const std::string& command,
                                  int32_t timeoutMs,
                                  const std::string& input,
                                  uint32_t priorityClass,
                                  int32_t hide,
                                  int32_t useShell,
                                  CommandEnd& end) {
    end = CommandEnd::kNotRun;
    if (command.empty()) {
        return L"Error: Empty cmd.";
    }
    if (input.size() > kMaxInitialInputBytes) {
        return L"Error: Initial input too large (more than " + std::to_wstring(kMaxInitialInputBytes) + L" bytes).";
    }
    const DWORD start = GetTickCount();
    // The job holds the child and everything it starts, so a time-out ends the whole tree, not only the shell.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    HANDLE inWrite = nullptr, outRead = nullptr, errRead = nullptr;
    uint32_t pid = 0;
    HANDLE process =
        StartProcess(command, hide, priorityClass, useShell, std::string(), inWrite, outRead, errRead, pid, job);
    if (process == nullptr) {
        const DWORD err = GetLastError();
        CloseIf(job);
        MCP_Log(kLogError, "INT_ExecuteCommand: StartProcess fail, err: " + NumB(err));
        const std::string why = UTL_Win32Message(err);
        return L"Error: Start fail, code: " + systext::Wide(NumB(err) + (why.empty() ? "" : " - " + why));
    }

    HANDLE writer = StartInputWriter(inWrite, input);
    RunOutput run;
    CollectUntilExit(process, job, outRead, errRead, start, timeoutMs, run);
    WaitForSingleObject(process, kFinalWaitMs);
    if (run.timedOut) {
        DrainAfterTimeout(outRead, errRead, run);
    }
    StopInputWriter(writer);
    const std::wstring summary = RunSummary(command, pid, timeoutMs, run);

    CloseIf(outRead);
    CloseIf(errRead);
    CloseHandle(process);
    CloseIf(job);
    end = run.timedOut ? CommandEnd::kTimedOut : CommandEnd::kFinished;
    return summary;
}

void INT_SetScriptFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_ScriptFolderLock);
    g_ScriptFolder = folder;
}

std::string INT_GetScriptFolder() {
    {
        std::lock_guard<std::mutex> lock(g_ScriptFolderLock);
        if (!g_ScriptFolder.empty()) {
            return g_ScriptFolder;
        }
    }
    return ProgramFolder();
}

std::wstring INT_RunBatchScript(const std::string& script, int32_t timeoutMs) {
    CommandEnd end = CommandEnd::kFinished;
    return RunBatchScript(script, timeoutMs, end);
}

std::wstring INT_RunPowerShellScript(const std::string& script, int32_t timeoutMs) {
    CommandEnd end = CommandEnd::kFinished;
    return RunPowerShellScript(script, timeoutMs, end);
}

int32_t FM_System_ExecuteCommand(int32_t doc) {
    const ToolArgs args(doc);
    const std::string command = systext::Utf8(args.WideText("command"));
    const std::string input = systext::Utf8(args.WideText("initial_input"));
    const int32_t timeoutMs = UTL_JsonGetLongByPath(doc, ToolArgs::WidePath("timeout_ms"), kDefaultCommandTimeoutMs);
    const int32_t priority =
        UTL_JsonGetLongByPath(doc, ToolArgs::WidePath("priority"), static_cast<int32_t>(kDefaultPriorityClass));
    if (command.empty()) {
        return MCP_BuildErrorPayload("MISSING_PARAMETER", "Required 'command' missing.");
    }
    // The flags are read as the schema announces them: true/false, 1/0 or yes/no, as booleans, numbers or text.
    int32_t hide = 1;
    int32_t useShell = 1;
    for (const auto& [name, flag] :
         {std::pair<const char*, int32_t*>{"hide_window", &hide}, {"use_shell", &useShell}}) {
        if (!args.ReadStrictFlag(name, true, *flag)) {
            return MCP_BuildErrorPayload("INVALID_PARAMETER",
                                         std::string("'") + name + "' must be true/false, 1/0 or yes/no.");
        }
    }
    CommandEnd end = CommandEnd::kFinished;
    const std::wstring text =
        INT_ExecuteCommandEx(command, timeoutMs, input, static_cast<uint32_t>(priority), hide, useShell, end);
    int32_t built = 0;
    const int32_t result = RunResult(text, end, built);
    if (built <= 0) {
        MCP_Log(kLogError, "FM_System_ExecuteCommand: BuildText fail: " + NumB(built));
        return MCP_BuildErrorPayload("INTERNAL_ERROR", "Response obj fail.");
    }
    return result;
}

int32_t FM_System_RunPowerShell(int32_t doc) {
    // The arguments first, then the same names under "arguments." and at the top of the request.
    static const std::wstring kScriptPaths[] = {
        ToolArgs::WidePath("script_content"),
        ToolArgs::WidePath("code"),
        ToolArgs::WidePath("script"),
        ToolArgs::WidePath("command"),
        ToolArgs::WidePath("text"),
        ToolArgs::WidePath("input"),
        L"arguments.script_content",
        L"arguments.code",
        L"arguments.script",
        L"arguments.command",
        L"arguments.text",
        L"arguments.input",
        L"script_content",
        L"code",
        L"script",
        L"command",
        L"text",
        L"input",
    };
    std::wstring script;
    for (const std::wstring& path : kScriptPaths) {
        script = UTL_JsonGetStringOrDefault(doc, path, L"");
        if (!script.empty()) {
            break;
        }
    }
    const std::string scriptUtf8 = Trim(systext::Utf8(script));
    if (scriptUtf8.empty()) {
        return DEBUG_UTL_BuildClientResponse(
            "FAILED",
            L"Missing PowerShell script. Provide one of: script_content, code, script, command, text, or input.");
    }
    static const std::wstring kTimeoutPaths[] = {ToolArgs::WidePath("timeout_ms"), L"arguments.timeout_ms",
                                                 L"timeout_ms", ToolArgs::WidePath("timeout"), L"arguments.timeout"};
    int32_t timeoutMs = 0;
    for (const std::wstring& path : kTimeoutPaths) {
        if (timeoutMs >= 1) {
            break;
        }
        timeoutMs = UTL_JsonGetLongByPath(doc, path, 0);
    }
    if (timeoutMs < 1) {
        timeoutMs = UTL_JsonGetLongByPath(doc, L"timeout", kDefaultCommandTimeoutMs);
    }
    CommandEnd end = CommandEnd::kFinished;
    const std::wstring text = RunPowerShellScript(scriptUtf8, timeoutMs, end);
    int32_t built = 0;
    const int32_t result = RunResult(text, end, built);
    if (built <= 0) {
        return DEBUG_UTL_BuildClientResponse("FAILED", L"Internal error: failed to create response object.");
    }
    return result;
}

// Runs an existing .bat/.cmd file (batch_path, with optional arguments) as the tool announces; a request that
// carries script text (script_content) instead runs that text as a temporary batch script.
int32_t FM_System_RunBatchFile(int32_t doc) {
    const ToolArgs args(doc);
    const std::string batchPath = args.Text("batch_path");
    const int32_t timeoutMs = UTL_JsonGetLongByPath(doc, ToolArgs::WidePath("timeout_ms"), 0);
    std::wstring text;
    CommandEnd end = CommandEnd::kFinished;
    if (!batchPath.empty()) {
        const std::string arguments = args.Text("arguments");
        if (!systext::EndsWithNoCase(batchPath, ".bat") && !systext::EndsWithNoCase(batchPath, ".cmd")) {
            return MCP_BuildErrorPayload("INVALID_PARAMETER", "The 'batch_path' must name a .bat or .cmd file.");
        }
        if (batchPath.find('"') != std::string::npos || HasShellControl(batchPath)) {
            return MCP_BuildErrorPayload("INVALID_PARAMETER",
                                         "The 'batch_path' holds characters that are not allowed.");
        }
        const DWORD attrs = GetFileAttributesW(systext::Wide(batchPath).c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return MCP_BuildErrorPayload("FILE_NOT_FOUND", "Batch file not found: " + batchPath);
        }
        size_t quotes = 0;
        for (char c : arguments) {
            quotes += c == '"' ? 1 : 0;
        }
        if (HasShellControl(arguments) || quotes % 2 != 0) {
            return MCP_BuildErrorPayload("INVALID_PARAMETER",
                                         "The 'arguments' must not hold & | < > ^ % ! line breaks or unbalanced "
                                         "double quotes.");
        }
        // The outer quotes keep cmd's /c from stripping the quotes around the path when the arguments hold more.
        std::string command = "cmd.exe /c \"\"" + batchPath + "\"";
        if (!arguments.empty()) {
            command += " " + arguments;
        }
        command += "\"";
        text = INT_ExecuteCommandEx(command, timeoutMs == 0 ? kDefaultCommandTimeoutMs : timeoutMs, std::string(),
                                    kDefaultPriorityClass, 1, 0, end);
    } else {
        const std::string script = args.Text("script_content");
        if (script.empty()) {
            return MCP_BuildErrorPayload("MISSING_PARAMETER", "The required 'batch_path' parameter was not provided.");
        }
        text = RunBatchScript(script, timeoutMs, end);
    }
    int32_t built = 0;
    const int32_t result = RunResult(text, end, built);
    return built > 0 ? result : MCP_BuildErrorPayload("INTERNAL_ERROR", "Failed to create response object.");
}

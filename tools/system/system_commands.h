// SystemTools command and script execution: one child process with piped standard streams, output collection
// with a time-out, temporary batch and PowerShell scripts, and the three tools that use them.
//
// No threads shared between calls and no locks; a call blocks its caller until the child's output has been
// collected or the time-out has ended it. The web research engine calls INT_ExecuteCommand for its own scripts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr size_t kMaxCommandBytes = 1040;            // longest command, before any "cmd /c " prefix
constexpr int32_t kDefaultCommandTimeoutMs = 60000;  // tool and runner default
constexpr uint32_t kDefaultPriorityClass = NORMAL_PRIORITY_CLASS;
constexpr size_t kMaxPipeReadBytes = 8192;              // one read per pipe per pass of the collection loop
constexpr size_t kMaxCollectedStreamBytes = 16u << 20;  // kept per stream; the rest is drained and dropped
constexpr size_t kMaxInitialInputBytes = 16u << 20;     // largest text sent to a child's standard input

// Starts `command` (UTF-8; through "cmd /c " when useShell is non-zero) with its standard input, output and error
// connected to anonymous pipes, hidden when `hide` is non-zero, with `priorityClass` among its creation flags,
// and writes `input` (when not empty) to its standard input in one write. When `job` is given the child is
// placed into that job before it runs its first instruction, so that the job holds every process it starts.
// Returns the process handle (the caller closes it and the three parent pipe ends), or nullptr with the thread's
// last error set and every out-parameter cleared.
HANDLE StartProcess(const std::string& command,
                    int32_t hide,
                    uint32_t priorityClass,
                    int32_t useShell,
                    const std::string& input,
                    HANDLE& stdinWrite,
                    HANDLE& stdoutRead,
                    HANDLE& stderrRead,
                    uint32_t& processId,
                    HANDLE job = nullptr);

// How a command run ended, beside its text.
enum class CommandEnd {
    kFinished,  // the child ended by itself (whatever its exit code)
    kTimedOut,  // the time-out ended it; the summary holds what it wrote before
    kNotRun,    // nothing ran (empty command, input too large, start failure, script not written)
};

// Runs `command` and collects both output streams until the child has ended and both streams are closed, or until
// `timeoutMs` (0 or less: no limit) has passed; then every process the command started is ended. Returns the
// summary text ("Command Execution Summary:" ..., with a "Timeout:" line after the exit code when the time-out
// ended the command) or "Error: Empty cmd." / "Error: Start fail, code: " + code and the reason in words.
std::wstring INT_ExecuteCommand(const std::string& command,
                                int32_t timeoutMs,
                                const std::string& input,
                                uint32_t priorityClass,
                                int32_t hide,
                                int32_t useShell);
// The same, telling also how the run ended.
std::wstring INT_ExecuteCommandEx(const std::string& command,
                                  int32_t timeoutMs,
                                  const std::string& input,
                                  uint32_t priorityClass,
                                  int32_t hide,
                                  int32_t useShell,
                                  CommandEnd& end);

// Write the script (UTF-8) to a fresh temporary .bat / .ps1 file in the program's folder, run it, delete it.
// A time-out of exactly 0 means 60000 ms; a negative one means no limit.
std::wstring INT_RunBatchScript(const std::string& script, int32_t timeoutMs);
std::wstring INT_RunPowerShellScript(const std::string& script, int32_t timeoutMs);

// Folder of the program (with a trailing backslash) where the script runners write their temporary files. Tests
// point it elsewhere; an empty text restores the program's folder.
void INT_SetScriptFolder(const std::string& folder);
std::string INT_GetScriptFolder();

// Tool handlers: request document -> result document (caller frees), 0 when even that fails.
int32_t FM_System_ExecuteCommand(int32_t doc);
int32_t FM_System_RunPowerShell(int32_t doc);
int32_t FM_System_RunBatchFile(int32_t doc);

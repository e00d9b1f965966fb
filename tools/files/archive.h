// Archive back-end of the zip tools (folder-internal). It reads and writes no archive itself: each operation runs a
// script in a child process of the system's own Windows PowerShell, with the platform's compression classes, and
// publishes the result only after it was built completely in a staging place beside its destination.
//
// Guarantees: only the PowerShell executable of the system folder is ever started; no path or other caller text
// is written into a script or command line as text (values travel as Base64 of their UTF-16 form); a failed or
// interrupted operation leaves the destination as it was (the one exception, a commit whose restore also fails,
// is reported with the names of every folder involved). All paths are absolute UTF-16 paths. Nothing is logged.
#pragma once

#include <cstdint>
#include <string>

// Exit codes of the script runner besides PowerShell's own.
inline constexpr uint32_t kArchiveExitTimedOut = 1460;       // time-out or failed wait; the process was ended
inline constexpr uint32_t kArchiveExitCommandTooLong = 206;  // the command line would reach 32001 characters
inline constexpr uint32_t kArchiveExitNoPowerShell = 2;      // the trusted executable is missing

// The three archive operations: true on success. `message` is empty on success unless it carries a warning (a
// backup that could not be removed), and says why on failure. `stableMs` is accepted for callers that send it.
bool INT_Archive_Unzip(const std::wstring& zipPath,
                       const std::wstring& destFolder,
                       bool overwrite,
                       uint32_t timeoutMs,
                       uint32_t stableMs,
                       std::wstring& message);
bool INT_Archive_ZipFile(const std::wstring& sourceFile,
                         const std::wstring& zipPath,
                         bool overwrite,
                         uint32_t timeoutMs,
                         uint32_t stableMs,
                         const std::wstring& level,
                         std::wstring& message);
bool INT_Archive_ZipFolder(const std::wstring& sourceFolder,
                           const std::wstring& zipPath,
                           bool overwrite,
                           bool includeTopFolder,
                           uint32_t timeoutMs,
                           uint32_t stableMs,
                           const std::wstring& level,
                           std::wstring& message);

// Runs `script` in the trusted PowerShell (encoded on the command line); false when no process ran to its end.
// Output and error output are the bytes PowerShell wrote, each kept up to 1 MiB.
bool INT_Archive_RunPowerShell(const std::wstring& script,
                               uint32_t timeoutMs,
                               uint32_t& exitCode,
                               std::string& output,
                               std::string& errorText);
// Runs one process of the trusted PowerShell with `commandLine` (the executable started is always the trusted
// one), inside a job object that ends it and everything it started; INFINITE waits without limit.
bool INT_Archive_RunProcess(const std::wstring& commandLine,
                            uint32_t timeoutMs,
                            uint32_t& exitCode,
                            std::string& output,
                            std::string& errorText);

// The system folder's "WindowsPowerShell\v1.0\powershell.exe"; empty when the system folder is unknown.
std::wstring INT_Archive_TrustedPowerShellPath();
// A PowerShell expression that evaluates to `text`: its UTF-16 bytes in Base64 inside a single-quoted literal,
// which no value can break out of.
std::wstring INT_Archive_PsTextLiteral(const std::wstring& text);
// The parent folder: a drive root keeps its backslash ("C:\"); empty when the path has no separator.
std::wstring INT_Archive_ParentDir(const std::wstring& path);
// Deletes a folder tree without following links; true when the path is gone (or never existed). A plain file
// is refused.
bool INT_Archive_DeleteTree(const std::wstring& folder);
// Publishes an extracted stage over the destination, keeping the old destination as `backup` until the stage
// stands in its place.
bool INT_Archive_CommitStage(const std::wstring& stage,
                             const std::wstring& destination,
                             const std::wstring& backup,
                             std::wstring& message);

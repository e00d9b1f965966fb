// Script execution front end: checks a script, registers its job, queues its RUNSCR command, starts its watchdog,
// then waits for the result (synchronous) or answers PENDING with the job_id (asynchronous). Also the "task_run"
// wrapper that runs a script file with parameters.
//
// Runs on the request's connection thread; takes the job lock only for single lookups and never together with the
// command-queue lock or a command list's lock. Result documents are JSON handles that the caller frees.
#pragma once

#include <winsock2.h>  // before windows.h, as everywhere in the server
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Marker the task wrapper hands back after the called script.
inline constexpr const char* kTaskEndMarker = "??MCP_TASK_ENDED_PROPERLY##PID:";
// Longest script accepted (bytes); a longer one is refused.
constexpr size_t kMaxScriptBytes = 16 * 1024 * 1024;

int32_t ExecuteAndManageScript(const std::string& script, int32_t isSync, int32_t timeLimitMs, int32_t syncWaitMs);
// 0 when the script may run, else a refusal document.
int32_t ValidateAndSecureScript(const std::string& script);
// JobID, or 0 with `refusalDoc` set. `watchdog` receives the watchdog's thread handle (caller closes it).
int32_t QueueAndMonitorJob(const std::string& script, int32_t timeLimitMs, int32_t& refusalDoc, HANDLE& watchdog);
int32_t WaitForSynchronousJob(int32_t jobId, int32_t waitMs);

// Checks over the lines of a script (split at CR LF, lines 1..n as elements 0..n-1).
std::string INT_DetectForeignLanguage(const std::vector<std::string>& lines);  // "" when none applies
bool INT_IsHeadlessScript(const std::vector<std::string>& lines);              // no GUI command line
// Refusal text (UTF-8) and the offending command, "" when the script passes.
std::string INT_CheckCommandBlacklist(const std::string& script, std::string& command);
std::string INT_CheckCommandWhitelist(const std::string& script, std::string& command);
// True when the script's first line contains a registered tool's name; `toolName` is that name lower-cased.
bool INT_DetectToolNameInScript(const std::string& script, std::string& toolName);
// A WsArr (caller frees) of the elements of the array at `path` as texts; 0 for no document, an empty path or a
// missing or empty array.
int32_t INT_JsonArrayToLines(int32_t doc, const std::wstring& path);
std::string INT_BuildTaskRunScript(int32_t requestDoc, const std::string& scriptPath);
int32_t HandleTaskRun(int32_t requestDoc);
bool INT_CheckScriptPlausible(const std::string& script, std::string& message);
// Host entry: "" when the script passes every check, else a one-line reason.
std::string INT_QuickCheckScript(const std::string& script);

// Splits a script at CR LF (lines 1..n as elements 0..n-1; an empty script gives none).
std::vector<std::string> INT_SplitScriptLines(const std::string& script);

// --- seams
// The validator the front end and the quick check run (default INT_ValidateZolScript; nullptr restores it).
// Returns the previous function.
using ScriptValidatorFn = std::string (*)(const std::vector<std::string>& lines);
ScriptValidatorFn MCP_SetScriptValidator(ScriptValidatorFn fn);

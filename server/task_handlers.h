// Script task handlers: run a client's script as a script job and report a job's result later. Each handler answers
// with a ClientResponse document (status word and one text) that the caller frees.
//
// No tools/call route reaches these handlers: the TaskTools categories are registered as unavailable. They run on
// the calling thread; the result check holds the job lock (script/jobs.h) while it reads and updates a job.
#pragma once

#include <cstdint>
#include <string>

// Time the user has to answer a confirmation request.
constexpr int32_t kUserConfirmationTimeoutMs = 300000;
// Answers of INT_RequestUserConfirmation in question mode (mode 0); 0 means no answer came.
constexpr int32_t kUserConfirmedYes = 1;
constexpr int32_t kUserConfirmedNo = 2;
// Characters of a script shown in its confirmation question; the rest is cut.
constexpr size_t kConfirmScriptChars = 1500;

// `wait` non-zero: wait for the script's result (falling back to a PENDING answer after the synchronous wait).
int32_t INT_HandleTaskExecute(int32_t requestDoc, int32_t wait);
int32_t INT_HandleTaskCheckResult(int32_t requestDoc);
// 1 with `script` set (UTF-8, every line ending CR LF) when the request holds a script that is not blank.
int32_t INT_ReadScriptCode(int32_t requestDoc, std::string& script);
// Caller holds the job lock; `jobIndex` is a table position (1-based).
void INT_HandleJobPendingState(int32_t jobIndex, std::string& status, std::string& message);
void INT_HandleRunningJobState(int32_t jobIndex, std::string& status, std::string& message);
// FAILED answer for a script whose first line names the tool `toolName`.
int32_t INT_ArchitecturalMismatchReply(const std::string& toolName);
// Puts the question to the user through the listener thread's "MCP Security Confirmation" box and waits for the
// answer. Mode 0 asks a question (Yes 1, No 2), a non-zero mode shows a warning (Yes 2, No 1); Cancel gives 0.
// 0 also when the question could not be posted or no answer came within kUserConfirmationTimeoutMs.
int32_t INT_RequestUserConfirmation(const std::string& question, int32_t mode);

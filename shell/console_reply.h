// Readers of a tool's reply for the console tool-call mode: its status word, the task it started, the best answer
// text in it, and the wait for a task's final reply.
//
// Built on the IQ runtime's reply readers (iq_result_text.h); where the console reads a reply its own way (lengths
// in bytes, an empty status for an empty reply, the places a task id is taken from) the function says so.
// Pure functions of their texts, except INT_ConsoleReply_WaitForTask, which dispatches tool calls. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

// The normalised status word of a reply: "completed", "partial", "processing" (also pending and running),
// "action_required", "failed", "error", "not_found", "timeout" or "unknown"; empty for an empty reply. A task reply
// inside the first content item wins over the outer status.
std::string INT_ConsoleReply_Status(const std::string& reply);
// Task id and status (lower-cased) from "task_id"/"status", "result.task_id"/"result.status", or a JSON text in
// "content[0].text". Result 1 when a task id was found.
int32_t INT_ConsoleReply_ParseTask(const std::string& reply, std::string& taskId, std::string& status);
// The best answer text of a reply (answer keys, unwrapped through nested JSON texts, a "[BEG]".."[END]" block
// preferred, block lengths in bytes); empty when none.
std::string INT_ConsoleReply_AnswerText(const std::string& reply);
// The text cut to `limit` bytes with a note of how many were dropped; unchanged when it fits.
std::string INT_ConsoleReply_Truncate(const std::string& text, int32_t limit);
// Backslash, double quote, CR LF, CR and LF written as JSON string escapes.
std::string INT_ConsoleReply_EscapeControlChars(const std::string& text);
// "failed", "error", "not_found" or "timeout" (lower-cased, trimmed).
int32_t INT_ConsoleReply_IsFailureStatus(const std::string& status);
// Polls "IQTools::GetResult" for the task through the in-process dispatcher until it is completed, failed or not
// found, or `maxSeconds` (0 or less: no limit) have passed; pumps the calling thread's messages between polls.
// Result: the last reply, empty when no poll produced one.
std::string INT_ConsoleReply_WaitForTask(const std::string& taskId, int32_t maxSeconds);

// Pause between two polls of the wait.
constexpr int32_t kTaskPollPauseMs = 2000;

// The console tool-call mode: one tool call from the command line, run in this process through the in-process
// dispatcher, or, for an IQ strategy tool whose result is not waited for, handed to the server instance running on
// this computer as a "ToolCatalog.CallTool" request over HTTP. Main thread only; no listener, no window.
#pragma once

#include <cstdint>
#include <string>

// Exit codes of the mode.
constexpr int32_t kToolCallOk = 0;
constexpr int32_t kToolCallFailed = 1;
constexpr int32_t kToolCallNeedsInput = 2;
constexpr int32_t kToolCallOutputNotWritten = 3;  // wins over 1 and 2

// Runs the call the command-line record describes (ToolName, ToolArgsJson, ToolArgsFile, WaitResult,
// WaitMaxSeconds, OutputFile); prints the result text to the program's console and writes it to the output file.
int32_t INT_RunConsoleToolCall();
// Sends the call to the running server. 1 with `payload` set when a payload came back; 0 with `error` set.
int32_t INT_CallToolThroughBroker(const std::string& toolName,
                                  const std::string& argumentsJson,
                                  std::string& payload,
                                  std::string& error);
// 1 for the IQ strategy tools (with or without the "IQTools::" family, in any case), else 0.
int32_t INT_IsIqToolName(const std::string& toolName);
// The whole file as bytes; empty when the path is empty, the file cannot be read or is larger than
// kMaxToolArgsFileBytes.
std::string INT_ReadTextFile(const std::string& path);
// Makes the file hold exactly `text` (created or replaced whole). 1 on success or for an empty path, 0 on failure,
// which leaves an earlier file unchanged.
int32_t INT_WriteTextFile(const std::string& path, const std::string& text);
// Exit code for a result's status word: "needs input" words give kToolCallNeedsInput and failure words
// kToolCallFailed, each only while `exitCode` is still kToolCallOk; any other word keeps `exitCode`.
int32_t INT_ConsoleExitCodeForStatus(const std::string& resultStatus, int32_t exitCode);
// 1 for a tool error payload ({"error_code", "error_message"}, bare or in the first content item), which carries
// no status word of its own.
bool INT_ConsoleIsErrorPayload(const std::string& result);

// The largest arguments file that is read.
constexpr int64_t kMaxToolArgsFileBytes = 64 * 1024 * 1024;
// The longest part of the arguments text quoted in the "not valid JSON" log line.
constexpr size_t kArgsQuoteChars = 240;
// The longest answer text logged with the result.
constexpr int32_t kResultLogChars = 300;

// Standard-input mode: JSON-RPC messages read from the process's standard input, one per line, each answered by
// one line on standard output, without sessions, HTTP headers or event streams. The program main does not enter
// it; a host that runs the server this way calls MCP_ConsoleInit and then MCP_RunStdioLoop, and finalises the
// server (MCP_Finalize) afterwards.
#pragma once

#include <cstdint>
#include <string>

constexpr size_t kStdioReadBytes = 65536;
// Longest message line; a longer one is discarded up to its line end and answered with a parse error.
constexpr size_t kMaxStdioMessageBytes = 25000000;

// 0 ready, 1 the server could not be initialised, 2 the socket library could not be started.
int32_t MCP_ConsoleInit(const std::wstring& configPath);
// Serves standard input until it ends, cannot be read, or standard output cannot be written. Every line ending
// (LF, with an optional CR before it) ends a message; a final message without a line end is served at the end of
// input. Blank lines are skipped; a notification is answered by an empty line.
void MCP_RunStdioLoop();

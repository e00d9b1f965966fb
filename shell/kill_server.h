// Ending older instances of the server program before it starts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Terminates every other running process whose executable has the same file name as this program's (compared
// without folder, extension and case) and keeps the calling one. Result: the number of processes terminated.
int32_t KillServer();
// The same for a given executable name (with or without ".exe"); `keepPid` is the process kept (the caller's own;
// when it is 0 the highest matching id is kept).
int32_t INT_KillProcessesNamed(const std::wstring& exeName, DWORD keepPid);

// How long a terminated process is waited for.
constexpr DWORD kKillWaitMs = 2000;

// The program main's waits for a window it opened: the main thread's messages are dispatched meanwhile, so the
// window can build itself. Main thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

// Dispatches the thread's messages until `ready` holds or `limitMs` have passed; the result is `ready` at the end.
// A WM_QUIT met on the way ends the wait and is posted again, so the main loop still ends the program.
bool INT_WaitUntilReady(int32_t limitMs, const std::function<bool()>& ready);
// The same wait with nothing to wait for: a pause that keeps the windows answering.
void INT_PumpFor(int32_t ms);

// Helpers shared by the files of the screen-recognition module (not for other folders).
#pragma once

#include <cstdint>

#include <string>

#include "tools/computer_use/recognition/sym_capture.h"
#include "tools/computer_use/recognition/sym_match.h"

// Rounds to the nearest integer, halves to the even neighbour.
int64_t INT_SYM_RoundEven(double value);
// Local time of day in whole seconds, rounded halves to even: the time stamp of screen, window and text captures.
int64_t INT_SYM_TimeStampNow();
// Local time of day in milliseconds: the clock of elapsed-time measurements.
double INT_SYM_ClockMs();
// A zero-filled MemAlloc block for width x height 32-bit pixels, or null when the size is not positive or too large.
uint8_t* INT_SYM_AllocPixels(int32_t width, int32_t height);
// Fills the size fields of a 32-bit capture (the pixels are set by the caller).
void INT_SYM_SetCaptureSize(SymCapture& capture, int32_t width, int32_t height, int64_t timeStamp);
// The host interface's found texts: "FOUND|x|y|width|height|score" for a text match, "FOUND|class|score|x|y" for
// a symbol in a rectangle at (originX, originY); scores with two decimals.
std::string INT_SYM_FormatTextFound(const SymMatch& match);
std::string INT_SYM_FormatSymbolFound(const SymMatch& match, int32_t originX, int32_t originY);

// Starts a worker thread (CreateThread, default stack); null when it cannot be started. The module's threaded
// searches start every worker through this, so a test can make thread creation fail.
using SymThreadStarter = HANDLE (*)(LPTHREAD_START_ROUTINE routine, LPVOID param);
HANDLE INT_SYM_StartThread(LPTHREAD_START_ROUTINE routine, LPVOID param);
// Replaces the thread starter; null restores CreateThread.
void INT_SYM_SetThreadStarter(SymThreadStarter starter);

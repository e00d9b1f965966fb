// DADover tool handlers: the window tools and the mouse, pattern-search and key-press tools. Each takes the
// request document of a "tools/call" and returns a new client response document that the caller owns: COMPLETED
// with the compact JSON of the result object, or FAILED (MCP_IO_FailedResponse) with the full tool name, an
// upper-case code and a one-sentence message.
//
// No state of their own; the only process-wide value they change is the current top window (cu_windows.h). They
// run on the connection thread of the request, one request at a time under the server's request lock.
#pragma once

#include <cstdint>

// Template size bounds of DADover::PatternSearch, both dimensions, inclusive.
constexpr int32_t kCuPatternMinSize = 8;
constexpr int32_t kCuPatternMaxSize = 64;

// --- window tools
int32_t FM_CU_LocateAppWindow(int32_t doc);
int32_t FM_CU_ListWindows(int32_t doc);
int32_t FM_CU_LocateChildWindow(int32_t doc);
int32_t FM_CU_GetWindowState(int32_t doc);
int32_t FM_CU_SetPosAndSize(int32_t doc);
int32_t FM_CU_SetWindowState(int32_t doc);

// --- screen capture
int32_t FM_CU_Screenshot(int32_t doc);

// --- vision tools
int32_t FM_CU_AnalyzeScreenshot(int32_t doc);
int32_t FM_CU_LocateGUIElement(int32_t doc);

// --- input tools
int32_t FM_CU_MouseClick(int32_t doc);
int32_t FM_CU_PatternSearch(int32_t doc);
int32_t FM_CU_SimKeyPress(int32_t doc);

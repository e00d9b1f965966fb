// DADover: registration of the family's 13 tool schemas and the family dispatcher.
//
// Registration runs once on the start-up thread before any listener exists; the dispatcher runs on the connection
// thread of the request and keeps no state.
#pragma once

#include <cstdint>

#include "tools/registry/registry.h"

// Registers the 13 DADover tools in their fixed order (a ToolFamilyRegisterFn).
void INT_RegisterTools_CU(ToolFullDefArray& tools, int32_t& count);

void INT_RegisterTool_CU_Screenshot(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_CU_AnalyzeScreenshot(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_CU_LocateAppWindow(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_CU_ListWindows(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_CU_LocateChildWindow(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_CU_GetWindowState(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_CU_SetPosAndSize(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_CU_SetWindowState(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_CU_LocateGUIElement(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_CU_MouseClick(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_CU_PatternSearch(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_CU_SimKeyPress(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_CU_LMStudioText(ToolFullDefArray& tools, int32_t& count);

// Routes a request whose resolved name has the category "DADover" by the lower-cased word after "::" (a
// ToolDispatcherFn). Returns the handler's result; a FAILED response for LMStudioText (TEMP_DISABLED) and for an
// unknown word (UNKNOWN_FUNCTION with a closest-match hint); 0 for a registered tool whose handler is not part of
// this build (Screenshot, AnalyzeScreenshot, LocateGUIElement), which the caller reports as a dispatch failure.
int32_t FM_CU_Dispatcher(int32_t doc);

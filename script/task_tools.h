// TaskTools schemas: five tool definitions for the script runs of the execution front end. The family is
// unavailable in this build (never listed, never callable); the registry's INT_RegisterTools_Task calls these in
// this order.
#pragma once

#include <cstdint>

#include "tools/registry/registry.h"

void INT_RegisterTool_Task_RunCodeSync(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_Task_RunCodeAsync(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_Task_RunScriptSync(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_Task_RunScriptAsync(ToolFullDefArray& tools, int32_t& count);
void INT_RegisterTool_Task_CheckResult(ToolFullDefArray& tools, int32_t& count);

// Registration of the IQ tool families ("IQTools", "TradingIQ", "TradingAI", "TradingKraken") in the registry's
// fixed order, and the definitions of the task and model tools.
#pragma once

#include <cstdint>

#include "tools/registry/registry.h"

void INT_RegisterTools_IQ(ToolFullDefArray& tools, int32_t& count);
void INT_ToolDef_IQ_GetResult(ToolFullDefArray& tools, int32_t& count);
void INT_ToolDef_IQ_CancelTask(ToolFullDefArray& tools, int32_t& count);
void INT_ToolDef_IQ_GetModel(ToolFullDefArray& tools, int32_t& count);
void INT_ToolDef_IQ_SelectModel(ToolFullDefArray& tools, int32_t& count);

// Registration of the IQ tool families ("IQTools", "TradingIQ", "TradingAI", "TradingKraken") in the registry's
// fixed order, and the IQTools tool table.
#pragma once

#include <cstdint>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

void INT_RegisterTools_IQ(ToolFullDefArray& tools, int32_t& count);
const ToolTable& INT_IQToolTable();  // one row per IQTools tool in registration order

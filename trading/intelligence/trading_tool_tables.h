// The tool tables of the trading families that the IQ registration declares and FM_IQ_Dispatcher reaches:
// "TradingIQ", "TradingAI" and "TradingKraken", one row per tool in each family's own order.
#pragma once

#include "tools/registry/tool_table.h"

const ToolTable& INT_TradingIQToolTable();
const ToolTable& INT_TradingAIToolTable();
const ToolTable& INT_TradingKrakenToolTable();

// FM_IQ_Dispatcher: the one entry point of the "IQTools", "TradingIQ", "TradingAI" and "TradingKraken" families.
#pragma once

#include <cstdint>
#include <string>

#include "tools/registry/tool_table.h"

// Fills the query alias, picks the handler by the tool name in "params.name" and returns its document unchanged;
// PARSE_ERROR or UNKNOWN_FUNCTION error documents otherwise. The caller frees the result; the request stays the
// caller's.
int32_t FM_IQ_Dispatcher(int32_t doc);

// Where a tool name leads: the row of one of the four family tables (nullptr when none), and the handler that the
// dispatcher's routing line names (nullptr when it writes none).
struct IqToolRoute {
    const ToolRow* row = nullptr;
    const char* target = nullptr;
};
IqToolRoute INT_IQ_RouteTool(const std::string& name);

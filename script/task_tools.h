// TaskTools: five tool definitions for the script runs of the execution front end. The family is unavailable in this
// build (never listed, never callable); the rows are registered so that the tool table keeps its places.
#pragma once

#include <cstdint>

#include "tools/registry/tool_table.h"

const ToolTable& INT_TaskToolTable();
void INT_RegisterTools_Task(ToolFullDefArray& tools, int32_t& count);

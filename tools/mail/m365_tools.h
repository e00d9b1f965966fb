// M365: the six "M365::" tools over the Microsoft 365 mail module (tools/mail/m365_client.h), offered when the
// three credentials are in the key store; the write tools only at feature state 2.
#pragma once

#include <cstdint>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

void INT_RegisterTools_M365(ToolFullDefArray& tools, int32_t& count);
const ToolTable& INT_M365ToolTable();  // one row per tool in registration order; rows are gated by feature state
int32_t FM_M365_Dispatcher(int32_t doc);

int32_t FM_M365_ListMessages(int32_t doc);
int32_t FM_M365_GetMessage(int32_t doc);
int32_t FM_M365_SendMessage(int32_t doc);
int32_t FM_M365_DeleteMessage(int32_t doc);
int32_t FM_M365_GetFolders(int32_t doc);
int32_t FM_M365_SetReadState(int32_t doc);

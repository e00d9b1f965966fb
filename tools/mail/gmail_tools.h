// GMail: the seven "GMail::" tools over the Gmail module (tools/mail/gmail_client.h), offered only when the
// credentials are complete and a one-time OAuth login test passed.
#pragma once

#include <cstdint>
#include <string>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

void INT_RegisterTools_GMail(ToolFullDefArray& tools, int32_t& count);
const ToolTable& INT_GMailToolTable();  // one row per tool in registration order; rows are gated by feature flag
int32_t FM_GMail_Dispatcher(int32_t doc);

int32_t FM_GMail_ListMessages(int32_t doc);
int32_t FM_GMail_Search(int32_t doc);
int32_t FM_GMail_GetMessage(int32_t doc);
int32_t FM_GMail_SendMessage(int32_t doc);
int32_t FM_GMail_TrashMessage(int32_t doc);
int32_t FM_GMail_GetLabels(int32_t doc);
int32_t FM_GMail_ModifyLabels(int32_t doc);

// The method part of the called tool's name ("params.name", else "tool", else "method"; after the first "::").
// Shared with the other mail and Office dispatchers.
std::string INT_GetToolMethodName(int32_t doc);

// Family state, for the configuration loader and the credential tests.
bool GMAIL_ToolsEnabled();
std::string GMAIL_GetLoginTestMessage();
bool GMAIL_ResetLoginTest();
bool GMAIL_RunLoginTest();

// SMTPTools: the five mail tools (GetStatus, Send, ListMessages, GetMessage, DeleteMessage) over the mail client.
//
// State: the family's enabled flag and the cached start-up login test, written only during registration (one
// thread, before any listener exists) and read afterwards. Calls are serialised by a family-wide lock because
// the mail client holds one process-wide connection and TLS channel.
#pragma once

#include <cstdint>
#include <string>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

void INT_RegisterTools_SMTP(ToolFullDefArray& tools, int32_t& count);
const ToolTable& INT_SMTPToolTable();  // one row per tool in registration order; rows are registered when on
int32_t FM_SMTP_Dispatcher(int32_t doc);

int32_t FM_SMTP_GetStatus(int32_t doc);
int32_t FM_SMTP_Send(int32_t doc);
int32_t FM_SMTP_ListMessages(int32_t doc);
int32_t FM_SMTP_GetMessage(int32_t doc);
int32_t FM_SMTP_DeleteMessage(int32_t doc);

bool INT_SMTPTools_CredentialsReady();
bool INT_SMTPTools_LoginTest();
// Readers of request paths outside the arguments, where older clients send some values.
std::string INT_SMTPTools_ArgText(int32_t doc, const std::wstring& path, const std::string& defaultValue);
int32_t INT_SMTPTools_ArgLong(int32_t doc, const std::wstring& path, int32_t defaultValue);

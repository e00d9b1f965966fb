// Teams: the fifteen "Teams::" tools over the Teams module (tools/mail/teams_client.h), offered only when the
// credentials exist and a live OAuth login test passed at registration.
#pragma once

#include <cstdint>
#include <string>

#include "tools/registry/registry.h"
#include "tools/registry/tool_table.h"

void INT_RegisterTools_Teams(ToolFullDefArray& tools, int32_t& count);
const ToolTable& INT_TeamsToolTable();  // one row per tool in registration order; rows are gated by feature state
int32_t FM_Teams_Dispatcher(int32_t doc);

int32_t FM_Teams_ListChats(int32_t doc);
int32_t FM_Teams_ListChatMessages(int32_t doc);
int32_t FM_Teams_SendChatMessage(int32_t doc);
int32_t FM_Teams_ListTeams(int32_t doc);
int32_t FM_Teams_ListChannels(int32_t doc);
int32_t FM_Teams_ListChannelMessages(int32_t doc);
int32_t FM_Teams_SendChannelMessage(int32_t doc);
int32_t FM_Teams_CreateMeeting(int32_t doc);
int32_t FM_Teams_GetMeeting(int32_t doc);
int32_t FM_Teams_ListContacts(int32_t doc);
int32_t FM_Teams_GetContact(int32_t doc);
int32_t FM_Teams_ListRelevantPeople(int32_t doc);
int32_t FM_Teams_CreateContact(int32_t doc);
int32_t FM_Teams_UpdateContact(int32_t doc);
int32_t FM_Teams_DeleteContact(int32_t doc);

// Family state: reset and decided at each registration.
bool TEAMS_ResetLoginTest();
bool TEAMS_RunLoginTest();
bool TEAMS_IsEnabled();
std::string TEAMS_GetLoginTestMessage();

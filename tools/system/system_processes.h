// SystemTools process inspection: process lists with a wildcard filter, process names and parents from ToolHelp
// snapshots, the service of a svchost.exe process and the parent of a conhost.exe process.
//
// No state: every call takes its own snapshot or service enumeration and releases it before returning, so the
// name lookup may be called from any thread (the computer-use window tools use it).
#pragma once

#include <cstdint>
#include <string>

#include "tools/system/system_dispatch.h"

constexpr int32_t kMaxProcessListItems = 10001;  // the walk stops once more than 10000 items are collected

std::string INT_ParseProcessFilter(const std::string& filter);
// Fills `list` (1-based, ANSI items "PID:  <id>, Name: <exe>") and returns the number of items.
int32_t INT_Make_Process_List(SysItemList& list, const std::string& filter);
// Non-zero with the executable name (ANSI) of the process; 0 with an empty name when it is not in a snapshot.
int32_t INT_GetProcessNameByPID_ToolHelp(uint32_t processId, std::string& name);
int32_t INT_GetParentPIDByPID_ToolHelp(uint32_t processId, uint32_t& parentId);
int32_t INT_ValidatePIDAndCheckProcessName(uint32_t processId, std::wstring& message);
std::wstring INT_IdentifySvchostServiceByPID_SCMLogic(uint32_t processId);
std::wstring INT_IdentifySvchostServiceByPID(uint32_t processId);
std::wstring INT_IdentifyConhostParentByPID(uint32_t processId);

int32_t FM_System_ListProcesses(int32_t doc);
int32_t FM_System_IdentifyConhostParent(int32_t doc);
int32_t FM_System_IdentifySvchostService(int32_t doc);

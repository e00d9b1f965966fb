// SystemTools service tools: list, describe, configure, start, stop, restart and uninstall Win32 services.
// No state; every operation closes the handles it opens (service first, then the manager). Start, stop and restart
// block the calling thread while they wait for the service's state, at most the time-out plus one 500 ms poll.
#pragma once

#include <cstdint>
#include <string>

#include "tools/system/system_dispatch.h"

constexpr uint32_t kServicePollMs = 500;
constexpr int32_t kDefaultServiceTimeoutMs = 30000;
constexpr size_t kServiceTextBufferBytes = 260;  // display name and description buffers: at most 259 kept

std::string INT_ServiceStateName(uint32_t state);
std::string INT_ServiceStartTypeName(uint32_t startType);
int32_t INT_IsProcessElevated();
// Elevation test seam: tests stand in for a non-elevated server. nullptr restores the token test.
using SysElevationFn = int32_t (*)();
SysElevationFn INT_SetElevationCheck(SysElevationFn fn);

int32_t INT_Make_Service_List(SysItemList& list, const std::string& filter);
std::string INT_StartServiceByName(const std::string& name, int32_t timeoutMs);
std::string INT_StopServiceByName(const std::string& name, int32_t timeoutMs);
std::string INT_RestartServiceByName(const std::string& name, int32_t stopTimeoutMs, int32_t startTimeoutMs);
std::string INT_BuildServiceDetails(const std::string& name);
std::string INT_ConfigureService(const std::string& name,
                                 const std::string& startType,
                                 const std::string& description,
                                 const std::string& displayName);
std::string INT_UninstallServiceByName(const std::string& name, int32_t stopFirst, int32_t timeoutMs);

int32_t FM_System_ListServices(int32_t doc);
int32_t FM_System_GetServiceDetails(int32_t doc);
int32_t FM_System_SetServiceDetails(int32_t doc);
int32_t FM_System_StartService(int32_t doc);
int32_t FM_System_StopService(int32_t doc);
int32_t FM_System_RestartService(int32_t doc);
int32_t FM_System_UninstallService(int32_t doc);

// The live arming gate of the trade console and the console's stage readiness document. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// 1 when live mode may be armed for this session; sets the live warning state either way.
int32_t KT_CheckLiveArming(HWND console);
// {"broker":...,"broker_ready":0|1,"provider":...,"provider_ready":...,"strategy":...,"strategy_ready":...,
//  "execution_mode":...,"execution_ready":...} without spaces.
std::string KT_ReadinessJson(HWND console);
std::string INT_KT_JsonEscapeLite(const std::string& text);

// --- seams
// The gate's message boxes (no owner, UTF-8 texts); the default is MessageBoxW.
using KT_LiveGateBoxFn = int (*)(const std::string& text, const std::string& caption, UINT style);
void KT_SetLiveGateMessageBox(KT_LiveGateBoxFn fn);
// The console engine's execution mode word as stored ("" while unset); nullptr (the start state) reads as unset,
// and the readiness then takes the mode from the console's live check box.
using KT_ExecutionModeFn = std::string (*)();
void KT_SetExecutionModeSource(KT_ExecutionModeFn fn);

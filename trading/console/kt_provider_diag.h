// Diagnostics of the provider page (provider dialog): a run that selects each provider in turn, fills the model
// combos and logs their state with a PASS/FAIL verdict, and the state dump written after each synchronous fill while
// the diagnostics are on. Window thread of the provider dialog only; the log is the only output. Every operation
// does nothing for a null window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The diagnostics switch of the command line; the program main sets it once before any window opens.
void INT_KT_SetProviderDiagFlag(bool on);
bool INT_KT_ProviderDiagFlag();

void ProviderDialogDiag(HWND window);
void ProviderDialogDiag_CheckProvider(HWND window, const std::string& provider);
void ProviderDialogDiag_LogState(HWND window, const std::string& tag);
void ProviderDialogDiag_LogVerdict(HWND window, const std::string& tag);
void ProviderDialogDiag_LogCombo(HWND window, int32_t controlId, const std::string& tag, int32_t itemLimit);

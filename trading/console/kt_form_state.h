// Reading the trade console's controls and settings into a form state, and showing a form state in the controls.
// Window thread only. The window can be any window with child controls of the console's ids.
#pragma once

#include <windows.h>

#include <string>

#include "trading/console/kt_settings.h"

// What the form state reads from and hands to the console's other routines. Each left null takes the default:
// no readiness text, no model-list refresh, INT_KT_ApplyFormStateToSettings, no IQ options display.
struct KT_FormStateHooks {
    std::string (*readinessJson)(HWND console) = nullptr;
    void (*startModelsRefresh)(HWND console) = nullptr;
    void (*applyFormStateToSettings)(const KT_FormState& form) = nullptr;
    void (*showIqOptions)(HWND console) = nullptr;
};
void INT_KT_SetFormStateHooks(const KT_FormStateHooks& hooks);

// False, with the record untouched, for a null window; otherwise fills the record and returns true.
bool INT_KT_ReadFormState(HWND console, KT_FormState& form);
void INT_KT_ShowFormState(HWND console, const KT_FormState& form);
void INT_KT_ShowCommittedFormState(HWND console);

// The nearest whole number, halves to the even neighbour, held within the 32-bit range (0 for not-a-number).
int32_t INT_KT_RoundToInt(double value);

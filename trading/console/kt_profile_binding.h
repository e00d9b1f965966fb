// The trade console's profiles: the profile combo's list, saving the console as a profile file and loading one
// back into the controls, the console settings and the authoritative form state. Window thread only, like the
// settings it reads and writes. Every outcome is one line in the result console.
//
// A loaded profile never switches live trading on: it cannot check the live box, restore a "live_enabled" stage
// or an "acknowledged" warning, nor arm the live gate; a file that claims any of these is loaded as paper and the
// claim is reported.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "trading/console/kt_settings.h"

constexpr int32_t kKtProfileComboId = 5230;

// The console routines that profiles call and that live elsewhere. A null member skips that step (a debug log
// line).
struct KT_ProfileBindingHooks {
    void (*updateReadiness)(HWND console) = nullptr;
    void (*showIqOptions)(HWND console) = nullptr;
    // (console, provider box, model A box, model B box or 0, force, target 1..3); 1 when a refresh started.
    int32_t (*startModelsRefresh)(HWND, int32_t, int32_t, int32_t, bool, int32_t) = nullptr;
};
void INT_KT_SetProfileBindingHooks(const KT_ProfileBindingHooks& hooks);

// {"strategy_preset_touched":0|1,...} of the six touched flags of the console settings, without blanks.
std::string KT_TouchedFlagsJson();

void INT_KT_FillProfileCombo(HWND window, const std::string& wanted);
void INT_KT_SaveProfileFromForm(HWND window);
void INT_KT_LoadProfileToForm(HWND window);

void INT_KT_ProfileFromConsole(HWND window, int32_t doc, const std::string& name);
void INT_KT_ProfileToConsole(HWND window, int32_t doc);
void INT_KT_ProfileToFormState(int32_t doc, KT_FormState& form);

// The trade console's authoritative form state: the committed record with the source it came from, its hand-off
// into KT_Settings, and the effective form state that every run works from. Window thread only; nothing is locked.
#pragma once

#include <windows.h>

#include <string>

#include "trading/console/kt_settings.h"

// Authority and stage words of a source tag ("cmdline", "init", "quickstart", "profile:<name>", "ui:<kind>" ...).
std::string INT_KT_SettingsAuthority(const std::string& sourceTag);
std::string INT_KT_SettingsStage(const std::string& sourceTag);

void INT_KT_CommitFormState(const KT_FormState& form, const std::string& sourceTag);
void INT_KT_CaptureFormState(HWND console, const std::string& sourceTag);
void INT_KT_ApplyFormStateToSettings(const KT_FormState& form);

bool INT_KT_ValidateFormState(const KT_FormState& form, std::string& message);
void INT_KT_LogFormState(const std::string& prefix, const KT_FormState& form);
bool INT_KT_BuildEffectiveFormState(HWND console, KT_FormState& out);

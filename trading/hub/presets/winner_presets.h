// Winner profiles (decision presets): named IQ chains with their step values, written into and recognised from the
// trade console's shared IQ settings (KT_Settings). Window thread only, like the settings they change.
#pragma once

#include <string>

void KT_EnsureWinnerDefaults();  // once per run: an empty winner key becomes "winner_expert"
std::string KT_WinnerKeyForLevel(const std::string& level);
std::string KT_DecisionPresetTitle(const std::string& key);
// The preset key that the chain and debate conclusion amount to, else "custom".
std::string KT_DecisionPresetChain(const std::string& chain, const std::string& conclusion);
void KT_CurrentDecisionPresetKey();
void KT_ApplyDecisionPreset(const std::string& key);

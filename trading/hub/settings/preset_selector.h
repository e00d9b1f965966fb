// The BetterPrompt preset list (control 5457) of every window that hosts one: loaded from the preset catalogue,
// a stored key selected, the selected key read back. No state of its own; window thread of the host.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kKtPresetListId = 5457;

void KT_IqDlg_LoadPresetList(HWND host);
void KT_IqDlg_FillPresetCombo(HWND host, const std::string& presetKey);  // unknown or empty: the AUTO entry
std::string KT_IqDlg_SelectedPresetKey(HWND host);                       // "" when nothing valid is selected
int32_t KT_IqDlg_PresetDropWidth(int32_t longestCaptionChars);           // pixels of the dropped-down list

// The IQCFG option string: one arena slot's IQ settings as "IQCFG|" and nineteen key=value pairs joined by "|",
// kept in a hidden store beside the slot's IQ button, summarised on that button, and exchanged with the trade
// console's shared schedule/IQ settings. Texts are UTF-8. The string functions are pure and may run on any
// thread; those that take a window run on its thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// --- the string (pure)
std::string IQCFG_Default();
// The key's value (keys compared without regard to case, the first occurrence wins), or the default when the key
// is absent or its value empty.
std::string IQCFG_GetValue(const std::string& options, const std::string& key, const std::string& defaultValue);
std::string IQCFG_ToolLabel(const std::string& toolId);
std::string IQCFG_ChainLabels(const std::string& chain, int32_t shown);
std::string IQCFG_Summary(const std::string& options);  // never empty; at most 40 characters
std::string DialogForm_NormalizeIqModeText(const std::string& text);

// --- the shared schedule/IQ settings
std::string IQCFG_BuildFromShared();
void IQCFG_ParseToShared(HWND window, int32_t iqButtonId);

// --- a slot's string
int32_t DialogForm_IqStoreId(int32_t iqButtonId);  // 0 for an id that is no IQ button
std::string DialogForm_GetSlotIQConfig(HWND window, int32_t iqButtonId);
void DialogForm_SetSlotIQConfig(HWND window, int32_t iqButtonId, const std::string& options);
void DialogForm_ApplySharedIQConfig(HWND window, int32_t iqButtonId);
void DialogForm_OpenSlotIQDialog(HWND window, int32_t iqButtonId);

// Connects the slots to the trade console's shared settings and to the settings hub's provider hand-over (their
// other entries are kept). Called once at start-up.
void DialogForm_InstallSettingsHooks();

// The Settings Hub's IQTools page: the reasoning pipeline and its parameters, staged in the hub and committed into
// the trade console's shared IQ options, from where the target window receives them. Window thread of the hub.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Gives the hub this page's load, staging, refresh, commit and command routines.
void SettingsHub_InstallIQToolsPage();

// Validates the staged IQ values and, only when every check passes, writes them into the shared IQ options with
// the given direct and tools flags. False with the reason in the hub message otherwise; nothing is written then.
bool SettingsHub_CommitIq(int32_t direct, int32_t tools);

int32_t SettingsHub_SelectedStageIndex();  // 0-based, into the staged pipeline
void SettingsHub_FillStageList(HWND hub);  // refills list 7655 and clamps the selected index

// --- the page filled by a caller instead of a user (page: the open hub; any other window is left alone).
// ClearSteps, UpdatePresetMode and UpdateParamControls take the page's controls into its staged values first, as
// every refresh of the hub does, so that what the caller wrote is what they show.
void KT_IqDlg_SetChain(HWND page, const std::string& chain);  // pipeline box 5421; ticks "Use IQ tools" 5423
void KT_IqDlg_ClearSteps(HWND page);                          // stage list 7655 refilled from the pipeline
void KT_IqDlg_UpdatePresetMode(HWND page);                    // template 5458 editable only for MANUAL
void KT_IqDlg_UpdateParamControls(HWND page);                 // parameters enabled for the pipeline's stages
std::string KT_IqDlg_ChainFromList(HWND page);                // the stage list's items joined by commas

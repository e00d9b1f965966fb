// The chat window's own settings: the record's registry values under HKEY_CURRENT_USER "Software\MCP\LMChat"
// (decimal REG_SZ texts), the text forms of durations, depths and token limits, the research fields of the
// composer, the settings dialog "LM Chat Settings", and the autosave of the conversation and the unsent draft to
// two files in the temporary folder with the draft's recovery when the window opens. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// --- registry (a section name selects the key; the chat passes "LMChat")
std::string LMChat_RegKeyPath(const std::string& section);
std::string LMChat_RegGetText(const std::string& section, const std::string& name, const std::string& fallback);
void LMChat_RegSetText(const std::string& section, const std::string& name, const std::string& text);
int32_t LMChat_RegGetInt(const std::string& section, const std::string& name, int32_t fallback);
void LMChat_RegSetInt(const std::string& section, const std::string& name, int32_t value);

// --- numbers as text
double LMChat_LeadingNumber(const std::string& text);  // the leading decimal number, 0 when there is none
int32_t LMChat_ClampSetting(int32_t value, int32_t fallback, int32_t minimum, int32_t maximum);
std::string LMChat_FormatTimeBudget(int32_t seconds);
int32_t LMChat_ParseTimeBudget(const std::string& text);
int32_t LMChat_ParseTimeoutText(const std::string& text, int32_t fallback);
int32_t LMChat_ParseResearchDepth(const std::string& text, int32_t fallback);
int32_t LMChat_SnapMaxTokens(int32_t value);
int32_t LMChat_ParseMaxTokens(const std::string& text);
void LMChat_FillMaxTokensCombo(HWND dialog, int32_t id, int32_t value);

// --- the record
void LMChat_NormalizeResearchSettings();
void LMChat_LoadResearchSettings();
void LMChat_SaveResearchSettings();
void LMChat_LoadUISettings();
void LMChat_SaveUISettings();
int32_t LMChat_NormalizeMaxTokens();
void LMChat_ShowResearchSettings(HWND window);
void LMChat_ReadResearchControls(HWND window);

// --- the dialog (modal)
void LMChat_Settings(HWND parent);

// --- autosave
std::string LMChat_AutosaveConversationPath();
std::string LMChat_AutosaveDraftPath();
void LMChat_Autosave(HWND window);
void LMChat_MarkChanged(HWND window);
void LMChat_DeleteAutosaveFiles();
void LMChat_RecoverDraft(HWND window);
void LMChat_MaybeShowThinking(HWND window, int32_t nodeId);

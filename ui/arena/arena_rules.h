// The arena's discussion rules (built-in templates, loading and saving a rules file), the character count under
// the rules, transcript file names in the Desktop folder, the common open/save dialog for text files, and the setup
// summary with its warnings. Texts and paths are UTF-8. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// --- rules templates
std::string DialogForm_DefaultRules();
std::string DialogForm_RulesTemplateText(const std::string& name);  // empty for "Custom"
void DialogForm_FillRulesTemplates(HWND window);
void DialogForm_ApplyRulesTemplate(HWND window, const std::string& name);
void DialogForm_UpdateRulesChars(HWND window);
// Set while the arena itself writes the rules field: its change notification then keeps the template selection.
bool DialogForm_RulesChangeGuard();

// --- rules file (read without write access; written as ANSI when the text fits, else as UTF-8)
void DialogForm_LoadRules(HWND window);
void DialogForm_SaveRules(HWND window);
bool DialogForm_ReadRulesFile(const std::string& path, std::string& rules);
bool DialogForm_WriteRulesFile(const std::string& path, const std::string& rules);

// --- file dialogs (mode 0 open, 1 save); the chosen path, or empty when cancelled
std::string DialogForm_BrowseTextFile(HWND window,
                                      int32_t mode,
                                      const std::string& title,
                                      const std::string& initialName);
// Seam for the modal dialog: same contract as DialogForm_BrowseTextFile; nullptr restores the system dialog.
using DialogForm_BrowseFn = std::string (*)(HWND window,
                                            int32_t mode,
                                            const std::string& title,
                                            const std::string& initialName);
void DialogForm_SetBrowseFn(DialogForm_BrowseFn fn);

// --- transcript paths
std::string DialogForm_DesktopFolder();  // ends in "\"
std::string DialogForm_FileToken(const std::string& text, int32_t maxLength);
void DialogForm_AppendToken(std::string& accumulated, const std::string& token);
std::string DialogForm_TranscriptNamePart(HWND window);
std::string DialogForm_FileTimestamp();  // local "MM-DD-YYYY_HH-MM-SS"
std::string DialogForm_TranscriptPath(HWND window);

// --- setup summary
void DialogForm_UpdateSummary(HWND window);

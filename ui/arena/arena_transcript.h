// The arena's transcript texts and their panes: entries appended to the transcript (and to the automatic log file
// when "Auto Log" is checked), the last words and the thinking of each slot, the round label, the two panes of
// intermediate IQ output and the find box of the transcript. Texts are UTF-8 at this interface; positions within
// the transcript are UTF-16 characters, as the edit control counts them. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// --- the transcript texts (kept for the life of the program; the reset and clear commands empty them)
std::string DialogForm_TranscriptText();
std::string DialogForm_LastEntry();
std::string DialogForm_ParticipantText(int32_t slot);                    // 1 A, 2 B; empty for any other slot
std::string DialogForm_ThinkingText(int32_t slot);                       // 1..3
void DialogForm_SetThinkingText(int32_t slot, const std::string& text);  // 1..3; shown by the next view refresh
void DialogForm_ClearTranscriptTexts();
void DialogForm_ClearConversationText();             // the transcript only; last words and thinking stay
void DialogForm_ClearParticipantText(int32_t slot);  // 1 A, 2 B

// --- entries and panes
void DialogForm_AppendTranscript(HWND window, const std::string& entry);
void DialogForm_RefreshTranscriptView(HWND window);
void DialogForm_AppendToEdit(HWND window, int32_t id, const std::string& text);
void DialogForm_ScrollTranscriptToEnd(HWND window);
// Appends the line and CR LF to the file (created when missing; the path is UTF-8). False when the path is blank
// or the file could not be written; nothing is reported.
bool DialogForm_AppendLineToFile(const std::string& path, const std::string& line);

// --- round label and IQ panes
void DialogForm_SetRoundLabel(HWND window, int32_t turn, int32_t maximum);
void DialogForm_RefreshIqProgress(HWND window);
std::string DialogForm_IqStatusText(int32_t status);

// --- find
bool DialogForm_FindInTranscript(HWND window, bool backwards);
void DialogForm_SetFindStatus(HWND window, const std::string& text);
void DialogForm_SetFindCounter(HWND window, int32_t ordinal, int32_t total);
int32_t DialogForm_CountMatches(const std::wstring& text, const std::wstring& pattern);
int32_t DialogForm_MatchOrdinal(const std::wstring& text, const std::wstring& pattern, int32_t position);

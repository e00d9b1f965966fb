// The "Cloud API Credentials" window: one row per outside service with a summary of what is set (never a
// value), a lamp that joins completeness and the last test, a button to the service's credential dialog and a
// test button; a status area that collects test messages; the key-store binding check box. It writes no file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "editor/editor_cred_fields.h"

constexpr int32_t kCloudRowCount = 20;
enum CloudWindowId : int32_t {
    kCloudStatusArea = 7185,
    kCloudBindingBox = 7120,
    kCloudBindingNote = 7121,
    kCloudClose = 7122,
};

void UI_ShowCloudCredentials(HWND owner);
INT_PTR CALLBACK CloudDlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void UI_CloudSummaryRefresh(HWND window);
void UI_CloudStatusAppend(const std::string& message);
// The last message that UI_CloudStatusAppend reported (empty before the first).
std::string UI_CloudLastMessage();

std::string UI_CloudStatusWord(int32_t status);
std::string UI_CredPresenceText(const std::string& value);
int32_t UI_CloudLampState(bool complete, int32_t status);
COLORREF UI_CloudLampColor(int32_t state);
void UI_CloudTestStatusInit();

// --- row logic (no window), rows 0..19 in the window's order
std::string UI_CloudSummaryLine(int32_t row, const EditorCredentials& creds);
bool UI_CloudRowComplete(int32_t row, const EditorCredentials& creds);
int32_t UI_CloudRowSlot(int32_t row);
int32_t UI_CloudRowLampId(int32_t row);
int32_t UI_CloudRowSetupId(int32_t row);
int32_t UI_CloudRowTestId(int32_t row);
int32_t UI_CloudRowSummaryId(int32_t row);
int32_t UI_CloudLampStateOfRow(int32_t row);  // as the last refresh computed it
// The status area's new text after appending a message at a time stamp ("hh:mm:ss"), cut to 30000 characters.
std::wstring UI_CloudStatusJoin(const std::wstring& current, const std::wstring& stamp, const std::wstring& message);
HWND UI_CloudWindow();  // 0 unless the window is open

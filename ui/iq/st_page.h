// The IQTools page of the Settings Hub: control access by window and id, the page's fonts and owner-drawn
// buttons, and the page state its operations share (background-operation flags, host window, result console
// texts, model-loading indicator). Texts are UTF-8 at this interface; the page's controls are Unicode windows
// driven through their UTF-16 messages. Window thread of the page only; nothing is locked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// --- control ids of the page
constexpr int32_t IDC_ST_SCHEDULE = 2103;
constexpr int32_t IDC_ST_MODEL = 2110;
constexpr int32_t IDC_ST_SAVE = 2111;
constexpr int32_t IDC_ST_CANCEL = 2112;
constexpr int32_t IDC_ST_ENABLED = 2113;
constexpr int32_t IDC_ST_PERSIST = 2114;
constexpr int32_t IDC_ST_STATUS = 2115;  // the status line
constexpr int32_t IDC_ST_TESTNOW = 2116;
constexpr int32_t IDC_ST_CLEARPROMPT = 2117;
constexpr int32_t IDC_ST_IQFLOW = 2172;
constexpr int32_t IDC_ST_RESULT = 2173;      // the result console, a multi-line edit
constexpr int32_t IDC_ST_FOLLOWEDIT = 2174;  // the follow-up edit
constexpr int32_t IDC_ST_SENDFOLLOW = 2175;
constexpr int32_t IDC_ST_CLEARRESULT = 2176;
constexpr int32_t IDC_ST_REFRESHTIMED = 2177;
constexpr int32_t IDC_ST_TIMERLIST = 2180;
constexpr int32_t IDC_ST_TIMER_REFRESH = 2181;
constexpr int32_t IDC_ST_TIMER_LOAD = 2182;
constexpr int32_t IDC_ST_TIMER_TOGGLE = 2183;
constexpr int32_t IDC_ST_TIMER_DELETE = 2184;
constexpr int32_t IDC_ST_MODEL2 = 2185;
constexpr int32_t IDC_ST_PROVIDER = 2188;
constexpr int32_t IDC_ST_TRANSCRIBE = 2190;
constexpr int32_t IDC_ST_VISION_OPENAI = 2194;
constexpr int32_t IDC_ST_VISION_MODEL = 2196;
constexpr int32_t IDC_ST_STT_MODEL = 2198;
constexpr int32_t IDC_ST_TIMER_DELETE_ALL = 2204;
constexpr int32_t IDC_ST_COPYRESULT = 2205;
constexpr int32_t IDC_ST_VISION_PROVIDER = 2208;
constexpr int32_t IDC_ST_REFRESH_MODELS = 2209;
constexpr int32_t IDC_ST_SHARED_SCHEDIQ = 2210;
constexpr int32_t IDC_ST_STOP_ALL_IQ = 2215;
constexpr int32_t IDC_ST_IQGUARD = 2328;

// --- page state (all 0 or empty at start, kept for the whole process)
extern int32_t INT_ST_BusyTranscribe;
extern int32_t INT_ST_BusyModelRun;  // set and cleared together with INT_ST_BusyRunWorker
extern int32_t INT_ST_BusyRunWorker;
extern int32_t INT_ST_BusyTimerDelete;
extern int32_t INT_ST_ModelLoadDepth;  // never below 0
extern int32_t INT_ST_ModelLoading;
extern std::string INT_ST_ModelLoadReason;
extern HWND INT_ST_HostWindow;             // the hub window that last routed a page command; null once it is destroyed
extern std::string INT_ST_LastResultText;  // the whole result console
extern std::string INT_ST_LastResultId;
extern std::string INT_ST_LastEnvelope;
extern std::string INT_ST_LastTimedKey;
extern HFONT INT_ST_BoldFont;  // "Segoe UI" 11 points bold, made on first use by the page's dialogs
extern HFONT INT_ST_MonoFont;  // fixed pitch, 10 points

// --- control text (a missing control reads as "" and ignores writes)
std::string INT_ST_GetCtlText(HWND window, int32_t id);  // a combo's selected item, else the window text; untrimmed
std::string INT_ST_GetComboItemText(HWND combo, int32_t index);
std::wstring INT_ST_ToDisplayText(const std::string& text);
void INT_ST_SetCtlText(HWND window, int32_t id, const std::string& text);

// --- control state
void INT_ST_EnableCtl(HWND window, int32_t id, int32_t enable);
void INT_ST_ShowCtl(HWND window, int32_t id, int32_t show);
int32_t INT_ST_GetCheck(HWND window, int32_t id);  // 1 only for BST_CHECKED
void INT_ST_SetCheck(HWND window, int32_t id, int32_t checked);

// --- combo boxes
void INT_ST_AddComboItem(HWND window, int32_t id, const std::string& text);
void INT_ST_SelectComboText(HWND window, int32_t id, const std::string& text);
void INT_ST_EnsureComboSelection(HWND window, int32_t id);
void INT_ST_FitComboDropWidth(HWND window, int32_t id, int32_t minWidth, int32_t maxWidth);
void INT_ST_FitModelComboWidths(HWND window);

// --- geometry: 1 and the rectangle in the window's client coordinates, or 0 with all four 0
int32_t INT_ST_GetCtlRect(HWND window, int32_t id, int32_t& x, int32_t& y, int32_t& width, int32_t& height);

// --- fonts and owner-drawn buttons (the caller owns a font it made)
HFONT INT_ST_CreateUiFont(HWND window, int32_t points, int32_t bold);
HFONT INT_ST_CreateMonoFont(HWND window, int32_t points, int32_t bold);
void INT_ST_SetCtlFont(HWND window, int32_t id, HFONT font);
void INT_ST_MakeOwnerDraw(HWND window, int32_t id);
void INT_ST_DrawButton(const DRAWITEMSTRUCT* drawItem, COLORREF face, COLORREF text);
// The program's shared GUI font that created controls get; program main links it to the main window's font.
// Null (the default): controls keep the system font.
using ST_GuiFontFn = HFONT (*)();
void INT_ST_SetGuiFontSource(ST_GuiFontFn fn);
// Class name and text are UTF-8; null when creation failed.
HWND INT_ST_CreateControl(DWORD exStyle,
                          const std::string& className,
                          const std::string& text,
                          DWORD style,
                          int32_t x,
                          int32_t y,
                          int32_t width,
                          int32_t height,
                          HWND parent,
                          int32_t id);

// --- closing: false (after telling the user) while a background operation runs
bool INT_ST_CanClose(HWND window);
// Message boxes of the page; the default is MessageBoxW. Null restores it.
using ST_MessageBoxFn = int (*)(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style);
void INT_ST_SetMessageBox(ST_MessageBoxFn fn);
int INT_ST_MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style);

// --- model-loading indicator (nests; every begin is matched by one end)
void INT_ST_ModelLoadBegin(HWND window, const std::string& reason);
void INT_ST_ModelLoadEnd(HWND window, const std::string& reason);
void INT_ST_ApplyModelLoadState(HWND window);

// --- result and text utilities
void INT_ST_CopyResultToClipboard(HWND window);
std::string INT_ST_RecallUtf8(const std::string& key);            // "" when the key is missing
std::string INT_ST_TailText(const std::string& text, int32_t n);  // the last n characters (UTF-8 aware)

// Control access, fonts, dark-theme brushes and the short HTTP time-outs that every trading window shares.
// Control and brush routines run on the thread that owns the windows; the time-out switch touches only the
// calling thread's settings.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// --- controls (texts are UTF-8; a missing window or control reads as empty or false; writers then do nothing)
bool KT_IsLiveWindow(HWND hwnd);
std::string KT_GetCtlText(HWND dlg, int32_t id);
void KT_SetCtlText(HWND dlg, int32_t id, const std::string& text);
bool KT_GetCheck(HWND dlg, int32_t id);
void KT_SetCheck(HWND dlg, int32_t id, int32_t flag);
void KT_SelectComboText(HWND dlg, int32_t id, const std::string& text);
void KT_ComboAdd(HWND combo, const std::string& text);
void KT_SetChildFonts(HWND hwnd, HFONT font);

// --- theme brushes (created on demand, kept for the run; null until KT_EnsureThemeBrushes)
extern HBRUSH KT_BrushBackground;
extern HBRUSH KT_BrushEdit;
extern HBRUSH KT_BrushList;
extern HBRUSH KT_BrushStage1;
extern HBRUSH KT_BrushStage2;
extern HBRUSH KT_BrushStage3;
extern HBRUSH KT_BrushStage4;
extern HBRUSH KT_BrushDivider;
void KT_EnsureThemeBrushes();

// --- stage bands of the trade console (client coordinates), rewritten by each layout pass
struct KT_StageBand {
    int32_t top = 0;
    int32_t height = 0;  // 0 or less: the band is absent
};
constexpr int32_t kKtStageBandCount = 5;
extern KT_StageBand KT_StageBands[kKtStageBandCount];
HBRUSH KT_BandBrushForY(int32_t y, COLORREF& colour);
HBRUSH KT_GroupBrushForControl(HWND console, HWND control, COLORREF& colour);

// --- quick HTTP time-outs around one short request
void KT_UseQuickHttpTimeouts(int32_t& resolveMs, int32_t& connectMs, int32_t& sendMs, int32_t& receiveMs);
// Puts back every saved value, 0 (no limit) included; a negative value was never saved and is skipped.
void KT_RestoreHttpTimeouts(int32_t resolveMs, int32_t connectMs, int32_t sendMs, int32_t receiveMs);

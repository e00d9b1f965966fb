// Themes and palette. The flag and the brush set are read and written on the threads that own windows (the brush
// set only on the main window's thread); no lock.
#include "shell/theme.h"

#include <windows.h>

#include <array>
#include <string>

#include "core/log.h"
#include "shell/main_window.h"

namespace {

// 1 STANDARD, 0 LCARS.
int32_t g_themeStandard = 1;
// The main window's brushes, indexed by ThemeBrush; created at window creation, replaced by a toggle.
std::array<HBRUSH, static_cast<size_t>(ThemeBrush::Count)> g_brushes{};

struct PaletteEntry {
    COLORREF standard;
    COLORREF lcars;
};

COLORREF INT_Pick(const PaletteEntry& entry) {
    return g_themeStandard != 0 ? entry.standard : entry.lcars;
}

bool INT_ContainsLcarsWord(const std::wstring& upper) {
    for (const wchar_t* word : {L"--LCARS", L"--LCARS-THEME", L"--STAR-TREK"}) {
        if (upper.find(word) != std::wstring::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

void INT_ApplyThemeFromText(const std::wstring& commandLine) {
    std::wstring upper = commandLine;
    if (!upper.empty()) {
        CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    }
    if (INT_ContainsLcarsWord(upper)) {
        g_themeStandard = 0;
        MCP_Log(kLogInfo, "GUI Theme: LCARS (Star Trek inspired)");
    } else {
        g_themeStandard = 1;
        MCP_Log(kLogInfo, "GUI Theme: STANDARD (classic blue)");
    }
}

void INT_ApplyThemeFromCommandLine() {
    const wchar_t* line = GetCommandLineW();
    INT_ApplyThemeFromText(line != nullptr ? std::wstring(line) : std::wstring());
}

int32_t INT_Theme_IsStandard() {
    return g_themeStandard != 0 ? 1 : 0;
}

int32_t INT_Theme_IsLcars() {
    return g_themeStandard != 0 ? 0 : 1;
}

COLORREF INT_Theme_WindowBackColor() {
    return INT_Pick({RGB(236, 241, 247), RGB(0, 0, 0)});
}
COLORREF INT_Theme_PanelBackColor() {
    return INT_Pick({RGB(255, 255, 255), RGB(16, 16, 16)});
}
COLORREF INT_Theme_EditBackColor() {
    return INT_Pick({RGB(255, 255, 255), RGB(24, 24, 24)});
}
COLORREF INT_Theme_AccentGreenText() {
    return INT_Pick({RGB(26, 98, 46), RGB(255, 144, 102)});
}
COLORREF INT_Theme_AccentRedText() {
    return INT_Pick({RGB(140, 36, 36), RGB(224, 128, 176)});
}
COLORREF INT_Theme_EditText() {
    return INT_Pick({RGB(28, 78, 126), RGB(128, 160, 224)});
}
COLORREF INT_Theme_LabelAccentText() {
    return INT_Pick({RGB(82, 58, 18), RGB(128, 192, 240)});
}
COLORREF INT_Theme_LabelText() {
    return INT_Pick({RGB(34, 62, 96), RGB(255, 255, 255)});
}
COLORREF INT_Theme_AmberLabelText() {
    return INT_Pick({RGB(118, 86, 26), RGB(255, 192, 64)});
}
COLORREF INT_Theme_StatusText() {
    return INT_Pick({RGB(32, 70, 104), RGB(128, 192, 240)});
}
COLORREF INT_Theme_MutedText() {
    return INT_Pick({RGB(46, 52, 64), RGB(160, 160, 160)});
}
COLORREF INT_Theme_LabelGreenText() {
    return INT_Pick({RGB(36, 82, 42), RGB(255, 255, 255)});
}
COLORREF INT_Theme_BlueButtonFill() {
    return INT_Pick({RGB(22, 88, 140), RGB(255, 144, 102)});
}
COLORREF INT_Theme_BlueButtonInk() {
    return INT_Pick({RGB(220, 244, 255), RGB(0, 0, 0)});
}
COLORREF INT_Theme_PurpleButtonFill() {
    return INT_Pick({RGB(86, 42, 138), RGB(224, 128, 176)});
}
COLORREF INT_Theme_PurpleButtonInk() {
    return INT_Pick({RGB(238, 224, 255), RGB(0, 0, 0)});
}
COLORREF INT_Theme_RedButtonFill() {
    return INT_Pick({RGB(136, 26, 26), RGB(255, 64, 64)});
}
COLORREF INT_Theme_RedButtonInk() {
    return INT_Pick({RGB(255, 224, 208), RGB(255, 255, 255)});
}
COLORREF INT_Theme_AmberButtonFill() {
    return INT_Pick({RGB(150, 110, 20), RGB(255, 192, 64)});
}
COLORREF INT_Theme_AmberButtonInk() {
    return INT_Pick({RGB(30, 30, 10), RGB(0, 0, 0)});
}
COLORREF INT_Theme_ActiveTabFill() {
    return INT_Pick({RGB(22, 88, 140), RGB(255, 144, 102)});
}
COLORREF INT_Theme_ActiveTabInk() {
    return INT_Pick({RGB(255, 255, 255), RGB(0, 0, 0)});
}
COLORREF INT_Theme_InactiveTabFill() {
    return INT_Pick({RGB(180, 180, 180), RGB(24, 24, 24)});
}
COLORREF INT_Theme_InactiveTabInk() {
    return INT_Pick({RGB(50, 50, 50), RGB(160, 160, 160)});
}

COLORREF INT_Theme_BrushColor(ThemeBrush which) {
    switch (which) {
        case ThemeBrush::Window:
            return INT_Theme_WindowBackColor();
        case ThemeBrush::Navigation:
            return INT_Pick({RGB(40, 60, 90), RGB(0, 0, 0)});
        case ThemeBrush::Panel:
            return INT_Theme_PanelBackColor();
        case ThemeBrush::Band1:
            return INT_Pick({RGB(60, 80, 110), RGB(0, 0, 0)});
        case ThemeBrush::Band2:
            return INT_Pick({RGB(50, 70, 100), RGB(20, 20, 20)});
        case ThemeBrush::Band3:
            return INT_Pick({RGB(40, 60, 90), RGB(10, 10, 10)});
        case ThemeBrush::Band4:
            return INT_Pick({RGB(30, 50, 80), RGB(5, 5, 5)});
        case ThemeBrush::Accent:
            return INT_Pick({RGB(100, 140, 190), RGB(255, 144, 102)});
        case ThemeBrush::Count:
            break;
    }
    return INT_Theme_WindowBackColor();
}

void INT_Theme_CreateBrushes() {
    for (size_t i = 0; i < g_brushes.size(); ++i) {
        if (g_brushes[i] == nullptr) {
            g_brushes[i] = CreateSolidBrush(INT_Theme_BrushColor(static_cast<ThemeBrush>(i)));
        }
    }
}

HBRUSH INT_Theme_Brush(ThemeBrush which) {
    const size_t i = static_cast<size_t>(which);
    return i < g_brushes.size() ? g_brushes[i] : nullptr;
}

void INT_Theme_DeleteBrushes() {
    for (HBRUSH& brush : g_brushes) {
        if (brush != nullptr) {
            DeleteObject(brush);
            brush = nullptr;
        }
    }
}

void INT_ToggleTheme(HWND hwnd) {
    g_themeStandard = g_themeStandard != 0 ? 0 : 1;
    MCP_Log(kLogInfo, g_themeStandard == 0 ? "GUI Theme switched to: LCARS (Star Trek inspired)"
                                           : "GUI Theme switched to: STANDARD (classic)");
    const auto oldBrushes = g_brushes;
    for (size_t i = 0; i < g_brushes.size(); ++i) {
        g_brushes[i] = CreateSolidBrush(INT_Theme_BrushColor(static_cast<ThemeBrush>(i)));
    }
    if (hwnd != nullptr) {
        SetDlgItemTextW(hwnd, kIdThemeToggle, g_themeStandard == 0 ? L"Switch to Standard" : L"Switch to LCARS");
        InvalidateRect(hwnd, nullptr, TRUE);
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        UpdateWindow(hwnd);
    }
    // Only now: the repaint above has drawn with the new set.
    for (HBRUSH brush : oldBrushes) {
        if (brush != nullptr) {
            DeleteObject(brush);
        }
    }
}

DialogForm_Palette INT_Theme_ArenaPalette() {
    return {INT_Theme_WindowBackColor(), INT_Theme_PanelBackColor(),  INT_Theme_EditBackColor(),
            INT_Theme_AccentGreenText(), INT_Theme_AccentRedText(),   INT_Theme_EditText(),
            INT_Theme_LabelAccentText(), INT_Theme_LabelText(),       INT_Theme_StatusText(),
            INT_Theme_MutedText(),       INT_Theme_LabelGreenText(),  INT_Theme_RedButtonFill(),
            INT_Theme_RedButtonInk(),    INT_Theme_AmberButtonFill(), INT_Theme_AmberButtonInk(),
            INT_Theme_BlueButtonFill(),  INT_Theme_BlueButtonInk(),   INT_Theme_PurpleButtonFill(),
            INT_Theme_PurpleButtonInk(), INT_Theme_ActiveTabFill(),   INT_Theme_ActiveTabInk(),
            INT_Theme_InactiveTabFill(), INT_Theme_InactiveTabInk()};
}

// The Dialog Arena's look in the program's two themes: the window background, the colours of labels, check boxes,
// edits, lists and system-drawn buttons, and the fill and ink of every owner-drawn button (styled buttons, tab
// buttons and the three Talk buttons). The colours come from the program's theme through a palette source that
// the shell installs; the two brushes are made once per process. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>

struct DialogForm_Palette {
    COLORREF windowBack, panelBack, editBack;
    COLORREF accentGreenText, accentRedText, editText, labelAccentText, labelText, statusText, mutedText,
        labelGreenText;
    COLORREF redFill, redInk, amberFill, amberInk, blueFill, blueInk, purpleFill, purpleInk;
    COLORREF activeTabFill, activeTabInk, inactiveTabFill, inactiveTabInk;
};
using DialogForm_PaletteFn = DialogForm_Palette (*)();
void DialogForm_SetPaletteSource(DialogForm_PaletteFn fn);  // null: a fixed dark palette
DialogForm_Palette DialogForm_CurrentPalette();

// The fill and ink of an owner-drawn control; false for a control the arena does not draw.
bool DialogForm_ButtonColours(int32_t id, COLORREF& fill, COLORREF& ink);

HBRUSH DialogForm_BackBrush();  // made on first use (the class registration), kept for the process
HBRUSH DialogForm_EditBrush();

// --- message handlers of the arena window
LRESULT DialogForm_OnEraseBkgnd(HWND window, HDC dc);
HBRUSH DialogForm_OnCtlColorStatic(HWND window, HDC dc, HWND control);
HBRUSH DialogForm_OnCtlColorEdit(HWND window, HDC dc, HWND control);
HBRUSH DialogForm_OnCtlColorListBox(HWND window, HDC dc, HWND control);
HBRUSH DialogForm_OnCtlColorBtn(HWND window, HDC dc, HWND control);
LRESULT DialogForm_OnDrawItem(HWND window, const DRAWITEMSTRUCT* item);
void DialogForm_RepaintTabs(HWND window);

// Painting of the Dialog Arena.
#include "ui/arena/arena_paint.h"

#include <algorithm>

#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_ids.h"

namespace {

// Used until the shell installs the theme's palette (tests that do not need the theme, a missing hook).
DialogForm_Palette FixedPalette() {
    DialogForm_Palette p;
    p.windowBack = RGB(24, 26, 32);
    p.panelBack = RGB(32, 36, 44);
    p.editBack = RGB(16, 18, 22);
    p.accentGreenText = RGB(150, 230, 150);
    p.accentRedText = RGB(240, 150, 150);
    p.editText = RGB(230, 230, 230);
    p.labelAccentText = RGB(255, 200, 120);
    p.labelText = RGB(220, 220, 220);
    p.statusText = RGB(170, 210, 255);
    p.mutedText = RGB(180, 180, 180);
    p.labelGreenText = RGB(170, 240, 170);
    // From here on the colours come in pairs, a fill and the ink that goes with it, and
    // DialogForm_ButtonColours hands out both halves of a pair together.
    p.redFill = RGB(140, 40, 40);
    p.redInk = RGB(255, 230, 230);
    p.amberFill = RGB(150, 110, 30);
    p.amberInk = RGB(255, 245, 220);
    p.blueFill = RGB(40, 80, 150);
    p.blueInk = RGB(230, 240, 255);
    p.purpleFill = RGB(100, 60, 140);
    p.purpleInk = RGB(245, 230, 255);
    p.activeTabFill = RGB(60, 110, 180);
    p.activeTabInk = RGB(255, 255, 255);
    p.inactiveTabFill = RGB(50, 54, 62);
    p.inactiveTabInk = RGB(200, 200, 200);
    return p;
}

// Null means the fixed palette is in use.
DialogForm_PaletteFn g_palette = nullptr;
// Both brushes are made on first use and then kept, so a later change of palette does not recolour
// a brush that already exists.
HBRUSH g_backBrush = nullptr;
HBRUSH g_editBrush = nullptr;

// CreateSolidBrush returns null when GDI cannot make the brush; the stock brush stands in for it
// and never needs deleting.
HBRUSH OrBlack(HBRUSH brush) {
    return brush != nullptr ? brush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
}

// The background colour fills only the cells behind the text, and only in OPAQUE mode; the
// returned brush is what Windows uses for the rest of the control.
HBRUSH Colour(HDC dc, COLORREF back, COLORREF text, HBRUSH brush) {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, back);
    SetTextColor(dc, text);
    return OrBlack(brush);
}

bool In(int32_t id, std::initializer_list<int32_t> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Returns false for other ids and leaves fill and ink untouched. Mark 2 is a steady bright red;
// mark 1 alternates with the blink phase, so phase 1 gives (188, 36, 36) and phase 0 the dull (92,
// 58, 58); any other mark is grey.
bool TalkColours(int32_t id, COLORREF& fill, COLORREF& ink) {
    const int32_t slot = id == IDC_DA_TALK_A ? 1 : id == IDC_DA_TALK_B ? 2 : id == IDC_DA_TALK_C ? 3 : 0;
    if (slot == 0) {
        return false;
    }
    const int32_t mark = DialogForm_TalkState(slot);
    if (mark == 2 || (mark == 1 && DialogForm_BlinkPhase() != 0)) {
        fill = RGB(188, 36, 36);
        ink = RGB(255, 255, 255);
    } else if (mark == 1) {
        fill = RGB(92, 58, 58);
        ink = RGB(244, 224, 224);
    } else {
        fill = RGB(84, 84, 84);
        ink = RGB(232, 232, 232);
    }
    return true;
}

}  // namespace

void DialogForm_SetPaletteSource(DialogForm_PaletteFn fn) {
    g_palette = fn;
}

// The source is asked on every call, so text and button colours follow it at the next paint.
DialogForm_Palette DialogForm_CurrentPalette() {
    return g_palette != nullptr ? g_palette() : FixedPalette();
}

// The handle is shared by every later paint, so callers must not delete it.
HBRUSH DialogForm_BackBrush() {
    if (g_backBrush == nullptr) {
        g_backBrush = CreateSolidBrush(DialogForm_CurrentPalette().windowBack);
    }
    return g_backBrush;
}

HBRUSH DialogForm_EditBrush() {
    if (g_editBrush == nullptr) {
        g_editBrush = CreateSolidBrush(RGB(255, 255, 255));
    }
    return g_editBrush;
}

// On false, fill and ink keep the caller's values, and DialogForm_OnDrawItem then draws nothing.
bool DialogForm_ButtonColours(int32_t id, COLORREF& fill, COLORREF& ink) {
    if (TalkColours(id, fill, ink)) {
        return true;
    }
    const DialogForm_Palette p = DialogForm_CurrentPalette();
    // The four tab ids must stay consecutive and in tab order, because the distance from the Setup
    // id is compared with the tab number: Setup + 2 is active when the current tab is 2.
    if (id >= IDC_DA_TAB_SETUP && id <= IDC_DA_TAB_THINKING) {
        const bool active = id - IDC_DA_TAB_SETUP == DialogForm_CurrentTab();
        fill = active ? p.activeTabFill : p.inactiveTabFill;
        ink = active ? p.activeTabInk : p.inactiveTabInk;
        return true;
    }
    struct Pair {
        std::initializer_list<int32_t> ids;
        COLORREF fill, ink;
    };
    // No id stands in two groups, so their order does not matter; an id added twice would take the
    // colours of the earlier group.
    const Pair pairs[] = {
        {{2001, 2055, 2068, 2087, 2088}, p.redFill, p.redInk},
        {{2008, 2009, 2010, 2042, 2056, 2065, 2067, 2102, 2103, 2107, 2114, 2115, 2116, 2125, 2126, 2127},
         p.amberFill,
         p.amberInk},
        {{2027, 2028, 2034, 2076, 2096, 2098}, p.blueFill, p.blueInk},
        {{2063, 2085, 2086, 2091}, p.purpleFill, p.purpleInk},
    };
    for (const Pair& pair : pairs) {
        if (In(id, pair.ids)) {
            fill = pair.fill;
            ink = pair.ink;
            return true;
        }
    }
    return false;
}

// The answer is 1 even without a device context, which tells Windows that the background is done
// and needs no further erasing.
LRESULT DialogForm_OnEraseBkgnd(HWND window, HDC dc) {
    if (dc != nullptr) {
        RECT client = {};
        GetClientRect(window, &client);
        FillRect(dc, &client, OrBlack(DialogForm_BackBrush()));
    }
    return 1;
}

// Read-only and disabled edit controls also ask for their colours through the static message, so
// text fields can arrive here as well as labels.
HBRUSH DialogForm_OnCtlColorStatic(HWND, HDC dc, HWND control) {
    const DialogForm_Palette p = DialogForm_CurrentPalette();
    const int32_t id = GetDlgCtrlID(control);
    switch (id) {
        case IDC_DA_CONV:
            return Colour(dc, p.editBack, p.accentGreenText, DialogForm_EditBrush());
        case IDC_DA_PARTICIPANT_A:
            return Colour(dc, p.editBack, p.accentRedText, DialogForm_EditBrush());
        case IDC_DA_PARTICIPANT_B:
            return Colour(dc, p.editBack, p.editText, DialogForm_EditBrush());
        default:
            break;
    }
    COLORREF text = p.mutedText;
    if (In(id, {IDC_DA_ME_LABEL, IDC_DA_TEMPLATE_LABEL})) {
        text = p.labelAccentText;
    } else if (In(id, {IDC_DA_CONV_LABEL, IDC_DA_PARTICIPANT_A_LABEL, IDC_DA_PARTICIPANT_B_LABEL})) {
        text = p.labelText;
    } else if (In(id, {IDC_DA_FIND_STATUS, IDC_DA_FIND_COUNT, IDC_DA_STATUS, IDC_DA_LOG_FILE_LABEL})) {
        text = p.statusText;
    }
    return Colour(dc, p.windowBack, text, DialogForm_BackBrush());
}

HBRUSH DialogForm_OnCtlColorEdit(HWND, HDC dc, HWND control) {
    const DialogForm_Palette p = DialogForm_CurrentPalette();
    const int32_t id = GetDlgCtrlID(control);
    COLORREF text = p.labelGreenText;
    if (In(id, {IDC_DA_ME_INPUT, IDC_DA_RULES})) {
        text = p.labelAccentText;
    } else if (In(id, {IDC_DA_MAX_TURNS, IDC_DA_LOG_FILE})) {
        text = p.labelText;
    }
    return Colour(dc, p.panelBack, text, DialogForm_EditBrush());
}

HBRUSH DialogForm_OnCtlColorListBox(HWND, HDC dc, HWND) {
    const DialogForm_Palette p = DialogForm_CurrentPalette();
    return Colour(dc, p.editBack, p.labelText, DialogForm_EditBrush());
}

HBRUSH DialogForm_OnCtlColorBtn(HWND, HDC dc, HWND) {
    const DialogForm_Palette p = DialogForm_CurrentPalette();
    return Colour(dc, p.windowBack, p.mutedText, DialogForm_BackBrush());
}

// The null test must come first, since the id is read from the item. A result of 0 reports the
// button as not drawn.
LRESULT DialogForm_OnDrawItem(HWND, const DRAWITEMSTRUCT* item) {
    COLORREF fill = 0, ink = 0;
    if (item == nullptr || !DialogForm_ButtonColours(static_cast<int32_t>(item->CtlID), fill, ink)) {
        return 0;
    }
    DialogForm_DrawButton(item, fill, ink);
    return 1;
}

// The window must be a real handle, as these calls take null to mean more than one window.
// RDW_UPDATENOW paints before the call returns, so the new active tab shows at once and paint
// handlers run inside this function.
void DialogForm_RepaintTabs(HWND window) {
    for (int32_t id = IDC_DA_TAB_SETUP; id <= IDC_DA_TAB_THINKING; ++id) {
        const HWND tab = GetDlgItem(window, id);
        if (tab != nullptr) {
            InvalidateRect(tab, nullptr, FALSE);
        }
    }
    InvalidateRect(window, nullptr, TRUE);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

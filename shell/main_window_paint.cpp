// Layout and painting of the main window: the fixed layout of its controls and bands, the background, the colours
// of its static and edit controls, and the owner-drawn buttons. Main window's thread only.
#include <windows.h>

#include <algorithm>
#include <string>

#include "shell/main_window.h"
#include "shell/main_window_internal.h"
#include "shell/theme.h"

namespace {

constexpr int kMargin = 10;
constexpr int kGap = 12;
constexpr int kSpacing = 8;
constexpr int kClockHeight = 34;
constexpr int kTopRowHeight = 30;
constexpr int kLabelHeight = 22;
constexpr int kNavWidth = 190;
constexpr int kNavButtonHeight = 34;
// One button height of 34 plus a gap of 8. INT_LogWindowLayout places the log-level list by a
// fixed offset that depends on this step.
constexpr int kNavButtonStep = 42;
constexpr int kContentX = kMargin + kNavWidth + kGap;  // 212
// The content column never gets narrower than this; in a smaller window its right part lies
// outside the client area.
constexpr int kMinContentWidth = 520;
constexpr int kMinInstallWidth = 132;

// One fill and text pair for each of the two themes; INT_LogWindowDrawItem picks the pair at paint
// time, so a theme change needs only a repaint.
struct ButtonColors {
    int32_t id;
    COLORREF lcarsFill;
    COLORREF lcarsText;
    COLORREF standardFill;
    COLORREF standardText;
};

// An owner-drawn button without a row here is not painted by INT_LogWindowDrawItem, except the
// mascot and the theme toggle, which have drawing functions of their own. A new themed button
// therefore needs a row.
const ButtonColors kButtonColors[] = {
    {kIdMinimize, RGB(76, 92, 108), RGB(246, 244, 238), RGB(76, 92, 108), RGB(246, 244, 238)},
    {kIdInstallLmStudio, RGB(52, 86, 118), RGB(240, 245, 248), RGB(52, 86, 118), RGB(240, 245, 248)},
    {kIdScheduler, RGB(202, 142, 54), RGB(255, 245, 222), RGB(100, 130, 170), RGB(255, 255, 255)},
    {kIdToolAccess, RGB(156, 120, 58), RGB(255, 244, 214), RGB(90, 120, 160), RGB(255, 255, 255)},
    {kIdDialogArena, RGB(124, 96, 58), RGB(255, 244, 220), RGB(80, 110, 150), RGB(255, 255, 255)},
    {kIdSettings, RGB(52, 102, 98), RGB(232, 252, 246), RGB(60, 100, 140), RGB(255, 255, 255)},
    {kIdTaskMonitor, RGB(70, 82, 126), RGB(240, 242, 255), RGB(100, 100, 150), RGB(255, 255, 255)},
    {kIdTradingHub, RGB(173, 58, 66), RGB(255, 236, 232), RGB(150, 70, 70), RGB(255, 255, 255)},
    {kIdProviderModel, RGB(76, 114, 156), RGB(244, 248, 255), RGB(70, 110, 150), RGB(255, 255, 255)},
    {kIdCalendar, RGB(186, 112, 46), RGB(255, 244, 220), RGB(90, 130, 170), RGB(255, 255, 255)},
    {kIdChat, RGB(98, 70, 112), RGB(250, 238, 250), RGB(110, 90, 130), RGB(255, 255, 255)},
    {kIdShutdown, RGB(132, 34, 40), RGB(255, 232, 228), RGB(160, 60, 60), RGB(255, 255, 255)},
};

void INT_Place(HWND hwnd, int32_t id, int x, int y, int width, int height) {
    HWND control = GetDlgItem(hwnd, id);
    if (control != nullptr) {
        // FALSE holds back the repaint of each single move; INT_LogWindowLayout redraws the whole
        // window once at its end.
        MoveWindow(control, x, y, width, height, FALSE);
    }
}

// The brush lives for this one call and is deleted here, unlike the theme's brushes, which this
// code only borrows and must not delete.
void INT_FillColor(HDC hdc, const RECT& rect, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(hdc, &rect, brush);
    DeleteObject(brush);
}

HBRUSH INT_BrushOr(HBRUSH brush, HBRUSH fallback) {
    return brush != nullptr ? brush : fallback;
}

HBRUSH INT_LightGrey() {
    // A stock object belongs to the system and needs no deletion.
    return static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
}

// Band 1..4 that holds the control's vertical centre (main-window client coordinates), else 0.
int INT_BandAtY(int y) {
    const MainWindowState& st = INT_MainWindowState();
    for (int i = 0; i < 4; ++i) {
        const LayoutBand& band = st.bands[static_cast<size_t>(i)];
        // The top edge belongs to a band and the bottom edge to the next one, so touching bands
        // never both claim a pixel row. A y of -1, which INT_ControlCentreY returns for a missing
        // handle, matches no band and leads to the plain window brush.
        if (band.height > 0 && y >= band.top && y < band.top + band.height) {
            return i + 1;
        }
    }
    return 0;
}

int INT_ControlCentreY(HWND hwnd, HWND control) {
    if (hwnd == nullptr || control == nullptr) {
        return -1;
    }
    RECT rect{};
    GetWindowRect(control, &rect);
    // GetWindowRect gives screen coordinates, while the bands are stored in client coordinates, so
    // both corners are converted before the centre is taken.
    MapWindowPoints(HWND_DESKTOP, hwnd, reinterpret_cast<POINT*>(&rect), 2);
    return (rect.top + rect.bottom) / 2;
}

void INT_BandBrush(int band, HBRUSH& brush, COLORREF& color) {
    if (band >= 1 && band <= 4) {
        // The arithmetic needs Band1 to Band4 to be consecutive values of ThemeBrush: band 3
        // becomes Band1 + 2. INT_LogWindowEraseBackground counts on the same order.
        const ThemeBrush which = static_cast<ThemeBrush>(static_cast<int>(ThemeBrush::Band1) + band - 1);
        brush = INT_BrushOr(INT_Theme_Brush(which), INT_LightGrey());
        color = INT_Theme_BrushColor(which);
        return;
    }
    brush = INT_BrushOr(INT_Theme_Brush(ThemeBrush::Window), INT_LightGrey());
    color = INT_Theme_WindowBackColor();
}

void INT_DrawEdgeAndFocus(const DRAWITEMSTRUCT* item) {
    RECT rect = item->rcItem;
    DrawEdge(item->hDC, &rect, (item->itemState & ODS_SELECTED) != 0 ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // DrawFocusRect inverts pixels, so a second call on the same spot would wipe the frame out. It
    // is therefore drawn once per paint, over a freshly filled button.
    if ((item->itemState & ODS_FOCUS) != 0) {
        RECT focus = item->rcItem;
        InflateRect(&focus, -4, -4);
        DrawFocusRect(item->hDC, &focus);
    }
}

void INT_DrawCentredText(HDC hdc, HWND button, const std::wstring& text, RECT rect) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0));
    // A button without a font of its own returns null, and the text is then drawn in whatever font
    // the device context holds.
    HGDIOBJ old = font != nullptr ? SelectObject(hdc, font) : nullptr;
    // DT_VCENTER takes effect only together with DT_SINGLELINE.
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old != nullptr) {
        // The device context belongs to the caller, so its former font is put back once the text
        // is drawn.
        SelectObject(hdc, old);
    }
}

void INT_DrawThemedButton(const DRAWITEMSTRUCT* item, COLORREF fill, COLORREF text) {
    const bool lcars = INT_Theme_IsLcars() != 0;
    const COLORREF stripe = lcars ? RGB(255, 144, 102) : RGB(180, 200, 220);
    const COLORREF shade = lcars ? RGB(0, 0, 0) : RGB(100, 100, 100);
    // The disabled look overrides the colours passed in, but the stripe and the shade stay those
    // of the theme.
    if ((item->itemState & ODS_DISABLED) != 0) {
        fill = RGB(72, 72, 72);
        text = RGB(180, 180, 180);
    }
    const RECT& r = item->rcItem;
    INT_FillColor(item->hDC, r, fill);
    INT_FillColor(item->hDC, RECT{r.left + 1, r.top + 1, r.right - 1, r.top + 4}, stripe);
    INT_FillColor(item->hDC, RECT{r.left, r.bottom - 3, r.right, r.bottom}, shade);
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, text);
    // Room for 128 characters and the terminator; GetWindowTextW cuts a longer caption to fit.
    wchar_t caption[129] = {};
    GetWindowTextW(item->hwndItem, caption, 129);
    INT_DrawEdgeAndFocus(item);
    INT_DrawCentredText(item->hDC, item->hwndItem, caption, r);
}

void INT_DrawThemeToggleButton(const DRAWITEMSTRUCT* item) {
    const bool lcars = INT_Theme_IsLcars() != 0;
    COLORREF body = lcars ? RGB(255, 144, 102) : RGB(74, 104, 146);
    COLORREF strip = lcars ? RGB(86, 126, 176) : RGB(255, 144, 102);
    COLORREF stripe = lcars ? RGB(255, 196, 164) : RGB(126, 158, 198);
    COLORREF frame = lcars ? RGB(255, 226, 208) : RGB(222, 230, 238);
    COLORREF ink = lcars ? RGB(28, 28, 28) : RGB(248, 242, 232);
    const wchar_t* letter = lcars ? L"S" : L"L";
    if ((item->itemState & ODS_DISABLED) != 0) {
        body = RGB(92, 92, 92);
        strip = RGB(122, 122, 122);
        stripe = RGB(154, 154, 154);
        frame = RGB(184, 184, 184);
        ink = RGB(228, 228, 228);
    }
    const RECT& r = item->rcItem;
    INT_FillColor(item->hDC, r, body);
    // The strip takes the right 9 pixels but starts at least 7 pixels from the left edge. For a
    // button 30 wide it starts at 21, and the letter is centred between 0 and 20.
    const LONG stripLeft = std::max<LONG>(r.right - 9, r.left + 7);
    INT_FillColor(item->hDC, RECT{stripLeft, r.top, r.right, r.bottom}, strip);
    INT_FillColor(item->hDC, RECT{r.left, r.top, r.right, r.top + 4}, stripe);
    HBRUSH frameBrush = CreateSolidBrush(frame);
    FrameRect(item->hDC, &r, frameBrush);
    DeleteObject(frameBrush);
    RECT letterRect{r.left, r.top, stripLeft - 1, r.bottom};
    if (letterRect.right <= letterRect.left) {
        letterRect = r;
    }
    // While the button is held down, the letter moves one pixel right and down.
    if ((item->itemState & ODS_SELECTED) != 0) {
        OffsetRect(&letterRect, 1, 1);
    }
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, ink);
    INT_DrawCentredText(item->hDC, item->hwndItem, letter, letterRect);
    INT_DrawEdgeAndFocus(item);
}

void INT_DrawMascotButton(const DRAWITEMSTRUCT* item) {
    const RECT& r = item->rcItem;
    // Black is painted first because a bitmap smaller than the button leaves a border uncovered.
    INT_FillColor(item->hDC, r, RGB(0, 0, 0));
    HBITMAP mascot = INT_MainWindowState().mascot;
    BITMAP info{};
    // GetObjectW supplies the bitmap's size and returns 0 for an unusable handle; in that case, as
    // with no bitmap at all, the caption below is drawn instead.
    if (mascot != nullptr && GetObjectW(mascot, sizeof(info), &info) != 0) {
        HDC memory = CreateCompatibleDC(item->hDC);
        HGDIOBJ old = SelectObject(memory, mascot);
        // The bitmap is centred, but never starts left of or above the button. In a button 118
        // wide, a bitmap of 60 starts at 29, while one of 150 would start at -16 and is moved to
        // 0.
        const LONG left = std::max<LONG>(r.left, r.left + (r.right - r.left - info.bmWidth) / 2);
        const LONG top = std::max<LONG>(r.top, r.top + (r.bottom - r.top - info.bmHeight) / 2);
        BitBlt(item->hDC, left, top, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        // The bitmap must be selected out again before its memory context is deleted, since it is
        // kept for the next paint.
        SelectObject(memory, old);
        DeleteDC(memory);
    } else {
        SetBkMode(item->hDC, TRANSPARENT);
        SetTextColor(item->hDC, RGB(255, 255, 255));
        INT_DrawCentredText(item->hDC, item->hwndItem, L"Kestrane", r);
    }
    INT_DrawEdgeAndFocus(item);
}

}  // namespace

// `lParam` carries the client size as in WM_SIZE, width in the low word and height in the high
// word. The controls are moved without repainting, then the bands and the accent area are recorded
// for the paint code, and only then is everything redrawn.
int32_t INT_LogWindowLayout(HWND hwnd, LPARAM lParam) {
    MainWindowState& st = INT_MainWindowState();
    const int width = LOWORD(lParam);
    const int height = HIWORD(lParam);
    HWND statusBar = GetDlgItem(hwnd, kIdStatusBar);
    int statusHeight = 0;
    if (statusBar != nullptr) {
        // The status bar gets the size message first, so that the height measured below is the one
        // it has after adjusting itself.
        SendMessageW(statusBar, WM_SIZE, 0, 0);
        RECT rect{};
        GetWindowRect(statusBar, &rect);
        statusHeight = rect.bottom - rect.top;
    }
    // Everything below hangs on y0. Without the clock it is the margin of 10; with it, 10 + 34 for
    // the clock line + a gap of 12 = 56.
    int y0 = kMargin;
    if (st.clockEnabled != 0) {
        INT_Place(hwnd, kIdClockLine, kMargin, kMargin, width - 2 * kMargin, kClockHeight);
        ShowWindow(GetDlgItem(hwnd, kIdClockLine), SW_SHOW);
        y0 = 56;
    } else {
        ShowWindow(GetDlgItem(hwnd, kIdClockLine), SW_HIDE);
    }
    // The time label stays hidden in both cases, although INT_UpdateClockLabel still writes its
    // text.
    ShowWindow(GetDlgItem(hwnd, kIdTimeLabel), SW_HIDE);
    // A client width of 800 gives 800 - 222 = 578; a width of 600 would give 378 and is raised to
    // 520.
    const int content = std::max(width - (kContentX + kMargin), kMinContentWidth);

    // Top row: mascot, Settings, Minimize, Install (narrowed to end at the content column), theme toggle.
    int x = kContentX;
    INT_Place(hwnd, kIdMascot, x, y0, 118, kTopRowHeight);
    x += 118 + kSpacing;
    INT_Place(hwnd, kIdSettings, x, y0, 96, kTopRowHeight);
    x += 96 + kSpacing;
    INT_Place(hwnd, kIdMinimize, x, y0, 92, kTopRowHeight);
    x += 92 + kSpacing;
    const int installWidth = std::max(std::min(188, kContentX + content - x), kMinInstallWidth);
    INT_Place(hwnd, kIdInstallLmStudio, x, y0, installWidth, kTopRowHeight);
    x += installWidth + kSpacing;
    INT_Place(hwnd, kIdThemeToggle, x, y0, 30, 30);

    // The order of this list is the order on screen from top to bottom.
    const int32_t navigation[] = {kIdTradingHub,  kIdProviderModel, kIdChat,        kIdScheduler, kIdCalendar,
                                  kIdTaskMonitor, kIdToolAccess,    kIdDialogArena, kIdShutdown};
    int navY = y0;
    for (int32_t id : navigation) {
        INT_Place(hwnd, id, kMargin, navY, kNavWidth, kNavButtonHeight);
        navY += kNavButtonStep;
    }
    // The offset 378 is nine navigation buttons times the step of 42. Adding or removing a button
    // means changing it too, as well as the accent height below.
    INT_Place(hwnd, kIdLogLevel, kMargin, y0 + 378, kNavWidth, 30 + 120);  // drop-down list height included

    INT_Place(hwnd, kIdNextAlert, kContentX, y0 + 42, content, kLabelHeight);
    // The two labels share the row with a gap of 8, and the right one takes the odd pixel: a
    // content width of 579 gives 285 on the left and 286 on the right.
    const int half = (content - kSpacing) / 2;
    INT_Place(hwnd, kIdPayloadLabel, kContentX, y0 + 68, half, kLabelHeight);
    INT_Place(hwnd, kIdAiRoute, kContentX + half + kSpacing, y0 + 68, content - half - kSpacing, 44);

    // The AI route label ends at y0 + 68 + 44 = y0 + 112; a gap of 12 follows.
    const int panelTop = y0 + 124;
    // The running panel and the log pane share this room, 38 percent going to the panel. With a
    // height of 700, a status bar of 22 and y0 = 56, the panel starts at 180, room is 492, the
    // panel gets 186, and the log pane runs from 372 to 678, just above the status bar. At the
    // minimum room of 240, 38 percent would be 91, so the panel is raised to 150 and 90 remain for
    // the log.
    const int room = std::max(height - panelTop - statusHeight - 6, 240);
    const int panelHeight = std::max(std::min(room * 38 / 100, room - 90), 150);
    INT_Place(hwnd, kIdRunningPanel, kContentX, panelTop, content, panelHeight);
    if (st.logPane != nullptr) {
        MoveWindow(st.logPane, kContentX, panelTop + panelHeight + 6, content, room - panelHeight, FALSE);
    }

    // Each band starts where the one before it ends, and the last stops at the status bar. In the
    // example above they cover 0 to 54, 54 to 180, 180 to 372 and 372 to 678. The max calls keep a
    // small window from producing negative heights.
    st.bands[0] = {0, std::max(y0 - 2, 0)};
    st.bands[1] = {y0 - 2, std::max(panelTop - (y0 - 2), 0)};
    st.bands[2] = {panelTop, std::max(panelHeight + 6, 0)};
    st.bands[3] = {panelTop + panelHeight + 6, std::max(height - statusHeight - (panelTop + panelHeight + 6), 0)};
    // This frames the navigation column with 4 pixels on each side: x from 6 to 204 around buttons
    // from 10 to 200, and down to y0 + 412, which is 4 below the closed log-level list.
    st.accent = RECT{6, y0 - 4, 6 + 198, y0 - 4 + 416};

    INT_RequestMascotRepaint(hwnd);
    // This has to follow the band assignments, because RDW_UPDATENOW paints before the call
    // returns and the background and colour functions read the bands.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return 1;
}

// The areas are painted from back to front: the whole client area, the bands over it, then the
// accent column over the bands. The result 1 stands for a background that has been erased.
int32_t INT_LogWindowEraseBackground(HWND hwnd, HDC hdc) {
    if (hdc == nullptr) {
        return 1;
    }
    const MainWindowState& st = INT_MainWindowState();
    RECT client{};
    GetClientRect(hwnd, &client);
    HBRUSH windowBrush = INT_BrushOr(INT_Theme_Brush(ThemeBrush::Window), INT_LightGrey());
    FillRect(hdc, &client, windowBrush);
    for (int i = 0; i < 4; ++i) {
        const LayoutBand& band = st.bands[static_cast<size_t>(i)];
        if (band.height <= 0) {
            continue;
        }
        RECT rect{0, band.top, client.right, band.top + band.height};
        RECT clipped{};
        // Layout can place a band partly or wholly outside a small window; only the part inside
        // the client area is filled.
        if (IntersectRect(&clipped, &rect, &client)) {
            const ThemeBrush which = static_cast<ThemeBrush>(static_cast<int>(ThemeBrush::Band1) + i);
            FillRect(hdc, &clipped, INT_BrushOr(INT_Theme_Brush(which), windowBrush));
        }
    }
    RECT accent{};
    if (IntersectRect(&accent, &st.accent, &client)) {
        // A missing accent brush falls back to the brush of band 2, then to the window brush,
        // which itself falls back to light grey.
        HBRUSH band2 = INT_BrushOr(INT_Theme_Brush(ThemeBrush::Band2), windowBrush);
        FillRect(hdc, &accent, INT_BrushOr(INT_Theme_Brush(ThemeBrush::Accent), band2));
    }
    return 1;
}

LRESULT INT_LogWindowControlColors(HWND hwnd, HDC hdc, HWND control) {
    if (hdc == nullptr) {
        return 0;
    }
    const bool lcars = INT_Theme_IsLcars() != 0;
    HBRUSH brush = nullptr;
    COLORREF back = 0;
    // The band under the control sets the starting brush and colour, so a control without a case
    // below blends into its surroundings. The cases then replace the text colour and, for the
    // clock labels and the two text panes, the background as well.
    INT_BandBrush(INT_BandAtY(INT_ControlCentreY(hwnd, control)), brush, back);
    COLORREF text = RGB(236, 238, 240);
    const int id = GetDlgCtrlID(control);
    const MainWindowState& st = INT_MainWindowState();
    if (id == kIdClockLine || id == kIdTimeLabel) {
        back = lcars ? RGB(0, 0, 0) : RGB(40, 60, 90);
        if (id == kIdClockLine) {
            text = lcars ? RGB(224, 128, 176) : RGB(198, 220, 242);
        } else {
            text = lcars ? RGB(255, 144, 102) : RGB(246, 247, 250);
        }
        brush = INT_BrushOr(INT_Theme_Brush(ThemeBrush::Navigation), static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    } else if (id == kIdRunningPanel || control == st.logPane) {
        back = INT_Theme_PanelBackColor();
        text = lcars ? RGB(245, 246, 248) : INT_Theme_LabelGreenText();
        if (!lcars && id == kIdRunningPanel && st.activeChat > 0) {
            text = RGB(255, 200, 100);  // chat-API requests are running
        }
        brush = INT_BrushOr(INT_Theme_Brush(ThemeBrush::Panel), static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    } else if (id == kIdPayloadLabel) {
        text = lcars ? INT_Theme_StatusText() : RGB(216, 230, 238);
    } else if (id == kIdAiRoute) {
        text = lcars ? INT_Theme_LabelAccentText() : RGB(236, 242, 248);
    } else if (id == kIdNextAlert) {
        text = lcars ? INT_Theme_AmberLabelText() : RGB(255, 214, 148);
    } else if (!lcars) {
        // Outside the LCARS theme, a remaining control gets the accent colour on the plain window
        // or panel background and a light text on a coloured band.
        const bool plain = back == INT_Theme_WindowBackColor() || back == INT_Theme_PanelBackColor();
        text = plain ? INT_Theme_LabelAccentText() : RGB(226, 234, 242);
    }
    // OPAQUE fills the cells behind the letters with `back`, while the rest of the control is
    // filled with the returned brush. The two must match in colour, or the text stands in visible
    // boxes.
    SetBkMode(hdc, OPAQUE);
    SetBkColor(hdc, back);
    SetTextColor(hdc, text);
    // Windows paints with the returned brush but does not delete it, so the brush must outlive
    // this call.
    return reinterpret_cast<LRESULT>(brush != nullptr ? brush : INT_LightGrey());
}

LRESULT INT_LogWindowButtonColors(HWND hwnd, HDC hdc, HWND control) {
    if (hdc == nullptr) {
        return 0;
    }
    HBRUSH brush = nullptr;
    COLORREF back = 0;
    INT_BandBrush(INT_BandAtY(INT_ControlCentreY(hwnd, control)), brush, back);
    SetBkColor(hdc, back);
    SetTextColor(hdc, INT_Theme_IsLcars() != 0 ? RGB(255, 144, 102) : RGB(180, 220, 255));
    return reinterpret_cast<LRESULT>(brush);
}

// Returns 1 when the button was drawn and 0 when the item is no button or has no drawing here, so
// the caller can tell the two apart.
int32_t INT_LogWindowDrawItem(const DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->CtlType != ODT_BUTTON) {
        return 0;
    }
    if (item->CtlID == static_cast<UINT>(kIdMascot)) {
        INT_DrawMascotButton(item);
        return 1;
    }
    if (item->CtlID == static_cast<UINT>(kIdThemeToggle)) {
        INT_DrawThemeToggleButton(item);
        return 1;
    }
    const bool lcars = INT_Theme_IsLcars() != 0;
    for (const ButtonColors& colors : kButtonColors) {
        if (item->CtlID == static_cast<UINT>(colors.id)) {
            INT_DrawThemedButton(item, lcars ? colors.lcarsFill : colors.standardFill,
                                 lcars ? colors.lcarsText : colors.standardText);
            return 1;
        }
    }
    return 0;
}

void INT_LoadMascotBitmap(HWND hwnd, HWND button) {
    (void)hwnd;
    // The size 0, 0 keeps the bitmap's own dimensions. With LR_SHARED the system owns the image,
    // so the stored handle must not be passed to DeleteObject.
    HANDLE image = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(5002), IMAGE_BITMAP, 0, 0,
                              LR_SHARED | LR_CREATEDIBSECTION);
    if (image != nullptr) {
        INT_MainWindowState().mascot = static_cast<HBITMAP>(image);
        // The button becomes owner-drawn only once there is a bitmap to show; from then on its
        // painting goes through INT_LogWindowDrawItem. Without a bitmap it keeps its style and
        // gets a readable caption.
        SetWindowLongPtrW(button, GWL_STYLE, GetWindowLongPtrW(button, GWL_STYLE) | BS_OWNERDRAW);
        SetWindowTextW(button, L"");
        InvalidateRect(button, nullptr, TRUE);
    } else {
        SetWindowTextW(button, L"About");
    }
}

void INT_RequestMascotRepaint(HWND hwnd) {
    INT_MainWindowState().refresh[3] = 1;
    // This invalidates the whole window, not just the mascot button.
    INT_InvalidateLogWindow(hwnd);
}

void INT_InvalidateLogWindow(HWND hwnd) {
    // A null handle stands for the main window; when that does not exist either, the call does
    // nothing.
    HWND target = hwnd != nullptr ? hwnd : INT_MainWindowState().hwnd;
    if (target != nullptr) {
        InvalidateRect(target, nullptr, FALSE);
    }
}

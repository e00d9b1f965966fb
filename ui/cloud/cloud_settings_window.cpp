// The Cloud and Endpoint Settings window: its controls from one table, the state refreshes the model calls after
// every load and save, the owner-drawn Save and Close, the dark control colours and its own scrolling over the
// content, which is taller than the window.
#include <windows.h>

#include <climits>
#include <cwchar>

#include "config/endpoint_settings.h"
#include "core/plain_text.h"
#include "net/clipboard.h"
#include "tools/system/clipboard_tools.h"
#include "ui/cloud/cloud_settings.h"

using plain::Utf8;
using plain::Wide;

namespace {

// Runs one modeless settings window whose controls, ids and places come from kControls.
// CSet_ShowCloudSettings reuses an open window or registers the class and creates one; WM_CREATE
// then builds the controls, fills the lists and loads the values, in that order. After that,
// edits, check boxes and list choices arrive as WM_COMMAND and go straight to CSet_SaveSettings,
// so the Save button differs mainly in closing the window when the save succeeds. The CSet_
// getters and setters reach controls by id and tolerate a missing one. Scroll state lives in
// g_scroll and g_contentHeight, set up in WM_CREATE and zeroed in WM_DESTROY.
constexpr wchar_t kClassName[] = L"Halvermoor_CloudSettings";
constexpr int kContentHeight = 1074;
constexpr int kLineStep = 24;
constexpr int kWheelStep = 60;
constexpr int kMinTrackWidth = 760;
constexpr int kMinTrackHeight = 520;
constexpr size_t kMaxTitleChars = 127;
const COLORREF kBackColor = RGB(10, 0, 20);
const COLORREF kFieldColor = RGB(0, 0, 0);

// Picks the window class and styles in INT_CSet_CreateControl, and also decides behaviour in
// INT_CSet_OnCommand: kEdit and kMasked save on a text change, kCheck saves on a click, while
// kReadOnly does neither.
enum class Kind { kCheck, kLabel, kEdit, kReadOnly, kMasked, kList, kGroup, kButton };

// One row of the control table. Positions are client pixels at scroll 0, and for a kList row h
// includes the dropped-down list, hence 120 against 22 for an edit field. A check box has an empty
// caption and its words are a separate label row with its own id, so the two must be moved,
// enabled and disabled together.
struct ControlDef {
    int32_t id;
    Kind kind;
    const wchar_t* text;
    int x, y, w, h;
};

// The controls in creation order, at their places in the unscrolled content.
const ControlDef kControls[] = {
    {6101, Kind::kCheck, L"", 14, 14, 18, 22},
    {6181, Kind::kLabel, L"Enable OpenAI services", 34, 14, 220, 18},
    {6102, Kind::kCheck, L"", 28, 42, 18, 22},
    {6182, Kind::kLabel, L"Enable Chat API", 48, 42, 180, 18},
    {6103, Kind::kCheck, L"", 28, 68, 18, 22},
    {6183, Kind::kLabel, L"Enable Transcribe API", 48, 68, 190, 18},
    {6104, Kind::kCheck, L"", 28, 94, 18, 22},
    {6184, Kind::kLabel, L"Enable TTS API", 48, 94, 170, 18},
    {6109, Kind::kLabel, L"Image Generate EP:", 14, 122, 110, 20},
    {6110, Kind::kEdit, L"", 126, 120, 420, 22},
    {6111, Kind::kLabel, L"Image Edit EP:", 14, 148, 110, 20},
    {6112, Kind::kEdit, L"", 126, 146, 420, 22},
    {6115, Kind::kLabel, L"Note: OpenAI options here control MCP tools only (not Dialog GUI voice playback).", 14, 174,
     540, 18},
    {6105, Kind::kCheck, L"", 14, 202, 18, 22},
    {6185, Kind::kLabel, L"Enable CloudTools category", 34, 202, 220, 18},
    {6106, Kind::kCheck, L"", 28, 228, 18, 22},
    {6186, Kind::kLabel, L"Enable Kraken trading endpoints", 48, 228, 240, 18},
    {6113, Kind::kCheck, L"", 14, 254, 18, 22},
    {6187, Kind::kLabel, L"Protect keys (bind to this machine)", 34, 254, 250, 18},
    {6114, Kind::kLabel, L"If enabled, copied key files will not work on another machine.", 28, 278, 518, 18},
    {6116, Kind::kLabel, L"IQ Async Max Runtime (sec):", 14, 302, 178, 20},
    {6117, Kind::kEdit, L"", 196, 300, 94, 22},
    {6118, Kind::kCheck, L"", 320, 300, 18, 22},
    {6188, Kind::kLabel, L"Register only categories", 340, 300, 180, 18},
    {6119, Kind::kCheck, L"", 540, 300, 18, 22},
    {6189, Kind::kLabel, L"Show UTC clock", 560, 300, 130, 18},
    {6137, Kind::kGroup, L"", 14, 332, 710, 210},
    {6177, Kind::kLabel, L"LM Studio Upstream", 28, 324, 160, 18},
    {6138, Kind::kCheck, L"", 28, 364, 18, 22},
    {6190, Kind::kLabel, L"Enabled", 48, 364, 70, 18},
    {6139, Kind::kLabel, L"Protocol:", 128, 366, 58, 20},
    {6140, Kind::kList, L"", 190, 364, 90, 120},
    {6141, Kind::kLabel, L"Host / IP:", 294, 366, 68, 20},
    {6142, Kind::kEdit, L"", 366, 364, 168, 22},
    {6143, Kind::kLabel, L"Port:", 548, 366, 34, 20},
    {6144, Kind::kEdit, L"", 586, 364, 66, 22},
    {6145, Kind::kLabel, L"Endpoint Mode:", 28, 396, 90, 20},
    {6146, Kind::kList, L"", 126, 394, 154, 120},
    {6147, Kind::kLabel, L"Base Path:", 294, 396, 68, 20},
    {6148, Kind::kEdit, L"", 366, 394, 138, 22},
    {6149, Kind::kLabel, L"Chat Path:", 28, 428, 90, 20},
    {6150, Kind::kEdit, L"", 126, 426, 250, 22},
    {6151, Kind::kLabel, L"Models Path:", 392, 428, 82, 20},
    {6152, Kind::kEdit, L"", 478, 426, 196, 22},
    {6153, Kind::kLabel, L"Chat URL:", 28, 460, 70, 20},
    {6154, Kind::kReadOnly, L"", 104, 458, 570, 22},
    {6155, Kind::kLabel, L"Models URL:", 28, 490, 70, 20},
    {6156, Kind::kReadOnly, L"", 104, 488, 570, 22},
    {6179, Kind::kLabel, L"API Token:", 28, 520, 70, 20},
    {6180, Kind::kMasked, L"", 104, 518, 570, 22},
    {6157, Kind::kGroup, L"", 14, 556, 710, 340},
    {6178, Kind::kLabel, L"Built-in API Server", 28, 548, 160, 18},
    {6120, Kind::kCheck, L"", 28, 584, 18, 22},
    {6191, Kind::kLabel, L"Enable built-in API listener", 48, 584, 188, 18},
    {6121, Kind::kLabel, L"Bind Address:", 246, 586, 82, 20},
    {6122, Kind::kEdit, L"", 334, 584, 176, 22},
    {6125, Kind::kButton, L"Reset default", 518, 584, 96, 22},
    {6123, Kind::kLabel, L"Bind Port:", 246, 616, 82, 20},
    {6124, Kind::kEdit, L"", 334, 614, 84, 22},
    {6126, Kind::kButton, L"Copy", 518, 614, 46, 22},
    {6127, Kind::kButton, L"Paste", 568, 614, 46, 22},
    {6176, Kind::kLabel, L"One bind address/port serves whichever endpoint families are enabled below.", 28, 648, 650,
     18},
    {6158, Kind::kCheck, L"", 28, 676, 18, 22},
    {6192, Kind::kLabel, L"OpenAI-compatible API", 48, 676, 168, 18},
    {6159, Kind::kLabel, L"Base Path:", 48, 706, 70, 20},
    {6160, Kind::kEdit, L"", 126, 704, 110, 22},
    {6161, Kind::kLabel, L"Chat Path:", 250, 706, 70, 20},
    {6162, Kind::kEdit, L"", 328, 704, 160, 22},
    {6163, Kind::kLabel, L"Models Path:", 500, 706, 84, 20},
    {6164, Kind::kEdit, L"", 590, 704, 114, 22},
    {6165, Kind::kLabel, L"Chat URL:", 48, 736, 62, 20},
    {6166, Kind::kReadOnly, L"", 126, 734, 578, 22},
    {6167, Kind::kLabel, L"Models URL:", 48, 766, 72, 20},
    {6168, Kind::kReadOnly, L"", 126, 764, 578, 22},
    {6169, Kind::kCheck, L"", 28, 800, 18, 22},
    {6193, Kind::kLabel, L"Anthropic-compatible API", 48, 800, 178, 18},
    {6170, Kind::kLabel, L"Base Path:", 250, 830, 70, 20},
    {6171, Kind::kEdit, L"", 328, 828, 110, 22},
    {6172, Kind::kLabel, L"Messages Path:", 450, 830, 92, 20},
    {6173, Kind::kEdit, L"", 548, 828, 156, 22},
    {6174, Kind::kLabel, L"Messages URL:", 48, 860, 84, 20},
    {6175, Kind::kReadOnly, L"", 136, 858, 568, 22},
    {6128, Kind::kLabel, L"Research tool defaults (WebTools::Research only; LMChat has separate settings):", 14, 916,
     640, 18},
    {6129, Kind::kLabel, L"Research provider:", 14, 942, 178, 20},
    {6130, Kind::kList, L"", 196, 940, 94, 120},
    {6131, Kind::kLabel, L"Time budget:", 306, 942, 80, 20},
    {6132, Kind::kEdit, L"", 392, 940, 82, 22},
    {6133, Kind::kLabel, L"Depth:", 14, 972, 178, 20},
    {6134, Kind::kEdit, L"", 196, 970, 94, 22},
    {6135, Kind::kCheck, L"", 306, 970, 18, 22},
    {6194, Kind::kLabel, L"Include sources by default", 326, 970, 170, 18},
    {6136, Kind::kLabel, L"Research depth can go up to 300. Large values can take much longer.", 28, 1000, 518, 18},
    {6107, Kind::kButton, L"Save", 560, 1034, 78, 24},
    {6108, Kind::kButton, L"Close", 646, 1034, 78, 24},
};

// Module state of the one window (the thread that opened it owns it).
HWND g_window = nullptr;
bool g_registered = false;
// Pixels the content is currently shifted up. The child windows have really been moved by this
// amount, so it must change only together with a ScrollWindowEx call, or later moves start from
// the wrong place.
int g_scroll = 0;
// Zero while no window is set up, which makes INT_CSet_MaxScroll return 0 as well.
int g_contentHeight = 0;
// The brushes and fonts outlive the window and are reused by the next one. The registered class
// and the controls keep using these handles, so they must not be deleted while either still
// exists.
HBRUSH g_backBrush = nullptr;
HBRUSH g_fieldBrush = nullptr;
HFONT g_font = nullptr;
HFONT g_boldFont = nullptr;

// Linear search of the table; the result points into static data and stays valid. Null means the
// id does not belong to a table control, which INT_CSet_OnCommand uses to ignore foreign commands.
const ControlDef* INT_CSet_Find(int32_t id) {
    for (const ControlDef& c : kControls) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

// Read-only URL fields are left out on purpose of the check: CSet_RefreshUrlDisplays writes to
// them, and the EN_CHANGE this raises must not start another save.
bool INT_CSet_IsEditable(int32_t id) {
    const ControlDef* c = INT_CSet_Find(id);
    return c != nullptr && (c->kind == Kind::kEdit || c->kind == Kind::kMasked);
}

// Can be called repeatedly, and is, from class registration and from WM_CREATE. Each handle is
// tested by itself, so an object that could not be created earlier is tried again without
// replacing the others.
void INT_CSet_MakeGdiObjects() {
    if (g_backBrush == nullptr)
        g_backBrush = CreateSolidBrush(kBackColor);
    if (g_fieldBrush == nullptr)
        g_fieldBrush = CreateSolidBrush(kFieldColor);
    if (g_font == nullptr)
        g_font = CreateFontW(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | VARIABLE_PITCH, L"Segoe UI");
    if (g_boldFont == nullptr)
        g_boldFont = CreateFontW(16, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | VARIABLE_PITCH, L"Segoe UI");
}

// The stock brush stands in when creation failed, so the class and the colour messages get a
// usable brush; stock objects need no deletion.
HBRUSH INT_CSet_Brush(HBRUSH brush) {
    return brush != nullptr ? brush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
}

// Falls back in two steps: a missing bold font gives the normal one, and a missing normal font
// gives the stock GUI font.
HFONT INT_CSet_Font(bool bold) {
    HFONT normal = g_font != nullptr ? g_font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    return bold && g_boldFont != nullptr ? g_boldFont : normal;
}

// Starts from a visible STATIC child and lets the kind replace class and styles, so a label needs
// no changes. For a child window the HMENU argument carries the control id, which is what
// GetDlgItem and WM_COMMAND later work with. Returns null if Windows refuses the control.
HWND INT_CSet_CreateControl(HWND hwnd, const ControlDef& c) {
    const wchar_t* cls = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
    switch (c.kind) {
        case Kind::kCheck:
            cls = L"BUTTON";
            style |= BS_AUTOCHECKBOX;
            break;
        case Kind::kLabel:
            break;
        case Kind::kEdit:
            cls = L"EDIT";
            style |= ES_AUTOHSCROLL;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case Kind::kReadOnly:
            cls = L"EDIT";
            style |= ES_AUTOHSCROLL | ES_READONLY;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case Kind::kMasked:
            cls = L"EDIT";
            style |= ES_AUTOHSCROLL | ES_PASSWORD;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case Kind::kList:
            cls = L"COMBOBOX";
            style |= CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
            break;
        case Kind::kGroup:
            cls = L"BUTTON";
            style |= BS_GROUPBOX;
            break;
        case Kind::kButton:
            cls = L"BUTTON";
            break;
    }
    return CreateWindowExW(exStyle, cls, c.text, style, c.x, c.y, c.w, c.h, hwnd,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), GetModuleHandleW(nullptr), nullptr);
}

void INT_CSet_AddListEntry(HWND hwnd, int32_t id, const wchar_t* text) {
    if (HWND list = GetDlgItem(hwnd, id))
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// Builds the window's contents. The scroll position is reset before the controls are created
// because the table gives their unscrolled places.
void INT_CSet_OnCreate(HWND hwnd) {
    g_scroll = 0;
    g_contentHeight = kContentHeight;
    INT_CSet_MakeGdiObjects();
    for (const ControlDef& c : kControls) {
        HWND control = INT_CSet_CreateControl(hwnd, c);
        const bool bold = c.id == kCSetSave || c.id == kCSetClose;
        if (control != nullptr)
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(INT_CSet_Font(bold)), TRUE);
        if (c.id == kCSetLmProtocol) {
            INT_CSet_AddListEntry(hwnd, c.id, L"http");
            INT_CSet_AddListEntry(hwnd, c.id, L"https");
        } else if (c.id == kCSetLmMode) {
            INT_CSet_AddListEntry(hwnd, c.id, L"openai_v1");
            INT_CSet_AddListEntry(hwnd, c.id, L"custom");
        } else if (c.id == kCSetResearchProvider) {
            INT_CSet_AddListEntry(hwnd, c.id, L"ddg");
            // Without a key the list holds "ddg" alone, so asking CSet_SelectListText for "serper"
            // then finds no match and selects the first entry, "ddg".
            if (CSet_HasSerperKey() != 0)
                INT_CSet_AddListEntry(hwnd, c.id, L"serper");
        }
    }
    for (int32_t id : {kCSetSave, kCSetClose}) {
        if (HWND button = GetDlgItem(hwnd, id)) {
            // The two buttons are created as plain push buttons, whose type bits are 0, so OR-ing
            // in BS_OWNERDRAW yields exactly the owner-draw type. With another starting type the
            // bits would mix. SWP_FRAMECHANGED below makes Windows take up the changed style
            // without moving the button.
            SetWindowLongPtrW(button, GWL_STYLE, GetWindowLongPtrW(button, GWL_STYLE) | BS_OWNERDRAW);
            SetWindowPos(button, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        }
    }
    // Comes last, when the controls exist and the lists have entries that can be selected.
    CSet_LoadSettings(hwnd);
}

int INT_CSet_ClientHeight(HWND hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return rc.bottom - rc.top;
}

// The furthest the content can be shifted: with a content height of 1074 and a client height of
// 560 it is 514. A client area taller than the content gives 0 rather than a negative value.
int INT_CSet_MaxScroll(HWND hwnd) {
    const int most = g_contentHeight - INT_CSet_ClientHeight(hwnd);
    return most > 0 ? most : 0;
}

// With a page size of 0 the largest thumb position equals nMax, so bar positions and g_scroll
// share one scale. A non-zero page would make Windows stop the thumb short of nMax. When nMax is 0
// the range is empty and Windows hides the bar.
void INT_CSet_SetScrollBar(HWND hwnd, int position) {
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
    si.nMax = INT_CSet_MaxScroll(hwnd);
    si.nPage = 0;
    si.nPos = position;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Common end point for wheel, bar and resize. The position is a long long, so callers may pass
// sums or INT_MAX unclamped; it is limited here to 0 .. INT_CSet_MaxScroll.
void INT_CSet_ScrollTo(HWND hwnd, long long position) {
    const int most = INT_CSet_MaxScroll(hwnd);
    const int target = position < 0 ? 0 : position > most ? most : static_cast<int>(position);
    if (target != g_scroll) {
        // The shift is old minus new: going from 100 to 160 gives -60, which moves the content up.
        // SW_SCROLLCHILDREN carries the controls along; without it only the painted pixels would
        // move.
        ScrollWindowEx(hwnd, 0, g_scroll - target, nullptr, nullptr, nullptr, nullptr,
                       SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
        g_scroll = target;
    }
    INT_CSet_SetScrollBar(hwnd, g_scroll);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Needed whenever the client height changes. If the window grows while scrolled to the end, the
// old position can exceed the new maximum: at 514 with the height going from 560 to 700, the
// maximum falls to 374 and the content is pulled back down to it. Otherwise just the bar is
// updated.
void INT_CSet_UpdateScrollRange(HWND hwnd) {
    if (g_scroll > INT_CSet_MaxScroll(hwnd))
        INT_CSet_ScrollTo(hwnd, INT_CSet_MaxScroll(hwnd));
    else
        INT_CSet_SetScrollBar(hwnd, g_scroll);
}

void INT_CSet_OnVScroll(HWND hwnd, WPARAM wParam) {
    // A page keeps one line step of overlap: a client height of 560 moves 536 pixels. In a very
    // low window the step stays at least 24, so paging still advances.
    const int page = INT_CSet_ClientHeight(hwnd) - kLineStep;
    const int pageStep = page > kLineStep ? page : kLineStep;
    long long target = g_scroll;
    switch (LOWORD(wParam)) {
        case SB_LINEUP:
            target -= kLineStep;
            break;
        case SB_LINEDOWN:
            target += kLineStep;
            break;
        case SB_PAGEUP:
            target -= pageStep;
            break;
        case SB_PAGEDOWN:
            target += pageStep;
            break;
        case SB_TOP:
            target = 0;
            break;
        case SB_BOTTOM:
            // Deliberately beyond the end; INT_CSet_ScrollTo clamps it to the real maximum.
            target = INT_MAX;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // The message carries the thumb position in 16 bits, which is enough because positions
            // here stay below the content height of 1074.
            target = HIWORD(wParam);
            break;
        default:
            break;
    }
    INT_CSet_ScrollTo(hwnd, target);
}

// Windows sends this message during creation, before WM_CREATE, so the code must not depend on the
// controls or the scroll state; it uses the nearest monitor's work area, or the primary one's if
// that query fails.
void INT_CSet_OnMinMax(HWND hwnd, MINMAXINFO* info) {
    if (info == nullptr)
        return;
    RECT work{};
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
    if (monitor != nullptr && GetMonitorInfoW(monitor, &mi))
        work = mi.rcWork;
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int workW = work.right - work.left, workH = work.bottom - work.top;
    // The minimum gives way on a small screen: a work area 700 wide lowers it from 760 to 700. If
    // no work area could be read, the width is 0 and the constant stands.
    info->ptMinTrackSize.x = workW > 0 && workW < kMinTrackWidth ? workW : kMinTrackWidth;
    info->ptMinTrackSize.y = workH > 0 && workH < kMinTrackHeight ? workH : kMinTrackHeight;
    if (workW > 0) {
        info->ptMaxSize.x = workW;
        info->ptMaxTrackSize.x = workW;
    }
    // The maximum height is set only when it leaves room above the minimum. With a work height of
    // 1040 the minimum is 520 and the maximum becomes 1040; with 480 both would be 480, so the
    // values Windows supplied are kept.
    if (info->ptMinTrackSize.y < workH) {
        info->ptMaxSize.y = workH;
        info->ptMaxTrackSize.y = workH;
    }
}

// Paints Save in green and Close in red, with the disabled greys taking precedence over both. The
// face is filled first, then the edge and caption go on top; a pressed button differs by its
// sunken edge.
LRESULT INT_CSet_OnDrawItem(const DRAWITEMSTRUCT* item) {
    const bool save = item->CtlID == kCSetSave;
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    const COLORREF face = disabled ? RGB(62, 62, 62) : save ? RGB(20, 118, 48) : RGB(136, 26, 26);
    const COLORREF text = disabled ? RGB(172, 172, 172) : save ? RGB(238, 255, 210) : RGB(255, 220, 210);
    RECT rc = item->rcItem;
    HBRUSH brush = CreateSolidBrush(face);
    FillRect(item->hDC, &rc, brush);
    DeleteObject(brush);
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, text);
    DrawEdge(item->hDC, &rc, (item->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    wchar_t caption[96] = {0};
    GetWindowTextW(item->hwndItem, caption, 96);
    // Asks the button for its font, which is the one assigned in INT_CSet_OnCreate. The previous
    // font goes back into the DC afterwards, since the DC belongs to the caller.
    HGDIOBJ old = SelectObject(item->hDC, reinterpret_cast<HFONT>(SendMessageW(item->hwndItem, WM_GETFONT, 0, 0)));
    DrawTextW(item->hDC, caption, -1, &rc, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    SelectObject(item->hDC, old);
    return 1;
}

// Answers a control's colour request with text and background colours set on its DC plus a brush
// for the rest. The brush stays owned by this module. Read-only and disabled edit fields ask
// through WM_CTLCOLORSTATIC, so they get the window colours rather than the black field.
LRESULT INT_CSet_OnColor(UINT message, HDC dc) {
    const bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    SetTextColor(dc, message == WM_CTLCOLORBTN ? RGB(190, 220, 255) : field ? RGB(130, 255, 210) : RGB(170, 210, 255));
    SetBkColor(dc, field ? kFieldColor : kBackColor);
    return reinterpret_cast<LRESULT>(INT_CSet_Brush(field ? g_fieldBrush : g_backBrush));
}

// Tests the code together with the id or kind, because notification numbers are specific to a
// control class and may coincide between classes. SetWindowTextW on a single-line edit raises
// EN_CHANGE too, so CSet_SetText on an editable field re-enters here and reaches CSet_SaveSettings
// before it returns.
void INT_CSet_OnCommand(HWND hwnd, int32_t id, int32_t code) {
    const ControlDef* c = INT_CSet_Find(id);
    if (c == nullptr)
        return;
    if (code == BN_CLICKED && id == kCSetSave) {
        // A failed save leaves the window open with its entries. DestroyWindow runs WM_DESTROY
        // before it returns, so nothing may use hwnd after it.
        if (CSet_SaveSettings(hwnd) != 0)
            DestroyWindow(hwnd);
    } else if (code == BN_CLICKED && id == kCSetClose) {
        DestroyWindow(hwnd);
    } else if (code == BN_CLICKED && id == kCSetResetDefault) {
        CSet_SetText(hwnd, kCSetBindAddress, L"127.0.0.1");
        CSet_SetText(hwnd, kCSetBindPort, L"8091");
        CSet_SaveSettings(hwnd);
    } else if (code == BN_CLICKED && id == kCSetCopyAddress) {
        HTP_SetClipboard(CSet_GetText(hwnd, kCSetBindAddress));
    } else if (code == BN_CLICKED && id == kCSetPasteAddress) {
        CSet_SetText(hwnd, kCSetBindAddress, Wide(CSet_NormalizeBindHost(Utf8(INT_ClipboardGetText()))));
        CSet_SaveSettings(hwnd);
    } else if (code == BN_CLICKED && c->kind == Kind::kCheck) {
        CSet_SaveSettings(hwnd);
    } else if (code == EN_CHANGE && INT_CSet_IsEditable(id)) {
        CSet_SaveSettings(hwnd);
    } else if (code == CBN_SELCHANGE && (id == kCSetLmProtocol || id == kCSetResearchProvider)) {
        CSet_SaveSettings(hwnd);
    } else if (code == CBN_SELCHANGE && id == kCSetLmMode) {
        // The paths are filled in before the save so that the saved settings hold the chosen mode
        // and its paths together.
        CSet_ApplyEndpointModeDefaults(hwnd);
        CSet_SaveSettings(hwnd);
    }
}

// Both ends are included, ids without a control are skipped, and equal ends address a single
// control. Callers rely on related controls having neighbouring ids, so renumbering table rows
// changes which ones are switched.
void INT_CSet_Enable(HWND hwnd, int32_t from, int32_t to, bool enabled) {
    for (int32_t id = from; id <= to; ++id) {
        if (HWND control = GetDlgItem(hwnd, id))
            EnableWindow(control, enabled ? TRUE : FALSE);
    }
}

// A port text as a rounded number, `fallback` when outside 1 .. 65535.
std::string INT_CSet_PortText(const std::wstring& text, int32_t fallback) {
    // Leading digits are enough and the rest is ignored: "1234abc" gives 1234, "8091.6" becomes
    // 8092, while "abc" and an empty text read as 0 and take the fallback, as does 70000.
    const double value = std::wcstod(plain::Trim(text).c_str(), nullptr);
    const long long port = static_cast<long long>(value < 0 ? value - 0.5 : value + 0.5);
    return std::to_string(port <= 0 || port > 65535 ? fallback : port);
}

std::string INT_CSet_Path(HWND hwnd, int32_t id, const char* fallback) {
    return INT_Endpoint_NormalizePath(Utf8(CSet_GetText(hwnd, id)), fallback);
}

}  // namespace

std::wstring CSet_GetText(HWND hwnd, int32_t id) {
    HWND control = GetDlgItem(hwnd, id);
    if (control == nullptr)
        return std::wstring();
    const int n = GetWindowTextLengthW(control);
    // One extra character leaves room for the terminator that GetWindowTextW writes; the string is
    // then cut to the count really copied, so no trailing null remains.
    std::wstring text(n > 0 ? n + 1 : 1, L'\0');
    const int got = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
    text.resize(got > 0 ? got : 0);
    return text;
}

void CSet_SetText(HWND hwnd, int32_t id, const std::wstring& text) {
    if (HWND control = GetDlgItem(hwnd, id))
        SetWindowTextW(control, text.c_str());
}

int32_t CSet_GetCheck(HWND hwnd, int32_t id) {
    HWND control = GetDlgItem(hwnd, id);
    return control != nullptr && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void CSet_SetCheck(HWND hwnd, int32_t id, int32_t checked) {
    if (HWND control = GetDlgItem(hwnd, id))
        SendMessageW(control, BM_SETCHECK, checked != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Reads the selected entry itself; with no selection it falls back to the control's window text.
// CB_GETLBTEXTLEN does not count the terminator, hence the extra character that is removed again
// at the end.
std::wstring CSet_GetListText(HWND hwnd, int32_t id) {
    HWND list = GetDlgItem(hwnd, id);
    if (list == nullptr)
        return std::wstring();
    const LRESULT sel = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR)
        return CSet_GetText(hwnd, id);
    const LRESULT n = SendMessageW(list, CB_GETLBTEXTLEN, sel, 0);
    std::wstring text(n > 0 ? static_cast<size_t>(n) + 1 : 1, L'\0');
    SendMessageW(list, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(text.data()));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

// Compares whole entries without regard to case, starting before the first one (-1) so that the
// full list is searched. An empty or unknown text selects the first entry. CB_SETCURSEL sends no
// CBN_SELCHANGE, so unlike CSet_SetText on an edit field this does not trigger a save.
void CSet_SelectListText(HWND hwnd, int32_t id, const std::wstring& text) {
    HWND list = GetDlgItem(hwnd, id);
    if (list == nullptr)
        return;
    LRESULT index = text.empty() ? CB_ERR
                                 : SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(list, CB_SETCURSEL, index == CB_ERR ? 0 : index, 0);
}

// Greys out controls by id range, following the check boxes. The LM Studio and API server
// switches, 6138 and 6120, lie outside the ranges they control and so can be turned on again. Ends
// by rebuilding the URLs.
void CSet_UpdateEnabledStates(HWND hwnd) {
    const bool lm = CSet_GetCheck(hwnd, kCSetLmEnabled) != 0;
    INT_CSet_Enable(hwnd, 6139, 6156, lm);
    INT_CSet_Enable(hwnd, 6179, 6180, lm);
    const bool api = CSet_GetCheck(hwnd, kCSetApiEnabled) != 0;
    INT_CSet_Enable(hwnd, 6121, 6127, api);
    for (int32_t id : {6191, 6158, 6192, 6169, 6193, 6176})
        INT_CSet_Enable(hwnd, id, id, api);
    // The path fields of an endpoint family need both switches: the listener and the family's own
    // check box. Turning the listener off greys them but leaves the family's check mark as it was.
    INT_CSet_Enable(hwnd, 6159, 6168, api && CSet_GetCheck(hwnd, kCSetOpenAICompat) != 0);
    INT_CSet_Enable(hwnd, 6170, 6175, api && CSet_GetCheck(hwnd, kCSetAnthropicCompat) != 0);
    CSet_RefreshUrlDisplays(hwnd);
}

// Without a key the OpenAI check boxes are cleared as well as disabled, and a key that appears
// later enables them without restoring the marks. The loop needs the ids from kCSetOpenAIMaster to
// kCSetOpenAITts to be consecutive. BM_SETCHECK sends no BN_CLICKED, so clearing does not itself
// save.
void CSet_UpdateOpenAIGate(HWND hwnd) {
    const bool hasKey = CSet_HasOpenAIKey() != 0;
    if (!hasKey) {
        for (int32_t id = kCSetOpenAIMaster; id <= kCSetOpenAITts; ++id)
            CSet_SetCheck(hwnd, id, 0);
    }
    INT_CSet_Enable(hwnd, kCSetOpenAIMaster, kCSetOpenAITts, hasKey);
    INT_CSet_Enable(hwnd, 6181, 6184, hasKey);
    INT_CSet_Enable(hwnd, 6109, 6112, hasKey);
}

// Rebuilds the five read-only URLs from what the fields hold now, passing a fallback for each
// host, port and path. The normalized values appear in the URLs only and are not written back to
// the input fields, so typing is not disturbed.
void CSet_RefreshUrlDisplays(HWND hwnd) {
    const std::string lmBase =
        INT_Endpoint_JoinUrl(INT_Endpoint_NormalizeProtocol(Utf8(CSet_GetListText(hwnd, kCSetLmProtocol))) + "://" +
                                 INT_Endpoint_NormalizeHost(Utf8(CSet_GetText(hwnd, kCSetLmHost)), "127.0.0.1") + ":" +
                                 INT_CSet_PortText(CSet_GetText(hwnd, kCSetLmPort), 1234),
                             INT_CSet_Path(hwnd, kCSetLmBasePath, "/v1"));
    CSet_SetText(hwnd, kCSetLmChatUrl,
                 Wide(INT_Endpoint_JoinUrl(lmBase, INT_CSet_Path(hwnd, kCSetLmChatPath, "/chat/completions"))));
    CSet_SetText(hwnd, kCSetLmModelsUrl,
                 Wide(INT_Endpoint_JoinUrl(lmBase, INT_CSet_Path(hwnd, kCSetLmModelsPath, "/models"))));
    // The LM Studio URLs join a base path and an endpoint path, whereas these join the endpoint
    // path directly to host and port. That is why the fallback paths below carry /v1 themselves.
    const std::string apiBase = "http://" +
                                INT_Endpoint_NormalizeHost(Utf8(CSet_GetText(hwnd, kCSetBindAddress)), "127.0.0.1") +
                                ":" + INT_CSet_PortText(CSet_GetText(hwnd, kCSetBindPort), 8091);
    CSet_SetText(hwnd, kCSetOpenAIChatUrl,
                 Wide(INT_Endpoint_JoinUrl(apiBase, INT_CSet_Path(hwnd, kCSetOpenAIChatPath, "/v1/chat/completions"))));
    CSet_SetText(hwnd, kCSetOpenAIModelsUrl,
                 Wide(INT_Endpoint_JoinUrl(apiBase, INT_CSet_Path(hwnd, kCSetOpenAIModelsPath, "/v1/models"))));
    CSet_SetText(hwnd, kCSetAnthropicMessagesUrl,
                 Wide(INT_Endpoint_JoinUrl(apiBase, INT_CSet_Path(hwnd, kCSetAnthropicMessagesPath, "/v1/messages"))));
}

// Only "custom" keeps the user's paths, compared without case or outer spaces; another mode, or an
// empty text, overwrites all three.
void CSet_ApplyEndpointModeDefaults(HWND hwnd) {
    if (plain::Lower(plain::Trim(Utf8(CSet_GetListText(hwnd, kCSetLmMode)))) == "custom")
        return;
    CSet_SetText(hwnd, kCSetLmBasePath, L"/v1");
    CSet_SetText(hwnd, kCSetLmChatPath, L"/chat/completions");
    CSet_SetText(hwnd, kCSetLmModelsPath, L"/models");
}

// Registers once per process and remembers it. A class that already exists under this name counts
// as success. The brush has to be made first because the class stores the handle it is given here.
int32_t CSet_RegisterClass() {
    if (g_registered)
        return 1;
    INT_CSet_MakeGdiObjects();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = CSet_WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = INT_CSet_Brush(g_backBrush);
    wc.lpszClassName = kClassName;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return 0;
    g_registered = true;
    return 1;
}

HWND CSet_WindowHandle() {
    return g_window;
}

// Creates the window and returns null on failure. A blank title gets the default and a long one is
// cut to 127 characters. A window created with visible = 0 is not recorded in g_window, so its
// caller must keep the returned handle. Since g_window is set after creation, CSet_WindowHandle
// does not yet return the new window while WM_CREATE runs.
HWND CSet_CreateWindow(HWND owner, int32_t visible, const std::wstring& title) {
    if (CSet_RegisterClass() == 0)
        return nullptr;
    std::wstring caption = plain::Trim(title);
    if (caption.empty())
        caption = L"Cloud and Endpoint Settings";
    caption = caption.substr(0, kMaxTitleChars);
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VSCROLL | (visible != 0 ? WS_VISIBLE : 0);
    HWND hwnd = CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, caption.c_str(), style, 160, 100, 760, 600, owner,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr)
        return nullptr;
    INT_CSet_UpdateScrollRange(hwnd);
    if (visible != 0) {
        g_window = hwnd;
        ShowWindow(hwnd, SW_SHOWNORMAL);
        UpdateWindow(hwnd);
        INT_CSet_UpdateScrollRange(hwnd);
        SetForegroundWindow(hwnd);
    }
    return hwnd;
}

// Keeps to one visible window: a second call restores and raises the open one, leaving its
// contents untouched. A handle that no longer names a window is dropped first, or the call would
// try to show a dead one.
void CSet_ShowCloudSettings(HWND owner) {
    if (g_window != nullptr && !IsWindow(g_window))
        g_window = nullptr;
    if (g_window != nullptr) {
        ShowWindow(g_window, SW_SHOWNORMAL);
        SetForegroundWindow(g_window);
        return;
    }
    if (HWND hwnd = CSet_CreateWindow(owner, 1, L"Cloud and Endpoint Settings"))
        g_window = hwnd;
}

LRESULT CALLBACK CSet_WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            INT_CSet_OnCreate(hwnd);
            INT_CSet_UpdateScrollRange(hwnd);
            return 0;
        case WM_COMMAND:
            INT_CSet_OnCommand(hwnd, LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item != nullptr && (item->CtlID == kCSetSave || item->CtlID == kCSetClose))
                return INT_CSet_OnDrawItem(item);
            break;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
            return INT_CSet_OnColor(message, reinterpret_cast<HDC>(wParam));
        case WM_VSCROLL:
            INT_CSet_OnVScroll(hwnd, wParam);
            return 0;
        case WM_MOUSEWHEEL: {
            const short delta = GET_WHEEL_DELTA_WPARAM(wParam);
            // Moves a fixed 60 pixels per message whatever the size of the delta, so 120 and 30
            // scroll equally far. A positive delta, the wheel turned away from the user, moves
            // towards the top.
            if (delta != 0)
                INT_CSet_ScrollTo(hwnd, static_cast<long long>(g_scroll) + (delta > 0 ? -kWheelStep : kWheelStep));
            return 0;
        }
        case WM_GETMINMAXINFO:
            INT_CSet_OnMinMax(hwnd, reinterpret_cast<MINMAXINFO*>(lParam));
            return 0;
        case WM_SIZE:
            INT_CSet_UpdateScrollRange(hwnd);
            return 0;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            // Compared first, because a window created invisibly also comes through here and must
            // not clear the handle of the visible one.
            if (g_window == hwnd)
                g_window = nullptr;
            CSet_ClearBusyFlags();
            g_scroll = 0;
            g_contentHeight = 0;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

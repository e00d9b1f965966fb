// Control services of the dialog arena.
//
// State (g_form): the arena window and its cached DPI, the button font, the tooltip window, the current tab, the
// view-mode flag, the mask of open advanced rows and the running flag, all written and read on the arena window's
// thread; the arena's own fallback GUI font, made once and kept for the run because controls keep using it. The
// talk states are atomics: the speech worker sets them while the window thread paints from them, and a worker
// only marks the Talk button for repainting (no synchronous paint across threads).
#include "ui/arena/arena_controls.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <initializer_list>
#include <vector>

#include "core/plain_text.h"

namespace {

constexpr int32_t kDefaultDpi = 96;
constexpr int32_t kLowestDpi = 72;
constexpr int32_t kSlotCount = 3;
constexpr int32_t kTooltipWidth = 360;  // before DPI scaling
constexpr int32_t kCaptionChars = 160;
constexpr int32_t kOffScreen = -32000;

struct FormState {
    HWND window = nullptr;
    int32_t dpi = 0;  // 0: not cached
    HFONT buttonFont = nullptr;
    HWND tooltip = nullptr;
    int32_t tab = 0;
    bool viewMode = false;
    int32_t debateView = 0;  // 0 transcript, 1 participants
    int32_t advancedRows = 0;
    bool running = false;
    int32_t blinkPhase = 1;  // rests on the highlighted colour
};
FormState g_form;
HFONT g_ownGuiFont = nullptr;
DialogForm_GuiFontFn g_guiFontSource = nullptr;
std::array<std::atomic<int32_t>, kSlotCount> g_talkStates{};

// The arena's push buttons: they take the button font, and all but the rules and advanced-row buttons are drawn
// by the arena itself.
constexpr int32_t kButtonFontIds[] = {2027, 2076, 2068, 2096, 2098, 2063, 2055, 2028, 2034, 2001, 2008, 2085,
                                      2087, 2086, 2088, 2091, 2009, 2067, 2107, 2102, 2103, 2010, 2065, 2042,
                                      2114, 2115, 2116, 2125, 2126, 2127, 2056, 2237, 2238, 2239};
constexpr int32_t kNotOwnerDrawIds[] = {2114, 2115, 2116, 2125, 2126, 2127};
constexpr int32_t kTabButtonIds[] = {2200, 2201, 2202, 2203};

struct TooltipRow {
    std::initializer_list<int32_t> ids;
    const wchar_t* text;
};
const TooltipRow kTooltips[] = {
    {{2046, 2047, 2048}, L"Deterministic mode for repeatable output."},
    {{2049, 2050, 2051}, L"Transmit: include this participant's output in the transcript / downstream context."},
    {{2052, 2053, 2054}, L"Receive: allow this participant to receive the other's text/context."},
};

// Keyboard order: the top row, then the controls of each tab.
constexpr int32_t kTopRow[] = {2002, 2076, 2096, 2098, 2068, 2055};
const std::vector<int32_t> kTabOrder[] = {
    {2105, 2112, 2041, 2114, 2115, 2116, 2042, 2020, 2043, 2003, 2057, 2060, 2024, 2125,
     2046, 2049, 2052, 2021, 2044, 2004, 2058, 2061, 2025, 2126, 2047, 2050, 2053, 2022,
     2045, 2074, 2023, 2059, 2062, 2026, 2127, 2048, 2051, 2054, 2129, 2001},
    {2029, 2030, 2105, 2063, 2069, 2071, 2072, 2093, 2083, 2085, 2087, 2084, 2086, 2088, 2027,
     2091, 2100, 2010, 2065, 2009, 2067, 2106, 2108, 2107, 2032, 2033, 2056, 2034, 2001},
    {2009, 2067, 2106, 2108, 2107, 2032, 2033, 2056, 2034, 2001},
    {2095, 2102, 2103, 2001},
};
struct FocusChoice {
    int32_t preferred;
    int32_t alternative;
};
constexpr FocusChoice kTabFocus[] = {{2041, 2043}, {2083, 2105}, {2108, 2006}, {2095, 2102}};

constexpr int32_t kModeButton = 2096;
constexpr int32_t kAdvancedButtons[] = {2125, 2126, 2127};

HWND INT_Control(HWND window, int32_t id) {
    return window != nullptr ? GetDlgItem(window, id) : nullptr;
}

int32_t INT_TabIndex() {
    return g_form.tab >= 0 && g_form.tab <= 3 ? g_form.tab : 0;
}

std::vector<int32_t> INT_KeyboardOrder() {
    std::vector<int32_t> order(std::begin(kTopRow), std::end(kTopRow));
    const std::vector<int32_t>& tab = kTabOrder[INT_TabIndex()];
    order.insert(order.end(), tab.begin(), tab.end());
    return order;
}

bool INT_IsComboBox(HWND control) {
    wchar_t className[32] = {};
    GetClassNameW(control, className, 32);
    return plain::Upper(std::wstring(className)) == L"COMBOBOX";
}

std::wstring INT_WindowText(HWND control) {
    const int length = GetWindowTextLengthW(control);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(control, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

std::wstring INT_ComboItemText(HWND combo, LRESULT index) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR || length <= 0) {
        return std::wstring();
    }
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT got =
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

HWND INT_TalkButton(HWND window, int32_t slot) {
    const HWND owner = window != nullptr ? window : g_form.window;
    return INT_Control(owner, DialogForm_TalkButtonId(slot));
}

void INT_InvalidateTalkButtons(HWND window) {
    for (int32_t slot = 1; slot <= kSlotCount; ++slot) {
        if (const HWND button = INT_TalkButton(window, slot)) {
            InvalidateRect(button, nullptr, FALSE);
        }
    }
}

// A darker shade of the text colour for the text shadow and the inner frame.
COLORREF INT_ShadowOf(COLORREF text) {
    constexpr int32_t kPercent = 35;
    return RGB(GetRValue(text) * kPercent / 100, GetGValue(text) * kPercent / 100, GetBValue(text) * kPercent / 100);
}

void INT_Frame(HDC dc, RECT rect, COLORREF colour) {
    const HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(dc, &rect, brush);
    DeleteObject(brush);
}

void INT_SetTooltipWidth(HWND window) {
    if (g_form.tooltip != nullptr) {
        SendMessageW(g_form.tooltip, TTM_SETMAXTIPWIDTH, 0, DialogForm_ScaleDpi(window, kTooltipWidth));
    }
}

}  // namespace

// --- the arena window

void DialogForm_AttachWindow(HWND arena) {
    g_form.window = arena;
    g_form.dpi = 0;
    g_form.dpi = arena != nullptr ? DialogForm_GetDpi(arena) : 0;
}

void DialogForm_DetachWindow(HWND arena) {
    if (arena == nullptr || arena != g_form.window) {
        return;
    }
    if (g_form.buttonFont != nullptr && g_form.buttonFont != DialogForm_EnsureGuiFont(nullptr)) {
        DeleteObject(g_form.buttonFont);
    }
    g_form.buttonFont = nullptr;
    if (g_form.tooltip != nullptr && IsWindow(g_form.tooltip)) {
        DestroyWindow(g_form.tooltip);
    }
    g_form.tooltip = nullptr;
    g_form.window = nullptr;
    g_form.dpi = 0;
    g_form.running = false;
}

HWND DialogForm_ArenaWindow() {
    return g_form.window;
}

void DialogForm_OnDpiChanged(HWND arena, WPARAM wParam) {
    const int32_t dpi = HIWORD(wParam);
    g_form.dpi = dpi >= kLowestDpi ? dpi : kDefaultDpi;
    DialogForm_RecreateButtonFont(arena);
    INT_SetTooltipWidth(arena);
}

void DialogForm_SetCurrentTab(int32_t tab) {
    g_form.tab = tab;
}

int32_t DialogForm_CurrentTab() {
    return INT_TabIndex();
}

void DialogForm_SetViewMode(bool extended) {
    g_form.viewMode = extended;
}

bool DialogForm_ViewMode() {
    return g_form.viewMode;
}

void DialogForm_SetDebateView(int32_t view) {
    g_form.debateView = view == 1 ? 1 : 0;
}

int32_t DialogForm_DebateView() {
    return g_form.debateView;
}

void DialogForm_SetAdvancedRows(int32_t mask) {
    g_form.advancedRows = mask;
}

void DialogForm_SetRunning(bool running) {
    g_form.running = running;
}

bool DialogForm_IsRunning() {
    return g_form.running;
}

// --- text, check and state of controls

// A combo box with a selected item reads that item; anything else reads its window text. UTF-8 out.
std::string DialogForm_GetCtlText(HWND window, int32_t id) {
    const HWND control = INT_Control(window, id);
    if (control == nullptr) {
        return std::string();
    }
    if (INT_IsComboBox(control)) {
        const LRESULT index = SendMessageW(control, CB_GETCURSEL, 0, 0);
        if (index != CB_ERR) {
            return plain::Utf8(INT_ComboItemText(control, index));
        }
    }
    return plain::Utf8(INT_WindowText(control));
}

void DialogForm_SetCtlText(HWND window, int32_t id, const std::string& text) {
    const HWND control = INT_Control(window, id);
    if (control == nullptr) {
        return;
    }
    SetWindowTextW(control, plain::Wide(text).c_str());
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
}

bool DialogForm_GetCheck(HWND window, int32_t id) {
    const HWND control = INT_Control(window, id);
    return control != nullptr && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void DialogForm_SetCheck(HWND window, int32_t id, int32_t on) {
    if (const HWND control = INT_Control(window, id)) {
        SendMessageW(control, BM_SETCHECK, on != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void DialogForm_EnableCtl(HWND window, int32_t id, int32_t on) {
    if (const HWND control = INT_Control(window, id)) {
        EnableWindow(control, on != 0 ? TRUE : FALSE);
    }
}

// A hidden control is moved off the window as well, so that it neither takes clicks nor paints over its
// neighbours; the next layout places it again when it is shown.
void DialogForm_ShowCtl(HWND window, int32_t id, int32_t on) {
    const HWND control = INT_Control(window, id);
    if (control == nullptr) {
        return;
    }
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    if (on != 0) {
        ShowWindow(control, SW_SHOW);
        InvalidateRect(window, &rect, FALSE);
        RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return;
    }
    ShowWindow(control, SW_HIDE);
    SetWindowPos(control, nullptr, kOffScreen, kOffScreen, 1, 1, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    InvalidateRect(window, &rect, TRUE);
    RedrawWindow(window, &rect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

bool DialogForm_IsCtlUsable(HWND window, int32_t id) {
    const HWND control = INT_Control(window, id);
    return control != nullptr && IsWindowVisible(control) && IsWindowEnabled(control);
}

void DialogForm_AddComboItem(HWND window, int32_t id, const std::string& text) {
    const HWND control = INT_Control(window, id);
    if (control != nullptr && !plain::Trim(text).empty()) {
        SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plain::Wide(text).c_str()));
    }
}

// Items compare trimmed and without regard to case (every letter, not only ASCII).
void DialogForm_SelectComboText(HWND window, int32_t id, const std::string& text) {
    const HWND control = INT_Control(window, id);
    if (control == nullptr) {
        return;
    }
    if (!INT_IsComboBox(control)) {
        DialogForm_SetCtlText(window, id, text);
        return;
    }
    const std::wstring wanted = plain::UpperUnicode(plain::Trim(plain::Wide(text)));
    if (wanted.empty()) {
        return;
    }
    const LRESULT count = SendMessageW(control, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (plain::UpperUnicode(plain::Trim(INT_ComboItemText(control, i))) == wanted) {
            SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return;
        }
    }
}

// --- DPI and fonts

int32_t DialogForm_GetDpi(HWND window) {
    if (window != nullptr && window == g_form.window && g_form.dpi > 0) {
        return g_form.dpi;
    }
    const HDC dc = GetDC(window);
    if (dc == nullptr) {
        return kDefaultDpi;
    }
    const int32_t dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
    return dpi < kLowestDpi ? kDefaultDpi : dpi;
}

int32_t DialogForm_ScaleDpi(HWND window, int32_t value) {
    if (value == 0) {
        return 0;
    }
    return (value * DialogForm_GetDpi(window) + kDefaultDpi / 2) / kDefaultDpi;
}

HFONT CreateUIFontPt(HWND window, int32_t points, int32_t bold) {
    const int32_t size = points > 0 ? points : 10;
    const int32_t height = -(size * DialogForm_GetDpi(window) / 72);
    return CreateFontW(height, 0, 0, 0, bold != 0 ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS,
                       L"Segoe UI");
}

// The main window's GUI font when it exists; otherwise the arena makes its own once (11 points, else the
// system's GUI font) and keeps it for the run.
HFONT DialogForm_EnsureGuiFont(HWND window) {
    if (const HFONT shared = g_guiFontSource != nullptr ? g_guiFontSource() : nullptr) {
        return shared;
    }
    if (g_ownGuiFont == nullptr && window != nullptr) {
        g_ownGuiFont = CreateUIFontPt(window, 11, 0);
        if (g_ownGuiFont == nullptr) {
            g_ownGuiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        }
    }
    return g_ownGuiFont;
}

void DialogForm_ApplyGuiFont(HWND control) {
    const HFONT font = DialogForm_EnsureGuiFont(nullptr);
    if (control == nullptr || font == nullptr) {
        return;
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    InvalidateRect(control, nullptr, TRUE);
}

void DialogForm_SetCtlFont(HWND window, int32_t id, HFONT font) {
    const HWND control = INT_Control(window, id);
    if (control != nullptr && font != nullptr) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

void DialogForm_ApplyButtonFont(HWND window) {
    if (g_form.buttonFont == nullptr) {
        return;
    }
    for (const int32_t id : kButtonFontIds) {
        DialogForm_SetCtlFont(window, id, g_form.buttonFont);
    }
}

void DialogForm_RecreateButtonFont(HWND window) {
    const HFONT guiFont = DialogForm_EnsureGuiFont(window);
    if (g_form.buttonFont != nullptr && g_form.buttonFont != guiFont) {
        DeleteObject(g_form.buttonFont);
    }
    g_form.buttonFont = CreateUIFontPt(window, 10, 0);
    if (g_form.buttonFont == nullptr) {
        g_form.buttonFont = guiFont;
    }
    DialogForm_ApplyButtonFont(window);
}

void DialogForm_SetGuiFontSource(DialogForm_GuiFontFn source) {
    g_guiFontSource = source;
}

HFONT DialogForm_ButtonFont() {
    return g_form.buttonFont;
}

// --- tooltips

void DialogForm_CreateTooltips(HWND window) {
    if (window == nullptr) {
        return;
    }
    if (g_form.tooltip == nullptr || !IsWindow(g_form.tooltip)) {
        g_form.tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                                         0, window, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    if (g_form.tooltip == nullptr) {
        return;
    }
    INT_SetTooltipWidth(window);
    for (const TooltipRow& row : kTooltips) {
        for (const int32_t id : row.ids) {
            DialogForm_AddTooltip(window, id, row.text);
        }
    }
}

// The tooltip control copies the text, so the caller's buffer may go.
void DialogForm_AddTooltip(HWND window, int32_t id, const std::wstring& text) {
    const HWND control = INT_Control(window, id);
    if (g_form.tooltip == nullptr || control == nullptr) {
        return;
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(g_form.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

HWND DialogForm_TooltipWindow() {
    return g_form.tooltip;
}

// --- owner-drawn buttons and Talk indicators

// Only plain push buttons: check boxes, default buttons and group boxes keep their own drawing.
void DialogForm_MakeOwnerDraw(HWND window, int32_t id) {
    const HWND control = INT_Control(window, id);
    if (control == nullptr) {
        return;
    }
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    if ((style & BS_TYPEMASK) != BS_PUSHBUTTON) {
        return;
    }
    SetWindowLongPtrW(control, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
    SetWindowPos(control, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void DialogForm_MakeButtonsOwnerDraw(HWND window) {
    for (const int32_t id : kButtonFontIds) {
        if (std::find(std::begin(kNotOwnerDrawIds), std::end(kNotOwnerDrawIds), id) == std::end(kNotOwnerDrawIds)) {
            DialogForm_MakeOwnerDraw(window, id);
        }
    }
    for (const int32_t id : kTabButtonIds) {
        DialogForm_MakeOwnerDraw(window, id);
    }
}

void DialogForm_DrawButton(const DRAWITEMSTRUCT* item, COLORREF fill, COLORREF text) {
    if (item == nullptr || item->hDC == nullptr) {
        return;
    }
    const HDC dc = item->hDC;
    const bool disabled = (item->itemState & ODS_DISABLED) != 0;
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    const bool focused = (item->itemState & ODS_FOCUS) != 0;
    const COLORREF shadow = INT_ShadowOf(text);
    COLORREF frame = pressed ? text : focused ? shadow : RGB(60, 70, 90);
    if (disabled) {
        fill = RGB(40, 44, 52);
        text = RGB(100, 108, 118);
        frame = RGB(60, 66, 76);
    }
    RECT rect = item->rcItem;
    const HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
    if (!disabled) {
        INT_Frame(dc, RECT{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1}, shadow);
    }
    INT_Frame(dc, rect, frame);

    RECT textRect = rect;
    if (pressed && !disabled) {
        ++textRect.left;
        ++textRect.top;
    }
    InflateRect(&textRect, -3, -2);
    wchar_t caption[kCaptionChars + 1] = {};
    GetWindowTextW(item->hwndItem, caption, kCaptionChars + 1);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(item->hwndItem, WM_GETFONT, 0, 0));
    const HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    constexpr UINT kFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    if (!disabled) {
        RECT shadowRect = textRect;
        OffsetRect(&shadowRect, 1, 1);
        SetTextColor(dc, shadow);
        DrawTextW(dc, caption, -1, &shadowRect, kFormat);
    }
    SetTextColor(dc, text);
    DrawTextW(dc, caption, -1, &textRect, kFormat);
    SetBkMode(dc, oldMode);
    if (oldFont != nullptr) {
        SelectObject(dc, oldFont);
    }
    if (focused) {
        RECT focus = textRect;
        InflateRect(&focus, -2, -2);
        DrawFocusRect(dc, &focus);
    }
}

int32_t DialogForm_TalkButtonId(int32_t slot) {
    return slot >= 1 && slot <= kSlotCount ? 2236 + slot : 0;
}

// From the window's thread the button repaints at once; from a worker it is only marked, and the window's thread
// paints it, so that a worker never waits on the window.
void DialogForm_SetTalkState(HWND window, int32_t slot, int32_t state) {
    if (slot < 1 || slot > kSlotCount) {
        return;
    }
    const int32_t clamped = state < 0 ? 0 : state > 2 ? 2 : state;
    if (g_talkStates[static_cast<size_t>(slot - 1)].exchange(clamped) == clamped) {
        return;
    }
    const HWND button = INT_TalkButton(window, slot);
    if (button == nullptr) {
        return;
    }
    InvalidateRect(button, nullptr, FALSE);
    if (GetWindowThreadProcessId(button, nullptr) == GetCurrentThreadId()) {
        UpdateWindow(button);
    }
}

int32_t DialogForm_TalkState(int32_t slot) {
    return slot >= 1 && slot <= kSlotCount ? g_talkStates[static_cast<size_t>(slot - 1)].load() : 0;
}

void DialogForm_ResetTalkStates(HWND window) {
    for (int32_t slot = 1; slot <= kSlotCount; ++slot) {
        DialogForm_SetTalkState(window, slot, 0);
    }
}

// Waiting slots blink; when none waits the phase settles on 1 (highlighted) and the ticks stop repainting.
int32_t DialogForm_BlinkTick(HWND window) {
    bool waiting = false;
    for (int32_t slot = 1; slot <= kSlotCount; ++slot) {
        waiting = waiting || DialogForm_TalkState(slot) == 1;
    }
    if (waiting) {
        g_form.blinkPhase = g_form.blinkPhase == 0 ? 1 : 0;
        INT_InvalidateTalkButtons(window);
    } else if (g_form.blinkPhase != 1) {
        g_form.blinkPhase = 1;
        INT_InvalidateTalkButtons(window);
    }
    return 1;
}

int32_t DialogForm_BlinkPhase() {
    return g_form.blinkPhase;
}

// --- small helpers

bool DialogForm_PumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));  // the program's own loop still has to see it
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

void DialogForm_JoinLine(std::string& text, const std::string& line) {
    const std::string trimmed = plain::Trim(line);
    if (trimmed.empty()) {
        return;
    }
    text = text.empty() ? trimmed : text + "\r\n" + trimmed;
}

// --- focus and captions

HWND DialogForm_NextTabStop(HWND window) {
    if (window == nullptr) {
        return nullptr;
    }
    const std::vector<int32_t> order = INT_KeyboardOrder();
    const HWND focused = GetFocus();
    size_t start = 0;
    for (size_t i = 0; focused != nullptr && i < order.size(); ++i) {
        if (INT_Control(window, order[i]) == focused) {
            start = i + 1;
            break;
        }
    }
    for (size_t step = 0; step < order.size(); ++step) {
        const int32_t id = order[(start + step) % order.size()];
        if (DialogForm_IsCtlUsable(window, id)) {
            return INT_Control(window, id);
        }
    }
    return nullptr;
}

// The focus stays where the user put it: in another window, or on a usable control of the arena.
void DialogForm_EnsureFocus(HWND window) {
    if (window == nullptr) {
        return;
    }
    const HWND focused = GetFocus();
    if (focused != nullptr && focused != window) {
        if (!IsChild(window, focused)) {
            return;
        }
        if (IsWindowVisible(focused) && IsWindowEnabled(focused)) {
            return;
        }
    }
    const FocusChoice& choice = kTabFocus[INT_TabIndex()];
    HWND target = nullptr;
    if (DialogForm_IsCtlUsable(window, choice.preferred)) {
        target = INT_Control(window, choice.preferred);
    } else if (DialogForm_IsCtlUsable(window, choice.alternative)) {
        target = INT_Control(window, choice.alternative);
    } else {
        target = DialogForm_NextTabStop(window);
    }
    if (target != nullptr) {
        SetFocus(target);
    }
}

void DialogForm_UpdateModeButton(HWND window) {
    DialogForm_SetCtlText(window, kModeButton, g_form.viewMode ? "Basic..." : "Dialog Arena");
}

void DialogForm_UpdateAdvButtons(HWND window) {
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        const bool open = (g_form.advancedRows & (1 << slot)) != 0;
        DialogForm_SetCtlText(window, kAdvancedButtons[slot], open ? "-" : "+");
    }
}

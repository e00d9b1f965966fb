// The Settings Hub's controls.
//
// The hub paints its push buttons and check boxes itself so that they look the same in every theme and on every
// system: such buttons are created owner-drawn, and a check box keeps its state in a window property, answered by
// the subclass for BM_GETCHECK and BM_SETCHECK, since an owner-drawn button has no check state of its own.
//
// State: the tooltip window and the tip texts it points into, both on the hub's window thread.
#include "trading/hub/settings/hub_controls.h"

#include <commctrl.h>
#include <uxtheme.h>

#include <array>

#include "core/plain_text.h"
#include "trading/hub/controls/tw_controls.h"

HWND SettingsHub_Tooltip = nullptr;

namespace {

constexpr wchar_t kOldProcProp[] = L"SettingsHubOldProc";
constexpr wchar_t kCheckboxProp[] = L"SettingsHubCheckbox";
constexpr wchar_t kCheckStateProp[] = L"SettingsHubCheckState";

constexpr DWORD kButtonKindMask = 0xF;
constexpr int32_t kTabWalkLimit = 512;
constexpr int32_t kBoxSize = 17;
constexpr int32_t kTipChars = 192;
constexpr int32_t kTipWidth = 380;

struct ButtonColours {
    COLORREF fill;
    COLORREF frame;
    COLORREF text;
};

struct Tip {
    const wchar_t* text;
    std::array<int32_t, 4> ids;  // 0 ends a shorter row
};

constexpr std::array<Tip, 13> kTips = {{
    {L"Switch settings pages. Unapplied edits stay staged and no task, timer, or trade is started.",
     {7601, 7602, 7603, 7604}},
    {L"Validate and commit the active page without closing the Settings Hub.", {7630}},
    {L"Validate and commit the active page, then close when no background timer action is busy.", {7631}},
    {L"Discard all unapplied edits after confirmation and close the Settings Hub.", {7632}},
    {L"Discover models asynchronously while preserving the current staged selections.", {5502}},
    {L"Ordered IQ stage list. Select a stage to inspect its parameters and explanation.", {7655}},
    {L"Replace the staged IQ pipeline with this preset. It does not start IQ execution.", {5440, 5441, 5442}},
    {L"Validate and explicitly save this timer definition.", {2111}},
    {L"Explicitly run the staged timer prompt now; page navigation never runs it.", {2116}},
    {L"Explicitly run the staged Trading Automation configuration now.", {7639}},
    {L"Destructive reset action. A confirmation is required before live state changes.", {7640, 5807}},
    {L"Explicitly change or retrieve the paper-wallet funding source.", {5808, 7661}},
    {L"Open the IQ trace viewer for the compatible timer target.", {2329}},
}};

// The tooltip window points into these for the whole run.
std::array<std::array<wchar_t, kTipChars>, kTips.size()> g_tipTexts{};

std::wstring INT_ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return plain::Upper(std::wstring(name));
}

bool INT_IsOwnerDrawnKind(DWORD kind) {
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON || kind == BS_AUTOCHECKBOX;
}

// The window that hears about the control's focus and keys, and the id it is told: the page for a plain control,
// the combo's page and the combo's id for the edit field inside a combo box.
HWND INT_NotifyTarget(HWND control, int32_t& focusId) {
    focusId = GetDlgCtrlID(control);
    HWND parent = GetParent(control);
    if (parent != nullptr && INT_ClassOf(parent) == L"COMBOBOX") {
        focusId = GetDlgCtrlID(parent);
        parent = GetParent(parent);
    }
    return parent;
}

LRESULT INT_CallPrevious(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto previous = reinterpret_cast<WNDPROC>(GetPropW(control, kOldProcProp));
    return previous != nullptr ? CallWindowProcW(previous, control, message, wParam, lParam)
                               : DefWindowProcW(control, message, wParam, lParam);
}

void INT_RemoveProps(HWND control) {
    RemovePropW(control, kOldProcProp);
    if (SettingsHub_IsHubCheckbox(control)) {
        RemovePropW(control, kCheckboxProp);
        RemovePropW(control, kCheckStateProp);
    }
}

bool INT_IsScrollKey(UINT message, WPARAM wParam) {
    if (message == WM_MOUSEWHEEL) {
        return true;
    }
    return message == WM_KEYDOWN && (wParam == VK_PRIOR || wParam == VK_NEXT || wParam == VK_END || wParam == VK_HOME);
}

bool INT_IsTabStop(HWND window) {
    return (GetWindowLongW(window, GWL_STYLE) & WS_TABSTOP) != 0 && IsWindowVisible(window) && IsWindowEnabled(window);
}

void INT_FillRect(HDC dc, const RECT& rect, COLORREF colour) {
    const HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

void INT_FrameRect(HDC dc, const RECT& rect, COLORREF colour) {
    const HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(dc, &rect, brush);
    DeleteObject(brush);
}

// Draws the caption word-wrapped and centred vertically in `area` (the measured height counts as at least 1).
void INT_DrawCaption(HDC dc, const std::wstring& caption, RECT area, UINT align) {
    RECT measured = area;
    DrawTextW(dc, caption.c_str(), -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | align);
    const LONG textHeight = measured.bottom - measured.top > 0 ? measured.bottom - measured.top : 1;
    area.top += ((area.bottom - area.top) - textHeight) / 2;
    DrawTextW(dc, caption.c_str(), -1, &area, DT_WORDBREAK | DT_NOPREFIX | align);
}

void INT_DrawCheckbox(const DRAWITEMSTRUCT& item, const std::wstring& caption, bool enabled, bool focused) {
    const HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    const HBRUSH background =
        KT_BrushBackground != nullptr ? KT_BrushBackground : static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
    FillRect(dc, &r, background);

    const LONG boxTop = r.top + ((r.bottom - r.top) - kBoxSize) / 2;
    const RECT box{r.left + 3, boxTop, r.left + 3 + kBoxSize, boxTop + kBoxSize};
    INT_FillRect(dc, box, RGB(36, 42, 50));
    INT_FrameRect(dc, box, enabled ? RGB(118, 164, 196) : RGB(72, 80, 90));

    if (SendMessageW(item.hwndItem, BM_GETCHECK, 0, 0) == BST_CHECKED) {
        const HPEN pen = CreatePen(PS_SOLID, 2, enabled ? RGB(166, 224, 194) : RGB(100, 110, 120));
        const HGDIOBJ oldPen = SelectObject(dc, pen);
        MoveToEx(dc, box.left + 4, box.top + 9, nullptr);
        LineTo(dc, box.left + 8, box.top + 13);
        LineTo(dc, box.left + 14, box.top + 4);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }

    SetTextColor(dc, enabled ? RGB(232, 238, 244) : RGB(126, 136, 148));
    INT_DrawCaption(dc, caption, RECT{box.right + 8, r.top, r.right - 3, r.bottom}, DT_LEFT);
    if (focused) {
        const RECT focus{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        DrawFocusRect(dc, &focus);
    }
}

ButtonColours INT_PushColours(bool enabled, bool pressed, bool focused) {
    if (!enabled) {
        return {RGB(36, 42, 50), RGB(54, 62, 72), RGB(126, 136, 148)};
    }
    return {pressed ? RGB(44, 50, 58) : RGB(58, 66, 76), pressed || focused ? RGB(118, 164, 196) : RGB(82, 94, 108),
            pressed ? RGB(244, 247, 250) : RGB(232, 238, 244)};
}

void INT_DrawPushButton(const DRAWITEMSTRUCT& item, const std::wstring& caption, bool enabled, bool focused) {
    const HDC dc = item.hDC;
    const RECT& r = item.rcItem;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const ButtonColours colours = INT_PushColours(enabled, pressed, focused);
    INT_FillRect(dc, r, colours.fill);
    INT_FrameRect(dc, r, colours.frame);

    RECT text{r.left + 4, r.top + 2, r.right - 4, r.bottom - 2};
    if (pressed && enabled) {
        OffsetRect(&text, 1, 1);
    }
    SetTextColor(dc, colours.text);
    INT_DrawCaption(dc, caption, text, DT_CENTER);
    if (focused) {
        const RECT focus{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
        DrawFocusRect(dc, &focus);
    }
}

void INT_ToggleCheckbox(HWND control) {
    const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    SendMessageW(control, BM_SETCHECK, checked ? BST_UNCHECKED : BST_CHECKED, 0);
    InvalidateRect(control, nullptr, TRUE);
}

}  // namespace

void SettingsHub_CreateControl(HWND parent,
                               const std::string& className,
                               const std::string& caption,
                               DWORD style,
                               int32_t x,
                               int32_t y,
                               int32_t width,
                               int32_t height,
                               int32_t id) {
    const std::wstring wideClass = plain::WideReplacing(className);
    const std::wstring kind = plain::Upper(wideClass);
    const bool button = kind == L"BUTTON";
    const bool checkbox = button && (style & kButtonKindMask) == BS_AUTOCHECKBOX;
    if (button && INT_IsOwnerDrawnKind(style & kButtonKindMask)) {
        style = (style & ~kButtonKindMask) | BS_OWNERDRAW;
    }
    const HWND control =
        CreateWindowExW(0, wideClass.c_str(), plain::WideReplacing(caption).c_str(), style, x, y, width, height, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) {
        return;
    }
    if (kind == L"EDIT" || kind == L"LISTBOX" || kind == L"COMBOBOX") {
        SetWindowTheme(control, L"DarkMode_Explorer", nullptr);
    }
    if (checkbox) {
        SetPropW(control, kCheckboxProp, reinterpret_cast<HANDLE>(1));
        SetPropW(control, kCheckStateProp, nullptr);
    }
    SettingsHub_SubclassControl(control);
    if (kind == L"COMBOBOX") {
        for (HWND child = GetWindow(control, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            SettingsHub_SubclassControl(child);
        }
    }
}

void SettingsHub_SubclassControl(HWND control) {
    if (control == nullptr || GetPropW(control, kOldProcProp) != nullptr) {
        return;
    }
    const LONG_PTR previous =
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SettingsHub_ControlProc));
    if (previous != 0) {
        SetPropW(control, kOldProcProp, reinterpret_cast<HANDLE>(previous));
    }
}

bool SettingsHub_IsHubCheckbox(HWND control) {
    return control != nullptr && GetPropW(control, kCheckboxProp) != nullptr;
}

LRESULT CALLBACK SettingsHub_ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    int32_t focusId = 0;
    const HWND notify = INT_NotifyTarget(control, focusId);
    const bool hubCheckbox = SettingsHub_IsHubCheckbox(control);
    switch (message) {
        case WM_SETFOCUS:
            if (notify != nullptr) {
                PostMessageW(notify, kSettingsHubFocusMessage, static_cast<WPARAM>(focusId), 0);
            }
            break;
        case WM_NCDESTROY: {
            const auto previous = reinterpret_cast<WNDPROC>(GetPropW(control, kOldProcProp));
            INT_RemoveProps(control);
            return previous != nullptr ? CallWindowProcW(previous, control, message, wParam, lParam)
                                       : DefWindowProcW(control, message, wParam, lParam);
        }
        case BM_GETCHECK:
            if (hubCheckbox) {
                return reinterpret_cast<LRESULT>(GetPropW(control, kCheckStateProp));
            }
            break;
        case BM_SETCHECK:
            if (hubCheckbox) {
                SetPropW(control, kCheckStateProp, reinterpret_cast<HANDLE>(wParam));
                InvalidateRect(control, nullptr, TRUE);
                return 0;
            }
            break;
        case WM_KEYDOWN:
            if (wParam == VK_TAB && notify != nullptr) {
                const HWND current = GetDlgItem(notify, focusId);
                const HWND next = SettingsHub_NextTabStop(notify, current, GetKeyState(VK_SHIFT) < 0);
                if (next != nullptr) {
                    SetFocus(next);
                }
                return 0;
            }
            break;
        default:
            break;
    }
    if (notify != nullptr && INT_IsScrollKey(message, wParam)) {
        SendMessageW(notify, message, wParam, lParam);
        return 0;
    }
    return INT_CallPrevious(control, message, wParam, lParam);
}

HWND SettingsHub_NextTabStop(HWND container, HWND current, bool backwards) {
    const HWND first = GetWindow(container, GW_CHILD);
    if (first == nullptr) {
        return nullptr;
    }
    const HWND last = GetWindow(first, GW_HWNDLAST);
    HWND candidate = current;
    for (int32_t step = 0; step < kTabWalkLimit; ++step) {
        HWND following = candidate != nullptr ? GetWindow(candidate, backwards ? GW_HWNDPREV : GW_HWNDNEXT) : nullptr;
        candidate = following != nullptr ? following : (backwards ? last : first);
        if (candidate == nullptr || candidate == current) {
            return nullptr;
        }
        if (INT_IsTabStop(candidate)) {
            return candidate;
        }
    }
    return nullptr;
}

void SettingsHub_DrawButton(const DRAWITEMSTRUCT* drawItem) {
    if (drawItem == nullptr) {
        return;
    }
    const DRAWITEMSTRUCT& item = *drawItem;
    wchar_t text[256] = {};
    GetWindowTextW(item.hwndItem, text, 256);
    const bool enabled = (item.itemState & ODS_DISABLED) == 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;

    const auto font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
    const HGDIOBJ oldFont = font != nullptr ? SelectObject(item.hDC, font) : nullptr;
    const int oldMode = SetBkMode(item.hDC, TRANSPARENT);
    if (SettingsHub_IsHubCheckbox(item.hwndItem)) {
        INT_DrawCheckbox(item, text, enabled, focused);
    } else {
        INT_DrawPushButton(item, text, enabled, focused);
    }
    SetBkMode(item.hDC, oldMode);
    if (oldFont != nullptr) {
        SelectObject(item.hDC, oldFont);
    }
}

bool SettingsHub_HostControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item == nullptr || item->CtlType != ODT_BUTTON) {
            return false;
        }
        SettingsHub_DrawButton(item);
        result = TRUE;
        return true;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        const auto control = reinterpret_cast<HWND>(lParam);
        if (!SettingsHub_IsHubCheckbox(control)) {
            return false;
        }
        INT_ToggleCheckbox(control);
        result = 0;
        return true;
    }
    // Windows may have ended the owned tooltip before the hub hears WM_DESTROY; the handle is reset either way.
    if (message == WM_DESTROY && SettingsHub_Tooltip != nullptr) {
        if (IsWindow(SettingsHub_Tooltip)) {
            DestroyWindow(SettingsHub_Tooltip);
        }
        SettingsHub_Tooltip = nullptr;
    }
    return false;
}

void SettingsHub_InitTooltips(HWND hub) {
    if (SettingsHub_Tooltip != nullptr && IsWindow(SettingsHub_Tooltip)) {
        return;
    }
    SettingsHub_Tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                                          0, hub, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (SettingsHub_Tooltip == nullptr) {
        return;
    }
    SendMessageW(SettingsHub_Tooltip, TTM_SETMAXTIPWIDTH, 0, kTipWidth);
    for (size_t i = 0; i < kTips.size(); ++i) {
        lstrcpynW(g_tipTexts[i].data(), kTips[i].text, kTipChars);
        for (const int32_t id : kTips[i].ids) {
            if (id != 0) {
                SettingsHub_AddTooltip(hub, id, g_tipTexts[i].data());
            }
        }
    }
}

void SettingsHub_AddTooltip(HWND hub, int32_t id, const wchar_t* text) {
    const HWND control = hub != nullptr ? GetDlgItem(hub, id) : nullptr;
    if (SettingsHub_Tooltip == nullptr || control == nullptr) {
        return;
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hub;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(SettingsHub_Tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

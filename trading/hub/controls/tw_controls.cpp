// Shared control helpers of the trading windows. Texts are UTF-8 byte strings on our side and UTF-16 at the
// controls: the helpers convert at that edge and talk to the controls through the wide window interface, so any
// character survives whatever the system code page. The theme brushes and stage bands are owned by the window thread of
// the trading windows and touched only there; the brushes are never deleted.
#include "trading/hub/controls/tw_controls.h"

#include <utility>
#include <vector>

#include "core/plain_text.h"
#include "net/http_request.h"

HBRUSH KT_BrushBackground = nullptr;
HBRUSH KT_BrushEdit = nullptr;
HBRUSH KT_BrushList = nullptr;
HBRUSH KT_BrushStage1 = nullptr;
HBRUSH KT_BrushStage2 = nullptr;
HBRUSH KT_BrushStage3 = nullptr;
HBRUSH KT_BrushStage4 = nullptr;
HBRUSH KT_BrushDivider = nullptr;
KT_StageBand KT_StageBands[kKtStageBandCount] = {};

namespace {

constexpr COLORREF kBackground = RGB(18, 24, 32);
// Bands 4 and 5 share one colour and one brush.
const COLORREF kBandColours[kKtStageBandCount] = {RGB(28, 38, 52), RGB(24, 44, 48), RGB(26, 34, 58), RGB(28, 44, 40),
                                                  RGB(28, 44, 40)};
HBRUSH* const kBandBrushes[kKtStageBandCount] = {&KT_BrushStage1, &KT_BrushStage2, &KT_BrushStage3, &KT_BrushStage4,
                                                 &KT_BrushStage4};

constexpr int32_t kQuickResolveMs = 200;
constexpr int32_t kQuickConnectMs = 350;
constexpr int32_t kQuickSendMs = 900;
constexpr int32_t kQuickReceiveMs = 900;
constexpr int32_t kNoTimeoutLimit = -1;  // what the HTTP client's setters take for "no limit"

HWND INT_Control(HWND dlg, int32_t id) {
    return dlg != nullptr ? GetDlgItem(dlg, id) : nullptr;
}

void INT_EnsureBrush(HBRUSH& brush, COLORREF colour) {
    if (brush == nullptr) {
        brush = CreateSolidBrush(colour);
    }
}

}  // namespace

bool KT_IsLiveWindow(HWND hwnd) {
    return hwnd != nullptr && IsWindow(hwnd) != FALSE;
}

// Invalid UTF-8 handed to a setter, or a lone surrogate typed into a control, becomes U+FFFD rather than
// emptying the whole text.
std::string KT_GetCtlText(HWND dlg, int32_t id) {
    const HWND ctl = INT_Control(dlg, id);
    if (ctl == nullptr) {
        return "";
    }
    const int length = GetWindowTextLengthW(ctl);
    if (length <= 0) {
        return "";
    }
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 2, L'\0');
    const int got = GetWindowTextW(ctl, buffer.data(), length + 1);
    return plain::Trim(plain::Utf8Replacing(std::wstring(buffer.data(), got > 0 ? static_cast<size_t>(got) : 0)));
}

void KT_SetCtlText(HWND dlg, int32_t id, const std::string& text) {
    const HWND ctl = INT_Control(dlg, id);
    if (ctl != nullptr) {
        SetWindowTextW(ctl, plain::WideReplacing(text).c_str());
    }
}

// An indeterminate box is not checked.
bool KT_GetCheck(HWND dlg, int32_t id) {
    const HWND ctl = INT_Control(dlg, id);
    return ctl != nullptr && SendMessageW(ctl, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void KT_SetCheck(HWND dlg, int32_t id, int32_t flag) {
    const HWND ctl = INT_Control(dlg, id);
    if (ctl != nullptr) {
        SendMessageW(ctl, BM_SETCHECK, flag != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

// An exact item wins; otherwise the first item that begins with the text (both searches ignore case). Nothing
// found leaves the current selection.
void KT_SelectComboText(HWND dlg, int32_t id, const std::string& text) {
    const HWND ctl = INT_Control(dlg, id);
    if (ctl == nullptr) {
        return;
    }
    const std::wstring wanted = plain::WideReplacing(plain::Trim(text));
    const LPARAM arg = reinterpret_cast<LPARAM>(wanted.c_str());
    LRESULT index = SendMessageW(ctl, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), arg);
    if (index < 0) {
        index = SendMessageW(ctl, CB_FINDSTRING, static_cast<WPARAM>(-1), arg);
    }
    if (index >= 0) {
        SendMessageW(ctl, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void KT_ComboAdd(HWND combo, const std::string& text) {
    if (combo != nullptr) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plain::WideReplacing(text).c_str()));
    }
}

void KT_SetChildFonts(HWND hwnd, HFONT font) {
    if (hwnd == nullptr || font == nullptr) {
        return;
    }
    for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

void KT_EnsureThemeBrushes() {
    INT_EnsureBrush(KT_BrushBackground, kBackground);
    INT_EnsureBrush(KT_BrushEdit, RGB(0, 0, 0));
    INT_EnsureBrush(KT_BrushList, RGB(0, 0, 0));
    INT_EnsureBrush(KT_BrushStage1, kBandColours[0]);
    INT_EnsureBrush(KT_BrushStage2, kBandColours[1]);
    INT_EnsureBrush(KT_BrushStage3, kBandColours[2]);
    INT_EnsureBrush(KT_BrushStage4, kBandColours[3]);
    INT_EnsureBrush(KT_BrushDivider, RGB(64, 96, 132));
}

// Bands are half-open: a position on a band's lower edge belongs to the band that starts there. Before the theme
// brushes exist the stock black brush stands in, with the band's colour still reported.
HBRUSH KT_BandBrushForY(int32_t y, COLORREF& colour) {
    colour = kBackground;
    HBRUSH brush = KT_BrushBackground;
    for (int32_t i = 0; i < kKtStageBandCount; ++i) {
        const KT_StageBand& band = KT_StageBands[i];
        if (band.height > 0 && band.top <= y && y < band.top + band.height) {
            colour = kBandColours[i];
            brush = *kBandBrushes[i];
            break;
        }
    }
    return brush != nullptr ? brush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
}

HBRUSH KT_GroupBrushForControl(HWND console, HWND control, COLORREF& colour) {
    if (console == nullptr || control == nullptr) {
        return KT_BandBrushForY(-1, colour);
    }
    RECT rc{};
    GetWindowRect(control, &rc);
    POINT topLeft{rc.left, rc.top};
    POINT bottomRight{rc.right, rc.bottom};
    ScreenToClient(console, &topLeft);
    ScreenToClient(console, &bottomRight);
    return KT_BandBrushForY((topLeft.y + bottomRight.y) / 2, colour);
}

void KT_UseQuickHttpTimeouts(int32_t& resolveMs, int32_t& connectMs, int32_t& sendMs, int32_t& receiveMs) {
    resolveMs = HTP_GetResolveTimeout();
    connectMs = HTP_GetConnectTimeout();
    sendMs = HTP_GetSendTimeout();
    receiveMs = HTP_GetReceiveTimeout();
    HTP_SetResolveTimeout(kQuickResolveMs);
    HTP_SetConnectTimeout(kQuickConnectMs);
    HTP_SetSendTimeout(kQuickSendMs);
    HTP_SetReceiveTimeout(kQuickReceiveMs);
}

// Puts back each value that KT_UseQuickHttpTimeouts saved, a 0 (no limit) included: the setters read 0 as "the
// default" and -1 as "no limit". A negative value was never saved and leaves the quick value in force.
void KT_RestoreHttpTimeouts(int32_t resolveMs, int32_t connectMs, int32_t sendMs, int32_t receiveMs) {
    const std::pair<void (*)(int32_t), int32_t> saved[] = {{&HTP_SetResolveTimeout, resolveMs},
                                                           {&HTP_SetConnectTimeout, connectMs},
                                                           {&HTP_SetSendTimeout, sendMs},
                                                           {&HTP_SetReceiveTimeout, receiveMs}};
    for (const auto& [set, ms] : saved) {
        if (ms >= 0) {
            set(ms == 0 ? kNoTimeoutLimit : ms);
        }
    }
}

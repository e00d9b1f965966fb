// Control helpers and shared state of the IQTools page.
//
// The page's controls are children of the Settings Hub window and Unicode windows: every text crosses this
// interface as UTF-8 and reaches the control as UTF-16, so names in any script survive a round trip. Writes the
// program makes into the controls are marked as its own (KT_ProgrammaticWrites), so that the hub's change
// notifications neither mark a field touched nor start a form capture.
//
// State: the flags, the loading indicator, the host window, the result texts and the two fonts belong to the
// window thread of the page (the hub's thread); worker threads never touch them, they post to that window.
#include "ui/iq/st_page.h"

#include <algorithm>

#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "net/clipboard.h"
#include "tools/system/memory_store.h"
#include "trading/console/kt_models.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/settings/hub_fields.h"

int32_t INT_ST_BusyTranscribe = 0;
int32_t INT_ST_BusyModelRun = 0;
int32_t INT_ST_BusyRunWorker = 0;
int32_t INT_ST_BusyTimerDelete = 0;
int32_t INT_ST_ModelLoadDepth = 0;
int32_t INT_ST_ModelLoading = 0;
std::string INT_ST_ModelLoadReason;
HWND INT_ST_HostWindow = nullptr;
std::string INT_ST_LastResultText;
std::string INT_ST_LastResultId;
std::string INT_ST_LastEnvelope;
std::string INT_ST_LastTimedKey;
HFONT INT_ST_BoldFont = nullptr;
HFONT INT_ST_MonoFont = nullptr;

namespace {

constexpr uint32_t kUtf8CodePage = 65001;
constexpr uint32_t kWindows1252 = 1252;
constexpr int32_t kMinDropWidth = 120;
constexpr int32_t kMeasuredItemLimit = 60;  // more items than this are not measured
constexpr int32_t kModelComboMinWidth = 360;
constexpr size_t kMaxClassChars = 63;
constexpr size_t kMaxControlTextChars = 2047;
constexpr int kButtonTextChars = 256;
constexpr LONG_PTR kButtonTypeBits = 0x0B;  // BS_OWNERDRAW and the check-box and radio types share these bits

const int32_t kModelCombos[] = {IDC_ST_MODEL, IDC_ST_MODEL2, IDC_ST_VISION_MODEL, IDC_ST_STT_MODEL};
// Everything the model-loading indicator disables; the first six are the choices it gives back at the end.
const int32_t kLoadingChoices[] = {IDC_ST_PROVIDER,  IDC_ST_MODEL,          IDC_ST_MODEL2,
                                   IDC_ST_STT_MODEL, IDC_ST_REFRESH_MODELS, IDC_ST_SHARED_SCHEDIQ};
const int32_t kLoadingVisionChoices[] = {IDC_ST_VISION_PROVIDER, IDC_ST_VISION_MODEL};
const int32_t kLoadingActions[] = {IDC_ST_SAVE, IDC_ST_TESTNOW, IDC_ST_SENDFOLLOW, IDC_ST_TRANSCRIBE};

int RealMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style) {
    return MessageBoxW(owner, text.c_str(), caption.c_str(), style);
}
ST_MessageBoxFn g_messageBox = &RealMessageBox;
ST_GuiFontFn g_guiFont = nullptr;

HWND INT_Control(HWND window, int32_t id) {
    return window != nullptr ? GetDlgItem(window, id) : nullptr;
}

std::wstring INT_WindowText(HWND control) {
    const int length = std::max(GetWindowTextLengthW(control), 0);
    std::wstring buffer(static_cast<size_t>(length) + 2, L'\0');
    const LRESULT got = SendMessageW(control, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return buffer;
}

bool INT_IsCombo(HWND control) {
    wchar_t name[64] = {};
    GetClassNameW(control, name, 64);
    return plain::Upper(std::wstring(name)) == L"COMBOBOX";
}

// Decoded and with the sequences of UTF-8 read as Windows-1252 repaired; empty when nothing decodes.
std::wstring INT_Repaired(const std::string& text, uint32_t codePage) {
    std::wstring wide = plain::CodePageToWideStrict(text, codePage);
    HTP_RepairMojibake(wide);
    return wide;
}

HFONT INT_CreateFont(HWND window, int32_t points, int32_t bold, const wchar_t* face, DWORD family) {
    int32_t dpi = 96;
    if (HDC dc = GetDC(window); dc != nullptr) {
        dpi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(window, dc);
    }
    return CreateFontW(-(points * dpi) / 72, 0, 0, 0, bold != 0 ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, family, face);
}

// The length in characters of the longest item.
int32_t INT_LongestItem(HWND combo, LRESULT count) {
    LRESULT longest = 0;
    for (LRESULT i = 0; i < count; ++i) {
        longest = std::max(longest, SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0));
    }
    return static_cast<int32_t>(longest);
}

// Cuts a UTF-8 text to at most `chars` characters without splitting one.
std::string INT_CutChars(const std::string& text, size_t chars) {
    return plain::Utf8(plain::WideReplacing(text).substr(0, chars));
}

}  // namespace

std::string INT_ST_GetCtlText(HWND window, int32_t id) {
    const HWND ctl = INT_Control(window, id);
    if (ctl == nullptr) {
        return "";
    }
    if (INT_IsCombo(ctl)) {
        const LRESULT selected = SendMessageW(ctl, CB_GETCURSEL, 0, 0);
        if (selected >= 0) {
            return INT_ST_GetComboItemText(ctl, static_cast<int32_t>(selected));
        }
    }
    return plain::Utf8Replacing(INT_WindowText(ctl));
}

// Item texts come trimmed of blanks, as every combo reader of the program gives them.
std::string INT_ST_GetComboItemText(HWND combo, int32_t index) {
    return INT_KT_ComboItemText(combo, index);
}

// Program text is UTF-8; a text that is not (bytes of the ANSI page that reached the program unconverted) is read
// as Windows-1252, and one that decodes in neither way is shown with its bad bytes replaced.
std::wstring INT_ST_ToDisplayText(const std::string& text) {
    if (text.empty()) {
        return L"";
    }
    std::wstring wide = INT_Repaired(text, kUtf8CodePage);
    if (wide.empty()) {
        wide = INT_Repaired(text, kWindows1252);
    }
    return wide.empty() ? plain::WideReplacing(text) : wide;
}

void INT_ST_SetCtlText(HWND window, int32_t id, const std::string& text) {
    const HWND ctl = INT_Control(window, id);
    if (ctl != nullptr) {
        const KT_ProgrammaticWrites own;
        SetWindowTextW(ctl, INT_ST_ToDisplayText(text).c_str());
    }
}

void INT_ST_EnableCtl(HWND window, int32_t id, int32_t enable) {
    SettingsHub_EnableCtl(window, id, enable);
}

void INT_ST_ShowCtl(HWND window, int32_t id, int32_t show) {
    SettingsHub_ShowCtl(window, id, show);
}

// The indeterminate state counts as unchecked.
int32_t INT_ST_GetCheck(HWND window, int32_t id) {
    const HWND ctl = INT_Control(window, id);
    return ctl != nullptr && SendMessageW(ctl, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void INT_ST_SetCheck(HWND window, int32_t id, int32_t checked) {
    const HWND ctl = INT_Control(window, id);
    if (ctl != nullptr) {
        const KT_ProgrammaticWrites own;
        SendMessageW(ctl, BM_SETCHECK, checked != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void INT_ST_AddComboItem(HWND window, int32_t id, const std::string& text) {
    SettingsHub_ComboAdd(window, id, text);
}

// A blank text leaves the combo as it is; any other text that no item matches (trimmed, letter case ignored) is
// added and selected.
void INT_ST_SelectComboText(HWND window, int32_t id, const std::string& text) {
    if (!plain::Trim(text).empty()) {
        SettingsHub_ComboSelectText(window, id, text);
    }
}

void INT_ST_EnsureComboSelection(HWND window, int32_t id) {
    const HWND ctl = INT_Control(window, id);
    if (ctl == nullptr) {
        return;
    }
    const LRESULT count = SendMessageW(ctl, CB_GETCOUNT, 0, 0);
    const LRESULT selected = SendMessageW(ctl, CB_GETCURSEL, 0, 0);
    if (count > 0 && (selected < 0 || selected >= count)) {
        const KT_ProgrammaticWrites own;
        SendMessageW(ctl, CB_SETCURSEL, 0, 0);
    }
}

// Up to 60 items the longest text sets the width (8 pixels a character and 30 for the button and margins); a
// longer list is not measured, so that a list of hundreds of models does not cost a message per item.
void INT_ST_FitComboDropWidth(HWND window, int32_t id, int32_t minWidth, int32_t maxWidth) {
    const HWND ctl = INT_Control(window, id);
    const LRESULT count = ctl != nullptr ? SendMessageW(ctl, CB_GETCOUNT, 0, 0) : 0;
    if (count <= 0) {
        return;
    }
    int32_t width = std::max(minWidth, kMinDropWidth);
    RECT rect = {};
    if (GetWindowRect(ctl, &rect)) {
        width = std::max(width, static_cast<int32_t>(rect.right - rect.left));
    }
    if (count <= kMeasuredItemLimit) {
        width = std::max(width, INT_LongestItem(ctl, count) * 8 + 30);
    }
    if (maxWidth > 0 && maxWidth < width) {
        width = maxWidth;
    }
    SendMessageW(ctl, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}

void INT_ST_FitModelComboWidths(HWND window) {
    RECT client = {};
    if (window != nullptr) {
        GetClientRect(window, &client);
    }
    const int32_t maxWidth = std::max(static_cast<int32_t>(client.right - client.left) - 40, kModelComboMinWidth);
    for (int32_t id : kModelCombos) {
        INT_ST_FitComboDropWidth(window, id, kModelComboMinWidth, maxWidth);
    }
}

int32_t INT_ST_GetCtlRect(HWND window, int32_t id, int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    x = y = width = height = 0;
    const HWND ctl = INT_Control(window, id);
    RECT rect = {};
    if (ctl == nullptr || !GetWindowRect(ctl, &rect)) {
        return 0;
    }
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    ScreenToClient(window, &corners[0]);
    ScreenToClient(window, &corners[1]);
    x = corners[0].x;
    y = corners[0].y;
    width = corners[1].x - corners[0].x;
    height = corners[1].y - corners[0].y;
    return 1;
}

HFONT INT_ST_CreateUiFont(HWND window, int32_t points, int32_t bold) {
    return INT_CreateFont(window, points > 0 ? points : 9, bold, L"Segoe UI", DEFAULT_PITCH | FF_DONTCARE);
}

HFONT INT_ST_CreateMonoFont(HWND window, int32_t points, int32_t bold) {
    const int32_t size = points > 0 ? points : 10;
    HFONT font = INT_CreateFont(window, size, bold, L"Consolas", FIXED_PITCH | FF_MODERN);
    return font != nullptr ? font : INT_CreateFont(window, size, bold, L"Courier New", FIXED_PITCH | FF_MODERN);
}

void INT_ST_SetCtlFont(HWND window, int32_t id, HFONT font) {
    const HWND ctl = INT_Control(window, id);
    if (ctl != nullptr && font != nullptr) {
        SendMessageW(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

// Only plain push buttons become owner-drawn: a check box or radio button keeps the look that shows its state.
void INT_ST_MakeOwnerDraw(HWND window, int32_t id) {
    const HWND ctl = INT_Control(window, id);
    if (ctl == nullptr) {
        return;
    }
    const LONG_PTR style = GetWindowLongPtrW(ctl, GWL_STYLE);
    if ((style & kButtonTypeBits) != 0) {
        return;
    }
    SetWindowLongPtrW(ctl, GWL_STYLE, style | BS_OWNERDRAW);
    SetWindowPos(ctl, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    InvalidateRect(ctl, nullptr, TRUE);
}

void INT_ST_DrawButton(const DRAWITEMSTRUCT* drawItem, COLORREF face, COLORREF text) {
    if (drawItem == nullptr) {
        return;
    }
    const HDC dc = drawItem->hDC;
    RECT rect = drawItem->rcItem;
    if ((drawItem->itemState & ODS_DISABLED) != 0) {
        face = RGB(200, 200, 200);
        text = RGB(120, 120, 120);
    }
    const HBRUSH brush = CreateSolidBrush(face);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text);
    wchar_t caption[kButtonTextChars + 1] = {};
    GetWindowTextW(drawItem->hwndItem, caption, kButtonTextChars + 1);
    DrawEdge(dc, &rect, (drawItem->itemState & ODS_SELECTED) != 0 ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(drawItem->hwndItem, WM_GETFONT, 0, 0));
    const HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
    DrawTextW(dc, caption, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (previous != nullptr) {
        SelectObject(dc, previous);
    }
    if ((drawItem->itemState & ODS_FOCUS) != 0) {
        DrawFocusRect(dc, &drawItem->rcItem);
    }
}

HWND INT_ST_CreateControl(DWORD exStyle,
                          const std::string& className,
                          const std::string& text,
                          DWORD style,
                          int32_t x,
                          int32_t y,
                          int32_t width,
                          int32_t height,
                          HWND parent,
                          int32_t id) {
    static int32_t creationData = 0;  // the controls read a zero value, never a stale pointer
    const std::wstring cls = plain::WideReplacing(INT_CutChars(className, kMaxClassChars));
    const std::wstring caption = INT_ST_ToDisplayText(INT_CutChars(text, kMaxControlTextChars));
    const HWND ctl =
        CreateWindowExW(exStyle, cls.c_str(), caption.c_str(), style, x, y, width, height, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), &creationData);
    const HFONT font = g_guiFont != nullptr ? g_guiFont() : nullptr;
    if (ctl != nullptr && font != nullptr) {
        SendMessageW(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    return ctl;
}

void INT_ST_SetGuiFontSource(ST_GuiFontFn fn) {
    g_guiFont = fn;
}

void INT_ST_SetMessageBox(ST_MessageBoxFn fn) {
    g_messageBox = fn != nullptr ? fn : &RealMessageBox;
}

int INT_ST_MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style) {
    return g_messageBox(owner, plain::WideReplacing(text), plain::WideReplacing(caption), style);
}

// The box has no owner, like every box of these dialogs: the hub may be on its way to closing.
bool INT_ST_CanClose(HWND /*window*/) {
    const bool busy = INT_ST_BusyTranscribe != 0 || INT_ST_BusyModelRun != 0 || INT_ST_BusyRunWorker != 0 ||
                      INT_ST_BusyTimerDelete != 0;
    if (busy) {
        INT_ST_MessageBox(nullptr,
                          "A background operation is still running.\r\n\r\n"
                          "Please wait until it finishes before closing the dialog.",
                          "IQTools", MB_OK | MB_ICONINFORMATION);
    }
    return !busy;
}

void INT_ST_ModelLoadBegin(HWND window, const std::string& reason) {
    ++INT_ST_ModelLoadDepth;
    INT_ST_ModelLoading = 1;
    INT_ST_ModelLoadReason = plain::Trim(reason);
    INT_ST_ApplyModelLoadState(window);
    if (window != nullptr) {
        UpdateWindow(window);
    }
}

// The controls stay as they are: the caller's status refresh gives them back.
void INT_ST_ModelLoadEnd(HWND /*window*/, const std::string& /*reason*/) {
    if (INT_ST_ModelLoadDepth > 0) {
        --INT_ST_ModelLoadDepth;
    }
    if (INT_ST_ModelLoadDepth <= 0) {
        INT_ST_ModelLoadDepth = 0;
        INT_ST_ModelLoading = 0;
        INT_ST_ModelLoadReason.clear();
    }
}

void INT_ST_ApplyModelLoadState(HWND window) {
    if (window == nullptr || !IsWindow(window)) {
        return;
    }
    const int32_t enable = INT_ST_ModelLoading != 0 ? 0 : 1;
    for (int32_t id : kLoadingChoices) {
        INT_ST_EnableCtl(window, id, enable);
    }
    const int32_t vision = enable != 0 && INT_ST_GetCheck(window, IDC_ST_VISION_OPENAI) != 0 ? 1 : 0;
    for (int32_t id : kLoadingVisionChoices) {
        INT_ST_EnableCtl(window, id, vision);
    }
    if (INT_ST_ModelLoading == 0) {
        return;  // the action buttons are the status refresh's to give back
    }
    for (int32_t id : kLoadingActions) {
        INT_ST_EnableCtl(window, id, 0);
    }
    const std::string reason = plain::Trim(INT_ST_ModelLoadReason);
    INT_ST_SetCtlText(window, IDC_ST_STATUS, "Loading models..." + (reason.empty() ? "" : " (" + reason + ")"));
}

void INT_ST_CopyResultToClipboard(HWND window) {
    std::string text = INT_ST_LastResultText;
    if (text.empty()) {
        text = INT_ST_GetCtlText(window, IDC_ST_RESULT);
    }
    if (!text.empty()) {
        HTP_SetClipboardUtf8(text);
    }
}

std::string INT_ST_RecallUtf8(const std::string& key) {
    return HTP_WideToUtf8(MCP_MemoryRecall(key));
}

std::string INT_ST_TailText(const std::string& text, int32_t n) {
    if (n <= 0) {
        return "";
    }
    size_t start = text.size();
    for (int32_t kept = 0; start > 0 && kept < n; ++kept) {
        do {
            --start;
        } while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
    }
    return text.substr(start);
}

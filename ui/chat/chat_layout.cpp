// Controls, fonts and layout of the chat window. The fonts live in the window state (LMChat_State); the controls
// are children of the one chat window. Window thread only.
#include "ui/chat/chat_layout.h"

#include <algorithm>
#include <string>

#include "core/plain_text.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_window.h"

namespace {

struct ControlDef {
    int32_t id;
    const wchar_t* cls;
    const wchar_t* caption;
    DWORD style;  // besides WS_CHILD
    DWORD exStyle;
};

constexpr DWORD kVisible = WS_VISIBLE;
constexpr DWORD kFrame = WS_CLIPSIBLINGS | BS_GROUPBOX;

// In the order of creation; the empty-list label 7021 is created inside the message list.
const ControlDef kControls[] = {
    {kLMChatPrimaryModel, L"BUTTON", L"Provider / Model", kVisible | BS_LEFT, 0},
    {kLMChatSecondaryModel, L"BUTTON", L"Secondary model", kVisible | BS_LEFT, 0},
    {kLMChatSettings, L"BUTTON", L"Settings", kVisible, 0},
    {kLMChatImport, L"BUTTON", L"Import", kVisible, 0},
    {kLMChatExport, L"BUTTON", L"Export", kVisible, 0},
    {kLMChatClear, L"BUTTON", L"Clear", kVisible, 0},
    {kLMChatClose, L"BUTTON", L"Close", kVisible, 0},
    {kLMChatIQLabel, L"STATIC", L"IQTools:", kVisible, 0},
    {kLMChatConfigureIQ, L"BUTTON", L"Configure IQTools...", kVisible, 0},
    {kLMChatUseTools, L"BUTTON", L"Use Tools", kVisible | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {kLMChatStatusLine, L"STATIC", L"Direct (no tools)", kVisible, 0},
    {kLMChatMessageList, L"STATIC", L"", kVisible | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | SS_ETCHEDFRAME,
     WS_EX_CLIENTEDGE},
    {kLMChatEmptyLabel, L"STATIC", nullptr, SS_CENTER, 0},
    {kLMChatScrollUp, L"BUTTON", L"Up", kVisible, 0},
    {kLMChatScrollDown, L"BUTTON", L"Dn", kVisible, 0},
    {kLMChatPositionFrame, L"BUTTON", L"Position", kFrame, WS_EX_STATICEDGE},
    {kLMChatPositionText, L"STATIC", L"", 0, 0},
    {kLMChatEditCancel, L"BUTTON", L"Cancel", 0, 0},
    {kLMChatMessageFrame, L"BUTTON", L"Message", kVisible | kFrame, WS_EX_STATICEDGE},
    {kLMChatMessageLabel, L"STATIC", L"Message:", kVisible, 0},
    {kLMChatInput, L"EDIT", L"", 0, WS_EX_CLIENTEDGE},  // style from LMChat_InputEditStyle
    {kLMChatImprove, L"BUTTON", L"Improve Prompt", kVisible, 0},
    {kLMChatSuggest, L"BUTTON", L"Suggest Next", kVisible, 0},
    {kLMChatCopy, L"BUTTON", L"Copy", kVisible, 0},
    {kLMChatPaste, L"BUTTON", L"Paste", kVisible, 0},
    {kLMChatUndo, L"BUTTON", L"Undo", 0, 0},
    {kLMChatDictate, L"BUTTON", L"Dictate", kVisible, 0},
    {kLMChatAttach, L"BUTTON", L"Attach", kVisible, 0},
    {kLMChatAttachLabel, L"STATIC", L"", SS_ENDELLIPSIS, 0},
    {kLMChatStop, L"BUTTON", L"Stop", kVisible, 0},
    {kLMChatResearchOnce, L"BUTTON", L"Research once", kVisible | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {kLMChatTimeLabel, L"STATIC", L"Time", kVisible, 0},
    {kLMChatTimeBox, L"EDIT", L"15m", kVisible | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
    {kLMChatDepthLabel, L"STATIC", L"Depth", kVisible, 0},
    {kLMChatDepthBox, L"EDIT", L"6", kVisible | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
    {kLMChatIncludeSources, L"BUTTON", L"Include sources", kVisible | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {kLMChatAction, L"BUTTON", L"Send", kVisible | BS_DEFPUSHBUTTON, 0},
};

HWND INT_Create(HWND parent, const ControlDef& def, const std::wstring& caption, DWORD style) {
    return CreateWindowExW(def.exStyle, def.cls, caption.c_str(), WS_CHILD | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(def.id)), GetModuleHandleW(nullptr), nullptr);
}

// The three frames paint their background in the window's colour; everything else goes to their own procedure.
LRESULT CALLBACK INT_ListEraseProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    LMChat_WindowState& st = LMChat_State();
    const int32_t id = GetDlgCtrlID(control);
    WNDPROC previous = id == kLMChatMessageList     ? st.listProc
                       : id == kLMChatMessageFrame  ? st.messageBoxProc
                       : id == kLMChatPositionFrame ? st.positionProc
                                                    : nullptr;
    if (message == WM_ERASEBKGND) {
        RECT r{};
        GetClientRect(control, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, LMChat_BackBrush());
        return 1;
    }
    if (id == kLMChatMessageList && message == WM_CTLCOLORSTATIC) {  // the cards' labels take the window's colours
        return SendMessageW(GetParent(control), message, wParam, lParam);
    }
    return previous != nullptr ? CallWindowProcW(previous, control, message, wParam, lParam)
                               : DefWindowProcW(control, message, wParam, lParam);
}

WNDPROC INT_SubclassFrame(HWND window, int32_t id) {
    const HWND control = GetDlgItem(window, id);
    if (control == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&INT_ListEraseProc)));
}

void INT_CreateTable(HWND window) {
    const std::wstring emptyText = plain::Wide(kLMChatEmptyListText);
    for (const ControlDef& def : kControls) {
        if (def.id == kLMChatEmptyLabel) {
            INT_Create(GetDlgItem(window, kLMChatMessageList), def, emptyText, def.style);
        } else if (def.id == kLMChatInput) {
            LMChat_SubclassInput(INT_Create(window, def, L"", LMChat_InputEditStyle()));
        } else {
            INT_Create(window, def, def.caption, def.style);
        }
    }
    LMChat_SetCheck(window, kLMChatUseTools, 1);
    LMChat_WindowState& st = LMChat_State();
    st.listProc = INT_SubclassFrame(window, kLMChatMessageList);
    st.positionProc = INT_SubclassFrame(window, kLMChatPositionFrame);
    st.messageBoxProc = INT_SubclassFrame(window, kLMChatMessageFrame);
    EnableWindow(GetDlgItem(window, kLMChatUndo), FALSE);
}

HFONT INT_MakeFont(int32_t weight) {
    const int32_t height = LMChat_FontHeightFromPoints(LMChat_Settings().UIFontPointSize);
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | VARIABLE_PITCH, L"Segoe UI");
}

void INT_Apply(HWND window, const LMChat_Plan& plan, bool repaint) {
    for (const LMChat_Place& p : plan) {
        const HWND control = GetDlgItem(window, p.id);
        if (control == nullptr) {
            continue;
        }
        if (p.visible) {
            MoveWindow(control, p.x, p.y, p.w, p.h, repaint ? TRUE : FALSE);
        }
        ShowWindow(control, p.visible ? SW_SHOWNA : SW_HIDE);
    }
}

void INT_RedrawWithFrame(HWND control) {
    if (control == nullptr) {
        return;
    }
    SetWindowPos(control, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    InvalidateRect(control, nullptr, TRUE);
    RedrawWindow(control, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

bool INT_AttachmentActive() {
    return LMChat_Hooks().attachmentActive != nullptr && LMChat_Hooks().attachmentActive();
}

// Composer column widths and the left edges that follow from them.
struct ComposerColumns {
    int32_t tools, stop, send;
    int32_t sendLeft = 0, stopLeft = 0, columnLeft = 0, inputWidth = 0;
    void Place(int32_t W) {
        sendLeft = W - 10 - send - 3;
        stopLeft = sendLeft - 8 - stop;
        columnLeft = stopLeft - 8 - (tools + 182);
        inputWidth = columnLeft - 8 - 20;
    }
};

ComposerColumns INT_ComposerColumns(int32_t W) {
    ComposerColumns c{LMChat_ClampRange(W / 8, 112, 132), LMChat_ClampRange(W / 14, 52, 72),
                      LMChat_ClampRange(W / 12, 66, 84)};
    c.Place(W);
    // A narrow input box takes room from its neighbours, one column after the other.
    if (c.inputWidth < 150) {
        c.tools = LMChat_ClampRange(c.tools - (150 - c.inputWidth), 112, 132);
        c.Place(W);
    }
    if (c.inputWidth < 140) {
        c.send = LMChat_ClampRange(c.send - (140 - c.inputWidth), 58, 84);
        c.Place(W);
    }
    if (c.inputWidth < 120) {
        c.stop = LMChat_ClampRange(c.stop - (120 - c.inputWidth), 44, 72);
        c.Place(W);
    }
    if (c.inputWidth < 120) {
        c.tools = LMChat_ClampRange(c.tools - (120 - c.inputWidth), 112, 132);
        c.Place(W);
    }
    c.inputWidth = std::max(c.inputWidth, 120);
    return c;
}

}  // namespace

// --- helpers

int32_t LMChat_ClampRange(int32_t value, int32_t minimum, int32_t maximum) {
    return std::min(std::max(value, minimum), maximum);
}

int32_t LMChat_ClampFontPoints(int32_t points) {
    return points < 8 ? 10 : points > 16 ? 16 : points;
}

int32_t LMChat_FontHeightFromPoints(int32_t points) {
    return -((LMChat_ClampFontPoints(points) * 96 + 36) / 72);
}

// --- plans

LMChat_Plan LMChat_PlanTopBar(int32_t W) {
    // primary, secondary, Settings, Import, Export, Clear, Close
    int32_t widths[7] = {360, 260, 78, 68, 68, 68, 68};
    const int32_t limits[7] = {220, 180, 58, 50, 50, 50, 50};
    const int32_t available = W - 2 * 10;
    int32_t needed = 6 * 8;
    for (int32_t w : widths) {
        needed += w;
    }
    while (needed > available) {
        bool took = false;
        for (int i = 0; i < 7 && needed > available; ++i) {
            if (widths[i] > limits[i]) {
                --widths[i];
                --needed;
                took = true;
            }
        }
        if (!took) {
            break;
        }
    }
    if (needed < available) {
        const int32_t extra = available - needed;
        widths[0] += extra / 2;
        widths[1] += extra - extra / 2;
    }
    widths[0] = std::max(widths[0], 220);
    widths[1] = std::max(widths[1], 180);
    LMChat_Plan plan;
    int32_t x = W - 10;
    const int32_t rightIds[5] = {kLMChatClose, kLMChatClear, kLMChatExport, kLMChatImport, kLMChatSettings};
    for (int i = 0; i < 5; ++i) {
        const int32_t w = widths[6 - i];
        plan.push_back({rightIds[i], x - w, 10, w, 26, true});
        x -= w + 8;
    }
    const int32_t secondary = std::min(widths[1], std::max(x - 10, 1));
    plan.push_back({kLMChatSecondaryModel, x - secondary, 10, secondary, 26, true});
    x -= secondary + 8;
    const int32_t primary = std::min(widths[0], std::max(x - 10, 1));
    plan.push_back({kLMChatPrimaryModel, x - primary, 10, primary, 26, true});
    return plan;
}

LMChat_Plan LMChat_PlanIQRow(int32_t W) {
    const int32_t buttonWidth = LMChat_ClampRange((W - 20) / 5, 104, 176);
    const int32_t left = 76 + buttonWidth + 8;
    const int32_t width = std::max(W - left - 10, 80);
    return {{kLMChatIQLabel, 10, 55, 58, 18, true},
            {kLMChatConfigureIQ, 76, 52, buttonWidth, 26, true},
            {kLMChatStatusLine, left, 55, width, 18, width >= 120}};
}

LMChat_Plan LMChat_PlanEditBar(int32_t W, int32_t top, bool shown) {
    return {{kLMChatPositionFrame, 10, top, W - 20, 38, shown},
            {kLMChatPositionText, 20, top + 10, W - 190, 18, shown},
            {kLMChatEditCancel, W - 94, top + 7, 84, 24, shown}};
}

LMChat_Plan LMChat_PlanComposer(int32_t W, int32_t top, bool attachment) {
    const ComposerColumns c = INT_ComposerColumns(W);
    const int32_t T = top;
    LMChat_Plan plan = {
        {kLMChatMessageFrame, 10, T, W - 20, 154, true},
        {kLMChatMessageLabel, 0, 0, 0, 0, false},
        {kLMChatInput, 20, T + 32, c.inputWidth, 64, true},
        {kLMChatStop, c.stopLeft, T + 32, c.stop, 34, true},
        {kLMChatAction, c.sendLeft, T + 32, c.send, 64, true},
        {kLMChatUseTools, c.columnLeft, T + 38, c.tools, 20, true},
        {kLMChatResearchOnce, c.columnLeft, T + 60, c.tools, 20, true},
        {kLMChatIncludeSources, c.columnLeft, T + 82, c.tools, 20, true},
    };
    const int32_t g = c.columnLeft + c.tools + 8;
    plan.push_back({kLMChatTimeLabel, g, T + 62, 32, 16, true});
    plan.push_back({kLMChatTimeBox, g + 34, T + 60, 50, 20, true});
    plan.push_back({kLMChatDepthLabel, g + 92, T + 62, 42, 16, true});
    plan.push_back({kLMChatDepthBox, g + 136, T + 60, 38, 20, true});
    const int32_t y = T + 104;
    const int32_t right = W - 10;
    plan.push_back({kLMChatImprove, 20, y, 128, 26, true});
    const struct {
        int32_t id, width;
    } row[] = {{kLMChatCopy, 60},    {kLMChatPaste, 60},  {kLMChatUndo, 44},
               {kLMChatDictate, 86}, {kLMChatAttach, 80}, {kLMChatSuggest, 92}};
    int32_t x = 152;
    for (const auto& b : row) {
        const bool fits = x + b.width <= right;
        plan.push_back({b.id, x, y, b.width, 26, fits});
        x += fits ? b.width + 8 : 0;
    }
    const int32_t labelLeft = std::max(x, 20);
    const int32_t labelWidth = right - labelLeft - 2;
    plan.push_back({kLMChatAttachLabel, labelLeft, y + 3, labelWidth, 18, attachment && labelWidth >= 40});
    return plan;
}

LMChat_Plan LMChat_PlanMessageArea(const RECT& area) {
    const int32_t left = area.left + 10;
    const int32_t top = area.top + 10;
    const int32_t width = std::max<int32_t>(area.right - area.left - 20, kLMChatMinListHeight);
    const int32_t height = std::max<int32_t>(area.bottom - area.top - 20, kLMChatMinListHeight);
    return {{kLMChatMessageList, left, top, width, height, true},
            {kLMChatScrollUp, left + width - 33, top + 3, 30, 20, true},
            {kLMChatScrollDown, left + width - 33, top + height - 23, 30, 20, true}};
}

// In edit or insert mode the edit bar takes the 40 pixels above the composer and the message area ends above it.
LMChat_Bands LMChat_PlanBands(int32_t W, int32_t B, bool editBar) {
    LMChat_Bands bands{};
    bands.composerTop = B - kLMChatComposerHeight;
    bands.editBarTop = editBar ? bands.composerTop - kLMChatEditBarHeight : bands.composerTop;
    const int32_t areaBottom = std::max(bands.editBarTop, kLMChatIQRowBottom + kLMChatMinListHeight);
    bands.messageArea = RECT{0, kLMChatIQRowBottom, W, areaBottom};
    return bands;
}

// --- applying

void LMChat_LayoutTopBar(HWND window, const RECT& band) {
    INT_Apply(window, LMChat_PlanTopBar(band.right), false);
}

void LMChat_LayoutIQRow(HWND window, const RECT& band) {
    INT_Apply(window, LMChat_PlanIQRow(band.right), false);
}

void LMChat_LayoutEditBar(HWND window, const RECT& band) {
    INT_Apply(window, LMChat_PlanEditBar(band.right, band.top, band.bottom > band.top), false);
}

void LMChat_LayoutComposer(HWND window, const RECT& band) {
    INT_Apply(window, LMChat_PlanComposer(band.right, band.top, INT_AttachmentActive()), true);
    INT_RedrawWithFrame(GetDlgItem(window, kLMChatMessageFrame));
}

void LMChat_LayoutMessageArea(HWND window, const RECT& band) {
    INT_Apply(window, LMChat_PlanMessageArea(band), true);
    INT_RedrawWithFrame(GetDlgItem(window, kLMChatMessageList));
}

// Drawing is off for the whole pass; the caller repaints.
void LMChat_Layout(HWND window) {
    if (window == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(window, &client);
    const bool editBar = LMChat_Edit().mode != kLMChatComposeNew;
    const LMChat_Bands bands = LMChat_PlanBands(client.right, client.bottom, editBar);
    SendMessageW(window, WM_SETREDRAW, FALSE, 0);
    LMChat_LayoutTopBar(window, RECT{0, 0, client.right, kLMChatTopBarBottom});
    LMChat_LayoutIQRow(window, RECT{0, kLMChatTopBarBottom, client.right, kLMChatIQRowBottom});
    LMChat_LayoutEditBar(window, RECT{0, bands.editBarTop, client.right, bands.composerTop});
    LMChat_LayoutComposer(window, RECT{0, bands.composerTop, client.right, client.bottom});
    LMChat_LayoutMessageArea(window, bands.messageArea);
    SendMessageW(window, WM_SETREDRAW, TRUE, 0);
}

// --- fonts and input box

void LMChat_DeleteFonts() {
    LMChat_WindowState& st = LMChat_State();
    if (st.boldFont != nullptr && st.boldFont != st.normalFont) {
        DeleteObject(st.boldFont);
    }
    if (st.normalFont != nullptr && st.normalFontOwned != 0) {
        DeleteObject(st.normalFont);
    }
    st.boldFont = nullptr;
    st.normalFont = nullptr;
    st.normalFontOwned = 0;
}

void LMChat_CreateFonts() {
    LMChat_DeleteFonts();
    LMChat_WindowState& st = LMChat_State();
    st.normalFont = INT_MakeFont(FW_NORMAL);
    if (st.normalFont == nullptr) {
        st.normalFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    } else {
        st.normalFontOwned = 1;
    }
    st.boldFont = INT_MakeFont(FW_BOLD);
    if (st.boldFont == nullptr) {
        st.boldFont = st.normalFont;
    }
}

DWORD LMChat_InputEditStyle() {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    if (LMChat_Settings().WordWrapEnabled == 0) {
        style |= WS_HSCROLL | ES_AUTOHSCROLL;
    }
    return style;
}

// The new box keeps the old one's text, selection, place and focus.
void LMChat_RecreateInputEdit(HWND window) {
    const HWND old = GetDlgItem(window, kLMChatInput);
    if (old == nullptr) {
        return;
    }
    const std::string text = LMChat_WindowText(old);
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(old, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const bool focused = GetFocus() == old;
    RECT r{};
    GetWindowRect(old, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    DestroyWindow(old);
    const HWND box = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", plain::Wide(text).c_str(), LMChat_InputEditStyle(),
                                     r.left, r.top, r.right - r.left, r.bottom - r.top, window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLMChatInput)),
                                     GetModuleHandleW(nullptr), nullptr);
    if (box == nullptr) {
        return;
    }
    LMChat_SubclassInput(box);
    if (LMChat_State().normalFont != nullptr) {
        SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(LMChat_State().normalFont), TRUE);
    }
    SendMessageW(box, EM_SETSEL, start, static_cast<LPARAM>(end));
    if (focused) {
        SetFocus(box);
    }
}

void LMChat_SetFontRecursive(HWND window, HFONT font) {
    if (window == nullptr || font == nullptr) {
        return;
    }
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        if (GetWindow(child, GW_CHILD) != nullptr) {
            LMChat_SetFontRecursive(child, font);
        }
    }
}

void LMChat_ApplyUISettings(HWND window) {
    LMChat_CreateFonts();
    LMChat_RecreateInputEdit(window);
    const LMChat_WindowState& st = LMChat_State();
    LMChat_SetFontRecursive(window, st.normalFont);
    if (st.boldFont != nullptr) {
        for (int32_t id : {kLMChatAction, kLMChatPrimaryModel, kLMChatSecondaryModel, kLMChatConfigureIQ}) {
            if (HWND control = GetDlgItem(window, id)) {
                SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(st.boldFont), TRUE);
            }
        }
    }
    LMCHAT_CALL_HOOK("LMChat_ApplyUISettings", showDictateButton, window);
    LMChat_Layout(window);
    LMCHAT_CALL_HOOK("LMChat_ApplyUISettings", rebuildMessageList, window);
    LMCHAT_CALL_HOOK("LMChat_ApplyUISettings", redraw, window);
}

void LMChat_CreateControls(HWND window) {
    LMChat_WindowState& st = LMChat_State();
    if (st.controlsCreated != 0) {
        LMChat_Relayout(window);
        return;
    }
    st.controlsCreated = 1;
    if (st.normalFont == nullptr || st.boldFont == nullptr) {
        LMChat_CreateFonts();
    }
    SetWindowTextW(window, plain::Wide(kLMChatWindowTitle).c_str());
    INT_CreateTable(window);
    LMCHAT_CALL_HOOK("LMChat_CreateControls", cancelEdit, window);
    LMChat_Scroll() = LMChat_ListScroll{};
    LMCHAT_CALL_HOOK("LMChat_CreateControls", dropQueuedMessage);
    LMCHAT_CALL_HOOK("LMChat_CreateControls", resetPromptHelper, window);
    LMCHAT_CALL_HOOK("LMChat_CreateControls", showDictateButton, window);
    LMCHAT_CALL_HOOK("LMChat_CreateControls", autoSelectModelIfNeeded, window);
    LMCHAT_CALL_HOOK("LMChat_CreateControls", normalizeModelSlots);
    LMCHAT_CALL_HOOK("LMChat_CreateControls", refreshModelUI, window);
    LMChat_SetBusy(window, false);
    LMCHAT_CALL_HOOK("LMChat_CreateControls", showResearchSettings, window);
    LMChat_ApplyUISettings(window);
    LMCHAT_CALL_HOOK("LMChat_CreateControls", recoverDraft, window);
    LMChat_Relayout(window);
}

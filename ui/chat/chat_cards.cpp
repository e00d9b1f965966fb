// The message list and its cards. State: the edit state and the scroll state of the chat window (LMChat_Edit,
// LMChat_Scroll); the card controls themselves are rebuilt from the conversation on every change. Card texts are
// UTF-8 in the nodes and reach the Unicode controls through the wide calls.
#include "ui/chat/chat_cards.h"

#include <algorithm>

#include "core/log.h"
#include "core/plain_text.h"
#include "ui/chat/chat_commands.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_conversation.h"
#include "ui/chat/chat_iq.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_window.h"

namespace {

constexpr int32_t kListMargin = 10;
constexpr int32_t kButtonHeight = 22;
constexpr int32_t kButtonGap = 4;
constexpr int32_t kSlack = 4;
constexpr int32_t kMissingPage = 120;
constexpr wchar_t kCardProcProperty[] = L"LMChat.CardProc";

struct ButtonDef {
    int32_t base;
    const char* caption;
    int32_t width;
    int32_t shownWhen;  // 0 always, 1 an answer, 2 a thinking text
};
const ButtonDef kButtons[] = {
    {kLMChatCardEdit, "Edit", 68, 0},
    {kLMChatCardBack, "Back", 68, 0},
    {kLMChatCardCopyPrompt, "Copy Prompt", 85, 0},
    {kLMChatCardRegen, "Regen", 68, 1},
    {kLMChatCardCopyAnswer, "Copy Answer", 85, 1},
    {kLMChatCardThink, "Think", 68, 2},
    {kLMChatCardDelete, "Delete", 68, 0},
    {kLMChatCardDeleteFromHere, "Delete from here", 108, 0},
};

HWND INT_List(HWND window) {
    return window != nullptr ? GetDlgItem(window, kLMChatMessageList) : nullptr;
}

// The list's client size, and its client rectangle in the window's client coordinates.
bool INT_ListRect(HWND window, RECT& inWindow) {
    const HWND list = INT_List(window);
    if (list == nullptr) {
        return false;
    }
    RECT client{};
    GetClientRect(list, &client);
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    ScreenToClient(window, &origin);
    inWindow = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return true;
}

int32_t INT_ListHeight(HWND window) {
    RECT r{};
    return INT_ListRect(window, r) ? r.bottom - r.top : 0;
}

HWND INT_Child(HWND parent,
               const wchar_t* cls,
               const std::wstring& text,
               DWORD style,
               DWORD exStyle,
               int32_t x,
               int32_t y,
               int32_t w,
               int32_t h,
               int32_t id) {
    return CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void INT_SetFont(HWND control, HFONT font) {
    if (control != nullptr && font != nullptr) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
}

HWND INT_CardStatic(HWND list,
                    const std::wstring& text,
                    DWORD style,
                    DWORD exStyle,
                    int32_t x,
                    int32_t y,
                    int32_t w,
                    int32_t h,
                    HFONT font) {
    const HWND control = INT_Child(list, L"STATIC", text, style, exStyle, x, y, w, h, 0);
    INT_SetFont(control, font);
    LMChat_SubclassCardStatic(control);
    return control;
}

void INT_CardText(HWND list, const std::string& text, int32_t x, int32_t y, int32_t w, int32_t h) {
    const HWND edit =
        INT_Child(list, L"EDIT", LMChat_EditBoxText(plain::Trim(text)),
                  ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, WS_EX_CLIENTEDGE, x, y, w, h, 0);
    INT_SetFont(edit, LMChat_State().normalFont);
    SendMessageW(edit, EM_SETSEL, 0, 0);
}

bool INT_Shown(const ButtonDef& def, const LMChat_MessageNode& node) {
    switch (def.shownWhen) {
        case 1:
            return !plain::Trim(node.answer).empty();
        case 2:
            return !plain::Trim(node.thinking).empty();
        default:
            return true;
    }
}

void INT_UpdateSendCaption(HWND window, const char* caption) {
    LMChat_SetCtlText(window, kLMChatAction, caption);
}

LRESULT CALLBACK INT_CardStaticProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto previous = reinterpret_cast<WNDPROC>(GetPropW(control, kCardProcProperty));
    if (message == WM_ERASEBKGND) {
        RECT r{};
        GetClientRect(control, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, LMChat_BackBrush());
        return 1;
    }
    if (message == WM_NCDESTROY) {
        RemovePropW(control, kCardProcProperty);
    }
    return previous != nullptr ? CallWindowProcW(previous, control, message, wParam, lParam)
                               : DefWindowProcW(control, message, wParam, lParam);
}

}  // namespace

// --- geometry

int32_t LMChat_PitchForHeight(int32_t listHeight) {
    if (listHeight <= 0) {
        return 234;
    }
    return LMChat_ClampRange((listHeight - 26) / 2, 180, 360);
}

int32_t LMChat_CardHeightForPitch(int32_t pitch) {
    return pitch - 14;
}

int32_t LMChat_TextHeightForCard(int32_t cardHeight) {
    return std::max(44, (cardHeight - 76) / 2);
}

int32_t LMChat_PageForHeight(int32_t listHeight) {
    return listHeight >= 120 ? listHeight - 40 : 80;
}

int32_t LMChat_CardPitch(HWND window) {
    return LMChat_PitchForHeight(INT_List(window) != nullptr ? INT_ListHeight(window) : 0);
}

int32_t LMChat_CardHeight(HWND window) {
    return LMChat_CardHeightForPitch(LMChat_CardPitch(window));
}

int32_t LMChat_CardTextHeight(HWND window) {
    return LMChat_TextHeightForCard(LMChat_CardHeight(window));
}

int32_t LMChat_ListPageSize(HWND window) {
    return INT_List(window) != nullptr ? LMChat_PageForHeight(INT_ListHeight(window)) : kMissingPage;
}

// --- card plan

std::string LMChat_CardHeader(int32_t nodeId, int32_t position) {
    const LMChat_MessageNode* node = LMChat_Node(nodeId);
    if (node == nullptr) {
        return "";
    }
    if (!plain::Trim(node->answer).empty()) {
        const std::string a = plain::Trim(node->modelA);
        const std::string b = plain::Trim(node->modelB);
        std::string header = "Assistant (" + a;
        if (!b.empty() && plain::Lower(b) != plain::Lower(a)) {
            header += " + " + b;
        }
        return header + ")";
    }
    std::string header = "You (#" + std::to_string(position) + ")";
    if (node->edited != 0) {
        header += " [edited]";
    }
    return header;
}

LMChat_CardPlan LMChat_PlanCard(const RECT& list, int32_t scrollPos, int32_t nodeId, int32_t position) {
    LMChat_CardPlan plan;
    const LMChat_MessageNode* node = LMChat_Node(nodeId);
    if (node == nullptr) {
        return plan;
    }
    const int32_t H = list.bottom - list.top;
    const int32_t W = list.right - list.left;
    const int32_t pitch = LMChat_PitchForHeight(H);
    plan.height = LMChat_CardHeightForPitch(pitch);
    plan.textHeight = LMChat_TextHeightForCard(plan.height);
    plan.top = pitch * (position - 1) - scrollPos + kListMargin;
    if (plan.top + plan.height < -kSlack || plan.top > H + kSlack) {
        return plan;
    }
    plan.visible = true;
    plan.fullyVisible = plan.top >= 0 && plan.top + plan.height <= H;
    plan.header = LMChat_CardHeader(nodeId, position);
    const int32_t cardWidth = std::max(180, W - 40);
    plan.headerWidth = cardWidth;
    if (!plan.fullyVisible) {
        return plan;
    }
    const LMChat_EditState& edit = LMChat_Edit();
    int32_t rowWidth = 0;
    for (const ButtonDef& def : kButtons) {
        if (!INT_Shown(def, *node)) {
            continue;
        }
        std::string caption = def.caption;
        if (def.base == kLMChatCardEdit && edit.mode == kLMChatComposeEdit && edit.targetId == nodeId) {
            caption = "Save";
        }
        rowWidth += (plan.buttons.empty() ? 0 : kButtonGap) + def.width;
        plan.buttons.push_back({def.base + nodeId, caption, 0, def.width});
    }
    int32_t x = std::max(static_cast<int32_t>(list.left) + W - 46 - rowWidth, static_cast<int32_t>(list.left) + 16);
    for (LMChat_CardButton& button : plan.buttons) {
        button.x = x;
        x += button.width + kButtonGap;
    }
    plan.buttonTop = list.top + plan.top + 8;
    plan.headerWidth = std::max(140, cardWidth - rowWidth - 10);
    return plan;
}

// --- list

bool LMChat_IsCardButtonId(int32_t id) {
    for (const ButtonDef& def : kButtons) {
        if (id >= def.base + 1 && id <= def.base + kLMChatMaxNodes) {
            return true;
        }
    }
    return false;
}

void LMChat_ClearCards(HWND window) {
    const HWND list = INT_List(window);
    std::vector<HWND> doomed;
    if (list != nullptr) {
        for (HWND child = GetWindow(list, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            if (GetDlgCtrlID(child) != kLMChatEmptyLabel) {
                doomed.push_back(child);
            }
        }
    }
    if (window != nullptr) {
        for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
            if (LMChat_IsCardButtonId(GetDlgCtrlID(child))) {
                doomed.push_back(child);
            }
        }
    }
    for (HWND control : doomed) {
        DestroyWindow(control);
    }
}

void LMChat_BuildMessageCard(HWND window, int32_t nodeId, int32_t position) {
    RECT listRect{};
    const LMChat_MessageNode* node = LMChat_Node(nodeId);
    if (node == nullptr || !INT_ListRect(window, listRect)) {
        return;
    }
    const LMChat_CardPlan plan = LMChat_PlanCard(listRect, LMChat_Scroll().scrollPos, nodeId, position);
    if (!plan.visible) {
        return;
    }
    const HWND list = INT_List(window);
    const LMChat_WindowState& st = LMChat_State();
    const int32_t W = listRect.right - listRect.left;
    const int32_t cardWidth = std::max(180, W - 40);
    const int32_t y = plan.top;
    INT_CardStatic(list, L"", SS_ETCHEDFRAME | WS_CLIPSIBLINGS, WS_EX_STATICEDGE, kListMargin, y, W - 20, plan.height,
                   nullptr);
    INT_CardStatic(list, plain::Wide(plan.header), SS_LEFT, 0, 20, y + 8, plan.headerWidth, 22,
                   st.boldFont != nullptr ? st.boldFont : st.normalFont);
    INT_CardStatic(list, L"Prompt:", SS_LEFT, 0, 20, y + 28, cardWidth, 18, st.normalFont);
    INT_CardText(list, node->userText, 20, y + 44, cardWidth, plan.textHeight);
    INT_CardStatic(list, L"Answer:", SS_LEFT, 0, 20, y + plan.textHeight + 48, cardWidth, 18, st.normalFont);
    INT_CardText(list, node->answer, 20, y + plan.textHeight + 64, cardWidth, plan.textHeight);
    for (const LMChat_CardButton& button : plan.buttons) {
        const HWND control = INT_Child(window, L"BUTTON", plain::Wide(button.caption), WS_TABSTOP, 0, button.x,
                                       plan.buttonTop, button.width, kButtonHeight, button.id);
        INT_SetFont(control, st.normalFont);
        SetWindowPos(control, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
}

void LMChat_RebuildMessageList(HWND window) {
    const HWND list = INT_List(window);
    if (list == nullptr) {
        return;
    }
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    LMChat_ClearCards(window);
    const int32_t H = std::max(1, INT_ListHeight(window));
    int32_t contentHeight = H;
    const HWND empty = GetDlgItem(list, kLMChatEmptyLabel);
    if (LMChat_ConversationState().firstId != 0) {
        if (empty != nullptr) {
            ShowWindow(empty, SW_HIDE);
        }
        int32_t position = 0;
        for (int32_t id = LMChat_ConversationState().firstId; LMChat_NodeExists(id) && position < kLMChatMaxNodes;
             id = LMChat_Node(id)->nextId) {
            LMChat_BuildMessageCard(window, id, ++position);
        }
        contentHeight = LMChat_CardPitch(window) * position + 26;
    } else {
        LMChat_Scroll().scrollPos = 0;
        if (empty != nullptr) {
            ShowWindow(empty, SW_SHOW);
        }
    }
    LMChat_SetListContentHeight(window, contentHeight);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    LMChat_Redraw(window);
}

void LMChat_Redraw(HWND window) {
    if (window == nullptr) {
        return;
    }
    SendMessageW(window, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// --- scroll model

void LMChat_SetListContentHeight(HWND window, int32_t height) {
    LMChat_ListScroll& scroll = LMChat_Scroll();
    const int32_t H = std::max(1, INT_ListHeight(window));
    scroll.contentHeight = std::max(height, H);
    scroll.maxScroll = std::max(0, scroll.contentHeight - H);
    scroll.scrollPos = LMChat_ClampRange(scroll.scrollPos, 0, scroll.maxScroll);
    if (const HWND list = INT_List(window)) {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
        info.nMin = 0;
        info.nMax = scroll.maxScroll;
        info.nPage = 0;
        info.nPos = scroll.scrollPos;
        SetScrollInfo(list, SB_VERT, &info, TRUE);
    }
}

void LMChat_ScrollListTo(HWND window, int32_t offset, bool rebuild) {
    LMChat_ListScroll& scroll = LMChat_Scroll();
    const int32_t target = LMChat_ClampRange(offset, 0, scroll.maxScroll);
    if (target == scroll.scrollPos) {
        return;
    }
    scroll.scrollPos = target;
    if (rebuild) {
        LMChat_RebuildMessageList(window);
    } else if (const HWND list = INT_List(window)) {
        SetScrollPos(list, SB_VERT, target, TRUE);
    }
}

void LMChat_ScrollListBy(HWND window, int32_t delta) {
    LMChat_ScrollListTo(window, LMChat_Scroll().scrollPos + delta, true);
}

void LMChat_ScrollListToEnd(HWND window) {
    LMChat_ScrollListTo(window, LMChat_Scroll().maxScroll, true);
}

// --- composer edit state

int32_t LMChat_NodeHasFollowing(int32_t nodeId) {
    const LMChat_MessageNode* node = LMChat_Node(nodeId);
    return node != nullptr && node->nextId != 0 ? 1 : 0;
}

void LMChat_EnterEditMode(HWND window, int32_t nodeId) {
    const LMChat_MessageNode* node = LMChat_Node(nodeId);
    if (node == nullptr) {
        return;
    }
    LMChat_SetCtlText(window, kLMChatInput, plain::Trim(node->userText));
    LMChat_CurrentIQ() = node->iqSettings;
    LMChat_UpdateIQStatus(window);
    LMChat_SetCheck(window, kLMChatResearchOnce, LMChat_IsResearchNode(nodeId) ? 1 : 0);
    LMChat_EditState& edit = LMChat_Edit();
    edit.mode = kLMChatComposeEdit;
    edit.targetId = nodeId;
    edit.position = LMChat_NodePosition(nodeId);
    edit.banner = std::string(kLMChatEditingPrefix) + std::to_string(edit.position);
    edit.hasFollowing = LMChat_NodeHasFollowing(nodeId);
    INT_UpdateSendCaption(window, "Update");
    LMChat_ShowEditBar(window);
    LMChat_FocusInput(window);
}

void LMChat_EnterInsertMode(HWND window, int32_t nodeId) {
    if (!LMChat_NodeExists(nodeId)) {
        return;
    }
    LMChat_EditState& edit = LMChat_Edit();
    edit.mode = kLMChatComposeInsert;
    edit.targetId = nodeId;
    edit.position = LMChat_NodePosition(nodeId);
    edit.banner =
        std::string(kLMChatInsertingPrefix) + std::to_string(edit.position) + " (messages after will be deleted)";
    edit.hasFollowing = LMChat_NodeHasFollowing(nodeId);
    LMChat_SetCtlText(window, kLMChatInput, "");
    LMChat_SetCheck(window, kLMChatResearchOnce, 0);
    INT_UpdateSendCaption(window, "Insert");
    LMChat_ShowEditBar(window);
    LMChat_FocusInput(window);
}

void LMChat_CancelEdit(HWND window) {
    LMChat_Edit() = LMChat_EditState{};
    LMChat_SetCtlText(window, kLMChatInput, "");
    INT_UpdateSendCaption(window, "Send");
    LMChat_SetCheck(window, kLMChatResearchOnce, 0);
    LMChat_ShowEditBar(window);
    LMChat_FocusInput(window);
}

// The edit bar takes room from the list, so the window is laid out again and the cards follow.
void LMChat_ShowEditBar(HWND window) {
    if (window == nullptr) {
        return;
    }
    const LMChat_EditState& edit = LMChat_Edit();
    const int show = edit.mode != kLMChatComposeNew ? SW_SHOW : SW_HIDE;
    LMChat_SetCtlText(window, kLMChatPositionText, edit.banner);
    for (int32_t id : {kLMChatPositionFrame, kLMChatPositionText, kLMChatEditCancel}) {
        if (HWND control = GetDlgItem(window, id)) {
            ShowWindow(control, show);
        }
    }
    LMChat_Relayout(window);
    LMChat_RebuildMessageList(window);
}

void LMChat_SubclassCardStatic(HWND control) {
    if (control == nullptr) {
        return;
    }
    const LONG_PTR previous = SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&INT_CardStaticProc));
    SetPropW(control, kCardProcProperty, reinterpret_cast<HANDLE>(previous));
}

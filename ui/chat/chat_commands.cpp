// Command routing of the chat window: card buttons first, then the window's own buttons, then the input box. A
// button acts only on BN_CLICKED; its id with another notification is still its own and does nothing. No state of
// its own; window thread only.
#include "ui/chat/chat_commands.h"

#include "core/plain_text.h"
#include "net/clipboard.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_conversation.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_iq.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_window.h"

namespace {

// Turns a control's notification into an action by passing it along a chain of routers;
// LMChat_OnCommand asks the next one while the answer is -1. A card id is split by range into a
// base, which picks the action in INT_RunCard, and a node id, which names the turn; other buttons
// are looked up in kToolbar. The actions change the conversation directly or go through the hooks.
// A base added to this list needs its own case in INT_RunCard, because the default there deletes
// messages.
const int32_t kCardBases[] = {kLMChatCardBack,   kLMChatCardEdit,          kLMChatCardThink,
                              kLMChatCardRegen,  kLMChatCardCopyPrompt,    kLMChatCardCopyAnswer,
                              kLMChatCardDelete, kLMChatCardDeleteFromHere};

// A node that is gone leaves the clipboard as it was. White space around the text is not copied.
void INT_CopyNodeText(int32_t nodeId, bool answer) {
    const LMChat_MessageNode* node = LMChat_Node(nodeId);
    if (node != nullptr) {
        HTP_SetClipboardUtf8(plain::Trim(answer ? node->answer : node->userText));
    }
}

void INT_RunCard(HWND window, int32_t base, int32_t nodeId) {
    switch (base) {
        case kLMChatCardBack:
            LMChat_ContinueFromHere(window, nodeId);
            break;
        case kLMChatCardEdit:
            // The Edit button has two roles: on the card already being edited it sends, on another
            // card it loads that turn into the composer. While turn 7 is edited, Edit on card 9
            // moves the edit to turn 9.
            if (LMChat_Edit().mode == kLMChatComposeEdit && LMChat_Edit().targetId == nodeId) {
                LMCHAT_CALL_HOOK("LMChat_OnCardCommand", send, window);
            } else {
                LMChat_BeginEditMessage(window, nodeId);
            }
            break;
        case kLMChatCardThink:
            LMCHAT_CALL_HOOK("LMChat_OnCardCommand", showThinking, window, nodeId);
            break;
        case kLMChatCardRegen:
            LMCHAT_CALL_HOOK("LMChat_OnCardCommand", onRegenerate, window, nodeId);
            break;
        case kLMChatCardCopyPrompt:
        case kLMChatCardCopyAnswer:
            INT_CopyNodeText(nodeId, base == kLMChatCardCopyAnswer);
            break;
        case kLMChatCardDelete:
            LMChat_DeleteMessage(window, nodeId);
            break;
        default:
            LMChat_DeleteFromHere(window, nodeId);
            break;
    }
}

// With nothing selected the whole text is copied and the caret put back where it was.
void INT_CopyInput(HWND window) {
    const HWND box = GetDlgItem(window, kLMChatInput);
    if (box == nullptr) {
        return;
    }
    SetFocus(box);
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (start != end) {
        SendMessageW(box, WM_COPY, 0, 0);
        return;
    }
    // WM_COPY takes just the selection, so a bare caret needs the whole text selected for the
    // copy. start and end are equal here: a caret at 5 comes back as the empty selection 5 to 5.
    SendMessageW(box, EM_SETSEL, 0, -1);
    SendMessageW(box, WM_COPY, 0, 0);
    SendMessageW(box, EM_SETSEL, start, static_cast<LPARAM>(end));
}

void INT_PasteInput(HWND window) {
    if (HWND box = GetDlgItem(window, kLMChatInput)) {
        SetFocus(box);
        SendMessageW(box, WM_PASTE, 0, 0);
    }
}

void INT_ScrollByCards(HWND window, int32_t cards) {
    const LMChat_PartHooks& hooks = LMChat_Hooks();
    // Both hooks are needed, since the distance is the card count times the current pitch: -1 card
    // at a pitch of 234 scrolls by -234 pixels.
    if (hooks.scrollListBy != nullptr && hooks.cardPitch != nullptr) {
        hooks.scrollListBy(window, cards * hooks.cardPitch());
    } else {
        LMChat_HookSkipped("LMChat_OnToolbarCommand", "scrollListBy");
    }
}

// The window's own buttons and their actions.
struct ToolbarButton {
    int32_t id;
    void (*action)(HWND window);
};
// The lambdas capture nothing, so they convert to the plain function pointer in ToolbarButton. The
// arguments are expanded inside the lambda, where window means its own parameter.
#define LMCHAT_HOOK_ACTION(name, ...) \
    [](HWND window) { LMCHAT_CALL_HOOK("LMChat_OnToolbarCommand", name, __VA_ARGS__); }
// The close entry posts WM_CLOSE instead of sending it, so the command handler returns before the
// window begins to close.
const ToolbarButton kToolbar[] = {
    {kLMChatClose, [](HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }},
    {kLMChatSettings, LMCHAT_HOOK_ACTION(settingsDialog, window)},
    {kLMChatImport, LMCHAT_HOOK_ACTION(importText, window)},
    {kLMChatExport, LMCHAT_HOOK_ACTION(exportConversation, window)},
    {kLMChatClear, &LMChat_ClearConversation},
    {kLMChatPrimaryModel, LMCHAT_HOOK_ACTION(openProviderDialog, window, 1)},
    {kLMChatSecondaryModel, LMCHAT_HOOK_ACTION(openProviderDialog, window, 2)},
    {kLMChatConfigureIQ, &LMChat_ConfigureIQTools},
    {kLMChatUseTools, &LMChat_UpdateIQStatus},
    {kLMChatAction, LMCHAT_HOOK_ACTION(send, window)},
    {kLMChatImprove, LMCHAT_HOOK_ACTION(improvePrompt, window)},
    {kLMChatSuggest, LMCHAT_HOOK_ACTION(suggestNext, window)},
    {kLMChatCopy, &INT_CopyInput},
    {kLMChatPaste, &INT_PasteInput},
    {kLMChatUndo, LMCHAT_HOOK_ACTION(undoImprove, window)},
    {kLMChatDictate, LMCHAT_HOOK_ACTION(dictate, window)},
    {kLMChatAttach, LMCHAT_HOOK_ACTION(attachFile, window)},
    {kLMChatStop, LMCHAT_HOOK_ACTION(stop, window)},
    {kLMChatScrollUp, [](HWND window) { INT_ScrollByCards(window, -1); }},
    {kLMChatScrollDown, [](HWND window) { INT_ScrollByCards(window, 1); }},
    {kLMChatEditCancel, LMCHAT_HOOK_ACTION(cancelEdit, window)},
};
#undef LMCHAT_HOOK_ACTION

}  // namespace

// Ids base + 1 to base + 1000 belong to a base; 0 can mean "not this base" because node ids start
// at 1. The bases lie 1100 apart, so their ranges cannot overlap: 51107 is out of reach for 50000
// and gives 7 for 51100.
int32_t LMChat_CardIndexFromId(int32_t base, int32_t id) {
    return id > base && id < base + kLMChatMaxNodes + 1 ? id - base : 0;
}

int32_t LMChat_OnCardCommand(HWND window, int32_t notification, int32_t id) {
    for (int32_t base : kCardBases) {
        if (LMChat_CardIndexFromId(base, id) != 0) {
            if (notification == BN_CLICKED) {
                INT_RunCard(window, base, LMChat_CardIndexFromId(base, id));
            }
            return 0;
        }
    }
    return -1;
}

int32_t LMChat_OnToolbarCommand(HWND window, int32_t notification, int32_t id) {
    for (const ToolbarButton& button : kToolbar) {
        if (button.id == id) {
            if (notification == BN_CLICKED) {
                button.action(window);
            }
            return 0;
        }
    }
    return -1;
}

int32_t LMChat_OnInputNotify(HWND window, int32_t notification, int32_t id) {
    if (id != kLMChatInput) {
        return -1;
    }
    if (notification == EN_CHANGE) {
        // Suggest is enabled while running is 0 and the box holds nothing but white space, so
        // typing a first visible character disables it.
        const bool enable = LMChat_State().running == 0 && plain::Trim(LMChat_GetCtlText(window, id)).empty();
        if (HWND suggest = GetDlgItem(window, kLMChatSuggest)) {
            EnableWindow(suggest, enable ? TRUE : FALSE);
        }
    }
    return 0;
}

int32_t LMChat_OnCommand(HWND window, int32_t notification, int32_t id) {
    int32_t result = LMChat_OnCardCommand(window, notification, id);
    if (result == -1) {
        result = LMChat_OnToolbarCommand(window, notification, id);
    }
    if (result == -1) {
        result = LMChat_OnInputNotify(window, notification, id);
    }
    // To the caller 0 means taken and 1 means not ours; the -1 used between the routers does not
    // leave this function.
    return result == -1 ? 1 : result;
}

// Refused while a task runs: the worker reads the nodes that a clear would free.
void LMChat_ClearConversation(HWND window) {
    if (LMChat_IsBusy()) {
        LMChat_SetCtlText(window, kLMChatStatusLine, "Wait for the current task to finish.");
        MessageBeep(MB_ICONWARNING);
        return;
    }
    // With confirmation switched off the question is skipped. An answer other than Yes returns
    // before anything has been touched.
    if (LMChat_ConfirmDestructive() != 0 &&
        LMChat_ShowMessageBox(window, "Clear the entire conversation and draft?", "Confirm Clear",
                              MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }
    LMChat_ResetConversation();
    LMCHAT_CALL_HOOK("LMChat_ClearConversation", dropQueuedMessage);
    LMCHAT_CALL_HOOK("LMChat_ClearConversation", cancelEdit, window);
    // The scroll state goes back to its defaults before the list is rebuilt below, so the rebuild
    // does not start from the old offset.
    LMChat_Scroll() = LMChat_ListScroll{};
    LMChat_SetCtlText(window, kLMChatInput, "");
    LMCHAT_CALL_HOOK("LMChat_ClearConversation", deleteAutosaveFiles);
    LMCHAT_CALL_HOOK("LMChat_ClearConversation", clearAttachment);
    LMCHAT_CALL_HOOK("LMChat_ClearConversation", rebuildMessageList, window);
    LMCHAT_CALL_HOOK("LMChat_ClearConversation", normalizeModelSlots);
    LMChat_SetCtlText(window, kLMChatStatusLine, "Conversation cleared.");
}

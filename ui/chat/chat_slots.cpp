// The chat's model slots and the provider dialog hand-off. State: g_slots (for the life of the process), the
// dialog's result record and the dialog opener seam; all on the chat window's thread.
#include "ui/chat/chat_slots.h"

#include "ai/local/lms_instances.h"
#include "ai/local/provider_names.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "trading/hub/settings/settings_entry.h"
#include "trading/hub/settings/settings_hub_window.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_iq.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_provider.h"
#include "ui/chat/chat_window.h"

namespace {

// Keeps the provider and model texts of two slots and carries a choice from the provider dialog
// into them. LMChat_OpenProviderDialog clears g_dialog, marks a result as pending and starts a
// poll timer; LMChat_AcceptProviderDialog fills g_dialog and applies it at once if the chat window
// is open. LMChat_ApplyProviderDialogResult moves an accepted result into g_slots, refreshes the
// buttons and ends the polling. The pending flag and g_dialog.accepted must both be set before
// anything is taken.
constexpr UINT kProviderPollMs = 120;

LMChat_ModelSlots g_slots;
LMChat_ProviderDialogResult g_dialog;
LMChat_ProviderDialogOpenFn g_opener = nullptr;

// The hub call's own outcome is not looked at; the hub's window handle tells the caller whether a
// dialog is there.
HWND INT_OpenHubProviderPage(HWND owner) {
    INT_KT_ShowProviderDialog(owner);
    return SettingsHub_Window();
}

// Trims before cutting, so that leading blanks do not use up the 128 bytes.
std::string INT_Model(const std::string& model) {
    return LMChat_CutText(plain::Trim(model), kLMChatSlotModelBytes);
}

// Clearing the flag matters as much as the timer: with it at 0, LMChat_ApplyProviderDialogResult
// takes no result.
void INT_StopPolling(HWND window) {
    LMChat_State().providerDialogPending = 0;
    KillTimer(window, kLMChatTimerProviderPoll);
}

// Expects the normalized lower-case word. Every other word, the empty one included, counts as 1.
int32_t INT_ProviderKind(const std::string& word) {
    return word == "openrouter" ? 3 : word == "openai" ? 2 : word == "agnes" ? 4 : 1;
}

}  // namespace

LMChat_ModelSlots& LMChat_Slots() {
    return g_slots;
}

// Any slot number other than 2 means the primary. The texts are stored untrimmed, an empty one
// clears its field, and neither providerKind nor the buttons are touched.
void LMChat_SetSlot(int32_t slot, const std::string& provider, const std::string& model) {
    std::string& p = slot == 2 ? g_slots.secondaryProvider : g_slots.primaryProvider;
    std::string& m = slot == 2 ? g_slots.secondaryModel : g_slots.primaryModel;
    p = LMChat_CutText(provider, kLMChatSlotProviderBytes);
    m = LMChat_CutText(model, kLMChatSlotModelBytes);
}

// Trims on reading, as this and the other getters may meet texts that were stored with blanks
// around them.
std::string LMChat_GetPrimaryProvider() {
    return plain::Trim(g_slots.primaryProvider);
}

std::string LMChat_GetSecondaryProvider() {
    return plain::Trim(g_slots.secondaryProvider);
}

std::string LMChat_GetPrimaryModel() {
    return plain::Trim(g_slots.primaryModel);
}

std::string LMChat_GetSecondaryModel() {
    return plain::Trim(g_slots.secondaryModel);
}

LMChat_ProviderDialogResult& LMChat_ProviderDialog() {
    return g_dialog;
}

void LMChat_SetProviderDialogOpener(LMChat_ProviderDialogOpenFn fn) {
    g_opener = fn;
}

// The dialog's OK: the result is stored and, when the chat window is open, taken at once.
void LMChat_AcceptProviderDialog(const std::string& provider,
                                 const std::string& model,
                                 const std::string& secondModel,
                                 bool useSecondModel) {
    g_dialog.provider = provider;
    g_dialog.model = model;
    g_dialog.secondModel = secondModel;
    g_dialog.useSecondModel = useSecondModel ? 1 : 0;
    g_dialog.accepted = 1;
    if (HWND window = LMChat_GetWindow()) {
        LMChat_ApplyProviderDialogResult(window);
    }
}

int32_t LMChat_SlotButtonId(int32_t slot) {
    return slot == 2 ? kLMChatSecondaryModel : kLMChatPrimaryModel;
}

// The provider decides first: without one the slot shows its prompt even if a model is stored.
// With a provider but no model, the provider's display name stands alone.
std::string LMChat_SlotCaption(int32_t slot) {
    const std::string provider = LMChat_GetSlotProvider(slot);
    const std::string model = LMChat_GetSlotModel(slot);
    if (provider.empty()) {
        return slot == 2 ? "Secondary model" : "Select provider / model";
    }
    if (!model.empty()) {
        return LMChat_ProviderModelCaption(provider, model, slot == 2 ? 110 : 140);
    }
    return LMChat_ProviderDisplayName(LMChat_NormalizeProvider(provider));
}

// The check for the control lets callers refresh at a time when the button does not exist.
void LMChat_UpdateSlotButton(HWND window, int32_t slot) {
    if (window != nullptr && GetDlgItem(window, LMChat_SlotButtonId(slot)) != nullptr) {
        LMChat_SetCtlText(window, LMChat_SlotButtonId(slot), LMChat_SlotCaption(slot));
    }
}

void LMChat_RefreshModelUIImpl(HWND window) {
    LMChat_UpdateSlotButton(window, 1);
    LMChat_UpdateSlotButton(window, 2);
    LMChat_RefreshUseToolsBox(window);
    // While work is under way the status line carries its progress text, which this update would
    // replace.
    if (LMChat_GetGenerationStatus() == kLMChatIdle) {
        LMChat_UpdateIQStatus(window);
    }
}

void LMChat_RefreshModelUI(HWND window) {
    LMChat_RefreshModelUIImpl(window);
}

void LMChat_OpenProviderDialog(HWND window, int32_t slot) {
    if (window == nullptr) {
        return;
    }
    // Starts from a blank record, so that an accepted result left from an earlier dialog cannot be
    // taken for this one.
    g_dialog = LMChat_ProviderDialogResult{};
    g_dialog.targetSlot = slot == 2 ? 2 : 1;
    // Set before the opener runs, because an opener may call LMChat_AcceptProviderDialog before it
    // returns, and the result is ignored unless it is pending.
    LMChat_State().providerDialogPending = 1;
    g_dialog.dialog = (g_opener != nullptr ? g_opener : &INT_OpenHubProviderPage)(window);
    if (g_dialog.dialog != nullptr) {
        SetTimer(window, kLMChatTimerProviderPoll, kProviderPollMs, nullptr);
    } else {
        MCP_Log(kLogWarn, "LMChat_OpenProviderDialog: the provider dialog did not open");
        LMChat_State().providerDialogPending = 0;
    }
}

void LMChat_ApplyProviderDialogResult(HWND window) {
    if (window == nullptr) {
        return;
    }
    // Reached, for example, when the opener delivered its result before returning: the result was
    // applied, then the timer was started, and its first tick ends here.
    if (LMChat_State().providerDialogPending == 0) {
        KillTimer(window, kLMChatTimerProviderPoll);
        return;
    }
    if (g_dialog.accepted == 0) {
        // Not accepted and the dialog's window gone means the user cancelled. While the window
        // exists, the polling goes on.
        if (g_dialog.dialog == nullptr || IsWindow(g_dialog.dialog) == FALSE) {
            INT_StopPolling(window);
        }
        return;
    }
    const std::string word = LMChat_NormalizeProvider(g_dialog.provider);
    const std::string display = LMChat_ProviderDisplayName(word.empty() ? "lm-studio" : word);
    const std::string model = INT_Model(g_dialog.model);
    // A dialog opened for slot 2 changes only that slot, and useSecondModel plays no part.
    if (g_dialog.targetSlot == 2) {
        LMChat_SetSlot(2, display, model);
    } else {
        g_slots.primaryProvider = LMChat_CutText(display, kLMChatSlotProviderBytes);
        g_slots.providerKind = INT_ProviderKind(word);
        // A blank model leaves the primary's earlier one in place, whereas slot 2 takes over a
        // blank.
        if (!model.empty()) {
            g_slots.primaryModel = model;
        }
        // The second model runs under the provider just chosen for the primary; without it the
        // secondary slot is cleared.
        if (g_dialog.useSecondModel != 0) {
            LMChat_SetSlot(2, display, INT_Model(g_dialog.secondModel));
        } else {
            LMChat_ClearSecondary();
        }
    }
    LMCHAT_CALL_HOOK("LMChat_ApplyProviderDialogResult", markChanged, window);
    LMChat_RefreshModelUIImpl(window);
    // Keeps a later call from applying the same result again.
    g_dialog.accepted = 0;
    INT_StopPolling(window);
}

// Only the two model texts are written back; the provider words are worked out just for the
// choices made here.
void LMChat_NormalizeModelSlots() {
    const std::string primaryModel = plain::Trim(g_slots.primaryModel);
    std::string secondaryModel = plain::Trim(g_slots.secondaryModel);
    std::string primary = LMChat_NormalizeProvider(g_slots.primaryProvider);
    // Blank text stands for LM Studio. A provider text that is not blank but has no normalized
    // word stays empty and gets no local model filled in.
    if (primary.empty() && plain::Trim(g_slots.primaryProvider).empty()) {
        primary = "lm-studio";
    }
    std::string secondary = LMChat_NormalizeProvider(g_slots.secondaryProvider);
    // A secondary model without a provider is taken to run under the primary's.
    if (plain::Trim(g_slots.secondaryProvider).empty() && !secondaryModel.empty()) {
        secondary = primary;
    }
    LMChat_DetectLocalModels();
    std::string model = primaryModel;
    if (model.empty() && primary == "lm-studio") {
        model = LMChat_LoadedLocalModel(1);
    }
    // Two slots with the same local model, compared without regard to case, would name one
    // instance, so the secondary is rewritten to name the second.
    if (primary == "lm-studio" && secondary == "lm-studio" && !secondaryModel.empty() &&
        plain::Lower(secondaryModel) == plain::Lower(model)) {
        secondaryModel = LMS_FormatModelInstance(model, 2);
    }
    g_slots.primaryModel = INT_Model(model);
    g_slots.secondaryModel = INT_Model(secondaryModel);
    if (HWND window = LMChat_GetWindow()) {
        LMChat_RefreshModelUIImpl(window);
    }
}

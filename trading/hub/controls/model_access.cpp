// Provider and model accessors of a settings target.
//
// State: g_hooks, set once by the program's wiring before any settings window opens, read on window threads.
// Every other value is read from its owner at call time.
#include "trading/hub/controls/model_access.h"

#include "ai/local/lms_instances.h"
#include "ai/local/provider_names.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "trading/hub/controls/tw_controls.h"

namespace {

// Readers take no lock, so the hooks must be complete before the first of them runs. Until then
// every pointer is null and the routines below fall back to "no match", slot 0 or an empty text.
KT_SettingsTargetHooks g_hooks;

// The kind decides which owner is asked for provider and models; Other has no owner and reads as
// empty.
enum class TargetKind { TimerDialog, TradeConsole, DialogSlot, ChatWindow, MainWindow, Other };

// A test that was not supplied counts as "no", so classification simply goes on to the next kind.
bool INT_Is(bool (*test)(HWND), HWND window) {
    return test != nullptr && test(window);
}

// Kinds in the order every classifying routine tests them.
TargetKind INT_Classify(HWND target) {
    const KT_ModelCatalogHooks& shared = INT_KT_ModelCatalogHooks();
    // Must come first: a main-window hook that returns null would otherwise equal a null target
    // and make it MainWindow.
    if (target == nullptr) {
        return TargetKind::Other;
    }
    if (INT_Is(g_hooks.isSchedulerTimerWindow, target)) {
        return TargetKind::TimerDialog;
    }
    if (INT_Is(g_hooks.isTradingConsoleWindow, target)) {
        return TargetKind::TradeConsole;
    }
    if (INT_Is(shared.isDialogSlotWindow, target)) {
        return TargetKind::DialogSlot;
    }
    if (INT_Is(shared.isChatWindow, target)) {
        return TargetKind::ChatWindow;
    }
    // Compared by handle, after the predicates, so a window that already passed one of them keeps
    // that earlier kind.
    if (g_hooks.mainWindow != nullptr && g_hooks.mainWindow() == target) {
        return TargetKind::MainWindow;
    }
    return TargetKind::Other;
}

// The fallback 0 leads to slot A for a dialog and to the primary pair for the chat window.
int32_t INT_SettingsSlot() {
    return g_hooks.providerSettingsSlot != nullptr ? g_hooks.providerSettingsSlot() : 0;
}

int32_t INT_DialogSlot() {  // slots A, B, C; anything else edits slot A
    const int32_t slot = INT_SettingsSlot();
    // For example, 3 stays 3, while 0 or 4 becomes 1.
    return slot >= 1 && slot <= 3 ? slot : 1;
}

bool INT_ChatPrimary() {  // 2 edits the chat window's secondary pair, every other value its primary pair
    return INT_SettingsSlot() != 2;
}

// Without the hook the defaults stand: empty texts and no second model, which the public accessors
// report as "lm-studio" with an empty model.
KT_MainModelSettings INT_MainSettings() {
    return g_hooks.mainModelSettings != nullptr ? g_hooks.mainModelSettings() : KT_MainModelSettings{};
}

std::string INT_Call(std::string (*read)(HWND), HWND window) {
    return read != nullptr ? read(window) : std::string();
}

// Gives the owner's text as it stands; ProviderDialog_TargetProvider canonicalises it, so an empty
// result from a missing hook ends as "lm-studio".
std::string INT_RawProvider(HWND target, TargetKind kind) {
    const KT_ModelCatalogHooks& shared = INT_KT_ModelCatalogHooks();
    switch (kind) {
        case TargetKind::TimerDialog:
            return g_hooks.timerCtlText != nullptr ? g_hooks.timerCtlText(target, kKtTimerProviderCtlId) : "";
        case TargetKind::TradeConsole:
            return KT_GetCtlText(target, kKtProviderComboId);
        case TargetKind::DialogSlot:
            return shared.dialogSlotProvider != nullptr ? shared.dialogSlotProvider(target, INT_DialogSlot()) : "";
        case TargetKind::ChatWindow:
            return shared.chatProvider != nullptr ? shared.chatProvider(INT_ChatPrimary()) : "";
        case TargetKind::MainWindow:
            return INT_MainSettings().provider;
        case TargetKind::Other:
            break;
    }
    return std::string();
}

std::string INT_RawModel(HWND target, TargetKind kind, bool secondary) {
    const KT_ModelCatalogHooks& shared = INT_KT_ModelCatalogHooks();
    switch (kind) {
        case TargetKind::TimerDialog:
            return INT_Call(secondary ? g_hooks.timerSecondaryModel : g_hooks.timerPrimaryModel, target);
        case TargetKind::TradeConsole:
            return KT_GetCtlText(target, secondary ? kKtModelBComboId : kKtModelAComboId);
        case TargetKind::DialogSlot:  // a slot has one model
            // The condition covers both parts: a request for the secondary model yields an empty
            // text even when the hook is set.
            return !secondary && shared.dialogSlotModel != nullptr ? shared.dialogSlotModel(target, INT_DialogSlot())
                                                                   : "";
        case TargetKind::ChatWindow:  // the settings slot's model, whichever is asked for
            return shared.chatModel != nullptr ? shared.chatModel(INT_ChatPrimary()) : "";
        case TargetKind::MainWindow:
            return secondary ? INT_MainSettings().secondaryModel : INT_MainSettings().primaryModel;
        case TargetKind::Other:
            break;
    }
    return std::string();
}

// An empty or unknown provider runs on the local endpoint ("local" itself normalises to "lm-studio").
std::string INT_CanonicalProvider(const std::string& text) {
    // KT_ProviderIsUsable calls the normaliser directly instead, because there an unknown provider
    // must stay unknown and not turn into the local one.
    const std::string id = LMChat_NormalizeProvider(text);
    return id.empty() ? std::string("lm-studio") : id;
}

// A missing preparation is not an error: the caller still asks the client, which answers from its
// present state.
void INT_Prepare(void (*ensure)(), const char* provider) {
    if (ensure == nullptr) {
        MCP_Log(kLogDebug, std::string("KT_ProviderIsUsable: no client preparation for ") + provider);
        return;
    }
    ensure();
}

}  // namespace

void KT_SetSettingsTargetHooks(const KT_SettingsTargetHooks& hooks) {
    // Replaces the whole set: a hook left null in a later call clears the one set before.
    g_hooks = hooks;
}

std::string ProviderDialog_TargetProvider(HWND target) {
    return INT_CanonicalProvider(INT_RawProvider(target, INT_Classify(target)));
}

std::string ProviderDialog_TargetModel(HWND target, int32_t which) {
    return ProviderDialog_CleanModelText(INT_RawModel(target, INT_Classify(target), which == 2));
}

// A second LM Studio model is another model or a further loaded instance of the same one, never its first
// instance (":1"). The provider is canonicalised as ProviderDialog_TargetProvider does.
bool ProviderDialog_TargetUsesSecondModel(HWND target, const std::string& provider, const std::string& secondary) {
    const TargetKind kind = INT_Classify(target);
    if (kind == TargetKind::DialogSlot) {
        return false;
    }
    // The stored setting alone decides here; the provider and secondary arguments are ignored.
    if (kind == TargetKind::MainWindow) {
        return INT_MainSettings().useSecondModel;
    }
    // For other providers any non-blank secondary text counts, even one equal to the primary,
    // since instances matter only for LM Studio.
    if (INT_CanonicalProvider(provider) != "lm-studio") {
        return !plain::Trim(secondary).empty();
    }
    // The caller's text survives only for kind Other. Timer dialog and trade console are read
    // afresh, and the chat window is emptied, so it has no second local model.
    std::string model = secondary;
    if (kind == TargetKind::TimerDialog) {
        model = INT_Call(g_hooks.timerSecondaryModel, target);
    } else if (kind == TargetKind::TradeConsole) {
        model = KT_GetCtlText(target, kKtModelBComboId);
    } else if (kind == TargetKind::ChatWindow) {
        model.clear();
    }
    model = plain::Trim(model);
    std::string base;
    int32_t instance = 0;
    // An empty text is rejected before parsing. Text that does not parse as an instance counts as
    // another model; parsed instance 1 gives false, instance 2 gives true.
    return !model.empty() && (!LMS_ParseModelInstance(model, base, instance) || instance > 1);
}

bool KT_ProviderIsUsable(const std::string& provider) {
    const std::string id = LMChat_NormalizeProvider(provider);
    if (id.empty()) {
        return false;
    }
    // The local endpoint is accepted without preparation and without asking the client.
    if (id == "lm-studio") {
        return true;
    }
    // Preparation has to precede the final check, so that the client answers with the configured
    // key in place. Other providers go straight to that check.
    if (id == "openai") {
        INT_Prepare(g_hooks.ensureOpenAIContext, "openai");
    } else if (id == "openrouter") {
        INT_Prepare(g_hooks.ensureOpenRouterContext, "openrouter");
    }
    return LMChat_ProviderIsUsable(id);
}

void ProviderDialog_EnableSecondModel(HWND host) {
    if (host == nullptr) {
        return;
    }
    // A missing check box reads as unchecked, so label and list are then disabled.
    const BOOL on = KT_GetCheck(host, kKtHostUseSecondModelId) ? TRUE : FALSE;
    for (const int32_t id : {kKtHostSecondaryModelLabelId, kKtHostSecondaryModelListId}) {
        const HWND control = GetDlgItem(host, id);
        if (control != nullptr) {
            EnableWindow(control, on);
        }
    }
}

// Routes into the Settings Hub, its provider list, the hand-over of a committed provider to a dialog-arena slot,
// and the placement of new top-level windows.
//
// None of the provider, schedule, strategy, guardrail or paper settings has a window of its own: each route opens
// the Settings Hub on the section and page that hold them, and the hub finds the settings target from the owner.
//
// State: g_open and g_arena, installed by the program's wiring before any window opens and read on window
// threads; nothing is locked.
#include "trading/hub/settings/settings_entry.h"

#include "ai/local/provider_names.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_models.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/controls/model_access.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/settings/hub_fields.h"

namespace {

SettingsHub_OpenFn g_open = nullptr;
SettingsHub_ArenaHooks g_arena;

void INT_OpenHub(const char* route, HWND owner, int32_t section, int32_t page) {
    if (g_open == nullptr) {
        MCP_Log(kLogWarn, std::string(route) + ": the Settings Hub is not available; section " +
                              std::to_string(section) + " page " + std::to_string(page) + " not opened");
        return;
    }
    g_open(owner, section, page, nullptr);
}

// Moves the window's start inside [low, high) along one axis when the area has a size; a window longer than the
// area ends at its far edge.
int32_t INT_KeepInside(int32_t start, int32_t length, LONG low, LONG high) {
    if (high - low <= 0) {
        return start;
    }
    if (start < low) {
        start = low;
    }
    if (start + length > high) {
        start = high - length;
    }
    return start;
}

// "local" and every text that names no provider mean the local endpoint.
std::string INT_CanonicalProvider(const std::string& text) {
    const std::string id = LMChat_NormalizeProvider(text);
    return id.empty() ? std::string("lm-studio") : id;
}

int32_t INT_ArenaSlot() {
    const int32_t slot = g_arena.providerSettingsSlot != nullptr ? g_arena.providerSettingsSlot() : 0;
    return slot >= 1 && slot <= 3 ? slot : 1;
}

void INT_SkippedArenaStep(const char* step) {
    MCP_Log(kLogDebug, std::string("SettingsHub_ApplyProviderToSlot: no dialog arena for ") + step + ", skipped");
}

}  // namespace

void SettingsHub_SetOpenHook(SettingsHub_OpenFn open) {
    g_open = open;
}

void SettingsHub_SetArenaHooks(const SettingsHub_ArenaHooks& hooks) {
    g_arena = hooks;
}

void INT_KT_ShowSchedIQDialogEx(HWND owner, bool trading) {
    if (trading) {
        INT_OpenHub("INT_KT_ShowSchedIQDialogEx", owner, kSettingsHubSectionScheduler,
                    kSettingsHubPageTradingAutomation);
    } else {
        INT_OpenHub("INT_KT_ShowSchedIQDialogEx", owner, kSettingsHubSectionIQTools, kSettingsHubPagePipeline);
    }
}

void INT_KT_ShowSchedIQDialog(HWND owner) {
    INT_KT_ShowSchedIQDialogEx(owner, true);
}

void INT_KT_ShowProviderDialog(HWND owner) {
    INT_OpenHub("INT_KT_ShowProviderDialog", owner, kSettingsHubSectionProvider, 0);
}

void INT_KT_ShowStrategyDialog(HWND owner) {
    INT_OpenHub("INT_KT_ShowStrategyDialog", owner, kSettingsHubSectionTrading, kSettingsHubPageStrategyRisk);
}

void INT_KT_ShowGuardrailsDialog(HWND owner) {
    INT_OpenHub("INT_KT_ShowGuardrailsDialog", owner, kSettingsHubSectionTrading, kSettingsHubPageGuardrails);
}

void INT_KT_ShowPaperDialog(HWND owner) {
    INT_OpenHub("INT_KT_ShowPaperDialog", owner, kSettingsHubSectionTrading, kSettingsHubPagePaperWallet);
}

// Centred on the work area, or on the owner when it has one, then kept inside the work area; a window larger
// than the area starts at the area's far edge minus its size, raised to 0 when that is negative. A work area
// without a size leaves the defaults (or the owner-centred position) unchecked.
void KT_PlaceInWorkArea(const RECT& workArea,
                        const RECT* owner,
                        int32_t width,
                        int32_t height,
                        int32_t defaultLeft,
                        int32_t defaultTop,
                        int32_t& left,
                        int32_t& top) {
    const LONG areaWidth = workArea.right - workArea.left;
    const LONG areaHeight = workArea.bottom - workArea.top;
    left = areaWidth > 0 ? workArea.left + (areaWidth - width) / 2 : defaultLeft;
    top = areaHeight > 0 ? workArea.top + (areaHeight - height) / 2 : defaultTop;
    if (owner != nullptr) {
        left = owner->left + (owner->right - owner->left - width) / 2;
        top = owner->top + (owner->bottom - owner->top - height) / 2;
    }
    left = INT_KeepInside(left, width, workArea.left, workArea.right);
    top = INT_KeepInside(top, height, workArea.top, workArea.bottom);
    left = left < 0 ? 0 : left;
    top = top < 0 ? 0 : top;
}

// An owner that is gone, or whose rectangle cannot be read, counts as no owner.
void INT_KT_CenterOverOwner(HWND owner,
                            int32_t width,
                            int32_t height,
                            int32_t defaultLeft,
                            int32_t defaultTop,
                            int32_t& left,
                            int32_t& top) {
    RECT workArea{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0)) {
        workArea = RECT{};
    }
    RECT ownerRect{};
    const bool hasOwner = owner != nullptr && IsWindow(owner) && GetWindowRect(owner, &ownerRect);
    KT_PlaceInWorkArea(workArea, hasOwner ? &ownerRect : nullptr, width, height, defaultLeft, defaultTop, left, top);
}

// LM-Studio always, OpenAI and OpenRouter when their key is available; the current provider selected, else the
// first item. The list is the hub's own writing: no change is taken for an edit.
void SettingsHub_FillProviderCombo(HWND window, int32_t id, const std::string& currentProvider) {
    const HWND combo = window != nullptr ? GetDlgItem(window, id) : nullptr;
    if (combo == nullptr) {
        return;
    }
    const KT_ProgrammaticWrites own;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const bool openAi = KT_ProviderIsUsable("openai");
    const bool openRouter = KT_ProviderIsUsable("openrouter");
    SettingsHub_ComboAdd(window, id, LMChat_ProviderDisplayName("lm-studio"));
    if (openAi) {
        SettingsHub_ComboAdd(window, id, LMChat_ProviderDisplayName("openai"));
    }
    if (openRouter) {
        SettingsHub_ComboAdd(window, id, LMChat_ProviderDisplayName("openrouter"));
    }
    const std::string current = plain::Trim(currentProvider).empty() ? "lm-studio" : currentProvider;
    KT_SelectComboText(window, id, LMChat_ProviderDisplayName(current));
    if (SendMessageW(combo, CB_GETCURSEL, 0, 0) < 0) {
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
    }
}

// A dialog slot holds one model, so the secondary model and the flag are not handed on. The slot is the one the
// arena last asked the settings to edit (slot A when it names none).
void SettingsHub_ApplyProviderToSlot(HWND target,
                                     const std::string& provider,
                                     const std::string& primaryModel,
                                     const std::string& /*secondaryModel*/,
                                     bool /*useSecondModel*/) {
    if (target == nullptr) {
        MCP_Log(kLogWarn, "SettingsHub_ApplyProviderToSlot: no target window; nothing applied");
        return;
    }
    const std::string id = INT_CanonicalProvider(provider);
    const std::string cleaned = ProviderDialog_CleanModelText(primaryModel);
    // A cleaned model is never a placeholder, so only an empty one stands for "no model".
    const bool resolve = !cleaned.empty();
    const std::string model = resolve ? cleaned : "<None>";
    const int32_t slot = INT_ArenaSlot();
    if (g_arena.setSlotProviderModel != nullptr) {
        g_arena.setSlotProviderModel(target, slot, id, model, resolve);
    } else {
        INT_SkippedArenaStep("the slot's provider and model");
    }
    if (g_arena.refreshAfterProviderChange != nullptr) {
        g_arena.refreshAfterProviderChange(target, kSettingsHubProviderChangeReason);
    } else {
        INT_SkippedArenaStep("the refresh after a provider change");
    }
    if (g_arena.refreshSlotCaptions != nullptr) {
        g_arena.refreshSlotCaptions(target);
    } else {
        INT_SkippedArenaStep("the slot captions");
    }
    if (g_arena.updateSummary != nullptr) {
        g_arena.updateSummary(target);
    } else {
        INT_SkippedArenaStep("the summary");
    }
    RedrawWindow(target, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

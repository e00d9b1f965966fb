// Start-up wiring of the chat window's core parts. No state of its own.
#include "ui/chat/chat_wiring.h"

#include "trading/console/kt_models.h"
#include "ui/chat/chat_cards.h"
#include "ui/chat/chat_files.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_prompt_helper.h"
#include "ui/chat/chat_provider.h"
#include "ui/chat/chat_settings.h"
#include "ui/chat/chat_slots.h"
#include "ui/chat/chat_window.h"

namespace {

LMChat_CurrentModels INT_CurrentModels() {
    const LMChat_ModelSlots& s = LMChat_Slots();
    return {s.primaryProvider, s.secondaryProvider, s.primaryModel, s.secondaryModel};
}

void INT_ApplyCommandLineModels(HWND window, const std::string& modelA, const std::string& modelB) {
    if (!modelA.empty()) {
        LMChat_Slots().primaryModel = modelA.substr(0, kLMChatSlotModelBytes);
    }
    if (!modelB.empty()) {
        LMChat_Slots().secondaryModel = modelB.substr(0, kLMChatSlotModelBytes);
    }
    LMChat_RefreshModelUI(window);
}

}  // namespace

void LMChat_AddCoreHooks(LMChat_PartHooks& h) {
    h.rebuildMessageList = &LMChat_RebuildMessageList;
    h.redraw = &LMChat_Redraw;
    h.scrollListBy = &LMChat_ScrollListBy;
    h.scrollListTo = [](HWND window, int32_t offset) { LMChat_ScrollListTo(window, offset, true); };
    h.cardPitch = [] { return LMChat_CardPitch(LMChat_GetWindow()); };
    h.listPageSize = &LMChat_ListPageSize;
    h.enterEditMode = &LMChat_EnterEditMode;
    h.enterInsertMode = &LMChat_EnterInsertMode;
    h.cancelEdit = &LMChat_CancelEdit;

    h.importText = &LMChat_ImportText;
    h.exportConversation = &LMChat_ExportConversation;
    h.showThinking = &LMChat_ShowThinking;
    h.attachFile = &LMChat_AttachFile;
    h.clearAttachment = [] { LMChat_ClearAttachment(LMChat_GetWindow()); };
    h.attachmentActive = &LMChat_AttachmentActive;
    h.imageAttached = &LMChat_ImageAttached;

    h.settingsDialog = &LMChat_Settings;
    h.loadResearchSettings = &LMChat_LoadResearchSettings;
    h.loadUISettings = &LMChat_LoadUISettings;
    h.autosave = &LMChat_Autosave;
    h.deleteAutosaveFiles = &LMChat_DeleteAutosaveFiles;
    h.markChanged = &LMChat_MarkChanged;
    h.showResearchSettings = &LMChat_ShowResearchSettings;
    h.recoverDraft = &LMChat_RecoverDraft;

    h.improvePrompt = &LMChat_ImprovePrompt;
    h.suggestNext = &LMChat_SuggestNext;
    h.undoImprove = &LMChat_UndoImprove;
    h.onHelperDone = &LMChat_OnHelperDone;
    h.helperRunning = &LMChat_PromptHelperBusy;
    h.resetPromptHelper = &LMChat_ResetPromptHelper;

    h.openProviderDialog = &LMChat_OpenProviderDialog;
    h.applyProviderDialogResult = &LMChat_ApplyProviderDialogResult;
    h.autoSelectModelIfNeeded = [](HWND window) { LMChat_AutoSelectModelIfNeeded(window); };
    h.normalizeModelSlots = &LMChat_NormalizeModelSlots;
    h.refreshModelUI = &LMChat_RefreshModelUI;
    h.refreshUseToolsBox = &LMChat_RefreshUseToolsBox;
    h.primaryIsLocal = &LMChat_PrimaryIsLocal;
    h.currentModels = &INT_CurrentModels;
    h.applyCommandLineModels = &INT_ApplyCommandLineModels;
}

void LMChat_InstallCoreHooks() {
    LMChat_PartHooks hooks = LMChat_Hooks();
    LMChat_AddCoreHooks(hooks);
    LMChat_SetPartHooks(hooks);

    KT_ModelCatalogHooks catalog = INT_KT_ModelCatalogHooks();
    catalog.chatProvider = [](bool primary) {
        return primary ? LMChat_GetPrimaryProvider() : LMChat_GetSecondaryProvider();
    };
    catalog.chatModel = [](bool primary) { return primary ? LMChat_GetPrimaryModel() : LMChat_GetSecondaryModel(); };
    INT_KT_SetModelCatalogHooks(catalog);
}

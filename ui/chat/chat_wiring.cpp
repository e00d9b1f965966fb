// Start-up wiring of the chat window's core parts. No state of its own.
#include "ui/chat/chat_wiring.h"

#include "core/plain_text.h"
#include "trading/console/kt_models.h"
#include "ui/chat/chat_cards.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_dictation.h"
#include "ui/chat/chat_files.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_layout.h"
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

// The command line's research options become the composer's defaults: the time budget when one is given, the
// depth when it names one, and whether research answers list their sources.
void INT_ApplyCommandLineResearch(HWND window, const std::string& time, int32_t depth, int32_t sources) {
    LMChat_SettingsRecord& s = LMChat_Settings();
    if (!plain::Trim(time).empty()) {
        s.ResearchTimeBudgetSec = LMChat_ParseTimeBudget(time);
    }
    if (depth > 0) {
        s.ResearchMaxDepth = LMChat_ParseResearchDepth(std::to_string(depth), 6);
    }
    s.ResearchIncludeSources = sources != 0 ? 1 : 0;
    LMChat_ShowResearchSettings(window);
}

void INT_InstallDictationHooks() {
    LMChat_DictationHooks d{};
    d.chatWindow = &LMChat_GetWindow;
    d.insertAtCaret = &LMChat_InsertAtCaret;
    d.setStatus = [](HWND window, const std::string& text) { LMChat_SetCtlText(window, kLMChatStatusLine, text); };
    d.setGenerationStatus = &LMChat_SetGenerationStatus;
    d.setGenerationStatusText = &LMChat_SetGenerationStatusText;
    d.isClosePending = [](HWND) { return LMChat_State().closePending != 0; };
    d.closeIfPending = &LMChat_CloseIfPending;
    LMChat_SetDictationHooks(d);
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
    h.applyCommandLineResearch = &INT_ApplyCommandLineResearch;

    h.dictate = &LMChat_Dictate;
    h.onTranscriptionDone = &LMChat_OnTranscriptionDone;
    h.transcribing = &LMChat_IsTranscribing;
    h.showDictateButton = &LMChat_ShowDictateButton;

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
}

void LMChat_InstallCoreHooks() {
    LMChat_PartHooks hooks = LMChat_Hooks();
    LMChat_AddCoreHooks(hooks);
    LMChat_SetPartHooks(hooks);
    INT_InstallDictationHooks();

    KT_ModelCatalogHooks catalog = INT_KT_ModelCatalogHooks();
    catalog.chatProvider = [](bool primary) {
        return primary ? LMChat_GetPrimaryProvider() : LMChat_GetSecondaryProvider();
    };
    catalog.chatModel = [](bool primary) { return primary ? LMChat_GetPrimaryModel() : LMChat_GetSecondaryModel(); };
    catalog.acceptChatProvider = &LMChat_AcceptProviderDialog;
    catalog.providerDialogOpener = [](HWND& opener, int32_t& slot) {
        if (LMChat_State().providerDialogPending == 0 || LMChat_GetWindow() == nullptr) {
            return false;
        }
        opener = LMChat_GetWindow();
        slot = LMChat_ProviderDialog().targetSlot;
        return true;
    };
    INT_KT_SetModelCatalogHooks(catalog);
}

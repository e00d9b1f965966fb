// Routines of the chat window's other parts (message cards, worker and queue, files and attachments, settings and
// autosave, prompt helper, dictation, model slots) that the window, its controls and its conversation call. Each
// left null is a step skipped and logged. Installed once at start-up, before any chat window exists; read on the
// window thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct LMChat_IQSettings;

struct LMChat_CurrentModels {
    std::string providerA, providerB, modelA, modelB;
};

struct LMChat_PartHooks {
    // message list and cards
    void (*rebuildMessageList)(HWND window) = nullptr;
    void (*redraw)(HWND window) = nullptr;
    void (*scrollListBy)(HWND window, int32_t delta) = nullptr;
    void (*scrollListTo)(HWND window, int32_t offset) = nullptr;
    int32_t (*cardPitch)() = nullptr;
    int32_t (*listPageSize)(HWND window) = nullptr;
    void (*enterEditMode)(HWND window, int32_t nodeId) = nullptr;
    void (*enterInsertMode)(HWND window, int32_t nodeId) = nullptr;
    void (*cancelEdit)(HWND window) = nullptr;
    // worker, queue and message commands
    void (*send)(HWND window) = nullptr;
    void (*stop)(HWND window) = nullptr;
    void (*onRegenerate)(HWND window, int32_t nodeId) = nullptr;
    bool (*startRecalculationJob)(HWND window, int32_t kind, int32_t nodeId, const LMChat_IQSettings& s) = nullptr;
    void (*onWorkerDone)(HWND window, WPARAM kind) = nullptr;
    void (*updateJobStatusText)(HWND window) = nullptr;
    bool (*jobActive)() = nullptr;
    void (*dropQueuedMessage)() = nullptr;
    void (*resetJob)() = nullptr;
    // transcript, files and attachments
    void (*importText)(HWND window) = nullptr;
    void (*exportConversation)(HWND window) = nullptr;
    void (*showThinking)(HWND window, int32_t nodeId) = nullptr;
    void (*attachFile)(HWND window) = nullptr;
    void (*clearAttachment)() = nullptr;  // deletes the temporary picture too
    bool (*attachmentActive)() = nullptr;
    bool (*imageAttached)() = nullptr;
    // settings and autosave
    void (*settingsDialog)(HWND window) = nullptr;
    void (*loadResearchSettings)() = nullptr;
    void (*loadUISettings)() = nullptr;
    void (*autosave)(HWND window) = nullptr;
    void (*deleteAutosaveFiles)() = nullptr;
    void (*markChanged)(HWND window) = nullptr;
    void (*showResearchSettings)(HWND window) = nullptr;
    void (*recoverDraft)(HWND window) = nullptr;
    void (*applyCommandLineResearch)(HWND window, const std::string& time, int32_t depth, int32_t sources) = nullptr;
    // prompt helper
    void (*improvePrompt)(HWND window) = nullptr;
    void (*suggestNext)(HWND window) = nullptr;
    void (*undoImprove)(HWND window) = nullptr;
    void (*onHelperDone)(HWND window, WPARAM kind) = nullptr;
    bool (*helperRunning)() = nullptr;
    void (*resetPromptHelper)(HWND window) = nullptr;
    // dictation
    void (*dictate)(HWND window) = nullptr;
    void (*onTranscriptionDone)(HWND window) = nullptr;
    bool (*transcribing)() = nullptr;
    void (*showDictateButton)(HWND window) = nullptr;
    // provider, model and slots
    void (*openProviderDialog)(HWND window, int32_t slot) = nullptr;
    void (*applyProviderDialogResult)(HWND window) = nullptr;
    void (*autoSelectModelIfNeeded)(HWND window) = nullptr;
    void (*normalizeModelSlots)() = nullptr;
    void (*refreshModelUI)(HWND window) = nullptr;
    void (*refreshUseToolsBox)(HWND window) = nullptr;
    bool (*primaryIsLocal)() = nullptr;
    LMChat_CurrentModels (*currentModels)() = nullptr;
};

void LMChat_SetPartHooks(const LMChat_PartHooks& hooks);
const LMChat_PartHooks& LMChat_Hooks();
// Logs (debug level) that `routine` is not installed, naming the calling routine.
void LMChat_HookSkipped(const char* caller, const char* routine);

// Calls a void hook, or logs the skip; for the common "run it if installed" steps.
#define LMCHAT_CALL_HOOK(caller, name, ...)    \
    do {                                       \
        if (LMChat_Hooks().name != nullptr) {  \
            LMChat_Hooks().name(__VA_ARGS__);  \
        } else {                               \
            LMChat_HookSkipped(caller, #name); \
        }                                      \
    } while (0)

// The Settings Hub's Provider + Model page.
//
// The staged values live in the hub's staged record (hub_signatures.h); the model catalogue of the latest refresh,
// the refresh status and the provider selection are this module's own. A refresh runs as the trade console's
// model-list job for the provider page's slot: while it runs the model combos show the job's loading text, so the
// staging leaves the staged models as they are and the refresh does not write them back, and a staged selection is
// never lost to the loading text. A commit checks everything before it writes the first value.
//
// State: g_page (catalogue, status, the running job) and g_selection, on the hub's window thread.
#include "trading/hub/settings/settings_hub_provider_page.h"

#include "ai/local/provider_names.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_iq_options.h"
#include "trading/console/kt_jobs.h"
#include "trading/hub/controls/model_access.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/settings/hub_catalogues.h"
#include "trading/hub/settings/hub_fields.h"
#include "trading/hub/settings/hub_signatures.h"
#include "trading/hub/settings/settings_entry.h"
#include "trading/hub/settings/settings_hub_layout.h"
#include "trading/hub/settings/settings_hub_window.h"
#include "trading/intelligence/ti_text.h"

namespace {

constexpr int32_t kProviderList = 5501;
constexpr int32_t kRefreshButton = 5502;
constexpr int32_t kPrimaryModel = 5503;
constexpr int32_t kSecondaryModel = 5504;
constexpr int32_t kUseSecond = 5507;
constexpr int32_t kVisionProvider = 7636;
constexpr int32_t kVisionModel = 7637;
constexpr int32_t kSpeechModel = 7638;
constexpr int32_t kTargetLine = 7723;
constexpr int32_t kSchedulerModelsSubPage = 3;
constexpr size_t kErrorChars = 180;

// The timer dialog's vision and speech-to-text fields.
constexpr int32_t kTimerVisionProvider = 2208;
constexpr int32_t kTimerVisionModel = 2196;
constexpr int32_t kTimerSpeechModel = 2198;

constexpr char kNotRefreshed[] = "Not refreshed; current selections are retained.";
constexpr char kLoading[] = "Loading provider models...";

struct PageState {
    std::string catalogue;
    std::string status = kNotRefreshed;
    bool loading = false;  // a refresh of this page runs; its combos show the loading text
};

PageState g_page;
SettingsHub_ProviderSelection g_selection;

using Provider = SettingsHub_StagedProvider;

Provider& INT_Staged() {
    return SettingsHub_Staged().provider;
}

// A placeholder item ("<no models>", "<None>") is not a model.
bool INT_IsModel(const std::string& model) {
    const std::string m = plain::Trim(model);
    return !m.empty() && m[0] != '<';
}

bool INT_Fail(const std::string& message) {
    SettingsHub_ValidationMessage = message;
    return false;
}

bool INT_ProviderControlsShown() {
    const int32_t page = SettingsHub_ActivePage();
    return page == kHubPageProvider ||
           (page == kHubPageScheduler &&
            SettingsHub_ClampSubPage(page, SettingsHub_ActiveSubPage()) == kSchedulerModelsSubPage);
}

// What was typed into the model boxes is staged first: the job's loading text is about to replace it.
void INT_StartRefresh(HWND hub, bool force) {
    SettingsHub_StageProviderControls(hub);
    g_page.catalogue.clear();
    g_page.status = kLoading;
    // The engine refuses a second job for the page while one runs; the running one then completes as usual.
    if (INT_KT_StartModelsRefresh(hub, kProviderList, kPrimaryModel, kSecondaryModel, force,
                                  kKtModelsTargetProviderPage) != 0) {
        g_page.loading = true;
    }
}

// --- page routines
void INT_Load(HWND target) {
    Provider& p = INT_Staged();
    p.provider = ProviderDialog_TargetProvider(target);
    if (plain::Trim(p.provider).empty()) {
        p.provider = "lm-studio";
    }
    p.primaryModel = ProviderDialog_TargetModel(target, 1);
    p.secondaryModel = ProviderDialog_TargetModel(target, 2);
    p.useSecond = ProviderDialog_TargetUsesSecondModel(target, p.provider, p.secondaryModel) ? 1 : 0;
    const bool timer = INT_KT_IsSchedulerTimerWindow(target);
    p.visionProvider = timer ? SettingsHub_GetText(target, kTimerVisionProvider) : "OpenAI";
    p.visionModel = timer ? SettingsHub_GetText(target, kTimerVisionModel) : "";
    p.speechModel = timer ? SettingsHub_GetText(target, kTimerSpeechModel) : "";
    g_page.catalogue.clear();
    g_page.status = kNotRefreshed;
}

void INT_Stage(HWND hub) {
    SettingsHub_StageProviderControls(hub);
}

void INT_Fill(HWND hub) {
    const Provider& p = INT_Staged();
    SettingsHub_ComboSelectText(hub, kProviderList, LMChat_ProviderDisplayName(p.provider));
    if (!g_page.loading) {
        SettingsHub_SetTextIfChanged(hub, kPrimaryModel, p.primaryModel);
        SettingsHub_SetTextIfChanged(hub, kSecondaryModel, p.secondaryModel);
    }
    KT_SetCheck(hub, kUseSecond, p.useSecond);
    SettingsHub_EnableCtl(hub, kSecondaryModel, p.useSecond);
    SettingsHub_ComboSelectText(hub, kVisionProvider, p.visionProvider);
    SettingsHub_SetTextIfChanged(hub, kVisionModel, p.visionModel);
    SettingsHub_SetTextIfChanged(hub, kSpeechModel, p.speechModel);
}

void INT_ShowActive(HWND hub, int32_t) {
    SettingsHub_ShowProviderLine(hub);
}

bool INT_Commit(HWND) {
    const Provider& p = INT_Staged();
    if (plain::Trim(p.provider).empty()) {
        return INT_Fail("Choose a provider.");
    }
    if (!INT_IsModel(p.primaryModel)) {
        return INT_Fail("Choose a valid primary model.");
    }
    if (p.useSecond != 0 && !INT_IsModel(p.secondaryModel)) {
        return INT_Fail("Choose a valid secondary model or disable Use second model.");
    }
    if (!SettingsHub_CheckModelsInCatalogue(
            "The primary model is not in the latest provider catalog. Refresh or choose another model.",
            "The secondary model is not in the latest provider catalog. Refresh or choose another model.")) {
        return false;
    }
    g_selection = {p.provider, p.primaryModel, p.secondaryModel, p.useSecond};
    const HWND target = SettingsHub_CurrentTarget();
    if (INT_KT_IsDialogSlotWindow(target)) {
        SettingsHub_ApplyProviderToSlot(target, p.provider, p.primaryModel, p.secondaryModel, p.useSecond != 0);
    } else if (INT_KT_IsChatWindow(target) && INT_KT_ModelCatalogHooks().acceptChatProvider != nullptr) {
        INT_KT_ModelCatalogHooks().acceptChatProvider(p.provider, p.primaryModel, p.secondaryModel, p.useSecond != 0);
    } else if (INT_KT_IsSchedulerTimerWindow(target)) {
        SettingsHub_WriteTimerVisionFields(target);
    }
    MCP_Log(kLogInfo, plain::WideReplacing("SettingsHub: provider selection committed: provider=" + p.provider +
                                           ", primary=" + p.primaryModel + ", secondary=" + p.secondaryModel +
                                           ", use2nd=" + std::to_string(p.useSecond)));
    return true;
}

// A checked "Use second model" with no secondary model starts from the primary one.
void INT_OnUseSecond(HWND hub) {
    if (KT_GetCheck(hub, kUseSecond) && SettingsHub_GetText(hub, kSecondaryModel).empty()) {
        SettingsHub_SetText(hub, kSecondaryModel, SettingsHub_GetText(hub, kPrimaryModel));
    }
    SettingsHub_EnableCtl(hub, kSecondaryModel, KT_GetCheck(hub, kUseSecond) ? 1 : 0);
    SettingsHub_UpdateModified();
}

bool INT_Command(HWND hub, int32_t id, int32_t code) {
    if (SettingsHub_Refreshing()) {  // the hub's own writes
        return false;
    }
    if (id == kProviderList && code == CBN_SELCHANGE) {
        SettingsHub_UpdateModified();
        INT_StartRefresh(hub, false);
        SettingsHub_ShowProviderLine(hub);
        return true;
    }
    if (id == kRefreshButton && code == BN_CLICKED) {
        SettingsHub_UpdateModified();
        INT_StartRefresh(hub, true);
        SettingsHub_ShowProviderLine(hub);
        SettingsHub_ShowMessage("Loading models in background; current selections are preserved.");
        return true;
    }
    if (id == kUseSecond && code == BN_CLICKED) {
        INT_OnUseSecond(hub);
        return true;
    }
    // Typing into a model box is a text change of the combo's edit field.
    if (code == CBN_EDITCHANGE &&
        (id == kPrimaryModel || id == kSecondaryModel || id == kVisionModel || id == kSpeechModel)) {
        SettingsHub_UpdateModified();
        return true;
    }
    return false;
}

// The job's fields are read before the engine frees its record.
void INT_AsyncDone(HWND hub, int32_t jobId) {
    const std::string error = INT_KT_AsyncGet(jobId, "_Error");
    const bool ok = std::strtol(INT_KT_AsyncGet(jobId, "_Ok").c_str(), nullptr, 10) != 0;
    const std::string text = INT_KT_AsyncGet(jobId, "_Text");
    const bool ours = INT_KT_AsyncGet(jobId, "_Kind") == "MODELS" &&
                      INT_KT_AsyncGet(jobId, "_Target") == std::to_string(kKtModelsTargetProviderPage);
    INT_KT_HandleAsyncDone(hub, jobId);
    if (!ours) {
        return;
    }
    g_page.loading = false;
    SettingsHub_EnableCtl(hub, kSecondaryModel, KT_GetCheck(hub, kUseSecond) ? 1 : 0);
    g_page.catalogue = text;
    g_page.status = SettingsHub_RefreshOutcomeText(ok, error);
    if (INT_ProviderControlsShown()) {
        SettingsHub_StagePage();
        SettingsHub_ShowPage();
    } else {
        SettingsHub_ShowMessage("Model refresh completed; selections remain staged.");
    }
}

}  // namespace

SettingsHub_ProviderSelection& SettingsHub_ProviderSelectionRecord() {
    return g_selection;
}

void SettingsHub_InstallProviderPage() {
    SettingsHub_SetPageRoutines(kHubPageProvider, {&INT_Load, &INT_Stage, &INT_Fill, &INT_ShowActive, &INT_Commit,
                                                   &INT_Command, &INT_AsyncDone});
}

void SettingsHub_StageProviderControls(HWND hub) {
    Provider& p = INT_Staged();
    p.provider = LMChat_NormalizeProvider(SettingsHub_GetText(hub, kProviderList));
    if (!g_page.loading) {
        p.primaryModel = SettingsHub_GetText(hub, kPrimaryModel);
        p.secondaryModel = SettingsHub_GetText(hub, kSecondaryModel);
    }
    p.useSecond = KT_GetCheck(hub, kUseSecond) ? 1 : 0;
    p.visionProvider = SettingsHub_GetText(hub, kVisionProvider);
    p.visionModel = SettingsHub_GetText(hub, kVisionModel);
    p.speechModel = SettingsHub_GetText(hub, kSpeechModel);
}

void SettingsHub_WriteTimerVisionFields(HWND timer) {
    const Provider& p = INT_Staged();
    SettingsHub_SetText(timer, kTimerVisionProvider, p.visionProvider);
    SettingsHub_SetText(timer, kTimerVisionModel, p.visionModel);
    SettingsHub_SetText(timer, kTimerSpeechModel, p.speechModel);
}

void SettingsHub_ShowProviderLine(HWND hub) {
    SettingsHub_SetText(hub, kTargetLine,
                        "Target: " + SettingsHub_TargetName() + " | Refresh status: " + g_page.status);
}

const std::string& SettingsHub_ModelCatalogue() {
    return g_page.catalogue;
}

const std::string& SettingsHub_RefreshStatus() {
    return g_page.status;
}

std::string SettingsHub_RefreshOutcomeText(bool ok, const std::string& error) {
    if (ok) {
        return "Ready; provider response processed. Existing selections were preserved where valid.";
    }
    if (error.empty()) {
        return "Provider did not return a model catalog. Current selections were retained.";
    }
    return "Unavailable / authentication or connection error: " + INT_TI_Utf8Prefix(error, kErrorChars);
}

bool SettingsHub_CheckModelsInCatalogue(const std::string& primaryMessage, const std::string& secondaryMessage) {
    const Provider& p = INT_Staged();
    if (g_page.catalogue.empty()) {
        return true;  // no refresh has completed: nothing to check against
    }
    if (!SettingsHub_CatalogHasModel(g_page.catalogue, p.primaryModel)) {
        return INT_Fail(primaryMessage);
    }
    if (p.useSecond != 0 && !SettingsHub_CatalogHasModel(g_page.catalogue, p.secondaryModel)) {
        return INT_Fail(secondaryMessage);
    }
    return true;
}

/*
 * Connects the console's modules by filling hook structures with function pointers and handing
 * each one to the module that will call it. KT_InstallConsoleHooks is the entry point: it installs
 * the engine's hooks first and the windows' hooks after them, the latter including the manual
 * platform, which can also be installed on its own. Besides the wiring, a few small adapters live
 * here where a hook needs more than one existing function, such as the combined busy state and the
 * opening of a venue from the hub.
 */
#include "trading/console/kt_wiring.h"

#include "trading/console/kt_auto.h"
#include "trading/console/kt_balances.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_iq_options.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_live_apply.h"
#include "trading/console/kt_live_keys.h"
#include "trading/console/kt_models.h"
#include "trading/console/kt_paper_apply.h"
#include "trading/console/kt_paper_view.h"
#include "trading/console/kt_profile_binding.h"
#include "trading/console/kt_prompt.h"
#include "trading/console/kt_run_once.h"
#include "trading/console/kt_timer_results.h"
#include "trading/console/window/kt_window.h"
#include "trading/hub/controls/model_access.h"
#include "trading/hub/learning/learning_cycle.h"
#include "trading/hub/learning/learning_run.h"
#include "trading/hub/manual/manual_assist.h"
#include "trading/hub/manual/manual_exec.h"
#include "trading/hub/manual/manual_snapshot.h"
#include "trading/hub/manual/manual_view.h"
#include "trading/hub/persona/multi_persona.h"
#include "trading/hub/quickstart/quickstart_session.h"
#include "trading/hub/quickstart/quickstart_window.h"
#include "trading/hub/presets/strategy_presets.h"
#include "trading/hub/settings/hub_catalogues.h"
#include "trading/hub/settings/settings_entry.h"
#include "trading/hub/settings/settings_hub_iq_page.h"
#include "trading/hub/settings/settings_hub_provider_page.h"
#include "trading/hub/settings/settings_hub_scheduler_page.h"
#include "trading/hub/settings/settings_hub_trading_page.h"
#include "trading/hub/settings/settings_hub_window.h"
#include "trading/hub/venues/hub_window.h"

// Several operations can be busy at once, but only one is reported, and the order of the tests
// decides which. With a single run and a balance request both active the answer is kRunOnce. For
// models, only a refresh aimed at the console counts.
KT_BusyOperation INT_KT_CurrentBusyOperation() {
    if (INT_KT_RunOnceBusy()) {
        return KT_BusyOperation::kRunOnce;
    }
    if (INT_KT_StartAutoIsPending()) {
        return KT_BusyOperation::kStartAuto;
    }
    if (INT_KT_ModelsBusy(kKtModelsTargetConsole)) {
        return KT_BusyOperation::kModels;
    }
    if (INT_KT_BalanceBusy()) {
        return KT_BusyOperation::kBalance;
    }
    return INT_KT_LivePosBusy() ? KT_BusyOperation::kLivePositions : KT_BusyOperation::kNone;
}

namespace {

// The quick start's hand-over: the console of the venue, opened or brought to the front.
HWND INT_KT_OpenTradeConsoleWindow(HWND owner, const std::string& venue) {
    // The hook has to return a window, so the console is opened first and its handle is asked for
    // afterwards; asked earlier, it could not be that of a newly opened console.
    KT_OpenTradeConsole(owner, venue);
    return KT_TradeConsoleWindow();
}

// A venue chosen in the Trading Hub: Kraken and Binance to their front doors, every other venue to the quick start,
// placed where the hub was.
void INT_KT_OpenVenueFromHub(HWND owner, const std::string& venueKey, const RECT* placement) {
    // Any placement hint still pending is taken and dropped before the new one is set. Without
    // this, a call with a null placement could open the window at a position left over from an
    // earlier hand-over.
    RECT stale{};
    KT_TakeConsolePlacementHint(stale);
    if (placement != nullptr) {
        KT_SetConsolePlacementHint(*placement);
    }
    // The key is compared exactly, so the hub has to pass it in lower case. "Kraken" with a
    // capital would go to the quick start instead of the Kraken front door.
    if (venueKey == "kraken") {
        KT_OpenKraken(owner);
    } else if (venueKey == "binance") {
        KT_OpenBinance(owner);
    } else {
        KT_Beginner_Open(owner, venueKey);
    }
}

// The engine's parts: form state, profiles, readiness, paper and live application, balances, the decision prompt,
// the learning cycle, background jobs and runs.
void INT_KT_InstallEngineHooks() {
    KT_FormStateHooks form;
    form.showIqOptions = &INT_KT_ShowIqOptions;
    INT_KT_SetFormStateHooks(form);

    KT_ProfileBindingHooks profiles;
    profiles.updateReadiness = &INT_KT_UpdateReadiness;
    profiles.showIqOptions = &INT_KT_ShowIqOptions;
    profiles.startModelsRefresh = &INT_KT_StartModelsRefresh;
    INT_KT_SetProfileBindingHooks(profiles);

    // Readiness learns about running work only through this function, so a new kind of background
    // operation has to be added to INT_KT_CurrentBusyOperation before readiness can report it.
    KT_ReadinessHooks readiness;
    readiness.busyOperation = &INT_KT_CurrentBusyOperation;
    INT_KT_SetReadinessHooks(readiness);

    KT_PaperApplyHooks paper;
    // The position refresh is registered twice, once for the paper application and once through a
    // separate setter. If the refresh function is replaced, both places have to change together.
    paper.refreshPositions = &INT_KT_RefreshPositions;
    INT_KT_SetPaperApplyHooks(paper);
    INT_KT_SetRefreshPositionsHook(&INT_KT_RefreshPositions);

    KT_BalancesHooks balances;
    balances.loadKrakenKeys = &INT_KT_LoadKrakenKeys;
    balances.loadBinanceKeys = &INT_KT_LoadBinanceKeys;
    balances.krakenCashBalance = &INT_KT_KrakenCashBalance;
    balances.binanceCashBalance = &INT_KT_BinanceCashBalance;
    balances.showPaperBalance = &INT_KT_ShowPaperBalance;
    balances.quickStop = &INT_KT_QuickStop;
    INT_KT_SetBalancesHooks(balances);

    KT_PromptHooks prompt;
    prompt.multiPersonaAnalysis = &IQ_MP_RunAnalysis;
    INT_KT_SetPromptHooks(prompt);

    KT_LearningCycleHooks learning;
    learning.isPlaceholder = &INT_KT_IsPlaceholder;
    KT_Learning_SetCycleHooks(learning);

    // Jobs receive the single-run and pending-start tests separately. They are the same two
    // functions that INT_KT_CurrentBusyOperation asks first, so both routes agree on whether a run
    // is under way.
    KT_JobsHooks jobs;
    jobs.fetchModelCatalog = &INT_KT_FetchModelCatalog;
    jobs.applyModelCatalog = &INT_KT_ApplyProviderModelCatalogToCombos;
    jobs.updateReadiness = &INT_KT_UpdateReadiness;
    jobs.runOnceBusy = &INT_KT_RunOnceBusy;
    jobs.startAutoPending = &INT_KT_StartAutoIsPending;
    jobs.updateQuickStartSummary = &KT_Beginner_UpdateSummary;
    INT_KT_SetJobsHooks(jobs);

    // The run reads the last multi-persona summary from the same module whose analysis was given
    // to the prompt hooks above, so the two pointers belong together.
    KT_RunHooks run;
    run.learningStartAuto = &KT_Learning_StartAuto;
    run.multiPersonaSummary = &IQ_MP_LastSummary;
    INT_KT_SetRunHooks(run);
}

// The windows: settings targets, the manual platform, the console window, the quick start and the Trading Hub.
void INT_KT_InstallWindowHooks() {
    KT_SettingsTargetHooks targets;
    targets.isSchedulerTimerWindow = &INT_KT_IsSchedulerTimerWindow;
    targets.isTradingConsoleWindow = &INT_KT_IsTradingConsoleWindow;
    KT_SetSettingsTargetHooks(targets);

    KT_ModelCatalogHooks catalog;
    catalog.isDialogSlotWindow = &INT_KT_IsDialogSlotWindow;
    catalog.isChatWindow = &INT_KT_IsChatWindow;
    INT_KT_SetModelCatalogHooks(catalog);

    // The manual hooks are installed through the public function rather than repeated here, so
    // both ways of installing them give the same set.
    INT_KT_InstallManualPlatformHooks();

    KT_ConsoleWindowHooks window;
    window.centerOverOwner = &INT_KT_CenterOverOwner;
    window.showNextRunStatus = &INT_KT_ShowNextRunStatus;
    window.pollActiveTimer = &INT_KT_PollActiveTimer;
    window.handleStartAutoDone = &INT_KT_HandleStartAutoDone;
    window.cancelPendingStart = &INT_KT_StartAutoWindowClosing;
    KT_SetConsoleWindowHooks(window);

    // The quick start gets the same pair of placement functions that INT_KT_OpenVenueFromHub uses.
    // A position set by the hub can therefore be taken by the quick start, and one set by the
    // quick start goes through the same store.
    KT_BeginnerHooks quickStart;
    quickStart.openTradeConsole = &INT_KT_OpenTradeConsoleWindow;
    quickStart.setPlacementHint = &KT_SetConsolePlacementHint;
    quickStart.takePlacementHint = &KT_TakeConsolePlacementHint;
    KT_Beginner_SetHooks(quickStart);
    TradingHub_SetVenueOpener(&INT_KT_OpenVenueFromHub);
    SettingsHub_SetOpenHook(&SettingsHub_Open);
    SettingsHub_InstallIQToolsPage();
    SettingsHub_InstallProviderPage();
    SettingsHub_InstallSchedulerPage();
    SettingsHub_InstallTradingPage();
    KT_SetStrategySettingsTargetSource(&SettingsHub_CurrentTarget);
}

}  // namespace

// Execution and view are wired in both directions: the first structure gives execution its access
// to the owner window, the live switch, the snapshot, the preview and the number boxes, and the
// last two setters register the execute and close-position actions.
void INT_KT_InstallManualPlatformHooks() {
    KT_ManualExecHooks manual;
    manual.owner = &KT_Manual_Owner;
    manual.isLive = &KT_Manual_IsLive;
    manual.loadSnapshot = &KT_Manual_LoadSnapshot;
    manual.updatePreview = &KT_Manual_UpdatePreview;
    manual.readNumber = &KT_Manual_ReadNumber;
    manual.showNumber = &KT_Manual_ShowNumber;
    KT_Manual_SetExecHooks(manual);
    KT_Manual_SetExecuteHook(&KT_Manual_Execute);
    KT_Manual_SetClosePositionHook(&KT_Manual_ClosePosition);
}

void KT_InstallConsoleHooks() {
    INT_KT_InstallEngineHooks();
    INT_KT_InstallWindowHooks();
}

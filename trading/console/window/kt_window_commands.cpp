// The trade console's commands. Every handler is a fixed order of engine calls; refusals and failures are written
// by the engine into the result console. Live trading is armed only by the live arming check on a click of the
// live box; money moves only through the engine's routines, which pass the live-order gate themselves.

#include "trading/console/window/kt_window_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "ai/iq/iq_bridge.h"
#include "core/plain_text.h"
#include "trading/console/kt_auto.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_balances.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_paper_view.h"
#include "trading/console/kt_preflight.h"
#include "trading/console/kt_profile_binding.h"
#include "trading/console/kt_prompt.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_run_once.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_status.h"
#include "trading/console/kt_timer_results.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/live_gate.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/learning/learning_lab_window.h"
#include "trading/hub/manual/manual_view.h"
#include "trading/hub/persona/multi_persona.h"
#include "trading/hub/settings/settings_entry.h"

namespace {

// Turns a control id and its notification into engine calls. KT_ConsoleCommand sends the selection
// combos to OnSelection and other ids to OnButton, and its result tells the window procedure
// whether the command was handled. Handlers of the form's options write the shared settings first
// and then call Capture; the persona handlers change a copy of the persona settings and store it
// through StorePersonas. KT_ConsoleQuickAction reaches the same handlers as the buttons, from a
// message instead of a click.
constexpr int32_t kDebug = 3;
constexpr int32_t kInformation = 2;

// Ids that the handlers read, write or pass on. They have to match the console's control table;
// the live box and the AI symbol box are repeated as constants in the window's own source.
enum ControlId : int32_t {
    kProvider = 5202,
    kModelA = 5203,
    kModelB = 5204,
    kUseTools = 5214,
    kBetterPrompt = 5215,
    kMultiVote = 5216,
    kLiveBox = 5217,
    kAskAiWake = 5247,
    kAiSymbol = 5248,
    kMultiPersona = 5710,
    kJudge = 5711,
    kDemocracy = 5712,
    kPersonaCount = 5713,
    kMinAgreement = 5715,
};

KT_ConsoleDetailsBoxFn g_detailsBox = nullptr;

int DefaultDetailsBox(const std::string& text, const std::string& caption, UINT style) {
    // With no owner window the console stays enabled while the box is open, so further clicks can
    // reach these handlers. The converted strings are temporaries that last until MessageBoxW
    // returns.
    return MessageBoxW(nullptr, plain::WideReplacing(text).c_str(), plain::WideReplacing(caption).c_str(), style);
}

void Readiness(HWND console) {
    INT_KT_UpdateReadiness(console);
}

// The form is captured before readiness is redrawn: the readiness check puts the committed form back into the
// settings, which would undo the change not yet committed (the live mode, the IQ chain).
void Capture(HWND console, const char* source) {
    INT_KT_CaptureFormState(console, source);
    Readiness(console);
}

void RefreshModels(HWND console, bool force) {
    // `force` is true for the refresh button and false for a newly selected provider.
    INT_KT_StartModelsRefresh(console, kProvider, kModelA, kModelB, force, kKtModelsTargetConsole);
    Readiness(console);
}

// A shared option taken from its box, then the form captured under `source` and readiness redrawn.
void TakeOption(HWND console, int32_t& option, int32_t box, const char* source) {
    // `option` refers to a field of the shared settings, so this assignment changes the engine's
    // value at once, before the form is captured.
    option = KT_GetCheck(console, box) ? 1 : 0;
    Capture(console, source);
}

void OnPairMode(HWND console) {
    KT_Settings().pair_mode = KT_GetCheck(console, kAiSymbol) ? "ai" : "manual";
    Capture(console, "ui:pairmode");
}

void OnIqChain(HWND console) {
    // Both boxes are read whichever was clicked, and the edit starts from the effective chain, so
    // its other items are carried over.
    KT_Settings().iq_chain = INT_KT_EditIqChain(INT_KT_EffectiveIqChain(console), KT_GetCheck(console, kBetterPrompt),
                                                KT_GetCheck(console, kMultiVote));
    Capture(console, "ui:iq");
}

// Checking the box asks the arming check (which may warn and ask); unchecking never asks.
void OnLiveBox(HWND console) {
    // The arming check runs only for a checked box, because && stops at the first false. Any
    // answer other than 1 clears the box.
    if (KT_GetCheck(console, kLiveBox) && KT_CheckLiveArming(console) != 1) {
        KT_SetCheck(console, kLiveBox, 0);
    }
    // Read again, since a refusal has just cleared it: a refused click then takes the same path as
    // unchecking, with paper mode set and announced.
    const bool live = KT_GetCheck(console, kLiveBox);
    KT_Settings().execution_mode = live ? "live" : "paper";
    // Comes after the mode is set, so that the balance is asked for under the new mode.
    INT_KT_ShowExecutionBalance(console);
    if (live) {
        INT_KT_AppendResult(console, "[Mode] Shared execution surface switched to LIVE.");
        INT_KT_PaperFundFromBroker(console, false);
    } else {
        INT_KT_AppendResult(console, "[Mode] Paper trading active.");
    }
    Capture(console, "ui:live");
}

// The persona module and the engine's pre-check each keep the multi-persona settings: both are written.
void StorePersonas(const IQ_MP_Settings& mp) {
    IQ_MP_SetSettings(mp);
    KT_ConsoleSettings& s = KT_Settings();
    s.mp_enabled = mp.enabled;
    s.mp_mode = mp.mode;
    s.mp_count = mp.personaCount;
    s.mp_min_agreement = mp.minAgreement;
}

void OnMultiPersona(HWND console) {
    // Starts from the stored settings, so that changing one field leaves the other persona fields
    // as they were.
    IQ_MP_Settings mp = IQ_MP_GetSettings();
    mp.enabled = KT_GetCheck(console, kMultiPersona) ? 1 : 0;
    StorePersonas(mp);
    INT_KT_AppendResult(console, mp.enabled != 0 ? "[Multi-Persona] Enabled" : "[Multi-Persona] Disabled");
    Readiness(console);
}

void OnPersonaMode(HWND console, int32_t mode) {
    IQ_MP_Settings mp = IQ_MP_GetSettings();
    mp.mode = mode;
    StorePersonas(mp);
    // Both boxes are written, which leaves exactly one of them checked whatever the click did to
    // them.
    KT_SetCheck(console, kJudge, mode == kIqmpModeJudge ? 1 : 0);
    KT_SetCheck(console, kDemocracy, mode == kIqmpModeDemocracy ? 1 : 0);
}

// The number the combo's text starts with ("60%" gives 60), rounded; 0 for a text without one.
int32_t LeadingNumber(HWND console, int32_t id) {
    const std::string text = KT_GetCtlText(console, id);
    return static_cast<int32_t>(std::lround(std::strtod(text.c_str(), nullptr)));
}

void OnPersonaCount(HWND console) {
    IQ_MP_Settings mp = IQ_MP_GetSettings();
    // Keeps the count within 3 to 7: the text "9" gives 7, while a text without a number gives 0
    // and so becomes 3.
    mp.personaCount = std::clamp(LeadingNumber(console, kPersonaCount), 3, 7);
    StorePersonas(mp);
}

void OnMinAgreement(HWND console) {
    IQ_MP_Settings mp = IQ_MP_GetSettings();
    mp.minAgreement = LeadingNumber(console, kMinAgreement);
    StorePersonas(mp);
}

// `live` is 1 for live automation and 0 for paper. No outcome is looked at here, so the next-run
// label is rewritten after a refused request as well.
void OnQuick(HWND console, bool start, int32_t live) {
    if (start) {
        INT_KT_QuickStart(console, live);
    } else {
        INT_KT_QuickStop(console, live);
    }
    INT_KT_ShowNextRunStatus(console);
}

void OnStopAllIq(HWND console) {
    // The answer is kept whole for the result console; the quick status label gets only the
    // message taken from it.
    const std::string answer = MCP_IQ_StopAllOperations(1);
    INT_KT_AppendResult(console, "[IQ] Stop ALL: " + answer);
    KT_ConsoleSettings& s = KT_Settings();
    s.active_timer_id.clear();
    s.auto_status = "iq_stop";
    KT_SetCtlText(console, kKtAutoStatusLabelId, "Quick: " + MCP_IQ_ResultMessage(answer));
    INT_KT_ShowNextRunStatus(console);
    Readiness(console);
}

void OnRunOnce(HWND console) {
    INT_KT_RunOnce(console);
    INT_KT_RefreshPositions(console);
    INT_KT_ShowNextRunStatus(console);
}

void OnStartAuto(HWND console) {
    plain::Log(kInformation, "[KT_UI] START_AUTO button clicked");
    // This hands over a request, and its answer comes back as WM_KT_STARTAUTO_DONE. The log line
    // after it therefore says that the call returned, not that trading has started.
    KT_StartAuto(console, 0, 1);
    plain::Log(kInformation, "[KT_UI] START_AUTO request returned to UI thread");
    INT_KT_ShowNextRunStatus(console);
}

void OnStopAuto(HWND console) {
    INT_KT_StopAuto(console);
    INT_KT_RefreshPositions(console);
    INT_KT_ShowNextRunStatus(console);
}

void OnSyncNow(HWND console) {
    INT_KT_AppendResult(console, "[Sync] Manual refresh requested.");
    INT_KT_RefreshTimerList(console);
    INT_KT_RefreshPositions(console);
    Readiness(console);
    INT_KT_ShowNextRunStatus(console);
}

// Makes the same four calls as OnSyncNow, without the line in the result console and with the last
// two in the other order.
void OnRefresh(HWND console) {
    INT_KT_RefreshTimerList(console);
    INT_KT_RefreshPositions(console);
    INT_KT_ShowNextRunStatus(console);
    Readiness(console);
}

// The box is modal: the console's timer and the workers' messages keep being handled inside its loop.
void OnDetails(HWND console) {
    // Built before the box opens, so the text stays as it was at the click while ticks and
    // messages go on behind it.
    std::string report = INT_KT_BuildStatusReport(console);
    // Trimming serves this test alone; a report with content is shown as it was built.
    if (plain::TrimWhite(report).empty()) {
        report = "No summary details available.";
    }
    const KT_ConsoleDetailsBoxFn box = g_detailsBox != nullptr ? g_detailsBox : &DefaultDetailsBox;
    box(report, INT_KT_VenueDisplayName() + " Summary Details", MB_OK | MB_ICONINFORMATION);
}

void OnAiLab(HWND console) {
    INT_KT_AppendResult(console, "[AI Lab] Current winner profile: " + KT_Settings().winner_profile_name);
    KT_Learning_OpenDialog(console);
}

// Buttons and check boxes: any notification.
bool OnButton(HWND console, int32_t id) {
    KT_ConsoleSettings& s = KT_Settings();
    // True means that the id has a case here, even when the engine refused the request; false lets
    // the window procedure go on to the default handling.
    switch (id) {
        case 5231:
            INT_KT_SaveProfileFromForm(console);
            return true;
        case 5232:
            INT_KT_LoadProfileToForm(console);
            return true;
        case 5226:
            RefreshModels(console, true);
            return true;
        case 5227:
            INT_KT_ShowSchedIQDialog(console);
            return true;
        case 5229:
            INT_KT_ShowProviderDialog(console);
            return true;
        case 5241:
            INT_KT_ShowStrategyDialog(console);
            return true;
        case 5239:
            INT_KT_ShowGuardrailsDialog(console);
            return true;
        case 5240:
            INT_KT_ShowPaperDialog(console);
            return true;
        case 5235:
            OnAiLab(console);
            return true;
        case 5262:
            KT_Manual_OpenPlatform(console);
            return true;
        case 5228:
            OnSyncNow(console);
            return true;
        case 5243:
            OnDetails(console);
            return true;
        case kUseTools:
            TakeOption(console, s.use_iqtools, kUseTools, "ui:tools");
            return true;
        case kAskAiWake:
            TakeOption(console, s.allow_model_reschedule, kAskAiWake, "ui:wake");
            return true;
        case kAiSymbol:
            OnPairMode(console);
            return true;
        case kBetterPrompt:
        case kMultiVote:
            OnIqChain(console);
            return true;
        case kLiveBox:
            OnLiveBox(console);
            return true;
        case kMultiPersona:
            OnMultiPersona(console);
            return true;
        case kJudge:
            OnPersonaMode(console, kIqmpModeJudge);
            return true;
        case kDemocracy:
            OnPersonaMode(console, kIqmpModeDemocracy);
            return true;
        case 5251:
            // Buttons 5251 and 5252 start and stop paper automation; 5253 and 5254 do the same for
            // live.
            OnQuick(console, true, 0);
            return true;
        case 5252:
            OnQuick(console, false, 0);
            return true;
        case 5253:
            OnQuick(console, true, 1);
            return true;
        case 5254:
            OnQuick(console, false, 1);
            return true;
        case 5264:
            OnStopAllIq(console);
            return true;
        case 5218:
            OnRunOnce(console);
            return true;
        case 5219:
            OnStartAuto(console);
            return true;
        case 5220:
            OnStopAuto(console);
            return true;
        case 5221:
            OnRefresh(console);
            return true;
        case 5233:
            INT_KT_RequestBalance(console);
            return true;
        case 5260:
            INT_KT_ClosePositions(console);
            return true;
        case 5261:
            INT_KT_CloseSelectedPosition(console);
            return true;
        case 5222:
            INT_KT_CopyResultToClipboard(console);
            return true;
        case 5223:
            INT_KT_SetResultText(console, "");
            return true;
        case 5225:
            // Destroys the window directly, so WM_CLOSE is not sent and the cleanup rests on
            // WM_DESTROY. The handle is dead afterwards; returning true keeps the window procedure
            // from passing it on to the default handling.
            DestroyWindow(console);
            return true;
        default:
            return false;
    }
}

// Combos that act on a new selection only.
bool OnSelection(HWND console, int32_t id) {
    switch (id) {
        case 5230:
            INT_KT_LoadProfileToForm(console);
            return true;
        case kProvider:
            RefreshModels(console, false);
            INT_KT_CaptureFormState(console, "ui:provider");
            return true;
        case kPersonaCount:
            OnPersonaCount(console);
            return true;
        case kMinAgreement:
            OnMinAgreement(console);
            return true;
        default:
            return false;
    }
}

bool IsSelectionCombo(int32_t id) {
    // Has to list the same ids as OnSelection: one missing here would go to OnButton, which has no
    // case for it, and its selection would be ignored.
    return id == 5230 || id == kProvider || id == kPersonaCount || id == kMinAgreement;
}

std::string WithoutItem(const std::string& chain, const std::string& item) {
    std::stringstream in(chain);
    std::string kept, part;
    while (std::getline(in, part, ',')) {
        // A part is compared without its surrounding spaces but kept as written. Each match is
        // dropped, so "a,b,a" without "a" gives "b", and a chain made up of the item alone becomes
        // empty.
        if (plain::Trim(part) != item) {
            kept += kept.empty() ? part : "," + part;
        }
    }
    return kept;
}

}  // namespace

void KT_SetConsoleDetailsBox(KT_ConsoleDetailsBoxFn fn) {
    // Passing null brings the system message box back, as OnDetails then falls back to
    // DefaultDetailsBox.
    g_detailsBox = fn;
}

std::string INT_KT_EditIqChain(const std::string& chain, bool betterPrompt, bool multiVote) {
    std::string edited = INT_KT_NormalizeCsvList(chain);
    // Both flags are taken before the edits and stay right: one call either adds or removes an
    // item, and changing one item does not affect the other.
    const bool hasBetter = INT_KT_CsvListHas(edited, "betterprompt");
    const bool hasVote = INT_KT_CsvListHas(edited, "multivote");
    if (betterPrompt && !hasBetter) {
        // The two items go to opposite ends: "x" with both boxes on becomes
        // "betterprompt,x,multivote", and an empty chain becomes "betterprompt,multivote". An item
        // already present keeps its place.
        edited = edited.empty() ? "betterprompt" : "betterprompt," + edited;
    }
    if (multiVote && !hasVote) {
        edited = edited.empty() ? "multivote" : edited + ",multivote";
    }
    if (!betterPrompt && hasBetter) {
        edited = WithoutItem(edited, "betterprompt");
    }
    if (!multiVote && hasVote) {
        edited = WithoutItem(edited, "multivote");
    }
    return INT_KT_NormalizeCsvList(edited);
}

bool KT_ConsoleCommand(HWND console, int32_t id, UINT code) {
    if (IsSelectionCombo(id)) {
        // Focus, drop-down and other notifications of these combos give false and go on to the
        // default handling.
        return code == CBN_SELCHANGE && OnSelection(console, id);
    }
    return OnButton(console, id);
}

void KT_ConsoleQuickAction(HWND console, WPARAM action) {
    // The three values do what buttons 5218, 5251 and 5253 do; any other number is ignored.
    switch (action) {
        case 1:
            OnRunOnce(console);
            break;
        case 2:
            OnQuick(console, true, 0);
            break;
        case 3:
            OnQuick(console, true, 1);
            break;
        default:
            break;
    }
}

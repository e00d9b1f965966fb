// The command handlers of the Dialog Arena window.
#include "ui/arena/arena_commands.h"

#include <cstdio>
#include <memory>

#include "core/log.h"
#include "core/plain_text.h"
#include "tools/system/clipboard_tools.h"
#include "trading/hub/settings/settings_entry.h"
#include "ui/arena/arena_advanced.h"
#include "ui/arena/arena_contest.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_ids.h"
#include "ui/arena/arena_iqcfg.h"
#include "ui/arena/arena_jobs.h"
#include "ui/arena/arena_layout.h"
#include "ui/arena/arena_models.h"
#include "ui/arena/arena_paint.h"
#include "ui/arena/arena_rules.h"
#include "ui/arena/arena_run.h"
#include "ui/arena/arena_slots.h"
#include "ui/arena/arena_speech.h"
#include "ui/arena/arena_transcript.h"
#include "ui/iq/st_voice.h"

namespace {

// Maps the arena's command ids to actions, most of which are carried out by the arena's other
// modules. DialogForm_OnCommand offers an id to the tab, setup and action handlers in that order
// and stops at the first that knows it. The Actions menu feeds its choice back as a WM_COMMAND, so
// menu entries and buttons share the same cases. Two pieces of state live here: the template-load
// flag, which keeps the rules edit and the template list from driving each other, and the
// replaceable menu function.
constexpr int32_t kClicked = BN_CLICKED;
constexpr int32_t kSelChange = CBN_SELCHANGE;

// While true, a change of the rules text does not select "Custom", and a choice in the template
// list does not apply a template over the text being loaded.
bool g_templateLoad = false;

// TPM_RETURNCMD makes the call return the chosen id instead of posting a WM_COMMAND; 0 means the
// menu was dismissed or failed.
int32_t RealMenu(HWND window, HMENU menu, POINT at) {
    return static_cast<int32_t>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, window, nullptr));
}
// Not null at any time, since DialogForm_SetMenuTracker replaces null with RealMenu;
// ShowActionsMenu calls it without a check.
DialogForm_MenuFn g_menu = RealMenu;

void Summary(HWND window) {
    DialogForm_UpdateSummary(window);
}

void SetText(HWND window, int32_t id, const std::string& text) {
    DialogForm_SetCtlText(window, id, text);
}

// A missing list and a list without a selection both give -1, the value of CB_ERR.
int32_t SelectedIndex(HWND window, int32_t id) {
    const HWND list = GetDlgItem(window, id);
    return list != nullptr ? static_cast<int32_t>(SendMessageW(list, CB_GETCURSEL, 0, 0)) : -1;
}

void Relayout(HWND window) {
    Layout(window);
    DialogForm_EnsureFocus(window);
}

void ShowActionsMenu(HWND window) {
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        MCP_Log(kLogError, "Dialog Arena: CreatePopupMenu failed, code " + std::to_string(GetLastError()));
        return;
    }
    AppendMenuW(menu, MF_STRING, IDC_DA_REFRESH_MODELS, L"Refresh Models");
    AppendMenuW(menu, MF_STRING, IDC_DA_RESET, L"Reset All");
    AppendMenuW(menu, MF_STRING, kDialogSchedIQCommand, L"Schedule + IQ...");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDC_DA_CLEAR_CONV, L"Clear Conversation");
    // The menu opens at the lower left corner of the Actions button. GetWindowRect gives screen
    // coordinates, which is what TrackPopupMenu expects.
    RECT button = {};
    GetWindowRect(GetDlgItem(window, IDC_DA_ACTIONS), &button);
    const int32_t chosen = g_menu(window, menu, POINT{button.left, button.bottom});
    // The menu belongs to no window, so it must be destroyed by hand. This is done before the
    // command runs, because the command may take long and needs nothing but the id.
    DestroyMenu(menu);
    if (chosen != 0) {
        // The high word of wParam is 0, equal to BN_CLICKED, so cases that test for a click accept
        // the menu's commands too.
        SendMessageW(window, WM_COMMAND, static_cast<WPARAM>(chosen), 0);
    }
}

// Keeps the two panes on different slots by moving the list the user did not touch. If the left
// list is set to 1 while the right one is at 1, the right one goes to DialogForm_OtherPane(1) = 2.
// Two lists without a selection also compare equal, and the untouched one gets index 1.
void OnPaneChanged(HWND window, int32_t id) {
    const int32_t left = SelectedIndex(window, IDC_DA_LEFT_VIEW), right = SelectedIndex(window, IDC_DA_RIGHT_VIEW);
    if (left == right) {
        const bool leftChanged = id == IDC_DA_LEFT_VIEW;
        // CB_SETCURSEL sends no CBN_SELCHANGE, so this does not lead back into OnPaneChanged.
        SendDlgItemMessageW(window, leftChanged ? IDC_DA_RIGHT_VIEW : IDC_DA_LEFT_VIEW, CB_SETCURSEL,
                            static_cast<WPARAM>(DialogForm_OtherPane(leftChanged ? left : right)), 0);
    }
    DialogForm_ApplyTabVisibility(window);
    DialogForm_EnsureFocus(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Runs on each edit of the find box and just counts; moving to a match is left to the Find
// command. A query of blanks counts as empty and clears the status.
void OnFindTextChanged(HWND window) {
    const std::string query = plain::Trim(DialogForm_GetCtlText(window, IDC_DA_FIND_TEXT));
    if (query.empty()) {
        DialogForm_SetFindStatus(window, "");
        return;
    }
    // Text and query are both put in upper case, so the count ignores case. The conversion to wide
    // text comes first, as UpperUnicode works on wide strings.
    const std::wstring text = plain::UpperUnicode(plain::Wide(DialogForm_GetCtlText(window, IDC_DA_CONV)));
    DialogForm_SetFindCounter(window, 0, DialogForm_CountMatches(text, plain::UpperUnicode(plain::Wide(query))));
    SetText(window, IDC_DA_FIND_STATUS, "Find: Enter/F3 next, Shift prev");
}

// An empty path box is filled with the default transcript path, so the user sees where the export
// went and the next one uses the same file. If the path is still empty nothing is written, and a
// failed write is logged without a message box.
void ExportToLogFile(HWND window) {
    std::string path = plain::Trim(DialogForm_GetCtlText(window, IDC_DA_LOG_FILE));
    if (path.empty()) {
        path = DialogForm_TranscriptPath(window);
        SetText(window, IDC_DA_LOG_FILE, path);
    }
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    if (!path.empty() && !DialogForm_ExportDiscussion(path, DialogForm_TranscriptText(), now)) {
        MCP_Log(kLogWarn, "Dialog Arena: the discussion could not be appended to " + path);
    }
}

void StartTranscription(HWND window) {
    // On 0 the button stays enabled, so the user can try again.
    if (TranscribePrompt(window) != 0) {
        DialogForm_EnableCtl(window, IDC_DA_TRANSCRIBE, 0);  // enabled again when the transcript comes
    }
}

// Does not end the discussion itself: it raises the flag for the run to notice, drops the speech
// still queued and notes the request in the transcript.
void RequestStop(HWND window) {
    DialogForm_SetStopRequested(true);
    DialogForm_SpeechQueueClear();
    DialogForm_AppendTranscriptEntry(window, "Moderator says: discussion stop requested.");
}

void SwapStandpoints(HWND window) {
    // Kept aside because the next line overwrites box A; without the copy both boxes would end up
    // with B's text.
    const std::string a = DialogForm_GetCtlText(window, IDC_DA_STANDPOINT_A);
    SetText(window, IDC_DA_STANDPOINT_A, DialogForm_GetCtlText(window, IDC_DA_STANDPOINT_B));
    SetText(window, IDC_DA_STANDPOINT_B, a);
}

// An edit by the user means the text no longer matches the chosen template, so the list moves to
// "Custom". Either guard, the flag or DialogForm_RulesChangeGuard, suppresses that; the character
// count and the summary are updated in both cases.
void OnRulesChanged(HWND window) {
    DialogForm_UpdateRulesChars(window);
    if (!g_templateLoad && !DialogForm_RulesChangeGuard()) {
        DialogForm_SelectComboText(window, IDC_DA_TEMPLATE, "Custom");
    }
    Summary(window);
}

// The leading digits of the turn limit as typed (0 when there are none), held below 100000000.
int32_t TurnsValue(const std::string& text) {
    const std::string t = plain::Trim(text);
    int32_t value = 0;
    // The limit is tested before a digit is added, so the result has at most eight digits and
    // cannot overflow: "123456789" stops at 12345678. "12 turns" gives 12.
    for (size_t i = 0; i < t.size() && t[i] >= '0' && t[i] <= '9' && value < 10000000; ++i) {
        value = value * 10 + (t[i] - '0');
    }
    return value;
}

void RefreshModels(HWND window) {
    DialogForm_RefreshModelsAndCloud(window);
    // A path the user has entered is kept; just a blank box gets the default.
    if (plain::Trim(DialogForm_GetCtlText(window, IDC_DA_LOG_FILE)).empty()) {
        SetText(window, IDC_DA_LOG_FILE, DialogForm_TranscriptPath(window));
    }
}

}  // namespace

// Covers slots A and B only; the voice controls of slot C are not touched here.
void DialogForm_EnableVoiceRows(HWND window) {
    const bool a = DialogForm_GetCheck(window, IDC_DA_USE_A), b = DialogForm_GetCheck(window, IDC_DA_USE_B);
    DialogForm_EnableCtl(window, IDC_DA_VOICE_ON_A, a);
    DialogForm_EnableCtl(window, IDC_DA_VOICE_A, a);
    DialogForm_EnableCtl(window, IDC_DA_VOICE_ON_B, b);
    DialogForm_EnableCtl(window, IDC_DA_VOICE_B, b);
}

// Callers must switch the flag off again after filling the edit; if it stayed on, choices in the
// template list would have no effect.
void DialogForm_SetTemplateLoad(bool on) {
    g_templateLoad = on;
}

void DialogForm_SetMenuTracker(DialogForm_MenuFn fn) {
    g_menu = fn != nullptr ? fn : RealMenu;
}

int32_t DialogForm_OtherPane(int32_t changed) {
    // Gives the next index in a circle: 0 to 1, 1 to 2, 2 to 0. A negative index (no selection) is
    // taken as 0 and gives 1, so the result is a valid index that differs from a valid input.
    return ((changed < 0 ? 0 : changed) + 1) % 3;
}

bool DialogForm_ExportDiscussion(const std::string& path, const std::string& transcript, const SYSTEMTIME& now) {
    char stamp[64] = {};
    // A two-digit month and day with a four-digit year make 19 characters with the time, and the
    // suffix adds 16, well within the 64 of the buffer.
    std::snprintf(stamp, sizeof(stamp), "%02u-%02u-%04u %02u:%02u:%02u - Dialog export", now.wMonth, now.wDay,
                  now.wYear, now.wHour, now.wMinute, now.wSecond);
    // The chain stops at the first append that fails, so a false answer can leave a partial block,
    // such as the hyphens without the transcript, at the end of the file.
    return DialogForm_AppendLineToFile(path, std::string(64, '-')) && DialogForm_AppendLineToFile(path, stamp) &&
           DialogForm_AppendLineToFile(path, transcript);
}

// The full refresh after a change of provider or of the Use C box. Cloud state and slot use are
// settled before the layout runs, and the summary comes last so that it is built after all of
// them.
void DialogForm_RefreshAfterProviderChange(HWND window, int32_t clickedUseBox) {
    DialogForm_RefreshCloudState(window);
    DialogForm_EnsureOneSlotUsed(window, clickedUseBox);
    Layout(window);
    DialogForm_EnsureFocus(window);
    Summary(window);
}

int32_t DialogForm_HandleTabCommand(HWND window, int32_t id, int32_t) {
    if (id == IDC_DA_CLOSE) {
        // The handle is no longer valid after this call, so the handler returns at once, and its 1
        // keeps DialogForm_OnCommand from passing the window on to the other handlers.
        DestroyWindow(window);
        return 1;
    }
    if ((id >= IDC_DA_TAB_SETUP && id <= IDC_DA_TAB_THINKING) || id == IDC_DA_TAB_SETUP_ALIAS) {
        // The tab ids must be consecutive from IDC_DA_TAB_SETUP, as the tab index is the distance
        // from it. The alias id lies outside that calculation and is mapped to tab 0 directly.
        DialogForm_SetCurrentTab(id == IDC_DA_TAB_SETUP_ALIAS ? 0 : id - IDC_DA_TAB_SETUP);
        Layout(window);
        DialogForm_RepaintTabs(window);
        DialogForm_EnsureFocus(window);
        return 1;
    }
    return 0;
}

// Plain buttons act on any notification code. Edits, lists and check boxes test the code first,
// because they also report events such as focus changes that must not trigger the action.
int32_t DialogForm_HandleSetupCommand(HWND window, int32_t id, int32_t code) {
    switch (id) {
        case IDC_DA_RESET:
            DialogForm_ModeratorReset(window);
            return 1;
        case IDC_DA_CLEAR_INPUT:
            SetText(window, IDC_DA_ME_INPUT, "");
            return 1;
        case IDC_DA_CLEAR_STANDPOINT_A:
        case IDC_DA_CLEAR_STANDPOINT_B:
            SetText(window, id == IDC_DA_CLEAR_STANDPOINT_A ? IDC_DA_STANDPOINT_A : IDC_DA_STANDPOINT_B, "");
            return 1;
        case IDC_DA_PASTE_A:
        case IDC_DA_PASTE_B:
            SetText(window, id == IDC_DA_PASTE_A ? IDC_DA_STANDPOINT_A : IDC_DA_STANDPOINT_B,
                    plain::Utf8(INT_ClipboardGetText()));
            return 1;
        case IDC_DA_CLEAR_RULES:
            SetText(window, IDC_DA_RULES, "");
            return 1;
        case IDC_DA_TEMPLATE_RESET:
            if (code == kClicked) {
                // Applies "Default" by name, whatever the template list shows.
                DialogForm_ApplyRulesTemplate(window, "Default");
            }
            return 1;
        case IDC_DA_TEMPLATE_LOAD:
            if (code == kClicked) {
                DialogForm_LoadRules(window);
            }
            return 1;
        case IDC_DA_TEMPLATE_SAVE:
            if (code == kClicked) {
                DialogForm_SaveRules(window);
            }
            return 1;
        case IDC_DA_TEMPLATE:
            // The flag test keeps a selection change made during a load from replacing the rules
            // being loaded.
            if (code == kSelChange && !g_templateLoad) {
                DialogForm_ApplyRulesTemplate(window, DialogForm_GetCtlText(window, IDC_DA_TEMPLATE));
            }
            return 1;
        case IDC_DA_RULES:
            if (code == EN_CHANGE) {
                OnRulesChanged(window);
            }
            return 1;
        case IDC_DA_TOPIC:
        case IDC_DA_NAME_A:
        case IDC_DA_NAME_B:
        case IDC_DA_NAME_C:
            if (code == EN_CHANGE) {
                Summary(window);
            }
            return 1;
        case IDC_DA_ENABLE:
        case IDC_DA_VOICE_ON_A:
        case IDC_DA_VOICE_ON_B:
        case IDC_DA_VOICE_ON_C:
            if (code == kClicked) {
                Summary(window);
            }
            return 1;
        case IDC_DA_MODEL_A:
        case IDC_DA_MODEL_B:
        case IDC_DA_MODEL_C:
            if (code == kClicked) {
                DialogForm_OpenProviderDialog(window, id == IDC_DA_MODEL_A ? 1 : id == IDC_DA_MODEL_B ? 2 : 3);
            }
            return 1;
        case IDC_DA_IQ_A:
        case IDC_DA_IQ_B:
        case IDC_DA_IQ_C:
            if (code == kClicked) {
                DialogForm_OpenSlotIQDialog(window, id);
            }
            return 1;
        case IDC_DA_MAXTOK_A:
        case IDC_DA_MAXTOK_B:
            if (code == kSelChange) {
                DialogForm_OnMaxTokenListChanged(window, id);
            }
            return 1;
        case IDC_DA_ADV_A:
        case IDC_DA_ADV_B:
        case IDC_DA_ADV_C:
            if (code == kClicked) {
                // Turns the id into slot 1, 2 or 3, which needs the three IDC_DA_ADV ids to be
                // consecutive; ModelAdvDlg_Open ignores a slot outside that range.
                ModelAdvDlg_Open(window, id - IDC_DA_ADV_A + 1);
            }
            return 1;
        case IDC_DA_USE_A:
        case IDC_DA_USE_B:
            if (code == kClicked) {
                // Runs before the voice rows are set, because it may change the use boxes that
                // DialogForm_EnableVoiceRows reads.
                DialogForm_EnsureOneSlotUsed(window, id);
                DialogForm_EnableVoiceRows(window);
                Summary(window);
            }
            return 1;
        case IDC_DA_USE_C:
            if (code == kClicked) {
                // Unlike A and B, slot C takes the full refresh, including a new layout.
                DialogForm_RefreshAfterProviderChange(window, id);
            }
            return 1;
        case IDC_DA_MAX_TURNS:
            // The label follows the typing and is set once more when the box loses focus. Text
            // without leading digits gives a limit of 0.
            if (code == EN_CHANGE || code == EN_KILLFOCUS) {
                DialogForm_SetRoundLabel(window, 0, TurnsValue(DialogForm_GetCtlText(window, IDC_DA_MAX_TURNS)));
            }
            return 1;
        case IDC_DA_SPEAKER_VOICE:
        case IDC_DA_VOICE_A:
        case IDC_DA_VOICE_B:
        case IDC_DA_VOICE_C:
            if (code == kSelChange) {
                // The id tells which voice list was just changed; the reset in arena_contest.cpp
                // passes 0 because no list was.
                DialogForm_AssignDistinctVoices(window, id);
                Summary(window);
            }
            return 1;
        default:
            return 0;
    }
}

int32_t DialogForm_HandleActionCommand(HWND window, int32_t id, int32_t code) {
    switch (id) {
        case IDC_DA_CLEAR_CONV:
            // The stored conversation is cleared first, as the view is then refreshed from it; the
            // find status goes too because its matches are gone.
            DialogForm_ClearConversationText();
            DialogForm_RefreshTranscriptView(window);
            DialogForm_SetFindStatus(window, "");
            return 1;
        case IDC_DA_COPY_CONV:
            DialogForm_CopyConversation(window);
            return 1;
        case IDC_DA_FIND_TEXT:
            if (code == EN_CHANGE) {
                OnFindTextChanged(window);
            }
            return 1;
        case IDC_DA_FIND:
            // A negative key state means the key was down, so Shift together with Find searches
            // backwards.
            DialogForm_FindInTranscript(window, GetKeyState(VK_SHIFT) < 0);
            return 1;
        case IDC_DA_COPY_THINKING:
            DialogForm_CopyThinking(window);
            return 1;
        case IDC_DA_EXPORT_THINKING:
            DialogForm_ExportThinking(window);
            return 1;
        case IDC_DA_CLEAR_A:
        case IDC_DA_CLEAR_B:
            // The participant's stored text and the box on screen are cleared separately; leaving
            // out one would let them differ.
            DialogForm_ClearParticipantText(id == IDC_DA_CLEAR_A ? 1 : 2);
            SetText(window, id == IDC_DA_CLEAR_A ? IDC_DA_PARTICIPANT_A : IDC_DA_PARTICIPANT_B, "");
            return 1;
        case IDC_DA_CLEAR_PATH:
            SetText(window, IDC_DA_LOG_FILE, "");
            return 1;
        case IDC_DA_ACTIONS:
            if (code == kClicked) {
                ShowActionsMenu(window);
            }
            return 1;
        case IDC_DA_REFRESH_MODELS:
            RefreshModels(window);
            return 1;
        case IDC_DA_ARENA_VIEW:
            if (code == kClicked) {
                DialogForm_SetViewMode(!DialogForm_ViewMode());
                DialogForm_UpdateModeButton(window);
                Layout(window);
            }
            return 1;
        case IDC_DA_MODELS:
            if (code == kClicked) {
                // Opens the provider dialog for slot 3, the same as the model button of slot C.
                DialogForm_OpenProviderDialog(window, 3);
            }
            return 1;
        case kDialogSchedIQCommand:
            INT_KT_ShowSchedIQDialog(window);
            return 1;
        case IDC_DA_START:
            DialogForm_RunDiscussion(window);
            return 1;
        case IDC_DA_SWAP:
            SwapStandpoints(window);
            return 1;
        case IDC_DA_TRANSCRIBE:
            StartTranscription(window);
            return 1;
        case IDC_DA_STOP:
            RequestStop(window);
            return 1;
        case IDC_DA_SAVE:
            ExportToLogFile(window);
            return 1;
        case IDC_DA_SHOW_THINKING:
            if (code == kClicked) {
                Relayout(window);
            }
            return 1;
        case IDC_DA_LEFT_VIEW:
        case IDC_DA_RIGHT_VIEW:
            if (code == kSelChange) {
                OnPaneChanged(window, id);
            }
            return 1;
        case IDC_DA_VIEW:
            if (code == kSelChange) {
                const int32_t view = SelectedIndex(window, IDC_DA_VIEW);
                // Index 1 gives view 1; index 0 and the -1 of an empty selection both give view 0.
                DialogForm_SetDebateView(view == 1 ? 1 : 0);
                Relayout(window);
            }
            return 1;
        default:
            return 0;
    }
}

// The order matters for an id known to more than one handler: the first one wins and the later
// ones are not asked.
int32_t DialogForm_OnCommand(HWND window, int32_t id, int32_t code) {
    int32_t handled = DialogForm_HandleTabCommand(window, id, code);
    if (handled == 0) {
        handled = DialogForm_HandleSetupCommand(window, id, code);
    }
    if (handled == 0) {
        handled = DialogForm_HandleActionCommand(window, id, code);
    }
    return handled;
}

// The modal settings dialog "LM Chat Settings": the stored settings in, the confirmed ones saved to the registry
// and applied to the open chat window. State: the done flag of the open dialog; window thread only.
#include <cstdint>
#include <string>

#include "core/log.h"
#include "core/plain_text.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_dialog_template.h"
#include "ui/chat/chat_layout.h"
#include "ui/chat/chat_settings.h"
#include "ui/chat/chat_window.h"

namespace {

// Shows the settings in a modal box built in memory and takes them back when the user confirms.
// LMChat_Settings lays out the items of INT_Items and runs the box with INT_SettingsProc, which
// fills the fields through INT_SettingsInit on WM_INITDIALOG. OK runs INT_SettingsApply, which
// writes the shared record, saves it and updates an open chat window; Cancel and closing end the
// box without that step. The ids below tie the laid-out items to the code that fills and reads
// them, and g_done lets just the first closing action take effect.
enum : int32_t {
    kAutoSave = 7071,
    kConfirm = 7072,
    kShowThinking = 7073,
    kWordWrap = 7074,
    kFontSize = 7075,
    kOk = 7076,
    kCancel = 7077,
    kResearchFrame = 7078,
    kTimeBudget = 7079,
    kDepth = 7080,
    kSources = 7081,
    kIQTimeout = 7082,
    kResearchIQTimeout = 7083,
    kMaxTokens = 7084,
};

// Outlives the box, as it belongs to the process and not to one dialog, so WM_INITDIALOG has to
// clear it for the next one.
bool g_done = false;

// An id of -1 marks labels that no code here addresses. The texts given to the edit fields are
// placeholders that INT_SettingsInit overwrites. The group box starts at 88 and is 90 high, so it
// ends at 178, just below the last research row (164 + 12 = 176); a further row needs a taller
// frame, lower buttons and a taller dialog than 234.
std::vector<LMChat_DialogItem> INT_Items() {
    const DWORD check = BS_AUTOCHECKBOX | WS_TABSTOP;
    const DWORD box = ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER;
    // A drop-down list takes no typed text, so the combo boxes can yield only one of their entries
    // or nothing. Their item height covers the opened list as well, hence 120 and 140 against 14
    // for an edit field.
    const DWORD combo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    return {
        {kAutoSave, L"BUTTON", L"Auto-save conversation", check, 10, 8, 150, 12},
        {kConfirm, L"BUTTON", L"Confirm before clear", check, 10, 22, 150, 12},
        {kShowThinking, L"BUTTON", L"Show thinking by default", check, 10, 36, 170, 12},
        {kWordWrap, L"BUTTON", L"Word wrap", check, 10, 50, 100, 12},
        {-1, L"STATIC", L"Font size:", 0, 10, 68, 48, 12},
        {kFontSize, L"COMBOBOX", L"", combo, 62, 66, 60, 120},
        {-1, L"STATIC", L"Max tokens:", 0, 140, 68, 54, 12},
        {kMaxTokens, L"COMBOBOX", L"", combo, 198, 66, 82, 140},
        {kResearchFrame, L"BUTTON", L"One-shot Research Defaults", BS_GROUPBOX, 8, 88, 298, 90},
        {-1, L"STATIC", L"Time budget:", 0, 18, 104, 52, 12},
        {kTimeBudget, L"EDIT", L"10m", box, 74, 102, 46, 14},
        {-1, L"STATIC", L"e.g. 5m / 1h / 300s", 0, 126, 104, 120, 12},
        {-1, L"STATIC", L"Dive depth:", 0, 18, 120, 48, 12},
        {kDepth, L"EDIT", L"6", box, 74, 118, 46, 14},
        {kSources, L"BUTTON", L"Include sources in answer", check, 126, 120, 144, 12},
        {-1, L"STATIC", L"more iterations = slower but deeper research", 0, 18, 134, 172, 12},
        {-1, L"STATIC", L"engine limit: 300 depth", 0, 196, 134, 112, 12},
        {-1, L"STATIC", L"Chat IQ timeout:", 0, 18, 148, 66, 12},
        {kIQTimeout, L"EDIT", L"120s", box, 88, 146, 46, 14},
        {-1, L"STATIC", L"minimum used for normal LMChat IQ", 0, 140, 148, 148, 12},
        {-1, L"STATIC", L"Research IQ timeout:", 0, 18, 164, 74, 12},
        {kResearchIQTimeout, L"EDIT", L"360s", box, 96, 162, 46, 14},
        {-1, L"STATIC", L"minimum used after one-shot research", 0, 148, 164, 144, 12},
        {kOk, L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 176, 194, 56, 14},
        {kCancel, L"BUTTON", L"Cancel", WS_TABSTOP, 240, 194, 56, 14},
    };
}

// Loads both groups of settings before filling the controls, so that the box starts from the
// stored values.
void INT_SettingsInit(HWND dialog) {
    LMChat_LoadResearchSettings();
    LMChat_LoadUISettings();
    const LMChat_SettingsRecord& s = LMChat_Settings();
    LMChat_SetCheck(dialog, kAutoSave, s.AutoSaveConversation);
    LMChat_SetCheck(dialog, kConfirm, s.ConfirmDestructive);
    LMChat_SetCheck(dialog, kShowThinking, s.ShowThinkingDefault);
    LMChat_SetCheck(dialog, kWordWrap, s.WordWrapEnabled);
    // The sizes go in ascending order into a list without the sort style, which keeps an entry's
    // index equal to its size minus 8. Sorted as text, "10" would come before "8".
    for (int32_t points = 8; points <= 16; ++points) {
        LMChat_ComboAddString(dialog, kFontSize, std::to_string(points));
    }
    // Relies on that order and on a size from 8 to 16: 10 points selects index 2, 16 points index
    // 8.
    LMChat_ComboSetSel(dialog, kFontSize, s.UIFontPointSize - 8);
    LMChat_FillMaxTokensCombo(dialog, kMaxTokens, LMChat_NormalizeMaxTokens());
    LMChat_SetCtlText(dialog, kTimeBudget, LMChat_FormatTimeBudget(s.ResearchTimeBudgetSec));
    LMChat_SetCtlText(dialog, kDepth, std::to_string(s.ResearchMaxDepth));
    LMChat_SetCheck(dialog, kSources, s.ResearchIncludeSources);
    LMChat_SetCtlText(dialog, kIQTimeout, LMChat_FormatTimeBudget(s.IQSoftTimeoutSec));
    LMChat_SetCtlText(dialog, kResearchIQTimeout, LMChat_FormatTimeBudget(s.ResearchIQSoftTimeoutSec));
}

// Writes straight into the shared record, then saves it, then updates the window, because the
// later steps work from the record and not from the controls. Nothing is refused with a message:
// each text goes through a parser or clamp that yields the number to store.
void INT_SettingsApply(HWND dialog) {
    LMChat_SettingsRecord& s = LMChat_Settings();
    s.AutoSaveConversation = LMChat_GetCheck(dialog, kAutoSave) != 0 ? 1 : 0;
    s.ConfirmDestructive = LMChat_GetCheck(dialog, kConfirm) != 0 ? 1 : 0;
    s.ShowThinkingDefault = LMChat_GetCheck(dialog, kShowThinking) != 0 ? 1 : 0;
    s.WordWrapEnabled = LMChat_GetCheck(dialog, kWordWrap) != 0 ? 1 : 0;
    // With no size selected the text is empty and the leading number is 0, which the next line
    // turns into 10 points.
    int32_t points = static_cast<int32_t>(LMChat_LeadingNumber(LMChat_ComboGetText(dialog, kFontSize)));
    s.UIFontPointSize = LMChat_ClampFontPoints(points > 0 ? points : 10);
    s.ResearchTimeBudgetSec = LMChat_ParseTimeBudget(LMChat_GetCtlText(dialog, kTimeBudget));
    // The fallbacks 6, 120 and 360 match the texts "6", "120s" and "360s" in INT_Items; change
    // them together.
    s.ResearchMaxDepth = LMChat_ParseResearchDepth(LMChat_GetCtlText(dialog, kDepth), 6);
    s.ResearchIncludeSources = LMChat_GetCheck(dialog, kSources) != 0 ? 1 : 0;
    s.IQSoftTimeoutSec = LMChat_ParseTimeoutText(LMChat_GetCtlText(dialog, kIQTimeout), 120);
    s.ResearchIQSoftTimeoutSec = LMChat_ParseTimeoutText(LMChat_GetCtlText(dialog, kResearchIQTimeout), 360);
    s.MaxTokens = LMChat_ParseMaxTokens(LMChat_ComboGetText(dialog, kMaxTokens));
    LMChat_SetCtlText(dialog, kDepth, std::to_string(s.ResearchMaxDepth));
    LMChat_SaveResearchSettings();
    LMChat_SaveUISettings();
    MCP_Log(kLogInfo, "LMChat_Settings: applied max_tokens=" + std::to_string(s.MaxTokens) +
                          ", iq_timeout=" + std::to_string(s.IQSoftTimeoutSec) +
                          ", research_iq_timeout=" + std::to_string(s.ResearchIQSoftTimeoutSec) +
                          ", font_pt=" + std::to_string(s.UIFontPointSize));
    // Null when no chat window is open; the settings are then saved without being shown anywhere.
    if (HWND window = LMChat_GetWindow()) {
        LMChat_ShowResearchSettings(window);
        LMChat_ApplyUISettings(window);
        // The switch acts at once: turned on, it writes the files now instead of at the next
        // change; turned off, it removes those written earlier.
        if (s.AutoSaveConversation != 0) {
            LMChat_Autosave(window);
        } else {
            LMChat_DeleteAutosaveFiles();
        }
    }
}

// Serves the two ways out that discard the input. OK does not use it, since it has to set the flag
// before applying and not at the end.
void INT_End(HWND dialog, const char* line, INT_PTR result) {
    g_done = true;
    MCP_Log(kLogInfo, std::string("LMChat_Settings: ") + line);
    EndDialog(dialog, result);
}

INT_PTR CALLBACK INT_SettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // Without this reset a second dialog would find the flag of the first still set and
            // ignore its own buttons.
            g_done = false;
            INT_SettingsInit(dialog);
            // lParam is the parent handle that LMChat_Settings passed as the last argument of the
            // dialog call.
            LMChat_CenterDialog(dialog, reinterpret_cast<HWND>(lParam));
            return TRUE;
        case WM_COMMAND: {
            const int32_t id = LOWORD(wParam);
            // A button click has notification code 0, so edit and combo notifications are turned
            // away here. IDCANCEL is accepted besides the box's own ids because Windows sends it
            // for the Escape key.
            if (HIWORD(wParam) != 0 || (id != kOk && id != kCancel && id != IDCANCEL)) {
                return FALSE;
            }
            if (!g_done && id == kOk) {
                // Set before the work, so that a second command arriving while the settings are
                // applied finds the dialog done.
                g_done = true;
                MCP_Log(kLogInfo, "LMChat_Settings: OK pressed.");
                INT_SettingsApply(dialog);
                EndDialog(dialog, 1);
            } else if (!g_done) {
                INT_End(dialog, "Cancel pressed.", 0);
            }
            return TRUE;
        }
        case WM_CLOSE:
            if (!g_done) {
                INT_End(dialog, "WM_CLOSE.", 0);
            }
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

// Shares its name with the function that returns the settings record; the HWND argument selects
// this one. It returns after the box has closed.
void LMChat_Settings(HWND parent) {
    MCP_Log(kLogInfo, "LMChat_Settings: opening dialog, parent=" +
                          std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(parent))));
    const std::vector<WORD> tpl = LMChat_BuildDialogTemplate(
        L"LM Chat Settings", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 314, 234, INT_Items());
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(tpl.data()), parent,
                                &INT_SettingsProc, reinterpret_cast<LPARAM>(parent));
    // -1 means the box was never created; OK ends with 1 and Cancel with 0, and both are already
    // dealt with by then.
    if (result == -1) {
        MCP_Log(kLogWarn, "LMChat_Settings: the dialog could not be created");
        LMChat_ShowMessageBox(parent, "Could not create settings dialog window.", "LM Chat", MB_ICONWARNING);
    }
}

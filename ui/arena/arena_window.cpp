// The Dialog Arena window and its procedure.
#include "ui/arena/arena_window.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "core/log.h"
#include "core/plain_text.h"
#include "ui/arena/arena_commands.h"
#include "ui/arena/arena_contest.h"
#include "ui/arena/arena_control_table.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_iqcfg.h"
#include "ui/arena/arena_jobs.h"
#include "ui/arena/arena_layout.h"
#include "ui/arena/arena_models.h"
#include "ui/arena/arena_paint.h"
#include "ui/arena/arena_rules.h"
#include "ui/arena/arena_speech.h"
#include "ui/arena/arena_transcript.h"
#include "ui/iq/st_voice.h"

namespace {

constexpr int32_t kInitialWidth = 1240, kInitialHeight = 860;
constexpr int32_t kMinWidth = 1024, kMinHeight = 720;
constexpr UINT kPopulationDelayMs = 80;
constexpr UINT kBlinkMs = 320;
constexpr int32_t kDefaultTurns = 2000;
constexpr char kDefaultTopic[] = "Debate technical strengths and weaknesses and stay focused on objective comparison.";

struct WindowState {
    HWND window = nullptr;
    bool classRegistered = false;
};
WindowState g_win;

void RegisterFormClass() {
    if (g_win.classRegistered) {
        return;
    }
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DialogForm_WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    const HBRUSH back = DialogForm_BackBrush();
    wc.hbrBackground = back != nullptr ? back : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kDialogFormClass;
    g_win.classRegistered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    if (!g_win.classRegistered) {
        MCP_Log(kLogError, "ShowDialogForm: RegisterClassExW failed, code " + std::to_string(GetLastError()));
    }
}

void CreateControls(HWND window) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const DialogControlRow& row : kDialogControls) {
        const DWORD style = WS_CHILD | (row.visible ? WS_VISIBLE : 0) | row.style;
        const HWND control = CreateWindowExW(row.exStyle, row.cls, row.caption, style, 0, 0, 0, 0, window,
                                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)), instance, nullptr);
        if (control == nullptr) {
            continue;  // every later step skips a control that does not exist
        }
        DialogForm_ApplyGuiFont(control);
        if (row.checked != 0) {
            SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
        }
        if (row.limit > 0) {
            SendMessageW(control, EM_LIMITTEXT, static_cast<WPARAM>(row.limit), 0);
        }
        if (row.disabled != 0) {
            EnableWindow(control, FALSE);
        }
    }
    for (const int32_t id : {IDC_DA_MAXTOK_A_LABEL, IDC_DA_MAXTOK_A, IDC_DA_MAXTOK_B_LABEL, IDC_DA_MAXTOK_B}) {
        DialogForm_ShowCtl(window, id, 0);
    }
}

void FillLists(HWND window) {
    for (const int32_t id : {IDC_DA_LEFT_VIEW, IDC_DA_RIGHT_VIEW}) {
        for (const char* item : {"Thinking A", "Thinking B", "Thinking C"}) {
            DialogForm_AddComboItem(window, id, item);
        }
    }
    SendDlgItemMessageW(window, IDC_DA_LEFT_VIEW, CB_SETCURSEL, 0, 0);
    SendDlgItemMessageW(window, IDC_DA_RIGHT_VIEW, CB_SETCURSEL, 1, 0);
    DialogForm_AddComboItem(window, IDC_DA_VIEW, "Transcript");
    DialogForm_AddComboItem(window, IDC_DA_VIEW, "Participants");
    SendDlgItemMessageW(window, IDC_DA_VIEW, CB_SETCURSEL, 0, 0);
}

void DefaultTexts(HWND window) {
    DialogForm_SetTemplateLoad(true);
    DialogForm_FillRulesTemplates(window);
    DialogForm_SetCtlText(window, IDC_DA_RULES, DialogForm_RulesTemplateText("Default"));
    DialogForm_SetCtlText(window, IDC_DA_ME_INPUT, DialogForm_DefaultContestBrief());
    DialogForm_SetCtlText(window, IDC_DA_STANDPOINT_A, DialogForm_DefaultStandpointA());
    DialogForm_SetCtlText(window, IDC_DA_STANDPOINT_B, DialogForm_DefaultStandpointB());
    DialogForm_SetCtlText(window, IDC_DA_TOPIC, kDefaultTopic);
    DialogForm_SetTemplateLoad(false);
    DialogForm_UpdateRulesChars(window);
    DialogForm_UpdateSummary(window);
}

void HideContribution(HWND window) {
    for (const int32_t id : {IDC_DA_ME_LABEL, IDC_DA_ME_INPUT, IDC_DA_CLEAR_INPUT}) {
        DialogForm_ShowCtl(window, id, 0);
    }
    for (const int32_t id : {IDC_DA_ME_INPUT, IDC_DA_CLEAR_INPUT}) {
        const HWND control = GetDlgItem(window, id);
        if (control != nullptr) {
            const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
            SetWindowLongPtrW(control, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        }
    }
}

void OnTimer(HWND window, UINT_PTR id) {
    if (id == kDialogTimerModelPopulation) {
        DialogForm_PopulateAll(window);
    } else if (id == kDialogTimerBlink) {
        DialogForm_BlinkTick(window);
    } else if (id == kDialogTimerModelPoll) {
        DialogForm_OnModelPollTimer(window);
    }
}

void OnDpiChanged(HWND window, WPARAM wParam, LPARAM lParam) {
    const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
    DialogForm_OnDpiChanged(window, wParam);  // the new DPI, the button font and the tooltip width
    if (suggested != nullptr) {
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    Layout(window);
}

void OnDestroy(HWND window) {
    KillTimer(window, kDialogTimerModelPopulation);
    KillTimer(window, kDialogTimerBlink);
    KillTimer(window, kDialogTimerModelPoll);
    DialogForm_DetachWindow(window);  // tooltip, button font, DPI cache and run flag
    if (g_win.window == window) {
        g_win.window = nullptr;
    }
    DialogForm_SetStopRequested(true);  // a discussion loop still on the stack ends at its next check
    DialogForm_StopSpeech(true);
    DialogForm_SpeechLockFree();
    // An upload still running keeps its job: its result goes to the IQTools page, or the worker ends it.
    INT_ST_ForgetTranscriptionWindow(window);
}

}  // namespace

HWND DialogForm_Window() {
    return g_win.window;
}

POINT DialogForm_PlaceOver(const RECT* owner,
                           int32_t width,
                           int32_t height,
                           int32_t screenWidth,
                           int32_t screenHeight) {
    POINT at;
    if (owner != nullptr) {
        at.x = owner->left + (owner->right - owner->left - width) / 2;
        at.y = owner->top + (owner->bottom - owner->top - height) / 2;
    } else {
        at.x = std::max<LONG>((screenWidth - width) / 2, 0);
        at.y = (screenHeight - height) / 2;
    }
    at.y = std::max<LONG>(at.y, 0);
    return at;
}

void ShowDialogForm(HWND owner) {
    if (g_win.window != nullptr) {
        if (IsWindow(g_win.window)) {
            ShowWindow(g_win.window, SW_SHOWNORMAL);
            SetForegroundWindow(g_win.window);
            return;
        }
        g_win.window = nullptr;
    }
    RegisterFormClass();
    const int32_t dpi = DialogForm_GetDpi(owner);
    const int32_t w = DialogForm_ScaleBy(dpi, kInitialWidth), h = DialogForm_ScaleBy(dpi, kInitialHeight);
    RECT ownerRect = {};
    const bool hasOwner = owner != nullptr && GetWindowRect(owner, &ownerRect);
    const POINT at = DialogForm_PlaceOver(hasOwner ? &ownerRect : nullptr, w, h, GetSystemMetrics(SM_CXSCREEN),
                                          GetSystemMetrics(SM_CYSCREEN));
    const HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, kDialogFormClass, L"Dialog Arena",
                                        WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, at.x, at.y, w, h, owner,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        MCP_Log(kLogError, "ShowDialogForm: CreateWindowExW failed, code " + std::to_string(GetLastError()));
        DialogForm_MessageBox(nullptr, "Could not create dialog form.", "Error", MB_OK | MB_ICONERROR);
        return;
    }
    g_win.window = window;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetForegroundWindow(window);
}

int32_t DialogForm_OnCreate(HWND window) {
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    DialogForm_AttachWindow(window);
    DialogForm_BackBrush();
    DialogForm_EditBrush();
    DialogForm_EnsureGuiFont(window);
    DialogForm_RecreateButtonFont(window);
    DialogForm_SetCurrentTab(0);
    DialogForm_SetViewMode(false);
    DialogForm_SetDebateView(0);
    DialogForm_SetAdvancedRows(0);
    CreateControls(window);
    DialogForm_ApplyButtonFont(window);
    DialogForm_MakeButtonsOwnerDraw(window);
    for (const int32_t id : {IDC_DA_IQ_A, IDC_DA_IQ_B, IDC_DA_IQ_C}) {
        AddIQ(window, id);
        DialogForm_SetSlotIQConfig(window, id, IQCFG_Default());
    }
    DialogForm_InitVoices(window);
    FillLists(window);
    DialogForm_SetFindStatus(window, "");
    DialogForm_UpdateModeButton(window);
    DialogForm_ResetTalkStates(window);
    DialogForm_SetRoundLabel(window, 0, kDefaultTurns);
    DialogForm_UpdateAdvButtons(window);
    DefaultTexts(window);
    DialogForm_ScheduleModelPopulation(window);
    SetTimer(window, kDialogTimerBlink, kBlinkMs, nullptr);
    DialogForm_SetCtlText(window, IDC_DA_LOG_FILE, DialogForm_TranscriptPath(window));
    DialogForm_EnableVoiceRows(window);
    DialogForm_RefreshTranscriptView(window);
    HideContribution(window);
    DialogForm_CreateTooltips(window);
    DialogForm_ApplyTabVisibility(window);
    Layout(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    DialogForm_StartSpeech(window);
    return 0;
}

void DialogForm_PopulateAll(HWND window) {
    DialogForm_RunModelPopulation(window);  // stops timer 32001 first
    if (plain::Trim(DialogForm_GetCtlText(window, IDC_DA_LOG_FILE)).empty()) {
        DialogForm_SetCtlText(window, IDC_DA_LOG_FILE, DialogForm_TranscriptPath(window));
    }
}

void DialogForm_OnTranscriptionDone(HWND window) {
    STTranscription result;
    if (!INT_ST_TakeTranscription(window, result)) {
        return;  // a recording another window started
    }
    if (!plain::Trim(result.error).empty()) {
        DialogForm_MessageBox(nullptr, result.error, "Transcribe", MB_OK | MB_ICONWARNING);
    } else if (result.transcript.empty()) {
        DialogForm_MessageBox(nullptr, "Transcription finished with empty text.", "Transcribe",
                              MB_OK | MB_ICONINFORMATION);
    } else {
        const HWND focused = GetFocus();
        const int32_t target = focused != nullptr && focused == GetDlgItem(window, IDC_DA_STANDPOINT_B)
                                   ? IDC_DA_STANDPOINT_B
                                   : IDC_DA_STANDPOINT_A;
        std::string text = plain::Trim(DialogForm_GetCtlText(window, target));
        if (!text.empty()) {
            text += "\r\n";
        }
        DialogForm_SetCtlText(window, target, text + result.transcript);
    }
    DialogForm_EnableCtl(window, IDC_DA_TRANSCRIBE, 1);
}

LRESULT CALLBACK DialogForm_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            return DialogForm_OnCreate(hwnd);
        case WM_SIZE:
            Layout(hwnd);
            return 0;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            OnDestroy(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return DialogForm_OnEraseBkgnd(hwnd, reinterpret_cast<HDC>(wParam));
        case WM_GETMINMAXINFO:
            if (lParam != 0) {
                const int32_t dpi = DialogForm_GetDpi(hwnd);
                auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
                info->ptMinTrackSize.x = DialogForm_ScaleBy(dpi, kMinWidth);
                info->ptMinTrackSize.y = DialogForm_ScaleBy(dpi, kMinHeight);
            }
            return 0;
        case WM_DRAWITEM:
            return DialogForm_OnDrawItem(hwnd, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        case WM_CTLCOLOREDIT:
            return reinterpret_cast<LRESULT>(
                DialogForm_OnCtlColorEdit(hwnd, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
        case WM_CTLCOLORLISTBOX:
            return reinterpret_cast<LRESULT>(
                DialogForm_OnCtlColorListBox(hwnd, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
        case WM_CTLCOLORBTN:
            return reinterpret_cast<LRESULT>(
                DialogForm_OnCtlColorBtn(hwnd, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
        case WM_CTLCOLORSTATIC:
            return reinterpret_cast<LRESULT>(
                DialogForm_OnCtlColorStatic(hwnd, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
        case WM_COMMAND:
            if (DialogForm_OnCommand(hwnd, LOWORD(wParam), HIWORD(wParam)) != 0) {
                return 0;
            }
            break;
        case WM_TIMER:
            OnTimer(hwnd, wParam);
            return 0;
        case WM_DPICHANGED:
            OnDpiChanged(hwnd, wParam, lParam);
            return 0;
        case kSTTranscribeDoneMsg:
            DialogForm_OnTranscriptionDone(hwnd);
            return 0;
        case kDialogMsgTalkState:
            DialogForm_OnTalkStateMessage(hwnd, wParam, lParam);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

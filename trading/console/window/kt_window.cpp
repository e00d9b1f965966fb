// The trade console window. Module state (one console at a time) belongs to the thread that opened the window:
// its handle, the venue it was opened for, the class flag, the placement hint and the hooks. No lock: only that
// thread reads or writes it. All trading logic stays in the engine; the window creates and arranges its controls,
// paints its stage bands and hands the engine's notifications to the engine's handlers.

#include "trading/console/window/kt_window.h"

#include <algorithm>

#include "core/plain_text.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_paper_view.h"
#include "trading/console/kt_preflight.h"
#include "trading/console/kt_profile_binding.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_vocab.h"
#include "trading/console/window/kt_window_commands.h"
#include "trading/console/window/kt_window_layout.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/settings/settings_entry.h"
#include "trading/hub/learning/learning_files.h"
#include "trading/hub/learning/learning_run.h"
#include "trading/hub/pairs/pair_lists.h"
#include "trading/hub/presets/strategy_presets.h"

namespace {

// Opens, paints and runs one console window. KT_OpenTradeConsole sets the venue, reuses or
// destroys an open console, registers the class and creates the window; WM_CREATE runs OnCreate
// inside that creation call. KT_UI then passes messages to the handlers: user edits are marked,
// captured and checked for readiness, while other commands go to KT_ConsoleCommand.
// INT_KT_LayoutConsole stores the bands and dividers that OnEraseBackground paints. Teardown rests
// on OnDestroy, since some paths destroy the window without WM_CLOSE.
constexpr wchar_t kClassName[] = L"Halvermoor_KrakenTrade_Dlg";
constexpr int32_t kDebug = 3;
constexpr int32_t kLiveBoxId = 5217;
constexpr int32_t kAiSymbolBoxId = 5248;
constexpr int32_t kTimerNameId = 5201;
constexpr int32_t kQuickStatusId = 5255;
constexpr int32_t kPositionsListId = 5259;
constexpr int32_t kDefaultLeft = 120;
constexpr int32_t kDefaultTop = 90;

// Set after CreateWindowExW has returned, so it is still null while OnCreate runs; code called
// from there must use the handle it is given.
HWND g_console = nullptr;
// Has meaning only while g_console is set: FrontIfOpen can forget a dead handle and leave the old
// key here.
std::string g_openVenue;
bool g_classRegistered = false;
RECT g_hint{};
// A hint serves one window: the opening that places a console clears the flag, and so does
// KT_TakeConsolePlacementHint.
bool g_hintSet = false;
KT_ConsoleWindowHooks g_hooks;
int32_t g_dividers[4] = {};
// Stays 0 until the first layout, which keeps OnEraseBackground from painting bands that have no
// geometry yet.
int32_t g_bandWidth = 0;

void Skipped(const char* routine) {
    plain::Log(kDebug, std::string("KT_UI: ") + routine + " not installed; step skipped.");
}

// Check boxes, radio buttons and push buttons share the BUTTON class through the default case;
// StyleOf tells the first two apart.
const wchar_t* ClassOf(KT_ControlKind kind) {
    switch (kind) {
        case KT_ControlKind::kLabel:
            return L"STATIC";
        case KT_ControlKind::kEdit:
            return L"EDIT";
        case KT_ControlKind::kCombo:
            return L"COMBOBOX";
        case KT_ControlKind::kList:
            return L"LISTBOX";
        default:
            return L"BUTTON";
    }
}

DWORD StyleOf(const KT_ControlSpec& c) {
    DWORD style = WS_CHILD | WS_VISIBLE | c.style | (c.tabStop ? WS_TABSTOP : 0);
    // With the auto styles Windows changes the check mark before it notifies the click, so a
    // handler reads the new state from the control.
    if (c.kind == KT_ControlKind::kCheck) {
        style |= BS_AUTOCHECKBOX;
    } else if (c.kind == KT_ControlKind::kRadio) {
        style |= BS_AUTORADIOBUTTON;
    }
    return style;
}

void CreateControls(HWND hwnd) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const KT_ControlSpec& c : KT_ConsoleControls()) {
        const DWORD ex = c.kind == KT_ControlKind::kEdit ? WS_EX_CLIENTEDGE : 0;
        // Controls start as 10 x 10 boxes at the origin, and the layout call in OnCreate gives
        // them their real places. For a child window the menu argument carries the control id,
        // which GetDlgItem and WM_COMMAND use later.
        CreateWindowExW(ex, ClassOf(c.kind), c.text, StyleOf(c), 0, 0, 10, 10, hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
    }
    SendDlgItemMessageW(hwnd, kPositionsListId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"No positions loaded"));
}

// The controls keep the system font: the shell has no shared UI font to hand out. The three small buttons take
// the stock GUI font as their own.
void SetFonts(HWND hwnd) {
    const HFONT gui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (const int32_t id : {5226, 5231, 5232}) {
        SendDlgItemMessageW(hwnd, id, WM_SETFONT, reinterpret_cast<WPARAM>(gui), TRUE);
    }
}

void FillLists(HWND hwnd) {
    KT_FillProviderCombo(hwnd);
    KT_FillTimeframeCombo(hwnd);
    KT_FillVoteCombos(hwnd);
    // The false asks for an unforced refresh, as a change of provider does; the refresh button
    // forces one.
    INT_KT_StartModelsRefresh(hwnd, 5202, 5203, 5204, false, kKtModelsTargetConsole);
}

// The live consent belongs to one session of one console: a new console starts without it, in paper mode, and
// only the arming check can give it again.
void StartWithoutLiveConsent(HWND hwnd) {
    KT_ConsoleSettings& s = KT_Settings();
    s.live_warning_state.clear();
    KT_SetCheck(hwnd, kLiveBoxId, 0);
}

void ShowStartValues(HWND hwnd) {
    // Lives to the end of the function, so the values written below are not taken for user edits.
    KT_ProgrammaticWrites quiet;
    // The prefix depends on the current venue, which KT_OpenTradeConsole sets before it creates
    // the window.
    KT_SetCtlText(hwnd, kTimerNameId, INT_KT_VenueToolPrefix());
    KT_SetCtlText(hwnd, kKtPairComboId, INT_KT_CurrentPair());
    INT_KT_FillProfileCombo(hwnd, "Winner_Expert_Default");
    INT_KT_EnsureStateDefaults();
    KT_Learning_LoadSettings();
    INT_KT_ShowIqOptions(hwnd);
    // Box and setting are written as a pair, matching what OnPairMode stores for a checked box.
    KT_SetCheck(hwnd, kAiSymbolBoxId, 1);
    KT_Settings().pair_mode = "ai";
    StartWithoutLiveConsent(hwnd);
}

void ShowNextRunStatus(HWND hwnd) {
    if (g_hooks.showNextRunStatus != nullptr) {
        g_hooks.showNextRunStatus(hwnd);
    } else {
        Skipped("INT_KT_ShowNextRunStatus");
    }
}

// Runs inside CreateWindowExW; returning 0 lets the creation go on. The order matters: controls
// must exist before they are filled, the profile is loaded over the start values, and live consent
// is withdrawn again after that load.
LRESULT OnCreate(HWND hwnd) {
    KT_EnsureThemeBrushes();
    CreateControls(hwnd);
    SetFonts(hwnd);
    {
        KT_ProgrammaticWrites quiet;
        FillLists(hwnd);
    }
    ShowStartValues(hwnd);
    INT_KT_LoadProfileToForm(hwnd);
    {
        KT_ProgrammaticWrites quiet;
        StartWithoutLiveConsent(hwnd);  // whatever the profile claimed
        KT_SetCtlText(hwnd, kQuickStatusId, "Quick: " + KT_Settings().auto_status);
    }
    INT_KT_ShowExecutionBalance(hwnd);
    INT_KT_RefreshPositions(hwnd);
    // Comes after the guard's block has ended, because a capture does nothing while the capture
    // switch is on.
    INT_KT_CaptureFormState(hwnd, "init");
    RECT client{};
    GetClientRect(hwnd, &client);
    INT_KT_LayoutConsole(hwnd, client.right, client.bottom);
    INT_KT_UpdateReadiness(hwnd);
    ShowNextRunStatus(hwnd);
    // With no callback given, the ticks arrive as WM_TIMER in KT_UI; OnDestroy kills the timer.
    SetTimer(hwnd, kKtConsoleTimerId, 1000, nullptr);
    INT_KT_AppendResult(hwnd, "[Init] " + INT_KT_VenueDisplayName() + " trading assistant ready.");
    INT_KT_AppendResult(hwnd, "[Init] Active winner profile: " + KT_Settings().winner_profile_name);
    INT_KT_AppendResult(hwnd, "[Init] " + INT_KT_PaperWalletSummary(KT_GetCtlText(hwnd, kKtPairComboId)));
    return 0;
}

HBRUSH OrStock(HBRUSH brush, int stock) {
    return brush != nullptr ? brush : static_cast<HBRUSH>(GetStockObject(stock));
}

// Clips a band to the client area and to g_bandWidth before filling. With a client 700 high, a
// band from 680 to 740 fills rows 680 to 699; a band from 710 to 760 ends up with bottom 700 above
// top 710 and is left out.
void FillRows(HDC dc, const RECT& client, int32_t top, int32_t bottom, HBRUSH brush) {
    RECT r{0, std::max<LONG>(top, client.top), std::min<LONG>(g_bandWidth, client.right),
           std::min<LONG>(bottom, client.bottom)};
    if (r.bottom > r.top && r.right > r.left) {
        FillRect(dc, &r, brush != nullptr ? brush : OrStock(KT_BrushBackground, BLACK_BRUSH));
    }
}

LRESULT OnEraseBackground(HWND hwnd, HDC dc) {
    if (dc == nullptr) {
        return DefWindowProcW(hwnd, WM_ERASEBKGND, 0, 0);
    }
    RECT client{};
    GetClientRect(hwnd, &client);
    // Covers the whole client area first; the bands and then the dividers are painted over it, so
    // this order has to stay.
    FillRect(dc, &client, OrStock(KT_BrushBackground, BLACK_BRUSH));
    if (g_bandWidth >= 1) {
        // The fourth brush serves two bands. If kKtStageBandCount grew, the added entries would be
        // null and FillRows would paint them in the background colour.
        const HBRUSH brushes[kKtStageBandCount] = {KT_BrushStage1, KT_BrushStage2, KT_BrushStage3, KT_BrushStage4,
                                                   KT_BrushStage4};
        for (int32_t i = 0; i < kKtStageBandCount; ++i) {
            const KT_StageBand& band = KT_StageBands[i];
            if (band.height >= 1) {
                FillRows(dc, client, band.top, band.top + band.height, brushes[i]);
            }
        }
    }
    // Dividers keep 8 pixels clear on both sides, so a client 16 pixels wide or less gets none: at
    // 16 the test reads 8 < 8.
    if (KT_BrushDivider != nullptr && 8 < client.right - 8) {
        for (const int32_t y : g_dividers) {
            const RECT row{8, y, client.right - 8, y + 1};
            if (y > 0 && y < client.bottom) {
                FillRect(dc, &row, KT_BrushDivider);
            }
        }
    }
    // Non-zero tells Windows that the background is done and needs no further erasing.
    return 1;
}

std::string ControlText(HWND control) {
    wchar_t buffer[256] = {};
    GetWindowTextW(control, buffer, 256);
    return plain::Utf8Replacing(buffer);
}

// WM_CTLCOLORSTATIC also comes from read-only and disabled edits. The group lookup returns the
// brush and sets `back`; the two have to match, or the text would sit on a strip of another
// colour.
LRESULT OnColourStatic(HWND hwnd, HDC dc, HWND control) {
    COLORREF back = 0;
    const HBRUSH brush = KT_GroupBrushForControl(hwnd, control, back);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, back);
    SetTextColor(dc, KT_StaticTextColour(GetDlgCtrlID(control), ControlText(control), INT_KT_ReadyFlag() != 0));
    return reinterpret_cast<LRESULT>(OrStock(brush, BLACK_BRUSH));
}

// Serves edits and list boxes, which differ in the brush passed in. The custom prompt gets yellow
// text, the others green, on black.
LRESULT OnColourEdit(HDC dc, HWND control, HBRUSH brush) {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 0));
    const bool prompt = GetDlgCtrlID(control) == kKtCustomPromptId;
    SetTextColor(dc, prompt ? RGB(255, 230, 90) : RGB(150, 255, 140));
    return reinterpret_cast<LRESULT>(OrStock(brush, BLACK_BRUSH));
}

LRESULT OnColourButton(HWND hwnd, HDC dc, HWND control) {
    COLORREF back = 0;
    const HBRUSH brush = KT_GroupBrushForControl(hwnd, control, back);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, back);
    SetTextColor(dc, KT_ButtonTextColour(GetDlgCtrlID(control)));
    return reinterpret_cast<LRESULT>(OrStock(brush, BLACK_BRUSH));
}

// A new input edit has to be added here, or OnCommand would neither mark nor capture its changes.
bool IsFieldEdit(int32_t id) {
    for (const int32_t field : {5201, 5207, 5210, 5211, 5212, 5213, 5249, 5250}) {
        if (id == field) {
            return true;
        }
    }
    return false;
}

// The provider combo, 5202, is not in this list because KT_ConsoleCommand handles its selection,
// which also refreshes the models.
bool IsFieldCombo(int32_t id) {
    for (const int32_t field : {5203, 5204, 5205, 5206, 5208, 5209}) {
        if (id == field) {
            return true;
        }
    }
    return false;
}

// A field the user changed: marked touched, the form captured, readiness redrawn. While the engine or this window
// writes into the controls the capture switch is on and the marking and the capture do nothing. The capture comes
// before the readiness check: that check puts the committed form back into the settings, which would drop a mark
// not yet committed.
void OnFieldChanged(HWND hwnd, int32_t id, const char* source) {
    if (KT_Settings().capture_suppressed != 0) {
        return;
    }
    KT_MarkTouched(id);
    INT_KT_CaptureFormState(hwnd, source);
    INT_KT_UpdateReadiness(hwnd);
}

LRESULT OnCommand(HWND hwnd, WPARAM wp, LPARAM lp) {
    const int32_t id = LOWORD(wp);
    const UINT code = HIWORD(wp);
    // Notification codes are numbered separately for each control class, so a code has a meaning
    // only together with the id; both are tested.
    if (code == EN_CHANGE && IsFieldEdit(id)) {
        OnFieldChanged(hwnd, id, "ui:edit");
    } else if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE) && IsFieldCombo(id)) {
        OnFieldChanged(hwnd, id, "ui:combo");
    } else if (KT_ConsoleCommand(hwnd, id, code)) {
        return 0;
    }
    return DefWindowProcW(hwnd, WM_COMMAND, wp, lp);
}

void OnTimer(HWND hwnd, UINT_PTR id) {
    if (id != kKtConsoleTimerId) {
        return;
    }
    INT_KT_CheckAsyncJobs(hwnd);
    // A missing hook is passed over without Skipped, which would otherwise log once a second.
    if (g_hooks.pollActiveTimer != nullptr) {
        g_hooks.pollActiveTimer(hwnd);
    }
}

// Ends what this console started so that nothing later lands in a window that is going: a pending start of
// automated trading is cancelled and the console's background jobs are forgotten. Timers armed in the timer
// store keep running.
void DropConsoleWork(HWND hwnd) {
    // A close through WM_CLOSE comes here twice, from OnClose and from OnDestroy, so the hook and
    // the job drop must bear a second call.
    if (g_hooks.cancelPendingStart != nullptr) {
        g_hooks.cancelPendingStart(hwnd);
    } else {
        Skipped("pending start cancel");
    }
    INT_KT_DropConsoleJobs();
}

LRESULT OnClose(HWND hwnd) {
    DropConsoleWork(hwnd);
    KT_Settings().trade_state = "stopping";
    // DestroyWindow sends WM_DESTROY before it returns, so the state has gone from "stopping" to
    // "stopped" by the time this handler ends.
    DestroyWindow(hwnd);
    return 0;
}

LRESULT OnDestroy(HWND hwnd) {
    // Repeated here because button 5225 and a switch of venue call DestroyWindow directly, without
    // WM_CLOSE.
    DropConsoleWork(hwnd);
    KillTimer(hwnd, kKtConsoleTimerId);
    KT_Learning_SaveSettings();
    // Keeps the module state from being cleared by a window that is not the recorded one, such as
    // one destroyed while CreateWindowExW is still running.
    if (g_console == hwnd) {
        g_console = nullptr;
        g_openVenue.clear();
    }
    KT_Settings().trade_state = "stopped";
    return 0;
}

void OnStartAutoDone(HWND hwnd, WPARAM id) {
    if (g_hooks.handleStartAutoDone != nullptr) {
        g_hooks.handleStartAutoDone(hwnd, static_cast<int32_t>(id));
    } else {
        Skipped("INT_KT_HandleStartAutoDone");
    }
}

bool RegisterConsoleClass() {
    if (g_classRegistered) {
        return true;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // The two redraw styles repaint the whole client area when its width or height changes, which
    // the bands and dividers need because they follow the client size.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &KT_UI;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The theme brushes have to exist by now: the class is registered once, so a fallback taken
    // here would stay.
    wc.hbrBackground = OrStock(KT_BrushBackground, DKGRAY_BRUSH);
    wc.lpszClassName = kClassName;
    // The error code is read only when registration returned 0; a class that already exists counts
    // as success.
    g_classRegistered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return g_classRegistered;
}

// True when the open console already shows `venue` and was brought to the front; a console of another venue is
// destroyed.
bool FrontIfOpen(const std::string& venue) {
    if (g_console != nullptr && !IsWindow(g_console)) {
        g_console = nullptr;
    }
    if (g_console == nullptr) {
        return false;
    }
    // The caller has to pass `venue` already normalised, since it is compared as it is.
    if (INT_KT_NormalizeVenue(g_openVenue) == venue) {
        ShowWindow(g_console, SW_SHOWNORMAL);
        SetForegroundWindow(g_console);
        return true;
    }
    // The old console's WM_DESTROY handling runs inside this call, when the current venue is
    // already the new one.
    DestroyWindow(g_console);
    g_console = nullptr;
    return false;
}

POINT Placement(HWND owner) {
    POINT at{kDefaultLeft, kDefaultTop};
    if (g_hintSet) {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        at = INT_KT_ConsolePositionOverHint(g_hint, work);
    } else if (g_hooks.centerOverOwner != nullptr) {
        // Preset so that a hook which leaves the results alone still yields the default position.
        int32_t left = kDefaultLeft;
        int32_t top = kDefaultTop;
        g_hooks.centerOverOwner(owner, kKtConsoleWidth, kKtConsoleHeight, kDefaultLeft, kDefaultTop, left, top);
        at = POINT{left, top};
    } else {
        Skipped("INT_KT_CenterOverOwner");
    }
    g_hintSet = false;
    return at;
}

}  // namespace

void KT_SetConsoleWindowHooks(const KT_ConsoleWindowHooks& hooks) {
    // Replaces the whole set: a member left null in `hooks` removes the routine installed before.
    g_hooks = hooks;
}

HWND KT_TradeConsoleWindow() {
    return g_console;
}

void KT_SetConsolePlacementHint(const RECT& rect) {
    g_hint = rect;
    g_hintSet = true;
}

bool KT_TakeConsolePlacementHint(RECT& rect) {
    if (!g_hintSet) {
        return false;
    }
    rect = g_hint;
    g_hintSet = false;
    return true;
}

// Centred over the hint, then moved inside the work area: the left edge first, then the right edge, so a window
// wider than the work area ends at its right edge; a negative result becomes 0.
POINT INT_KT_ConsolePositionOverHint(const RECT& hint, const RECT& work) {
    int32_t left = 0;
    int32_t top = 0;
    KT_PlaceInWorkArea(work, &hint, kKtConsoleWidth, kKtConsoleHeight, kDefaultLeft, kDefaultTop, left, top);
    return POINT{left, top};
}

void KT_OpenTradeConsole(HWND owner, const std::string& venue) {
    const std::string key = INT_KT_NormalizeVenue(venue);
    // Comes first because the title and the start values are read for the current venue.
    INT_KT_SetCurrentVenue(key);
    KT_EnsureThemeBrushes();
    if (FrontIfOpen(key) || !RegisterConsoleClass()) {
        return;
    }
    const std::wstring title = plain::WideReplacing(INT_KT_VenueDisplayName() + " Trade Console");
    const POINT at = Placement(owner);
    // Passing the owner makes this an owned window: it stays above the owner and is destroyed with
    // it.
    const HWND hwnd =
        CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, at.x, at.y,
                        kKtConsoleWidth, kKtConsoleHeight, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) {
        plain::Log(kDebug, "KT_OpenTradeConsole: CreateWindowExW failed, code " + std::to_string(GetLastError()));
        return;
    }
    g_console = hwnd;
    g_openVenue = key;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    SetForegroundWindow(hwnd);
}

// Moves the controls and stores the geometry that the next erase paints from. OnCreate and WM_SIZE
// both call it; a minimised window reports 0 x 0, so the computation has to accept zero.
void INT_KT_LayoutConsole(HWND console, int32_t clientWidth, int32_t clientHeight) {
    const KT_ConsoleGeometry g = KT_ComputeConsoleLayout(clientWidth, clientHeight);
    for (const KT_ControlPlace& place : g.places) {
        const HWND control = GetDlgItem(console, place.id);
        // A place whose control does not exist is skipped, so one failed creation does not stop
        // the rest of the layout.
        if (control != nullptr) {
            MoveWindow(control, place.rect.left, place.rect.top, place.rect.right - place.rect.left,
                       place.rect.bottom - place.rect.top, TRUE);
        }
    }
    for (int32_t i = 0; i < kKtStageBandCount; ++i) {
        KT_StageBands[i] = KT_StageBand{g.bandTop[i], g.bandHeight[i]};
    }
    // g_dividers needs at least as many slots as g.dividerRow, because the copy checks no bound.
    std::copy(std::begin(g.dividerRow), std::end(g.dividerRow), std::begin(g_dividers));
    g_bandWidth = g.bandWidth;
}

LRESULT CALLBACK KT_UI(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_GETMINMAXINFO:
            // Windows sends this before WM_CREATE, so nothing that OnCreate sets up may be used
            // here. The minimum equals the size at creation: the user can enlarge the window but
            // not shrink it below that.
            reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{kKtConsoleWidth, kKtConsoleHeight};
            return 0;
        case WM_CREATE:
            return OnCreate(hwnd);
        case WM_SIZE:
            INT_KT_LayoutConsole(hwnd, LOWORD(lp), HIWORD(lp));
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_ERASEBKGND:
            return OnEraseBackground(hwnd, reinterpret_cast<HDC>(wp));
        case WM_CTLCOLORSTATIC:
            return OnColourStatic(hwnd, reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
        case WM_CTLCOLOREDIT:
            return OnColourEdit(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), KT_BrushEdit);
        case WM_CTLCOLORLISTBOX:
            return OnColourEdit(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), KT_BrushList);
        case WM_CTLCOLORBTN:
            return OnColourButton(hwnd, reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
        case WM_COMMAND:
            return OnCommand(hwnd, wp, lp);
        case WM_TIMER:
            OnTimer(hwnd, wp);
            return 0;
        case WM_KT_ASYNC_DONE:
            INT_KT_HandleAsyncDone(hwnd, static_cast<int32_t>(wp));
            return 0;
        case WM_KT_STARTAUTO_DONE:
            OnStartAutoDone(hwnd, wp);
            return 0;
        case WM_KT_LEARNING_DONE:
            KT_Learning_HandleWorkerDone(hwnd);
            ShowNextRunStatus(hwnd);
            return 0;
        case WM_KT_QUICK_ACTION:
            KT_ConsoleQuickAction(hwnd, wp);
            return 0;
        case WM_CLOSE:
            return OnClose(hwnd);
        case WM_DESTROY:
            return OnDestroy(hwnd);
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

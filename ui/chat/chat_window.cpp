// The chat window's spine: module state and set-up, opening, the window procedure, the generation status,
// closing, destruction and the clean-up at shutdown.
//
// State: g_state (LMChat_WindowState), g_edit, g_scroll and g_settings, owned by the thread that created the
// window; worker threads only read `running` and `cancelRequested` and post the three completion messages. The
// palette brush (g_brush) belongs to the same thread.
#include "ui/chat/chat_window.h"

#include <mutex>

#include "core/log.h"
#include "core/plain_text.h"
#include "ui/chat/chat_commands.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_conversation.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_iq.h"
#include "ui/chat/chat_layout.h"

// Creates the chat window, routes its messages and holds the state that the chat's other parts
// reach through the accessors. LMChat_OpenWindow sets up the module, creates the window and
// installs LMChat_WndProc, which hands most work on through the table of LMChat_Hooks.
// LMChat_SetGenerationStatus decides which controls are usable and, on becoming idle, resumes a
// close that had to wait. LMChat_OnDestroy returns the window state to its start so that the
// window can be opened again, and LMChat_Cleanup also gives up the conversation, the fonts and the
// brush.
const char* const kLMChatWindowTitle = "Chat-Window - Multi-Expert Conversation";
const char* const kLMChatEmptyListText = "Start a new conversation by typing your message below.";
const char* const kLMChatEditingPrefix = "Editing message #";
const char* const kLMChatInsertingPrefix = "Inserting after message #";

namespace {

LMChat_WindowState g_state;
LMChat_EditState g_edit;
LMChat_ListScroll g_scroll;
LMChat_SettingsRecord g_settings;
// Null selects MessageBoxW; likewise a null palette source below selects the system colours.
LMChat_MessageBoxFn g_messageBox = nullptr;
LMChat_PaletteFn g_palette = nullptr;
// Set by the module's set-up and cleared by its clean-up. The main window's thread and the program main's thread
// (which may open the chat window from the command line while the main window is still being created) both set
// the module up; g_initLock makes the first one do it and the other find it done.
std::mutex g_initLock;
bool g_initialized = false;
HBRUSH g_brush = nullptr;
// The colour g_brush was made with, kept to notice a change of palette.
COLORREF g_brushColour = 0;

// The property on the input control under which its previous window procedure is kept, so that
// INT_InputProc finds it from the control alone.
const wchar_t* const kInputProcProperty = L"LMChat.InputProc";
constexpr int32_t kRecalculationJob = 5;
const char* const kClosingText = "Closing after current task finishes...";

// Controls whose enabling follows the generation status (statuses 2 and 4 count alike).
const int32_t kIdleOnly[] = {kLMChatSettings,     kLMChatImport,         kLMChatExport,      kLMChatClear,
                             kLMChatPrimaryModel, kLMChatSecondaryModel, kLMChatConfigureIQ, kLMChatUseTools,
                             kLMChatImprove,      kLMChatUndo,           kLMChatDictate,     kLMChatAttach};
// These stay usable while an answer is being generated, just like the action button, which then
// reads "Queue".
const int32_t kLikeAction[] = {kLMChatCopy,    kLMChatPaste,    kLMChatResearchOnce,
                               kLMChatTimeBox, kLMChatDepthBox, kLMChatIncludeSources};

// Controls that do not exist are passed over, so a status can be set while the window is
// incomplete.
void INT_Enable(HWND window, int32_t id, bool enabled) {
    if (HWND control = GetDlgItem(window, id)) {
        EnableWindow(control, enabled ? TRUE : FALSE);
    }
}

// Killing a timer that is not running does no harm, so callers list every timer that might be.
void INT_KillTimers(HWND window, std::initializer_list<UINT_PTR> timers) {
    for (UINT_PTR timer : timers) {
        KillTimer(window, timer);
    }
}

// Negative counts scroll up. The distance is the count times the card pitch, so both hooks are
// needed; if either is missing, the skip is logged and nothing moves.
void INT_ScrollBy(HWND window, int32_t pitches) {
    const LMChat_PartHooks& hooks = LMChat_Hooks();
    if (hooks.scrollListBy == nullptr || hooks.cardPitch == nullptr) {
        LMChat_HookSkipped("LMChat_WndProc", "scrollListBy");
        return;
    }
    hooks.scrollListBy(window, pitches * hooks.cardPitch());
}

void INT_OnVScroll(HWND window, WPARAM wParam) {
    const LMChat_PartHooks& hooks = LMChat_Hooks();
    switch (LOWORD(wParam)) {
        case SB_LINEUP:
            INT_ScrollBy(window, -1);
            break;
        case SB_LINEDOWN:
            INT_ScrollBy(window, 1);
            break;
        case SB_PAGEUP:
        case SB_PAGEDOWN:
            if (hooks.scrollListBy != nullptr && hooks.listPageSize != nullptr) {
                const int32_t page = hooks.listPageSize(window);
                hooks.scrollListBy(window, LOWORD(wParam) == SB_PAGEUP ? -page : page);
            }
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // The thumb position comes from the upper 16 bits of wParam, so it cannot exceed
            // 65535.
            LMCHAT_CALL_HOOK("LMChat_WndProc", scrollListTo, window, static_cast<int32_t>(HIWORD(wParam)));
            break;
        default:
            break;
    }
}

// The list is rebuilt first, so that the redraw shows the new cards.
void INT_RebuildAndRedraw(HWND window) {
    LMCHAT_CALL_HOOK("LMChat_WndProc", rebuildMessageList, window);
    LMCHAT_CALL_HOOK("LMChat_WndProc", redraw, window);
}

// During a drag only the cheap re-layout runs at once; the card rebuild follows on timer 7099.
void INT_OnSize(HWND window, WPARAM kind) {
    // A minimized window has no client area worth laying out. The waiting rebuild is dropped
    // because restoring the window brings another WM_SIZE.
    if (kind == SIZE_MINIMIZED) {
        KillTimer(window, kLMChatTimerDeferredRebuild);
        g_state.lastSizeTick = 0;
        return;
    }
    LMChat_Relayout(window);
    KillTimer(window, kLMChatTimerDeferredRebuild);
    // Outside a drag, for instance on maximizing, there is one size change and not a stream of
    // them, so the cards are rebuilt at once.
    if (g_state.inSizeMove == 0) {
        g_state.lastSizeTick = 0;
        LMCHAT_CALL_HOOK("LMChat_WndProc", rebuildMessageList, window);
        return;
    }
    const DWORD now = GetTickCount();
    // Each size message restarts the timer, so the rebuild waits for a pause in the drag. The
    // delay depends on the time since the previous message: 10 ms gives 28, 50 ms gives 140, 200
    // ms gives 80.
    UINT delay = 28;
    if (g_state.lastSizeTick != 0) {
        // If the tick counter has wrapped round to a smaller value, the elapsed time counts as 0
        // and the delay is 28.
        const DWORD elapsed = now >= g_state.lastSizeTick ? now - g_state.lastSizeTick : 0;
        delay = elapsed < 28 ? 28 : elapsed < 80 ? 140 : 80;
    }
    g_state.lastSizeTick = now;
    SetTimer(window, kLMChatTimerDeferredRebuild, delay, nullptr);
    LMCHAT_CALL_HOOK("LMChat_WndProc", redraw, window);
}

void INT_OnTimer(HWND window, UINT_PTR timer) {
    switch (timer) {
        case kLMChatTimerProviderPoll:
            LMCHAT_CALL_HOOK("LMChat_WndProc", applyProviderDialogResult, window);
            break;
        case kLMChatTimerDeferredRebuild:
            // A window timer repeats until it is killed, and this one is meant to fire once. The
            // other two keep ticking.
            KillTimer(window, kLMChatTimerDeferredRebuild);
            INT_RebuildAndRedraw(window);
            break;
        case kLMChatTimerJobProgress:
            LMCHAT_CALL_HOOK("LMChat_WndProc", updateJobStatusText, window);
            break;
        default:
            break;
    }
}

void INT_OnClose(HWND window) {
    if (g_state.destroying != 0) {
        return;
    }
    // Set before the stop request, because LMChat_SetGenerationStatus reads it to disable the
    // input and the buttons.
    g_state.closePending = 1;
    INT_KillTimers(window, {kLMChatTimerProviderPoll, kLMChatTimerDeferredRebuild, kLMChatTimerJobProgress});
    // The window stays while work is running. Once the status becomes idle, LMChat_CloseIfPending
    // posts WM_CLOSE again, and this function then finds nothing busy and destroys the window.
    if (LMChat_IsBusy()) {
        LMChat_RequestStop(window);
        // Comes after the stop request so that this text replaces "Stop requested...".
        LMChat_SetGenerationStatusText(window, kLMChatBusy, kClosingText);
        return;
    }
    DestroyWindow(window);
}

// Windows paints the control's background with the returned brush but does not delete it; it
// remains the module's.
HBRUSH INT_ColourStatic(HDC dc) {
    const LMChat_Palette palette = LMChat_CurrentPalette();
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, palette.back);
    SetTextColor(dc, palette.text);
    return LMChat_BackBrush();
}

void INT_FillClient(HWND window, HDC dc) {
    RECT r{};
    GetClientRect(window, &r);
    FillRect(dc, &r, LMChat_BackBrush());
}

// Messages not handled here go to the procedure the window class brought along. LMChat_OnDestroy
// clears that pointer, so the last messages of a dying window go to DefWindowProcW.
LRESULT INT_Default(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return g_state.previousProc != nullptr ? CallWindowProcW(g_state.previousProc, window, message, wParam, lParam)
                                           : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK INT_InputProc(HWND input, UINT message, WPARAM wParam, LPARAM lParam) {
    // Read before the property is removed below, so that WM_NCDESTROY itself still reaches the
    // control's own procedure.
    const WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropW(input, kInputProcProperty));
    // Enter with Ctrl held sends the message. Returning 0 keeps the character from the edit
    // control, which would otherwise insert a line break; Enter alone passes through.
    if (message == WM_CHAR && (wParam == 10 || wParam == 13) && GetKeyState(VK_CONTROL) < 0) {
        LMCHAT_CALL_HOOK("LMChat_InputProc", send, GetParent(input));
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemovePropW(input, kInputProcProperty);
    }
    return previous != nullptr ? CallWindowProcW(previous, input, message, wParam, lParam)
                               : DefWindowProcW(input, message, wParam, lParam);
}

// Centres over the owner if its rectangle can be read, otherwise on the primary screen. Negative
// results become 0: a window 1000 wide over an owner 400 wide at left 0 would start at -300 and
// starts at 0.
void INT_PlaceWindow(HWND owner, int& x, int& y) {
    x = (GetSystemMetrics(SM_CXSCREEN) - kLMChatWindowWidth) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - kLMChatWindowHeight) / 2;
    RECT r{};
    if (owner != nullptr && IsWindow(owner) && GetWindowRect(owner, &r)) {
        x = r.left + (r.right - r.left - kLMChatWindowWidth) / 2;
        y = r.top + (r.bottom - r.top - kLMChatWindowHeight) / 2;
    }
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
}

// Clears the stored pointer in every case, so a repeated call changes nothing.
void INT_RestoreProc(HWND window, int32_t id, WNDPROC& stored) {
    const HWND control = GetDlgItem(window, id);
    if (stored != nullptr && control != nullptr) {
        SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(stored));
    }
    stored = nullptr;
}

// The font fields are carried across the reset, since overwriting them would lose handles that
// LMChat_DeleteFonts may still have to release.
void INT_ResetModuleState() {
    const HFONT keepNormal = g_state.normalFont;
    const HFONT keepBold = g_state.boldFont;
    const int32_t keepOwned = g_state.normalFontOwned;
    g_state = LMChat_WindowState{};
    g_state.normalFont = keepNormal;
    g_state.boldFont = keepBold;
    g_state.normalFontOwned = keepOwned;
    g_edit = LMChat_EditState{};
    g_scroll = LMChat_ListScroll{};
}

}  // namespace

// --- module state

LMChat_WindowState& LMChat_State() {
    return g_state;
}

LMChat_EditState& LMChat_Edit() {
    return g_edit;
}

LMChat_ListScroll& LMChat_Scroll() {
    return g_scroll;
}

// The overload without arguments returns the live record; the one that takes a window opens the
// dialog that edits it.
LMChat_SettingsRecord& LMChat_Settings() {
    return g_settings;
}

int32_t LMChat_ConfirmDestructive() {
    return g_settings.ConfirmDestructive != 0 ? 1 : 0;
}

// --- seams

void LMChat_SetMessageBox(LMChat_MessageBoxFn fn) {
    g_messageBox = fn;
}

int LMChat_ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    // The wide texts are kept in locals because the call below receives pointers into them.
    const std::wstring wideText = plain::Wide(text);
    const std::wstring wideCaption = plain::Wide(caption);
    return g_messageBox != nullptr ? g_messageBox(owner, wideText.c_str(), wideCaption.c_str(), type)
                                   : MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), type);
}

void LMChat_SetPaletteSource(LMChat_PaletteFn fn) {
    g_palette = fn;
}

LMChat_Palette LMChat_CurrentPalette() {
    // The source is asked on each call, so a change of theme shows at the next painting without
    // any notice to this module.
    return g_palette != nullptr ? g_palette() : LMChat_Palette{GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT)};
}

// Makes a new brush only when the palette's background has changed, and deletes the old one then.
// Callers must not delete the result or hold on to it, as a later call may replace it.
HBRUSH LMChat_BackBrush() {
    const COLORREF colour = LMChat_CurrentPalette().back;
    if (g_brush == nullptr || colour != g_brushColour) {
        if (g_brush != nullptr) {
            DeleteObject(g_brush);
        }
        g_brush = CreateSolidBrush(colour);
        g_brushColour = colour;
    }
    return g_brush;
}

void LMChat_SubclassInput(HWND input) {
    if (input == nullptr) {
        return;
    }
    // Call this once per control. A second call would store INT_InputProc as its own predecessor,
    // and it would then call itself without end.
    const LONG_PTR previous = SetWindowLongPtrW(input, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&INT_InputProc));
    SetPropW(input, kInputProcProperty, reinterpret_cast<HANDLE>(previous));
}

// --- entry points

// Once per process (again only after LMChat_Cleanup): a second call finds the module set up and changes nothing,
// so it cannot wipe out a window that is already open.
int32_t LMChat_InitModule() {
    // Held until the set-up is complete, so the second thread does not go on with half of it. The
    // lock is not recursive: no hook called below may call LMChat_InitModule or LMChat_Cleanup.
    std::lock_guard<std::mutex> hold(g_initLock);
    if (g_initialized) {
        return 1;
    }
    g_initialized = true;
    LMChat_ResetConversation();
    LMChat_CurrentIQ() = LMChat_IQSettings{};
    INT_ResetModuleState();
    // The defaults go in before the two load hooks, which then put the stored values over them.
    g_settings = LMChat_SettingsRecord{};
    LMCHAT_CALL_HOOK("LMChat_InitModule", resetJob);
    LMCHAT_CALL_HOOK("LMChat_InitModule", loadResearchSettings);
    LMCHAT_CALL_HOOK("LMChat_InitModule", loadUISettings);
    return 1;
}

void LMChat_OpenWindow(HWND owner) {
    LMChat_InitModule();
    // There is one chat window at a time; a further call only brings it to the front, and its
    // owner argument is ignored.
    if (g_state.window != nullptr) {
        SetForegroundWindow(g_state.window);
        return;
    }
    g_state.owner = owner;
    g_state.inSizeMove = 0;
    g_state.closePending = 0;
    g_state.destroying = 0;
    int x = 0;
    int y = 0;
    INT_PlaceWindow(owner, x, y);
    // Uses the system's dialog class without a template or a dialog procedure, so the controls are
    // made separately below. Messages sent during creation go to that class; LMChat_WndProc sees
    // only those after it is installed. A stale owner handle is replaced by null, as it would make
    // the creation fail.
    const HWND window =
        CreateWindowExW(WS_EX_DLGMODALFRAME, L"#32770", plain::Wide(kLMChatWindowTitle).c_str(),
                        WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, x, y,
                        kLMChatWindowWidth, kLMChatWindowHeight, owner != nullptr && IsWindow(owner) ? owner : nullptr,
                        nullptr, GetModuleHandleW(nullptr), nullptr);
    // The stored handle is still null here, so a later call can try again.
    if (window == nullptr) {
        MCP_Log(kLogError, "LMChat_OpenWindow: CreateWindowExW failed, code " + std::to_string(GetLastError()));
        return;
    }
    // Stored before the controls are built, so that code reached from there gets the window from
    // LMChat_GetWindow.
    g_state.window = window;
    g_state.previousProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LMChat_WndProc)));
    // While this is 0, LMChat_Relayout does nothing, which keeps size messages from laying out
    // controls that are not there.
    g_state.controlsCreated = 0;
    LMChat_CreateControls(window);
    LMCHAT_CALL_HOOK("LMChat_OpenWindow", rebuildMessageList, window);
    LMCHAT_CALL_HOOK("LMChat_OpenWindow", autoSelectModelIfNeeded, window);
    ShowWindow(window, SW_SHOW);
    // Neither moves nor resizes the window; the frame-changed flag makes Windows work out the
    // frame afresh.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    UpdateWindow(window);
    LMChat_Relayout(window);
    UpdateWindow(window);
    LMCHAT_CALL_HOOK("LMChat_OpenWindow", redraw, window);
}

int32_t LMChat_IsOpen() {
    return g_state.window != nullptr && IsWindow(g_state.window) ? 1 : 0;
}

HWND LMChat_GetWindow() {
    return g_state.window;
}

void LMChat_Cleanup() {
    // Call this on the window's own thread, as DestroyWindow fails on another. It runs WM_DESTROY
    // before returning, so the autosave there still sees the conversation that is reset further
    // down.
    if (g_state.window != nullptr) {
        DestroyWindow(g_state.window);
        g_state.window = nullptr;
    }
    LMChat_DeleteFonts();
    INT_ResetModuleState();
    LMCHAT_CALL_HOOK("LMChat_Cleanup", resetJob);
    LMChat_ResetConversation();
    if (g_brush != nullptr) {
        DeleteObject(g_brush);
        g_brush = nullptr;
    }
    std::lock_guard<std::mutex> hold(g_initLock);
    // Lets the next LMChat_InitModule set everything up again from the defaults.
    g_initialized = false;
}

// --- window procedure

LRESULT CALLBACK LMChat_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Cases that return finish the message here; those that break leave it to INT_Default.
    switch (message) {
        case WM_SHOWWINDOW:
            if (wParam != 0) {
                LMCHAT_CALL_HOOK("LMChat_WndProc", redraw, window);
            }
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            // BeginPaint also marks the area as painted; without it Windows would keep sending
            // WM_PAINT.
            const HDC dc = BeginPaint(window, &ps);
            INT_FillClient(window, dc);
            EndPaint(window, &ps);
            return 1;
        }
        case WM_ERASEBKGND:
            INT_FillClient(window, reinterpret_cast<HDC>(wParam));
            // A result other than 0 tells Windows that the background is done.
            return 1;
        case WM_CTLCOLORSTATIC:  // every label, check box and frame, so that both themes read
            return reinterpret_cast<LRESULT>(INT_ColourStatic(reinterpret_cast<HDC>(wParam)));
        case WM_CTLCOLORBTN: {
            const int32_t id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
            return id == kLMChatPositionFrame || id == kLMChatMessageFrame
                       ? reinterpret_cast<LRESULT>(INT_ColourStatic(reinterpret_cast<HDC>(wParam)))
                       : 0;
        }
        case WM_ENTERSIZEMOVE:
            g_state.inSizeMove = 1;
            // Gives the first size message of the drag a time to measure from.
            g_state.lastSizeTick = GetTickCount();
            return 0;
        case WM_EXITSIZEMOVE:
            g_state.inSizeMove = 0;
            g_state.lastSizeTick = 0;
            // The full rebuild follows right here, so the waiting one is no longer needed.
            KillTimer(window, kLMChatTimerDeferredRebuild);
            LMChat_Relayout(window);
            INT_RebuildAndRedraw(window);
            return 1;
        case WM_SIZE:
            INT_OnSize(window, wParam);
            return 1;
        case WM_TIMER:
            if (wParam != kLMChatTimerProviderPoll && wParam != kLMChatTimerDeferredRebuild &&
                wParam != kLMChatTimerJobProgress) {
                break;
            }
            INT_OnTimer(window, wParam);
            return 1;
        case WM_VSCROLL:
            // lParam names the scroll bar control, or is 0 for the window's own bar. Bars of
            // controls other than the message list are left to the default handling.
            if (lParam != 0 && reinterpret_cast<HWND>(lParam) != GetDlgItem(window, kLMChatMessageList)) {
                break;
            }
            INT_OnVScroll(window, wParam);
            return 1;
        case WM_MOUSEWHEEL: {
            // The upper word is unsigned, and the cast brings back the sign: 65416 becomes -120,
            // which scrolls down by one card.
            const short delta = static_cast<short>(HIWORD(wParam));
            if (delta == 0) {
                break;
            }
            INT_ScrollBy(window, delta > 0 ? -1 : 1);  // one card per notch, whatever the notch's size
            return 1;
        }
        case WM_COMMAND:
            return LMChat_OnCommand(window, HIWORD(wParam), LOWORD(wParam));
        // The completion messages are posted by worker threads, so the hooks called for them run
        // on the window's thread.
        case kLMChatMsgHelperDone:
            LMCHAT_CALL_HOOK("LMChat_WndProc", onHelperDone, window, wParam);
            return 1;
        case kLMChatMsgTranscriptionDone:
            LMCHAT_CALL_HOOK("LMChat_WndProc", onTranscriptionDone, window);
            return 1;
        case kLMChatMsgWorkerDone:
            LMCHAT_CALL_HOOK("LMChat_WndProc", onWorkerDone, window, wParam);
            return 1;
        case WM_CLOSE:
            INT_OnClose(window);
            return 1;
        case WM_DESTROY:
            // Includes the provider poll, which the list in LMChat_OnDestroy does not name.
            INT_KillTimers(window, {kLMChatTimerProviderPoll, kLMChatTimerDeferredRebuild, kLMChatTimerJobProgress});
            LMChat_OnDestroy(window);
            g_state.window = nullptr;
            return 1;
        default:
            break;
    }
    return INT_Default(window, message, wParam, lParam);
}

void LMChat_Relayout(HWND window) {
    if (g_state.controlsCreated != 0) {
        LMChat_Layout(window);
        LMCHAT_CALL_HOOK("LMChat_Relayout", redraw, window);
        InvalidateRect(window, nullptr, TRUE);
    }
}

// --- generation status

void LMChat_SetGenerationStatus(HWND window, int32_t status) {
    // The status is recorded even without a window; only the controls need one.
    g_state.generationStatus = status;
    g_state.running = status == kLMChatGenerating || status == kLMChatStopRequested ? 1 : 0;
    if (window == nullptr) {
        return;
    }
    const bool idle = status == kLMChatIdle;
    // Any status outside these three, such as the one INT_OnClose sets while waiting, disables the
    // action button and the controls of kLikeAction.
    const bool actionable = status == kLMChatIdle || status == kLMChatGenerating || status == kLMChatStopRequested;
    const bool action = g_state.closePending == 0 && actionable;
    INT_Enable(window, kLMChatAction, action);
    INT_Enable(window, kLMChatStop, !idle && g_state.closePending == 0);
    for (int32_t id : kIdleOnly) {
        INT_Enable(window, id, idle);
    }
    INT_Enable(window, kLMChatClose, g_state.destroying == 0 && g_state.closePending == 0);
    for (int32_t id : kLikeAction) {
        INT_Enable(window, id, action);
    }
    INT_Enable(window, kLMChatInput, g_state.closePending == 0);
    // Suggesting is offered only for an empty composer, blanks not counted.
    INT_Enable(window, kLMChatSuggest, idle && plain::Trim(LMChat_GetCtlText(window, kLMChatInput)).empty());
    LMChat_UpdateSendCaption(window, status);
    // Runs after the kIdleOnly loop, which also switches kLMChatUseTools, so whatever the hook
    // does to that box stands.
    LMCHAT_CALL_HOOK("LMChat_SetGenerationStatus", refreshUseToolsBox, window);
    if (status == kLMChatGenerating) {
        LMChat_SetCtlText(window, kLMChatStatusLine, "Generating...");
    } else if (status == kLMChatStopRequested) {
        LMChat_SetCtlText(window, kLMChatStatusLine, "Stop requested...");
    } else if (idle) {
        LMChat_UpdateIQStatus(window);
        // Becoming idle is the moment when a close that had to wait can go ahead.
        LMChat_CloseIfPending(window);
    }
}

void LMChat_SetGenerationStatusText(HWND window, int32_t status, const std::string& text) {
    // Comes first because it may write a status line of its own, which the given text then
    // replaces.
    LMChat_SetGenerationStatus(window, status);
    LMChat_SetCtlText(window, kLMChatStatusLine, text);
}

void LMChat_SetBusy(HWND window, bool busy) {
    LMChat_SetGenerationStatus(window, busy ? kLMChatGenerating : kLMChatIdle);
}

int32_t LMChat_GetGenerationStatus() {
    return g_state.generationStatus;
}

void LMChat_RequestStop(HWND window) {
    if (g_state.running == 0) {
        return;
    }
    LMChat_SetGenerationStatus(window, kLMChatStopRequested);
    // The status call has just set this to 1 for "stop requested", so it is cleared afterwards.
    // Workers see both flags, the shown status stays, and a second request returns at the top.
    g_state.running = 0;
    g_state.cancelRequested = 1;
}

// Clearing `running` is not enough to be free: a job, helper or transcription that is still active
// counts too. A hook that is not set counts as inactive.
bool LMChat_IsBusy() {
    const LMChat_PartHooks& hooks = LMChat_Hooks();
    return g_state.running != 0 || (hooks.jobActive != nullptr && hooks.jobActive()) ||
           (hooks.helperRunning != nullptr && hooks.helperRunning()) ||
           (hooks.transcribing != nullptr && hooks.transcribing());
}

void LMChat_CloseIfPending(HWND window) {
    if (window != nullptr && IsWindow(window) && g_state.closePending != 0 && g_state.destroying == 0 &&
        !LMChat_IsBusy()) {
        // Posted and not carried out directly, because this is called from within
        // LMChat_SetGenerationStatus, whose callers may still use the window.
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
}

void LMChat_UpdateSendCaption(HWND window, int32_t status) {
    const char* caption = "Send";
    // Generation takes precedence over the compose mode: during it the button reads "Queue" even
    // while a message is being edited.
    if (status == kLMChatGenerating || status == kLMChatStopRequested) {
        caption = "Queue";
    } else if (g_edit.mode == kLMChatComposeEdit) {
        caption = "Update";
    } else if (g_edit.mode == kLMChatComposeInsert) {
        caption = "Insert";
    }
    LMChat_SetCtlText(window, kLMChatAction, caption);
}

// --- destruction

void LMChat_OnDestroy(HWND window) {
    if (g_state.destroying != 0) {
        return;
    }
    g_state.destroying = 1;
    INT_KillTimers(window, {kLMChatTimerDeferredRebuild, kLMChatTimerJobProgress});
    // The child controls still exist during WM_DESTROY, so the unsent text can still be read here.
    if (g_settings.AutoSaveConversation != 0) {
        LMCHAT_CALL_HOOK("LMChat_OnDestroy", autosave, window);
    }
    g_state.running = 0;
    g_state.generationStatus = kLMChatIdle;
    LMChat_DeleteFonts();
    g_state.inSizeMove = 0;
    g_state.lastSizeTick = 0;
    g_state.controlsCreated = 0;
    g_state.previousProc = nullptr;
    // The controls get their own procedures back while they still exist, as they are destroyed
    // after this message.
    INT_RestoreProc(window, kLMChatMessageList, g_state.listProc);
    INT_RestoreProc(window, kLMChatMessageFrame, g_state.messageBoxProc);
    INT_RestoreProc(window, kLMChatPositionFrame, g_state.positionProc);
    g_state.window = nullptr;
    g_scroll = LMChat_ListScroll{};
    LMCHAT_CALL_HOOK("LMChat_OnDestroy", dropQueuedMessage);
    // Cleared so that the next window starts usable. The conversation is not reset here;
    // LMChat_Cleanup does that.
    g_state.closePending = 0;
    LMCHAT_CALL_HOOK("LMChat_OnDestroy", resetJob);
    LMCHAT_CALL_HOOK("LMChat_OnDestroy", clearAttachment);
    g_state.destroying = 0;
}

void LMChat_RecalculateFrom(HWND window, int32_t id, const LMChat_IQSettings& settings) {
    const LMChat_PartHooks& hooks = LMChat_Hooks();
    const bool started =
        hooks.startRecalculationJob != nullptr && hooks.startRecalculationJob(window, kRecalculationJob, id, settings);
    if (hooks.startRecalculationJob == nullptr) {
        LMChat_HookSkipped("LMChat_RecalculateFrom", "startRecalculationJob");
    }
    // A missing hook or a job that did not start is answered with a beep, except while the window
    // is waiting to close.
    if (!started && g_state.closePending == 0) {
        MessageBeep(MB_ICONWARNING);
    }
}

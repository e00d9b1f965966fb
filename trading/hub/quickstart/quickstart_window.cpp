// The AI Trading Quick Start window: its controls, the remembered mode choices, the layout and the commands.
//
// The window and g_window belong to the thread that opened the quick start. The only other thread involved is the
// engine's model-list worker, which posts its job id; the window thread fills the model list.
#include "trading/hub/quickstart/quickstart_window.h"

#include <algorithm>

#include "ai/iq/iq_bridge.h"
#include "config/config_file.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "json/editing.h"
#include "json/load.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/pairs/pair_lists.h"
#include "trading/hub/quickstart/quickstart_session.h"
#include "trading/hub/settings/settings_entry.h"

namespace {

constexpr wchar_t kClassName[] = L"Halvermoor_KT_Beginner_Dlg";
// Dotted paths into the config document, read by KT_Beginner_LoadModes and written by
// KT_Beginner_SaveModes. Renaming one loses the choice remembered under the old path.
constexpr char kExecKey[] = "gui.trading.quickstart.execution_mode";
constexpr char kAiKey[] = "gui.trading.quickstart.ai_mode";

// Stays null while WM_CREATE runs, because it is assigned only when CreateWindowExW returns. The
// handlers therefore work with the window they are given.
HWND g_window = nullptr;  // the open quick start; window thread only
// The class outlives the window, so it is registered once and used again by later openings.
bool g_classRegistered = false;

// One child control: the style is added to WS_CHILD | WS_VISIBLE, and the id is what Layout, the
// commands and the session reader look it up by.
struct ControlRow {
    int32_t id;
    const wchar_t* cls;
    const char* caption;
    DWORD style;
};

// Rows carry no position, as KT_Beginner_Layout places them: a new row also needs a line there, or
// it stays at 0,0 with its first size. A new label needs its id in KT_Beginner_IsLabelId too, to
// be drawn in the window's colours.
const ControlRow kControls[] = {
    {kKtQsHeading, L"STATIC", "AI Trading Quick Start", 0},
    {6121, L"STATIC",
     "Use this front door to start quickly. The full expert console stays available for advanced control.", 0},
    {kKtQsPaper, L"BUTTON", "Paper", BS_AUTORADIOBUTTON},
    {kKtQsLive, L"BUTTON", "Live", BS_AUTORADIOBUTTON},
    {kKtQsAdvisor, L"BUTTON", "Advisor only", BS_AUTORADIOBUTTON},
    {kKtQsFullAuto, L"BUTTON", "Full Auto", BS_AUTORADIOBUTTON},
    {6122, L"STATIC", "Provider:", 0},
    {kKtQsProvider, L"COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {kKtQsRefreshModels, L"BUTTON", "Refresh Models", BS_PUSHBUTTON | WS_TABSTOP},
    {6123, L"STATIC", "Model:", 0},
    {kKtQsModel, L"COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {6116, L"STATIC", "Scope preset:", 0},
    {kKtQsScope, L"COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {6124, L"STATIC", "Watchlist / scope CSV:", 0},
    {kKtQsWatchlist, L"EDIT", "", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
    {6125, L"STATIC", "Risk preset:", 0},
    {kKtQsRisk, L"COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {6126, L"STATIC", "Budget USD:", 0},
    {kKtQsBudget, L"EDIT", "10000", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
    {6127, L"STATIC", "Max daily loss USD:", 0},
    {kKtQsDailyLoss, L"EDIT", "250", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
    {kKtQsStatus, L"STATIC", "", 0},
    {kKtQsStopIq, L"BUTTON", "STOP IQTools", BS_PUSHBUTTON | WS_TABSTOP},
    {kKtQsSummary, L"EDIT", "", WS_BORDER | ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL},
    {kKtQsStartAi, L"BUTTON", "Start AI Trading", BS_DEFPUSHBUTTON | WS_TABSTOP},
    {kKtQsStartPaper, L"BUTTON", "Start Paper Simulation", BS_PUSHBUTTON | WS_TABSTOP},
    {kKtQsOpenConsole, L"BUTTON", "Open Expert Console", BS_PUSHBUTTON | WS_TABSTOP},
    {kKtQsReset, L"BUTTON", "Reset", BS_PUSHBUTTON | WS_TABSTOP},
    {kKtQsClose, L"BUTTON", "Close", BS_PUSHBUTTON | WS_TABSTOP},
};

// The shared brush may not exist yet, in which case a stock brush stands in. Callers must not
// delete the result, since it is not theirs in either case.
HBRUSH INT_BackBrush() {
    return KT_BrushBackground != nullptr ? KT_BrushBackground : static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
}

COLORREF INT_LabelColour(int32_t id) {
    switch (id) {
        case kKtQsHeading:
            return RGB(236, 242, 248);
        case 6121:
            return RGB(176, 188, 204);
        case kKtQsStatus:
            return RGB(190, 224, 255);
        default:
            return RGB(214, 222, 232);
    }
}

void INT_CreateControls(HWND window) {
    const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (const ControlRow& row : kControls) {
        // For a drop-down list the height includes the opened list, so 20 would leave no room for
        // its entries. KT_Beginner_Layout passes 240 for the lists for the same reason.
        const DWORD height = lstrcmpW(row.cls, L"COMBOBOX") == 0 ? 240 : 20;
        const HWND ctl =
            CreateWindowExW(0, row.cls, plain::Wide(row.caption).c_str(), WS_CHILD | WS_VISIBLE | row.style, 0, 0, 10,
                            static_cast<int>(height), window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)),
                            GetModuleHandleW(nullptr), nullptr);
        SendMessageW(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
}

void INT_AddItems(HWND window, int32_t id, std::initializer_list<const char*> items, const char* selected) {
    const HWND combo = GetDlgItem(window, id);
    // Clearing first makes a second call replace the entries instead of doubling them. The combo
    // box copies each string during the call, so the temporary text may go away afterwards.
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const char* item : items) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plain::Wide(item).c_str()));
    }
    KT_SelectComboText(window, id, selected);
}

// The 0 stands where the console passes its second model list; the quick start has only one. The
// result comes back later as kKtAsyncDoneMessage, so the list is not yet new when this returns.
void INT_StartModels(HWND window, bool force) {
    INT_KT_StartModelsRefresh(window, kKtQsProvider, kKtQsModel, 0, force, kKtModelsTargetQuickStart);
}

void INT_DropModelsJob(HWND window) {
    INT_KT_SetModelsBusy(window, kKtModelsTargetQuickStart, false);
}

// Saving needs both an open document and a path to write it to.
bool INT_ConfigWritable() {
    return MCP_ConfigDoc > 0 && !MCP_ConfigFilePath.empty();
}

void INT_SaveConfig() {
    MCP_ConfigIO_SaveToFile(MCP_ConfigDoc, MCP_ConfigFilePath, L"mcp_config.json", 1, 2, 0);
}

// Position of a new quick start: centred over the console's placement hint, else over its owner.
void INT_Place(HWND owner, int32_t& left, int32_t& top) {
    RECT hint{};
    const KT_BeginnerHooks& hooks = KT_Beginner_Hooks();
    // Taking the hint also clears its flag, so one hint places one window; the next opening
    // without a new hint is centred over its owner.
    if (hooks.takePlacementHint == nullptr || !hooks.takePlacementHint(hint)) {
        INT_KT_CenterOverOwner(owner, kKtQsWidth, kKtQsHeight, 120, 90, left, top);
        return;
    }
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    KT_PlaceInWorkArea(work, &hint, kKtQsWidth, kKtQsHeight, 120, 90, left, top);
}

// The order matters: the lists need the controls, the defaults rely on the filled lists, and the
// summary reads them all, so it comes last.
void INT_OnCreate(HWND window) {
    INT_CreateControls(window);
    KT_Beginner_FillChoices(window);
    KT_Beginner_ApplyDefaults(window, INT_KT_CurrentVenue());
    RECT client{};
    GetClientRect(window, &client);
    KT_Beginner_Layout(window, client.right, client.bottom);
    KT_Beginner_UpdateSummary(window);
}

// The lists and edits test the notification code because they also report focus changes and opened
// lists. Summary and status have no case here, so writing to them does not start another refresh.
void INT_OnCommand(HWND window, int32_t id, int32_t code) {
    switch (id) {
        case kKtQsProvider:
            if (code == CBN_SELCHANGE) {
                // Another provider means other models, so the list is requested again without
                // force; the Refresh Models button below is the one that forces it.
                INT_StartModels(window, false);
                KT_Beginner_UpdateSummary(window);
            }
            return;
        case kKtQsRefreshModels:
            INT_StartModels(window, true);
            KT_Beginner_UpdateSummary(window);
            return;
        case kKtQsPaper:
        case kKtQsLive:
        case kKtQsAdvisor:
        case kKtQsFullAuto:
            KT_Beginner_OnModeClick(window, id);
            KT_Beginner_UpdateSummary(window);
            return;
        case kKtQsScope:
        case kKtQsRisk:
            if (code == CBN_SELCHANGE) {
                KT_Beginner_UpdateSummary(window);
            }
            return;
        case kKtQsWatchlist:
        case kKtQsBudget:
        case kKtQsDailyLoss:
            // EN_CHANGE also arrives when the program sets the text, so KT_Beginner_ApplyDefaults
            // sets off refreshes during creation. That works because all controls exist by then.
            if (code == EN_CHANGE) {
                KT_Beginner_UpdateSummary(window);
            }
            return;
        case kKtQsStartAi:
        case kKtQsStartPaper:
        case kKtQsOpenConsole:
            // The window is destroyed only after the start has read its controls, position and
            // owner. On false it stays open, and no summary refresh follows, so the checklist
            // reason remains in the status line.
            if (KT_Beginner_Start(window, id)) {
                DestroyWindow(window);
            }
            return;
        case kKtQsClose:
            DestroyWindow(window);
            return;
        case kKtQsReset:
            KT_Beginner_ClearModes();
            // The empty execution word leaves Paper and Live both unchecked, which the session
            // reads as paper and the summary shows as "PAPER default". Scope, risk and amounts
            // keep their values.
            KT_Beginner_SetModeChecks(window, "", "full-auto");
            KT_Beginner_UpdateSummary(window);
            return;
        case kKtQsStopIq:
            // No summary refresh may follow this line, as it would overwrite the stop result in
            // the status line.
            INT_KT_BeginnerSetText(window, kKtQsStatus, "[STOP] " + MCP_IQ_ResultMessage(MCP_IQ_StopAllOperations(1)));
            return;
        default:
            return;
    }
}

LRESULT INT_OnColourStatic(HWND window, WPARAM wParam, LPARAM lParam) {
    const int32_t id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
    // A read-only edit sends WM_CTLCOLORSTATIC as well, so the summary box arrives here too; it is
    // not a label id and keeps the default colours.
    if (!KT_Beginner_IsLabelId(id)) {
        return DefWindowProcW(window, WM_CTLCOLORSTATIC, wParam, lParam);
    }
    const HDC dc = reinterpret_cast<HDC>(wParam);
    // The text is drawn without its own background, so the returned brush shows through and the
    // label blends into the window.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, INT_LabelColour(id));
    return reinterpret_cast<LRESULT>(INT_BackBrush());
}

// The command line's trade options ask for the console itself; otherwise the quick start is the front door.
void INT_OpenVenue(HWND owner, const char* venue) {
    const KT_BeginnerCommandLine& commandLine = KT_Beginner_CommandLine();
    if (commandLine.wantsTradeConsole == nullptr || !commandLine.wantsTradeConsole()) {
        KT_Beginner_Open(owner, venue);
        return;
    }
    // This path does not pass through KT_Beginner_Open, which otherwise sets the venue, so it has
    // to be set here before the console opens.
    INT_KT_SetCurrentVenue(venue);
    const KT_BeginnerHooks& hooks = KT_Beginner_Hooks();
    if (hooks.openTradeConsole == nullptr) {
        MCP_Log(kLogWarn, std::string("KT_Open: no trade console opener for ") + venue);
        return;
    }
    hooks.openTradeConsole(owner, venue);
}

}  // namespace

HWND KT_Beginner_Window() {
    return g_window;
}

// Tells which static controls get the window's own colours. 6116 is listed by itself because the
// scope label lies outside the 6120 to 6127 block.
bool KT_Beginner_IsLabelId(int32_t id) {
    return id == kKtQsStatus || id == 6116 || (id >= 6120 && id <= 6127);
}

// Words other than "paper" and "live" leave both buttons unchecked, and anything but "advisor"
// means Full Auto. A damaged or missing config value thus never selects Live. A remembered "live"
// only checks the button; the start still has to pass the checklist.
void KT_Beginner_SetModeChecks(HWND window, const std::string& execution, const std::string& automation) {
    const std::string exec = plain::Lower(plain::Trim(execution));
    const bool advisor = plain::Lower(plain::Trim(automation)) == "advisor";
    CheckDlgButton(window, kKtQsPaper, exec == "paper" ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, kKtQsLive, exec == "live" ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, kKtQsAdvisor, advisor ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, kKtQsFullAuto, advisor ? BST_UNCHECKED : BST_CHECKED);
}

// An empty word means that neither button is checked; it is saved as such and leads back to the
// same state when loaded.
std::string KT_Beginner_ExecModeWord(HWND window) {
    if (IsDlgButtonChecked(window, kKtQsLive) == BST_CHECKED) {
        return "live";
    }
    return IsDlgButtonChecked(window, kKtQsPaper) == BST_CHECKED ? "paper" : "";
}

std::string KT_Beginner_AiModeWord(HWND window) {
    return IsDlgButtonChecked(window, kKtQsAdvisor) == BST_CHECKED ? "advisor" : "full-auto";
}

// Without a config document both words stay empty, which gives Full Auto with neither Paper nor
// Live checked.
void KT_Beginner_LoadModes(HWND window) {
    std::string execution;
    std::string automation;
    if (MCP_ConfigDoc > 0) {
        execution = plain::Trim(W_JSON_GetStringByPathUtf8(MCP_ConfigDoc, kExecKey));
        automation = plain::Trim(W_JSON_GetStringByPathUtf8(MCP_ConfigDoc, kAiKey));
    }
    KT_Beginner_SetModeChecks(window, execution, automation);
}

void KT_Beginner_SaveModes(HWND window) {
    if (window == nullptr || !IsWindow(window) || !INT_ConfigWritable()) {
        return;
    }
    W_JSON_SetStringByPathUtf8(MCP_ConfigDoc, kExecKey, KT_Beginner_ExecModeWord(window));
    W_JSON_SetStringByPathUtf8(MCP_ConfigDoc, kAiKey, KT_Beginner_AiModeWord(window));
    INT_SaveConfig();
}

void KT_Beginner_ClearModes() {
    if (MCP_ConfigDoc <= 0) {
        return;
    }
    W_JSON_ObjectRemoveKey(MCP_ConfigDoc, plain::Wide(kExecKey));
    W_JSON_ObjectRemoveKey(MCP_ConfigDoc, plain::Wide(kAiKey));
    if (INT_ConfigWritable()) {
        INT_SaveConfig();
    }
}

void KT_Beginner_OnModeClick(HWND window, int32_t id) {
    std::string execution = KT_Beginner_ExecModeWord(window);
    std::string automation = KT_Beginner_AiModeWord(window);
    if (id == kKtQsPaper || id == kKtQsLive) {
        execution = id == kKtQsPaper ? "paper" : "live";
    } else if (id == kKtQsAdvisor || id == kKtQsFullAuto) {
        automation = id == kKtQsAdvisor ? "advisor" : "full-auto";
    }
    // The checks must be written before saving, because KT_Beginner_SaveModes reads the words back
    // from the buttons and not from these variables.
    KT_Beginner_SetModeChecks(window, execution, automation);
    KT_Beginner_SaveModes(window);
}

void KT_Beginner_FillChoices(HWND window) {
    // The session code compares these texts in lower case to pick pairs and risk values, so a
    // renamed entry there would fall into the default branch unless that code changes with it.
    INT_AddItems(window, kKtQsScope, {"BTC Only", "Majors", "Top Momentum Set", "Custom Watchlist"}, "Majors");
    INT_AddItems(window, kKtQsRisk, {"Safe", "Balanced", "Aggressive"}, "Balanced");
    // The provider list is filled first because the model request names it as its source.
    KT_FillProviderCombo(window);
    INT_StartModels(window, false);
}

void KT_Beginner_MoveCtl(HWND window, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    const HWND ctl = GetDlgItem(window, id);
    if (ctl != nullptr) {
        MoveWindow(ctl, x, y, width, height, TRUE);
    }
}

void KT_Beginner_Layout(HWND window, int32_t width, int32_t height) {
    // c is the content width between margins of 18 on each side. Below 796 it stays at 760, and
    // the two cases meet there: 796 - 36 = 760.
    const int32_t c = width < 796 ? 760 : width - 36;
    const auto label = [&](int32_t id, int32_t x, int32_t rowTop, int32_t w) {
        // Labels sit 3 lower than their row, to line up with the text inside the taller field
        // beside them.
        KT_Beginner_MoveCtl(window, id, x, rowTop + 3, w, 18);
    };
    KT_Beginner_MoveCtl(window, kKtQsHeading, 18, 18, c, 24);
    KT_Beginner_MoveCtl(window, 6121, 18, 46, c, 20);
    // Four equal buttons with three gaps of 10: for c = 760 this is 730 / 4 = 182, and the
    // rounding loss of 2 stays at the right end.
    const int32_t radio = (c - 30) / 4;
    const int32_t radios[] = {kKtQsPaper, kKtQsLive, kKtQsAdvisor, kKtQsFullAuto};
    for (int32_t i = 0; i < 4; ++i) {
        KT_Beginner_MoveCtl(window, radios[i], 18 + i * (radio + 10), 76, radio, 24);
    }
    label(6122, 18, 114, 126);
    KT_Beginner_MoveCtl(window, kKtQsProvider, 154, 114, 220, 240);
    KT_Beginner_MoveCtl(window, kKtQsRefreshModels, width - 162, 114, 144, 26);
    label(6123, 18, 148, 126);
    KT_Beginner_MoveCtl(window, kKtQsModel, 154, 148, c - 136, 240);
    label(6116, 18, 186, 126);
    KT_Beginner_MoveCtl(window, kKtQsScope, 154, 186, 180, 240);
    label(6124, 350, 186, 126);
    // Left and width are chosen together so that the right edge falls on width - 18: (width - c +
    // 474) + (c - 492).
    KT_Beginner_MoveCtl(window, kKtQsWatchlist, width - c + 474, 186, c - 492, 24);
    // Risk list and budget field share a row. For c = 760, e is 307 and f is 760 - 307 - 246 =
    // 207; at width 796 the budget label runs from 471 to 561 and its field starts at 571. The
    // field is never narrower than 120.
    const int32_t e = (c - 146) / 2;
    const int32_t f = std::max(c - e - 246, 120);
    label(6125, 18, 220, 126);
    KT_Beginner_MoveCtl(window, kKtQsRisk, 154, 220, e, 240);
    label(6126, e + 164, 220, 90);
    KT_Beginner_MoveCtl(window, kKtQsBudget, width - 18 - f, 220, f, 24);
    label(6127, 18, 254, 140);
    KT_Beginner_MoveCtl(window, kKtQsDailyLoss, 168, 254, 120, 24);
    KT_Beginner_MoveCtl(window, kKtQsStatus, 18, 292, c - 138, 20);
    KT_Beginner_MoveCtl(window, kKtQsStopIq, c - 110, 290, 128, 26);
    // The summary takes the height left over. It ends at height - 60, which is 12 above the
    // buttons; below 510 it stays at 130, the value the formula gives at 510.
    KT_Beginner_MoveCtl(window, kKtQsSummary, 18, 320, c, height < 510 ? 130 : height - 380);
    // Five buttons with four gaps of 12: for c = 760 each is 712 / 5 = 142 wide.
    const int32_t button = (c - 48) / 5;
    const int32_t buttons[] = {kKtQsStartAi, kKtQsStartPaper, kKtQsOpenConsole, kKtQsReset, kKtQsClose};
    for (int32_t i = 0; i < 5; ++i) {
        KT_Beginner_MoveCtl(window, buttons[i], 18 + i * (button + 12), height - 48, button, 30);
    }
}

LRESULT CALLBACK KT_Beginner_WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            INT_OnCreate(window);
            return 0;
        case WM_SIZE:
            KT_Beginner_Layout(window, LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            // The limit is the size the window is created with, so the user can enlarge it but not
            // shrink it below the opening size.
            info->ptMinTrackSize = {kKtQsWidth, kKtQsHeight};
            return 0;
        }
        case WM_ERASEBKGND: {
            RECT client{};
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, INT_BackBrush());
            // Returning 1 tells Windows that the background is done, so the class brush is not
            // painted over it.
            return 1;
        }
        case WM_CTLCOLORSTATIC:
            return INT_OnColourStatic(window, wParam, lParam);
        case WM_COMMAND:
            INT_OnCommand(window, LOWORD(wParam), HIWORD(wParam));
            return 0;
        case kKtAsyncDoneMessage:
            // wParam is the id of the finished job. The summary is rebuilt after the list is
            // filled, since the selected model may have changed.
            INT_KT_HandleAsyncDone(window, static_cast<int32_t>(wParam));
            KT_Beginner_UpdateSummary(window);
            return 0;
        case WM_CLOSE:
            INT_DropModelsJob(window);
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            // A successful start and the Close button call DestroyWindow directly and skip
            // WM_CLOSE, so the model job has to be dropped here as well.
            INT_DropModelsJob(window);
            // The global is cleared only if it names this very window, so the end of another
            // window of the class cannot make an open quick start unknown.
            if (g_window == window) {
                g_window = nullptr;
            }
            return 0;
        default:
            return DefWindowProcW(window, msg, wParam, lParam);
    }
}

// There is at most one quick start: a second call brings the open one to the front. The venue is
// set before anything else because the title and the defaults made in WM_CREATE are taken from it.
void KT_Beginner_Open(HWND owner, const std::string& venue) {
    INT_KT_SetCurrentVenue(INT_KT_NormalizeVenue(venue));
    if (g_window != nullptr && IsWindow(g_window)) {
        ShowWindow(g_window, SW_SHOWNORMAL);
        SetForegroundWindow(g_window);
        return;
    }
    g_window = nullptr;
    if (!g_classRegistered) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &KT_Beginner_WndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = INT_BackBrush();
        wc.lpszClassName = kClassName;
        // A failed registration leaves the flag false, so the next opening tries again.
        g_classRegistered = RegisterClassExW(&wc) != 0;
    }
    int32_t left = 0;
    int32_t top = 0;
    INT_Place(owner, left, top);
    const std::string title = INT_KT_VenueDisplayName() + " AI Trading Quick Start";
    g_window =
        CreateWindowExW(0, kClassName, plain::Wide(title).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                        left, top, kKtQsWidth, kKtQsHeight, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (g_window == nullptr) {
        return;
    }
    ShowWindow(g_window, SW_SHOWNORMAL);
    UpdateWindow(g_window);
    SetForegroundWindow(g_window);
}

// The venue word must already be in its normal form, as INT_OpenVenue passes it on unchanged when
// the console is opened directly.
void KT_OpenKraken(HWND owner) {
    INT_OpenVenue(owner, "kraken");
}

void KT_OpenBinance(HWND owner) {
    INT_OpenVenue(owner, "binance");
}

// The Learning Lab window.
//
// g_lab is the one lab window; it is written on the window's thread and read by the run control's hooks on the
// same thread. The lab never keeps run state of its own: the running flag, the status text and the finished run's
// record live in the run control under the learning lock, and the lab takes copies (each a single locked step)
// before it touches a control. A worker never calls into this file; it posts progress and done messages, and a
// closed lab stops being their target in its WM_DESTROY, so a run outlives the lab and ends on its own.
#include "trading/hub/learning/learning_lab_window.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/plain_text.h"
#include "server/lifecycle.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/learning/learning_files.h"
#include "trading/hub/learning/learning_run.h"
#include "trading/hub/pairs/pair_codes.h"
#include "trading/intelligence/tiq_common.h"

namespace {

constexpr wchar_t kClassName[] = L"Halvermoor_KT_Learning_Dlg";
constexpr int32_t kWidth = 860;
constexpr int32_t kHeight = 620;
constexpr int32_t kMargin = 12;
constexpr int32_t kPolicyHeight = 68;
constexpr int32_t kMinRunLogHeight = 120;
constexpr COLORREF kStaticText = RGB(186, 255, 172);
constexpr COLORREF kStaticBack = RGB(8, 22, 40);
constexpr COLORREF kEditText = RGB(150, 255, 140);
constexpr COLORREF kEditBack = RGB(0, 0, 0);
constexpr char kReady[] = "Ready.";
constexpr char kInProgress[] = "Learning run in progress...";
constexpr char kWorkerFailed[] = "Learning worker could not be started.";

std::atomic<HWND> g_lab{nullptr};
bool g_classRegistered = false;  // window thread
KT_LearningFontFn g_fontSource = nullptr;

constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kLineEdit = WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
constexpr DWORD kBox = WS_BORDER | ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL;

struct ControlDef {
    int32_t id;
    const wchar_t* cls;
    const wchar_t* text;
    DWORD style;
    int32_t limit;  // characters an edit takes; 0 for other controls
};
const ControlDef kControls[] = {
    {kLabHeading, L"STATIC", L"[Learning] Evidence-Based Paper Trading", 0, 0},
    {kLabEnabled, L"BUTTON", L"Enable learning module", kCheck, 0},
    {kLabUseIq, L"BUTTON", L"Use IQ tools in learning runs", kCheck, 0},
    {kLabApplyToPrompt, L"BUTTON", L"Apply learned policy to prompt", kCheck, 0},
    {kLabAutoAfterRun, L"BUTTON", L"Auto-learn after manual paper run", kCheck, 0},
    {kLabStrategyLabel, L"STATIC", L"Strategy:", 0, 0},
    {kLabStrategy, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0},
    {kLabLookbackLabel, L"STATIC", L"Lookback (10-500):", 0, 0},
    {kLabLookback, L"EDIT", L"80", kLineEdit, 4},
    {kLabRoundsLabel, L"STATIC", L"Rounds (1-5):", 0, 0},
    {kLabRounds, L"EDIT", L"2", kLineEdit, 2},
    {kLabQuick, L"BUTTON", L"Quick", kPush, 0},
    {kLabStandard, L"BUTTON", L"Standard", kPush, 0},
    {kLabDeep, L"BUTTON", L"Deep", kPush, 0},
    {kLabIqChainLabel, L"STATIC", L"IQ chain:", 0, 0},
    {kLabIqChain, L"EDIT", L"betterprompt,multivote", kLineEdit, 1024},
    {kLabRun, L"BUTTON", L"&Run Learning Cycle Now", kPush, 0},
    {kLabSave, L"BUTTON", L"&Save Options", kPush, 0},
    {kLabClose, L"BUTTON", L"&Close", kPush, 0},
    {kLabStatus, L"STATIC", L"Ready.", 0, 0},
    {kLabInfo, L"STATIC",
     L"Strategies: AAR-PDCA, Walk-Forward, Proposer-Critic-Judge.\r\n"
     L"Each run writes notes/policy to PaperTrading\\\\Learning\\\\.",
     0, 0},
    {kLabOutputHeading, L"STATIC", L"[Output] Learning Run Log", 0, 0},
    {kLabKpi, L"STATIC", L"Last cycle KPI: not available yet.", 0, 0},
    {kLabPolicy, L"EDIT", L"", kBox, 131072},
    {kLabRunLog, L"EDIT", L"", kBox, 524288},
};
constexpr const char* kStrategyItems[] = {"AAR-PDCA Reflective Journal", "Walk-Forward Validation",
                                          "Proposer-Critic-Judge"};
// The options, enabled only while no cycle runs.
constexpr int32_t kOptionIds[] = {kLabRun,          kLabSave,     kLabEnabled,  kLabUseIq,  kLabApplyToPrompt,
                                  kLabAutoAfterRun, kLabStrategy, kLabLookback, kLabRounds, kLabIqChain,
                                  kLabQuick,        kLabStandard, kLabDeep};

HWND Control(HWND window, int32_t id) {
    return window != nullptr ? GetDlgItem(window, id) : nullptr;
}

std::wstring WideText(HWND control) {
    const int length = control != nullptr ? GetWindowTextLengthW(control) : 0;
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(control, buffer.data(), length + 1);
    buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return buffer;
}

std::string Text(HWND window, int32_t id) {
    return plain::Trim(plain::Utf8Replacing(WideText(Control(window, id))));
}

// The lab's own writes are no user edits: the console's capture switch is on while a control hears of them.
void SetText(HWND window, int32_t id, const std::string& text) {
    const HWND control = Control(window, id);
    if (control != nullptr) {
        const KT_ProgrammaticWrites programmatic;
        SetWindowTextW(control, plain::WideReplacing(text).c_str());
    }
}

// A control's number, rounded; the leading-number rule, kept inside the 32-bit range.
int32_t WholeNumber(HWND window, int32_t id) {
    const double value = std::clamp(KT_LeadingNumber(Text(window, id)), -1e9, 1e9);
    return static_cast<int32_t>(std::lround(value));
}

HFONT UiFont() {
    const HFONT shared = g_fontSource != nullptr ? g_fontSource() : nullptr;
    if (shared != nullptr) {
        return shared;
    }
    plain::Log(3, "KT_Learning_OpenDialog: no shared UI font; the stock GUI font stands in");
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HBRUSH BrushOr(HBRUSH brush, int stock) {
    return brush != nullptr ? brush : static_cast<HBRUSH>(GetStockObject(stock));
}

void CreateControls(HWND window) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const ControlDef& def : kControls) {
        const HWND control =
            CreateWindowExW(0, def.cls, def.text, WS_CHILD | WS_VISIBLE | def.style, 0, 0, 10, 10, window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(def.id)), instance, nullptr);
        if (control != nullptr && def.limit > 0) {
            SendMessageW(control, EM_SETLIMITTEXT, static_cast<WPARAM>(def.limit), 0);
        }
    }
    const HWND strategy = Control(window, kLabStrategy);
    for (const char* item : kStrategyItems) {
        KT_ComboAdd(strategy, item);
    }
    KT_SetChildFonts(window, UiFont());
}

// Steps 2 to 4 of the running view: the options, the close or stop caption and the status line.
void ShowRunning(HWND window, bool running, const std::string& text) {
    for (int32_t id : kOptionIds) {
        EnableWindow(Control(window, id), running ? FALSE : TRUE);
    }
    SetText(window, kLabClose, running ? "&Stop" : "&Close");
    const bool blank = plain::Trim(text).empty();
    KT_Learning_SetStatus(window, blank ? (running ? kInProgress : kReady) : text);
}

std::string KpiLine(const KT_LearningLastCycle& cycle) {
    if (cycle.sample_size <= 0) {
        return "Last cycle KPI: not available yet.";
    }
    return "Last cycle KPI: sample=" + std::to_string(cycle.sample_size) +
           " | win rate=" + TIQ_Fixed(cycle.win_rate_pct, 1) + "%" + " | expectancy=$" +
           TIQ_Fixed(cycle.expectancy_usd, 2) + " | drawdown=" + TIQ_Fixed(cycle.drawdown_pct, 2) + "%";
}

// Before any cycle (no sample) the last-cycle strategy is only the default that normalising filled in before the
// settings file was read, so the current strategy is named instead.
std::string PolicyText(const KT_LearningLastCycle& cycle, const std::string& currentStrategy) {
    const std::string updated = plain::Trim(cycle.updated_at).empty() ? "<none>" : cycle.updated_at;
    const bool noCycle = cycle.sample_size <= 0 || plain::Trim(cycle.strategy).empty();
    const std::string strategy = noCycle ? currentStrategy : cycle.strategy;
    const std::string summary = TIQ_Head(cycle.policy_summary, kLearningSummaryMaxChars);
    return "Updated: " + updated + " | Strategy: " + KT_Learning_StrategyTitle(strategy) + "\r\nActive rules:\r\n" +
           (plain::TrimWhite(summary).empty() ? "No learned policy rules available yet." : summary);
}

bool ShuttingDown() {
    return MCP_ShutdownRequestFlag.load() != 0;
}

bool IsCurrentRun(WPARAM runId) {
    return runId == 0 || static_cast<int32_t>(runId) == KT_Learning_CurrentRunId();
}

void OnRun(HWND window) {
    if (KT_Learning_GetRunState().running != 0) {
        KT_Learning_SetStatus(window, "Learning run is already active.");
        return;
    }
    KT_Learning_ReadSettingsFromDialog(window);
    KT_Learning_SaveSettings();
    int32_t runId = 0;
    if (!KT_Learning_BeginRun(GetWindow(window, GW_OWNER), window, runId)) {
        KT_Learning_SetStatus(window, "Learning run is already active.");
        return;
    }
    KT_Learning_SetRunningUi(window, true, "Learning cycle started...");
    SetText(window, kLabRunLog, "[Learning] Running...\r\n");
    if (KT_Learning_LaunchWorker(runId)) {
        return;
    }
    KT_Learning_RollBackRun(runId, kWorkerFailed);
    KT_Learning_SetRunningUi(window, false, kWorkerFailed);
    SetText(window, kLabRunLog, "[Learning] Could not start worker thread.");
}

// The status is set after the refresh, which would otherwise show the run's stored status in its place.
void OnSave(HWND window) {
    if (KT_Learning_GetRunState().running != 0) {
        KT_Learning_SetStatus(window, "Save disabled while learning is running.");
        return;
    }
    KT_Learning_ReadSettingsFromDialog(window);
    const bool saved = KT_Learning_SaveSettings();
    const std::string path = KT_Learning_SettingsPath();
    SetText(window, kLabRunLog,
            saved ? "[Learning] Options saved to " + path
                  : "[Learning] Options could not be saved; " + path + " was left as it was.");
    KT_Learning_RefreshView(window);
    KT_Learning_SetStatus(window, saved ? "Options saved." : "Options could not be saved.");
}

void OnCloseOrStop(HWND window) {
    if (KT_Learning_GetRunState().running != 0) {
        KT_Learning_RequestStop(window);
    } else {
        DestroyWindow(window);
    }
}

void OnCommand(HWND window, int32_t id) {
    switch (id) {
        case kLabRun:
            OnRun(window);
            break;
        case kLabSave:
            OnSave(window);
            break;
        case kLabClose:
            OnCloseOrStop(window);
            break;
        case kLabQuick:
        case kLabStandard:
        case kLabDeep:
            KT_Learning_ApplyPreset(window, id - kLabQuick + 1);
            break;
        default:
            break;
    }
}

void OnDone(HWND window, WPARAM runId) {
    if (ShuttingDown() || !IsCurrentRun(runId)) {
        return;
    }
    const KT_LearningRunState run = KT_Learning_TakeDone(window);
    KT_Learning_SetRunningUi(window, run.running != 0, "Last run finished at " + INT_KT_NowText());
    const bool withAppendix = run.result != 0 && !plain::TrimWhite(run.appendix).empty();
    SetText(window, kLabRunLog, withAppendix ? run.message + "\r\n\r\n" + run.appendix : run.message);
    KT_Learning_RefreshView(window);
}

void OnCreate(HWND window) {
    g_lab = window;
    CreateControls(window);
    KT_Learning_LoadSettings();
    KT_Learning_ShowSettings(window);
    KT_Learning_AttachNotify(window);
    RECT client{};
    GetClientRect(window, &client);
    KT_Learning_LayoutDialog(window, client.right, client.bottom);
    KT_Learning_RefreshView(window);
}

// A run still going keeps its owner as the recipient of its done message; only an idle lab saves its options.
void OnDestroy(HWND window) {
    const bool running = KT_Learning_DetachNotify(window);
    if (!running) {
        KT_Learning_ReadSettingsFromDialog(window);
        KT_Learning_SaveSettings();
    }
    HWND expected = window;
    g_lab.compare_exchange_strong(expected, nullptr);
}

LRESULT OnColour(HDC dc, COLORREF text, COLORREF back, HBRUSH brush) {
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    return reinterpret_cast<LRESULT>(brush);
}

bool IsEdit(HWND control) {
    wchar_t cls[16] = {};
    GetClassNameW(control, cls, 16);
    return lstrcmpiW(cls, L"Edit") == 0;
}

// Read-only and disabled edits ask with WM_CTLCOLORSTATIC; they keep the edit colours.
LRESULT OnStaticColour(HDC dc, HWND control) {
    if (IsEdit(control)) {
        return OnColour(dc, kEditText, kEditBack, BrushOr(KT_BrushEdit, BLACK_BRUSH));
    }
    return OnColour(dc, kStaticText, kStaticBack, BrushOr(KT_BrushBackground, DKGRAY_BRUSH));
}

bool RegisterLabClass() {
    if (g_classRegistered) {
        return true;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &KT_Learning_DlgProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = BrushOr(KT_BrushBackground, DKGRAY_BRUSH);
    wc.lpszClassName = kClassName;
    g_classRegistered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return g_classRegistered;
}

void Place(HWND window, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    MoveWindow(Control(window, id), x, y, w, h, TRUE);
}

// The left column; answers its bottom edge.
int32_t LayoutOptions(HWND window, int32_t x, int32_t top, int32_t w) {
    const int32_t half = (w - 8) / 2;
    Place(window, kLabEnabled, x, top, half, 22);
    Place(window, kLabUseIq, x + half + 8, top, half, 22);
    Place(window, kLabApplyToPrompt, x, top + 26, half, 22);
    Place(window, kLabAutoAfterRun, x + half + 8, top + 26, half, 22);
    const int32_t fieldX = x + 140;
    const int32_t fieldW = std::max(w - 140, 60);
    Place(window, kLabStrategyLabel, x, top + 62, 136, 20);
    Place(window, kLabStrategy, fieldX, top + 58, fieldW, 200);
    Place(window, kLabLookbackLabel, x, top + 94, 136, 20);
    Place(window, kLabLookback, fieldX, top + 90, 70, 24);
    Place(window, kLabRoundsLabel, x, top + 124, 136, 20);
    Place(window, kLabRounds, fieldX, top + 120, 50, 24);
    const int32_t third = (w - 16) / 3;
    Place(window, kLabQuick, x, top + 152, third, 28);
    Place(window, kLabStandard, x + third + 8, top + 152, third, 28);
    Place(window, kLabDeep, x + 2 * (third + 8), top + 152, third, 28);
    Place(window, kLabIqChainLabel, x, top + 194, 136, 20);
    Place(window, kLabIqChain, fieldX, top + 190, fieldW, 24);
    return top + 214;
}

// The run panel; answers its bottom edge.
int32_t LayoutRunPanel(HWND window, int32_t x, int32_t top, int32_t w) {
    const int32_t half = (w - 8) / 2;
    Place(window, kLabRun, x, top, w, 32);
    Place(window, kLabSave, x, top + 40, half, 28);
    Place(window, kLabClose, x + half + 8, top + 40, half, 28);
    Place(window, kLabStatus, x, top + 78, w, 22);
    Place(window, kLabInfo, x, top + 106, w, 64);
    return top + 170;
}

}  // namespace

HWND KT_Learning_LabWindow() {
    return g_lab.load();
}

void KT_Learning_SetLabFontSource(KT_LearningFontFn fn) {
    g_fontSource = fn;
}

// Normalises the settings, then raises the open lab or creates one owned by the given window. The run control is
// told how to reach the lab.
void KT_Learning_OpenDialog(HWND owner) {
    KT_Learning_NormalizeSettings();
    KT_Learning_SetLabHooks({&KT_Learning_LabWindow, &KT_Learning_RefreshView});
    const HWND existing = g_lab.load();
    if (KT_IsLiveWindow(existing)) {
        ShowWindow(existing, SW_SHOWNORMAL);
        SetForegroundWindow(existing);
        return;
    }
    g_lab = nullptr;
    KT_EnsureThemeBrushes();
    if (!RegisterLabClass()) {
        plain::Log(1, "KT_Learning_OpenDialog: the window class could not be registered");
        return;
    }
    const HWND window = CreateWindowExW(0, kClassName, L"Kraken Learning Lab", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 180,
                                        100, kWidth, kHeight, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        plain::Log(1,
                   "KT_Learning_OpenDialog: the window could not be created, code " + std::to_string(GetLastError()));
        return;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetForegroundWindow(window);
}

void KT_Learning_ShowSettings(HWND window) {
    KT_Learning_NormalizeSettings();
    const KT_LearningSettings s = KT_Learning_GetSettings();
    KT_SetCheck(window, kLabEnabled, s.enabled);
    KT_SetCheck(window, kLabUseIq, s.use_iq);
    KT_SetCheck(window, kLabApplyToPrompt, s.apply_to_prompt);
    KT_SetCheck(window, kLabAutoAfterRun, s.auto_after_run_once);
    SetText(window, kLabLookback, std::to_string(s.lookback_trades));
    SetText(window, kLabRounds, std::to_string(s.rounds));
    SetText(window, kLabIqChain, s.iq_chain);
    const int32_t index = s.strategy == "walk_forward" ? 1 : s.strategy == "proposer_critic_judge" ? 2 : 0;
    SendMessageW(Control(window, kLabStrategy), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    KT_Learning_RefreshView(window);
}

// The controls are read first; the settings record is then changed in one step and normalised, so an
// out-of-range lookback or rounds is corrected in the settings while the edit keeps what was typed.
void KT_Learning_ReadSettingsFromDialog(HWND window) {
    KT_LearningSettings s = KT_Learning_GetSettings();
    s.enabled = KT_GetCheck(window, kLabEnabled) ? 1 : 0;
    s.use_iq = KT_GetCheck(window, kLabUseIq) ? 1 : 0;
    s.apply_to_prompt = KT_GetCheck(window, kLabApplyToPrompt) ? 1 : 0;
    s.auto_after_run_once = KT_GetCheck(window, kLabAutoAfterRun) ? 1 : 0;
    s.lookback_trades = WholeNumber(window, kLabLookback);
    s.rounds = WholeNumber(window, kLabRounds);
    s.iq_chain = INT_KT_NormalizeCsvList(Text(window, kLabIqChain));
    const LRESULT index = SendMessageW(Control(window, kLabStrategy), CB_GETCURSEL, 0, 0);
    s.strategy = index == 1 ? "walk_forward" : index == 2 ? "proposer_critic_judge" : "aar_pdca";
    KT_Learning_SetSettings(s);
    KT_Learning_NormalizeSettings();
}

// Writes the preset into the edits only; the settings change when they are saved or a cycle starts.
void KT_Learning_ApplyPreset(HWND window, int32_t preset) {
    struct Preset {
        const char* lookback;
        const char* rounds;
        const char* status;
    };
    static const Preset kQuick{"40", "1", "Preset: Quick (lookback=40, rounds=1)"};
    static const Preset kStandardPreset{"80", "2", "Preset: Standard (lookback=80, rounds=2)"};
    static const Preset kDeepPreset{"200", "4", "Preset: Deep (lookback=200, rounds=4)"};
    const Preset& p = preset == 1 ? kQuick : preset == 3 ? kDeepPreset : kStandardPreset;
    SetText(window, kLabLookback, p.lookback);
    SetText(window, kLabRounds, p.rounds);
    KT_Learning_SetStatus(window, p.status);
}

// KPI line, policy box and status from copies of the learning state. The run's status text is shown, never
// written back: a refresh must not replace a newer progress text of the worker.
void KT_Learning_RefreshView(HWND window) {
    const KT_LearningRunState run = KT_Learning_GetRunState();
    const KT_LearningLastCycle cycle = KT_Learning_GetLastCycle();
    const std::string strategy = KT_Learning_GetSettings().strategy;
    SetText(window, kLabKpi, KpiLine(cycle));
    SetText(window, kLabPolicy, PolicyText(cycle, strategy));
    ShowRunning(window, run.running != 0, run.status);
}

// The running flag is only read here; the text, when not blank, becomes the run's status text.
void KT_Learning_SetRunningUi(HWND window, bool running, const std::string& text) {
    if (!plain::Trim(text).empty()) {
        KT_Learning_SetStatusText(text);
    }
    ShowRunning(window, running, text);
}

void KT_Learning_SetStatus(HWND window, const std::string& text) {
    const HWND status = Control(window, kLabStatus);
    if (status != nullptr && WideText(status) != plain::WideReplacing(text)) {
        SetText(window, kLabStatus, text);
    }
}

// Options left, run panel right, and below them across the full width the log heading, the KPI line, the policy
// box and the run log, which takes the rest of the height.
void KT_Learning_LayoutDialog(HWND window, int32_t width, int32_t height) {
    const int32_t content = std::max(width - 2 * kMargin, 200);
    const int32_t right = content >= 520 ? 320 : std::max(content - 200, 240);
    const int32_t left = std::max(content - right - kMargin, 160);
    Place(window, kLabHeading, kMargin, kMargin, content, 22);
    const int32_t top = kMargin + 32;
    const int32_t optionsEnd = LayoutOptions(window, kMargin, top, left);
    const int32_t panelEnd = LayoutRunPanel(window, kMargin + left + kMargin, top, right);
    int32_t y = std::max(optionsEnd, panelEnd) + kMargin;
    Place(window, kLabOutputHeading, kMargin, y, content, 20);
    y += 24;
    Place(window, kLabKpi, kMargin, y, content, 20);
    y += 26;
    Place(window, kLabPolicy, kMargin, y, content, kPolicyHeight);
    y += kPolicyHeight + 8;
    Place(window, kLabRunLog, kMargin, y, content, std::max(height - y - kMargin, kMinRunLogHeight));
}

LRESULT CALLBACK KT_Learning_DlgProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE:
            OnCreate(window);
            return 0;
        case WM_SIZE:
            KT_Learning_LayoutDialog(window, LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            OnDestroy(window);
            return 0;
        case WM_GETMINMAXINFO: {
            MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lp);
            info->ptMinTrackSize = POINT{kWidth, kHeight};
            return 0;
        }
        case WM_CTLCOLORSTATIC:
            return OnStaticColour(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
        case WM_CTLCOLORBTN:
            return OnColour(reinterpret_cast<HDC>(wp), kStaticText, kStaticBack,
                            BrushOr(KT_BrushBackground, DKGRAY_BRUSH));
        case WM_CTLCOLOREDIT:
            return OnColour(reinterpret_cast<HDC>(wp), kEditText, kEditBack, BrushOr(KT_BrushEdit, BLACK_BRUSH));
        case WM_CTLCOLORLISTBOX:
            return OnColour(reinterpret_cast<HDC>(wp), kEditText, kEditBack, BrushOr(KT_BrushList, BLACK_BRUSH));
        case WM_COMMAND:
            if (HIWORD(wp) == BN_CLICKED) {
                OnCommand(window, LOWORD(wp));
            }
            return 0;
        case WM_KT_LEARNING_PROGRESS:
            if (!ShuttingDown() && IsCurrentRun(wp)) {
                KT_Learning_RefreshView(window);
            }
            return 0;
        case WM_KT_LEARNING_DONE:
            OnDone(window, wp);
            return 0;
        default:
            return DefWindowProcW(window, msg, wp, lp);
    }
}

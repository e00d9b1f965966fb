// The IQ Progress Monitor window and its texts. The monitor lists the active tasks first and then the newest
// finished ones, eight at most; it never releases a task, because a client may not have fetched the result yet
// and the runtime's own expiry decides when a finished task goes.
//
// State: the window, its three controls, the class flag, the refresh guard, brushes, fonts and the spinner frame;
// all on the UI thread (the main window's timer and the monitor's own). The task table is the runtime's and is
// read only through its snapshot.
#include "ui/iq/iq_progress.h"

#include <algorithm>

#include "ai/iq/iq_tasks.h"
#include "config/config_loader.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "ui/iq/st_trace.h"

HWND g_hIQProgress = nullptr;

namespace {

constexpr wchar_t kClassName[] = L"Kestrane_IQProgress";
constexpr wchar_t kTitle[] = L"Kestrane | IQ Progress Monitor";
constexpr char kCrLf[] = "\r\n";
constexpr wchar_t kTrimmedMark[] = L"[...older output trimmed...]\r\n";
constexpr int32_t kMinRuntimeSec = 60;
constexpr int32_t kToolChars = 36;
constexpr int32_t kTaskIdChars = 48;
constexpr int32_t kStageChars = 140;
constexpr int32_t kAnswerChars = 220;
constexpr int32_t kRuleWidth = 72;
constexpr int32_t kLogTextLimit = 524288;
constexpr int32_t kMaxCleanRounds = 2;

bool g_IQProgressClassRegistered = false;
bool g_IQProgressBusy = false;
HWND g_hIQProgressTitle = nullptr;
HWND g_hIQProgressLog = nullptr;
HWND g_hIQProgressFooter = nullptr;
HBRUSH g_hIQProgressBackBrush = nullptr;
HBRUSH g_hIQProgressLogBrush = nullptr;
HBRUSH g_hIQProgressTitleBrush = nullptr;
HFONT g_hIQProgressMonoFont = nullptr;
HFONT g_hIQProgressTitleFont = nullptr;
int32_t g_IQProgressSpinner = 0;

constexpr COLORREF kBack = RGB(10, 12, 30);
constexpr COLORREF kLogBack = RGB(0, 0, 0);
constexpr COLORREF kTitleBack = RGB(0, 45, 70);
constexpr COLORREF kTitleInk = RGB(210, 255, 180);
constexpr COLORREF kStaticInk = RGB(165, 255, 255);
constexpr COLORREF kEditInk = RGB(120, 255, 170);

bool INT_Active(int32_t status) {
    return status == kIQQueued || status == kIQRunning;
}

bool INT_Alive() {
    if (g_hIQProgress != nullptr && IsWindow(g_hIQProgress) == FALSE) {
        g_hIQProgress = nullptr;
    }
    return g_hIQProgress != nullptr;
}

std::string INT_TwoDigits(int32_t n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

bool INT_IsValidUtf8(const std::string& text) {
    return HTP_WideToUtf8(HTP_Utf8ToWide(text)) == text;
}

bool INT_HasHighByte(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; });
}

// The UTF-8 forms of "Ã", "Â", "â€", "â€™", "â€œ", "â€\x9D" and "ðŸ": what UTF-8 looks like after it was read as
// Windows-1252 and encoded again.
bool INT_HasDoubleEncodingMark(const std::string& text) {
    static const char* const kMarks[] = {"\xC3\x83", "\xC3\x82", "\xC3\xA2\xE2\x82\xAC", "\xC3\xB0\xC5\xB8"};
    return std::any_of(std::begin(kMarks), std::end(kMarks),
                       [&](const char* mark) { return text.find(mark) != std::string::npos; });
}

std::vector<IQProgress_Task> INT_TakeTasks() {
    std::vector<std::string> ids, tools, progress, previews;
    std::vector<int32_t> statuses, elapsed;
    int32_t count = 0;
    IQAsync_Snapshot(ids, tools, statuses, elapsed, progress, previews, count);
    std::vector<IQProgress_Task> tasks;
    for (int32_t i = 1; i <= count; ++i) {
        IQProgress_Task t;
        t.taskId = ids[i];
        t.tool = tools[i];
        t.status = statuses[i];
        t.elapsedMs = elapsed[i];
        t.stage = progress[i];
        t.preview = previews[i];
        t.retentionSec = INT_Active(t.status) ? 0 : IQAsync_TaskRetentionSec(t.taskId);
        tasks.push_back(std::move(t));
    }
    return tasks;
}

std::string INT_TaskLines(int32_t index, const IQProgress_Task& t) {
    std::string stage = plain::Trim(t.stage);
    stage = stage.empty() ? "(no stage update)" : IQProgress_CleanText(stage);
    std::string text = "[" + INT_TwoDigits(index) + "] " + IQProgress_StatusName(t.status) + "  " +
                       INT_ST_HeadText(t.tool, kToolChars) + "  (" + IQProgress_FormatDuration(t.elapsedMs) + ")" +
                       kCrLf;
    text += "    Task: " + INT_ST_HeadText(t.taskId, kTaskIdChars) + kCrLf;
    text += "    Stage: " + INT_ST_HeadText(stage, kStageChars) + kCrLf;
    const std::string answer = plain::Trim(t.preview);
    if (!answer.empty()) {
        text += "    Last answer: " + INT_ST_HeadText(IQProgress_CleanText(answer), kAnswerChars) + kCrLf;
    }
    return text + kCrLf;
}

HBRUSH INT_BrushOr(HBRUSH brush) {
    return brush != nullptr ? brush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
}

void INT_MakeResources() {
    if (g_hIQProgressBackBrush == nullptr) {
        g_hIQProgressBackBrush = CreateSolidBrush(kBack);
    }
    if (g_hIQProgressLogBrush == nullptr) {
        g_hIQProgressLogBrush = CreateSolidBrush(kLogBack);
    }
    if (g_hIQProgressTitleBrush == nullptr) {
        g_hIQProgressTitleBrush = CreateSolidBrush(kTitleBack);
    }
    if (g_hIQProgressMonoFont == nullptr) {
        g_hIQProgressMonoFont =
            CreateFontW(15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas");
    }
    if (g_hIQProgressTitleFont == nullptr) {
        g_hIQProgressTitleFont =
            CreateFontW(18, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"Segoe UI");
    }
}

HWND INT_MakeControl(HWND parent,
                     int32_t id,
                     const wchar_t* cls,
                     DWORD style,
                     DWORD exStyle,
                     int32_t y,
                     int32_t h,
                     HFONT font) {
    const HWND control =
        CreateWindowExW(exStyle, cls, L"", WS_CHILD | WS_VISIBLE | style, 10, y, 860, h, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (control != nullptr) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    return control;
}

void INT_FillControls(HWND hwnd) {
    const IQProgress_Texts texts = IQProgress_BuildText();
    SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
    SendMessageW(g_hIQProgressTitle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(texts.title.c_str()));
    SendMessageW(g_hIQProgressLog, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(texts.body.c_str()));
    SendMessageW(g_hIQProgressFooter, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(texts.footer.c_str()));
    SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_INVALIDATE);
}

void INT_Refresh() {
    if (!INT_Alive() || g_IQProgressBusy) {
        return;  // a refresh dispatched from inside another (by a WM_SETTEXT) is skipped
    }
    g_IQProgressBusy = true;
    INT_FillControls(g_hIQProgress);
    g_IQProgressBusy = false;
}

void INT_OnSize(HWND hwnd, int32_t w, int32_t h) {
    SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
    const int32_t width = std::max(w - 20, 1);
    MoveWindow(g_hIQProgressTitle, 10, 10, width, 28, FALSE);
    MoveWindow(g_hIQProgressLog, 10, 44, width, std::max(h - 78, 1), FALSE);
    MoveWindow(g_hIQProgressFooter, 10, std::max(h - 28, 30), width, 20, FALSE);
    SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_INVALIDATE);
}

void INT_OnCreate(HWND hwnd) {
    INT_MakeResources();
    g_hIQProgress = hwnd;
    g_hIQProgressTitle = INT_MakeControl(hwnd, IDC_IQPROGRESS_TITLE, L"STATIC", 0, 0, 10, 28, g_hIQProgressTitleFont);
    g_hIQProgressLog =
        INT_MakeControl(hwnd, IDC_IQPROGRESS_LOG, L"EDIT", WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
                        WS_EX_CLIENTEDGE, 44, 450, g_hIQProgressMonoFont);
    SendMessageW(g_hIQProgressLog, EM_SETLIMITTEXT, kLogTextLimit, 0);
    g_hIQProgressFooter = INT_MakeControl(hwnd, IDC_IQPROGRESS_FOOTER, L"STATIC", 0, 0, 500, 20, g_hIQProgressMonoFont);
    INT_FillControls(hwnd);
    // Wine sends no WM_SIZE for a window created hidden and then shown at its created size: lay out once here.
    RECT client{};
    GetClientRect(hwnd, &client);
    INT_OnSize(hwnd, client.right, client.bottom);
    SetTimer(hwnd, kIQProgressTimer, kIQProgressPeriodMs, nullptr);
}

LRESULT INT_StaticColours(HDC dc, HWND control) {
    SetBkMode(dc, OPAQUE);
    if (control == g_hIQProgressTitle) {
        SetBkColor(dc, kTitleBack);
        SetTextColor(dc, kTitleInk);
        return reinterpret_cast<LRESULT>(INT_BrushOr(g_hIQProgressTitleBrush));
    }
    // The read-only log asks here too, not with WM_CTLCOLOREDIT, so it takes this colour set.
    SetBkColor(dc, kBack);
    SetTextColor(dc, kStaticInk);
    return reinterpret_cast<LRESULT>(INT_BrushOr(g_hIQProgressBackBrush));
}

LRESULT INT_EditColours(HDC dc) {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, kLogBack);
    SetTextColor(dc, kEditInk);
    return reinterpret_cast<LRESULT>(INT_BrushOr(g_hIQProgressLogBrush));
}

template <typename T>
void INT_DeleteObject(T& object) {
    if (object != nullptr) {
        DeleteObject(object);
        object = nullptr;
    }
}

}  // namespace

std::string IQProgress_StatusName(int32_t status) {
    return INT_ST_TaskStatusName(status);
}

std::string IQProgress_FormatDuration(int32_t ms) {
    if (ms < 1000) {
        return std::to_string(ms) + " ms";
    }
    const bool minutes = ms >= 60000;
    const int64_t unit = minutes ? 60000 : 1000;
    // One decimal, rounded half up, in whole numbers so that no locale or float form creeps in.
    const int64_t tenths = (static_cast<int64_t>(ms) * 10 + unit / 2) / unit;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + (minutes ? " min" : " s");
}

// UTF-8 that was read as Windows-1252 and encoded again is undone (at most twice) by going back to the
// Windows-1252 bytes, kept only when those bytes are valid UTF-8; bytes that are not UTF-8 at all are taken as
// Windows-1252.
std::string IQProgress_CleanText(const std::string& text) {
    if (text.empty()) {
        return text;
    }
    std::string clean = text;
    for (int32_t round = 0; round < kMaxCleanRounds && INT_HasDoubleEncodingMark(clean); ++round) {
        const std::string undone = HTP_Utf8ToCp1252(clean);
        if (undone.empty() || HTP_Cp1252ToUtf8(undone) != clean || !INT_IsValidUtf8(undone)) {
            break;
        }
        clean = undone;
    }
    if (INT_HasHighByte(clean) && !INT_IsValidUtf8(clean)) {
        clean = HTP_Cp1252ToUtf8(clean);
    }
    return clean;
}

std::wstring IQProgress_TrimBody(const std::wstring& body) {
    std::wstring text = body;
    if (text.size() > static_cast<size_t>(kIQProgressBodyMaxChars)) {
        text = text.substr(text.size() - kIQProgressBodyMaxChars);
        const size_t lineEnd = text.find(L"\r\n");
        if (lineEnd != std::wstring::npos) {
            text = text.substr(lineEnd + 2);
        }
        text = kTrimmedMark + text;
    }
    int32_t breaks = 0;
    for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at + 2)) {
        ++breaks;
    }
    if (breaks > kIQProgressBodyMaxLines) {
        size_t cut = 0;
        for (int32_t i = 0; i < breaks - kIQProgressBodyMaxLines; ++i) {
            cut = text.find(L"\r\n", cut) + 2;
        }
        text = kTrimmedMark + text.substr(cut);
    }
    return text;
}

std::vector<IQProgress_Task> IQProgress_SelectTasks(const std::vector<IQProgress_Task>& tasks) {
    std::vector<IQProgress_Task> listed;
    std::vector<IQProgress_Task> finished;
    for (const IQProgress_Task& t : tasks) {
        (INT_Active(t.status) ? listed : finished).push_back(t);
    }
    std::stable_sort(finished.begin(), finished.end(), [](const IQProgress_Task& a, const IQProgress_Task& b) {
        return a.retentionSec > b.retentionSec;
    });
    listed.insert(listed.end(), finished.begin(), finished.end());
    if (listed.size() > static_cast<size_t>(kIQProgressMaxListed)) {
        listed.resize(kIQProgressMaxListed);
    }
    return listed;
}

IQProgress_Texts IQProgress_TextsFor(const std::vector<IQProgress_Task>& tasks, int32_t maxRuntimeSec) {
    IQProgress_Texts texts;
    const std::string runtime = std::to_string(std::max(maxRuntimeSec, kMinRuntimeSec));
    const std::vector<IQProgress_Task> listed = IQProgress_SelectTasks(tasks);
    if (listed.empty()) {
        texts.title = L"IQTools Live Progress  [IDLE]";
        texts.body =
            L"No IQ async task is active right now.\r\n"
            L"Start any IQTool and this window auto-populates live details.";
        texts.footer = HTP_Utf8ToWide("Max runtime: " + runtime +
                                      " sec | Result retention: " + std::to_string(kIQResultKeepMs / 1000) + " sec");
        return texts;
    }
    static const char* const kGlyphs[] = {"|", "/", "-", "\\"};
    g_IQProgressSpinner = (g_IQProgressSpinner + 1) % 4;
    const int32_t shown = static_cast<int32_t>(listed.size());
    std::string body = std::string(">> IQ ENGINE LIVE ") + kGlyphs[g_IQProgressSpinner] + " <<" + kCrLf;
    body += "Active slots: " + std::to_string(shown) + "   Max runtime: " + runtime + " sec" + kCrLf;
    body += std::string(kRuleWidth, '-') + kCrLf;
    for (int32_t i = 0; i < shown; ++i) {
        body += INT_TaskLines(i + 1, listed[i]);
        texts.activeListed += INT_Active(listed[i].status) ? 1 : 0;
    }
    texts.body = IQProgress_TrimBody(HTP_Utf8ToWide(body));
    texts.title = HTP_Utf8ToWide("IQTools Live Progress  [RUNNING: " + std::to_string(texts.activeListed) + " / " +
                                 std::to_string(shown) + "]");
    texts.footer = L"Tip: this window auto-refreshes. Close anytime; it reopens when new IQ tasks start.";
    return texts;
}

IQProgress_Texts IQProgress_BuildText() {
    return IQProgress_TextsFor(INT_TakeTasks(), MCP_Config_GetIQAsyncMaxRuntimeSec());
}

void IQProgress_Open(HWND owner) {
    if (INT_Alive()) {
        ShowWindow(g_hIQProgress, SW_SHOWNORMAL);
        SetForegroundWindow(g_hIQProgress);
        return;
    }
    if (!g_IQProgressClassRegistered) {
        INT_MakeResources();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &IQProgress_WndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = INT_BrushOr(g_hIQProgressBackBrush);
        wc.lpszClassName = kClassName;
        g_IQProgressClassRegistered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }
    const HWND hwnd = CreateWindowExW(WS_EX_APPWINDOW, kClassName, kTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 220,
                                      140, 920, 620, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) {
        return;  // the next automatic check tries again while a task is active
    }
    g_hIQProgress = hwnd;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    SetForegroundWindow(hwnd);
}

void IQProgress_AutoOpen(HWND owner) {
    const std::vector<IQProgress_Task> tasks = INT_TakeTasks();
    const bool anyActive =
        std::any_of(tasks.begin(), tasks.end(), [](const IQProgress_Task& t) { return INT_Active(t.status); });
    if (anyActive && !INT_Alive()) {
        IQProgress_Open(owner);
    }
}

// A monitor that the command line opened belongs to the program main's thread, and DestroyWindow refuses a window
// of another thread: that one is asked to close, and its fonts and brushes stay for it until the process ends.
void IQProgress_Cleanup() {
    if (INT_Alive() && GetWindowThreadProcessId(g_hIQProgress, nullptr) != GetCurrentThreadId()) {
        PostMessageW(g_hIQProgress, WM_CLOSE, 0, 0);
        return;
    }
    if (INT_Alive()) {
        DestroyWindow(g_hIQProgress);
    }
    g_hIQProgress = nullptr;
    INT_DeleteObject(g_hIQProgressMonoFont);
    INT_DeleteObject(g_hIQProgressTitleFont);
    INT_DeleteObject(g_hIQProgressBackBrush);
    INT_DeleteObject(g_hIQProgressLogBrush);
    INT_DeleteObject(g_hIQProgressTitleBrush);
}

LRESULT CALLBACK IQProgress_WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE:
            INT_OnCreate(hwnd);
            return 0;
        case WM_SIZE:
            INT_OnSize(hwnd, LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_TIMER:
            if (wp == kIQProgressTimer) {
                INT_Refresh();
            }
            return 0;
        case WM_ERASEBKGND: {
            RECT r{};
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wp), &r, INT_BrushOr(g_hIQProgressBackBrush));
            return 1;
        }
        case WM_CTLCOLORSTATIC:
            return INT_StaticColours(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
        case WM_CTLCOLOREDIT:
            return INT_EditColours(reinterpret_cast<HDC>(wp));
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            KillTimer(hwnd, kIQProgressTimer);
            g_IQProgressBusy = false;
            if (g_hIQProgress == hwnd) {
                g_hIQProgress = nullptr;
            }
            g_hIQProgressTitle = nullptr;
            g_hIQProgressLog = nullptr;
            g_hIQProgressFooter = nullptr;
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

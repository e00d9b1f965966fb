// The trace data and the "IQTools Trace View" window. The trace data (the latest reply the page has seen, its
// source and the timer result key last taken in) live for the whole process and outlive the window, so a window
// opened later shows them at once. While the page's model run is in flight the window shows that run instead, with
// the live state of the IQ task table; the run's reply is read from its slot only once the worker has stored it
// there (under the slot's lock), never while the worker may still be writing it.
//
// State: the trace data, the window and its seven controls and the class flag; all on the
// page's window thread (the same GUI thread as the Settings Hub), so nothing is locked here.
#include <windows.h>

#include <algorithm>

#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "json/json.h"
#include "ui/iq/st_page.h"
#include "ui/iq/st_result.h"
#include "ui/iq/st_routes.h"
#include "ui/iq/st_run.h"
#include "ui/iq/st_trace.h"

namespace {

constexpr wchar_t kTraceClass[] = L"Halvermoor_SetTimer_TraceView";
constexpr wchar_t kTraceTitle[] = L"IQTools Trace View";
constexpr int32_t kUiFontPoints = 11;
constexpr int32_t kMonoFontPoints = 10;

struct TraceData {
    std::string source;
    std::string reply;
    std::string lastTimedKey;
};
TraceData g_trace;

HWND g_traceWindow = nullptr;
bool g_traceClassRegistered = false;

struct TraceControl {
    int32_t id;
    const wchar_t* className;
    const wchar_t* text;
    bool pane;
    int32_t y;
    int32_t height;
};
const TraceControl kTraceControls[] = {{IDC_ST_TRACE_HEADER, L"STATIC", L"Execution Trace", false, 10, 24},
                                       {IDC_ST_TRACE_THINKLABEL, L"STATIC", L"Thinking / Steps", false, 44, 18},
                                       {IDC_ST_TRACE_THINKING, L"EDIT", L"", true, 64, 160},
                                       {IDC_ST_TRACE_PROMPTLABEL, L"STATIC", L"Prompt", false, 230, 18},
                                       {IDC_ST_TRACE_PROMPT, L"EDIT", L"", true, 250, 160},
                                       {IDC_ST_TRACE_OUTPUTLABEL, L"STATIC", L"Output", false, 416, 18},
                                       {IDC_ST_TRACE_OUTPUT, L"EDIT", L"", true, 436, 160}};

bool INT_TraceOpen() {
    if (g_traceWindow != nullptr && IsWindow(g_traceWindow) == FALSE) {
        g_traceWindow = nullptr;  // destroyed with its owner before our WM_DESTROY could clear it
    }
    return g_traceWindow != nullptr;
}

bool INT_RunInFlight() {
    return INT_ST_BusyModelRun != 0 || INT_ST_BusyRunWorker != 0;
}

void INT_CreateTraceControls(HWND hwnd) {
    if (INT_ST_BoldFont == nullptr) {
        INT_ST_BoldFont = INT_ST_CreateUiFont(hwnd, kUiFontPoints, 1);
    }
    if (INT_ST_MonoFont == nullptr) {
        INT_ST_MonoFont = INT_ST_CreateMonoFont(hwnd, kMonoFontPoints, 0);
    }
    for (const TraceControl& c : kTraceControls) {
        const DWORD style =
            WS_CHILD | WS_VISIBLE | (c.pane ? WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY : 0);
        const HWND control =
            CreateWindowExW(c.pane ? WS_EX_CLIENTEDGE : 0, c.className, c.text, style, 10, c.y, 760, c.height, hwnd,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), GetModuleHandleW(nullptr), nullptr);
        if (control != nullptr) {
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(c.pane ? INT_ST_MonoFont : INT_ST_BoldFont),
                         FALSE);
        }
    }
}

void INT_LayoutTrace(HWND hwnd, int32_t width, int32_t height) {
    const int32_t w = std::max(width - 20, 200);
    const int32_t h = std::max((height - 128) / 3, 70);
    const struct {
        int32_t id, y, height;
    } places[] = {{IDC_ST_TRACE_HEADER, 10, 24},
                  {IDC_ST_TRACE_THINKLABEL, 42, 18},
                  {IDC_ST_TRACE_THINKING, 62, h},
                  {IDC_ST_TRACE_PROMPTLABEL, h + 70, 18},
                  {IDC_ST_TRACE_PROMPT, h + 90, h},
                  {IDC_ST_TRACE_OUTPUTLABEL, 2 * h + 98, 18},
                  {IDC_ST_TRACE_OUTPUT, 2 * h + 118, height - 2 * h - 128}};
    for (const auto& p : places) {
        MoveWindow(GetDlgItem(hwnd, p.id), 10, p.y, w, p.height, TRUE);
    }
}

void INT_SetPane(int32_t id, const std::string& text) {
    SetWindowTextW(GetDlgItem(g_traceWindow, id), HTP_Utf8ToWide(text).c_str());
}

bool INT_RegisterTraceClass() {
    if (g_traceClassRegistered) {
        return true;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &INT_ST_TraceViewProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kTraceClass;
    if (RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
        g_traceClassRegistered = true;
    }
    return g_traceClassRegistered;
}

}  // namespace

void INT_ST_ComposeTrace(std::string& header, std::string& prompt, std::string& thinking, std::string& output) {
    header.clear();
    prompt.clear();
    thinking.clear();
    output.clear();
    const bool running = INT_RunInFlight();
    std::string source;
    std::string request;
    std::string reply;
    if (running) {
        source = plain::Trim(INT_ST_RunSlotLabel());
        request = plain::Trim(INT_ST_RunSlotRequest());
        reply = plain::Trim(INT_ST_RunSlotResult());  // "" until the worker has stored the reply
        if (source.empty()) {
            source = "Immediate run";
        }
    } else {
        INT_ST_RefreshTimedTrace();
        source = g_trace.source;
        reply = g_trace.reply;
    }
    if (!request.empty()) {
        prompt = INT_ST_TraceRequestHeader(request);
    }
    if (!reply.empty()) {
        INT_ST_BuildTraceTexts(source, reply, prompt, thinking, output);
    }
    INT_ST_AppendLiveTasks(thinking);
    if (running) {
        INT_ST_AppendLiveOutput(output);
    }
    if (plain::Trim(prompt).empty()) {
        prompt = "(no prompt captured yet)";
    }
    if (plain::Trim(output).empty()) {
        output = running ? "(run in progress; waiting for final output)" : "(no output captured yet)";
    }
    if (plain::Trim(thinking).empty()) {
        thinking = "(no intermediate reasoning captured yet)";
    }
    if (plain::Trim(source).empty()) {
        source = "none";
    }
    header = "Execution Trace | Source: " + source + " | State: " + (running ? "RUNNING" : "IDLE");
    prompt = INT_ST_ClipText(prompt, kStTraceClipChars);
    thinking = INT_ST_ClipText(thinking, kStTraceClipChars);
    output = INT_ST_ClipText(output, kStTraceClipChars);
}

void INT_ST_SetTraceData(const std::string& source, const std::string& reply) {
    g_trace.source = plain::Trim(source);
    if (g_trace.source.empty()) {
        g_trace.source = "unknown";
    }
    g_trace.reply = plain::Trim(reply);
    INT_ST_RefreshTraceView();
}

void INT_ST_ClearTraceData() {
    g_trace = TraceData{};
    INT_ST_RefreshTraceView();
}

// A timer result is taken in once per new "Timer::LastResultKey"; a key whose result is still empty stays
// untaken, so the next call tries it again.
void INT_ST_RefreshTimedTrace() {
    const std::string key = plain::Trim(INT_ST_RecallUtf8("Timer::LastResultKey"));
    if (key.empty() || plain::Upper(key) == plain::Upper(g_trace.lastTimedKey)) {
        return;
    }
    std::string reply = plain::Trim(INT_ST_RecallUtf8("Timer::LastResult"));
    if (reply.empty()) {
        reply = plain::Trim(INT_ST_RecallUtf8(key));
    }
    if (reply.empty()) {
        return;
    }
    g_trace.lastTimedKey = key;
    std::string source = "Timed run";
    int32_t doc = 0;
    if (INT_ST_ParseResultJson(reply, doc) == 1 && doc > 0) {
        const std::string member = INT_ST_JsonText(doc, "source");
        if (!member.empty()) {
            source = plain::Lower(member);
        }
        W_JSON_FreeHandle(doc);
    }
    INT_ST_SetTraceData(source, reply);
}

std::string INT_ST_TraceSource() {
    return g_trace.source;
}

std::string INT_ST_TraceReply() {
    return g_trace.reply;
}

HWND INT_ST_TraceWindow() {
    return INT_TraceOpen() ? g_traceWindow : nullptr;
}

void INT_ST_RefreshTraceView() {
    if (!INT_TraceOpen()) {
        return;
    }
    std::string header, prompt, thinking, output;
    INT_ST_ComposeTrace(header, prompt, thinking, output);
    INT_SetPane(IDC_ST_TRACE_HEADER, header);
    INT_SetPane(IDC_ST_TRACE_PROMPT, prompt);
    INT_SetPane(IDC_ST_TRACE_THINKING, thinking);
    INT_SetPane(IDC_ST_TRACE_OUTPUT, output);
    const HWND pane = GetDlgItem(g_traceWindow, IDC_ST_TRACE_OUTPUT);
    SendMessageW(pane, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    SendMessageW(pane, EM_SCROLLCARET, 0, 0);
}

void INT_ST_ShowTraceDialog(HWND owner) {
    if (INT_TraceOpen()) {
        ShowWindow(g_traceWindow, SW_SHOWNORMAL);
        SetForegroundWindow(g_traceWindow);
        INT_ST_RefreshTraceView();
        return;
    }
    INT_RegisterTraceClass();  // a failed registration is tried again next time; creation is tried all the same
    const HWND hwnd = CreateWindowExW(0, kTraceClass, kTraceTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                                      240, 120, 980, 760, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) {
        g_traceWindow = nullptr;
        return;
    }
    g_traceWindow = hwnd;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    SetForegroundWindow(hwnd);
    INT_ST_RefreshTraceView();
}

LRESULT CALLBACK INT_ST_TraceViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE:
            g_traceWindow = hwnd;
            INT_CreateTraceControls(hwnd);
            SetTimer(hwnd, kStTraceTimer, kStTracePeriodMs, nullptr);
            INT_ST_RefreshTraceView();
            return 0;
        case WM_SIZE:
            INT_LayoutTrace(hwnd, LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_TIMER:
            if (wp != kStTraceTimer) {
                break;
            }
            INT_ST_RefreshTraceView();
            return 0;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            KillTimer(hwnd, kStTraceTimer);
            if (g_traceWindow == hwnd) {
                g_traceWindow = nullptr;  // the controls die with the window; they are reached by id only
            }
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The recorder of the chat's dictation. The device is opened through the MCI string interface under the alias
// "recsound" (a seam stands for the device where there is no microphone); the user ends the recording in a small
// modal window whose message loop runs on the chat window's thread. The dialog's state is module state, used on
// that thread only; one dialog exists at a time. Commands and paths are UTF-16 throughout, so a TEMP folder with
// any characters can be recorded into.
#include "ui/chat/chat_dictation_recorder.h"

#include <mmsystem.h>

#include "core/plain_text.h"

namespace {

constexpr wchar_t kDialogTitle[] = L"Dictate - Voice Input";
constexpr int kDialogWidth = 440;
constexpr int kDialogHeight = 176;
constexpr COLORREF kBackColour = RGB(8, 0, 16);
constexpr COLORREF kTextColour = RGB(220, 200, 255);
constexpr DWORD kLoopPauseMs = 20;

// A number below 100 with a leading zero.
std::wstring TwoDigits(uint32_t n) {
    return (n < 10 ? L"0" : L"") + std::to_wstring(n);
}

uint32_t RealMci(const std::wstring& command) {
    return mciSendStringW(command.c_str(), nullptr, 0, nullptr);
}

uint32_t RealTick() {
    return GetTickCount();
}

LMChat_MciFn g_mci = RealMci;     // set by tests before a dictation starts
LMChat_TickFn g_tick = RealTick;  // likewise

// The recording dialog (window thread only).
struct RecordDialogState {
    HWND dialog = nullptr;
    HBRUSH brush = nullptr;  // created once, kept for the process
    bool classRegistered = false;
    bool running = false;  // a dialog's loop runs; a second one is refused
    bool paused = false;
    bool accepted = false;
    bool done = false;
    uint32_t startTick = 0;
    uint32_t pauseTick = 0;
    uint32_t pausedTotal = 0;  // milliseconds of finished pauses
    std::wstring path;         // the recording a restart discards
};
RecordDialogState g_rec;

struct ControlRow {
    int id;
    const wchar_t* cls;
    const wchar_t* text;
    DWORD style;
    int x, y, w, h;
};
constexpr ControlRow kControls[] = {
    {kLMChatRecStatus, L"STATIC", L"Status: Recording", SS_LEFT, 16, 12, 396, 20},
    {kLMChatRecElapsed, L"STATIC", L"Elapsed: 00:00", SS_LEFT, 16, 34, 396, 20},
    {kLMChatRecHint, L"STATIC", L"Space=Pause/Resume, Enter=Stop, Esc=Cancel", SS_LEFT, 16, 56, 396, 20},
    {kLMChatRecPause, L"BUTTON", L"Pause", BS_PUSHBUTTON | WS_TABSTOP, 16, 90, 92, 34},
    {kLMChatRecRestart, L"BUTTON", L"Restart", BS_PUSHBUTTON | WS_TABSTOP, 116, 90, 92, 34},
    {kLMChatRecStop, L"BUTTON", L"Stop", BS_DEFPUSHBUTTON | WS_TABSTOP, 216, 90, 92, 34},
    {kLMChatRecCancel, L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 316, 90, 92, 34},
};

void SetItemText(int id, const std::wstring& text) {
    SetDlgItemTextW(g_rec.dialog, id, text.c_str());
}

void CreateControls(HWND dialog) {
    const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    for (const ControlRow& c : kControls) {
        HWND control =
            CreateWindowExW(0, c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.w, c.h, dialog,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), GetModuleHandleW(nullptr), nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
}

void OnPauseResume() {
    const uint32_t now = g_tick();
    if (!g_rec.paused) {
        if (LMChat_Mci(L"pause recsound") == 0) {
            g_rec.paused = true;
            g_rec.pauseTick = now;
            SetItemText(kLMChatRecPause, L"Resume");
            SetItemText(kLMChatRecStatus, L"Status: Paused");
        }
        return;
    }
    // Some drivers refuse "resume" on a paused recording and take a plain "record" instead.
    if (LMChat_Mci(L"resume recsound") != 0 && LMChat_Mci(L"record recsound") != 0) {
        return;
    }
    g_rec.pausedTotal += now - g_rec.pauseTick;
    g_rec.paused = false;
    g_rec.pauseTick = 0;
    SetItemText(kLMChatRecPause, L"Pause");
    SetItemText(kLMChatRecStatus, L"Status: Recording");
}

// Discards the recording so far and records anew; on a failure the dialog keeps what it showed.
void OnRestart() {
    LMChat_Mci(L"stop recsound");
    LMChat_Mci(L"close recsound");
    LMChat_DeleteRecording(g_rec.path);
    if (LMChat_MciOpenRecorder() != 0) {
        return;
    }
    LMChat_MciConfigureRecorder();
    if (LMChat_MciStartRecording() != 0) {
        return;
    }
    g_rec.startTick = g_tick();
    g_rec.pauseTick = 0;
    g_rec.pausedTotal = 0;
    g_rec.paused = false;
    SetItemText(kLMChatRecPause, L"Pause");
    SetItemText(kLMChatRecStatus, L"Status: Recording (restarted)");
    SetItemText(kLMChatRecElapsed, L"Elapsed: 00:00");
}

void FinishDialog(HWND dialog, bool accepted) {
    g_rec.accepted = accepted;
    g_rec.done = true;
    DestroyWindow(dialog);
}

void OnTimer() {
    const uint32_t now = g_tick();
    int64_t elapsed = static_cast<int64_t>(now - g_rec.startTick) - g_rec.pausedTotal;
    if (g_rec.paused) {
        elapsed -= now - g_rec.pauseTick;
    }
    SetItemText(kLMChatRecElapsed,
                L"Elapsed: " + LMChat_FormatElapsed(elapsed > 0 ? static_cast<uint32_t>(elapsed) : 0));
}

LRESULT OnCommand(HWND dialog, int id) {
    switch (id) {
        case kLMChatRecPause:
            OnPauseResume();
            return 0;
        case kLMChatRecRestart:
            OnRestart();
            return 0;
        case kLMChatRecStop:
            FinishDialog(dialog, true);
            return 0;
        case kLMChatRecCancel:
            FinishDialog(dialog, false);
            return 0;
    }
    return 0;
}

LRESULT OnStaticColour(HDC dc) {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, kBackColour);
    SetTextColor(dc, kTextColour);
    return reinterpret_cast<LRESULT>(g_rec.brush);
}

LRESULT CALLBACK LMChat_RecordDialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE:
            g_rec.dialog = hwnd;
            g_rec.startTick = g_tick();
            g_rec.pauseTick = 0;
            g_rec.pausedTotal = 0;
            CreateControls(hwnd);
            SetTimer(hwnd, kLMChatRecordTimerId, kLMChatRecordTimerMs, nullptr);
            return 0;
        case WM_COMMAND:
            return OnCommand(hwnd, LOWORD(wp));
        case WM_TIMER:
            if (wp == kLMChatRecordTimerId) {
                OnTimer();
            }
            return 0;
        case WM_CTLCOLORSTATIC:
            return OnStaticColour(reinterpret_cast<HDC>(wp));
        case WM_CLOSE:
            FinishDialog(hwnd, false);
            return 0;
        case WM_DESTROY:
            KillTimer(hwnd, kLMChatRecordTimerId);
            g_rec.dialog = nullptr;
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool RegisterDialogClass() {
    if (g_rec.classRegistered) {
        return true;
    }
    if (g_rec.brush == nullptr) {
        g_rec.brush = CreateSolidBrush(kBackColour);
    }
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = LMChat_RecordDialogProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = g_rec.brush != nullptr ? g_rec.brush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kLMChatRecordDialogClass;
    g_rec.classRegistered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return g_rec.classRegistered;
}

// Top-left corner that centres the dialog on the owner, or on the screen without one; never negative.
POINT DialogOrigin(HWND owner) {
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner != nullptr && IsWindow(owner)) {
        GetWindowRect(owner, &area);
    }
    const LONG x = area.left + (area.right - area.left - kDialogWidth) / 2;
    const LONG y = area.top + (area.bottom - area.top - kDialogHeight) / 2;
    return POINT{x > 0 ? x : 0, y > 0 ? y : 0};
}

// Space, Enter and Escape pressed in the dialog become its commands instead of reaching a control.
bool TakeDialogKey(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || g_rec.dialog == nullptr ||
        (msg.hwnd != g_rec.dialog && !IsChild(g_rec.dialog, msg.hwnd))) {
        return false;
    }
    int command = 0;
    switch (msg.wParam) {
        case VK_SPACE:
            command = kLMChatRecPause;
            break;
        case VK_RETURN:
            command = kLMChatRecStop;
            break;
        case VK_ESCAPE:
            command = kLMChatRecCancel;
            break;
        default:
            return false;
    }
    PostMessageW(g_rec.dialog, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    return true;
}

void RunModalLoop() {
    for (;;) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop still has to see it
                g_rec.accepted = false;
                return;
            }
            if (!TakeDialogKey(msg) && (g_rec.dialog == nullptr || !IsDialogMessageW(g_rec.dialog, &msg))) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            continue;
        }
        if (g_rec.done) {
            return;
        }
        if (g_rec.dialog == nullptr || !IsWindow(g_rec.dialog)) {
            g_rec.accepted = false;  // destroyed with its owner, or by anyone else
            return;
        }
        Sleep(kLoopPauseMs);
    }
}

}  // namespace

void LMChat_SetMciSeam(LMChat_MciFn fn) {
    g_mci = fn != nullptr ? fn : RealMci;
}

void LMChat_SetDictationClock(LMChat_TickFn fn) {
    g_tick = fn != nullptr ? fn : RealTick;
}

// The MCI error code of one command string, 0 for success.
uint32_t LMChat_Mci(const std::wstring& command) {
    return g_mci(command);
}

// The system's text for an MCI error code; "Unknown MCI error" when it has none, empty for 0.
std::wstring LMChat_MciErrorText(uint32_t code) {
    if (code == 0) {
        return std::wstring();
    }
    wchar_t text[512] = {};
    const std::wstring found = mciGetErrorStringW(code, text, 512) ? plain::TrimWhite(std::wstring(text)) : L"";
    return found.empty() ? L"Unknown MCI error" : found;
}

// Opens the recording device, a new wave recording first and the plain wave device second; the last MCI code,
// 0 when open. A failed open leaves the alias closed.
uint32_t LMChat_MciOpenRecorder() {
    LMChat_Mci(L"close recsound");
    uint32_t code = LMChat_Mci(L"open new type waveaudio alias recsound");
    if (code != 0) {
        LMChat_Mci(L"close recsound");
        code = LMChat_Mci(L"open waveaudio alias recsound");
        if (code != 0) {
            LMChat_Mci(L"close recsound");
        }
    }
    return code;
}

// Asks for 16 kHz mono 16-bit PCM, then 44.1 kHz, then the format piece by piece. Best effort: a device that
// refuses records in whatever format it accepts.
void LMChat_MciConfigureRecorder() {
    if (LMChat_Mci(L"set recsound any input") != 0) {
        LMChat_Mci(L"set recsound input 0");
    }
    if (LMChat_Mci(L"set recsound time format ms bitspersample 16 channels 1 samplespersec 16000 bytespersec 32000 "
                   L"alignment 2 format tag pcm") == 0 ||
        LMChat_Mci(L"set recsound time format ms bitspersample 16 channels 1 samplespersec 44100 bytespersec 88200 "
                   L"alignment 2 format tag pcm") == 0) {
        return;
    }
    LMChat_Mci(L"set recsound format tag pcm");
    LMChat_Mci(L"set recsound format channels 1");
    LMChat_Mci(L"set recsound format samplespersec 44100");
    LMChat_Mci(L"set recsound format bitspersample 16");
}

// Starts recording with the time limit, else without; the last MCI code, 0 when recording.
uint32_t LMChat_MciStartRecording() {
    const uint32_t code = LMChat_Mci(L"record recsound to " + std::to_wstring(kLMChatRecordLimitMs));
    return code == 0 ? 0 : LMChat_Mci(L"record recsound");
}

// Size of the file in bytes, 0 when it does not exist.
uint64_t LMChat_RecordingSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void LMChat_DeleteRecording(const std::wstring& path) {
    if (!path.empty()) {
        DeleteFileW(path.c_str());
    }
}

// "<TEMP>\lmchat_dictate_MM-DD-YYYY_hhmmss.wav" in local time; without a TEMP variable the program's folder +
// "Temp" stands for it. Empty when no folder can be named.
std::wstring LMChat_DictationTempPath() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetEnvironmentVariableW(L"TEMP", buffer, MAX_PATH + 1);
    std::wstring folder = n > 0 && n <= MAX_PATH ? plain::Trim(std::wstring(buffer, n)) : L"";
    if (folder.empty()) {
        const DWORD len = GetModuleFileNameW(nullptr, buffer, MAX_PATH + 1);
        const std::wstring program(buffer, len <= MAX_PATH ? len : 0);
        const size_t slash = program.find_last_of(L"\\/");
        folder = slash == std::wstring::npos ? L"" : program.substr(0, slash + 1) + L"Temp";
    }
    if (folder.empty()) {
        return std::wstring();
    }
    if (folder.back() != L'\\') {
        folder += L'\\';
    }
    SYSTEMTIME t = {};
    GetLocalTime(&t);
    return folder + L"lmchat_dictate_" + TwoDigits(t.wMonth) + L"-" + TwoDigits(t.wDay) + L"-" +
           std::to_wstring(t.wYear) + L"_" + TwoDigits(t.wHour) + TwoDigits(t.wMinute) + TwoDigits(t.wSecond) + L".wav";
}

// "mm:ss" of a duration; minutes above 99 keep their last two digits.
std::wstring LMChat_FormatElapsed(uint32_t milliseconds) {
    const uint32_t seconds = milliseconds / 1000;
    return TwoDigits((seconds / 60) % 100) + L":" + TwoDigits(seconds % 60);
}

// Runs the recording dialog over owner until Stop (1), Cancel or close (0); -1 when it could not be created or
// another one runs. The owner is disabled meanwhile and enabled again afterwards.
int32_t LMChat_RunRecordDialog(HWND owner, const std::wstring& recordingPath) {
    if (g_rec.running || !RegisterDialogClass()) {
        return -1;
    }
    g_rec.accepted = false;
    g_rec.done = false;
    g_rec.paused = false;
    g_rec.path = recordingPath;
    const POINT at = DialogOrigin(owner);
    HWND dialog =
        CreateWindowExW(WS_EX_DLGMODALFRAME, kLMChatRecordDialogClass, kDialogTitle, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                        at.x, at.y, kDialogWidth, kDialogHeight, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (dialog == nullptr) {
        plain::Log(1, "LMChat_RunRecordDialog: CreateWindowExW failed, code " + std::to_string(GetLastError()));
        return -1;
    }
    g_rec.running = true;
    if (owner != nullptr) {
        EnableWindow(owner, FALSE);
    }
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
    SetForegroundWindow(dialog);
    RunModalLoop();
    if (IsWindow(dialog)) {
        DestroyWindow(dialog);
    }
    if (owner != nullptr && IsWindow(owner)) {
        EnableWindow(owner, TRUE);
        SetForegroundWindow(owner);
    }
    g_rec.running = false;
    return g_rec.accepted ? 1 : 0;
}

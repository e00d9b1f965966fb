#include "core/base_msg.h"

#include "core/plain_text.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace {

constexpr size_t kMaxShownMessage = 4096;  // longer messages are shown as "[Len=n]" + their first 4086 characters
constexpr size_t kMaxConsoleLine = 4095;   // bytes handed to the console per line, line break included
constexpr const char* kConsoleClose = "$CON:CLOSE";
constexpr const wchar_t* kErrorBoxCaption = L"Varnholt";

std::atomic<BasConsoleSink> g_consoleSink{nullptr};
std::atomic<BasErrorBoxSink> g_errorBoxSink{nullptr};

// g_consoleLock serialises opening, writing and closing the console, and guards g_console.
std::mutex g_consoleLock;
HANDLE g_console = nullptr;
bool g_consoleOpen = false;

void ConsoleAction(BasConsoleAction action, const std::string& bytes) {
    if (BasConsoleSink sink = g_consoleSink.load()) {
        sink(action, bytes);
        return;
    }
    switch (action) {
        case BasConsoleAction::kOpen:
            AllocConsole();
            SetConsoleTitleA(bytes.c_str());
            g_console = GetStdHandle(STD_OUTPUT_HANDLE);
            SetConsoleTextAttribute(g_console, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
            break;
        case BasConsoleAction::kWrite: {
            DWORD written = 0;
            WriteConsoleA(g_console, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            break;
        }
        case BasConsoleAction::kClose:
            FreeConsole();
            g_console = nullptr;
            break;
    }
}

// Local time of day in milliseconds.
int64_t NowOfDayMs() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return (static_cast<int64_t>(st.wHour) * 3600 + st.wMinute * 60 + st.wSecond) * 1000 + st.wMilliseconds;
}

// Whether a WM_QUIT waits in the calling thread's queue; it is left there.
bool INT_QuitPending() {
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

}  // namespace

// A WM_QUIT is posted again rather than consumed: the thread's own loop must still see it and end.
void BAS_PumpMessage() {
    BAS_DispatchOneKeepingQuit();
}

bool BAS_DispatchOneKeepingQuit() {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        return false;
    }
    if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

// Ends early once a WM_QUIT waits (it stays queued): the program is shutting down, and a caller's wait for a window
// or a settle time has nothing left to wait for. The quit is seen within one 40 ms step of the loop.
void BAS_SleepPumping(int32_t ms) {
    int64_t remaining = ms > 0 ? ms : 0;
    int64_t start = NowOfDayMs();
    BAS_PumpMessage();
    if (INT_QuitPending()) {
        return;
    }
    if (remaining < 100) {
        Sleep(static_cast<DWORD>(remaining <= 30 ? remaining : remaining - 5));
        return;
    }
    for (;;) {
        // About four fifths of what remains, pumping between short sleeps.
        for (int64_t n = 0; n <= remaining; n += 50) {
            BAS_PumpMessage();
            if (INT_QuitPending()) {
                return;
            }
            Sleep(40);
        }
        int64_t now = NowOfDayMs();
        if (now < start) {
            now += 86400000;  // midnight passed
        }
        remaining -= now - start;
        if (remaining <= 0) {
            return;
        }
        if (remaining <= 100) {
            Sleep(static_cast<DWORD>(remaining));
            return;
        }
        start = NowOfDayMs();
    }
}

void BAS_ConsoleDebugPrint(const std::string& message, const std::string& filter) {
    if (!filter.empty() && plain::LowerAnsi(message).find(plain::LowerAnsi(filter)) == std::string::npos) {
        return;
    }
    std::string line = message;
    if (line.size() > kMaxShownMessage) {
        line = "[Len=" + std::to_string(message.size()) + "]" + message.substr(0, kMaxShownMessage - 10);
    }
    std::lock_guard<std::mutex> guard(g_consoleLock);
    if (!g_consoleOpen) {
        ConsoleAction(BasConsoleAction::kOpen, "System Messages");
        g_consoleOpen = true;
    }
    if (message == kConsoleClose) {
        ConsoleAction(BasConsoleAction::kClose, std::string());
        g_consoleOpen = false;
        return;
    }
    line += "\r\n";
    if (line.size() > kMaxConsoleLine) {
        line.resize(kMaxConsoleLine);
    }
    ConsoleAction(BasConsoleAction::kWrite, line);
}

int32_t BAS_AppendToFile(const std::string& path, const std::string& text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    if (path.empty() || n <= 0) {
        return 0;
    }
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return 0;
    }
    bool ok = SetFilePointer(h, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
    DWORD written = 0;
    ok = ok && WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size() && SetEndOfFile(h);
    CloseHandle(h);
    return ok ? 1 : 0;
}

void BAS_ErrorBox(const std::string& message) {
    const std::string text = "An Error happened:\r\n" + message;
    std::wstring wide;
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n > 0) {
        wide.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    }
    if (BasErrorBoxSink sink = g_errorBoxSink.load()) {
        sink(wide, kErrorBoxCaption);
        return;
    }
    MessageBoxW(nullptr, wide.c_str(), kErrorBoxCaption, MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

void BAS_SetConsoleSink(BasConsoleSink sink) {
    std::lock_guard<std::mutex> guard(g_consoleLock);
    g_consoleSink.store(sink);
    g_consoleOpen = false;  // the next shown line opens the new sink's console
}

void BAS_SetErrorBoxSink(BasErrorBoxSink sink) {
    g_errorBoxSink.store(sink);
}

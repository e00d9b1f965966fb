// Runs a program in a console of its own and records what that console shows once the program has ended.
//   shell_console_capture.exe <result file> <program> [arguments...]
// The result file gets "exit=<code>", "title=<console title>", "attribute=<attribute of the first cell>" and then
// the console's rows up to the cursor, trailing blanks removed. The console is made 300 columns by 400 rows so
// that nothing wraps or scrolls away. Exit code 0 when the console could be read, 1 otherwise.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::wstring Quote(const wchar_t* arg) {
    return std::wstring(L"\"") + arg + L"\"";
}

bool WriteResult(const wchar_t* path, const std::string& text) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return written == text.size();
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 3) {
        return 1;
    }
    std::wstring command = Quote(argv[2]);
    for (int i = 3; i < argc; ++i) {
        command += L" " + std::wstring(argv[i]);
    }
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USECOUNTCHARS;
    si.dwXCountChars = 300;
    si.dwYCountChars = 400;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(argv[2], command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, &si,
                        &pi)) {
        return 1;
    }
    // Join the child's console as soon as it exists, so that it outlives the child for the reading below.
    FreeConsole();
    bool attached = false;
    while (!(attached = AttachConsole(pi.dwProcessId) != FALSE) &&
           WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
        Sleep(0);
    }
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 259;
    GetExitCodeProcess(pi.hProcess, &code);
    std::string result = "exit=" + std::to_string(code) + "\n";
    if (attached) {
        HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        GetConsoleScreenBufferInfo(out, &info);
        char title[512] = {};
        GetConsoleTitleA(title, 512);
        WORD attribute = 0;
        DWORD n = 0;
        ReadConsoleOutputAttribute(out, &attribute, 1, COORD{0, 0}, &n);
        result += std::string("title=") + title + "\nattribute=" + std::to_string(attribute) + "\n";
        for (SHORT y = 0; y < info.dwCursorPosition.Y; ++y) {
            std::string line(static_cast<size_t>(info.dwSize.X), ' ');
            DWORD read = 0;
            ReadConsoleOutputCharacterA(out, line.data(), info.dwSize.X, COORD{0, y}, &read);
            line.resize(read);
            line.erase(line.find_last_not_of(' ') + 1);
            result += line + "\n";
        }
        CloseHandle(out);
    } else {
        result += "title=\nattribute=0\n";
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return WriteResult(argv[1], result) && attached ? 0 : 1;
}

// A child process for the command-execution tests. Modes:
//   sleep <ms> [spawn]   prints "started"; with "spawn" first starts a copy of itself (sleep <ms>) that inherits
//                        the standard handles and prints "grandchild <pid>"; then sleeps <ms> and exits 0
//   print <out> <err>    writes <out> bytes of 'o' to standard output and <err> bytes of 'e' to standard error,
//                        interleaved in 4096-byte chunks, then exits 0
//   cat                  copies standard input to standard output until end of file, then exits 0
//   utf8 <text>          writes <text> to standard output as UTF-8 bytes, then exits 0
//   wide <text>          writes <text> to standard output as UTF-16LE code units (no byte-order mark), then exits 0
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Out(HANDLE h, const std::string& text) {
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        return 2;
    }
    const std::wstring mode = argv[1];
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (mode == L"sleep" && argc >= 3) {
        const DWORD ms = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
        if (argc >= 4 && std::wstring(argv[3]) == L"spawn") {
            wchar_t self[MAX_PATH];
            GetModuleFileNameW(nullptr, self, MAX_PATH);
            std::wstring cmd = L"\"" + std::wstring(self) + L"\" sleep " + argv[2];
            STARTUPINFOW si{};
            si.cb = sizeof(si);
            PROCESS_INFORMATION pi{};
            if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
                Out(out, "grandchild " + std::to_string(pi.dwProcessId) + "\r\n");
                CloseHandle(pi.hThread);
                CloseHandle(pi.hProcess);
            }
        }
        Out(out, "started\r\n");
        Sleep(ms);
        return 0;
    }
    if (mode == L"print" && argc >= 4) {
        size_t o = std::wcstoul(argv[2], nullptr, 10);
        size_t e = std::wcstoul(argv[3], nullptr, 10);
        const std::string os(4096, 'o'), es(4096, 'e');
        while (o > 0 || e > 0) {
            const size_t no = o < os.size() ? o : os.size();
            const size_t ne = e < es.size() ? e : es.size();
            Out(out, os.substr(0, no));
            Out(err, es.substr(0, ne));
            o -= no;
            e -= ne;
        }
        return 0;
    }
    if (mode == L"utf8" && argc >= 3) {
        const std::wstring text = argv[2];
        const int n =
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        std::string bytes(static_cast<size_t>(n > 0 ? n : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
        Out(out, bytes);
        return 0;
    }
    if (mode == L"wide" && argc >= 3) {
        const std::wstring text = argv[2];
        Out(out, std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t)));
        return 0;
    }
    if (mode == L"cat") {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(in, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
            Out(out, std::string(buffer, got));
        }
        return 0;
    }
    return 2;
}

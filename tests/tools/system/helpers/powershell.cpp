// A stand-in for powershell.exe in tests (the platform's own is a stub that runs nothing). It takes the command
// line the script runner passes (-NoProfile -NonInteractive -ExecutionPolicy Bypass -File <path>), refuses to run
// a script file without an execution policy that allows it, as the real program does under its default policy,
// and runs a few statements of the script:
//   Write-Output <text>      a line on standard output
//   Write-Error <text>       a line on standard error
//   Start-Sleep -Milliseconds <n> | -Seconds <n>
//   exit <n>                 ends with that exit code
// Any other non-blank line is reported on standard error as an unknown command, exit code 1 at the end.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) {
        return std::string();
    }
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    return Lower(s.substr(0, prefix.size())) == Lower(prefix);
}

long ToLong(const std::string& s) {
    char* end = nullptr;
    return std::strtol(s.c_str(), &end, 10);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string a(n > 0 ? n - 1 : 0, '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, a.data(), n, nullptr, nullptr);
        args.push_back(a);
    }
    std::string file;
    std::string policy;
    for (size_t i = 0; i < args.size(); ++i) {
        if (Lower(args[i]) == "-file" && i + 1 < args.size()) {
            file = args[i + 1];
        } else if (Lower(args[i]) == "-executionpolicy" && i + 1 < args.size()) {
            policy = Lower(args[i + 1]);
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "No -File argument was given.\n");
        return 1;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "The argument '%s' to the -File parameter does not exist.\n", file.c_str());
        return 1;
    }
    if (policy != "bypass" && policy != "unrestricted") {
        std::fprintf(stderr, "File %s cannot be loaded because running scripts is disabled on this system.\n",
                     file.c_str());
        return 1;
    }
    std::stringstream all;
    all << in.rdbuf();
    std::string line;
    int exitCode = 0;
    std::istringstream lines(all.str());
    while (std::getline(lines, line)) {
        const std::string t = Trim(line);
        if (t.empty()) {
            continue;
        }
        if (StartsWithNoCase(t, "Write-Output ")) {
            std::printf("%s\n", Trim(t.substr(13)).c_str());
        } else if (StartsWithNoCase(t, "Write-Error ")) {
            std::fprintf(stderr, "%s\n", Trim(t.substr(12)).c_str());
        } else if (StartsWithNoCase(t, "Start-Sleep -Milliseconds ")) {
            std::fflush(stdout);
            Sleep(static_cast<DWORD>(ToLong(t.substr(26))));
        } else if (StartsWithNoCase(t, "Start-Sleep -Seconds ")) {
            std::fflush(stdout);
            Sleep(static_cast<DWORD>(ToLong(t.substr(21)) * 1000));
        } else if (StartsWithNoCase(t, "exit")) {
            std::fflush(stdout);
            return static_cast<int>(ToLong(Trim(t.substr(4))));
        } else {
            std::fprintf(stderr, "The term '%s' is not recognized as a cmdlet.\n", t.c_str());
            exitCode = 1;
        }
        std::fflush(stdout);
        std::fflush(stderr);
    }
    return exitCode;
}

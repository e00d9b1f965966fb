// A stand-in for the robot's child process in the script runner tests.
// Usage: script_child <sleep ms> <exit code> [text]
// Prints the text (when given) followed by CR LF, sleeps, then exits with the code.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: script_child <sleep ms> <exit code> [text]\n", stderr);
        return 64;
    }
    const long sleepMs = std::strtol(argv[1], nullptr, 10);
    const long exitCode = std::strtol(argv[2], nullptr, 10);
    if (argc > 3) {
        std::fputs(argv[3], stdout);
        std::fputs("\r\n", stdout);
        std::fflush(stdout);
    }
    if (sleepMs > 0) {
        Sleep(static_cast<DWORD>(sleepMs));
    }
    return static_cast<int>(exitCode);
}

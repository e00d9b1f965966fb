// Entry point of Varnholt.exe; everything it does lives in the library (shell/program_main.cpp).
#include <windows.h>

#include "shell/program_main.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandTail, int showCommand) {
    (void)previous;
    (void)commandTail;  // the scanner reads the process's own command line
    return static_cast<int>(INT_ProgramMain(instance, showCommand));
}

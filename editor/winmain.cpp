// Entry point of Cindrel.exe; everything it does lives in the library (editor/editor_main.cpp).
#include <windows.h>

#include "editor/editor_main.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandTail, int showCommand) {
    (void)previous;
    (void)showCommand;  // the dialog is shown as its own start-up says
    return static_cast<int>(Editor_Main(instance, commandTail != nullptr ? commandTail : L""));
}

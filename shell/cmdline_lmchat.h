// Filling the chat window from the command-line options. Program main's thread only.
#pragma once

#include <windows.h>

// Fills the open chat window from the record: model slots, research settings and the chat IQ options.
void INT_CmdLine_ApplyLMChat(HWND window);
// Posts the chat's Send when its message box holds a prompt; logs why not otherwise.
void INT_CmdLine_TriggerLMChatSend(HWND window);

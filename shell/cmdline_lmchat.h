// The chat window opened from the command line, filled from its options and its Send pressed. Program main's
// thread only.
#pragma once

#include <windows.h>

#include "shell/cmdline.h"

// Fills the open chat window from the record: message box, research settings, model slots, the chat IQ options,
// the Use Tools and Research once boxes and the status line. Options not given leave the window as it is.
void INT_CmdLine_ApplyLMChat(HWND window);
// Posts the chat's Send when its message box holds a prompt; logs why not otherwise.
void INT_CmdLine_TriggerLMChatSend(HWND window);
// Opens the chat window over the owner, fills it when a prompt or one-shot research is asked for and, with
// AUTOSTART and a prompt, presses Send.
void INT_CmdLine_OpenLMChat(const CmdLineOptions& o, HWND owner);

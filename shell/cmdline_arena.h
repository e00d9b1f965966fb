// Filling the Dialog Arena from the command line and starting its discussion. Runs on the program main's thread,
// which owns the arena window it fills.
#pragma once

#include <windows.h>

#include <string>

void INT_CmdLine_ApplyDialogArena(HWND arena);
void INT_CmdLine_TriggerDiscussion(HWND arena);
// A MODELA / MODELB / MODELC selector as provider and model: "provider:model" when it splits, else the whole text
// as a local model.
void INT_CmdLine_SplitArenaModel(const std::string& selector, std::string& provider, std::string& model);
// Opens the arena over the owner, fills it and, when asked, starts the discussion.
void INT_CmdLine_OpenDialogArena(HWND owner);

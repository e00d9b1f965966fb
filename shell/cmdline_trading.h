// The trading windows that the command line opens already filled in: the AI trading quick start and the trade
// console, their start commands posted for the user, and the certification record that tells a calling script
// which trading window opened and which action was queued. Main thread only, like the windows it fills.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The trading options' words, each from the trimmed, lower-cased option.
std::string INT_CmdLine_KtDecisionModeWord();    // "advisor" or "auto"
std::string INT_CmdLine_KtExecModeWord();        // "live" or "paper"
std::string INT_CmdLine_KtBeginnerActionWord();  // "open", "paper", "ai" or "expert"

// Quick start: filler and the trigger of its queued action (each does nothing for a null window).
void INT_CmdLine_ApplyKrakenBeginner(HWND window);
void INT_CmdLine_TriggerKrakenBeginner(HWND window);

// Trade console: filler, its model count (entries of model box 5203; 0 when missing) and the two triggers.
void INT_CmdLine_ApplyKraken(HWND window);
int32_t INT_CmdLine_KrakenModelCount(HWND window);
void INT_CmdLine_TriggerKrakenRunOnce(HWND window);
void INT_CmdLine_TriggerKrakenAutoStart(HWND window);

// The certification record, only when the command line asked for one; best effort (an unwritable file is skipped).
std::string INT_JsonEscapeCertText(const std::string& text);
void INT_CmdLine_WriteTradingCert(const std::string& stage,
                                  const std::string& status,
                                  HWND window,
                                  const std::string& notes);

// Steps of the program main's window sequence: each opens its window, fills it and posts the start command asked
// for; the console's step schedules the manual form's delayed open.
void INT_CmdLine_OpenKrakenBeginner(HWND owner);
void INT_CmdLine_OpenKraken(HWND owner);
// One round of the main loop: opens the manual form when its delay has passed, closes it when the command line
// gave it a lifetime, and notes once that it closed.
void INT_CmdLine_ManualFormTick();

// Tells the quick start what the command line asked of it (live unlock answer, console wanted).
void INT_CmdLine_InstallTradingAnswers();

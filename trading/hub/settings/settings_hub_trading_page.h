// The Settings Hub's Trading page: strategy and money-management choice, risk limits, guardrails, the paper wallet
// and its simulation options, staged in the hub and committed into the trade console's settings; and the explicit
// actions that act at once (Reset Today, Reset Wallet, Use Broker Balance, Use Manual Funding). The page never
// places an order, never arms live trading and never writes the live consent. Window thread of the hub.
#pragma once

#include <windows.h>

#include <cstdint>

// Gives the hub this page's load, staging, refresh, commit and command routines.
void SettingsHub_InstallTradingPage();

// Stages the paper preset named in 7646 (exact name, blanks trimmed); nothing happens for no match.
void SettingsHub_LoadPaperPreset(HWND hub);
// Reset Wallet (5807), Use Broker Balance (5808) or Use Manual Funding (7661), after its confirmation.
void SettingsHub_PaperFundingAction(HWND hub, int32_t controlId);

bool SettingsHub_StrategyPromptCustomized();

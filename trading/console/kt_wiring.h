// Connects the trade console's parts, and the trading hub's parts that call into it, at start-up: each part
// reaches the others it calls through a hook (its test seam, and the way round include cycles), and this installs
// every hook with the routine it stands for. Hooks of windows that do not exist yet stay empty. Called once by the
// server's start-up, before any window is made.
#pragma once

#include "trading/console/kt_preflight.h"

void KT_InstallConsoleHooks();
// The manual platform's part of it: its order routines and what they read of the platform and the console.
void INT_KT_InstallManualPlatformHooks();
// The long operation of the trade console under way, for the readiness line: a run once, a start of automated
// trading, a model list, a balance or a live positions fetch; kNone when none runs.
KT_BusyOperation INT_KT_CurrentBusyOperation();

// The Kraken Learning Lab: the window in which the user switches the learning lab on, chooses strategy, lookback,
// rounds and IQ chain, starts or stops a learning cycle and reads the last cycle's KPIs, the active policy and the
// run's closing text. The trade console opens it with itself as owner; at most one exists. The window and its
// handle belong to the thread that opened it; the learning worker reaches it only by posted messages.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

enum KT_LearningLabId : int32_t {
    kLabHeading = 5801,
    kLabOutputHeading = 5802,
    kLabEnabled = 5810,
    kLabStrategy = 5811,
    kLabLookback = 5812,
    kLabRounds = 5813,
    kLabUseIq = 5814,
    kLabIqChain = 5815,
    kLabApplyToPrompt = 5816,
    kLabAutoAfterRun = 5817,
    kLabRun = 5818,
    kLabSave = 5819,
    kLabClose = 5820,  // "&Stop" while a cycle runs
    kLabRunLog = 5821,
    kLabInfo = 5822,
    kLabQuick = 5823,
    kLabStandard = 5824,
    kLabDeep = 5825,
    kLabKpi = 5826,
    kLabPolicy = 5827,
    kLabStatus = 5828,
    kLabStrategyLabel = 5831,
    kLabLookbackLabel = 5832,
    kLabRoundsLabel = 5833,
    kLabIqChainLabel = 5834,
};

void KT_Learning_OpenDialog(HWND owner);
HWND KT_Learning_LabWindow();  // null while the lab is closed
LRESULT CALLBACK KT_Learning_DlgProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);

void KT_Learning_ShowSettings(HWND window);
void KT_Learning_ReadSettingsFromDialog(HWND window);
void KT_Learning_ApplyPreset(HWND window, int32_t preset);
void KT_Learning_RefreshView(HWND window);
void KT_Learning_SetRunningUi(HWND window, bool running, const std::string& text);
void KT_Learning_SetStatus(HWND window, const std::string& text);
void KT_Learning_LayoutDialog(HWND window, int32_t width, int32_t height);

// The program's shared UI font (the main window's). Left null, or answering null, the controls get the stock GUI
// font with a log line.
using KT_LearningFontFn = HFONT (*)();
void KT_Learning_SetLabFontSource(KT_LearningFontFn fn);

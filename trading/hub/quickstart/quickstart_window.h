// The AI Trading Quick Start window: the front door to AI trading for one venue. At most one exists; it runs on the
// thread that opened it, and its session, summary and launch live in quickstart_session.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kKtQsWidth = 820;
constexpr int32_t kKtQsHeight = 620;
constexpr int32_t kKtQsRefreshModels = 5226;
constexpr int32_t kKtQsClose = 6114;
constexpr int32_t kKtQsReset = 6118;
constexpr int32_t kKtQsStopIq = 6119;
constexpr int32_t kKtQsHeading = 6120;

void KT_Beginner_Open(HWND owner, const std::string& venue);
HWND KT_Beginner_Window();  // the open quick start, nullptr when none
void KT_OpenKraken(HWND owner);
void KT_OpenBinance(HWND owner);
LRESULT CALLBACK KT_Beginner_WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
void KT_Beginner_SetModeChecks(HWND window, const std::string& execution, const std::string& automation);
std::string KT_Beginner_ExecModeWord(HWND window);
std::string KT_Beginner_AiModeWord(HWND window);
void KT_Beginner_LoadModes(HWND window);
void KT_Beginner_SaveModes(HWND window);
void KT_Beginner_ClearModes();
void KT_Beginner_OnModeClick(HWND window, int32_t id);
void KT_Beginner_FillChoices(HWND window);
void KT_Beginner_Layout(HWND window, int32_t width, int32_t height);
void KT_Beginner_MoveCtl(HWND window, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
bool KT_Beginner_IsLabelId(int32_t id);

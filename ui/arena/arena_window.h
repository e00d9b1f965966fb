// The Dialog Arena window: one instance at a time (ShowDialogForm opens it or brings it to the front), its
// creation (every control with its initial state, the fonts, timers, tooltips and the speech worker), its window
// procedure, the deferred model population, the poll for a model that LM Studio is still loading, the transcript of
// a spoken prompt and the clean-up when it is destroyed. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr wchar_t kDialogFormClass[] = L"Halvermoor_DialogForm";
constexpr UINT_PTR kDialogTimerBlink = 32002;

void ShowDialogForm(HWND owner);
HWND DialogForm_Window();  // the open arena, null when none
LRESULT CALLBACK DialogForm_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
int32_t DialogForm_OnCreate(HWND window);
void DialogForm_PopulateAll(HWND window);  // timer 32001
void DialogForm_OnTranscriptionDone(HWND window);
// Top-left corner of a window of the size, centred on the owner or, without one, on the primary screen.
POINT DialogForm_PlaceOver(const RECT* owner, int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight);

// The Settings Hub's controls: one creation routine that gives every control the hub's dark look (push buttons and
// check boxes drawn by the hub, check states kept in window properties, the dark Explorer theme on edits, lists and
// combos), the subclass that hands focus changes, Tab and the scrolling keys to the page, and the hub's tooltips.
// Window thread of the Settings Hub only; nothing is locked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Posted to the page by a control that gains the focus; wParam is the control id (a combo's for its edit field).
constexpr UINT kSettingsHubFocusMessage = WM_APP + 317;

// The hub's tooltip window: null until SettingsHub_InitTooltips; the hub destroys it and resets it to null when
// the hub window is destroyed.
extern HWND SettingsHub_Tooltip;

// Creates one child control (found again by id); the caption is UTF-8. Creation failures leave nothing behind.
void SettingsHub_CreateControl(HWND parent,
                               const std::string& className,
                               const std::string& caption,
                               DWORD style,
                               int32_t x,
                               int32_t y,
                               int32_t width,
                               int32_t height,
                               int32_t id);
void SettingsHub_SubclassControl(HWND control);  // once per control; null does nothing
LRESULT CALLBACK SettingsHub_ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
// The next visible, enabled tab stop among the container's children after (or before) `current`, wrapping round;
// null when there is none other than `current`.
HWND SettingsHub_NextTabStop(HWND container, HWND current, bool backwards);
bool SettingsHub_IsHubCheckbox(HWND control);
void SettingsHub_DrawButton(const DRAWITEMSTRUCT* drawItem);
// The hub window's share of its controls' messages: WM_DRAWITEM of an owner-drawn button, the click that toggles
// a hub check box, and WM_DESTROY, which ends the tooltip window. True (and the result to return) when handled;
// WM_DESTROY is never taken, so the hub still sees it.
bool SettingsHub_HostControlMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

void SettingsHub_InitTooltips(HWND hub);                                 // once while the tooltip window exists
void SettingsHub_AddTooltip(HWND hub, int32_t id, const wchar_t* text);  // text must outlive the tooltip window

// The Settings Hub's controls: the table they are created from, the fixed lists, which controls and label texts
// each page and sub-page shows, the placement of every control with the page content clipped to the scrolled
// viewport, and the colours the hub answers for its controls. Window thread of the Settings Hub only; no state of
// its own beyond the two badge brushes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Frame controls (never hidden by a page switch).
constexpr int32_t kHubTitle = 7620;
constexpr int32_t kHubSubtitle = 7621;
constexpr int32_t kHubStatus = 7622;
constexpr int32_t kHubPageButtonFirst = 7601;  // 7601 to 7604: one per page
constexpr int32_t kHubTabFirst = 7610;         // 7610 to 7616: sub-page tabs
constexpr int32_t kHubTabCount = 7;
constexpr int32_t kHubApply = 7630;
constexpr int32_t kHubOk = 7631;
constexpr int32_t kHubCancel = 7632;
constexpr int32_t kHubModeBadge = 7660;

constexpr int32_t kHubPageCount = 4;
constexpr int32_t kHubPageIQTools = 0;
constexpr int32_t kHubPageProvider = 1;
constexpr int32_t kHubPageScheduler = 2;
constexpr int32_t kHubPageTrading = 3;

// The viewport: page content is shown between this top and the client height less the footer.
constexpr int32_t kHubViewportTop = 162;
constexpr int32_t kHubFooterHeight = 54;

// Creates every control once (hidden mirrors at 1 x 1, never shown) and fills the fixed lists.
void SettingsHub_CreateControls(HWND hub);

std::string SettingsHub_PageCaption(int32_t page);  // "IQTools", "Provider + Model", "Scheduler", "Trading"
int32_t SettingsHub_SubPageCount(int32_t page);     // 1 for Provider + Model
int32_t SettingsHub_ClampSubPage(int32_t page, int32_t subPage);  // beyond the last: the last
int32_t SettingsHub_ContentHeight(int32_t page, int32_t subPage, int32_t clientWidth);

// Hides every page control, captions the page buttons (" *" on a modified page) and the active page's tabs, then
// shows the sub-page's own controls and sets its title, subtitle, fixed label texts and the mode badge. Controls
// that depend on a page's staged values beyond the schedule type and the target kind are shown by that page.
void SettingsHub_ShowSubPage(HWND hub, int32_t page, int32_t subPage, const bool (&modified)[kHubPageCount]);

// Places the frame and the active sub-page's controls for a client of w x h (the current client size when either
// is not positive), clamps the scroll offset and sets the scroll range; returns the maximum scroll offset.
int32_t SettingsHub_Layout(HWND hub, int32_t w, int32_t h, int32_t page, int32_t subPage, int32_t& scrollOffset);

// The colour messages of the hub's controls; true (and the brush to return) when answered.
bool SettingsHub_ControlColours(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
void SettingsHub_CreateBadgeBrushes();  // once
void SettingsHub_DeleteBadgeBrushes();
bool SettingsHub_IsLiveMode();  // the engine's execution mode, normalised, is live

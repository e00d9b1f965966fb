// The planner's multi-line texts: summary, overview, focus, date navigator with its month grid, inspector,
// agenda, slot guide, timeline, action help and bottom preview. Lines end in CR LF; a level argument is read as
// one of the four levels ("monthly" when unknown). The overview and agenda rebuild the visible list as they go.
#pragma once

#include <cstdint>
#include <string>

std::string CAL_PlannerTitle(const std::string& level);
std::string CAL_YearStripText(int32_t year);
std::string CAL_MonthStripText(int32_t month);
std::string CAL_MonthGridText(int32_t year, int32_t month, int32_t day);
int32_t CAL_SlotStepMinutes(const std::string& level);
std::string CAL_SlotGuideText(const std::string& level);
std::string CAL_TimelineText(int32_t stepMinutes);
std::string CAL_FocusText(const std::string& level);
std::string CAL_NavigatorText(const std::string& level);
std::string CAL_OverviewText(const std::string& level);
std::string CAL_InspectorText(int32_t n);
std::string CAL_AgendaText(const std::string& level);
std::string CAL_ActionsHelpText();
std::string CAL_PreviewPanelText(int32_t n);
std::string CAL_SummaryText(const std::string& level);

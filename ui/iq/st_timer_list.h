// The stored-timer list view of the IQTools page (control 2180): its columns, its rows filled from the timer
// store, and the selected timer. Window thread of the page only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The stored timer last loaded into the form or chosen for a load; a refresh selects its row.
extern std::string INT_ST_CurrentTimerId;

// --- list view primitives (on the list view itself; texts are UTF-8)
void INT_ST_AddListColumn(HWND list, int32_t index, const std::string& title, int32_t width);
int32_t INT_ST_AddListRow(HWND list, const std::string& text);  // the row index, -1 without a list
void INT_ST_SetListCell(HWND list, int32_t row, int32_t column, const std::string& text);
std::string INT_ST_GetListCell(HWND list, int32_t row, int32_t column);

// --- the page's list
void INT_ST_InitTimerListView(HWND window);
std::string INT_ST_GetSelectedTimerId(HWND window);  // "" for no row or a row whose ID begins with "<"
// Rows added: one per indexed timer. Broken entries (no record, a record that does not load or that the store
// rejects) are shown with a status that says so and stay in the store until the user deletes them.
int32_t INT_ST_FillTimerList(HWND window, HWND list);
void TimerListRefresh(HWND window);

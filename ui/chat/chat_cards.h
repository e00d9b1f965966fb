// The message list of the chat window: one card per turn of the conversation inside the list control 7020, its
// geometry and scroll model, the card buttons, and the composer's edit state (editing a turn or inserting after
// one). Only cards that meet the visible area get controls and only wholly visible ones get buttons, so every
// scroll step rebuilds the visible cards. The placement and texts of a card are a plain plan of the list's size,
// so they can be checked without a window. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// --- geometry (pixels) from the list's client height H
int32_t LMChat_PitchForHeight(int32_t listHeight);  // 234 when H <= 0
int32_t LMChat_CardHeightForPitch(int32_t pitch);
int32_t LMChat_TextHeightForCard(int32_t cardHeight);
int32_t LMChat_PageForHeight(int32_t listHeight);

int32_t LMChat_CardPitch(HWND window);
int32_t LMChat_CardHeight(HWND window);
int32_t LMChat_CardTextHeight(HWND window);
int32_t LMChat_ListPageSize(HWND window);

// --- one card's plan
struct LMChat_CardButton {
    int32_t id;  // base + node id
    std::string caption;
    int32_t x, width;  // x in the window's client coordinates
};
struct LMChat_CardPlan {
    bool visible = false;       // meets the list (4 pixels of slack)
    bool fullyVisible = false;  // wholly inside: only then it has buttons
    int32_t top = 0;            // in list coordinates
    int32_t height = 0;
    int32_t textHeight = 0;
    int32_t headerWidth = 0;
    int32_t buttonTop = 0;  // window coordinates
    std::string header;
    std::vector<LMChat_CardButton> buttons;
};
// The list's rectangle in the window's client coordinates, the node and its 1-based place.
LMChat_CardPlan LMChat_PlanCard(const RECT& list, int32_t scrollPos, int32_t nodeId, int32_t position);
std::string LMChat_CardHeader(int32_t nodeId, int32_t position);

// --- list
bool LMChat_IsCardButtonId(int32_t id);
void LMChat_RebuildMessageList(HWND window);
void LMChat_BuildMessageCard(HWND window, int32_t nodeId, int32_t position);
void LMChat_ClearCards(HWND window);
void LMChat_Redraw(HWND window);

// --- scroll model
void LMChat_SetListContentHeight(HWND window, int32_t height);
void LMChat_ScrollListTo(HWND window, int32_t offset, bool rebuild);
void LMChat_ScrollListBy(HWND window, int32_t delta);
void LMChat_ScrollListToEnd(HWND window);

// --- composer edit state
void LMChat_EnterEditMode(HWND window, int32_t nodeId);
void LMChat_EnterInsertMode(HWND window, int32_t nodeId);
void LMChat_CancelEdit(HWND window);
void LMChat_ShowEditBar(HWND window);
int32_t LMChat_NodeHasFollowing(int32_t nodeId);

// The card statics paint their background in the window's colour.
void LMChat_SubclassCardStatic(HWND control);

// The chat window's controls: the table they are built from, the two fonts, the input box's style, and the layout
// that places every control whenever the window's size or the composer's mode changes. The placement rules are
// plain functions of the client size (plans), so they can be checked without a window. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// Control ids of the chat window.
enum LMChat_ControlId : int32_t {
    kLMChatSettings = 7001,
    kLMChatImport = 7002,
    kLMChatExport = 7003,
    kLMChatClear = 7004,
    kLMChatClose = 7005,
    kLMChatPrimaryModel = 7012,
    kLMChatSecondaryModel = 7014,
    kLMChatIQLabel = 7015,
    kLMChatConfigureIQ = 7017,
    kLMChatStatusLine = 7018,
    kLMChatUseTools = 7019,
    kLMChatMessageList = 7020,
    kLMChatEmptyLabel = 7021,
    kLMChatScrollUp = 7022,
    kLMChatScrollDown = 7023,
    kLMChatPositionFrame = 7030,
    kLMChatPositionText = 7031,
    kLMChatEditCancel = 7032,
    kLMChatMessageFrame = 7040,
    kLMChatMessageLabel = 7041,
    kLMChatInput = 7042,
    kLMChatAction = 7043,
    kLMChatResearchOnce = 7044,
    kLMChatTimeLabel = 7045,
    kLMChatTimeBox = 7046,
    kLMChatDepthLabel = 7047,
    kLMChatDepthBox = 7048,
    kLMChatIncludeSources = 7049,
    kLMChatImprove = 7050,
    kLMChatUndo = 7051,
    kLMChatDictate = 7052,
    kLMChatAttach = 7053,
    kLMChatStop = 7054,
    kLMChatAttachLabel = 7055,
    kLMChatSuggest = 7056,
    kLMChatCopy = 7057,
    kLMChatPaste = 7058,
};

// Bands of the window (client pixels).
constexpr int32_t kLMChatTopBarBottom = 44;
constexpr int32_t kLMChatIQRowBottom = 86;
constexpr int32_t kLMChatEditBarHeight = 40;
constexpr int32_t kLMChatComposerHeight = 156;
constexpr int32_t kLMChatMinListHeight = 80;

// One control's place; hidden controls keep their old place.
struct LMChat_Place {
    int32_t id;
    int32_t x, y, w, h;
    bool visible;
};
using LMChat_Plan = std::vector<LMChat_Place>;

LMChat_Plan LMChat_PlanTopBar(int32_t W);
LMChat_Plan LMChat_PlanIQRow(int32_t W);
LMChat_Plan LMChat_PlanEditBar(int32_t W, int32_t top, bool shown);
LMChat_Plan LMChat_PlanComposer(int32_t W, int32_t top, bool attachment);
LMChat_Plan LMChat_PlanMessageArea(const RECT& area);
// The four bands for a client rectangle of W x B: the edit bar's top (equal to the composer's top when there is
// no edit bar), the composer's top and the message area.
struct LMChat_Bands {
    int32_t editBarTop;
    int32_t composerTop;
    RECT messageArea;
};
LMChat_Bands LMChat_PlanBands(int32_t W, int32_t B, bool editBar);

// --- building and applying
void LMChat_CreateControls(HWND window);
void LMChat_CreateFonts();
DWORD LMChat_InputEditStyle();
void LMChat_RecreateInputEdit(HWND window);
void LMChat_ApplyUISettings(HWND window);
void LMChat_SetFontRecursive(HWND window, HFONT font);
void LMChat_Layout(HWND window);
void LMChat_LayoutTopBar(HWND window, const RECT& band);
void LMChat_LayoutIQRow(HWND window, const RECT& band);
void LMChat_LayoutEditBar(HWND window, const RECT& band);
void LMChat_LayoutComposer(HWND window, const RECT& band);
void LMChat_LayoutMessageArea(HWND window, const RECT& band);

// --- helpers
int32_t LMChat_ClampRange(int32_t value, int32_t minimum, int32_t maximum);
int32_t LMChat_ClampFontPoints(int32_t points);       // below 8: 10; above 16: 16
int32_t LMChat_FontHeightFromPoints(int32_t points);  // the negative cell height at 96 dots per inch
void LMChat_DeleteFonts();

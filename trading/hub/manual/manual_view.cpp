// The manual trading platform window: a modeless dialog of the system dialog class, owned by the trade console,
// built from its control table and painted in the trading windows' dark section colours (whatever the program's
// theme: the trading windows keep their own palette). The window handle, the owner, the title font, the section
// brushes and the order hooks are module state of the window thread; fonts and brushes outlive the window.
#include "trading/hub/manual/manual_view.h"

#include <algorithm>
#include <vector>

#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/manual/manual_assist.h"
#include "trading/hub/manual/manual_snapshot.h"

namespace {

// Id of the check box on the owning trade console that KT_Manual_IsLive reads; this window has no
// control of its own for that choice.
constexpr int32_t kConsoleLiveBox = 5217;
constexpr int32_t kWidth = 780, kHeight = 760;
// Used twice: as the smallest size the user can drag the window to, and as the floor for the
// client size that KT_Manual_Layout works with.
constexpr int32_t kMinWidth = 720, kMinHeight = 700;
// The first load waits for this timer, so KT_Manual_OpenPlatform can return and the message loop
// can run before market data is fetched.
constexpr UINT kLoadDelayMs = 10;

// Set in WM_INITDIALOG, before CreateDialogIndirectParamW returns, and cleared in WM_DESTROY; null
// means that no platform window is open.
HWND g_window = nullptr;
// Has to be set before the dialog is created, because building the controls already asks
// KT_Manual_IsLive for the badge text.
HWND g_owner = nullptr;
// Created when the first window is built and reused by later ones, so closing the window must not
// delete it.
HFONT g_titleFont = nullptr;
// Both hooks are null until installed from outside and are kept when the window closes;
// INT_RunHook handles the null case.
KT_ManualActionFn g_executeHook = nullptr;
KT_ManualActionFn g_closePositionHook = nullptr;

// Ties a group box to its backing panel, its colour and its members. INT_PlaceSection finds the
// panel by group, and KT_Manual_SectionBrushForControl finds the colour by any of the ids.
struct Section {
    int32_t group;
    int32_t panel;
    COLORREF colour;
    std::vector<int32_t> ids;  // besides the group box and the panel
};
// A new control needs a row in kControls, its id in the right section here and a move in that
// section's layout function. An id left out here is painted in the header colour, as the title,
// the execution label and the badge are.
const Section kSections[] = {
    {kMpInstrumentGroup, 6320, RGB(26, 36, 52), {6210, 6211, 6212, 6310}},
    {kMpSnapshotGroup, 6321, RGB(24, 42, 48), {6220, 6221, 6222, 6311, 6312}},
    {kMpBalanceGroup, 6322, RGB(30, 40, 54), {6231, 6232, 6313, 6314}},
    {kMpPositionGroup, 6323, RGB(36, 38, 56), {6234, 6235, 6236, 6237}},
    {kMpTicketGroup,
     6324,
     RGB(30, 36, 64),
     {6241, 6242, 6243, 6244, 6245, 6246, 6247, 6248, 6249, 6250, 6251, 6252, 6253, 6254, 6255, 6315}},
    {kMpPreviewGroup, 6325, RGB(34, 42, 58), {6260, 6261, 6262, 6263, 6264, 6265}},
    {kMpAssistGroup, 6326, RGB(24, 46, 42), {6291, 6292, 6293, 6294, 6316}},
    {kMpActionsGroup, 6327, RGB(34, 40, 52), {6270, 6271, 6272, 6273, 6274}},
    {kMpStatusGroup, 6328, RGB(28, 44, 40), {6280, 6281}},
};
constexpr size_t kSectionCount = sizeof(kSections) / sizeof(kSections[0]);
// Parallel to kSections: the brush at index i belongs to the section at index i. Null entries are
// filled by KT_Manual_EnsureSectionBrushes.
HBRUSH g_sectionBrushes[kSectionCount] = {};
// Text background for ids outside the sections; the brush that goes with it is the theme's
// background brush, not one made from this colour.
constexpr COLORREF kHeaderColour = RGB(18, 24, 32);

// One control of the table: window class, caption, style beyond WS_CHILD | WS_VISIBLE, extended style.
struct ControlDef {
    int32_t id;
    const wchar_t* cls;
    const wchar_t* text;
    DWORD style;
    DWORD exStyle;
};
// WS_GROUP in the table bounds the radio groups: Buy starts one, Market starts the next, and the
// Quantity label ends that one. Without these marks, Buy/Sell and Market/Limit would act as a
// single group and clear each other.
constexpr DWORD kLabel = SS_LEFT;
constexpr DWORD kValue = SS_CENTER | SS_SUNKEN;
constexpr DWORD kEdit = ES_CENTER | ES_AUTOHSCROLL | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
// These boxes toggle themselves, which is why INT_OnCommand has no case for the Smart Assist
// options.
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr DWORD kGroup = BS_GROUPBOX;
// Creation order: the header row, each section's group box, its panel and its controls.
const ControlDef kControls[] = {
    {6201, L"STATIC", L"Manual Trading Platform", kLabel, 0},
    {6202, L"STATIC", L"Execution:", kLabel, 0},
    {6203, L"STATIC", L"", kValue, 0},
    {6300, L"BUTTON", L"Instrument", kGroup, 0},
    {6320, L"STATIC", L"", 0, 0},
    {6210, L"STATIC", L"Pair:", kLabel, 0},
    {6211, L"COMBOBOX", L"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, 0},
    {6212, L"BUTTON", L"Sync Main", kButton, 0},
    {6310, L"STATIC", L"Format: BASE/QUOTE (e.g. BTC/USD)", kLabel, 0},
    {6301, L"BUTTON", L"Market Snapshot", kGroup, 0},
    {6321, L"STATIC", L"", 0, 0},
    {6220, L"STATIC", L"Price:", kLabel, 0},
    {6221, L"EDIT", L"", kEdit, WS_EX_CLIENTEDGE},
    {6222, L"BUTTON", L"Spot Price", kButton, 0},
    {6311, L"STATIC", L"Venue:", kLabel, 0},
    {6312, L"STATIC", L"", SS_LEFT | SS_SUNKEN, 0},
    {6230, L"BUTTON", L"Balance", kGroup, 0},
    {6322, L"STATIC", L"", 0, 0},
    {6231, L"STATIC", L"Available:", kLabel, 0},
    {6232, L"STATIC", L"--", kValue, 0},
    {6313, L"STATIC", L"Currency:", kLabel, 0},
    {6314, L"STATIC", L"USD", kLabel, 0},
    {6233, L"BUTTON", L"Open Position", kGroup, 0},
    {6323, L"STATIC", L"", 0, 0},
    {6234, L"STATIC", L"Qty:", kLabel, 0},
    {6235, L"STATIC", L"--", kValue, 0},
    {6236, L"STATIC", L"Avg Entry:", kLabel, 0},
    {6237, L"STATIC", L"--", kValue, 0},
    {6240, L"BUTTON", L"Order Ticket", kGroup, 0},
    {6324, L"STATIC", L"", 0, 0},
    {6241, L"STATIC", L"Side:", kLabel, 0},
    {6242, L"BUTTON", L"Buy", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
    {6243, L"BUTTON", L"Sell", BS_AUTORADIOBUTTON, 0},
    {6250, L"STATIC", L"Type:", kLabel, 0},
    {6251, L"BUTTON", L"Market", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0},
    {6252, L"BUTTON", L"Limit", BS_AUTORADIOBUTTON, 0},
    {6244, L"STATIC", L"Quantity:", kLabel | WS_GROUP, 0},
    {6245, L"EDIT", L"", kEdit, WS_EX_CLIENTEDGE},
    {6249, L"BUTTON", L"AI", kButton, 0},
    {6246, L"BUTTON", L"Max", kButton, 0},
    {6253, L"STATIC", L"Limit Price:", kLabel, 0},
    {6254, L"EDIT", L"", kEdit | WS_DISABLED, WS_EX_CLIENTEDGE},
    {6255, L"BUTTON", L"AI", kButton, 0},
    {6315, L"STATIC", L"Tip: Use Max for full available cash.", kLabel, 0},
    {6247, L"STATIC", L"Notional:", kLabel, 0},
    {6248, L"STATIC", L"$0.00", kValue, 0},
    {6302, L"BUTTON", L"Preview", kGroup, 0},
    {6325, L"STATIC", L"", 0, 0},
    {6260, L"STATIC", L"Risk %:", kLabel, 0},
    {6261, L"STATIC", L"--", kValue, 0},
    {6262, L"STATIC", L"Est. Fee:", kLabel, 0},
    {6263, L"STATIC", L"--", kValue, 0},
    {6264, L"STATIC", L"Total:", kLabel, 0},
    {6265, L"STATIC", L"--", kValue, 0},
    {6290, L"BUTTON", L"Smart Assist", kGroup, 0},
    {6326, L"STATIC", L"", 0, 0},
    {6291, L"BUTTON", L"Conservative sizing", kCheck, 0},
    {6292, L"BUTTON", L"Wider entry buffer", kCheck, 0},
    {6293, L"BUTTON", L"Show stop hint", kCheck, 0},
    {6294, L"BUTTON", L"Show target hint", kCheck, 0},
    {6316, L"STATIC", L"Smart buttons fill values only. Execution remains fully manual.", kLabel, 0},
    {6303, L"BUTTON", L"Actions", kGroup, 0},
    {6327, L"STATIC", L"", 0, 0},
    {6271, L"BUTTON", L"Preview", kButton, 0},
    {6270, L"BUTTON", L"Execute", BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
    {6272, L"BUTTON", L"Close Pos", kButton, 0},
    {6273, L"BUTTON", L"Refresh", kButton, 0},
    {6274, L"BUTTON", L"Close", kButton, 0},
    {6304, L"BUTTON", L"Status", kGroup, 0},
    {6328, L"STATIC", L"", 0, 0},
    {6280, L"STATIC", L"Ready", kLabel, 0},
    {6281, L"EDIT", L"", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, WS_EX_CLIENTEDGE},
};

// A venue name is trimmed and upper-cased, so " abc " shows as "ABC"; an empty or blank one shows
// as "AUTO".
std::string INT_VenueBadgeText() {
    const std::string venue = plain::Upper(plain::Trim(INT_KT_CurrentVenue()));
    return venue.empty() ? "AUTO" : venue;
}

// Called when the load timer fires, which makes it one-shot, and on each way of closing, so that
// no load starts for a window that is going away. Stopping a timer that is already gone does
// nothing.
void INT_StopLoadTimer(HWND window) {
    KillTimer(window, kMpLoadTimer);
}

// Places a section's group box and its panel (4 in from the sides, 14 from the top, 6 from the bottom).
void INT_PlaceSection(HWND window, int32_t group, int32_t x, int32_t y, int32_t w, int32_t h) {
    KT_Manual_MoveControl(window, group, x, y, w, h);
    // The panel is looked up by its group id; a group that is not in kSections would get its box
    // moved but no panel.
    for (const Section& s : kSections) {
        if (s.group == group) {
            KT_Manual_MoveControl(window, s.panel, x + 4, y + 14, w - 8, h - 20);
        }
    }
}

// --- layout of each section's inside (x, y: the section's top-left corner; b: a half section's width)
void INT_LayoutHeader(HWND window, int32_t W) {
    // The title ends at W - 224 and the badge 14 from the right edge, so the row stretches only in
    // the title. At W = 720 the title spans 14 to 496, the label 510 to 572 and the badge 578 to
    // 706.
    KT_Manual_MoveControl(window, kMpTitle, 14, 14, W - 238, 24);
    KT_Manual_MoveControl(window, kMpExecutionLabel, W - 210, 16, 62, 18);
    KT_Manual_MoveControl(window, kMpBadge, W - 142, 14, 128, 22);
}

void INT_LayoutInstrumentAndSnapshot(HWND window, int32_t b, int32_t R) {
    // Section tops are fixed numbers, each 12 below the previous section's bottom: 50 + 80 + 12 =
    // 142, then 248, 436, 544 and 628. Changing one section's height means moving every section
    // below it.
    constexpr int32_t x = 14, y = 50;
    INT_PlaceSection(window, kMpInstrumentGroup, x, y, b, 80);
    KT_Manual_MoveControl(window, kMpPairLabel, x + 12, y + 25, 40, 18);
    // For a combo box the height given here includes the dropped list, so 220 sets how far the
    // list can open, not the height of the field.
    KT_Manual_MoveControl(window, kMpPair, x + 56, y + 22, b - 182, 220);
    KT_Manual_MoveControl(window, kMpSyncMain, x + b - 12 - 96, y + 21, 96, 24);
    KT_Manual_MoveControl(window, kMpPairHint, x + 12, y + 54, b - 24, 18);
    INT_PlaceSection(window, kMpSnapshotGroup, R, y, b, 80);
    KT_Manual_MoveControl(window, kMpPriceLabel, R + 12, y + 25, 40, 18);
    KT_Manual_MoveControl(window, kMpPrice, R + 56, y + 22, b - 206, 22);
    KT_Manual_MoveControl(window, kMpSpotPrice, R + b - 12 - 120, y + 21, 120, 24);
    KT_Manual_MoveControl(window, kMpVenueLabel, R + 12, y + 54, 50, 18);
    KT_Manual_MoveControl(window, kMpVenue, R + 66, y + 52, 140, 20);
}

void INT_LayoutBalanceAndPosition(HWND window, int32_t b, int32_t R) {
    constexpr int32_t x = 14, y = 142;
    INT_PlaceSection(window, kMpBalanceGroup, x, y, b, 94);
    // Labels 18 high start 3 below the top of the 22 high value boxes, which keeps their texts on
    // one line; the same offset is used through the other sections.
    KT_Manual_MoveControl(window, kMpAvailableLabel, x + 12, y + 27, 72, 18);
    KT_Manual_MoveControl(window, kMpAvailable, x + 88, y + 24, b - 100, 22);
    KT_Manual_MoveControl(window, kMpCurrencyLabel, x + 12, y + 59, 72, 18);
    KT_Manual_MoveControl(window, kMpCurrency, x + 88, y + 59, 60, 18);
    INT_PlaceSection(window, kMpPositionGroup, R, y, b, 94);
    KT_Manual_MoveControl(window, kMpQtyLabel, R + 12, y + 27, 48, 18);
    KT_Manual_MoveControl(window, kMpQty, R + 60, y + 24, b - 72, 22);
    KT_Manual_MoveControl(window, kMpAvgEntryLabel, R + 12, y + 59, 70, 18);
    KT_Manual_MoveControl(window, kMpAvgEntry, R + 82, y + 56, b - 94, 22);
}

void INT_LayoutTicket(HWND window, int32_t W) {
    constexpr int32_t x = 14, y = 248;
    INT_PlaceSection(window, kMpTicketGroup, x, y, W - 28, 176);
    KT_Manual_MoveControl(window, kMpSideLabel, x + 12, y + 27, 50, 18);
    KT_Manual_MoveControl(window, kMpBuy, x + 66, y + 24, 70, 22);
    KT_Manual_MoveControl(window, kMpSell, x + 142, y + 24, 70, 22);
    KT_Manual_MoveControl(window, kMpTypeLabel, x + 256, y + 27, 50, 18);
    KT_Manual_MoveControl(window, kMpMarket, x + 310, y + 24, 80, 22);
    KT_Manual_MoveControl(window, kMpLimit, x + 396, y + 24, 80, 22);
    KT_Manual_MoveControl(window, kMpQuantityLabel, x + 12, y + 63, 70, 18);
    KT_Manual_MoveControl(window, kMpQuantity, x + 86, y + 60, 200, 22);
    KT_Manual_MoveControl(window, kMpSmartQuantity, x + 292, y + 59, 40, 24);
    KT_Manual_MoveControl(window, kMpMax, x + 338, y + 59, 56, 24);
    KT_Manual_MoveControl(window, kMpLimitLabel, 360, y + 99, 80, 18);
    // From here the right-hand controls use client coordinates rather than x. The box ends at W -
    // 68, which leaves 8 before the AI button at W - 60; at W = 720 it is 196 wide.
    KT_Manual_MoveControl(window, kMpLimitPrice, 456, y + 96, W - 524, 22);
    KT_Manual_MoveControl(window, kMpSmartLimit, W - 60, y + 95, 34, 24);
    KT_Manual_MoveControl(window, kMpMaxTip, x + 12, y + 99, 320, 18);
    KT_Manual_MoveControl(window, kMpNotionalLabel, 376, y + 135, 66, 18);
    KT_Manual_MoveControl(window, kMpNotional, 446, y + 132, W - 480, 22);
}

void INT_LayoutPreviewAndAssist(HWND window, int32_t b, int32_t R) {
    constexpr int32_t x = 14, y = 436;
    INT_PlaceSection(window, kMpPreviewGroup, x, y, b, 96);
    KT_Manual_MoveControl(window, kMpRiskLabel, x + 12, y + 29, 54, 18);
    KT_Manual_MoveControl(window, kMpRisk, x + 68, y + 26, 90, 22);
    KT_Manual_MoveControl(window, kMpFeeLabel, x + 166, y + 29, 54, 18);
    KT_Manual_MoveControl(window, kMpFee, x + 220, y + 26, b - 232, 22);
    KT_Manual_MoveControl(window, kMpTotalLabel, x + 12, y + 61, 54, 18);
    KT_Manual_MoveControl(window, kMpTotal, x + 66, y + 58, b - 78, 22);
    INT_PlaceSection(window, kMpAssistGroup, R, y, b, 96);
    // Two equal columns with 12 at each side and 12 between them, 36 in all. With b = 340 a column
    // is 152 wide: the first covers R + 12 to R + 164, the second R + 176 to R + 328.
    const int32_t column = (b - 36) / 2;
    KT_Manual_MoveControl(window, kMpConservative, R + 12, y + 18, column, 20);
    KT_Manual_MoveControl(window, kMpWider, R + 24 + column, y + 18, column, 20);
    KT_Manual_MoveControl(window, kMpStopHint, R + 12, y + 39, column, 20);
    KT_Manual_MoveControl(window, kMpTargetHint, R + 24 + column, y + 39, column, 20);
    KT_Manual_MoveControl(window, kMpAssistNote, R + 12, y + 61, b - 24, 28);  // two lines in the narrow window
}

void INT_LayoutActionsAndStatus(HWND window, int32_t W, int32_t H) {
    constexpr int32_t y = 544;
    INT_PlaceSection(window, kMpActionsGroup, 14, y, W - 28, 72);
    // The 92 taken from W is 26 at each side plus four gaps of 10. At W = 720 this gives 628 / 5 =
    // 125 after integer division.
    const int32_t g = std::max(92, (W - 92) / 5);
    KT_Manual_MoveControl(window, kMpPreview, 26, y + 28, g, 28);
    KT_Manual_MoveControl(window, kMpExecute, 36 + g, y + 28, g, 28);
    KT_Manual_MoveControl(window, kMpClosePos, 46 + 2 * g, y + 28, g, 28);
    KT_Manual_MoveControl(window, kMpRefresh, 56 + 3 * g, y + 28, g, 28);
    // Placed from the right edge instead of after the fourth button, so the pixels lost in the
    // division widen the last gap and the row still ends at W - 26. At W = 720 that gap is 13
    // instead of 10.
    KT_Manual_MoveControl(window, kMpClose, W - 26 - g, y + 28, g, 28);
    const int32_t statusTop = 628;
    // 642 is the top at 628 plus a bottom margin of 14, so this section takes up the extra height
    // of a taller window. H = 800 gives 158; below H = 762 the floor of 120 holds.
    const int32_t statusHeight = std::max(120, H - 642);
    INT_PlaceSection(window, kMpStatusGroup, 14, statusTop, W - 28, statusHeight);
    KT_Manual_MoveControl(window, kMpStatus, 26, statusTop + 20, W - 52, 18);
    // The 46 is the offset of 40 from the section's top plus the 6 that the panel leaves free at
    // the bottom, so the box ends level with the panel.
    KT_Manual_MoveControl(window, kMpStatusBox, 26, statusTop + 40, W - 52, std::max(54, statusHeight - 46));
}

// --- message handlers
COLORREF INT_StaticTextColour(int32_t id) {
    // Panels are empty statics that serve only as coloured areas. Their text colour equals the
    // section colour, so nothing would show even if one had a caption; only the colour output is
    // wanted from the lookup.
    if (id >= kMpFirstPanel && id <= kMpLastPanel) {
        COLORREF section = 0;
        KT_Manual_SectionBrushForControl(id, section);
        return section;
    }
    switch (id) {
        case kMpTitle:
            return RGB(214, 236, 255);
        case kMpBadge:
            return KT_Manual_IsLive() ? RGB(255, 204, 140) : RGB(152, 255, 164);
        case kMpTotal:
            return RGB(255, 232, 146);
        case kMpStatus:
        // A read-only or disabled edit control asks for its colours through WM_CTLCOLORSTATIC, so
        // the status box is handled here and not with the edits. The limit price box also comes
        // here while it is disabled and gets the default colour.
        case kMpStatusBox:
            return RGB(176, 240, 255);
        default:
            return RGB(186, 255, 172);
    }
}

// Reached for push buttons only: radio buttons, check boxes and group boxes send WM_CTLCOLORSTATIC
// and get their colour from INT_StaticTextColour.
COLORREF INT_ButtonTextColour(int32_t id) {
    switch (id) {
        case kMpExecute:
            return RGB(152, 255, 164);
        case kMpClose:
            return RGB(255, 152, 152);
        case kMpClosePos:
            return RGB(255, 176, 140);
        case kMpPreview:
        case kMpRefresh:
            return RGB(176, 240, 255);
        default:
            return RGB(186, 255, 172);
    }
}

// The colour messages are an exception among dialog messages: the brush is the dialog procedure's
// own return value and not DWLP_MSGRESULT. The system does not take ownership of it, so it must
// stay valid after the call, as the module's brushes and the stock brush do.
INT_PTR INT_OnCtlColor(HDC dc, COLORREF text, int32_t id) {
    COLORREF back = 0;
    const HBRUSH brush = KT_Manual_SectionBrushForControl(id, back);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, back);
    SetTextColor(dc, text);
    return reinterpret_cast<INT_PTR>(brush);
}

// The brushes come before the controls so that they are ready for the first colour message, and
// the controls come before the fonts because the fonts are sent to existing children.
INT_PTR INT_OnInitDialog(HWND window) {
    g_window = window;
    KT_EnsureThemeBrushes();
    KT_Manual_EnsureSectionBrushes();
    KT_Manual_BuildControls(window);
    KT_SetChildFonts(window, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    // Must follow KT_SetChildFonts, which would otherwise replace the title's font with the
    // default one. The font itself was made in KT_Manual_BuildControls.
    SendDlgItemMessageW(window, kMpTitle, WM_SETFONT, reinterpret_cast<WPARAM>(g_titleFont), TRUE);
    return TRUE;
}

void INT_OnErase(HWND window, HDC dc) {
    if (dc == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(window, &client);
    // WS_CLIPCHILDREN in the template keeps this fill off the controls, so erasing the window does
    // not make them flicker.
    FillRect(dc, &client,
             KT_BrushBackground != nullptr ? KT_BrushBackground : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// Takes over the pair shown on the console: its text goes into the pair list first, then the price
// is fetched for it. Without an owner there is nothing to copy and the current pair stays.
void INT_SyncMain(HWND window) {
    const HWND owner = KT_Manual_Owner();
    if (owner == nullptr) {
        return;
    }
    KT_Manual_LoadPairs(window, KT_Manual_Text(owner, 5205));
    KT_Manual_FetchPrice(window);
}

// Choosing Limit starts the limit price from the current price, replacing what was typed there.
void INT_ChooseLimit(HWND window) {
    EnableWindow(GetDlgItem(window, kMpLimitPrice), TRUE);
    const std::string price = KT_Manual_Text(window, kMpPrice);
    if (!price.empty()) {
        // Copies the remembered number along with the text, so the limit price starts at full
        // precision and not at the rounded figure on screen. With an empty price box the limit
        // text is left as it was.
        KT_Manual_ShowNumber(window, kMpLimitPrice, KT_Manual_ReadNumber(window, kMpPrice), price);
    }
    // Needed even when no price was copied, because choosing Limit can by itself change what
    // KT_Manual_OrderPrice returns.
    KT_Manual_UpdatePreview(window);
}

void INT_RunHook(HWND window, KT_ManualActionFn hook, const char* what) {
    // The hook gets the window and does the whole action; nothing is read or written after it
    // returns. Without a hook no order is attempted, and the user is told so in the status line
    // and the log.
    if (hook != nullptr) {
        hook(window);
        return;
    }
    const std::string text = std::string(what) + " is not available: the order routines are not installed.";
    plain::Log(kLogWarn, "[Manual] " + text);
    KT_Manual_SetText(window, kMpStatus, text);
}

// Posts the close instead of destroying the window here, so the button's click is finished before
// its window goes away. The timer is stopped at once because messages may still be handled in
// between.
void INT_RequestClose(HWND window) {
    INT_StopLoadTimer(window);
    PostMessageW(window, WM_CLOSE, 0, 0);
}

// Answers TRUE for the commands of the table (the pair box only with its two selection notifications).
INT_PTR INT_OnCommand(HWND window, int32_t id, int32_t code) {
    switch (id) {
        case kMpSyncMain:
            INT_SyncMain(window);
            return TRUE;
        case kMpPair:
            // Typing in the box sends other notifications and leaves here, so a price is not
            // fetched for each keystroke; a typed pair is priced when Spot Price is pressed.
            if (code != CBN_SELCHANGE && code != CBN_SELENDOK) {
                return FALSE;
            }
            // The edit field takes the chosen item only after this notification; read the item itself.
            KT_Manual_SetText(window, kMpPair,
                              KT_Manual_ComboItemText(
                                  GetDlgItem(window, kMpPair),
                                  static_cast<int32_t>(SendDlgItemMessageW(window, kMpPair, CB_GETCURSEL, 0, 0))));
            // Comes after the text is written, so that the box already holds the chosen pair. With
            // no selection CB_GETCURSEL gives -1, for which KT_Manual_ComboItemText returns "".
            KT_Manual_FetchPrice(window);
            return TRUE;
        case kMpSpotPrice:
            KT_Manual_FetchPrice(window);
            return TRUE;
        case kMpQuantity:
        case kMpLimitPrice:
            // An edit control also sends EN_CHANGE when the program sets its text, so values
            // filled in by the buttons refresh the preview too. Focus and other notifications are
            // answered without work.
            if (code == EN_CHANGE) {
                KT_Manual_UpdatePreview(window);
            }
            return TRUE;
        case kMpBuy:
        case kMpSell:
            KT_Manual_UpdatePreview(window);
            return TRUE;
        case kMpMarket:
            // Only disables the box and leaves its text; with Market chosen KT_Manual_OrderPrice
            // uses the price instead.
            EnableWindow(GetDlgItem(window, kMpLimitPrice), FALSE);
            KT_Manual_UpdatePreview(window);
            return TRUE;
        case kMpLimit:
            INT_ChooseLimit(window);
            return TRUE;
        case kMpMax:
            KT_Manual_SetMaxQuantity(window);
            return TRUE;
        case kMpSmartQuantity:
            KT_Manual_SmartQuantity(window);
            return TRUE;
        case kMpSmartLimit:
            KT_Manual_SmartLimit(window);
            return TRUE;
        case kMpPreview:
            KT_Manual_UpdatePreview(window);
            KT_Manual_SetText(window, kMpStatus, "Preview updated");
            return TRUE;
        case kMpExecute:
            INT_RunHook(window, g_executeHook, "Execute");
            return TRUE;
        case kMpClosePos:
            INT_RunHook(window, g_closePositionHook, "Close Pos");
            return TRUE;
        case kMpRefresh:
            KT_Manual_LoadSnapshot(window);
            return TRUE;
        case kMpClose:
        // The dialog manager sends IDCANCEL for the Esc key although no control has that id, so
        // Esc closes the window the same way as the Close button.
        case IDCANCEL:
            INT_RequestClose(window);
            return TRUE;
        default:
            return FALSE;
    }
}

// Runs on WM_DESTROY, so it also covers the window being destroyed together with its owner, when
// no WM_CLOSE arrives. Clearing the handles lets the next open start anew, and the remembered
// numbers are dropped because they belong to controls that are gone.
void INT_OnDestroy(HWND window) {
    INT_StopLoadTimer(window);
    plain::Log(kLogInfo, "[Manual] Dialog closed.");
    g_window = nullptr;
    g_owner = nullptr;
    KT_Manual_ForgetNumbers();
}

// An in-memory template of the system dialog class: no menu, no class, the title; controls are added in code.
std::vector<WORD> INT_DialogTemplate() {
    // The zeroed header means no controls and a zero size; the real size is set later by
    // SetWindowPos.
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    // Valid only until the first push_back, which may move the vector's storage, so all header
    // fields are written before it.
    auto* t = reinterpret_cast<DLGTEMPLATE*>(words.data());
    // WS_VISIBLE is left out so the window stays hidden until it is filled and placed. Without
    // DS_SETFONT the template carries no font data after the title.
    t->style = WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
    t->dwExtendedStyle = WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE;
    words.push_back(0);  // menu
    words.push_back(0);  // class
    for (const wchar_t* c = L"Manual Trading Platform"; *c != 0; ++c) {
        words.push_back(static_cast<WORD>(*c));
    }
    words.push_back(0);
    // Rounds the count up to an even number of words: 9 for the header, 2 zeros, 23 letters and
    // the terminator make 35, which becomes 36.
    words.resize((words.size() + 1) & ~static_cast<size_t>(1));  // DWORD alignment of the template's end
    return words;
}

}  // namespace

HWND KT_Manual_Window() {
    return g_window;
}

HWND KT_Manual_Owner() {
    return g_owner;
}

// Reads the console's box anew at each call. Without an owner the answer is false, so the badge
// says PAPER.
bool KT_Manual_IsLive() {
    return g_owner != nullptr && KT_GetCheck(g_owner, kConsoleLiveBox);
}

// Passing null removes the routine again, and Execute then reports that it is not available.
void KT_Manual_SetExecuteHook(KT_ManualActionFn fn) {
    g_executeHook = fn;
}

void KT_Manual_SetClosePositionHook(KT_ManualActionFn fn) {
    g_closePositionHook = fn;
}

// Later steps override earlier ones: the fallback dx, dy, then the centre of the work area, then
// the centre of a live owner, and last the clamping. With a 1920 wide work area from 0, an owner
// from 1500 to 1900 and w = 780, x becomes 1500 + (400 - 780) / 2 = 1310, then 1140 so that the
// right edge fits.
void KT_Manual_PlaceWindow(HWND owner, int32_t w, int32_t h, int32_t dx, int32_t dy, int32_t& x, int32_t& y) {
    x = dx;
    y = dy;
    // Stays zero if the call fails; both sizes are then 0, and the centring and clamping to the
    // work area are skipped. SPI_GETWORKAREA describes the primary monitor, so a window centred
    // over an owner elsewhere is pulled back there.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int32_t workW = work.right - work.left, workH = work.bottom - work.top;
    if (workW > 0) {
        x = work.left + (workW - w) / 2;
    }
    if (workH > 0) {
        y = work.top + (workH - h) / 2;
    }
    RECT o{};
    if (KT_IsLiveWindow(owner) && GetWindowRect(owner, &o)) {
        x = o.left + (o.right - o.left - w) / 2;
        y = o.top + (o.bottom - o.top - h) / 2;
    }
    if (workW > 0) {
        x = std::max(x, static_cast<int32_t>(work.left));
        if (x + w > work.right) {
            x = work.right - w;
        }
    }
    if (workH > 0) {
        y = std::max(y, static_cast<int32_t>(work.top));
        if (y + h > work.bottom) {
            y = work.bottom - h;
        }
    }
    // Decides for a window larger than the work area: with 700 available from 0 and w = 780 the
    // right-edge step gives -80, and this brings x back to 0 so that the title bar's start stays
    // reachable.
    x = std::max(x, 0);
    y = std::max(y, 0);
}

// Can be called for each new window: existing brushes are kept, and one that could not be created
// earlier is tried again.
void KT_Manual_EnsureSectionBrushes() {
    for (size_t i = 0; i < kSectionCount; ++i) {
        if (g_sectionBrushes[i] == nullptr) {
            g_sectionBrushes[i] = CreateSolidBrush(kSections[i].colour);
        }
    }
}

// Gives the background brush for an id and sets colour to the matching text background. The output
// is set for unknown ids too, so callers need not initialise it.
HBRUSH KT_Manual_SectionBrushForControl(int32_t id, COLORREF& colour) {
    colour = kHeaderColour;
    HBRUSH brush =
        KT_BrushBackground != nullptr ? KT_BrushBackground : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (size_t i = 0; i < kSectionCount; ++i) {
        const Section& s = kSections[i];
        if (id == s.group || id == s.panel || std::find(s.ids.begin(), s.ids.end(), id) != s.ids.end()) {
            colour = s.colour;
            // If the section's brush is missing the background brush stands in, while colour
            // remains the section's.
            return g_sectionBrushes[i] != nullptr ? g_sectionBrushes[i] : brush;
        }
    }
    return brush;
}

void KT_Manual_BuildControls(HWND window) {
    if (g_titleFont == nullptr) {
        g_titleFont = CreateFontW(18, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const ControlDef& c : kControls) {
        // The 10 by 10 size is a placeholder until the layout below. The order of creation is also
        // the Tab order and decides which radio buttons belong together, so rows of kControls
        // cannot be reordered freely.
        CreateWindowExW(c.exStyle, c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, 0, 0, 10, 10, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
    }
    KT_Manual_SetText(window, kMpBadge, KT_Manual_IsLive() ? "LIVE" : "PAPER");
    KT_Manual_SetText(window, kMpVenue, INT_VenueBadgeText());
    CheckRadioButton(window, kMpBuy, kMpSell, kMpBuy);
    // Matches the limit price box, which the table creates disabled. Checking buttons this way
    // sends no click, so INT_OnCommand does not run for it.
    CheckRadioButton(window, kMpMarket, kMpLimit, kMpMarket);
    RECT client{};
    GetClientRect(window, &client);
    // The dialog still has its template size here, so the minimum sizes apply; the WM_SIZE from
    // the later SetWindowPos lays the controls out for the real size.
    KT_Manual_Layout(window, client.right, client.bottom);
}

// An id without a control is skipped, so a layout pass may run when controls do not exist. Sizes
// are raised to at least 1, because the layout functions subtract fixed amounts from the widths.
void KT_Manual_MoveControl(HWND window, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    const HWND control = window != nullptr ? GetDlgItem(window, id) : nullptr;
    if (control != nullptr) {
        MoveWindow(control, x, y, std::max(w, 1), std::max(h, 1), TRUE);
    }
}

// Below the minimum client size the controls are cut off, not squeezed.
void KT_Manual_Layout(HWND window, int32_t width, int32_t height) {
    const int32_t W = std::max(width, kMinWidth);
    const int32_t H = std::max(height, kMinHeight);
    // The 40 is 14 at each side plus a gap of 12 between the columns, and R is 14 + b + 12. At W =
    // 720, b is 340 and R is 366, so the right column ends at 706, again 14 from the edge.
    const int32_t b = (W - 40) / 2;
    const int32_t R = b + 26;
    INT_LayoutHeader(window, W);
    INT_LayoutInstrumentAndSnapshot(window, b, R);
    INT_LayoutBalanceAndPosition(window, b, R);
    INT_LayoutTicket(window, W);
    INT_LayoutPreviewAndAssist(window, b, R);
    INT_LayoutActionsAndStatus(window, W, H);
}

// Follows the dialog procedure's contract: nonzero means handled, and 0 lets the dialog manager do
// its default work. The colour messages return a brush instead.
INT_PTR CALLBACK KT_Manual_DlgProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG:
            return INT_OnInitDialog(window);
        case WM_GETMINMAXINFO:
            reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{kMinWidth, kMinHeight};
            return 0;
        case WM_SIZE:
            // Minimising sends a size of 0 by 0, which KT_Manual_Layout raises to its minimum.
            KT_Manual_Layout(window, LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_TIMER:
            if (wp != kMpLoadTimer) {
                return 0;
            }
            // Windows timers repeat, so this one is stopped before the load; otherwise it would
            // fire again every few milliseconds.
            INT_StopLoadTimer(window);
            KT_Manual_LoadSnapshot(window);
            return 1;
        case WM_ERASEBKGND:
            INT_OnErase(window, reinterpret_cast<HDC>(wp));
            SetWindowLongPtrW(window, DWLP_MSGRESULT, 1);  // the dialog manager answers this, not the return value
            return 1;
        case WM_CTLCOLORSTATIC: {
            const int32_t id = GetDlgCtrlID(reinterpret_cast<HWND>(lp));
            return INT_OnCtlColor(reinterpret_cast<HDC>(wp), INT_StaticTextColour(id), id);
        }
        case WM_CTLCOLOREDIT: {
            const int32_t id = GetDlgCtrlID(reinterpret_cast<HWND>(lp));
            return INT_OnCtlColor(reinterpret_cast<HDC>(wp), RGB(150, 255, 140), id);
        }
        case WM_CTLCOLORBTN: {
            const int32_t id = GetDlgCtrlID(reinterpret_cast<HWND>(lp));
            return INT_OnCtlColor(reinterpret_cast<HDC>(wp), INT_ButtonTextColour(id), id);
        }
        case WM_COMMAND:
            return INT_OnCommand(window, LOWORD(wp), HIWORD(wp));
        case WM_CLOSE:
            INT_StopLoadTimer(window);
            // The window is modeless, so it is ended with DestroyWindow; EndDialog is for modal
            // dialogs. The state is cleared in WM_DESTROY, which this call triggers.
            DestroyWindow(window);
            return 1;
        case WM_DESTROY:
            INT_OnDestroy(window);
            return 0;
        default:
            return 0;
    }
}

// Returns 1 when the window is open afterwards and 0 when it could not be created. Only one window
// exists at a time: a second call restores and raises the first one and ignores the owner passed
// in.
int32_t KT_Manual_OpenPlatform(HWND owner) {
    if (KT_IsLiveWindow(g_window)) {
        plain::Log(kLogInfo, "[Manual] Dialog already open; bringing to foreground.");
        if (IsIconic(g_window)) {
            ShowWindow(g_window, SW_RESTORE);
        }
        SetForegroundWindow(g_window);
        return 1;
    }
    // A dead or null owner gives an unowned window, in which Sync Main does nothing and
    // KT_Manual_IsLive is false.
    g_owner = KT_IsLiveWindow(owner) ? owner : nullptr;
    int32_t x = 0, y = 0;
    KT_Manual_PlaceWindow(g_owner, kWidth, kHeight, 120, 90, x, y);
    const std::vector<WORD> dialog = INT_DialogTemplate();
    const HWND window = CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), g_owner, &KT_Manual_DlgProc, 0);
    if (window == nullptr) {
        // Read before anything else is called, since building the log text or writing it could
        // overwrite the error code.
        const DWORD error = GetLastError();
        plain::Log(kLogWarn,
                   "[Manual] The manual trading window was not created (CreateDialogIndirectParamW failed, code " +
                       std::to_string(error) + ").");
        // Both are reset because the owner was stored before the attempt and WM_INITDIALOG may
        // already have stored the window.
        g_owner = nullptr;
        g_window = nullptr;
        return 0;
    }
    plain::Log(kLogInfo, "[Manual] Dialog created successfully (hWnd=" +
                             std::to_string(reinterpret_cast<uintptr_t>(window)) + ").");
    plain::Log(kLogInfo, "[Manual] Showing modeless dialog.");
    // Sizes and shows the hidden dialog in one step; the size change brings the WM_SIZE that lays
    // out the controls.
    SetWindowPos(window, HWND_TOP, x, y, kWidth, kHeight, SWP_SHOWWINDOW);
    KT_Manual_SetText(window, kMpStatus, "Loading market data...");
    // Started last, when the window is shown and the status says that data is loading; WM_TIMER
    // then runs KT_Manual_LoadSnapshot from the message loop.
    SetTimer(window, kMpLoadTimer, kLoadDelayMs, nullptr);
    return 1;
}

// The manual trading platform: a modeless window, owned by the trade console, in which the user trades one pair by
// hand. At most one exists; its handle and its owner are module state of the window thread that opened it.
#pragma once

#include <windows.h>

#include <cstdint>

// Control ids of the platform (the ticket lives in these controls; the snapshot and assist routines use them).
enum KT_ManualId : int32_t {
    kMpTitle = 6201,
    kMpExecutionLabel = 6202,
    kMpBadge = 6203,
    kMpPairLabel = 6210,
    kMpPair = 6211,
    kMpSyncMain = 6212,
    kMpPriceLabel = 6220,
    kMpPrice = 6221,
    kMpSpotPrice = 6222,
    kMpBalanceGroup = 6230,
    kMpAvailableLabel = 6231,
    kMpAvailable = 6232,
    kMpPositionGroup = 6233,
    kMpQtyLabel = 6234,
    kMpQty = 6235,
    kMpAvgEntryLabel = 6236,
    kMpAvgEntry = 6237,
    kMpTicketGroup = 6240,
    kMpSideLabel = 6241,
    kMpBuy = 6242,
    kMpSell = 6243,
    kMpQuantityLabel = 6244,
    kMpQuantity = 6245,
    kMpMax = 6246,
    kMpNotionalLabel = 6247,
    kMpNotional = 6248,
    kMpSmartQuantity = 6249,
    kMpTypeLabel = 6250,
    kMpMarket = 6251,
    kMpLimit = 6252,
    kMpLimitLabel = 6253,
    kMpLimitPrice = 6254,
    kMpSmartLimit = 6255,
    kMpRiskLabel = 6260,
    kMpRisk = 6261,
    kMpFeeLabel = 6262,
    kMpFee = 6263,
    kMpTotalLabel = 6264,
    kMpTotal = 6265,
    kMpExecute = 6270,
    kMpPreview = 6271,
    kMpClosePos = 6272,
    kMpRefresh = 6273,
    kMpClose = 6274,
    kMpStatus = 6280,
    kMpStatusBox = 6281,
    kMpAssistGroup = 6290,
    kMpConservative = 6291,
    kMpWider = 6292,
    kMpStopHint = 6293,
    kMpTargetHint = 6294,
    kMpLoadTimer = 6298,
    kMpInstrumentGroup = 6300,
    kMpSnapshotGroup = 6301,
    kMpPreviewGroup = 6302,
    kMpActionsGroup = 6303,
    kMpStatusGroup = 6304,
    kMpPairHint = 6310,
    kMpVenueLabel = 6311,
    kMpVenue = 6312,
    kMpCurrencyLabel = 6313,
    kMpCurrency = 6314,
    kMpMaxTip = 6315,
    kMpAssistNote = 6316,
    kMpFirstPanel = 6320,  // the nine section panels, 6320 to 6328 in section order
    kMpLastPanel = 6328,
};

int32_t KT_Manual_OpenPlatform(HWND owner);  // 1 when the window exists afterwards, 0 when creation failed
INT_PTR CALLBACK KT_Manual_DlgProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
void KT_Manual_PlaceWindow(HWND owner, int32_t w, int32_t h, int32_t dx, int32_t dy, int32_t& x, int32_t& y);
void KT_Manual_EnsureSectionBrushes();
HBRUSH KT_Manual_SectionBrushForControl(int32_t id, COLORREF& colour);
void KT_Manual_BuildControls(HWND window);
void KT_Manual_MoveControl(HWND window, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
void KT_Manual_Layout(HWND window, int32_t width, int32_t height);

HWND KT_Manual_Window();  // null while the platform is closed
HWND KT_Manual_Owner();   // the trade console; null while the platform is closed
// Live when the owner exists and its "Execution Mode: Live" box is checked now; read afresh on every call.
bool KT_Manual_IsLive();

// --- hooks of the order routines ("Execute" and "Close Pos"); null skips the step with a log line
using KT_ManualActionFn = void (*)(HWND window);
void KT_Manual_SetExecuteHook(KT_ManualActionFn fn);
void KT_Manual_SetClosePositionHook(KT_ManualActionFn fn);

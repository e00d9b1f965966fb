// Cost preview, maximum quantity, smart quantity, smart limit and stop and target hints of the manual trading
// platform's order ticket. They only fill in values and the status line; nothing is sent or executed. The rules
// work on a ticket record (testable without a window); the window routines read the record from the platform's
// controls and write the outcome back. Window thread only.
#pragma once

#include <windows.h>

#include <string>

// The order ticket as the rules see it; numbers at full precision.
struct KT_ManualTicket {
    double price = 0;      // the ticket's price: the limit price when Limit is chosen and above 0, else the spot
    double spot = 0;       // the price box
    double quantity = 0;   // the quantity box
    double available = 0;  // the Balance section
    double open_qty = 0;   // the Open Position section
    double fee_rate = 0;   // the console's paper fee in basis points / 10000
    bool sell = false;
    bool conservative = false, wider = false, stop_hint = false, target_hint = false;
};

struct KT_ManualPreview {
    std::string notional = "$0.00", fee = "--", total = "--", risk = "--";
};

// A suggested value (quantity or limit price) with its status line; nothing is written when `filled` is false.
struct KT_ManualSuggestion {
    bool filled = false;
    double value = 0;
    std::string status;
};

KT_ManualPreview KT_Manual_PreviewOf(const KT_ManualTicket& t);
KT_ManualSuggestion KT_Manual_MaxQuantityOf(const KT_ManualTicket& t);
KT_ManualSuggestion KT_Manual_SmartQuantityOf(const KT_ManualTicket& t);
KT_ManualSuggestion KT_Manual_SmartLimitOf(const KT_ManualTicket& t);
std::string KT_Manual_HintOf(const KT_ManualTicket& t, double price);  // "" when no hint is wanted

KT_ManualTicket KT_Manual_ReadTicket(HWND window);
void KT_Manual_UpdatePreview(HWND window);
void KT_Manual_SetMaxQuantity(HWND window);
void KT_Manual_SmartQuantity(HWND window);
void KT_Manual_SmartLimit(HWND window);
std::string KT_Manual_HintText(HWND window, double price);

// Smart assist and order preview of the manual trading platform. The rules are pure functions of a ticket record;
// the window routines read that record from the platform's controls (numbers the platform wrote are taken at full
// precision, see manual_snapshot.cpp) and write the outcome back. Window thread only; no state.
#include "trading/hub/manual/manual_assist.h"

#include <algorithm>

#include "trading/console/kt_settings.h"
#include "trading/hub/manual/manual_snapshot.h"
#include "trading/hub/manual/manual_view.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Shares of the available balance spent by a smart buy: with 1000 available the budget is 150, or
// 80 when the ticket is conservative.
constexpr double kBuyBudgetShare = 0.15;
constexpr double kConservativeBudgetShare = 0.08;
constexpr double kLimitBuffer = 0.0025;
constexpr double kWiderLimitBuffer = 0.004;
// Factors on the price, mirrored by side: at 100 a buy gets its stop at 98.50 and target at 103, a
// sell its stop at 101.50 and target at 97.
constexpr double kBuyStop = 0.985, kBuyTarget = 1.03;
constexpr double kSellStop = 1.015, kSellTarget = 0.97;
// Fraction of the balance held back on top of the fee, so that a maximum order does not use up the
// last of the cash.
constexpr double kMaxSafetyMargin = 0.001;

bool INT_Checked(HWND window, int32_t id) {
    // A null window or a missing control counts as unchecked.
    const HWND control = window != nullptr ? GetDlgItem(window, id) : nullptr;
    return control != nullptr && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void INT_SetCheck(HWND window, int32_t id, bool on) {
    const HWND control = window != nullptr ? GetDlgItem(window, id) : nullptr;
    if (control != nullptr) {
        SendMessageW(control, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

std::string INT_WithHint(const KT_ManualTicket& t, double price, const std::string& message) {
    const std::string hint = KT_Manual_HintOf(t, price);
    return hint.empty() ? message : message + " " + hint;
}

}  // namespace

// The fee counts towards the risk on both sides: a sale costs it as well.
KT_ManualPreview KT_Manual_PreviewOf(const KT_ManualTicket& t) {
    KT_ManualPreview out;
    // Without a price or quantity the default record goes back, and KT_Manual_UpdatePreview writes
    // it over the figures of the earlier ticket.
    if (t.price <= 0 || t.quantity <= 0) {
        return out;
    }
    const double notional = t.price * t.quantity;
    const double fee = notional * t.fee_rate;
    // A sale brings in the notional less the fee, a purchase costs both. At price 100, quantity 2
    // and rate 0.001 the fee is 0.20, so the total is 199.80 or 200.20.
    const double total = t.sell ? notional - fee : notional + fee;
    // Percentage of the available balance; 0 stands in when there is no balance to divide by. An
    // order of 200 with a fee of 0.20 against 1000 gives 20.02%.
    const double risk = t.available <= 0 ? 0 : 100 * (notional + fee) / t.available;
    out.notional = "$" + KT_Manual_MoneyText(notional);
    out.fee = "$" + TIQ_Fixed(fee, 2);
    out.total = "$" + KT_Manual_MoneyText(total);
    out.risk = TIQ_Fixed(risk, 2) + "%";
    return out;
}

// The available cash bounds the quantity whichever side is chosen.
KT_ManualSuggestion KT_Manual_MaxQuantityOf(const KT_ManualTicket& t) {
    KT_ManualSuggestion out;
    if (t.price <= 0 || t.available <= 0) {
        out.status = "Cannot calculate max: missing price or balance";
        return out;
    }
    out.filled = true;
    // With 1000 available, price 100 and rate 0.001 this gives 0.998 * 1000 / 100 = 9.98, which
    // costs 998 plus a fee of about 1. The floor at 0 covers a fee rate so high that the bracket
    // turns negative.
    out.value = std::max(0.0, (1 - t.fee_rate - kMaxSafetyMargin) * t.available / t.price);
    out.status = "Max quantity set: " + KT_Manual_QtyText(out.value);
    return out;
}

// A sell proposes the whole open position and ignores the balance; a buy divides a share of the
// balance by the price. Every refusal returns before filled is set, so the caller leaves the
// quantity field alone.
KT_ManualSuggestion KT_Manual_SmartQuantityOf(const KT_ManualTicket& t) {
    KT_ManualSuggestion out;
    if (t.price <= 0) {
        out.status = "Fetch a price before using smart quantity.";
        return out;
    }
    if (t.sell) {
        if (t.open_qty <= 0) {
            out.status = "No open quantity available for a sell suggestion.";
            return out;
        }
        out.value = t.open_qty;
        out.status = INT_WithHint(t, t.price, "Smart quantity filled from the open position.");
    } else {
        // The fee is not taken out of the budget: 1000 available at price 50 gives 150 / 50 = 3,
        // and the fee comes on top.
        const double budget = (t.conservative ? kConservativeBudgetShare : kBuyBudgetShare) * t.available;
        if (budget <= 0) {
            out.status = "No available balance for a buy suggestion.";
            return out;
        }
        out.value = budget / t.price;
        out.status = INT_WithHint(t, t.price, "Smart quantity suggested from available balance.");
    }
    out.filled = true;
    return out;
}

// Works from the spot price, not from a limit price already in the ticket.
KT_ManualSuggestion KT_Manual_SmartLimitOf(const KT_ManualTicket& t) {
    KT_ManualSuggestion out;
    if (t.spot <= 0) {
        out.status = "Fetch a spot price before using smart limit.";
        return out;
    }
    const double buffer = t.wider ? kWiderLimitBuffer : kLimitBuffer;
    out.filled = true;
    if (t.sell) {
        out.value = t.spot * (1 + buffer);
        out.status = INT_WithHint(t, out.value, "Smart limit placed above spot for a sell ticket.");
    } else {
        out.value = t.spot * (1 - buffer);
        out.status = INT_WithHint(t, out.value, "Smart limit placed below spot for a buy ticket.");
    }
    return out;
}

// Empty when the price is not positive or both hint boxes are off; INT_WithHint then leaves its
// message unchanged.
std::string KT_Manual_HintOf(const KT_ManualTicket& t, double price) {
    if (price <= 0) {
        return std::string();
    }
    const double stop = price * (t.sell ? kSellStop : kBuyStop);
    const double target = price * (t.sell ? kSellTarget : kBuyTarget);
    std::string text;
    if (t.stop_hint) {
        text = "Stop hint: $" + KT_Manual_PriceText(stop);
    }
    if (t.target_hint) {
        // The separator appears only after a stop hint, so a target hint alone starts the text.
        text += (text.empty() ? "" : " | ") + std::string("Target hint: $") + KT_Manual_PriceText(target);
    }
    return text;
}

KT_ManualTicket KT_Manual_ReadTicket(HWND window) {
    KT_ManualTicket t;
    // Price feeds the preview and the quantity rules, spot only the smart limit.
    t.price = KT_Manual_OrderPrice(window);
    t.spot = KT_Manual_ReadNumber(window, kMpPrice);
    t.quantity = KT_Manual_ReadNumber(window, kMpQuantity);
    t.available = KT_Manual_ReadNumber(window, kMpAvailable);
    t.open_qty = KT_Manual_ReadNumber(window, kMpQty);
    // Basis points to a fraction: 10 becomes 0.001. A negative setting counts as no fee.
    t.fee_rate = std::max(KT_Settings().paper_fee_bps, 0.0) / 10000;
    t.sell = INT_Checked(window, kMpSell);
    t.conservative = INT_Checked(window, kMpConservative);
    t.wider = INT_Checked(window, kMpWider);
    t.stop_hint = INT_Checked(window, kMpStopHint);
    t.target_hint = INT_Checked(window, kMpTargetHint);
    return t;
}

// Reads the controls afresh, so call it after changing any of them.
void KT_Manual_UpdatePreview(HWND window) {
    const KT_ManualPreview preview = KT_Manual_PreviewOf(KT_Manual_ReadTicket(window));
    KT_Manual_SetText(window, kMpNotional, preview.notional);
    KT_Manual_SetText(window, kMpFee, preview.fee);
    KT_Manual_SetText(window, kMpTotal, preview.total);
    KT_Manual_SetText(window, kMpRisk, preview.risk);
}

void KT_Manual_SetMaxQuantity(HWND window) {
    const KT_ManualSuggestion max = KT_Manual_MaxQuantityOf(KT_Manual_ReadTicket(window));
    if (max.filled) {
        // The exact value goes along with its display text, and must be in the field before the
        // preview reads the ticket again.
        KT_Manual_ShowNumber(window, kMpQuantity, max.value, KT_Manual_QtyText(max.value));
        KT_Manual_UpdatePreview(window);
    }
    KT_Manual_SetText(window, kMpStatus, max.status);
}

void KT_Manual_SmartQuantity(HWND window) {
    const KT_ManualSuggestion quantity = KT_Manual_SmartQuantityOf(KT_Manual_ReadTicket(window));
    if (quantity.filled) {
        KT_Manual_ShowNumber(window, kMpQuantity, quantity.value, KT_Manual_QtyText(quantity.value));
        KT_Manual_UpdatePreview(window);
    }
    // Written on refusal too, where it gives the reason.
    KT_Manual_SetText(window, kMpStatus, quantity.status);
}

// Switches the ticket to a limit order at the suggested price.
void KT_Manual_SmartLimit(HWND window) {
    const KT_ManualSuggestion limit = KT_Manual_SmartLimitOf(KT_Manual_ReadTicket(window));
    if (limit.filled) {
        // BM_SETCHECK sends the parent no click notification, so both boxes and the price field's
        // enabled state are set here explicitly.
        INT_SetCheck(window, kMpMarket, false);
        INT_SetCheck(window, kMpLimit, true);
        EnableWindow(GetDlgItem(window, kMpLimitPrice), TRUE);
        KT_Manual_ShowNumber(window, kMpLimitPrice, limit.value, KT_Manual_PriceText(limit.value));
        KT_Manual_UpdatePreview(window);
    }
    KT_Manual_SetText(window, kMpStatus, limit.status);
}

// Side and hint boxes come from the ticket, but the caller's price replaces the ticket's own.
std::string KT_Manual_HintText(HWND window, double price) {
    return KT_Manual_HintOf(KT_Manual_ReadTicket(window), price);
}

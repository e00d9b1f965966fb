// The manual platform's order preview and smart assist rules on ticket records (no window).
#include <gtest/gtest.h>

#include <string>

#include "trading/hub/manual/manual_assist.h"
#include "trading/hub/manual/manual_snapshot.h"

namespace {

// Pins the arithmetic and wording behind a manual order ticket: its costs, the suggested quantity
// and limit price, and the number formats. A test builds a ticket with Ticket(), changes the
// fields it is about, passes it to a KT_Manual_ function and compares the result, mostly as exact
// text. The tests share no changing state, so their order does not matter.
constexpr double kFee10Bps = 0.001;

// Price and spot get the same number, so a test that must tell them apart has to overwrite one
// afterwards.
KT_ManualTicket Ticket(double price, double quantity, double available, bool sell = false) {
    KT_ManualTicket t;
    t.price = price;
    t.spot = price;
    t.quantity = quantity;
    t.available = available;
    t.fee_rate = kFee10Bps;
    t.sell = sell;
    return t;
}

}  // namespace

TEST(ManualPreview, CostsOfATicket) {
    struct Case {
        const char* name;
        KT_ManualTicket ticket;
        const char *notional, *fee, *total, *risk;
    };
    // The last row shows that risk counts the fee: 1,201,200 / 5,000,000 is 24.02%, while the
    // notional alone would give 24.00%. A zero balance gives 0.00% rather than a division by zero.
    const Case cases[] = {
        {"buy", Ticket(40000, 0.01, 10000), "$400.00", "$0.40", "$400.40", "4.00%"},
        {"sell adds the fee to the risk too", Ticket(40000, 0.01, 10000, true), "$400.00", "$0.40", "$399.60", "4.00%"},
        {"no quantity", Ticket(40000, 0, 10000), "$0.00", "--", "--", "--"},
        {"no price", Ticket(0, 1, 10000), "$0.00", "--", "--", "--"},
        {"no balance", Ticket(40000, 0.01, 0), "$400.00", "$0.40", "$400.40", "0.00%"},
        {"thousands", Ticket(40000, 30, 5000000), "$1,200,000.00", "$1200.00", "$1,201,200.00", "24.02%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KT_ManualPreview p = KT_Manual_PreviewOf(c.ticket);
        EXPECT_EQ(p.notional, c.notional);
        EXPECT_EQ(p.fee, c.fee);
        EXPECT_EQ(p.total, c.total);
        EXPECT_EQ(p.risk, c.risk);
    }
}

TEST(ManualAssist, MaxAndSmartQuantity) {
    // 100 / 2 is 50, and the result is 99.8% of that: 49.9 at 2 costs 99.80 plus about 0.10 fee,
    // which still fits in 100.
    KT_ManualSuggestion max = KT_Manual_MaxQuantityOf(Ticket(2, 0, 100));
    EXPECT_TRUE(max.filled);
    EXPECT_EQ(KT_Manual_QtyText(max.value), "49.90000000");
    EXPECT_EQ(max.status, "Max quantity set: 49.90000000");
    max = KT_Manual_MaxQuantityOf(Ticket(2, 0, 0));
    EXPECT_FALSE(max.filled);
    EXPECT_EQ(max.status, "Cannot calculate max: missing price or balance");

    // A buy spends 15% of the balance, 150 / 50 = 3; the conservative flag lowers that to 8%, 80 /
    // 50 = 1.6.
    KT_ManualTicket buy = Ticket(50, 0, 1000);
    KT_ManualSuggestion q = KT_Manual_SmartQuantityOf(buy);
    EXPECT_EQ(KT_Manual_QtyText(q.value), "3.00000000");
    EXPECT_EQ(q.status, "Smart quantity suggested from available balance.");  // no hint: no trailing blank
    buy.conservative = true;
    EXPECT_EQ(KT_Manual_QtyText(KT_Manual_SmartQuantityOf(buy).value), "1.60000000");

    KT_ManualTicket sell = Ticket(50, 0, 1000, true);
    // A sell takes the open quantity unchanged. Its hints are mirrored: stop 1.5% above 50 =
    // 50.75, target 3% below = 48.50.
    sell.open_qty = 0.25;
    sell.stop_hint = sell.target_hint = true;
    q = KT_Manual_SmartQuantityOf(sell);
    EXPECT_EQ(q.value, 0.25);
    EXPECT_EQ(q.status, "Smart quantity filled from the open position. Stop hint: $50.75 | Target hint: $48.50");

    struct Refusal {
        KT_ManualTicket ticket;
        const char* status;
    };
    // Each side needs its own source of quantity: the sell is refused although 1000 is available.
    const Refusal refusals[] = {
        {Ticket(0, 0, 1000), "Fetch a price before using smart quantity."},
        {Ticket(50, 0, 1000, true), "No open quantity available for a sell suggestion."},
        {Ticket(50, 0, 0), "No available balance for a buy suggestion."},
    };
    for (const Refusal& r : refusals) {
        const KT_ManualSuggestion s = KT_Manual_SmartQuantityOf(r.ticket);
        EXPECT_FALSE(s.filled);
        EXPECT_EQ(s.status, r.status);
    }
}

TEST(ManualAssist, SmartLimitFromTheSpotPriceKeepsFullPrecision) {
    struct Case {
        double spot;
        bool sell, wider;
        const char* shown;
    };
    // The offset is 0.25% of spot, or 0.40% when wider: 0.45 x 0.9975 = 0.448875.
    const Case cases[] = {
        {100, false, false, "99.75"}, {100, false, true, "99.60"},      {100, true, false, "100.25"},
        {100, true, true, "100.40"},  {0.45, false, false, "0.448875"},  // not rounded to 0.45
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        KT_ManualTicket t = Ticket(c.spot, 0, 0, c.sell);
        t.price = c.spot * 2;  // a limit price already in the ticket is not the base
        t.wider = c.wider;
        const KT_ManualSuggestion s = KT_Manual_SmartLimitOf(t);
        EXPECT_TRUE(s.filled);
        EXPECT_EQ(KT_Manual_PriceText(s.value), c.shown);
        EXPECT_EQ(s.status, c.sell ? "Smart limit placed above spot for a sell ticket."
                                   : "Smart limit placed below spot for a buy ticket.");
    }
    const KT_ManualSuggestion none = KT_Manual_SmartLimitOf(Ticket(0, 1, 100));
    EXPECT_FALSE(none.filled);
    EXPECT_EQ(none.status, "Fetch a spot price before using smart limit.");
}

TEST(ManualAssist, StopAndTargetHints) {
    KT_ManualTicket t = Ticket(100, 0, 0);
    EXPECT_EQ(KT_Manual_HintOf(t, 100), "");
    t.stop_hint = t.target_hint = true;
    EXPECT_EQ(KT_Manual_HintOf(t, 100), "Stop hint: $98.50 | Target hint: $103.00");
    // With no reference price there is nothing to take a percentage of, so the flags alone give no
    // text.
    EXPECT_EQ(KT_Manual_HintOf(t, 0), "");
    t.stop_hint = false;
    EXPECT_EQ(KT_Manual_HintOf(t, 100), "Target hint: $103.00");
    t.sell = true;
    t.stop_hint = true;
    t.target_hint = false;
    EXPECT_EQ(KT_Manual_HintOf(t, 0.0823), "Stop hint: $0.0835345");  // a sub-cent price keeps its digits
}

TEST(ManualTexts, Masks) {
    EXPECT_EQ(KT_Manual_MoneyText(12345.678), "12,345.68");
    EXPECT_EQ(KT_Manual_MoneyText(0), "0.00");
    // Rounding comes before grouping, otherwise the carry to 1000 would miss its comma.
    EXPECT_EQ(KT_Manual_MoneyText(999.999), "1,000.00");
    EXPECT_EQ(KT_Manual_MoneyText(-1234567.5), "-1,234,567.50");
    EXPECT_EQ(KT_Manual_MoneyText(123), "123.00");
    // Prices, unlike money, get no thousands separator.
    EXPECT_EQ(KT_Manual_PriceText(40000), "40000.00");
    EXPECT_EQ(KT_Manual_PriceText(98.5), "98.50");
    EXPECT_EQ(KT_Manual_PriceText(0.0823), "0.0823");
    EXPECT_EQ(KT_Manual_PriceText(0.123456789), "0.12345679");
}

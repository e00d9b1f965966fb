// The daily guardrails: date and time texts, today's statistics on a fixed clock, the check and the summary.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "trading/console/kt_fixture.h"
#include "trading/console/kt_guard.h"
#include "trading/console/kt_paper.h"
#include "trading/hub/strategy/swing_gate.h"

namespace {

// The clock lives outside the fixture because KT_MicroSetClock takes a plain function, which
// cannot reach a test's members. Tests assign through the reference to move the time.
KT_MicroLocalNow& Clock() {
    static KT_MicroLocalNow now;
    return now;
}
// Reads the clock afresh on every call, so a change made in mid-test takes effect at once.
KT_MicroLocalNow FixedNow() {
    return Clock();
}

class KtGuard : public ktfix::ConsoleTest {
  protected:
    // Built before SetUp and removed after TearDown, so the reset in SetUp already works in this
    // empty folder.
    ktfix::ScratchProgramFolder folder_{L"ktguard"};
    void SetUp() override {
        ConsoleTest::SetUp();
        // Minute 600 is 10:00, far enough from midnight that a 20-minute cooldown is not cut
        // short.
        Clock() = {"20261218", 600};
        KT_MicroSetClock(&FixedNow);
        // These limits must follow the base SetUp, which replaces the whole guard state.
        KT_GuardState& g = KT_Guard();
        g.max_daily_loss_pct = 2.25;
        g.max_trades_per_day = 30;
        g.max_consecutive_losses = 4;
        g.cooldown_minutes_after_loss = 0;
        g.hard_stop = 1;
        // With a start of 500, one percent is $5 and the 2.25% limit lies at $11.25.
        KT_Settings().paper_start_balance = 500;
        INT_KT_ResetTodayStats(nullptr);
    }
    void TearDown() override { KT_MicroSetClock(nullptr); }
    ktfix::ConsoleWindow console_;
};

TEST_F(KtGuard, DateAndTimeTexts) {
    const std::pair<const char*, const char*> dates[] = {
        {"2026-12-18", "20261218"}, {" 12/18/2026 ", "20261218"}, {"12-18-2026", "20261218"}, {"2026/1/5", "20260105"},
        {"2026-13-01", ""},         {"1899-12-18", ""},           {"12-18-26", ""},           {"", ""},
    };
    for (const auto& [text, key] : dates) {
        EXPECT_EQ(INT_KT_DateKeyFromText(text), key) << text;
    }
    // The hour needs two digits, so "9:05" gives 0 while "09:05" gives 9 * 60 + 5 = 545. Values
    // out of range are capped at 23:59, which is 1439, and seconds are dropped.
    const std::pair<const char*, int32_t> times[] = {{"9:05", 0}, {"09:05", 545}, {"25:70", 1439}, {"23:59:59", 1439}};
    for (const auto& [text, minute] : times) {
        EXPECT_EQ(INT_KT_MinuteOfDay(text), minute) << text;
    }
    std::string list;
    // The blank item adds neither text nor a separator.
    for (const char* item : {" a ", " ", "b"}) {
        INT_KT_AppendReason(list, item);
    }
    EXPECT_EQ(list, "a | b");
}

TEST_F(KtGuard, DailyLossBlocksWhenHardAndWarnsWhenSoft) {
    INT_KT_GuardRecordTrade(nullptr, true, -12.5);  // 2.5% of 500
    std::string blocking, warnings;
    EXPECT_FALSE(INT_KT_GuardCheck(nullptr, blocking, warnings));
    EXPECT_EQ(blocking, "daily loss 2.5% exceeds 2.25%");
    EXPECT_EQ(warnings, "");

    // A soft stop moves the same finding from the blocking text to the warnings and lets the run
    // pass. Both strings are reused, so each check must also clear what the last one left.
    KT_Guard().hard_stop = 0;
    KT_Guard().max_daily_loss_amount = 10;
    EXPECT_TRUE(INT_KT_GuardCheck(nullptr, blocking, warnings));
    EXPECT_EQ(blocking, "");
    EXPECT_EQ(warnings, "daily loss $12.50 exceeds $10.00 | daily loss 2.5% exceeds 2.25%");

    KT_Guard().max_daily_loss_pct = 0;  // a limit of 0 never triggers
    KT_Guard().max_daily_loss_amount = 0;
    EXPECT_TRUE(INT_KT_GuardCheck(nullptr, blocking, warnings));
    EXPECT_EQ(warnings, "");
}

TEST_F(KtGuard, TradeLimitAndStreak) {
    // Three tiny losses followed by 26 zeros stay one short of both limits: 29 of 30 trades and a
    // streak of 3 of 4.
    for (int i = 0; i < 29; ++i) {
        INT_KT_GuardRecordTrade(nullptr, true, i < 3 ? -0.01 : 0);  // exact 0 keeps the streak
    }
    std::string blocking, warnings;
    EXPECT_TRUE(INT_KT_GuardCheck(nullptr, blocking, warnings)) << blocking;
    EXPECT_EQ(KT_Guard().consecutive_losses, 3);
    INT_KT_GuardRecordTrade(nullptr, true, -1e-9);  // within the tolerance: neither a loss nor a win
    // Counted, this would be 10% of the start equity and add a daily loss reason; the exact text
    // below shows that it is ignored.
    INT_KT_GuardRecordTrade(nullptr, false, -50);   // not executed: not counted
    EXPECT_FALSE(INT_KT_GuardCheck(nullptr, blocking, warnings));
    EXPECT_EQ(blocking, "daily trades 30 reached limit 30");
    INT_KT_GuardRecordTrade(nullptr, true, -0.01);
    EXPECT_FALSE(INT_KT_GuardCheck(nullptr, blocking, warnings));
    EXPECT_EQ(blocking, "daily trades 31 reached limit 30 | loss streak 4 reached limit 4");
    INT_KT_GuardRecordTrade(nullptr, true, 0.5);
    EXPECT_EQ(KT_Guard().consecutive_losses, 0);
}

TEST_F(KtGuard, CooldownEndsAtMidnightAndBlocksEvenWhenSoft) {
    KT_Guard().hard_stop = 0;
    KT_Guard().cooldown_minutes_after_loss = 20;
    KT_Guard().max_daily_loss_pct = 0;
    // From 23:50 a 20-minute cooldown would run to 00:10, but it stops at the day's last minute:
    // 1439 - 1430 = 9 minutes left.
    Clock().minuteOfDay = 23 * 60 + 50;
    INT_KT_GuardRecordTrade(nullptr, true, -1);
    EXPECT_EQ(INT_KT_GlobalCooldownLeft(), 9);
    std::string blocking, warnings;
    EXPECT_FALSE(INT_KT_GuardCheck(nullptr, blocking, warnings));
    EXPECT_EQ(blocking, "cooldown active (9m remaining)");
    // 00:05 lies within the uncut 20 minutes, so a result of 0 shows that nothing carries over to
    // the new day.
    Clock() = {"20261219", 5};
    EXPECT_EQ(INT_KT_GlobalCooldownLeft(), 0);
    EXPECT_TRUE(INT_KT_GuardCheck(nullptr, blocking, warnings));
    EXPECT_EQ(KT_Guard().trades_today, 0);  // the new day rolled the statistics
    INT_KT_StartGlobalCooldown(15);
    EXPECT_EQ(INT_KT_GlobalCooldownLeft(), 15);
    INT_KT_StartGlobalCooldown(0);
    EXPECT_EQ(INT_KT_GlobalCooldownLeft(), 0);
}

// Live trading is where a limit matters most: live fills count and the check blocks a live run too.
TEST_F(KtGuard, LiveFillsAreRecordedAndLiveRunsAreChecked) {
    console_.Check(5217, true);
    INT_KT_GuardRecordTrade(console_.hwnd(), true, -12.5);
    EXPECT_EQ(KT_Guard().trades_today, 1);
    EXPECT_EQ(KT_Guard().consecutive_losses, 1);
    std::string blocking, warnings;
    EXPECT_FALSE(INT_KT_GuardCheck(console_.hwnd(), blocking, warnings));
    EXPECT_EQ(blocking, "daily loss 2.5% exceeds 2.25%");
}

TEST_F(KtGuard, DayStartsFromThePaperWalletInPaperMode) {
    PaperWalletState wallet;
    // The wallet is loaded first so that saving it back changes the equity alone.
    ASSERT_TRUE(INT_KT_PaperLoadState(wallet));
    wallet.equity = 800;
    ASSERT_TRUE(INT_KT_PaperSaveState(wallet));
    INT_KT_ResetTodayStats(console_.hwnd());
    EXPECT_EQ(KT_Guard().start_equity, 800);
    // A ticked live box makes the reset pass over the wallet's 800 and use the configured 500.
    // With that at 0 and no window, the start equity falls back to 10000.
    console_.Check(5217, true);
    INT_KT_ResetTodayStats(console_.hwnd());
    EXPECT_EQ(KT_Guard().start_equity, 500);
    KT_Settings().paper_start_balance = 0;
    INT_KT_ResetTodayStats(nullptr);
    EXPECT_EQ(KT_Guard().start_equity, 10000);
}

TEST_F(KtGuard, Summary) {
    KT_Guard().max_daily_loss_pct = 2.5;
    INT_KT_GuardRecordTrade(nullptr, true, 0.25);
    // The day's loss is net: 0.25 - 6.5 = -6.25, which is 1.25% of 500. The last trade alone sets
    // the streak of 1.
    INT_KT_GuardRecordTrade(nullptr, true, -6.5);
    EXPECT_EQ(INT_KT_GuardSummary(), "guard: loss 1.25%/$6.25 (lim 2.5%), trades 2/30, streak 1/4");
    KT_Guard().hard_stop = 0;
    KT_Guard().max_daily_loss_amount = 20;
    KT_Guard().cooldown_minutes_after_loss = 20;
    // Started by hand, because the loss above was recorded while the cooldown setting was still 0.
    // The amount limit, the cooldown and "(soft)" appear in the summary only once they apply.
    INT_KT_StartGlobalCooldown(20);
    EXPECT_EQ(INT_KT_GuardSummary(),
              "guard: loss 1.25%/$6.25 (lim 2.5%/$20.00), trades 2/30, streak 1/4, cooldown 20m (soft)");
}

}  // namespace

// The quick start's session without its window: scope and risk presets, the live unlock checklist in its order
// (with the user's arming of the venue and the unlock answer), and the hand-over into a console, whose writes are
// the program's own and whose live consent comes only from the user's arming.
#include "trading/hub/quickstart/quickstart_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "quickstart_fixture.h"
#include "trading/hub/pairs/pair_lists.h"

namespace {

using qsfix::QuickStartTest;

// Needs no window. The labels match without regard to case or outer blanks, and the venue picks
// the quote currency: USD for kraken, USDT for binance.
TEST(QuickStartPresets, ScopePairsByVenueAndLabel) {
    INT_KT_SetCurrentVenue("kraken");
    // Asked for after the venue is set and not spelled out, so the fallback cases keep holding
    // when the default list changes.
    const std::string krakenDefault = KT_DefaultPairList();
    struct Case {
        const char* venue;
        const char* label;
        const char* watchlist;
        std::string want;
    } cases[] = {
        {"kraken", "BTC Only", "", "BTC/USD"},
        {"binance", " btc only ", "", "BTC/USDT"},
        {"kraken", "Majors", "", "BTC/USD,ETH/USD,SOL/USD,XRP/USD,DOGE/USD,ADA/USD"},
        {"binance", "MAJORS", "", "BTC/USDT,ETH/USDT,SOL/USDT,XRP/USDT,DOGE/USDT,ADA/USDT"},
        {"kraken", "Custom Watchlist", " eth/usd , ,Sol/Usd ", "ETH/USD,SOL/USD"},
        {"kraken", "Custom Watchlist", " , ", krakenDefault},  // blank watchlist: the venue's default list
        {"kraken", "Top Momentum Set", "", krakenDefault},
        {"kraken", "something else", "", krakenDefault},
    };
    // A custom watchlist is cleaned entry by entry: " eth/usd , ,Sol/Usd " loses its blanks and
    // its empty entry and comes back as "ETH/USD,SOL/USD".
    for (const Case& c : cases) {
        EXPECT_EQ(KT_Beginner_ScopePairs(c.venue, c.label, c.watchlist), c.want) << c.venue << " / " << c.label;
    }
    // The base is trimmed and put in upper case before the venue's quote is added; an empty base
    // means BTC.
    EXPECT_EQ(KT_Beginner_BasePair("binance", " eth "), "ETH/USDT");
    EXPECT_EQ(KT_Beginner_BasePair("kraken", ""), "BTC/USD");
}

// An unknown label ends up with the same values as Balanced: 0.8, 4.0 and leverage 2.
TEST(QuickStartPresets, RiskPresets) {
    struct Case {
        const char* label;
        const char* strategy;
        double risk, drawdown, leverage;
    } cases[] = {{"Safe", "Trend Following", 0.45, 2.0, 1},
                 {" BALANCED ", "Trend Following", 0.8, 4.0, 2},
                 {"aggressive", "Breakout", 1.2, 6.0, 3},
                 {"unknown", "Trend Following", 0.8, 4.0, 2}};
    for (const Case& c : cases) {
        // A new session for each label, so no value can be left over from the preset before.
        KT_BeginnerSession s;
        KT_Beginner_ApplyRiskPreset(c.label, s);
        EXPECT_EQ(s.strategy_preset.str(), c.strategy) << c.label;
        EXPECT_DOUBLE_EQ(s.risk_per_trade_pct, c.risk) << c.label;
        EXPECT_DOUBLE_EQ(s.max_drawdown_pct, c.drawdown) << c.label;
        EXPECT_DOUBLE_EQ(s.leverage, c.leverage) << c.label;
        EXPECT_EQ(s.timeframe.str(), "15m");
    }
}

// A session that meets each checklist item as far as the session itself can; credentials and
// arming come from outside. Tests then spoil one thing at a time. Only venue_key follows the
// argument, venue_name stays "Kraken".
KT_BeginnerSession LiveSession(const char* venue = "kraken") {
    KT_BeginnerSession s;
    s.venue_key = venue;
    s.venue_name = "Kraken";
    s.model_id = "openai:gpt-4o-mini";
    s.scope_pairs = "BTC/USD,ETH/USD";
    // Together with the daily limit below this gives the 2.5 percent expected in the hand-over
    // test: 250 of 10000.
    s.budget = 10000;
    s.daily_loss_limit = 250;
    s.live = 1;
    return s;
}

// Each item in its place: the first one not ticked is the reason, and nothing passes until all are ticked and the
// user has armed the venue in this process.
TEST_F(QuickStartTest, ChecklistRefusesLiveUntilEveryItemIsTickedAndArmed) {
    struct Case {
        const char* name;
        std::function<void(KT_BeginnerSession&)> change;
        const char* config;
        const char* reason;
    } cases[] = {
        {"venue", [](KT_BeginnerSession& s) { s.venue_key = "coinbase"; }, qsfix::kBothVenues,
         "Selected venue does not support live orders in this build."},
        {"placeholder model before budget",
         [](KT_BeginnerSession& s) {
             // Two items fail at once here. The expected reason names the model, which shows that
             // it is checked before the budget.
             s.model_id = "<no models loaded>";
             s.budget = 0;
         },
         qsfix::kBothVenues, "Select a usable AI model before enabling live trading."},
        {"blank model", [](KT_BeginnerSession& s) { s.model_id = " "; }, qsfix::kBothVenues,
         "Select a usable AI model before enabling live trading."},
        {"budget", [](KT_BeginnerSession& s) { s.budget = 0; }, qsfix::kBothVenues, "Set a positive session budget."},
        {"daily loss", [](KT_BeginnerSession& s) { s.daily_loss_limit = -1; }, qsfix::kBothVenues,
         "Set a positive daily max loss."},
        {"scope", [](KT_BeginnerSession& s) { s.scope_pairs = " "; }, qsfix::kBothVenues,
         "Define a non-empty trading scope."},
        {"kraken keys do not count for binance", [](KT_BeginnerSession& s) { s.venue_key = "binance"; },
         qsfix::kKrakenOnly, "Exchange credentials are missing for live trading."},
        {"enciphered secret", [](KT_BeginnerSession&) {},
         R"({"KrakenAPIKey":"qs-key","KrakenAPISecret":"crypted-abc"})",
         "Exchange credentials are missing for live trading."},
        {"not armed", [](KT_BeginnerSession&) {}, qsfix::kBothVenues,
         "Live trading is not armed: pass the live arming check in the trade console first."},
    };
    for (const Case& c : cases) {
        // Replaces the configuration for this case, so the credentials seen by the checklist are
        // exactly those in the row: Kraken's keys alone do not satisfy a binance session, and a
        // secret still in its "crypted-" form counts as missing.
        qsfix::UseConfig(c.config);
        KT_BeginnerSession s = LiveSession();
        c.change(s);
        std::string reason;
        // The last argument 0 asks for no confirmation, so a refusal here comes from the checklist
        // itself and not from an unlock answer.
        EXPECT_EQ(KT_Beginner_LiveChecklist(nullptr, s, reason, 0), 0) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
    // A paper session passes with a budget of 0, before anything is armed and even with
    // confirmation requested.
    KT_BeginnerSession paper = LiveSession();
    paper.live = 0;
    paper.budget = 0;
    std::string reason;
    EXPECT_EQ(KT_Beginner_LiveChecklist(nullptr, paper, reason, 1), 1) << "the checklist applies to live only";

    // Arming another venue does not arm this one; the command line's approval cannot stand in for the arming.
    qsfix::UseConfig(qsfix::kBothVenues);
    // Arms Kraken only. The binance session below has keys and an approval and is still refused,
    // while the same call for kraken passes.
    exchfix::ArmLiveTrading("kraken");
    qsfix::UnlockAnswer() = "approve";
    EXPECT_EQ(KT_Beginner_LiveChecklist(nullptr, LiveSession("binance"), reason, 1), 0);
    EXPECT_NE(reason.find("not armed"), std::string::npos);
    EXPECT_EQ(KT_Beginner_LiveChecklist(nullptr, LiveSession("kraken"), reason, 1), 1) << reason;
    // The fixture's message box records its question and answers No, so a question asked here
    // would have left a text and turned the call above into a refusal.
    EXPECT_TRUE(qsfix::LastQuestion().empty()) << "an approval from the command line asks nothing";
}

TEST_F(QuickStartTest, UnlockAnswerFromTheCommandLineOrTheUser) {
    // Without the arming each call would stop at the "not armed" item and never reach the unlock
    // answer.
    exchfix::ArmLiveTrading("kraken");
    std::string reason;
    // Each of the three words refuses, whatever its case or outer blanks, and gives the same
    // reason as a No in the message box.
    for (const char* answer : {"deny", " Cancel ", "no"}) {
        qsfix::UnlockAnswer() = answer;
        EXPECT_EQ(KT_Beginner_LiveChecklist(nullptr, LiveSession(), reason, 1), 0) << answer;
        EXPECT_EQ(reason, "Live start cancelled during unlock confirmation.");
    }
    EXPECT_TRUE(qsfix::LastQuestion().empty());
    qsfix::UnlockAnswer() = "prompt";
    // "prompt" would lead to a question, but with the last argument 0 the checklist passes without
    // asking.
    EXPECT_EQ(KT_Beginner_LiveChecklist(nullptr, LiveSession(), reason, 0), 1) << "no question without confirm";
    EXPECT_TRUE(qsfix::LastQuestion().empty());
    // With confirmation on, the question goes to the fixture's AnswerNo, which keeps the text for
    // the comparison below.
    EXPECT_EQ(KT_Beginner_LiveChecklist(nullptr, LiveSession(), reason, 1), 0);
    EXPECT_EQ(reason, "Live start cancelled during unlock confirmation.");
    // The whole text is compared because it is what the user agrees to; amounts show two decimals,
    // so 10000 reads "$10000.00".
    EXPECT_EQ(qsfix::LastQuestion(),
              "Live unlock checklist passed:\r\n- Venue: Kraken\r\n- Model: openai:gpt-4o-mini\r\n"
              "- Scope: BTC/USD,ETH/USD\r\n- Budget: $10000.00\r\n- Max daily loss: $250.00\r\n\r\n"
              "AI may place REAL orders automatically.\r\nDo you want to unlock live auto-trading now?");
    // Holds for the rest of this test; TearDown() takes the hook out again.
    KT_Beginner_SetMessageBox(&qsfix::AnswerYes);
    EXPECT_EQ(KT_Beginner_LiveChecklist(nullptr, LiveSession(), reason, 1), 1);
    // The refusal before left its text in reason, so this shows that a pass clears it.
    EXPECT_TRUE(reason.empty());
}

// The pair list is held to 120 characters: 130 letters become the first 117 plus "...". A session
// without a label is shown as "Custom Watchlist".
TEST(QuickStartSummary, ScopeSummaryShortensLongLists) {
    KT_BeginnerSession s;
    s.scope_pairs = std::string(130, 'A');
    EXPECT_EQ(KT_Beginner_ScopeSummary(s), "Custom Watchlist: " + std::string(117, 'A') + "...");
    s.scope_label = "Majors";
    s.scope_pairs = "BTC/USD";
    EXPECT_EQ(KT_Beginner_ScopeSummary(s), "Majors: BTC/USD");
}

// The hand-over writes the console as the program, not as the user: no field becomes touched; the guardrails follow
// the budget; a live session carries no consent of its own.
TEST_F(QuickStartTest, ApplyingASessionWritesTheConsoleWithoutTouchingFields) {
    const HWND console = qsfix::MakeFakeConsole();
    // Registers the window with the fixture, whose TearDown() destroys it.
    qsfix::Console() = console;
    KT_BeginnerSession s = LiveSession();
    s.provider_id = "openai";
    s.model = "gpt-4o-mini";
    s.timer_name = "Kraken_AI_FrontDoor";
    s.timeframe = "15m";
    s.strategy_preset = "Breakout";
    s.risk_per_trade_pct = 1.2;
    s.max_drawdown_pct = 6;
    s.leverage = 3;
    s.decision_mode = "auto";
    s.execution_mode = "live";
    s.startup_mode = "arm_auto";
    s.session_state = "arming";
    // The blanks around the id are there to show that the hand-over trims them.
    s.session_id = " KT_KRAKEN_1 ";
    s.next_action = "Full-auto live mode may place real orders after checklist unlock.";
    s.winner_profile_key = "winner_beginner";
    // Left from an earlier run; a new session must not go on with the old timer, so the hand-over
    // has to empty this.
    KT_Settings().current_timer_id = "old-timer";
    KT_Settings().live_warning_state = "";

    KT_Beginner_ApplySessionToConsole(console, s);

    EXPECT_EQ(KT_Settings().risk_touched, 0);
    EXPECT_EQ(KT_Settings().custom_prompt_touched, 0);
    // Shows the formats the edits get: risk and drawdown with two decimals, leverage 3 as "3", and
    // the timeframe "15m" as plain "15".
    EXPECT_EQ(KT_GetCtlText(console, 5210), "1.20");
    EXPECT_EQ(KT_GetCtlText(console, 5211), "6.00");
    EXPECT_EQ(KT_GetCtlText(console, 5212), "3");
    EXPECT_EQ(KT_GetCtlText(console, 5207), "15");
    // The pair box takes the first pair of the scope, while 5250 holds the whole list.
    EXPECT_EQ(KT_GetCtlText(console, 5205), "BTC/USD");
    EXPECT_EQ(KT_GetCtlText(console, 5250), "BTC/USD,ETH/USD");
    // The session's provider id is "openai"; the box shows the list item "OpenAI".
    EXPECT_EQ(KT_GetCtlText(console, 5202), "OpenAI");
    // The prompt joins a fixed tag, the session's next_action and its scope.
    EXPECT_EQ(KT_GetCtlText(console, 5213),
              "[Beginner Front Door] Full-auto live mode may place real orders after checklist unlock. "
              "Scope=BTC/USD,ETH/USD");
    EXPECT_TRUE(KT_GetCheck(console, 5248));
    EXPECT_TRUE(KT_GetCheck(console, 5214));
    EXPECT_EQ(KT_Settings().pair_mode, "ai");
    EXPECT_EQ(KT_Settings().session_id, "KT_KRAKEN_1");
    EXPECT_EQ(KT_Settings().trade_state, "arming");
    EXPECT_TRUE(KT_Settings().current_timer_id.empty());
    EXPECT_DOUBLE_EQ(KT_Guard().max_daily_loss_amount, 250);
    // Worked out from the session: 250 / 10000 * 100 = 2.5.
    EXPECT_DOUBLE_EQ(KT_Guard().max_daily_loss_pct, 2.5);
    EXPECT_DOUBLE_EQ(KT_Settings().paper_start_balance, 10000);
    EXPECT_NE(KT_GetCtlText(console, 5224).find("[Beginner] Winner="), std::string::npos);
    EXPECT_EQ(KT_Settings().live_warning_state, "") << "no consent is handed over";
    // The session is live, yet applying it must not arm the venue; that stays a separate step by
    // the user.
    EXPECT_FALSE(KT_LiveGateArmedFor("kraken"));

    // A budget of 0 leaves the paper start balance and the loss percentage as they were.
    s.budget = 0;
    s.live = 0;
    // Differs from the 10000 of the first hand-over, so an unwanted write would be noticed.
    KT_Settings().paper_start_balance = 500;
    KT_Beginner_ApplySessionToConsole(console, s);
    EXPECT_DOUBLE_EQ(KT_Settings().paper_start_balance, 500);
    // Still the value of the first hand-over: with a budget of 0 there is no amount to take a
    // percentage of, so the old figure stays.
    EXPECT_DOUBLE_EQ(KT_Guard().max_daily_loss_pct, 2.5);
    EXPECT_FALSE(KT_GetCheck(console, 5217));
}

}  // namespace

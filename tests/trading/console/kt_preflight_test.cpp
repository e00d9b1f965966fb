// The readiness check, the readiness line and badges, the preflight gate, and the IQ option and schedule controls,
// on the stand-in console filled so that a run is ready unless a case changes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "trading/console/kt_fixture.h"
#include "trading/console/kt_guard.h"
#include "trading/console/kt_preflight.h"
#include "trading/console/kt_result_console.h"

namespace {

// Checks when a run may start and what the console shows about it. The fixture fills a window so
// that the readiness check passes; a test then changes controls, settings or guard values, calls a
// routine, and compares the error and warning lists or the control texts. Errors block a run,
// warnings do not, and the guard can block a run that is otherwise ready. Settings, guard state
// and hooks are shared by the whole process, so they have to be put back between cases. The word
// helpers and the schedule dialog are tested apart from that console.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// For a child window the menu argument carries the control id, which is how GetDlgItem finds the
// control later.
HWND AddControl(HWND parent, const char* cls, int id, DWORD style = 0) {
    return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 100, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
}

// Global because the hook is a plain function and cannot reach the fixture. SetUp sets it back for
// each test.
KT_BusyOperation g_busy = KT_BusyOperation::kNone;
KT_BusyOperation Busy() {
    return g_busy;
}

class KtReadiness : public ktfix::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        g_busy = KT_BusyOperation::kNone;
        INT_KT_SetReadinessHooks(KT_ReadinessHooks());
        // These take the readiness line and the three badges; the edit field below takes the
        // execution surface text.
        for (int id : {5234, 5244, 5245, 5246}) {
            AddControl(console_.hwnd(), "STATIC", id);
        }
        AddControl(console_.hwnd(), "EDIT", 5242, ES_MULTILINE);
        console_.AddItems(5202, {"OpenAI"});
        // The second entry is an error text in place of a model; the placeholder case selects it.
        console_.AddItems(5203, {"gpt-x", "<no OpenAI models> (HTTP 401)"});
        // Comes last, since Fill selects entries that the two lists must already hold.
        Fill();
    }
    // A console that is ready to run: every case starts from it.
    void Fill() {
        console_.SetText(5201, "KT_Timer");
        console_.Select(5202, 0);
        console_.Select(5203, 0);
        console_.SetText(5205, "BTC/USD");
        console_.SetText(5207, "15");
        console_.SetText(5210, "2");
        console_.SetText(5211, "10");
        console_.SetText(5212, "1");
        console_.SetText(5249, "");
        console_.Check(5217, false);
        console_.Check(5248, false);
        KT_Settings().pair_mode = "manual";
    }
    // Calls the base SetUp, not this class's own, so controls and list entries are not added a
    // second time. Fill sets only pair_mode among the settings; the rest is left to the base.
    void Reset() {
        ConsoleTest::SetUp();
        Fill();
    }
    // Hooks outlive the test that sets them, so they are cleared here; a busy or schedule hook
    // would otherwise affect the next test.
    void TearDown() override { INT_KT_SetReadinessHooks(KT_ReadinessHooks()); }
    // Today's statistics have started, so guard limits of 0 stay 0 instead of taking their defaults.
    void StartGuardDay() {
        KT_GuardState& g = KT_Guard();
        // Marks the statistics as belonging to today. The tests set their own limits after this
        // call, so the values here are only a valid start.
        g.day_key = INT_KT_TodayKey();
        g.max_daily_loss_pct = 5;
        g.max_consecutive_losses = 4;
        g.max_trades_per_day = 30;
        g.hard_stop = 1;
    }
    // Replaces both lists on each call, so a test reads the result of its latest check only.
    int32_t Check() { return INT_KT_CheckReadiness(console_.hwnd(), errors_, warnings_); }
    std::string errors_, warnings_;
    // Declared before the console, so the folder is there before the window is made and goes after
    // it.
    ktfix::ScratchProgramFolder folder_{L"ktready"};
    ktfix::ConsoleWindow console_;
};

TEST(KtReadinessWords, ScheduleTypesPlaceholdersAndQualityThreshold) {
    // An index outside the five types, such as 7, falls back to once, as an unknown or empty word
    // does in the other direction.
    for (const auto& [index, word] :
         {std::pair{0, "once"}, {1, "interval"}, {2, "daily"}, {3, "weekly"}, {4, "hourly_window"}, {7, "once"}}) {
        EXPECT_EQ(INT_KT_ScheduleTypeName(index), word) << index;
    }
    EXPECT_EQ(INT_KT_ScheduleTypeIndex(" Weekly "), 3);
    EXPECT_EQ(INT_KT_ScheduleTypeIndex("HOURLY_WINDOW"), 4);
    EXPECT_EQ(INT_KT_ScheduleTypeIndex("once"), 0);
    EXPECT_EQ(INT_KT_ScheduleTypeIndex(""), 0);

    // The bracketed "no" text counts wherever it stands and in either case, but a bracket alone
    // does not: a model name with <mini> in it is a real one, and so is "no models" without a
    // bracket.
    for (const char* missing : {"", "  ", "<AUTO>", " <no OpenAI models> ", "models: <NO access> (401)"}) {
        EXPECT_EQ(INT_KT_IsPlaceholder(missing), 1) << missing;
    }
    for (const char* model : {"gpt-4o", "openai/gpt-4o<mini>", "no models"}) {
        EXPECT_EQ(INT_KT_IsPlaceholder(model), 0) << model;
    }

    // Maps a stored threshold to 1..10. A value such as 7 is kept, larger ones are divided by ten
    // and rounded: 75 gives 8, 15 gives 2, 11 gives 1. Results are held in range, so 250 gives 10,
    // and 0 and -3 give 1.
    for (const auto& [stored, scaled] :
         {std::pair{75, 8}, {100, 10}, {7, 7}, {0, 1}, {-3, 1}, {11, 1}, {15, 2}, {250, 10}}) {
        KT_Settings().self_quality_threshold = stored;
        EXPECT_EQ(INT_KT_QualityThreshold10(), scaled) << stored;
    }

    std::string list;
    // A blank issue adds neither text nor separator, so the list does not start with a bar.
    INT_KT_AppendIssue(list, "  ");
    INT_KT_AppendIssue(list, " a ");
    INT_KT_AppendIssue(list, "b");
    EXPECT_EQ(list, "a | b");
}

TEST_F(KtReadiness, NullWindowGivesOneErrorAndAReadyConsolePasses) {
    EXPECT_EQ(Check(), 1) << errors_;
    EXPECT_EQ(errors_, "");
    EXPECT_EQ(INT_KT_ReadyFlag(), 1);
    EXPECT_EQ(KT_Settings().interval_text, "15");  // refreshed from the effective state

    // A null window clears the warnings, gives its one error and also takes back the ready flag
    // set by the check before.
    EXPECT_EQ(INT_KT_CheckReadiness(nullptr, errors_, warnings_), 0);
    EXPECT_EQ(errors_, "dialog handle missing");
    EXPECT_EQ(warnings_, "");
    EXPECT_EQ(INT_KT_ReadyFlag(), 0);
}

TEST_F(KtReadiness, EachProblemGivesItsIssue) {
    struct Case {
        const char* name;
        std::function<void(ktfix::ConsoleWindow&, KT_ConsoleSettings&)> change;
        // Compared as a whole, so a second, unexpected error fails the case. Warnings are only
        // searched, except that "" demands an empty list.
        const char* errors;    // the whole error list
        const char* warnings;  // a part of the warning list, "" for none at all
    };
    // The limits are tested on both sides: risk 10 passes and 10.5 warns, leverage 20 passes and
    // 25 warns. Whole numbers in the messages keep their point, as in "31.".
    const Case cases[] = {
        {"pair without base", [](auto& c, auto&) { c.SetText(5205, "/USD"); },
         "trading pair must be like BASE/QUOTE (e.g. BTC/USD)", ""},
        {"pair without slash", [](auto& c, auto&) { c.SetText(5205, "BTCUSD"); },
         "trading pair must be like BASE/QUOTE (e.g. BTC/USD)", ""},
        {"model placeholder", [](auto& c, auto&) { c.Select(5203, 1); }, "model A is missing", ""},
        {"risk 10 passes", [](auto& c, auto&) { c.SetText(5210, "10"); }, "", ""},
        {"risk 10.5 warns", [](auto& c, auto&) { c.SetText(5210, "10.5"); }, "", "risk% is high (10.5)"},
        {"risk 0", [](auto& c, auto&) { c.SetText(5210, "0"); }, "risk% must be > 0", ""},
        {"drawdown 31 warns", [](auto& c, auto&) { c.SetText(5211, "31"); }, "", "max DD% is high (31.)"},
        {"leverage 20 passes", [](auto& c, auto&) { c.SetText(5212, "20"); }, "", ""},
        {"leverage 0.5", [](auto& c, auto&) { c.SetText(5212, "0.5"); }, "leverage must be >= 1", ""},
        {"leverage 25 warns", [](auto& c, auto&) { c.SetText(5212, "25"); }, "",
         "leverage > 20 increases liquidation risk"},
        {"interval 4", [](auto& c, auto&) { c.SetText(5207, "4"); },
         "interval minutes must be >= 5 (AI analysis needs time)", ""},
        {"monthly", [](auto&, auto& s) { s.schedule_mode = "monthly"; }, "schedule mode is invalid", ""},
        {"once with seconds",
         [](auto&, auto& s) {
             s.schedule_mode = "once";
             // The seconds make the text longer than the form YYYY-MM-DD HH:MM, and a longer text
             // is refused, not cut.
             s.run_at = "2026-12-24 18:00:00";
         },
         "run_at must be YYYY-MM-DD HH:MM", ""},
        {"once valid",
         [](auto&, auto& s) {
             s.schedule_mode = "once";
             // 2028 is a leap year, so 29 February is a real date and must pass.
             s.run_at = "2028-02-29 18:00";
         },
         "", ""},
        {"daily 24:00",
         [](auto&, auto& s) {
             s.schedule_mode = "daily";
             s.daily_time = "24:00";
         },
         "daily time must be HH:MM", ""},
        {"weekly bad time",
         [](auto&, auto& s) {
             s.schedule_mode = "weekly";
             // A one-digit hour is refused; the form needs two digits.
             s.daily_time = "9:00";
         },
         "weekly daily time must be HH:MM", ""},
        {"hour start equals end",
         [](auto&, auto& s) {
             s.schedule_mode = "hourly_window";
             // Equal hours make an empty window; the start must be strictly below the end.
             s.hour_start = "9";
             s.hour_end = "9";
         },
         "hour start must be < hour end", ""},
        {"hour start 24",
         [](auto&, auto& s) {
             s.schedule_mode = "hourly_window";
             // Gives the range message alone; no second message about the order of start and end
             // follows.
             s.hour_start = "24";
         },
         "hour window must be in 0..23", ""},
        {"hour start a, end b: once",
         [](auto& c, auto& s) {
             c.SetText(5207, "3");
             s.schedule_mode = "hourly_window";
             // Two hours that are not numbers give one message, not two. The interval of 3 adds
             // its own error, worded for the hourly window and listed first.
             s.hour_start = "a";
             s.hour_end = "b";
         },
         "hourly window interval must be >= 5 (AI analysis needs time) | hour window must be numeric", ""},
        {"ai override",
         [](auto& c, auto&) {
             c.Check(5248, true);
             c.SetText(5249, "ETH/USD");
         },
         "", "pair override is set; AI pair mode will not choose a different pair"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case, so that the lists compared below come from this case's change
        // alone.
        Reset();
        c.change(console_, KT_Settings());
        // The expected result follows from the errors alone: a case with only warnings must still
        // return 1.
        EXPECT_EQ(Check(), std::string(c.errors).empty() ? 1 : 0);
        EXPECT_EQ(errors_, c.errors);
        if (std::string(c.warnings).empty()) {
            EXPECT_EQ(warnings_, "");
        } else {
            EXPECT_TRUE(Has(warnings_, c.warnings)) << warnings_;
        }
    }
}

TEST_F(KtReadiness, LiveOnAnUncertifiedVenueWithTheGateClosed) {
    INT_KT_SetCurrentVenue("binance");
    KT_Settings().execution_mode = "live";
    // Both the setting and the box ask for live, which brings out the venue, gate, promotion and
    // acknowledgement errors together. The part below unticks only the box.
    console_.Check(5217, true);
    EXPECT_EQ(Check(), 0);
    EXPECT_EQ(errors_,
              "live execution is not certified for Binance | live promotion gate is closed | promotion "
              "readiness=<unavailable> | live warning has not been acknowledged for this session");

    console_.Check(5217, false);  // an unticked box makes the run paper, whatever the settings say
    EXPECT_EQ(Check(), 1) << errors_;
}

TEST_F(KtReadiness, GuardLimitsOfZeroOnlyWarn) {
    // Needed before the zero limits: on a day that has not started, the check would put the
    // defaults in their place.
    StartGuardDay();
    KT_Guard().max_consecutive_losses = 0;
    KT_Guard().max_trades_per_day = 0;
    EXPECT_EQ(Check(), 1) << errors_;
    EXPECT_EQ(warnings_, "guardrail loss streak limit disabled | guardrail trades/day limit disabled");

    KT_Guard().max_daily_loss_pct = 75;
    EXPECT_EQ(Check(), 1) << errors_;
    EXPECT_TRUE(Has(warnings_, "guardrail max daily loss% very high (75.)"));

    KT_Guard().max_daily_loss_pct = -1;  // the other negative limits the defaults already raise to 0
    EXPECT_EQ(Check(), 0);
    EXPECT_EQ(errors_, "guardrail max daily loss% must be >= 0");
}

TEST_F(KtReadiness, LineAndBadges) {
    INT_KT_UpdateReadiness(console_.hwnd());
    EXPECT_EQ(console_.Text(5234), "READY (PAPER)");
    EXPECT_EQ(console_.Text(5244), "[PAPER]");
    EXPECT_EQ(console_.Text(5245), "[GUARD OK]");
    EXPECT_EQ(console_.Text(5246), "[NEXT] every 15m | mon,tue,wed,thu,fri | hrs 8-22");
    // A match at position 0 means the text starts with this line; what follows it is not compared.
    EXPECT_EQ(console_.Text(5242).rfind("Stage 4 Execution Surface: PAPER on Kraken", 0), 0u);

    KT_ConsoleSettings& s = KT_Settings();
    // Long enough to pass the badge's limit of 64 characters. The values below raise five warnings
    // together, which pass the readiness line's limit of 140.
    s.weekdays = "mon,tue,wed,thu,fri,sat,sun,mon,tue,wed,thu,fri,sat,sun";
    console_.SetText(5210, "11");
    console_.SetText(5211, "31");
    console_.SetText(5212, "21");
    StartGuardDay();
    KT_Guard().max_trades_per_day = 0;
    KT_Guard().max_consecutive_losses = 0;
    INT_KT_UpdateReadiness(console_.hwnd());
    const std::string line = console_.Text(5234);
    EXPECT_EQ(line.rfind("READY (PAPER) | Warnings: risk% is high (11.) | max DD% is high (31.) | ", 0), 0u);
    EXPECT_EQ(line.size(), std::string("READY (PAPER) | Warnings: ").size() + 140);  // the list is longer
    const std::string next = console_.Text(5246);
    // The limit of 64 includes the three dots, while the warning list above is cut at 140
    // characters after its heading.
    EXPECT_EQ(next.size(), std::string("[NEXT] ").size() + 64);
    EXPECT_EQ(next.substr(next.size() - 3), "...");

    KT_Guard().trades_today = 3;
    // Three trades against a limit of three: reaching the limit already blocks.
    KT_Guard().max_trades_per_day = 3;
    g_busy = KT_BusyOperation::kBalance;
    KT_ReadinessHooks hooks;
    hooks.busyOperation = &Busy;
    INT_KT_SetReadinessHooks(hooks);
    INT_KT_UpdateReadiness(console_.hwnd());
    EXPECT_EQ(console_.Text(5234), "BUSY: Fetching live account balance (PAPER)");  // though the check is ready
    EXPECT_EQ(console_.Text(5245), "[GUARD BLOCKED]");

    // With no operation running, the error decides the line. The three stages seen here are busy
    // first, then errors, then ready with its warnings.
    console_.SetText(5205, "");
    g_busy = KT_BusyOperation::kNone;
    INT_KT_UpdateReadiness(console_.hwnd());
    EXPECT_EQ(console_.Text(5234), "NOT READY: trading pair must be like BASE/QUOTE (e.g. BTC/USD)");
}

TEST_F(KtReadiness, PreflightReportsBlocksAndWarnings) {
    console_.SetText(5210, "0");
    EXPECT_EQ(KT_Preflight(console_.hwnd(), "Run once"), 0);
    EXPECT_EQ(console_.Text(kKtResultConsoleId), "[Preflight] Run once blocked.\r\nErrors: risk% must be > 0");

    // Emptied so that the next comparison sees only the lines of its own call.
    console_.SetText(kKtResultConsoleId, "");
    console_.SetText(5210, "12");
    EXPECT_EQ(KT_Preflight(console_.hwnd(), "Run once"), 1);
    EXPECT_EQ(console_.Text(kKtResultConsoleId), "[Preflight] Warnings: risk% is high (12.)");

    console_.SetText(kKtResultConsoleId, "");
    console_.SetText(5210, "2");
    StartGuardDay();
    // Equal to the limit of 30 from StartGuardDay, which is enough to block. The risk is back at
    // 2, so the readiness check passes and only the guard refuses the run.
    KT_Guard().trades_today = 30;
    EXPECT_EQ(KT_Preflight(console_.hwnd(), "Run once"), 0);
    EXPECT_EQ(console_.Text(kKtResultConsoleId), "[Guardrails] Run once blocked.\r\ndaily trades 30 reached limit 30");

    EXPECT_EQ(KT_Preflight(nullptr, "Run once"), 0);
}

TEST_F(KtReadiness, IqOptionsShowTheSettings) {
    KT_ConsoleSettings& s = KT_Settings();
    s.use_iqtools = 1;
    // Step names are compared whole between the commas; a plain text search would find multivote
    // inside the last one.
    s.iq_chain = "scanner,betterprompt,tradingmultivote";  // "tradingmultivote" is not the multivote step
    s.allow_model_reschedule = 1;
    s.pair_mode = " AI ";
    s.pair_override = "SOL/USD";
    s.pair_whitelist = "btc/usd,sol/usd";
    // Ticked beforehand, so the check below shows that the routine also clears a box and does not
    // only set them.
    console_.Check(5216, true);
    INT_KT_ShowIqOptions(console_.hwnd());
    EXPECT_TRUE(console_.Checked(5214));
    EXPECT_TRUE(console_.Checked(5215));
    EXPECT_FALSE(console_.Checked(5216));
    EXPECT_TRUE(console_.Checked(5247));
    EXPECT_TRUE(console_.Checked(5248));
    EXPECT_EQ(console_.Text(5249), "SOL/USD");
    EXPECT_EQ(console_.Text(5250), "btc/usd,sol/usd");
}

bool g_forTrading = false;
bool ForTrading(HWND) {
    return g_forTrading;
}

TEST_F(KtReadiness, ScheduleControlsFollowTheType) {
    // The dialog itself is hidden, so IsWindowVisible would be false for its controls whatever
    // their state. The test reads the WS_VISIBLE style bit of each control instead.
    const HWND dialog = CreateWindowExA(0, "STATIC", "schedule", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
    const int ids[] = {5600, 5401, 5414, 5601, 5402, 5602, 5403, 5603, 5404, 5604,
                       5405, 5406, 5407, 5408, 5409, 5410, 5411, 5605, 5412, 5413};
    for (int id : ids) {
        AddControl(dialog, id == 5401 ? "COMBOBOX" : "STATIC", id, id == 5401 ? CBS_DROPDOWNLIST : 0);
    }
    // Added in the order of the type indexes, so selection 3 is weekly here as in
    // INT_KT_ScheduleTypeIndex.
    for (const char* type : {"once", "interval", "daily", "weekly", "hourly_window"}) {
        SendDlgItemMessageA(dialog, 5401, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type));
    }
    const auto visible = [&](int id) { return (GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; };
    KT_ReadinessHooks hooks;
    hooks.scheduleDialogForTrading = &ForTrading;
    INT_KT_SetReadinessHooks(hooks);
    struct Case {
        int selection;
        bool trading;
        std::vector<int> shown;
    };
    // The rows share one dialog, so each also checks that controls shown by the row before are
    // hidden again. Daily and weekly share 5603 and 5404, interval and hourly window share 5602
    // and 5403. When the dialog is not for trading, the whole set is hidden.
    const Case cases[] = {
        {0, true, {5600, 5401, 5414, 5601, 5402}},
        {1, true, {5600, 5401, 5414, 5602, 5403}},
        {2, true, {5600, 5401, 5414, 5603, 5404}},
        {3, true, {5600, 5401, 5414, 5603, 5404, 5604, 5405, 5406, 5407, 5408, 5409, 5410, 5411}},
        {4, true, {5600, 5401, 5414, 5602, 5403, 5605, 5412, 5413}},
        {3, false, {}},
    };
    for (const Case& c : cases) {
        g_forTrading = c.trading;
        // CB_SETCURSEL sends the parent no selection notice, so the update routine is called
        // directly afterwards.
        SendDlgItemMessageA(dialog, 5401, CB_SETCURSEL, c.selection, 0);
        INT_KT_UpdateScheduleControls(dialog);
        for (int id : ids) {
            const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
            EXPECT_EQ(visible(id), expected) << "type " << c.selection << " trading " << c.trading << " id " << id;
        }
    }
    // Destroys the child controls along with the dialog.
    DestroyWindow(dialog);
}

}  // namespace

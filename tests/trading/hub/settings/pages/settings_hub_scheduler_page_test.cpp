// The Settings Hub's Scheduler page: the schedule summary and the field checks by type, the automatic timer name,
// the hidden timer controls mirrored from and read back into the staged values, Apply into the shared schedule and
// IQ options and a timer target (Unicode text among them), the commands handed to the timer code on the hub with
// the mirrors filled first, the Load question, and the page under Xvfb in both themes.
#include "trading/hub/settings/settings_hub_scheduler_page.h"

#include <gtest/gtest.h>

#include "shell/theme.h"
#include "support/window_shot.h"
#include "trading/console/kt_lists.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/settings/settings_hub_fixture.h"
#include "trading/hub/settings/settings_hub_iq_page.h"
#include "trading/hub/settings/settings_hub_provider_page.h"
#include "trading/hub/settings/settings_hub_trading_page.h"

namespace {

// Fixes the order of scheduleFields for the rule tests: 0 run-at, 1 interval, 2 time, 3 weekdays.
// The default hours 0 to 23 form a valid window, so rows about other fields do not trip the window
// checks.
SettingsHub_StagedScheduler Definition(const char* type,
                                       const char* runAt,
                                       const char* interval,
                                       const char* time,
                                       const char* weekdays,
                                       const char* start = "0",
                                       const char* end = "23") {
    SettingsHub_StagedScheduler d;
    d.scheduleType = type;
    d.scheduleFields = {runAt, interval, time, weekdays};
    d.hourStart = start;
    d.hourEnd = end;
    return d;
}

// The type decides which fields appear in the text. "Interval" with a capital shows that the type
// is matched without regard to case, and "monthly" shows that an unknown type gets the
// not-selected text.
TEST(SettingsHubSchedulerRules, ScheduleSummaries) {
    struct Case {
        SettingsHub_StagedScheduler d;
        const char* summary;
    } cases[] = {
        {Definition("once", "2027-01-02 08:00", "", "", ""), "Once at 2027-01-02 08:00"},
        {Definition("Interval", "", "15", "", ""), "Every 15 minutes"},
        {Definition("daily", "", "", "08:30", ""), "Daily at 08:30"},
        {Definition("weekly", "", "", "09:00", "mon,fri"), "Weekly on mon,fri at 09:00"},
        {Definition("hourly_window", "", "20", "", "", "9", "17"), "Every 20 minutes, window 9-17"},
        {Definition("monthly", "", "", "", ""), "Schedule type is not selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        EXPECT_EQ(SettingsHub_ScheduleSummary(c.d), c.summary);
    }
}

// The check returns a bool and leaves its reason in a shared message. The window 22 to 8 is
// refused, so a window cannot run past midnight. The window 24 to 23 breaks both the range and the
// order rule, yet gets the range message, which shows that the range is checked first.
TEST(SettingsHubSchedulerRules, FieldChecksByScheduleType) {
    struct Case {
        SettingsHub_StagedScheduler d;
        const char* message;  // "" passes
    } cases[] = {
        {Definition("interval", "", "0", "", ""), "Interval must be between 1 and 100000."},
        {Definition("interval", "", "15", "", ""), ""},
        {Definition("daily", "", "", "8:3", ""), "Daily time is incomplete."},
        {Definition("weekly", "", "", "08:30", " "), "Select at least one weekday."},
        {Definition("weekly", "", "", "08:30", "tue"), ""},
        {Definition("hourly_window", "", "15", "", "", "22", "8"), "Hour-window start must not be after its end."},
        {Definition("hourly_window", "", "15", "", "", "24", "23"), "Hour-window start must be between 0 and 23."},
        {Definition("hourly_window", "", "15", "", "", "0", "24"), "Hour-window end must be between 0 and 23."},
        {Definition("once", "2027-1", "", "", ""), "Run-at date/time is incomplete."},
        {Definition("once", "2027-01-02 08:00", "", "", ""), ""},
        {Definition("monthly", "", "", "", ""), ""},  // any other type passes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d.scheduleType + " " + c.message);
        // The message is shared, so text left by the previous row must go before a passing row can
        // be expected to leave it empty.
        SettingsHub_ValidationMessage.clear();
        EXPECT_EQ(SettingsHub_CheckScheduleFields(c.d), std::string(c.message).empty());
        EXPECT_EQ(SettingsHub_ValidationMessage, c.message);
    }
}

// What the fake timer code saw when a command reached it.
struct Seen {
    // The calls pile up in order, while the other fields hold what the latest recorded call saw.
    std::vector<std::string> calls;
    std::string mirroredName;
    std::string mirroredChain;
    HWND window = nullptr;
    HWND fallback = nullptr;
};
Seen g_seen;
// The answer the fake save gives; SetUp puts it back to true for each test.
bool g_saveResult = true;

// Reads the name and chain controls at the moment of the call. That is what proves the hub filled
// them before handing over, since a look after the command could not tell the order.
void Record(HWND window, const char* call) {
    g_seen.calls.push_back(call);
    g_seen.window = window;
    g_seen.mirroredName = SettingsHub_GetText(window, 2101);
    g_seen.mirroredChain = SettingsHub_GetText(window, 2330);
}

// Installs the IQ, Provider and Trading pages beside the Scheduler, because applying, saving and
// loading a timer also touch the IQ and Provider values, and the Load test needs an unrelated page
// with changes of its own.
class SettingsHubSchedulerPage : public hubfix::HubTest {
  protected:
    void SetUp() override {
        HubTest::SetUp();
        SettingsHub_InstallIQToolsPage();
        SettingsHub_InstallProviderPage();
        SettingsHub_InstallSchedulerPage();
        SettingsHub_InstallTradingPage();
        g_seen = Seen();
        g_saveResult = true;
        SettingsHub_SchedulerHooks hooks;
        hooks.saveDialog = [](HWND w) {
            Record(w, "save");
            return g_saveResult;
        };
        // Returning false makes Test Now take its could-not-start path.
        hooks.testPromptNow = [](HWND w) {
            Record(w, "test");
            return false;
        };
        hooks.selectedTimerId = [](HWND) { return std::string("t-7"); };
        hooks.timerLoadSelected = [](HWND w, const std::string& id) {
            Record(w, "load");
            // Adds the id to the entry that Record has just pushed, giving "load t-7", so the test
            // also sees that the selected id was passed through.
            g_seen.calls.back() += " " + id;
            SetWindowTextW(GetDlgItem(w, 2101), L"Geladen \u00fc");  // what the timer code writes into the hub
            // An empty chain field makes the hub rebuild the pipeline from the stage boxes set
            // below.
            SetWindowTextW(GetDlgItem(w, 2330), L"");
            SendDlgItemMessageW(w, 2134, BM_SETCHECK, BST_CHECKED, 0);  // the validate stage box only
            // The other stage boxes must be cleared, or stages ticked earlier would join
            // "validate" in the pipeline read back.
            for (const int32_t box : {2131, 2132, 2133, 2135, 2136, 2137, 2206}) {
                SendDlgItemMessageW(w, box, BM_SETCHECK, BST_UNCHECKED, 0);
            }
            SendDlgItemMessageW(w, 2103, CB_SETCURSEL, 2, 0);  // daily
            SetWindowTextW(GetDlgItem(w, 2106), L"07:45");
            return true;
        };
        SettingsHub_SetSchedulerHooks(hooks);
        SettingsHub_TimerDialogHooks dialog;
        // Remembers which window the hub names to receive completions whose own window is gone.
        dialog.setFallbackWindow = [](HWND w) { g_seen.fallback = w; };
        SettingsHub_SetTimerDialogHooks(dialog);
    }
    void TearDown() override {
        // The base teardown runs with the fakes still in place; they are removed after it.
        HubTest::TearDown();
        SettingsHub_SetSchedulerHooks({});
    }
    void SelectScheduleType(int32_t index) {
        // CB_SETCURSEL sends no selection notification, so the next line sends it, as a user's
        // choice would.
        SendDlgItemMessageW(hub_, 2103, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Command(2103, CBN_SELCHANGE);
    }
};

// The automatic name is "Timer - " plus the first 48 characters of the prompt, after line breaks
// and repeated spaces become single spaces. Here "Summarise the overnight news for the desk "
// takes 42 of them, which leaves room for six of the forty x.
TEST_F(SettingsHubSchedulerPage, PromptNamesTheTimerUntilTheUserDoes) {
    Open(kHubPageScheduler, 0);
    const std::wstring prompt = L"Summarise the overnight news\r\nfor  the desk " + std::wstring(40, L'x');
    TypeMultiLine(2102, prompt);
    EXPECT_EQ(Text(2101), "Timer - Summarise the overnight news for the desk xxxxxx") << "48 characters";
    // Filling the name automatically changes the same box that the user types in, but must not
    // count as the user's own name, or the next prompt edit would no longer update it.
    EXPECT_FALSE(SettingsHub_TimerNameSetByUser());
    Type(2101, L"Morning \u65b0\u805e");
    EXPECT_TRUE(SettingsHub_TimerNameSetByUser());
    TypeMultiLine(2102, L"another prompt");
    EXPECT_EQ(WideText(2101), L"Morning \u65b0\u805e") << "a typed name is kept";
    Type(2101, L"");
    EXPECT_FALSE(SettingsHub_TimerNameSetByUser()) << "clearing the name starts the automatic name again";
    TypeMultiLine(2102, L"abc");
    EXPECT_EQ(Text(2101), "Timer - abc");
    EXPECT_TRUE(SettingsHub_PageModified(kHubPageScheduler));
}

TEST_F(SettingsHubSchedulerPage, MirrorsCarryTheStagedValuesBothWays) {
    Open(kHubPageScheduler, 0);
    // This is a reference to the hub's own staged values, so each assignment below, and the reset
    // further down, changes what the mirror functions work on.
    SettingsHub_StagedValues& v = SettingsHub_Staged();
    // The literal is split because "b" and "e" are hex digits and would otherwise be read as part
    // of the escape before them.
    v.scheduler.timerName =
        "Wochen\xC3\xBC"
        "bersicht";
    v.scheduler.scheduleType = "weekly";
    v.scheduler.scheduleFields = {"", "", "09:15", "tue,sat"};
    v.scheduler.enabled = "false";
    // Mixed case, stray spaces and an empty entry: the chain field must come out as
    // "chainofthought,validate", and the boxes of those two stages must be ticked.
    v.iq.pipeline = " ChainOfThought , ,validate";
    v.iq.cotSteps = "9";
    v.provider.provider = "openai";
    v.provider.primaryModel = "gpt-4o";
    v.provider.useSecond = 1;
    SettingsHub_MirrorToTimerControls(hub_);
    // Weekly is index 3 of the type list, counted from 0.
    EXPECT_EQ(SendDlgItemMessageW(hub_, 2103, CB_GETCURSEL, 0, 0), 3);
    EXPECT_EQ(WideText(2101), L"Wochen\u00fcbersicht");
    EXPECT_EQ(Text(2330), "chainofthought,validate");
    EXPECT_TRUE(Checked(2131));
    EXPECT_TRUE(Checked(2134));
    EXPECT_FALSE(Checked(2132));
    for (int32_t day = 0; day < 7; ++day) {
        // The seven boxes start at Monday, so "tue,sat" ticks offsets 1 and 5.
        EXPECT_EQ(Checked(2120 + day), day == 1 || day == 5) << day;
    }
    EXPECT_EQ(Text(2160), "9");
    // The control shows the provider's display name, while the staged value is the key "openai";
    // reading back must turn the one into the other again.
    EXPECT_EQ(Text(2188), "OpenAI");
    EXPECT_EQ(Text(2110), "gpt-4o");
    EXPECT_EQ(Text(2331), "1");
    EXPECT_EQ(Text(2113), "false");

    // As after a stored timer was loaded into the hub: the chain field empty, only the stage boxes set.
    SetWindowTextW(GetDlgItem(hub_, 2330), L"");
    // Monday joins the two days already ticked, so the read-back must give "mon,tue,sat" in week
    // order.
    SendDlgItemMessageW(hub_, 2120, BM_SETCHECK, BST_CHECKED, 0);
    SetWindowTextW(GetDlgItem(hub_, 2331), L"0");
    // Clears the staged values, so that whatever is checked below must have come out of the
    // controls.
    v = SettingsHub_StagedValues();
    SettingsHub_MirrorFromTimerControls(hub_);
    EXPECT_EQ(v.scheduler.timerName,
              "Wochen\xC3\xBC"
              "bersicht");
    // A name read back from the controls counts as the user's, so a later prompt edit does not
    // replace it.
    EXPECT_TRUE(SettingsHub_TimerNameSetByUser());
    EXPECT_EQ(v.scheduler.scheduleType, "weekly");
    EXPECT_EQ(v.scheduler.scheduleFields[3], "mon,tue,sat");
    EXPECT_EQ(v.iq.pipeline, "chainofthought,validate");
    EXPECT_EQ(v.iq.cotSteps, "9");
    EXPECT_EQ(v.provider.provider, "openai");
    EXPECT_EQ(v.provider.useSecond, 0);
    EXPECT_EQ(v.scheduler.enabled, "false");
}

// Goes from a refused Apply to an accepted one on the same open hub, to show that a refusal leaves
// both the shared settings and the timer alone and that corrected values then reach both.
TEST_F(SettingsHubSchedulerPage, ApplyCommitsScheduleIqAndTimerTarget) {
    const HWND timer = Target({2101, 2102, 2103, 2104, 2105, 2106, 2108, 2109, 2113, 2114, 2163, 2165, 2166, 2167, 2168,
                               2169, 2170, 2171, 2208});
    for (const auto& [id, text] : {std::pair{2165, L"1"}, {2166, L"3"}, {2167, L"2"}, {2168, L"8"}}) {
        SetWindowTextW(GetDlgItem(timer, id), text);
    }
    SetWindowTextW(GetDlgItem(timer, 2101), L"Nightly");
    SetWindowTextW(GetDlgItem(timer, 2113), L"true");
    SetWindowTextW(GetDlgItem(timer, 2114), L"session");
    // The starting window of 1 to 5 differs from the values typed later, so a write by the refused
    // Apply would show.
    SetWindowTextW(GetDlgItem(timer, 2108), L"1");
    SetWindowTextW(GetDlgItem(timer, 2109), L"5");
    Open(kHubPageScheduler, 1, timer);
    EXPECT_TRUE(SettingsHub_TimerNameSetByUser()) << "a named timer keeps its name";
    EXPECT_FALSE(Checked(7653)) << "session persistence";
    SelectScheduleType(4);  // hourly_window
    Command(7611);          // refresh the Schedule sub-page for the new type
    // The hourly window type uses the interval and both hour boxes.
    for (const int32_t id : {2105, 2108, 2109}) {
        EXPECT_TRUE(Visible(id)) << id;
    }
    EXPECT_FALSE(Visible(2104));
    Type(2105, L"15");
    Type(2108, L"22");
    Type(2109, L"8");
    // Copied as a string before Apply, so that the comparison is with the old value and not with
    // the live setting.
    const std::string sharedStart = KT_Settings().hour_start;  // as read from the timer
    // Start 22 lies after end 8, so the check fails before anything is written.
    Command(kHubApply);
    EXPECT_EQ(Status(), "Hour-window start must not be after its end.");
    EXPECT_EQ(KT_Settings().hour_start, sharedStart) << "nothing written";
    EXPECT_EQ(SettingsHub_GetText(timer, 2108), "1");

    Type(2108, L"9");
    Type(2109, L"17");
    Command(7610);
    TypeMultiLine(2102, L"\u00bfQu\u00e9 hay de nuevo? \u0645\u0631\u062d\u0628\u0627");
    Command(7612);  // Execution
    // The command flips the box, so it is sent just when the box is off; sent blindly, it could
    // turn Direct off.
    if (!Checked(2130)) {
        Command(2130);  // Direct on
    }
    Command(kHubApply);
    ASSERT_EQ(Status(), "");
    const KT_ConsoleSettings& s = KT_Settings();
    EXPECT_EQ(s.schedule_mode, "hourly_window");
    EXPECT_EQ(s.interval_text, "15");
    EXPECT_EQ(s.hour_start, "9");
    EXPECT_EQ(s.hour_end, "17");
    EXPECT_EQ(s.use_direct, 1);
    EXPECT_EQ(s.iq_exec_mode, "auto");
    EXPECT_EQ(SettingsHub_GetText(timer, 2102),
              "\xC2\xBFQu\xC3\xA9 hay de nuevo? \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7");
    EXPECT_EQ(SettingsHub_GetText(timer, 2108), "9");
    EXPECT_EQ(SettingsHub_GetText(timer, 2105), "15");
    // Timer fields that nobody edited, this one and 2167, still hold the values they were given
    // before Open.
    EXPECT_EQ(SettingsHub_GetText(timer, 2114), "session");
    EXPECT_EQ(SettingsHub_GetText(timer, 2167), "2");
    // One Apply on the Scheduler page clears the marks of the IQ and Provider pages as well as its
    // own.
    for (const int32_t page : {kHubPageIQTools, kHubPageProvider, kHubPageScheduler}) {
        EXPECT_FALSE(SettingsHub_PageModified(page)) << page;
    }
}

// Follows Save Timer through success, failure and a commit that is refused beforehand, with Test
// Now and a command without a hook in between.
TEST_F(SettingsHubSchedulerPage, CommandsReachTheTimerCodeWithTheMirrorsFilled) {
    Open(kHubPageScheduler, 0);
    Type(2101, L"Report");
    Command(2111);  // Save Timer
    ASSERT_EQ(g_seen.calls, std::vector<std::string>{"save"});
    EXPECT_EQ(g_seen.window, hub_);
    EXPECT_EQ(g_seen.fallback, hub_) << "the hub takes orphaned completions";
    EXPECT_EQ(g_seen.mirroredName, "Report");
    // The expected chain is computed from the staged pipeline with the normaliser, so the test
    // does not depend on what the default pipeline contains.
    EXPECT_EQ(g_seen.mirroredChain, INT_KT_NormalizeCsvList(SettingsHub_Staged().iq.pipeline));
    EXPECT_EQ(Status(), "Timer saved through TimerTools.");
    EXPECT_FALSE(SettingsHub_PageModified(kHubPageScheduler)) << "a saved timer is the new baseline";

    // The save is still called, but its false result must turn into the failure text.
    g_saveResult = false;
    Command(2111);
    EXPECT_EQ(Status(), "Timer save failed; see the validation message or log.");
    Command(2116);  // Test Now
    EXPECT_EQ(Status(), "Test could not be started.");
    Command(2190);  // Transcribe has no timer code here
    EXPECT_EQ(Status(), "Transcribe is not available in this build.");

    // Tools on with an empty pipeline: the IQ commit stops Save Timer before the timer code is asked.
    SettingsHub_Staged().iq.pipeline = "";
    SettingsHub_ShowPage();
    Command(7612);
    // Like the Direct box, this one flips on each command, so its state is checked first.
    if (!Checked(2178)) {
        Command(2178);
    }
    // Forgets the earlier saves, so an empty list afterwards proves that the refused command never
    // reached the timer code.
    g_seen.calls.clear();
    Command(2111);
    EXPECT_EQ(Status(), "IQ tools are enabled but the pipeline is empty.");
    EXPECT_TRUE(g_seen.calls.empty());
}

// Changes Trading first and the Scheduler second. Load must discard the Scheduler change after a
// Yes and leave Trading marked as modified, since a timer carries none of its values.
TEST_F(SettingsHubSchedulerPage, LoadAsksBeforeDiscardingAndClearsOnlyItsPagesMarks) {
    Open(kHubPageTrading, 1);
    Type(5903, L"0.9");
    Command(7603);  // Scheduler, with Trading modified
    Type(2101, L"unsaved");
    Command(7615);  // Saved Timers
    Command(2182);  // Load, answered No
    EXPECT_EQ(hubfix::Questions().back().caption, L"Saved Timers");
    // A No must stop the command before the timer code is called.
    EXPECT_TRUE(g_seen.calls.empty());
    // Queues the Yes for the next question.
    hubfix::Answers() = {IDYES};
    Command(2182);
    ASSERT_EQ(g_seen.calls, std::vector<std::string>{"load t-7"});
    EXPECT_EQ(SettingsHub_Staged().scheduler.timerName, "Geladen \xC3\xBC");
    // The fake selected list index 2, which reads back as "daily", and its text in 2106 lands in
    // field 2, the time.
    EXPECT_EQ(SettingsHub_Staged().scheduler.scheduleType, "daily");
    EXPECT_EQ(SettingsHub_Staged().scheduler.scheduleFields[2], "07:45");
    EXPECT_EQ(SettingsHub_Staged().iq.pipeline, "validate") << "read from the stage boxes";
    // The loaded values become the new baseline for these three pages, so they count as unmodified
    // even though the staged values have just changed.
    for (const int32_t page : {kHubPageIQTools, kHubPageProvider, kHubPageScheduler}) {
        EXPECT_FALSE(SettingsHub_PageModified(page)) << page;
    }
    EXPECT_TRUE(SettingsHub_PageModified(kHubPageTrading));
}

TEST_F(SettingsHubSchedulerPage, ScreenshotsInBothThemes) {
    ShotInBothThemes(kHubPageScheduler, 0, L"settings_hub_scheduler", [&](const testenv::ClientShot& shot) {
        for (const int32_t id : {7719, 7720, 2101, 2102, 7652, 7653, 2111, 2116, 2190}) {
            EXPECT_TRUE(Visible(id)) << id;
        }
        // The weekday boxes exist in the hub for the timer code to read and write, but must not
        // show on this page.
        EXPECT_FALSE(Visible(2120)) << "mirrors stay hidden";
        const RECT nameBox = RectOf(2101);
        EXPECT_TRUE(shot.Near(nameBox.left + 40, nameBox.top + 6, RGB(0, 0, 0), 12)) << "edits are black";
        const RECT save = RectOf(2111);
        EXPECT_TRUE(shot.Near(save.left + 4, save.top + 4, RGB(58, 66, 76), 12)) << "the button is drawn";
    });
}

}  // namespace

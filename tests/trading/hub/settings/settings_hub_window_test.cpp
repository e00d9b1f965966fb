// The Settings Hub window driven by messages from the test's own thread: geometry, opening on a page and sub-page
// (and re-targeting with and without unapplied edits), the visible sets and labels of the sub-pages, staging with
// page marks, Apply, OK, Cancel and the close box with the discard question answered through the seam, the
// forwarded timer messages, scrolling and clipping, the layout rules and one screenshot per program theme.
#include "trading/hub/settings/settings_hub_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "settings_hub_fixture.h"
#include "shell/theme.h"
#include "support/window_shot.h"
#include "trading/console/kt_iq_options.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/settings/hub_catalogues.h"
#include "trading/hub/settings/hub_controls.h"
#include "trading/hub/settings/settings_entry.h"

namespace {

using hubfix::Answers;
using hubfix::Questions;

// A stand-in page: counts its routine calls, stages 5703 (a Trading field) and commits when told to.
struct FakePage {
    // The counters tell the tests which routines the hub called and how often. A commit is counted
    // even when it fails, so one refused and one accepted Apply give commits == 2.
    int loads = 0;
    int stages = 0;
    int commits = 0;
    bool commitOk = true;
    // Null both before the first load and after a load for the main application, so a test that
    // expects null here checks loads as well.
    HWND lastLoadTarget = nullptr;
};
// The page routines are free functions with no state of their own, so they share this object.
// SetUp replaces it with a fresh one, which keeps counts from leaking between tests.
FakePage g_fake;

// Puts "4" into the staged values, and the hub takes that as the page's baseline. EditTradingField
// types "9" so that the page differs from it, and typing "4" again removes the difference.
void FakeLoad(HWND target) {
    ++g_fake.loads;
    g_fake.lastLoadTarget = target;
    SettingsHub_Staged().trading.consecutiveLosses = "4";
}
// Copies the control into the staged values, the reverse of FakeFill. Only 5703 makes the round
// trip; the two presets that FakeFill writes are not read back here.
void FakeStage(HWND hub) {
    ++g_fake.stages;
    SettingsHub_Staged().trading.consecutiveLosses = SettingsHub_GetText(hub, 5703);
}
void FakeFill(HWND hub) {
    const SettingsHub_StagedTrading& trading = SettingsHub_Staged().trading;
    SettingsHub_SetText(hub, 5703, trading.consecutiveLosses);
    SettingsHub_SetText(hub, 5901, trading.strategyPreset);
    SettingsHub_SetText(hub, 5902, trading.mmPreset);
}
// On failure the reason is left in the shared validation message, which the tests then expect to
// find in the hub's status line. The staged values stay as they were, so the page keeps its
// difference from the baseline.
bool FakeCommit(HWND) {
    ++g_fake.commits;
    if (!g_fake.commitOk) {
        SettingsHub_ValidationMessage = "Consecutive losses must be a number.";
    }
    return g_fake.commitOk;
}

// The load routine fills the staged values, fill copies them to the controls, stage copies the
// controls back and commit accepts or refuses them. Each test page needs its own set, because the
// fixture starts with empty routines for every page.
SettingsHub_PageRoutines FakeRoutines() {
    SettingsHub_PageRoutines r;
    r.load = &FakeLoad;
    r.stage = &FakeStage;
    r.fill = &FakeFill;
    r.commit = &FakeCommit;
    return r;
}

// The timer dialog code as the hub sees it: every forwarded message recorded, closing allowed unless told.
std::vector<UINT> g_forwarded;
// What the canClose hook answers; false plays a background operation that is still running.
bool g_canClose = true;
// The window the timer dialog code would have registered as its fallback. The hub reads and
// changes it only through the two hooks below, so a test can set it directly and see what the hub
// did to it.
HWND g_fallback = nullptr;
// Keeps only the message number, in order of arrival, so a comparison with the whole vector also
// shows that nothing extra was forwarded.
LRESULT RecordForwarded(HWND, UINT message, WPARAM, LPARAM) {
    g_forwarded.push_back(message);
    return 0;
}
bool CanClose(HWND) {
    return g_canClose;
}
HWND Fallback() {
    return g_fallback;
}
void SetFallback(HWND window) {
    g_fallback = window;
}

class SettingsHubWindow : public hubfix::HubTest {
  protected:
    void SetUp() override {
        // Must come first: the base SetUp empties all page routines and the timer hooks, and would
        // wipe out those installed below if it ran later.
        HubTest::SetUp();
        g_fake = FakePage();
        g_forwarded.clear();
        g_canClose = true;
        g_fallback = nullptr;
        // Only Trading gets routines. The other pages stay without a commit routine unless a test
        // installs one, and PagesWithoutACommitRoutineAreNotApplied relies on that.
        SettingsHub_SetPageRoutines(kHubPageTrading, FakeRoutines());
        SettingsHub_TimerDialogHooks hooks;
        hooks.wndProc = &RecordForwarded;
        hooks.canClose = &CanClose;
        hooks.fallbackWindow = &Fallback;
        hooks.setFallbackWindow = &SetFallback;
        SettingsHub_SetTimerDialogHooks(hooks);
    }
    // Needs an open hub whose Trading page was loaded with "4". A failed ASSERT here leaves only
    // this helper, not the calling test, so the test goes on with its own checks.
    void EditTradingField() {
        Type(5703, L"9");
        ASSERT_TRUE(SettingsHub_PageModified(kHubPageTrading));
    }
};

// A large area gets the preferred 960 x 680, centred: (1920 - 960) / 2 = 480 and (1040 - 680) / 2
// = 180. An 800 x 600 area cannot hold that, so a margin of 10 is kept on each side: 780 x 580 at
// 110, 60 when the area starts at 100, 50. The start of the area must be added, or the hub would
// land on the wrong monitor.
TEST(SettingsHubGeometry, FollowsTheWorkArea) {
    struct Case {
        RECT area;
        SettingsHub_Geometry expected;  // minimum track size, position, size
    } cases[] = {
        {{0, 0, 1920, 1040}, {760, 520, 480, 180, 960, 680}},
        // smaller than the minimum track size: the area itself, at its top left corner
        {{0, 0, 700, 500}, {700, 500, 0, 0, 700, 500}},
        {{100, 50, 900, 650}, {760, 520, 110, 60, 780, 580}},
        {{0, 0, 300, 200}, {300, 200, 0, 0, 300, 200}},
        {{0, 0, 0, 0}, {760, 520, 100, 80, 960, 680}},  // no work area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.right - c.area.left << "x" << c.area.bottom - c.area.top);
        const SettingsHub_Geometry g = SettingsHub_ComputeGeometry(c.area);
        // The minimum track size shrinks with a small area; at a fixed 760 x 520 the window could
        // not be sized to fit a 700 x 500 one.
        EXPECT_EQ(g.minWidth, c.expected.minWidth);
        EXPECT_EQ(g.minHeight, c.expected.minHeight);
        EXPECT_EQ(g.x, c.expected.x);
        EXPECT_EQ(g.y, c.expected.y);
        EXPECT_EQ(g.width, c.expected.width);
        EXPECT_EQ(g.height, c.expected.height);
    }
}

TEST_F(SettingsHubWindow, OpensOnThePageAndSubPageAsked) {
    ASSERT_NE(Open(kHubPageTrading, 2), nullptr);
    wchar_t title[64] = {};
    GetWindowTextW(hub_, title, 64);
    EXPECT_STREQ(title, L"MCP Server Settings");
    wchar_t cls[64] = {};
    GetClassNameW(hub_, cls, 64);
    EXPECT_STREQ(cls, L"Halvermoor_SettingsHub");
    EXPECT_EQ(Text(kHubTitle), "Trading");
    EXPECT_EQ(Text(kHubSubtitle),
              "Risk guardrails with units. Reset Today is intentionally outside the staged editor.");
    EXPECT_EQ(Text(7700), "Daily loss limit (%)");
    EXPECT_EQ(Text(7705), "Hard stop when a limit is hit");
    // Trading has four sub-page tabs, 7610 to 7613, so 7614 belongs to the hidden set below.
    for (const int32_t id : {5701, 5706, 7640, 7706, kHubModeBadge, 7610, 7613}) {
        EXPECT_TRUE(Visible(id)) << id;
    }
    for (const int32_t id : {5421, 5801, 7614, 2120, 2330}) {
        EXPECT_FALSE(Visible(id)) << id;
    }
    EXPECT_EQ(Text(7612), "Guardrails");
    EXPECT_EQ(g_fake.loads, 1);
    // A null owner is passed on to the load routine as it is.
    EXPECT_EQ(g_fake.lastLoadTarget, nullptr) << "no owner: the main application";
    // Shows the whole path of a value: FakeLoad stages "4", then FakeFill writes the staged text
    // into the control.
    EXPECT_EQ(Text(5703), "4") << "filled from the staged values";

    // Opening again switches page and sub-page of the one hub; a sub-page beyond the last shows the last.
    SettingsHub_Open(nullptr, kHubPageScheduler, 9, nullptr);
    EXPECT_EQ(SettingsHub_Window(), hub_);
    // Scheduler has seven tabs, 7610 to 7616, so the last index is 6 and the requested 9 is
    // brought down to it.
    EXPECT_EQ(SettingsHub_ActiveSubPage(), 6);
    EXPECT_EQ(Text(kHubSubtitle),
              "Trading automation schedule settings are staged; Run Now remains an explicit command.");
    EXPECT_TRUE(Visible(7639));
    EXPECT_TRUE(Visible(7616));
    EXPECT_FALSE(Visible(kHubModeBadge));
    EXPECT_EQ(g_fake.loads, 1) << "the same target is not reloaded";

    // Provider + Model has no tabs.
    Command(7602);
    for (int32_t id = 7610; id <= 7616; ++id) {
        EXPECT_FALSE(Visible(id)) << id;
    }
    EXPECT_TRUE(Visible(5501));
    EXPECT_TRUE(Visible(7723));
}

// One label control serves several sub-pages with different texts, so its text has to be set again
// on every switch. If it were set only at creation, 7708 would still carry the Scheduler wording
// after the jump to IQTools.
TEST_F(SettingsHubWindow, SharedLabelsTakeTheirTextsBackOnEverySubPage) {
    Open(kHubPageScheduler, 2);
    EXPECT_EQ(Text(7708), "Pipeline (edit on IQTools page):");
    Command(7654);  // Full IQTools settings
    EXPECT_EQ(SettingsHub_ActivePage(), kHubPageIQTools);
    EXPECT_EQ(Text(7708), "Pipeline (comma-separated):");
    Command(7611);
    EXPECT_EQ(Text(7713), "Validation attempts / type");
    Command(7612);
    EXPECT_EQ(Text(7713), "IQ guard profile:");
    EXPECT_EQ(Text(7714), "Soft timeout (sec):");
    EXPECT_EQ(Text(7715), "BetterPrompt preset:");
    // The hub was opened without an owner, so there is no scheduler-timer window as its target.
    EXPECT_FALSE(Visible(2329)) << "Trace View only for a scheduler-timer target";
}

// "Weekly" with a capital shows that the type is matched without regard to case, and "fortnightly"
// that an unknown type shows none of the six fields instead of falling back to another type's set.
TEST_F(SettingsHubWindow, ScheduleSubPageShowsTheFieldsOfTheStagedType) {
    struct Case {
        const char* type;
        std::vector<int32_t> shown;
    } cases[] = {
        {"once", {2104}},
        {"Weekly", {2106, 2107}},
        {"hourly_window", {2105, 2108, 2109}},
        {"fortnightly", {}},
    };
    Open(kHubPageScheduler, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The staged value is changed behind the controls' back, so no notification tells the hub;
        // ShowPage has to be called to work out the visible set again.
        SettingsHub_Staged().scheduler.scheduleType = c.type;
        SettingsHub_ShowPage();
        for (int32_t id = 2104; id <= 2109; ++id) {
            // Every id in the range is compared, so a field left visible from the previous case
            // fails as surely as a missing one.
            const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
            EXPECT_EQ(Visible(id), expected) << id;
        }
        EXPECT_TRUE(Visible(2103));
        EXPECT_TRUE(Visible(7722));
    }
}

TEST_F(SettingsHubWindow, EditsMarkTheirPageUntilApplied) {
    Open(kHubPageTrading, 2);
    EditTradingField();
    EXPECT_EQ(Text(7604), "Trading *");
    EXPECT_EQ(Text(7601), "IQTools");
    Type(5703, L"4");  // back to the baseline
    // The mark comes from comparing the page with its baseline, not from a flag set by the first
    // edit, so undoing an edit by hand also clears it.
    EXPECT_FALSE(SettingsHub_PageModified(kHubPageTrading));
    EXPECT_EQ(Text(7604), "Trading");

    EditTradingField();
    Command(7601);  // switching stages the edit and never commits
    // The staged value now holds the edit while another page is active; it would be lost if
    // staging happened only on Apply.
    EXPECT_EQ(SettingsHub_Staged().trading.consecutiveLosses, "9");
    EXPECT_EQ(g_fake.commits, 0);
    EXPECT_EQ(Status(), "Unsaved changes (*). Apply commits only the active page.");
    EXPECT_EQ(Text(7604), "Trading *");

    // A failed commit keeps the mark and shows its message; a successful one clears both.
    Command(7604);
    // Picks the sub-page explicitly, so the rest of the test does not depend on which one the page
    // button shows.
    Command(7612);
    g_fake.commitOk = false;
    Command(kHubApply);
    EXPECT_EQ(Status(), "Consecutive losses must be a number.");
    EXPECT_TRUE(SettingsHub_PageModified(kHubPageTrading));
    g_fake.commitOk = true;
    Command(kHubApply);
    // Two calls: the refused commit and the accepted one.
    EXPECT_EQ(g_fake.commits, 2);
    EXPECT_FALSE(SettingsHub_AnyModified());
    EXPECT_EQ(Text(7604), "Trading");
    EXPECT_EQ(Status(), "");
    // A successful Apply moves the baseline to the values just committed. With the old baseline
    // the page would be marked again at the next comparison.
    EXPECT_EQ(SettingsHub_Baseline(kHubPageTrading), SettingsHub_PageSignature(nullptr, kHubPageTrading));
}

TEST_F(SettingsHubWindow, PagesWithoutACommitRoutineAreNotApplied) {
    Open(kHubPageProvider, 0);
    Command(kHubApply);
    EXPECT_EQ(Status(), "Provider + Model settings cannot be applied here.");
    Command(kHubOk);
    // OK goes through the same commit step as Apply, and a page without a routine counts as not
    // committed.
    EXPECT_TRUE(IsWindow(hub_)) << "OK keeps a page that did not commit open";
}

TEST_F(SettingsHubWindow, ApplyingTheSchedulerClearsTheIqAndModelMarksButNotTrading) {
    // Only commit is set, so the hub also has to cope with a page whose load, stage and fill
    // routines are empty.
    SettingsHub_PageRoutines scheduler;
    scheduler.commit = [](HWND) { return true; };
    SettingsHub_SetPageRoutines(kHubPageScheduler, scheduler);
    Open(kHubPageTrading, 2);
    EditTradingField();
    // Each page is edited while it is active, and the next page button stages that edit. The last
    // button makes Scheduler the active page, which is the one Apply commits.
    Command(7601);
    Type(5424, L"12");
    Command(7602);
    Type(5503, L"model-x");
    Command(5503, CBN_SELCHANGE);  // a typed model text is taken with the next selection change
    Command(7603);
    ASSERT_TRUE(SettingsHub_PageModified(kHubPageIQTools));
    ASSERT_TRUE(SettingsHub_PageModified(kHubPageProvider));
    Command(kHubApply);
    EXPECT_FALSE(SettingsHub_PageModified(kHubPageIQTools));
    EXPECT_FALSE(SettingsHub_PageModified(kHubPageProvider));
    EXPECT_FALSE(SettingsHub_PageModified(kHubPageScheduler));
    // Guards against an Apply that resets all baselines: the Trading edit was not committed and
    // must stay marked.
    EXPECT_TRUE(SettingsHub_PageModified(kHubPageTrading));
    EXPECT_EQ(Text(7604), "Trading *");
}

TEST_F(SettingsHubWindow, ClosingAsksBeforeDiscardingEdits) {
    // Cancel and the close box ask; No keeps the window, Yes closes it without committing.
    for (const UINT close : {0u, static_cast<UINT>(WM_CLOSE)}) {
        SCOPED_TRACE(close == 0 ? "Cancel" : "close box");
        // The second round asks again, and the check for exactly one question below needs an empty
        // record.
        Questions().clear();
        Open(kHubPageTrading, 2);
        EditTradingField();
        const auto closeOnce = [&] {
            if (close == 0) {
                Command(kHubCancel);
            } else {
                SendMessageW(hub_, WM_CLOSE, 0, 0);
            }
        };
        // The script is filled just before each close, as the seam takes one answer per question
        // and says No when none is left.
        Answers() = {IDNO};
        closeOnce();
        ASSERT_TRUE(IsWindow(hub_));
        ASSERT_EQ(Questions().size(), 1u);
        EXPECT_EQ(Questions()[0].text, L"Discard unapplied settings?");
        EXPECT_EQ(Questions()[0].caption, L"Settings Hub");
        EXPECT_EQ(Questions()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
        Answers() = {IDYES};
        closeOnce();
        EXPECT_FALSE(IsWindow(hub_));
        EXPECT_EQ(SettingsHub_Window(), nullptr);
        // Closing drops the edits, so the next round opens a hub without marks and is not asked
        // about old ones.
        EXPECT_FALSE(SettingsHub_AnyModified());
    }
    // Covers both rounds: answering Yes discards the edits and does not commit them.
    EXPECT_EQ(g_fake.commits, 0);

    // Without edits nothing is asked.
    Questions().clear();
    Open(kHubPageTrading, 2);
    Command(kHubCancel);
    EXPECT_FALSE(IsWindow(hub_));
    EXPECT_TRUE(Questions().empty());
}

TEST_F(SettingsHubWindow, OkCommitsTheActivePageAndClosesOnlyWhenValid) {
    Open(kHubPageTrading, 2);
    EditTradingField();
    g_fake.commitOk = false;
    Command(kHubOk);
    EXPECT_TRUE(IsWindow(hub_));
    EXPECT_EQ(Status(), "Consecutive losses must be a number.");
    EXPECT_TRUE(Questions().empty()) << "OK never asks";
    g_fake.commitOk = true;
    Command(kHubOk);
    EXPECT_FALSE(IsWindow(hub_));
    // One refused and one accepted commit; a close that committed again would make it three.
    EXPECT_EQ(g_fake.commits, 2);
}

TEST_F(SettingsHubWindow, ABusyBackgroundOperationRefusesEveryClose) {
    Open(kHubPageTrading, 2);
    EditTradingField();
    g_canClose = false;
    // Yes is ready for each question, so the window would close if one were asked. That it stays
    // open, with no commit and no question recorded, shows that canClose is consulted before
    // either step.
    Answers() = {IDYES, IDYES};
    Command(kHubOk);
    Command(kHubCancel);
    SendMessageW(hub_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(hub_));
    EXPECT_EQ(g_fake.commits, 0);
    EXPECT_TRUE(Questions().empty());
}

TEST_F(SettingsHubWindow, AnotherTargetIsTakenOnlyAfterTheDiscardQuestion) {
    // Both targets have the same signature control, so the hub must tell them apart by window
    // handle and not by kind.
    const HWND timerA = Target({2103});
    const HWND timerB = Target({2103});
    SettingsHub_Open(timerA, kHubPageTrading, 2, nullptr);
    // The hub is opened directly here and not through Open, so hub_ must be set by hand for the
    // helpers to reach its controls.
    hub_ = SettingsHub_Window();
    EXPECT_EQ(g_fake.lastLoadTarget, timerA);
    EXPECT_EQ(SettingsHub_CurrentTarget(), timerA);
    EditTradingField();

    // The same target: edits survive, only the page changes.
    SettingsHub_Open(timerA, kHubPageIQTools, 0, nullptr);
    EXPECT_TRUE(Questions().empty());
    EXPECT_EQ(SettingsHub_ActivePage(), kHubPageIQTools);
    EXPECT_TRUE(SettingsHub_PageModified(kHubPageTrading));
    // The edit reached the staged values through the page switch, and no reload put "4" back.
    EXPECT_EQ(SettingsHub_Staged().trading.consecutiveLosses, "9");

    // Another target, answer No: nothing changes, not even the page.
    Answers() = {IDNO};
    SettingsHub_Open(timerB, kHubPageScheduler, 3, nullptr);
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(Questions()[0].text, L"Discard unapplied settings before switching target?");
    EXPECT_EQ(SettingsHub_ActivePage(), kHubPageIQTools);
    EXPECT_EQ(SettingsHub_CurrentTarget(), timerA);
    // The load must wait for the answer: loading timerB first would overwrite the staged "9" even
    // though the user chose to keep it.
    EXPECT_EQ(g_fake.loads, 1);

    // Answer Yes: the new target is loaded and the marks are gone.
    Answers() = {IDYES};
    SettingsHub_Open(timerB, kHubPageScheduler, 3, nullptr);
    EXPECT_EQ(SettingsHub_CurrentTarget(), timerB);
    EXPECT_EQ(g_fake.loads, 2);
    EXPECT_EQ(SettingsHub_ActivePage(), kHubPageScheduler);
    EXPECT_EQ(SettingsHub_ActiveSubPage(), 3);
    EXPECT_FALSE(SettingsHub_AnyModified());
    // The "9" is gone because FakeLoad wrote its value again for the new target.
    EXPECT_EQ(SettingsHub_Staged().trading.consecutiveLosses, "4");
}

TEST_F(SettingsHubWindow, RoutesFromOtherWindowsOpenTheirPages) {
    // The dialog functions reach the hub through this hook. The fixture does not reset it, so the
    // test clears it at the end.
    SettingsHub_SetOpenHook(&SettingsHub_Open);
    const HWND console = Target({5201});
    INT_KT_ShowGuardrailsDialog(console);
    hub_ = SettingsHub_Window();
    ASSERT_NE(hub_, nullptr);
    EXPECT_EQ(SettingsHub_ActivePage(), kHubPageTrading);
    EXPECT_EQ(SettingsHub_ActiveSubPage(), 2);
    EXPECT_EQ(SettingsHub_TargetName(), "Trading console");
    INT_KT_ShowProviderDialog(console);
    EXPECT_EQ(SettingsHub_ActivePage(), kHubPageProvider);
    INT_KT_ShowSchedIQDialogEx(console, true);
    EXPECT_EQ(SettingsHub_ActivePage(), kHubPageScheduler);
    // The flag leads to the last Scheduler sub-page.
    EXPECT_EQ(SettingsHub_ActiveSubPage(), 6);
    SettingsHub_SetOpenHook(nullptr);
}

// Command sends only the notification and no mouse input, so the change of state has to come from
// the hub's own handling of WM_COMMAND.
TEST_F(SettingsHubWindow, OwnerDrawnCheckBoxesToggleOnTheirClick) {
    Open(kHubPageScheduler, 0);
    ASSERT_FALSE(Checked(7652));
    Command(7652);  // no action of its own
    EXPECT_TRUE(Checked(7652));
    Command(7652);
    EXPECT_FALSE(Checked(7652));
    // The same control id with another notification code; without a check of the code, gaining
    // focus would tick the box.
    Command(7652, EN_SETFOCUS);  // not a click
    EXPECT_FALSE(Checked(7652));
}

TEST_F(SettingsHubWindow, TimerAndWorkerCompletionsAreForwardedAndKeepEdits) {
    Open(kHubPageTrading, 2);
    EditTradingField();
    SendMessageW(hub_, WM_TIMER, kSettingsHubTimerId, 0);
    SendMessageW(hub_, WM_TIMER, 77, 0);  // not the hub's timer
    SendMessageW(hub_, WM_ST_TRANSCRIBE_DONE, 1, 0);
    SendMessageW(hub_, WM_ST_RUN_DONE, 0, 0);
    SendMessageW(hub_, WM_ST_DELETE_DONE, 0, 0);
    // Four entries for five messages: the timer with id 77 was dropped, and the others arrived in
    // the order sent.
    EXPECT_EQ(g_forwarded, (std::vector<UINT>{WM_TIMER, WM_ST_TRANSCRIBE_DONE, WM_ST_RUN_DONE, WM_ST_DELETE_DONE}));
    // A forwarded completion must not refill the page, or FakeFill would put the staged text over
    // what the user typed.
    EXPECT_EQ(Text(5703), "9");
    EXPECT_TRUE(SettingsHub_PageModified(kHubPageTrading));

    // The fallback registration is cleared on destruction only while it names the hub.
    g_fallback = hub_;
    DestroyWindow(hub_);
    EXPECT_EQ(g_fallback, nullptr);
    Open(kHubPageTrading, 0);
    // A window without signature controls is enough here, as only its handle is compared.
    const HWND other = Target({});
    g_fallback = other;
    DestroyWindow(hub_);
    // Clearing without the comparison would take away a registration that another window made
    // after the hub.
    EXPECT_EQ(g_fallback, other);
}

TEST_F(SettingsHubWindow, ScrollsByKeysWheelAndBarWithinItsRange) {
    Open(kHubPageTrading, 3);  // Paper Wallet: 450 pixels of content
    SetWindowPos(hub_, nullptr, 0, 0, 800, 520, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(hub_, &client);
    // The viewport is the client height less 216, and the maximum is the content that does not
    // fit. With a client height of 481, for example, 450 - 265 = 185.
    const int32_t maximum = 450 - client.bottom + 216;
    // One page step is 160, so a smaller maximum would make the expected Page Up offset negative.
    ASSERT_GT(maximum, 160);
    EXPECT_EQ(SettingsHub_MaxScroll(), maximum);
    const auto wheel = [&](int delta) { SendMessageW(hub_, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), 0); };
    struct Step {
        const char* what;
        std::function<void()> act;
        int32_t offset;
    } steps[] = {
        {"wheel up at the top", [&] { wheel(WHEEL_DELTA); }, 0},
        {"wheel zero delta", [&] { wheel(0); }, 40},
        {"wheel three notches", [&] { wheel(-3 * WHEEL_DELTA); }, 80},
        {"line up", [&] { SendMessageW(hub_, WM_VSCROLL, SB_LINEUP, 0); }, 40},
        {"page down bar", [&] { SendMessageW(hub_, WM_VSCROLL, SB_PAGEDOWN, 0); }, 80},
        {"Page Down", [&] { SendMessageW(hub_, WM_KEYDOWN, VK_NEXT, 0); }, std::min(240, maximum)},
        {"End", [&] { SendMessageW(hub_, WM_KEYDOWN, VK_END, 0); }, maximum},
        {"Page Down at the end", [&] { SendMessageW(hub_, WM_KEYDOWN, VK_NEXT, 0); }, maximum},
        {"Page Up", [&] { SendMessageW(hub_, WM_KEYDOWN, VK_PRIOR, 0); }, maximum - 160},
        {"Home", [&] { SendMessageW(hub_, WM_KEYDOWN, VK_HOME, 0); }, 0},
        {"bottom", [&] { SendMessageW(hub_, WM_VSCROLL, SB_BOTTOM, 0); }, maximum},
        {"thumb drag ignored", [&] { SendMessageW(hub_, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 3), 0); }, maximum},
        {"top", [&] { SendMessageW(hub_, WM_VSCROLL, SB_TOP, 0); }, 0},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(SettingsHub_ScrollOffset(), step.offset) << step.what;
    }
    // A key pressed on a control reaches the hub through the control's subclass.
    SendMessageW(GetDlgItem(hub_, 5801), WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(SettingsHub_ScrollOffset(), maximum);
    // The first row now lies above the viewport: it stays in place but paints nothing.
    const RECT first = RectOf(5801);
    EXPECT_EQ(first.top, kHubViewportTop - maximum);
    RECT region{};
    // An empty window region, unlike hiding, leaves the control visible to IsWindowVisible and
    // able to keep the focus.
    EXPECT_EQ(GetWindowRgnBox(GetDlgItem(hub_, 5801), &region), NULLREGION);
    // The focus notification of a control below the viewport brings it in.
    SendMessageW(hub_, WM_KEYDOWN, VK_HOME, 0);
    SendMessageW(hub_, kSettingsHubFocusMessage, 7704, 0);
    const RECT line = RectOf(7704);
    // The hub scrolls just far enough for the line's lower edge to touch the top of the footer.
    EXPECT_EQ(line.bottom, client.bottom - kHubFooterHeight);
    EXPECT_GT(SettingsHub_ScrollOffset(), 0);
}

TEST_F(SettingsHubWindow, AControlHalfInTheViewportIsClippedToIt) {
    Open(kHubPageTrading, 3);
    SetWindowPos(hub_, nullptr, 0, 0, 800, 520, SWP_NOZORDER | SWP_NOACTIVATE);
    SettingsHub_ScrollTo(20);  // the first row (28 high) starts 20 pixels above the viewport
    RECT region{};
    ASSERT_EQ(GetWindowRgnBox(GetDlgItem(hub_, 5801), &region), SIMPLEREGION);
    // Region coordinates count from the control's own top left corner: the upper 20 pixels are cut
    // off and the last 8 of the 28 remain.
    EXPECT_EQ(region.top, 20);
    EXPECT_EQ(region.bottom, 28);
    // GetWindowRgnBox returns ERROR for a window that has no region set.
    EXPECT_EQ(GetWindowRgnBox(GetDlgItem(hub_, kHubApply), &region), ERROR) << "the footer is never clipped";
}

TEST_F(SettingsHubWindow, LayoutRulesHoldDownToANarrowWindow) {
    Open(kHubPageIQTools, 0);
    int32_t offset = 0;
    // The size is passed in and the window itself is not resized; RectOf reads the child positions
    // in client coordinates, so the checks hold whatever the real size is.
    SettingsHub_Layout(hub_, 320, 600, kHubPageIQTools, 0, offset);
    // A page button is (320 - 54) / 4 = 66 wide, and button i starts at 18 + i * (66 + 8), which
    // gives 92 for the second one.
    EXPECT_EQ(RectOf(7602).left, 66 + 26);
    EXPECT_EQ(RectOf(7602).right - RectOf(7602).left, 66);
    EXPECT_EQ(RectOf(7611).left, 18 + 40);
    EXPECT_EQ(RectOf(7611).right - RectOf(7611).left, 32);
    EXPECT_EQ(RectOf(kHubStatus).right - RectOf(kHubStatus).left, 300 - 280) << "content width 300";
    EXPECT_EQ(RectOf(5440).top, RectOf(5434).top + 38) << "narrow: presets on a row of their own";

    const int32_t maximum = SettingsHub_Layout(hub_, 1000, 700, kHubPageIQTools, 0, offset);
    EXPECT_EQ(maximum, 0) << "330 of content fits 700 - 216";
    EXPECT_EQ(RectOf(5440).top, RectOf(5434).top) << "wide: presets beside the pipeline buttons";
    EXPECT_EQ(RectOf(5440).left, 964 - 278);
    EXPECT_EQ(RectOf(kHubCancel).left, 1000 - 106);
    EXPECT_EQ(RectOf(kHubCancel).top, 700 - 44);
    // The same rule at a width of 1000: (1000 - 54) / 4 = 236, and the fourth button starts at 18
    // + 3 * (236 + 8) = 750.
    EXPECT_EQ(RectOf(7604).left, 3 * ((1000 - 54) / 4) + 42);
}

TEST_F(SettingsHubWindow, ScreenshotsInBothThemes) {
    KT_EnsureThemeBrushes();
    for (const wchar_t* theme : {L"", L"--lcars"}) {
        INT_ApplyThemeFromText(theme);
        const std::wstring name = INT_Theme_IsLcars() ? L"lcars" : L"standard";
        SCOPED_TRACE(plain::Utf8(name));
        for (const char* mode : {"paper", "live"}) {
            // Set before Open, and the hub is destroyed after each picture, so every badge is
            // drawn by a new window that starts with this mode.
            KT_Settings().execution_mode = mode;
            ASSERT_NE(Open(kHubPageTrading, 2), nullptr);
            SetForegroundWindow(hub_);
            // Paints the hub and its children at once; otherwise the capture could run before the
            // pending WM_PAINT messages are handled.
            RedrawWindow(hub_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            const testenv::ClientShot shot = testenv::CaptureClient(hub_);
            ASSERT_GT(shot.width, 0);
            const COLORREF background = RGB(18, 24, 32);
            EXPECT_TRUE(shot.Near(5, 5, background));
            EXPECT_TRUE(shot.Near(shot.width - 5, shot.height / 2, background));
            const RECT badge = RectOf(kHubModeBadge);
            EXPECT_EQ(badge.left, shot.width - 248);
            const COLORREF badgeColour = std::string(mode) == "live" ? RGB(118, 34, 38) : RGB(22, 82, 58);
            // Sampled 3 pixels inside the corner, to stay clear of the badge text.
            EXPECT_TRUE(shot.Near(badge.left + 3, badge.top + 3, badgeColour)) << mode;
            const RECT apply = RectOf(kHubApply);
            EXPECT_EQ(apply.left, shot.width - 290);
            EXPECT_EQ(apply.top, shot.height - 44);
            EXPECT_TRUE(shot.Near(apply.left + 4, apply.top + 4, RGB(58, 66, 76), 12)) << "the button is drawn";
            const RECT field = RectOf(5701);
            EXPECT_GE(field.top, kHubViewportTop);
            EXPECT_TRUE(shot.Near(field.left + 6, field.top + 6, RGB(0, 0, 0), 12)) << "edits are black";
            EXPECT_TRUE(shot.Save(L"settings_hub_" + name + L"_" + plain::Wide(mode) + L".bmp"));
            DestroyWindow(hub_);
        }
    }
    // The theme is shared by the whole process, so it is put back for the tests that run
    // afterwards.
    INT_ApplyThemeFromText(L"");
}

}  // namespace

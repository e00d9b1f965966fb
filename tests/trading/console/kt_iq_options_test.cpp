// Shared schedule and IQ options: which window a settings edit is for, and copying the options between the
// console's settings and the trade console or a stand-in of the other kinds of target window.
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "kt_fixture.h"
#include "trading/console/kt_iq_options.h"
#include "trading/console/kt_result_console.h"

namespace {

// A hidden window with child controls under the given ids: a stand-in for a window of one of the target kinds.
class StandIn {
  public:
    // Without a parent the window is a top-level popup; with one it is a child window, so a walk
    // up the parents passes through it. Neither style includes WS_VISIBLE, so nothing shows on the
    // screen.
    explicit StandIn(std::initializer_list<int> ids = {}, HWND parent = nullptr) {
        window_ = CreateWindowExA(0, "STATIC", "stand-in", parent != nullptr ? WS_CHILD : WS_POPUP, 0, 0, 400, 300,
                                  parent, nullptr, GetModuleHandleA(nullptr), nullptr);
        // Plain STATIC controls are enough here: a window's kind is told by which control ids
        // exist in it, not by their class.
        for (int id : ids) {
            Add("STATIC", id, 0);
        }
    }
    // DestroyWindow takes the child windows with it, so controls made by Add need no release of
    // their own.
    ~StandIn() { DestroyWindow(window_); }
    // A copy would hold the same handle and destroy the window a second time.
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    HWND hwnd() const { return window_; }
    // For a child window the menu argument carries the control id, hence the widening cast from
    // int to a handle. The height of 200 matters for a combo box, where it includes the drop-down
    // list. Tests use the returned handle as the starting point of a walk up the parents.
    HWND Add(const char* cls, int id, DWORD style) {
        return CreateWindowExA(0, cls, "", WS_CHILD | style, 0, 0, 100, 200, window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    }
    // The buffer holds 511 characters and a terminator; longer text is cut off.
    std::string Text(int id) const {
        char buffer[512] = {};
        GetDlgItemTextA(window_, id, buffer, sizeof(buffer));
        return buffer;
    }
    void SetText(int id, const std::string& text) const { SetDlgItemTextA(window_, id, text.c_str()); }
    bool Checked(int id) const { return IsDlgButtonChecked(window_, id) == BST_CHECKED; }
    void Check(int id, bool on) const { CheckDlgButton(window_, id, on ? BST_CHECKED : BST_UNCHECKED); }
    // CB_ERR, which is -1, comes back when nothing is selected; ComboText relies on that.
    LRESULT Selected(int id) const { return SendDlgItemMessageA(window_, id, CB_GETCURSEL, 0, 0); }
    // The combos have no CBS_SORT style, so each item goes to the end of the list and its index
    // follows the order given here.
    void AddItems(int id, std::initializer_list<const char*> items) const {
        for (const char* item : items) {
            SendDlgItemMessageA(window_, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        }
    }
    void Select(int id, int index) const { SendDlgItemMessageA(window_, id, CB_SETCURSEL, index, 0); }

  private:
    HWND window_ = nullptr;
};

// Runs parallel to kChainWords: entry i is the check box for word i, so 2133 is "multivote", 2137
// is "debate" and 2206 is "betterprompt". A change to one array needs the same change in the other
// and in the bound of 8 in GetChain.
const int kChainBoxes[] = {2131, 2132, 2133, 2134, 2135, 2136, 2137, 2206};
const char* const kChainWords[] = {"chainofthought", "selfcritique", "multivote", "validate",
                                   "crossresolve",   "ensemble",     "debate",    "betterprompt"};
// Not every edit holds a plain number: the tests put a date with a time into 2104 and a time of
// day into 2106.
const int kNumberEdits[] = {2104, 2105, 2106, 2108, 2109, 2160, 2161, 2168, 2162, 2164, 2165, 2166, 2167, 2179};
// The constructor of TimerDialog fills only the first three; 2169, 2170 and 2171 start with empty
// lists, so a word must be added before it can be selected.
const int kWordCombos[] = {2172, 2328, 2163, 2169, 2170, 2171};

// A timer dialog with every control that carries shared settings, its combos filled as the dialog fills them.
class TimerDialog : public StandIn {
  public:
    TimerDialog() {
        // The order of the items fixes the indexes the tests use: "weekly" is 3 and "hourly
        // window" is 4. That last item has a space where the setting's word, "hourly_window", has
        // an underscore.
        Add("COMBOBOX", 2103, CBS_DROPDOWNLIST);
        AddItems(2103, {"once", "interval", "daily", "weekly", "hourly window"});
        for (int id : kNumberEdits) {
            Add("EDIT", id, ES_AUTOHSCROLL);
        }
        for (int id : kWordCombos) {
            Add("COMBOBOX", id, CBS_DROPDOWNLIST);
        }
        AddItems(2172, {"auto", "fanout", "pipeline"});
        AddItems(2328, {"legacy_inproc", "phase1_stability", "phase2_canary"});
        AddItems(2163, {"vote", "synthesize"});
        for (int id : {2130, 2178, 2199}) {
            Add("BUTTON", id, BS_AUTOCHECKBOX);
        }
        for (int id : kChainBoxes) {
            Add("BUTTON", id, BS_AUTOCHECKBOX);
        }
        // Receives the message that a push leaves in the dialog.
        Add("STATIC", 2115, 0);
    }
    // Gives an empty string when nothing is selected. CB_GETLBTEXT is not told the buffer's size,
    // so list words must stay shorter than 128 characters.
    std::string ComboText(int id) const {
        const LRESULT index = Selected(id);
        char buffer[128] = {};
        if (index >= 0) {
            SendDlgItemMessageA(hwnd(), id, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(buffer));
        }
        return buffer;
    }
    // Selects the item that equals the text, adding it first if the list lacks it. The search
    // starts from the top (-1) and ignores case: "PIPELINE" selects the existing "pipeline", while
    // "canary" is not a whole item and is added after "phase2_canary".
    void Choose(int id, const char* text) const {
        LRESULT index = SendDlgItemMessageA(hwnd(), id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                            reinterpret_cast<LPARAM>(text));
        if (index < 0) {
            index = SendDlgItemMessageA(hwnd(), id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        Select(id, static_cast<int>(index));
    }
};

// What the stand-ins of the other windows' routines saw.
struct Calls {
    // One entry for each logged call, in call order, so a test can check the sequence as well as
    // the calls themselves. The two weekday routines leave no entry.
    std::vector<std::string> log;
    std::string weekdays = "mon,wed";  // the timer dialog's weekday boxes
};
// The routines are free functions whose arguments carry no test state, so they record into this
// one shared object. It outlives a single test, which is why SetUp resets it.
Calls& Seen() {
    static Calls calls;
    return calls;
}
std::string GetWeekdays(HWND) {
    return Seen().weekdays;
}
// Stores what a push sends, so that a later capture through GetWeekdays reads the same days back.
void SetWeekdays(HWND, const std::string& weekdays) {
    Seen().weekdays = weekdays;
}
// The chain from the boxes in the dialog's fixed order, as the timer dialog reads it.
std::string GetChain(HWND dialog) {
    std::string chain;
    // This order, not that of the box ids, decides the result: with 2132 and 2133 checked the
    // chain is "multivote,selfcritique", although the box for "selfcritique" has the lower id.
    for (const char* word : {"betterprompt", "chainofthought", "multivote", "selfcritique", "crossresolve", "ensemble",
                             "debate", "validate"}) {
        for (size_t i = 0; i < 8; ++i) {
            if (std::string(kChainWords[i]) == word && IsDlgButtonChecked(dialog, kChainBoxes[i]) == BST_CHECKED) {
                // The comma goes in front of every word but the first, so no box checked gives an
                // empty chain and one box gives a word without a comma.
                chain += (chain.empty() ? "" : ",") + std::string(word);
            }
        }
    }
    return chain;
}
void UpdateStatus(HWND) {
    Seen().log.push_back("status");
}
// The id goes into the log because the test of the dialog slot checks which option control was
// passed.
void ParseToShared(HWND, int32_t id) {
    Seen().log.push_back("parse " + std::to_string(id));
}
void ApplySharedIqConfig(HWND, int32_t id) {
    Seen().log.push_back("apply " + std::to_string(id));
}
void LoadShared() {
    Seen().log.push_back("load chat");
}
void ApplyShared(HWND) {
    Seen().log.push_back("apply chat");
}

KT_SharedIqHooks AllHooks() {
    KT_SharedIqHooks hooks;
    hooks.getWeekdays = &GetWeekdays;
    hooks.setWeekdayChecks = &SetWeekdays;
    hooks.getIqToolChain = &GetChain;
    hooks.updateStatus = &UpdateStatus;
    hooks.parseToShared = &ParseToShared;
    hooks.applySharedIqConfig = &ApplySharedIqConfig;
    hooks.loadShared = &LoadShared;
    hooks.applyShared = &ApplyShared;
    return hooks;
}

class KtIqOptions : public ktfix::ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // Clears the log and restores the weekdays "mon,wed" that an earlier test may have
        // replaced.
        Seen() = Calls();
        INT_KT_SetSharedIqHooks(AllHooks());
    }
    void TearDown() override {
        // The routines and the option control id are kept outside the fixture, so they are put
        // back here or the next test would inherit them. An id of 0 brings back the default.
        INT_KT_SetSharedIqHooks({});
        INT_KT_SetDialogSlotOptionCtlId(0);
    }
};

TEST_F(KtIqOptions, WindowKindsBySignatureControls) {
    struct Case {
        const char* name;
        std::initializer_list<int> ids;
        // The first four flags are the expected answers of the four kind tests. The last is for
        // INT_KT_FindDialogSlot, which also demands control 2001, while INT_KT_IsDialogSlotWindow
        // accepts a slot without it.
        bool timer, console, slot, chat, strictSlot;
    };
    const Case cases[] = {
        {"timer dialog", {2103}, true, false, false, false, false},
        {"trade console", {5201}, false, true, false, false, false},
        {"dialog slot without 2001", {2003, 2023, 2074, 2228}, false, false, true, false, false},
        {"dialog slot with 2001", {2001, 2003, 2023, 2074, 2228}, false, false, true, false, true},
        {"slot missing 2228", {2001, 2003, 2023, 2074}, false, false, false, false, false},
        {"chat window", {7017, 7018, 7019}, false, false, false, true, false},
        {"chat missing 7019", {7017, 7018}, false, false, false, false, false},
        {"no signature", {5202, 2104}, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandIn window(c.ids);
        EXPECT_EQ(INT_KT_IsSchedulerTimerWindow(window.hwnd()), c.timer);
        EXPECT_EQ(INT_KT_IsTradingConsoleWindow(window.hwnd()), c.console);
        EXPECT_EQ(INT_KT_IsDialogSlotWindow(window.hwnd()), c.slot);
        EXPECT_EQ(INT_KT_IsChatWindow(window.hwnd()), c.chat);
        EXPECT_EQ(INT_KT_FindSettingsTarget(window.hwnd()), window.hwnd()) << "itself, whether or not a target";
        // Unlike the settings target, this search does not fall back to the window it was given:
        // it returns null when no slot is found.
        EXPECT_EQ(INT_KT_FindDialogSlot(window.hwnd()), c.strictSlot ? window.hwnd() : nullptr);
    }
    EXPECT_FALSE(INT_KT_IsSchedulerTimerWindow(nullptr) || INT_KT_IsTradingConsoleWindow(nullptr) ||
                 INT_KT_IsDialogSlotWindow(nullptr) || INT_KT_IsChatWindow(nullptr));
    EXPECT_EQ(INT_KT_FindSettingsTarget(nullptr), nullptr);
    EXPECT_EQ(INT_KT_FindDialogSlot(nullptr), nullptr);
}

// The walk tests the window and at most 11 ancestors.
TEST_F(KtIqOptions, TargetIsTheNearestKnownAncestorWithinTwelveWindows) {
    StandIn console({5201});
    std::vector<std::unique_ptr<StandIn>> levels;  // levels[i] lies i + 1 levels below the console
    HWND parent = console.hwnd();
    // Each window becomes the parent of the next, which makes one unbroken chain of twelve windows
    // without signature controls under the console.
    for (int depth = 1; depth <= 12; ++depth) {
        levels.push_back(std::make_unique<StandIn>(std::initializer_list<int>{}, parent));
        parent = levels.back()->hwnd();
    }
    EXPECT_EQ(INT_KT_FindSettingsTarget(levels[0]->hwnd()), console.hwnd());
    // The walk tests this window, then levels[9] down to levels[0], which makes eleven; the
    // console is the twelfth and last window tested.
    EXPECT_EQ(INT_KT_FindSettingsTarget(levels[10]->hwnd()), console.hwnd());      // 11 levels below
    // From here the console would be the thirteenth window, out of reach, so the answer falls back
    // to the starting window.
    EXPECT_EQ(INT_KT_FindSettingsTarget(levels[11]->hwnd()), levels[11]->hwnd());  // 12 levels below

    // A panel inside a timer dialog; the nearest target wins over a farther one.
    StandIn timer({2103}, console.hwnd());
    // The walk from the edit passes the edit, the panel and then the timer dialog, and stops
    // there, although the console above it is a target too.
    StandIn panel({}, timer.hwnd());
    const HWND edit = panel.Add("EDIT", 2105, 0);
    EXPECT_EQ(INT_KT_FindSettingsTarget(edit), timer.hwnd());

    StandIn slot({2001, 2003, 2023, 2074, 2228});
    StandIn slotPanel({}, slot.hwnd());
    EXPECT_EQ(INT_KT_FindDialogSlot(slotPanel.Add("EDIT", 2024, 0)), slot.hwnd());
    // Above this edit lie a panel, a timer dialog and a console, none of them a slot, so the
    // answer is null.
    EXPECT_EQ(INT_KT_FindDialogSlot(edit), nullptr);
}

TEST_F(KtIqOptions, CaptureFromATimerDialogReadsEverySharedOption) {
    TimerDialog dialog;
    dialog.Select(2103, 3);
    // The surrounding spaces check that the text is trimmed; 2108 below does the same for an hour.
    dialog.SetText(2104, " 2026-03-14 10:00 ");
    dialog.SetText(2105, "15");
    dialog.SetText(2106, "09:30");
    dialog.SetText(2108, " 7 ");
    dialog.SetText(2109, "21");
    dialog.Check(2130, false);
    dialog.Check(2178, true);
    dialog.Check(2199, true);
    dialog.Check(2133, true);
    dialog.Check(2137, true);
    // Choose ignores case, so this selects the list's own "pipeline". The next line differs:
    // "canary" becomes a new item, and the capture must turn it into "phase2_canary".
    dialog.Choose(2172, "PIPELINE");
    dialog.Choose(2328, "canary");
    dialog.Choose(2163, "Synthesize");
    dialog.Choose(2169, "logic");
    dialog.Choose(2170, "parallel");
    dialog.Choose(2171, "nonsense");
    const std::pair<int, const char*> numbers[] = {{2160, "7.5"},     {2161, "2.5"}, {2168, "80"},
                                                   {2162, "5 votes"}, {2164, "3"},   {2165, "4"},
                                                   {2166, "2.4"},     {2167, "6"},   {2179, "45"}};
    for (const auto& n : numbers) {
        dialog.SetText(n.first, n.second);
    }
    KT_ConsoleSettings& s = KT_Settings();
    // Both flags start at 1 so that the zeros expected below can only come from the capture. Box
    // 2130, left unchecked, stands for use_direct.
    s.run_now_after_save = 1;
    s.use_direct = 1;

    INT_KT_CaptureSharedIqFromTarget(dialog.hwnd());
    EXPECT_EQ(s.schedule_mode, "weekly");
    EXPECT_EQ(s.run_at, "2026-03-14 10:00");
    EXPECT_EQ(s.interval_text, "15");
    EXPECT_EQ(s.daily_time, "09:30");
    EXPECT_EQ(s.hour_start, "7");
    EXPECT_EQ(s.hour_end, "21");
    // Comes from the weekday routine, not from a control: it is the initial value in Calls.
    EXPECT_EQ(s.weekdays, "mon,wed");
    EXPECT_EQ(s.run_now_after_save, 0);
    EXPECT_EQ(s.iq_chain, "multivote,debate");
    EXPECT_EQ(s.use_direct, 0);
    EXPECT_EQ(s.use_iqtools, 1);
    EXPECT_EQ(s.delay_until_free, 1);
    EXPECT_EQ(s.iq_exec_mode, "pipeline");
    EXPECT_EQ(s.iq_guard_profile, "phase2_canary");
    EXPECT_EQ(s.mv_mode, "synthesize");
    EXPECT_EQ(s.val_validation_type, "logic");
    EXPECT_EQ(s.ens_merge_strategy, "parallel");
    EXPECT_EQ(s.deb_conclusion_type, "both");  // an unknown word normalises
    // Rounded to the nearest whole number, halves to the even neighbour.
    EXPECT_EQ(s.cot_max_steps, 8);
    // 2.5 lies halfway between 2 and 3 and goes to the even 2, just as 7.5 above goes to 8.
    // Rounding halves upward would give 3 here.
    EXPECT_EQ(s.self_iterations, 2);
    EXPECT_EQ(s.self_quality_threshold, 80);
    // The edit holds "5 votes": the leading number counts and the words after it are ignored.
    EXPECT_EQ(s.mv_vote_count, 5);
    EXPECT_EQ(s.val_max_attempts, 3);
    EXPECT_EQ(s.cross_max_rounds, 4);
    EXPECT_EQ(s.ens_aspect_count, 2);
    EXPECT_EQ(s.deb_rounds, 6);
    EXPECT_EQ(s.soft_timeout_seconds, 45);
}

// Pushing writes every shared option into the dialog; reading it back gives the same settings.
TEST_F(KtIqOptions, PushIntoATimerDialogAndReadBack) {
    TimerDialog dialog;
    for (int id : kChainBoxes) {
        dialog.Check(id, true);  // boxes the chain does not name must end unchecked
    }
    KT_ConsoleSettings& s = KT_Settings();
    s.schedule_mode = "hourly_window";
    s.run_at = "2026-03-15 08:00";
    s.interval_text = "20";
    s.daily_time = "07:45";
    s.weekdays = "sat,sun";
    s.hour_start = "9";
    s.hour_end = "17";
    s.use_direct = 1;
    s.use_iqtools = 1;
    s.delay_until_free = 0;
    s.iq_chain = "multivote,debate";
    s.iq_exec_mode = "fanout";
    s.iq_guard_profile = "phase1_stability";
    s.mv_mode = "vote";
    s.val_validation_type = "code";
    s.ens_merge_strategy = "sequential";
    s.deb_conclusion_type = "synthesis";
    s.cot_max_steps = 9;
    s.self_iterations = 3;
    s.self_quality_threshold = 70;
    s.mv_vote_count = 4;
    s.val_max_attempts = 5;
    s.cross_max_rounds = 3;
    s.ens_aspect_count = 6;
    s.deb_rounds = 2;
    s.soft_timeout_seconds = 120;
    // A real copy, needed because s refers to the live settings, which are reset and captured
    // again further down.
    const KT_ConsoleSettings pushed = s;

    INT_KT_PushSharedIqToTarget(dialog.hwnd());
    // The position of "hourly window" in the list filled by TimerDialog.
    EXPECT_EQ(dialog.Selected(2103), 4);
    EXPECT_EQ(dialog.Text(2105), "20");
    EXPECT_EQ(dialog.Text(2160), "9");
    EXPECT_EQ(dialog.Text(2179), "120");
    EXPECT_TRUE(dialog.Checked(2130));
    EXPECT_FALSE(dialog.Checked(2199));
    for (int id : kChainBoxes) {
        EXPECT_EQ(dialog.Checked(id), id == 2133 || id == 2137) << id;
    }
    EXPECT_EQ(dialog.ComboText(2172), "fanout");
    EXPECT_EQ(dialog.ComboText(2169), "code");  // a word the list lacked is added
    EXPECT_EQ(Seen().weekdays, "sat,sun");
    EXPECT_EQ(dialog.Text(2115), "Shared schedule/IQ options updated.");
    // The status routine runs exactly once in a push, and none of the slot or chat routines is
    // called for a timer dialog.
    EXPECT_EQ(Seen().log, std::vector<std::string>{"status"});

    // Back to the defaults, so that the values compared below must have come out of the dialog and
    // not have stayed from before the push.
    s = KT_ConsoleSettings();
    INT_KT_CaptureSharedIqFromTarget(dialog.hwnd());
    const auto same = [&](const char* what, const std::string& a, const std::string& b) { EXPECT_EQ(a, b) << what; };
    same("schedule", s.schedule_mode, pushed.schedule_mode);
    same("run at", s.run_at, pushed.run_at);
    same("daily", s.daily_time, pushed.daily_time);
    same("weekdays", s.weekdays, pushed.weekdays);
    same("hours", s.hour_start + "-" + s.hour_end, pushed.hour_start + "-" + pushed.hour_end);
    same("chain", s.iq_chain, pushed.iq_chain);
    same("exec mode", s.iq_exec_mode, pushed.iq_exec_mode);
    same("guard", s.iq_guard_profile, pushed.iq_guard_profile);
    // The four words are joined into one string on each side, so a single comparison covers them
    // all.
    same("words", s.mv_mode + s.val_validation_type + s.ens_merge_strategy + s.deb_conclusion_type,
         pushed.mv_mode + pushed.val_validation_type + pushed.ens_merge_strategy + pushed.deb_conclusion_type);
    using IntField = int32_t KT_ConsoleSettings::*;
    // Pointers to members let one loop compare all the whole-number options and flags; a new
    // int32_t option needs only another entry here.
    const IntField counts[] = {&KT_ConsoleSettings::cot_max_steps,
                               &KT_ConsoleSettings::self_iterations,
                               &KT_ConsoleSettings::self_quality_threshold,
                               &KT_ConsoleSettings::mv_vote_count,
                               &KT_ConsoleSettings::val_max_attempts,
                               &KT_ConsoleSettings::cross_max_rounds,
                               &KT_ConsoleSettings::ens_aspect_count,
                               &KT_ConsoleSettings::deb_rounds,
                               &KT_ConsoleSettings::soft_timeout_seconds,
                               &KT_ConsoleSettings::use_direct,
                               &KT_ConsoleSettings::use_iqtools,
                               &KT_ConsoleSettings::delay_until_free};
    for (IntField field : counts) {
        EXPECT_EQ(s.*field, pushed.*field);
    }
}

TEST_F(KtIqOptions, CaptureFromTheTradeConsole) {
    struct Case {
        const char* name;
        const char* interval;
        bool betterPrompt, multiVote;
        const char* wantInterval;
        const char* wantChain;
    };
    // The console overrides a setting only when it has something usable. An interval counts if it
    // begins with a positive number, and then the whole text is kept, as in "5 min"; "0", "soon"
    // and empty text leave the old "45". The chain is replaced only if at least one of the two
    // step boxes is checked.
    const Case cases[] = {
        {"a positive interval, BetterPrompt", "25", true, false, "25", "betterprompt"},
        {"MultiVote only", "5 min", false, true, "5 min", "multivote"},
        {"both steps", "30", true, true, "30", "betterprompt,multivote"},
        {"interval 0 and no step keep the old values", "0", false, false, "45", "debate,validate"},
        {"a non-number interval", "soon", false, false, "45", "debate,validate"},
        {"an empty interval", "", false, false, "45", "debate,validate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ktfix::ConsoleWindow console;
        KT_ConsoleSettings& s = KT_Settings();
        // The settings outlive the loop's console window, so each case starts from defaults plus
        // two old values that no row enters, which shows whether they were kept.
        s = KT_ConsoleSettings();
        s.interval_text = "45";
        s.iq_chain = "debate,validate";
        console.SetText(5207, c.interval);
        console.Check(5215, c.betterPrompt);
        console.Check(5216, c.multiVote);
        console.Check(5214, true);
        // Unchecked means the pair mode "manual"; checked goes with "ai", as the push test below
        // shows.
        console.Check(5248, false);
        // The single pair is trimmed, put in upper case and given a slash for the dash: " btc-usd
        // " becomes "BTC/USD".
        console.SetText(5249, " btc-usd ");
        // The list goes the other way, to lower case. Its spaces and empty entries are dropped and
        // the order is kept, which leaves "eth/usd,btc/usd".
        console.SetText(5250, " ETH/USD,, BTC/USD ,");
        INT_KT_CaptureSharedIqFromTarget(console.hwnd());
        EXPECT_EQ(s.interval_text, c.wantInterval);
        EXPECT_EQ(s.iq_chain, c.wantChain);
        EXPECT_EQ(s.use_iqtools, 1);
        EXPECT_EQ(s.pair_mode, "manual");
        EXPECT_EQ(s.pair_override, "BTC/USD");
        EXPECT_EQ(s.pair_whitelist, "eth/usd,btc/usd");
    }
}

TEST_F(KtIqOptions, PushIntoTheTradeConsoleShowsTheOptionsAndSaysSo) {
    ktfix::ConsoleWindow console;
    KT_ConsoleSettings& s = KT_Settings();
    s.schedule_mode = "daily";
    s.interval_text = "35";
    s.use_iqtools = 1;
    // Of these two steps only "multivote" is expected to show, in box 5216; box 5215 belongs to
    // "betterprompt" and must stay clear.
    s.iq_chain = "multivote,debate";
    s.pair_mode = "ai";
    s.pair_whitelist = "btc/usd";
    INT_KT_PushSharedIqToTarget(console.hwnd());
    EXPECT_EQ(console.Text(5207), "35");
    EXPECT_TRUE(console.Checked(5214));
    EXPECT_FALSE(console.Checked(5215));
    EXPECT_TRUE(console.Checked(5216));
    EXPECT_TRUE(console.Checked(5248));
    EXPECT_EQ(console.Text(5250), "btc/usd");
    // Searched for rather than compared whole, so other text in the result console does not
    // matter. The word in brackets is the schedule mode.
    EXPECT_NE(console.Text(kKtResultConsoleId).find("[Schedule/IQ] Updated (daily)"), std::string::npos);
    EXPECT_EQ(s.capture_suppressed, 0);
}

// The dialog slot and the chat window keep their own copy; their own routines move it.
TEST_F(KtIqOptions, DialogSlotAndChatWindowGoThroughTheirOwnRoutines) {
    // Control 2001 is left out on purpose: capturing and pushing need only the looser test for a
    // slot.
    StandIn slot({2003, 2023, 2074, 2228});
    StandIn chat({7017, 7018, 7019});
    INT_KT_CaptureSharedIqFromTarget(slot.hwnd());
    INT_KT_PushSharedIqToTarget(slot.hwnd());
    // Replaces the id passed to the slot's routines: the pushes before and after this line log
    // "apply 2024" and "apply 2050".
    INT_KT_SetDialogSlotOptionCtlId(2050);
    INT_KT_PushSharedIqToTarget(slot.hwnd());
    INT_KT_SetDialogSlotOptionCtlId(0);
    INT_KT_CaptureSharedIqFromTarget(chat.hwnd());
    INT_KT_PushSharedIqToTarget(chat.hwnd());
    EXPECT_EQ(Seen().log,
              (std::vector<std::string>{"parse 2024", "apply 2024", "apply 2050", "load chat", "apply chat"}));
    EXPECT_EQ(INT_KT_DialogSlotOptionCtlId(), kKtDialogSlotOptionDefaultId);
}

// Routines that are not installed are skipped; the console's settings still get their defaults.
TEST_F(KtIqOptions, MissingRoutinesAndUnknownWindowsChangeNothingButTheDefaults) {
    // SetUp has installed the full set, so it is removed here.
    INT_KT_SetSharedIqHooks({});
    KT_ConsoleSettings& s = KT_Settings();
    s.iq_chain = "debate";
    s.weekdays = "tue";
    TimerDialog dialog;
    // Box 2131 is "chainofthought", but without the chain routine the capture cannot learn of it,
    // and the old chain "debate" must stay.
    dialog.Check(2131, true);
    INT_KT_CaptureSharedIqFromTarget(dialog.hwnd());
    EXPECT_EQ(s.iq_chain, "debate");
    EXPECT_EQ(s.weekdays, "tue");
    INT_KT_PushSharedIqToTarget(dialog.hwnd());
    // Pushing the chain needs no routine: the boxes are set directly from "debate", which clears
    // 2131 and checks 2137.
    EXPECT_FALSE(dialog.Checked(2131));
    EXPECT_TRUE(dialog.Checked(2137));

    StandIn slot({2003, 2023, 2074, 2228});
    StandIn chat({7017, 7018, 7019});
    // It has one control id from the timer dialog and one from the console, but no signature
    // control, so it is no target and its text must survive the push.
    StandIn other({2104, 5207});
    other.SetText(2104, "untouched");
    // The cast is needed because the list's element type is deduced, and a bare nullptr would not
    // agree with HWND.
    for (HWND window : {slot.hwnd(), chat.hwnd(), other.hwnd(), static_cast<HWND>(nullptr)}) {
        s = KT_ConsoleSettings();
        INT_KT_CaptureSharedIqFromTarget(window);
        // Even with nothing to read from, a capture must leave usable settings: a schedule mode,
        // weekdays and a step count of at least 1.
        EXPECT_EQ(s.schedule_mode, "interval");
        EXPECT_EQ(s.weekdays, "mon,tue,wed,thu,fri");
        EXPECT_GE(s.cot_max_steps, 1);
        INT_KT_PushSharedIqToTarget(window);
    }
    EXPECT_EQ(other.Text(2104), "untouched");
    EXPECT_TRUE(Seen().log.empty());
}

}  // namespace

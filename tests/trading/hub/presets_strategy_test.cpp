// Strategy and money-management presets: the tables, the drop-downs, a preset written into the strategy page, the
// venue-driven auto-suggest with its touched flags, and the rule that the presets' own writes are never taken for
// the user's edits.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "trading/console/kt_authority.h"
#include "trading/console/kt_fixture.h"
#include "trading/console/kt_profile_binding.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/presets/strategy_presets.h"

namespace {

// Both prompts are the bare table texts. The auto-suggest tests append " Auto context: venue=...,
// provider=..." themselves, so a change to the suffix shows up apart from a change to the preset's
// own text.
constexpr const char* kPullbackPrompt = "Wait for pullback to trend zone then re-entry in trend direction.";
constexpr const char* kTrendPrompt = "Trade with trend; enter on pullbacks; trail stop below recent swing.";
constexpr const char* kFallbackPrompt = "Trade only if setup quality is high and reward/risk is >= 2.0.";
// Compared as plain text with KT_TouchedFlagsJson(), so the key order and the lack of blanks are
// part of what the tests expect.
constexpr const char* kNoFlags =
    "{\"strategy_preset_touched\":0,\"mm_preset_touched\":0,\"risk_touched\":0,\"max_drawdown_touched\":0,"
    "\"leverage_touched\":0,\"custom_prompt_touched\":0}";

// A strategy page that takes every change notification of its six controls for the user's edit, as a settings
// page does: it marks the trade console field that the control stands for (5901 -> 5208 ... 5906 -> 5213) and
// captures the form state. It counts the notifications so that a test can tell that a write did raise one.
class StrategyPage {
  public:
    // Builds the window without WS_VISIBLE, so it never shows, then the two drop-downs and the
    // four edits. The lists start empty; a test that needs items calls FillLists().
    StrategyPage() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "PresetsTestStrategyPage";
        RegisterClassA(&wc);  // fails harmlessly once the class exists
        window_ = CreateWindowExA(0, wc.lpszClassName, "page", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, wc.hInstance,
                                  nullptr);
        Add("COMBOBOX", kKtPageStrategyPreset, CBS_DROPDOWNLIST);
        Add("COMBOBOX", kKtPageMoneyPreset, CBS_DROPDOWNLIST);
        // Relies on the ids from kKtPageRisk to kKtPagePrompt being consecutive. The edits are
        // single-line on purpose: a multi-line edit sends no EN_CHANGE when its text is set by
        // WM_SETTEXT, and the tests need that notification.
        for (int id = kKtPageRisk; id <= kKtPagePrompt; ++id) {
            Add("EDIT", id, ES_AUTOHSCROLL);
        }
        // The counter is shared by all pages, so each new page restarts it; whatever an earlier
        // test or the creation of the controls raised is dropped.
        notifications_ = 0;
    }
    // Destroying the parent destroys its six child controls too.
    ~StrategyPage() { DestroyWindow(window_); }
    StrategyPage(const StrategyPage&) = delete;
    StrategyPage& operator=(const StrategyPage&) = delete;

    HWND hwnd() const { return window_; }
    HWND Item(int id) const { return GetDlgItem(window_, id); }
    // Returns an empty string for a missing control and cuts a text after 1023 characters, which
    // is more than the prompts compared here need.
    std::string Text(int id) const {
        char buffer[1024] = {};
        GetDlgItemTextA(window_, id, buffer, sizeof(buffer));
        return buffer;
    }
    // Setting the text of an edit makes Windows send EN_CHANGE to the parent, so this runs through
    // Proc just as real typing would, unless the edit belongs to another window.
    void Type(int id, const std::string& text) const { SetDlgItemTextA(window_, id, text.c_str()); }
    // The six texts 5901 to 5906.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        // Position in the result is the id minus kKtPageStrategyPreset: strategy, money
        // management, risk, drawdown, leverage, prompt. The expected lists in the tests follow the
        // same order.
        for (int id = kKtPageStrategyPreset; id <= kKtPagePrompt; ++id) {
            texts.push_back(Text(id));
        }
        return texts;
    }
    void FillLists() const {
        KT_FillStrategyPresetCombo(Item(kKtPageStrategyPreset));
        KT_FillMoneyMgmtCombo(Item(kKtPageMoneyPreset));
    }
    // Static because the count is kept for the class, not for one page.
    static int notifications() { return notifications_; }

  private:
    // Receives the children's notifications. For WM_COMMAND the low word of wp is the control id
    // and the high word is the notification code; for other messages the two values mean nothing,
    // which is why msg is tested as well before they are used.
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        const int id = LOWORD(wp);
        const int code = HIWORD(wp);
        // Windows sends no CBN_SELCHANGE for a CB_SETCURSEL made by a program, so a selection set
        // that way is not counted; text written into the edits is.
        const bool edited = code == EN_CHANGE || code == CBN_SELCHANGE || code == CBN_EDITCHANGE;
        if (msg == WM_COMMAND && edited && id >= kKtPageStrategyPreset && id <= kKtPagePrompt) {
            ++notifications_;
            // Shifts the page id to the console id by its offset: the risk edit is two after the
            // strategy box, so it marks 5208 + 2 = 5210. Nothing here checks for suppression, so
            // ignoring the presets' own writes is left to the two functions called.
            KT_MarkTouched(5208 + id - kKtPageStrategyPreset);
            INT_KT_CaptureFormState(hwnd, "ui:edit");
        }
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
    // For a child window the menu argument carries the control id, which is what GetDlgItem and
    // WM_COMMAND use later. The cast through INT_PTR widens the int to pointer size first.
    void Add(const char* cls, int id, DWORD style) {
        CreateWindowExA(0, cls, "", WS_CHILD | style, 0, 0, 200, 200, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    }
    HWND window_ = nullptr;
    // Has to be static: Proc is a plain callback with no StrategyPage object to count in.
    static inline int notifications_ = 0;
};

// Reads the items in list order. For a null window SendMessageA gives 0, and a failed count is
// CB_ERR (-1); either way the loop does not run and the result is empty. CB_GETLBTEXT is given no
// buffer size, so items must stay below 256 characters.
std::vector<std::string> ComboItems(HWND combo) {
    std::vector<std::string> items;
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char buffer[256] = {};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        items.push_back(buffer);
    }
    return items;
}

// The settings hub's current target, for the provider named in the auto-suggested prompt.
HWND g_target = nullptr;
// Handed over as a function, so g_target is read at each call and a test can switch targets
// without installing the source again.
HWND Target() {
    return g_target;
}

// Gives each test a console with a provider chosen, a strategy page with filled lists and a target
// source that points at that console. console_ and page_ are built before SetUp() runs.
class StrategyPresets : public ktfix::ConsoleTest {
  protected:
    void SetUp() override {
        ktfix::ConsoleTest::SetUp();
        console_.AddItems(5202, {"OpenAI", "LM-Studio"});
        // Index 1 is LM-Studio, the provider expected in the suggested prompts. Picking the second
        // item shows that the selection is read and not just the first entry.
        console_.Select(5202, 1);
        g_target = console_.hwnd();
        KT_SetStrategySettingsTargetSource(&Target);
        // The page therefore starts with the first item of each list selected and four empty
        // edits.
        page_.FillLists();
    }
    // Removes the source so that code running after this test cannot reach a window that went away
    // with the fixture.
    void TearDown() override { KT_SetStrategySettingsTargetSource(nullptr); }

    ktfix::ConsoleWindow console_;
    StrategyPage page_;
};

// Covers matching that ignores case and outer blanks, as in "  scalping ", and the difference
// between "User-defined", which gives five empty values, and a name outside the table, which gives
// the fallback.
TEST(StrategyPresetTable, NamesGiveTheirValuesAndOthersTheFallback) {
    struct Case {
        const char* name;
        KT_StrategyPresetParams want;
    };
    const Case cases[] = {
        {"  scalping ",
         {"Fixed Notional", "0.4", "2.0", "3", "Take small intraday moves with tight stops; stop after 3 losses."}},
        {"market structure break + retest",
         {"Volatility Scaled", "0.8", "3.5", "2",
          "Trade break of structure and retest of broken level in new trend direction."}},
        {"News Shock Fade",
         {"Fixed Risk %", "0.4", "1.8", "1",
          "Fade overreaction only after volatility cools and reversal structure is clear."}},
        {"DCA WITH TREND FILTER",
         {"Fixed Notional", "0.4", "2.0", "1", "Accumulate in tranches only when higher timeframe trend is aligned."}},
        {"User-defined", {"", "", "", "", ""}},
        {"", {"Fixed Risk %", "0.8", "4.0", "2", kFallbackPrompt}},
        {"Scalping Pro", {"Fixed Risk %", "0.8", "4.0", "2", kFallbackPrompt}},  // a prefix is no match
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with "x" so that a member the lookup leaves unwritten fails the comparison, above
        // all for "User-defined", where each value must really be emptied.
        KT_StrategyPresetParams got{"x", "x", "x", "x", "x"};
        KT_GetStrategyPresetParams(c.name, got);
        EXPECT_EQ(got.mm_preset, c.want.mm_preset);
        EXPECT_EQ(got.risk_pct, c.want.risk_pct);
        EXPECT_EQ(got.max_drawdown_pct, c.want.max_drawdown_pct);
        EXPECT_EQ(got.leverage, c.want.leverage);
        EXPECT_EQ(got.prompt, c.want.prompt);
    }
}

// Uses its own page and not the fixture's, whose lists are already filled; here the stale items
// have to be there before the first fill.
TEST(StrategyPresetLists, FillsReplaceTheItemsAndSelectTheFirst) {
    StrategyPage page;
    const HWND strategies = page.Item(kKtPageStrategyPreset);
    const HWND money = page.Item(kKtPageMoneyPreset);
    for (HWND combo : {strategies, money}) {
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("stale"));
    }
    page.FillLists();
    page.FillLists();  // a second fill replaces, it does not append

    const std::vector<std::string> names = ComboItems(strategies);
    // ASSERT stops the test on a wrong count, since the indexes up to 30 below would otherwise
    // read past the end of the vector.
    ASSERT_EQ(names.size(), 31u);
    EXPECT_EQ(names[0], "Trend Following");
    EXPECT_EQ(names[5], "Pullback Continuation");
    EXPECT_EQ(names[26], "Market Structure Break + Retest");
    EXPECT_EQ(names[30], "User-defined");
    EXPECT_EQ(page.Text(kKtPageStrategyPreset), "Trend Following");
    EXPECT_EQ(ComboItems(money),
              (std::vector<std::string>{"Soft Martingale", "Fixed Risk %", "Volatility Scaled", "Fixed Notional",
                                        "Reduced Neutral Override", "User-defined"}));
    EXPECT_EQ(page.Text(kKtPageMoneyPreset), "Soft Martingale");

    // A null combo must be tolerated; the test passes here simply by getting past both calls.
    KT_FillStrategyPresetCombo(nullptr);
    KT_FillMoneyMgmtCombo(nullptr);
}

TEST_F(StrategyPresets, ApplyWritesThePresetAndEmptyValuesLeaveControlsAlone) {
    // The lower-case name still selects the list's own spelling, "Breakout".
    KT_ApplyStrategyPresetToDialog(page_.hwnd(), "breakout");
    EXPECT_EQ(page_.Texts(),
              (std::vector<std::string>{"Breakout", "Volatility Scaled", "0.9", "3.5", "2",
                                        "Trade confirmed support/resistance breaks with volume; skip weak fakeouts."}));

    // The selection moves to "User-defined" while its empty values are skipped, so the Breakout
    // numbers and prompt stay on the page.
    KT_ApplyStrategyPresetToDialog(page_.hwnd(), "User-defined");
    EXPECT_EQ(page_.Texts(),
              (std::vector<std::string>{"User-defined", "Volatility Scaled", "0.9", "3.5", "2",
                                        "Trade confirmed support/resistance breaks with volume; skip weak fakeouts."}));

    // Outside the table: the selection stays (no item begins with the name), the fallback values are written.
    KT_ApplyStrategyPresetToDialog(page_.hwnd(), "Zigzag");
    EXPECT_EQ(page_.Texts(),
              (std::vector<std::string>{"User-defined", "Fixed Risk %", "0.8", "4.0", "2", kFallbackPrompt}));

    // A null page has to be ignored without a crash.
    KT_ApplyStrategyPresetToDialog(nullptr, "Breakout");
}

// The venue decides the preset when the page names none; a blank venue is the console's default venue, Kraken.
TEST_F(StrategyPresets, AutoSuggestTakesTheVenuePresetWhenThePageNamesNone) {
    struct Case {
        const char* venue;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"",
         {"Pullback Continuation", "Fixed Risk %", "0.8", "3.5", "2",
          std::string(kPullbackPrompt) + " Auto context: venue=Kraken, provider=LM-Studio."}},
        {" Kraken ",
         {"Pullback Continuation", "Fixed Risk %", "0.8", "3.5", "2",
          std::string(kPullbackPrompt) + " Auto context: venue=Kraken, provider=LM-Studio."}},
        {"binance",
         {"Trend Following", "Volatility Scaled", "0.8", "4.0", "2",
          std::string(kTrendPrompt) + " Auto context: venue=Binance, provider=LM-Studio."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.venue);
        INT_KT_SetCurrentVenue(c.venue);
        // Index -1 clears the selection. Without it the second and third venue would find the
        // preset suggested in the round before, and the page's preset would decide instead of the
        // venue.
        SendMessageA(page_.Item(kKtPageStrategyPreset), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        KT_AutoSuggestStrategy(page_.hwnd());
        EXPECT_EQ(page_.Texts(), c.want);
    }
    // Three rounds of suggestions went through the page's Proc, and still no field counts as
    // edited by the user.
    EXPECT_EQ(KT_TouchedFlagsJson(), kNoFlags);
}

TEST_F(StrategyPresets, AutoSuggestFollowsThePagePresetAndReadsTheProviderOfTheTarget) {
    INT_KT_SetCurrentVenue("kraken");
    // With a preset on the page the venue no longer chooses: Kraken alone would suggest Pullback
    // Continuation with risk 0.8, but Range Rotation keeps its 0.6, 2.5 and 1.
    KT_ApplyStrategyPresetToDialog(page_.hwnd(), "Range Rotation");
    KT_AutoSuggestStrategy(page_.hwnd());
    const std::string prompt = "Buy range lows and sell range highs while range remains intact. Auto context: ";
    EXPECT_EQ(page_.Texts(), (std::vector<std::string>{"Range Rotation", "Fixed Risk %", "0.6", "2.5", "1",
                                                       prompt + "venue=Kraken, provider=LM-Studio."}));

    g_target = nullptr;  // the hub edits the main application's settings: no provider box
    KT_AutoSuggestStrategy(page_.hwnd());
    // The prompt is built afresh from the preset, not added to the text in the edit, so repeated
    // suggestions still carry a single "Auto context" part.
    EXPECT_EQ(page_.Text(kKtPagePrompt), prompt + "venue=Kraken, provider=.");

    // Brings the provider back into the prompt first, so the blank one expected below can only
    // come from the removed source and not be left over from the null target.
    g_target = console_.hwnd();
    KT_AutoSuggestStrategy(page_.hwnd());
    KT_SetStrategySettingsTargetSource(nullptr);  // no settings hub installed: the provider is left blank
    KT_AutoSuggestStrategy(page_.hwnd());
    EXPECT_EQ(page_.Text(kKtPagePrompt), prompt + "venue=Kraken, provider=.");

    KT_AutoSuggestStrategy(nullptr);
}

// With one touched flag set, the auto-suggest writes every field but the one the flag guards.
TEST_F(StrategyPresets, AutoSuggestLeavesEachTouchedFieldAlone) {
    struct Case {
        // A pointer to member lets one loop body set a different flag of the settings in each
        // round.
        int32_t KT_ConsoleSettings::*flag;
        int kept;
    };
    const Case cases[] = {
        {&KT_ConsoleSettings::strategy_preset_touched, kKtPageStrategyPreset},
        {&KT_ConsoleSettings::mm_preset_touched, kKtPageMoneyPreset},
        {&KT_ConsoleSettings::risk_touched, kKtPageRisk},
        {&KT_ConsoleSettings::max_drawdown_touched, kKtPageDrawdown},
        {&KT_ConsoleSettings::leverage_touched, kKtPageLeverage},
        {&KT_ConsoleSettings::custom_prompt_touched, kKtPagePrompt},
    };
    // Only the prompt's context shows this venue; the values come from Scalping, which the page
    // already names.
    INT_KT_SetCurrentVenue("binance");
    const std::vector<std::string> userValues = {"Scalping", "Soft Martingale", "1.5", "9.0", "5", "my own plan"};
    const std::vector<std::string> suggested = {
        "Scalping",
        "Fixed Notional",
        "0.4",
        "2.0",
        "3",
        "Take small intraday moves with tight stops; stop after 3 losses. Auto context: venue=Binance, "
        "provider=LM-Studio."};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        KT_ConsoleSettings& s = KT_Settings();
        // The user's page: Scalping chosen, every other field with values of the user's own.
        KT_SelectComboText(page_.hwnd(), kKtPageStrategyPreset, "Scalping");
        KT_SelectComboText(page_.hwnd(), kKtPageMoneyPreset, "Soft Martingale");
        for (int id = kKtPageRisk; id <= kKtPagePrompt; ++id) {
            // The loop runs over control ids, the vector over positions: the risk id is two after
            // the strategy id and so takes userValues[2], "1.5".
            page_.Type(id, userValues[id - kKtPageStrategyPreset]);
        }
        s.strategy_preset_touched = s.mm_preset_touched = s.risk_touched = 0;  // the typing above marked some
        s.max_drawdown_touched = s.leverage_touched = s.custom_prompt_touched = 0;
        // Set after the clearing above, so exactly one flag is on when the suggestion runs.
        s.*c.flag = 1;

        KT_AutoSuggestStrategy(page_.hwnd());
        std::vector<std::string> want = suggested;
        // Starts from the full suggestion and puts the user's value back in the guarded place. For
        // leverage_touched that is position 4: "5" stays where "3" would have been written.
        want[c.kept - kKtPageStrategyPreset] = userValues[c.kept - kKtPageStrategyPreset];
        EXPECT_EQ(page_.Texts(), want);
    }
}

TEST_F(StrategyPresets, MarkTouchedSetsOnlyTheConsoleStrategyFields) {
    // 5207 and 5214 lie just outside the accepted range 5208 to 5213; the page's own ids 5901 and
    // 5906 need translating first and are ignored as they stand.
    for (int id : {5207, 5214, 5901, 5906, 0, -5208}) {
        KT_MarkTouched(id);
    }
    EXPECT_EQ(KT_TouchedFlagsJson(), kNoFlags);

    KT_MarkTouched(5209);
    KT_MarkTouched(5213);
    EXPECT_EQ(KT_TouchedFlagsJson(),
              "{\"strategy_preset_touched\":0,\"mm_preset_touched\":1,\"risk_touched\":0,\"max_drawdown_touched\":0,"
              "\"leverage_touched\":0,\"custom_prompt_touched\":1}");
    // Goes over 5209 and 5213 again, so marking a marked field must leave it at 1 and not toggle
    // it.
    for (int id = 5208; id <= 5213; ++id) {
        KT_MarkTouched(id);
    }
    EXPECT_EQ(KT_TouchedFlagsJson(),
              "{\"strategy_preset_touched\":1,\"mm_preset_touched\":1,\"risk_touched\":1,\"max_drawdown_touched\":1,"
              "\"leverage_touched\":1,\"custom_prompt_touched\":1}");
}

// The presets' writes raise the same change notifications as typing does, yet they mark nothing and capture no form
// state; the user's typing afterwards still does both. A suppression already in force outlives them.
TEST_F(StrategyPresets, OwnWritesAreNeverTakenForEdits) {
    INT_KT_SetCurrentVenue("kraken");
    KT_ApplyStrategyPresetToDialog(page_.hwnd(), "Breakout");
    // Clears the selection so that the auto-suggest falls back on Kraken's preset and writes a
    // second, different set of values.
    SendMessageA(page_.Item(kKtPageStrategyPreset), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    KT_AutoSuggestStrategy(page_.hwnd());
    // Guards the checks below against passing for the wrong reason: had no notification arrived,
    // untouched flags would prove nothing. It is a lower bound because the drop-downs may add
    // their own.
    EXPECT_GE(StrategyPage::notifications(), 8);  // four edits written twice
    EXPECT_EQ(KT_TouchedFlagsJson(), kNoFlags);
    EXPECT_EQ(KT_Settings().has_committed, 0);
    // The suppression used during the writes has to be lifted again, or the user's later edits
    // would be ignored as well.
    EXPECT_EQ(KT_Settings().capture_suppressed, 0);

    KT_Settings().capture_suppressed = 1;  // a form state being shown around the preset
    KT_ApplyStrategyPresetToDialog(page_.hwnd(), "Scalping");
    // The preset must put back the value it found; simply resetting it to 0 would end the outer
    // suppression too early.
    EXPECT_EQ(KT_Settings().capture_suppressed, 1);
    KT_Settings().capture_suppressed = 0;

    // Takes the same path through Proc as the presets' writes, now with no suppression, so it
    // marks the risk field and commits the form state with the user as authority.
    page_.Type(kKtPageRisk, "1.1");
    EXPECT_EQ(KT_Settings().risk_touched, 1);
    EXPECT_EQ(KT_Settings().has_committed, 1);
    EXPECT_EQ(KT_Settings().authority, "user");
}

}  // namespace

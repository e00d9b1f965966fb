// The trade console's commands driven by WM_COMMAND and posted messages on a real console window under Xvfb: the
// IQ chain edit, the live box and its arming check, the multi-persona fields, the result console buttons, the
// quick start's request, a paper decision through "One Decision" into the wallet (model faked behind the IQ
// executors) and a live close that the closed order gate keeps from the fake exchange.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ai/iq/iq_exec.h"
#include "tools/system/memory_store.h"
#include "trading/console/kt_balances.h"
#include "trading/console/kt_cycle_fixture.h"
#include "trading/console/kt_jobs.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_paper_view.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/window/kt_window.h"
#include "trading/console/window/kt_window_commands.h"
#include "trading/exchanges/exch_fixture.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/persona/multi_persona.h"

namespace {

// Drives the console window with the messages its controls would send and reads back the settings,
// the control texts, the wallet and the exchange's request log. The model, the model catalog and
// the message boxes are replaced by functions that answer from globals here, and these are put in
// place before the window opens because opening it already starts jobs. One fixture trades on the
// paper wallet, the other on a fake exchange; both let pending jobs end or drop them before the
// hooks are taken back.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int32_t g_modelCalls = 0;
// Puts a line of prose before the decision, so the console has to find the JSON inside the model's
// text. The counter shows which commands really ask the model.
int32_t FakeModel(const PromptExecArgs&, std::string& result, std::string& modelUsed, std::string& error) {
    ++g_modelCalls;
    result = "Decision follows.\n" + cyclefix::BuyDecision();
    modelUsed = "local:m";
    error.clear();
    return 1;
}

// Fails at once, so the catalog job that runs when a console opens ends without using the network.
int32_t NoFetch(const std::string&, const std::string&, const std::string&, bool, std::string&, std::string& error) {
    error = "offline";
    return 0;
}

std::vector<std::string> g_boxes;  // "<caption>|<text>" of every box shown
// No is the resting answer, so a test that forgets to choose one cannot arm live trading.
int g_answer = IDNO;
// Stands in for both the arming question and the details box, and returns at once where a real box
// would wait for a user.
int RecordBox(const std::string& text, const std::string& caption, UINT) {
    g_boxes.push_back(caption + "|" + text);
    return g_answer;
}

// Sends the message instead of posting it, so the handler has finished when this returns and its
// effects can be checked on the next line. The control's handle goes along in lParam, as in a real
// notification.
void Command(HWND console, int id, UINT code = BN_CLICKED) {
    SendMessageW(console, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(console, id)));
}

// Setting a check from code sends no notification, so the command has to follow. The check comes
// first because the handler reads the box in its new state, as after a user's click.
void Click(HWND console, int id, bool checked) {
    KT_SetCheck(console, id, checked ? 1 : 0);
    Command(console, id);
}

class KtWindowCommands : public cyclefix::CycleTest {
  protected:
    void SetUp() override {
        CycleTest::SetUp();
        // The memory tree is shared by the whole process and is built only if no earlier test has
        // done so.
        if (MCP_MemoryTreeReady() == 0) {
            MCP_MemoryInitTree();
        }
        g_modelCalls = 0;
        g_boxes.clear();
        g_answer = IDNO;
        IQExec_SetExecutors(&FakeModel);
        KT_JobsHooks jobs;
        jobs.fetchModelCatalog = &NoFetch;
        INT_KT_SetJobsHooks(jobs);
        KT_SetLiveGateMessageBox(&RecordBox);
        KT_SetConsoleDetailsBox(&RecordBox);
        // These settings are global too; the defaults go in before the window opens, so that it
        // does not start from an earlier test's values.
        IQ_MP_SetSettings(IQ_MP_Settings());
        KT_OpenTradeConsole(nullptr, "kraken");
        console_ = KT_TradeConsoleWindow();
        ASSERT_NE(console_, nullptr);
    }
    void TearDown() override {
        // One test closes the console itself, so there may be no window left to destroy.
        if (KT_TradeConsoleWindow() != nullptr) {
            DestroyWindow(KT_TradeConsoleWindow());
        }
        // Jobs go before their hooks: one still waiting after the reset would run with the default
        // functions instead of NoFetch.
        INT_KT_DropConsoleJobs();
        INT_KT_SetJobsHooks(KT_JobsHooks());
        KT_SetConsoleDetailsBox(nullptr);
        IQ_MP_SetSettings(IQ_MP_Settings());
        CycleTest::TearDown();
    }
    std::string Result() const { return KT_GetCtlText(console_, kKtResultConsoleId); }
    // Hides the base fixture's member of the same name, which is an object and not a window
    // handle. In these tests the name means the real window, and it is null until SetUp has opened
    // it.
    HWND console_ = nullptr;
};

TEST(KtIqChainEdit, StepsGoFirstOrLastAndOnlyWholeItemsLeave) {
    struct Case {
        const char* chain;
        bool betterPrompt;
        bool multiVote;
        const char* stored;
    };
    // A step already in the chain keeps its place: betterprompt stays behind scanner in the second
    // row, but is put in front when it is missing, as in the third. Items are compared whole, so
    // taking out multivote leaves tradingmultivote. Blanks, capitals, empty items and repeated
    // steps are tidied on the way.
    const Case cases[] = {
        {"", true, false, "betterprompt"},
        {"scanner,betterprompt", true, true, "scanner,betterprompt,multivote"},
        {"scanner", true, true, "betterprompt,scanner,multivote"},
        {"tradingmultivote,scanner,multivote", false, false, "tradingmultivote,scanner"},
        {"betterprompt", false, false, ""},
        {"multivote, betterprompt,,multivote", false, false, ""},
        {" Scanner ,,", false, false, "scanner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        EXPECT_EQ(INT_KT_EditIqChain(c.chain, c.betterPrompt, c.multiVote), c.stored);
    }
}

// The boxes store the effective chain edited: with tools on and the AI symbol box checked the scanner step leads
// it; "multivote" goes last and leaves alone, the profile's "tradingmultivote" stays.
TEST_F(KtWindowCommands, OptionBoxesStoreTheSharedOptionsAndTheChain) {
    Click(console_, 5214, true);
    EXPECT_EQ(KT_Settings().use_iqtools, 1);
    // The authority names the control that wrote the settings last, here the tools box; the chain
    // edit below replaces it with its own.
    EXPECT_EQ(KT_Settings().authority, INT_KT_SettingsAuthority("ui:tools"));
    Click(console_, 5248, true);
    EXPECT_EQ(KT_Settings().pair_mode, "ai");
    Click(console_, 5216, true);
    const std::string voted = KT_Settings().iq_chain;
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    EXPECT_EQ(voted.rfind("scanner,", 0), 0u) << voted;
    // ",multivote" has 10 characters. A shorter chain would make size() - 10 wrap around and
    // substr throw, hence the ASSERT.
    ASSERT_GT(voted.size(), 10u);
    EXPECT_EQ(voted.substr(voted.size() - 10), ",multivote") << voted;
    EXPECT_EQ(KT_Settings().authority, INT_KT_SettingsAuthority("ui:iq"));
    // The committed form has to follow at once, or the next run would use the chain from before
    // the click.
    EXPECT_EQ(KT_Settings().committed.iq_chain.str(), voted);
    Click(console_, 5216, false);
    // Unticking takes off exactly the 10 characters that ticking added and leaves the rest as it
    // was.
    EXPECT_EQ(KT_Settings().iq_chain, voted.substr(0, voted.size() - 10));
    EXPECT_TRUE(INT_KT_CsvListHas(KT_Settings().iq_chain, "tradingmultivote")) << KT_Settings().iq_chain;
    Click(console_, 5248, false);
    EXPECT_EQ(KT_Settings().pair_mode, "manual");
    Click(console_, 5247, true);
    EXPECT_EQ(KT_Settings().allow_model_reschedule, 1);
    Click(console_, 5247, false);
    EXPECT_EQ(KT_Settings().allow_model_reschedule, 0);
}

// A refused or declined arming leaves the box off and the console in paper; only Yes at the live stage arms.
TEST_F(KtWindowCommands, LiveBoxArmsOnlyThroughTheArmingCheck) {
    struct Case {
        const char* venue;
        const char* stage;
        int answer;
        const char* caption;
        bool live;
    };
    // The first two rows answer Yes and are blocked all the same: once venue or stage rules live
    // trading out, the answer does not count. The last two differ only in the answer, so there it
    // alone decides.
    const Case cases[] = {
        {"binance", "live_enabled", IDYES, "Live Execution Blocked", false},
        {"kraken", "paper_only", IDYES, "Live Execution Blocked", false},
        {"kraken", "live_enabled", IDNO, "Live Execution Warning", false},
        {"kraken", "live_enabled", IDYES, "Live Execution Warning", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.venue) + " " + c.stage);
        INT_KT_SetCurrentVenue(c.venue);
        KT_MicroSetCurrentPromotionState(c.stage);
        // Disarming first keeps one row's arming from carrying over into the next.
        KT_LiveGateDisarm();
        g_boxes.clear();
        g_answer = c.answer;
        INT_KT_SetResultText(console_, "");
        Click(console_, 5217, true);
        // Exactly one box per click, either the refusal or the question. The ASSERT also guards
        // the g_boxes[0] read below.
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_TRUE(Has(g_boxes[0], c.caption)) << g_boxes[0];
        EXPECT_EQ(KT_GetCheck(console_, 5217), c.live);
        EXPECT_EQ(KT_Settings().execution_mode, c.live ? "live" : "paper");
        EXPECT_EQ(KT_Settings().committed.live, c.live ? 1 : 0);
        EXPECT_EQ(Has(Result(), "[Mode] Paper trading active."), !c.live) << Result();
        EXPECT_EQ(Has(Result(), "[Mode] Shared execution surface switched to LIVE."), c.live) << Result();
        // The click is recorded as the last writer even when arming was refused, because the mode
        // was set anew to paper.
        EXPECT_EQ(KT_Settings().authority, INT_KT_SettingsAuthority("ui:live"));
    }
    g_boxes.clear();
    // The last row left the console live, so this really is a change from live back to paper.
    Click(console_, 5217, false);  // unchecking never asks
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(KT_Settings().execution_mode, "paper");
}

TEST_F(KtWindowCommands, MultiPersonaFieldsFollowTheirControls) {
    Click(console_, 5710, true);
    EXPECT_EQ(IQ_MP_GetSettings().enabled, 1);
    EXPECT_EQ(KT_Settings().mp_enabled, 1);
    EXPECT_TRUE(Has(Result(), "[Multi-Persona] Enabled"));
    // Only the command is sent, without setting a check first: the handler itself has to tick one
    // mode and untick the other.
    Command(console_, 5712);
    EXPECT_EQ(IQ_MP_GetSettings().mode, 2);
    EXPECT_FALSE(KT_GetCheck(console_, 5711));
    EXPECT_TRUE(KT_GetCheck(console_, 5712));
    Command(console_, 5711);
    EXPECT_EQ(IQ_MP_GetSettings().mode, 1);
    EXPECT_TRUE(KT_GetCheck(console_, 5711));
    EXPECT_FALSE(KT_GetCheck(console_, 5712));

    const HWND count = GetDlgItem(console_, 5713);
    const HWND agreement = GetDlgItem(console_, 5715);
    struct Case {
        HWND combo;
        int id;
        const wchar_t* text;
        // A pointer to the member lets one loop check two different settings fields.
        int32_t IQ_MP_Settings::*field;
        int32_t stored;
    };
    // The number is read from the start of the entry, so "5 personas" gives 5. It is rounded, 2.6
    // to 3 and 66.6 to 67, and the persona count is held to 7 at most, as the entry "9" shows.
    const Case cases[] = {
        {count, 5713, L"5 personas", &IQ_MP_Settings::personaCount, 5},
        {count, 5713, L"9", &IQ_MP_Settings::personaCount, 7},
        {count, 5713, L"2.6", &IQ_MP_Settings::personaCount, 3},
        {agreement, 5715, L"60%", &IQ_MP_Settings::minAgreement, 60},
        {agreement, 5715, L"66.6%", &IQ_MP_Settings::minAgreement, 67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_wstring(c.id));
        // The list is refilled with just the row's text, so index 0 is that text. CB_SETCURSEL
        // sends no CBN_SELCHANGE on its own, so the command is sent separately.
        SendMessageW(c.combo, CB_RESETCONTENT, 0, 0);
        SendMessageW(c.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.text));
        SendMessageW(c.combo, CB_SETCURSEL, 0, 0);
        Command(console_, c.id, CBN_SELCHANGE);
        EXPECT_EQ(IQ_MP_GetSettings().*(c.field), c.stored);
    }
    // The console's own copies must end at the last row for each field: 2.6 rounded to 3, and
    // 66.6% rounded to 67.
    EXPECT_EQ(KT_Settings().mp_count, 3);
    EXPECT_EQ(KT_Settings().mp_min_agreement, 67);
    Click(console_, 5710, false);
    EXPECT_EQ(IQ_MP_GetSettings().enabled, 0);
    EXPECT_TRUE(Has(Result(), "[Multi-Persona] Disabled"));
}

TEST_F(KtWindowCommands, ResultConsoleButtonsDetailsAndClose) {
    Command(console_, 5228);
    EXPECT_TRUE(Has(Result(), "[Sync] Manual refresh requested.")) << Result();
    KT_Settings().winner_profile_name = "Steady Winner";
    Command(console_, 5235);
    EXPECT_TRUE(Has(Result(), "[AI Lab] Current winner profile: Steady Winner")) << Result();
    Command(console_, 5223);
    EXPECT_EQ(Result(), "");
    Command(console_, 5243);
    ASSERT_EQ(g_boxes.size(), 1u);
    // The box is recorded as caption, bar, text; matching up to the bar fixes the whole caption
    // and leaves the details open.
    EXPECT_EQ(g_boxes[0].rfind("Kraken Summary Details|", 0), 0u) << g_boxes[0];
    EXPECT_EQ(SendMessageW(console_, WM_COMMAND, MAKEWPARAM(5999, BN_CLICKED), 0), 0);  // no command: nothing
    // Closing comes last because it destroys the window; after it console_ is a dead handle and
    // good only for IsWindow.
    Command(console_, 5225);
    EXPECT_FALSE(IsWindow(console_));
    EXPECT_EQ(KT_TradeConsoleWindow(), nullptr);
}

TEST_F(KtWindowCommands, StopAllIqClearsTheActiveTimerAndShowsTheAnswer) {
    KT_Settings().active_timer_id = "kt_auto_1";
    Command(console_, 5264);
    EXPECT_TRUE(Has(Result(), "[IQ] Stop ALL: {")) << Result();
    EXPECT_EQ(KT_Settings().active_timer_id, "");
    EXPECT_EQ(KT_Settings().auto_status, "iq_stop");
    const std::string quick = KT_GetCtlText(console_, kKtAutoStatusLabelId);
    EXPECT_EQ(quick.rfind("Quick: ", 0), 0u);
    // "Quick: " is 7 characters long, so a longer text means that a status follows it.
    EXPECT_GT(quick.size(), 7u) << quick;
}

// The quick buttons and the quick start's requests 2 and 3 go to the engine's quick start and stop; a live start
// without the user's arming starts nothing and leaves the live box off.
TEST_F(KtWindowCommands, QuickCommandsReachTheEngine) {
    struct Case {
        const char* name;
        int id;  // a button, or 0 for the quick start's request
        WPARAM action;
        const char* line;
    };
    // The start and stop rows check a button, and the two request rows send the same starts as
    // messages. Both ways must give the same line.
    const Case cases[] = {
        {"start paper", 5251, 0, "[Quick] Start PAPER trading."},
        {"stop paper", 5252, 0, "[Quick] Stop PAPER trading."},
        {"start live", 5253, 0, "[Quick] Live trading is not armed for this venue"},
        {"request paper", 0, 2, "[Quick] Start PAPER trading."},
        {"request live", 0, 3, "[Quick] Live trading is not armed for this venue"},
        {"refresh", 5221, 0, "[Refresh] "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A start goes on as a pending job after its command returns. Each row waits for the one
        // before it, so no late line falls into the next row's text.
        ASSERT_TRUE(ktfix::PumpJobsUntil([] { return !INT_KT_StartAutoIsPending(); }));
        INT_KT_SetResultText(console_, "");
        if (c.id != 0) {
            Command(console_, c.id);
        } else {
            SendMessageW(console_, WM_KT_QUICK_ACTION, c.action, 0);
        }
        EXPECT_TRUE(Has(Result(), c.line)) << Result();
        // Holds for every row, the two live starts included: without arming, no command may tick
        // the box.
        EXPECT_FALSE(KT_GetCheck(console_, 5217));
    }
    // Leaves no start pending when the window is destroyed.
    ASSERT_TRUE(ktfix::PumpJobsUntil([] { return !INT_KT_StartAutoIsPending(); }));
}

// A paper decision through the button reaches the wallet; the quick start's request 1 runs another, 4 nothing.
TEST_F(KtWindowCommands, OneDecisionAppliesThePaperTradeToTheWallet) {
    KT_FormState form = cyclefix::AutoForm();
    form.model_a = "local:m";
    form.risk_pct = 1;
    form.max_drawdown_pct = 10;
    KT_Settings().use_direct = 1;
    // Waits for the model list job begun by opening the console, so that it is over before the
    // form is committed.
    ASSERT_TRUE(ktfix::PumpJobsUntil([] { return !INT_KT_ModelsBusy(kKtModelsTargetConsole); }));
    Commit(form);
    Command(console_, 5218);
    // No jobs are pumped between the command and these checks: the decision runs to its end inside
    // the click.
    EXPECT_EQ(g_modelCalls, 1);
    EXPECT_EQ(PaperTrades(), 1) << Result();
    EXPECT_GT(PaperQty(), 0);

    SendMessageW(console_, WM_KT_QUICK_ACTION, 4, 0);
    EXPECT_EQ(g_modelCalls, 1);
    SendMessageW(console_, WM_KT_QUICK_ACTION, 1, 0);
    // Only the model call is counted for the second decision; what it does to the wallet is left
    // open.
    EXPECT_EQ(g_modelCalls, 2) << Result();
}

// With the live box ticked but the order gate never passed, "Close All + Stop" sends no order to the exchange.
class KtWindowLiveClose : public exchfix::FakeExchangeTest {
  protected:
    void SetUp() override {
        FakeExchangeTest::SetUp();
        fake().Setup(exchfix::kKrakenSecret);
        if (MCP_MemoryTreeReady() == 0) {
            MCP_MemoryInitTree();
        }
        // Settings and guard state are global, so what an earlier test left in them would
        // otherwise decide how this one goes.
        KT_Settings() = KT_ConsoleSettings();
        KT_Guard() = KT_GuardState();
        // The configuration allows live trading on this venue, so the closed gate is what holds
        // the orders back, not a missing permission.
        exchfix::UseConfig(R"({"KrakenAPIKey":"k","live_trading":{"enabled":true,"venues":["kraken"]}})");
        KT_LiveGateDisarm();
        KT_BalancesHooks hooks;
        hooks.loadKrakenKeys = &Keys;
        INT_KT_SetBalancesHooks(hooks);
        KT_JobsHooks jobs;
        jobs.fetchModelCatalog = &NoFetch;
        INT_KT_SetJobsHooks(jobs);
    }
    void TearDown() override {
        // Balance and position jobs talk to the fake exchange, so they get to finish before the
        // window and the hooks go.
        ktfix::PumpJobsUntil([] { return !INT_KT_BalanceBusy() && !INT_KT_LivePosBusy(); });
        if (KT_TradeConsoleWindow() != nullptr) {
            DestroyWindow(KT_TradeConsoleWindow());
        }
        INT_KT_DropConsoleJobs();
        INT_KT_SetJobsHooks(KT_JobsHooks());
        INT_KT_SetBalancesHooks({});
        exchfix::UseConfig("");
        FakeExchangeTest::TearDown();
    }
    // Static, so that its address fits the plain function pointer of the hook. The secret is the
    // one the fake exchange was set up with.
    static int32_t Keys(std::string& key, std::string& secret) {
        key = exchfix::kKey;
        secret = exchfix::kKrakenSecret;
        return 1;
    }
    // As a member it is made before SetUp runs and lasts until after TearDown, so it covers all
    // the window does.
    ktfix::ScratchProgramFolder folder_{L"ktwincmd"};
};

TEST_F(KtWindowLiveClose, CloseWithTheGateClosedSendsNothing) {
    KT_OpenTradeConsole(nullptr, "kraken");
    const HWND console = KT_TradeConsoleWindow();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(ktfix::PumpJobsUntil([] { return !INT_KT_LivePosBusy() && !INT_KT_BalanceBusy(); }));
    // Sets the state without sending a command, so the arming check does not run and the gate
    // stays closed behind a ticked box.
    KT_SetCheck(console, 5217, 1);  // ticked without the arming check
    const HWND list = GetDlgItem(console, kKtPositionsListId);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // A position row made by hand and then selected, so the close commands have a target without a
    // real position.
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("KRAKEN|OA"));
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    // Discards the requests made by opening the console, so that only those of the two commands
    // below are judged.
    fake().TakeLog();
    Command(console, 5260);
    Command(console, 5261);
    // A command may start a position job; its requests have to be in the log before the log is
    // read.
    ktfix::PumpJobsUntil([] { return !INT_KT_LivePosBusy(); });
    for (const exchfix::Request& r : fake().TakeLog()) {
        // Requests that only read are allowed; a path that places or cancels an order fails the
        // test.
        EXPECT_FALSE(Has(r.path, "AddOrder") || Has(r.path, "Cancel")) << r.method << " " << r.path;
    }
    // The refusal has to be shown as well. Otherwise a command that did nothing at all would pass
    // the check above.
    EXPECT_TRUE(Has(KT_GetCtlText(console, kKtResultConsoleId), "refused"))
        << KT_GetCtlText(console, kKtResultConsoleId);
}

}  // namespace

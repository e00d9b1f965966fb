// "Execute" and "Close Pos" on a stand-in platform window (its ticket controls under their ids) and a stand-in
// trade console: validation before any question, the user's explicit Yes before any money moves, paper orders
// against a scratch wallet, live orders against the fake exchanges behind the live-trading gate, and the results
// in the status line, the status box and the console.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "trading/console/kt_fixture.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_settings.h"
#include "trading/exchanges/exch_fixture.h"
#include "trading/hub/manual/manual_exec.h"
#include "trading/hub/pairs/pair_codes.h"

using namespace exchfix;

namespace {

// Drives the manual platform's two order buttons from end to end without a user. SetUp points the
// code's message box and hooks at plain functions here, which is why the boxes, answers, counters
// and remembered numbers are globals that it must reset for each test. A test fills the ticket
// controls, queues the answers, calls KT_Manual_Execute or KT_Manual_ClosePosition, and then reads
// the recorded boxes, the status controls, the wallet and the exchange's request log. The ids
// below are the ones under which the code finds its controls, so they must match the real windows.
enum : int {
    kPairBox = 6211,
    kPriceBox = 6221,
    kBuy = 6242,
    kSell = 6243,
    kQtyBox = 6245,
    kMarket = 6251,
    kLimit = 6252,
    kLimitBox = 6254,
    kStatusLine = 6280,
    kStatusBox = 6281,
    kConsoleLiveBox = 5217,
    kConsoleResults = 5224,
};
constexpr char kAddOrder[] = "/0/private/AddOrder";
// An empty error list together with a txid is how Kraken reports an accepted order.
constexpr char kAccepted[] = R"({"error":[],"result":{"descr":{"order":"buy"},"txid":["OQCLML-BW3P3-BUCMWZ"]}})";

// Real Win32 controls under a parent that is never made visible, so the code under test can use
// its ordinary dialog calls. The object owns the window.
class PlatformWindow {
  public:
    PlatformWindow() {
        // The parent must exist before the first Add(), which passes window_ as the parent of each
        // control.
        window_ = CreateWindowExA(0, "STATIC", "platform", WS_POPUP, 0, 0, 700, 700, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        // CBS_DROPDOWN has an edit field, so a test can set a pair that is not in the list.
        Add("COMBOBOX", kPairBox, CBS_DROPDOWN);
        for (int id : {kPriceBox, kQtyBox, kLimitBox}) {
            Add("EDIT", id, ES_AUTOHSCROLL);
        }
        // WS_GROUP starts a new radio group here and again at Market, which keeps side and order
        // type independent of each other.
        Add("BUTTON", kBuy, BS_AUTORADIOBUTTON | WS_GROUP);
        Add("BUTTON", kSell, BS_AUTORADIOBUTTON);
        Add("BUTTON", kMarket, BS_AUTORADIOBUTTON | WS_GROUP);
        Add("BUTTON", kLimit, BS_AUTORADIOBUTTON);
        Add("STATIC", kStatusLine, 0);
        Add("EDIT", kStatusBox, ES_MULTILINE | ES_READONLY);
        Check(kBuy, true);
        Check(kMarket, true);
        // A known starting text: a refused ticket must leave it as it is.
        SetText(kStatusLine, "Ready");
    }
    // Destroying the parent also destroys its child controls.
    ~PlatformWindow() { DestroyWindow(window_); }
    // A copy would destroy the same window a second time.
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    HWND hwnd() const { return window_; }
    std::string Text(int id) const {
        // The zeroed buffer makes a failed read come back as an empty string; longer text is cut
        // to 4095 characters.
        char buffer[4096] = {};
        GetDlgItemTextA(window_, id, buffer, sizeof buffer);
        return buffer;
    }
    void SetText(int id, const std::string& text) const { SetDlgItemTextA(window_, id, text.c_str()); }
    bool Checked(int id) const { return IsDlgButtonChecked(window_, id) == BST_CHECKED; }
    void Check(int id, bool on) const { CheckDlgButton(window_, id, on ? BST_CHECKED : BST_UNCHECKED); }
    // The ticket: side and type by their option buttons, then the texts of the boxes.
    void Ticket(const char* pair, const char* price, const char* qty, bool sell, bool limit, const char* limitPrice) {
        SetText(kPairBox, pair);
        SetText(kPriceBox, price);
        SetText(kQtyBox, qty);
        // CheckDlgButton does not clear the other button of a group as a click would, so both
        // buttons of each pair are set.
        Check(kBuy, !sell);
        Check(kSell, sell);
        Check(kMarket, !limit);
        Check(kLimit, limit);
        SetText(kLimitBox, limitPrice);
    }

  private:
    void Add(const char* cls, int id, DWORD style) {
        // For a child window the menu argument carries the control id; INT_PTR widens the int to
        // pointer size before the cast.
        CreateWindowExA(0, cls, "", WS_CHILD | style, 0, 0, 100, 100, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
    }
    HWND window_ = nullptr;
};

// The boxes the user saw, and the answers the user gives in turn (IDNO once they run out).
struct Box {
    std::string text, caption;
    UINT style;
};
std::vector<Box> g_boxes;
std::vector<int> g_answers;
// The box is recorded before an answer is chosen, so unanswered ones are seen too. A box with only
// an OK button also uses up a queued answer. With {IDYES} queued, the first box gets Yes and the
// second No, so a question the test did not expect cannot approve an order.
int RecordBox(const std::string& text, const std::string& caption, UINT style) {
    g_boxes.push_back({text, caption, style});
    if (g_answers.empty()) {
        return IDNO;
    }
    const int answer = g_answers.front();
    g_answers.erase(g_answers.begin());
    return answer;
}

// Null means that there is no console; one test sets it so, and SetUp points it back at the
// fixture's window.
HWND g_console = nullptr;
HWND Console() {
    return g_console;
}
// The platform's mode rule: live while the console exists and its live box is checked.
bool ConsoleLive() {
    return g_console != nullptr && IsDlgButtonChecked(g_console, kConsoleLiveBox) == BST_CHECKED;
}
// The platform's record of the numbers behind the texts it wrote; a text typed since reads as its leading number.
std::map<int32_t, std::pair<std::string, double>> g_shown;
// Text and value are stored together so that RecalledNumber() can tell whether the box still shows
// what was written.
void RememberNumber(HWND window, int32_t id, double value, const std::string& text) {
    g_shown[id] = {text, value};
    SetDlgItemTextA(window, id, text.c_str());
}
// The stored value counts only while the box holds exactly the stored text. After 0.0823 is shown
// as "0.08", reading "0.08" gives 0.0823; once the box is changed to "0.09", the text itself is
// parsed and gives 0.09.
double RecalledNumber(HWND window, int32_t id) {
    char text[256] = {};
    GetDlgItemTextA(window, id, text, sizeof text);
    const auto shown = g_shown.find(id);
    return shown != g_shown.end() && shown->second.first == text ? shown->second.second : KT_LeadingNumber(text);
}
// Counts reloads of the account snapshot, which tells a finished order from a cancelled one.
int g_snapshots = 0;
void CountSnapshot(HWND) {
    ++g_snapshots;
}
int g_previews = 0;
void CountPreview(HWND) {
    ++g_previews;
}

// The limit of 5 here is higher than the platform's own cap of 2.00, so an order between the two
// is stopped by the platform's cap and not by this setting.
std::string Config(bool enabled) {
    return std::string("{\"KrakenAPIKey\":\"") + kKey + "\",\"KrakenAPISecret\":\"" + kKrakenSecret +
           R"(","live_trading":{"enabled":)" + (enabled ? "true" : "false") +
           R"(,"venues":["kraken"],"max_order_notional":5,"pair_whitelist":["XRP/USD","DOGE/USD"]}})";
}

// Time stands still, so the ticker stored in SetUp cannot age by this clock while a test runs.
uint64_t StillTick() {
    return 5000000;
}

class ManualExec : public FakeExchangeTest {
  protected:
    // The base fixture comes first because the fake exchange is used right after it. The rest
    // replaces process-wide state, so nothing from an earlier test remains.
    void SetUp() override {
        FakeExchangeTest::SetUp();
        fake().Setup(kKrakenSecret);
        KT_Settings() = KT_ConsoleSettings();
        KT_Settings().paper_fee_bps = 10;
        KT_Settings().paper_slippage_bps = 5;
        INT_KT_SetCurrentVenue("kraken");
        UseConfig(Config(true));
        KRAKEN_SetTickSource(&StillTick);
        // XDGUSD is Kraken's code for DOGE/USD, and the first entry of "c" is the last trade
        // price. It equals the 0.0823 that the live tickets use.
        KRAKEN_PublicCacheStore("TICKER|pair=XDGUSD", R"({"error":[],"result":{"XDGUSD":{"c":["0.0823","1"]}}})");
        g_boxes.clear();
        g_answers.clear();
        g_snapshots = g_previews = 0;
        g_console = console_.hwnd();
        KT_Manual_SetMessageBox(&RecordBox);
        KT_ManualExecHooks hooks;
        hooks.owner = &Console;
        hooks.isLive = &ConsoleLive;
        hooks.readNumber = &RecalledNumber;
        hooks.showNumber = &RememberNumber;
        g_shown.clear();
        hooks.loadSnapshot = &CountSnapshot;
        hooks.updatePreview = &CountPreview;
        KT_Manual_SetExecHooks(hooks);
        // Takes out whatever setup logged, so that Orders() reports only the test's own requests.
        fake().TakeLog();
    }
    // Hooks and message box are detached while the windows still exist: the fixture's members are
    // destroyed only after TearDown. Arming is undone here too, so an armed gate does not carry
    // over into the next test.
    void TearDown() override {
        KT_Manual_SetExecHooks(KT_ManualExecHooks());
        KT_Manual_SetMessageBox(nullptr);
        KRAKEN_SetTickSource(nullptr);
        DisarmLiveTrading();
        UseConfig("");
        FakeExchangeTest::TearDown();
    }
    // Loads the saved state on every call, so a test sees what the order really stored. EXPECT is
    // used because ASSERT cannot return from a function that has a result.
    static PaperWalletState Wallet() {
        PaperWalletState w;
        EXPECT_TRUE(INT_KT_PaperLoadState(w));
        return w;
    }
    // Loads before saving so that cash and the other fields keep their values. An empty position
    // gets an entry price of 0.
    static void Hold(double qty, const std::string& symbol) {
        PaperWalletState w = Wallet();
        w.asset_qty = qty;
        w.asset_symbol = symbol;
        w.avg_entry = qty > 0 ? 0.5 : 0;
        ASSERT_TRUE(INT_KT_PaperSaveState(w));
    }
    // Takes the whole log but keeps only order requests, so a balance query does not count as an
    // order.
    std::vector<Request> Orders() {
        std::vector<Request> orders;
        for (const Request& r : fake().TakeLog()) {
            if (plain::StartsWith(r.path, kAddOrder)) {
                orders.push_back(r);
            }
        }
        return orders;
    }
    // Only switches the mode. The gate is armed separately, which lets a test have live mode with
    // the gate closed.
    void Live(bool on) { console_.Check(kConsoleLiveBox, on); }

    // Declared first, so the scratch folder exists before the windows and is removed after them.
    ktfix::ScratchProgramFolder folder_{L"manualexec"};
    ktfix::ConsoleWindow console_;
    PlatformWindow platform_;
};

TEST_F(ManualExec, InvalidTicketsAreRefusedBeforeAnyQuestion) {
    struct Case {
        const char *pair, *price, *qty;
        bool limit;
        const char* limitPrice;
        const char* message;
    };
    // Each row breaks one field and leaves the others valid, so the message must come from that
    // field. The blank pair shows that spaces do not count as text.
    const Case cases[] = {
        {"  ", "0.5", "1", false, "", "Please enter a trading pair"},
        {"XRP/USD", "", "1", false, "", "Please fetch a valid price"},
        {"XRP/USD", "$0.5", "1", false, "", "Please fetch a valid price"},  // no leading number
        {"XRP/USD", "0.5", "-2", false, "", "Please enter a valid quantity"},
        {"XRP/USD", "0.5", "1", true, "", "Please enter a valid limit price"},
        {"XRP/USD", "0.5", "1", true, "0", "Please enter a valid limit price"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        g_boxes.clear();
        platform_.Ticket(c.pair, c.price, c.qty, false, c.limit, c.limitPrice);
        KT_Manual_Execute(platform_.hwnd());
        // Exactly one box: the refusal was not followed by a confirmation question.
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].text, c.message);
        EXPECT_EQ(g_boxes[0].caption, "Validation Error");
        EXPECT_EQ(g_boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONWARNING));
        EXPECT_EQ(platform_.Text(kStatusLine), "Ready");
    }
    // A market order ignores the limit price box.
    g_boxes.clear();
    // Reaching the confirmation proves that "junk" was not validated. No answer is queued, so the
    // order ends as a No and the wallet stays untouched.
    platform_.Ticket("XRP/USD", "0.5", "1", false, false, "junk");
    KT_Manual_Execute(platform_.hwnd());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].caption, "Confirm Order");
    EXPECT_EQ(Wallet().trade_count, 0);
}

TEST_F(ManualExec, APaperOrderNeedsTheUsersYes) {
    // The spaces around the pair are dropped, and "0.5 XRP" is read by its leading number, as the
    // question's text shows.
    platform_.Ticket(" XRP/USD ", "0.5", "0.5 XRP", false, false, "");
    KT_Manual_Execute(platform_.hwnd());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "buy 0.50000000 XRP/USD @ Market\r\n\r\n[PAPER TRADING]\r\n\r\nProceed?");
    EXPECT_EQ(g_boxes[0].caption, "Confirm Order");
    EXPECT_EQ(g_boxes[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(platform_.Text(kStatusLine), "Order cancelled by user");
    EXPECT_EQ(Wallet().trade_count, 0);
    EXPECT_EQ(g_snapshots, 0);

    // The controls still hold the ticket, so the same order runs again and only the answer
    // differs.
    g_answers = {IDYES};
    KT_Manual_Execute(platform_.hwnd());
    EXPECT_EQ(platform_.Text(kStatusLine), "Order completed");
    // Only the start is compared, because fill price and fee follow. The status box has one part
    // per line, while the console keeps the result on one line behind a [Manual] tag.
    EXPECT_TRUE(plain::StartsWith(platform_.Text(kStatusBox), "OK\r\nPAPER BUY executed\r\nMARKET\r\n0.50000000 XRP"))
        << platform_.Text(kStatusBox);
    EXPECT_EQ(g_snapshots, 1);
    EXPECT_NEAR(Wallet().asset_qty, 0.5, 1e-12);
    EXPECT_TRUE(plain::StartsWith(console_.Text(kConsoleResults), "[Manual] [OK] PAPER BUY executed | MARKET | "))
        << console_.Text(kConsoleResults);
}

TEST_F(ManualExec, ResultLinesEndInTheirStatus) {
    struct Case {
        const char *price, *qty;
        bool sell, limit;
        const char* limitPrice;
        const char* status;
        const char* box;  // the status box's start
    };
    // The first buy needs 50000 before costs, far more than the wallet's starting cash. The second
    // bids 0.40 against a market of 0.50 and stays pending. The third sells from an empty wallet.
    // No row changes the wallet, so they do not depend on each other.
    const Case cases[] = {
        {"0.5", "100000", false, false, "", "Order failed", "BUY FAILED: Insufficient funds. Need $"},
        {"0.5", "1", false, true, "0.4", "Limit order not filled",
         "Pending\r\nPAPER BUY LIMIT not filled\r\nLimit $0.40"},
        {"0.5", "1", true, false, "", "Order failed", "SELL FAILED: No position to sell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        // Assigning replaces any leftover answers; each order here asks once.
        g_answers = {IDYES};
        platform_.Ticket("XRP/USD", c.price, c.qty, c.sell, c.limit, c.limitPrice);
        KT_Manual_Execute(platform_.hwnd());
        EXPECT_EQ(platform_.Text(kStatusLine), c.status);
        EXPECT_TRUE(plain::StartsWith(platform_.Text(kStatusBox), c.box)) << platform_.Text(kStatusBox);
    }
    EXPECT_EQ(Wallet().trade_count, 0);
    // Without the console, the result reaches only the platform.
    g_console = nullptr;
    // The rows above wrote to this box, so it is emptied first. The window itself still exists, so
    // an empty box afterwards means that nothing was written to it.
    console_.SetText(kConsoleResults, "");
    g_answers = {IDYES};
    platform_.Ticket("XRP/USD", "0.5", "1", false, false, "");
    KT_Manual_Execute(platform_.hwnd());
    EXPECT_EQ(platform_.Text(kStatusLine), "Order completed");
    EXPECT_EQ(console_.Text(kConsoleResults), "");
}

TEST_F(ManualExec, StatusBoxTextOfAResult) {
    // Outer blanks are trimmed, a leading tag becomes a first line without brackets, and each " |
    // " becomes a line break. Text without a tag or separator passes through unchanged.
    const struct {
        const char *result, *box;
    } cases[] = {
        {" [OK] PAPER BUY executed | MARKET | Fee: $0.40 ", "OK\r\nPAPER BUY executed\r\nMARKET\r\nFee: $0.40"},
        {"[ERROR] LIVE KRAKEN BUY failed: x", "Error\r\nLIVE KRAKEN BUY failed: x"},
        {"BUY FAILED: Insufficient funds. Need $5.00, have $1.00",
         "BUY FAILED: Insufficient funds. Need $5.00, have $1.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KT_Manual_ResultForStatusBox(c.result), c.box);
    }
}

// Live: nothing reaches the exchange without the user's Yes and an open gate; with both, exactly one order.
TEST_F(ManualExec, ALiveOrderPassesTheUsersYesAndTheGate) {
    Live(true);
    platform_.Ticket("DOGE/USD", "0.0823", "24", false, true, "0.0823");
    // The user says Yes, so the missing order is due to the gate alone.
    g_answers = {IDYES};
    KT_Manual_Execute(platform_.hwnd());  // not armed: the gate is closed
    EXPECT_EQ(g_boxes.back().text, "buy 24.00000000 DOGE/USD @ Limit 0.0823\r\n\r\n[LIVE EXECUTION]\r\n\r\nProceed?");
    EXPECT_TRUE(Orders().empty());
    EXPECT_EQ(platform_.Text(kStatusLine), "Order failed");
    EXPECT_NE(platform_.Text(kStatusBox).find("refused by the live-trading gate"), std::string::npos);

    // From here on the gate is open, so the refusals that follow come from the user's No or from
    // the platform's cap.
    ArmLiveTrading("kraken");
    KT_Manual_Execute(platform_.hwnd());  // answered No
    EXPECT_TRUE(Orders().empty());
    EXPECT_EQ(platform_.Text(kStatusLine), "Order cancelled by user");

    // 25 at the real price 0.0823 is 2.06, over the platform's cap; a price cut to 0.08 would make it 2.00.
    g_answers = {IDYES};
    platform_.Ticket("DOGE/USD", "0.0823", "25", false, false, "");
    KT_Manual_Execute(platform_.hwnd());
    EXPECT_TRUE(Orders().empty());
    EXPECT_EQ(platform_.Text(kStatusBox), "Error\r\nLIVE order exceeds tiny-account cap of $2.00 notional.");

    // The same when the box shows the price rounded: the order is computed on the number behind the text.
    RememberNumber(platform_.hwnd(), kPriceBox, 0.0823, "0.08");
    g_answers = {IDYES};
    KT_Manual_Execute(platform_.hwnd());
    EXPECT_TRUE(Orders().empty());
    EXPECT_EQ(platform_.Text(kStatusBox), "Error\r\nLIVE order exceeds tiny-account cap of $2.00 notional.");

    fake().Queue(kAddOrder, 200, kAccepted);
    g_answers = {IDYES};
    // Writing "0.0823" replaces the "0.08" text, so the remembered number no longer applies. 24 x
    // 0.0823 = 1.9752 is under the cap of 2.00.
    platform_.Ticket("DOGE/USD", "0.0823", "24", false, false, "");
    KT_Manual_Execute(platform_.hwnd());
    const std::vector<Request> orders = Orders();
    ASSERT_EQ(orders.size(), 1u);
    // The pair is sent under the exchange's code. The match ends at 24, so decimals after it would
    // pass as well.
    EXPECT_NE(orders[0].body.find("pair=XDGUSD&type=buy&ordertype=market&volume=24"), std::string::npos);
    EXPECT_EQ(platform_.Text(kStatusLine), "Order completed");
    EXPECT_EQ(Wallet().trade_count, 0);  // live orders never touch the paper wallet
}

TEST_F(ManualExec, ClosingAPaperPositionAsksTwice) {
    // The quantity box is left empty: closing takes its quantity from the position, not from the
    // ticket.
    platform_.Ticket("XRP/USD", "0.5", "", false, false, "");
    KT_Manual_ClosePosition(platform_.hwnd());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "No open position to close");
    EXPECT_EQ(g_boxes[0].caption, "Close Position");
    EXPECT_EQ(g_boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));

    Hold(3, "XRP");
    g_boxes.clear();
    KT_Manual_ClosePosition(platform_.hwnd());  // No to the close
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Close entire position of 3.00000000 XRP?\r\n\r\n[PAPER TRADING]");
    EXPECT_EQ(g_boxes[0].caption, "Confirm Close Position");
    // A No to the first question leaves the ticket as the user had it.
    EXPECT_TRUE(platform_.Checked(kBuy));
    EXPECT_NEAR(Wallet().asset_qty, 3, 1e-12);

    g_boxes.clear();
    g_answers = {IDYES};  // Yes to the close, No to the order
    KT_Manual_ClosePosition(platform_.hwnd());
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[1].text, "sell 3.00000000 XRP/USD @ Market\r\n\r\n[PAPER TRADING]\r\n\r\nProceed?");
    // The ticket is rewritten as a sell before the second question and stays so after its No; only
    // the wallet is unchanged.
    EXPECT_TRUE(platform_.Checked(kSell));
    EXPECT_FALSE(platform_.Checked(kBuy));
    EXPECT_EQ(platform_.Text(kQtyBox), "3.00000000");
    // One refresh over three calls: neither the close without a position nor the declined one
    // touched the preview.
    EXPECT_EQ(g_previews, 1);
    EXPECT_NEAR(Wallet().asset_qty, 3, 1e-12);

    // A position with more decimals than the quantity box shows is sold whole.
    Hold(2.123456784, "XRP");
    // One Yes for the close and one for the order.
    g_answers = {IDYES, IDYES};
    KT_Manual_ClosePosition(platform_.hwnd());
    // The box shows eight decimals. Selling just those would leave 0.000000004 XRP, so the exact
    // zero below proves that the full number was used.
    EXPECT_EQ(platform_.Text(kQtyBox), "2.12345678");
    const PaperWalletState w = Wallet();
    EXPECT_EQ(w.asset_qty, 0);
    EXPECT_EQ(w.asset_symbol, "");
    EXPECT_EQ(platform_.Text(kStatusLine), "Order completed");
}

TEST_F(ManualExec, ClosingALivePositionReadsTheAccountAndSendsNothingWithoutYes) {
    // Mode and gate are both open, so only the missing Yes holds the order back.
    Live(true);
    ArmLiveTrading("kraken");
    platform_.Ticket("xrp/usd", "0.45", "", false, false, "");
    // XXRP is Kraken's asset code for XRP. The amount comes from this reply, and the lower-case
    // pair still matches it.
    fake().Queue("/0/private/Balance", 200, R"({"error":[],"result":{"XXRP":"20.5","ZUSD":"3"}})");
    KT_Manual_ClosePosition(platform_.hwnd());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Close entire position of 20.50000000 XRP?\r\n\r\n[LIVE EXECUTION]");
    EXPECT_TRUE(Orders().empty());

    // A balance without the asset is no position.
    g_boxes.clear();
    // The dollar balance is cash and must not be taken for a position.
    fake().Queue("/0/private/Balance", 200, R"({"error":[],"result":{"ZUSD":"3"}})");
    KT_Manual_ClosePosition(platform_.hwnd());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "No open position to close");
}

}  // namespace

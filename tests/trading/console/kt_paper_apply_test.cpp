// The paper trade application from a decision answer to the wallet file, the ledger, the guardrail statistics, the
// pair cooldown and the console lines, in a scratch program folder with a real memory store and a fixed clock.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/atomic_file.h"
#include "core/plain_text.h"
#include "support/test_env.h"
#include "tools/system/memory_store.h"
#include "trading/console/kt_fixture.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_paper_apply.h"
#include "trading/hub/learning/learning_files.h"
#include "trading/hub/strategy/swing_gate.h"
#include "trading/intelligence/tiq_common.h"
#include "trading/intelligence/tiq_micro.h"

namespace {

// Control id of the console text in the test window. ConsoleText reads it, and one test clears it
// through GetDlgItem.
constexpr int kConsole = 5224;

// A frozen clock of day key plus minutes since midnight, so 600 is 10:00. Cooldown minutes can
// then be compared exactly: 839 minutes remain from here to 23:59.
KT_MicroLocalNow FixedNow() {
    return {"20261218", 600};
}

// Puts a line of prose before the JSON, so the tests that use this helper also need trade_result
// to be found inside surrounding text.
std::string Answer(const std::string& members) {
    return "Decision follows.\n{\"trade_result\":{" + members + "}}";
}

// A decision the buy branch fills: price 100 on a flat wallet of 10000, the strategy gates passed.
std::string BuyAnswer(const std::string& decision, const std::string& extra = "") {
    // The extra text goes in after the last member, so it must start with a comma. It may repeat a
    // key already given here; the refused-buy test relies on the later value winning, where 20
    // replaces the edge of 60.
    return Answer("\"decision\":\"" + decision +
                  "\",\"pair\":\"btc-usd\",\"entry\":100,\"confidence\":80,\"edge_after_cost_bps\":60,"
                  "\"expected_hold_hours\":24,\"candidate_score\":70,\"regime\":\"bull\"" +
                  extra);
}

// Keeps empty parts between separators but drops an empty last part, so the CRLF that ends a
// ledger adds no extra row. An empty final column would vanish the same way. The separator must
// not be empty, or the search would stay at the same position for ever. Quoting is not understood,
// so a comma inside a cell would shift the columns after it.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + separator.size()) {
        parts.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) {
        parts.push_back(text.substr(start));
    }
    return parts;
}

class KtPaperApply : public ktfix::ConsoleTest {
  protected:
    // The base setup runs first, and the memory folder is set before the tree is initialised, so
    // the tree belongs to this test's scratch folder. The clock, the cost settings and the memory
    // tree are shared by the whole process, which is why TearDown puts them back.
    void SetUp() override {
        ConsoleTest::SetUp();
        MCP_MemorySetFolder(folder_.path() + L"Memory\\");
        MCP_MemoryInitTree();
        KT_MicroSetClock(&FixedNow);
        savedCosts_ = KT_MicroContractSettings();
        // Starts from a copy of the current settings, so fields not named below keep their values.
        KT_MicroContractSettingsRec costs = savedCosts_;
        costs.feeBps = 10;
        costs.slippageBps = 5;
        costs.defaultNotional = 10;
        costs.edgeBufferBps = 35;
        costs.minHoldHours = 12;
        costs.pairCooldownHours = 24;
        costs.minCandidateScore = 54;
        KT_SetMicroContractSettings(costs);
        // Fee, slippage and minimum notional repeat the figures given to the cost settings above,
        // so the expected amounts do not depend on which of the two is read. The session id S-1 is
        // what an answer's session_id is compared with.
        KT_ConsoleSettings& s = KT_Settings();
        s.paper_start_balance = 10000;
        s.paper_fee_bps = 10;
        s.paper_slippage_bps = 5;
        s.paper_min_notional = 10;
        s.session_id = "S-1";
    }
    // The hooks and the file calls are reset here as well as in the tests, because a failed ASSERT
    // leaves a test early and would otherwise hand a failing file swap to the next one.
    void TearDown() override {
        INT_KT_SetPaperApplyHooks({});
        UTL_SetAtomicFileCalls({});
        KT_SetMicroContractSettings(savedCosts_);
        KT_MicroSetClock(nullptr);
        MCP_MemoryFreeTree();
        MCP_MemorySetFolder(L"");
    }

    // Passes the answer as the final text with an empty result, so the application has to fall
    // back from the first to the second. The live test also passes an answer as the result.
    void Apply(const std::string& finalText) { INT_KT_PaperApplyTradeFromResult(console_.hwnd(), "", finalText); }
    // Loads the wallet from its file, so the checks see what was saved and not a copy left in
    // memory.
    static PaperWalletState Wallet() {
        PaperWalletState w;
        EXPECT_TRUE(INT_KT_PaperLoadState(w));
        return w;
    }
    // Writes a wallet valued at its own average entry, so it starts without unrealized profit. A
    // flat wallet gets an empty symbol, the same form that a full sale leaves behind. The ASSERT
    // returns from this helper only; the calling test goes on.
    static void SetWallet(double cash, double qty, double avgEntry) {
        PaperWalletState w;
        w.start_balance = 10000;
        w.cash_balance = cash;
        w.asset_qty = qty;
        w.asset_symbol = qty > 0 ? "BTC" : "";
        w.avg_entry = avgEntry;
        w.last_price = avgEntry;
        w.equity = cash + qty * avgEntry;
        ASSERT_TRUE(INT_KT_PaperSaveState(w));
    }
    // Raw bytes, so that a comparison also notices a rewrite that would load as the same wallet.
    static std::string StateFile() { return testenv::ReadBytes(plain::Wide(INT_KT_PaperStatePath())); }
    // Row 0 is the header and the trades follow in the order they were applied. The tests address
    // columns by position: 1 action, 2 pair, 4 quantity, 5 notional, 6 fee, 8 cash, 10 session and
    // 12 note. A change to the ledger layout must be carried into those indexes.
    static std::vector<std::vector<std::string>> LedgerRows() {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& line : Split(testenv::ReadBytes(plain::Wide(INT_KT_PaperLedgerPath())), "\r\n")) {
            rows.push_back(Split(line, ","));
        }
        return rows;
    }
    std::string ConsoleText() const { return console_.Text(kConsole); }

    // Declared before the console window, so the folder is created first and removed last.
    ktfix::ScratchProgramFolder folder_{L"ktapply"};
    ktfix::ConsoleWindow console_;

  private:
    KT_MicroContractSettingsRec savedCosts_;
};

// One round trip on a single wallet: the sale starts from the position and cash that the buy
// saved, so a wrong buy also breaks the sell checks.
TEST_F(KtPaperApply, BuyThenSellCarriesTheAnswerIntoWalletLedgerAndGuardrails) {
    Apply(BuyAnswer("buy", ",\"session_id\":\"S-1\",\"request_id\":\"R-1\",\"task_id\":\"T-1\""));
    // The order is 1800 and the fill is 100 plus 5 bps, or 100.05, which gives 17.99100450 units.
    // The fee of 10 bps is 1.80, so cash falls from 10000 to 8198.20.
    const double qty = 1800 / 100.05;
    PaperWalletState w = Wallet();
    EXPECT_NEAR(w.cash_balance, 8198.20, 1e-6);
    EXPECT_NEAR(w.asset_qty, qty, 1e-8);
    EXPECT_EQ(w.asset_symbol, "BTC");
    EXPECT_NEAR(w.avg_entry, 100.05, 1e-9);
    EXPECT_DOUBLE_EQ(w.last_price, 100);
    // Equity values the position at the market price of 100, not at the fill. The slippage of 0.05
    // per unit therefore shows at once as an unrealized loss of 0.90.
    EXPECT_NEAR(w.equity, 8198.20 + 100 * qty, 1e-6);
    EXPECT_EQ(KT_Settings().request_id, "R-1");
    EXPECT_EQ(KT_Settings().task_id, "T-1");
    EXPECT_EQ(KT_Guard().trades_today, 1);
    EXPECT_NE(ConsoleText().find("[Paper] Correlation: session=S-1 | timer=<none>"), std::string::npos);
    EXPECT_NE(ConsoleText().find("[Paper] Correlation: request=R-1 | task=T-1"), std::string::npos);
    EXPECT_NE(ConsoleText().find("[Paper] PAPER BUY | MAKER_PREF=FALLBACK_MARKET | MM=FIXED NOTIONAL"),
              std::string::npos);
    EXPECT_NE(ConsoleText().find(" | fill=100.05000000 | qty=17.99100450 | notional=$1800.00 | fee=$1.80 | slip=$0.90"),
              std::string::npos)
        << ConsoleText();
    EXPECT_NE(ConsoleText().find(" | cash=$8198.20 | pos=17.99100450 BTC | eq=$9997.30 | uPnL=$-0.90 | rPnL=$0.00"),
              std::string::npos)
        << ConsoleText();

    // "close_trade" reads as "close" and sells the whole position at 110.
    Apply(Answer(R"("decision":"close_trade","pair":"BTC/USD","entry":110,"session_id":"S-1")"));
    // Slippage works against the seller, so the fill is 109.945. The gross is about 1978.02 and
    // the fee about 1.98.
    const double fill = 110 * (1 - 0.0005);
    const double gross = fill * qty;
    const double fee = gross * 0.001;
    // Only the sell fee is taken off: 17.991 units times 9.895 is about 178.02, less 1.98 leaves
    // about 176.04. The buy fee has already left the cash and is not part of the realized figure.
    const double profit = qty * (fill - 100.05) - fee;
    w = Wallet();
    EXPECT_NEAR(w.cash_balance, 8198.20 + gross - fee, 1e-6);
    // An exact comparison, because selling the whole position must leave zero and not a rounding
    // remainder. The symbol is cleared with it.
    EXPECT_EQ(w.asset_qty, 0);
    EXPECT_EQ(w.asset_symbol, "");
    EXPECT_NEAR(w.realized_pnl, profit, 1e-6);
    EXPECT_EQ(w.trade_count, 2);
    EXPECT_EQ(KT_Guard().trades_today, 2);
    EXPECT_NEAR(KT_Guard().realized_pnl_today, profit, 1e-6);
    EXPECT_EQ(KT_Guard().consecutive_losses, 0);
    EXPECT_EQ(KT_MicroPairCooldownLeft("BTC/USD"), 480);  // a profit pauses the pair for 8 hours
    EXPECT_NE(ConsoleText().find("[Paper] PAPER SELL | PAIR_COOLDOWN=8H | fill=109.94500000"), std::string::npos);

    // The header plus one row for each of the two trades. Amounts are compared as text, so the
    // number of decimals is checked too.
    const auto rows = LedgerRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1], "action");
    EXPECT_EQ(rows[1][1], "buy");
    EXPECT_EQ(rows[1][2], "BTC/USD");
    EXPECT_EQ(rows[1][5], "1800.00");
    EXPECT_EQ(rows[1][8], "8198.20");
    EXPECT_EQ(rows[1][10], "S-1");
    EXPECT_EQ(rows[2][1], "sell");
    EXPECT_EQ(rows[2][4], "17.99100450");
    EXPECT_EQ(rows[2][6], TIQ_Fixed(fee, 2));
}

// The quantity in the answer is a request. It is cut to what is held, and zero, as in the last
// case, sells everything.
TEST_F(KtPaperApply, SellsAtMostTheTrackedPositionAndPausesThePair) {
    struct Case {
        const char* name;
        double position, avgEntry, price, sellQty;
        const char* action;
        double soldQty;
        int32_t pairCooldown;
    };
    // The minimum notional of 10 applies to partial sales only. Selling 0.05 of 1 brings about
    // 5.00 and is ignored, while the same 0.05 as the whole position is sold, so a small remainder
    // can still be closed. A loss asks for 24 hours, or 1440 minutes, but at 10:00 the pause is
    // cut at 23:59, leaving 839.
    const Case cases[] = {
        {"0.4 of 1", 1, 90, 100, 0.4, "sell", 0.4, 480},  // a profit pauses the pair for 8 hours
        {"0.05 of 1 is below the minimum notional", 1, 90, 100, 0.05, "sell_ignored", 0, 0},
        {"the whole position of 0.05", 0.05, 90, 100, 0.05, "sell", 0.05, 480},
        {"5 asked, 1 held", 1, 90, 100, 5, "sell", 1, 480},
        {"a loss pauses the pair for its configured hours", 1, 100, 90, 0, "sell", 1, 839},  // 24 h, to 23:59
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one pair, so the pause left by the case before must go. Otherwise the
        // ignored sale could not show that it starts none.
        KT_MicroSetPairCooldown("BTC/USD", 0);
        SetWallet(1000, c.position, c.avgEntry);
        Apply(Answer(R"("decision":"sell","pair":"BTC/USD","entry":)" + std::to_string(c.price) + R"(,"qty":)" +
                     std::to_string(c.sellQty)));
        const PaperWalletState w = Wallet();
        const double fill = c.price * (1 - 0.0005);
        const double gross = fill * c.soldQty;
        // An ignored sale has a sold quantity of 0, so these two checks then require the position
        // and the cash to be unchanged.
        EXPECT_NEAR(w.asset_qty, c.position - c.soldQty, 1e-9);
        EXPECT_NEAR(w.cash_balance, 1000 + gross * (1 - 0.001), 1e-9);
        EXPECT_EQ(LedgerRows().back()[1], c.action);
        EXPECT_EQ(KT_MicroPairCooldownLeft("BTC/USD"), c.pairCooldown);
    }
    // 0.4 of 1 at 100: fill 99.95, gross 39.98, fee 0.03998, cash + 39.94002, position 0.6
    EXPECT_NE(ConsoleText().find("[Paper] PAPER SELL | PAIR_COOLDOWN=8H | fill=99.95000000 | qty=0.40000000 | "
                                 "notional=$39.98 | fee=$0.04"),
              std::string::npos);
    EXPECT_NE(ConsoleText().find("[Paper] SELL IGNORED: BELOW MIN NOTIONAL $10.00 | cash=$1000.00"), std::string::npos);
    EXPECT_NE(ConsoleText().find("PAIR_COOLDOWN=24H"), std::string::npos);
    // Only the last case loses. The profitable and ignored sales before it add nothing to the
    // streak.
    EXPECT_EQ(KT_Guard().consecutive_losses, 1);
}

// The side comes from the whole word: a test for parts of it would buy on "no_buy" and "close_long".
TEST_F(KtPaperApply, DecisionWordsTakeTheirSideFromTheClosedVocabulary) {
    struct Case {
        const char* decision;
        const char* action;
        bool bought;
    };
    // The wallet is flat, so a word read as a sale shows up as sell_ignored, which tells it apart
    // from a word read as hold. The upper-case entry shows that letter case does not matter.
    const Case cases[] = {
        {"no_buy", "hold", false},       {"close_long", "sell_ignored", false},
        {"exit", "sell_ignored", false}, {"OPEN_LONG", "buy", true},
        {"hold", "hold", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decision);
        // Puts back the flat wallet after a case that bought; without it the final hold would
        // still find a position.
        SetWallet(10000, 0, 0);
        Apply(BuyAnswer(c.decision));
        EXPECT_EQ(LedgerRows().back()[1], c.action);
        EXPECT_EQ(Wallet().asset_qty > 0, c.bought);
    }
    EXPECT_NE(ConsoleText().find("[Paper] SELL IGNORED: NO LONG POSITION | cash=$"), std::string::npos);
}

// A hold is no trade, yet it saves the new price and writes a row. The note is normalised: words
// become lower case and the numbers get one decimal, so 41.26 turns into 41.3.
TEST_F(KtPaperApply, HoldSavesTheMarkAndWritesItsLedgerLine) {
    Apply(Answer(R"("decision":"hold","pair":"ETH/USD","entry":2500,"why_no_trade":"Low_Edge",)"
                 R"("candidate_score":41.26,"edge_after_cost_bps":12,"regime":"Range","setup_type":"Pullback")"));
    EXPECT_DOUBLE_EQ(Wallet().last_price, 2500);
    EXPECT_DOUBLE_EQ(Wallet().cash_balance, 10000);
    const auto rows = LedgerRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1], "hold");
    EXPECT_EQ(rows[1][6], "0.00");  // no fee
    EXPECT_EQ(rows[1][12],
              "hold/flat | why=low_edge | score=41.3 | edge_after_cost=12.0 | regime=range | setup=pullback");
    EXPECT_EQ(KT_Guard().trades_today, 0);
}

TEST_F(KtPaperApply, RefusedBuyIsLedgeredWithItsReason) {
    // The later edge of 20 replaces the 60 from BuyAnswer and falls under the buffer of 35. The
    // empty why_no_trade counts as not given, so the gate supplies its own reason.
    Apply(BuyAnswer("buy", R"(,"edge_after_cost_bps":20,"why_no_trade":"")"));
    const auto rows = LedgerRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1], "buy_blocked");
    EXPECT_EQ(rows[1][4], "17.99100450");  // the refused order's size
    EXPECT_EQ(rows[1][12], "buy blocked: edge-after-cost 20.0bps <= buffer 35.0bps | why=edge_below_fee_buffer");
    EXPECT_DOUBLE_EQ(Wallet().cash_balance, 10000);
}

TEST_F(KtPaperApply, LiveExecutionWritesNothing) {
    KT_Settings().execution_mode = "live";
    console_.Check(5217, true);
    Apply(BuyAnswer("buy"));
    // The same decision once more, now without a window and in the result argument, so both inputs
    // are covered.
    INT_KT_PaperApplyTradeFromResult(nullptr, BuyAnswer("buy"), "");
    EXPECT_EQ(ConsoleText(), "");
    // The ledger file must not exist at all; a header alone would already be a write.
    EXPECT_EQ(GetFileAttributesW(plain::Wide(INT_KT_PaperLedgerPath()).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(KT_Guard().trades_today, 0);
}

// Zero is the Windows failure value, so a file swap that goes through this function reports that
// it did not happen.
int32_t FailSwap(const wchar_t*, const wchar_t*) {
    return 0;
}

// None of these may change the wallet or leave a ledger row.
TEST_F(KtPaperApply, AnswersThatCannotBeAppliedLeaveWalletAndLedgerAlone) {
    SetWallet(10000, 0, 0);
    // Taken after SetWallet has written the file, so any later save shows as a byte difference.
    const std::string before = StateFile();
    struct Case {
        const char* name;
        std::string answer;
        const char* line;
    };
    const Case cases[] = {
        {"no trade_result", "I would rather wait.",
         "[Paper] No trade_result JSON found in result or text. Wallet unchanged."},
        {"another session's answer", BuyAnswer("buy", R"(,"session_id":"S-OLD")"),
         "[Paper] trade_result belongs to another run (session=S-OLD (run S-1)). Wallet unchanged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the console so that the line found below comes from this case and not from an
        // earlier one.
        SetWindowTextA(GetDlgItem(console_.hwnd(), kConsole), "");
        Apply(c.answer);
        EXPECT_NE(ConsoleText().find(c.line), std::string::npos) << ConsoleText();
        EXPECT_EQ(StateFile(), before);
    }
    // Here the caller states which run it is handling. The answer names request R-1 and no
    // session, so the request id alone must be enough to reject it against R-2.
    KT_RunIds run;
    run.request_id = "R-2";
    INT_KT_PaperApplyTradeFromResult(console_.hwnd(), BuyAnswer("buy", R"(,"request_id":"R-1")"), "", run);
    EXPECT_NE(ConsoleText().find("another run (request=R-1 (run R-2))"), std::string::npos);
    EXPECT_EQ(StateFile(), before);
    EXPECT_EQ(GetFileAttributesW(plain::Wide(INT_KT_PaperLedgerPath()).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(KT_Guard().trades_today, 0);
}

// Two failures at opposite ends of a trade: the wallet cannot be loaded before it, or cannot be
// saved after it.
TEST_F(KtPaperApply, AWalletThatCannotBeReadOrSavedIsNeverTraded) {
    // An unreadable wallet must not be taken for a missing one. A fresh start balance would then
    // overwrite the damaged file and lose what it still holds, so its bytes have to stay as they
    // are.
    testenv::WriteBytes(plain::Wide(INT_KT_PaperStatePath()), "{\"cash_balance\":77");  // truncated
    Apply(BuyAnswer("buy"));
    EXPECT_EQ(StateFile(), "{\"cash_balance\":77");
    EXPECT_NE(ConsoleText().find("[Paper] Paper wallet could not be read ("), std::string::npos);

    SetWallet(10000, 0, 0);
    const std::string before = StateFile();
    // Set after SetWallet, which needs a working swap to write the starting wallet.
    UTL_SetAtomicFileCalls(AtomicFileCalls{nullptr, &FailSwap, &FailSwap});
    Apply(BuyAnswer("buy"));
    UTL_SetAtomicFileCalls({});
    EXPECT_EQ(StateFile(), before);
    EXPECT_NE(ConsoleText().find("[Paper] Paper wallet could not be saved; the buy decision was not applied."),
              std::string::npos);
    // The ledger row and the trade count depend on a successful save. If they came first, a failed
    // save would leave a trade on record that the wallet does not contain.
    EXPECT_EQ(GetFileAttributesW(plain::Wide(INT_KT_PaperLedgerPath()).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(KT_Guard().trades_today, 0);
}

// The refresh hook gets only the window, so it reports its call through this global.
HWND g_refreshed = nullptr;
void Refresh(HWND window) {
    g_refreshed = window;
}

// A policy that the learning lab saved: the paper run reads its limits from the learning folder.
void SaveLearnedPolicy() {
    // The learning settings outlive the fixture's TearDown, so the test that calls this helper
    // must reset them.
    KT_LearningSettings settings;
    settings.enabled = 1;
    KT_Learning_SetSettings(settings);
    ASSERT_TRUE(KT_Learning_WriteTextFile(
        KT_Learning_PolicyPath(),
        R"({"metrics":{"edge_class":"positive_edge"},"risk_limits":{"risk_multiplier":0.5,"max_position_pct":6,)"
        R"("min_confidence":85,"max_daily_loss_pct":1.5,"max_trades_per_day":4,"cooldown_minutes_after_loss":30,)"
        R"("add_only_when_position_in_profit":1}})"));
}

TEST_F(KtPaperApply, LearnedLimitsAreShownAndApplied) {
    SaveLearnedPolicy();
    INT_KT_SetPaperApplyHooks({&Refresh});
    Apply(BuyAnswer("buy"));  // confidence 80 under the learned floor of 85
    // Reset straight after the application and before the checks, so later tests run without
    // learned limits.
    KT_Learning_SetSettings(KT_LearningSettings());
    EXPECT_EQ(g_refreshed, console_.hwnd());
    EXPECT_NE(
        ConsoleText().find("[Learning] edge=positive_edge | conf>=85 | size=0.50x | pos cap=6.0% | day loss<1.50% "
                           "| trades/day<=4 | cooldown=30m | no averaging down"),
        std::string::npos)
        << ConsoleText();
    // The learned floor of 85 refuses a confidence of 80 that passes without a policy. The row
    // shows that the limits are enforced and not merely printed.
    EXPECT_EQ(LedgerRows().back()[1], "buy_blocked");
    EXPECT_NE(LedgerRows().back()[12].find("buy blocked: confidence 80 < learned floor 85"), std::string::npos);
}

}  // namespace

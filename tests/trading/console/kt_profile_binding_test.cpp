// Profiles bound to the trade console: save and load round trips, files that cannot be read, keys the console
// does not manage, and profiles that claim live trading.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/atomic_file.h"
#include "config/config_file.h"
#include "config/credentials.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "kt_fixture.h"
#include "support/test_env.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_contract.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_prompt.h"
#include "trading/console/kt_timer_request.h"
#include "trading/console/kt_profile.h"
#include "trading/console/kt_profile_binding.h"
#include "trading/hub/learning/learning_files.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/hub/controls/live_order_gate.h"
#include "trading/hub/strategy/swing_gate.h"
#include "trading/hub/strategy/swing_identity.h"
#include "trading/intelligence/tiq_common.h"

namespace {

using ktfix::ConsoleWindow;

// Installed as the pair price source for every test; it answers 0 for any pair, so no result here
// depends on a quote.
double NoPrice(const std::string&) {
    return 0;
}

// Replaces the global config document. The old handle is freed first, since overwriting it would
// leak the document, and an empty string leaves the handle at 0. The refresh runs in both cases,
// because the runtime snapshot would otherwise go on describing the document just freed.
void UseConfig(const std::string& json) {
    if (MCP_ConfigDoc > 0) {
        W_JSON_FreeHandle(MCP_ConfigDoc);
    }
    MCP_ConfigDoc = json.empty() ? 0 : W_JSON_ParseStringUtf8(json);
    MCP_Config_RefreshRuntimeSnapshot(MCP_ConfigDoc);
}

// A fresh console process: settings, guard state, contract and strategy identity as at start-up.
void FreshProcessState() {
    // Each global is overwritten as a whole, so nothing an earlier save or load put there
    // survives. Tests also call this between a save and a load: without it, a value left over in
    // memory would look like one read from the file.
    KT_Settings() = KT_ConsoleSettings();
    KT_Guard() = KT_GuardState();
    KT_MicroSetContractSettings(KT_MicroContractValues{});
    KT_MicroSetCurrentPromotionState("paper_only");
    KT_Learning_SetSettings(KT_LearningSettings());
}

// Shared fixture for tests that work on process-wide state: settings, guard, hooks, price source,
// file calls, config and the live gate. gtest runs TearDown even when a failed ASSERT leaves the
// test body early, so replacements a test installs do not reach the next one.
class ProfileBindingTest : public ktfix::ConsoleTest {
  protected:
    void SetUp() override {
        // The base goes first, so the values set below are laid over whatever it prepares.
        ConsoleTest::SetUp();
        FreshProcessState();
        INT_KT_SetPairPriceSource(&NoPrice);
        INT_KT_SetProfileBindingHooks(KT_ProfileBindingHooks{});
        KT_LiveGateDisarm();
    }
    void TearDown() override {
        INT_KT_SetPairPriceSource(nullptr);
        INT_KT_SetProfileBindingHooks(KT_ProfileBindingHooks{});
        // Needed for tests that swap in failing file calls: if one stops before its own reset,
        // later tests would still be unable to save.
        UTL_SetAtomicFileCalls({});
        UseConfig("");
        KT_LiveGateDisarm();
    }
    // gtest builds a new fixture object for each test, so each gets its own instance. As a member
    // it outlives TearDown and is destroyed only after it.
    ktfix::ScratchProgramFolder folder_{L"ktbind"};
};

// The console's combo boxes hold the same entries in every window.
void AddComboItems(const ConsoleWindow& w) {
    // Tests select by position, so the order matters: index 1 in 5202 is "OpenAI" and index 2 in
    // 5206 is "1h". Adding an entry in the middle would change what those tests pick.
    w.AddItems(5202, {"LM Studio", "OpenAI", "OpenRouter"});
    w.AddItems(5203, {"model-a1", "model-a2"});
    w.AddItems(5204, {"model-b1", "model-b2"});
    w.AddItems(5206, {"5m", "15m", "1h", "4h"});
    w.AddItems(5208, {"Pullback continuation", "Trend Following", "Mean Reversion"});
    w.AddItems(5209, {"Conservative", "Balanced", "Aggressive"});
}

// Every control the profile binds, as the user sees it.
std::vector<std::string> FormOf(const ConsoleWindow& w) {
    // Each entry carries the control id, as in "5207=45" or "5214=on", so a failed comparison of
    // two forms shows which control differs. The profile name box and the message pane are left
    // out, and tests check those separately.
    std::vector<std::string> form;
    for (int id : {5201, 5202, 5203, 5204, 5205, 5206, 5207, 5208, 5209, 5210, 5211, 5212, 5213, 5249, 5250}) {
        form.push_back(std::to_string(id) + "=" + w.Text(id));
    }
    // Check boxes are compared by their state, since their text is only a label and would be equal
    // whether ticked or not.
    for (int id : {5214, 5215, 5216, 5217, 5247, 5248}) {
        form.push_back(std::to_string(id) + (w.Checked(id) ? "=on" : "=off"));
    }
    return form;
}

// Console messages are searched in this text rather than compared with it, so other lines in the
// pane do not disturb a check.
std::string Pane(const ConsoleWindow& w) {
    return w.Text(5224);
}

// Paths are relative to the "profile" object: "meta.timer_name" reads profile.meta.timer_name.
// Keys at the root of the file, such as tool_version, have to be read without this helper.
std::string P(int32_t doc, const std::string& path) {
    return TIQ_Str(doc, "profile." + path);
}

// Reads the file back from disk through the console's own path function, so tests see what was
// written and not what is in memory. The result is false when the bytes do not parse, so callers
// assert on it before using get().
JsonDoc ReadProfileDoc(const std::string& name) {
    return TIQ_ParseDoc(testenv::ReadBytes(plain::Wide(INT_KT_ProfilePath(name))));
}

// The ASSERT returns from this helper only. The calling test carries on after a failed write, with
// the failure already recorded.
void WriteProfileFile(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(testenv::WriteBytes(plain::Wide(INT_KT_ProfilePath(name)), bytes));
}

TEST_F(ProfileBindingTest, SavedConsoleLoadsIntoAFreshConsoleAsTheSameForm) {
    // The literal is split because a hex escape takes every hex digit that follows: "\x9Cber"
    // would read b and e as part of the escape. Adjacent literals are joined only after escapes
    // are decoded.
    const std::string name =
        "Swing \xC3\x9C"
        "ber";  // outside ASCII: the name box is wide text
    // Declared outside the block because the first window is destroyed at its end, before the
    // second one opens. Nothing can pass between them through a control.
    std::vector<std::string> saved;
    {
        ConsoleWindow a;
        AddComboItems(a);
        a.SetText(5201, "Morning swing");
        // By position these pick "OpenAI", "model-a2" and "model-b1". Further down, the same way,
        // 5206 gives "1h", 5208 "Trend Following" and 5209 "Aggressive".
        a.Select(5202, 1);
        a.Select(5203, 1);
        a.Select(5204, 0);
        a.SetText(5205, "ETH/USD");
        a.Select(5206, 2);
        a.SetText(5207, "45");
        a.Select(5208, 1);
        a.Select(5209, 2);
        a.SetText(5210, "1.5");
        a.SetText(5211, "7.5");
        a.SetText(5212, "2.25");
        a.SetText(5213, "Never trade on Sundays");
        a.Check(5214, true);
        a.Check(5215, true);
        a.Check(5216, false);
        a.Check(5247, false);
        // This box is the AI pair mode. It is why the committed pair_mode is expected to be "ai"
        // after the load.
        a.Check(5248, true);
        // A different pair from the one in 5205, so the two cannot be mixed up unnoticed: this one
        // has to return as pair_override, while ETH/USD becomes the committed pair.
        a.SetText(5249, "SOL/USD");
        a.SetText(5250, "btc/usd,eth/usd,sol/usd");
        a.SetText(kKtProfileComboId, name);
        // FormOf reads controls only, so values held in the shared settings are set here directly
        // and checked field by field after the load.
        KT_ConsoleSettings& s = KT_Settings();
        s.schedule_mode = "daily";
        s.daily_time = "07:30";
        s.weekdays = "mon,wed";
        s.iq_chain = "betterprompt";
        s.cot_max_steps = 9;
        s.deb_rounds = 4;
        s.mv_mode = "vote";
        s.paper_start_balance = 2500;
        s.paper_fee_bps = 12.5;
        s.risk_touched = 1;
        s.run_now_after_save = 1;
        // JSON text kept inside a string value. Its quotes have to be escaped on the way out and
        // restored on the way in, or the equality check after the load fails.
        s.winner_scorecard = "{\"score\":7}";
        KT_Guard().max_trades_per_day = 12;
        KT_Guard().max_daily_loss_pct = 2.5;
        // Values go by position: edgeBufferBps 40, minExpectedHoldHours 6, pairCooldownHours 8,
        // candidateScoreMin 60. Reordering the struct's fields would silently change what is saved
        // here.
        KT_MicroSetContractSettings(KT_MicroContractValues{40, 6, 8, 60});
        KT_Learning_SetSettings(KT_LearningSettings{1, "aar_pdca", 120, 3, 1, "multivote", 1, 0});
        // Taken before the save, so the comparison later is with the form as it was filled in, not
        // with anything the save may have done to it.
        saved = FormOf(a);
        INT_KT_SaveProfileFromForm(a.hwnd());
        EXPECT_NE(Pane(a).find("[Profile] Saved: " + name), std::string::npos) << Pane(a);
    }
    JsonDoc file = ReadProfileDoc(name);
    ASSERT_TRUE(file);
    EXPECT_EQ(P(file.get(), "meta.schema_version"), "2");
    // The live box 5217 was never ticked in this window, so paper is the mode to expect.
    EXPECT_EQ(P(file.get(), "execution.mode"), "paper");

    // From here on the file is the only source for the values checked below.
    FreshProcessState();
    ConsoleWindow b;
    AddComboItems(b);
    b.SetText(kKtProfileComboId, name);
    INT_KT_LoadProfileToForm(b.hwnd());
    EXPECT_NE(Pane(b).find("[Profile] Loaded (schema v2): " + name), std::string::npos) << Pane(b);
    // A paper profile makes no live claim, so the load has nothing to report as held back.
    EXPECT_EQ(Pane(b).find("Not applied"), std::string::npos) << Pane(b);
    EXPECT_EQ(FormOf(b), saved);
    const KT_ConsoleSettings& s = KT_Settings();
    EXPECT_EQ(s.schedule_mode, "daily");
    EXPECT_EQ(s.daily_time, "07:30");
    EXPECT_EQ(s.weekdays, "mon,wed");
    EXPECT_EQ(s.cot_max_steps, 9);
    EXPECT_EQ(s.deb_rounds, 4);
    EXPECT_EQ(s.mv_mode, "vote");
    EXPECT_DOUBLE_EQ(s.paper_start_balance, 2500);
    EXPECT_DOUBLE_EQ(s.paper_fee_bps, 12.5);
    EXPECT_EQ(s.risk_touched, 1);
    // Only risk_touched was set before the save. Checking both flags shows that they travel
    // separately and that one does not switch on the other.
    EXPECT_EQ(s.strategy_preset_touched, 0);
    EXPECT_EQ(s.run_now_after_save, 1);
    EXPECT_EQ(s.winner_scorecard, "{\"score\":7}");
    EXPECT_EQ(s.pair_override, "SOL/USD");
    EXPECT_EQ(KT_Guard().max_trades_per_day, 12);
    EXPECT_DOUBLE_EQ(KT_Guard().max_daily_loss_pct, 2.5);
    const KT_MicroContractValues c = KT_MicroGetContractSettings();
    EXPECT_DOUBLE_EQ(c.edgeBufferBps, 40);
    EXPECT_DOUBLE_EQ(c.minExpectedHoldHours, 6);
    EXPECT_EQ(c.pairCooldownHours, 8);
    EXPECT_DOUBLE_EQ(c.candidateScoreMin, 60);
    EXPECT_EQ(KT_Learning_GetSettings().lookback_trades, 120);
    EXPECT_EQ(KT_Learning_GetSettings().rounds, 3);
    EXPECT_EQ(KT_Learning_GetSettings().iq_chain, "multivote");
    // The profile is now the authoritative state every run works from.
    EXPECT_EQ(s.authority, "profile");
    EXPECT_EQ(s.committed.pair.str(), "ETH/USD");
    EXPECT_EQ(s.committed.interval_minutes, 45);
    EXPECT_EQ(s.committed.pair_mode.str(), "ai");
    EXPECT_EQ(b.Text(kKtProfileComboId), name);
}

// A profile can ask for live trading, but a load arms nothing: the live box stays off, the claimed stage and
// warning answer are not taken, the gate still refuses, and the console says what it did not apply.
// Texts that no ANSI code page holds go from the console into a saved profile (UTF-8 bytes), back into a fresh
// console, and on into the timer request, unchanged.
TEST_F(ProfileBindingTest, UnicodeTextsSurviveTheProfileAndReachTheTimerRequest) {
    // Split for the same reason as the name in the test above: the letter e would be taken as a
    // further hex digit.
    const std::string timerName =
        "Gr\xC3\xB6\xC3\x9F"
        "e \xE6\x95\xB0\xE6\x8D\xAE";  // Groesse, CJK "data"
    const std::string prompt =
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE6\x95\xB0\xE6\x8D\xAE \xF0\x9F\x9A\x80";  // Cyrillic, CJK,
                                                                                                       // emoji
    const std::string model = "\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C-\xE6\xA8\xA1\xE5\x9E\x8B";
    const std::string name = "\xD0\x9F\xD1\x80\xD0\xBE\xD1\x84\xD0\xB8\xD0\xBB\xD1\x8C";  // the profile's own name
    {
        ConsoleWindow a;
        AddComboItems(a);
        // Added after the two entries from AddComboItems, so it sits at index 2. The second window
        // gets the same entry before its load, so the saved model can be shown there.
        a.AddItems(5203, {model.c_str()});
        a.Select(5203, 2);
        a.SetText(5201, timerName);
        a.SetText(5213, prompt);
        a.SetText(kKtProfileComboId, name);
        INT_KT_SaveProfileFromForm(a.hwnd());
        EXPECT_NE(Pane(a).find("[Profile] Saved: " + name), std::string::npos) << Pane(a);
    }
    const std::string bytes = testenv::ReadBytes(plain::Wide(INT_KT_ProfilePath(name)));
    // The strict conversion gives an empty result when the bytes are not valid UTF-8. This looks
    // at the raw file, before a JSON parser has had a chance to accept or repair anything.
    EXPECT_FALSE(plain::CodePageToWideStrict(bytes, CP_UTF8).empty()) << "not UTF-8";
    JsonDoc file = TIQ_ParseDoc(bytes);
    ASSERT_TRUE(file);
    EXPECT_EQ(P(file.get(), "meta.timer_name"), timerName);
    EXPECT_EQ(P(file.get(), "models.primary"), model);
    EXPECT_EQ(P(file.get(), "strategy_risk.custom_rules"), prompt);

    FreshProcessState();
    ConsoleWindow b;
    AddComboItems(b);
    b.AddItems(5203, {model.c_str()});
    b.SetText(kKtProfileComboId, name);
    INT_KT_LoadProfileToForm(b.hwnd());
    EXPECT_EQ(b.Text(5201), timerName);
    EXPECT_EQ(b.Text(5203), model);
    EXPECT_EQ(b.Text(5213), prompt);

    KT_FormState form;
    // The request is built from the state read out of the second window, so each text has gone
    // from control to file to control before it gets here.
    ASSERT_TRUE(INT_KT_ReadFormState(b.hwnd(), form));
    EXPECT_EQ(form.custom_prompt.str(), prompt);
    std::string request;
    ASSERT_TRUE(INT_KT_BuildTimerRequestJson(form, INT_KT_BuildDecisionPrompt(form), 1, false, request));
    JsonDoc sent = TIQ_ParseDoc(request);
    ASSERT_TRUE(sent);
    EXPECT_EQ(TIQ_Str(sent.get(), "timer_name"), timerName);
    // The model and prompt fields may hold more than the bare text, so the text is searched for
    // inside them.
    EXPECT_NE(TIQ_Str(sent.get(), "model").find(model), std::string::npos) << TIQ_Str(sent.get(), "model");
    EXPECT_NE(TIQ_Str(sent.get(), "prompt").find(prompt), std::string::npos) << TIQ_Str(sent.get(), "prompt");
    KT_FormState carried;
    // The request carries the form a second time, as a string in ui_state_snapshot. Reading it
    // back shows that the text also survives this inner layer.
    ASSERT_TRUE(INT_KT_ReadTradeContract(TIQ_Str(sent.get(), "ui_state_snapshot"), carried));
    EXPECT_NE(carried.model_primary.str().find(model), std::string::npos) << carried.model_primary.str();
}

TEST_F(ProfileBindingTest, ProfileClaimingLiveLoadsAsPaperAndSaysSo) {
    // Live trading is switched on for kraken with a limit of 100, and the order below is for 10 on
    // kraken. The config therefore gives no ground for refusal, and the verdict has to come from
    // the promotion check.
    UseConfig(R"({"live_trading":{"enabled":true,"venues":["kraken"],"max_order_notional":100}})");
    // The first file varies case and padding on purpose: "Live" and " LIVE_ENABLED " must be
    // recognised and reported as live and live_enabled. The second is the flat form, where
    // live_exec "1" alone amounts to a claim of live mode.
    const struct {
        const char* label;
        const char* file;
        const char* claims;
    } cases[] = {
        {"v2", R"({"profile":{"meta":{"schema_version":"2"},"execution":{"mode":"Live",
            "promotion":{"state":" LIVE_ENABLED "},"live_warning_state":"acknowledged"}}})",
         "execution mode live | promotion stage live_enabled | live warning acknowledged"},
        {"flat", R"({"pair":"BTC/USD","live_exec":"1"})", "execution mode live"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FreshProcessState();
        // Set after the reset and before the load, so that a load which took over the file's
        // "acknowledged" would visibly change it.
        KT_Settings().live_warning_state = "declined";
        WriteProfileFile("Claims", c.file);
        ConsoleWindow w;
        w.SetText(kKtProfileComboId, "Claims");
        INT_KT_LoadProfileToForm(w.hwnd());

        EXPECT_NE(Pane(w).find("[Profile] Loaded (schema v2): Claims"), std::string::npos) << Pane(w);
        EXPECT_NE(Pane(w).find(std::string("[Profile] Not applied from Claims: ") + c.claims), std::string::npos)
            << Pane(w);
        EXPECT_FALSE(w.Checked(5217));
        const KT_ConsoleSettings& s = KT_Settings();
        EXPECT_EQ(s.execution_mode, "paper");
        EXPECT_NE(s.promotion_state, "live_enabled");
        EXPECT_NE(s.live_warning_state, "acknowledged");
        EXPECT_EQ(s.committed.live, 0);
        EXPECT_EQ(s.committed.execution_mode.str(), "paper");
        EXPECT_NE(KT_MicroCurrentPromotionState(), "live_enabled");
        KT_FormState effective;
        // The state worked out from the window is checked as well as the stored settings, since a
        // run must not see live from either.
        ASSERT_TRUE(INT_KT_BuildEffectiveFormState(w.hwnd(), effective));
        EXPECT_EQ(effective.live, 0);
        KtLiveOrder order;
        order.venue = "kraken";
        order.pair = "XBTUSD";
        order.notional = 10;
        KtLiveGateVerdict verdict;
        // 0 means refused, and verdict.code gives the reason. Checking the code matters, because a
        // refusal for some other reason would also return 0.
        EXPECT_EQ(KT_LiveGate(order, verdict), 0);
        EXPECT_EQ(verdict.code, "LIVE_PROMOTION_NOT_CONFIRMED");
        // Nor was the gate armed: a stage raised after the load still finds no arming by the user.
        KT_MicroSetCurrentPromotionState("live_enabled");
        EXPECT_EQ(KT_LiveGate(order, verdict), 0);
        EXPECT_EQ(verdict.code, "LIVE_PROMOTION_NOT_CONFIRMED");
    }
}

// The live box as the user left it is saved, and reads back as a claim that a load reports but does not apply.
TEST_F(ProfileBindingTest, LiveBoxIsSavedButNotCheckedAgainByALoad) {
    {
        ConsoleWindow a;
        // Unlike the hand-written files in the test above, the live claim here comes from the
        // console's own save.
        a.Check(5217, true);
        a.SetText(kKtProfileComboId, "Live pick");
        INT_KT_SaveProfileFromForm(a.hwnd());
    }
    JsonDoc file = ReadProfileDoc("Live pick");
    ASSERT_TRUE(file);
    EXPECT_EQ(P(file.get(), "execution.mode"), "live");
    FreshProcessState();
    ConsoleWindow b;
    b.Check(5217, true);  // a load also switches a live console back to paper
    b.SetText(kKtProfileComboId, "Live pick");
    INT_KT_LoadProfileToForm(b.hwnd());
    EXPECT_FALSE(b.Checked(5217));
    EXPECT_NE(Pane(b).find("Not applied from Live pick: execution mode live"), std::string::npos) << Pane(b);
}

// Whatever an unreadable file holds may be the user's only copy of it: a save over it is refused, says why,
// and leaves the file byte for byte. A blank file holds nothing to lose.
TEST_F(ProfileBindingTest, SaveNeverReplacesAFileThatCannotBeRead) {
    // Three ways to be unreadable: text that does not parse, valid JSON whose "profile" is a
    // string instead of an object, and content that would be fine but cannot be opened. In the
    // last case only the lock can explain a refusal.
    const struct {
        const char* label;
        const char* bytes;
        bool lock;
    } cases[] = {
        {"truncated JSON", "{\"profile\":{\"meta\":", false},
        {"profile is not an object", "{\"profile\":\"x\"}", false},
        {"share-locked", "{\"profile\":{}}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteProfileFile("Mine", c.bytes);
        const std::wstring path = plain::Wide(INT_KT_ProfilePath("Mine"));
        HANDLE hold = INVALID_HANDLE_VALUE;
        if (c.lock) {
            // A share mode of 0 makes Windows refuse every other open of the file while this
            // handle exists, even from the same process.
            hold = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(hold, INVALID_HANDLE_VALUE);
        }
        ConsoleWindow w;
        w.SetText(kKtProfileComboId, "Mine");
        INT_KT_SaveProfileFromForm(w.hwnd());
        if (hold != INVALID_HANDLE_VALUE) {
            // The lock has to go before the bytes are read back below, because it would block that
            // read too.
            CloseHandle(hold);
        }
        EXPECT_NE(Pane(w).find("[Profile] Save refused: Mine exists but cannot be read"), std::string::npos) << Pane(w);
        // "Save refused" does not contain "Saved", so this search finds only a false report of
        // success.
        EXPECT_EQ(Pane(w).find("Saved"), std::string::npos);
        EXPECT_EQ(testenv::ReadBytes(path), c.bytes);
    }
    WriteProfileFile("Blank", "  \r\n");
    ConsoleWindow w;
    w.SetText(kKtProfileComboId, "Blank");
    INT_KT_SaveProfileFromForm(w.hwnd());
    EXPECT_NE(Pane(w).find("[Profile] Saved: Blank"), std::string::npos) << Pane(w);
    EXPECT_TRUE(ReadProfileDoc("Blank"));
}

// A save writes what the console manages and keeps what only the earlier file held, including its creation time.
TEST_F(ProfileBindingTest, SaveOverAProfileKeepsTheKeysTheConsoleDoesNotManage) {
    // The file mixes keys the console writes, such as provider and rounds, with keys it does not
    // know at several depths: notes, learning.my_note, venue.binance, execution.extra, and
    // tool_version outside the profile object.
    WriteProfileFile("Kept", R"({"profile":{"meta":{"schema_version":"2","created_at":"01-02-2020 10:00:00"},
        "models":{"provider":"old provider"},"notes":"my own notes","learning":{"rounds":"4","my_note":"custom"},
        "venue":{"binance":{"enabled":"1"}},"execution":{"mode":"paper","extra":{"a":"1"}}},"tool_version":7})");
    ConsoleWindow w;
    w.AddItems(5202, {"OpenAI"});
    w.Select(5202, 0);
    w.SetText(kKtProfileComboId, "Kept");
    INT_KT_SaveProfileFromForm(w.hwnd());
    // An ASSERT, because after a save that did nothing the checks for kept keys would pass on the
    // old file.
    ASSERT_NE(Pane(w).find("[Profile] Saved: Kept"), std::string::npos) << Pane(w);
    JsonDoc file = ReadProfileDoc("Kept");
    ASSERT_TRUE(file);
    EXPECT_EQ(P(file.get(), "models.provider"), "OpenAI");
    EXPECT_EQ(P(file.get(), "notes"), "my own notes");
    EXPECT_NE(P(file.get(), "learning.rounds"), "4");  // the learning settings are the console's to write
    EXPECT_EQ(P(file.get(), "learning.my_note"), "custom");
    EXPECT_EQ(P(file.get(), "venue.binance.enabled"), "1");
    // Written by the save next to the binance entry it found, so objects are merged key by key and
    // not replaced as a whole.
    EXPECT_EQ(P(file.get(), "venue.kraken.enabled"), "1");
    EXPECT_EQ(P(file.get(), "execution.extra.a"), "1");
    EXPECT_EQ(TIQ_Num(file.get(), "tool_version"), 7);
    EXPECT_EQ(P(file.get(), "meta.created_at"), "01-02-2020 10:00:00");
    EXPECT_NE(P(file.get(), "meta.updated_at"), "01-02-2020 10:00:00");
}

// The recorders are free functions with no object to write to, so they share this list. It lives
// as long as the process, which is why a test clears it before use.
std::vector<std::string>& HookCalls() {
    static std::vector<std::string> calls;
    return calls;
}
void RecordReadiness(HWND) {
    HookCalls().push_back("readiness");
}
void RecordIqOptions(HWND) {
    HookCalls().push_back("iq options");
}
// Writes the arguments in order, with force as 0 or 1 because to_string turns a bool into an int.
// The ids 5202, 5203, 5204 with force false and target 1 give "models 5202,5203,5204,0,1".
int32_t RecordModelsRefresh(HWND, int32_t provider, int32_t modelA, int32_t modelB, bool force, int32_t target) {
    HookCalls().push_back("models " + std::to_string(provider) + "," + std::to_string(modelA) + "," +
                          std::to_string(modelB) + "," + std::to_string(force) + "," + std::to_string(target));
    return 1;
}

TEST_F(ProfileBindingTest, LoadRefreshesTheConsoleThroughItsHooks) {
    HookCalls().clear();
    KT_ProfileBindingHooks hooks;
    hooks.updateReadiness = &RecordReadiness;
    hooks.showIqOptions = &RecordIqOptions;
    hooks.startModelsRefresh = &RecordModelsRefresh;
    INT_KT_SetProfileBindingHooks(hooks);
    WriteProfileFile("Hooks", R"({"profile":{"meta":{"schema_version":"2"},"models":{"provider":"OpenAI"}}})");
    ConsoleWindow w;
    w.SetText(kKtProfileComboId, "Hooks");
    INT_KT_LoadProfileToForm(w.hwnd());
    // Comparing the whole list fixes both the order and the number of calls: the models refresh
    // first, then the options, then readiness, once each.
    EXPECT_EQ(HookCalls(), (std::vector<std::string>{"models 5202,5203,5204,0,1", "iq options", "readiness"}));
}

// Fits both the replace and the move call, and reports failure with 0 as the Win32 file functions
// do.
int32_t FailSwap(const wchar_t*, const wchar_t*) {
    return 0;
}

// The file is swapped in whole or not at all; a failed save is reported and leaves the earlier file as it was.
TEST_F(ProfileBindingTest, FailedSaveLeavesTheEarlierFileWhole) {
    const std::string earlier = R"({"profile":{"meta":{"schema_version":"2"},"notes":"before"}})";
    WriteProfileFile("Swap", earlier);
    AtomicFileCalls calls;
    // Both calls fail, so the save cannot succeed through the other one. Writing is left alone,
    // which puts the failure at the point where the new file would take its place.
    calls.replace = &FailSwap;
    calls.move = &FailSwap;
    UTL_SetAtomicFileCalls(calls);
    ConsoleWindow w;
    w.SetText(kKtProfileComboId, "Swap");
    INT_KT_SaveProfileFromForm(w.hwnd());
    UTL_SetAtomicFileCalls({});
    EXPECT_NE(Pane(w).find("[Profile] Save failed: Swap"), std::string::npos) << Pane(w);
    EXPECT_EQ(Pane(w).find("Saved"), std::string::npos);
    EXPECT_EQ(testenv::ReadBytes(plain::Wide(INT_KT_ProfilePath("Swap"))), earlier);
}

// Files that cannot be loaded are named for what is wrong with them and change neither the console nor the file.
TEST_F(ProfileBindingTest, LoadReportsMissingEmptyInvalidAndLockedFiles) {
    // "[1,2]" parses, but its root is not an object and so it counts as invalid JSON. The locked
    // file has sound content, so only the lock can produce its message.
    const struct {
        const char* name;
        const char* bytes;  // nullptr: no file
        bool lock;
        const char* line;
    } cases[] = {
        {"Default", nullptr, false, "[Profile] Not found: Default"},  // only the built-in templates exist
        {"Blank", " \r\n ", false, "[Profile] Empty file: Blank"},
        {"Broken", "{\"profile\":", false, "[Profile] Invalid JSON: Broken"},
        {"Listed", "[1,2]", false, "[Profile] Invalid JSON: Listed"},
        {"Locked", "{\"profile\":{\"meta\":{\"schema_version\":\"2\"}}}", true, "[Profile] Cannot read: Locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = plain::Wide(INT_KT_ProfilePath(c.name));
        if (c.bytes != nullptr) {
            WriteProfileFile(c.name, c.bytes);
        }
        HANDLE hold = INVALID_HANDLE_VALUE;
        if (c.lock) {
            hold = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(hold, INVALID_HANDLE_VALUE);
        }
        ConsoleWindow w;
        // A marker no profile here contains. If it is still there after the load, the form was not
        // touched.
        w.SetText(5205, "KEEP/ME");
        w.SetText(kKtProfileComboId, c.name);
        // The wanted name is passed along so that it stays in the box even when no file bears it.
        // The load below then still looks for that name.
        INT_KT_FillProfileCombo(w.hwnd(), c.name);
        INT_KT_LoadProfileToForm(w.hwnd());
        if (hold != INVALID_HANDLE_VALUE) {
            CloseHandle(hold);
        }
        EXPECT_NE(Pane(w).find(c.line), std::string::npos) << Pane(w);
        EXPECT_EQ(Pane(w).find("Loaded"), std::string::npos);
        EXPECT_EQ(w.Text(5205), "KEEP/ME");
        // The settings are not reset between cases, so a load that committed anything would also
        // show up in the cases after it.
        EXPECT_EQ(KT_Settings().has_committed, 0);
        if (c.bytes != nullptr) {
            EXPECT_EQ(testenv::ReadBytes(path), c.bytes);
        }
    }
}

// A stored interval of 3 is shown as 10, 30 stays 30, and a file without one gives 15. "Ai" is
// accepted whatever its case, while an unknown mode such as "robot", or none at all, ends as
// manual.
TEST_F(ProfileBindingTest, LoadReadsIntervalsAndPairModesAsStored) {
    const struct {
        const char* file;
        const char* interval;  // shown in 5207
        bool aiPair;
    } cases[] = {
        {R"({"profile":{"meta":{"schema_version":"2"},"schedule":{"interval_minutes":"3"}}})", "10", false},
        {R"({"profile":{"meta":{"schema_version":"2"},"schedule":{"interval_minutes":"30"}}})", "30", false},
        // older files keep the pair mode at the root only
        {R"({"pair_select_mode":"Ai"})", "15", true},
        {R"({"pair_select_mode":"manual"})", "15", false},
        {R"({"pair_select_mode":"robot"})", "15", false},
        {R"({"pair":"BTC/USD"})", "15", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        FreshProcessState();
        WriteProfileFile("Case", c.file);
        ConsoleWindow w;
        // The box starts in the opposite state, so the load has to set it in every case. Starting
        // from the expected state would pass even if the load ignored the box.
        w.Check(5248, !c.aiPair);
        w.SetText(kKtProfileComboId, "Case");
        INT_KT_LoadProfileToForm(w.hwnd());
        EXPECT_EQ(w.Text(5207), c.interval);
        EXPECT_EQ(w.Checked(5248), c.aiPair);
        // The box and the stored setting are checked together, as a load that updated only one
        // would leave the console disagreeing with itself.
        EXPECT_EQ(KT_Settings().pair_mode, c.aiPair ? "ai" : "manual");
    }
}

TEST_F(ProfileBindingTest, OlderFlatFileIsMigratedAndWrittenBackInSchemaTwo) {
    WriteProfileFile("Flat",
                     R"({"pair":"XRP/USD","timeframe":"1h","interval_minutes":"20","custom_prompt":"be calm"})");
    ConsoleWindow w;
    w.AddItems(5206, {"15m", "1h"});
    w.SetText(kKtProfileComboId, "Flat");
    INT_KT_LoadProfileToForm(w.hwnd());
    const std::string pane = Pane(w);
    const size_t migrated = pane.find("[Profile] Migrated to schema v2: Flat");
    const size_t loaded = pane.find("[Profile] Loaded (schema v2): Flat");
    ASSERT_NE(migrated, std::string::npos) << pane;
    ASSERT_NE(loaded, std::string::npos) << pane;
    // Both lines must appear, and the migration has to be reported before the load that relies on
    // it.
    EXPECT_LT(migrated, loaded);
    EXPECT_EQ(w.Text(5205), "XRP/USD");
    EXPECT_EQ(w.Text(5206), "1h");
    EXPECT_EQ(w.Text(5207), "20");
    EXPECT_EQ(w.Text(5213), "be calm");
    // No save was requested, so the new layout on disk comes from the load itself. The root key
    // "pair" has moved to market_universe.primary_pair.
    JsonDoc file = ReadProfileDoc("Flat");
    ASSERT_TRUE(file);
    EXPECT_EQ(P(file.get(), "meta.schema_version"), "2");
    EXPECT_EQ(P(file.get(), "market_universe.primary_pair"), "XRP/USD");
}

// Reports 0, a failed write, for any data, so no profile file can come into being while it is
// installed.
int32_t FailWrite(void*, const void*, uint32_t) {
    return 0;
}

TEST_F(ProfileBindingTest, ProfileComboListsTheVenueFilesAndNeverEndsEmpty) {
    ConsoleWindow w;
    const HWND combo = GetDlgItem(w.hwnd(), kKtProfileComboId);
    // No file can be written, so not even the built-in templates exist.
    AtomicFileCalls calls;
    calls.write = &FailWrite;
    UTL_SetAtomicFileCalls(calls);
    // With a blank name and no files there is nothing to list or select, and the combo falls back
    // to a single "Default" entry.
    INT_KT_FillProfileCombo(w.hwnd(), "  ");
    UTL_SetAtomicFileCalls({});
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(w.Text(kKtProfileComboId), "Default");

    const std::string folder = INT_KT_ProfileFolder();
    // The extension is in capitals, so the listing must ignore case there too. The next line makes
    // a directory whose name ends in .json, which must not be listed as a profile.
    ASSERT_TRUE(testenv::WriteBytes(plain::Wide(folder + "Upper.JSON"), "{}"));
    ASSERT_TRUE(CreateDirectoryW(plain::Wide(folder + "folder.json").c_str(), nullptr));
    INT_KT_FillProfileCombo(w.hwnd(), "upper");
    EXPECT_EQ(w.Text(kKtProfileComboId), "Upper");  // found without regard to case, and selected
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    EXPECT_GT(count, 1);  // the built-in templates, written now
    // A start index of -1 searches the whole list, and the message ignores case, so the directory
    // would be found under any capitalisation.
    EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"folder")),
              CB_ERR);
    INT_KT_FillProfileCombo(w.hwnd(), "Not there yet");
    // A name without a file stays in the box as text but selects no entry, so it can still be used
    // as the name for a new profile.
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(w.Text(kKtProfileComboId), "Not there yet");
}

}  // namespace

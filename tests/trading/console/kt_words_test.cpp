// Venue and mode words, comma lists, pairs, weekday boxes, IQ option words, decision presets and the console
// settings' defaults.
#include <gtest/gtest.h>

#include <string>

#include "kt_fixture.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/presets/winner_presets.h"

namespace {

using ktfix::ConsoleTest;

// One row names a normaliser, a raw word and the word it must return. The normalisers share one
// signature, so a plain function pointer lets a single loop run them, and a new word needs no more
// than a new row.
struct WordCase {
    std::string (*normalise)(const std::string&);
    const char* input;
    const char* expected;
};

TEST(KtWords, NormalisersFallBackToTheirDefaults) {
    // The same word can mean different things to two normalisers: "sequential" becomes "pipeline"
    // as an IQ execution mode but stays "sequential" as an ensemble merge. An unknown execution
    // word such as "real" must land on "paper", never on "live".
    const WordCase cases[] = {
        {INT_KT_NormalizeVenue, "  Binance ", "binance"},
        {INT_KT_NormalizeVenue, "Kraken Pro", "kraken"},
        {INT_KT_NormalizeVenue, "", "kraken"},
        {INT_KT_NormalizeVenue, "bitstamp", "kraken"},
        {INT_KT_NormalizeDecisionMode, "FULL-AUTO", "auto"},
        {INT_KT_NormalizeDecisionMode, "Advisor", "advisor"},
        {INT_KT_NormalizeDecisionMode, "manual", "auto"},
        {INT_KT_NormalizeExecutionMode, "LIVE", "live"},
        {INT_KT_NormalizeExecutionMode, "real", "paper"},
        {INT_KT_NormalizeStartupMode, "Run_Once", "run_once"},
        {INT_KT_NormalizeStartupMode, "auto", "open_only"},
        {INT_KT_NormalizeSessionState, "Stopped", "stopped"},
        {INT_KT_NormalizeSessionState, "running", "idle"},
        {INT_KT_NormalizeIqExecMode, "balanced", "auto"},
        {INT_KT_NormalizeIqExecMode, "parallel", "fanout"},
        {INT_KT_NormalizeIqExecMode, "sequential", "pipeline"},
        {INT_KT_NormalizeEnsembleMerge, "sequential", "sequential"},
        {INT_KT_NormalizeEnsembleMerge, "pipeline", "sequential"},
        {INT_KT_NormalizeMultivoteMode, "vote", "vote"},
        {INT_KT_NormalizeMultivoteMode, "majority", "synthesize"},
        {INT_KT_NormalizeValidateType, " Logic ", "logic"},
        {INT_KT_NormalizeValidateType, "", "all"},
        {INT_KT_NormalizeDebateConclusion, "WINNER", "winner"},
        {INT_KT_NormalizeDebateConclusion, "judge", "both"},
        {INT_KT_NormalizeCsvList, ",,A, ,b,,c,", "a,b,c"},
        {INT_KT_NormalizeCsvList, " , ", ""},
    };
    for (const WordCase& c : cases) {
        // Two rows can share an input, as the empty venue and the empty validate type do. The
        // trace shows the input, and the expected value in the failure text tells such rows apart.
        SCOPED_TRACE(c.input);
        EXPECT_EQ(c.normalise(c.input), c.expected);
    }
}

TEST_F(ConsoleTest, CurrentVenueNamesAndRepairsTheSetting) {
    INT_KT_SetCurrentVenue(" IB ");
    EXPECT_EQ(INT_KT_CurrentVenue(), "ib");
    EXPECT_EQ(INT_KT_VenueDisplayName(), "Interactive Brokers");
    EXPECT_EQ(INT_KT_VenueToolPrefix(), "IBTrade");

    // A blank setting must behave as Kraken. The display name is asked before CurrentVenue here,
    // so it has to reach the default without that call having gone first.
    INT_KT_SetCurrentVenue("   ");
    EXPECT_EQ(INT_KT_VenueDisplayName(), "Kraken");
    EXPECT_EQ(INT_KT_VenueToolPrefix(), "KrakenTrade");
    EXPECT_EQ(INT_KT_CurrentVenue(), "kraken");
}

// The id has the form KT_VENUE_mm-dd-yyyy_hhmmss_dddddd, with the venue trimmed and in upper case.
TEST_F(ConsoleTest, SessionIdCarriesPrefixDateTimeAndTicks) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char date[16];
    // The date and its closing underscore take 11 characters, as in "12-14-2026_". The same 11 is
    // added to the prefix length below to find where the time begins.
    snprintf(date, sizeof(date), "%02u-%02u-%04u_", t.wMonth, t.wDay, t.wYear);

    const std::string id = INT_KT_MakeSessionId(" Kraken ");
    // rfind from position 0 can match only at the start, so a result of 0 means "begins with". The
    // check is fatal because the substr below relies on that prefix being there.
    ASSERT_EQ(id.rfind(std::string("KT_KRAKEN_") + date, 0), 0u) << id;
    // hhmmss, "_", six digits
    const std::string tail = id.substr(std::string("KT_KRAKEN_").size() + 11);
    // Six time digits, an underscore and six more digits make 13. The size must hold before
    // tail[6] is read.
    ASSERT_EQ(tail.size(), 13u) << id;
    EXPECT_EQ(tail[6], '_');
    EXPECT_EQ(tail.find_first_not_of("0123456789_"), std::string::npos) << id;

    // A word that is no known venue is kept in upper case, inner space included, and does not turn
    // into Kraken as it would in the venue normaliser. An empty word takes the current venue
    // instead.
    EXPECT_EQ(INT_KT_MakeSessionId("my bot").rfind(std::string("KT_MY BOT_") + date, 0), 0u);
    INT_KT_SetCurrentVenue("okx");
    EXPECT_EQ(INT_KT_MakeSessionId("").rfind("KT_OKX_", 0), 0u);
}

TEST(KtLists, ItemsAndPairsMatchWholeNormalisedItems) {
    // The word looked for is trimmed and compared without regard to case, but it must equal a
    // whole item, so "ab" is not found in "a,b".
    EXPECT_TRUE(INT_KT_CsvListHas("a,b", " B "));
    EXPECT_FALSE(INT_KT_CsvListHas("a,b", "ab"));

    // An underscore or a hyphen, with or without spaces around it, becomes the slash, and the
    // result is in upper case.
    EXPECT_EQ(INT_KT_NormalizePairText("btc_usd "), "BTC/USD");
    EXPECT_EQ(INT_KT_NormalizePairText("eth - usd"), "ETH/USD");
    // The pair is normalised first, so "btc-usd" is looked up as "BTC/USD". An empty list sets no
    // limit and accepts the pair, while an empty pair is refused by a list that has items.
    EXPECT_TRUE(INT_KT_PairInList("btc-usd", "BTC/USD, ETH/USD"));
    EXPECT_TRUE(INT_KT_PairInList("btc-usd", ""));
    EXPECT_FALSE(INT_KT_PairInList("", "BTC/USD"));
    EXPECT_FALSE(INT_KT_PairInList("btc-usd", "BTC-USD"));  // list items are not pair-normalised
}

TEST(KtLists, VenueCapabilities) {
    EXPECT_TRUE(INT_KT_VenueSupportsLive("  Binance "));
    EXPECT_TRUE(INT_KT_VenueSupportsLiveBalance("kraken"));
    EXPECT_FALSE(INT_KT_VenueSupportsLive("okx"));
    EXPECT_TRUE(INT_KT_VenueSupportsLive("nowhere"));  // an unknown venue is Kraken
    KT_FormState form;
    // The text follows the form's own fields: live_orders is the one field set here, and
    // live-orders is the one entry that reads yes.
    form.live_orders = 1;
    EXPECT_EQ(INT_KT_VenueCapabilityText(form), "live-orders=yes, live-balance=no");
}

TEST(KtLists, WeekdayBoxesRoundTrip) {
    ktfix::ConsoleWindow console;
    // An empty list ticks Monday to Friday, so it cannot be used to clear the boxes.
    INT_KT_SetWeekdayChecks(console.hwnd(), "");
    EXPECT_EQ(INT_KT_GetWeekdayChecks(console.hwnd()), "mon,tue,wed,thu,fri");
    INT_KT_SetWeekdayChecks(console.hwnd(), "SAT,sun");
    EXPECT_EQ(INT_KT_GetWeekdayChecks(console.hwnd()), "sat,sun");
    INT_KT_SetWeekdayChecks(console.hwnd(), "mon, tue");  // items are not trimmed one by one
    EXPECT_EQ(INT_KT_GetWeekdayChecks(console.hwnd()), "mon");
    // A word that names no day leaves the boxes unticked, which reads back as an empty list.
    // Writing that empty list back would tick Monday to Friday again, so this state does not
    // survive a round trip.
    INT_KT_SetWeekdayChecks(console.hwnd(), "none");
    EXPECT_EQ(INT_KT_GetWeekdayChecks(console.hwnd()), "");
}

TEST(KtLists, ModelTakesTheProviderPrefix) {
    ktfix::ConsoleWindow console;
    // Control 5202 holds the providers and 5203 the models. Selections count from 0.
    console.AddItems(5202, {"OpenAI", "LM-Studio"});
    console.AddItems(5203, {"gpt-x", "openrouter:meta/llama"});
    console.Select(5202, 0);
    console.Select(5203, 0);
    EXPECT_EQ(INT_KT_ModelWithProviderPrefix(console.hwnd(), 5203), "openai:gpt-x");
    // A model that already carries a provider before a colon keeps it, even though OpenAI is still
    // the selected provider.
    console.Select(5203, 1);
    EXPECT_EQ(INT_KT_ModelWithProviderPrefix(console.hwnd(), 5203), "openrouter:meta/llama");
    // LM-Studio adds no prefix, so the model name comes back bare.
    console.Select(5202, 1);
    console.Select(5203, 0);
    EXPECT_EQ(INT_KT_ModelWithProviderPrefix(console.hwnd(), 5203), "gpt-x");
    // Control 5204 was given no items, so there is no model to prefix and the answer is empty.
    EXPECT_EQ(INT_KT_ModelWithProviderPrefix(console.hwnd(), 5204), "");
}

TEST_F(ConsoleTest, DecisionPresetsWriteAndRecogniseTheIqSettings) {
    KT_ApplyDecisionPreset("REASONED ");
    // This is a reference to the live settings, so the later presets show through it without
    // another call.
    const KT_ConsoleSettings& s = KT_Settings();
    EXPECT_EQ(s.winner_profile_key, "reasoned");
    EXPECT_EQ(s.winner_profile_name, "Reasoned");
    EXPECT_EQ(s.iq_chain, "scanner,betterprompt,chainofthought,tradingmultivote,crossresolve,validate");
    EXPECT_EQ(s.cot_max_steps, 8);
    EXPECT_EQ(s.self_quality_threshold, 78);
    EXPECT_EQ(s.cross_max_rounds, 2);
    EXPECT_EQ(s.mv_vote_count, 3);
    EXPECT_EQ(s.deb_conclusion_type, "both");

    KT_ApplyDecisionPreset("winner_expert");
    // The lookup runs backwards here, from a chain and a conclusion type to the preset key.
    EXPECT_EQ(KT_DecisionPresetChain(s.iq_chain, s.deb_conclusion_type), "winner_expert");
    KT_ApplyDecisionPreset("custom");  // keeps the chain, resets the values
    EXPECT_EQ(s.winner_profile_key, "custom");
    EXPECT_EQ(s.cot_max_steps, 6);
    EXPECT_EQ(s.cross_max_rounds, 1);
    // The chain is still the one of winner_expert, yet the key differs, because the conclusion
    // type was reset and takes part in the match.
    EXPECT_EQ(KT_DecisionPresetChain(s.iq_chain, s.deb_conclusion_type), "debate_winner");

    // An unknown key is stored under the name "Custom", whereas the title function hands the word
    // back trimmed and in lower case.
    KT_ApplyDecisionPreset("Mystery");
    EXPECT_EQ(s.winner_profile_name, "Custom");
    EXPECT_EQ(KT_DecisionPresetTitle(" Mystery "), "mystery");
    // The chain is cleaned before it is compared: case, spaces and empty items make no difference.
    EXPECT_EQ(KT_DecisionPresetChain("Scanner, BetterPrompt,,validate,", "winner"), "safe_core");
    EXPECT_EQ(KT_WinnerKeyForLevel(" Beginner"), "winner_beginner");
    EXPECT_EQ(KT_WinnerKeyForLevel("advanced"), "winner_expert");
}

TEST_F(ConsoleTest, DefaultsFillTheSettingsOnceAndKeepLaterChoices) {
    KT_ConsoleSettings& s = KT_Settings();
    // These values are set in raw form before the first call, to show that defaults fill what is
    // missing but tidy what is already there.
    s.pair_mode = "Manual ";
    s.pair_override = " btc/usd ";
    s.pair_whitelist = "BTC/USD,,ETH/USD,";
    s.paper_slippage_bps = 0;
    INT_KT_EnsureStateDefaults();

    EXPECT_EQ(s.schedule_mode, "interval");
    EXPECT_EQ(s.interval_text, "10");
    EXPECT_EQ(s.weekdays, "mon,tue,wed,thu,fri");
    EXPECT_EQ(s.run_at.size(), 19u) << s.run_at;  // mm-dd-yyyy hh:mm:ss
    EXPECT_EQ(s.pair_mode, "manual");
    EXPECT_EQ(s.pair_override, "BTC/USD");
    // The whitelist ends in lower case and loses its empty items, while the override above ends in
    // upper case.
    EXPECT_EQ(s.pair_whitelist, "btc/usd,eth/usd");
    EXPECT_EQ(s.auto_status, "stopped");
    EXPECT_EQ(s.trade_state, "idle");
    EXPECT_EQ(s.session_id.rfind("KT_KRAKEN_", 0), 0u);
    EXPECT_EQ(s.use_direct, 1);
    EXPECT_EQ(s.use_iqtools, 1);
    EXPECT_EQ(KT_DecisionPresetChain(s.iq_chain, s.deb_conclusion_type), "winner_expert");  // the expert preset
    EXPECT_EQ(s.iq_guard_profile, "legacy_inproc");
    EXPECT_EQ(s.allow_model_reschedule, 1);
    // The zero was set before the first call and stays, so a zero slippage counts as a value and
    // not as a missing one.
    EXPECT_EQ(s.paper_slippage_bps, 0);
    EXPECT_EQ(s.paper_fee_bps, 10);
    EXPECT_EQ(s.paper_funding_source, "manual");
    EXPECT_EQ(KT_Guard().max_trades_per_day, 30);
    EXPECT_FALSE(KT_Guard().day_key.empty());

    // Once today's statistics have started, a zero limit is the user's choice.
    const std::string session = s.session_id;
    // The first call left a day key behind, so on the second call this zero stays where the first
    // call gave 30.
    KT_Guard().max_trades_per_day = 0;
    // A negative limit is raised to 0 and does not bring a default back.
    KT_Guard().max_consecutive_losses = -3;
    s.allow_model_reschedule = 0;
    s.iq_guard_profile = "canary";
    INT_KT_EnsureStateDefaults();
    EXPECT_EQ(s.iq_guard_profile, "phase2_canary");
    EXPECT_EQ(KT_Guard().max_trades_per_day, 0);
    EXPECT_EQ(KT_Guard().max_consecutive_losses, 0);
    EXPECT_EQ(s.allow_model_reschedule, 0);
    // A second call must keep the session id, or the running session would change its name
    // halfway.
    EXPECT_EQ(s.session_id, session);
}

}  // namespace

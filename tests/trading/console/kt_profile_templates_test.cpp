// Built-in trading profiles on disk and the console's pair choice (venue default, scored whitelist, override).
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/atomic_file.h"
#include "config/config_file.h"
#include "core/plain_text.h"
#include "json/json_doc.h"
#include "kt_fixture.h"
#include "support/test_env.h"
#include "trading/console/kt_profile.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Checks how the console picks a trading pair and which built-in profile templates it writes. The
// tested code takes its price source, log and program folder as plain function pointers, which
// carry no state, so the fakes share function-local statics with the tests. PairTest empties the
// price and log statics and installs those two fakes; TemplateTest adds a scratch program folder,
// where templates land and are read back. Settings, venue and prices have to be set before the
// call that chooses a pair or writes a template, because that call works with the values of the
// moment.
std::wstring& ScratchFolder() {
    static std::wstring folder;
    return folder;
}
std::wstring ScratchProgramFolder() {
    return ScratchFolder();
}

// Keyed by exact spelling. The tests store upper-case pairs, so a request in lower case would miss
// and count as a pair without a price.
std::map<std::string, double>& Prices() {
    static std::map<std::string, double> prices;
    return prices;
}
std::vector<std::string>& PriceAsks() {
    static std::vector<std::string> asks;
    return asks;
}
// Notes the request before the lookup, so that a miss is recorded too; a pair not in the table
// gets 0, which stands for no price.
double FakePrice(const std::string& pair) {
    PriceAsks().push_back(pair);
    const auto it = Prices().find(pair);
    return it == Prices().end() ? 0 : it->second;
}

std::vector<std::string>& LogLines() {
    static std::vector<std::string> lines;
    return lines;
}
// Joins level, category and text into one string, for example "3/6 AI selected trading pair:
// btc/usd", so one comparison covers all three.
void CaptureLog(int32_t level, int32_t category, const std::string& text) {
    LogLines().push_back(std::to_string(level) + "/" + std::to_string(category) + " " + text);
}

class PairTest : public ktfix::ConsoleTest {
  protected:
    // The statics outlive a single test, so they are emptied before the fakes go in; otherwise
    // checks on the whole log or on the first request would see leftovers.
    void SetUp() override {
        ConsoleTest::SetUp();
        Prices().clear();
        PriceAsks().clear();
        LogLines().clear();
        INT_KT_SetPairPriceSource(&FakePrice);
        INT_KT_SetPairLog(&CaptureLog);
    }
    void TearDown() override {
        INT_KT_SetPairPriceSource(nullptr);
        INT_KT_SetPairLog(nullptr);
    }
    // The mode is written with spaces and capitals on purpose: the pair choice has to trim it and
    // ignore case. Leaving out the override clears the one a previous case set.
    static void Ai(const std::string& whitelist, const std::string& override = "") {
        KT_Settings().pair_mode = " AI ";
        KT_Settings().pair_whitelist = whitelist;
        KT_Settings().pair_override = override;
    }
};

class TemplateTest : public PairTest {
  protected:
    void SetUp() override {
        PairTest::SetUp();
        // The closing backslash is part of what the program folder source returns, as profile
        // paths are built by appending "Profiles\\..." directly to it.
        ScratchFolder() = testenv::MakeScratchDir(L"kttpl") + L"\\";
        UTL_SetProgramFolderSource(&ScratchProgramFolder);
    }
    // Undoes SetUp in reverse: the folder source goes before the tree it points to is deleted, and
    // the added backslash is cut off again for the removal.
    void TearDown() override {
        UTL_SetProgramFolderSource(nullptr);
        testenv::RemoveTree(ScratchFolder().substr(0, ScratchFolder().size() - 1));
        PairTest::TearDown();
    }
    static JsonDoc Load(const std::string& name) {
        int32_t doc = 0;
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros need a function returning
        // void; the name in the message tells which template failed.
        EXPECT_EQ(INT_KT_ProfileReadFile(INT_KT_ProfilePath(name), doc), KT_ProfileFile::kLoaded) << name;
        return JsonDoc(doc);
    }
};

TEST_F(PairTest, ManualModeGivesTheVenueDefault) {
    const struct {
        const char* venue;
        const char* pair;
    } cases[] = {
        {"binance", "BTC/USDT"}, {"bybit", "BTC/USDT"}, {"alpaca", "AAPL/USD"}, {"ib", "AAPL/USD"},
        {"coinbase", "BTC/USD"}, {"ig", "BTC/USD"},     {"kraken", "BTC/USD"},  {"unknown", "BTC/USD"},
    };
    KT_Settings().pair_mode = "manual";
    // A whitelist is set although the mode is manual, so a choice that wrongly looked at it would
    // return eth/usd and fail.
    KT_Settings().pair_whitelist = "eth/usd";
    for (const auto& c : cases) {
        INT_KT_SetCurrentVenue(c.venue);
        EXPECT_EQ(INT_KT_CurrentPair(), c.pair) << c.venue;
    }
    // Manual mode has to give its answer without scoring or logging; a price request here would
    // mean that the whitelist was examined.
    EXPECT_TRUE(PriceAsks().empty());
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(PairTest, AiModeChoosesTheBestScoredWhitelistPair) {
    // The winner comes back in the spelling of the whitelist, so btc/usd stays in lower case,
    // while the override is trimmed but keeps its capitals.
    const struct {
        const char* whitelist;
        const char* override;
        const char* pair;
    } cases[] = {
        {"xrp/usd,btc/usd", "", "btc/usd"},           // 100 against 65
        {"doge/gbp", "", "doge/gbp"},                 // 50 + 0 - 10 = 40 is still chosen
        {" ada/usd , ,doge/usd", "", "ada/usd"},      // equal scores: the first wins; empty items are skipped
        {"xrp/usd,btc/usd", " SOL/USD ", "SOL/USD"},  // the override wins whatever the scores
        {"", "", "BTC/USD"},                          // no whitelist: the venue default
    };
    // DOGE and ADA have no entry and so lose the 10 points for a missing price; ada/usd and
    // doge/usd therefore still tie.
    Prices() = {{"BTC/USD", 40000.0}, {"XRP/USD", 0.5}};
    for (const auto& c : cases) {
        Ai(c.whitelist, c.override);
        // Cleared for each case, because the check below compares the whole list and so also fails
        // on a second line.
        LogLines().clear();
        EXPECT_EQ(INT_KT_CurrentPair(), c.pair) << c.whitelist;
        // The case without any whitelist logs the ordinary selection line as well; the fallback
        // warning belongs to a whitelist that holds nothing but empty items.
        EXPECT_EQ(LogLines(), std::vector<std::string>{std::string("3/6 AI selected trading pair: ") + c.pair});
    }
}

TEST_F(PairTest, EmptyAiChoiceFallsBackToTheVenueDefaultWithAWarning) {
    INT_KT_SetCurrentVenue("binance");
    // Not an empty string but three empty items: the list is walked and yields no candidate, which
    // differs from having no whitelist at all.
    Ai(" , ,");
    // Asked directly first. Since the log holds exactly one line at the end, the warning comes
    // from INT_KT_CurrentPair and not from this call.
    EXPECT_EQ(INT_KT_AiSelectPair(), "");
    EXPECT_EQ(INT_KT_CurrentPair(), "BTC/USDT");
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(LogLines()[0], "2/6 AI pair selection returned empty, using venue default");
}

TEST_F(PairTest, ScoreAddsBaseQuoteAndPriceWithinZeroToHundred) {
    Prices() = {{"BTC/USD", 1.0}, {"ETH/EUR", 1.0}, {"SOL/USDT", 1.0}};
    // The parts can be read off by comparing rows: abc/ usd  has 48 and abc/usdc 44, so USD counts
    // 4 more than USDC; aapl/usd has 68, so the base AAPL adds 20 over ABC. Text without a slash
    // still gets 40, while an empty pair gets 0.
    const struct {
        const char* pair;
        int32_t score;
    } cases[] = {
        {"btc/usd", 100}, {"ETH/EUR", 61},   {"eth/eur", 61}, {"sol/usdt", 90}, {"aapl/usd", 68},
        {"abc/usdc", 44}, {"abc/ usd ", 48}, {"nopair", 40},  {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(INT_KT_PairScore(c.pair), c.score) << c.pair;
    }
    EXPECT_EQ(PriceAsks().front(), "BTC/USD");  // the price is asked for the upper-cased pair
}

TEST_F(PairTest, SystemPromptNamesTheVenue) {
    // The venue is set by its short key, yet the prompt has to carry the display name.
    INT_KT_SetCurrentVenue("ib");
    EXPECT_EQ(INT_KT_VenueSystemPrompt(),
              "You are a disciplined Interactive Brokers trading assistant. Prefer risk control over trade frequency.");
}

TEST_F(TemplateTest, MissingTemplatesAreWrittenOnceAndUserFilesAreKept) {
    // A user's file of a template's name, even one that no longer parses, is never replaced.
    const std::wstring userFile = plain::Wide(INT_KT_ProfilePath("Paper_Scalp_Quick"));
    ASSERT_TRUE(testenv::WriteBytes(userFile, "{ not json"));
    INT_KT_EnsureBuiltInProfiles();
    EXPECT_EQ(testenv::ReadBytes(userFile), "{ not json");
    // Paper_Scalp_Quick is left out because the user's broken file holds that name in this test.
    const char* names[] = {"Winner_Beginner_Default",  "Winner_Expert_Default", "Paper_Safe_Balanced",
                           "Paper_Swing_Conservative", "Paper_Micro_Swing",     "Live_Conservative"};
    std::map<std::string, std::string> written;
    for (const char* name : names) {
        // The bytes are kept so that the second run can be compared in full, not just by whether
        // the files exist.
        written[name] = testenv::ReadBytes(plain::Wide(INT_KT_ProfilePath(name)));
        EXPECT_FALSE(written[name].empty()) << name;
        EXPECT_EQ(written[name].find('\n'), std::string::npos) << name;  // compact
    }
    // Profile time stamps are written to the second, so a pause of 1100 ms is enough to change
    // one.
    Sleep(1100);  // a rewrite would carry a new time stamp
    INT_KT_EnsureBuiltInProfiles();
    for (const char* name : names) {
        EXPECT_EQ(testenv::ReadBytes(plain::Wide(INT_KT_ProfilePath(name))), written[name]) << name;
    }
    // Returns 0 because the file is already there; the same call returns 1 in the test further
    // down, where it creates the file.
    EXPECT_EQ(INT_KT_WriteMicroSwingTemplate(), 0);
}

// Fails the step that moves a finished file into place; 0 means failure, as with the Win32 move
// functions.
int32_t FailMove(const wchar_t*, const wchar_t*) {
    return 0;
}

TEST_F(TemplateTest, AFailedWriteIsTriedAgainAtTheNextListing) {
    AtomicFileCalls failing;
    // Replacing this one call is enough, since none of the templates exists yet and a new file is
    // put in place by a move.
    failing.move = &FailMove;
    UTL_SetAtomicFileCalls(failing);
    INT_KT_EnsureBuiltInProfiles();
    // Put back straight after the call, before any check: the replacement is global and would make
    // the next listing fail too.
    UTL_SetAtomicFileCalls({});
    const std::wstring micro = plain::Wide(INT_KT_ProfilePath("Paper_Micro_Swing"));
    EXPECT_FALSE(UTL_FileExistsW(micro));
    // The failed run must not be remembered as done, or the template would stay absent while the
    // program runs.
    INT_KT_EnsureBuiltInProfiles();
    EXPECT_TRUE(UTL_FileExistsW(micro));
}

TEST_F(TemplateTest, FlatTemplatesCarryTheirChainAndMigrate) {
    // Chosen before the templates are written, because they store the pair selected at that
    // moment. Paper_Swing_Conservative is the exception in spelling: it holds ETH/USD in capitals.
    Ai("eth/usd");
    Prices() = {{"ETH/USD", 2000.0}};
    INT_KT_EnsureBuiltInProfiles();
    const struct {
        const char* name;
        const char* conclusion;
        const char* winnerKey;
        const char* live;
        const char* pair;
    } cases[] = {
        {"Winner_Beginner_Default", "both", "winner_beginner", "0", "eth/usd"},
        {"Winner_Expert_Default", "winner", "winner_expert", "0", "eth/usd"},
        {"Paper_Scalp_Quick", "both", "custom", "0", "eth/usd"},
        {"Paper_Swing_Conservative", "both", "custom", "0", "ETH/USD"},
        {"Live_Conservative", "both", "custom", "1", "eth/usd"},
    };
    for (const auto& c : cases) {
        JsonDoc doc = Load(c.name);
        EXPECT_EQ(TIQ_Str(doc.get(), "iq_deb_conclusion"), c.conclusion) << c.name;
        EXPECT_EQ(TIQ_Str(doc.get(), "winner_profile_key"), c.winnerKey) << c.name;
        EXPECT_EQ(TIQ_Str(doc.get(), "live_exec"), c.live) << c.name;
        EXPECT_EQ(TIQ_Str(doc.get(), "pair"), c.pair) << c.name;
        EXPECT_EQ(TIQ_Str(doc.get(), "timer_name"), "KrakenTrade") << c.name;
        // Answers 1 because these templates use the flat layout. Migration fills empty paths only,
        // so it has to precede the normaliser, whose defaults would otherwise occupy them.
        ASSERT_EQ(INT_KT_ProfileMigrateToV2(doc.get(), c.name), 1) << c.name;
        INT_KT_ProfileEnsureDefaults(doc.get(), c.name);
        EXPECT_EQ(TIQ_Str(doc.get(), "profile.execution.mode"), c.live[0] == '1' ? "live" : "paper") << c.name;
        // The normaliser derives this key from the chain, so agreement with the flat
        // winner_profile_key shows that a template's chain and its stated preset belong together.
        EXPECT_EQ(TIQ_Str(doc.get(), "profile.execution.winner.profile_key"), c.winnerKey) << c.name;
        // Holds for Live_Conservative as well: asking for live mode does not move the promotion
        // stage.
        EXPECT_EQ(TIQ_Str(doc.get(), "profile.execution.promotion.state"), "paper_only") << c.name;
        EXPECT_EQ(TIQ_Str(doc.get(), "profile.meta.name"), c.name);
    }
    // Read from disk again, because the loop changed its documents in memory while the file still
    // has the flat keys.
    JsonDoc scalp = Load("Paper_Scalp_Quick");
    EXPECT_EQ(TIQ_Str(scalp.get(), "use_betterprompt"), "1");
    EXPECT_EQ(TIQ_Str(scalp.get(), "use_multivote"), "0");
    EXPECT_EQ(TIQ_Str(scalp.get(), "every_min"), "5");
}

TEST_F(TemplateTest, MicroSwingIsSchemaTwoAndAlwaysNamesKraken) {
    // A venue other than Kraken separates the two kinds of value: folder, platform and timer name
    // follow the venue, while the Kraken flag and the strategy key stay fixed.
    INT_KT_SetCurrentVenue("binance");
    ASSERT_EQ(INT_KT_WriteMicroSwingTemplate(), 1);
    EXPECT_NE(INT_KT_ProfilePath("Paper_Micro_Swing").find("\\Binance\\"), std::string::npos);
    JsonDoc doc = Load("Paper_Micro_Swing");
    EXPECT_EQ(INT_KT_ProfileSchemaVersion(doc.get()), 2);
    EXPECT_EQ(TIQ_Str(doc.get(), "profile.venue.kraken.enabled"), "1");
    EXPECT_EQ(TIQ_Str(doc.get(), "profile.meta.platform"), "binance");
    EXPECT_EQ(TIQ_Str(doc.get(), "profile.meta.timer_name"), "BinanceTrade");
    // Read from the top level: this template has a flat whitelist key next to its schema 2 part.
    EXPECT_EQ(TIQ_Str(doc.get(), "pair_whitelist"), "ada/usd,xrp/usd,doge/usd,xlm/usd,trx/usd");
    EXPECT_EQ(TIQ_Str(doc.get(), "profile.strategy_risk.strategy_key"), "kraken_micro_swing_v1");
    EXPECT_EQ(TIQ_Str(doc.get(), "profile.execution.winner.profile_name"), "Reasoned");
    EXPECT_EQ(TIQ_Str(doc.get(), "profile.portfolio_mm.guardrails.cooldown_minutes_after_loss"), "240");
    EXPECT_EQ(TIQ_Str(doc.get(), "profile.strategy_risk.custom_rules"),
              "Kraken micro-account mode. Trade only spot longs on cheap liquid coins from the whitelist. Default to "
              "hold. Prefer one position at a time, low turnover, and setups that can clear fees plus slippage on a "
              "small account.");
    // Loading keeps its own values and adds the current venue's flag.
    INT_KT_ProfileEnsureDefaults(doc.get(), "Paper_Micro_Swing");
    // A stored "0" counts as a value, not as a gap, so the normaliser leaves it alone.
    EXPECT_EQ(TIQ_Str(doc.get(), "profile.execution.iq.params.debate_rounds"), "0");
    EXPECT_EQ(TIQ_Str(doc.get(), "profile.venue.binance.enabled"), "1");
}

TEST_F(TemplateTest, ProfileRoundTripIsStable) {
    INT_KT_EnsureBuiltInProfiles();
    JsonDoc first = Load("Live_Conservative");
    INT_KT_ProfileMigrateToV2(first.get(), "Live_Conservative");
    INT_KT_ProfileEnsureDefaults(first.get(), "Live_Conservative");
    const std::string path = INT_KT_ProfilePath("Round Trip");
    // Written as plain bytes under a second name, so the comparison covers reading and normalising
    // without depending on the profile writer.
    ASSERT_TRUE(testenv::WriteBytes(plain::Wide(path), TIQ_DocText(first.get())));
    int32_t handle = 0;
    ASSERT_EQ(INT_KT_ProfileReadFile(path, handle), KT_ProfileFile::kLoaded);
    JsonDoc second(handle);
    // Must be 0: the first pass stored schema version 2, and another migration would show that the
    // mark was lost.
    EXPECT_EQ(INT_KT_ProfileMigrateToV2(second.get(), "Round Trip"), 0);
    INT_KT_ProfileEnsureDefaults(second.get(), "Round Trip");
    // Each normalising run stamps this field, so it is blanked on both sides. The creation time is
    // left in and therefore has to survive the trip.
    TIQ_SetStr(first.get(), "profile.meta.updated_at", "");
    TIQ_SetStr(second.get(), "profile.meta.updated_at", "");
    // Compares the complete text, so the name must also remain Live_Conservative although the
    // second pass was given "Round Trip".
    EXPECT_EQ(TIQ_DocText(second.get()), TIQ_DocText(first.get()));
}

}  // namespace

// Trading profile files: names and folders, migration of the flat layout, the normaliser, reading files back, and
// the rule that no file can claim live arming.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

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

// Checks the path of a trading profile from name to file and back: cleaning the name, finding the
// venue's folder, migrating flat keys into the profile tree, normalising the result, and reading
// or replacing the file. ProfileTest points the program folder at a scratch directory and takes
// prices out of play, so the results depend on the JSON and on the console settings. Most tests
// parse a small document, run migration, the normaliser or both on its handle, and read single
// paths back through P. Where both run, migration goes first, because it copies into empty paths
// and the normaliser fills those with defaults.
std::wstring& ScratchFolder() {
    static std::wstring folder;
    return folder;
}
std::wstring ScratchProgramFolder() {
    return ScratchFolder();
}
double NoPrice(const std::string&) {
    return 0;
}

// Console settings, venue and program folder of a fresh console; no price is known.
class ProfileTest : public ktfix::ConsoleTest {
  protected:
    // The folder text is filled before its source is installed, since ScratchProgramFolder hands
    // out whatever the static holds when it is called.
    void SetUp() override {
        ConsoleTest::SetUp();
        ScratchFolder() = testenv::MakeScratchDir(L"ktprof") + L"\\";
        UTL_SetProgramFolderSource(&ScratchProgramFolder);
        INT_KT_SetPairPriceSource(&NoPrice);
    }
    void TearDown() override {
        INT_KT_SetPairPriceSource(nullptr);
        UTL_SetProgramFolderSource(nullptr);
        // RemoveTree gets the path as MakeScratchDir returned it, without the backslash added in
        // SetUp.
        testenv::RemoveTree(ScratchFolder().substr(0, ScratchFolder().size() - 1));
    }
};

// A parse failure is reported with the JSON text but does not stop the test; the caller then goes
// on with an empty document.
JsonDoc Parse(const std::string& json) {
    JsonDoc doc = TIQ_ParseDoc(json);
    EXPECT_TRUE(doc) << json;
    return doc;
}

// Missing values and values that are not strings come back as empty text, so an expected "" does
// not tell those cases apart; where it matters, a test asks for the type.
std::string P(const JsonDoc& doc, const std::string& path) {
    return TIQ_Str(doc.get(), "profile." + path);
}

// Loaded the way every caller loads: migrate, then always normalise.
JsonDoc Loaded(const std::string& json, const std::string& name = "Mine") {
    JsonDoc doc = Parse(json);
    // The return value is ignored, as both answers are fine here: 1 for a flat file and 0 for one
    // already at schema 2.
    INT_KT_ProfileMigrateToV2(doc.get(), name);
    INT_KT_ProfileEnsureDefaults(doc.get(), name);
    return doc;
}

TEST(ProfileName, IsSanitisedForTheFileSystem) {
    // The order of the steps explains the odd rows. The suffix .json is cut once, in any case,
    // then closing dots go: "..json" becomes "." and then nothing, hence Default, while "ab.json."
    // does not end in the suffix and just loses its dot. A bare ".json" is kept. In the row with
    // q, the seven forbidden characters turn into seven underscores after the outer spaces are
    // trimmed.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"", "Default"},       {"   ", "Default"},     {"my profile.JSON", "my profile"}, {"a/b:c", "a_b_c"},
        {"x.", "x"},           {".json", ".json"},     {" q*?<>|\"\\ ", "q_______"},      {"ab.json.", "ab.json"},
        {"..json", "Default"}, {"Ünïcode", "Ünïcode"},
    };
    for (const auto& c : cases) {
        // The brackets make leading and trailing spaces visible in a failure message.
        EXPECT_EQ(INT_KT_SanitizeProfileName(c.name), c.expected) << "[" << c.name << "]";
    }
}

TEST_F(ProfileTest, EachVenueHasItsOwnFolderCreatedOnDemand) {
    // Taken before the venue changes: the result is a finished string and keeps pointing to the
    // Kraken folder.
    const std::string kraken = INT_KT_ProfilePath("Default");
    INT_KT_SetCurrentVenue("binance");
    // Spaces and the extension are cleaned off first, so this names Default.json and not
    // "Default.json.json".
    const std::string binance = INT_KT_ProfilePath(" Default.json ");
    const std::string base = plain::Utf8(ScratchFolder());
    EXPECT_EQ(kraken, base + "Profiles\\Trading\\Kraken\\Default.json");
    EXPECT_EQ(binance, base + "Profiles\\Trading\\Binance\\Default.json");
    // No profile has been saved in this test, so the folder can exist only because a path was
    // asked for.
    const DWORD attributes = GetFileAttributesW(plain::Wide(INT_KT_ProfileFolder()).c_str());
    // Has to stop the test here: INVALID_FILE_ATTRIBUTES has every bit set, so the directory check
    // below would pass for a folder that does not exist.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(INT_KT_VenueEnabledKey(), "profile.venue.binance.enabled");
}

TEST_F(ProfileTest, OnlyFilesBelowSchemaVersionTwoAreMigrated) {
    // "1.5" counts as version 2 and is left alone, and a newer version 3 is not taken back to 2.
    // The number 2 without quotes reads as version 0, so that file is migrated.
    const struct {
        const char* json;
        int32_t version;
        int32_t migrated;
    } cases[] = {
        {R"({"model_a":"m"})", 0, 1},
        {R"({"profile":{"meta":{"schema_version":"1"}},"model_a":"m"})", 1, 1},
        {R"({"profile":{"meta":{"schema_version":"1.5"}},"model_a":"m"})", 2, 0},
        {R"({"profile":{"meta":{"schema_version":"2"}},"model_a":"m"})", 2, 0},
        {R"({"profile":{"meta":{"schema_version":"3"}},"model_a":"m"})", 3, 0},
        {R"({"profile":{"meta":{"schema_version":2}},"model_a":"m"})", 0, 1},  // not a string: reads as empty
    };
    for (const auto& c : cases) {
        JsonDoc doc = Parse(c.json);
        EXPECT_EQ(INT_KT_ProfileSchemaVersion(doc.get()), c.version) << c.json;
        EXPECT_EQ(INT_KT_ProfileMigrateToV2(doc.get(), "n"), c.migrated) << c.json;
        // Shows that the answer matches the effect: model_a arrives in the tree when migration
        // says 1 and leaves the path empty when it says 0.
        EXPECT_EQ(P(doc, "models.primary"), c.migrated ? "m" : "") << c.json;
    }
    // Handle 0 means no document; the version is then 0 as for a flat file, but migration still
    // reports that it did nothing.
    EXPECT_EQ(INT_KT_ProfileSchemaVersion(0), 0);
    EXPECT_EQ(INT_KT_ProfileMigrateToV2(0, "n"), 0);
    INT_KT_ProfileEnsureDefaults(0, "n");  // no document: nothing to do, nothing to crash
}

TEST_F(ProfileTest, MigrationCopiesFlatKeysOnlyIntoEmptyPaths) {
    // Both model paths already exist: "kept-a" blocks the flat value, while the two spaces of the
    // secondary model count as empty and give way to flat-b.
    JsonDoc doc = Parse(R"({"model_a":" flat-a ","model_b":"flat-b","every_min":"30","leverage":"3",
        "iq_mv_votes":"5","guard_hard_stop":"0","learning_auto_after_run_once":"1","pair_whitelist":"eth/usd",
        "winner_profile_key":"safe_core","winner_profile_name":"Safe Core",
        "profile":{"models":{"primary":"kept-a","secondary":"  "}}})");
    // Set before migration, which takes the version from the settings and trims it to "7".
    KT_Settings().profile_version = " 7 ";
    ASSERT_EQ(INT_KT_ProfileMigrateToV2(doc.get(), "Flat"), 1);
    EXPECT_EQ(P(doc, "models.primary"), "kept-a");
    EXPECT_EQ(P(doc, "models.secondary"), "flat-b");
    // Several flat keys change their name on the way, so a renamed path has to be followed in the
    // migration as well: every_min becomes schedule.every_minutes, leverage becomes leverage_cap,
    // iq_mv_votes becomes multivote_count.
    EXPECT_EQ(P(doc, "schedule.every_minutes"), "30");
    EXPECT_EQ(P(doc, "strategy_risk.leverage_cap"), "3");
    EXPECT_EQ(P(doc, "execution.iq.params.multivote_count"), "5");
    EXPECT_EQ(P(doc, "portfolio_mm.guardrails.hard_stop_after_limit"), "0");
    EXPECT_EQ(P(doc, "learning.auto_after_manual_paper_run"), "1");
    EXPECT_EQ(P(doc, "execution.pair_selection.whitelist_csv"), "eth/usd");
    EXPECT_EQ(TIQ_Str(doc.get(), "model_a"), " flat-a ");  // the older key stays
    EXPECT_EQ(P(doc, "meta.schema_version"), "2");
    EXPECT_EQ(P(doc, "meta.profile_version"), "7");
    EXPECT_EQ(P(doc, "meta.platform"), "kraken");
    EXPECT_EQ(P(doc, "meta.name"), "Flat");
    // The winner preset is derived from the chain, not carried over.
    EXPECT_EQ(P(doc, "execution.winner.profile_key"), "");
    // The flat file claims safe_core, yet the normaliser settles on custom, as this file brings no
    // chain that would lead to that preset.
    INT_KT_ProfileEnsureDefaults(doc.get(), "Flat");
    EXPECT_EQ(P(doc, "execution.winner.profile_key"), "custom");
}

TEST_F(ProfileTest, FlatLiveFlagBecomesTheExecutionMode) {
    // The flag is read as a number in a string: " 2.5" is not zero and gives live, "yes" has no
    // number and gives paper. An unquoted 1 is not a string, so it reads as empty and also gives
    // paper. A mode already in the tree wins over the flag.
    const struct {
        const char* json;
        const char* mode;
    } cases[] = {
        {R"({"live_exec":"1"})", "live"},
        {R"({"live_exec":" 2.5"})", "live"},
        {R"({"live_exec":"0"})", "paper"},
        {R"({"live_exec":"yes"})", "paper"},
        {R"({})", "paper"},
        {R"({"live_exec":1})", "paper"},
        {R"({"live_exec":"1","profile":{"execution":{"mode":"paper"}}})", "paper"},
    };
    for (const auto& c : cases) {
        JsonDoc doc = Parse(c.json);
        INT_KT_ProfileMigrateToV2(doc.get(), "n");
        EXPECT_EQ(P(doc, "execution.mode"), c.mode) << c.json;
    }
}

TEST_F(ProfileTest, NormaliserKeepsKnownModesAsWrittenAndReplacesOthers) {
    const struct {
        const char* execution;
        const char* schedule;
        const char* wantExecution;
        const char* wantSchedule;
    } cases[] = {
        {"LIVE", "Weekly", "LIVE", "Weekly"},
        {"paper", "hourly", "paper", "interval"},
        {"shadow", "", "paper", "interval"},
        {" live ", "once", "live", "once"},
    };
    for (const auto& c : cases) {
        JsonDoc doc = Parse(R"({"profile":{"meta":{"schema_version":"2"}}})");
        // Set through the document functions rather than in the JSON, so that one skeleton serves
        // every pair of modes.
        TIQ_SetStr(doc.get(), "profile.execution.mode", c.execution);
        TIQ_SetStr(doc.get(), "profile.schedule.mode", c.schedule);
        INT_KT_ProfileEnsureDefaults(doc.get(), "n");
        // Trimmed before the comparison: the test requires that " live " is accepted but leaves
        // open whether its spaces are stored. The schedule mode below is compared exactly.
        EXPECT_EQ(plain::Trim(P(doc, "execution.mode")), c.wantExecution) << c.execution;
        EXPECT_EQ(P(doc, "schedule.mode"), c.wantSchedule) << c.schedule;
    }
}

TEST_F(ProfileTest, LearningCountsAreClampedEveryTime) {
    // Lookback has the range 10 to 500 and rounds 1 to 5. Too large a value is cut to the upper
    // end, 600 to 500, but too small a value takes the default: 9 becomes 80, not 10, and 0 rounds
    // become 2. Text counts up to where its number ends, so "3x" gives 3 and "abc" gives the
    // default. The halves end on the even neighbour: 120.5 gives 120 and 2.5 gives 2.
    const struct {
        const char* lookback;
        const char* rounds;
        const char* wantLookback;
        const char* wantRounds;
    } cases[] = {
        {"9", "0", "80", "2"}, {"600", "9", "500", "5"},     {"10", "1", "10", "1"},
        {"", "", "80", "2"},   {"120.5", "2.5", "120", "2"}, {"abc", "3x", "80", "3"},
    };
    for (const auto& c : cases) {
        JsonDoc doc = Parse("{}");
        TIQ_SetStr(doc.get(), "profile.learning.lookback_trades", c.lookback);
        TIQ_SetStr(doc.get(), "profile.learning.rounds", c.rounds);
        INT_KT_ProfileEnsureDefaults(doc.get(), "n");
        EXPECT_EQ(P(doc, "learning.lookback_trades"), c.wantLookback) << c.lookback;
        EXPECT_EQ(P(doc, "learning.rounds"), c.wantRounds) << c.rounds;
    }
}

TEST_F(ProfileTest, NormaliserFillsDefaultsAndStampsMeta) {
    // Already at schema 2, so migration leaves it alone and the checks below show the normaliser's
    // work by itself.
    JsonDoc doc = Loaded(R"({"profile":{"meta":{"schema_version":"2","created_at":"01-02-2020 03:04:05"},
        "schedule":{"every_minutes":"45"},
        "market_universe":{"primary_timeframe":60},
        "portfolio_mm":{"guardrails":{"max_daily_loss_pct":3,"max_trades_per_day":"12"}},
        "strategy_risk":{"strategy_preset":"Trend Following","risk_pct":0.8},
        "execution":{"iq":{"chain_csv":"scanner,betterprompt,validate"}},
        "venue":{"binance":{"enabled":"1"}}}})",
                         "Saved");
    EXPECT_EQ(P(doc, "meta.name"), "Saved");
    EXPECT_EQ(P(doc, "meta.created_at"), "01-02-2020 03:04:05");
    // Just the form is checked, since the stamp is the time of the run; created_at above was given
    // and has to come back unchanged.
    EXPECT_TRUE(std::regex_match(P(doc, "meta.updated_at"), std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d)")))
        << P(doc, "meta.updated_at");
    EXPECT_EQ(P(doc, "meta.profile_version"), "3");
    // Not a fixed default: the interval is taken from every_minutes, which this file sets to 45.
    EXPECT_EQ(P(doc, "schedule.interval_minutes"), "45");
    EXPECT_EQ(P(doc, "schedule.weekdays_csv"), "mon,tue,wed,thu,fri");
    // The pair choice runs in manual mode on the Kraken venue here, which gives BTC/USD without
    // needing a price.
    EXPECT_EQ(P(doc, "market_universe.primary_pair"), "BTC/USD");
    // Values that are not strings read as empty and take the default (risk has none).
    EXPECT_EQ(P(doc, "market_universe.primary_timeframe"), "15m");
    EXPECT_EQ(P(doc, "portfolio_mm.guardrails.max_daily_loss_pct"), "5");
    EXPECT_EQ(P(doc, "portfolio_mm.guardrails.max_trades_per_day"), "12");
    EXPECT_EQ(P(doc, "strategy_risk.risk_pct"), "");
    // Derived from the preset's display text, with "Trend Following" turned into lower case and an
    // underscore.
    EXPECT_EQ(P(doc, "strategy_risk.strategy_key"), "trend_following");
    EXPECT_EQ(P(doc, "strategy_risk.micro_contract.candidate_score_min"), "54");
    // Follows from the chain scanner,betterprompt,validate; the file itself names no winner
    // preset.
    EXPECT_EQ(P(doc, "execution.winner.profile_key"), "safe_core");
    EXPECT_EQ(P(doc, "execution.winner.profile_name"), "Safe Core");
    EXPECT_EQ(P(doc, "execution.pair_selection.mode"), "manual");
    // Asks for the node's type because its text would not help: an override that is empty and one
    // that is absent both read as "".
    EXPECT_EQ(TIQ_Type(doc.get(), "profile.execution.pair_selection.override_pair"), 3);
    EXPECT_EQ(P(doc, "execution.promotion.state"), "paper_only");
    EXPECT_EQ(P(doc, "venue.kraken.enabled"), "1");
    EXPECT_EQ(P(doc, "venue.binance.enabled"), "1");  // other venues are left alone
}

// A file cannot arm live trading: neither a saved stage of "live_enabled" nor a saved "acknowledged" warning
// answer survives loading or saving; other stages and answers are kept.
TEST_F(ProfileTest, HostileProfileCannotRestoreLiveArming) {
    const std::string hostile = R"({"profile":{"meta":{"schema_version":"2"},
        "execution":{"mode":"live","live_warning_state":" Acknowledged ",
                     "promotion":{"state":" LIVE_ENABLED ","readiness":"ready_for_live"}}}})";
    // Goes through a real file and the same three steps as a normal load, so that the rule is
    // checked on the whole path and not just in the normaliser.
    const std::string path = INT_KT_ProfilePath("Hostile");
    ASSERT_TRUE(testenv::WriteBytes(plain::Wide(path), hostile));
    int32_t handle = 0;
    ASSERT_EQ(INT_KT_ProfileReadFile(path, handle), KT_ProfileFile::kLoaded);
    JsonDoc doc(handle);
    // The file states schema 2, so migration does nothing and the normaliser alone has to refuse
    // the claims.
    EXPECT_EQ(INT_KT_ProfileMigrateToV2(doc.get(), "Hostile"), 0);
    INT_KT_ProfileEnsureDefaults(doc.get(), "Hostile");
    // Recognised despite spaces and capitals. The stage is lowered to the review step rather than
    // reset to paper_only.
    EXPECT_EQ(P(doc, "execution.promotion.state"), "live_review_required");
    EXPECT_EQ(P(doc, "execution.live_warning_state"), "");
    EXPECT_EQ(P(doc, "execution.mode"), "live");  // a preference only: the live gate still decides

    // The same claims in a document built for saving (normaliser only) are refused as well.
    JsonDoc save = Parse("{}");
    TIQ_SetStr(save.get(), "profile.execution.promotion.state", "live_enabled");
    TIQ_SetStr(save.get(), "profile.execution.live_warning_state", "acknowledged");
    INT_KT_ProfileEnsureDefaults(save.get(), "Save");
    // Searches the whole text instead of single paths, so a copy of the refused words anywhere
    // else in the saved document would fail too.
    EXPECT_NE(TIQ_DocText(save.get()).find("live_review_required"), std::string::npos);
    EXPECT_EQ(TIQ_DocText(save.get()).find("live_enabled"), std::string::npos);
    EXPECT_EQ(TIQ_DocText(save.get()).find("acknowledged"), std::string::npos);

    // The counterpart: a declined answer and an earlier stage pass through unchanged, so the
    // normaliser must not simply clear these fields.
    JsonDoc honest = Parse(R"({"profile":{"execution":{"live_warning_state":"declined",
        "promotion":{"state":"shadow_live_candidate"}}}})");
    INT_KT_ProfileEnsureDefaults(honest.get(), "Honest");
    EXPECT_EQ(P(honest, "execution.promotion.state"), "shadow_live_candidate");
    EXPECT_EQ(P(honest, "execution.live_warning_state"), "declined");
}

TEST_F(ProfileTest, ReadingTellsMissingUnreadableAndLoadedApart) {
    // Starts with a value that is not 0, so the check after the call proves that a failed read
    // resets the handle.
    int32_t doc = 7;
    EXPECT_EQ(INT_KT_ProfileReadFile(INT_KT_ProfilePath("Nobody"), doc), KT_ProfileFile::kMissing);
    EXPECT_EQ(doc, 0);
    // These cover cut-off JSON, a root that is an array or a string, an empty file, and a profile
    // entry that is not an object. An absent profile entry is no error, since flat files have
    // none.
    for (const char* bytes : {"{\"profile\":", "[1,2]", "\"text\"", "", "{\"profile\":\"x\"}", "{\"profile\":[]}"}) {
        const std::string path = INT_KT_ProfilePath("Broken");
        ASSERT_TRUE(testenv::WriteBytes(plain::Wide(path), bytes));
        EXPECT_EQ(INT_KT_ProfileReadFile(path, doc), KT_ProfileFile::kUnreadable) << bytes;
        EXPECT_EQ(doc, 0);
    }
    const std::string locked = INT_KT_ProfilePath("Locked");
    ASSERT_TRUE(testenv::WriteBytes(plain::Wide(locked), "{}"));
    // Share mode 0 keeps everyone else from opening the file while this handle is open. The
    // content is valid JSON, so the lock is the sole reason for the failure, and it must not be
    // reported as a missing file.
    HANDLE hold = CreateFileW(plain::Wide(locked).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hold, INVALID_HANDLE_VALUE);
    EXPECT_EQ(INT_KT_ProfileReadFile(locked, doc), KT_ProfileFile::kUnreadable);
    // Released before TearDown, because Windows would not delete the file while this handle is
    // open.
    CloseHandle(hold);
    const std::string bom = INT_KT_ProfilePath("Bom");
    ASSERT_TRUE(
        testenv::WriteBytes(plain::Wide(bom), "\xEF\xBB\xBF{\"profile\":{\"meta\":{\"name\":\"B\xC3\xA4r\"}}}"));
    // The byte order mark in front must not disturb the parser, and the two-byte letter in the
    // name has to survive unchanged.
    ASSERT_EQ(INT_KT_ProfileReadFile(bom, doc), KT_ProfileFile::kLoaded);
    JsonDoc owner(doc);
    EXPECT_EQ(P(owner, "meta.name"), "B\xC3\xA4r");
}

// Fits both the replace and the move call, as each takes two paths here; 0 reports failure.
int32_t FailSwap(const wchar_t*, const wchar_t*) {
    return 0;
}

TEST_F(ProfileTest, WritesAreAtomicAndReplaceOnlyWhenAsked) {
    const std::string path = INT_KT_ProfilePath("Atomic");
    const std::wstring widePath = plain::Wide(path);
    JsonDoc first = Parse(R"({"profile":{"meta":{"name":"first"}}})");
    JsonDoc second = Parse(R"({"profile":{"meta":{"name":"second"}}})");
    ASSERT_EQ(INT_KT_ProfileWriteFile(path, first.get(), 0), 1);
    // The last argument says whether an existing file may be replaced. With 0 the call gives up,
    // and the next check shows that the first content is intact.
    EXPECT_EQ(INT_KT_ProfileWriteFile(path, second.get(), 0), 0);
    EXPECT_EQ(testenv::ReadBytes(widePath), TIQ_DocText(first.get()));

    AtomicFileCalls failing;
    // Both ways of putting the finished file in place are made to fail, so the result does not
    // depend on which one is used for an existing target.
    failing.replace = &FailSwap;
    failing.move = &FailSwap;
    UTL_SetAtomicFileCalls(failing);
    // The result is kept and checked after the real calls are back, so the failing ones are in
    // force for this single write.
    const int32_t failed = INT_KT_ProfileWriteFile(path, second.get(), 1);
    UTL_SetAtomicFileCalls({});
    EXPECT_EQ(failed, 0);
    // A failed replacement must leave the old profile complete, neither cut short nor gone.
    EXPECT_EQ(testenv::ReadBytes(widePath), TIQ_DocText(first.get()));

    ASSERT_EQ(INT_KT_ProfileWriteFile(path, second.get(), 1), 1);
    EXPECT_EQ(testenv::ReadBytes(widePath), TIQ_DocText(second.get()));
    // No document means nothing to write, even when replacing is allowed.
    EXPECT_EQ(INT_KT_ProfileWriteFile(path, 0, 1), 0);
}

}  // namespace

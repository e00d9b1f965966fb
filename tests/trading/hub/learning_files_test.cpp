/*
 * Tests how the learning settings and the last-cycle record travel between memory and their JSON
 * file, and the small parsing helpers. The Set and Get functions work on records shared across
 * calls; loading fills them from the file and normalises them, and saving writes them back. A load
 * that fails on an existing file blocks saving until a later load succeeds or the file is gone, so
 * the order of load and save calls matters. The LearningReaders tests need no files and call the
 * helpers directly.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "config/atomic_file.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "trading/hub/learning/learning_files.h"
#include "trading/intelligence/tiq_common.h"
#include "trading/hub/learning_fixture.h"

namespace {

using learnfix::LearningTest;
using learnfix::ReadFile;
using learnfix::WriteFile;

// Flattens the record into one line so that a test can compare every listed setting at once and
// see all of them on failure.
std::string Describe(const KT_LearningSettings& s) {
    return "enabled=" + std::to_string(s.enabled) + " strategy=" + s.strategy +
           " lookback=" + std::to_string(s.lookback_trades) + " rounds=" + std::to_string(s.rounds) +
           " use_iq=" + std::to_string(s.use_iq) + " chain=" + s.iq_chain +
           " apply=" + std::to_string(s.apply_to_prompt) + " auto=" + std::to_string(s.auto_after_run_once);
}

// The expected result of normalising an untouched record. The missing-file and damaged-file tests
// both compare with it, so a changed default has to be changed here too.
const char kDefaults[] =
    "enabled=0 strategy=aar_pdca lookback=80 rounds=2 use_iq=0 chain=betterprompt,multivote apply=0 auto=0";

TEST_F(LearningTest, FilesLiveInTheLearningFolderOfAUnicodeProgramFolder) {
    const std::string folder = plain::Utf8(folder_.path()) + "PaperTrading\\Learning\\";
    const std::pair<std::string, const char*> files[] = {
        {KT_Learning_SettingsPath(), "learning_settings.json"},
        {KT_Learning_PolicyPath(), "learning_policy.json"},
        {KT_Learning_AppendixPath(), "learning_prompt_appendix.txt"},
        {KT_Learning_NotesPath(), "learning_notes.md"},
    };
    for (const auto& [path, name] : files) {
        EXPECT_EQ(path, folder + name);
    }
    // This check has to follow the path calls above, since they are what brings the folder into
    // being.
    const DWORD attrs = GetFileAttributesW(plain::Wide(folder).c_str());
    ASSERT_NE(attrs, INVALID_FILE_ATTRIBUTES) << "the path functions create the folder";
    EXPECT_NE(attrs & FILE_ATTRIBUTE_DIRECTORY, 0u);

    // Whole-file write and read through the non-ASCII path.
    ASSERT_TRUE(KT_Learning_WriteTextFile(KT_Learning_AppendixPath(), "line \xC3\xA4\r\nline 2"));
    // The two bytes are the UTF-8 form of one non-ASCII letter. They and the CR LF must come back
    // byte for byte, so neither encoding nor line ends may be converted.
    EXPECT_EQ(KT_Learning_ReadTextFile(KT_Learning_AppendixPath()), "line \xC3\xA4\r\nline 2");
    // A missing file reads as empty text, so a caller cannot tell it from an empty file by the
    // result alone.
    EXPECT_EQ(KT_Learning_ReadTextFile(KT_Learning_NotesPath()), "") << "missing file";
}

TEST_F(LearningTest, MissingSettingsFileLoadsTheNormalisedDefaults) {
    // A missing file counts as a successful load, unlike one that exists but cannot be read, so a
    // first save is not blocked.
    EXPECT_TRUE(KT_Learning_LoadSettings());
    EXPECT_EQ(Describe(KT_Learning_GetSettings()), kDefaults);
    EXPECT_EQ(KT_Learning_GetLastCycle().strategy, "aar_pdca") << "a blank last-cycle strategy takes the setting";
}

TEST_F(LearningTest, StoredValuesAreBroughtIntoRangeWhenLoaded) {
    struct Case {
        const char* json;
        std::function<std::string(const KT_LearningSettings&)> field;
        std::string expected;
    };
    const auto lookback = [](const KT_LearningSettings& s) { return std::to_string(s.lookback_trades); };
    const auto rounds = [](const KT_LearningSettings& s) { return std::to_string(s.rounds); };
    const auto strategy = [](const KT_LearningSettings& s) { return s.strategy; };
    const auto useIq = [](const KT_LearningSettings& s) { return std::to_string(s.use_iq); };
    const auto chain = [](const KT_LearningSettings& s) { return s.iq_chain; };
    // Small positive values rise to the lower limit (5 becomes 10) and large ones drop to the
    // upper (600 becomes 500), but -3 lookback trades and 0 rounds take the default instead of the
    // lower limit. Fractions are rounded, so 120.6 becomes 121. Strategy names are trimmed and
    // lowercased before the lookup, and unknown ones fall back to aar_pdca. Chain items are
    // trimmed and empty ones dropped; if nothing remains, the default chain is used.
    const Case cases[] = {
        {R"({"lookback_trades":"5"})", lookback, "10"},
        {R"({"lookback_trades":"600"})", lookback, "500"},
        {R"({"lookback_trades":"-3"})", lookback, "80"},
        {R"({"lookback_trades":"120.6"})", lookback, "121"},
        {R"({"rounds":"9"})", rounds, "5"},
        {R"({"rounds":"0"})", rounds, "2"},
        {R"({"strategy":" Walk_Forward "})", strategy, "walk_forward"},
        {R"({"strategy":"momentum"})", strategy, "aar_pdca"},
        {R"({"use_iq":"true"})", useIq, "0"},  // its numeric value is 0
        {R"({"use_iq":"2"})", useIq, "1"},
        {R"({"use_iq":1})", useIq, "0"},  // a JSON number, not a string: the record keeps its value
        {R"({"iq_chain":" ,betterprompt ,, multivote,,selfcritique , "})", chain,
         "betterprompt,multivote,selfcritique"},
        {R"({"iq_chain":",,,"})", chain, "betterprompt,multivote"},
        {R"({"iq_chain":""})", chain, "betterprompt,multivote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Starts each case from a fresh record, because a value the loader does not accept leaves
        // the old one standing. Without this, the 1 stored by the "2" case would survive into the
        // JSON number case, which expects 0.
        KT_Learning_SetSettings(KT_LearningSettings());
        WriteFile(KT_Learning_SettingsPath(), c.json);
        EXPECT_TRUE(KT_Learning_LoadSettings());
        EXPECT_EQ(c.field(KT_Learning_GetSettings()), c.expected);
    }
}

TEST_F(LearningTest, FreshRecordSavesEveryValueAsAString) {
    ASSERT_TRUE(KT_Learning_SaveSettings());
    const JsonDoc doc(JSON_ParseStringAuto(ReadFile(KT_Learning_SettingsPath())));
    ASSERT_TRUE(doc);
    // Percentages are stored with two decimals and expectancy with four. The file key is
    // apply_prompt although the field is apply_to_prompt, so renaming the field must not change
    // the key.
    const std::pair<const char*, const char*> expected[] = {
        {"enabled", "0"},
        {"strategy", "aar_pdca"},
        {"lookback_trades", "80"},
        {"rounds", "2"},
        {"iq_chain", "betterprompt,multivote"},
        {"apply_prompt", "0"},
        {"auto_after_run_once", "0"},
        {"last_cycle.sample_size", "0"},
        {"last_cycle.win_rate_pct", "0.00"},
        {"last_cycle.expectancy_usd", "0.0000"},
        {"last_cycle.drawdown_pct", "0.00"},
        {"last_cycle.strategy", "aar_pdca"},
    };
    for (const auto& [path, value] : expected) {
        SCOPED_TRACE(path);
        EXPECT_EQ(TIQ_Type(doc.get(), path), 3) << "a JSON string";
        EXPECT_EQ(TIQ_Str(doc.get(), path), value);
    }
}

TEST_F(LearningTest, SavedSettingsAndLastCycleLoadBackUnchanged) {
    // The values are given by position, so reordering the struct's fields would shift them. Each
    // differs from its default, so a setting lost on the way shows up.
    KT_Learning_SetSettings({1, "proposer_critic_judge", 150, 3, 1, "betterprompt,debate", 1, 1});
    KT_LearningLastCycle cycle;
    cycle.sample_size = 42;
    cycle.win_rate_pct = 55.5;
    // Four decimals are all the file keeps for expectancy, and two for the percentages; the
    // numbers here fit, so they can return unchanged.
    cycle.expectancy_usd = 0.1234;
    cycle.drawdown_pct = 3.25;
    cycle.strategy = "walk_forward";
    cycle.updated_at = "12-18-2026 10:00:00";
    cycle.policy_summary = "Evidence: good_edge \xE2\x82\xAC";
    KT_Learning_SetLastCycle(cycle);
    ASSERT_TRUE(KT_Learning_SaveSettings());

    // Blanks both records, so that the values checked below can only have come from the file.
    KT_Learning_SetSettings(KT_LearningSettings());
    KT_Learning_SetLastCycle(KT_LearningLastCycle());
    ASSERT_TRUE(KT_Learning_LoadSettings());
    EXPECT_EQ(Describe(KT_Learning_GetSettings()),
              "enabled=1 strategy=proposer_critic_judge lookback=150 rounds=3 use_iq=1 chain=betterprompt,debate "
              "apply=1 auto=1");
    const KT_LearningLastCycle back = KT_Learning_GetLastCycle();
    EXPECT_EQ(back.sample_size, 42);
    EXPECT_DOUBLE_EQ(back.win_rate_pct, 55.5);
    EXPECT_DOUBLE_EQ(back.expectancy_usd, 0.1234);
    EXPECT_DOUBLE_EQ(back.drawdown_pct, 3.25);
    EXPECT_EQ(back.strategy, "walk_forward");
    EXPECT_EQ(back.updated_at, "12-18-2026 10:00:00");
    EXPECT_EQ(back.policy_summary, cycle.policy_summary);
}

// A settings file that exists but cannot be taken in must survive: the records then hold defaults, and saving
// them would throw the user's settings away.
TEST_F(LearningTest, SettingsFileThatCannotBeReadIsNeverSavedOver) {
    // The blocks below form one sequence and share the file and the records; each relies on the
    // state left by the one before, so they cannot be reordered freely.
    const std::string path = KT_Learning_SettingsPath();
    const std::string stored = R"({"enabled":"1","lookback_trades":"200"})";
    {
        SCOPED_TRACE("damaged file");
        // The text breaks off in the middle of a key, as after an interrupted write, and so does
        // not parse.
        WriteFile(path, "{\"enabled\":\"1\",\"lookback");
        EXPECT_FALSE(KT_Learning_LoadSettings());
        EXPECT_EQ(Describe(KT_Learning_GetSettings()), kDefaults);
        EXPECT_FALSE(KT_Learning_SaveSettings());
        EXPECT_EQ(ReadFile(path), "{\"enabled\":\"1\",\"lookback");
    }
    {
        SCOPED_TRACE("file locked while loading, free again when saving");
        WriteFile(path, stored);
        // Share mode 0 refuses every other open while this handle exists, so the load finds a file
        // that is there but cannot be opened.
        HANDLE lock = CreateFileW(plain::Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        const bool loaded = KT_Learning_LoadSettings();
        // Unlocking before the save matters: the refusal below must come from the remembered
        // failed load, not from the lock itself.
        CloseHandle(lock);
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(KT_Learning_SaveSettings());
        EXPECT_EQ(ReadFile(path), stored);
    }
    {
        SCOPED_TRACE("a later load that succeeds releases saving");
        // The file still holds the stored settings, so this load succeeds and lifts the block.
        ASSERT_TRUE(KT_Learning_LoadSettings());
        EXPECT_EQ(KT_Learning_GetSettings().lookback_trades, 200);
        EXPECT_TRUE(KT_Learning_SaveSettings());
        EXPECT_EQ(TIQ_Str(JsonDoc(JSON_ParseStringAuto(ReadFile(path))).get(), "lookback_trades"), "200");
    }
    {
        SCOPED_TRACE("file damaged after a good load");
        WriteFile(path, "not json");
        // No load happened since the file was damaged, so the save has to look at the present file
        // itself and not rely on the result of the last load.
        EXPECT_FALSE(KT_Learning_SaveSettings());
        EXPECT_EQ(ReadFile(path), "not json");
    }
    {
        SCOPED_TRACE("the unread file was deleted: nothing is left to lose");
        // The file still reads "not json", so this load fails and saving would be refused again if
        // the file stayed.
        EXPECT_FALSE(KT_Learning_LoadSettings());
        ASSERT_TRUE(DeleteFileW(plain::Wide(path).c_str()));
        EXPECT_TRUE(KT_Learning_SaveSettings());
        // the failed load left the records as the good load had set them
        EXPECT_EQ(TIQ_Str(JsonDoc(JSON_ParseStringAuto(ReadFile(path))).get(), "lookback_trades"), "200");
    }
}

// Write hook that reports failure by returning 0 and writes nothing.
int32_t FailWrite(void*, const void*, uint32_t) {
    return 0;
}

TEST_F(LearningTest, FailedSettingsWriteLeavesTheOldFileWhole) {
    const std::string path = KT_Learning_SettingsPath();
    KT_Learning_SetSettings({1, "walk_forward", 90, 2, 0, "", 0, 0});
    ASSERT_TRUE(KT_Learning_SaveSettings());
    const std::string before = ReadFile(path);

    // Every setting but the chain differs from the saved ones, so even a partly replaced file
    // would not equal the earlier contents.
    KT_Learning_SetSettings({0, "aar_pdca", 300, 4, 1, "", 1, 1});
    AtomicFileCalls calls;
    calls.write = &FailWrite;
    UTL_SetAtomicFileCalls(calls);
    // The result is kept in a variable so that the normal file calls are restored before anything
    // is checked; a hook left in place could make later saves in this process fail.
    const bool saved = KT_Learning_SaveSettings();
    UTL_SetAtomicFileCalls({});
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(path), before);
}

// NaN compares false with everything, so a clamp made of plain less-than and greater-than tests
// would return it unchanged; here it must become the lower bound. Infinities go to the bound on
// their side.
TEST(LearningReaders, ClampsKeepEveryValueInsideItsRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value, low, high, expected;
    };
    const Case cases[] = {
        {0, 0.25, 1.0, 0.25}, {0.5, 0.25, 1.0, 0.5},
        {7, 0.25, 1.0, 1.0},  {nan, 0.25, 1.0, 0.25},  // not a number never passes through
        {inf, 2, 12, 12},     {-inf, 2, 12, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(KT_Learning_Clamp(c.value, c.low, c.high), c.expected);
    }
    EXPECT_EQ(KT_Learning_ClampInt(9, 2, 6), 6);
    EXPECT_EQ(KT_Learning_ClampInt(-4, 2, 6), 2);
}

// Fields are counted from 1 and trimmed. Index 0, an index past the last field and a field that is
// empty all give an empty string, so callers cannot tell these apart.
TEST(LearningReaders, CsvFieldsAndStrategyTitles) {
    EXPECT_EQ(KT_Learning_CsvField("ts, buy ,BTC/USD", 2), "buy");
    EXPECT_EQ(KT_Learning_CsvField("ts, buy ,BTC/USD", 3), "BTC/USD");
    EXPECT_EQ(KT_Learning_CsvField("ts, buy ,BTC/USD", 4), "");
    EXPECT_EQ(KT_Learning_CsvField("ts,,x", 2), "");
    EXPECT_EQ(KT_Learning_CsvField("ts,buy", 0), "");
    EXPECT_EQ(KT_Learning_StrategyTitle(" Walk_Forward "), "Walk-Forward Validation");
    EXPECT_EQ(KT_Learning_StrategyTitle("proposer_critic_judge"), "Proposer-Critic-Judge");
    // An unknown name gets the title of aar_pdca, matching the strategy that loading falls back
    // to.
    EXPECT_EQ(KT_Learning_StrategyTitle("anything"), "AAR-PDCA Reflective Journal");
}

TEST(LearningReaders, JsonNumberAndTextReadWithDefaults) {
    const JsonDoc doc(
        W_JSON_ParseStringUtf8(R"({"n":12.5,"s":" 7.25 ","w":"abc","blank":"  ","t":" hi ","o":{"x":1}})"));
    ASSERT_TRUE(doc);
    const int32_t d = doc.get();
    EXPECT_DOUBLE_EQ(KT_Learning_JsonNumber(d, "n", -1), 12.5);
    EXPECT_DOUBLE_EQ(KT_Learning_JsonNumber(d, "s", -1), 7.25);
    // The default covers a missing, blank or object value and a zero handle, but not a text
    // without digits: "abc" gives 0 here, not -1.
    EXPECT_DOUBLE_EQ(KT_Learning_JsonNumber(d, "w", -1), 0) << "a text without a number reads as 0";
    EXPECT_DOUBLE_EQ(KT_Learning_JsonNumber(d, "blank", -1), -1);
    EXPECT_DOUBLE_EQ(KT_Learning_JsonNumber(d, "missing", -1), -1);
    EXPECT_DOUBLE_EQ(KT_Learning_JsonNumber(d, "o", -1), -1);
    EXPECT_DOUBLE_EQ(KT_Learning_JsonNumber(0, "n", -1), -1);
    // Text is trimmed first, and what is blank after that counts as absent and yields the default.
    EXPECT_EQ(KT_Learning_JsonText(d, "t", "def"), "hi");
    EXPECT_EQ(KT_Learning_JsonText(d, "blank", "def"), "def");
    EXPECT_EQ(KT_Learning_JsonText(d, "n", "def"), "def") << "a number is not a string";
    EXPECT_EQ(KT_Learning_JsonText(0, "t", "def"), "def");
}

}  // namespace

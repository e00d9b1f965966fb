// Every option form of the command line, generated from the scanner's own two tables: each switch name and each
// valued name with "/", "-" or no prefix and with ":" or "=", checked for its field, conversion, clamp and
// follow-up, and for leaving every other field of the record alone. The fixed lists below (counts, names
// without a valued form, edge cases) come from the option reference, so a wrong row shows up as well.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/cmdline.h"
#include "shell/cmdline_internal.h"

namespace {

using O = CmdLineOptions;

// One entry ties a printable name to a pointer to member of the record. NUM fills number and TXT
// fills text, the other one stays null, so readers test for null before they dereference. The
// entries let one loop walk fields of both types and report a difference by name.
struct FieldRef {
    const char* name;
    int32_t O::*number;
    std::string O::*text;
};

// The macro stringizes the member, so the name shown in a failure and the pointer that is compared
// come from the same word and cannot drift apart. A member that does not exist or is not an
// int32_t stops the build.
#define NUM(f)             \
    FieldRef {             \
#f, &O::f, nullptr \
    }
#define TXT(f)             \
    FieldRef {             \
#f, nullptr, &O::f \
    }
// Every field of the record, so that a form that writes a field it should not is caught.
const FieldRef kFields[] = {
    NUM(ShowHelp),
    NUM(OpenDialog),
    NUM(OpenConfigEditor),
    NUM(OpenSetTimer),
    NUM(OpenKraken),
    NUM(OpenKrakenBeginner),
    NUM(OpenLMChat),
    NUM(OpenCloudSettings),
    NUM(OpenProviderDialog),
    NUM(OpenRegFilters),
    NUM(OpenIQProgress),
    NUM(OpenTradingHub),
    NUM(OpenCalendar),
    NUM(OpenAbout),
    NUM(DiagProviderDialog),
    NUM(DiagCloudSettings),
    NUM(DiagLMChatIQ),
    NUM(DiagLMChatResearch),
    NUM(ResearchX1),
    NUM(DiagIQAsync),
    NUM(DiagIQFull),
    NUM(ToolCallMode),
    NUM(IQCliMode),
    NUM(AutoStart),
    NUM(ApiProviderOverride),
    NUM(RegistrationModeOverride),
    NUM(ClockModeOverride),
    NUM(Rounds),
    NUM(UseTools),
    NUM(DialogTab),
    NUM(ShowThinking),
    NUM(WaitResult),
    NUM(WaitMaxSeconds),
    NUM(ResearchDepth),
    NUM(ResearchIncludeSources),
    NUM(TimerIntervalMinutes),
    NUM(TimerCount),
    NUM(TimerHourStart),
    NUM(TimerHourEnd),
    NUM(TimerSoftTimeoutSeconds),
    NUM(CotMaxSteps),
    NUM(SelfIterations),
    NUM(SelfQualityThreshold),
    NUM(MvVoteCount),
    NUM(ValMaxAttempts),
    NUM(CrossMaxRounds),
    NUM(EnsAspectCount),
    NUM(DebRounds),
    NUM(TimerEnabled),
    NUM(TimerUseDirectLM),
    NUM(TimerUseTools),
    NUM(TimerDelayUntilFree),
    NUM(VisionUseOpenAI),
    NUM(TestNow),
    NUM(KtIntervalMinutes),
    NUM(KtUseTools),
    NUM(KtBetter),
    NUM(KtMultiVote),
    NUM(KtLive),
    NUM(KtRunOnce),
    NUM(KtManual),
    NUM(KtManualCloseMs),
    NUM(KtCert),
    NUM(KtCertFailFast),
    NUM(KtManualFormOpened),
    TXT(ConfigFile),
    TXT(Prompt),
    TXT(ModelA),
    TXT(ModelB),
    TXT(ModelC),
    TXT(Rules),
    TXT(IQMode),
    TXT(OutputFile),
    TXT(ToolName),
    TXT(ToolArgsJson),
    TXT(ToolArgsFile),
    TXT(ResearchQuery),
    TXT(ResearchTime),
    TXT(ResearchProvider),
    TXT(TimerPrompt),
    TXT(TimerModel),
    TXT(TimerName),
    TXT(TimerModel2),
    TXT(TimerRunAt),
    TXT(TimerDailyTime),
    TXT(VisionModel),
    TXT(SttModel),
    TXT(TimerProvider),
    TXT(TimerSchedule),
    TXT(TimerPersistence),
    TXT(TimerIQFlow),
    TXT(MvMode),
    TXT(ValValidationType),
    TXT(EnsMergeStrategy),
    TXT(DebConclusionType),
    TXT(TimerWeekdays),
    TXT(TimerIQTools),
    TXT(KtTimerName),
    TXT(KtModelA),
    TXT(KtModelB),
    TXT(KtPair),
    TXT(KtTimeframe),
    TXT(KtStrategy),
    TXT(KtMoneyMgmt),
    TXT(KtRisk),
    TXT(KtMaxDD),
    TXT(KtLeverage),
    TXT(KtPrompt),
    TXT(KtProvider),
    TXT(KtBeginnerAction),
    TXT(KtExecMode),
    TXT(KtAIMode),
    TXT(KtLiveUnlock),
    TXT(KtManualCloseMsg),
    TXT(KtCertReport),
};
#undef NUM
#undef TXT

// Resets the record before it parses, so a case does not inherit what an earlier token stored. The
// result is a reference, so callers compare it or copy out what they need before they scan again.
const O& Scan(const std::wstring& tail) {
    INT_CmdLine_SetDefaults();
    INT_CmdLine_ParseTail(tail);
    return INT_CmdLine_Record();
}

// Widens char by char without decoding, which is correct for ASCII. The sample values in this test
// are ASCII; a UTF-8 value would have its bytes split into separate characters.
std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Finds the entry by comparing pointers to member, since such a pointer carries no name at run
// time. The tables hold only pointers, and the expected maps are keyed by name.
const char* NameOfNumber(int32_t O::*field) {
    for (const FieldRef& f : kFields) {
        if (f.number != nullptr && f.number == field) {
            return f.name;
        }
    }
    // A field that kFields does not list comes back as "?". Changes has no such key, so an
    // expectation built with it fails instead of passing unnoticed.
    return "?";
}

const char* NameOfText(std::string O::*field) {
    for (const FieldRef& f : kFields) {
        if (f.text != nullptr && f.text == field) {
            return f.name;
        }
    }
    return "?";
}

// Fields whose value differs between the two records, with their new values.
std::map<std::string, std::string> Changes(const O& before, const O& after) {
    // The map is keyed by name, so comparing two of them does not depend on the order of kFields.
    // Only a differing value is recorded: with Rounds at its default of 2000, "&H10" gives
    // {"Rounds", "16"}, while "5000", clamped to 2000, gives an empty map. Expectations must
    // therefore leave out a field that was written with its own default.
    std::map<std::string, std::string> changed;
    for (const FieldRef& f : kFields) {
        if (f.number != nullptr && before.*f.number != after.*f.number) {
            changed[f.name] = std::to_string(after.*f.number);
        }
        if (f.text != nullptr && before.*f.text != after.*f.text) {
            changed[f.name] = after.*f.text;
        }
    }
    return changed;
}

// The tables pad their name arrays with null pointers. Nulls are skipped one by one rather than
// taken as the end, so a name after a gap still counts. The auto parameter lets both tables'
// arrays use this function whatever their length.
std::vector<std::string> NamesOf(const auto& names) {
    std::vector<std::string> result;
    for (const char* name : names) {
        if (name != nullptr) {
            result.push_back(name);
        }
    }
    return result;
}

struct Sample {
    std::string written;  // the value as written after the separator
    std::string stored;   // the field afterwards (a number in decimal); empty text means "unchanged" for *IfNotBlank
    bool keeps;           // the field keeps its default
};

// nearbyint follows the current rounding mode, which by default sends a half to the even
// neighbour: 2.5 becomes 2 and 3.5 becomes 4. std::round would give 3 for the first and disagree
// with the edge cases for /ROUNDS.
int32_t RoundHalfEven(double x) {
    return static_cast<int32_t>(std::nearbyint(x));
}

// Values that exercise each conversion, with the stored result the conversion must give.
std::vector<Sample> SamplesFor(const CmdLineValuedOption& row, const O& defaults) {
    const auto same = [](const std::string& v) { return Sample{v, v, false}; };
    switch (row.conversion) {
        case CmdLineConversion::Text:
            // The first value holds both separators, so it proves that the text is split only at
            // the separator after the name. The quoted one proves that the quotes go while the
            // double blank inside stays.
            return {same("Mixed:Case=V"), Sample{"\"two  words\"", "two  words", false}, Sample{"", "", false}};
        case CmdLineConversion::TextIfNotBlank:
            return {same("Category::Name"), Sample{"\"   \"", defaults.*row.text, true}};
        case CmdLineConversion::TrimmedText:
            // The outer quotes and the blanks at the edges go, but the quotes inside must survive,
            // because this conversion has to carry JSON through intact.
            return {Sample{"\"  {\"a\": 1}  \"", "{\"a\": 1}", false}, Sample{"", "", false}};
        case CmdLineConversion::LowerText:
            return {Sample{"\" MiXed Words \"", "mixed words", false}, Sample{"", "", false}};
        case CmdLineConversion::LowerTextIfNotBlank:
            return {Sample{"DDG", "ddg", false}, Sample{"", defaults.*row.text, true}};
        case CmdLineConversion::CompactLowerText:
            // Blanks are dropped everywhere, not just at the ends, so that "Mon, Tue ,WED" becomes
            // a list that can be split at its commas.
            return {Sample{"\"Mon, Tue ,WED\"", "mon,tue,wed", false}};
        case CmdLineConversion::AiModeText:
            return {Sample{"Full-Auto", "auto", false}, Sample{"Advisor", "advisor", false}};
        case CmdLineConversion::BoolWord:
            // Letter case does not matter, and a word that is neither yes nor no leaves the field
            // at its default rather than counting as false.
            return {Sample{"Yes", "1", false}, Sample{"OFF", "0", false},
                    Sample{"maybe", std::to_string(defaults.*row.number), true}};
        case CmdLineConversion::RegModeWord:
            return {Sample{"short", "1", false}, Sample{"ALL", "0", false}, Sample{"default", "-1", false}};
        case CmdLineConversion::TabWord:
            // Tabs are chosen by word. A digit such as "5" is not taken as an index and leaves the
            // default in place.
            return {Sample{"logs", "2", false}, Sample{"Thinking", "3", false},
                    Sample{"5", std::to_string(defaults.*row.number), true}};
        case CmdLineConversion::Number: {
            // The middle of the range keeps the fraction sample clear of the clamp, so that it
            // tests rounding alone. For 1 to 2000 mid is 1000, and "1000.5" must store 1000. The
            // middle must not be negative: "-1" with ".5" appended reads as -1.5, whereas mid +
            // 0.5 would be -0.5.
            const int32_t mid = (row.min + row.max) / 2;
            // Text without digits reads as 0 and is then clamped, so the first sample expects
            // row.min, which holds for ranges that start at 0 or above. The next two overshoot
            // each end: for 1 to 2000 they write 3000 and -4 and expect 2000 and 1. The "&H1"
            // sample proves that the hexadecimal prefix is read, with the result again held to the
            // range.
            return {Sample{"abc", std::to_string(row.min), false},
                    Sample{std::to_string(row.max + 1000), std::to_string(row.max), false},
                    Sample{std::to_string(row.min - 5), std::to_string(row.min), false},
                    Sample{std::to_string(mid) + ".5", std::to_string(RoundHalfEven(mid + 0.5)), false},
                    Sample{"&H" + std::to_string(1), std::to_string(std::max(row.min, std::min(row.max, 1))), false}};
        }
    }
    // A new conversion needs its own case above. With an empty list the caller's sample loop
    // checks nothing for that row, yet its forms are still counted.
    return {};
}

// Whether the follow-up must run after `stored` went into the field, for a value written as `written`.
bool FollowUpDue(const CmdLineValuedOption& row, const Sample& sample, const O& after) {
    // An empty string is blank too, since the search then finds nothing. Only the space character
    // counts as blank here, not a tab.
    const auto blank = [](const std::string& t) { return t.find_first_not_of(' ') == std::string::npos; };
    std::string value = sample.written;
    // Samples are written as they stand on the command line, so one pair of outer quotes is
    // removed before the value is judged. The size test keeps a lone quote from being taken for
    // both ends of a pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    // ValueNotBlank judges the text as given, while the Stored conditions judge the field after
    // conversion. The two can differ when a value is refused and the default stays:
    // /APIPROVIDER:maybe leaves the override alone and still turns AutoStart on, as the edge cases
    // show.
    switch (row.when) {
        case CmdLineFollowUp::None:
            return false;
        case CmdLineFollowUp::Always:
            return true;
        case CmdLineFollowUp::ValueNotBlank:
            return !blank(value);
        case CmdLineFollowUp::StoredNotEmpty:
            // The conditions on stored text dereference row.text and the numeric ones row.number,
            // so a table row must pair its condition with the kind of field it writes.
            return !(after.*row.text).empty();
        case CmdLineFollowUp::StoredNotBlank:
            return !blank(after.*row.text);
        case CmdLineFollowUp::StoredNonZero:
            return after.*row.number != 0;
        case CmdLineFollowUp::StoredAboveZero:
            return after.*row.number > 0;
        // This looks at DialogTab and not at the row's own field, because the arena opens for such
        // an option only if a tab was chosen. A negative value means no tab; 0 is a real one, as
        // /DTAB:setup shows.
        case CmdLineFollowUp::DialogTabGiven:
            return after.DialogTab >= 0;
    }
    return false;
}

TEST(CmdLineTables, HoldEveryNameOnceInTheDocumentedNumbers) {
    int32_t switchNames = 0;
    std::set<std::string> seen;
    for (const CmdLineSwitch& row : INT_CmdLine_SwitchTable()) {
        for (const std::string& name : NamesOf(row.names)) {
            ++switchNames;
            EXPECT_TRUE(seen.insert(name).second) << "switch name twice: " << name;
        }
    }
    // The expected counts are written out by hand, so a row or name that is lost or added fails
    // here. A deliberate change to a table must also update the products at the end of the two
    // form tests, 119 * 3 and 202 * 2 * 3.
    EXPECT_EQ(INT_CmdLine_SwitchTable().size(), 37u);
    EXPECT_EQ(switchNames, 119);

    int32_t valuedNames = 0;
    std::vector<std::string> forms;
    // Names must be unique within a table but may occur in both: /C alone opens the config editor,
    // while /C:openai:gpt sets ModelC. The set is emptied so that such pairs are not reported.
    seen.clear();
    for (const CmdLineValuedOption& row : INT_CmdLine_ValuedOptionTable()) {
        // The tests below pick the field by asking whether row.text is null, so a row with both
        // targets or with none would be checked wrongly or dereference a null pointer to member.
        EXPECT_TRUE((row.text == nullptr) != (row.number == nullptr)) << row.names[0] << ": exactly one target";
        for (const std::string& name : NamesOf(row.names)) {
            ++valuedNames;
            EXPECT_TRUE(seen.insert(name).second) << "valued name twice: " << name;
            // The separator belongs to the form. Bare "C" begins "CONFIG", but "C:" does not begin
            // "CONFIG:", so names that share a start can stand in the table together.
            forms.push_back(name + ":");
            forms.push_back(name + "=");
        }
    }
    EXPECT_EQ(INT_CmdLine_ValuedOptionTable().size(), 103u);
    EXPECT_EQ(valuedNames, 202);
    // No form begins another, so the order in which the entries are tried cannot matter.
    for (const std::string& a : forms) {
        for (const std::string& b : forms) {
            EXPECT_FALSE(a != b && b.rfind(a, 0) == 0) << a << " begins " << b;
        }
    }
}

TEST(CmdLineTables, EverySwitchFormAppliesItsEffectsAndNothingElse) {
    const O defaults{};
    int32_t forms = 0;
    for (const CmdLineSwitch& row : INT_CmdLine_SwitchTable()) {
        std::map<std::string, std::string> expected;
        for (const CmdLineSwitchEffect& e : row.effects) {
            // An effect that equals the default is left out, because Changes cannot see it. Text
            // effects are entered without this test, so their value must differ from the field's
            // default.
            if (e.number != nullptr && defaults.*e.number != e.value) {
                expected[NameOfNumber(e.number)] = std::to_string(e.value);
            }
            if (e.text != nullptr) {
                expected[NameOfText(e.text)] = e.textValue;
            }
        }
        // If every effect matched a default, the comparison below would also pass for a switch
        // that does nothing.
        ASSERT_FALSE(expected.empty()) << row.names[0];
        for (const std::string& name : NamesOf(row.names)) {
            for (const char* prefix : {"/", "-", ""}) {
                const std::string token = prefix + name;
                SCOPED_TRACE(token);
                EXPECT_EQ(Changes(defaults, Scan(Wide(token))), expected);
                // Any letter case names the same switch.
                std::string lower = token;
                for (char& c : lower) {
                    // tolower is defined only for values of unsigned char and EOF, hence the cast
                    // before the call.
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                EXPECT_EQ(Changes(defaults, Scan(Wide(lower))), expected);
                ++forms;
            }
        }
    }
    // Counting the forms proves that the loops really ran over the whole table: 119 names with
    // three prefixes make 357.
    EXPECT_EQ(forms, 119 * 3);
}

TEST(CmdLineTables, EveryValuedFormStoresItsConvertedValueAndFollowUp) {
    const O defaults{};
    int32_t forms = 0;
    for (const CmdLineValuedOption& row : INT_CmdLine_ValuedOptionTable()) {
        const std::string field = row.text != nullptr ? NameOfText(row.text) : NameOfNumber(row.number);
        ASSERT_NE(field, "?") << row.names[0];
        for (const std::string& name : NamesOf(row.names)) {
            for (const char* prefix : {"/", "-", ""}) {
                for (const char* separator : {":", "="}) {
                    for (const Sample& sample : SamplesFor(row, defaults)) {
                        const std::string token = prefix + name + separator + sample.written;
                        SCOPED_TRACE(token);
                        const O& after = Scan(Wide(token));
                        std::map<std::string, std::string> expected;
                        const std::string stored =
                            row.text != nullptr ? after.*row.text : std::to_string(after.*row.number);
                        EXPECT_EQ(stored, sample.stored);
                        // Whether the field changed is read from the record here and checked
                        // against the sample just below. The two need not agree with "a value was
                        // stored": /ROUNDS:3000 stores 2000, which is the default, so nothing may
                        // show as changed.
                        const bool changed = row.text != nullptr ? after.*row.text != defaults.*row.text
                                                                 : after.*row.number != defaults.*row.number;
                        if (changed) {
                            expected[field] = stored;
                        }
                        EXPECT_EQ(changed,
                                  !sample.keeps &&
                                      sample.stored != (row.text != nullptr ? defaults.*row.text
                                                                            : std::to_string(defaults.*row.number)));
                        if (FollowUpDue(row, sample, after)) {
                            for (int32_t O::*follow : row.follow) {
                                if (follow != nullptr) {
                                    // A follow-up sets its flag to 1. The entry is right only
                                    // while that flag's default is not 1, since Changes lists
                                    // nothing for a flag that keeps its value.
                                    expected[NameOfNumber(follow)] = "1";
                                }
                            }
                        }
                        // A research question becomes a research tool call after the last token.
                        if (after.ResearchQuery.find_first_not_of(' ') != std::string::npos) {
                            // These entries come last so that they replace whatever the row itself
                            // put under the same names. The expected JSON comes from the builder,
                            // so this checks that its result reaches the record, not how the JSON
                            // looks. The builder takes no argument, so it has to run before the
                            // next scan.
                            expected["ToolCallMode"] = "1";
                            expected["ToolName"] = "WebTools::Research";
                            expected["ToolArgsJson"] = INT_CmdLine_BuildResearchArgs();
                        }
                        // The whole record is compared, so a form that also writes a neighbouring
                        // field fails even when its own field is right.
                        EXPECT_EQ(Changes(defaults, after), expected);
                    }
                    ++forms;
                }
            }
        }
    }
    EXPECT_EQ(forms, 202 * 2 * 3);
}

TEST(CmdLineTables, SwitchNamesWithoutAValuedFormIgnoreAValue) {
    const O defaults{};
    for (const char* name : {"HELP",
                             "H",
                             "?",
                             "DIALOG",
                             "D",
                             "SETTIMER",
                             "TIMER",
                             "ST",
                             "KRAKEN",
                             "KTRADE",
                             "KT",
                             "KTBEGINNER",
                             "KTB",
                             "KTQUICK",
                             "KTPAPERSTART",
                             "KTPAPER",
                             "KTPAPERSIM",
                             "KTLIVESTART",
                             "KTAUTOLIVE",
                             "KTADVISORSTART",
                             "KTADVISOR",
                             "LMCHAT",
                             "LMC",
                             "CHAT",
                             "CSET",
                             "CLOUDSETTINGS",
                             "CSETTINGS",
                             "OPENAISETTINGS",
                             "SETTINGS",
                             "ADVANCED",
                             "ADV",
                             "DIALOGADV",
                             "PROVMODELS",
                             "REGFILTER",
                             "RFILTERS",
                             "RF",
                             "IQMONITOR",
                             "IQTASKS",
                             "THUB",
                             "PLANNER",
                             "CSETDIAG",
                             "CLOUDSETDIAG",
                             "OPENAISETDIAG",
                             "RUNCALL",
                             "RESEARCHCLI",
                             "RESEARCHTOOL",
                             "RESEARCHCALL",
                             "AUTOSTART",
                             "AUTO",
                             "APIPROVIDERON",
                             "CONSOLE",
                             "CON",
                             "CLI",
                             "IQCLI",
                             "IQTOOLSCLI",
                             "IQCMD",
                             "USETOOLS",
                             "TOOLS",
                             "T",
                             "TESTNOW",
                             "RUNNOW",
                             "NOW",
                             "KTRUNONCE",
                             "KTRUN",
                             "KTRUNNOW",
                             "KTMANUALOPEN",
                             "KTMAN",
                             "SHOWLOCALTIME"}) {
        // A word, a number and a meaningless value are tried, and none may act as the bare switch
        // would. Close names can differ: /KTMANUAL takes a value, /KTMANUALOPEN does not.
        for (const char* value : {":true", "=1", ":x"}) {
            const std::string token = std::string("/") + name + value;
            SCOPED_TRACE(token);
            EXPECT_TRUE(Changes(defaults, Scan(Wide(token))).empty());
        }
    }
}

// Cases from the option reference: each names the fields it must leave changed (all others keep their defaults).
TEST(CmdLineTables, DocumentedEdgeCases) {
    struct Case {
        const wchar_t* tail;
        std::map<std::string, std::string> changes;
    };
    // Tokens apply from left to right and a later one wins where both write a field. /KTPAPERSTART
    // after /KTEXECMODE:live ends with paper, whereas /KTADVISORSTART leaves the execution mode
    // alone, so live remains. A refused value does not undo an earlier one: /DIALOGTAB:5 after
    // /DIALOGTAB:logs keeps 2.
    const Case cases[] = {
        {L"/Prompt:Hello", {{"Prompt", "Hello"}}},
        {L"prompt=Hello", {{"Prompt", "Hello"}}},
        {L"/ROUNDS:", {{"Rounds", "1"}}},
        {L"/ROUNDS:abc", {{"Rounds", "1"}}},
        {L"/ROUNDS:2.5", {{"Rounds", "2"}}},
        {L"/ROUNDS:3.5", {{"Rounds", "4"}}},
        {L"/ROUNDS:5000", {}},  // clamped to 2000, the default
        {L"/ROUNDS:&H10", {{"Rounds", "16"}}},
        {L"/ROUNDS:12rounds", {{"Rounds", "12"}}},
        {L"/N=1e2", {{"Rounds", "100"}}},
        {L"/RESEARCHDEPTH:0", {{"ResearchDepth", "1"}}},
        {L"/RDEPTH:50", {{"ResearchDepth", "50"}}},
        {L"/WAITMAX:", {{"WaitMaxSeconds", "0"}, {"ToolCallMode", "1"}}},
        {L"/PROVIDERDIALOG:maybe", {}},
        {L"/PROVIDERDIALOG /PROVIDERDIALOG:no", {}},
        {L"/APIPROVIDER:maybe", {{"AutoStart", "1"}}},
        {L"/APIPROVIDER:false", {{"ApiProviderOverride", "0"}}},
        {L"/LOCALTIME:true", {{"ClockModeOverride", "1"}}},
        {L"/LOCALTIME:false", {{"ClockModeOverride", "0"}}},
        {L"/LOCALTIME", {{"ClockModeOverride", "0"}}},
        {L"/UTC /LOCALTIME", {{"ClockModeOverride", "0"}}},
        {L"/KTAIMODE:Full-Auto", {{"KtAIMode", "auto"}, {"OpenKrakenBeginner", "1"}}},
        {L"/KTAIMODE:", {}},
        {L"/WEEKDAYS:\"Mon, Tue\"", {{"TimerWeekdays", "mon,tue"}}},
        {L"/RUNAT:\"2025-01-01 10:00\"", {{"TimerRunAt", "2025-01-01 10:00"}}},
        {L"/DAILYTIME:09:30", {{"TimerDailyTime", "09:30"}}},
        {L"/RESEARCHTIME:", {}},
        {L"/RESEARCHPROVIDER:DDG", {}},  // stored as ddg, the default
        {L"/RPROVIDER:Brave", {{"ResearchProvider", "brave"}}},
        {L"/TOOLARGSJSON:", {}},
        {L"/TOOLCALL:", {{"ToolCallMode", "1"}}},
        {L"/TOOL:X /TOOLCALL:", {{"ToolName", "X"}, {"ToolCallMode", "1"}}},
        {L"/KTMANUALCLOSEMS:500000", {{"KtManualCloseMs", "120000"}, {"KtManual", "1"}, {"OpenKraken", "1"}}},
        {L"/KTMANUALCLOSEMS:-5", {}},
        {L"/CONFIG:file /CONFIG:", {}},
        {L"/DIALOGTAB:logs", {{"DialogTab", "2"}}},
        {L"/DIALOGTAB:logs /DIALOGTAB:5", {{"DialogTab", "2"}}},
        {L"/DTAB:setup /SHOWTHINKING:true", {{"DialogTab", "0"}, {"ShowThinking", "1"}, {"OpenDialog", "1"}}},
        {L"/SHOWTHINKING:true", {{"ShowThinking", "1"}}},  // no tab given: the arena is not opened
        {L"/DIALOG:true", {}},
        {L"/KTMANUAL:true", {{"KtManual", "1"}, {"OpenKraken", "1"}}},
        {L"/KTEXECMODE:live /KTADVISORSTART",
         {{"KtExecMode", "live"}, {"OpenKrakenBeginner", "1"}, {"KtBeginnerAction", "ai"}, {"KtAIMode", "advisor"}}},
        {L"/KTEXECMODE:live /KTPAPERSTART",
         {{"KtExecMode", "paper"}, {"OpenKrakenBeginner", "1"}, {"KtBeginnerAction", "paper"}, {"KtAIMode", "auto"}}},
        {L"/C:openai:gpt /A:lm:x /A", {{"ModelC", "openai:gpt"}, {"ModelA", "lm:x"}, {"AutoStart", "1"}}},
        {L"/CONFIG:a.json /C", {{"ConfigFile", "a.json"}, {"OpenConfigEditor", "1"}}},
        {L"/PROMPT:say h", {{"Prompt", "say"}, {"ShowHelp", "1"}}},  // an unquoted blank ends the value
        {L"/PROMPT:\"say h\"", {{"Prompt", "say h"}}},
        {L"/PROMPT:\"  x  \"", {{"Prompt", "  x  "}}},
        {L"\"/PROMPT:x y\"", {}},  // a token that begins with a quote names nothing
        {L"--help", {}},
        {L"/KTLIVEUNLOCK:Yes", {{"KtLiveUnlock", "yes"}}},
        {L"/KTCERTREPORT:\"  \"", {{"KtCertReport", "  "}}},  // a blank report path does not switch reporting on
        {L"/KTCERTREPORT:c.json", {{"KtCertReport", "c.json"}, {"KtCert", "1"}}},
        {L"/RESEARCHCLI", {{"ToolCallMode", "1"}}},
    };
    const O defaults{};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tail);
        EXPECT_EQ(Changes(defaults, Scan(c.tail)), c.changes);
    }
}

TEST(CmdLineTables, NumbersReadLikeTheCommandLineWritesThem) {
    struct Case {
        const char* text;
        double value;
    };
    // Reading stops at the first character that does not fit, so "1.2.3" gives 1.2 and "3e", with
    // no exponent digits, gives 3. D works like E: "2d2" is 2 times 100. &O, &Q and a bare & mean
    // octal, so "&17" is 8 + 7 = 15 and "&8" has no valid digit and gives 0.
    const Case cases[] = {
        {"", 0},       {"   42", 42}, {"-7", -7},       {"+8", 8},     {"2.75", 2.75}, {"1E3", 1000},  {"2d2", 200},
        {"5e-1", 0.5}, {"3e", 3},     {"&H1F", 31},     {"&hff", 255}, {"&B101", 5},   {"&O17", 15},   {"&Q17", 15},
        {"&17", 15},   {"&8", 0},     {"12rounds", 12}, {"abc", 0},    {".5", 0.5},    {"1.2.3", 1.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(INT_CmdLine_ReadNumber(c.text), c.value);
    }
    // Beyond the 32-bit range the limits still apply.
    EXPECT_EQ(INT_CmdLine_NumberInRange("1e12", 1, 2000), 2000);
    // 1e12 does not fit an int32_t, and converting such a double is undefined in C++, so the
    // limits have to be applied while the value is still a double.
    EXPECT_EQ(INT_CmdLine_NumberInRange("-1e12", 0, 23), 0);
    // Halves go to the even neighbour here too: 0.5 becomes 0 and 1.5 becomes 2, both well inside
    // the range, so the clamp plays no part.
    EXPECT_EQ(INT_CmdLine_NumberInRange("0.5", 0, 10), 0);
    EXPECT_EQ(INT_CmdLine_NumberInRange("1.5", 0, 10), 2);
}

}  // namespace

// The two tables of Varnholt's command line: 37 switch groups (119 names) and 103 valued entries (202 names, each
// written NAME:value or NAME=value). A new option is one more row here; the scanner (cmdline_scanner.cpp) and
// the tests read nothing else.
#include <array>
#include <span>
#include <string>

#include "shell/cmdline.h"
#include "shell/cmdline_internal.h"

namespace {

using O = CmdLineOptions;
using Names = std::array<const char*, kCmdLineValuedNamesMax>;
using Follow = std::array<int32_t O::*, 2>;
using C = CmdLineConversion;
using F = CmdLineFollowUp;

// Describes a switch that stores a number. The field is a pointer to member, so a row names a
// place in the record without needing a record to exist. Both text slots stay null, leaving the
// integer pointer as the only target. The default of 1 suits plain flags; the LOCALTIME row passes
// 0, so UTC and LOCALTIME write 1 and 0 to the same ClockModeOverride.
constexpr CmdLineSwitchEffect On(int32_t O::*field, int32_t value = 1) {
    return CmdLineSwitchEffect{field, value, nullptr, nullptr};
}

// The counterpart of On for a text field: here the integer pointer is null and the text pointer
// set, so an effect has exactly one target. Rows pass string literals, which last as long as the
// program, and the words must be ones that the trading code compares with. "live" for KtExecMode
// counts there, while an unknown word falls back to "paper".
constexpr CmdLineSwitchEffect Word(std::string O::*field, const char* value) {
    return CmdLineSwitchEffect{nullptr, 0, field, value};
}

// Builds a row whose value ends up in a text field; the integer pointer is null and the range is a
// plain 0, 0. Names is a fixed-size array, so a shorter list leaves null pointers at its end, and
// too long a list does not compile. The conversion selects how the text is stored, while when and
// follow name the condition and up to two integer flags for a side effect. KTCERTREPORT, for
// example, stores its path and is tied to KtCert under StoredNotBlank. Without the last two
// arguments a row has no side effect.
constexpr CmdLineValuedOption TextOption(Names names,
                                         std::string O::*field,
                                         C conversion = C::Text,
                                         F when = F::None,
                                         Follow follow = {nullptr, nullptr}) {
    return CmdLineValuedOption{names, conversion, field, nullptr, 0, 0, when, follow};
}

// Builds a row that turns a word into a number in an integer field. BoolWord is the default
// conversion; the registration mode rows pass RegModeWord and the dialog tab row TabWord instead.
// A third state matters to the timer and trading forms: for their check boxes they take a negative
// value as not given, 0 as off and 1 as on. A stored 0 therefore unticks a box, while a negative
// value leaves it alone.
constexpr CmdLineValuedOption WordOption(Names names,
                                         int32_t O::*field,
                                         C conversion = C::BoolWord,
                                         F when = F::None,
                                         Follow follow = {nullptr, nullptr}) {
    return CmdLineValuedOption{names, conversion, nullptr, field, 0, 0, when, follow};
}

// The conversion is fixed to Number and the range has no default, so each numeric row must state
// its own. The lower bound has to suit the test used by the reader of the field. INTERVAL starts
// at 1, which fits the timer form, where only a value above 0 counts as given; HOURSTART starts at
// 0, and the form tests for 0 or more, which lets midnight through. Starting INTERVAL at 0 would
// admit a value that the form then ignores.
constexpr CmdLineValuedOption NumberOption(Names names,
                                           int32_t O::*field,
                                           int32_t min,
                                           int32_t max,
                                           F when = F::None,
                                           Follow follow = {nullptr, nullptr}) {
    return CmdLineValuedOption{names, C::Number, nullptr, field, min, max, when, follow};
}

// One row can carry several effects: KTPAPERSTART opens the beginner window and sets action and
// execution mode to "paper" and AI mode to "auto". The advisor row sets no execution mode, and the
// trading code reads a blank one as "paper". AutoStart is shared: the APIPROVIDER row sets it too,
// so a timer form opened in the same run is saved unless a test goes first, and a Kraken console
// is started unless Run Once does. A name may mean something else in the valued table: A alone is
// AutoStart, A with a value is ModelA.
const CmdLineSwitch kSwitches[] = {
    {{"HELP", "H", "?"}, {On(&O::ShowHelp)}},
    {{"DIALOG", "D"}, {On(&O::OpenDialog)}},
    {{"CONFIG", "C"}, {On(&O::OpenConfigEditor)}},
    {{"SETTIMER", "TIMER", "ST"}, {On(&O::OpenSetTimer)}},
    {{"KRAKEN", "KTRADE", "KT"}, {On(&O::OpenKraken)}},
    {{"KTBEGINNER", "KTB", "KTQUICK"}, {On(&O::OpenKrakenBeginner)}},
    {{"KTPAPERSTART", "KTPAPER", "KTPAPERSIM"},
     {On(&O::OpenKrakenBeginner), Word(&O::KtBeginnerAction, "paper"), Word(&O::KtExecMode, "paper"),
      Word(&O::KtAIMode, "auto")}},
    {{"KTLIVESTART", "KTAUTOLIVE"},
     {On(&O::OpenKrakenBeginner), Word(&O::KtBeginnerAction, "ai"), Word(&O::KtExecMode, "live"),
      Word(&O::KtAIMode, "auto")}},
    // The advisor start leaves the execution mode as it is.
    {{"KTADVISORSTART", "KTADVISOR"},
     {On(&O::OpenKrakenBeginner), Word(&O::KtBeginnerAction, "ai"), Word(&O::KtAIMode, "advisor")}},
    {{"LMCHAT", "LMC", "CHAT"}, {On(&O::OpenLMChat)}},
    {{"CSET", "CLOUDSETTINGS", "CSETTINGS", "OPENAISETTINGS", "SETTINGS"}, {On(&O::OpenCloudSettings)}},
    {{"ADVANCED", "ADV", "DIALOGADV"}, {On(&O::OpenDialog)}},
    {{"PROVIDERDIALOG", "PROVDIALOG", "PROVDLG", "PROVMODELS"}, {On(&O::OpenProviderDialog)}},
    {{"REGFILTERS", "REGFILTER", "TOOLACCESS", "RFILTERS", "RF"}, {On(&O::OpenRegFilters)}},
    {{"IQPROGRESS", "IQMONITOR", "TASKMONITOR", "IQTASKS"}, {On(&O::OpenIQProgress)}},
    {{"TRADINGHUB", "TRADING", "THUB"}, {On(&O::OpenTradingHub)}},
    {{"CALENDAR", "CAL", "PLANNER"}, {On(&O::OpenCalendar)}},
    {{"ABOUT", "KESTRANE"}, {On(&O::OpenAbout)}},
    {{"PROVIDERDIAG", "PROVDIAG", "PROVTEST", "PROVDUMP"}, {On(&O::OpenProviderDialog), On(&O::DiagProviderDialog)}},
    {{"CSETDIAG", "CLOUDSETDIAG", "OPENAISETDIAG"}, {On(&O::DiagCloudSettings)}},
    {{"LMCIQDIAG", "LMCHATIQDIAG"}, {On(&O::DiagLMChatIQ)}},
    {{"LMCRESEARCHDIAG", "LMCHATRESEARCHDIAG", "RESEARCHDIAG"}, {On(&O::DiagLMChatResearch)}},
    {{"IQASYNCDIAG", "IQTOOLDIAG", "IQASYNC", "IQTHREADDIAG"}, {On(&O::DiagIQAsync)}},
    {{"IQFULLDIAG", "IQFEATUREDIAG", "IQALLDIAG", "IQTESTALL"}, {On(&O::DiagIQFull)}},
    {{"TOOLCALL", "CALLTOOL", "TOOLCLI", "RUNCALL"}, {On(&O::ToolCallMode)}},
    {{"RESEARCHCLI", "RESEARCHTOOL", "RESEARCHCALL"}, {On(&O::ToolCallMode)}},
    {{"RESEARCHX1", "LMCRESEARCH", "LMCHATRESEARCH"}, {On(&O::OpenLMChat), On(&O::ResearchX1)}},
    {{"AUTOSTART", "AUTO", "A"}, {On(&O::AutoStart)}},
    {{"APIPROVIDER", "APIPROV", "ENDPOINTPROVIDER", "APIPROVIDERON"}, {On(&O::ApiProviderOverride), On(&O::AutoStart)}},
    {{"CONSOLE", "CON", "CLI", "IQCLI", "IQTOOLSCLI", "IQCMD"}, {On(&O::IQCliMode)}},
    {{"USETOOLS", "TOOLS", "T"}, {On(&O::UseTools)}},
    {{"TESTNOW", "RUNNOW", "NOW"}, {On(&O::TestNow)}},
    {{"KTRUNONCE", "KTRUN", "KTRUNNOW"}, {On(&O::KtRunOnce)}},
    {{"KTMANUAL", "KTMANUALOPEN", "KTMAN"}, {On(&O::KtManual), On(&O::OpenKraken)}},
    {{"REGCATS", "REGCATEGORIES", "REGISTERONLYCATEGORIES"}, {On(&O::RegistrationModeOverride)}},
    {{"UTC", "CLOCKUTC", "SHOWUTC"}, {On(&O::ClockModeOverride)}},
    {{"LOCALTIME", "CLOCKLOCAL", "SHOWLOCALTIME"}, {On(&O::ClockModeOverride, 0)}},
};

// Rows differ in when their side effect applies. KTMANUALCLOSEMS is tied to KtManual and
// OpenKraken under StoredAboveZero, so 5000 qualifies and 0 does not. WAITMAX has F::Always, so
// even 0 selects the tool call. KTRISK, KTMAXDD and KTLEV are text rows: no range applies to them
// here, and the trading code parses them later, which lets 1.5 through. USE_TOOLS fills
// TimerUseTools, whereas the similar USETOOLS switch fills the general UseTools, which the timer
// form consults only when the former is negative.
const CmdLineValuedOption kValuedOptions[] = {
    // --- windows, diagnostics and the configuration file
    TextOption({"CONFIG"}, &O::ConfigFile),
    WordOption({"PROVIDERDIALOG", "PROVDIALOG", "PROVDLG"}, &O::OpenProviderDialog),
    WordOption({"REGFILTERS", "TOOLACCESS"}, &O::OpenRegFilters),
    WordOption({"IQPROGRESS", "TASKMONITOR"}, &O::OpenIQProgress),
    WordOption({"TRADINGHUB", "TRADING"}, &O::OpenTradingHub),
    WordOption({"CALENDAR", "CAL"}, &O::OpenCalendar),
    WordOption({"ABOUT", "KESTRANE"}, &O::OpenAbout),
    WordOption({"PROVIDERDIAG", "PROVDIAG", "PROVTEST", "PROVDUMP"},
               &O::DiagProviderDialog,
               C::BoolWord,
               F::StoredNonZero,
               {&O::OpenProviderDialog}),
    WordOption({"LMCIQDIAG", "LMCHATIQDIAG"}, &O::DiagLMChatIQ),
    WordOption({"LMCRESEARCHDIAG", "LMCHATRESEARCHDIAG", "RESEARCHDIAG"}, &O::DiagLMChatResearch),
    WordOption({"RESEARCHX1", "LMCRESEARCH", "LMCHATRESEARCH"},
               &O::ResearchX1,
               C::BoolWord,
               F::StoredNonZero,
               {&O::OpenLMChat}),
    WordOption({"IQASYNCDIAG", "IQTOOLDIAG", "IQASYNC", "IQTHREADDIAG"}, &O::DiagIQAsync),
    WordOption({"IQFULLDIAG", "IQFEATUREDIAG", "IQALLDIAG", "IQTESTALL"}, &O::DiagIQFull),
    TextOption({"TOOLCALL", "CALLTOOL", "TOOLCLI"}, &O::ToolName, C::TextIfNotBlank, F::Always, {&O::ToolCallMode}),

    // --- research
    TextOption({"RESEARCH", "RESEARCHQUERY"}, &O::ResearchQuery, C::Text, F::ValueNotBlank, {&O::ToolCallMode}),
    TextOption({"RESEARCHTIME", "RTIME"}, &O::ResearchTime, C::TextIfNotBlank),
    NumberOption({"RESEARCHDEPTH", "RDEPTH"}, &O::ResearchDepth, 1, 300),
    TextOption({"RESEARCHPROVIDER", "RPROVIDER"}, &O::ResearchProvider, C::LowerTextIfNotBlank),
    WordOption({"RESEARCHSOURCES", "RESEARCHINCLUDESOURCES"}, &O::ResearchIncludeSources),

    // --- server
    // A word that is neither true nor false keeps -1, which is not 0, so it starts the server as well.
    WordOption({"APIPROVIDER", "APIPROV", "ENDPOINTPROVIDER", "ENDPOINT"},
               &O::ApiProviderOverride,
               C::BoolWord,
               F::StoredNonZero,
               {&O::AutoStart}),
    WordOption({"REGCATS"}, &O::RegistrationModeOverride, C::RegModeWord),
    WordOption({"REGCATEGORIES"}, &O::RegistrationModeOverride, C::RegModeWord),
    WordOption({"REGISTERONLYCATEGORIES"}, &O::RegistrationModeOverride, C::RegModeWord),
    WordOption({"REGMODE"}, &O::RegistrationModeOverride, C::RegModeWord),
    // For every name a true word means UTC and a false word local time (LOCALTIME:true stores 1).
    WordOption({"UTC", "CLOCKUTC", "SHOWUTC", "LOCALTIME", "CLOCKLOCAL"}, &O::ClockModeOverride),

    // --- dialog arena
    NumberOption({"ROUNDS", "N"}, &O::Rounds, 1, 2000),
    WordOption({"DIALOGTAB", "DIALOG_TAB", "DTAB", "TAB"}, &O::DialogTab, C::TabWord),
    // A tab given earlier on the command line opens the dialog arena only together with SHOWTHINKING.
    WordOption({"SHOWTHINKING", "SHOWTHINK", "THINKING"},
               &O::ShowThinking,
               C::BoolWord,
               F::DialogTabGiven,
               {&O::OpenDialog}),
    TextOption({"PROMPT"}, &O::Prompt),
    TextOption({"MODELA", "A"}, &O::ModelA),
    TextOption({"MODELB", "B"}, &O::ModelB),
    TextOption({"MODELC", "C"}, &O::ModelC),
    TextOption({"RULES", "R"}, &O::Rules),
    TextOption({"IQ", "MODE"}, &O::IQMode),
    TextOption({"OUTPUT", "O"}, &O::OutputFile),

    // --- console tool call
    TextOption({"TOOLNAME", "TOOL"}, &O::ToolName, C::Text, F::ValueNotBlank, {&O::ToolCallMode}),
    TextOption({"TOOLARGSJSON", "ARGSJSON", "TOOLARGS"},
               &O::ToolArgsJson,
               C::TrimmedText,
               F::StoredNotEmpty,
               {&O::ToolCallMode}),
    TextOption({"TOOLARGSFILE", "ARGSFILE"}, &O::ToolArgsFile, C::TrimmedText, F::StoredNotEmpty, {&O::ToolCallMode}),
    WordOption({"WAITRESULT", "WAITSYNC"}, &O::WaitResult, C::BoolWord, F::StoredNonZero, {&O::ToolCallMode}),
    NumberOption({"WAITMAX", "WAITRESULTMAX"}, &O::WaitMaxSeconds, 0, 3600, F::Always, {&O::ToolCallMode}),

    // --- timer options
    TextOption({"TIMERMODEL"}, &O::TimerModel),
    TextOption({"TIMERPROMPT"}, &O::TimerPrompt),
    NumberOption({"INTERVAL", "TIME"}, &O::TimerIntervalMinutes, 1, 1440),
    NumberOption({"COUNT", "REPS"}, &O::TimerCount, 1, 999),
    TextOption({"TIMERNAME", "NAME"}, &O::TimerName),
    TextOption({"TIMERMODEL2", "TIMERMODELB", "MODEL2"}, &O::TimerModel2),
    TextOption({"PROVIDER", "TIMERPROVIDER"}, &O::TimerProvider, C::LowerText),
    TextOption({"SCHEDULE", "SCHED"}, &O::TimerSchedule, C::LowerText),
    TextOption({"RUNAT", "RUN_AT"}, &O::TimerRunAt),
    TextOption({"DAILYTIME", "DAILY_TIME"}, &O::TimerDailyTime),
    TextOption({"WEEKDAYS", "DOW"}, &O::TimerWeekdays, C::CompactLowerText),
    NumberOption({"HOURSTART", "HOUR_START"}, &O::TimerHourStart, 0, 23),
    NumberOption({"HOUREND", "HOUR_END"}, &O::TimerHourEnd, 0, 23),
    WordOption({"ENABLED"}, &O::TimerEnabled),
    TextOption({"PERSISTENCE", "PERSIST"}, &O::TimerPersistence, C::LowerText),
    WordOption({"USE_DIRECT_LM", "DIRECTLM"}, &O::TimerUseDirectLM),
    WordOption({"USE_TOOLS", "TOOLSEN"}, &O::TimerUseTools),
    WordOption({"DELAY_UNTIL_FREE", "DELAYFREE"}, &O::TimerDelayUntilFree),
    NumberOption({"SOFTTIMEOUT", "SOFT_TIMEOUT_SECONDS"}, &O::TimerSoftTimeoutSeconds, 0, 86400),
    TextOption({"IQTOOLS", "IQ_TOOLS"}, &O::TimerIQTools, C::CompactLowerText),
    TextOption({"IQFLOW", "IQ_EXEC_MODE"}, &O::TimerIQFlow, C::LowerText),
    NumberOption({"COTSTEPS", "COT_MAX_STEPS"}, &O::CotMaxSteps, 3, 12),
    NumberOption({"SELFITERS", "SELF_ITERATIONS"}, &O::SelfIterations, 1, 5),
    NumberOption({"SELFQUALITY", "SELF_QUALITY_THRESHOLD"}, &O::SelfQualityThreshold, 1, 10),
    NumberOption({"MVVOTES", "MV_VOTE_COUNT"}, &O::MvVoteCount, 3, 7),
    TextOption({"MVMODE", "MV_MODE"}, &O::MvMode, C::LowerText),
    NumberOption({"VALATTEMPTS", "VAL_MAX_ATTEMPTS"}, &O::ValMaxAttempts, 1, 5),
    TextOption({"VALTYPE", "VAL_VALIDATION_TYPE"}, &O::ValValidationType, C::LowerText),
    NumberOption({"CROSSROUNDS", "CROSS_MAX_ROUNDS"}, &O::CrossMaxRounds, 1, 3),
    NumberOption({"ENSASPECTS", "ENS_ASPECT_COUNT"}, &O::EnsAspectCount, 2, 6),
    TextOption({"ENSMERGE", "ENS_MERGE_STRATEGY"}, &O::EnsMergeStrategy, C::LowerText),
    NumberOption({"DEBROUNDS", "DEB_ROUNDS"}, &O::DebRounds, 1, 5),
    TextOption({"DEBCONCLUSION", "DEB_CONCLUSION_TYPE"}, &O::DebConclusionType, C::LowerText),
    WordOption({"VISIONOPENAI", "VISION_USE_OPENAI"}, &O::VisionUseOpenAI),
    TextOption({"VISIONMODEL", "VISION_MODEL"}, &O::VisionModel),
    TextOption({"STTMODEL", "STT_MODEL"}, &O::SttModel),

    // --- Kraken trade options
    TextOption({"KTTIMERNAME"}, &O::KtTimerName),
    TextOption({"KTPROVIDER"}, &O::KtProvider, C::LowerText),
    TextOption({"KTMODELA", "KTMODEL"}, &O::KtModelA),
    TextOption({"KTMODELB", "KTMODEL2"}, &O::KtModelB),
    TextOption({"KTPAIR"}, &O::KtPair),
    TextOption({"KTTIMEFRAME", "KTTF"}, &O::KtTimeframe),
    NumberOption({"KTINTERVAL", "KTEVERY"}, &O::KtIntervalMinutes, 1, 1440),
    TextOption({"KTSTRATEGY"}, &O::KtStrategy),
    TextOption({"KTMM", "KTMONEYMGMT"}, &O::KtMoneyMgmt),
    TextOption({"KTRISK"}, &O::KtRisk),
    TextOption({"KTMAXDD"}, &O::KtMaxDD),
    TextOption({"KTLEV", "KTLEVERAGE"}, &O::KtLeverage),
    TextOption({"KTPROMPT", "KTCUSTOM"}, &O::KtPrompt),
    WordOption({"KTUSETOOLS"}, &O::KtUseTools),
    WordOption({"KTBETTER"}, &O::KtBetter),
    WordOption({"KTMULTIVOTE", "KTMVOTE"}, &O::KtMultiVote),
    WordOption({"KTLIVE"}, &O::KtLive),
    WordOption({"KTMANUAL"}, &O::KtManual, C::BoolWord, F::StoredNonZero, {&O::OpenKraken}),
    NumberOption({"KTMANUALCLOSEMS", "KTMANUALAUTOCLOSE"},
                 &O::KtManualCloseMs,
                 0,
                 120000,
                 F::StoredAboveZero,
                 {&O::KtManual, &O::OpenKraken}),
    TextOption({"KTMANUALCLOSEMSG", "KTMANUALMSG"},
               &O::KtManualCloseMsg,
               C::Text,
               F::StoredNotBlank,
               {&O::KtManual, &O::OpenKraken}),
    TextOption({"KTBEGINNERACTION", "KTACTION"},
               &O::KtBeginnerAction,
               C::LowerText,
               F::StoredNotEmpty,
               {&O::OpenKrakenBeginner}),
    TextOption({"KTEXECMODE", "KTEXEC"}, &O::KtExecMode, C::LowerText, F::StoredNotEmpty, {&O::OpenKrakenBeginner}),
    TextOption({"KTAIMODE"}, &O::KtAIMode, C::AiModeText, F::StoredNotEmpty, {&O::OpenKrakenBeginner}),
    TextOption({"KTLIVEUNLOCK"}, &O::KtLiveUnlock, C::LowerText),
    WordOption({"KTCERT"}, &O::KtCert),
    TextOption({"KTCERTREPORT"}, &O::KtCertReport, C::Text, F::StoredNotBlank, {&O::KtCert}),
    WordOption({"KTCERTFAILFAST"}, &O::KtCertFailFast),
};

}  // namespace

// The span takes its length from the array, so a new row needs no count to be changed. The array
// lasts for the whole program, so a caller may keep the span; its elements are const, so the table
// can be read but not altered through it.
std::span<const CmdLineSwitch> INT_CmdLine_SwitchTable() {
    return kSwitches;
}

// Hands out the valued rows in the same way, without copying them. The two tables have to stay
// apart because the same name can stand in both: CONFIG alone opens the configuration editor,
// CONFIG with a value fills ConfigFile, so a lookup must choose the table by whether a value was
// written.
std::span<const CmdLineValuedOption> INT_CmdLine_ValuedOptionTable() {
    return kValuedOptions;
}

// The program-wide record of Varnholt's command-line options and the routines that fill it.
//
// The program main sets the record to its defaults and scans the command line once, on the main thread, before any
// other thread exists; from then on every thread reads it without a lock (KtManualFormOpened, set by the main loop
// once it sees the manual trading form open, is the one field changed afterwards).
// Texts are UTF-8, exactly as written on the command line (which Windows hands over as UTF-16), so that a prompt or
// a path in any script reaches the windows and files unchanged.
#pragma once

#include <cstdint>
#include <string>

// Kinds: flag 0/1; tri-state -1 (not given), 0 or 1; number; text.
struct CmdLineOptions {
    // --- window and diagnostic requests (flags)
    int32_t ShowHelp = 0;
    int32_t OpenDialog = 0;
    int32_t OpenConfigEditor = 0;
    int32_t OpenSetTimer = 0;
    int32_t OpenKraken = 0;
    int32_t OpenKrakenBeginner = 0;
    int32_t OpenLMChat = 0;
    int32_t OpenCloudSettings = 0;
    int32_t OpenProviderDialog = 0;
    int32_t OpenRegFilters = 0;
    int32_t OpenIQProgress = 0;
    int32_t OpenTradingHub = 0;
    int32_t OpenCalendar = 0;
    int32_t OpenAbout = 0;
    int32_t DiagProviderDialog = 0;
    int32_t DiagCloudSettings = 0;
    int32_t DiagLMChatIQ = 0;
    int32_t DiagLMChatResearch = 0;
    int32_t ResearchX1 = 0;
    int32_t DiagIQAsync = 0;
    int32_t DiagIQFull = 0;

    // --- modes and server overrides
    int32_t ToolCallMode = 0;
    int32_t IQCliMode = 0;
    int32_t AutoStart = 0;
    int32_t ApiProviderOverride = -1;  // tri-state
    std::string ConfigFile;
    int32_t RegistrationModeOverride = -1;  // -1 automatic, 0 full list, 1 short list of categories
    int32_t ClockModeOverride = -1;         // tri-state: 1 UTC, 0 local time

    // --- dialog arena (also chat window, timer form, console IQ mode)
    std::string Prompt;
    std::string ModelA;
    std::string ModelB;
    std::string ModelC;
    std::string Rules;
    int32_t Rounds = 2000;
    std::string IQMode;
    int32_t UseTools = 0;
    std::string OutputFile;
    int32_t DialogTab = -1;
    int32_t ShowThinking = -1;

    // --- tool call and research
    std::string ToolName;
    std::string ToolArgsJson;  // UTF-8 when built from the research fields
    std::string ToolArgsFile;
    int32_t WaitResult = 0;
    int32_t WaitMaxSeconds = 180;
    std::string ResearchQuery;
    std::string ResearchTime = "300s";
    std::string ResearchProvider = "ddg";
    int32_t ResearchDepth = 0;
    int32_t ResearchIncludeSources = 1;

    // --- timer options
    std::string TimerPrompt;
    std::string TimerModel;
    std::string TimerName;
    std::string TimerModel2;
    std::string TimerRunAt;
    std::string TimerDailyTime;
    std::string VisionModel;
    std::string SttModel;
    std::string TimerProvider;
    std::string TimerSchedule;
    std::string TimerPersistence;
    std::string TimerIQFlow;
    std::string MvMode;
    std::string ValValidationType;
    std::string EnsMergeStrategy;
    std::string DebConclusionType;
    std::string TimerWeekdays;
    std::string TimerIQTools;
    int32_t TimerIntervalMinutes = 0;
    int32_t TimerCount = 1;
    int32_t TimerHourStart = -1;
    int32_t TimerHourEnd = -1;
    int32_t TimerSoftTimeoutSeconds = -1;
    int32_t CotMaxSteps = -1;
    int32_t SelfIterations = -1;
    int32_t SelfQualityThreshold = -1;
    int32_t MvVoteCount = -1;
    int32_t ValMaxAttempts = -1;
    int32_t CrossMaxRounds = -1;
    int32_t EnsAspectCount = -1;
    int32_t DebRounds = -1;
    int32_t TimerEnabled = -1;
    int32_t TimerUseDirectLM = -1;
    int32_t TimerUseTools = -1;
    int32_t TimerDelayUntilFree = -1;
    int32_t VisionUseOpenAI = -1;
    int32_t TestNow = 0;

    // --- Kraken trade options
    std::string KtTimerName;
    std::string KtModelA;
    std::string KtModelB;
    std::string KtPair;
    std::string KtTimeframe;
    std::string KtStrategy;
    std::string KtMoneyMgmt;
    std::string KtRisk;
    std::string KtMaxDD;
    std::string KtLeverage;
    std::string KtPrompt;
    std::string KtProvider;
    std::string KtBeginnerAction;
    std::string KtExecMode;
    std::string KtAIMode;
    std::string KtLiveUnlock = "prompt";
    int32_t KtIntervalMinutes = 0;
    int32_t KtUseTools = -1;
    int32_t KtBetter = -1;
    int32_t KtMultiVote = -1;
    int32_t KtLive = -1;
    int32_t KtRunOnce = 0;
    int32_t KtManual = 0;
    int32_t KtManualCloseMs = 0;
    std::string KtManualCloseMsg;
    int32_t KtCert = 0;
    std::string KtCertReport;
    int32_t KtCertFailFast = 0;

    // --- run-time state kept in the record (not an option)
    int32_t KtManualFormOpened = 0;
};

// Most tokens of a command line that are looked at; later ones are dropped.
constexpr int32_t kCmdLineMaxTokens = 80;

// --- the record
CmdLineOptions& INT_CmdLine_Record();
void INT_CmdLine_SetDefaults();

// --- scanning
// Scans the process's own command tail (the command line after the program name).
void INT_CmdLine_Parse();
// Scans the given command tail; INT_CmdLine_Parse hands it the process's own.
void INT_CmdLine_ParseTail(const std::wstring& commandTail);
// One token that is no switch: upper-cased copy and copy as written, both without the leading "/" or "-".
void INT_CmdLine_ParseValuedOption(const std::string& upperToken, const std::string& token);

// --- shared helpers of the parsers
std::string INT_CmdLine_OptionValue(const std::string& token, const std::string& form);
std::string INT_CmdLine_Unquote(const std::string& text);
// The text with every letter lower-cased by the system's case tables (UTF-8 in and out).
std::string INT_CmdLine_LowerText(const std::string& text);
int32_t INT_CmdLine_ParseBoolWord(const std::string& text, int32_t defaultValue);
int32_t INT_CmdLine_ParseRegModeWord(const std::string& text, int32_t defaultValue);
// 0 setup, 1 debate, 2 logs, 3 thinking; `defaultValue` for any other word.
int32_t INT_CmdLine_ParseDialogTabWord(const std::string& text, int32_t defaultValue);
// The arguments of a "WebTools::Research" call built from the research fields (UTF-8 JSON object text).
std::string INT_CmdLine_BuildResearchArgs();

// --- whether a group of options was given (1 or 0)
int32_t INT_CmdLine_HasDialogArgs();
int32_t INT_CmdLine_HasSetTimerArgs();
int32_t INT_CmdLine_HasTimerScheduleArgs();
int32_t INT_CmdLine_HasKrakenTradeArgs();

// --- usage text
// Writes the 152 lines of the usage text, one by one, to the program's "System Messages" console.
void INT_CmdLine_ShowUsage();
// Writes one line to that console (opened by the first line), always.
void INT_CmdLine_UsageLine(const std::string& line);
// The usage text's lines, in order.
constexpr int32_t kUsageLineCount = 152;
const char* INT_CmdLine_UsageLineAt(int32_t number);  // 1..kUsageLineCount; nullptr outside

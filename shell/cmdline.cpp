// The command-line option record, its defaults, and the small routines the parsers and readers share (value
// extraction and unquoting, the word and number readers, the research request, the "was a group given" tests).
//
// The record is written on the main thread before any other thread exists and read afterwards without a lock.
#include "shell/cmdline.h"

#include <windows.h>

#include <cfenv>
#include <cmath>
#include <string>

#include "core/plain_text.h"
#include "json/text.h"
#include "shell/cmdline_internal.h"

namespace {
// The program-wide record; see cmdline.h for who writes and reads it.
CmdLineOptions g_cmdLine;

std::wstring INT_JsonString(const std::string& text) {
    return L"\"" + W_JSON_EscapeString(plain::Wide(text), false) + L"\"";
}

bool INT_Given(const std::string& text) {
    return !text.empty();
}

bool INT_Given(int32_t value) {
    return value >= 0;
}

// Digits of `base` from position i on, accumulated into `value`; i ends at the first character that is none.
void INT_ReadDigits(const std::string& text, size_t& i, int base, double& value) {
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0 || digit >= base) {
            return;
        }
        value = value * base + digit;
    }
}

bool INT_WordIn(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (word == w) {
            return true;
        }
    }
    return false;
}
}  // namespace

CmdLineOptions& INT_CmdLine_Record() {
    return g_cmdLine;
}

void INT_CmdLine_SetDefaults() {
    g_cmdLine = CmdLineOptions{};
}

// The rest of `token` after `form` when the token begins with the form (compared upper-cased), unquoted; the empty
// text when it does not begin with it. `token` must already have lost its "/" or "-".
std::string INT_CmdLine_OptionValue(const std::string& token, const std::string& form) {
    if (form.empty() || token.size() < form.size()) {
        return std::string();
    }
    if (plain::Upper(token.substr(0, form.size())) != plain::Upper(form)) {  // option names are ASCII
        return std::string();
    }
    return INT_CmdLine_Unquote(token.substr(form.size()));
}

// Blanks off both ends, then one leading and one trailing double quote, each independently of the other.
std::string INT_CmdLine_Unquote(const std::string& text) {
    std::string result = plain::Trim(text);
    if (!result.empty() && result.front() == '"') {
        result.erase(0, 1);
    }
    if (!result.empty() && result.back() == '"') {
        result.pop_back();
    }
    return result;
}

std::string INT_CmdLine_LowerText(const std::string& text) {
    return plain::Utf8(plain::LowerUnicode(plain::Wide(text)));
}

// 1 for a true word, 0 for a false word, `defaultValue` for anything else.
int32_t INT_CmdLine_ParseBoolWord(const std::string& text, int32_t defaultValue) {
    const std::string word = plain::Lower(plain::Trim(text));
    if (INT_WordIn(word, {"1", "true", "yes", "on", "enabled", "enable"})) {
        return 1;
    }
    if (INT_WordIn(word, {"0", "false", "no", "off", "disabled", "disable"})) {
        return 0;
    }
    return defaultValue;
}

// -1 automatic, 1 short list of categories, 0 full tool list; a boolean word reads as short (true) or full (false).
int32_t INT_CmdLine_ParseRegModeWord(const std::string& text, int32_t defaultValue) {
    const std::string word = plain::Lower(plain::Trim(text));
    if (INT_WordIn(word, {"auto", "default"})) {
        return -1;
    }
    if (INT_WordIn(word, {"short", "categories", "category", "cats"})) {
        return 1;
    }
    if (INT_WordIn(word, {"full", "all", "tools"})) {
        return 0;
    }
    return INT_CmdLine_ParseBoolWord(text, defaultValue);
}

int32_t INT_CmdLine_ParseDialogTabWord(const std::string& text, int32_t defaultValue) {
    const std::string word = plain::Lower(plain::Trim(text));
    if (INT_WordIn(word, {"0", "setup", "models", "model", "config"})) {
        return 0;
    }
    if (INT_WordIn(word, {"1", "debate", "chat", "discussion"})) {
        return 1;
    }
    if (INT_WordIn(word, {"2", "logs", "log", "output"})) {
        return 2;
    }
    if (INT_WordIn(word, {"3", "thinking", "diagnostics", "diagnostic", "debug"})) {
        return 3;
    }
    return defaultValue;
}

double INT_CmdLine_ReadNumber(const std::string& value) {
    size_t i = value.find_first_not_of(' ');
    if (i == std::string::npos) {
        return 0.0;
    }
    double result = 0.0;
    if (value[i] == '&') {
        ++i;
        int base = 8;
        if (i < value.size()) {
            const char kind = static_cast<char>(value[i] | 0x20);
            if (kind == 'h') {
                base = 16;
                ++i;
            } else if (kind == 'b') {
                base = 2;
                ++i;
            } else if (kind == 'o' || kind == 'q') {
                ++i;
            }
        }
        INT_ReadDigits(value, i, base, result);
        return result;
    }
    double sign = 1.0;
    if (value[i] == '+' || value[i] == '-') {
        sign = value[i] == '-' ? -1.0 : 1.0;
        ++i;
    }
    INT_ReadDigits(value, i, 10, result);
    if (i < value.size() && value[i] == '.') {
        ++i;
        double scale = 0.1;
        for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
            result += (value[i] - '0') * scale;
            scale /= 10.0;
        }
    }
    if (i < value.size() && (value[i] == 'E' || value[i] == 'e' || value[i] == 'D' || value[i] == 'd')) {
        size_t j = i + 1;
        double expSign = 1.0;
        if (j < value.size() && (value[j] == '+' || value[j] == '-')) {
            expSign = value[j] == '-' ? -1.0 : 1.0;
            ++j;
        }
        double exponent = 0.0;
        INT_ReadDigits(value, j, 10, exponent);
        // A huge exponent saturates instead of overflowing to infinity; the caller clamps anyway.
        exponent = exponent > 400.0 ? 400.0 : exponent;
        result *= std::pow(10.0, expSign * exponent);
    }
    return sign * result;
}

int32_t INT_CmdLine_NumberInRange(const std::string& value, int32_t min, int32_t max) {
    double number = INT_CmdLine_ReadNumber(value);
    if (std::isnan(number)) {
        number = 0.0;
    }
    // Clamping before the conversion keeps numbers beyond the 32-bit range defined: they give the nearer limit.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    number = std::nearbyint(number);
    std::fesetround(saved);
    if (number < min) {
        return min;
    }
    if (number > max) {
        return max;
    }
    return static_cast<int32_t>(number);
}

// Members in a fixed order with no blank between the pieces; optional members only when their field was given.
std::string INT_CmdLine_BuildResearchArgs() {
    const CmdLineOptions& o = g_cmdLine;
    std::wstring json = L"{\"query\":" + INT_JsonString(o.ResearchQuery);
    if (!plain::Trim(o.ResearchTime).empty()) {
        json += L",\"time_budget\":" + INT_JsonString(o.ResearchTime);
    }
    if (o.ResearchDepth > 0) {
        json += L",\"max_depth\":" + std::to_wstring(o.ResearchDepth);
    }
    json += o.ResearchIncludeSources != 0 ? L",\"include_sources\":true" : L",\"include_sources\":false";
    if (!plain::Trim(o.ResearchProvider).empty()) {
        json += L",\"provider\":" + INT_JsonString(o.ResearchProvider);
    }
    json += L"}";
    return W_JSON_WStringToUtf8(json);
}

int32_t INT_CmdLine_HasDialogArgs() {
    const CmdLineOptions& o = g_cmdLine;
    const bool given = INT_Given(o.Prompt) || INT_Given(o.ModelA) || INT_Given(o.ModelB) || INT_Given(o.ModelC) ||
                       INT_Given(o.Rules) || o.Rounds != 2000 || INT_Given(o.IQMode) || o.UseTools != 0 ||
                       INT_Given(o.OutputFile) || INT_Given(o.DialogTab) || INT_Given(o.ShowThinking);
    return given ? 1 : 0;
}

int32_t INT_CmdLine_HasSetTimerArgs() {
    const CmdLineOptions& o = g_cmdLine;
    const bool given = INT_Given(o.TimerPrompt) || INT_Given(o.TimerModel) || INT_Given(o.TimerModel2) ||
                       INT_Given(o.TimerName) || INT_Given(o.TimerProvider) || INT_Given(o.TimerSchedule) ||
                       INT_Given(o.TimerRunAt) || INT_Given(o.TimerDailyTime) || INT_Given(o.TimerWeekdays) ||
                       INT_Given(o.TimerHourStart) || INT_Given(o.TimerHourEnd) || o.TimerIntervalMinutes != 0 ||
                       o.TimerCount != 1 || INT_Given(o.TimerEnabled) || INT_Given(o.TimerPersistence) ||
                       INT_Given(o.TimerUseDirectLM) || INT_Given(o.TimerUseTools) ||
                       INT_Given(o.TimerDelayUntilFree) || INT_Given(o.TimerSoftTimeoutSeconds) ||
                       INT_Given(o.TimerIQTools) || INT_Given(o.TimerIQFlow) || INT_Given(o.CotMaxSteps) ||
                       INT_Given(o.SelfIterations) || INT_Given(o.SelfQualityThreshold) || INT_Given(o.MvVoteCount) ||
                       INT_Given(o.MvMode) || INT_Given(o.ValMaxAttempts) || INT_Given(o.ValValidationType) ||
                       INT_Given(o.CrossMaxRounds) || INT_Given(o.EnsAspectCount) || INT_Given(o.EnsMergeStrategy) ||
                       INT_Given(o.DebRounds) || INT_Given(o.DebConclusionType) || INT_Given(o.VisionUseOpenAI) ||
                       INT_Given(o.VisionModel) || INT_Given(o.SttModel);
    if (given) {
        return 1;
    }
    return o.TestNow;
}

int32_t INT_CmdLine_HasTimerScheduleArgs() {
    const CmdLineOptions& o = g_cmdLine;
    const bool given = INT_Given(o.TimerSchedule) || INT_Given(o.TimerRunAt) || INT_Given(o.TimerDailyTime) ||
                       INT_Given(o.TimerWeekdays) || INT_Given(o.TimerHourStart) || INT_Given(o.TimerHourEnd) ||
                       o.TimerIntervalMinutes > 0;
    return given ? 1 : 0;
}

// The trade console itself (OpenKraken) does not count: only options that fill or start something.
int32_t INT_CmdLine_HasKrakenTradeArgs() {
    const CmdLineOptions& o = g_cmdLine;
    const std::string unlock = plain::Lower(plain::Trim(o.KtLiveUnlock));
    const bool given =
        INT_Given(o.KtTimerName) || INT_Given(o.KtProvider) || INT_Given(o.KtModelA) || INT_Given(o.KtModelB) ||
        INT_Given(o.KtPair) || INT_Given(o.KtTimeframe) || o.KtIntervalMinutes > 0 || INT_Given(o.KtStrategy) ||
        INT_Given(o.KtMoneyMgmt) || INT_Given(o.KtRisk) || INT_Given(o.KtMaxDD) || INT_Given(o.KtLeverage) ||
        INT_Given(o.KtPrompt) || INT_Given(o.KtUseTools) || INT_Given(o.KtBetter) || INT_Given(o.KtMultiVote) ||
        INT_Given(o.KtLive) || o.KtRunOnce != 0 || o.KtManual != 0 || o.KtManualCloseMs > 0 ||
        INT_Given(o.KtManualCloseMsg) || o.OpenKrakenBeginner != 0 || INT_Given(o.KtBeginnerAction) ||
        INT_Given(o.KtExecMode) || INT_Given(o.KtAIMode) || (INT_Given(o.KtLiveUnlock) && unlock != "prompt") ||
        o.KtCert != 0 || o.KtCertFailFast != 0 || INT_Given(o.KtCertReport);
    return given ? 1 : 0;
}

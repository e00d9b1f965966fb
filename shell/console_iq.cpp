// The console IQ mode (see console_iq.h). Runs once on the main thread between the registry's set-up and the
// server's stop; keeps no state besides the timer-bridge seam, which tests set before the mode runs.
//
// Texts: the command-line record holds system-code-page texts; they enter the request document as UTF-16, and
// the request and the result travel as UTF-8 JSON, the form the timer bridges read and write.
#include "shell/console_iq.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "ai/iq/iq_bridge.h"
#include "ai/iq/iq_result_text.h"
#include "ai/local/lms_selector.h"
#include "core/base_msg.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/log.h"
#include "shell/cmdline.h"
#include "shell/console_toolcall.h"
#include "timers/timer_tools.h"

namespace {

using plain::Lower;
using plain::Trim;

constexpr const char* kEmptyResult = "{\"status\":\"failed\",\"error\":\"Empty IQCLI result\"}";
constexpr const char* kDefaultTimerName = "IQTools CLI";

// Written before the mode runs (tests), read by the mode; main thread only.
IqCliTimerCalls g_timerCalls;

std::string FirstGiven(const std::string& preferred, const std::string& fallback) {
    const std::string first = Trim(preferred);
    return first.empty() ? Trim(fallback) : first;
}

bool IsOneOf(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* w : words) {
        if (word == w) {
            return true;
        }
    }
    return false;
}

bool IsFlag(int32_t value) {
    return value == 0 || value == 1;
}

std::string WithoutBlanks(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// Trims `text` and, when something is left, sets it as a string at `path`.
void INT_JsonSetTextIfGiven(int32_t doc, const wchar_t* path, const std::string& text) {
    const std::string value = Trim(text);
    if (!value.empty()) {
        W_JSON_SetStringByPath(doc, path, plain::Wide(value));
    }
}

// Sets `value` as a number at `path` when it is at least `minimum`.
void INT_JsonSetNumberIfAtLeast(int32_t doc, const wchar_t* path, int32_t value, int32_t minimum) {
    if (value >= minimum) {
        W_JSON_ObjectSetNumberByPath(doc, path, value);
    }
}

std::string IqToolsOf(const CmdLineOptions& o) {
    std::string tools = Lower(Trim(o.TimerIQTools));
    if (tools.empty()) {
        tools = INT_IqCli_NormalizeIqTool(o.IQMode);
    }
    return WithoutBlanks(tools);
}

// The members every request carries: what to ask, whom, how, and the strategies' settings.
void SetRunMembers(int32_t doc, const CmdLineOptions& o, int32_t scheduled) {
    INT_JsonSetTextIfGiven(doc, L"prompt", FirstGiven(o.TimerPrompt, o.Prompt));
    INT_JsonSetTextIfGiven(doc, L"model", INT_IqCli_QualifyModel(o.TimerProvider, FirstGiven(o.TimerModel, o.ModelA)));
    INT_JsonSetTextIfGiven(doc, L"model_secondary",
                           INT_IqCli_QualifyModel(o.TimerProvider, FirstGiven(o.TimerModel2, o.ModelB)));
    const std::string tools = IqToolsOf(o);
    INT_JsonSetTextIfGiven(doc, L"iq_tools", tools);
    const std::string flow = Lower(Trim(o.TimerIQFlow));
    W_JSON_SetStringByPath(doc, L"iq_exec_mode", plain::Wide(flow.empty() ? "auto" : flow));
    W_JSON_ObjectSetNumberByPath(doc, L"use_direct_lm", IsFlag(o.TimerUseDirectLM) ? o.TimerUseDirectLM : 1);
    const int32_t useTools = IsFlag(o.TimerUseTools) ? o.TimerUseTools : (!tools.empty() || o.UseTools != 0 ? 1 : 0);
    W_JSON_ObjectSetNumberByPath(doc, L"use_tools", useTools);
    W_JSON_ObjectSetNumberByPath(doc, L"wait_sync", 1);
    const int32_t soft = o.TimerSoftTimeoutSeconds;
    INT_JsonSetNumberIfAtLeast(doc, L"soft_timeout_seconds", soft, 0);
    if (scheduled == 0) {
        W_JSON_ObjectSetNumberByPath(doc, L"wait_timeout_seconds", soft > 0 ? soft : kIqCliDefaultWaitSeconds);
    } else {
        INT_JsonSetNumberIfAtLeast(doc, L"wait_timeout_seconds", soft, 1);
    }
    if (IsFlag(o.TimerDelayUntilFree)) {
        W_JSON_ObjectSetNumberByPath(doc, L"delay_until_free", o.TimerDelayUntilFree);
    }
    INT_JsonSetNumberIfAtLeast(doc, L"cot_max_steps", o.CotMaxSteps, 0);
    INT_JsonSetNumberIfAtLeast(doc, L"self_iterations", o.SelfIterations, 0);
    INT_JsonSetNumberIfAtLeast(doc, L"self_quality_threshold", o.SelfQualityThreshold, 0);
    INT_JsonSetNumberIfAtLeast(doc, L"mv_vote_count", o.MvVoteCount, 0);
    INT_JsonSetTextIfGiven(doc, L"mv_mode", o.MvMode);
    INT_JsonSetNumberIfAtLeast(doc, L"val_max_attempts", o.ValMaxAttempts, 0);
    INT_JsonSetTextIfGiven(doc, L"val_validation_type", o.ValValidationType);
    INT_JsonSetNumberIfAtLeast(doc, L"cross_max_rounds", o.CrossMaxRounds, 0);
    INT_JsonSetNumberIfAtLeast(doc, L"ens_aspect_count", o.EnsAspectCount, 0);
    INT_JsonSetTextIfGiven(doc, L"ens_merge_strategy", o.EnsMergeStrategy);
    INT_JsonSetNumberIfAtLeast(doc, L"deb_rounds", o.DebRounds, 0);
    INT_JsonSetTextIfGiven(doc, L"deb_conclusion_type", o.DebConclusionType);
}

// The members of a stored timer: its name, when it runs, and whether it stays.
void SetScheduleMembers(int32_t doc, const CmdLineOptions& o) {
    const std::string name = Trim(o.TimerName);
    INT_JsonSetTextIfGiven(doc, L"timer_name", name.empty() ? kDefaultTimerName : name);
    const std::string kind = INT_IqCli_ScheduleKind();
    INT_JsonSetTextIfGiven(doc, L"schedule_type", kind);
    INT_JsonSetTextIfGiven(doc, L"run_at", o.TimerRunAt);
    INT_JsonSetTextIfGiven(doc, L"daily_time", o.TimerDailyTime);
    INT_JsonSetTextIfGiven(doc, L"weekdays", Lower(o.TimerWeekdays));
    if (o.TimerIntervalMinutes > 0) {
        W_JSON_ObjectSetNumberByPath(doc, L"every_minutes", o.TimerIntervalMinutes);
    } else if (kind == "hourly_window") {
        W_JSON_ObjectSetNumberByPath(doc, L"every_minutes", kIqCliHourlyMinutes);
    }
    INT_JsonSetNumberIfAtLeast(doc, L"hour_start", o.TimerHourStart, 0);
    INT_JsonSetNumberIfAtLeast(doc, L"hour_end", o.TimerHourEnd, 0);
    if (IsFlag(o.TimerEnabled)) {
        W_JSON_ObjectSetNumberByPath(doc, L"enabled", o.TimerEnabled);
    }
    INT_JsonSetTextIfGiven(doc, L"persistence", Lower(o.TimerPersistence));
}

std::string CallTimerTools(int32_t scheduled, const std::string& request) {
    if (scheduled != 0) {
        return g_timerCalls.setTimer != nullptr ? g_timerCalls.setTimer(request) : MCP_Timer_SetTimer(request);
    }
    return g_timerCalls.testPrompt != nullptr ? g_timerCalls.testPrompt(request) : MCP_Timer_TestPrompt(request);
}

// Whether the command line describes a timer to store rather than a prompt to run now.
int32_t IsScheduledRequest(const CmdLineOptions& o) {
    if (o.TestNow != 0) {
        return 0;
    }
    if (INT_CmdLine_HasTimerScheduleArgs() != 0) {
        return 1;
    }
    if (o.AutoStart != 0 && INT_CmdLine_HasSetTimerArgs() != 0) {
        MCP_Log(kLogWarn,
                "Console IQTools mode requested /AUTOSTART without schedule fields; running immediate test instead.");
    }
    return 0;
}

// The status word of the result; a tool error payload, which names none, is a failure.
std::string StatusOf(const std::string& result) {
    const std::string status = MCP_IQ_ResultStatus(result);
    const std::string word = Lower(Trim(status));
    if ((word.empty() || word == "unknown") && INT_ConsoleIsErrorPayload(result)) {
        return "failed";
    }
    return status;
}

}  // namespace

void INT_IqCli_SetTimerCalls(const IqCliTimerCalls& calls) {
    g_timerCalls = calls;
}

std::string INT_IqCli_NormalizeProvider(const std::string& word) {
    const std::string w = Lower(Trim(word));
    if (IsOneOf(w, {"lm", "lm-studio", "lm studio", "lmstudio", "local"})) {
        return "local";
    }
    return w == "xai" ? "grok" : w;
}

std::string INT_IqCli_QualifyModel(const std::string& defaultProvider, const std::string& model) {
    const std::string m = Trim(model);
    if (m.empty()) {
        return std::string();
    }
    std::string provider;
    std::string name;
    if (LMS_ParseProviderModel(m, provider, name)) {
        provider = INT_IqCli_NormalizeProvider(provider);
        name = Trim(name);
        return provider.empty() ? name : provider + ":" + name;
    }
    // "vendor/model" names a cloud service when the vendor is one; a local model's own name may hold a "/" too.
    const size_t slash = m.find('/');
    if (slash != std::string::npos && slash >= 1) {
        const std::string prefix = INT_IqCli_NormalizeProvider(m.substr(0, slash));
        if (IsOneOf(prefix, {"openai", "openrouter", "deepseek", "grok"})) {
            return prefix + ":" + m.substr(slash + 1);
        }
    }
    const std::string fallback = INT_IqCli_NormalizeProvider(defaultProvider);
    if (IsOneOf(fallback, {"openai", "openrouter", "deepseek", "grok", "local"})) {
        return fallback + ":" + m;
    }
    return m;
}

std::string INT_IqCli_NormalizeIqTool(const std::string& word) {
    const std::string w = Lower(Trim(word));
    if (w.empty() || w.find(',') != std::string::npos) {
        return w;
    }
    struct Alias {
        std::initializer_list<const char*> words;
        const char* strategy;
    };
    static const Alias kAliases[] = {
        {{"direct", "none", "off"}, ""},
        {{"cot", "chainofthought"}, "chainofthought"},
        {{"self", "selfcritique", "critique"}, "selfcritique"},
        {{"multivote", "mv", "vote"}, "multivote"},
        {{"validate", "validation"}, "validate"},
        {{"crossresolve", "cross"}, "crossresolve"},
        {{"ensemble", "ens"}, "ensemble"},
        {{"debate"}, "debate"},
        {{"betterprompt", "better"}, "betterprompt"},
        {{"expertpanel", "experts"}, "expertpanel"},
    };
    for (const Alias& a : kAliases) {
        if (IsOneOf(w, a.words)) {
            return a.strategy;
        }
    }
    return w;
}

std::string INT_IqCli_ScheduleKind() {
    const CmdLineOptions& o = INT_CmdLine_Record();
    const std::string explicitKind = Lower(Trim(o.TimerSchedule));
    if (!explicitKind.empty()) {
        return explicitKind;
    }
    if (!Trim(o.TimerRunAt).empty()) {
        return "once";
    }
    if (!Trim(o.TimerWeekdays).empty()) {
        return "weekly";
    }
    if (!Trim(o.TimerDailyTime).empty()) {
        return "daily";
    }
    if (o.TimerHourStart >= 0 || o.TimerHourEnd >= 0) {
        return "hourly_window";
    }
    return o.TimerIntervalMinutes > 0 ? "interval" : std::string();
}

std::string INT_IqCli_BuildRequest(int32_t scheduled) {
    const JsonDoc doc(W_JSON_ParseString(L"{}"));
    if (!doc) {
        return "{}";
    }
    const CmdLineOptions& o = INT_CmdLine_Record();
    SetRunMembers(doc.get(), o, scheduled);
    if (scheduled != 0) {
        SetScheduleMembers(doc.get(), o);
    }
    return plain::Utf8(W_JSON_ToString(doc.get(), 0, 0));
}

int32_t INT_RunConsoleIqRequest() {
    const CmdLineOptions& o = INT_CmdLine_Record();
    const int32_t scheduled = IsScheduledRequest(o);
    const std::string request = INT_IqCli_BuildRequest(scheduled);
    MCP_Log(kLogInfo, std::string("IQCLI request mode=") + (scheduled != 0 ? "schedule" : "immediate"));
    if (MCP_LogPasses(kLogDebug)) {
        MCP_Log(kLogDebug, plain::Wide("IQCLI request json=" + request));
    }

    std::string result = CallTimerTools(scheduled, request);
    if (Trim(result).empty()) {
        result = kEmptyResult;
    }
    const std::string status = StatusOf(result);
    const std::string answer = IQResult_ExtractText(result);
    MCP_Log(kLogInfo, plain::Wide("IQCLI result status=" + status));
    if (!Trim(answer).empty()) {
        MCP_Log(kLogInfo, plain::Wide("IQCLI result text=" + IQResult_TruncateForTransport(answer, kResultLogChars)));
    }

    BAS_ConsoleDebugPrint(result, std::string());
    int32_t exitCode = kToolCallOk;
    const std::string path = Trim(o.OutputFile);
    if (!path.empty()) {
        if (INT_WriteTextFile(path, result) != 0) {
            plain::Log(kLogInfo, "IQCLI wrote output file: " + path);
        } else {
            plain::Log(kLogError, "IQCLI failed to write output file: " + path);
            exitCode = kToolCallOutputNotWritten;
        }
    }
    return INT_ConsoleExitCodeForStatus(status, exitCode);
}

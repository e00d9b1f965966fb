// TimerTools table (seven tools in their fixed registration order) and the argument readers every handler uses.
#include "timers/timer_tools.h"

#include <array>

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "timers/timer_internal.h"
#include "timers/timer_store.h"
#include "timers/timer_tools_internal.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_args.h"
#include "tools/registry/tool_io_args.h"
#include "tools/registry/tool_table.h"

using plain::Trim;

namespace {

// Every place an argument may stand, in lookup order: the arguments, an "arguments" object inside them, then the
// request's own "arguments", "arguments.arguments" and "params" members, and last the bare name.
std::array<std::string, 6> ArgPaths(const std::string& name) {
    // The order is a contract for the readers below: INT_Timer_ArgText and INT_Timer_ArgBool stop
    // at the first usable value, so an earlier path wins over a later one. For "model" the third
    // to sixth entries are "arguments.model", "arguments.arguments.model", "params.model" and
    // "model". The bare name must stay last, because INT_Timer_ArgBool recognises it by its
    // position.
    return {ToolArgs::Path(name), ToolArgs::Path("arguments." + name),
            "arguments." + name,  "arguments.arguments." + name,
            "params." + name,     name};
}

// Ranges, defaults and allowed words in these descriptions are plain text that no code compares
// with the option tables below. A changed limit has to be edited in both places and in both the
// SetTimer and UpdateTimer rows: "cot_max_steps (3-12). Default 8" here mirrors the entry 8, 3, 12
// in kTimerIntOptions.
const ToolRow kRows[] = {
    {L"TimerTools::SetTimer",
     L"Set Timer",
     L"Create a timer job with unique id and schedule.",
     &FM_Timer_SetTimer,
     {
         {L"prompt", L"string", 0, L"Required prompt to send to LM Studio when timer fires. Alias: query."},
         {L"query", L"string", 0, L"Prompt alias."},
         {L"timer_name", L"string", 0, L"Human readable timer name."},
         {L"schedule_type", L"string", 0, L"once|interval|daily|weekly|hourly_window."},
         {L"run_at", L"string", 0, L"For once: YYYY-MM-DD HH:MM."},
         {L"every_minutes", L"integer", 0, L"For interval/hourly_window: cadence in minutes."},
         {L"daily_time", L"string", 0, L"For daily/weekly: HH:MM."},
         {L"weekdays", L"string", 0, L"For weekly: mon,tue,..."},
         {L"hour_start", L"integer", 0, L"For hourly_window: start hour 0-23."},
         {L"hour_end", L"integer", 0, L"For hourly_window: end hour 0-23."},
         {L"model", L"string", 0, L"Optional model override. Supports provider:model format."},
         {L"model_secondary", L"string", 0,
          L"Optional secondary model override; supports provider:model. Alias: model2."},
         {L"model2", L"string", 0, L"Alias for model_secondary."},
         {L"use_direct_lm", L"boolean", 0, L"true|false. Default true. Run direct LM call when timer fires."},
         {L"use_tools", L"boolean", 0, L"true|false. Default true. If false, IQ tool execution is disabled."},
         {L"iq_tools", L"string", 0,
          L"Comma list: scanner,betterprompt,chainofthought,selfcritique,multivote,tradingmultivote,validate,"
          L"crossresolve,ensemble,debate,decisionmenu"},
         {L"iq_exec_mode", L"string", 0,
          L"auto|fanout|pipeline. auto combines passes when multiple tools are selected."},
         {L"iq_guard_profile", L"string", 0,
          L"Scheduler guard profile: legacy_inproc, phase2_canary, phase1_stability."},
         {L"betterprompt_preset_key", L"string", 0,
          L"Optional BetterPrompt preset key: AUTO, MANUAL, or one imported from Prompt-Enhancements.txt."},
         {L"betterprompt_manual_template", L"string", 0,
          L"Optional BetterPrompt manual template text used when preset is MANUAL."},
         {L"wait_sync", L"boolean", 0,
          L"true|false. Default true for scheduler runs. If true and IQ returns processing, server waits for "
          L"final result."},
         {L"wait_timeout_seconds", L"integer", 0, L"Integer seconds for wait_sync. 0 means infinite wait. Default 0."},
         {L"soft_timeout_seconds", L"integer", 0,
          L"Optional scheduler watchdog in seconds when wait_timeout_seconds=0. 0 disables watchdog."},
         {L"delay_until_free", L"boolean", 0, L"true|false. If true and LM Studio is busy, defer run by 1 minute."},
         {L"allow_model_reschedule", L"boolean", 0,
          L"true|false. If true, timer reads trade_result.next_wake_minutes/next_wake_hours/next_run_at and "
          L"overrides next_run."},
         {L"cot_max_steps", L"integer", 0, L"ChainOfThought max_steps (3-12). Default 8."},
         {L"self_iterations", L"integer", 0, L"SelfCritique iterations (1-5). Default 2."},
         {L"self_quality_threshold", L"integer", 0, L"SelfCritique quality_threshold (1-10). Default 8."},
         {L"mv_vote_count", L"integer", 0, L"MultiVote vote_count (3-8). Default 5."},
         {L"mv_mode", L"string", 0, L"MultiVote mode: vote|synthesize. Default synthesize."},
         {L"val_max_attempts", L"integer", 0, L"Validate max_attempts (1-5). Default 3."},
         {L"val_validation_type", L"string", 0, L"Validate type: all|factual|logic|code|complete. Default all."},
         {L"cross_max_rounds", L"integer", 0, L"CrossResolve max_rounds (1-3). Default 1."},
         {L"ens_aspect_count", L"integer", 0, L"Ensemble aspect_count (2-6). Default 3."},
         {L"ens_merge_strategy", L"string", 0, L"Ensemble merge_strategy: sequential|parallel. Default sequential."},
         {L"deb_rounds", L"integer", 0, L"Debate rounds (1-5). Default 3."},
         {L"deb_conclusion_type", L"string", 0, L"Debate conclusion_type: both|winner|synthesis. Default both."},
         {L"enabled", L"boolean", 0, L"true|false (default true)."},
         {L"persistence", L"string", 0, L"permanent|temp (default permanent)."},
         {L"execute_now", L"boolean", 0, L"true|false. If true, runs prompt now and still stores timer."},
     }},
    {L"TimerTools::GetTimer",
     L"Get Timer",
     L"Get timer record by timer_id.",
     &FM_Timer_GetTimer,
     {{L"timer_id", L"string", 0, L"Timer unique id."}}},
    {L"TimerTools::ClearTimer",
     L"Clear Timer",
     L"Delete one timer by id or all timers.",
     &FM_Timer_ClearTimer,
     {
         {L"timer_id", L"string", 0, L"Timer id, or 'all' / '*'."},
         {L"all", L"boolean", 0, L"Boolean convenience flag for clear-all."},
     }},
    {L"TimerTools::UpdateTimer",
     L"Update Timer",
     L"Update an existing timer by id.",
     &FM_Timer_UpdateTimer,
     {
         {L"timer_id", L"string", 0, L"Timer unique id."},
         {L"prompt", L"string", 0, L"Updated prompt."},
         {L"query", L"string", 0, L"Updated prompt alias."},
         {L"timer_name", L"string", 0, L"Updated timer name."},
         {L"schedule_type", L"string", 0, L"once|interval|daily|weekly|hourly_window."},
         {L"run_at", L"string", 0, L"For once schedule."},
         {L"every_minutes", L"integer", 0, L"Cadence in minutes."},
         {L"daily_time", L"string", 0, L"HH:MM."},
         {L"weekdays", L"string", 0, L"mon,tue,..."},
         {L"hour_start", L"integer", 0, L"0-23."},
         {L"hour_end", L"integer", 0, L"0-23."},
         {L"model", L"string", 0, L"Updated model."},
         {L"model_secondary", L"string", 0, L"Updated secondary model; supports provider:model. Alias: model2."},
         {L"model2", L"string", 0, L"Alias for model_secondary."},
         {L"use_direct_lm", L"boolean", 0, L"Updated direct LM toggle."},
         {L"use_tools", L"boolean", 0, L"Updated IQ tool toggle."},
         {L"iq_tools", L"string", 0, L"Updated IQ tool CSV list (supports betterprompt,...)."},
         {L"iq_exec_mode", L"string", 0, L"Updated IQ execution mode auto|fanout|pipeline."},
         {L"iq_guard_profile", L"string", 0, L"Updated guard profile legacy_inproc|phase2_canary|phase1_stability."},
         {L"betterprompt_preset_key", L"string", 0, L"Updated BetterPrompt preset key."},
         {L"betterprompt_manual_template", L"string", 0, L"Updated BetterPrompt manual template text."},
         {L"wait_sync", L"boolean", 0, L"Updated wait behavior for async IQ returns."},
         {L"wait_timeout_seconds", L"integer", 0, L"Updated wait timeout in seconds. 0 means infinite."},
         {L"soft_timeout_seconds", L"integer", 0,
          L"Updated scheduler watchdog in seconds when wait_timeout_seconds=0. 0 disables watchdog."},
         {L"delay_until_free", L"boolean", 0, L"Updated defer-on-busy behavior (true|false)."},
         {L"allow_model_reschedule", L"boolean", 0, L"Updated adaptive wake behavior (true|false)."},
         {L"cot_max_steps", L"integer", 0, L"Updated ChainOfThought max_steps (3-12)."},
         {L"self_iterations", L"integer", 0, L"Updated SelfCritique iterations (1-5)."},
         {L"self_quality_threshold", L"integer", 0, L"Updated SelfCritique quality_threshold (1-10)."},
         {L"mv_vote_count", L"integer", 0, L"Updated MultiVote vote_count (3-8)."},
         {L"mv_mode", L"string", 0, L"Updated MultiVote mode vote|synthesize."},
         {L"val_max_attempts", L"integer", 0, L"Updated Validate max_attempts (1-5)."},
         {L"val_validation_type", L"string", 0, L"Updated Validate type all|factual|logic|code|complete."},
         {L"cross_max_rounds", L"integer", 0, L"Updated CrossResolve max_rounds (1-3)."},
         {L"ens_aspect_count", L"integer", 0, L"Updated Ensemble aspect_count (2-6)."},
         {L"ens_merge_strategy", L"string", 0, L"Updated Ensemble merge_strategy sequential|parallel."},
         {L"deb_rounds", L"integer", 0, L"Updated Debate rounds (1-5)."},
         {L"deb_conclusion_type", L"string", 0, L"Updated Debate conclusion_type both|winner|synthesis."},
         {L"enabled", L"boolean", 0, L"true|false."},
         {L"persistence", L"string", 0, L"permanent|temp."},
     }},
    {L"TimerTools::ListTimers",
     L"List Timers",
     L"List all timers with ids and schedule status.",
     &FM_Timer_ListTimers,
     {{L"include_disabled", L"boolean", 0, L"true|false (default true)."}}},
    {L"TimerTools::FindTimer",
     L"Find Timer",
     L"Find timers by search text and optional filters.",
     &FM_Timer_FindTimer,
     {
         {L"query", L"string", 0, L"Search text in id/name/prompt."},
         {L"schedule_type", L"string", 0, L"Optional schedule type filter."},
         {L"enabled", L"boolean", 0, L"Optional enabled filter."},
     }},
    {L"TimerTools::TestPrompt",
     L"Test Prompt",
     L"Test a timer prompt with IQTools or direct LM execution without scheduling.",
     &FM_Timer_TestPrompt,
     {
         {L"prompt", L"string", 1, L"The prompt/query to test."},
         {L"model", L"string", 0, L"Optional model to use."},
         {L"use_direct_lm", L"boolean", 0, L"Use direct LM execution."},
         {L"use_tools", L"boolean", 0, L"Enable tool use."},
         {L"iq_tools", L"string", 0,
          L"IQ/Trading tools to use (comma-separated; supports scanner, multivote, betterprompt...)."},
         {L"iq_guard_profile", L"string", 0,
          L"Optional scheduler guard profile: legacy_inproc (default), phase2_canary, phase1_stability."},
         {L"betterprompt_preset_key", L"string", 0, L"Optional BetterPrompt preset key."},
         {L"betterprompt_manual_template", L"string", 0, L"Optional BetterPrompt manual template text."},
     }},
};

// The row count is computed from the array, 7 at present, so a row added to kRows is counted
// without a second edit.
const ToolTable kTable{"TimerTools", kRows, sizeof(kRows) / sizeof(kRows[0])};

}  // namespace

// Each entry holds name, default, minimum and maximum. The position is part of the interface:
// INT_Timer_ReadIntOptions stores entry i in values[i], so values[0] is cot_max_steps, values[3]
// is mv_vote_count and values[7] is deb_rounds. Reordering the entries would silently hand callers
// that index the result a different option's number.
const TimerIntOption kTimerIntOptions[8] = {
    {"cot_max_steps", 8, 3, 12},   {"self_iterations", 2, 1, 5},  {"self_quality_threshold", 8, 1, 10},
    {"mv_vote_count", 5, 3, 8},    {"val_max_attempts", 3, 1, 5}, {"cross_max_rounds", 1, 1, 3},
    {"ens_aspect_count", 3, 2, 6}, {"deb_rounds", 3, 1, 5},
};

// Each entry holds name, default, accepted words and the error text. The default goes through the
// same check as a supplied value, so it must be one of the listed words. The list must have no
// blanks after its commas, because TT_ListContains keeps them and would then miss the word. The
// message spells the words out again and has to be changed along with the list.
const TimerWordOption kTimerWordOptions[4] = {
    {"mv_mode", "synthesize", "vote,synthesize", "mv_mode must be vote or synthesize."},
    {"val_validation_type", "all", "all,factual,logic,code,complete",
     "val_validation_type must be all, factual, logic, code, or complete."},
    {"ens_merge_strategy", "sequential", "sequential,parallel", "ens_merge_strategy must be sequential or parallel."},
    {"deb_conclusion_type", "both", "both,winner,synthesis", "deb_conclusion_type must be both, winner, or synthesis."},
};

// Kept outside kTimerWordOptions, so a loop over those four entries does not cover it; a handler
// has to pass it to INT_Timer_ReadWordOption itself.
const TimerWordOption kTimerExecModeOption = {"iq_exec_mode", "auto", "auto,fanout,pipeline",
                                              "iq_exec_mode must be auto, fanout, or pipeline."};

// Registration uses the same table that INT_TimerToolTable returns, so the two cannot disagree
// about names, order or handlers.
void INT_RegisterTools_Timer(ToolFullDefArray& tools, int32_t& count) {
    MCP_RegisterToolRows(tools, count, kTable);
}

// The reference is to an object with static storage, so callers may keep it and must not free it.
const ToolTable& INT_TimerToolTable() {
    return kTable;
}

// --- argument readers

// The value at exactly that path as text (null as ""); the default only when the path does not exist.
std::string INT_Timer_ReadTextAt(int32_t doc, const std::string& path, const std::string& defaultValue) {
    std::string text;
    // A zero result is taken as "no such path". A value that exists but is empty or null passes
    // this test and comes back as "", which lets INT_Timer_ReadWordOption reject an explicitly
    // blank option instead of quietly using its default.
    if (!INT_IO_ReadJsonAsText(doc, path, text, 1))
        return defaultValue;
    return text;
}

// The first value whose trimmed text is not blank, returned untrimmed; a blank value does not stop the search.
std::string INT_Timer_ArgText(int32_t doc, const std::string& name, const std::string& defaultValue) {
    for (const std::string& path : ArgPaths(name)) {
        // With "" as the default, a missing path and a blank value look alike here, and both send
        // the search on to the next path.
        const std::string value = INT_Timer_ReadTextAt(doc, path, "");
        // Trimming serves the test only. A prompt keeps its own leading and trailing blanks, and
        // callers that need a clean word or id trim the result themselves.
        if (!Trim(value).empty())
            return value;
    }
    return defaultValue;
}

// A present value that is no documented boolean word falls through to the next path and finally to the default.
int32_t INT_Timer_ArgBool(int32_t doc, const std::string& name, int32_t defaultValue) {
    // The paths need a named array because the loop compares element addresses with the address of
    // its last element.
    const std::array<std::string, 6> paths = ArgPaths(name);
    for (const std::string& path : paths) {
        // The comparison is by address, not by text, so it is true for the sixth entry alone, even
        // if another entry held the same string.
        const bool bare = &path == &paths.back();
        // For the first five paths -1 serves as the "nothing usable here" mark, which keeps a real
        // false (0) apart from a missing value. The bare name is the last chance, so it is read
        // with the caller's own default. If the arguments hold "maybe" and "params" holds false,
        // the first is passed over and the result is 0.
        const int32_t value = INT_IO_ReadJsonBoolByPath(doc, path, bare ? defaultValue : -1);
        if (value != -1)
            return value != 0 ? 1 : 0;
    }
    // Both exits reduce the result to 0 or 1. A caller therefore cannot pass -1 as the default to
    // find out whether the argument was given: it would come back as 1.
    return defaultValue != 0 ? 1 : 0;
}

// Lenient counterpart of TT_ReadBoundedInt: it looks in all six places, checks no range and
// reports no error. Callers have to test the limits themselves.
int32_t INT_Timer_ArgInt(int32_t doc, const std::string& name, int32_t defaultValue) {
    const std::string text = Trim(INT_Timer_ArgText(doc, name, ""));
    // The default stands in for missing or blank text only. Other text is read by its leading
    // number: "15 min" gives 15, "2.5" gives 2 and "3.5" gives 4 because halves round to even,
    // "abc" gives 0, and a value too large for 32 bits is clamped to INT32_MAX.
    return text.empty() ? defaultValue : INT_Timer_LeadingInt(text);
}

// All three outputs are always written, with 0 for a missing argument. A missing hour_end
// therefore looks the same as midnight given as 0, and a value such as 25 passes through
// unchanged, so the schedule checks belong to the caller.
void INT_Timer_ReadCadenceArgs(int32_t doc, int32_t& everyMinutes, int32_t& hourStart, int32_t& hourEnd) {
    everyMinutes = INT_Timer_ArgInt(doc, "every_minutes", 0);
    hourStart = INT_Timer_ArgInt(doc, "hour_start", 0);
    hourEnd = INT_Timer_ArgInt(doc, "hour_end", 0);
}

// The name "timer_id" is tried in all six places before "id" is tried in any, so a timer_id under
// "params" wins over an id in the arguments. The result is trimmed, and "" means that neither was
// found.
std::string INT_Timer_ArgTimerId(int32_t doc) {
    const std::string id = Trim(INT_Timer_ArgText(doc, "timer_id", ""));
    return id.empty() ? Trim(INT_Timer_ArgText(doc, "id", "")) : id;
}

// Reads one value out of a JSON text instead of an open document. Empty text, text that does not
// parse and a missing path all give "", so callers cannot tell these cases apart.
std::string INT_Timer_JsonTextValue(const std::string& jsonText, const std::string& path) {
    if (jsonText.empty())
        return std::string();
    const JsonDoc doc(W_JSON_ParseString(HTP_Utf8ToWide(jsonText)));
    if (!doc)
        return std::string();
    const std::wstring wpath = HTP_Utf8ToWide(path);
    std::string value = HTP_WideToUtf8(W_JSON_GetStringByPath(doc.get(), wpath));
    // The type test keeps a missing path from turning into "0". Without it INT_Timer_JsonTextInt
    // would return 0 for an absent key instead of its default. A JSON number 5, for which the
    // string getter yields nothing, comes back as "5", while an empty JSON string stays "".
    if (value.empty() &&
        W_JSON_GetTypeByPath(doc.get(), wpath) == kJsonTypeNumber)  // the getter reports a missing path as "0"
        value = HTP_WideToUtf8(W_JSON_GetNumberByPath(doc.get(), wpath));
    return value;
}

int32_t INT_Timer_JsonTextInt(const std::string& jsonText, const std::string& path, int32_t defaultValue) {
    const std::string value = INT_Timer_JsonTextValue(jsonText, path);
    // The untrimmed value can be passed on because INT_Timer_LeadingInt skips leading blanks and
    // tabs itself. As in INT_Timer_ArgInt, text without a leading number gives 0 and not the
    // default.
    return Trim(value).empty() ? defaultValue : INT_Timer_LeadingInt(value);
}

// Turns a handler's answer document into the COMPLETED result. The function takes the answer over,
// so the caller must neither use nor free that handle afterwards; the returned document is a
// separate one.
int32_t INT_Timer_CompleteWithDoc(int32_t answer) {
    // The local lives until the return expression has been evaluated, so the answer is still there
    // while it is turned into text.
    const JsonDoc owned(answer);
    return MCP_IO_CompletedResponseW(W_JSON_ToString(owned.get(), 0, 0));
}

// The caller must supply room for eight numbers, since the size in the parameter is not enforced
// by the language. Reading stops at the first bad option: earlier entries are already written,
// while that one and the later ones keep their old content, so the array is usable only after a
// result of 1.
int32_t INT_Timer_ReadIntOptions(int32_t doc, int32_t values[8], std::string& errorText) {
    for (int32_t i = 0; i < 8; ++i) {
        const TimerIntOption& o = kTimerIntOptions[i];
        // Only the one ToolArgs path is read, not the six places of INT_Timer_ArgText. For
        // cot_max_steps a missing or blank value gives 8, "2" fails with "cot_max_steps must be in
        // range 3..12.", and "5.5" or "-1" fails as not an integer because only digits are
        // accepted.
        if (TT_ReadBoundedInt(doc, ToolArgs::Path(o.name), o.defaultValue, o.minimum, o.maximum, values[i], errorText,
                              o.name) == 0)
            return 0;
    }
    return 1;
}

int32_t INT_Timer_ReadWordOption(int32_t doc,
                                 const TimerWordOption& option,
                                 std::string& value,
                                 std::string& errorText) {
    // The value is overwritten before it is checked, so after a failure it holds the rejected
    // word, unlike in TT_ReadBoundedInt. Lower-casing and trimming make " Vote " arrive as "vote",
    // the form the callers receive.
    value = plain::Lower(Trim(INT_Timer_ReadTextAt(doc, ToolArgs::Path(option.name), option.defaultValue)));
    // The list search puts commas around the value, so a part of a word such as "syn" does not
    // match "synthesize". The separate empty test rejects a blank value whatever the option's list
    // contains.
    if (TT_ListContains(value, option.list) == 0 || value.empty()) {
        errorText = option.message;
        return 0;
    }
    return 1;
}

// The result is a new document in the same role as a handler's normal answer, so a handler can
// return it directly and its caller frees it the same way.
int32_t INT_Timer_Fail(const std::string& tool, const std::string& code, const std::string& message) {
    return MCP_IO_FailedResponse(tool, code, message);
}

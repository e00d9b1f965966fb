// Fills IQExecPrompt and IQExecRequest from a loaded timer record. Both records start cleared; a member the record
// lacks gives an empty text, 0, or the default of its bound or word list, so a record handle of 0 leaves both all
// zero (the executor then sees an empty prompt). Front-door trading timers always wait for their result.
#include "timers/timer_exec_records.h"

#include <algorithm>

#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/iq/iq_exec_guard.h"
#include "core/plain_text.h"
#include "timers/timer_internal.h"
#include "timers/timer_recovery.h"
#include "timers/timer_store.h"
#include "timers/timer_tools_internal.h"
#include "tools/registry/tool_io_args.h"

using plain::Lower;
using plain::Trim;

namespace {

constexpr size_t kChainChars = 256;
constexpr size_t kTemplateChars = 4096;
constexpr size_t kPromptChars = 8192;
constexpr size_t kSystemPromptChars = 2048;

// A number member as the whole number it holds (JSON number or numeric text), halves to the even neighbour.
int32_t INT_WholeAt(int32_t record, const char* name) {
    return INT_Timer_LeadingInt(INT_Timer_TextAt(record, name));
}

// The option's value when inside its bounds, else its default.
int32_t INT_Bounded(int32_t record, const TimerIntOption& option) {
    const int32_t value = INT_WholeAt(record, option.name);
    return value < option.minimum || value > option.maximum ? option.defaultValue : value;
}

// The trimmed, lower-cased word when its list holds it, else the option's default.
std::string INT_ListedWord(int32_t record, const TimerWordOption& option) {
    const std::string word = Lower(Trim(INT_Timer_TextAt(record, option.name)));
    return TT_ListContains(word, option.list) != 0 ? word : option.defaultValue;
}

// The member's text, or the fallback member's when the first is blank.
std::string INT_TextOr(int32_t record, const char* name, const char* fallback) {
    const std::string text = INT_Timer_TextAt(record, name);
    return Trim(text).empty() ? INT_Timer_TextAt(record, fallback) : text;
}

}  // namespace

void TT_ReadTimerIQRequest(int32_t record, IQExecRequest& request) {
    IQExec_ClearRequest(request);
    if (record <= 0)
        return;
    IQExec_Store(request.iq_chain, INT_Timer_CutChars(INT_Timer_TextAt(record, "iq_tools"), kChainChars));
    request.use_direct_lm = INT_IO_ReadJsonBoolByPath(record, "use_direct_lm", 1);
    request.use_tools = INT_IO_ReadJsonBoolByPath(record, "use_tools", 1);
    // Same order as kTimerIntOptions.
    int32_t* const numbers[8] = {&request.cot_max_steps,    &request.self_iterations,  &request.self_quality_threshold,
                                 &request.mv_vote_count,    &request.val_max_attempts, &request.cross_max_rounds,
                                 &request.ens_aspect_count, &request.deb_rounds};
    for (int32_t i = 0; i < 8; ++i)
        *numbers[i] = INT_Bounded(record, kTimerIntOptions[i]);
    IQExec_Store(request.iq_exec_mode, INT_ListedWord(record, kTimerExecModeOption));
    std::string guard = Trim(INT_Timer_TextAt(record, "iq_guard_profile"));
    if (guard.empty())
        guard = Trim(INT_Timer_TextAt(record, "scheduler_guard_profile"));
    IQExec_Store(request.iq_guard_profile, IQGuard_NormalizeProfile(guard));
    // Same order as kTimerWordOptions.
    IQExec_Store(request.mv_mode, INT_ListedWord(record, kTimerWordOptions[0]));
    IQExec_Store(request.val_validation_type, INT_ListedWord(record, kTimerWordOptions[1]));
    IQExec_Store(request.ens_merge_strategy, INT_ListedWord(record, kTimerWordOptions[2]));
    IQExec_Store(request.deb_conclusion_type, INT_ListedWord(record, kTimerWordOptions[3]));
    IQExec_Store(request.preset, IQBP_NormalizeKey(INT_Timer_TextAt(record, "betterprompt_preset_key")));
    IQExec_Store(request.manual_template,
                 INT_Timer_CutChars(INT_Timer_TextAt(record, "betterprompt_manual_template"), kTemplateChars));
}

void TT_ReadTimerPrompt(int32_t record,
                        const std::string& sourceTag,
                        const std::string& defaultSystemPrompt,
                        IQExecPrompt& prompt) {
    IQExec_ClearPrompt(prompt);
    if (record <= 0)
        return;
    IQExec_Store(prompt.source, sourceTag);
    IQExec_Store(prompt.prompt, INT_Timer_CutChars(INT_TextOr(record, "prompt", "query"), kPromptChars));
    IQExec_Store(prompt.model, INT_Timer_TextAt(record, "model"));
    IQExec_Store(prompt.model_secondary, INT_Timer_TextAt(record, "model_secondary"));
    std::string system = INT_Timer_TextAt(record, "system_prompt");
    if (Trim(system).empty())
        system = defaultSystemPrompt;
    IQExec_Store(prompt.system_prompt, INT_Timer_CutChars(system, kSystemPromptChars));
    prompt.wait_sync = INT_IO_ReadJsonBoolByPath(record, "wait_sync", 0);
    prompt.wait_timeout_seconds = std::max(0, INT_WholeAt(record, "wait_timeout_seconds"));
    prompt.soft_timeout_seconds = std::max(0, INT_WholeAt(record, "soft_timeout_seconds"));
    if (TT_IsFrontDoorTimer(record) != 0) {
        prompt.wait_sync = 1;
        if (prompt.wait_timeout_seconds == 0)
            prompt.wait_timeout_seconds = TT_FrontDoorWaitSeconds();
    }
}

// IQ options of the timer form.
//
// The name suggestion only reads the timer store: a timer whose record has gone, does not load or fails the
// store's validity test is passed over and left as it is, for the stored-timer list to show and the user to
// delete. State: none; every call reads the form's controls.
#include "ui/iq/st_iq_options.h"

#include <algorithm>
#include <climits>
#include <set>

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "timers/timer_ops.h"
#include "timers/timer_record.h"
#include "timers/timer_store.h"
#include "ui/iq/st_combos.h"
#include "ui/iq/st_page.h"

namespace {

// Counts the bare name as the first candidate, so the numbered ones run from "base (2)" to "base
// (2048)" before INT_ST_SuggestTimerName falls back to its fixed suffix.
constexpr int32_t kMaxNameCandidates = 2048;

// Pairs a check box with the word it puts into the chain text. The order of the rows, not the ids,
// decides the order of the chain: with 2132 and 2133 both ticked the text is
// "multivote,selfcritique".
struct ToolBox {
    int32_t id;
    const char* key;
};
// The tool boxes in chain order.
constexpr ToolBox kTools[] = {{2206, "betterprompt"}, {2131, "chainofthought"}, {2133, "multivote"},
                              {2132, "selfcritique"}, {2135, "crossresolve"},   {2136, "ensemble"},
                              {2137, "debate"},       {2134, "validate"}};

// A null label marks an empty slot, which INT_CheckInt passes without touching any control. The
// default must lie inside the range, because an empty field takes it without a range test.
struct IntOption {
    int32_t id;
    const char* label;
    int32_t defaultValue;
    int32_t minimum;
    int32_t maximum;
};
// The list is comma-separated text as INT_ST_ListHas takes it; a null list marks a tool without a
// choice field.
struct ChoiceOption {
    int32_t id;
    const char* list;
    const char* message;
};
// One tool's checks, in the order they run: its numeric fields, then its choice field.
struct ToolChecks {
    // While this box is unticked the tool's fields are not looked at, so a bad number left there
    // does not block the form.
    int32_t boxId;
    // Both slots are always checked, so a tool with fewer numbers fills the rest with kNoNumber.
    IntOption numbers[2];
    ChoiceOption choice;
};

constexpr IntOption kNoNumber{0, nullptr, 0, 0, 0};
constexpr ChoiceOption kNoChoice{0, nullptr, nullptr};
constexpr IntOption kSoftTimeout{IDC_ST_SOFT_TIMEOUT, "Soft timeout seconds", 0, 0, 86400};
constexpr ChoiceOption kIqFlow{IDC_ST_IQFLOW, "auto,fanout,pipeline",
                               "IQ Flow must be one of: auto, fanout, pipeline."};
// The rows are walked from the top and the first failing one supplies the message. The
// betterprompt box has no row since it has no option fields to check.
constexpr ToolChecks kToolChecks[] = {
    {2131, {{2160, "ChainOfThought max_steps", 8, 3, 12}, kNoNumber}, kNoChoice},
    {2132, {{2161, "SelfCritique iterations", 2, 1, 5}, {2168, "SelfCritique quality threshold", 8, 1, 10}}, kNoChoice},
    {2133,
     {{2162, "MultiVote vote_count", 5, 3, 8}, kNoNumber},
     {2163, "vote,synthesize", "MultiVote mode must be 'vote' or 'synthesize'."}},
    {2134,
     {{2164, "Validate max_attempts", 3, 1, 5}, kNoNumber},
     {2169, "all,factual,logic,code,complete", "Validate type must be one of: all, factual, logic, code, complete."}},
    {2135, {{2165, "CrossResolve max_rounds", 1, 1, 3}, kNoNumber}, kNoChoice},
    {2136,
     {{2166, "Ensemble aspect_count", 3, 2, 6}, kNoNumber},
     {2170, "sequential,parallel", "Ensemble merge_strategy must be 'sequential' or 'parallel'."}},
    {2137,
     {{2167, "Debate rounds", 3, 1, 5}, kNoNumber},
     {2171, "both,winner,synthesis", "Debate result mode must be 'both', 'winner', or 'synthesis'."}},
};

// The comparison key for timer names and ids: " gpt-4o " and "GPT-4O" fold to the same text. Both
// sides of a comparison must pass through it, or names differing in case alone would count as
// different.
std::wstring INT_Fold(const std::string& text) {
    return plain::UpperUnicode(plain::WideReplacing(plain::Trim(text)));
}

std::string INT_Trimmed(HWND window, int32_t id) {
    return plain::Trim(INT_ST_GetCtlText(window, id));
}

// The number itself is dropped; what stays is the verdict, the message and, for an empty field,
// the default written into the control.
bool INT_CheckInt(HWND window, const IntOption& option, std::string& message) {
    int32_t value = 0;
    return option.label == nullptr || INT_ST_ValidateIntField(window, option.id, option.defaultValue, option.minimum,
                                                              option.maximum, value, message, option.label);
}

bool INT_CheckChoice(HWND window, const ChoiceOption& option, std::string& message) {
    if (option.list == nullptr || INT_ST_ListHas(INT_Trimmed(window, option.id), option.list)) {
        return true;
    }
    message = option.message;
    return false;
}

// Digits only; a value beyond the 32-bit range saturates, which every range check then refuses.
int32_t INT_DigitsValue(const std::string& digits) {
    // Held in 64 bits because a step can reach 2147483647 * 10 + 9 before it is cut back to the
    // 32-bit maximum. "99999999999" thus ends as 2147483647 instead of wrapping into a value that
    // might pass a range check.
    int64_t value = 0;
    for (char c : digits) {
        value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
    }
    return static_cast<int32_t>(value);
}

// The folded names of the stored timers that load and pass the store's test, except the excluded one.
std::set<std::wstring> INT_StoredNames(const std::string& excludedTimerId) {
    std::set<std::wstring> names;
    TimerIdList ids;
    TT_LoadTimerIndex(ids);
    // Folded once for the whole walk. An empty id excludes no timer.
    const std::wstring excluded = INT_Fold(excludedTimerId);
    for (const std::string& id : ids) {
        int32_t record = 0;
        int32_t persistent = 0;
        std::string text;
        if (TT_TimerExists(id) == 0 || TT_LoadTimer(id, record, persistent, text) == 0) {
            continue;
        }
        const JsonDoc doc(record);
        if (TT_ValidateTimerRecord(id, record) == 0) {
            continue;
        }
        // The id inside the record is compared, not the one from the index. Without the test for
        // an empty exclusion, a record whose id reads as empty would be left out of the taken
        // names.
        if (!excluded.empty() && INT_Fold(W_JSON_GetStringByPathUtf8(record, "id")) == excluded) {
            continue;
        }
        names.insert(INT_Fold(W_JSON_GetStringByPathUtf8(record, "timer_name")));
    }
    return names;
}

}  // namespace

// The chain has two sources: a window with the chain field gives that field's text in lower case,
// and other windows have it built from their ticked boxes. In both cases the result is empty while
// the tools are not active.
std::string INT_ST_GetIQToolChain(HWND window) {
    const bool active = INT_ST_ToolsActive(window) != 0;
    if (GetDlgItem(window, IDC_ST_IQ_CHAIN) != nullptr) {
        return active ? plain::Lower(INT_Trimmed(window, IDC_ST_IQ_CHAIN)) : std::string();
    }
    std::string chain;
    for (const ToolBox& tool : kTools) {
        if (active && INT_ST_GetCheck(window, tool.id) != 0) {
            chain += (chain.empty() ? "" : ",") + std::string(tool.key);
        }
    }
    return chain;
}

// Passes when Direct LM is ticked, or when the tools are active and give a chain that is not
// blank. The message is written on refusal alone.
bool INT_ST_CheckExecutionChoice(HWND window, std::string& message) {
    if (INT_ST_GetCheck(window, IDC_ST_DIRECT_LM) == 0 &&
        (INT_ST_ToolsActive(window) == 0 || plain::Trim(INT_ST_GetIQToolChain(window)).empty())) {
        message = "Select Direct LM or choose at least one IQ tool.";
        return false;
    }
    return true;
}

bool INT_ST_IsDigits(const std::string& text) {
    return TT_IsDigits(text) != 0;
}

bool INT_ST_ValidateIntField(HWND window,
                             int32_t id,
                             int32_t defaultValue,
                             int32_t minimum,
                             int32_t maximum,
                             int32_t& value,
                             std::string& message,
                             const std::string& label) {
    // Text that is not all digits leaves `value` as the caller passed it, so the caller should
    // read it after a true result or a range refusal.
    const std::string text = INT_Trimmed(window, id);
    if (text.empty()) {
        value = defaultValue;
        INT_ST_SetCtlText(window, id, std::to_string(defaultValue));
        return true;
    }
    // Must come before INT_DigitsValue, which subtracts '0' from every character without looking
    // at it.
    if (!INT_ST_IsDigits(text)) {
        message = label + " must be an integer.";
        return false;
    }
    value = INT_DigitsValue(text);
    if (value < minimum || value > maximum) {
        message = label + " must be in range " + std::to_string(minimum) + ".." + std::to_string(maximum) + ".";
        return false;
    }
    return true;
}

bool INT_ST_ListHas(const std::string& value, const std::string& list) {
    return TT_ListContains(value, list) != 0;
}

bool INT_ST_ValidateIQOptions(HWND window, std::string& message) {
    // Cleared first so that a caller reusing one string does not show an old message after a
    // successful check.
    message.clear();
    // These three apply to Direct LM runs too, which is why they stand before the test for active
    // tools. Checking stops at the first failure, but defaults already written into earlier empty
    // fields remain.
    if (!INT_ST_CheckExecutionChoice(window, message) || !INT_CheckChoice(window, kIqFlow, message) ||
        !INT_CheckInt(window, kSoftTimeout, message)) {
        return false;
    }
    if (INT_ST_ToolsActive(window) == 0) {
        return true;
    }
    for (const ToolChecks& tool : kToolChecks) {
        if (INT_ST_GetCheck(window, tool.boxId) == 0) {
            continue;
        }
        if (!INT_CheckInt(window, tool.numbers[0], message) || !INT_CheckInt(window, tool.numbers[1], message) ||
            !INT_CheckChoice(window, tool.choice, message)) {
            return false;
        }
    }
    return true;
}

bool INT_ST_ValidatePromptAndIQ(HWND window, std::string& message) {
    message.clear();
    // The prompt is tested before the options, so a form lacking both reports the prompt first.
    if (INT_Trimmed(window, IDC_ST_PROMPT).empty()) {
        message = "Prompt is required.";
        return false;
    }
    return INT_ST_ValidateIQOptions(window, message);
}

std::string INT_ST_IQSummary(HWND window) {
    const std::string chain = INT_ST_GetIQToolChain(window);
    const bool useTools = INT_ST_GetCheck(window, IDC_ST_USE_TOOLS) != 0;
    // "off(no chain)" tells that the tools box is ticked but no chain came out of the form; a
    // chain with the box unticked shows plain "off".
    const std::string tools = !chain.empty() ? (useTools ? "on" : "off") : (useTools ? "off(no chain)" : "off");
    return "IQ: mode=" + plain::Lower(INT_Trimmed(window, IDC_ST_IQFLOW)) +
           ", guard=" + INT_ST_GetGuardProfile(window) +
           ", direct=" + (INT_ST_GetCheck(window, IDC_ST_DIRECT_LM) != 0 ? "on" : "off") + ", tools=" + tools +
           ", chain=" + (chain.empty() ? "<none>" : chain);
}

std::string INT_ST_ModelsSummary(HWND window) {
    const std::string vision =
        INT_ST_GetCheck(window, IDC_ST_VISION_OPENAI) != 0
            ? INT_Trimmed(window, IDC_ST_VISION_PROVIDER) + ":" + INT_Trimmed(window, IDC_ST_VISION_MODEL)
            : "off";
    return "Models: " + INT_Trimmed(window, IDC_ST_PROVIDER) + " | A=" + INT_Trimmed(window, IDC_ST_MODEL) +
           " | B=" + INT_Trimmed(window, IDC_ST_MODEL2) + " | STT=" + INT_Trimmed(window, IDC_ST_STT_MODEL) +
           " | Vision=" + vision;
}

std::string INT_ST_ModelSelectionText(HWND window) {
    std::string unused;
    std::string a;
    std::string b;
    INT_ST_SplitProviderModel(INT_ST_GetPrimaryModel(window), unused, a);
    INT_ST_SplitProviderModel(INT_ST_GetSecondaryModel(window), unused, b);
    // Both models give "a / b", a single one stands alone, and none gives an empty text, which the
    // callers take as "no model chosen".
    const std::string text = plain::Trim(!a.empty() && !b.empty() ? a + " / " + b : a.empty() ? b : a);
    if (text.empty()) {
        return text;
    }
    const std::string provider = INT_ST_GetProvider(window);
    // For these three providers the result reads like "openai:gpt-4o / gpt-4o-mini"; for any other
    // the model text goes without a prefix.
    const bool prefixed = provider == "openai" || provider == "openrouter" || provider == "coingecko";
    return prefixed ? provider + ":" + text : text;
}

// One read of the store serves every candidate.
std::string INT_ST_SuggestTimerName(HWND window, const std::string& excludedTimerId) {
    const std::string base = INT_ST_ModelSelectionText(window);
    if (base.empty()) {
        return base;
    }
    // Read after the test for an empty base, so a form without a model costs no walk through the
    // store.
    const std::set<std::wstring> taken = INT_StoredNames(excludedTimerId);
    // The first free name wins: with "gpt-4o" and "gpt-4o (2)" taken, the result is "gpt-4o (3)".
    // A gap left by a deleted timer is filled again.
    for (int32_t n = 1; n <= kMaxNameCandidates; ++n) {
        const std::string candidate = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        if (taken.count(INT_Fold(candidate)) == 0) {
            return candidate;
        }
    }
    return base + " (9999)";
}

void INT_ST_AutoNameTimer(HWND window, const std::string& excludedTimerId) {
    const std::string name = INT_ST_SuggestTimerName(window, excludedTimerId);
    // With no model chosen the name field keeps what it holds; otherwise its text is overwritten,
    // even if the user typed it.
    if (!name.empty()) {
        INT_ST_SetCtlText(window, IDC_ST_TIMER_NAME, name);
    }
}

// Arguments of one step of an IQ tool chain, the trading filters read from labelled prompt lines, and the
// next-run hint of a trading result. Called on the prompt executors' and the timer runner's threads. No state of
// its own: it reads the LM Studio client's loaded-model slots (and may refresh them), the Dialog Arena's slot B
// probe and the trade console's multi-persona settings, which the console window's thread writes without a lock
// (three whole numbers, read once per step).
#include "ai/iq/iq_exec_chain.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/iq/iq_result_text.h"
#include "ai/iq/iq_strategy_routing.h"
#include "ai/local/lms_history.h"
#include "ai/local/lms_models.h"
#include "core/plain_text.h"
#include "config/text_utils.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "timers/timer_schedule.h"
#include "trading/console/kt_settings.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;

namespace {

constexpr int32_t kJsonNumber = 4;

constexpr int32_t kMaxHintMinutes = 10080;  // one week
constexpr int32_t kMaxHintHours = 168;
constexpr int32_t kPersonaCountMin = 3;
constexpr int32_t kPersonaCountMax = 7;

constexpr char kLabelPrimarySymbol[] = "Primary symbol context:";
constexpr char kLabelSymbol[] = "Symbol:";
constexpr char kLabelTimeframe[] = "timeframe:";
constexpr char kLabelWhitelist[] = "Allowed pairs whitelist (must choose from this list):";

const char* const kCloudPrefixes[] = {"openai:", "openrouter:", "deepseek:", "grok:", "coingecko:"};

const char* const kAbsoluteKeys[] = {"trade_result.next_run_at", "trade_result.next_wake_at",
                                     "trade_result.next_trade_at", "trade_result.next_schedule.run_at", "next_run_at"};
const char* const kMinuteKeys[] = {"trade_result.next_wake_minutes", "trade_result.next_delay_minutes",
                                   "trade_result.sleep_minutes", "trade_result.next_schedule.after_minutes",
                                   "next_wake_minutes"};
const char* const kHourKeys[] = {"trade_result.next_wake_hours", "trade_result.next_delay_hours",
                                 "trade_result.sleep_hours", "trade_result.next_schedule.after_hours",
                                 "next_wake_hours"};

bool INT_IsCloudRoute(const std::string& route) {
    const std::string lower = Lower(route);
    for (const char* prefix : kCloudPrefixes) {
        if (plain::StartsWith(lower, prefix)) {
            return true;
        }
    }
    return false;
}

// Cuts the text before the first occurrence of ch, unless that is its first character.
std::string INT_CutBefore(const std::string& text, char ch) {
    const size_t at = text.find(ch);
    return at != std::string::npos && at >= 1 ? text.substr(0, at) : text;
}

std::string INT_Replace(std::string text, char from, char to) {
    for (char& c : text) {
        if (c == from) {
            c = to;
        }
    }
    return text;
}

std::string INT_Remove(std::string text, char ch) {
    std::string out;
    for (char c : text) {
        if (c != ch) {
            out += c;
        }
    }
    return out;
}

void INT_SetText(int32_t doc, const char* key, const std::string& value) {
    W_JSON_SetStringByPathUtf8(doc, key, value);
}

void INT_SetNumber(int32_t doc, const char* key, double value) {
    W_JSON_ObjectSetNumberByPath(doc, plain::Wide(key), value);
}

// The local loaded-model picture that decides whether a step may use two models.
bool INT_MultiModelFlag(const std::string& primary, const std::string& secondary, bool hasSecondary) {
    if (hasSecondary) {
        return primary.empty() || Lower(primary) != Lower(secondary);
    }
    if (INT_IsCloudRoute(primary)) {
        return false;
    }
    int32_t count = LMS_GetLoadedModelCount();
    if (count < 2) {
        LMS_DetectModels();
        count = LMS_GetLoadedModelCount();
    }
    const std::string local1 = Trim(LMS_GetLoadedModel(1));
    const std::string local2 = Trim(LMS_GetLoadedModel(2));
    return count > 1 && (local1.empty() || local2.empty() || Lower(local1) != Lower(local2));
}

void INT_AddBetterPromptMembers(int32_t doc,
                                const std::string& prompt,
                                const std::string& preset,
                                const std::string& manualTemplate) {
    INT_SetText(doc, "query", prompt);
    INT_SetText(doc, "prompt", prompt);
    const bool hasTemplate = !Trim(manualTemplate).empty();
    std::string key = IQBP_NormalizeKey(preset);
    if (key.empty() && hasTemplate) {
        key = "MANUAL";
    }
    if (!key.empty()) {
        INT_SetText(doc, "preset", key);
    }
    if (hasTemplate) {
        INT_SetText(doc, "manual_template", manualTemplate);
    }
}

void INT_AddScannerMembers(int32_t doc, const std::string& prompt) {
    INT_SetNumber(doc, "min_volume_24h", 1000000);
    INT_SetNumber(doc, "max_spread_pct", 0.5);
    INT_SetNumber(doc, "top_n", 10);
    INT_SetNumber(doc, "rsi_filter", 0);
    INT_SetNumber(doc, "use_cache", 1);
    const std::string whitelist = IQTrading_AllowedPairs(prompt);
    if (!whitelist.empty()) {
        INT_SetText(doc, "whitelist", whitelist);
    }
    const std::string timeframe = IQTrading_Timeframe(prompt);
    if (!timeframe.empty()) {
        INT_SetText(doc, "timeframe", timeframe);
    }
}

// The trade console's multi-persona switch, when on, sets the panel size and the consensus mode of the vote.
void INT_AddTradingVoteMembers(int32_t doc, const std::string& prompt, int32_t mvVoteCount) {
    const KT_ConsoleSettings& s = KT_Settings();
    const int32_t enabled = s.mp_enabled;
    const int32_t mode = s.mp_mode;
    const int32_t personas = s.mp_count;
    int32_t voteCount = mvVoteCount;
    std::string modeWord = "synthesize";
    if (enabled != 0) {
        if (personas >= kPersonaCountMin && personas <= kPersonaCountMax) {
            voteCount = personas;
        }
        modeWord = mode == 1 ? "synthesize" : "vote";
    }
    INT_SetText(doc, "query", prompt);
    INT_SetNumber(doc, "vote_count", voteCount);
    INT_SetText(doc, "mode", modeWord);
    INT_SetNumber(doc, "include_context", 1);
}

// The first value of the keys that is not blank (strings as they stand, numbers as their text); type is its JSON
// type, 0 when none is set.
std::string INT_FirstValue(int32_t doc, const char* const* keys, size_t count, int32_t& type) {
    type = 0;
    for (size_t i = 0; i < count; ++i) {
        bool found = false;
        const std::string value = Trim(IQ_ReadValueText(doc, keys[i], found));
        if (found && !value.empty()) {
            type = W_JSON_GetTypeByPathUtf8(doc, keys[i]);
            return value;
        }
    }
    return std::string();
}

// A JSON number or a text of digits only, rounded (halves to even) and held within 1..maxValue.
bool INT_HintCount(const std::string& value, int32_t type, int32_t maxValue, int32_t& n) {
    if (type != kJsonNumber && !UTL_IsAllDigits(value)) {
        return false;
    }
    char* end = nullptr;
    double v = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || std::isnan(v)) {
        return false;
    }
    v = std::nearbyint(v);
    n = v < 1 ? 1 : v > maxValue ? maxValue : static_cast<int32_t>(v);
    return true;
}

// Reads the relative hint of one key list; time and source are set only when it gives a time after the reference.
bool INT_RelativeHint(int32_t doc,
                      const char* const* keys,
                      size_t count,
                      int32_t maxValue,
                      int32_t minutesPerUnit,
                      const std::string& label,
                      const std::string& reference,
                      std::string& timeText,
                      std::string& source) {
    int32_t type = 0;
    const std::string value = INT_FirstValue(doc, keys, count, type);
    int32_t n = 0;
    if (value.empty() || !INT_HintCount(value, type, maxValue, n)) {
        return false;
    }
    const std::string at = TT_AddMinutes(reference, n * minutesPerUnit);
    if (at.empty() || TT_CompareDateTime(at, reference) != 1) {
        return false;
    }
    timeText = at;
    source = label + std::to_string(n);
    return true;
}

// The result as a document: the whole text, else the part from its first "{" to its last "}". Empty when neither
// parses.
JsonDoc INT_ParseResult(const std::string& text) {
    JsonDoc doc(W_JSON_ParseStringUtf8(text));
    if (doc) {
        return doc;
    }
    const size_t first = text.find('{');
    const int32_t last = IQResult_LastIndexOf(text, '}');
    if (first == std::string::npos || static_cast<int32_t>(first) + 1 >= last) {
        return doc;
    }
    doc.reset(W_JSON_ParseStringUtf8(text.substr(first, static_cast<size_t>(last) - first)));
    return doc;
}

}  // namespace

// --- trading filters

// The rest of the line after the label (found without regard to case), trimmed and without one final ".".
// A value ends at the first line break; on a text without any, at the first ".".
std::string IQTrading_ValueAfterLabel(const std::string& text, const std::string& label) {
    const std::string t = Trim(text);
    const std::string l = Trim(label);
    if (t.empty() || l.empty()) {
        return std::string();
    }
    const size_t at = Upper(t).find(Upper(l));
    if (at == std::string::npos) {
        return std::string();
    }
    size_t start = at + l.size();
    while (start < t.size() && (t[start] == ' ' || t[start] == '\t')) {
        ++start;
    }
    if (start >= t.size()) {
        return std::string();
    }
    // Prompts from MCP clients often break lines with a bare LF: a value must never run into the next line.
    size_t end = t.find_first_of("\r\n", start);
    if (end == std::string::npos) {
        end = t.find('.', start);
    }
    std::string value = Trim(t.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!value.empty() && value.back() == '.') {
        value.pop_back();
    }
    return value;
}

std::string IQTrading_PrimarySymbol(const std::string& prompt) {
    std::string value = IQTrading_ValueAfterLabel(prompt, kLabelPrimarySymbol);
    if (value.empty()) {
        value = IQTrading_ValueAfterLabel(prompt, kLabelSymbol);
    }
    if (value.empty()) {
        return std::string();
    }
    value = INT_CutBefore(value, ',');
    if (value.find('/') == std::string::npos) {
        value = INT_CutBefore(value, ' ');
    }
    value = INT_CutBefore(value, '(');
    value = INT_Remove(Upper(Trim(value)), ' ');
    return INT_Replace(INT_Replace(value, '-', '/'), '_', '/');
}

std::string IQTrading_Timeframe(const std::string& prompt) {
    const std::string value = IQTrading_ValueAfterLabel(prompt, kLabelTimeframe);
    return Lower(Trim(INT_CutBefore(INT_CutBefore(value, ','), ' ')));
}

// A lower-case comma list of the whitelist's pairs; the lower-cased primary symbol when the prompt has no whitelist.
std::string IQTrading_AllowedPairs(const std::string& prompt) {
    std::string value = IQTrading_ValueAfterLabel(prompt, kLabelWhitelist);
    if (value.empty()) {
        return Lower(IQTrading_PrimarySymbol(prompt));
    }
    value = INT_Remove(INT_Remove(value, ' '), '\t');
    value = INT_Replace(INT_Replace(value, ';', ','), '|', ',');
    std::string out;
    size_t start = 0;
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) {
            comma = value.size();
        }
        const std::string item =
            INT_Replace(INT_Replace(Lower(Trim(value.substr(start, comma - start))), '-', '/'), '_', '/');
        if (!item.empty()) {
            out += (out.empty() ? "" : ",") + item;
        }
        start = comma + 1;
    }
    return out;
}

// --- step arguments

// Members by tool (name trimmed and upper-cased), then the model routes. The secondary route is kept out when it
// is local and the Dialog Arena has not enabled slot B (a warning is logged under "TimerTools").
std::string IQChain_BuildStepArguments(const std::string& toolName,
                                       const std::string& prompt,
                                       const std::string& primaryRoute,
                                       const std::string& secondaryRoute,
                                       int32_t cotMaxSteps,
                                       int32_t selfIterations,
                                       int32_t selfQualityThreshold,
                                       int32_t mvVoteCount,
                                       const std::string& mvMode,
                                       int32_t valMaxAttempts,
                                       const std::string& valValidationType,
                                       int32_t crossMaxRounds,
                                       int32_t ensAspectCount,
                                       const std::string& ensMergeStrategy,
                                       int32_t debRounds,
                                       const std::string& debConclusionType,
                                       const std::string& preset,
                                       const std::string& manualTemplate) {
    const JsonDoc doc(W_JSON_ParseStringUtf8("{}"));
    if (!doc) {
        return "{}";
    }
    const std::string tool = Upper(Trim(toolName));
    const std::string primary = Trim(primaryRoute);
    std::string secondary = Trim(secondaryRoute);
    const bool hasSecondary = !secondary.empty();
    bool multiModel = INT_MultiModelFlag(primary, secondary, hasSecondary);
    IQ_BlockLocalSecondaryModel(secondary, multiModel, "TimerTools");

    if (tool == "BETTERPROMPT") {
        INT_AddBetterPromptMembers(doc.get(), prompt, preset, manualTemplate);
    } else if (tool == "CHAINOFTHOUGHT") {
        INT_SetText(doc.get(), "query", prompt);
        INT_SetNumber(doc.get(), "max_steps", cotMaxSteps);
    } else if (tool == "SELFCRITIQUE") {
        INT_SetText(doc.get(), "query", prompt);
        INT_SetNumber(doc.get(), "iterations", selfIterations);
        INT_SetNumber(doc.get(), "quality_threshold", selfQualityThreshold);
    } else if (tool == "MULTIVOTE") {
        INT_SetText(doc.get(), "query", prompt);
        INT_SetNumber(doc.get(), "vote_count", mvVoteCount);
        INT_SetText(doc.get(), "mode", mvMode);
    } else if (tool == "VALIDATE") {
        INT_SetText(doc.get(), "query", prompt);
        INT_SetNumber(doc.get(), "max_attempts", valMaxAttempts);
        INT_SetText(doc.get(), "validation_type", valValidationType);
    } else if (tool == "CROSSRESOLVE") {
        INT_SetText(doc.get(), "query", prompt);
        INT_SetNumber(doc.get(), "max_rounds", crossMaxRounds);
    } else if (tool == "ENSEMBLE") {
        INT_SetText(doc.get(), "query", prompt);
        INT_SetNumber(doc.get(), "aspect_count", ensAspectCount);
        INT_SetText(doc.get(), "merge_strategy", ensMergeStrategy);
    } else if (tool == "DEBATE") {
        INT_SetText(doc.get(), "topic", prompt);
        INT_SetNumber(doc.get(), "rounds", debRounds);
        INT_SetText(doc.get(), "conclusion_type", debConclusionType);
    } else if (tool == "TRADINGIQ::SCANNER") {
        INT_AddScannerMembers(doc.get(), prompt);
    } else if (tool == "TRADINGIQ::MULTIVOTE") {
        INT_AddTradingVoteMembers(doc.get(), prompt, mvVoteCount);
    } else if (tool == "TRADINGAI::DECISIONMENU") {
        INT_SetText(doc.get(), "action", "start");
        INT_SetNumber(doc.get(), "multivote", 1);
    } else {
        INT_SetText(doc.get(), "query", prompt);
    }

    if (!primary.empty()) {
        INT_SetText(doc.get(), "model", primary);
        if (tool == "CROSSRESOLVE") {
            INT_SetText(doc.get(), "model1", primary);
            if (hasSecondary) {
                INT_SetText(doc.get(), "model2", secondary);
            }
        } else if (tool == "DEBATE") {
            INT_SetText(doc.get(), "model_a", primary);
            if (hasSecondary) {
                INT_SetText(doc.get(), "model_b", secondary);
            }
        } else if ((tool == "MULTIVOTE" || tool == "ENSEMBLE") && hasSecondary) {
            INT_SetText(doc.get(), "model_secondary", secondary);
            INT_SetText(doc.get(), "model2", secondary);
        }
    }
    if (tool == "MULTIVOTE" || tool == "ENSEMBLE" || tool == "DEBATE") {
        INT_SetNumber(doc.get(), "use_multiple_models", multiModel ? 1 : 0);
        INT_SetNumber(doc.get(), "use_multi_model", multiModel ? 1 : 0);
    }
    if (tool == "DEBATE" && hasSecondary && W_JSON_GetTypeByPathUtf8(doc.get(), "model_b") <= 0) {
        INT_SetText(doc.get(), "model_b", secondary);
    }

    const std::string text = IQ_JsonDocText(doc.get());
    return text.empty() ? "{}" : text;
}

// --- next-run hints

int32_t IQResult_LastIndexOf(const std::string& text, char ch) {
    return UTL_LastIndexOf(text, std::string(1, ch));
}

// An absolute time wins when it lies after the reference; otherwise a minute count, and then an hour count,
// which overrides the minutes when both are given. The source names the key family and the count used.
bool IQResult_NextRunHintFromJson(const std::string& resultText,
                                  const std::string& reference,
                                  std::string& timeText,
                                  std::string& source) {
    timeText.clear();
    source.clear();
    const std::string text = Trim(resultText);
    if (text.empty()) {
        return false;
    }
    const JsonDoc doc = INT_ParseResult(text);
    if (!doc) {
        return false;
    }
    int32_t type = 0;
    const std::string absolute = INT_FirstValue(doc.get(), kAbsoluteKeys, std::size(kAbsoluteKeys), type);
    const std::string at = absolute.empty() ? std::string() : TT_NormalizeDateTime(absolute);
    bool found = false;
    if (!at.empty() && TT_CompareDateTime(at, reference) == 1) {
        timeText = at;
        source = "trade_result.next_run_at";
        found = true;
    } else {
        found = INT_RelativeHint(doc.get(), kMinuteKeys, std::size(kMinuteKeys), kMaxHintMinutes, 1,
                                 "trade_result.next_wake_minutes=", reference, timeText, source);
        found = INT_RelativeHint(doc.get(), kHourKeys, std::size(kHourKeys), kMaxHintHours, 60,
                                 "trade_result.next_wake_hours=", reference, timeText, source) ||
                found;
    }
    return found;
}

// Reads the hint from the best answer text of the result, then from the result itself when that differs.
bool IQResult_ExtractNextRunHint(const std::string& resultText,
                                 const std::string& reference,
                                 std::string& timeText,
                                 std::string& source) {
    const std::string best = IQResult_ExtractText(resultText);
    if (IQResult_NextRunHintFromJson(best, reference, timeText, source)) {
        return true;
    }
    if (Lower(Trim(best)) == Lower(Trim(resultText))) {
        return false;
    }
    return IQResult_NextRunHintFromJson(resultText, reference, timeText, source);
}

// Settings Hub IQTools text rules.
//
// The pipeline is the user's own comma list; edits keep its items in order, trimmed, and leave empty items out so
// that the positions the stage list shows are the positions an edit works on.
#include "trading/hub/settings/settings_hub_iq_rules.h"

#include <algorithm>
#include <utility>

#include "core/plain_text.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_lists.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Keeps the text logic behind the IQTools page apart from its windows: staged strings go in, and
// an edited pipeline or a line of display text comes out. SettingsHub_PipelineItems is the common
// parser, so the edits, the selected stage, the complexity line and the cost warning agree on what
// counts as an item. The two tables answer the description look-ups, with a default sentence when
// no key matches. Nothing is kept between calls; the one value changed in place is the caller's
// selection index, which removing and moving update.
struct Entry {
    const char* key;
    const char* text;
};

// Keys must be lower case, because the stage is lowered before the look-up. Self-critique has a
// row for each of its two spellings, as the pipeline is free text.
constexpr Entry kStageDescriptions[] = {
    {"scanner", "Inspects prompt and context before reasoning."},
    {"betterprompt", "Shapes the prompt using the staged preset or manual template."},
    {"chainofthought", "Runs the configured bounded reasoning steps."},
    {"selfcritique", "Reviews the answer for the configured iterations and quality threshold."},
    {"self-critique", "Reviews the answer for the configured iterations and quality threshold."},
    {"multivote", "Collects the configured votes and merge mode."},
    {"validate", "Runs the configured validation attempts and type."},
    {"crossresolve", "Resolves disagreements for the configured rounds."},
    {"ensemble", "Combines the configured aspects with the selected merge mode."},
    {"debate", "Runs bounded debate rounds and the selected conclusion mode."},
    {"decisionmenu", "Builds explicit decision alternatives; it does not execute a choice."},
};

// Keys are the catalogue captions in lower case, spaces and hyphens included. "Decision Menu" has
// no row on purpose of the look-up: it ends at the default sentence of SettingsHub_ToolPurpose,
// which describes that tool.
constexpr Entry kToolPurposes[] = {
    {"scanner", "Purpose: inspect the prompt and context before downstream stages."},
    {"betterprompt", "Purpose: improve prompt structure using the staged BetterPrompt profile."},
    {"chainofthought", "Purpose: run bounded reasoning steps."},
    {"self-critique", "Purpose: review and improve the current answer."},
    {"multivote", "Purpose: compare multiple model votes."},
    {"trading multivote", "Purpose: compare trading personas without placing orders."},
    {"validate", "Purpose: validate the answer against the selected validation type."},
    {"crossresolve", "Purpose: resolve disagreement across reasoning branches."},
    {"ensemble", "Purpose: combine multiple aspects into one result."},
    {"debate", "Purpose: run bounded debate rounds and a conclusion mode."},
};

constexpr int32_t kHighComplexity = 18;
constexpr int32_t kLowComplexity = 9;
constexpr int32_t kExpensiveCalls = 40;
constexpr int32_t kSecondsPerStep = 3;

// The comma is left out while the result is still empty, so this relies on items being non-empty,
// as SettingsHub_PipelineItems delivers them.
std::string INT_Join(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        out += (out.empty() ? "" : ",") + item;
    }
    return out;
}

double INT_Value(const std::string& text) {
    return TIQ_LeadingNumber(plain::Trim(text));
}

// Exact, case-sensitive match; returns null when no row fits, and the callers then put in their
// own default.
const char* INT_Lookup(const Entry* begin, const Entry* end, const std::string& key) {
    for (const Entry* e = begin; e != end; ++e) {
        if (key == e->key) {
            return e->text;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<std::string> SettingsHub_PipelineItems(const std::string& pipeline) {
    std::vector<std::string> items;
    size_t start = 0;
    // The test includes start == size, so an empty text or a trailing comma gives one last empty
    // piece, which is dropped. "a, ,b," yields "a" and "b".
    while (start <= pipeline.size()) {
        size_t end = pipeline.find(',', start);
        if (end == std::string::npos) {
            end = pipeline.size();
        }
        const std::string item = plain::Trim(pipeline.substr(start, end - start));
        if (!item.empty()) {
            items.push_back(item);
        }
        start = end + 1;
    }
    return items;
}

// The position edited is the selected one, or the last item when the selection lies outside the list. A move that
// is not possible still rewrites the pipeline with its items trimmed; the index then stays.
std::string SettingsHub_EditPipeline(const std::string& pipeline, SettingsHub_PipelineEdit edit, int32_t& index) {
    // Add returns before the split: the existing text is kept as typed and the index is not
    // touched. "debate" becomes "debate,scanner", and a further Add then appends validate.
    if (edit == SettingsHub_PipelineEdit::Add) {
        if (plain::Trim(pipeline).empty()) {
            return "scanner";
        }
        return pipeline + (INT_KT_CsvListHas(pipeline, "scanner") ? ",validate" : ",scanner");
    }
    std::vector<std::string> items = SettingsHub_PipelineItems(pipeline);
    const int32_t count = static_cast<int32_t>(items.size());
    if (count == 0) {
        return "";
    }
    // Position a counts from 1. With three items, an index of -1 gives 0 and an index of 5 gives
    // 6; both fall back to 3, the last item.
    int32_t a = index + 1;
    if (a < 1 || a > count) {
        a = count;
    }
    switch (edit) {
        case SettingsHub_PipelineEdit::Remove:
            items.erase(items.begin() + (a - 1));
            // The index stays on the item that moved into the gap, or steps back to the new last
            // one. Removing index 2 of three gives min(2, 1) = 1; removing the only item gives
            // max(0, -1) = 0.
            index = std::max(0, std::min(index, count - 2));
            break;
        case SettingsHub_PipelineEdit::MoveUp:
            if (a > 1) {
                std::swap(items[static_cast<size_t>(a - 2)], items[static_cast<size_t>(a - 1)]);
                --index;
            }
            break;
        case SettingsHub_PipelineEdit::MoveDown:
            if (a < count) {
                std::swap(items[static_cast<size_t>(a - 1)], items[static_cast<size_t>(a)]);
                ++index;
            }
            break;
        // Already answered above; the case only keeps the switch complete over the enum.
        case SettingsHub_PipelineEdit::Add:
            break;
    }
    return INT_Join(items);
}

std::string SettingsHub_SelectedStage(const std::string& pipeline, int32_t index) {
    const std::vector<std::string> items = SettingsHub_PipelineItems(pipeline);
    if (index < 0 || index >= static_cast<int32_t>(items.size())) {
        return "";
    }
    return plain::Lower(items[static_cast<size_t>(index)]);
}

std::string SettingsHub_ComplexityText(const SettingsHub_StagedIQTools& iq) {
    const double steps = static_cast<double>(SettingsHub_PipelineItems(iq.pipeline).size()) +
                         INT_Value(iq.multiVoteCount) + INT_Value(iq.critiqueIterations) + INT_Value(iq.debateRounds);
    // Four stages, three votes, two critique iterations and one debate round add up to 10, shown
    // as "medium (10)"; 9 to 17 is medium.
    const int32_t n = INT_KT_RoundToInt(steps);
    const char* level = n >= kHighComplexity ? "high" : n < kLowComplexity ? "low" : "medium";
    return std::string(level) + " (" + std::to_string(n) + ")";
}

// The calls multiply: every vote is critiqued, every critiqued vote debated.
std::string SettingsHub_CostWarning(const SettingsHub_StagedIQTools& iq) {
    const double mv = INT_Value(iq.multiVoteCount);
    const double self = INT_Value(iq.critiqueIterations);
    const double deb = INT_Value(iq.debateRounds);
    int32_t calls = INT_KT_RoundToInt(mv);
    // A factor of 1 or less is skipped, so a zero does not wipe out the product. Five votes, four
    // critiques and two debate rounds give 5, 20, then 40, which reaches the expensive limit.
    if (self > 1) {
        calls = INT_KT_RoundToInt(self * calls);
    }
    if (deb > 1) {
        calls = INT_KT_RoundToInt(deb * calls);
    }
    const double items = static_cast<double>(SettingsHub_PipelineItems(iq.pipeline).size());
    // The first warning that applies is the only one returned, so an empty pipeline hides the cost
    // and timeout warnings. It counts only while IQ tools are switched on.
    if (iq.iqTools != 0 && items == 0) {
        return " | WARNING: empty pipeline";
    }
    if (calls >= kExpensiveCalls) {
        return " | WARNING: multiplicative quality settings are expensive";
    }
    const double timeout = INT_Value(iq.softTimeoutSec);
    // Here the numbers add up instead of multiplying. Three votes, four stages, two critiques and
    // one debate make 10 steps or 30 seconds: a timeout of 29 warns, 30 does not, and 0 skips the
    // check.
    if (timeout > 0 && timeout < kSecondsPerStep * INT_KT_RoundToInt(mv + items + self + deb)) {
        return " | WARNING: timeout is unlikely to complete";
    }
    return "";
}

std::string SettingsHub_StageDescription(const std::string& stage) {
    const char* text =
        INT_Lookup(std::begin(kStageDescriptions), std::end(kStageDescriptions), plain::Lower(plain::Trim(stage)));
    return text != nullptr ? text : "Select a stage to inspect its parameters.";
}

std::string SettingsHub_ToolPurpose(const std::string& catalogueItem) {
    const char* text = INT_Lookup(std::begin(kToolPurposes), std::end(kToolPurposes), plain::Lower(catalogueItem));
    return text != nullptr ? text : "Purpose: choose a decision-menu path for the current IQ request.";
}

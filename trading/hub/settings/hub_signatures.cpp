// Settings Hub section signatures.
//
// Each section is one table of fields, read either from the hub's controls or from the staged record, so both
// signatures list the same values in the same order: a section whose controls show what was staged signs equal
// to its baseline. Live texts are read trimmed; the BetterPrompt preset text is signed from the staged record on
// both sides, so editing its box alone never marks the section.
//
// State: the staged record and the four baselines, on the hub's window thread.
#include "trading/hub/settings/hub_signatures.h"

#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/local/provider_names.h"
#include "core/plain_text.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/settings/hub_fields.h"
#include "trading/hub/settings/preset_selector.h"

namespace {

constexpr int32_t kSectionCount = 4;
constexpr int32_t kSectionIQTools = 0;
constexpr int32_t kSectionProvider = 1;
constexpr int32_t kSectionScheduler = 2;

// How a field is read from the controls; the staged side is the field's accessor in every case.
enum class Live {
    Text,       // the control's trimmed text
    Check,      // "1" or "0"
    Provider,   // the control's text as a canonical provider id
    PresetKey,  // the selected BetterPrompt preset, normalised
    Staged,     // no control: the staged value on both sides
};

template <class Section>
struct Field {
    int32_t id;
    Live live;
    std::string (*staged)(const Section&);
};

using IQ = SettingsHub_StagedIQTools;
using Provider = SettingsHub_StagedProvider;
using Scheduler = SettingsHub_StagedScheduler;
using Trading = SettingsHub_StagedTrading;

std::string INT_Flag(int32_t flag) {
    return std::to_string(flag);
}

std::string INT_Folded(const std::string& text) {
    return plain::Lower(plain::Trim(text));
}

// clang-format off
constexpr Field<IQ> kIQToolsFields[] = {
    {5421, Live::Text, [](const IQ& s) { return s.pipeline; }},
    {5424, Live::Text, [](const IQ& s) { return s.cotSteps; }},
    {5425, Live::Text, [](const IQ& s) { return s.critiqueIterations; }},
    {2168, Live::Text, [](const IQ& s) { return s.selfQuality; }},
    {5427, Live::Text, [](const IQ& s) { return s.multiVoteCount; }},
    {2163, Live::Text, [](const IQ& s) { return s.multiVoteMode; }},
    {5428, Live::Text, [](const IQ& s) { return s.validationAttempts; }},
    {2169, Live::Text, [](const IQ& s) { return s.validationType; }},
    {2165, Live::Text, [](const IQ& s) { return s.crossResolveRounds; }},
    {2166, Live::Text, [](const IQ& s) { return s.ensembleAspects; }},
    {2170, Live::Text, [](const IQ& s) { return s.ensembleMerge; }},
    {2167, Live::Text, [](const IQ& s) { return s.debateRounds; }},
    {2171, Live::Text, [](const IQ& s) { return s.debateConclusion; }},
    {5459, Live::Text, [](const IQ& s) { return s.guardProfile; }},
    {5465, Live::Text, [](const IQ& s) { return s.softTimeoutSec; }},
    {5422, Live::Check, [](const IQ& s) { return INT_Flag(s.direct); }},
    {5423, Live::Check, [](const IQ& s) { return INT_Flag(s.iqTools); }},
    {5466, Live::Check, [](const IQ& s) { return INT_Flag(s.delayUntilFree); }},
    {0, Live::PresetKey, [](const IQ& s) { return IQBP_NormalizeKey(s.presetKey); }},
    {0, Live::Staged, [](const IQ& s) { return s.presetText; }},
};

constexpr Field<Provider> kProviderFields[] = {
    {5501, Live::Provider, [](const Provider& s) { return LMChat_NormalizeProvider(s.provider); }},
    {5503, Live::Text, [](const Provider& s) { return s.primaryModel; }},
    {5504, Live::Text, [](const Provider& s) { return s.secondaryModel; }},
    {5507, Live::Check, [](const Provider& s) { return INT_Flag(s.useSecond); }},
    {7636, Live::Text, [](const Provider& s) { return s.visionProvider; }},
    {7637, Live::Text, [](const Provider& s) { return s.visionModel; }},
    {7638, Live::Text, [](const Provider& s) { return s.speechModel; }},
};

constexpr Field<Scheduler> kSchedulerFields[] = {
    {2101, Live::Text, [](const Scheduler& s) { return s.timerName; }},
    {2102, Live::Text, [](const Scheduler& s) { return s.prompt; }},
    {7652, Live::Check, [](const Scheduler& s) { return INT_Flag(INT_Folded(s.enabled) != "false"); }},
    {7653, Live::Check, [](const Scheduler& s) {
         const std::string p = INT_Folded(s.persistence);
         return INT_Flag(p == "permanent" || p == "true");
     }},
    {2103, Live::Text, [](const Scheduler& s) { return s.scheduleType; }},
    {2104, Live::Text, [](const Scheduler& s) { return s.scheduleFields[0]; }},
    {2105, Live::Text, [](const Scheduler& s) { return s.scheduleFields[1]; }},
    {2106, Live::Text, [](const Scheduler& s) { return s.scheduleFields[2]; }},
    {2107, Live::Text, [](const Scheduler& s) { return s.scheduleFields[3]; }},
    {2108, Live::Text, [](const Scheduler& s) { return s.hourStart; }},
    {2109, Live::Text, [](const Scheduler& s) { return s.hourEnd; }},
    {2172, Live::Text, [](const Scheduler& s) { return s.iqMode; }},
    {2130, Live::Check, [](const Scheduler& s) { return INT_Flag(s.direct); }},
    {2178, Live::Check, [](const Scheduler& s) { return INT_Flag(s.useTools); }},
};

constexpr Field<Trading> kTradingFields[] = {
    {5901, Live::Text, [](const Trading& s) { return s.strategyPreset; }},
    {5902, Live::Text, [](const Trading& s) { return s.mmPreset; }},
    {5903, Live::Text, [](const Trading& s) { return s.riskPct; }},
    {5904, Live::Text, [](const Trading& s) { return s.maxDrawdownPct; }},
    {5905, Live::Text, [](const Trading& s) { return s.leverage; }},
    {5906, Live::Text, [](const Trading& s) { return s.customPrompt; }},
    {5701, Live::Text, [](const Trading& s) { return s.dailyLossPct; }},
    {5702, Live::Text, [](const Trading& s) { return s.dailyLossUsd; }},
    {5703, Live::Text, [](const Trading& s) { return s.consecutiveLosses; }},
    {5704, Live::Text, [](const Trading& s) { return s.tradesPerDay; }},
    {5705, Live::Text, [](const Trading& s) { return s.cooldownMinutes; }},
    {5706, Live::Check, [](const Trading& s) { return INT_Flag(s.hardStop); }},
    {5801, Live::Text, [](const Trading& s) { return s.startingBalance; }},
    {5802, Live::Text, [](const Trading& s) { return s.feeBps; }},
    {5803, Live::Text, [](const Trading& s) { return s.slippageBps; }},
    {5804, Live::Text, [](const Trading& s) { return s.minimumNotional; }},
    {7648, Live::Check, [](const Trading& s) { return INT_Flag(s.realisticMarket); }},
    {7649, Live::Check, [](const Trading& s) { return INT_Flag(s.bidAskSpread); }},
    {7650, Live::Check, [](const Trading& s) { return INT_Flag(s.liquidityLimits); }},
    {7651, Live::Check, [](const Trading& s) { return INT_Flag(s.networkLatency); }},
};
// clang-format on

SettingsHub_StagedValues g_staged;
std::array<std::string, kSectionCount> g_baselines;

template <class Section>
std::string INT_LiveValue(HWND window, const Field<Section>& field, const Section& staged) {
    switch (field.live) {
        case Live::Text:
            return SettingsHub_GetText(window, field.id);
        case Live::Check:
            return INT_Flag(KT_GetCheck(window, field.id) ? 1 : 0);
        case Live::Provider:
            return LMChat_NormalizeProvider(SettingsHub_GetText(window, field.id));
        case Live::PresetKey:
            return IQBP_NormalizeKey(KT_IqDlg_SelectedPresetKey(window));
        case Live::Staged:
            break;
    }
    return field.staged(staged);
}

template <class Section, size_t N>
std::string INT_Sign(HWND window, const Field<Section> (&fields)[N], const Section& staged) {
    std::string signature;
    for (const Field<Section>& field : fields) {
        signature +=
            SettingsHub_SigToken(window != nullptr ? INT_LiveValue(window, field, staged) : field.staged(staged));
    }
    return signature;
}

}  // namespace

SettingsHub_StagedValues& SettingsHub_Staged() {
    return g_staged;
}

std::string SettingsHub_SigToken(const std::string& value) {
    return std::to_string(value.size()) + ":" + value + "|";
}

std::string SettingsHub_PageSignature(HWND window, int32_t section) {
    switch (section) {
        case kSectionIQTools:
            return INT_Sign(window, kIQToolsFields, g_staged.iq);
        case kSectionProvider:
            return INT_Sign(window, kProviderFields, g_staged.provider);
        case kSectionScheduler:
            return INT_Sign(window, kSchedulerFields, g_staged.scheduler) +
                   SettingsHub_PageSignature(window, kSectionIQTools) +
                   SettingsHub_PageSignature(window, kSectionProvider);
        default:
            return INT_Sign(window, kTradingFields, g_staged.trading);
    }
}

void SettingsHub_StoreBaseline(int32_t section) {
    if (section >= 0 && section < kSectionCount) {
        g_baselines[static_cast<size_t>(section)] = SettingsHub_PageSignature(nullptr, section);
    }
}

std::string SettingsHub_Baseline(int32_t section) {
    return section >= 0 && section < kSectionCount ? g_baselines[static_cast<size_t>(section)] : "";
}

// The chat IQ settings record, its status line and log line, and the exchange with the shared IQ options that the
// Settings Hub's Schedule + IQ page edits. State: the current record (g_current), window thread only.
#include "ui/chat/chat_iq.h"

#include <vector>

#include "ai/iq/iq_betterprompt_catalog.h"
#include "ai/iq/iq_exec.h"
#include "ai/iq/iq_tasks.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/settings/settings_entry.h"
#include "ui/chat/chat_controls.h"
#include "ui/chat/chat_hooks.h"
#include "ui/chat/chat_window.h"

namespace {

// Holds one live settings record and turns it into a status line, a log line, the shared console
// options and an executor request. LMChat_ConfigureIQTools pushes the record out through
// LoadShared before it opens the settings page, and ApplyShared takes the edited options back,
// then refreshes the flags, the "Use Tools" box and the status line. The judgement functions
// (blank, effective chain, direct, tools) sit between the raw fields and most readers: chain text
// wins over the flags, and a record with both switches off counts as direct.
LMChat_IQSettings g_current;

constexpr int32_t kStatusLineId = 7018;
constexpr int32_t kUseToolsBoxId = 7019;
constexpr int32_t kDefaultCount = 3;  // shared ChainOfThought steps and MultiVote votes when none is set
const char* const kToolsUnavailable = "Tools unavailable for selected provider";
const char* const kToolsOff = "LM tools OFF";
const char* const kToolsEnabled = "LM-Studio tools enabled";
const char* const kImageNote = " | Image: direct vision (IQ chain skipped)";

// Cuts at the first NUL and trims before lowering, so a chain or mode made only of blanks comes
// out empty and callers can test it with empty().
std::string INT_LowerFixed(const std::string& text) {
    return plain::Lower(LMChat_FixedText(text));
}

bool INT_ContainsNoCase(const std::string& text, const std::string& part) {
    return plain::Lower(text).find(plain::Lower(part)) != std::string::npos;
}

// Commas plus one: "scanner,validate" gives 2, and empty text would give 1. The one caller passes
// a chain already known not to be empty.
size_t INT_ItemCount(const std::string& csv) {
    size_t count = 1;
    for (char c : csv) {
        count += c == ',' ? 1 : 0;
    }
    return count;
}

// The labels of the set flags, each with its trailing blank, in the status line's order.
std::vector<std::string> INT_FlagLabels(const LMChat_IQSettings& s) {
    // The counts are printed as stored, so a set useCoT with cotSteps 0 reads "CoT(0)". A chain
    // with tradingmultivote sets two flags and therefore yields two labels, "MV(n)" and "Trade".
    const struct {
        int32_t flag;
        std::string label;
    } flags[] = {{s.useCoT, "CoT(" + std::to_string(s.cotSteps) + ") "},
                 {s.useMultiVote, "MV(" + std::to_string(s.mvVotes) + ") "},
                 {s.useValidate, "Cons "},
                 {s.useWeb, "Web "},
                 {s.useScanner, "Scan "},
                 {s.useTradingVote, "Trade "},
                 {s.useMarket, "Mkt "},
                 {s.useTA, "TA "},
                 {s.useRisk, "Risk "},
                 {s.usePaper, "Paper "},
                 {s.useLearn, "Learn "},
                 {s.useMemory, "Mem "},
                 {s.useFile, "File "},
                 {s.useDecisionMenu, "Menu "},
                 {s.useBetterPrompt, "Auto "}};
    std::vector<std::string> labels;
    for (const auto& f : flags) {
        if (f.flag != 0) {
            labels.push_back(f.label);
        }
    }
    return labels;
}

// Used when the record has no chain text. Up to three labels are spelled out, more become a count,
// and the direct and tool states follow. With useCoT, cotSteps 3 and useWeb, all else available,
// the result is "CoT(3) Web | LM-Studio tools enabled".
std::string INT_StatusFromFlags(const LMChat_IQSettings& s, bool direct, bool local, bool off) {
    const std::vector<std::string> labels = INT_FlagLabels(s);
    std::string text;
    if (labels.empty()) {
        // The order of the tests matters: a record without direct answering reads "IQ only"
        // whatever the provider, and the provider is tested before `off` because `off` is also
        // true for a provider that is not local.
        text = !direct ? "IQ only" : !local ? kToolsUnavailable : off ? "Direct (no tools)" : kToolsEnabled;
    } else if (labels.size() > 3) {
        text = std::to_string(labels.size()) + " tools active";
    } else {
        for (const std::string& label : labels) {
            text += label;
        }
        // Each label's trailing blank doubles as the separator; the last one goes so that " | " is
        // not preceded by two blanks.
        text = plain::TrimRight(text);
    }
    if (!direct) {
        text += " | direct OFF";
    }
    if (!local) {
        // With no flags set the text may already be this very note, and the test keeps it from
        // appearing twice.
        if (!INT_ContainsNoCase(text, kToolsUnavailable)) {
            text += (text.empty() ? "" : " | ") + std::string(kToolsUnavailable);
        }
    } else if (off) {
        if (!INT_ContainsNoCase(text, kToolsOff)) {
            text += " | " + std::string(kToolsOff);
        }
    } else if (plain::Lower(text) != plain::Lower(kToolsEnabled)) {
        // Skipped only when the whole text is already this note, which is the case with no flags,
        // direct answering on and tools available.
        text += " | " + std::string(kToolsEnabled);
    }
    return text;
}

// Used when the record has chain text, which is shown as it stands up to three items. Chain
// "scanner,validate" in mode "auto" with direct off and tools on reads "scanner,validate | auto |
// direct OFF | LM-Studio tools enabled"; a chain of four items starts with "4 tools active".
std::string INT_StatusFromChain(const LMChat_IQSettings& s,
                                const std::string& chain,
                                bool direct,
                                bool local,
                                bool off) {
    const size_t items = INT_ItemCount(chain);
    std::string text = items > 3 ? std::to_string(items) + " tools active" : chain;
    const std::string mode = INT_LowerFixed(s.execMode);
    if (!mode.empty()) {
        text += " | " + mode;
    }
    if (!direct) {
        text += " | direct OFF";
    }
    text += " | " + std::string(!local ? kToolsUnavailable : off ? kToolsOff : kToolsEnabled);
    return text;
}

}  // namespace

// --- text helpers

std::string LMChat_CutText(const std::string& text, size_t maxBytes) {
    return IQ_Utf8Prefix(text, maxBytes);
}

std::string LMChat_FixedText(const std::string& text) {
    // Without a NUL find returns npos, and substr then takes the whole text.
    return plain::Trim(text.substr(0, text.find('\0')));
}

// Both sides are wrapped in commas so that only whole items match: "multivote" is not found in
// "tradingmultivote". Blanks are trimmed only at the ends of the list, so "scanner, validate" does
// not match "validate"; keep chains free of blanks around the commas.
bool LMChat_CsvContains(const std::string& list, const std::string& item) {
    const std::string haystack = "," + plain::Lower(plain::Trim(list)) + ",";
    return haystack.find("," + plain::Lower(plain::Trim(item)) + ",") != std::string::npos;
}

// --- the record

// The status-label flags (web, market, ...) are not chain items and keep their values.
void LMChat_SetChainFlags(LMChat_IQSettings& s, const std::string& chain) {
    const auto has = [&](const char* item) { return LMChat_CsvContains(chain, item) ? 1 : 0; };
    s.useScanner = has("scanner");
    s.useBetterPrompt = has("betterprompt");
    s.useCoT = has("chainofthought");
    // A trading vote counts as a multi vote too, so "tradingmultivote" alone sets both flags.
    s.useMultiVote = has("multivote") | has("tradingmultivote");
    s.useTradingVote = has("tradingmultivote");
    s.useValidate = has("validate");
    s.useDecisionMenu = has("decisionmenu");
}

// Hands out the live record itself, so a write through the reference takes effect at once. Resets
// assign into the same object and leave the reference valid.
LMChat_IQSettings& LMChat_CurrentIQ() {
    return g_current;
}

void LMChat_CopyIQSettings(HWND window, LMChat_IQSettings& destination) {
    (void)window;  // one record serves the one chat window
    destination = g_current;
}

// Looks at the two switches alone. A record with a chain but both switches 0 is still blank, which
// LMChat_IQUsesDirect and LoadShared rely on.
bool LMChat_IQSettingsBlank(const LMChat_IQSettings& s) {
    return s.useDirect == 0 && s.useTools == 0;
}

// Joins the words in a fixed order, whatever order a chain text had. Flags hold less than the
// text: an item such as selfcritique has no flag and cannot come back this way.
std::string LMChat_ChainFromFlags(const LMChat_IQSettings& s) {
    const struct {
        int32_t flag;
        const char* word;
    } order[] = {
        {s.useScanner, "scanner"},          {s.useBetterPrompt, "betterprompt"},    {s.useCoT, "chainofthought"},
        {s.useMultiVote, "multivote"},      {s.useTradingVote, "tradingmultivote"}, {s.useValidate, "validate"},
        {s.useDecisionMenu, "decisionmenu"}};
    std::string chain;
    for (const auto& o : order) {
        if (o.flag != 0) {
            chain += std::string(chain.empty() ? "" : ",") + o.word;
        }
    }
    return chain;
}

// The flags count only when the chain text is blank; otherwise the two are not merged.
std::string LMChat_EffectiveChain(const LMChat_IQSettings& s) {
    const std::string chain = INT_LowerFixed(s.chainCsv);
    return chain.empty() ? LMChat_ChainFromFlags(s) : chain;
}

// A new record has both switches 0 and still gives 1, so that it answers directly. With useTools 1
// and useDirect 0 the result is 0.
int32_t LMChat_IQUsesDirect(const LMChat_IQSettings& s) {
    return s.useDirect != 0 || LMChat_IQSettingsBlank(s) ? 1 : 0;
}

// A chain, from text or flags, is enough for 1 even when useTools is 0.
int32_t LMChat_IQUsesTools(const LMChat_IQSettings& s) {
    return s.useTools != 0 || !LMChat_EffectiveChain(s).empty() ? 1 : 0;
}

// --- status line and log line

std::string LMChat_IQStatusText(const LMChat_IQSettings& s, int32_t useToolsBox, bool primaryLocal, bool image) {
    const bool direct = LMChat_IQUsesDirect(s) != 0;
    // A negative box value means there is no box to ask; 0 and above override the record.
    const bool tools = useToolsBox < 0 ? LMChat_IQUsesTools(s) != 0 : useToolsBox != 0;
    const bool off = !primaryLocal || !tools;
    const std::string chain = INT_LowerFixed(s.chainCsv);
    std::string text = chain.empty() ? INT_StatusFromFlags(s, direct, primaryLocal, off)
                                     : INT_StatusFromChain(s, chain, direct, primaryLocal, off);
    if (image) {
        text += kImageNote;
    }
    // Looks at the chain text only. A record that has just the useBetterPrompt flag shows the
    // "Auto" label instead.
    if (!chain.empty() && LMChat_CsvContains(chain, "betterprompt")) {
        text += " | BP:" + IQBP_ModeWord(LMChat_FixedText(s.betterPromptPreset));
    }
    return text;
}

// A window of 0 judges tool use from the record; an open window from its "Use Tools" box.
void LMChat_UpdateIQStatus(HWND window) {
    const LMChat_PartHooks& hooks = LMChat_Hooks();
    // Without the hook the provider counts as local, while a missing image hook below counts as no
    // image.
    const bool local = hooks.primaryIsLocal == nullptr || hooks.primaryIsLocal();
    const bool image = hooks.imageAttached != nullptr && hooks.imageAttached();
    const int32_t box = window != nullptr ? (LMChat_GetCheck(window, kUseToolsBoxId) != 0 ? 1 : 0) : -1;
    LMChat_SetCtlText(window, kStatusLineId, LMChat_IQStatusText(g_current, box, local, image));
}

std::string LMChat_IQ_SettingsLine(const std::string& tag, const LMChat_IQSettings& s) {
    const auto n = [](int32_t v) { return std::to_string(v); };
    // direct and iq are the derived judgements, not the stored switches, while chain is the stored
    // text. An empty chain with iq=1 therefore means that useTools or a chain flag was set.
    return "LMChat_IQ[" + plain::Trim(tag) + "]: chain=" + LMChat_FixedText(s.chainCsv) +
           ", exec=" + LMChat_FixedText(s.execMode) + ", direct=" + n(LMChat_IQUsesDirect(s)) +
           ", iq=" + n(LMChat_IQUsesTools(s)) + ", cot=" + n(s.cotSteps) + ", self=" + n(s.selfIters) + "/" +
           n(s.selfQuality) + ", mv=" + n(s.mvVotes) + ":" + LMChat_FixedText(s.mvMode) + ", val=" + n(s.valAttempts) +
           ":" + LMChat_FixedText(s.valType) + ", cross=" + n(s.crossRounds) + ", ens=" + n(s.ensAspects) + ":" +
           LMChat_FixedText(s.ensMerge) + ", deb=" + n(s.debRounds) + ":" + LMChat_FixedText(s.debConclusion) +
           ", bp=" + LMChat_FixedText(s.betterPromptPreset);
}

void LMChat_IQ_LogSettings(const std::string& tag, const LMChat_IQSettings& s) {
    MCP_Log(kLogInfo, LMChat_IQ_SettingsLine(tag, s));
}

// --- reset and exchange with the shared options

void ApplyPreset(HWND window) {
    // Starts from a new record so that the old chain, flags and template go too. useTools stays 0
    // and no chain is set, which leaves plain direct answering; the counts are there for a chain
    // chosen later.
    LMChat_IQSettings s;
    s.useDirect = 1;
    s.cotSteps = 3;
    s.selfIters = 2;
    s.selfQuality = 75;
    s.mvVotes = 3;
    s.valAttempts = 2;
    s.crossRounds = 2;
    s.ensAspects = 3;
    s.debRounds = 2;
    s.execMode = "auto";
    s.guardProfile = "legacy_inproc";
    s.mvMode = "synthesize";
    s.valType = "all";
    s.ensMerge = "sequential";
    s.debConclusion = "both";
    const int32_t soft = LMChat_Settings().IQSoftTimeoutSec;
    // A configured soft time-out of 0 or less falls back to 120 seconds.
    s.softTimeoutSec = soft > 0 ? soft : 120;
    g_current = s;
    LMChat_IQ_LogSettings("ApplyPreset", g_current);
    LMChat_UpdateIQStatus(window);
}

void LMChat_ConfigureIQTools(HWND window) {
    // Has to run before the dialog opens, since the page edits the shared options and would
    // otherwise start from whatever they held before.
    LoadShared();
    INT_KT_ShowSchedIQDialogEx(window, false);
}

// Writes the derived chain, direct and tools values, not the raw fields, so a record that has only
// flags still hands over a chain.
void LoadShared() {
    const LMChat_IQSettings& s = g_current;
    KT_ConsoleSettings& shared = KT_Settings();
    shared.iq_chain = plain::Lower(LMChat_EffectiveChain(s));
    shared.iq_exec_mode = INT_KT_NormalizeIqExecMode(LMChat_FixedText(s.execMode));
    shared.use_direct = LMChat_IQUsesDirect(s);
    shared.use_iqtools = LMChat_IQUsesTools(s);
    const HWND window = LMChat_GetWindow();
    // A blank record says nothing about tools, so the open window's box decides, even over a chain
    // that gave 1 above.
    if (window != nullptr && LMChat_IQSettingsBlank(s)) {
        shared.use_iqtools = LMChat_GetCheck(window, kUseToolsBoxId) != 0 ? 1 : 0;
    }
    // Only steps and votes get a default here; the other counts are passed on as stored, zero
    // included.
    shared.cot_max_steps = s.cotSteps > 0 ? s.cotSteps : kDefaultCount;
    shared.mv_vote_count = s.mvVotes > 0 ? s.mvVotes : kDefaultCount;
    shared.self_iterations = s.selfIters;
    shared.self_quality_threshold = s.selfQuality;
    shared.val_max_attempts = s.valAttempts;
    shared.cross_max_rounds = s.crossRounds;
    shared.ens_aspect_count = s.ensAspects;
    shared.deb_rounds = s.debRounds;
    shared.iq_guard_profile = LMChat_FixedText(s.guardProfile);
    shared.mv_mode = LMChat_FixedText(s.mvMode);
    shared.val_validation_type = LMChat_FixedText(s.valType);
    shared.ens_merge_strategy = LMChat_FixedText(s.ensMerge);
    shared.deb_conclusion_type = LMChat_FixedText(s.debConclusion);
    shared.soft_timeout_seconds = s.softTimeoutSec;
    shared.delay_until_free = s.delayUntilFree;
    shared.betterprompt_preset_key = LMChat_FixedText(s.betterPromptPreset);
    shared.betterprompt_manual_template = LMChat_FixedText(s.betterPromptTemplate);
    // Works on the values just written, so it belongs after the copy.
    INT_KT_EnsureStateDefaults();
    LMChat_IQ_LogSettings("LoadShared", s);
}

// Overwrites the live record in place. Fields not assigned here, such as useWeb, auxText and
// failFastFallback, keep their earlier values.
void ApplyShared(HWND window) {
    const KT_ConsoleSettings& shared = KT_Settings();
    LMChat_IQSettings& s = g_current;
    s.chainCsv = LMChat_CutText(plain::Lower(plain::Trim(shared.iq_chain)), kLMChatChainBytes);
    s.execMode = LMChat_CutText(plain::Lower(plain::Trim(shared.iq_exec_mode)), kLMChatExecModeBytes);
    s.useDirect = shared.use_direct != 0 ? 1 : 0;
    s.useTools = shared.use_iqtools != 0 ? 1 : 0;
    // Uses the stored chain, after the cut to kLMChatChainBytes, so flags and text agree even if a
    // long chain lost its end.
    LMChat_SetChainFlags(s, s.chainCsv);
    s.cotSteps = shared.cot_max_steps;
    s.mvVotes = shared.mv_vote_count;
    s.selfIters = shared.self_iterations;
    s.selfQuality = shared.self_quality_threshold;
    s.valAttempts = shared.val_max_attempts;
    s.crossRounds = shared.cross_max_rounds;
    s.ensAspects = shared.ens_aspect_count;
    s.debRounds = shared.deb_rounds;
    // These five have no shared counterpart and are set to fixed values on each call, replacing
    // what the record held.
    s.mvAux = 1;
    s.validateAux = 75;
    s.webAux = 3;
    s.scanAux = 10;
    s.tradeAux = 2;
    s.guardProfile = LMChat_CutText(plain::Trim(shared.iq_guard_profile), kLMChatGuardBytes);
    s.mvMode = LMChat_CutText(plain::Trim(shared.mv_mode), kLMChatModeWordBytes);
    s.valType = LMChat_CutText(plain::Trim(shared.val_validation_type), kLMChatModeWordBytes);
    s.ensMerge = LMChat_CutText(plain::Trim(shared.ens_merge_strategy), kLMChatModeWordBytes);
    s.debConclusion = LMChat_CutText(plain::Trim(shared.deb_conclusion_type), kLMChatModeWordBytes);
    s.softTimeoutSec = shared.soft_timeout_seconds;
    s.delayUntilFree = shared.delay_until_free;
    s.betterPromptPreset = LMChat_CutText(plain::Trim(shared.betterprompt_preset_key), kLMChatPresetBytes);
    // Cut but not trimmed, unlike the other texts, so blanks and line breaks at its ends stay in
    // the record.
    s.betterPromptTemplate = LMChat_CutText(shared.betterprompt_manual_template, kLMChatTemplateBytes);
    if (window != nullptr) {
        // Must come before LMChat_UpdateIQStatus, which reads tool use from this box when a window
        // is open.
        LMChat_SetCheck(window, kUseToolsBoxId, s.useTools);
    }
    LMChat_IQ_LogSettings("ApplyShared", s);
    LMChat_UpdateIQStatus(window);
}

// The request has no fields for the status-label flags, the auxiliary values or the time-out words of the record;
// the soft time-out travels in the prompt record (IQExecPrompt) that the caller fills.
void LMChat_IQSettingsToRequest(const LMChat_IQSettings& s, IQExecRequest& request) {
    // Copies the stored fields without the derived judgements: a record with only flags gives an
    // empty chain here, and a blank one gives use_direct_lm 0. A caller that needs the effective
    // values sets them afterwards.
    request.cot_max_steps = s.cotSteps;
    request.mv_vote_count = s.mvVotes;
    IQExec_Store(request.iq_chain, LMChat_FixedText(s.chainCsv));
    request.use_direct_lm = s.useDirect;
    request.use_tools = s.useTools;
    request.self_iterations = s.selfIters;
    request.self_quality_threshold = s.selfQuality;
    request.val_max_attempts = s.valAttempts;
    request.cross_max_rounds = s.crossRounds;
    request.ens_aspect_count = s.ensAspects;
    request.deb_rounds = s.debRounds;
    IQExec_Store(request.iq_exec_mode, LMChat_FixedText(s.execMode));
    IQExec_Store(request.iq_guard_profile, LMChat_FixedText(s.guardProfile));
    IQExec_Store(request.mv_mode, LMChat_FixedText(s.mvMode));
    IQExec_Store(request.val_validation_type, LMChat_FixedText(s.valType));
    IQExec_Store(request.ens_merge_strategy, LMChat_FixedText(s.ensMerge));
    IQExec_Store(request.deb_conclusion_type, LMChat_FixedText(s.debConclusion));
    IQExec_Store(request.preset, LMChat_FixedText(s.betterPromptPreset));
    IQExec_Store(request.manual_template, s.betterPromptTemplate);
}
